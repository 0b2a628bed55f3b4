// Picture in picture offers no gap to drop a tile into.
#pragma once

#include "client/views/HX.SplitterCalculator.h"

class TSplitterCalculatorForOverwrappedLayout : public TSplitterCalculator {
  protected:
    void CalculateSplitters(const IReadOnlyBoundsList& lLayoutBoundsList) override;
};
