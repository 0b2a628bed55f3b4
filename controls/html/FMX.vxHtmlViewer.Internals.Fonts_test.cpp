// The viewer's fonts: substitution, one object per family, size and style, metrics and fitting text.
#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.FontFacts.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct VxHtmlFonts : ::testing::Test {
    void SetUp() override { fmxtest::InitGui(); }
};

TEST_F(VxHtmlFonts, GenericFamiliesAreSubstituted) {
    EXPECT_EQ(TvxFontsUtils::GetFont(u"monospace", {}, 10)->Family, u"Courier New");
    EXPECT_EQ(TvxFontsUtils::GetFont(u"HELVETICA", {}, 10)->Family, u"Arial");
    EXPECT_EQ(TvxFontsUtils::GetFont(u"helvetica", {}, 10), TvxFontsUtils::GetFont(u"Arial", {}, 10));
    // The pinned fonts install Tahoma under its own name, in the spelling of the font service.
    TFont* tahoma = TvxFontsUtils::GetFont(u"tahoma", {}, 10);
    EXPECT_EQ(tahoma->Family, u"Tahoma");
    EXPECT_FLOAT_EQ(tahoma->Size, 40.f / 3);
    EXPECT_TRUE(TvxFontsUtils::IsFontAvailable(u"TAHOMA"));
    EXPECT_FALSE(TvxFontsUtils::IsFontAvailable(u"No Such Family"));
    // The default style sheet's generic family resolves through its substitute.
    EXPECT_TRUE(TvxFontsUtils::IsFontAvailable(u"monospace"));
    EXPECT_TRUE(TvxFontsUtils::IsFontAvailable(u"Helvetica"));
    EXPECT_EQ(TvxFontsUtils::GetFont(u"No Such Family", {}, 10)->Family, u"No Such Family");
}

TEST_F(VxHtmlFonts, OneObjectPerFamilySizeAndStyle) {
    TFont* plain = TvxFontsUtils::GetFont(u"Tahoma", {}, 10);
    EXPECT_EQ(TvxFontsUtils::GetFont(u"TAHOMA", {}, 10), plain);
    EXPECT_NE(TvxFontsUtils::GetFont(u"Tahoma", {fsBold}, 10), plain);
    EXPECT_NE(TvxFontsUtils::GetFont(u"Tahoma", {}, 11), plain);
    EXPECT_NE(TvxFontsUtils::CreateFont(u"Tahoma", {}, 10), plain);
}

TEST_F(VxHtmlFonts, MetricsComeFromTheDesignUnits) {
    const TFontDesignMetrics m = FontDesignMetrics(u"Tahoma", {});
    ASSERT_GT(m.UnitsPerEm, 0);
    TFont* font = TvxFontsUtils::GetFont(u"Tahoma", {}, 12);
    EXPECT_NEAR(TvxFontsUtils::GetLineSpacing(*font), 12.f / 72 * m.LineSpacing / m.UnitsPerEm * 96, 1e-3);
    EXPECT_NEAR(TvxFontsUtils::GetDescent(*font), 12 * m.Descent / m.UnitsPerEm, 1e-3);
    // A family without a face measures as Arial does.
    TFont* missing = TvxFontsUtils::GetFont(u"No Such Family", {}, 12);
    TFont* arial = TvxFontsUtils::GetFont(u"Arial", {}, 12);
    EXPECT_GT(TvxFontsUtils::GetLineSpacing(*missing), 0);
    EXPECT_FLOAT_EQ(TvxFontsUtils::GetLineSpacing(*missing), TvxFontsUtils::GetLineSpacing(*arial));
    EXPECT_FLOAT_EQ(TvxFontsUtils::GetDescent(*missing), TvxFontsUtils::GetDescent(*arial));
    // Courier New is the configured alias of Liberation Mono: its own metrics, not Arial's.
    const TFontDesignMetrics mono = FontDesignMetrics(u"Liberation Mono", {});
    EXPECT_NEAR(TvxFontsUtils::GetLineSpacing(*TvxFontsUtils::GetFont(u"monospace", {}, 12)),
                12.f / 72 * mono.LineSpacing / mono.UnitsPerEm * 96, 1e-3);
}

