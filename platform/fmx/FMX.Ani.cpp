// Animations and the one animator that advances them on the main thread.
#include "platform/fmx/FMX.Ani.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Properties.h"
#include "platform/rtl/Threads.h"

namespace {

constexpr float cPi = std::numbers::pi_v<float>;
// About 60 frames a second.
constexpr uint32_t cFrameInterval = 16;

// Expects t already clamped to [0, 1]. The other two animation types are derived from this ease-in
// by InterpolateCurve.
float EaseIn(float t, TInterpolationType k) {
    switch (k) {
    case TInterpolationType::Linear:
        return t;
    case TInterpolationType::Quadratic:
        return t * t;
    case TInterpolationType::Cubic:
        return t * t * t;
    case TInterpolationType::Quartic:
        return t * t * t * t;
    case TInterpolationType::Quintic:
        return t * t * t * t * t;
    case TInterpolationType::Sinusoidal:
        return 1 - std::cos(t * cPi / 2);
    case TInterpolationType::Exponential:
        // At 0 the power would give 2^-10, about 0.001, so the start is forced to exactly 0.
        return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1));
    case TInterpolationType::Circular:
        // The max keeps a rounding error near t = 1 from putting a negative number under the root.
        return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
    case TInterpolationType::Elastic:
        // The ends are returned as they are because the formula misses 0 slightly at t = 0. In
        // between the curve leaves [0, 1]: t = 0.85 gives about -0.35.
        if (t <= 0 || t >= 1) return t;
        return -std::pow(2.0f, 10 * (t - 1)) * std::sin((t - 1.075f) * 2 * cPi / 0.3f);
    case TInterpolationType::Back: {
        constexpr float s = 1.70158f;
        // Dips below 0 before it rises: t = 0.5 gives about -0.088.
        return t * t * ((s + 1) * t - s);
    }
    case TInterpolationType::Bounce: {
        // The bounce is defined as an ease-out; its ease-in mirrors it.
        auto out = [](float u) {
            // Four parabolas that meet at height 1. At u = 1/2.75 the first gives 7.5625/7.5625 =
            // 1 and the second 0.25 + 0.75 = 1, so changing one offset alone breaks the join.
            constexpr float k = 7.5625f;
            if (u < 1 / 2.75f) return k * u * u;
            if (u < 2 / 2.75f) {
                const float v = u - 1.5f / 2.75f;
                return k * v * v + 0.75f;
            }
            if (u < 2.5f / 2.75f) {
                const float v = u - 2.25f / 2.75f;
                return k * v * v + 0.9375f;
            }
            const float v = u - 2.625f / 2.75f;
            return k * v * v + 0.984375f;
        };
        return 1 - out(1 - t);
    }
    }
    return t;
}

// Running holds plain pointers it does not own; StopAtCurrent takes an animation out before it is
// gone. An empty Clock means the steady clock.
struct TAnimator {
    std::vector<TAnimation*> Running;
    std::unique_ptr<TTimer> Timer;
    TAnimationClock Clock;
};

// Never destroyed: forms freed at exit (the application's own) still stop their running animations
// after this file's statics are gone.
TAnimator& Animator() {
    static TAnimator& a = *new TAnimator;
    return a;
}

// Must follow each change of Running. The timer is made for the first running animation and
// afterwards only switched on and off, so an idle program gets no ticks.
void UpdateTimer() {
    TAnimator& a = Animator();
    if (!a.Timer) {
        if (a.Running.empty()) return;
        a.Timer = std::make_unique<TTimer>();
        a.Timer->SetInterval(cFrameInterval);
        a.Timer->OnTimer = [](TObject*) { TAnimation::ProcessAnimations(); };
    }
    a.Timer->SetEnabled(!a.Running.empty());
}

// Conditions "Name=true;Other=false": whether AProperty is among them and whether all hold.
bool TriggerHolds(const String& ATrigger, const TFmxObject& AInstance, const String& AProperty, bool& AMentioned) {
    AMentioned = false;
    bool all = true;
    size_t pos = 0;
    // After the last condition pos becomes size + 1, which ends the loop. An empty string makes
    // one pass, holds, and mentions nothing.
    while (pos <= ATrigger.size()) {
        size_t end = ATrigger.find(u';', pos);
        if (end == String::npos) end = ATrigger.size();
        const String cond = Trim(ATrigger.substr(pos, end - pos));
        pos = end + 1;
        if (cond.empty()) continue;
        const size_t eq = cond.find(u'=');
        const String name = Trim(cond.substr(0, eq));
        // A bare name counts as "=true"; a value other than "true" counts as false.
        const bool wanted = eq == String::npos || SameText(Trim(cond.substr(eq + 1)), u"true");
        if (SameText(name, AProperty)) AMentioned = true;
        bool value = false;
        // A state the object does not know fails the condition. The loop still goes on, so
        // AMentioned covers the whole list.
        if (!AInstance.GetTriggerState(name, value) || value != wanted) all = false;
    }
    return all;
}

} // namespace

