// Words: cutting a box's text, measuring words and sizing image words.
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Each test works on one parentless box. Cut leaves its words in Box, so GetWords shows those of
// the latest cut.
struct VxHtmlWords : ::testing::Test {
    void SetUp() override {
        fmxtest::InitGui();
        // The family the default style sheet gives the body.
        Box.SetFontFamily(u"Tahoma");
    }
    TvxCssBox Box{nullptr, nullptr};

    std::vector<String> Cut(const String& text, TvxCssWhiteSpace ws = TvxCssWhiteSpace::Normal,
                            TvxCssWordBreak wb = TvxCssWordBreak::Normal) {
        // ParseToWords reads both settings and the text, so all three are set before it.
        Box.SetWhiteSpace(ws);
        Box.SetWordBreak(wb);
        Box.SetText(TvxSubString(text));
        Box.ParseToWords();
        std::vector<String> out;
        for (const IvxCssRect& w : Box.GetWords())
            out.push_back(w->GetText());
        return out;
    }
};

TEST_F(VxHtmlWords, CuttingText) {
    // The first cut takes positions 1 to 4, steps over one space and skips the other, then takes 6
    // to 9. The gap is recorded once, as the space after the first word.
    EXPECT_EQ(Cut(u" one  two"), (std::vector<String>{u"one", u"two"}));
    EXPECT_TRUE(Box.GetWords()[0]->GetHasSpaceBefore());
    EXPECT_TRUE(Box.GetWords()[0]->GetHasSpaceAfter());
    EXPECT_FALSE(Box.GetWords()[1]->GetHasSpaceBefore());
    EXPECT_FALSE(Box.GetWords()[1]->GetHasSpaceAfter());
    EXPECT_EQ(Cut(u"well-known"), (std::vector<String>{u"well-", u"known"}));
    // A word's first character is not checked and the second ends it as a CJK character, hence
    // pairs.
    EXPECT_EQ(Cut(u"\u4e00\u4e01\u4e02\u4e03"), (std::vector<String>{u"\u4e00\u4e01", u"\u4e02\u4e03"}));
    EXPECT_EQ(Cut(u"abcde", TvxCssWhiteSpace::Normal, TvxCssWordBreak::BreakAll),
              (std::vector<String>{u"ab", u"cd", u"e"}));
    // A character outside the basic plane stays whole.
    EXPECT_EQ(Cut(u"a\U0001F600bc", TvxCssWhiteSpace::Normal, TvxCssWordBreak::BreakAll),
              (std::vector<String>{u"a\U0001F600", u"bc"}));
    // Pre keeps the blanks in the text instead of in the flags. The \r after text stays with its
    // line; one that opens a line is skipped, as in the \r\nx case below.
    EXPECT_EQ(Cut(u"  a  b \r\n  c d", TvxCssWhiteSpace::Pre), (std::vector<String>{u"  a  b \r", u"\n", u"  c d"}));
    EXPECT_TRUE(Box.GetWords()[1]->GetIsLineBreak());
    EXPECT_FALSE(Box.GetWords()[0]->GetHasSpaceAfter());
    EXPECT_EQ(Cut(u"\r\nx", TvxCssWhiteSpace::Pre), (std::vector<String>{u"\n", u"x"}));
    EXPECT_EQ(Cut(u"   "), std::vector<String>{});
}

TEST_F(VxHtmlWords, MeasuringWords) {
    TBitmap bitmap(10, 10);
    Cut(u"a\nb", TvxCssWhiteSpace::Pre);
    Box.MeasureWords(bitmap.Canvas());
    const float lineSpacing = TvxFontsUtils::GetLineSpacing(Box.GetActualFont());
    EXPECT_GT(Box.GetWords()[0]->GetWidth(), 0);
    // The break between a and b takes no width, yet gets the same height as a word.
    EXPECT_EQ(Box.GetWords()[1]->GetWidth(), 0);
    EXPECT_FLOAT_EQ(Box.GetWords()[1]->GetHeight(), lineSpacing);
    EXPECT_GT(Box.GetActualWordSpacing(), 0);
}

