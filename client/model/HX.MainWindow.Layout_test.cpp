/*
 * Checks the main window's layout rules by passing plain values to free functions and comparing
 * what comes back. The tests follow a change of layout from the arrangement itself, through the
 * dock zones that light for a point and the drop that turns a lit zone into a layout, to the
 * bounds of a floating window and the data kept for an area. The larger rule sets are tables whose
 * rows carry both input and expected result. Only the constant cZones is shared between tests, so
 * they can run in any order.
 */
#include "client/model/HX.MainWindow.Layout.h"

#include <gtest/gtest.h>

namespace {

using A = TRegionAlign;

TEST(MainWindowLayout, EachLayoutPlacesTheVideoTheSplitterAndTheShareAndTakesItsSizeFromTheData) {
    const struct {
        TScreenLayout Layout;
        A Video;
        bool VideoZero;
        A Splitter;
        bool SplitterZero;
        A Share;
        bool ShareZero;
        TLayoutSize Size;
    } cases[] = {
        {loStyle1, A::MostLeft, false, A::Left, false, A::Client, false, TLayoutSize::VideoWidth},
        {loStyle2, A::MostRight, false, A::Right, false, A::Client, false, TLayoutSize::VideoWidth},
        {loStyle3, A::MostTop, false, A::Top, false, A::Client, false, TLayoutSize::VideoHeight},
        {loShare, A::None, true, A::None, true, A::Client, false, TLayoutSize::None},
        {loVideo, A::Client, false, A::None, true, A::None, true, TLayoutSize::None},
        {loClassic, A::None, true, A::None, true, A::Client, false, TLayoutSize::ClassicHeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Layout));
        // The braces hold the layout wanted, the layout left and whether the video floats. Each
        // row leaves loStyle1 with a docked video, so the loStyle1 row also shows that choosing
        // the present layout again still arranges.
        const TLayoutArrangement a = ArrangeLayout({c.Layout, loStyle1, false});
        EXPECT_TRUE(a.Arranges);
        EXPECT_EQ(a.Video.Align, c.Video);
        EXPECT_EQ(a.Video.ZeroSize, c.VideoZero);
        EXPECT_EQ(a.Splitter.Align, c.Splitter);
        EXPECT_EQ(a.Splitter.ZeroSize, c.SplitterZero);
        EXPECT_EQ(a.Share.Align, c.Share);
        EXPECT_EQ(a.Share.ZeroSize, c.ShareZero);
        EXPECT_EQ(a.SizeFromData, c.Size);
        // Only loClassic puts the video into the classic container, and there its own pane is not
        // visible. In loShare VideoVisible stays true and the zero size alone takes away the
        // pane's room.
        EXPECT_EQ(a.VideoInClassic, c.Layout == loClassic);
        EXPECT_EQ(a.VideoVisible, c.Layout != loClassic);
        EXPECT_EQ(a.ClassicVisible, c.Layout == loClassic);
        EXPECT_TRUE(a.MoveVideoFrame);
    }
}

TEST(MainWindowLayout, ClassicOpensTheSideMenuOnlyWhenComingFromAnotherLayoutAndWebinarArrangesNothing) {
    EXPECT_TRUE(ArrangeLayout({loClassic, loStyle2, false}).CheckSideMenu);
    EXPECT_FALSE(ArrangeLayout({loClassic, loClassic, false}).CheckSideMenu);
    EXPECT_FALSE(ArrangeLayout({loStyle1, loClassic, false}).CheckSideMenu);
    EXPECT_FALSE(ArrangeLayout({loWebinar, loStyle1, false}).Arranges);
    // The index 0 belongs to loStyle1 too, so an index of 0 alone does not tell which of the two
    // layouts is meant.
    EXPECT_EQ(LayoutPopupIndex(loWebinar), 0);
    // Floating videos stay where they are: no container shows them.
    const TLayoutArrangement classic = ArrangeLayout({loClassic, loStyle1, true});
    EXPECT_FALSE(classic.MoveVideoFrame);
    EXPECT_FALSE(classic.ClassicVisible);
    EXPECT_FALSE(ArrangeLayout({loStyle1, loStyle1, true}).VideoVisible);
    // The position in this array is the expected index: loStyle1 gives 0 and loClassic gives 5.
    const TScreenLayout order[] = {loStyle1, loStyle2, loStyle3, loShare, loVideo, loClassic};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(LayoutPopupIndex(order[i]), i);
}

