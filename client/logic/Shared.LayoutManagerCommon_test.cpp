// The layout record: default arrangements, the travelling form's keys and its relative sizes, monitors and
// world coordinates.
#include "client/logic/Shared.LayoutManagerCommon.h"

#include <gtest/gtest.h>

#include "common/vxExtensibleStrings.h"

namespace {

// Two monitors side by side; the second is primary and twice as large.
class LayoutRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda holds this and copies Monitors anew on each call, so a test that changes the
        // list midway changes what the layout code sees from then on.
        FOld = SetLayoutMonitorSource([this] { return Monitors; });
    }
    // Needed before the fixture is destroyed: the installed source points into it, and a later
    // call would read a dead list.
    void TearDown() override { SetLayoutMonitorSource(std::move(FOld)); }

    std::vector<TLayoutMonitor> Monitors{{Rect(0, 0, 1920, 1080), false}, {Rect(1920, 0, 1920 + 3840, 2160), true}};

  private:
    TLayoutMonitorSource FOld;
};

// Sizes are compared within 0.01 because fractions such as 200 / 600 have no exact float. Left,
// top and monitor default to zero, so a call that leaves them out still checks them.
void ExpectPane(const TLayoutAreaData& p, TLayoutPaneState lState, float lW, float lH, float lL = 0, float lT = 0,
                int32_t lMonitor = 0) {
    EXPECT_EQ(p.State, lState);
    EXPECT_NEAR(p.Width, lW, 0.01);
    EXPECT_NEAR(p.Height, lH, 0.01);
    EXPECT_NEAR(p.Left, lL, 0.01);
    EXPECT_NEAR(p.Top, lT, 0.01);
    EXPECT_EQ(p.Monitor, lMonitor);
}

} // namespace

TEST_F(LayoutRecordTest, DefaultRecordsByLayout) {
    // The video gets a third of each side, 900 / 3 = 300 by 600 / 3 = 200, and the share the other
    // 600 of the width. The side menu's 120 is not taken from the 900.
    const TLayoutData s1 = NewLayoutData(loStyle1, 900, 600, 120);
    ExpectPane(s1.Panes[cLayoutPaneSideMenu], lpsDocked, 120, 600);
    ExpectPane(s1.Panes[cLayoutPaneVideo], lpsDocked, 300, 200);
    ExpectPane(s1.Panes[cLayoutPaneShare], lpsDocked, 600, 600);
    const TLayoutData s3 = NewLayoutData(loStyle3, 900, 600, 0);
    ExpectPane(s3.Panes[cLayoutPaneVideo], lpsDocked, 900, 200);
    ExpectPane(s3.Panes[cLayoutPaneShare], lpsDocked, 600, 400);
    const TLayoutData web = NewLayoutData(loWebinar, 900, 600, 0);
    EXPECT_EQ(web.Panes[cLayoutPaneFurther].State, lpsHidden);
    ExpectPane(web.Panes[cLayoutPaneChat], lpsDocked, 300, 300);
    const TLayoutData video = NewLayoutData(loVideo, 900, 600, 0);
    ExpectPane(video.Panes[cLayoutPaneVideo], lpsDocked, 900, 600);
    EXPECT_EQ(video.Panes[cLayoutPaneShare].State, lpsHidden);
    const TLayoutData classic = NewLayoutData(loClassic, 900, 600, 50);
    ExpectPane(classic.Panes[cLayoutPaneSideMenu], lpsDocked, 50, 600);
    ExpectPane(classic.Panes[cLayoutPaneVideo], lpsDocked, 0, 0);
}