TEST_F(VxHtmlWords, WordsAreDecodedAndSpacedByTheirOwner) {
    // Cut first, decoded after: the raw pieces are a&amp;b and &#65;, split at the one space.
    EXPECT_EQ(Cut(u"a&amp;b &#65;"), (std::vector<String>{u"a&b", u"A"}));
    TBitmap bitmap(10, 10);
    Box.MeasureWords(bitmap.Canvas());
    const float space = TvxFontsUtils::GetSpaceWidth(bitmap.Canvas(), Box.GetActualFont());
    EXPECT_FLOAT_EQ(Box.GetActualWordSpacing(), space);
    const IvxCssRect first = Box.GetWords()[0];
    EXPECT_FLOAT_EQ(first->GetFullWidth(), first->GetWidth() + space);
    EXPECT_FLOAT_EQ(Box.GetWords()[1]->GetFullWidth(), Box.GetWords()[1]->GetWidth()); // no space after it
    EXPECT_NEAR(first->GetCharWidthEstimate(), TvxFontsUtils::GetLineSpacing(Box.GetActualFont()) / 6, 1e-4);

    // A set word spacing adds to the space.
    TvxCssBox spaced(nullptr, nullptr);
    spaced.SetFontFamily(u"Tahoma");
    spaced.SetWordSpacing(u"4px");
    spaced.ComputeWordSpacing(bitmap.Canvas());
    // The 4px add 3 to the measured space, as 4 * 0.75 = 3.
    EXPECT_FLOAT_EQ(spaced.GetActualWordSpacing(), space + 4 * 0.75f);

    // Moving keeps the size; the width moves the right edge.
    first->SetRect({0, 0, 10, 5});
    first->SetLeft(20);
    first->SetTop(30);
    // Left 20 takes the right edge from 10 to 30, and top 30 takes the bottom from 5 to 35.
    EXPECT_EQ(first->GetRect(), (TRectF{20, 30, 30, 35}));
    first->SetWidth(4);
    first->SetBottom(50);
    EXPECT_EQ(first->GetRect(), (TRectF{20, 30, 24, 50}));
}

TEST_F(VxHtmlWords, LineBoxes) {
    Cut(u"one two three");
    TvxCssBox other(nullptr, nullptr);
    auto image = std::make_shared<TvxCssRectImage>(&other);
    TvxCssLineBox* line = TvxCssLineBox::Create(Box);
    ASSERT_EQ(Box.GetLineBoxes().Count(), 1);
    EXPECT_EQ(Box.GetLineBoxes()[0], line);
    EXPECT_EQ(line->GetOwnerBox(), &Box);
    for (const IvxCssRect& w : Box.GetWords())
        line->AddWord(w);
    // Already on the line, so this changes nothing: three words and the image make 4, from two
    // owners.
    line->AddWord(Box.GetWords()[0]);
    line->AddWord(image);
    EXPECT_EQ(line->GetWords().Count(), 4);
    ASSERT_EQ(line->GetRelatedBoxes().Count(), 2);
    EXPECT_EQ(line->GetRelatedBoxes()[0].Get(), &Box);
    EXPECT_EQ(line->GetRelatedBoxes()[1].Get(), &other);

    // The line has four words but no rectangles yet, and the height is taken from the rectangles
    // alone.
    EXPECT_EQ(line->GetLineHeight(), 0);
    line->GetRectangles().AddOrSetValue(TvxWeakBox(&Box), TRectF{0, 10, 50, 30});
    line->GetRectangles().AddOrSetValue(TvxWeakBox(&other), TRectF{50, 5, 60, 20});
    // The heights are 20 and 15, the bottoms 30 and 20.
    EXPECT_FLOAT_EQ(line->GetLineHeight(), 20);
    EXPECT_FLOAT_EQ(line->GetLineBottom(), 30);

    // The last selected word: the next word is not selected (or there is none).
    const IvxCssRect second = Box.GetWords()[1];
    EXPECT_TRUE(line->IsLastSelectedWord(second));
    // GetSelected only compares with null, so any non-null address marks the word as selected.
    Box.GetWords()[2]->SetSelection(reinterpret_cast<TvxSelectionHandler*>(&Box));
    EXPECT_FALSE(line->IsLastSelectedWord(second));
    // This one is last on the line and the next one is not on it at all; both count as last
    // without a look at a neighbour.
    EXPECT_TRUE(line->IsLastSelectedWord(image));
    EXPECT_TRUE(line->IsLastSelectedWord(std::make_shared<TvxCssRectWord>(&Box, u"x", false, false)));
}

// One row of settings, bitmap and expected word size; an FPart left empty shows the whole bitmap.
struct TImageCase {
    const char16_t* FWidth;
    const char16_t* FHeight;
    const char16_t* FMaxWidth;
    int FBitmapW, FBitmapH; // 0: no image
    TRectF FPart;
    float FW, FH; // without borders and paddings
};

