// The layout machinery each video style and aspect mode picks.
#include "client/views/HX.VideoLayout.h"

#include <gtest/gtest.h>

#include "client/views/HX.LayoutCalculator.InternalUtils.h"
#include "client/views/HX.LayoutCalculator.Overwrapped.h"
#include "client/views/HX.LayoutCalculator.Tiled.h"
#include "client/views/HX.SplitterCalculator.Composition.h"

namespace {

// Walks the three laid-out styles and then three others on one TVideoLayout, reusing the same out
// pointers. The reuse matters in the last loop: the pointers still hold the composition results,
// so the null checks pass only if GetCalculator clears them.
TEST(VideoLayout, EachStyleGetsItsArrangementAndTheSharedOption) {
    TVideoLayout v;
    TFittedLayoutCalculator* calc = nullptr;
    TSplitterCalculator* splitters = nullptr;
    TLayoutOption* option = nullptr;
    TLayoutOption* shared = nullptr;
    for (TVideoStyle s : {vsBestFit, vsPIP, vsComposition}) {
        v.GetCalculator(s, calc, splitters, option);
        ASSERT_NE(calc, nullptr) << int(s);
        ASSERT_NE(splitters, nullptr) << int(s);
        ASSERT_NE(option, nullptr) << int(s);
        // The first style's option becomes the reference that the later styles must hand out
        // again.
        if (!shared) shared = option;
        EXPECT_EQ(option, shared);
        EXPECT_EQ(static_cast<TFittedLayoutOption*>(option)->MaxRows, 50);
    }
    v.GetCalculator(vsBestFit, calc, splitters, option);
    // A dynamic_cast of a pointer gives null for an unrelated class, so a non-null result proves
    // which calculator was picked.
    EXPECT_NE(dynamic_cast<TTiledLayoutCalculator*>(calc), nullptr);
    v.GetCalculator(vsPIP, calc, splitters, option);
    EXPECT_NE(dynamic_cast<TOverwrappedLayoutCalculator*>(calc), nullptr);
    // The exact comparison holds because nothing has called SetPiPRatio, so the constructor's
    // double is still in place.
    EXPECT_EQ(static_cast<TOverwrappedLayoutOption*>(option)->OverwrappedRatio, 0.4);
    v.GetCalculator(vsComposition, calc, splitters, option);
    EXPECT_NE(dynamic_cast<TSplitterCalculatorForCompositionLayout*>(splitters), nullptr);
    for (TVideoStyle s : {vsTabs, vsFloating, vsConversation}) {
        v.GetCalculator(s, calc, splitters, option);
        EXPECT_EQ(calc, nullptr) << int(s);
        EXPECT_EQ(splitters, nullptr) << int(s);
        EXPECT_EQ(option, nullptr) << int(s);
    }
}

TEST(VideoLayout, AspectModesGiveTheTilesRatio) {
    // vaOriginal takes the default case and gives 0. The other comparisons can be exact since both
    // sides are the same constant division.
    EXPECT_EQ(TVideoLayout::GetVideosAspectRatio(vaOriginal), 0.0);
    EXPECT_EQ(TVideoLayout::GetVideosAspectRatio(va4x3Letterbox), 4.0 / 3.0);
    EXPECT_EQ(TVideoLayout::GetVideosAspectRatio(va4x3Cropped), 4.0 / 3.0);
    EXPECT_EQ(TVideoLayout::GetVideosAspectRatio(va16x9Letterbox), 16.0 / 9.0);
    EXPECT_EQ(TVideoLayout::GetVideosAspectRatio(va16x9Cropped), 16.0 / 9.0);
}

TEST(VideoLayout, APiPRatioOfAQuarterMakesTheBoxAQuarterOfTheMainTilePlusFive) {
    // AddDefaultAspectRatio changes a list that outlives this test, so a copy is kept to put back
    // at the end.
    const std::vector<double> lSaved = DefaultAspectRatios();
    TLayoutBounds::AddDefaultAspectRatio(4.0 / 3.0);
    TVideoLayout v;
    v.SetPiPRatio(0.25f);
    TFittedLayoutCalculator* calc;
    TSplitterCalculator* splitters;
    TLayoutOption* option;
    v.GetCalculator(vsPIP, calc, splitters, option);
    // Main 1000 x 750: the box is 255 x 188 (a quarter, rounded, plus 5 of width); one 4:3 source
    // fills its height (251 x 188), a 5:1 one its width (255 x 51).
    struct {
        // The box sits in the bottom right corner. For 4:3, 188 * 4 / 3 rounds to 251, so Left is
        // 1000 - 251 = 749 and Top is 750 - 188 = 562. For 5:1, 255 / 5 = 51, so Left is 745 and
        // Top is 699.
        int32_t w, h;
        TRect small;
    } const cases[] = {{640, 480, {749, 562, 1000, 750}}, {1000, 200, {745, 699, 1000, 750}}};
    for (const auto& c : cases) {
        // A new list for each case keeps the bounds of the one before out of the result. The main
        // tile is added first, which makes it entry 0.
        TDNBoundsList l;
        l.SetOwnsObjects(true);
        l.AddOrReplace(u"main", 640, 480);
        l.AddOrReplace(u"small", c.w, c.h);
        calc->CalculateLayout(TRect{0, 0, 1000, 750}, &l, 0, 0, option);
        EXPECT_EQ(l.GetBounds(0)->GetTargetBounds(), (TRect{0, 0, 1000, 750}));
        EXPECT_EQ(l.GetBounds(1)->GetTargetBounds(), c.small) << c.w << " x " << c.h;
    }
    // The checks above are EXPECT, which carry on after a failure, so a mismatch does not skip
    // this restore.
    DefaultAspectRatios() = lSaved;
}

} // namespace
