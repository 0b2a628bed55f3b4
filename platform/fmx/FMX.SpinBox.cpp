// The spin box: a centred edit whose confirmed text becomes a number between Min and Max.
#include "platform/fmx/FMX.SpinBox.h"

#include <algorithm>
#include <cmath>

TSpinBox::TSpinBox(TComponent* AOwner) : TCustomEdit(AOwner) {
    SetTextAlign(TTextAlign::Center);
    SetFilterChar(u"0123456789-");
    SetText(ValueText());
}

// A value that is not finite becomes Min. Rounding comes before the clamp, so it cannot carry the
// value out of the range: with no decimals and a Max of 4.6, 4.6 rounds to 5 and comes back to
// 4.6. If Max is below Min, Min wins.
double TSpinBox::Normalize(double v) const {
    if (!std::isfinite(v)) v = FMin;
    const double k = std::pow(10.0, FDecimalDigits);
    return std::clamp(std::round(v * k) / k, FMin, std::max(FMin, FMax));
}

String TSpinBox::ValueText() const {
    return FloatToStrF(FValue, ffFixed, 15, FDecimalDigits);
}

// FValue is stored before the text and the event, so a handler reads the new value.
void TSpinBox::SetValue(double v) {
    v = Normalize(v);
    const bool changed = v != FValue;
    FValue = v;
    SetText(ValueText()); // also puts back a text that did not parse
    if (changed && OnChange) OnChange(this);
}

// The current value is brought into the new range at once, which may call OnChange: a value of 3
// becomes 5 after SetMin(5).
void TSpinBox::SetMin(double v) {
    FMin = v;
    SetValue(FValue);
}

void TSpinBox::SetMax(double v) {
    FMax = v;
    SetValue(FValue);
}

void TSpinBox::SetDecimalDigits(int v) {
    FDecimalDigits = std::clamp(v, 0, 10);
    // The decimal point can be typed only while there are decimals to hold.
    SetFilterChar(FDecimalDigits > 0 ? u"0123456789-." : u"0123456789-");
    SetValue(FValue);
}

// The confirmed text is the new value; the edit's own OnChange is the value's.
void TSpinBox::DoChange() {
    double v = 0;
    if (TryStrToFloat(GetText(), v))
        SetValue(v);
    else
        SetText(ValueText());
}

// Goes through absolute coordinates because the button sits somewhere inside the style with its
// own origin. A missing or hidden button is never hit, so the press goes to the edit.
bool TSpinBox::OnButton(const char16_t* AName, float X, float Y) const {
    auto* b = dynamic_cast<TControl*>(FindStyleResource(AName));
    if (!b || !b->GetVisible()) return false;
    const TPointF p = b->AbsoluteToLocal(LocalToAbsolute({X, Y}));
    return b->PointInObjectLocal(p.X, p.Y);
}

void TSpinBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (Button == mbLeft && !GetReadOnly()) {
        const bool minus = OnButton(u"minusbutton", X, Y), plus = !minus && OnButton(u"plusbutton", X, Y);
        if (minus || plus) {
            Change(); // what was typed counts first
            if (minus)
                ValueDec();
            else
                ValueInc();
            return;
        }
    }
    TCustomEdit::MouseDown(Button, Shift, X, Y);
}

void TSpinBox::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TCustomEdit::MouseWheel(Shift, WheelDelta, Handled);
    // Without the focus the wheel stays unhandled, so a parent can scroll instead. The size of the
    // delta does not matter: each event is one step.
    if (Handled || GetReadOnly() || !GetIsFocused() || WheelDelta == 0) return;
    Change();
    if (WheelDelta > 0)
        ValueInc();
    else
        ValueDec();
    Handled = true;
}

bool TSpinBox::HandleKey(Word Key, TShiftState Shift) {
    // Alt with an arrow is left to the edit.
    if ((Key == vkUp || Key == vkDown) && !GetReadOnly() && !Shift.Contains(ssAlt)) {
        Change();
        if (Key == vkUp)
            ValueInc();
        else
            ValueDec();
        return true;
    }
    return TCustomEdit::HandleKey(Key, Shift);
}
