// Effects placed under a control: a soft drop shadow and a colour key.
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