float InterpolateCurve(float t, TInterpolationType AInterpolation, TAnimationType AType) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (AType) {
    case TAnimationType::In:
        return EaseIn(t, AInterpolation);
    case TAnimationType::Out:
        return 1 - EaseIn(1 - t, AInterpolation);
    case TAnimationType::InOut:
        return t < 0.5f ? EaseIn(2 * t, AInterpolation) / 2 : 1 - EaseIn(2 - 2 * t, AInterpolation) / 2;
    }
    return t;
}

// Not clamped, so the Back and Elastic curves can carry a value past AStart or AStop.
float InterpolateSingle(float AStart, float AStop, float t) {
    return AStart + (AStop - AStart) * t;
}

TAlphaColor InterpolateColor(TAlphaColor AStart, TAlphaColor AStop, float t) {
    TAlphaColor r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((AStart >> shift) & 0xFF);
        const float b = float((AStop >> shift) & 0xFF);
        // The clamp is needed for curves that overshoot: a negative channel turned into uint32_t
        // would spill into the channels above it. From 0 to 255 at t = 0.5 gives 127.5, rounded to
        // 128.
        const auto c = uint32_t(std::clamp(std::lround(a + (b - a) * t), 0L, 255L));
        r |= c << shift;
    }
    return r;
}

// An empty function brings back the steady clock. Running animations keep start times taken from
// the previous clock.
void SetAnimationClock(TAnimationClock AClock) {
    Animator().Clock = std::move(AClock);
}

double AnimationNow() {
    if (Animator().Clock) return Animator().Clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- TAnimation

TAnimation::TAnimation(TComponent* AOwner) : TFmxObject(AOwner) {}

// Leaves the running list without applying a frame: ProcessAnimation is pure virtual here, and the
// derived part is already destroyed.
TAnimation::~TAnimation() {
    StopAtCurrent();
    BeginDestruction();
}

// Without a parent the flag is only remembered, and ParentChanged starts the run later. The flag
// stays true after a run ends, so setting true again does not restart it.
void TAnimation::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    if (!GetParent()) return;
    if (v)
        Start();
    else
        Stop();
}

// Losing the parent stops the run without OnFinish, as there is no object left to bring to the end
// value.
void TAnimation::ParentChanged() {
    if (FEnabled && GetParent() && !FRunning) Start();
    if (!GetParent()) StopAtCurrent();
}

void TAnimation::SetPause(bool v) {
    if (v == FPause) return;
    FPause = v;
    // Resuming moves the start forward by the length of the pause: started at 10, paused at 12,
    // resumed at 15 gives a start of 13, so 2 seconds have still elapsed.
    if (v)
        FPausedAt = AnimationNow();
    else
        FStartTime += AnimationNow() - FPausedAt;
}

// Stopping first keeps a restarted animation from being listed twice. FirstFrame comes before any
// ApplyAt, so it reads the parent's value before this run changes it.
void TAnimation::Start() {
    if (!GetParent() || IsDestroying()) return;
    StopAtCurrent();
    FirstFrame();
    // OnFinish is then raised inside Start itself. An auto-reversing run ends where it began,
    // hence 0.
    if (Duration <= 0 && Delay <= 0 && !Loop) {
        // Nothing to run: the end state at once.
        ApplyAt(AutoReverse ? 0 : 1);
        Finish();
        return;
    }
    FStartTime = AnimationNow();
    FCurrentTime = 0;
    FPause = false;
    FRunning = true;
    Animator().Running.push_back(this);
    UpdateTimer();
    // Comes last, so an OnProcess handler that stops the animation finds it fully registered. With
    // a delay the parent keeps its look until the delay is over.
    if (Delay <= 0) ApplyAt(0);
}

// Leaves the running list before the last frame and OnFinish, so a handler may start it again.
// When it is not running nothing happens, and OnFinish is not raised twice.
void TAnimation::Stop() {
    if (!FRunning) return;
    StopAtCurrent();
    ApplyAt(AutoReverse ? 0 : 1);
    Finish();
}

// Keeps FRunning and membership of the running list in step; Start is the other place that changes
// both.
void TAnimation::StopAtCurrent() {
    if (!FRunning) return;
    FRunning = false;
    auto& r = Animator().Running;
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    UpdateTimer();
}

