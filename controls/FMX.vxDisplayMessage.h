// Showing a display message: builds its content and opens the window its kind asks for (a balloon
// pointing at a control, a task dialog or a corner pop-up), hides it after a time, reports button and
// link clicks and frees itself on request. Main thread only.
#pragma once

#include <memory>

#include "controls/FMX.vxBalloon.h"
#include "controls/FMX.vxPopupForm.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/vxDisplayMessageCommon.h"

enum TSysLinkType : uint8_t { sltURL, sltID };

class TvxDisplayMessage;
using TvxDisplayMessageButtonClickEvent = TDelegate<void(TvxDisplayMessage* lMessage, int lButtonIndex, bool& lClose)>;
using TSysLinkEvent = TDelegate<void(TObject* Sender, const String& Link, TSysLinkType LinkType)>;

// The age a balloon's header shows while it waits for a button (" [< 1 min. ago]" ...), translated.
String DisplayMessageAgeText(uint32_t lElapsedMs);

class TvxDisplayMessage : public TvxDisplayMessageCommon {
  public:
    TvxDisplayMessage();
    ~TvxDisplayMessage() override;

    TControl* GetAssociateControl() const { return FAssociateControl; }
    void SetAssociateControl(TControl* v) { FAssociateControl = v; }
    TBitmap* GetBitmap() const { return FBitmap.get(); }
    // Keeps a copy; null frees it.
    void SetBitmap(const TBitmap* v);
    float GetBitmapScale() const { return FBitmapScale; }
    void SetBitmapScale(float v) { FBitmapScale = v; }
    void* GetUserData() const { return FUserData; }
    void SetUserData(void* v) { FUserData = v; }
    bool GetShowAsRound() const { return FShowAsRound; }
    void SetShowAsRound(bool v) { FShowAsRound = v; }
    // The window of the last showing (null once it is gone).
    TCommonCustomForm* GetMessageWindow() const { return FMessageWindow.Get(); }
    TLabel* GetLabelHeader() const { return FLabelHeader; }
    TTimer& GetTimer() { return FTimer; }

    // Shows the message; a task dialog waits and answers its check box's final state (false otherwise).
    // With lFreeOnClose the message frees itself when its window goes: do not touch it afterwards.
    bool Execute(bool lFreeOnClose);
    // A balloon pointing at a screen point.
    bool ExecuteAt(const TPointF& lLocation, bool lFreeOnClose);
    // As Execute, but a task dialog is shown without waiting.
    void Show(bool lFreeOnClose);
    // A balloon built and not shown (other kinds: as Execute, and null).
    TvxBalloon* CreateBalloon(bool lFreeOnClose);
    void Hide();

    TvxDisplayMessageButtonClickEvent OnButtonClick;
    TNotifyEvent OnFree;
    TNotifyEvent OnClick;
    TSysLinkEvent OnLinkClick;

  private:
    enum class TMode : uint8_t { Modal, Modeless, CreateOnly };
    bool DoShow(TMode lMode, const TPointF* lLocation, bool lFreeOnClose);
    void ShowBalloon(TMode lMode, const TPointF* lLocation);
    bool ShowTaskDialog(TMode lMode);
    void ShowPopup();
    void BuildContent(TControl& lPanel);
    void PaintIcon(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void ButtonClicked(int lIndex);
    void TimerTick(TObject* Sender);
    void WindowHidden();
    void FreeLater();
    void ReleaseWindow();
    bool PointerOver() const;

    TControl* FAssociateControl = nullptr;
    std::unique_ptr<TBitmap> FBitmap;
    float FBitmapScale = 1.0f;
    void* FUserData = nullptr;
    TWeak<TCommonCustomForm> FMessageWindow;
    // Painted by the message: its window may still be painted after the message is gone (it is freed later).
    TWeak<TPaintBox> FIcon;
    TLabel* FLabelHeader = nullptr;
    uint32_t FInviteTickCount = 0;
    bool FFreeOnClose = false;
    bool FFreeing = false;
    TTimer FTimer;
    bool FShowAsRound = false;
    TvxTaskPanel* FTaskPanel = nullptr;
};

void ShowDisplayMessage(TvxDisplayMessageType lMessageType, TvxDisplayIconType lIconType, const String& lHeader,
                        const String& lText);
void ShowDisplayMessageWithBitmap(TvxDisplayMessageType lMessageType, const TBitmap* lBitmap, const String& lHeader,
                                  const String& lText, float lBitmapScale);
