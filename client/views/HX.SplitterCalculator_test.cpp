// The drop gaps between laid-out tiles, computed from the real layouts the way the container asks for
// them (gap twice the border, hit area 40, bar (border + 1) / 2).
#include "client/views/HX.SplitterCalculator.h"

#include <gtest/gtest.h>

#include "client/views/HX.LayoutCalculator.InternalUtils.h"
#include "client/views/HX.LayoutSplitter.h"
#include "client/views/HX.VideoLayout.h"

namespace {

class SplitterCalculator : public ::testing::Test {
  protected:
    void SetUp() override {
        FSaved = DefaultAspectRatios();
        TLayoutBounds::AddDefaultAspectRatio(4.0 / 3.0);
        FList.SetOwnsObjects(true);
    }
    void TearDown() override { DefaultAspectRatios() = FSaved; }

    // Lays out lCount 4:3 tiles in the style and answers the gaps.
    std::vector<TSplitterInfo> Gaps(TVideoStyle lStyle, int lCount, const TRect& lContainer, int32_t lBorder) {
        for (int i = 0; i < lCount; ++i)
            FList.AddOrReplace(u"u" + IntToStr(i), 640, 480);
        TFittedLayoutCalculator* calc;
        TSplitterCalculator* splitters;
        TLayoutOption* option;
        FLayout.GetCalculator(lStyle, calc, splitters, option);
        calc->CalculateLayout(lContainer, &FList, 0, lBorder, option);
        std::vector<TSplitterInfo> out;
        splitters->CalculateSplitterBounds(out, FList, 2 * lBorder, 40, (lBorder + 1) / 2, calc->GetRows(),
                                           calc->GetColumns(), lContainer);
        return out;
    }
    TRect Target(int i) const { return FList.GetBounds(i)->GetTargetBounds(); }

    TDNBoundsList FList;
    TVideoLayout FLayout;

  private:
    std::vector<double> FSaved;
};

TEST_F(SplitterCalculator, TwoTilesSideBySideGiveThreeStripsCentredOnTheGaps) {
    const auto g = Gaps(vsBestFit, 2, TRect{0, 0, 656, 248}, 4);
    ASSERT_EQ(Target(0), (TRect{4, 4, 324, 244}));
    ASSERT_EQ(Target(1), (TRect{332, 4, 652, 244}));
    ASSERT_EQ(g.size(), 3u);
    // Left of the first (the gap from the container's edge, centred on 0), between, right of the second.
    const TRect hits[] = {{-20, 4, 20, 244}, {308, 4, 348, 244}, {636, 4, 676, 244}};
    const char16_t* prev[] = {u"", u"u0", u"u1"};
    const char16_t* next[] = {u"u0", u"u1", u""};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g[i].HitBounds, hits[i]) << i;
        EXPECT_EQ(g[i].HitBounds.Width(), 40);
        EXPECT_EQ(g[i].DisplayBounds.Width(), 2) << i;
        EXPECT_EQ(g[i].DisplayBounds.Left + g[i].DisplayBounds.Right, g[i].HitBounds.Left + g[i].HitBounds.Right);
        EXPECT_EQ(g[i].DisplayBounds.Top, 4);
        EXPECT_EQ(g[i].DisplayBounds.Bottom, 244);
        EXPECT_EQ(g[i].PrevDN, prev[i]) << i;
        EXPECT_EQ(g[i].NextDN, next[i]) << i;
    }
    // The middle strip is centred on the 8 px between the pictures (324..332).
    EXPECT_EQ(g[1].HitBounds.Left + g[1].HitBounds.Right, 324 + 332);
}