TEST_F(LayoutRecordTest, TextFormKeysLeaveOutTheFurtherPane) {
    TLayoutData d = NewLayoutData(loStyle1, 900, 600, 90);
    d.Panes[cLayoutPaneFurther] = {lpsFloating, 300, 300, 10, 10, 1};
    d.Panes[cLayoutPaneChat] = {lpsHidden, 1, 1, 0, 0, 0};
    const TvxExtensibleStringGetter r(LayoutDataToBytes(d));
    // In the pane keys the last digit is the pane's index and the tens digit the field: 331x
    // state, 332x width, 333x height, 334x left. So 3324 is the side menu's width, 90 / 900 = 0.1,
    // and 3330 the video's height.
    EXPECT_EQ(r.GetInteger(3300), int32_t(loStyle1));
    // Side menu under index 4, video 0, chat 1, share 3.
    EXPECT_NEAR(r.GetSingle(3324), 0.1, 1e-6);
    EXPECT_NEAR(r.GetSingle(3330), 200.0 / 600, 1e-6);
    EXPECT_EQ(r.GetInteger(3311), int32_t(lpsHidden));
    EXPECT_FALSE(r.GetTypeExist(3321)) << "a hidden pane has no size";
    EXPECT_NEAR(r.GetSingle(3323), 600.0 / 900, 1e-6);
    for (const int32_t key : {3312, 3322, 3332, 3342, 3352, 3362})
        EXPECT_FALSE(r.GetTypeExist(key)) << key;

    TLayoutData back;
    // Having no keys, the further pane comes back docked with zero size, not floating at 300 x 300
    // as it was set.
    ASSERT_TRUE(LayoutDataFromBytes(LayoutDataToBytes(d), 900, 600, back));
    ExpectPane(back.Panes[cLayoutPaneFurther], lpsDocked, 0, 0);
}

