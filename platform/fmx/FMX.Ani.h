// Animations: objects placed under the object they animate, run by one animator on the main thread
// against an injectable clock, started in code or by the triggers of their parent's state.
#pragma once

#include <functional>
#include <memory>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Types.h"

enum class TInterpolationType : uint8_t {
    Linear,
    Quadratic,
    Cubic,
    Quartic,
    Quintic,
    Sinusoidal,
    Exponential,
    Circular,
    Elastic,
    Back,
    Bounce
};
enum class TAnimationType : uint8_t { In, Out, InOut };

// The curve applied to a normalised time t in [0, 1]; 0 gives 0 and 1 gives 1 for every curve.
float InterpolateCurve(float t, TInterpolationType AInterpolation, TAnimationType AType);
float InterpolateSingle(float AStart, float AStop, float t);
TAlphaColor InterpolateColor(TAlphaColor AStart, TAlphaColor AStop, float t);

// Seconds on a monotonic clock. Tests install their own and step the animator by hand.
using TAnimationClock = std::function<double()>;
void SetAnimationClock(TAnimationClock AClock);
double AnimationNow();

class TAnimation : public TFmxObject {
  public:
    explicit TAnimation(TComponent* AOwner = nullptr);
    ~TAnimation() override;

    // Seconds.
    float Duration = 0.2f;
    float Delay = 0;
    TInterpolationType Interpolation = TInterpolationType::Linear;
    TAnimationType AnimationType = TAnimationType::In;
    bool AutoReverse = false;
    bool Loop = false;
    bool Inverse = false;
    // Conditions on the parent's state that start the animation forwards ("IsMouseOver=true") or
    // backwards; several are joined with ";" and must all hold.
    String Trigger;
    String TriggerInverse;

    bool GetEnabled() const { return FEnabled; }
    // Enabling starts the animation (once it has a parent); disabling stops it.
    void SetEnabled(bool v);
    bool GetRunning() const { return FRunning; }
    bool GetPause() const { return FPause; }
    void SetPause(bool v);
    // The time since the start, without the delay, in seconds.
    float GetCurrentTime() const { return FCurrentTime; }
    // The time after the curve, 0..1 (1..0 when running inversely).
    float GetNormalizedTime() const { return FNormalizedTime; }

    virtual void Start();
    // Stops at the end value and raises OnFinish.
    virtual void Stop();
    // Stops where it is, without OnFinish.
    void StopAtCurrent();

    void StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) override;

    TNotifyEvent OnProcess;
    TNotifyEvent OnFinish;

    // Advances every running animation to the clock's time; the animator's timer calls it.
    static void ProcessAnimations();
    static int RunningCount();

  protected:
    // Applies the animation at the normalised time (after the curve).
    virtual void ProcessAnimation() = 0;
    // Called when the animation starts, before its first frame.
    virtual void FirstFrame() {}
    void ParentChanged() override;
    TFmxObject* Target() const { return GetParent(); }

  private:
    void Tick(double ANow);
    void ApplyAt(float ALinearTime);
    void Finish();
    double FStartTime = 0;
    float FCurrentTime = 0;
    float FNormalizedTime = 0;
    double FPausedAt = 0;
    bool FEnabled = false;
    bool FRunning = false;
    bool FPause = false;
};

// Animates a float property of its parent by name ("Opacity", "Position.X", "Margins.Left", ...).
class TFloatAnimation : public TAnimation {
  public:
    using TAnimation::TAnimation;
    String PropertyName;
    float StartValue = 0;
    float StopValue = 0;
    // Starts from the property's value at the start instead of StartValue.
    bool StartFromCurrent = false;

  protected:
    void FirstFrame() override;
    void ProcessAnimation() override;

  private:
    float FFrom = 0;
};

// Animates a colour property of its parent ("Fill.Color", "Stroke.Color", "Color", "FontColor").
class TColorAnimation : public TAnimation {
  public:
    using TAnimation::TAnimation;
    String PropertyName;
    TAlphaColor StartValue = TAlphaColors::Black;
    TAlphaColor StopValue = TAlphaColors::Black;
    bool StartFromCurrent = false;

  protected:
    void FirstFrame() override;
    void ProcessAnimation() override;

  private:
    TAlphaColor FFrom = 0;
};

// Cross-fades the parent image's bitmap from StartValue to StopValue.
class TBitmapAnimation : public TAnimation {
  public:
    using TAnimation::TAnimation;
    TBitmap StartValue;
    TBitmap StopValue;

  protected:
    void ProcessAnimation() override;
};

// Shows the frames of a strip of AnimationCount pictures in AnimationRowCount rows, left to right and
// top to bottom, in the parent image.
class TBitmapListAnimation : public TAnimation {
  public:
    using TAnimation::TAnimation;
    TBitmap AnimationBitmap;
    int AnimationCount = 1;
    int AnimationRowCount = 1;
    int GetFrameIndex() const { return FFrame; }

  protected:
    void FirstFrame() override;
    void ProcessAnimation() override;

  private:
    int FFrame = -1;
};
