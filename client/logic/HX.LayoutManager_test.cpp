// The layout manager against a main window that keeps its arrangement, the video presenter over recording
// views and the virtual clock; follow-my-layout between two controllers on the local meeting server.
#include "client/logic/HX.LayoutManager.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"

namespace {

const String cHost = u"cn=ada";
// The views write a user's DN into their journal entries, so the texts such as
// "Video[cn=bob].Dock" below must change together with this one.
const String cGuest = u"cn=bob";

// The main window's arrangement as a window would keep it: the record it was given, the follow box, the
// floating panels and the sizes the test sets.
class TLayoutWindow : public IViewLayout {
  public:
    // Until a record has been set the caller's own record stays as it came in, so a manager that
    // asks before the first layout keeps the values it filled in.
    void GetLayoutData(TLayoutData& lData) override {
        if (FHasData) lData = Data;
    }
    // Besides keeping the record, this makes its layout the current one, as a real window would
    // after rearranging itself. The count lets a test prove that a rejected message loaded
    // nothing.
    void SetLayoutData(const TLayoutData& lData) override {
        Data = lData;
        FHasData = true;
        Current = lData.Layout;
        ++SetLayoutDataCount;
    }
    void SetRibbonExpanded(bool lExpanded) override { RibbonExpanded = lExpanded; }
    bool IsLayoutAvailable() override { return true; }
    // The width doubles as the open state: a menu is open while SideMenu is above 0, and closing
    // it sets 0. The animation flag is ignored.
    void OpenSideMenu(bool, float lWidth) override { SideMenu = lWidth; }
    void CloseSideMenu(bool) override { SideMenu = 0; }
    void FloatVideos(const TRect& lBounds) override {
        VideosFloating = true;
        VideosBounds = lBounds;
    }
    bool IsVideoAreaFloating() override { return VideosFloating; }
    // The last floating bounds stay in VideosBounds after docking, so a test has to look at the
    // flag as well as at the rectangle.
    void DockVideos() override { VideosFloating = false; }
    // The bounds are filled in even while the videos are docked; the return value alone says
    // whether they float.
    bool GetFloatingVideosBounds(TRect& lBounds, int32_t& lMonitor) override {
        lBounds = VideosBounds;
        lMonitor = 0;
        return VideosFloating;
    }
    void GetVideoAreaScreenBounds(TRect& lBounds) override { lBounds = Rect(100, 100, 500, 400); }
    void FloatChats(const TRect& lBounds) override {
        ChatsFloating = true;
        ChatsBounds = lBounds;
    }
    bool IsChatFloating() override { return ChatsFloating; }
    void DockChats() override { ChatsFloating = false; }
    bool GetFloatingChatsBounds(TRect& lBounds, int32_t& lMonitor) override {
        lBounds = ChatsBounds;
        lMonitor = 0;
        return ChatsFloating;
    }
    void GetChatScreenBounds(TRect& lBounds) override { lBounds = Rect(0, 0, 200, 300); }
    void GetDocksiteSize(TSize& lSize) override { lSize = Docksite; }
    void GetShareAreaSize(TSize& lSize) override { lSize = ShareArea; }
    void GetVideoAreaSize(TSize& lSize) override { lSize = VideoArea; }
    float GetSideMenuWidth() override { return SideMenu; }
    TScreenLayout GetCurrentLayout() override { return Current; }
    void SetFollowMyLayoutChecked(bool lChecked) override { Follow = lChecked; }
    bool IsFollowMyLayoutChecked() override { return Follow; }
    void SetMainVideoUser(const String& lUserDN) override { MainVideoUser = lUserDN; }
    void SetVideoPIPSize(int32_t lSize) override { PIPSize = lSize; }
    int32_t GetVideoPIPSize() override { return PIPSize; }
    bool IsFullScreenBarVisible() override { return FullScreen; }
    void SetFullScreen(bool lOn) override { FullScreen = lOn; }
    void ChangedSideMenuActiveType() override { ++SideMenuTypeChanges; }
    bool IsLayoutLocked() override { return false; }
    void ExtraLayoutHook() override {}
    void GetClassicMinSize(TSize& lSize) override { lSize = ClassicMin; }
    void GetVideoSplitterClientMinSize(TSize& lSize) override { lSize = ShareMin; }
    void GetVideoSplitterMinSize(TSize& lSize) override { lSize = VideoMin; }
    bool IsFloatingAreaMinimized(int32_t) override { return false; }
    void SetMainFormBounds(const TRect& lBounds) override { MainForm = lBounds; }
    void GetMainFormBounds(TRect& lBounds, int32_t& lMonitor) override {
        lBounds = MainForm;
        lMonitor = 0;
    }