TEST_F(LayoutRecordTest, RelativeFormRoundTrips) {
    TLayoutData floatingChat = NewLayoutData(loStyle1, 1000, 700, 0);
    // 960 x 540 is half of each side of monitor 0, so it comes back unchanged as long as that
    // monitor keeps its 1920 x 1080.
    floatingChat.Panes[cLayoutPaneChat] = {lpsFloating, 960, 540, 0, 0, 0};
    TLayoutData style3 = NewLayoutData(loStyle3, 1200, 900, 0);
    style3.Panes[cLayoutPaneVideo].Height = 300;
    style3.Panes[cLayoutPaneChat].Height = 300;
    // W and H are the receiver's site, which may differ from the size the record was made for: a
    // share 600 wide of 900 becomes 1200 of 1800. Each row checks one pane.
    struct TCase {
        const char* Name;
        TLayoutData Sent;
        int32_t W, H;
        size_t Pane;
        TLayoutAreaData Expected;
    } const cases[] = {
        {"share only", NewLayoutData(loShare, 800, 500, 0), 800, 500, cLayoutPaneShare, {lpsDocked, 800, 500}},
        {"share only, hidden video", NewLayoutData(loShare, 800, 500, 0), 800, 500, cLayoutPaneVideo, {lpsHidden}},
        {"share only, hidden chat", NewLayoutData(loShare, 800, 500, 0), 800, 500, cLayoutPaneChat, {lpsHidden}},
        {"docked on a larger site",
         NewLayoutData(loStyle1, 900, 600, 0),
         1800,
         900,
         cLayoutPaneShare,
         {lpsDocked, 1200, 900}},
        // A quarter of the first monitor, read back on the primary one at twice the pixels.
        {"floating chat", floatingChat, 1000, 700, cLayoutPaneChat, {lpsFloating, 960, 540, 0, 0, 0}},
        // 300 of the 600 the video leaves; the receiver's video leaves 400 of 600.
        {"style 3 chat below the video", style3, 800, 600, cLayoutPaneChat, {lpsDocked, 800.0f / 3, 200}},
        {"style 3 video", style3, 800, 600, cLayoutPaneVideo, {lpsDocked, 800, 200}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLayoutData back;
        ASSERT_TRUE(LayoutDataFromBytes(LayoutDataToBytes(c.Sent), c.W, c.H, back));
        EXPECT_EQ(back.Layout, c.Sent.Layout);
        const TLayoutAreaData& e = c.Expected;
        if (e.State == lpsHidden)
            EXPECT_EQ(back.Panes[c.Pane].State, lpsHidden);
        else
            ExpectPane(back.Panes[c.Pane], e.State, e.Width, e.Height, e.Left, e.Top, e.Monitor);
    }

    // The floating chat travels as fractions of its monitor; on a monitor twice as large it is twice the size.
    const TBytes sent = LayoutDataToBytes(floatingChat);
    const TvxExtensibleStringGetter r(sent);
    EXPECT_FLOAT_EQ(r.GetSingle(3321), 0.5f);
    EXPECT_FLOAT_EQ(r.GetSingle(3331), 0.5f);
    EXPECT_FLOAT_EQ(r.GetSingle(3341), 0.0f);
    // The bytes had to be made before this change, since sender and receiver read the same monitor
    // list here. Now 0.5 of 3840 x 2160 gives 1920 x 1080.
    Monitors[0].BoundsRect = Rect(0, 0, 3840, 2160);
    TLayoutData larger;
    ASSERT_TRUE(LayoutDataFromBytes(sent, 1000, 700, larger));
    ExpectPane(larger.Panes[cLayoutPaneChat], lpsFloating, 1920, 1080);
}

TEST_F(LayoutRecordTest, DamagedRecordsAreRefused) {
    const TBytes good = LayoutDataToBytes(NewLayoutData(loStyle2, 900, 600, 0));
    TBytes cut(good.begin(), good.end() - 2);
    TvxExtensibleStringSetter noLayout;
    noLayout.SetInteger(3310, 0);
    TvxExtensibleStringSetter badState;
    // The layout is valid here, so it cannot be the reason for the refusal.
    badState.SetInteger(3300, loStyle1);
    badState.SetInteger(3310, 7);
    TvxExtensibleStringSetter badLayout;
    badLayout.SetInteger(3300, 42);
    for (const TBytes& bytes :
         {cut, noLayout.ToByteArray(), badState.ToByteArray(), badLayout.ToByteArray(), TBytes{}}) {
        TLayoutData d;
        // A marker value: a reader that filled in the width before accepting the bytes would
        // overwrite it.
        d.Width = 17;
        EXPECT_FALSE(LayoutDataFromBytes(bytes, 900, 600, d));
        EXPECT_EQ(d.Width, 17) << "untouched";
    }
}

// World coordinates divide each side of a monitor into 10,000 parts: 2500 * 1920 / 10000 = 480.
TEST_F(LayoutRecordTest, WorldCoordinatesRoundHalvesToEven) {
    // 2,500 on a monitor 1,920 wide is pixel 480 and back.
    EXPECT_EQ(WorldRectToScreen(Rect(2500, 0, 2500, 0), 0).Left, 480);
    EXPECT_EQ(ScreenRectToWorld(Rect(480, 0, 480, 0), 0).Left, 2500);
    // On the second monitor the positions are relative to its top-left.
    EXPECT_EQ(ScreenRectToWorld(Rect(1920 + 960, 540, 1920 + 1920, 1080), 1), Rect(2500, 2500, 5000, 5000));
    EXPECT_EQ(WorldRectToScreen(Rect(2500, 2500, 5000, 5000), 1), Rect(1920 + 960, 540, 1920 + 1920, 1080));
    // Halves: 1/20000 and 3/20000 of a side give 0.5 and 1.5 ten-thousandths; world 1 and 3 of a side of
    // 5,000 give 0.5 and 1.5 pixels.
    Monitors[0].BoundsRect = Rect(0, 0, 20000, 5000);
    // Rounding halves up would give 1 here, and cutting off the fraction would give 1 instead of 2
    // on the next line; the pair rules out both.
    EXPECT_EQ(ScreenRectToWorld(Rect(1, 0, 1, 0), 0).Left, 0);
    EXPECT_EQ(ScreenRectToWorld(Rect(3, 0, 3, 0), 0).Left, 2);
    EXPECT_EQ(WorldRectToScreen(Rect(0, 1, 0, 1), 0).Top, 0);
    EXPECT_EQ(WorldRectToScreen(Rect(0, 3, 0, 3), 0).Top, 2);
}

TEST_F(LayoutRecordTest, MonitorBoundsFallBackToThePrimary) {
    EXPECT_EQ(GetMonitorBounds(0), Rect(0, 0, 1920, 1080));
    // An index past the end falls back to the monitor flagged as primary, here the second, not to
    // the first in the list. A negative index throws instead.
    EXPECT_EQ(GetMonitorBounds(7), Monitors[1].BoundsRect);
    EXPECT_THROW(GetMonitorBounds(-1), EListError);
    // With no monitors there is no primary either, and the answer is an empty rectangle, not an
    // exception.
    Monitors.clear();
    EXPECT_TRUE(GetMonitorBounds(0).IsEmpty());
}