// The rows follow the branches of MeasureImage. A height of 57px without an image gives a width of
// 57 / 1.14 = 50. A max-width of 10% caps 200 at 30, and the height follows as 50 * 30 / 200 =
// 7.5. The 40 x 30 part replaces the bitmap's own size.
TEST_F(VxHtmlWords, ImageWordSizes) {
    // The containing block is 300 wide.
    const TImageCase cases[] = {
        {u"100px", u"", u"", 200, 50, {}, 100, 25},
        {u"", u"", u"", 200, 50, {}, 200, 50},
        {u"", u"", u"", 0, 0, {}, 20, 22.8f},
        {u"", u"57px", u"", 0, 0, {}, 50, 57},
        {u"", u"100px", u"", 200, 50, {}, 400, 100},
        {u"50%", u"", u"", 200, 50, {}, 150, 37.5f},
        {u"", u"", u"120px", 200, 50, {}, 120, 30},
        {u"", u"", u"10%", 200, 50, {}, 30, 7.5f},
        {u"", u"", u"", 200, 50, {0, 0, 40, 30}, 40, 30},
        {u"2em", u"", u"", 200, 50, {}, 200, 50}, // only pixels count as a set width
    };
    for (const TImageCase& c : cases) {
        SCOPED_TRACE(UTF8Encode(String(c.FWidth) + u"/" + c.FHeight));
        TvxCssBox block(nullptr, nullptr);
        block.SetDisplay(TvxCssDisplay::Block);
        // Percentages are taken from this width, so it has to be set before measuring.
        block.SetSize({300, 0});
        block.SetFontFamily(u"Tahoma");
        auto* image = new TvxCssBoxImage(&block, nullptr);
        image->SetFontFamily(u"Tahoma");
        image->SetWidth(c.FWidth);
        image->SetHeight(c.FHeight);
        image->SetMaxWidth(c.FMaxWidth);
        image->SetPaddingTop(u"3px");
        image->SetPaddingLeft(u"7px"); // the flow adds the horizontal ones
        image->SetBorderBottomWidth(u"thin");
        image->SetBorderBottomStyle(TvxCssBorderStyle::Solid);
        // Rows without a bitmap leave ImageLoaded uncalled: passing null would add the
        // broken-image borders and 4 to the height.
        if (c.FBitmapW > 0)
            image->ImageLoaded(std::make_shared<TvxHtmlImage>(std::make_unique<TBitmap>(c.FBitmapW, c.FBitmapH)),
                               c.FPart);
        TBitmap canvas(10, 10);
        image->MeasureWords(canvas.Canvas());
        ASSERT_EQ(image->GetWords().Count(), 1);
        EXPECT_TRUE(image->IsImage());
        EXPECT_NEAR(image->GetWords()[0]->GetWidth(), c.FW, 1e-3);
        // 3 of top padding and 1 of thin border; the left padding of 7 does not enter the width
        // above.
        EXPECT_NEAR(image->GetWords()[0]->GetHeight(), c.FH + 3 + 1, 1e-3);
    }
}

TEST_F(VxHtmlWords, AnImageThatNeverCameGetsTheBrokenImageFrame) {
    TvxCssBox block(nullptr, nullptr);
    block.SetFontFamily(u"Tahoma");
    auto* image = new TvxCssBoxImage(&block, nullptr);
    image->SetFontFamily(u"Tahoma");
    TBitmap canvas(10, 10);
    image->MeasureWords(canvas.Canvas());
    // Still waiting for the image: 20 * 1.14 = 22.8, with no borders yet.
    EXPECT_NEAR(image->GetWords()[0]->GetHeight(), 22.8f, 1e-3);
    image->ImageLoaded(nullptr, {});
    EXPECT_TRUE(image->GetImageLoadingComplete());
    EXPECT_FALSE(image->GetWordsSizeMeasured());
    EXPECT_EQ(image->GetActualBorderTopColor(), 0xFFA0A0A0u);
    EXPECT_EQ(image->GetActualBorderBottomColor(), 0xFFE3E3E3u);
    // ImageLoaded set the borders without resizing the word; the height grows only with this
    // second measuring, by 2 above and 2 below, while the width stays 20.
    image->MeasureWords(canvas.Canvas());
    EXPECT_NEAR(image->GetWords()[0]->GetHeight(), 22.8f + 4, 1e-3);
    EXPECT_NEAR(image->GetWords()[0]->GetWidth(), 20, 1e-3);
}

} // namespace