    TLayoutData Data;
    int SetLayoutDataCount = 0;
    TScreenLayout Current = loStyle1;
    // The expected sizes and fractions in the tests are worked out from this 1000 by 600 dock
    // site. ShareArea and VideoArea do not follow from it or from a loaded record: a test that
    // moves a splitter sets them by hand.
    TSize Docksite{1000, 600}, ShareArea{0, 0}, VideoArea{0, 0};
    TSize ClassicMin{0, 0}, ShareMin{0, 0}, VideoMin{0, 0};
    float SideMenu = 0;
    bool Follow = false, FullScreen = false, RibbonExpanded = false;
    bool VideosFloating = false, ChatsFloating = false;
    TRect VideosBounds{}, ChatsBounds{}, MainForm{};
    String MainVideoUser;
    int32_t PIPSize = 50;
    int SideMenuTypeChanges = 0;

  private:
    bool FHasData = false;
};

// One client's logic: a layout manager and a video logic that know each other, over its own engine.
struct TController {
    // The members below are fully built before this body runs, so it just ties them together:
    // engine events to the layout manager, the manager to its video logic and window, and the
    // video logic to its views.
    explicit TController(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        // The engine's callbacks hold this controller's address, so a controller has to stay where
        // it was built.
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Engine->OnConferenceLayout = [this](TObject*, TScreenLayout l, bool f) { Layout->Receive(l, f); };
        Engine->OnConferenceLayoutData = [this](TObject*, const TBytes& d) { Layout->Receive(d); };
        // The two know each other, but the video logic takes the manager in its constructor and so
        // is made second. The manager gets its pointer here; left unset it would use the process's
        // video logic, which two controllers would then share.
        Layout->Links().VideoLogic = Video.get();
        // Answering the feature questions here keeps the manager from asking the process's
        // singletons for them.
        Layout->Links().VideoFeatureOn = [] { return true; };
        Layout->Links().ChatFeatureOn = [] { return true; };
        Layout->Links().LayoutLoaded = [this] { ++Loaded; };
        Layout->SetViewLayout(&Window);
        Video->Initialize(&Views.Videos, &Views.MyVideo);
    }
    // The video logic holds a plain pointer to the manager, and the manager one to the engine and
    // the window. They are therefore freed in that order, while Engine, Window and Views still
    // exist.
    ~TController() {
        Video.reset();
        Layout.reset();
    }
    TVideos& Videos() { return *Video->GetVideos(); }

    // Members are built in the order they are declared, and the initialisers further down take
    // Engine, Attendees, Conference and Layout. Moving one of these below its user would hand out
    // a pointer to something not yet made.
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false;
    bool Entered = false;
    int Loaded = 0;
    TLayoutWindow Window;
    TFakeViews Views;
    TAttendeeLogic Attendees{Engine.get()};
    TConferenceLogic Conference{Engine.get(), &Attendees};
    std::unique_ptr<TvxLayoutManager> Layout = TvxLayoutManager::CreateInstance(Links(Engine.get()));
    std::unique_ptr<TVideoLogic> Video =
        std::make_unique<TVideoLogic>(TVideoLogicLinks{Engine.get(), &Attendees, &Conference, Layout.get()});
};

// Builds a message as it would come from another client: key 100 holds the type, the low keys hold
// the fields of that type, and key 99, where a test sets it, the sender's ID. Without lFill the
// message has a type and no fields.
TBytes Message(TLayoutMessageType lType, const std::function<void(TvxExtensibleStringSetter&)>& lFill = {}) {
    TvxExtensibleStringSetter w;
    w.SetInteger(100, lType);
    if (lFill) lFill(w);
    return w.ToByteArray();
}

class LayoutManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One monitor of 2000 by 1000 makes the expected rectangles independent of the machine's
        // screens. Setting a source hands back the previous one, which TearDown puts back because
        // the source is shared by the whole process.
        FMonitors = SetLayoutMonitorSource([] { return std::vector<TLayoutMonitor>{{Rect(0, 0, 2000, 1000), true}}; });
        // No server takes part in these tests, so the engine's user list is filled by hand.
        for (const String& dn : {cHost, cGuest})
            C.Engine->GetUsers().Add(dn);
        C.Engine->SetDN(cHost);
    }
    void TearDown() override { SetLayoutMonitorSource(std::move(FMonitors)); }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    // The clock has to be declared before the controller: the manager's timers must come into
    // being on the virtual clock, or Advance would not fire them.
    TVirtualClockScope Clock;
    TController C{cHost};

  private:
    TLayoutMonitorSource FMonitors;
};

} // namespace

TEST(LayoutManagerSingletonTest, ConstructingDirectlyRaisesTheFixedText) {
    try {
        TvxLayoutManager::Create();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  u"Do not create a TvxLayoutManager object manually. Use the global LayoutManager function instead.");
    }
    TvxLayoutManager* m = LayoutManager();
    EXPECT_EQ(m, LayoutManager());
    // The closing of the main window frees the manager. The check afterwards uses HasLayoutManager
    // because LayoutManager would simply make a new one.
    EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
    EXPECT_FALSE(HasLayoutManager());
}

