/*
 * Draws a thin marker bar inside a wider, normally transparent control. The hit rectangle is the
 * control's own bounds, while the display rectangle is stored apart in the parent's coordinates.
 * Setters for the bar or the colours request a repaint, and Paint leaves the bar's shape to
 * DrawSplitter.
 */
#include "client/views/HX.LayoutSplitter.h"

namespace HXLayoutSplitter {

TSplitter::TSplitter(TComponent* AOwner) : TRectangle(AOwner) {
    SetStroke(TStrokeBrush(TBrushKind::None, 0));
    SetFill(TBrush(TBrushKind::Solid, 0));
}

void TSplitter::SetDisplayRect(const TRect& v) {
    FDisplayRect = v;
    Repaint();
}

TRect TSplitter::GetHitRect() const {
    const float x = GetPosition().GetX(), y = GetPosition().GetY();
    return TRect{int32_t(x), int32_t(y), int32_t(x) + int32_t(GetWidth()), int32_t(y) + int32_t(GetHeight())};
}

void TSplitter::SetHitRect(const TRect& v) {
    SetBounds(float(v.Left), float(v.Top), float(v.Width()), float(v.Height()));
}

void TSplitter::SetDisplayColor(TAlphaColor v) {
    FDisplayColor = v;
    Repaint();
}

void TSplitter::SetHitColor(TAlphaColor v) {
    FHitColor = v;
    SetFillColor(v);
    Repaint();
}

void TSplitter::Paint() {
    // The base class paints the hit colour first, so the bar lies on top of it.
    TRectangle::Paint();
    const float x = GetPosition().GetX(), y = GetPosition().GetY();
    // Painting uses the control's own coordinates: a bar from 110 to 114 in a control at 100 is
    // drawn from 10 to 14.
    DrawSplitter(*GetCanvas(),
                 TRectF(float(FDisplayRect.Left) - x, float(FDisplayRect.Top) - y, float(FDisplayRect.Right) - x,
                        float(FDisplayRect.Bottom) - y),
                 FDisplayColor);
}

void TBarSplitter::DrawSplitter(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor) {
    ACanvas.Fill = TBrush(TBrushKind::Solid, AColor);
    ACanvas.FillRect(ARect, 1);
}

} // namespace HXLayoutSplitter
