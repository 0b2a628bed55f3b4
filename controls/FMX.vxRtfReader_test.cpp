// The RTF reader: a word processor's document (a fixture written by hand in the form such programs write),
// the editor's own RTF read back, the escapes, and what is refused as no whole document.
#include "controls/FMX.vxRtfReader.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// Takes the string's full length, so a NUL inside the text is passed on too.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

// One line per run: text runs as "text|family|size|#colour|BIUS|href", breaks as "/", pictures as "[w x h]".
std::vector<std::string> Describe(const std::vector<TRichRun>& lRuns) {
    std::vector<std::string> out;
    for (const TRichRun& r : lRuns) {
        if (r.Kind == TRichRun::rkBreak) {
            out.push_back("/");
        } else if (r.Kind == TRichRun::rkPicture) {
            out.push_back("[" + std::to_string(r.Picture->GetWidth()) + "x" + std::to_string(r.Picture->GetHeight()) +
                          "]");
        } else {
            const TRichTextFormat& f = r.Format;
            char color[16];
            // All eight digits include the alpha, so no colour (00000000) and opaque black
            // (ff000000) read differently.
            snprintf(color, sizeof color, "%08x", unsigned(f.Color));
            std::string styles;
            styles += f.Style.Contains(fsBold) ? "B" : "";
            styles += f.Style.Contains(fsItalic) ? "I" : "";
            styles += f.Style.Contains(fsUnderline) ? "U" : "";
            styles += f.Style.Contains(fsStrikeOut) ? "S" : "";
            char size[16];
            // %g writes 12 and 12.5 without trailing zeros, which keeps the expected lines short.
            snprintf(size, sizeof size, "%g", double(f.Size));
            out.push_back(UTF8Encode(r.Text) + "|" + UTF8Encode(f.Family) + "|" + size + "|" + color + "|" + styles +
                          "|" + UTF8Encode(f.Href));
        }
    }
    return out;
}

// For tests that look at characters and breaks only: text as UTF-8, "/" for a break and "[]" for a
// picture, all joined in one string.
std::string PlainText(const std::vector<TRichRun>& lRuns) {
    std::string out;
    for (const TRichRun& r : lRuns)
        out += r.Kind == TRichRun::rkText ? UTF8Encode(r.Text) : r.Kind == TRichRun::rkBreak ? "/" : "[]";
    return out;
}

TEST(VxRtfReader, AWordProcessorsDocumentGivesItsTextFormatsAndLinkAndPassesOverTheRest) {
    const std::string rtf = vxtest::ReadFileBytes(vxtest::SourceDir() + "/controls/testdata/rtf/word-like.rtf");
    // Stops here when the fixture cannot be read, so a missing file does not look like a fault of
    // the reader.
    ASSERT_FALSE(rtf.empty());
    std::vector<TRichRun> runs;
    ASSERT_TRUE(RichRunsFromRtf(Bytes(rtf), runs));
    // The middle of a line in the body font: family, 12 points, no colour, then the bar before the
    // styles. Each expected line adds its own styles and link.
    const std::string sans = "|Liberation Sans|12|00000000|";
    const std::vector<std::string> expected{
        "Plain start, " + sans + "|",
        "bold" + sans + "B|",
        " and " + sans + "|",
        "italic" + sans + "I|",
        " and " + sans + "|",
        "underlined" + sans + "U|",
        " text." + sans + "|",
        "/",
        "Big |Liberation Sans|18|00000000||",
        "red|Liberation Sans|18|ffff0000||",
        " words|Liberation Sans|18|00000000||",
        "/",
        "Caf\u00e9 costs 5 \u20ac \u201cquoted\u201d \u201ccp\u201d\ttabbed" + sans + "|",
        "/",
        "next line" + sans + "|",
        "/",
        "See " + sans + "|",
        "the site|Liberation Sans|12|ff0000ff|U|https://example.org/a?b=1",
        " now." + sans + "|",
        "/",
        "mono {braces} and \\backslash|Liberation Mono|10|00000000||",
    };
    EXPECT_EQ(Describe(runs), expected);
}

// Writes runs with RichRunsToRtf and reads them back, so the writer and this reader must agree on
// escapes, font and colour tables, half-point sizes, links and pictures. A change to one side's
// format shows up here.
TEST(VxRtfReader, TheEditorsOwnRtfReadsBackToTheSameRuns) {
    fmxtest::InitGui();
    TRichTextFormat plain;
    plain.Family = u"Sans";
    plain.Size = 10;
    TRichTextFormat bold = plain;
    bold.Family = u"Serif";
    // A half size, as RTF counts in half points: 12.5 must be written as 25 to come back
    // unchanged.
    bold.Size = 12.5;
    bold.Color = 0xFFFF0000;
    bold.Background = 0xFFFFFF00;
    bold.Style = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    TRichTextFormat link = plain;
    link.Href = u"https://x.test/?q=1&r=2";
    auto picture = std::make_shared<TBitmap>(3, 2);
    picture->Clear(0xFF00FF00);
    // The runs hold the characters that need escaping, a letter pair outside ASCII, and an emoji
    // that takes two code units. Read drops one final break, so the last break here comes back
    // only if the written RTF yields another one after it.
    const std::vector<TRichRun> runs{{TRichRun::rkText, u"a\\b{c}\td", plain, {}},
                                     {TRichRun::rkBreak, {}, {}, {}},
                                     {TRichRun::rkText, u"Gr\u00FC\u00DFe \U0001F600", bold, {}},
                                     {TRichRun::rkText, u"site", link, {}},
                                     {TRichRun::rkBreak, {}, {}, {}},
                                     {TRichRun::rkPicture, {}, {}, picture},
                                     {TRichRun::rkBreak, {}, {}, {}}};
    std::vector<TRichRun> again;
    const std::string rtf = RichRunsToRtf(runs, u"Sans", 10);
    ASSERT_TRUE(RichRunsFromRtf(Bytes(rtf), again)) << rtf;
    // Compares the described lines, so a picture counts as equal when its width and height match;
    // its pixels are not looked at.
    EXPECT_EQ(Describe(again), Describe(runs)) << rtf;
}

