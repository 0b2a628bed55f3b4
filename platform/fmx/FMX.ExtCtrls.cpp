/*
 * Two styled controls that hold their own value and pass it on to a named element of their style.
 * The dial turns a mouse position into degrees, snaps it and rotates the indicator; the image
 * control hands its bitmap to the style's image. Both do this again in ApplyStyle, because a value
 * may be set before the element exists.
 */
#include "platform/fmx/FMX.ExtCtrls.h"

#include <cmath>
#include <numbers>

TArcDial::TArcDial(TComponent* AOwner) : TStyledControl(AOwner) {
    SetSize(30, 30);
    SetCanFocus(true);
    SetAutoCapture(true);
}

void TArcDial::SetValue(float v) {
    // With Frequency 15 a raw 52 becomes 45. Snapping before the comparison keeps drags within one
    // step from raising OnChange.
    if (Frequency > 0) v = std::round(v / Frequency) * Frequency;
    if (v == FValue) return;
    FValue = v;
    UpdateIndicator();
    if (OnChange) OnChange(this);
}

float TArcDial::ValueFromPoint(float X, float Y) const {
    const float dx = X - GetWidth() / 2, dy = GetHeight() / 2 - Y;
    // atan2 counts from the right; the dial counts from the top.
    float a = std::atan2(dy, dx) * 180 / std::numbers::pi_v<float> - 90;
    // A point to the right gives -90 here and becomes 270; the top is 0 and the left 90.
    if (a < 0) a += 360;
    return a;
}

void TArcDial::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    FDragging = true;
    SetValue(ValueFromPoint(X, Y));
}

void TArcDial::MouseMove(TShiftState Shift, float X, float Y) {
    TStyledControl::MouseMove(Shift, X, Y);
    if (FDragging) SetValue(ValueFromPoint(X, Y));
}

void TArcDial::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    FDragging = false;
    TStyledControl::MouseUp(Button, Shift, X, Y);
}

void TArcDial::ApplyStyle() {
    TStyledControl::ApplyStyle();
    UpdateIndicator();
}

void TArcDial::UpdateIndicator() {
    // Rotation is clockwise, the value counter-clockwise.
    if (auto* indicator = dynamic_cast<TControl*>(FindStyleResource(u"indicator")))
        indicator->SetRotationAngle(-FValue);
    Repaint();
}

TImageControl::TImageControl(TComponent* AOwner) : TStyledControl(AOwner) {
    SetSize(50, 50);
}

void TImageControl::SetBitmap(const TBitmap& v) {
    FBitmap.Assign(v);
    UpdateImage();
    if (OnChange) OnChange(this);
}

void TImageControl::ApplyStyle() {
    TStyledControl::ApplyStyle();
    UpdateImage();
}

void TImageControl::UpdateImage() {
    if (auto* image = dynamic_cast<TImage*>(FindStyleResource(u"image"))) {
        image->GetBitmap().Assign(FBitmap);
        image->Repaint();
    }
}