// Top zone over the main container's top, left and right edges, the side menu's top.
const TDockZoneRects cZones{TRect{300, 100, 1000, 130}, TRect{300, 100, 330, 600}, TRect{970, 100, 1000, 600},
                            TRect{0, 100, 295, 130}};

// The hits stand in the order top, left, right, side menu top. The point {310, 300} lies only in
// the left zone, whose layout is loStyle1, so it lights while loStyle2 is shown and stays dark
// while loStyle1 is.
TEST(MainWindowDockZones, AZoneLightsOnlyPastThirtyPixelsAndNeverForTheLayoutShown) {
    const struct {
        TDockPoint Point;
        float Distance;
        TScreenLayout Layout;
        TDockZoneHits Hits;
    } cases[] = {
        {{600, 110}, 31, loStyle1, {true, false, false, false}},
        {{600, 110}, 30, loStyle1, {false, false, false, false}}, // 30 is not enough
        {{600, 110}, 31, loStyle3, {false, false, false, false}}, // the top zone makes loStyle3
        {{310, 300}, 50, loStyle2, {false, true, false, false}},
        {{310, 300}, 50, loStyle1, {false, false, false, false}},
        {{310, 110}, 50, loStyle2, {true, true, false, false}}, // the corner: both
        {{980, 300}, 50, loStyle2, {false, false, false, false}},
        {{980, 300}, 50, loStyle1, {false, false, true, false}},
        {{100, 110}, 50, loStyle1, {false, false, false, true}},
        {{100, 110}, 50, loClassic, {false, false, false, false}},
        {{600, 300}, 500, loStyle1, {false, false, false, false}}, // over no zone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Point.X << "," << c.Point.Y << " " << c.Distance);
        EXPECT_EQ(HitDockZones(cZones, c.Point, c.Distance, c.Layout), c.Hits);
    }
    // A zone not shown (the closed side menu's) never lights.
    TDockZoneRects closed = cZones;
    // The same point, distance and layout light this zone in the table above, so the empty
    // rectangle alone makes the difference.
    closed[vdzSideMenuTop] = {};
    EXPECT_EQ(HitDockZones(closed, {100, 110}, 50, loStyle1), (TDockZoneHits{}));
}

TEST(MainWindowDockZones, TheFirstZoneInOrderTakesTheDropAndGivesItsLayout) {
    // Starts at vdzRight, which no check below expects, so both zones found must have been written
    // by DropDockZone.
    TVideoDockZone zone = vdzRight;
    EXPECT_FALSE(DropDockZone({}, zone));
    // Left and right are both lit and the earlier one wins. The assertion ends the test on
    // failure, because zone tells nothing when no drop was taken.
    ASSERT_TRUE(DropDockZone({false, true, true, false}, zone));
    EXPECT_EQ(zone, vdzLeft);
    ASSERT_TRUE(DropDockZone({true, true, false, false}, zone));
    EXPECT_EQ(zone, vdzTop);
    EXPECT_EQ(DockZoneLayout(vdzTop), loStyle3);
    EXPECT_EQ(DockZoneLayout(vdzLeft), loStyle1);
    EXPECT_EQ(DockZoneLayout(vdzRight), loStyle2);
    EXPECT_EQ(DockZoneLayout(vdzSideMenuTop), loClassic);
}

