// Pop-ups: a borderless window placed beside a target control, a rectangle or the mouse and kept on the
// display it opens on (TCustomPopupForm), and the control that moves its content into such a window
// while it is open (TPopup). Main thread only.
#pragma once

#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"

enum class TPlacement : uint8_t {
    Bottom,
    Top,
    Left,
    Right,
    Center,
    BottomCenter,
    TopCenter,
    LeftCenter,
    RightCenter,
    Absolute,
    Mouse,
    MouseCenter
};

// The window of an open pop-up. Its size is the content's; its position follows the placement: beside
// the target (or the rectangle given in the target's coordinates), or at a screen point. A pop-up that
// does not fit on its display opens on the other side of its target when there is more room there
// (RealPlacement tells which side was taken), and is then pushed into the display's work area.
class TCustomPopupForm : public TCustomForm {
  public:
    explicit TCustomPopupForm(TComponent* AOwner = nullptr, TControl* APlacementTarget = nullptr);
    ~TCustomPopupForm() override;

    TPlacement GetPlacement() const { return FPlacement; }
    void SetPlacement(TPlacement v);
    TControl* GetPlacementTarget() const { return FPlacementTarget.Get(); }
    void SetPlacementTarget(TControl* v);
    // In the target's coordinates (screen coordinates without a target); empty: the target's bounds.
    const TRectF& GetPlacementRectangle() const { return FPlacementRectangle; }
    void SetPlacementRectangle(const TRectF& v);
    const TPointF& GetOffset() const { return FOffset; }
    void SetOffset(const TPointF& v);
    // The content's size (the window's client size).
    const TSizeF& GetSize() const { return FSize; }
    void SetSize(const TSizeF& v);
    TPlacement GetRealPlacement() const { return FRealPlacement; }
    // What the pop-up that opened this window sat in before it opened (a menu item for a sub-menu).
    TFmxObject* GetPopupParent() const { return FPopupParent.Get(); }
    void SetPopupParent(TFmxObject* v) { FPopupParent = v; }
    // Where the placement puts the window now, in screen pixels.
    TRect CalcScreenBounds();
    // Moves the window to CalcScreenBounds.
    void ApplyPlacement();

  private:
    TRectF TargetScreenRect() const;

    TPlacement FPlacement = TPlacement::Bottom;
    TPlacement FRealPlacement = TPlacement::Bottom;
    TWeak<TControl> FPlacementTarget;
    TWeak<TFmxObject> FPopupParent;
    TRectF FPlacementRectangle;
    TPointF FOffset;
    TSizeF FSize{100, 100};
};

// A control whose children show in a pop-up window while it is open. Closed, it stays hidden where it was
// put; opened, it moves itself into a new TCustomPopupForm (whose PopupParent is the pop-up's old
// parent) and moves back when closed. Unless StaysOpen, it closes on Escape, on a click outside its
// window (the click goes on to what lies under it) and when its window is closed.
class TPopup : public TStyledControl {
  public:
    explicit TPopup(TComponent* AOwner = nullptr);
    ~TPopup() override;

    // Opens the window (nothing when open). OnPopup runs once the window is placed and before it is
    // shown; a placement changed there applies at once.
    void Popup(bool AShowModal = false);
    // Opens the window and waits in a nested loop until it closes; answers the modal result (mrCancel
    // when closed without one).
    TModalResult PopupModal();
    void ClosePopup();
    bool GetIsOpen() const { return FPopupForm != nullptr; }
    void SetIsOpen(bool v);
    TCustomPopupForm* GetPopupForm() const { return FPopupForm; }
    // Ends PopupModal with a result.
    void SetModalResult(TModalResult v);
    TModalResult GetModalResult() const { return FModalResult; }

    TPlacement GetPlacement() const { return FPlacement; }
    void SetPlacement(TPlacement v);
    TControl* GetPlacementTarget() const { return FPlacementTarget.Get(); }
    void SetPlacementTarget(TControl* v);
    TBounds& GetPlacementRectangle() { return FPlacementRectangle; }
    void SetPlacementRectangle(const TRectF& v);
    float GetHorizontalOffset() const { return FHorizontalOffset; }
    void SetHorizontalOffset(float v);
    float GetVerticalOffset() const { return FVerticalOffset; }
    void SetVerticalOffset(float v);
    bool GetStaysOpen() const { return FStaysOpen; }
    void SetStaysOpen(bool v) { FStaysOpen = v; }
    // Taken from the window when the pop-up opens (not activated by default, as menus and drop-downs).
    bool GetShowActivated() const { return FShowActivated; }
    void SetShowActivated(bool v) { FShowActivated = v; }
    // While open, the window follows its target when the target's form moves.
    bool GetDragWithParent() const { return FDragWithParent; }
    void SetDragWithParent(bool v) { FDragWithParent = v; }
    // Places the open window again (after its target moved).
    void ApplyPlacement();

    TNotifyEvent OnPopup;
    TNotifyEvent OnClosePopup;

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  protected:
    // Makes the window; descendants may return a form of their own.
    virtual TCustomPopupForm* CreatePopupForm();
    virtual void DoPopup();
    virtual void DoClosePopup();

  private:
    class THook;
    void UpdateFormPlacement();
    void PopupFormClosed(TObject* Sender, TCloseAction& Action);

    TCustomPopupForm* FPopupForm = nullptr;
    std::unique_ptr<THook> FHook;
    TWeak<TFmxObject> FSavedParent;
    TPlacement FPlacement = TPlacement::Bottom;
    TWeak<TControl> FPlacementTarget;
    TBounds FPlacementRectangle;
    float FHorizontalOffset = 0;
    float FVerticalOffset = 0;
    bool FStaysOpen = false;
    bool FShowActivated = false;
    bool FDragWithParent = true;
    bool FClosing = false;
    bool FFormClosing = false;
    TModalResult FModalResult = mrNone;
    TAlignLayout FSavedAlign = TAlignLayout::None;
    TRectF FSavedBounds;
    TRect FLastTarget;
    std::unique_ptr<TTimer> FDragTimer;
};

// The work area of the display at a screen point, or the nearest display's (empty without displays).
TRect PopupWorkArea(const TPointF& AScreenPoint);
// Whether a form is the window of an open pop-up that was opened from inside AForm (directly or through
// other pop-ups), or AForm itself.
bool IsFormOrItsPopup(const TCommonCustomForm& AForm, const TCommonCustomForm* AClicked);
// The form whose tree holds the object (null when none does).
TCommonCustomForm* FormOfObject(const TFmxObject* AObject);
