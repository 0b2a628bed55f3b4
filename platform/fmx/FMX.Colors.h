// Colour pickers: a box that shows one colour over a checkerboard, track bars that show a colour ramp
// under their thumb, and a panel that picks a colour as hue, saturation/brightness and alpha.
#pragma once

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"

// Hue, saturation and value, each 0..1; alpha is carried apart.
struct THSV {
    float H = 0, S = 0, V = 0;
};
THSV RGBtoHSV(TAlphaColor AColor);
// Opaque unless the alpha is given.
TAlphaColor HSVtoRGB(const THSV& AHSV, uint8_t AAlpha = 0xFF);

// Shows Color; the transparent part lets a checkerboard through.
class TColorBox : public TControl {
  public:
    explicit TColorBox(TComponent* AOwner = nullptr);
    TAlphaColor GetColor() const { return FColor; }
    void SetColor(TAlphaColor v);

  protected:
    void Paint() override;

  private:
    TAlphaColor FColor = TAlphaColors::Null;
};

// A horizontal track bar whose track shows a colour ramp from Min to Max.
class TBitmapTrackBar : public TTrackBar {
  public:
    using TRamp = std::function<TAlphaColor(float AFraction)>;
    explicit TBitmapTrackBar(TComponent* AOwner = nullptr);
    void SetRamp(TRamp ARamp);

  protected:
    void Paint() override;
    void ApplyStyle() override;

  private:
    TRamp FRamp;
};

// Saturation left to right and brightness bottom to top, for one hue.
class TColorQuad : public TControl {
  public:
    explicit TColorQuad(TComponent* AOwner = nullptr);
    float GetHue() const { return FHue; }
    void SetHue(float v);
    float GetSat() const { return FSat; }
    float GetValue() const { return FValue; }
    void SetSatValue(float ASat, float AValue);
    // Fires for the user's picks only.
    TNotifyEvent OnChange;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  protected:
    void Paint() override;

  private:
    void PickAt(float X, float Y);
    float FHue = 0, FSat = 0, FValue = 0;
    bool FTracking = false;
};

// The quad over a hue bar and an alpha bar. Color set by program is kept exactly and reports nothing;
// the user's changes rebuild it from the bars and fire OnChange. The linked colour box follows.
class TColorPanel : public TControl {
  public:
    explicit TColorPanel(TComponent* AOwner = nullptr);
    TAlphaColor GetColor() const { return FColor; }
    void SetColor(TAlphaColor v);
    // Without alpha the bar hides and the user's colours are opaque.
    bool GetUseAlpha() const { return FUseAlpha; }
    void SetUseAlpha(bool v);
    TColorBox* GetColorBox() const { return FColorBox.Get(); }
    void SetColorBox(TColorBox* v);
    TColorQuad& GetQuad() { return *FQuad; }
    TBitmapTrackBar& GetHueTrack() { return *FHueTrack; }
    TBitmapTrackBar& GetAlphaTrack() { return *FAlphaTrack; }
    TNotifyEvent OnChange;

  private:
    void UserChanged(TObject* Sender);
    void ShowColor();
    TAlphaColor FColor = TAlphaColors::White;
    bool FUseAlpha = true;
    bool FUpdating = false;
    TColorQuad* FQuad;
    TBitmapTrackBar* FHueTrack;
    TBitmapTrackBar* FAlphaTrack;
    TWeak<TColorBox> FColorBox;
};
