/*
 * Swaps a wrapper into another control's place and passes pointer events on to what lies beneath
 * the pointer. An event arrives at the inner layer, goes to the wrapper's method of the same kind,
 * from there to a child of the wrapped control, and last to the TControl handling. The captured
 * child, if there is one, comes before the one under the pointer. Wrapping saves the control's
 * state, copies its placement to the wrapper and only then embeds it; releasing copies the
 * wrapper's placement back before the wrapper is reset. Derived classes hook into these steps
 * through the virtual methods.
 */
#include "controls/uControlWrapper.h"

// Runs the layer's own handling, then hands the event to the wrapper, which forwards it.
class TControlWrapper::TEventReceivedLayer : public TRectangle {
  public:
    explicit TEventReceivedLayer(TControlWrapper& lWrapper) : TRectangle(&lWrapper), FNotifyControl(&lWrapper) {}
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TRectangle::MouseDown(Button, Shift, X, Y);
        if (auto* w = Wrapper()) w->MouseDown(Button, Shift, X, Y);
    }
    void MouseMove(TShiftState Shift, float X, float Y) override {
        TRectangle::MouseMove(Shift, X, Y);
        if (auto* w = Wrapper()) w->MouseMove(Shift, X, Y);
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TRectangle::MouseUp(Button, Shift, X, Y);
        if (auto* w = Wrapper()) w->MouseUp(Button, Shift, X, Y);
    }
    void MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TRectangle::MouseClick(Button, Shift, X, Y);
        if (auto* w = Wrapper()) w->MouseClick(Button, Shift, X, Y);
    }
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override {
        TRectangle::MouseWheel(Shift, WheelDelta, Handled);
        if (auto* w = Wrapper()) w->MouseWheel(Shift, WheelDelta, Handled);
    }
    void DoMouseEnter() override {
        TRectangle::DoMouseEnter();
        if (auto* w = Wrapper()) w->DoMouseEnter();
    }
    void DoMouseLeave() override {
        TRectangle::DoMouseLeave();
        if (auto* w = Wrapper()) w->DoMouseLeave();
    }

  private:
    // The cast holds because the constructor stores nothing but a TControlWrapper here.
    TControlWrapper* Wrapper() const { return static_cast<TControlWrapper*>(FNotifyControl.Get()); }
    TWeak<TControl> FNotifyControl;
};

TControlWrapper::TControlWrapper(TComponent* AOwner) : TControl(AOwner) {
    auto* layer = new TEventReceivedLayer(*this);
    // As the layer fills the wrapper, both share one coordinate system and X and Y are handed on
    // unconverted.
    layer->SetAlign(TAlignLayout::Client);
    // Keeps a drag coming to the layer after the pointer has left it.
    layer->SetAutoCapture(true);
    layer->SetHitTest(true);
    layer->SetFillColor(0);
    layer->SetStroke(TStrokeBrush(TBrushKind::None, 0));
    // The constructor builds the layer each time, so it must not be streamed along with the
    // wrapper.
    layer->SetStored(false);
    layer->OnPaint = [this](TObject*, TCanvas* ACanvas, const TRectF& ARect) {
        if (ACanvas) PaintLayer(*ACanvas, ARect);
    };
    layer->SetParent(this);
    FEventReceiver = layer;
}

TControlWrapper::~TControlWrapper() {
    BeginDestruction();
}

void TControlWrapper::AssignControl(TControl* lControl) {
    // Also covers null while nothing is wrapped. Wrapping the same control again would record the
    // wrapper itself as the control's parent.
    if (lControl == FWrapped.Get()) return;
    if (FWrapped) UnAssignControl();
    if (!lControl) {
        UnAssignControl();
        return;
    }
    FWrapped = lControl;
    // Read after the previous control was released, which put the wrapper back under its own first
    // parent; read earlier, it would be the previous control's parent.
    FOriginalParent = GetParent();
    // Must run before EmbedControl, which changes the control's alignment and parent.
    SaveControlState(*lControl);
    // Must run before embedding too: afterwards the control's parent is the wrapper, which would
    // then become its own parent.
    CopyPlacement(*lControl, *this);
    // The qualified call sets the wrapper's own flag; the unqualified one would go to the event
    // layer.
    TControl::SetAutoCapture(false);
    EmbedControl(*lControl);
    // The layer has been a child since construction, so the control has to go beneath it for the
    // layer to get the events first.
    lControl->SendToBack();
}

void TControlWrapper::UnAssignControl() {
    // Comes first because the control takes over the wrapper's current placement, which the next
    // lines wipe out.
    if (TControl* wrapped = FWrapped.Get()) ReleaseControl(*wrapped);
    SetAlign(TAlignLayout::None);
    SetBounds(0, 0, 0, 0);
    SetParent(FOriginalParent.Get());
    FEventReceiver->SetAutoCapture(false);
    // The entered child still gets its leave, and the captured one its AutoCapture back, before
    // the references are dropped.
    SetEnteredChild(nullptr);
    SetCapturedChild(nullptr);
    FAcitivated = nullptr;
    FWrapped = nullptr;
}

