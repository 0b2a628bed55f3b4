/*
 * Places video tiles of one common size in rows: a lone entry fills the container, while several
 * go through the inherited height search, which calls FitLayout back for each height it tries.
 */
#include "client/views/HX.LayoutCalculator.Tiled.h"

#include "client/views/HX.LayoutCalculator.InternalUtils.h"

void TTiledLayoutCalculator::DoCalculate() {
    FitSingleEntryOrSearch();
}

bool TTiledLayoutCalculator::FitLayout(int32_t lHeight) {
    return AllocateBoundsAsTiledLayout(*FArgs.Entries, 0, EntryCount() - 1, nullptr, GetMaxRows(), FArgs.BorderSize,
                                       FArgs.AspectRatio, lHeight, FArgs.ContainerSize);
}