TEST_F(LayoutManagerTest, AreasByLayout) {
    // With the default fractions, styles 1 and 2 give the share 1000 x 0.75 = 750 and the video
    // 1000 - 750 - 5 = 245, the 5 being the splitter. Style 3 divides the height: 600 x 0.75 = 450
    // and 600 - 450 - 5 = 145. Classic gives the video 600 x 0.5 = 300 in height and the minimum
    // width of 10.
    struct TCase {
        TScreenLayout Layout;
        TSize Share, Video;
    } const cases[] = {
        {loStyle1, {750, 600}, {245, 600}},  {loStyle2, {750, 600}, {245, 600}}, {loStyle3, {1000, 450}, {1000, 145}},
        {loWebinar, {0, 0}, {0, 0}},         {loShare, {1000, 600}, {0, 0}},     {loVideo, {0, 0}, {1000, 600}},
        {loClassic, {1000, 600}, {10, 300}},
    };
    // These minimums are small enough not to disturb the fractions, yet not zero. They show that a
    // layout without a share or video area answers 0 by 0 and not the minimum.
    C.Window.ShareMin = {100, 100};
    C.Window.VideoMin = {10, 10};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Layout));
        EXPECT_EQ(C.Layout->CalcShareArea(c.Layout), c.Share);
        EXPECT_EQ(C.Layout->CalcVideoArea(c.Layout), c.Video);
    }
    // Minimum sizes win over the fractions; an open side menu takes its width and a splitter.
    C.Window.ShareMin = {900, 700};
    // A minimum is not cut to the dock site: 900 beats the 750 from the fraction, and 700 stands
    // although the dock site is 600 high.
    EXPECT_EQ(C.Layout->CalcShareArea(loStyle1), (TSize{900, 700}));
    C.Window.ShareMin = {0, 0};
    // The open menu takes 195 + 5 = 200 of the width, which leaves 800. The share gets 800 x 0.75
    // = 600 and the video 800 - 600 - 5 = 195.
    C.Window.SideMenu = 195;
    EXPECT_EQ(C.Layout->CalcShareArea(loStyle1), (TSize{600, 600}));
    EXPECT_EQ(C.Layout->CalcVideoArea(loStyle1), (TSize{195, 600}));
    EXPECT_EQ(C.Layout->CalcSideMenuArea(), (TSize{200, 600}));
}

TEST_F(LayoutManagerTest, RelayoutsCoalesceOnTheTimer) {
    // No time passes in this loop on the virtual clock, so all ten requests fall into one 10 ms
    // interval and must end in a single relayout.
    for (int i = 0; i < 10; ++i)
        C.Layout->UpdateVideos();
    Clock->Advance(TvxLayoutManager::cVideoUpdateIntervalMs);
    EXPECT_EQ(C.Views.Journal.Count(u"Videos.UpdateLayout"), 1);
    // Ten more intervals without a request bring no further relayout: the timer stops after it has
    // fired.
    Clock->Advance(100);
    EXPECT_EQ(C.Views.Journal.Count(u"Videos.UpdateLayout"), 1);
    EXPECT_FALSE(C.Layout->IsVideoUpdatePending());
    // The PIP size of the window reaches the presenter as a fraction.
    EXPECT_FLOAT_EQ(C.Videos().GetPIPRatio(), 0.5f);
}

TEST_F(LayoutManagerTest, LoadingALayoutHandsTheAdjustedRecordToTheWindow) {
    C.Layout->SetLayout(loStyle1);
    EXPECT_EQ(C.Window.SetLayoutDataCount, 1);
    EXPECT_EQ(C.Loaded, 1);
    // This is a reference into the window, so the next SetLayout changes what it shows. The checks
    // on it must stay above that call.
    const TLayoutData& d = C.Window.Data;
    EXPECT_EQ(d.Layout, loStyle1);
    EXPECT_EQ(d.Panes[cLayoutPaneShare].Width, 750);
    EXPECT_EQ(d.Panes[cLayoutPaneVideo].Width, 245);
    // The main window does not lock its layout: the chat pane is hidden, its docked size kept.
    EXPECT_EQ(d.Panes[cLayoutPaneChat].State, lpsHidden);
    EXPECT_EQ(C.Layout->GetLayoutForVideoDocking(), loStyle1);
    C.Layout->SetLayout(loShare);
    EXPECT_EQ(C.Layout->GetLayoutForVideoDocking(), loStyle1) << "share only is not one to dock back to";
}

