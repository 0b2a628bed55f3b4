/*
 * Picks column gaps or row gaps by the calculated column count.
 */
#include "client/views/HX.SplitterCalculator.Tiled.h"

void TSplitterCalculatorForTiledLayout::CalculateSplitters(const IReadOnlyBoundsList& lLayoutBoundsList) {
    // -1 for an empty list, which both helpers turn into no gaps.
    const int lLast = lLayoutBoundsList.GetCount() - 1;
    if (FCalculateArg.Columns == 1)
        ColumnOfTiles(lLayoutBoundsList, 0, lLast, true);
    else
        RowsOfTiles(lLayoutBoundsList, 0, lLast, 0, false);
}
