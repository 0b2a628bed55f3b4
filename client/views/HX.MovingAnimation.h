// An animation that moves and resizes a control or a form from one rectangle to another.
#pragma once

#include "platform/fmx/FMX.Ani.h"
#include "platform/rtl/SysUtils.h"

class EMovingAnimationException : public Exception {
  public:
    using Exception::Exception;
};

class TvxMovingAnimation : public TAnimation {
  public:
    using TAnimation::TAnimation;
    // A control animation for a control, a form animation for a form, else "Invalid Owner.". lOwner owns
    // the animation and is its parent.
    static TvxMovingAnimation* CreateAnimation(TComponent* lOwner);

    // Left, top, right, bottom at normalised time 0 and 1.
    const TRectF& GetStartValue() const { return FStartValue; }
    void SetStartValue(const TRectF& v) { FStartValue = v; }
    const TRectF& GetStopValue() const { return FStopValue; }
    void SetStopValue(const TRectF& v) { FStopValue = v; }
    // The start rectangle is the animated object's own when the animation starts.
    bool GetStartFromCurrent() const { return FStartFromCurrent; }
    void SetStartFromCurrent(bool v) { FStartFromCurrent = v; }

  protected:
    // The rectangle at the current normalised time, as left, top, width and height.
    TRectF Current() const;
    TRectF FStartValue;
    TRectF FStopValue;
    bool FStartFromCurrent = false;
};

class TvxControlMovingAnimation : public TvxMovingAnimation {
  public:
    using TvxMovingAnimation::TvxMovingAnimation;

  protected:
    void FirstFrame() override;
    void ProcessAnimation() override;
};

class TvxFormMovingAnimation : public TvxMovingAnimation {
  public:
    using TvxMovingAnimation::TvxMovingAnimation;

  protected:
    void FirstFrame() override;
    void ProcessAnimation() override;
};
