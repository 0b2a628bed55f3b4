// A text that shows the web and FTP addresses in it as links: in the link colour, with a hand cursor
// over them, and reporting a click on one to its owner.
#pragma once

#include <memory>

#include "platform/fmx/FMX.MiniHtml.h"
#include "platform/fmx/FMX.Objects.h"

using TvxLinkableTextRigthClickEevent = TDelegate<void(TObject* Sender, const bool IsUrl, const String& Anchor)>;
using TvxLinkableTextAnchorClickEvent = TDelegate<void(TObject* Sender, const String& AAnchor)>;

class TvxLinkableText : public TText {
  public:
    explicit TvxLinkableText(TComponent* AOwner = nullptr);
    ~TvxLinkableText() override;
    void SetText(const String& v);
    TAlphaColor GetURLColor() const { return FURLColor; }
    void SetURLColor(TAlphaColor v);
    float GetOriginalFontSize() const { return FOriginalFontSize; }
    void SetOriginalFontSize(float v) { FOriginalFontSize = v; }
    // The text with its addresses as anchors; empty when it has none.
    const String& GetTextUrl() const { return FTextUrl; }
    // A right click fires it whether or not it hit a link.
    void SetOnRightClick(const TvxLinkableTextRigthClickEevent& v) { FOnRightClick = v; }
    void SetOnAnchorClick(const TvxLinkableTextAnchorClickEvent& v) { FOnAnchorClick = v; }

    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DoMouseLeave() override;

  protected:
    void Paint() override;

  private:
    void BuildLinks();
    // Lays the marked-up text out in the bounds; the top left where it goes.
    TPointF LayOut();
    bool HitTest(float X, float Y, String& AAnchor);
    TvxLinkableTextRigthClickEevent FOnRightClick;
    TvxLinkableTextAnchorClickEvent FOnAnchorClick;
    String FTextUrl;
    TAlphaColor FURLColor = 0xFF0000FF;
    float FOriginalFontSize = 12;
    std::unique_ptr<TMiniHtml> FHtml;
    struct TLaidOutKey {
        String Html;
        TFont Font;
        bool WordWrap = false;
        float Width = -1;
        bool operator==(const TLaidOutKey&) const = default;
    };
    TLaidOutKey FLaidOut;
    // The link under the mouse, drawn in the hover colour.
    String FHoverAnchor;
};

// Hands the text to the desktop to open: an address goes to the browser, a file to its program.
void OpenDocumentOrLink(const String& AText);