TEST_F(LayoutManagerTest, ReceivedMessagesApplyTheirChange) {
    // Both users need a video of their own, since the cases below name one or the other as main
    // user or as the tile to float.
    C.Videos().Add(cGuest);
    C.Videos().Add(cHost);
    struct TCase {
        const char* Name;
        TBytes Data;
        std::function<bool()> Applied;
    } const cases[] = {
        {"style with main user",
         Message(lmVideoStyle,
                 [](auto& w) {
                     w.SetInteger(0, vsPIP);
                     w.SetUnicodeString(1, cGuest);
                 }),
         [&] { return C.Videos().GetStyle() == vsPIP && C.Window.MainVideoUser == cGuest; }},
        {"show names", Message(lmVideoShowNames, [](auto& w) { w.SetBoolean(0, false); }),
         [&] { return !C.Videos().GetShowNames(); }},
        {"PIP name", Message(lmVideoPIPName, [](auto& w) { w.SetUnicodeString(0, cHost); }),
         [&] { return C.Videos().GetMainVideoUserDN() == cHost; }},
        {"PIP size", Message(lmVideoPIPSize, [](auto& w) { w.SetInteger(0, 30); }),
         [&] { return C.Window.PIPSize == 30; }},
        {"video panel float",
         Message(lmVideoPanelFloat,
                 [](auto& w) {
                     // Bounds travel as ten-thousandths of the monitor, and as position and size.
                     // On 2000 by 1000, 2500 gives left 500, top 250, width 500 and height 250,
                     // hence the rectangle (500, 250, 1000, 500).
                     for (int32_t k : {1, 2, 3, 4})
                         w.SetInteger(k, 2500);
                     w.SetInteger(5, 0);
                 }),
         [&] { return C.Window.VideosFloating && C.Window.VideosBounds == Rect(500, 250, 1000, 500); }},
        {"video panel dock", Message(lmVideoPanelDock), [&] { return !C.Window.VideosFloating; }},
        {"tab groups", Message(lmShowTabGroups, [](auto& w) { w.SetBoolean(0, true); }),
         [&] { return C.Window.RibbonExpanded; }},
        {"aspect ratio", Message(lmVideoAspectRatio, [](auto& w) { w.SetInteger(0, va16x9Cropped); }),
         [&] { return C.Videos().GetAspectRatio() == va16x9Cropped; }},
        {"side menu page", Message(lmSideMenuActiveType, [](auto& w) { w.SetInteger(0, 2); }),
         [&] { return C.Layout->GetSideMenuActiveType() == 2 && C.Window.SideMenuTypeChanges == 1; }},
        {"tile float",
         Message(lmVideoFloat,
                 [](auto& w) {
                     w.SetUnicodeString(0, cGuest);
                     // The same scale as for the panel: 1000 gives left 200 and top 100 with a
                     // size of 200 by 100, so the right and bottom edges land on 400 and 200.
                     for (int32_t k : {1, 2, 3, 4})
                         w.SetInteger(k, 1000);
                     w.SetInteger(5, 0);
                 }),
         [&] { return C.Views.Journal.Has(u"Video[cn=bob].Float(true, (200,100,400,200))"); }},
    };
    // The cases share one controller and run in table order. The dock case depends on this: the
    // panel must have been floated by the case before it, or its check would hold without any
    // message.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        C.Layout->Receive(c.Data);
        EXPECT_TRUE(c.Applied());
    }
    // Checked once after the whole table, so it says that at least one of the messages set the
    // mark, not which.
    EXPECT_TRUE(C.Layout->GetLayoutReceived());
}

