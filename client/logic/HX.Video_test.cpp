// The video presenter over recording views, and the eased values on the virtual clock.
#include "client/logic/HX.Video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "client/logic/HX.Animation.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "platform/rtl/Threads.h"

namespace {

const String cAda = u"cn=ada";
const String cBob = u"cn=bob";
const String cCy = u"cn=cy";
// A ceiling, not a delay: the wait is given a condition that can end it sooner.
constexpr uint32_t cWaitMs = 20000;

// What the presenter tells the layout manager.
class TLayoutLinkLog : public IVideoLayoutLink {
  public:
    void UpdateVideos() override { Calls.push_back(u"UpdateVideos"); }
    void SetAllowFollowing(bool lAllow) override { Calls.push_back(lAllow ? u"Allow" : u"Disallow"); }
    void SetVideoFloat(const String& lUserDN, IViewVideo*) override { Calls.push_back(u"Float " + lUserDN); }
    void SetVideoDock(const String& lUserDN) override { Calls.push_back(u"Dock " + lUserDN); }
    void SetVideoLayout(const String& lUserDN, IViewVideo*, bool lFloating) override {
        Calls.push_back(u"Layout " + lUserDN + (lFloating ? u" floating" : u" docked"));
    }
    // One list for all methods, so a test can compare the order of calls across them. The view
    // pointers are not recorded.
    std::vector<String> Calls;
};

class VideosTest : public ::testing::Test {
  protected:
    // Views and Link stand before Videos so that they are destroyed after it: the presenter's
    // destructor still releases its views.
    TFakeViews Views;
    TLayoutLinkLog Link;
    TVideos Videos{&Views.Videos, [this] { return &Link; }, [](const String& dn) { return u"CN of " + dn; },
                   [] { return cAda; }};
};

} // namespace

// The second Add is turned down before a view is made, hence one CreateVideoView. The last two
// checks cover the empty list, where nothing is docked and nothing floats, so both answers are
// true.
TEST_F(VideosTest, OneTilePerUser) {
    EXPECT_TRUE(Videos.Add(cAda));
    EXPECT_FALSE(Videos.Add(cAda));
    EXPECT_EQ(Views.Journal.Count(u"Videos.CreateVideoView"), 1);
    EXPECT_TRUE(Views.Journal.Has(u"Video[cn=ada].SetUserCN(CN of cn=ada)"));
    EXPECT_FALSE(Videos.Delete(cBob));
    EXPECT_TRUE(Videos.Delete(cAda));
    EXPECT_TRUE(Views.Journal.Has(u"Video[cn=ada].ReleaseView()"));
    EXPECT_EQ(Videos.Count(), 0);
    EXPECT_TRUE(Videos.IsNoVideoDocked());
    EXPECT_TRUE(Videos.IsNoVideoFloated());
}

TEST_F(VideosTest, PaintsCoalescePerUser) {
    Videos.Add(cAda);
    Videos.Add(cBob);
    for (int i = 0; i < 10; ++i)
        Videos.Paint(cAda);
    Videos.Paint(cBob);
    Videos.Delete(cBob); // gone before the tick: not painted
    Videos.Add(cCy);
    // Cy's request is queued last and is the one waited for; the counts for the other two users
    // are read after it has been painted.
    Videos.Paint(cCy);
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Video[cn=cy].PaintView") == 1; }, cWaitMs));
    EXPECT_EQ(Views.Journal.Count(u"Video[cn=ada].PaintView"), 1);
    EXPECT_EQ(Views.Journal.Count(u"Video[cn=bob].PaintView"), 0);
}

TEST_F(VideosTest, HiddenTabsAreReportedSmall) {
    for (const String& dn : {cAda, cBob, cCy}) {
        Videos.Add(dn);
        Videos.SetDisplayBounds(dn, Rect(10, 20, 330, 260));
    }
    // Must follow the loop, since a user without a tile is refused as main user.
    Videos.SetMainVideoUserDN(cBob);
    // The first pass asks for the default style, so SetStyle changes nothing and all three tiles
    // must come back in full size.
    for (const TVideoStyle style : {vsBestFit, vsTabs}) {
        Videos.SetStyle(style);
        const std::vector<TSmartVideoDisplayDimensions> all = Videos.GetAllVideos();
        ASSERT_EQ(all.size(), 3u);
        for (const auto& v : all) {
            const bool small = style == vsTabs && v.UserDN != cBob;
            // The small rectangle keeps the corner (10,20) and adds 10 to both: 10 + 10 = 20 and
            // 20 + 10 = 30.
            EXPECT_EQ(v.DisplayBounds, small ? Rect(10, 20, 20, 30) : Rect(10, 20, 330, 260));
        }
    }
}

