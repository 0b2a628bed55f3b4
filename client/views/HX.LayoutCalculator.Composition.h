// The composition arrangement: the first tile twice the size of the others, which run to its right and
// then in rows below it.
#pragma once

#include "client/views/HX.LayoutCalculator.h"

class TCompositionLayoutCalculator : public TFittedLayoutCalculator {
  public:
    TCompositionLayoutCalculator() { Initialize(); }

  protected:
    void DoCalculate() override;
    bool FitLayout(int32_t lHeight) override;
};