void TControlWrapper::CopyPlacement(TControl& lSource, TControl& lDestination) {
    lDestination.SetAlign(lSource.GetAlign());
    lDestination.SetBoundsRect(lSource.GetBoundsRect());
    lDestination.SetParent(lSource.GetParent());
}

void TControlWrapper::SaveControlState(TControl& lControl) {
    FWrappedHitTest = lControl.GetHitTest();
    FWrappedAutoCapture = lControl.GetAutoCapture();
}

void TControlWrapper::EmbedControl(TControl& lControl) {
    lControl.SetAlign(TAlignLayout::Client);
    lControl.SetParent(this);
}

void TControlWrapper::ReleaseControl(TControl& lControl) {
    // Moves and size changes made while wrapped thus carry over to the control. State is restored
    // afterwards so that an override can still replace these bounds.
    CopyPlacement(*this, lControl);
    RestoreControlState(lControl);
}

// The lookup works on screen coordinates. An object found with HitTest off counts as no target.
TControl* TControlWrapper::TargetAt(float X, float Y) const {
    TControl* wrapped = FWrapped.Get();
    if (!wrapped) return nullptr;
    TControl* target = wrapped->ObjectAtPoint(LocalToScreen({X, Y}));
    return target && target->GetHitTest() ? target : nullptr;
}

// Going through screen coordinates works at any nesting depth. For a child whose corner is at (11,
// 12) in the wrapper, (16, 17) becomes (5, 5); null gives (0, 0).
TPointF TControlWrapper::PointFor(const TControl* lControl, float X, float Y) const {
    if (!lControl) return {0, 0};
    return lControl->ScreenToLocal(LocalToScreen({X, Y}));
}

// Holds at most one child, and only one whose AutoCapture was on. That is why setting the flag
// back to true on release restores what it was.
void TControlWrapper::SetCapturedChild(TControl* lControl) {
    TControl* old = FCaptured.Get();
    // The held child's flag is off by now, so without this return a repeated call would drop it.
    if (old == lControl) return;
    if (old) old->SetAutoCapture(true);
    FCaptured = nullptr;
    if (lControl && lControl->GetAutoCapture()) {
        FCaptured = lControl;
        lControl->SetAutoCapture(false);
    }
}

void TControlWrapper::SetEnteredChild(TControl* lControl) {
    TControl* old = FEntered.Get();
    if (old == lControl) return;
    // Set before the notifications, so a handler that asks for the entered child gets the new one.
    // The old child's leave comes before the new one's enter.
    FEntered = lControl;
    if (old) old->DoMouseLeave();
    if (lControl) lControl->DoMouseEnter();
}

void TControlWrapper::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TControl* target = TargetAt(X, Y)) {
        // Must precede the child's MouseDown: with AutoCapture still on, the child would take the
        // capture itself and the layer would lose the rest of the drag.
        SetCapturedChild(target);
        // The press goes on in the wrapper's own coordinates, as the wrapped controls expect.
        target->MouseDown(Button, Shift, X, Y);
    } else {
        SetCapturedChild(nullptr);
    }
    TControl::MouseDown(Button, Shift, X, Y);
}

void TControlWrapper::MouseMove(TShiftState Shift, float X, float Y) {
    // During a capture the entered child stays as it is, even with the pointer far outside; it
    // changes with the first move after the release.
    if (TControl* captured = FCaptured.Get()) {
        const TPointF p = PointFor(captured, X, Y);
        captured->MouseMove(Shift, p.X, p.Y);
    } else if (TControl* target = TargetAt(X, Y)) {
        // Kept when the pointer moves on to no target, so the wheel still has a receiver.
        FAcitivated = target;
        SetEnteredChild(target);
        const TPointF p = PointFor(target, X, Y);
        target->MouseMove(Shift, p.X, p.Y);
    } else {
        SetEnteredChild(nullptr);
    }
    TControl::MouseMove(Shift, X, Y);
}

void TControlWrapper::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TControl* captured = FCaptured.Get()) {
        const TPointF p = PointFor(captured, X, Y);
        captured->MouseUp(Button, Shift, p.X, p.Y);
        // Released only after the child has seen its MouseUp.
        SetCapturedChild(nullptr);
    } else if (TControl* target = TargetAt(X, Y)) {
        const TPointF p = PointFor(target, X, Y);
        target->MouseUp(Button, Shift, p.X, p.Y);
    }
    TControl::MouseUp(Button, Shift, X, Y);
}

void TControlWrapper::MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TControl* receiver = FCaptured ? FCaptured.Get() : TargetAt(X, Y);
    if (receiver) {
        const TPointF p = PointFor(receiver, X, Y);
        receiver->MouseClick(Button, Shift, p.X, p.Y);
    }
    TControl::MouseClick(Button, Shift, X, Y);
}

// A wheel event has no position to look up, so it goes to the captured child or else to the one
// last moved over.
void TControlWrapper::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    if (TControl* receiver = FCaptured ? FCaptured.Get() : FAcitivated.Get())
        receiver->MouseWheel(Shift, WheelDelta, Handled);
    TControl::MouseWheel(Shift, WheelDelta, Handled);
}

void TControlWrapper::DoMouseLeave() {
    SetEnteredChild(nullptr);
    TControl::DoMouseLeave();
}
