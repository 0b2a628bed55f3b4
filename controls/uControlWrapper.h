// A control that takes another control's place in its parent, holds it inside itself and lays a
// transparent layer over it that sees every pointer event first, handing each on to the wrapped
// control's child under the pointer so that the wrapped control keeps working. Main thread only.
#pragma once

#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Objects.h"

class TControlWrapper : public TControl {
  public:
    explicit TControlWrapper(TComponent* AOwner = nullptr);
    ~TControlWrapper() override;
    TControlWrapper(const TControlWrapper&) = delete;
    TControlWrapper& operator=(const TControlWrapper&) = delete;

    // Takes lControl's place (null: gives the wrapped control its place back).
    void AssignControl(TControl* lControl);
    void UnAssignControl();
    TControl* GetControl() const { return FWrapped.Get(); }
    void SetControl(TControl* v) { AssignControl(v); }

    // These two are the event layer's: the wrapper's own stay those of a plain control.
    bool GetAutoCapture() const { return FEventReceiver->GetAutoCapture(); }
    void SetAutoCapture(bool v) { FEventReceiver->SetAutoCapture(v); }
    bool GetHitTest() const { return FEventReceiver->GetHitTest(); }
    void SetHitTest(bool v) { FEventReceiver->SetHitTest(v); }

    // The wrapped control's children the pointer last entered, that hold the capture and that get the wheel.
    TControl* GetEntered() const { return FEntered.Get(); }
    TControl* GetCaptured() const { return FCaptured.Get(); }
    TControl* GetActivated() const { return FAcitivated.Get(); }
    TControl* GetEventReceiver() const { return FEventReceiver; }

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;
    void DoMouseLeave() override;

  protected:
    virtual void PaintLayer(TCanvas& ACanvas, const TRectF& ARect) {}
    // The destination takes the source's Align, bounds and parent, in that order.
    virtual void CopyPlacement(TControl& lSource, TControl& lDestination);
    virtual void SaveControlState(TControl& lControl);
    virtual void RestoreControlState(TControl& lControl) {}
    virtual void EmbedControl(TControl& lControl);
    virtual void ReleaseControl(TControl& lControl);

    bool FWrappedHitTest = false;
    bool FWrappedAutoCapture = false;

  private:
    class TEventReceivedLayer;
    // The wrapped control's hit-testing object under a point of the wrapper, or null.
    TControl* TargetAt(float X, float Y) const;
    TPointF PointFor(const TControl* lControl, float X, float Y) const;
    void SetCapturedChild(TControl* lControl);
    void SetEnteredChild(TControl* lControl);

    TWeak<TFmxObject> FOriginalParent;
    TRectangle* FEventReceiver = nullptr;
    TWeak<TControl> FEntered;
    TWeak<TControl> FCaptured;
    TWeak<TControl> FAcitivated;
    TWeak<TControl> FWrapped;
};
