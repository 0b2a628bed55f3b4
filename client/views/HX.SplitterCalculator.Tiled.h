// Gaps of the tiled arrangement: between the tiles of each row and at the ends of the rows, or above and below each
// tile of a single column.
#pragma once

#include "client/views/HX.SplitterCalculator.h"

class TSplitterCalculatorForTiledLayout : public TSplitterCalculator {
  protected:
    void CalculateSplitters(const IReadOnlyBoundsList& lLayoutBoundsList) override;
};