// Of the two SetStyle calls the first repeats the default, so one event is due. Of the three main
// user calls the first finds no tile and the last repeats the value, which again leaves one.
TEST_F(VideosTest, SettersTellOnlyChanges) {
    int styles = 0, mains = 0;
    const TDispatchedEvent onStyle = [&](TObject*, const String&) { ++styles; };
    const TDispatchedEvent onMain = [&](TObject*, const String&) { ++mains; };
    EventDispatcher()->RegisterEvent(cEventVideoStyleChanged, onStyle);
    EventDispatcher()->RegisterEvent(cEventMainVideoUserChanged, onMain);
    Videos.SetStyle(vsBestFit);
    Videos.SetMainVideoUserDN(cAda); // no tile
    Videos.Add(cAda);
    Videos.SetStyle(vsPIP);
    Videos.SetMainVideoUserDN(cAda);
    Videos.SetMainVideoUserDN(cAda);
    // The handlers capture local counters by reference, so they must be unregistered before the
    // test returns.
    EventDispatcher()->UnRegisterEvent(cEventVideoStyleChanged, onStyle);
    EventDispatcher()->UnRegisterEvent(cEventMainVideoUserChanged, onMain);
    EXPECT_EQ(styles, 1);
    EXPECT_EQ(mains, 1);
    EXPECT_TRUE(Views.Journal.Has(u"Videos.UpdateVideoStyle(0, 3)"));
    // The main user stays when its tile goes.
    Videos.Delete(cAda);
    EXPECT_EQ(Videos.GetMainVideoUserDN(), cAda);
}

TEST_F(VideosTest, DockingFloatingAndFollowing) {
    Videos.Add(cAda);
    // The size comes from these bounds, 320 x 240, and the corner from the screen position, which
    // gives the (100,200,420,440) expected below.
    Views.Journal.AnswerAlways(u"Video[cn=ada].GetBounds", Rect(5, 5, 325, 245));
    Views.Journal.AnswerAlways(u"Video[cn=ada].GetScreenPosition", TPoint{100, 200});
    Videos.Float(cAda);
    EXPECT_TRUE(Views.Journal.Has(u"Video[cn=ada].Float(true, (100,200,420,440))"));
    // The float message must come after following is allowed again, and the layout update while it
    // is still off.
    EXPECT_EQ(Link.Calls, (std::vector<String>{u"Disallow", u"UpdateVideos", u"Allow", u"Float cn=ada"}));

    // An excluded tile keeps floating unless the dock is forced.
    Views.Journal.AnswerAlways(u"Video[cn=ada].IsFloating", true);
    Videos.SetExcludeFollowLayout(cAda, true);
    EXPECT_TRUE(Videos.IsExcludeFollowLayout(cAda));
    Videos.Dock(cAda, false);
    EXPECT_EQ(Views.Journal.Count(u"Video[cn=ada].Dock"), 0);
    Videos.Dock(cAda, true);
    EXPECT_EQ(Views.Journal.Count(u"Video[cn=ada].Dock"), 1);
    Link.Calls.clear();
    // The tile is still excluded, yet SwitchFloat docks it, because it does not ask that flag.
    Videos.SwitchFloat(cAda);
    Videos.SendLayout();
    // IsFloating keeps answering true as set above, whatever was docked, so SendLayout still
    // reports the tile as floating.
    EXPECT_EQ(Link.Calls, (std::vector<String>{u"UpdateVideos", u"Dock cn=ada", u"Layout cn=ada floating"}));
    EXPECT_TRUE(Videos.IsFloated(cAda));
    EXPECT_TRUE(Videos.IsNoVideoDocked());
}

// Runs from 10 to 20 over 2 seconds and samples at the start, the middle and the end. At the
// middle the squared curve gives 10 + 10 * 0.5 * 0.5 = 12.5, the linear one 15 and the
// semi-harmonic one about 17.07.
TEST(InterpolatorTest, CurvesOnTheVirtualClock) {
    TVirtualClockScope clock;
    struct TCase {
        TInterpolationType Type;
        double AtHalf;
    } const cases[] = {
        {itLinear, 15},
        {itSquared, 12.5},
        {itHarmonic, 15},
        {itHarmonic2, 15},
        {itSemiHarmonic, 10 + 10 * std::cos(std::numbers::pi / 4)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TInterpolator i;
        i.Initialize(10, 20, 2, c.Type);
        i.Start();
        // No virtual time has passed since Start, so the start value is due for all the curves.
        EXPECT_DOUBLE_EQ(i.Update(), 10);
        clock->Advance(1000);
        EXPECT_NEAR(i.Update(), c.AtHalf, 1e-9);
        EXPECT_FALSE(i.FFinished);
        clock->Advance(1000);
        // Compared without the tolerance used at the middle: the end must not be off by a rounding
        // error.
        EXPECT_EQ(i.Update(), 20) << "exactly the final value";
        EXPECT_TRUE(i.FFinished);
    }
}
