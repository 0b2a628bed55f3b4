// A form that reports when the user starts, goes on and ends moving its window. X11 gives no start and
// end of a move loop: a press in the form's own caption area starts the window manager's move and the
// release ends it; a move of the frame by other means (its title bar) starts at its first move and ends
// once no mouse button is down and cQuietEndMs pass without a move. Main thread only.
#pragma once

#include <chrono>
#include <memory>

#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/SysUtils.h"

class TTimer;

// The point is the form's own position: its left and top edges in screen pixels.
using TFormMoveEvent = TDelegate<void(TCommonCustomForm* lSender, const TPointF& lScreenMousePos)>;

class TvxMovingNotifiableForm : public TForm {
  public:
    using TForm::TForm;
    TFormMoveEvent OnMoveStart;
    TFormMoveEvent OnMove;
    TFormMoveEvent OnMoveEnd;
    virtual TSize GetClientSize() { return {GetClientWidth(), GetClientHeight()}; }
};

class EMovingNotifiableFormByWindowMessage : public Exception {
  public:
    using Exception::Exception;
};

class TvxMovingNotifiableFormByWindowMessage : public TvxMovingNotifiableForm {
  public:
    enum TMovingState : uint8_t { NotMoving, Ready, Moving };
    // The quiet time after which a move without a button down has ended.
    static constexpr int cQuietEndMs = 150;

    explicit TvxMovingNotifiableFormByWindowMessage(TComponent* AOwner = nullptr);
    ~TvxMovingNotifiableFormByWindowMessage() override;

    TMovingState GetMovingState() const { return FMovingState; }
    // True during the end of a move whose release was not seen: another window began to move before this
    // one's quiet time was found over. Where it was let go is not known, and the mouse is elsewhere by then.
    bool GetEndedUnseen() const { return FEndedUnseen; }

    // The height of the form's own caption area at the top of the client area (0: none): a left press
    // there on no control moves the window.
    float GetCaptionHeight() const { return FCaptionHeight; }
    void SetCaptionHeight(float v) { FCaptionHeight = v; }

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  protected:
    void Moved() override;
    virtual void NotifyMove(const TFormMoveEvent& lEvent);
    // The three steps of a move loop, each guarded so that a handler cannot break the window's events.
    void EnterSizeMove();
    void MoveMessage();
    void ExitSizeMove();

  private:
    void CheckQuiet(TObject* Sender);
    TMovingState FMovingState = NotMoving;
    bool FEndedUnseen = false;
    float FCaptionHeight = 0;
    std::chrono::steady_clock::time_point FLastMove;
    std::unique_ptr<TTimer> FQuietTimer;
};