TEST_F(LayoutManagerTest, DamagedOwnAndUnknownMessagesChangeNothing) {
    const TBytes style = Message(lmVideoStyle, [](auto& w) {
        w.SetInteger(0, vsTabs);
        w.SetUnicodeString(1, cGuest);
    });
    // A message that carries the manager's own ID in key 99 is its own, come back from the
    // meeting. It must be dropped, or a leader would apply its own changes a second time. The
    // bounds are filled in so that the sender is what stops it.
    const TBytes own = Message(lmVideoPanelFloat, [&](auto& w) {
        w.SetUnicodeString(99, C.Layout->GetSelfID());
        for (int32_t k : {1, 2, 3, 4, 5})
            w.SetInteger(k, 1);
    });
    // The record itself is valid, so the own docking message is turned down for its sender and not
    // for its content.
    TLayoutData record = NewLayoutData(loVideo, 800, 600, 0);
    const TBytes ownDocking = Message(lmDocking, [&](auto& w) {
        w.SetByteArray(0, LayoutDataToBytes(record));
        w.SetUnicodeString(99, C.Layout->GetSelfID());
    });
    // Three bytes do not make up a layout record, so the docking message must be dropped before
    // the window is touched.
    const TBytes badRecord = Message(lmDocking, [&](auto& w) { w.SetByteArray(0, TBytes{1, 2, 3}); });
    const TBytes noKey = Message(lmVideoAspectRatio);
    const TBytes outOfRange = Message(lmVideoStyle, [](auto& w) { w.SetInteger(0, 6); });
    // The last known type is 19. The message carries a value that would be a valid video style,
    // which shows that an unknown type is not taken for another one.
    const TBytes unknown = Message(TLayoutMessageType(20), [](auto& w) { w.SetInteger(0, vsTabs); });
    // Three bytes short, the style message must be dropped as a whole: the style stays at best fit
    // although that field was written near the front.
    const TBytes cut(style.begin(), style.end() - 3);
    for (const TBytes& m : {cut, own, ownDocking, badRecord, noKey, outOfRange, unknown})
        C.Layout->Receive(m);
    EXPECT_EQ(C.Videos().GetStyle(), vsBestFit);
    EXPECT_FALSE(C.Window.VideosFloating);
    EXPECT_EQ(C.Window.SetLayoutDataCount, 0);
    EXPECT_EQ(C.Videos().GetAspectRatio(), vaOriginal);

    // Received while receiving is switched off: nothing either.
    C.Layout->SetReceiveEnabled(false);
    // The same message hides the names in the test above, so the switched-off receiving is what
    // holds it back here.
    C.Layout->Receive(Message(lmVideoShowNames, [](auto& w) { w.SetBoolean(0, false); }));
    EXPECT_TRUE(C.Videos().GetShowNames());
}

TEST_F(LayoutManagerTest, AReceivedRecordIsAppliedWithoutLeading) {
    C.Window.Follow = true;
    // It starts as true so that the check below also fails when LayoutLoaded is never called.
    bool followingWhileApplied = true;
    C.Layout->Links().LayoutLoaded = [&] { followingWhileApplied = C.Layout->Following(); };
    // The record describes a dock site of twice this window's size. Loading it has to rescale the
    // panes to 1000 by 600 instead of taking the sender's pixels.
    TLayoutData sent = NewLayoutData(loStyle3, 2000, 1200, 0);
    C.Layout->Receive(Message(lmDocking, [&](auto& w) { w.SetByteArray(0, LayoutDataToBytes(sent)); }));
    ASSERT_EQ(C.Window.SetLayoutDataCount, 1);
    EXPECT_EQ(C.Window.Data.Layout, loStyle3);
    EXPECT_EQ(C.Window.Data.Panes[cLayoutPaneShare].Width, 667) << "two thirds of this window's 1000";
    EXPECT_FALSE(followingWhileApplied) << "a change being applied is not led on";
    EXPECT_TRUE(C.Layout->Following());
}

TEST_F(LayoutManagerTest, StoredShareMessagesReplayWhenTheDownloadEnds) {
    std::vector<String> zooms, scrolls;
    bool shareThere = false;
    TLayoutShareHooks& s = C.Layout->Links().Shares;
    // Answering false tells the manager that the share is not there yet. What happens next depends
    // on the message type: a scroll is kept under the share's DN until ApplyPendingChanges, a zoom
    // is not kept.
    s.SetZoom = [&](const String& dn, int32_t z) {
        if (!shareThere) return false;
        zooms.push_back(dn + u":" + IntToStr(z));
        return true;
    };
    s.SetScroll = [&](const String& dn, const String&, double h, double v) {
        if (!shareThere) return false;
        scrolls.push_back(dn + u":" + FloatToStr(h) + u"," + FloatToStr(v));
        return true;
    };
    C.Layout->Receive(Message(lmZoom, [](auto& w) {
        w.SetUnicodeString(0, u"S1");
        w.SetInteger(1, 150);
    }));
    C.Layout->Receive(Message(lmScroll, [](auto& w) {
        w.SetUnicodeString(0, u"S1");
        // Key 2 is the horizontal and key 3 the vertical position. The two values differ so that a
        // swap would show in the expected "0.25,0.5".
        w.SetReal(2, 0.25);
        w.SetReal(3, 0.5);
    }));
    EXPECT_TRUE(zooms.empty());
    shareThere = true;
    // The replay goes through the same hooks as a fresh message, so the share has to answer true
    // by now.
    C.Layout->ApplyPendingChanges(u"S1");
    EXPECT_TRUE(zooms.empty()) << "a zoom for a share that was not there is lost";
    EXPECT_EQ(scrolls, (std::vector<String>{u"S1:0.25,0.5"}));
    C.Layout->ApplyPendingChanges(u"S1");
    EXPECT_EQ(scrolls.size(), 1u) << "the list is dropped once replayed";
}