void TAnimation::Finish() {
    if (OnFinish) OnFinish(this);
}

void TAnimation::ApplyAt(float ALinearTime) {
    // Time is reversed before the curve is applied, so an inverse run retraces the forward one.
    // FNormalizedTime is set before ProcessAnimation, which reads it.
    const float t = Inverse ? 1 - ALinearTime : ALinearTime;
    FNormalizedTime = InterpolateCurve(t, Interpolation, AnimationType);
    if (GetParent()) ProcessAnimation();
    if (OnProcess) OnProcess(this);
}

void TAnimation::Tick(double ANow) {
    if (FPause) return;
    const double elapsed = ANow - FStartTime - Delay;
    // Still within the delay.
    if (elapsed < 0) return;
    FCurrentTime = float(elapsed);
    // The lower limit keeps a looping animation of zero duration from dividing by zero.
    const double d = std::max(1e-6, double(Duration));
    const double total = AutoReverse ? 2 * d : d;
    // The last tick may come late, so the exact end state is applied instead of the time reached.
    if (!Loop && elapsed >= total) {
        StopAtCurrent();
        ApplyAt(AutoReverse ? 0 : 1);
        Finish();
        return;
    }
    // With Duration 0.2 and AutoReverse a cycle is 0.4: 0.7 elapsed leaves 0.3, t = 1.5, folded
    // back to 0.5.
    const double inCycle = std::fmod(elapsed, total);
    double t = inCycle / d;
    if (t > 1) t = 2 - t; // the way back of an auto-reversing run
    ApplyAt(float(t));
}

void TAnimation::ProcessAnimations() {
    const double now = AnimationNow();
    // A copy: a handler may start, stop or free animations; those already gone are skipped.
    const std::vector<TAnimation*> running = Animator().Running;
    // Each pointer is looked up in the live list before it is used, as it may be dangling by now.
    // Animations started during this pass wait for the next one.
    for (TAnimation* a : running) {
        const auto& r = Animator().Running;
        if (std::find(r.begin(), r.end(), a) != r.end()) a->Tick(now);
    }
}

int TAnimation::RunningCount() {
    return int(Animator().Running.size());
}

// A trigger must both hold and name the changed property: with "IsMouseOver=true", a change of
// IsPressed under the mouse does not restart the run. The forward trigger is tried first and wins.
// Inverse is set before Start, which may already apply a frame.
void TAnimation::StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) {
    TFmxObject::StartTriggerAnimation(AInstance, AProperty);
    if (!AInstance) return;
    bool mentioned = false;
    if (!Trigger.empty() && TriggerHolds(Trigger, *AInstance, AProperty, mentioned) && mentioned) {
        StopAtCurrent();
        Inverse = false;
        Start();
        return;
    }
    if (!TriggerInverse.empty() && TriggerHolds(TriggerInverse, *AInstance, AProperty, mentioned) && mentioned) {
        StopAtCurrent();
        Inverse = true;
        Start();
    }
}

namespace {

// The states the layer's controls raise triggers for.
constexpr std::array<const char16_t*, 6> cTriggerStates{u"IsMouseOver", u"IsPressed",  u"IsFocused",
                                                        u"IsChecked",   u"IsSelected", u"IsExpanded"};

// Jumps triggered animations to their end, children first. Looping ones are left running, as they
// have no end. Stop raises OnFinish, so the child count is read anew at each step.
void FinishTriggered(TFmxObject& AObject) {
    for (size_t i = 0; i < AObject.GetChildren().size(); ++i)
        FinishTriggered(*AObject.GetChildren()[i]);
    if (auto* a = dynamic_cast<TAnimation*>(&AObject); a && a->GetRunning() && !a->Loop)
        if (!a->Trigger.empty() || !a->TriggerInverse.empty()) a->Stop();
}

} // namespace

// A text search in Trigger only. The wanted value is not looked at, so "IsPressed=false" also
// counts as reacting to IsPressed.
bool StyleReactsTo(const TFmxObject& AStyle, const String& AState) {
    if (auto* a = dynamic_cast<const TAnimation*>(&AStyle); a && a->Trigger.find(AState) != String::npos) return true;
    for (size_t i = 0; i < AStyle.GetChildren().size(); ++i)
        if (StyleReactsTo(*AStyle.GetChildren()[i], AState)) return true;
    return false;
}