TEST(VxRtfReader, UnicodeAndCodePageEscapesAndWhatALineMayNotHold) {
    const struct {
        const char* Body;
        const char* Text;
    } cases[] = {
        {"\\u8364?", "\u20ac"},
        {"\\u-10179?\\u-8704?", "\U0001F600"},
        {"\\uc0\\u8364 x", "\u20acx"},
        {"\\uc2\\u8364\\'80\\'80x", "\u20acx"},
        {"{\\uc2\\u8364 ab}\\u8364 cd", "\u20ac\u20acd"}, // \uc holds in its group only
        {"\\'e9\\'80\\'81", "\u00e9\u20ac\ufffd"},        // 0x81 has no character in Windows-1252
        {"\\u10?a\\u0?\\u7?b", "ab"},                     // no line feed or control character inside a line
        {"a\\line b\\par c", "a/b/c"},
        {"\\~\\_\\-x", "\u00a0\u2011x"},
        {"{\\*\\unknown hidden}{\\*\\fldinst x}{\\fonttbl{\\f9 Odd;}}\\f9 y", "y"},
        {"\\bin3 {}\\z", "z"},
    };
    for (const auto& c : cases) {
        std::vector<TRichRun> runs;
        // The blank after \ansi ends that control word and is swallowed, so the body starts
        // without a space of its own.
        const std::string rtf = std::string("{\\rtf1\\ansi ") + c.Body + "}";
        ASSERT_TRUE(RichRunsFromRtf(Bytes(rtf), runs)) << rtf;
        EXPECT_EQ(PlainText(runs), c.Text) << rtf;
    }
    std::vector<TRichRun> runs;
    // The code page is known by number only, so the high byte 0xC0 gives U+FFFD and not the
    // Latin-1 letter it would be under 1252.
    ASSERT_TRUE(RichRunsFromRtf(Bytes("{\\rtf1\\ansi\\ansicpg1251 \\'c0}"), runs));
    EXPECT_EQ(PlainText(runs), "\ufffd") << "a code page without a table shows its characters as unknown";
}

TEST(VxRtfReader, WhatIsNoWholeDocumentIsRefused) {
    // The document's own group counts too, so one less than the limit is nested inside it and
    // exactly cMaxRtfGroupDepth are open around the "x".
    const std::string deepest =
        "{\\rtf1" + std::string(cMaxRtfGroupDepth - 1, '{') + "x" + std::string(cMaxRtfGroupDepth - 1, '}') + "}";
    // The explicit length of 12 keeps the closing NUL in the string: nine bytes of document, then
    // CR, LF and NUL, which may all follow the last brace.
    for (const std::string& ok : {deepest, std::string("{\\rtf1 x}\r\n\0", 12)}) {
        std::vector<TRichRun> runs;
        EXPECT_TRUE(RichRunsFromRtf(Bytes(ok), runs)) << ok.substr(0, 20);
        EXPECT_EQ(PlainText(runs), "x");
    }
    // The text alone fills the limit, and the eight bytes around it push the input over.
    const std::string tooBig = "{\\rtf1 " + std::string(cMaxRichContentBytes, 'a') + "}";
    // One group more than the deepest accepted document, so the last opening brace is refused.
    const std::string tooDeep =
        "{\\rtf1" + std::string(cMaxRtfGroupDepth, '{') + "x" + std::string(cMaxRtfGroupDepth, '}') + "}";
    // One input for each way to fail: no "{\rtf" start, an open group, a brace or text after the
    // end, \bin past the input, an escape that is not hex or is cut off, a 33-letter word, an
    // 11-digit number, and the size and depth limits.
    for (const std::string& bad :
         {std::string(), std::string("plain text"), std::string("{\\rtf1 open"), std::string("{\\rtf1 a}}"),
          std::string("{\\rtf1 a} more"), std::string("{\\rtf1 \\bin99 ab}"), std::string("{\\rtf1 \\'zz}"),
          std::string("{\\rtf1 \\'4"), std::string("{\\rtf1 \\") + std::string(33, 'a') + "}",
          std::string("{\\rtf1 \\fs12345678901}"), tooBig, tooDeep}) {
        std::vector<TRichRun> runs;
        EXPECT_FALSE(RichRunsFromRtf(Bytes(bad), runs)) << bad.substr(0, 40);
        // Holds even for input that fails late, such as "{\rtf1 a} more", because the reader hands
        // its runs over only on success.
        EXPECT_TRUE(runs.empty());
    }
}

} // namespace
