// CSS values: colours, lengths, keywords, list numbering and the default style sheet.
#include "controls/html/FMX.vxHtmlViewer.Internals.CssValues.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Checks each text two ways, since the colour value alone can't tell success from failure: "Null"
// is accepted and gives 0, while "transparent" and "nocolour" are refused and also give 0.
TEST(VxHtmlCssValues, Colours) {
    // Channels above 255 keep their low byte: 300 is 0x12C, so rgb(300, 0, 0) has red 0x2C. The
    // fourth rgba number is a plain 0 to 255 alpha (128 becomes 0x80), and a blank in its place
    // counts as 0. Hex digits must number exactly three or six, a three-digit form doubling each
    // digit, so #abc reads as AABBCC.
    struct {
        const char16_t* FText;
        bool FIsColour;
        TvxAlphaColor FColour;
    } const cases[] = {
        {u"#abc", true, 0xFFAABBCC},
        {u"#aabbcc", true, 0xFFAABBCC},
        {u"#12345", false, 0},
        {u"#12345g", false, 0},
        {u"transparent", false, 0},
        {u"rgb(0,0,0)", false, 0},
        {u"rgb(0, 0, 0)", true, 0xFF000000},
        {u"rgb(300, 0, 0)", true, 0xFF2C0000},
        {u"rgba(1, 2, 3, 128)", true, 0x80010203},
        {u"RGBA(1, 2,   3)", false, 0},
        {u"rgba(1, 2, 3 )", true, 0x00010203},
        {u"DarkSlateGrey", true, 0xFF2F4F4F},
        {u"gray", true, 0xFF808080},
        {u"Null", true, 0},
        {u"nocolour", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.FText));
        EXPECT_EQ(IsCssColor(c.FText), c.FIsColour);
        EXPECT_EQ(CssColorFromText(c.FText), c.FColour);
    }
    // Empty text is opaque black, unlike an unknown name, which gives 0.
    EXPECT_EQ(CssColorFromText(u""), 0xFF000000u);
    TvxAlphaColor colour = 0;
    // The start index counts from zero: "solid " fills 0 to 5, so the seven characters from 6 are
    // exactly "#0055bb" and the width after it is not read.
    EXPECT_TRUE(ParseCssColor(u"solid #0055bb 1px", 6, 7, colour));
    EXPECT_EQ(colour, 0xFF0055BBu);
    // Writing drops a partial alpha, so 0x80 is lost and the colour reads back opaque; only alpha
    // 0 is written as "transparent".
    EXPECT_EQ(ColorToCssText(0x800055BB), u"#0055BB");
    EXPECT_EQ(ColorToCssText(0x000055BB), u"transparent");
}

TEST(VxHtmlCssValues, Lengths) {
    // Pixels count 96 to the inch, so 3pt is 3 × 96 ÷ 72 = 4 and 1pc is 16. Font adjustment goes
    // the other way, 12px × 72 ÷ 96 = 9. An ex is half the em, 16 ÷ 2 = 8. A bare 12 gives 0
    // without a default unit and 12 × 16 = 192 when that unit is em.
    struct {
        const char16_t* FText;
        const char16_t* FDefaultUnit;
        bool FFontAdjust;
        bool FPoints;
        float FResult;
    } const cases[] = {
        // base 200, em size 16
        {u"12px", u"", false, false, 12}, {u"12px", u"", true, false, 9},    {u"1in", u"", false, false, 96},
        {u"2em", u"", false, false, 32},  {u"1ex", u"", false, false, 8},    {u"50%", u"", false, false, 100},
        {u"12", u"", false, false, 0},    {u"12", u"em", false, false, 192}, {u"3pt", u"", false, false, 4},
        {u"3pt", u"", false, true, 3},    {u"1pc", u"", false, false, 16},   {u"2.54cm", u"", false, false, 96},
        {u"12qq", u"", false, false, 0},  {u"", u"px", false, false, 0},     {u"0", u"px", false, false, 0},
        {u".5em", u"", false, false, 8},  {u"abcpx", u"", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.FText));
        EXPECT_NEAR(EvaluateLength(c.FText, c.FDefaultUnit, c.FFontAdjust, 200, 16, c.FPoints), c.FResult, 1e-3);
    }
    // A comma is never taken as the decimal point: "1,5" gives 0 here, neither 1.5 nor 15.
    EXPECT_EQ(EvaluateNumber(u"1,5", 10), 0);
    EXPECT_EQ(EvaluateNumber(u"25%", 10), 2.5f);
}

