/*
 * Leaves the gap list empty whatever the layout holds.
 */
#include "client/views/HX.SplitterCalculator.Overwrapped.h"

void TSplitterCalculatorForOverwrappedLayout::CalculateSplitters(const IReadOnlyBoundsList&) {
    FOutSplitters.clear();
}