TEST_F(LayoutManagerTest, TheShownVideoReportRunsEveryTenSeconds) {
    std::vector<std::vector<TSmartVideoDisplayDimensions>> reports;
    C.Layout->Links().ReportVideoDimensions = [&](const String& lDN,
                                                  const std::vector<TSmartVideoDisplayDimensions>& v) {
        EXPECT_EQ(lDN, cHost);
        reports.push_back(v);
    };
    C.Videos().Add(cGuest);
    C.Videos().SetDisplayBounds(cGuest, Rect(0, 0, 320, 240));
    // The interval counts from the making of the manager in the fixture, and the virtual clock has
    // stood still since. At 9999 ms nothing may have been sent; the next millisecond completes the
    // 10000.
    Clock->Advance(TvxLayoutManager::cVideoDimensionsIntervalMs - 1);
    EXPECT_TRUE(reports.empty());
    Clock->Advance(1);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), 1u);
    EXPECT_EQ(reports[0][0].DisplayBounds, Rect(0, 0, 320, 240));
}

TEST_F(LayoutManagerTest, TileDockEventsAndForegroundByIndex) {
    std::vector<String> docked;
    // The handler has a name because the same object is needed again to unregister it. The
    // dispatcher belongs to the whole process and would otherwise keep calling into this test's
    // local list.
    const TDispatchedEvent handler = [&](TObject*, const String& dn) { docked.push_back(dn); };
    EventDispatcher()->RegisterEvent(cEventVideoDockChanged, handler);
    // The follow box is off and no video has been added yet, and the dock event is still raised.
    C.Layout->SetVideoDock(cGuest);
    EventDispatcher()->UnRegisterEvent(cEventVideoDockChanged, handler);
    EXPECT_EQ(docked, std::vector<String>{cGuest}) << "also when not leading";

    C.Videos().Add(cGuest);
    C.Videos().Add(cHost);
    // Index 1 is valid with two videos, so the style, still best fit, is the reason nothing
    // happens. The clock is not advanced in this test, so a relayout asked for would show as
    // pending.
    C.Layout->SetVideoForeground(1);
    EXPECT_FALSE(C.Layout->IsVideoUpdatePending()) << "outside tabs";
    C.Videos().SetStyle(vsTabs);
    // Two videos have the indexes 0 and 1, so 2 is the first one past the end.
    C.Layout->SetVideoForeground(2);
    EXPECT_FALSE(C.Layout->IsVideoUpdatePending()) << "out of range";
    C.Layout->SetVideoForeground(1);
    EXPECT_TRUE(C.Layout->IsVideoUpdatePending());
}

// A moved splitter keeps the division the layout divides by, as a share of the dock site (the side menu
// and its splitter taken off the width first).
TEST_F(LayoutManagerTest, AMovedSplitterKeepsTheLayoutsDivision) {
    // Style 2 with the menu at 195: the menu and its splitter take 200, which is 0.2 of 1000, and
    // the share's 400 is 0.5 of the remaining 800. Classic with 295 gives (295 + 5) / 1000 = 0.3
    // for the menu and 150 / 600 = 0.25 for the video. Fractions a layout does not divide by keep
    // their defaults, and a closed menu keeps its 0.2 rather than falling to 0.
    const struct {
        TScreenLayout Layout;
        float SideMenu;
        TSize Share, Video;
        float Width, Height, VideoHeight, SideMenuWidth;
    } cases[] = {
        {loStyle1, 0, {600, 600}, {395, 600}, 0.6f, 0.75f, 0.5f, 0.2f},
        {loStyle2, 195, {400, 600}, {395, 600}, 0.5f, 0.75f, 0.5f, 0.2f},
        {loStyle3, 0, {1000, 300}, {1000, 295}, 0.75f, 0.5f, 0.5f, 0.2f},
        {loClassic, 295, {0, 0}, {1000, 150}, 0.75f, 0.75f, 0.25f, 0.3f},
        {loVideo, 0, {0, 0}, {1000, 600}, 0.75f, 0.75f, 0.5f, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Layout));
        // A new controller for each case starts from the default fractions, so a value left by an
        // earlier case cannot pass for an untouched one.
        TController fresh{cHost};
        // Just the window is told the layout. SplitterMoved has to ask the window which division
        // applies, since the manager itself has loaded none.
        fresh.Window.Current = c.Layout;
        fresh.Window.SideMenu = c.SideMenu;
        fresh.Window.ShareArea = c.Share;
        fresh.Window.VideoArea = c.Video;
        fresh.Layout->SplitterMoved();
        EXPECT_FLOAT_EQ(fresh.Layout->GetRelativeShareWidth(), c.Width);
        EXPECT_FLOAT_EQ(fresh.Layout->GetRelativeShareHeight(), c.Height);
        EXPECT_FLOAT_EQ(fresh.Layout->GetRelativeVideoHeight(), c.VideoHeight);
        EXPECT_FLOAT_EQ(fresh.Layout->GetRelativeSideMenuWidth(), c.SideMenuWidth);
    }
}

