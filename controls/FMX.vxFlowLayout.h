// A flow layout that takes the size of its content: as wide as its widest row (unless its width is
// fixed) and as high as its rows.
#pragma once

#include "platform/fmx/FMX.Objects.h"

class TvxFlowLayout : public TFlowLayout {
  public:
    using TFlowLayout::TFlowLayout;
    // Keeps the width and wraps the children into rows within it.
    bool GetFixedWidth() const { return FFixedWidth; }
    void SetFixedWidth(bool v);

  protected:
    void DoRealign() override;

  private:
    bool FFixedWidth = false;
    bool FSizing = false;
};
