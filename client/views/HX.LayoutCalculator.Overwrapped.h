// Picture in picture: the first tile fills the container, the others sit in a small box over its
// bottom-right corner.
#pragma once

#include "client/views/HX.LayoutCalculator.h"

class TOverwrappedLayoutCalculator : public TFittedLayoutCalculator {
  public:
    TOverwrappedLayoutCalculator() { Initialize(); }

  protected:
    void DoCalculate() override;
    void InitializeCalculator() override;
    bool FitLayout(int32_t lHeight) override;

  private:
    void MirrorSmallTiles();

    TSize FOverwrappedSize;
    float FOverwrappedRatio = 0;
};
