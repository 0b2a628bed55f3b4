#include "controls/FMX.vxTypes.h"

#include "platform/fmx/FMX.Platform.Services.h"

TAlphaColor MixAlphaColors(TAlphaColor a, TAlphaColor b) {
    TAlphaColor out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
    return out;
}

bool PathStrokeContainsPoint(TCanvas*, const TPointF& lPoint, const TPathData& lPath, float lStrokeWidth) {
    if (lPath.IsEmpty()) return false;
    const TRectF b = lPath.GetBounds();
    // The bounds check comes first: a point beside the path's box is never on the stroke, even when
    // the stroke's half width would reach it.
    if (lPoint.X < b.Left || lPoint.X > b.Right || lPoint.Y < b.Top || lPoint.Y > b.Bottom) return false;
    return PathStrokeContains(lPath, lPoint, lStrokeWidth);
}