TEST_F(SplitterCalculator, OneColumnHasAGapAboveAndBelow) {
    const auto g = Gaps(vsBestFit, 1, TRect{0, 0, 400, 300}, 4);
    ASSERT_EQ(Target(0), (TRect{4, 4, 396, 296}));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].HitBounds, (TRect{4, -20, 396, 20}));
    EXPECT_EQ(g[0].DisplayBounds, (TRect{4, -1, 396, 1}));
    EXPECT_EQ(g[0].PrevDN, u"");
    EXPECT_EQ(g[0].NextDN, u"u0");
    EXPECT_EQ(g[1].HitBounds, (TRect{4, 280, 396, 320}));
    EXPECT_EQ(g[1].PrevDN, u"u0");
    EXPECT_EQ(g[1].NextDN, u"");
}

TEST_F(SplitterCalculator, PictureInPictureOffersNoGap) {
    std::vector<TSplitterInfo> g = Gaps(vsPIP, 3, TRect{0, 0, 800, 600}, 2);
    EXPECT_TRUE(g.empty());
}

TEST_F(SplitterCalculator, TheGapEndingARowPointsToTheFirstTileOfTheNext) {
    const auto g = Gaps(vsBestFit, 5, TRect{0, 0, 960, 480}, 0);
    ASSERT_EQ(Target(3).Top, 240);
    // Left of u0, u1, u2; right of u2 (next u3); left of u3, u4; right of u4.
    ASSERT_EQ(g.size(), 7u);
    EXPECT_EQ(g[3].HitBounds, (TRect{940, 0, 980, 240}));
    EXPECT_EQ(g[3].PrevDN, u"u2");
    EXPECT_EQ(g[3].NextDN, u"u3");
    EXPECT_EQ(g[4].PrevDN, u"u2");
    EXPECT_EQ(g[4].NextDN, u"u3");
    EXPECT_EQ(g[6].PrevDN, u"u4");
    EXPECT_EQ(g[6].NextDN, u"");
}

TEST_F(SplitterCalculator, CompositionStartsLeftOfTheMainTile) {
    const auto g = Gaps(vsComposition, 3, TRect{0, 0, 960, 480}, 0);
    // Left of the main tile, left of u1 (after the main tile), then u1's row ends and u2's begins.
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0].HitBounds, (TRect{-20, 0, 20, 480}));
    EXPECT_EQ(g[0].PrevDN, u"");
    EXPECT_EQ(g[0].NextDN, u"u0");
    EXPECT_EQ(g[1].HitBounds, (TRect{620, 0, 660, 240}));
    EXPECT_EQ(g[1].PrevDN, u"u0");
    EXPECT_EQ(g[1].NextDN, u"u1");
    EXPECT_EQ(g[2].PrevDN, u"u1");
    EXPECT_EQ(g[2].NextDN, u"u2");
    EXPECT_EQ(g[4].PrevDN, u"u2");
    EXPECT_EQ(g[4].NextDN, u"");
}

TEST(BarSplitter, FillsItsHitAreaAndDrawsTheBarWithinIt) {
    TBarSplitter s;
    s.SetHitRect(TRect{100, 10, 140, 60});
    s.SetDisplayRect(TRect{119, 10, 121, 60});
    s.SetHitColor(0xFF0000FF);
    s.SetDisplayColor(0xFFFF0000);
    EXPECT_EQ(s.GetHitRect(), (TRect{100, 10, 140, 60}));
    TBitmap b(40, 50);
    TCanvas c(b);
    ASSERT_TRUE(c.BeginScene());
    c.Clear(0);
    // The bitmap shows the splitter's parent from (100, 10) on.
    c.SetMatrix(TMatrix::CreateTranslation(-100, -10));
    s.PaintTo(c, TRectF(0, 0, 40, 50));
    c.EndScene();
    EXPECT_EQ(b.GetPixel(5, 25), 0xFF0000FFu);
    EXPECT_EQ(b.GetPixel(19, 25), 0xFFFF0000u);
    EXPECT_EQ(b.GetPixel(20, 25), 0xFFFF0000u);
    EXPECT_EQ(b.GetPixel(22, 25), 0xFF0000FFu);
}

} // namespace
