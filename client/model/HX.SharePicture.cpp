/*
 * Maps a zoom choice to one of ten rates, and a rate to a resample request, using two tables:
 * cRateValues, indexed by the rate itself, and cEntries, in combo box order. Stepping moves along
 * the enum's order, while the limits come from cEntries, so both tables and the enum have to be
 * changed together. The rotation functions share one clockwise convention, which keeps offset,
 * size and changed rectangle in agreement. The functions keep no state; callers hold the current
 * rate, zoom and angle.
 */
#include "client/model/HX.SharePicture.h"

#include <cmath>
#include <iterator>

namespace {

// Indexed by TShareZoomRate, so the order must match the enum: szr100 is 2 and finds actual size
// (-3), not 100.
constexpr int32_t cRateValues[] = {
    25, 50, cShareZoomActualSize, 125, 150, 200, 250, 300, cShareZoomFitInView, cShareZoomFitToWidth};

// Both fit entries carry tag -1, so a tag alone cannot tell them apart; the rate can.
struct TZoomEntry {
    TShareZoomRate Rate;
    int32_t Tag;
};
// The combo boxes list the percentages first and actual size last, whose tag is its percentage.
constexpr TZoomEntry cEntries[cShareZoomEntryCount] = {
    {szr25, 25},   {szr50, 50},   {szr125, 125},    {szr150, 150},     {szr200, 200},
    {szr250, 250}, {szr300, 300}, {szrFitView, -1}, {szrFitWidth, -1}, {szr100, 100}};

// Sizes go to the engine as whole pixels, cut towards zero.
int32_t Truncated(float lValue) {
    return int32_t(lValue);
}

bool IsQuarterTurn(int32_t lAngle) {
    return lAngle == 90 || lAngle == 270;
}

} // namespace

int32_t ShareZoomValue(TShareZoomRate lRate) {
    // A rate beyond the table falls back to actual size rather than reading past its end.
    return lRate < std::size(cRateValues) ? cRateValues[lRate] : cShareZoomActualSize;
}

TShareZoomRate ShareZoomRateOf(int32_t lValue) {
    for (size_t i = 0; i < std::size(cRateValues); ++i)
        if (cRateValues[i] == lValue) return TShareZoomRate(i);
    return szr100;
}

bool IsShareFitRate(TShareZoomRate lRate) {
    return lRate == szrFitView || lRate == szrFitWidth;
}

TShareZoomRate ShareZoomEntryRate(int lIndex) {
    return lIndex >= 0 && lIndex < cShareZoomEntryCount ? cEntries[lIndex].Rate : szr100;
}

int32_t ShareZoomEntryTag(int lIndex) {
    return lIndex >= 0 && lIndex < cShareZoomEntryCount ? cEntries[lIndex].Tag : 100;
}

int ShareZoomEntryIndex(TShareZoomRate lRate) {
    for (int i = 0; i < cShareZoomEntryCount; ++i)
        if (cEntries[i].Rate == lRate) return i;
    // The recursion ends after one more call because szr100 is in the table, at index 9.
    return ShareZoomEntryIndex(szr100);
}

TShareZoomRate ShareMinimumZoomRate() {
    return cEntries[0].Rate;
}

TShareZoomRate ShareMaximumZoomRate() {
    // Starting at 0 keeps the fit entries' -1 out of the comparison.
    int32_t largest = 0;
    TShareZoomRate rate = szr100;
    for (const TZoomEntry& e : cEntries)
        if (e.Tag > largest) {
            largest = e.Tag;
            rate = e.Tag == 100 ? szr100 : ShareZoomRateOf(e.Tag);
        }
    return rate;
}

bool ShareZoomOut(TShareZoomRate& lRate) {
    // The fit rates follow szr300 in the enum, so without this test a step down from szrFitView
    // would give szr300.
    if (IsShareFitRate(lRate) || !(ShareMinimumZoomRate() < lRate)) return false;
    lRate = TShareZoomRate(lRate - 1);
    return true;
}

bool ShareZoomIn(TShareZoomRate& lRate) {
    if (IsShareFitRate(lRate) || !(lRate < ShareMaximumZoomRate())) return false;
    lRate = TShareZoomRate(lRate + 1);
    return true;
}

TShareZoomDisplay ShareZoomDisplay(TShareZoomRate lRate) {
    TShareZoomDisplay d;
    d.EntryIndex = ShareZoomEntryIndex(lRate);
    d.FitOriginal = lRate == szr100;
    d.FitSize = lRate == szrFitView;
    d.FitWidth = lRate == szrFitWidth;
    d.ZoomOutEnabled = !IsShareFitRate(lRate) && lRate != ShareMinimumZoomRate();
    d.ZoomInEnabled = !IsShareFitRate(lRate) && lRate != ShareMaximumZoomRate();
    return d;
}

