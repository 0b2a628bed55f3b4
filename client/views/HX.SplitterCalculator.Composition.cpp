/*
 * Appends the small tiles' gaps from slot 1 on, then fills slot 0 with the main tile's left gap.
 */
#include "client/views/HX.SplitterCalculator.Composition.h"

void TSplitterCalculatorForCompositionLayout::CalculateSplitters(const IReadOnlyBoundsList& lLayoutBoundsList) {
    const int lCount = lLayoutBoundsList.GetCount();
    if (lCount == 0) {
        FOutSplitters.clear();
        return;
    }
    if (lCount == 1) {
        ColumnOfTiles(lLayoutBoundsList, 0, 0, true);
        return;
    }
    FOutSplitters.assign(size_t(2 * lCount), TSplitterInfo{});
    RowsOfTiles(lLayoutBoundsList, 1, lCount - 1, 1, true);
    const String lMainDN = lLayoutBoundsList.Get(0);
    FOutSplitters[0] = Gap(lLayoutBoundsList.GetBounds(0), sLeft, String(), lMainDN);
    // RowsOfTiles starts with no previous tile, so the first small tile's gap does not yet name
    // the main tile.
    FOutSplitters[1].PrevDN = lMainDN;
}
