// Feeds arbitrary text to the HTML viewer's readers of CSS values (colours, lengths, keywords, border words,
// every property a style sheet may set on a box), to its character-reference decoder and word splitter, and
// the raw bytes to its base64 decoder. Qt's offscreen platform gives the fonts that used values read.
// Nothing may crash, hang or raise: bad values read as the neutral ones.
#include <cstddef>
#include <cstdint>

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"
#include "fuzz/OffscreenFuzz.h"

namespace {

// StyleBoxes sets each of these names in turn, in this order. A property missing here gets no
// fuzzed text through SetBoxPropertyText, so a newly supported one has to be added by hand.
const char16_t* const cProperties[] = {u"background-color",
                                       u"background-image",
                                       u"background-position",
                                       u"background-repeat",
                                       u"border-bottom-color",
                                       u"border-bottom-style",
                                       u"border-bottom-width",
                                       u"border-collapse",
                                       u"border-left-color",
                                       u"border-left-style",
                                       u"border-left-width",
                                       u"border-right-color",
                                       u"border-right-style",
                                       u"border-right-width",
                                       u"border-spacing",
                                       u"border-top-color",
                                       u"border-top-style",
                                       u"border-top-width",
                                       u"color",
                                       u"direction",
                                       u"display",
                                       u"empty-cells",
                                       u"font-family",
                                       u"font-size",
                                       u"font-style",
                                       u"font-weight",
                                       u"height",
                                       u"line-height",
                                       u"list-style-type",
                                       u"margin-bottom",
                                       u"margin-left",
                                       u"margin-right",
                                       u"margin-top",
                                       u"max-width",
                                       u"overflow",
                                       u"padding-bottom",
                                       u"padding-left",
                                       u"padding-right",
                                       u"padding-top",
                                       u"position",
                                       u"text-align",
                                       u"text-decoration",
                                       u"text-indent",
                                       u"vertical-align",
                                       u"visibility",
                                       u"white-space",
                                       u"width",
                                       u"word-break",
                                       u"word-spacing"};

// Hands the whole text to each reader and drops the results: the check is that the calls return at
// all. The second colour call starts one character in. For "#fff" it passes 1 and 3, for an empty
// text 1 and -1, so the reader must cope with a range that does not fit the text.
void ReadValues(const String& text) {
    TvxAlphaColor colour = 0;
    (void)ParseCssColor(text, 0, int(text.size()), colour);
    (void)ParseCssColor(text, 1, int(text.size()) - 1, colour);
    (void)CssColorFromText(text);
    (void)EvaluateNumber(text, 100);
    (void)EvaluateLength(text, u"em", true, 100, 16, false);
    (void)EvaluateLength(text, {}, false, 100, 16, true);
    (void)IsBorderWidthWord(text);
    (void)IsBorderStyleWord(text);
    (void)TvxCssDisplayFromText(text);
    const TvxCssLength length = TvxCssLength::Create(text);
    (void)length.ToString();
    // The em conversions are asked only of a length that parsed without error and is in em units,
    // so a pixel length or a malformed one never reaches them.
    if (!length.FHasError && length.FUnits == TvxCssUnit::Ems) {
        (void)length.ConvertEmToPixels(16);
        (void)length.ConvertEmToPoints(12);
    }
    (void)HtmlDecode(text);
}

// Puts the same text into every listed property of a parent and a child box, then asks for the
// values that layout would use. After that the text serves as the parent's content and is split
// into words and measured.
void StyleBoxes(const String& text) {
    TvxCssBox root(nullptr, nullptr);
    // There is no delete here: the box is given root as its parent, and it is used only while root
    // lives.
    auto* child = new TvxCssBoxImage(&root, nullptr);
    // Values pile up over the loop: when a late name such as "width" is set, the earlier ones
    // already hold the same text. Reading back from the child straight after the set covers the
    // path from stored value to text.
    for (const char16_t* name : cProperties) {
        SetBoxPropertyText(root, name, text);
        SetBoxPropertyText(*child, name, text);
        (void)GetBoxPropertyText(*child, name);
    }
    // Runs after the loop so that the parent's fuzzed values, not its initial ones, are what the
    // child inherits.
    child->InheritFrom(&root, true);
    // Gives the parent a fixed size before the child's used values are read, since CSS lengths in
    // percent are taken from the containing block.
    root.SetSize({300, 200});
    // The bitmap only lends a canvas for measuring text; nothing is drawn on it here, so its size
    // can be tiny.
    TBitmap bitmap(4, 4);
    child->MeasureWords(bitmap.Canvas());
    (void)child->GetActualLineHeight();
    (void)child->GetActualTextIndent();
    (void)child->GetActualBorderSpacingVertical();
    (void)child->GetActualMarginLeft();
    (void)child->GetClientRectangle();
    // Covers two pairs: Normal white space with BreakAll, and Pre with Normal word breaking. The
    // setters replace whatever the property loop left in both, and they come before ParseToWords
    // so that they are in force when the text is split.
    for (TvxCssWhiteSpace ws : {TvxCssWhiteSpace::Normal, TvxCssWhiteSpace::Pre}) {
        root.SetWhiteSpace(ws);
        root.SetWordBreak(ws == TvxCssWhiteSpace::Pre ? TvxCssWordBreak::Normal : TvxCssWordBreak::BreakAll);
        // The caller's string outlives root, so the substring stays valid for as long as the box
        // can use it.
        root.SetText(TvxSubString(text));
        root.ParseToWords();
        root.MeasureWords(bitmap.Canvas());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Has to come before a box is measured, because measuring needs fonts. It is called for every
    // input, so it must tolerate repeated calls.
    StartOffscreenFuzz();
    if (size > 4096) return 0; // values are short; long texts only slow the measuring down
    (void)DecodeBase64Bytes(TBytes(data, data + size));
    // Decoded once, so both functions below see the same text. The base64 decoder above takes the
    // raw bytes instead, and so also gets sequences that are not valid UTF-8 unchanged.
    const String text = UTF8Decode(std::string(reinterpret_cast<const char*>(data), size));
    ReadValues(text);
    StyleBoxes(text);
    return 0;
}
