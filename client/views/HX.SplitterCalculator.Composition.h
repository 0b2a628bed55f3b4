// Gaps of the composition arrangement: left of the main tile and among the small tiles after it.
#pragma once

#include "client/views/HX.SplitterCalculator.h"

class TSplitterCalculatorForCompositionLayout : public TSplitterCalculator {
  protected:
    void CalculateSplitters(const IReadOnlyBoundsList& lLayoutBoundsList) override;
};