// The user's own arrangement, stored in the account's settings, comes back with the first layout of the
// next meeting while the local layout is in use: the layout, the divisions, the side menu, the video
// area's presentation, full screen and the window's place. A later layout of the meeting is the meeting's.
TEST_F(LayoutManagerTest, TheLocalLayoutIsStoredAndComesBackWithTheNextMeeting) {
    THXSettingsDao& dao = GetSettingsDao();
    // The settings outlive a controller: they are the one thing the controllers in this test hand
    // on to each other. They are read from the fixture's temporary data folder.
    dao.SetUseLocalLayout(true);
    dao.SetGuidanceVerification(true);
    C.Layout->SetLayout(loStyle3);
    // The menu gives (195 + 5) / 1000 = 0.2, and the share in style 3 gives 300 / 600 = 0.5. These
    // fractions are what the next meeting has to turn back into sizes.
    C.Window.SideMenu = 195;
    C.Window.ShareArea = {1000, 300};
    C.Layout->SplitterMoved();
    C.Videos().SetStyle(vsTabs);
    C.Videos().SetAspectRatio(va16x9Cropped);
    C.Videos().SetPIPRatio(0.3f);
    C.Window.FullScreen = true;
    C.Window.MainForm = Rect(100, 50, 900, 650);
    C.Layout->StoreLocalLayout();

    TController next{cHost};
    // The meeting asks for style 1 without full screen, and the stored style 3 with full screen
    // wins. That the menu ends at 195 proves it was opened, since this window started with it
    // closed.
    next.Layout->Receive(loStyle1, false);
    EXPECT_EQ(next.Layout->GetLayout(), loStyle3);
    EXPECT_EQ(next.Window.Current, loStyle3);
    EXPECT_FLOAT_EQ(next.Layout->GetRelativeShareHeight(), 0.5f);
    EXPECT_FLOAT_EQ(next.Layout->GetRelativeSideMenuWidth(), 0.2f);
    EXPECT_FLOAT_EQ(next.Window.SideMenu, 195) << "the side menu open at its width";
    EXPECT_EQ(next.Videos().GetStyle(), vsTabs);
    EXPECT_EQ(next.Videos().GetAspectRatio(), va16x9Cropped);
    EXPECT_FLOAT_EQ(next.Videos().GetPIPRatio(), 0.3f);
    EXPECT_TRUE(next.Window.FullScreen);
    EXPECT_EQ(next.Window.MainForm, Rect(100, 50, 900, 650));
    // The local layout is still switched on here. It stands in for the first layout of a meeting
    // only, so this second one is taken as sent.
    next.Layout->Receive(loStyle2, false);
    EXPECT_EQ(next.Layout->GetLayout(), loStyle2);

    // Not in use: the meeting's layout.
    dao.SetUseLocalLayout(false);
    // The stored arrangement is still in the settings. A fresh controller is needed because the
    // stored layout is considered on a meeting's first layout.
    TController other{cHost};
    other.Layout->Receive(loStyle1, false);
    EXPECT_EQ(other.Layout->GetLayout(), loStyle1);
    EXPECT_EQ(other.Videos().GetStyle(), vsBestFit);
    EXPECT_FALSE(other.Window.FullScreen);
}

// ---------------------------------------------------------------- between two controllers

namespace {

class FollowMyLayoutTest : public vxtest::MeetingFixture<TController> {
  protected:
    FollowMyLayoutTest() : MeetingFixture(u"cn=layout,o=example") {}
    void SetUp() override {
        MeetingFixture::SetUp();
        // The source serves both controllers, as it belongs to the process. It is put back after
        // the base class has taken the meeting down.
        FMonitors = SetLayoutMonitorSource([] { return std::vector<TLayoutMonitor>{{Rect(0, 0, 1920, 1080), true}}; });
    }
    void TearDown() override {
        MeetingFixture::TearDown();
        SetLayoutMonitorSource(std::move(FMonitors));
    }
    // Answers -1 when the user has no open data connection, which is why callers check for an ID
    // above 0 before counting commands. Closed connections are passed over so that the ID belongs
    // to the live one.
    int DataConnection(const String& lDN) {
        for (const auto& c : Server.Connections())
            if (c.DN == lDN && c.SessionType == tcpData && !c.Closed) return c.Id;
        return -1;
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};

  private:
    TLayoutMonitorSource FMonitors;
};

} // namespace

