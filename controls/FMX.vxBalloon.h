// A callout window that searches a free side round its associate control (or a screen point), points
// its arrow at it and follows the control while it moves. Without either it shows without arrow in the
// bottom-right corner of the work area. Main thread only.
#pragma once

#include <climits>
#include <memory>

#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/rtl/Threads.h"

enum TvxBalloonOption : uint8_t { boShowPointer, boCloseButton };
using TvxBalloonOptions = TSet<TvxBalloonOption>;
enum TvxBalloonPosition : uint8_t {
    bpRightOfControl,
    bpBelowControl,
    bpLeftOfControl,
    bpAboveControl,
    bpDesktopCenter,
    bpMainFormCenter,
    bpOwnerFormCenter,
    bpScreenCenter
};

// Where the balloon went round its target: 0/1 below (arrow on top), 2/3 left of it, 4/5 above, 6/7
// right of it; the odd and even members differ in which end of the side lines up with the target.
struct TvxBalloonPlacement {
    int State = -1; // none found
    TRect Bounds;
    TCalloutPosition Callout = TCalloutPosition::Bottom;
    float CalloutOffset = 0;
    bool Pointer = false;
};
// The placement rule on its own: target R (empty at a point), work area W, size w x h.
TvxBalloonPlacement CalcBalloonPlacement(const TRect& R, const TRect& W, TSize lSize, bool lPointer, bool lAtPoint,
                                         bool lHasTarget, TvxBalloonPosition lPreferred);

class TvxBalloon : public TForm, private IFreeNotification {
  public:
    explicit TvxBalloon(TComponent* AOwner = nullptr);
    ~TvxBalloon() override;

    TvxBalloonOptions GetOptions() const { return FOptions; }
    void SetOptions(TvxBalloonOptions v);
    TControl* GetAssociate() const { return FAssociate; }
    // Raises EInvalidOperation for a control of the balloon itself.
    void SetAssociate(TControl* v);
    TvxBalloonPosition GetPreferredPosition() const { return FPreferredPosition; }
    void SetPreferredPosition(TvxBalloonPosition v) { FPreferredPosition = v; }
    int GetOrigWidth() const { return FOrigSize.cx; }
    void SetOrigWidth(int v) { FOrigSize.cx = v; }
    int GetOrigHeight() const { return FOrigSize.cy; }
    void SetOrigHeight(int v) { FOrigSize.cy = v; }
    bool GetShowing() const { return FShowing; }
    bool GetMouseOver() const;
    TvxCalloutPanel& GetCalloutPanel() { return *FCalloutPanel; }
    TvxImageButton& GetCloseButton() { return *FCloseButton; }
    // The state of the last placement (see TvxBalloonPlacement).
    int GetPlacementState() const { return FPlacementState; }

    void Show() { ShowAt(nullptr); }
    // At a screen point (null: at the associate); lMoveWith is the control to follow.
    void ShowAt(const TPointF* lLocation, TControl* lMoveWith = nullptr);
    void Hide(bool lForce = false);
    // After the balloon hid (the form's own OnHide comes before it).
    TNotifyEvent OnBalloonHide;

  protected:
    // The close button's action: hides the balloon.
    virtual void CloseButtonAction() { Hide(false); }

  private:
    void FreeNotification(TObject* AObject) override;
    void CalloutPanelResize(TObject* Sender);
    void PlaceCloseButton();
    void Follow();
    TPoint ControlScreenPos(TControl& AControl) const;

    TvxCalloutPanel* FCalloutPanel = nullptr;
    TvxImageButton* FCloseButton = nullptr;
    TvxBalloonOptions FOptions{boShowPointer};
    bool FShowing = false;
    TControl* FMoveWith = nullptr;
    TControl* FAssociate = nullptr;
    static constexpr TPoint cNoPoint{INT_MAX, 0};
    TPoint FOrigPos = cNoPoint;
    TPoint FOrigAssociatePos = cNoPoint;
    TPoint FLastAssociatePos = cNoPoint;
    std::unique_ptr<TTimer> FPosTimer;
    TvxBalloonPosition FPreferredPosition = bpRightOfControl;
    TSize FOrigSize;
    TRectF FControlOffset;
    int FPlacementState = -1;
};
