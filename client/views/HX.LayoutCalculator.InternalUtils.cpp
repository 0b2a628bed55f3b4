// Sizing and placing of single entries and of rows of entries.
#include "client/views/HX.LayoutCalculator.InternalUtils.h"

#include <algorithm>
#include <cmath>

int32_t LayoutRound(double lValue) {
    // The default rounding mode, which nothing in the program changes, rounds ties to even.
    return int32_t(std::nearbyint(lValue));
}

float LayoutRatio(const TLayoutBounds& lEntry, double lAspectRatio) {
    return float(lAspectRatio > 0 ? lAspectRatio : lEntry.GetSourceAspectRatio());
}

// Callers get the one shared list itself, so a change made through the reference is seen by all of
// them.
std::vector<double>& DefaultAspectRatios() {
    static std::vector<double> lRatios;
    return lRatios;
}

// The height is that of the picture alone and the border is added on both sides: height 90, border
// 2 and ratio 1.5 give 139 by 94. The tile is put at the origin, to be moved later.
void SizeBoundsByHeight(TLayoutBounds& lEntry, int32_t lHeight, int32_t lBorder, float lRatio) {
    if (!lEntry.IsAssignedSource()) return;
    lEntry.SetTargetBounds(
        TRect{0, 0, LayoutRound(double(lHeight) * double(lRatio)) + 2 * lBorder, lHeight + 2 * lBorder});
}

// Takes the full height unless that makes the entry too wide. In 400 by 400 a ratio of 2 would
// need a width of 800, so it becomes 400 by 200.
void FitBoundsInSize(TLayoutBounds& lEntry, const TSize& lSize, float lRatio) {
    if (!lEntry.IsAssignedSource()) return;
    int32_t h = lSize.cy;
    int32_t w = LayoutRound(double(h) * double(lRatio));
    if (w > lSize.cx) {
        w = lSize.cx;
        h = LayoutRound(double(w) / double(lRatio));
    }
    lEntry.SetTargetBounds(TRect{0, 0, w, h});
}

void DeflateBounds(TLayoutBounds& lEntry, int32_t lBorder) {
    if (!lEntry.IsAssignedSource() || lBorder <= 0) return;
    const TRect& r = lEntry.GetTargetBounds();
    lEntry.SetTargetBounds(TRect{r.Left + lBorder, r.Top + lBorder, r.Right - lBorder, r.Bottom - lBorder});
}

void OffsetBounds(TLayoutBounds& lEntry, int32_t dx, int32_t dy) {
    const TRect& r = lEntry.GetTargetBounds();
    lEntry.SetTargetBounds(TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
}

bool AllocateBoundsAsTiledLayout(const TDNBoundsList& lEntries, int lFirst, int lLast,
                                 const TRowInitializer& lRowInitializer, int32_t lMaxRows, int32_t lBorder,
                                 double lAspectRatio, int32_t lHeight, const TRect& lContainer) {
    // At least two slots: the composition's initialiser always sets the second row, whatever MaxRows says.
    std::vector<TPoint> lRowStarts(size_t(std::max(lMaxRows, 2)));
    lRowStarts[0] = TPoint{lContainer.Left, lContainer.Top};
    int32_t lRow = 0;
    int32_t lRowCount = 1;
    if (lRowInitializer) lRowInitializer(lRowStarts, lRowCount);
    // Both ends are placed, so the range must hold at least one valid index. The loop ends by the
    // break after lLast, which works in either direction.
    const int lStep = lFirst <= lLast ? 1 : -1;
    for (int i = lFirst;; i += lStep) {
        TLayoutBounds& e = *lEntries.GetBounds(i);
        SizeBoundsByHeight(e, lHeight, lBorder, LayoutRatio(e, lAspectRatio));
        e.SetTargetZOrder(10);
        if (e.GetTargetWidth() > lContainer.Left + lContainer.Width()) return false;
        // The row only moves forward. A later, narrower tile never fills a gap left in an earlier
        // row, so the order of the entries is kept.
        while (lRowStarts[size_t(lRow)].X + e.GetTargetWidth() > lContainer.Right) {
            ++lRow;
            if (lRow >= lMaxRows) return false;
            // A row the initialiser has set keeps its start. Any other begins at the container's
            // left edge, one tile height below the row before.
            if (lRow == lRowCount) {
                lRowStarts[size_t(lRow)] =
                    TPoint{lContainer.Left, lRowStarts[size_t(lRow - 1)].Y + e.GetTargetHeight()};
                ++lRowCount;
            }
        }
        const TPoint lAt = lRowStarts[size_t(lRow)];
        OffsetBounds(e, lAt.X - e.GetTargetBounds().Left, lAt.Y - e.GetTargetBounds().Top);
        if (e.GetTargetBounds().Right > lContainer.Right || e.GetTargetBounds().Bottom > lContainer.Bottom)
            return false;
        // The row advances by the width with borders, so this must come before the border is taken
        // off; otherwise neighbours would overlap by twice the border.
        lRowStarts[size_t(lRow)].X += e.GetTargetWidth();
        DeflateBounds(e, lBorder);
        if (i == lLast) break;
    }
    return true;
}