TShareResampleRequest ShareZoomRequest(int32_t lZoom, bool lIsOwner, int32_t lAngle, float lClientWidth,
                                       float lClientHeight) {
    TShareResampleRequest r;
    if (lIsOwner) return r;
    const int32_t w = Truncated(lClientWidth), h = Truncated(lClientHeight);
    const bool turned = IsQuarterTurn(lAngle);
    switch (lZoom) {
    // Actual size is asked for as 100 percent and returns early, leaving Redraw and ScrollHome
    // false, unlike the other choices.
    case cShareZoomActualSize:
        r.Kind = TShareResampleKind::Zoom;
        r.Width = 100;
        return r;
    case cShareZoomFitToWidth:
        // On its side the picture's height lies across the view, so the client width w becomes the
        // height to fit.
        r.Kind = turned ? TShareResampleKind::FitToHeight : TShareResampleKind::FitToWidth;
        r.Width = w;
        break;
    case cShareZoomFitInView:
        r.Kind = TShareResampleKind::FitInView;
        r.Width = turned ? h : w;
        r.Height = turned ? w : h;
        break;
    default:
        r.Kind = TShareResampleKind::Zoom;
        r.Width = lZoom;
        break;
    }
    r.Redraw = true;
    r.ScrollHome = true;
    return r;
}

TShareResampleRequest ShareKeepFitRequest(bool lFitWidth, bool lFitView, int32_t lAngle, float lWidth, float lHeight) {
    TShareResampleRequest r;
    // For sizes from zero up, floor gives the same whole pixels as the cut in ShareZoomRequest:
    // 640.9 becomes 640.
    const int32_t w = int32_t(std::floor(lWidth)), h = int32_t(std::floor(lHeight));
    const bool turned = IsQuarterTurn(lAngle);
    if (lFitWidth) {
        r.Kind = turned ? TShareResampleKind::FitToHeight : TShareResampleKind::FitToWidth;
        r.Width = w;
    } else if (lFitView) {
        r.Kind = TShareResampleKind::FitInView;
        r.Width = turned ? h : w;
        r.Height = turned ? w : h;
    }
    return r;
}

TPointF ShareRotationOffset(int32_t lAngle, float lWidth, float lHeight) {
    switch (lAngle) {
    case 90:
        return {lHeight, 0};
    case 180:
        return {lWidth, lHeight};
    case 270:
        return {0, lWidth};
    default:
        return {0, 0};
    }
}

TSizeF ShareRotatedSize(int32_t lAngle, float lWidth, float lHeight) {
    return IsQuarterTurn(lAngle) ? TSizeF{lHeight, lWidth} : TSizeF{lWidth, lHeight};
}

TRect ShareRotatedRect(const TRect& r, int32_t lAngle, int32_t W, int32_t H) {
    switch (lAngle) {
    case 90:
        // A point (x, y) turns to (H - y, x), so bottom and top swap roles: with H = 300, rows 0
        // to 20 become columns 280 to 300.
        return {H - r.Bottom, r.Left, H - r.Top, r.Right};
    case 180:
        return {W - r.Right, H - r.Bottom, W - r.Left, H - r.Top};
    case 270:
        return {r.Top, W - r.Right, r.Bottom, W - r.Left};
    default:
        return r;
    }
}

TLiveSharePointerPlace LiveSharePointerPlace(const TLiveSharePointerFacts& f) {
    TLiveSharePointerPlace p;
    constexpr float cHalfHalo = 12;
    if (!f.IsLiveShare || f.OwnerUsesAnnotationPointer || !f.HasCursorImage || f.CursorEmpty) return p;
    // A position of exactly (0, 0) counts as no position; (0, 30) still shows the pointer.
    if (f.Position.X == 0 && f.Position.Y == 0) return p;
    p.Visible = true;
    p.At = {float(f.Position.X - f.HotSpot.X), float(f.Position.Y - f.HotSpot.Y)};
    // Relative to the cursor image, so that the halo's centre falls on the hot spot: a hot spot of
    // (4, 2) gives (-8, -10).
    p.Halo = {float(f.HotSpot.X) - cHalfHalo, float(f.HotSpot.Y) - cHalfHalo};
    p.HaloDown = f.Down;
    return p;
}