TEST_F(FollowMyLayoutTest, TheParticipantFollowsTheLeadingHost) {
    TController& host = Join(cHost);
    TController& guest = Join(cGuest);
    // A size other than the host's 1000 by 600, so the guest has to fit the host's record to its
    // own window.
    guest.Window.Docksite = {800, 500};
    host.Window.Follow = true;

    host.Layout->SetLayout(loStyle3);
    // The change travels through the server, so it is waited for. Both the manager's layout and
    // the window's must have changed, as one could be set without the other.
    EXPECT_TRUE(WaitFor([&] { return guest.Layout->GetLayout() == loStyle3 && guest.Window.Current == loStyle3; }));
    EXPECT_TRUE(WaitFor([&] { return guest.Layout->GetLayoutReceived(); }));

    host.Layout->SetVideoShowNames(false);
    host.Layout->SetVideoAspectRatio(va16x9Letterbox);
    EXPECT_TRUE(WaitFor([&] { return !guest.Videos().GetShowNames(); }));
    EXPECT_TRUE(WaitFor([&] { return guest.Videos().GetAspectRatio() == va16x9Letterbox; }));

    // The active share's zoom and rotation travel with it.
    host.Layout->Links().Shares.ActiveShare = [](TLayoutShareState& s) {
        s.DN = u"S1";
        s.Zoom = 150;
        s.Page = 2;
        s.Rotation = 90;
        return true;
    };
    std::vector<String> applied;
    guest.Layout->Links().Shares.SetZoom = [&](const String& dn, int32_t z) {
        applied.push_back(dn + u" zoom " + IntToStr(z));
        return true;
    };
    guest.Layout->Links().Shares.Rotate = [&](const String& dn, int32_t r, int32_t page) {
        applied.push_back(dn + u" rotate " + IntToStr(r) + u" page " + IntToStr(page));
        return true;
    };
    host.Layout->SetZoom();
    host.Layout->SetRotate();
    EXPECT_TRUE(WaitFor([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied, (std::vector<String>{u"S1 zoom 150", u"S1 rotate 90 page 2"}));

    // The guest does not lead: its own change stays its own, and what it applied it did not send back.
    guest.Layout->SetVideoShowNames(true);
    guest.Layout->SetLayout(loVideo);
    EXPECT_TRUE(guest.Videos().GetShowNames());
    const int guestId = DataConnection(cGuest);
    ASSERT_GT(guestId, 0);
    guest.Engine->RaiseHand(); // the server has seen all the guest sent before this
    EXPECT_TRUE(WaitFor([&] { return Server.Received(guestId, 2900) == 1; }));
    // Messages of one connection arrive in order, so with the raised hand counted these zeros are
    // final. They cover the guest's own two changes and whatever it applied from the host.
    EXPECT_EQ(Server.Received(guestId, 1407), 0);
    EXPECT_EQ(Server.Received(guestId, 1406), 0);
    EXPECT_FALSE(host.Videos().GetShowNames());
    EXPECT_EQ(host.Layout->GetLayout(), loStyle3);

    // A tile's layout is sent even when not leading.
    host.Window.Follow = false;
    // Both sides need the guest's video: the host to have a tile whose layout it can send, the
    // guest to have one to dock.
    host.Videos().Add(cGuest);
    guest.Videos().Add(cGuest);
    TFakeViewVideo* tile = guest.Views.Find<TFakeViewVideo>(u"Video[cn=bob]");
    ASSERT_TRUE(tile);
    host.Videos().SendLayout();
    EXPECT_TRUE(WaitFor([&] { return guest.Views.Journal.Count(u"Video[cn=bob].Dock") == 1; }));
}

// Without a report link of its own, the ten-second report goes to the engine: the server hears where the host
// shows the guest's video and asks the guest's camera for that height.
TEST_F(FollowMyLayoutTest, TheShownVideoReportReachesTheServerWhichAsksTheCameraForItsHeight) {
    TVirtualClockScope clock; // for the timers of the managers made below
    TController& host = Join(cHost);
    Join(cGuest);
    host.Videos().Add(cGuest);
    // The offset of 10 keeps the height apart from the bottom edge: 250 - 10 = 240 is what the
    // camera must be asked for.
    host.Videos().SetDisplayBounds(cGuest, Rect(10, 10, 330, 250));
    const int hostId = DataConnection(cHost), guestId = DataConnection(cGuest);
    ASSERT_GT(hostId, 0);
    ASSERT_GT(guestId, 0);
    clock->Advance(TvxLayoutManager::cVideoDimensionsIntervalMs);
    // Looks through the server's log for the first 2801 it sent to the guest and reads the height
    // from key 1308. While there is none it answers 0, so the wait below simply goes on.
    const auto askedHeight = [&] {
        for (const auto& l : Server.Log(guestId))
            if (!l.Incoming && l.Command == 2801) return TvxExtensibleStringGetter(l.Data).GetInteger(1308);
        return 0;
    };
    EXPECT_TRUE(WaitFor([&] { return askedHeight() == 240; })) << askedHeight();
    // One interval gives one report. The virtual clock stands still during the wait, so no second
    // report can slip in.
    EXPECT_EQ(Server.Received(hostId, 2800), 1);
}