// Gives a style the look of the control's present states without a visible transition: the
// triggers start their animations, then FinishTriggered takes those to their end values.
void SyncStyleTriggers(TStyledControl& AControl, TFmxObject& AStyle) {
    for (const char16_t* state : cTriggerStates) {
        bool value = false;
        // Only states that hold: a style starts in its "false" look.
        if (AControl.GetTriggerState(state, value) && value) AStyle.StartTriggerAnimation(&AControl, state);
    }
    FinishTriggered(AStyle);
}

// ---------------------------------------------------------------- the kinds

void TFloatAnimation::FirstFrame() {
    // With StartFromCurrent a run started halfway through another continues from the value
    // reached, for example 0.6, instead of jumping to StartValue.
    FFrom = StartValue;
    if (StartFromCurrent && GetParent()) GetFloatProperty(*GetParent(), PropertyName, FFrom);
}

void TFloatAnimation::ProcessAnimation() {
    // The parent is not null here, since ApplyAt checks it. An inverse run goes from StopValue
    // back to FFrom.
    SetFloatProperty(*GetParent(), PropertyName, InterpolateSingle(FFrom, StopValue, GetNormalizedTime()));
}

void TColorAnimation::FirstFrame() {
    FFrom = StartValue;
    if (StartFromCurrent && GetParent()) GetColorProperty(*GetParent(), PropertyName, FFrom);
}

void TColorAnimation::ProcessAnimation() {
    SetColorProperty(*GetParent(), PropertyName, InterpolateColor(FFrom, StopValue, GetNormalizedTime()));
}

void TBitmapAnimation::ProcessAnimation() {
    auto* image = dynamic_cast<TImage*>(GetParent());
    // StartValue sets the size of the frame, so without it there is nothing to draw on.
    if (!image || StartValue.IsEmpty()) return;
    const float t = GetNormalizedTime();
    TBitmap frame(StartValue.GetWidth(), StartValue.GetHeight());
    frame.Clear(TAlphaColors::Null);
    TCanvas& c = frame.Canvas();
    if (c.BeginScene()) {
        const TRectF r(0, 0, float(frame.GetWidth()), float(frame.GetHeight()));
        c.DrawBitmap(StartValue, TRectF(0, 0, float(StartValue.GetWidth()), float(StartValue.GetHeight())), r, 1 - t);
        // StopValue is stretched to StartValue's size. When it is empty the picture just fades
        // out.
        if (!StopValue.IsEmpty())
            c.DrawBitmap(StopValue, TRectF(0, 0, float(StopValue.GetWidth()), float(StopValue.GetHeight())), r, t);
        c.EndScene();
    }
    image->GetBitmap() = frame;
    image->Repaint();
}

void TBitmapListAnimation::FirstFrame() {
    // No frame has index -1, so the first ProcessAnimation of a run draws even frame 0.
    FFrame = -1;
}

void TBitmapListAnimation::ProcessAnimation() {
    auto* image = dynamic_cast<TImage*>(GetParent());
    if (!image || AnimationBitmap.IsEmpty() || AnimationCount <= 0 || AnimationRowCount <= 0) return;
    // At time 1 the product equals AnimationCount, one past the last frame: with 8 frames, 0.5
    // gives 4 and 1 gives 8, clamped to 7. Curves that overshoot are caught too.
    const int frame = std::clamp(int(GetNormalizedTime() * float(AnimationCount)), 0, AnimationCount - 1);
    // Many ticks fall on the same frame; this saves cutting and repainting it again.
    if (frame == FFrame) return;
    FFrame = frame;
    // Rounded up, so the last row may be partly filled: 10 pictures in 3 rows make 4 per row, and
    // frame 9 lies in column 1 of row 2, counted from 0.
    const int perRow = (AnimationCount + AnimationRowCount - 1) / AnimationRowCount;
    const int w = AnimationBitmap.GetWidth() / perRow;
    const int h = AnimationBitmap.GetHeight() / AnimationRowCount;
    // A strip with fewer pixels than columns or rows gives a zero size and no picture.
    if (w <= 0 || h <= 0) return;
    TBitmap picture(w, h);
    picture.Clear(TAlphaColors::Null);
    TCanvas& c = picture.Canvas();
    if (c.BeginScene()) {
        const float x = float((frame % perRow) * w);
        const float y = float((frame / perRow) * h);
        c.DrawBitmap(AnimationBitmap, TRectF(x, y, x + float(w), y + float(h)), TRectF(0, 0, float(w), float(h)), 1,
                     true);
        c.EndScene();
    }
    // The picture was cut in the strip's own pixels, so it takes over the strip's scale as well.
    picture.SetBitmapScale(AnimationBitmap.GetBitmapScale());
    image->GetBitmap() = picture;
    image->Repaint();
}
