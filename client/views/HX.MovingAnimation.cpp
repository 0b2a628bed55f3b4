/*
 * Moves and resizes a control or a form by interpolating between two rectangles. CreateAnimation
 * picks the subclass by the owner's type. FirstFrame can replace the start rectangle with the
 * target's present bounds, and ProcessAnimation then writes Current() to the target.
 */
#include "client/views/HX.MovingAnimation.h"

#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Forms.h"

TvxMovingAnimation* TvxMovingAnimation::CreateAnimation(TComponent* lOwner) {
    TvxMovingAnimation* animation = nullptr;
    // A null owner fails both casts, so it ends in the exception too.
    if (dynamic_cast<TControl*>(lOwner))
        animation = new TvxControlMovingAnimation(lOwner);
    else if (dynamic_cast<TCommonCustomForm*>(lOwner))
        animation = new TvxFormMovingAnimation(lOwner);
    else
        throw EMovingAnimationException(u"Invalid Owner.");
    animation->SetStored(false);
    animation->SetParent(dynamic_cast<TFmxObject*>(lOwner));
    return animation;
}

// Width and height are interpolated, and the right and bottom edges follow: halfway from 0, 0,
// 100, 100 to 100, 50, 300, 250 is left 50, top 25, 150 x 150.
TRectF TvxMovingAnimation::Current() const {
    const float t = GetNormalizedTime();
    const TRectF &a = FStartValue, &b = FStopValue;
    return TRectF(TPointF{InterpolateSingle(a.Left, b.Left, t), InterpolateSingle(a.Top, b.Top, t)},
                  InterpolateSingle(a.Width(), b.Width(), t), InterpolateSingle(a.Height(), b.Height(), t));
}

void TvxControlMovingAnimation::FirstFrame() {
    TvxMovingAnimation::FirstFrame();
    if (auto* c = dynamic_cast<TControl*>(Target()); c && FStartFromCurrent) FStartValue = c->GetBoundsRect();
}

void TvxControlMovingAnimation::ProcessAnimation() {
    if (auto* c = dynamic_cast<TControl*>(Target())) c->SetBoundsRect(Current());
}

void TvxFormMovingAnimation::FirstFrame() {
    TvxMovingAnimation::FirstFrame();
    if (auto* f = dynamic_cast<TCommonCustomForm*>(Target()); f && FStartFromCurrent)
        FStartValue = RectF(f->GetBounds());
}

void TvxFormMovingAnimation::ProcessAnimation() {
    auto* f = dynamic_cast<TCommonCustomForm*>(Target());
    if (!f) return;
    // The casts below cut fractions toward zero: 50.7 becomes 50.
    const TRectF r = Current();
    // One call, so the window moves and resizes in one step.
    f->SetBounds(int(r.Left), int(r.Top), int(r.Width()), int(r.Height()));
}
