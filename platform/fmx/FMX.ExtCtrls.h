// Smaller styled controls: a dial turned by dragging around its centre, a framed picture, and a label
// for file paths.
#pragma once

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"

// Value is an angle in degrees, counter-clockwise from the top; the style's "indicator" turns with it.
class TArcDial : public TStyledControl {
  public:
    explicit TArcDial(TComponent* AOwner = nullptr);
    float GetValue() const { return FValue; }
    void SetValue(float v);
    // Values snap to multiples of Frequency (0: no snapping).
    float Frequency = 0;
    TNotifyEvent OnChange;
    // The value a local point gives (its angle around the centre).
    float ValueFromPoint(float X, float Y) const;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  protected:
    void ApplyStyle() override;

  private:
    void UpdateIndicator();
    float FValue = 0;
    bool FDragging = false;
};

// Shows Bitmap in its style's "image".
class TImageControl : public TStyledControl {
  public:
    explicit TImageControl(TComponent* AOwner = nullptr);
    TBitmap& GetBitmap() { return FBitmap; }
    void SetBitmap(const TBitmap& v);
    TNotifyEvent OnChange;

  protected:
    void ApplyStyle() override;

  private:
    void UpdateImage();
    TBitmap FBitmap;
};

class TPathLabel : public TLabel {
  public:
    using TLabel::TLabel;
};