// FormatSettings is shared by the whole program, so the swap surrounds just the parsing and
// converting calls and is undone before the first check.
TEST(VxHtmlCssValues, LengthRecordsReadAndWriteEnUsNumbers) {
    // A user whose settings write decimal commas.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u'.';
    const TvxCssLength px = TvxCssLength::Create(u"1.5em").ConvertEmToPixels(16);
    const TvxCssLength pt = TvxCssLength::Create(u"0.5em").ConvertEmToPoints(10);
    FormatSettings = saved;
    // The converted record's text comes from the product, 1.5 × 16, and keeps one decimal even for
    // a whole number. ToString writes from the number instead, which is why 5.0pt below comes out
    // as "5pt".
    EXPECT_EQ(px.FLength, u"24.0px");
    EXPECT_EQ(px.FUnits, TvxCssUnit::Pixels);
    EXPECT_FLOAT_EQ(px.FNumber, 24);
    EXPECT_EQ(pt.FLength, u"5.0pt");
    EXPECT_EQ(pt.ToString(), u"5pt");
    EXPECT_EQ(TvxCssLength::Create(u"1.5em").ToString(), u"1.5em");

    const TvxCssLength percent = TvxCssLength::Create(u"50%");
    EXPECT_TRUE(percent.FIsPercentage);
    EXPECT_FLOAT_EQ(percent.FNumber, 0.5f);
    // Three separate ways to fail: no unit, an unknown unit, and a known unit after something that
    // is no number.
    EXPECT_TRUE(TvxCssLength::Create(u"12").FHasError);
    EXPECT_TRUE(TvxCssLength::Create(u"12qq").FHasError);
    EXPECT_TRUE(TvxCssLength::Create(u"xyem").FHasError);
    EXPECT_TRUE(TvxCssLength::Create(u"2in").FHasError == false && !TvxCssLength::Create(u"2in").FIsRelative);
    // A failed record writes as empty text and refuses conversion, so callers should look at
    // FHasError before converting.
    EXPECT_EQ(TvxCssLength::Create(u"12qq").ToString(), u"");
    EXPECT_THROW(TvxCssLength::Create(u"12qq").ConvertEmToPixels(16), EInvalidOperation);
    // Caught by hand because the message matters: 2px is a valid length, so it must fail for its
    // unit and not as an invalid length.
    try {
        (void)TvxCssLength::Create(u"2px").ConvertEmToPoints(10);
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"Length is not in ems");
    }
}

TEST(VxHtmlCssValues, BorderWords) {
    // Case does not matter for keywords or units, and a number may begin with its decimal point.
    for (const char16_t* w : {u"thin", u"MEDIUM", u"1px", u".5em", u"1.5PT"})
        EXPECT_TRUE(IsBorderWidthWord(w)) << UTF8Encode(w);
    // A width word needs both a well-formed number and a known unit, so even a plain 0 is refused,
    // as are percentages.
    for (const char16_t* w : {u"0", u"5", u"10%", u"1.2.3px", u".px", u"1qq", u"px"})
        EXPECT_FALSE(IsBorderWidthWord(w)) << UTF8Encode(w);
    EXPECT_TRUE(IsBorderStyleWord(u"Solid"));
    EXPECT_FALSE(IsBorderStyleWord(u"wavy"));
    EXPECT_TRUE(IsBorderColorWord(u"#fff"));
    EXPECT_FALSE(IsBorderColorWord(u"1px"));
}

TEST(VxHtmlCssValues, BoxLengthsAndBorderWidths) {
    fmxtest::InitGui();
    TvxCssBox box(nullptr, nullptr);
    box.SetFontFamily(u"Tahoma");
    // Read from the box rather than written as a constant, so the em checks hold whatever height
    // the font yields.
    const float em = box.GetEmHeight();
    EXPECT_FLOAT_EQ(GetBorderWidthValue(u"thin", box), 1);
    EXPECT_FLOAT_EQ(GetBorderWidthValue(u"", box), 2);
    EXPECT_FLOAT_EQ(GetBorderWidthValue(u"thick", box), 4);
    EXPECT_FLOAT_EQ(GetBorderWidthValue(u".5em", box), em / 2);
    // The sign is dropped: a width of -3px counts as 3.
    EXPECT_FLOAT_EQ(GetBorderWidthValue(u"-3px", box), 3);
    EXPECT_FLOAT_EQ(GetBorderWidthValue(u"12qq", box), 0);
    EXPECT_FLOAT_EQ(EvaluateBoxLength(u"2em", box, false, 100), 2 * em);
    EXPECT_FLOAT_EQ(EvaluateBoxLength(u"8px", box, true, 100), 6);
    EXPECT_FLOAT_EQ(EvaluateBoxLength(u"12", box, false, 100), 0);
    EXPECT_FLOAT_EQ(EvaluateLengthWithUnit(u"12", box, u"em", 100), 12 * em);
}

