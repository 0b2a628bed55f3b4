// Words: cutting a box's text, measuring words and sizing image words.
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct VxHtmlWords : ::testing::Test {
    void SetUp() override {
        fmxtest::InitGui();
        // The family the default style sheet gives the body.
        Box.SetPropertyValue(TvxCssPropertyName::FontFamily, u"Tahoma");
    }
    TvxCssBox Box{nullptr, nullptr};

    std::vector<String> Cut(const String& text, TvxCssWhiteSpace ws = TvxCssWhiteSpace::Normal,
                            TvxCssWordBreak wb = TvxCssWordBreak::Normal) {
        Box.WhiteSpace = ws;
        Box.WordBreak = wb;
        Box.SetText(TvxSubString(text));
        Box.ParseToWords();
        std::vector<String> out;
        for (const IvxCssRect& w : Box.Words())
            out.push_back(w->Text());
        return out;
    }
};

TEST_F(VxHtmlWords, CuttingText) {
    EXPECT_EQ(Cut(u" one  two"), (std::vector<String>{u"one", u"two"}));
    EXPECT_TRUE(Box.Words()[0]->HasSpaceBefore());
    EXPECT_TRUE(Box.Words()[0]->HasSpaceAfter());
    EXPECT_FALSE(Box.Words()[1]->HasSpaceBefore());
    EXPECT_FALSE(Box.Words()[1]->HasSpaceAfter());
    EXPECT_EQ(Cut(u"well-known"), (std::vector<String>{u"well-", u"known"}));
    EXPECT_EQ(Cut(u"\u4e00\u4e01\u4e02\u4e03"), (std::vector<String>{u"\u4e00\u4e01", u"\u4e02\u4e03"}));
    EXPECT_EQ(Cut(u"abcde", TvxCssWhiteSpace::Normal, TvxCssWordBreak::BreakAll),
              (std::vector<String>{u"ab", u"cd", u"e"}));
    EXPECT_EQ(Cut(u"  a  b \r\n  c d", TvxCssWhiteSpace::Pre), (std::vector<String>{u"  a  b \r", u"\n", u"  c d"}));
    EXPECT_TRUE(Box.Words()[1]->IsLineBreak());
    EXPECT_FALSE(Box.Words()[0]->HasSpaceAfter());
    EXPECT_EQ(Cut(u"\r\nx", TvxCssWhiteSpace::Pre), (std::vector<String>{u"\n", u"x"}));
    EXPECT_EQ(Cut(u"   "), std::vector<String>{});
}

TEST_F(VxHtmlWords, MeasuringWords) {
    TBitmap bitmap(10, 10);
    Cut(u"a\nb", TvxCssWhiteSpace::Pre);
    Box.MeasureWords(bitmap.Canvas());
    const float lineSpacing = TvxFontsUtils::GetLineSpacing(Box.ActualFont());
    EXPECT_GT(Box.Words()[0]->Width(), 0);
    EXPECT_EQ(Box.Words()[1]->Width(), 0);
    EXPECT_FLOAT_EQ(Box.Words()[1]->Height(), lineSpacing);
    EXPECT_GT(Box.ActualWordSpacing(bitmap.Canvas()), 0);
}

struct TImageCase {
    const char16_t* FWidth;
    const char16_t* FHeight;
    int FBitmapW, FBitmapH; // 0: no image
    float FW, FH;           // without borders and paddings
};

TEST_F(VxHtmlWords, ImageWordSizes) {
    const TImageCase cases[] = {
        {u"100px", u"", 200, 50, 100, 25}, {u"", u"", 200, 50, 200, 50},       {u"", u"", 0, 0, 20, 22.8f},
        {u"", u"57px", 0, 0, 50, 57},      {u"", u"100px", 200, 50, 400, 100}, {u"50%", u"", 200, 50, 150, 37.5f},
    };
    for (const TImageCase& c : cases) {
        SCOPED_TRACE(UTF8Encode(String(c.FWidth) + u"/" + c.FHeight));
        TvxCssBox block(nullptr, nullptr);
        block.Display = TvxCssDisplay::Block;
        block.Size.Width = 300;
        block.SetPropertyValue(TvxCssPropertyName::FontFamily, u"Tahoma");
        auto* image = new TvxCssBoxImage(&block, nullptr);
        image->SetPropertyValue(TvxCssPropertyName::FontFamily, u"Tahoma");
        image->SetPropertyValue(TvxCssPropertyName::Width, c.FWidth);
        image->SetPropertyValue(TvxCssPropertyName::Height, c.FHeight);
        image->SetPadding(TvxCssPropertyName::PaddingTop, u"3px");
        image->SetPadding(TvxCssPropertyName::PaddingLeft, u"7px"); // the flow adds the horizontal ones
        image->SetPropertyValue(TvxCssPropertyName::BorderBottomWidth, u"thin");
        image->BorderBottomStyle = TvxCssBorderStyle::Solid;
        if (c.FBitmapW > 0) image->ImageLoaded(std::make_shared<TBitmap>(c.FBitmapW, c.FBitmapH), TRectF{});
        TBitmap canvas(10, 10);
        image->MeasureWords(canvas.Canvas());
        ASSERT_EQ(image->Words().Count(), 1);
        EXPECT_TRUE(image->Words()[0]->IsImage());
        EXPECT_NEAR(image->Words()[0]->Width(), c.FW, 1e-3);
        EXPECT_NEAR(image->Words()[0]->Height(), c.FH + 3 + 1, 1e-3);
    }
}

} // namespace
