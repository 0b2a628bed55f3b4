// The marker shown in a gap between video tiles while a tile is dragged: the control covers the gap's hit
// strip (painted in HitColor, transparent unless set) and draws the thin display bar inside it.
#pragma once

#include "platform/fmx/FMX.Objects.h"
#include "platform/rtl/Rect.h"

// In a namespace of the unit's name: the class library has a TSplitter of its own.
namespace HXLayoutSplitter {

class TSplitter : public TRectangle {
  public:
    explicit TSplitter(TComponent* AOwner = nullptr);

    // In the parent's coordinates, as the splitter calculators give it.
    const TRect& GetDisplayRect() const { return FDisplayRect; }
    void SetDisplayRect(const TRect& v);
    // The control's own position and size, truncated to integers.
    TRect GetHitRect() const;
    void SetHitRect(const TRect& v);
    TAlphaColor GetDisplayColor() const { return FDisplayColor; }
    void SetDisplayColor(TAlphaColor v);
    TAlphaColor GetHitColor() const { return FHitColor; }
    void SetHitColor(TAlphaColor v);

  protected:
    void Paint() override;
    virtual void DrawSplitter(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor) = 0;

  private:
    TRect FDisplayRect;
    TAlphaColor FDisplayColor = 0;
    TAlphaColor FHitColor = 0;
};

class TBarSplitter : public TSplitter {
  public:
    using TSplitter::TSplitter;

  protected:
    void DrawSplitter(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor) override;
};

} // namespace HXLayoutSplitter

using HXLayoutSplitter::TBarSplitter;