// Matching is exact in case, and an unknown word falls back instead of failing: both "table" and
// "Block" give Inline.
TEST(VxHtmlCssValues, KeywordTables) {
    EXPECT_EQ(TvxCssDisplayFromText(u"list-item"), TvxCssDisplay::ListItem);
    EXPECT_EQ(TvxCssDisplayFromText(u"table"), TvxCssDisplay::Inline);
    EXPECT_EQ(TvxCssDisplayFromText(u"Block"), TvxCssDisplay::Inline);
    EXPECT_EQ(TvxCssDisplayFromText(u"inherit"), TvxCssDisplay::Inherit);
    EXPECT_EQ(ToText(TvxCssWhiteSpace::PreWrap), u"pre-wrap");
    EXPECT_EQ(ToText(TvxCssListStyleType::Initial), u"initial");
    EXPECT_EQ(TvxCssListStyleTypeFromText(u"upper-roman"), TvxCssListStyleType::UpperRoman);
}

TEST(VxHtmlCssValues, ListNumbering) {
    using T = TvxCssListStyleType;
    // Alphabets restart with doubled signs once used up: 26 is Z and 27 is aa, 24 is ω and 25 is
    // αα, and the kana end at 48. Roman numbers are built from the largest part down, 1994 being
    // M, CM, XC, IV. Out of range, Roman falls back to decimal (-2, 10000) while letters give
    // nothing for -2.
    struct {
        int FNumber;
        T FType;
        const char16_t* FText;
    } const cases[] = {
        {1994, T::UpperRoman, u"MCMXCIV"}, {4, T::LowerRoman, u"iv"},  {9999, T::UpperRoman, u"M(X)CMXCIX"},
        {10000, T::UpperRoman, u"10000"},  {49, T::Katakana, u"アア"}, {48, T::Hiragana, u"ん"},
        {27, T::LowerAlpha, u"aa"},        {26, T::UpperLatin, u"Z"},  {20, T::Georgian, u"კ"},
        {1234, T::Armenian, u"ՄԼԴ"},       {15, T::Hebrew, u"יה"},     {25, T::LowerGreek, u"αα"},
        {24, T::LowerGreek, u"ω"},         {0, T::Decimal, u""},       {-2, T::LowerRoman, u"-2"},
        {-2, T::LowerAlpha, u""},          {3, T::Disc, u"C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListMarkerNumberText(c.FNumber, c.FType), c.FText) << c.FNumber;
}

TEST(VxHtmlCssValues, DefaultStyleSheet) {
    const String& text = DefaultCssText();
    // Compares addresses: repeated calls must return the same string object.
    EXPECT_EQ(&text, &DefaultCssText());
    EXPECT_NE(text.find(u"dir, menu, pre   { display: block }"), String::npos);
    EXPECT_EQ(text.find(u"table-cell"), String::npos);
    EXPECT_NE(text.find(u"font:10pt Tahoma"), String::npos);
    EXPECT_NE(text.find(u"color: #0055BB; text-decoration:underline"), String::npos);
    EXPECT_NE(text.find(u"Font: 9pt Tahoma;"), String::npos);
    // The nested-list styles follow the rule that zeroes nested lists' margins; the line break only sets
    // its content, white space comes from a rule of its own.
    const size_t zeroed = text.find(u"ol ol    { margin-top: 0; margin-bottom: 0 }");
    const size_t circle = text.find(u"{ list-style-type: circle }");
    const size_t square = text.find(u"{ list-style-type: square }");
    EXPECT_LT(zeroed, circle);
    EXPECT_LT(circle, square);
    EXPECT_NE(text.find(u"br:before       { content: \"\"\\A\"\" }"), String::npos);
    EXPECT_NE(text.find(u":before, :after { white-space: pre-line }"), String::npos);
    // The product's own rules close the sheet, in this order.
    size_t at = text.find(u"@media print");
    // Each search starts where the previous head was found, so a rule that is present but out of
    // order fails too.
    for (const char16_t* head : {u"body            { font:10pt Tahoma }", u"a               { color: #0055BB",
                                 u"style, title, script, link, meta, area, base, param { display:none }",
                                 u"hr              { border-top-color: #9A9A9A", u"pre             { font-size: 10pt",
                                 u".htmltooltip    { border:solid 1px #767676;"}) {
        const size_t next = text.find(head, at);
        EXPECT_NE(next, String::npos) << UTF8Encode(head);
        at = next;
    }
    // Checking the depth at every character catches a closing brace that comes before its opening
    // one, which the final zero alone would miss.
    int depth = 0;
    for (Char c : text) {
        depth += c == u'{' ? 1 : c == u'}' ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

} // namespace
