/*
 * Converts colours between RGB and hue, saturation and value, and paints and runs the controls
 * that show or pick a colour. In the panel, a change in the quad or in either bar reaches
 * UserChanged, which rebuilds the colour from all three, and ShowColor then writes it back to them
 * and to the linked box. A colour set by program goes through ShowColor alone. FUpdating separates
 * the two directions, so that writing to the parts is not taken for a choice of the user.
 */
#include "platform/fmx/FMX.Colors.h"

#include <algorithm>
#include <cmath>

namespace {

const float cCheckerCell = 6;
const TAlphaColor cCheckerDark = 0xFFD3D3D3;
const float cBarHeight = 18;

// Colours are packed as alpha, red, green and blue from the top byte down, so the shifts are 24,
// 16, 8 and 0.
uint8_t Channel(TAlphaColor c, int AShift) {
    return uint8_t((c >> AShift) & 0xFF);
}

void PaintCheckerboard(TCanvas& ACanvas, const TRectF& R, float AOpacity) {
    ACanvas.Fill = TBrush(TBrushKind::Solid, TAlphaColors::White);
    ACanvas.FillRect(R, AOpacity);
    ACanvas.Fill = TBrush(TBrushKind::Solid, cCheckerDark);
    // The white ground is already there, so only the cells with an odd i + j are painted.
    for (int i = 0; i * cCheckerCell < R.Width(); ++i)
        for (int j = 0; j * cCheckerCell < R.Height(); ++j)
            if ((i + j) % 2) {
                // The last column and row are cut at the edge of R: at a width of 50 the ninth
                // cell would span 48 to 54 and ends at 50.
                const TRectF cell(R.Left + i * cCheckerCell, R.Top + j * cCheckerCell,
                                  std::min(R.Right, R.Left + (i + 1) * cCheckerCell),
                                  std::min(R.Bottom, R.Top + (j + 1) * cCheckerCell));
                ACanvas.FillRect(cell, AOpacity);
            }
}

} // namespace

// Alpha is dropped here; callers that need it read it from the colour themselves.
THSV RGBtoHSV(TAlphaColor AColor) {
    const float r = Channel(AColor, 16) / 255.f, g = Channel(AColor, 8) / 255.f, b = Channel(AColor, 0) / 255.f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    THSV hsv;
    hsv.V = mx;
    hsv.S = mx > 0 ? d / mx : 0;
    // A grey has d = 0, which would divide by zero. Its hue stays at the default 0, so callers
    // must look at S before they use H.
    if (d > 0) {
        float h = mx == r ? (g - b) / d : mx == g ? 2 + (b - r) / d : 4 + (r - g) / d;
        h /= 6;
        // Reds that lean to blue come out negative and wrap round: 0xFFFF0080 gives about -0.502 /
        // 6 = -0.084, which becomes 0.916.
        hsv.H = h < 0 ? h + 1 : h;
    }
    return hsv;
}

TAlphaColor HSVtoRGB(const THSV& AHSV, uint8_t AAlpha) {
    const float h = std::clamp(AHSV.H, 0.f, 1.f) * 6, s = std::clamp(AHSV.S, 0.f, 1.f),
                v = std::clamp(AHSV.V, 0.f, 1.f);
    // A hue of exactly 1 gives h = 6, one past the table. Held at sector 5 with f = 1, q equals p
    // and the result is the same red as for hue 0.
    const int sector = std::min(int(h), 5);
    const float f = h - float(sector), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // One row for each sixth of the colour circle. Hue 0.5 with S = V = 1 gives h = 3 and f = 0,
    // so p = 0 and q = 1, and row 3 yields 0, 1, 1: cyan.
    const float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    auto byte = [](float x) { return TAlphaColor(std::lround(x * 255)); };
    return TAlphaColor(AAlpha) << 24 | byte(rgb[sector][0]) << 16 | byte(rgb[sector][1]) << 8 | byte(rgb[sector][2]);
}

// ---------------------------------------------------------------- TColorBox

TColorBox::TColorBox(TComponent* AOwner) : TControl(AOwner) {
    SetSize(50, 50);
}

void TColorBox::SetColor(TAlphaColor v) {
    if (v == FColor) return;
    FColor = v;
    Repaint();
}

void TColorBox::Paint() {
    TCanvas& canvas = *GetCanvas();
    const float opacity = GetAbsoluteOpacity();
    PaintCheckerboard(canvas, GetLocalRect(), opacity);
    canvas.Fill = TBrush(TBrushKind::Solid, FColor);
    canvas.FillRect(GetLocalRect(), opacity);
}

