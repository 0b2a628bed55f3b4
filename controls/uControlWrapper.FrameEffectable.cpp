/*
 * Paints a coloured ring around the wrapped control and changes its opacity at once or over time.
 * SetEnableFrameEffect can start an animation whose steps go through SetAlpha, which invalidates
 * the ring so that Paint draws it with the new FAlpha. The frame width also feeds the control's
 * margins, counted from the values SaveControlState recorded, so that call has to come before
 * margins are updated or restored.
 */
#include "controls/uControlWrapper.FrameEffectable.h"

// Starts from the wrapper's present opacity, so a fade that replaces a half-finished one shows no
// jump: a fade-in stopped at 0.4 is followed by a fade-out from 0.4 to 0.
TFrameEffectAnimation::TFrameEffectAnimation(TFrameEffectableControlWrapper& lWrapper, TEffectType lType)
    : TAnimation(&lWrapper), FWrapper(lWrapper), FType(lType), FStartOpacity(lWrapper.GetAlpha()),
      FStopOpacity(lType == FeedIn ? 1.0f : 0.0f) {}

void TFrameEffectAnimation::ProcessAnimation() {
    FWrapper.SetAlpha(InterpolateSingle(FStartOpacity, FStopOpacity, GetNormalizedTime()));
}

TFrameEffectableControlWrapper::TFrameEffectableControlWrapper(TComponent* AOwner) : TControlWrapper(AOwner) {}

TFrameEffectableControlWrapper::~TFrameEffectableControlWrapper() {
    BeginDestruction();
}

void TFrameEffectableControlWrapper::SetFrameColor(TAlphaColor v) {
    if (v == FFrameColor) return;
    FFrameColor = v;
    InvalidateFrame();
}

void TFrameEffectableControlWrapper::SetFrameWidth(float v) {
    if (v == FFrameWidth) return;
    // Invalidated before and after the change: going from 10 to 4, only this first call covers the
    // outer part of the old ring.
    InvalidateFrame();
    FFrameWidth = v;
    UpdateMargins();
    InvalidateFrame();
}

void TFrameEffectableControlWrapper::SetKeepOriginalControlSize(bool v) {
    if (v == FKeepOriginalControlSize) return;
    FKeepOriginalControlSize = v;
    UpdateMargins();
    InvalidateFrame();
}

void TFrameEffectableControlWrapper::SetFrameEffectDuration(float v) {
    if (v == FDuration) return;
    FDuration = v;
    const float old = FAlpha;
    // With the effect off and a non-zero duration the opacity becomes 0, so that the next fade-in
    // begins invisible; otherwise the frame stands at full opacity and a running fade is dropped.
    if (FDuration == 0 || FEnableFrameEffect) {
        delete FEffectAnimation.Get();
        FAlpha = 1;
    } else {
        FAlpha = 0;
    }
    if (FAlpha != old) InvalidateFrame();
}

void TFrameEffectableControlWrapper::SetEnableFrameEffect(bool v) {
    if (v == FEnableFrameEffect) return;
    FEnableFrameEffect = v;
    if (FDuration != 0)
        StartFade(v ? TFrameEffectAnimation::FeedIn : TFrameEffectAnimation::FeedOut);
    else
        InvalidateFrame();
}

void TFrameEffectableControlWrapper::StartFade(TFrameEffectAnimation::TEffectType lType) {
    delete FEffectAnimation.Get();
    auto* fade = new TFrameEffectAnimation(*this, lType);
    fade->Duration = FDuration;
    fade->SetStored(false);
    fade->OnFinish = MakeMethod(this, &TFrameEffectableControlWrapper::FadeFinished);
    fade->SetParent(this);
    // Set before Start, because FadeFinished ignores a sender that is not the current animation.
    FEffectAnimation = fade;
    fade->Start();
}

void TFrameEffectableControlWrapper::FadeFinished(TObject* Sender) {
    if (Sender != FEffectAnimation.Get()) return;
    FEffectAnimation = nullptr;
    // The faded-out frame is no longer drawn.
    InvalidateFrame();
}

void TFrameEffectableControlWrapper::SetAlpha(float v) {
    if (v == FAlpha) return;
    FAlpha = v;
    InvalidateFrame();
}

void TFrameEffectableControlWrapper::UpdateMargins() {
    TControl* c = GetControl();
    if (!c) return;
    const float g = FKeepOriginalControlSize ? 0 : FFrameWidth;
    const TRectF& m = FOriginalControlMargin;
    // Adds to the saved margins, not the present ones, so repeated calls do not accumulate: saved
    // 2 with width 3 gives 5, then width 4 gives 6.
    c->GetMargins().SetRect({m.Left + g, m.Top + g, m.Right + g, m.Bottom + g});
}

void TFrameEffectableControlWrapper::SaveControlState(TControl& lControl) {
    TControlWrapper::SaveControlState(lControl);
    FOriginalControlMargin = lControl.GetMargins().GetRect();
}

void TFrameEffectableControlWrapper::RestoreControlState(TControl& lControl) {
    TControlWrapper::RestoreControlState(lControl);
    lControl.GetMargins().SetRect(FOriginalControlMargin);
}

TRectF TFrameEffectableControlWrapper::FrameArea() const {
    const TControl* c = GetControl();
    return c ? c->GetBoundsRect().Inflate(FFrameWidth, FFrameWidth) : TRectF{};
}

void TFrameEffectableControlWrapper::InvalidateFrame() {
    const TRectF area = FrameArea();
    if (!area.IsEmpty()) InvalidateRect(area);
}

void TFrameEffectableControlWrapper::Paint() {
    TControl* c = GetControl();
    TCanvas* canvas = GetCanvas();
    if (!c || !canvas) return;
    TCanvasSaveState* state = canvas->SaveState();
    try {
        const TRectF inner = c->GetBoundsRect();
        // Keeps both fills below off the control itself, leaving just the ring; RestoreState
        // brings the old clipping back.
        canvas->ExcludeClipRect(inner);
        // During a fade-out the flag is already false, so the running animation keeps the ring
        // painted until FadeFinished clears it.
        if (FEnableFrameEffect || FEffectAnimation) {
            canvas->Fill = TBrush(TBrushKind::Solid, FFrameColor);
            canvas->FillRect(inner.Inflate(FFrameWidth, FFrameWidth), FAlpha);
        } else {
            canvas->Fill = TBrush(TBrushKind::Solid, 0);
            canvas->FillRect(inner.Inflate(FFrameWidth, FFrameWidth), 1);
        }
    } catch (...) {
        canvas->RestoreState(state);
        throw;
    }
    canvas->RestoreState(state);
}
