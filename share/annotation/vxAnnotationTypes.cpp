/*
 * Implements the drawing styles of annotation shapes, pen, brush and text font, and the path that
 * holds their outlines. Colour changes of pens and brushes pass through one shared rule for locks,
 * and a style is assigned only from its own class, otherwise EInvalidOperation is raised. The path
 * takes lines or Bezier curves and gives back their points and bounds, widened by the pen if there
 * is one.
 */
#include "share/annotation/vxAnnotationTypes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TAlphaColor cAlphaMask = 0xFF000000;

// The colour rule of pens and brushes: a locked colour keeps its RGB bytes, a locked opacity its alpha byte.
TAlphaColor LockedColor(TAlphaColor lOld, TAlphaColor lNew, bool lColorLocked, bool lOpacityLocked) {
    // Both locks are tested first, since either branch below would let half of the new colour in.
    // With old 0xFF102030 and new 0x80AABBCC, locked opacity gives 0xFFAABBCC and locked colour
    // 0x80102030.
    if (lColorLocked && lOpacityLocked) return lOld;
    if (lOpacityLocked) return (lOld & cAlphaMask) | (lNew & ~cAlphaMask);
    if (lColorLocked) return (lOld & ~cAlphaMask) | (lNew & cAlphaMask);
    return lNew;
}

} // namespace

TvxAnnotationPen::TvxAnnotationPen(TAlphaColor lColor, float lWidth)
    : FColor(lColor), FWidth(lWidth), FXWidth(lWidth), FYWidth(lWidth) {}

void TvxAnnotationPen::SetWidth(float lValue) {
    if (FLocks.Contains(plWidth)) return;
    FWidth = FXWidth = FYWidth = lValue;
}

void TvxAnnotationPen::SetColor(TAlphaColor lValue) {
    FColor = LockedColor(FColor, lValue, FLocks.Contains(plColor), FLocks.Contains(plOpacity));
}

// Each axis keeps its own unclamped width, so shrinking is reversible: 3 scaled by 0.1 shows as
// 0.5, and by 10 again as 3. fabs covers mirroring by a negative factor.
void TvxAnnotationPen::Scale(float lXScale, float lYScale) {
    FXWidth = std::fabs(FXWidth * lXScale);
    FYWidth = std::fabs(FYWidth * lYScale);
    FWidth = std::max((FXWidth + FYWidth) / 2, 0.5f);
}

void TvxAnnotationPen::Assign(const IvxAnnotationStyle& lSource) {
    const auto* source = dynamic_cast<const TvxAnnotationPen*>(&lSource);
    if (!source) throw EInvalidOperation(u"Do assign an TvxAnnotationPen object");
    // The fields are copied directly, whatever this pen's locks say; the brush's Assign uses the
    // setters and obeys them.
    FColor = source->FColor;
    FWidth = source->FWidth;
    FXWidth = source->FXWidth;
    FYWidth = source->FYWidth;
}

// Zero alpha means clear, whatever the RGB bytes. A later SetColor leaves the style alone.
TvxAnnotationBrush::TvxAnnotationBrush(TAlphaColor lColor)
    : FStyle(lColor > 0x00FFFFFF ? bsSolid : bsClear), FColor(lColor) {}

void TvxAnnotationBrush::SetStyle(TvxAnnotationBrushStyle lValue) {
    if (!FLocks.Contains(blStyle)) FStyle = lValue;
}

void TvxAnnotationBrush::SetColor(TAlphaColor lValue) {
    FColor = LockedColor(FColor, lValue, FLocks.Contains(blColor), FLocks.Contains(blOpacity));
}

void TvxAnnotationBrush::Assign(const IvxAnnotationStyle& lSource) {
    const auto* source = dynamic_cast<const TvxAnnotationBrush*>(&lSource);
    if (!source) throw EInvalidOperation(u"Do assign an TvxAnnotationBrush object");
    SetStyle(source->FStyle);
    SetColor(source->FColor);
}

void TvxAnnotationTextFontWrapper::Assign(const IvxAnnotationStyle& lSource) {
    const auto* source = dynamic_cast<const TvxAnnotationTextFontWrapper*>(&lSource);
    if (!source) throw EInvalidOperation(u"Do assign an TvxAnnotationTextFontWrapper object");
    FTextFont = source->FTextFont;
}

PvxAnnotationPen NewAnnotationPen(TAlphaColor lColor, float lWidth) {
    return std::make_shared<TvxAnnotationPen>(lColor, lWidth);
}

PvxAnnotationBrush NewAnnotationBrush(TAlphaColor lColor) {
    return std::make_shared<TvxAnnotationBrush>(lColor);
}

PvxAnnotationTextFont NewAnnotationTextFont(const TvxAnnotationTextFont& lFont) {
    return std::make_shared<TvxAnnotationTextFontWrapper>(lFont);
}

TFont ToFont(const IvxAnnotationTextFont& lFont) {
    TFont f;
    // An empty name keeps the default family of TFont.
    if (!lFont.GetName().empty()) f.Family = lFont.GetName();
    f.Size = lFont.GetSize();
    f.Style = lFont.GetStyles();
    return f;
}

void TvxAnnotationPath::AddLine(const TPointF& lP1, const TPointF& lP2) {
    FPath.MoveTo(lP1);
    FPath.LineTo(lP2);
}

void TvxAnnotationPath::SetBezierCurves(const std::vector<TPointF>& lPoints) {
    FPath.Clear();
    if (lPoints.size() < 4) return;
    FPath.MoveTo(lPoints[0]);
    // Points beyond the last full curve are ignored: 7 points give two curves, 6 give one.
    for (size_t i = 1; i + 2 < lPoints.size(); i += 3)
        FPath.CurveTo(lPoints[i], lPoints[i + 1], lPoints[i + 2]);
}

std::vector<TPointF> TvxAnnotationPath::GetPoints() const {
    std::vector<TPointF> points;
    points.reserve(size_t(FPath.Count()));
    for (int i = 0; i < FPath.Count(); ++i)
        if (FPath.Points(i).Kind != TPathPointKind::Close) points.push_back(FPath.Points(i).Point);
    return points;
}

TRectF TvxAnnotationPath::GetBounds(const IvxAnnotationPen* lPen) const {
    if (FPath.IsEmpty()) return {};
    const TRectF r = FPath.GetBounds();
    if (!lPen) return r;
    const float w = lPen->GetWidth();
    // The whole pen width is added on each side, so 0..10 with a pen of 3 becomes -3..13.
    return r.Inflate(w, w);
}
