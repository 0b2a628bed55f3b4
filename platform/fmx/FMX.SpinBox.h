// A number edit with a minus and a plus button ("minusbutton", "plusbutton" in its style), arrow keys
// and the wheel; typed text counts once it is confirmed (Return or leaving the edit).
#pragma once

#include "platform/fmx/FMX.Edit.h"

class TSpinBox : public TCustomEdit {
  public:
    explicit TSpinBox(TComponent* AOwner = nullptr);
    double GetValue() const { return FValue; }
    // Kept between Min and Max and rounded to DecimalDigits; OnChange when it changes.
    void SetValue(double v);
    double GetMin() const { return FMin; }
    void SetMin(double v);
    double GetMax() const { return FMax; }
    void SetMax(double v);
    double Increment = 1;
    // 0: whole numbers.
    int GetDecimalDigits() const { return FDecimalDigits; }
    void SetDecimalDigits(int v);
    void ValueInc() { SetValue(FValue + Increment); }
    void ValueDec() { SetValue(FValue - Increment); }

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;

  protected:
    bool HandleKey(Word Key, TShiftState Shift) override;
    void DoChange() override;

  private:
    double Normalize(double v) const;
    String ValueText() const;
    bool OnButton(const char16_t* AName, float X, float Y) const;
    double FValue = 0;
    double FMin = 0;
    double FMax = 100;
    int FDecimalDigits = 0;
};