// ---------------------------------------------------------------- TBitmapTrackBar

TBitmapTrackBar::TBitmapTrackBar(TComponent* AOwner) : TTrackBar(AOwner) {
    SetStyleLookup(u"bitmaptrackbarstyle");
    // With a maximum of 1 the bar's value can serve directly as the fraction handed to the ramp.
    SetMax(1);
}

void TBitmapTrackBar::SetRamp(TRamp ARamp) {
    FRamp = std::move(ARamp);
    Repaint();
}

void TBitmapTrackBar::ApplyStyle() {
    TTrackBar::ApplyStyle();
    // The ramp is the track: the style's own would cover it.
    if (auto* track = dynamic_cast<TControl*>(FindStyleResource(u"track"))) track->SetVisible(false);
}

void TBitmapTrackBar::Paint() {
    // Until a ramp is set there is nothing to draw, and calling an empty std::function would
    // throw.
    if (!FRamp) return;
    // The ramp runs under the thumb's centre from end to end, so the colour at the thumb is the value's.
    const float thumb = GetThumbRect().Width();
    // For a width of 100 and a thumb of 10 the ramp spans 5 to 95, in a strip 8 high around the
    // middle.
    const TRectF track(thumb / 2, GetHeight() / 2 - 4, GetWidth() - thumb / 2, GetHeight() / 2 + 4);
    const int steps = std::max(1, int(track.Width()));
    TCanvas& canvas = *GetCanvas();
    PaintCheckerboard(canvas, track, GetAbsoluteOpacity());
    for (int i = 0; i < steps; ++i) {
        // Dividing by steps - 1 gives the last column the fraction 1 exactly, so both ends show
        // their true colours. The inner max covers a ramp of a single column.
        canvas.Fill = TBrush(TBrushKind::Solid, FRamp(float(i) / float(std::max(1, steps - 1))));
        canvas.FillRect(TRectF(track.Left + float(i), track.Top, track.Left + float(i + 1), track.Bottom),
                        GetAbsoluteOpacity());
    }
}

// ---------------------------------------------------------------- TColorQuad

TColorQuad::TColorQuad(TComponent* AOwner) : TControl(AOwner) {
    // A drag that leaves the quad keeps sending its moves here. The positions can then lie
    // outside, and SetSatValue clamps what they give.
    SetAutoCapture(true);
}

void TColorQuad::SetHue(float v) {
    FHue = std::clamp(v, 0.f, 1.f);
    Repaint();
}

void TColorQuad::SetSatValue(float ASat, float AValue) {
    FSat = std::clamp(ASat, 0.f, 1.f);
    FValue = std::clamp(AValue, 0.f, 1.f);
    Repaint();
}

void TColorQuad::PickAt(float X, float Y) {
    // The last pixel, not the width, stands for 1: at 101 by 101 the point 50, 25 gives saturation
    // 0.5 and value 0.75. The lower limit of 1 prevents a division by zero in a tiny control.
    const float w = std::max(1.f, GetWidth() - 1), h = std::max(1.f, GetHeight() - 1);
    SetSatValue(X / w, 1 - Y / h);
    // Raised here and not in the setters, so the panel can set hue, saturation and value without
    // being called back.
    if (OnChange) OnChange(this);
}

void TColorQuad::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    FTracking = true;
    PickAt(X, Y);
}

void TColorQuad::MouseMove(TShiftState Shift, float X, float Y) {
    TControl::MouseMove(Shift, X, Y);
    if (FTracking) PickAt(X, Y);
}

void TColorQuad::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    FTracking = false;
    TControl::MouseUp(Button, Shift, X, Y);
}

