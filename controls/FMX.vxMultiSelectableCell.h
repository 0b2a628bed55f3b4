// The base frame of every row that a multi-select list or tree hosts: the row reports the height its
// content needs and the hosting item follows it.
#pragma once

#include "platform/fmx/FMX.Forms.h"

class TvxMSCell : public TFrame {
  public:
    explicit TvxMSCell(TComponent* AOwner = nullptr);

    // The height last applied (−1 before the first).
    float GetCellHeight() const { return FCellHeight; }
    // A list item takes the height at once; a tree applies it at its next pre-paint.
    void SetCellHeight(float h);
    // The height the row needs now; asked before every paint. The base answers the design height (the
    // frame's height when it is first asked) or the last height set.
    virtual float GetNewCellHeight();
    // Makes the hosting item the only selected item of its list or tree.
    void SelectOwnerItem();

  protected:
    void PrepareForPaint() override;

  private:
    float FCellHeight = -1;
    // Below 0 until taken from the frame's own height.
    float FOriginalHeight = -1;
};