// The frame comes from the surplus of the window over its client area: 410 - 400 = 10 makes 5 on
// each side, and 330 - 300 = 30 less 5 at the bottom leaves 25 at the top. So left is 100 - 5 = 95
// and top is 200 - 25 = 175.
TEST(MainWindowFloating, TheWindowRectangleAroundAClientRectangleAndTheMinimiseRequest) {
    // A window 410 x 330 with a client area 400 x 300: borders of 5, a title of 25.
    EXPECT_EQ(FloatingWindowBounds({100, 200, 500, 500}, {410, 330}, {400, 300}), (TRect{95, 175, 505, 505}));
    // Without a frame the client rectangle is the window's.
    EXPECT_EQ(FloatingWindowBounds({100, 200, 500, 500}, {400, 300}, {400, 300}), (TRect{100, 200, 500, 500}));
    // Left and top must both lie below -10000; the limit itself does not count, and one far
    // coordinate is not enough.
    EXPECT_TRUE(IsMinimizeRequest({-10001, -10001, 0, 0}));
    EXPECT_FALSE(IsMinimizeRequest({-10000, -10001, 0, 0}));
    EXPECT_FALSE(IsMinimizeRequest({-10001, 5, 0, 0}));
}

TEST(MainWindowLayoutData, AnAreaIsHiddenFloatingWithItsWindowOrDockedWithItsControlsSize) {
    TAreaFacts hidden;
    hidden.Available = false;
    // A width is given on purpose: an area that is not available must report 0 and not this value.
    hidden.Width = 50;
    const TLayoutAreaData h = AreaPane(hidden);
    EXPECT_EQ(h.State, lpsHidden);
    EXPECT_EQ(h.Width, 0);

    TAreaFacts floating;
    floating.Floating = true;
    floating.WindowBounds = {10, 20, 410, 320};
    floating.Monitor = 1;
    // Must be ignored while floating, where the size comes from the window: 410 - 10 = 400 wide
    // and 320 - 20 = 300 high.
    floating.Width = 99;
    const TLayoutAreaData f = AreaPane(floating);
    EXPECT_EQ(f.State, lpsFloating);
    EXPECT_EQ(f.Width, 400);
    EXPECT_EQ(f.Height, 300);
    EXPECT_EQ(f.Left, 10);
    EXPECT_EQ(f.Top, 20);
    EXPECT_EQ(f.Monitor, 1);

    TAreaFacts docked;
    docked.Width = 240;
    docked.Height = 500;
    // Bounds on a docked area must not reach the result: Left is expected to be 0, not 1.
    docked.WindowBounds = {1, 2, 3, 4};
    const TLayoutAreaData d = AreaPane(docked);
    EXPECT_EQ(d.State, lpsDocked);
    EXPECT_EQ(d.Width, 240);
    EXPECT_EQ(d.Height, 500);
    EXPECT_EQ(d.Left, 0);
}

TEST(MainWindowLayoutData, ThePictureInPictureSizeIsTheNearestEntryBelowAHundredAway) {
    const std::vector<int32_t> tags{60, 55, 50, 45, 40};
    // The result is an index, not a size: 52 is 2 away from 50 and 3 away from 55, which gives
    // index 2.
    EXPECT_EQ(NearestPIPEntry(tags, 50), 2);
    EXPECT_EQ(NearestPIPEntry(tags, 52), 2);
    EXPECT_EQ(NearestPIPEntry(tags, 1000), 0) << "too far: the first entry";
    // Here 0 is a real match, as 142 is 82 away from 60; for 1000 the distance is 940 and 0 is
    // only the fallback.
    EXPECT_EQ(NearestPIPEntry(tags, 142), 0);
    EXPECT_EQ(NearestPIPEntry({10, 20, 10}, 15), 0) << "the first of equally near entries";
    // An empty list gives 0 as well, so the index may be used only after checking that the list
    // has entries.
    EXPECT_EQ(NearestPIPEntry({}, 15), 0);
}

} // namespace
