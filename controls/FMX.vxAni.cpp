/*
 * Slides and resizes a control by setting its bounds, on each processed frame, to a blend of the
 * stored start and stop bounds. Rectangles given by their edges are first turned into left, top,
 * width and height, which are then blended separately. Start settles which control is moved and,
 * if asked, takes its present bounds as the start; TAnimation then supplies the normalized time
 * that ProcessAnimation reads.
 */
#include "controls/FMX.vxAni.h"

#include "platform/fmx/FMX.Styles.h"

namespace {

TvxControlBounds Bounds(float lLeft, float lTop, float lWidth, float lHeight) {
    return {lLeft, lTop, lWidth, lHeight};
}

TvxControlBounds Bounds(const TRectF& r) {
    return {r.Left, r.Top, r.Width(), r.Height()};
}

TvxControlBounds Bounds(const TRect& r) {
    return {float(r.Left), float(r.Top), float(r.Width()), float(r.Height())};
}

// The class can be named in style files like the layer's own animations.
const bool cRegistered = [] {
    RegisterFmxClass(u"TvxControlBoundsAnimation", [] { return new TvxControlBoundsAnimation(nullptr); });
    return true;
}();

} // namespace

TvxControlBoundsAnimation::TvxControlBoundsAnimation(TComponent* AOwner) : TAnimation(AOwner) {
    (void)cRegistered;
    Duration = 0.2f;
}

TvxControlBoundsAnimation::~TvxControlBoundsAnimation() = default;

void TvxControlBoundsAnimation::SetControl(TControl* AControl) {
    FControl = AControl;
}

void TvxControlBoundsAnimation::SetStartBounds(float lLeft, float lTop, float lWidth, float lHeight) {
    FStartBounds = Bounds(lLeft, lTop, lWidth, lHeight);
}
void TvxControlBoundsAnimation::SetStartBounds(const TRectF& lBounds) {
    FStartBounds = Bounds(lBounds);
}
void TvxControlBoundsAnimation::SetStartBounds(const TRect& lBounds) {
    FStartBounds = Bounds(lBounds);
}
void TvxControlBoundsAnimation::SetStopBounds(float lLeft, float lTop, float lWidth, float lHeight) {
    FStopBounds = Bounds(lLeft, lTop, lWidth, lHeight);
}
void TvxControlBoundsAnimation::SetStopBounds(const TRectF& lBounds) {
    FStopBounds = Bounds(lBounds);
}
void TvxControlBoundsAnimation::SetStopBounds(const TRect& lBounds) {
    FStopBounds = Bounds(lBounds);
}

void TvxControlBoundsAnimation::Start() {
    // The parent is consulted only while no control is set. Once found it is kept in FControl, so
    // a later change of parent does not redirect the animation.
    if (!FControl && GetParent()) {
        auto* control = dynamic_cast<TControl*>(GetParent());
        if (!control) throw EInvalidOperation(u"A TvxControlBoundsAnimation can only be used on controls");
        FControl = control;
    }
    // This must come before TAnimation::Start, which already places the control at its start
    // bounds: read afterwards, the control's own position would be lost.
    if (TControl* control = FControl.Get(); control && FStartFromCurrent)
        FStartBounds = Bounds(control->GetBoundsRect());
    TAnimation::Start();
}

void TvxControlBoundsAnimation::ProcessAnimation() {
    TControl* control = FControl.Get();
    // The weak reference is empty once the control is freed; the frame is then skipped and the
    // animation runs on.
    if (!control) return;
    const float t = GetNormalizedTime();
    control->SetBounds(InterpolateSingle(FStartBounds.Left, FStopBounds.Left, t),
                       InterpolateSingle(FStartBounds.Top, FStopBounds.Top, t),
                       InterpolateSingle(FStartBounds.Width, FStopBounds.Width, t),
                       InterpolateSingle(FStartBounds.Height, FStopBounds.Height, t));
}