void TColorQuad::Paint() {
    TCanvas& canvas = *GetCanvas();
    const float opacity = GetAbsoluteOpacity();
    // Columns of saturation, each a gradient from full brightness to black.
    const int columns = std::max(1, int(GetWidth()));
    for (int i = 0; i < columns; ++i) {
        TBrush fill(TBrushKind::Gradient, TAlphaColors::Black);
        // A plain fade to black is exact here, because HSVtoRGB scales all three channels by the
        // value.
        fill.Gradient.Points = {{HSVtoRGB({FHue, float(i) / float(std::max(1, columns - 1)), 1}), 0},
                                {TAlphaColors::Black, 1}};
        fill.Gradient.StartPosition = {0, 0};
        fill.Gradient.StopPosition = {0, 1};
        canvas.Fill = fill;
        canvas.FillRect(TRectF(float(i), 0, float(i + 1), GetHeight()), opacity);
    }
    // The reverse of the mapping in PickAt, so the ring sits where the user pressed. Its outline
    // is black on the bright half and white on the dark one to stay visible.
    const TPointF at(FSat * (GetWidth() - 1), (1 - FValue) * (GetHeight() - 1));
    canvas.Stroke = TStrokeBrush(TBrushKind::Solid, FValue > 0.5f ? TAlphaColors::Black : TAlphaColors::White);
    canvas.DrawEllipse(TRectF(at.X - 4, at.Y - 4, at.X + 4, at.Y + 4), opacity);
}

// ---------------------------------------------------------------- TColorPanel

TColorPanel::TColorPanel(TComponent* AOwner) : TControl(AOwner) {
    SetSize(150, 150);
    FAlphaTrack = new TBitmapTrackBar(this);
    FAlphaTrack->SetParent(this);
    FAlphaTrack->SetAlign(TAlignLayout::Bottom);
    FAlphaTrack->SetHeight(cBarHeight);
    FHueTrack = new TBitmapTrackBar(this);
    FHueTrack->SetParent(this);
    FHueTrack->SetAlign(TAlignLayout::Bottom);
    FHueTrack->SetHeight(cBarHeight);
    FHueTrack->SetRamp([](float t) { return HSVtoRGB({t, 1, 1}); });
    FQuad = new TColorQuad(this);
    FQuad->SetParent(this);
    FQuad->SetAlign(TAlignLayout::Client);
    FQuad->GetMargins().SetRect({0, 0, 0, 4});
    FQuad->OnChange = MakeMethod(this, &TColorPanel::UserChanged);
    FHueTrack->OnChange = MakeMethod(this, &TColorPanel::UserChanged);
    FAlphaTrack->OnChange = MakeMethod(this, &TColorPanel::UserChanged);
    // Comes last because it writes to the quad and both bars, which must exist by then.
    ShowColor();
}

void TColorPanel::SetColor(TAlphaColor v) {
    // Stored as given and not read back from the bars, so rounding in the conversion cannot alter
    // it.
    FColor = v;
    ShowColor();
}

void TColorPanel::SetUseAlpha(bool v) {
    // The current colour keeps its alpha; it turns opaque only with the user's next change, in
    // UserChanged.
    FUseAlpha = v;
    FAlphaTrack->SetVisible(v);
}

void TColorPanel::SetColorBox(TColorBox* v) {
    FColorBox = v;
    if (v) v->SetColor(FColor);
}

void TColorPanel::ShowColor() {
    FUpdating = true;
    const THSV hsv = RGBtoHSV(FColor);
    // A grey has no hue of its own: the hue bar keeps the one the user chose.
    if (hsv.S > 0) FHueTrack->SetValue(hsv.H);
    // Taken from the bar and not from hsv.H, which is 0 for a grey and would turn the quad red.
    FQuad->SetHue(FHueTrack->GetValue());
    FQuad->SetSatValue(hsv.S, hsv.V);
    FAlphaTrack->SetValue(Channel(FColor, 24) / 255.f);
    const TAlphaColor rgb = FColor | TAlphaColors::Alpha;
    // The colour is captured by value because the bar keeps calling the ramp after this method has
    // returned. At t = 0.5 the alpha is lround(127.5) = 128, or 0x80.
    FAlphaTrack->SetRamp([rgb](float t) { return (rgb & 0x00FFFFFF) | TAlphaColor(std::lround(t * 255)) << 24; });
    if (FColorBox) FColorBox->SetColor(FColor);
    FUpdating = false;
}

void TColorPanel::UserChanged(TObject* Sender) {
    if (FUpdating) return;
    if (Sender == FHueTrack) FQuad->SetHue(FHueTrack->GetValue());
    const uint8_t alpha = FUseAlpha ? uint8_t(std::lround(FAlphaTrack->GetValue() * 255)) : 0xFF;
    FColor = HSVtoRGB({FHueTrack->GetValue(), FQuad->GetSat(), FQuad->GetValue()}, alpha);
    // Before OnChange, so that a handler finds the quad, the bars and the linked box already
    // showing the new colour.
    ShowColor();
    if (OnChange) OnChange(this);
}
