/*
 * Turns the addresses found in a plain text into anchors of a small HTML text, then draws that and
 * looks up the link under the mouse in it. SetText rebuilds the markup; painting and hit tests
 * both go through LayOut, so they agree on where a link stands. While the markup is empty,
 * painting falls back to TText and no point hits a link.
 */
#include "controls/FMX.vxLinkableText.h"

#include "common/vxCommonShell.h"
#include "common/vxHtmlReferences.h"
#include "platform/regex/RegularExpressions.h"

namespace {

constexpr TAlphaColor cHoverColor = 0xFF808080;

const TRegEx& LinkPattern() {
    static const TRegEx r(u"(https?|ftp)(:\\/\\/[\\w;\\/\\?:\\@&=\\+$,\\-\\.!~\\*\\(\\)%#\\[\\]\\']+)", {roNotEmpty});
    return r;
}

} // namespace

TvxLinkableText::TvxLinkableText(TComponent* AOwner) : TText(AOwner), FHtml(std::make_unique<TMiniHtml>()) {
    // Its links take the mouse.
    SetHitTest(true);
}

TvxLinkableText::~TvxLinkableText() = default;

void TvxLinkableText::SetText(const String& v) {
    TText::SetText(v);
    BuildLinks();
    Repaint();
}

void TvxLinkableText::SetURLColor(TAlphaColor v) {
    if (v == FURLColor) return;
    FURLColor = v;
    Repaint();
}

void TvxLinkableText::BuildLinks() {
    const String& text = GetText();
    String out;
    size_t p = 0;
    bool linked = false;
    for (const TMatch& m : LinkPattern().Matches(text)) {
        // An address glued to a word is part of that word.
        if (IsLetterOrDigitBefore(text, m.Index)) continue;
        // Every character shows as typed: an "&" would otherwise start a reference, in the text and in an address
        // alike.
        out += HtmlEscapeText(text.substr(p, size_t(m.Index) - p));
        out += u"<a href=\"" + HtmlEscapeText(m.Value) + u"\">" + HtmlEscapeText(m.Value) + u"</a>";
        p = size_t(m.Index + m.Length);
        linked = true;
    }
    FTextUrl = linked ? out + HtmlEscapeText(text.substr(p)) : String();
    Realign();
}

TPointF TvxLinkableText::LayOut() {
    // Laid out again only when something it depends on changed: the mouse asks on every move.
    const TLaidOutKey key{FTextUrl, GetFont(), WordWrap, GetWidth()};
    if (!(key == FLaidOut)) {
        FHtml->SetText(FTextUrl, GetFont(), WordWrap, GetWidth());
        FLaidOut = key;
    }
    // Colours are not part of the key, so they are handed over on each call, even when the layout
    // is kept.
    FHtml->SetColors(GetColor(), FURLColor, cHoverColor);
    const TSizeF size = FHtml->GetSize();
    TPointF at;
    // At a height of 40 with a laid-out height of 16, centring gives 12 and trailing 24.
    if (VertTextAlign == TTextAlign::Center)
        at.Y = (GetHeight() - size.Height) / 2;
    else if (VertTextAlign == TTextAlign::Trailing)
        at.Y = GetHeight() - size.Height;
    if (HorzTextAlign == TTextAlign::Center)
        at.X = (GetWidth() - size.Width) / 2;
    else if (HorzTextAlign == TTextAlign::Trailing)
        at.X = GetWidth() - size.Width;
    return at;
}

bool TvxLinkableText::HitTest(float X, float Y, String& AAnchor) {
    AAnchor.clear();
    if (FTextUrl.empty()) return false;
    const TPointF at = LayOut();
    // The layout has its own origin, so the alignment offset is taken off the mouse position
    // first.
    return FHtml->AnchorAt({X - at.X, Y - at.Y}, AAnchor) && !AAnchor.empty();
}

void TvxLinkableText::Paint() {
    if (FTextUrl.empty()) {
        TText::Paint();
        return;
    }
    const TPointF at = LayOut();
    FHtml->Draw(*GetCanvas(), at, GetAbsoluteOpacity());
}

void TvxLinkableText::MouseMove(TShiftState Shift, float X, float Y) {
    TText::MouseMove(Shift, X, Y);
    if (FTextUrl.empty()) return;
    String anchor;
    SetCursor(HitTest(X, Y, anchor) ? crHandPoint : crDefault);
    // Moves within one link change nothing here; only entering, leaving or switching links
    // repaints.
    if (anchor != FHoverAnchor) {
        FHoverAnchor = anchor;
        FHtml->SetHoverAnchor(anchor);
        Repaint();
    }
}

void TvxLinkableText::DoMouseLeave() {
    TText::DoMouseLeave();
    if (FHoverAnchor.empty()) return;
    FHoverAnchor.clear();
    FHtml->SetHoverAnchor(u"");
    Repaint();
}

void TvxLinkableText::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TText::MouseUp(Button, Shift, X, Y);
    String anchor;
    const bool hit = HitTest(X, Y, anchor);
    if (Button == mbRight) {
        if (FOnRightClick) FOnRightClick(this, hit, anchor);
    } else if (hit && FOnAnchorClick) {
        FOnAnchorClick(this, anchor);
    }
}

void OpenDocumentOrLink(const String& AText) {
    ShellOpen(AText, u"", u"");
}
