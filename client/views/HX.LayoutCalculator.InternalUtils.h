// The sizing and placing routines the calculators share. Rounding is to the nearest integer with ties to
// even, as the layouts were tuned with; an entry without a source size is never sized and takes no room.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "client/views/HX.LayoutCalculator.h"

int32_t LayoutRound(double lValue);
// The half of an integer, truncated toward zero.
inline int32_t LayoutHalf(int32_t lValue) {
    return lValue / 2;
}
// The calculation's ratio when above 0, else the entry's own, in single precision.
float LayoutRatio(const TLayoutBounds& lEntry, double lAspectRatio);

// The process-wide default ratios in the order they were added (tests put the list back).
std::vector<double>& DefaultAspectRatios();

void SizeBoundsByHeight(TLayoutBounds& lEntry, int32_t lHeight, int32_t lBorder, float lRatio);
void FitBoundsInSize(TLayoutBounds& lEntry, const TSize& lSize, float lRatio);
void DeflateBounds(TLayoutBounds& lEntry, int32_t lBorder);
void OffsetBounds(TLayoutBounds& lEntry, int32_t dx, int32_t dy);

// May move row starts and change the row count before the first entry is placed.
using TRowInitializer = std::function<void(std::vector<TPoint>& lRowStarts, int32_t& lRowCount)>;

// Places the entries from lFirst to lLast (descending when lFirst > lLast) row by row into the container,
// tiles of picture height lHeight with the border around; false at the first that does not fit.
bool AllocateBoundsAsTiledLayout(const TDNBoundsList& lEntries, int lFirst, int lLast,
                                 const TRowInitializer& lRowInitializer, int32_t lMaxRows, int32_t lBorder,
                                 double lAspectRatio, int32_t lHeight, const TRect& lContainer);
inline bool AllocateBoundsAsTiledLayout(const TDNBoundsList& lEntries, int lFirst, int lLast,
                                        const TRowInitializer& lRowInitializer, int32_t lMaxRows, int32_t lBorder,
                                        double lAspectRatio, int32_t lHeight, const TSize& lContainer) {
    return AllocateBoundsAsTiledLayout(lEntries, lFirst, lLast, lRowInitializer, lMaxRows, lBorder, lAspectRatio,
                                       lHeight, TRect{0, 0, lContainer.cx, lContainer.cy});
}