TEST_F(VxHtmlFonts, MeasuringAndFitting) {
    TBitmap bitmap(10, 10);
    TCanvas& canvas = bitmap.Canvas();
    TFont* font = TvxFontsUtils::GetFont(u"Tahoma", {}, 10);
    const float one = TvxFontsUtils::GetTextWidth(canvas, u"W", *font);
    const float word = TvxFontsUtils::GetTextWidth(canvas, u"WWWW", *font);
    EXPECT_GT(one, 0);
    // Widths are advances with their fractions: a word and a space after it add up to the two measured
    // together, even for a last letter that leans out to the right.
    for (const char16_t* text : {u"it", u"W", u"that"}) {
        const float alone = TvxFontsUtils::GetTextWidth(canvas, text, *font);
        EXPECT_NEAR(alone + TvxFontsUtils::GetSpaceWidth(canvas, *font),
                    TvxFontsUtils::GetTextWidth(canvas, String(text) + u" ", *font), 0.01)
            << UTF8Encode(String(text));
    }
    EXPECT_NE(one, std::round(one));
    EXPECT_GT(word, 3 * one);
    EXPECT_GT(TvxFontsUtils::GetSpaceWidth(canvas, *font), 0);
    EXPECT_GT(TvxFontsUtils::GetTextHeight(canvas, u"W", *font), 0);

    TSize size;
    int count = -1;
    TvxFontsUtils::FitText(canvas, u"WWWW", *font, size, count, one * 2.5f);
    EXPECT_EQ(count, 2);
    EXPECT_GT(size.cx, 0);
    TvxFontsUtils::FitText(canvas, u"WWWW", *font, size, count, one / 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(size.cx, 0);
    TvxFontsUtils::FitText(canvas, u"WWWW", *font, size, count, word + 1);
    EXPECT_EQ(count, 4);
    // A face that has the character outside the basic plane, so no fallback face is looked up.
    TFont* dejavu = TvxFontsUtils::GetFont(u"DejaVu Sans", {}, 10);
    const float pair = TvxFontsUtils::GetTextWidth(canvas, u"W\U0001D538", *dejavu);
    ASSERT_GT(pair, TvxFontsUtils::GetTextWidth(canvas, u"W", *dejavu));
    TvxFontsUtils::FitText(canvas, u"W\U0001D538", *dejavu, size, count, pair - 1);
    EXPECT_EQ(count, 1); // the pair goes as a whole
}

TEST_F(VxHtmlFonts, ACanvasTakesItsTextLayoutAlong) {
    auto first = std::make_unique<TBitmap>(10, 10);
    TTextLayout& layout = TvxFontsUtils::GetTextLayout(first->Canvas());
    EXPECT_EQ(&TvxFontsUtils::GetTextLayout(first->Canvas()), &layout);
    TvxFontsUtils::GetTextHeight(first->Canvas(), u"marker", *TvxFontsUtils::GetFont(u"Tahoma", {}, 10));
    EXPECT_EQ(layout.Text, u"marker");
    first.reset();
    // A new canvas, even at the old one's address, starts with a layout of its own.
    TBitmap second(10, 10);
    EXPECT_EQ(TvxFontsUtils::GetTextLayout(second.Canvas()).Text, u"");
}

// Widths are remembered per font and text: the same text in another size, style or family measures anew.
TEST_F(VxHtmlFonts, RememberedWidthsKeepFontsApart) {
    TBitmap bitmap(10, 10);
    TCanvas& canvas = bitmap.Canvas();
    const String text = u"Remembered words";
    const float small = TvxFontsUtils::GetTextWidth(canvas, text, *TvxFontsUtils::GetFont(u"Tahoma", {}, 10));
    EXPECT_EQ(TvxFontsUtils::GetTextWidth(canvas, text, *TvxFontsUtils::GetFont(u"Tahoma", {}, 10)), small);
    EXPECT_GT(TvxFontsUtils::GetTextWidth(canvas, text, *TvxFontsUtils::GetFont(u"Tahoma", {}, 20)), small * 1.5f);
    EXPECT_NE(TvxFontsUtils::GetTextWidth(canvas, text, *TvxFontsUtils::GetFont(u"Tahoma", {fsBold}, 10)), small);
    EXPECT_NE(TvxFontsUtils::GetTextWidth(canvas, text, *TvxFontsUtils::GetFont(u"Courier New", {}, 10)), small);
}

} // namespace
