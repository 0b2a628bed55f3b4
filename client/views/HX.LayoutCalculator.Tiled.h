// The tiled arrangement: every tile of one size, in rows from the top-left corner.
#pragma once

#include "client/views/HX.LayoutCalculator.h"

class TTiledLayoutCalculator : public TFittedLayoutCalculator {
  public:
    TTiledLayoutCalculator() { Initialize(); }

  protected:
    void DoCalculate() override;
    bool FitLayout(int32_t lHeight) override;
};
