// A control wrapper that draws a coloured frame around the wrapped control and fades it in and out
// (the highlight of a video tile). Main thread only.
#pragma once

#include "controls/uControlWrapper.h"
#include "platform/fmx/FMX.Ani.h"

class TFrameEffectableControlWrapper;

// Moves the wrapper's opacity from its value at construction to 1 for FeedIn or 0 for FeedOut. It
// holds a plain reference to the wrapper and so must not outlive it.
class TFrameEffectAnimation : public TAnimation {
  public:
    enum TEffectType : uint8_t { FeedIn, FeedOut };
    TFrameEffectAnimation(TFrameEffectableControlWrapper& lWrapper, TEffectType lType);
    TEffectType GetEffectType() const { return FType; }

  protected:
    void ProcessAnimation() override;

  private:
    TFrameEffectableControlWrapper& FWrapper;
    TEffectType FType;
    float FStartOpacity;
    float FStopOpacity;
};

class TFrameEffectableControlWrapper : public TControlWrapper {
  public:
    explicit TFrameEffectableControlWrapper(TComponent* AOwner = nullptr);
    ~TFrameEffectableControlWrapper() override;

    // Seconds; 0 shows and hides the frame at once.
    float GetFrameEffectDuration() const { return FDuration; }
    void SetFrameEffectDuration(float v);
    TAlphaColor GetFrameColor() const { return FFrameColor; }
    void SetFrameColor(TAlphaColor v);
    bool GetEnableFrameEffect() const { return FEnableFrameEffect; }
    void SetEnableFrameEffect(bool v);
    float GetFrameWidth() const { return FFrameWidth; }
    void SetFrameWidth(float v);
    bool GetKeepOriginalControlSize() const { return FKeepOriginalControlSize; }
    void SetKeepOriginalControlSize(bool v);
    // The frame's current opacity.
    float GetAlpha() const { return FAlpha; }
    TFrameEffectAnimation* GetEffectAnimation() const { return FEffectAnimation.Get(); }

  protected:
    void Paint() override;
    void SaveControlState(TControl& lControl) override;
    void RestoreControlState(TControl& lControl) override;

  private:
    // Lets the animation call the private SetAlpha on each step.
    friend class TFrameEffectAnimation;
    void SetAlpha(float v);
    void UpdateMargins();
    TRectF FrameArea() const;
    void InvalidateFrame();
    void StartFade(TFrameEffectAnimation::TEffectType lType);
    void FadeFinished(TObject* Sender);

    TAlphaColor FFrameColor = 0;
    bool FEnableFrameEffect = false;
    float FFrameWidth = 0;
    // When true, the saved margins stay as they are; when false, each side grows by FFrameWidth to
    // make room for the frame.
    bool FKeepOriginalControlSize = false;
    float FDuration = 0;
    // Stays 1 while the duration is 0, so switching the effect then needs just a repaint.
    float FAlpha = 1;
    // Set while a fade is under way and cleared by FadeFinished; Paint also reads it to tell a
    // fade-out from a hidden frame.
    TWeak<TFrameEffectAnimation> FEffectAnimation;
    // Margins as SaveControlState found them: the base for UpdateMargins and what
    // RestoreControlState puts back.
    TRectF FOriginalControlMargin;
};
