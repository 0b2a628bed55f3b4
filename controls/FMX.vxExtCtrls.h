// The paint box that reports the rectangle it covers in its parent correctly when it is turned in quarter
// turns about its top-left corner (rotated shares and camera pictures).
#pragma once

#include "platform/fmx/FMX.Objects.h"

class TvxPaintBox : public TPaintBox {
  public:
    using TPaintBox::TPaintBox;
    bool GetModifyParentedRectForRotation() const { return FModifyParentedRectForRotation; }
    void SetModifyParentedRectForRotation(bool v) { FModifyParentedRectForRotation = v; }
    // The rectangle the box covers in its parent's coordinates: for a quarter turn placed back at the
    // parent's origin, (0, 0) and the turned size; otherwise the bounding box of the turned bounds.
    TRectF GetParentedRect() const;

  private:
    bool FModifyParentedRectForRotation = false;
};
