// Small marked-up texts: plain text with <a href="..."> anchors (and the other simple tags of HTML),
// laid out in a width, drawn with the anchors in their own colour, and hit-tested for the anchor under a
// point. Line breaks and spaces of the text are kept.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Graphics.h"

class TMiniHtml {
  public:
    TMiniHtml();
    ~TMiniHtml();
    TMiniHtml(const TMiniHtml&) = delete;
    TMiniHtml& operator=(const TMiniHtml&) = delete;

    // Lays the text out; AWidth ≤ 0 or no word wrap keeps every line whole.
    void SetText(const String& AHtml, const TFont& AFont, bool AWordWrap, float AWidth);
    // The colour of the text, of the anchors, and of the anchor under the mouse.
    void SetColors(TAlphaColor AText, TAlphaColor AAnchor, TAlphaColor AHoverAnchor);
    // The anchor (by its address) drawn in the hover colour; empty for none.
    void SetHoverAnchor(const String& AAnchor);
    TSizeF GetSize() const;
    // Draws with the top left of the text at the point of the canvas.
    void Draw(TCanvas& ACanvas, const TPointF& ATopLeft, float AOpacity) const;
    // The address of the anchor under a point relative to the text's top left; false when none.
    bool AnchorAt(const TPointF& APoint, String& AAnchor) const;

  private:
    void Recolor();
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
