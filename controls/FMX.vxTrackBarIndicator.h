// A track bar whose style fills an indicator up to the thumb and which shows its value in a small hint
// at the thumb while the mouse is over it (the volume sliders).
#pragma once

#include <memory>

#include "controls/FMX.vxControls.h"

enum class TTrackBarShowValueType : uint8_t { tbDefault, tbAudioVolume };

class TvxTrackBarIndicator : public TvxFocusExit<TTrackBar> {
  public:
    // The value hint: centred on the thumb, re-shown with the current value on every move once shown.
    class TShowTrackValue : public TvxHint {
      public:
        TShowTrackValue(TControl* AOwner, TControl* AThumb, TOrientation AOrientation, int AMarginLength);
        ~TShowTrackValue() override;

      protected:
        float GetHintX() override;
        float GetHintY() override;
        void DoShowHint(bool Visible) override;
        void DoSetEnable(bool Value) override;

      private:
        void HintMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
        TControl* FThumb;
        TOrientation FOrientation;
        int FMarginLength;
        TMouseMoveEvent FOrigOnMouseMove;
    };

    explicit TvxTrackBarIndicator(TComponent* AOwner = nullptr);
    ~TvxTrackBarIndicator() override;

    int DelayShowValue = 1000;
    bool EnableShowValue = true;
    TTrackBarShowValueType ShowValueType = TTrackBarShowValueType::tbDefault;
    bool TrackValueAutoLocate = true;
    int TrackValueMarginLength = 3;
    int GetThumbLength() const { return FThumbLength; }
    void SetThumbLength(int v);
    int GetThumbMarginsTop() const { return FThumbMargins[0]; }
    int GetThumbMarginsBottom() const { return FThumbMargins[1]; }
    int GetThumbMarginsLeft() const { return FThumbMargins[2]; }
    int GetThumbMarginsRight() const { return FThumbMargins[3]; }
    void SetThumbMarginsTop(int v) { SetThumbMargin(0, v); }
    void SetThumbMarginsBottom(int v) { SetThumbMargin(1, v); }
    void SetThumbMarginsLeft(int v) { SetThumbMargin(2, v); }
    void SetThumbMarginsRight(int v) { SetThumbMargin(3, v); }
    TvxHint& GetHint() { return *FHint; }
    // The value hint of the applied style (null before it or without a thumb).
    TShowTrackValue* GetTrackValue() const { return FTrackValue.get(); }
    TControl* GetIndicator() const { return FIndicator; }
    // The value as the hint shows it.
    String ValueText() const;

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void DoRealign() override;

  private:
    TControl* Thumb() const;
    void SetThumbMargin(int AIndex, int AValue);
    void ApplyThumb();
    TControl* FIndicator = nullptr;
    std::unique_ptr<TShowTrackValue> FTrackValue;
    int FThumbLength = 8;
    int FThumbMargins[4] = {-2, -2, -2, -2}; // top, bottom, left, right
    std::unique_ptr<TvxHint> FHint;
};
