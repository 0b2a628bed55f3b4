// An animation that moves and resizes a control in one step per frame, for panels that slide and grow.
#pragma once

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Controls.h"

struct TvxControlBounds {
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
    bool operator==(const TvxControlBounds&) const = default;
};

class TvxControlBoundsAnimation : public TAnimation {
  public:
    explicit TvxControlBoundsAnimation(TComponent* AOwner = nullptr);
    ~TvxControlBoundsAnimation() override;

    // The control defaults to the parent the animation is placed under.
    TControl* GetControl() const { return FControl.Get(); }
    void SetControl(TControl* AControl);

    bool GetStartFromCurrent() const { return FStartFromCurrent; }
    void SetStartFromCurrent(bool v) { FStartFromCurrent = v; }
    const TvxControlBounds& GetStartBounds() const { return FStartBounds; }
    const TvxControlBounds& GetStopBounds() const { return FStopBounds; }

    void SetStartBounds(float lLeft, float lTop, float lWidth, float lHeight);
    void SetStartBounds(const TRectF& lBounds);
    void SetStartBounds(const TRect& lBounds);
    void SetStopBounds(float lLeft, float lTop, float lWidth, float lHeight);
    void SetStopBounds(const TRectF& lBounds);
    void SetStopBounds(const TRect& lBounds);

    // Raises EInvalidOperation when the animation sits under something that is no control.
    void Start() override;

  protected:
    void ProcessAnimation() override;

  private:
    TvxControlBounds FStartBounds;
    TvxControlBounds FStopBounds;
    TWeak<TControl> FControl; // cleared when the control is freed
    bool FStartFromCurrent = false;
};
