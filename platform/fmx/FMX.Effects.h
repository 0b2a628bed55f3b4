// Effects placed under a control: a soft drop shadow, a colour key and a circle transition.
#pragma once

#include "platform/fmx/FMX.Controls.h"

// The subtree's shape as a blurred shadow beneath it.
class TShadowEffect : public TEffect {
  public:
    using TEffect::TEffect;
    float Distance = 3;
    // Degrees, clockwise from the positive x axis: 90 puts the shadow below.
    float Direction = 45;
    // 0 (sharp) to 1 (a blur of cMaxShadowBlur pixels).
    float Softness = 0.3f;
    float Opacity = 0.6f;
    TAlphaColor ShadowColor = TAlphaColors::Black;
    TRectF GetEffectRect(const TRectF& ALocalRect) const override;
    void ApplyEffect(TCanvas& ACanvas, const TBitmap& APicture, const TRectF& APictureRect, const TRectF& ALocalRect,
                     float AOpacity) override;
    void Changed() { EffectChanged(); }
};

// Pixels of one colour (within a tolerance) become transparent.
class TColorKeyEffect : public TEffect {
  public:
    using TEffect::TEffect;
    TAlphaColor ColorKey = TAlphaColors::Black;
    // 0..1 of the largest channel distance.
    float Tolerance = 0;
    void ApplyEffect(TCanvas& ACanvas, const TBitmap& APicture, const TRectF& APictureRect, const TRectF& ALocalRect,
                     float AOpacity) override;
};

// A transition from the control's own picture to a target bitmap through a growing circle: inside the
// circle the target shows (stretched over the control), outside the control's picture, with a soft edge
// between. At Progress 50 and CircleSize 1 the circle is the one inscribed in the control, so a control
// that paints nothing of its own shows the target as a round picture.
class TCircleTransitionEffect : public TEffect {
  public:
    using TEffect::TEffect;
    // 0 (only the control's picture) to 100 (only the target).
    float GetProgress() const { return FProgress; }
    void SetProgress(float v);
    // The circle's diameter at Progress 100, in units of the control's width and height.
    float GetCircleSize() const { return FCircleSize; }
    void SetCircleSize(float v);
    // The soft edge's width, in the same units.
    float GetFuzzyAmount() const { return FFuzzyAmount; }
    void SetFuzzyAmount(float v);
    // The circle's centre in device pixels of the control's picture; (0, 0) is its top left.
    const TPointF& GetCenter() const { return FCenter; }
    void SetCenter(const TPointF& v);
    const TBitmap& GetTarget() const { return FTarget; }
    void SetTarget(const TBitmap& v);
    void ApplyEffect(TCanvas& ACanvas, const TBitmap& APicture, const TRectF& APictureRect, const TRectF& ALocalRect,
                     float AOpacity) override;

  private:
    float FProgress = 0;
    float FCircleSize = 0.25f;
    float FFuzzyAmount = 0.1f;
    TPointF FCenter{0, 0};
    TBitmap FTarget;
};
