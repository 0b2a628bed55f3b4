// Share requests of the engine: what reaches the live shares (with the meeting's caps), what reaches the
// meeting through the local server, the layered-window option around annotation, and sharing the default
// browser's and a document program's windows under Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxShareTestFakes.h"
#include "conference/vxShares.h"
#include "platform/screen/Windows.h"
#include "platform/screen/testsupport/XTestWindows.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// Limit, in milliseconds, handed to the meeting fixture and to each RunUntil below, so 20 seconds.
// It bounds a condition that never comes true.
constexpr uint32_t cWaitMs = 20000;

// The live shares as a journal of what the engine asked of them, with values to answer.
class TRecordingLiveShares : public vxtest::TNullLiveShares {
  public:
    // The arguments are recorded before the answer is given, so a request refused through
    // AddResult = false still leaves an entry in Added. Tests that count or index entries must
    // include the refused ones.
    bool Add(const String& lDN, const String& lCN, TShareType lShareType, uintptr_t lWindow, const String& lProcessName,
             int32_t lMonitorNum, TFocusWindowState lFocusWindowState, bool lShowErrors, bool lAllowRemote) override {
        Added.push_back(
            {lDN, lCN, lShareType, lWindow, lProcessName, lMonitorNum, lFocusWindowState, lShowErrors, lAllowRemote});
        return AddResult;
    }
    using IvxLiveShares::Exists;
    // Overriding one overload hides the others by name, which is why the using declaration above
    // is needed. The check for zero matters because Captured starts at 0: without it, asking for
    // window 0 would report a captured share.
    bool Exists(uintptr_t lWindow) override { return lWindow != 0 && lWindow == Captured; }
    void DetachFocusWindowsForProcess(const String& lProcessName) override { Log(u"detach " + lProcessName); }
    void RestoreFocusWindows() override { Log(u"restore"); }
    // The reason is logged as its number, so a test compares text: a stop by target disappearance
    // for "wb-small" reads "close wb-small 1".
    void Close(const String& lDN, TLiveShareStopReason lReason) override {
        Log(u"close " + lDN + u" " + IntToStr(int32_t(lReason)));
    }
    // Only the DN "live" is known here. The fallbacks, -1 and shDocument, equal what the engine is
    // expected to answer with no live shares attached, so a test of the detached case must ask for
    // "live", where this fake would have said 2 and shRegion.
    int32_t GetMonitorNum(const String& lDN) override { return lDN == u"live" ? 2 : -1; }
    TShareType GetType(const String& lDN) override { return lDN == u"live" ? shRegion : shDocument; }
    int32_t GetActiveCount() override { return 3; }
    // The three rates go into the same journal as the other requests, so comparing the whole
    // vector checks their values and also their order: encode, cursor, marquee.
    void SetEncodeFrameRate(int32_t f) override { Log(u"encode " + IntToStr(f)); }
    void SetCursorFrameRate(int32_t f) override { Log(u"cursor " + IntToStr(f)); }
    void SetMarqueeFrameRate(int32_t f) override { Log(u"marquee " + IntToStr(f)); }
    // Quality and the capture options are plain values and write nothing to the journal. A test
    // that expects an empty journal therefore proves nothing about them and has to check the
    // fields themselves.
    int32_t GetQuality() override { return Quality; }
    void SetQuality(int32_t q) override { Quality = q; }
    bool GetCaptureLayeredWindows() override { return Layered; }
    void SetCaptureLayeredWindows(bool v) override { Layered = v; }
    void PutPresentationVideoFrame(const String& lDN, const TVideoFrameParams& p) override {
        Log(u"frame " + lDN + u" " + IntToStr(p.Plane1Width) + u"x" + IntToStr(p.Plane1Height));
    }
    bool GetCaptureDisableWallpaper() override { return Wallpaper; }
    void SetCaptureDisableWallpaper(bool v) override { Wallpaper = v; }
    bool GetCaptureDisableAero() override { return Aero; }
    void SetCaptureDisableAero(bool v) override { Aero = v; }

    void Log(const String& lText) { Journal.push_back(lText); }
    // Add fills this aggregate from a brace list by position, so the field order here must follow
    // the order of that list.
    struct TAdded {
        String DN, CN;
        TShareType Type;
        uintptr_t Window;
        String ProcessName;
        int32_t MonitorNum;
        TFocusWindowState FocusWindowState;
        bool ShowErrors, AllowRemote;
    };
    std::vector<TAdded> Added;
    bool AddResult = true;
    uintptr_t Captured = 0;
    std::vector<String> Journal;
    // Starts at a value that no test asks for, so a write that should not have happened shows up
    // as something other than 50.
    int32_t Quality = 50;
    bool Layered = false, Wallpaper = false, Aero = false;
};

// An engine without a connection, with recording live shares.
class ShareRequestTest : public ::testing::Test {
  protected:
    void SetUp() override { Engine.SetLiveShares(&Live); }
    // Members are destroyed in reverse order of declaration, so Live goes before Engine. Detaching
    // here keeps the engine from being left with a pointer to a destroyed object.
    void TearDown() override { Engine.SetLiveShares(nullptr); }
    TvxConference Engine;
    TRecordingLiveShares Live;
};

TEST_F(ShareRequestTest, LiveSettingsAreCappedByTheMeeting) {
    // Each row asks for 90. A maximum of 60 lowers it to 60, a maximum of 0 means no cap, so 90
    // stays, and a maximum of 95 lies above the request and also leaves 90.
    const struct { int32_t Maximum, Asked, Set; } qualities[] = {{60, 90, 60}, {0, 90, 90}, {95, 90, 90}};
    for (const auto& q : qualities) {
        Engine.GetData().SetMaxLiveQuality(q.Maximum);
        Engine.SetShareLiveQuality(q.Asked);
        EXPECT_EQ(Engine.GetShareLiveQuality(), q.Set) << q.Maximum << " " << q.Asked;
    }

    // The cap covers both directions, but they end in different places: outgoing frames go to the
    // live shares as three rates, incoming ones become the paint rate of the engine's own shares.
    // Asking for 15 under a cap of 5 gives 5 in both.
    Engine.GetData().SetMaxLiveFrames(5);
    Engine.SetShareLiveOutFrames(15);
    EXPECT_EQ(Live.Journal, (std::vector<String>{u"encode 5", u"cursor 5", u"marquee 5"}));
    Engine.SetShareLiveInFrames(15);
    EXPECT_EQ(Engine.GetShares().GetPaintFrameRate(), 5);
    Engine.GetData().SetMaxLiveFrames(0);
    // The journal still holds the three capped entries. Without clearing it the next comparison,
    // which covers the whole vector, would see six.
    Live.Journal.clear();
    Engine.SetShareLiveOutFrames(15);
    EXPECT_EQ(Live.Journal, (std::vector<String>{u"encode 15", u"cursor 15", u"marquee 15"}));
    // 12 rather than 15, so that the paint rate cannot be mistaken for the outgoing rate set just
    // before.
    Engine.SetShareLiveInFrames(12);
    EXPECT_EQ(Engine.GetShares().GetPaintFrameRate(), 12);
}

TEST_F(ShareRequestTest, TurningTheWallpaperOffMayBeRefusedButTurningItOnNeverAsks) {
    int asked = 0;
    bool allow = false;
    // The handler answers through the reference. It counts its calls, checks the value it was
    // given, and then puts the test's current choice in its place.
    Engine.OnShareLiveDisableWallpaper = [&](TObject*, bool& lAllow) {
        ++asked;
        EXPECT_TRUE(lAllow) << "allowed unless the handler refuses";
        lAllow = allow;
    };
    // The return value tells whether the request was carried out: a refusal gives false and leaves
    // the option as it was.
    EXPECT_FALSE(Engine.SetShareLiveCaptureDisableWallpaper(true));
    EXPECT_FALSE(Engine.GetShareLiveCaptureDisableWallpaper());
    allow = true;
    EXPECT_TRUE(Engine.SetShareLiveCaptureDisableWallpaper(true));
    EXPECT_TRUE(Engine.GetShareLiveCaptureDisableWallpaper());
    EXPECT_EQ(asked, 2);
    // A handler asked now would refuse. The request to switch the option off still succeeds and
    // the count stays at 2, which shows that this direction bypasses the handler.
    allow = false;
    EXPECT_TRUE(Engine.SetShareLiveCaptureDisableWallpaper(false));
    EXPECT_FALSE(Live.Wallpaper);
    EXPECT_EQ(asked, 2);
}

// The live-share frame stores the option, turns it on for annotation and restores it afterwards; once the
// user has chosen, the program's changes and restores leave the user's value.
TEST_F(ShareRequestTest, LayeredWindowsFollowTheProgramUntilTheUserChooses) {
    int changed = 0;
    Engine.OnShareLiveOptionsChanged = [&](TObject*) { ++changed; };
    enum TStep { Store, Restore, Program, User };
    // The rows are one continuous sequence on the same engine: each starts from the option, the
    // stored value and the event count its predecessors left. Inserting, removing or moving a row
    // changes what the later ones should expect.
    const struct {
        TStep Step;
        bool Value;    // for Program and User
        bool Expected; // the option afterwards
        int Changed;   // the events so far
    } steps[] = {
        {Store, false, false, 0},   {Program, true, true, 1},   {Program, true, true, 1}, // unchanged: no event
        {Restore, false, false, 2}, {Restore, false, false, 2},                           // nothing stored
        {Store, false, false, 2},   {User, true, true, 2},                                // the user's: no event
        {Program, false, true, 2},  {Restore, false, true, 2},                            // the user's value stays
        {Store, false, true, 2},    {User, false, false, 2},    {Restore, false, false, 2},
    };
    // In the first five rows false is stored, the program's true raises event 1, the restore to
    // false raises event 2, and a second restore finds nothing to put back. After the user's true,
    // the program's false and the restore both leave true. In the last three the option is true
    // when stored, the user picks false, and the restore does not bring true back.
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        switch (s.Step) {
        case Store:
            Engine.StoreShareLiveCaptureLayeredWindows();
            break;
        case Restore:
            Engine.RestoreShareLiveCaptureLayeredWindows();
            break;
        case Program:
        case User:
            // Program and user changes take the same call. The second argument alone marks the
            // value as the user's choice.
            Engine.SetShareLiveCaptureLayeredWindows(s.Value, s.Step == User);
            break;
        }
        EXPECT_EQ(Engine.GetShareLiveCaptureLayeredWindows(), s.Expected) << "step " << i;
        // Checked besides the engine's getter, so that the value is known to have reached the live
        // shares themselves.
        EXPECT_EQ(Live.Layered, s.Expected) << "step " << i;
        EXPECT_EQ(changed, s.Changed) << "step " << i;
    }
}

TEST_F(ShareRequestTest, LiveSharesAreAddedAsEachKindAsks) {
    // The refused attempt shows that the answer of Add is passed back to the caller. It still
    // takes index 0 in Added, so the accepted desktop is entry 1, the region 2 and the
    // presentation 3.
    Live.AddResult = false;
    EXPECT_FALSE(Engine.ShareDesktop(u"desk", u"Desktop", 0, 1, true));
    Live.AddResult = true;
    EXPECT_TRUE(Engine.ShareDesktop(u"desk", u"Desktop", 0, 1, true));
    Engine.ShareRegion(u"region", u"Region");
    Engine.SharePresentation(u"slides", u"Slides", 7);
    ASSERT_EQ(Live.Added.size(), 4u);
    const auto& desktop = Live.Added[1];
    EXPECT_EQ(desktop.Type, shDesktop);
    EXPECT_EQ(desktop.MonitorNum, 1);
    EXPECT_EQ(desktop.FocusWindowState, fwsCollapsed);
    EXPECT_TRUE(desktop.ShowErrors);
    EXPECT_TRUE(desktop.AllowRemote);
    // Region and presentation shares name no window and no monitor (0 and -1), and unlike the
    // desktop above they do not allow remote control.
    for (const auto* a : {&Live.Added[2], &Live.Added[3]}) {
        EXPECT_EQ(a->Window, 0u);
        EXPECT_EQ(a->MonitorNum, -1);
        EXPECT_EQ(a->FocusWindowState, fwsNormal);
        EXPECT_TRUE(a->ShowErrors);
        EXPECT_FALSE(a->AllowRemote);
    }
    EXPECT_EQ(Live.Added[2].Type, shRegion);
    EXPECT_EQ(Live.Added[3].Type, shPresentation);
    TVideoFrameParams frame;
    frame.Plane1Width = 64;
    frame.Plane1Height = 48;
    Engine.PutPresentationVideoFrame(u"slides", frame);
    // The 7 given to SharePresentation arrives as the encode rate alone, with no cursor or marquee
    // entry, and it precedes the frame in the journal.
    EXPECT_EQ(Live.Journal, (std::vector<String>{u"encode 7", u"frame slides 64x48"}));
}

TEST_F(ShareRequestTest, WithoutLiveSharesTheAnswersAreNeutral) {
    // The answers are first read with the fake attached, and they differ from the neutral ones
    // expected later. That way the second half can tell an answer of the engine from one of the
    // fake.
    Live.Aero = true;
    EXPECT_EQ(Engine.GetShareLiveMonitorNum(u"live"), 2);
    EXPECT_EQ(Engine.GetShareLiveType(u"live"), shRegion);
    EXPECT_EQ(Engine.GetShareLiveActiveCount(), 3);
    EXPECT_TRUE(Engine.GetShareLiveCaptureDisableAero());
    // Leaves Layered true, so that the attempt to set it to false after detaching would be visible
    // if it got through.
    Engine.SetShareLiveCaptureLayeredWindows(true, true);

    // The fake stays alive but is no longer attached. From here a getter has to return its neutral
    // value and a setter must do nothing, without failing.
    Engine.SetLiveShares(nullptr);
    EXPECT_FALSE(Engine.ShareDesktop(u"desk", u"Desktop", 0, -1, false));
    EXPECT_FALSE(Engine.ShareWebBrowser(u"web", u"Browser"));
    EXPECT_FALSE(Engine.GetShareLiveExists(u"live"));
    EXPECT_FALSE(Engine.GetShareLiveExists(uintptr_t(5)));
    EXPECT_EQ(Engine.GetShareLiveWindow(u"live"), 0u);
    EXPECT_EQ(Engine.GetShareLiveMonitorNum(u"live"), -1);
    EXPECT_EQ(Engine.GetShareLiveType(u"live"), shDocument);
    EXPECT_EQ(Engine.GetShareLiveActiveCount(), 0);
    EXPECT_EQ(Engine.GetShareLiveBoundaryRect(u"live"), TRect());
    EXPECT_EQ(Engine.GetShareLiveControlDN(u"live"), u"");
    EXPECT_FALSE(Engine.GetShareLiveSharingAudio());
    EXPECT_FALSE(Engine.GetShareLiveCaptureDisableAero());
    EXPECT_EQ(Engine.GetShareLiveQuality(), 0);
    EXPECT_FALSE(Engine.GetShareLiveCaptureLayeredWindows());
    Engine.SetShareLiveQuality(80);
    Engine.SetShareLiveOutFrames(10);
    Engine.SetShareLiveCaptureLayeredWindows(false, true);
    // Succeeds with nothing to write to: no handler is installed in this test, so nobody refuses.
    EXPECT_TRUE(Engine.SetShareLiveCaptureDisableWallpaper(true));
    EXPECT_TRUE(Live.Journal.empty());
    EXPECT_TRUE(Live.Layered) << "detached live shares are not written";
    EXPECT_EQ(Live.Quality, 50);
}

// Annotations are printed only onto an annotation canvas.
TEST_F(ShareRequestTest, AnnotationsArePrintedOnlyOntoAnAnnotationCanvas) {
    class TPrintingAnnotator : public vxtest::TNullShareAnnotator {
      public:
        // The engine gets each annotator as a unique_ptr and owns it, so the pages are noted in a
        // vector of the test, held by reference, which can be read without reaching the annotator.
        explicit TPrintingAnnotator(std::vector<int32_t>& lPrinted) : FPrinted(lPrinted) {}
        void Print(int32_t lPage, TvxAnnotationCanvas&) override { FPrinted.push_back(lPage); }

      private:
        std::vector<int32_t>& FPrinted;
    };
    std::vector<int32_t> printed;
    // Installed before the whiteboard is added, so the share cannot get an annotator of another
    // kind.
    Engine.GetShares().SetAnnotatorMaker(
        [&](const TShareAnnotatorParams&) { return std::make_unique<TPrintingAnnotator>(printed); });
    ASSERT_TRUE(Engine.GetShares().Add(u"wb", u"Board", u"", u"", u"cn=ada", shWhiteboard, 400, 300));
    TvxBitmap target(40, 30);
    TvxAnnotationCanvas canvas(target);
    TObject other;
    // Each call uses its own page number, so the result names the call that got through. Page 2
    // goes with an object of the wrong class and page 3 with null, and both are dropped; only page
    // 4 is printed.
    Engine.SharePrintAnnotations(u"wb", 2, &other);
    Engine.SharePrintAnnotations(u"wb", 3, nullptr);
    EXPECT_TRUE(printed.empty());
    Engine.SharePrintAnnotations(u"wb", 4, &canvas);
    EXPECT_EQ(printed, std::vector<int32_t>{4});
}

// ---------------------------------------------------------------- through the local meeting server

struct TPeer {
    // The handlers capture this, so a peer must stay at its address while its engine can raise
    // events. Engine has a default initializer and therefore already exists when this body runs.
    // Conference openings are allowed, and deleted shares are noted in order of arrival.
    explicit TPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Engine->OnShareDelete = [this](TObject*, const String& lDN, bool, TCSAction, bool) { Deleted.push_back(lDN); };
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false, Entered = false;
    std::vector<String> Deleted;
};

class ShareRequestMeetingTest : public vxtest::MeetingFixture<TPeer> {
  protected:
    ShareRequestMeetingTest() : MeetingFixture(u"meeting-128", cWaitMs) {}
};

TEST_F(ShareRequestMeetingTest, WhiteboardsAndStopsReachTheMeeting) {
    TPeer& ada = Join(u"cn=ada");
    TPeer& bob = Join(u"cn=bob");
    TRecordingLiveShares live;
    ada.Engine->SetLiveShares(&live);
    ada.Engine->ShareWhiteboard(u"wb-small", u"Small", 200, 100);
    ada.Engine->ShareWhiteboard(u"wb-large", u"Large", 1024, 768);
    // The shares reach the other peer through the server, so its engine may be questioned only
    // once both have arrived.
    ASSERT_TRUE(WaitFor([&] { return bob.Engine->IsShare(u"wb-small") && bob.Engine->IsShare(u"wb-large"); }));
    TvxConference& viewer = *bob.Engine;
    int32_t w = 0, h = 0;
    viewer.GetShareDimensions(u"wb-small", w, h);
    // A whiteboard has a minimum size: the 200 by 100 asked for becomes 400 by 300, while 1024 by
    // 768 is kept as it is.
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(400, 300));
    EXPECT_EQ(viewer.GetShareWidth(u"wb-large"), 1024);
    EXPECT_EQ(viewer.GetShareHeight(u"wb-large"), 768);
    EXPECT_EQ(viewer.GetShareType(u"wb-small"), shWhiteboard);
    EXPECT_EQ(viewer.GetShareCN(u"wb-small"), u"Small");
    EXPECT_EQ(viewer.GetShareOwner(u"wb-small"), u"cn=ada");

    // The meeting is asked to show a share; turning a page stays with this client.
    ada.Engine->SetShareShow(u"wb-small", 1, 0);
    ASSERT_TRUE(WaitFor([&] { return viewer.GetShareDN() == u"wb-small"; }));
    // So far only the viewer was waited for. The page can be turned only on a share that the
    // presenter's own engine knows too.
    ASSERT_TRUE(WaitFor([&] { return ada.Engine->IsShare(u"wb-small"); }));
    ada.Engine->SetSharePage(u"wb-small", 3, 2);
    EXPECT_EQ(ada.Engine->GetSharePage(u"wb-small"), 3);
    EXPECT_EQ(ada.Engine->GetShareStep(u"wb-small"), 2);
    // Also serves as a marker: it is requested after the page turn, so by the time the viewer
    // shows the large board, the turn to page 3 had its chance to arrive, and the check below
    // means more than that it was early.
    ada.Engine->SetShareShow(u"wb-large", 1, 0);
    ASSERT_TRUE(WaitFor([&] { return viewer.GetShareDN() == u"wb-large"; }));
    EXPECT_NE(viewer.GetSharePage(u"wb-small"), 3);

    // This client captures neither share: the stop still goes to the meeting, with or without live shares.
    ada.Engine->CloseShare(u"wb-small", false, csaNone, TLiveShareStopReason::ByTargetDisappearance);
    EXPECT_EQ(live.Journal, std::vector<String>{u"close wb-small 1"});
    // Sets up the second case, a stop without live shares, and also detaches the local object,
    // which ends with this function while the peer belongs to the fixture.
    ada.Engine->SetLiveShares(nullptr);
    ada.Engine->CloseShare(u"wb-large", false, csaNone, TLiveShareStopReason::ByUser);
    ASSERT_TRUE(WaitFor([&] { return bob.Deleted.size() == 2; }));
    EXPECT_EQ(bob.Deleted, (std::vector<String>{u"wb-small", u"wb-large"}));
}

class ShareDocumentTest : public vxtest::EngineFixture {
  protected:
    vxtest::TempDir Dir;
};

// The document goes up in chunks for the share's DN, reporting to the handlers the engine has at the time.
TEST_F(ShareDocumentTest, TheDocumentIsUploadedWithTheEnginesProgressHandlers) {
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    const std::string file = Dir.File("slides.pdf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the upload reads it. 40000 bytes make one chunk of 32768 and one of 7232, hence two
    // progress reports and two messages below.
    std::ofstream(file) << std::string(40000, 'p');
    std::vector<int32_t> percents;
    std::vector<String> ended;
    Engine->OnFileUploadProgress = [&](TObject*, const String& lDN, const String&, int32_t lPercent, bool&) {
        EXPECT_EQ(lDN, u"doc-1");
        percents.push_back(lPercent);
    };
    Engine->OnFileEndProgress = [&](TObject*, const String& lDN) { ended.push_back(lDN); };
    Engine->ShareDocument(u"doc-1", u"Slides", UTF8Decode(file), true);
    // The end handler fills the vector while RunUntil waits, so the progress reports are complete
    // when they are counted.
    ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, cWaitMs));
    EXPECT_EQ(ended, std::vector<String>{u"doc-1"});
    EXPECT_EQ(percents.size(), 2u);
    EXPECT_EQ(Received(data, 1390, 2).size(), 2u) << "two chunks of at most 32768 bytes";
}

// ---------------------------------------------------------------- the browser's and a document's program

void WriteFile(const std::string& lPath, const std::string& lText, bool lExecutable = false) {
    // An output stream does not create missing folders, so they are made first.
    std::filesystem::create_directories(std::filesystem::path(lPath).parent_path());
    // The temporary stream closes the file here. A script must not still be open for writing when
    // it is started, or the system refuses to execute it.
    std::ofstream(lPath) << lText;
    if (lExecutable)
        std::filesystem::permissions(lPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

// A display with a window manager and a desktop of the test's own: its default browser and its program for
// ".vxdoc" documents are scripts that start the window probe.
class ShareProgramWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A missing program fails the test under CI, where it would otherwise go unnoticed, and
        // merely skips it on a developer's machine.
        if (vxtest::FindProgram("Xvfb").empty() || vxtest::FindProgram("openbox").empty()) {
            if (vxtest::UnderCI()) FAIL() << "missing test peer: Xvfb and openbox";
            GTEST_SKIP() << "missing test peer: Xvfb and openbox (scripts/install-deps.sh)";
        }
        ASSERT_TRUE(X.Start("1024x768x24", 164)) << X.Log();
        ASSERT_TRUE(X.StartWindowManager()) << X.Log();
        // Only now: the window manager reads its own configuration from the XDG folders.
        Env.Set("XDG_DATA_HOME", Dir.File("data").c_str());
        // The folder "none" is never created. Pointing the system-wide search paths at it hides
        // the programs installed on the machine, so only what Register writes can be found.
        Env.Set("XDG_DATA_DIRS", Dir.File("none").c_str());
        Env.Set("XDG_CONFIG_HOME", Dir.File("config").c_str());
        Env.Set("XDG_CONFIG_DIRS", Dir.File("none").c_str());
        Env.Set("XDG_CURRENT_DESKTOP", nullptr);
        Engine.SetLiveShares(&Live);
    }
    // Windows with process id 0 have no known owner and must be left out: "kill 0" would signal
    // the whole process group of the caller, the test included.
    void TearDown() override {
        Engine.SetLiveShares(nullptr);
        // Every window of the private display that is not the test's own belongs to a program it started.
        for (const TXClientWindow& w : XClientWindows())
            if (w.ProcessId != 0 && w.ProcessId != uint32_t(getpid()))
                vxtest::RunCommand({"kill", std::to_string(w.ProcessId)});
    }
    // A program that notes each start and then becomes the probe with one window of that title.
    std::string Program(const std::string& lName, const std::string& lTitle) {
        // The script appends its arguments as one line to starts.log, then exec replaces the shell
        // with the probe. The process that was started is thus the one that owns the window, and
        // its id is what TearDown finds.
        const std::string path = Dir.File("bin/" + lName);
        WriteFile(path,
                  "#!/bin/sh\necho \"$@\" >> '" + Dir.File("starts.log") + "'\nexec '" + VX_WINDOW_PROBE + "' '" +
                      vxtest::XWindowSpecArgument({lTitle}) + "'\n",
                  true);
        return path;
    }
    void Register(const std::string& lMimeType, const std::string& lId, const std::string& lExec) {
        // The id doubles as the file name under XDG_DATA_HOME and as the value in mimeapps.list
        // under XDG_CONFIG_HOME. The two must match for the type to lead to the program.
        WriteFile(Dir.File("data/applications/" + lId),
                  "[Desktop Entry]\nType=Application\nName=" + lId + "\nExec=" + lExec + "\n");
        std::filesystem::create_directories(Dir.File("config"));
        std::ofstream(Dir.File("config/mimeapps.list"), std::ios::app) << "[Default Applications]\n"
                                                                       << lMimeType << "=" << lId << "\n";
    }
    // One line for each start, holding its arguments: a start without any gives "\n", and no start
    // at all gives an empty string.
    std::string Starts() const { return vxtest::ReadFileBytes(Dir.File("starts.log")); }
    // What the display shows, for failure messages.
    std::string Diagnosis() const {
        // Streamed into assertions, so it is built only when one of them fails.
        std::string out = "starts: " + Starts() + "\nwindows:";
        for (const TXClientWindow& w : XClientWindows())
            out += " [" + w.Caption + " pid " + std::to_string(w.ProcessId) + (w.Viewable ? "" : " unmapped") + "]";
        return out + "\nserver: " + X.Log();
    }

    // Declared first because the display is constructed with it, and because it is then destroyed
    // last, after the display that uses it.
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    vxtest::EnvScope Env;
    TvxConference Engine;
    TRecordingLiveShares Live;
};

TEST_F(ShareProgramWindowTest, TheDefaultBrowserIsStartedAndItsNewWindowShared) {
    EXPECT_FALSE(Engine.ShareWebBrowser(u"web", u"Browser")) << "no default browser";
    // With no browser registered the request ends before any focus window is detached, so there is
    // nothing to restore.
    EXPECT_TRUE(Live.Journal.empty());

    const std::string browser = Program("vxbrowser", "Start Page - Browser");
    // "%u" stands for one address in a desktop entry. None is passed, so it expands to nothing and
    // the script notes an empty line.
    Register("text/html", "vxbrowser.desktop", browser + " %u");
    ASSERT_TRUE(Engine.ShareWebBrowser(u"web", u"Browser")) << Diagnosis();
    ASSERT_EQ(Live.Added.size(), 1u);
    const auto& a = Live.Added[0];
    EXPECT_EQ(XWindowCaption(uint32_t(a.Window)), "Start Page - Browser");
    EXPECT_EQ(a.Type, shWebBrowser);
    EXPECT_EQ(a.ProcessName, UTF8Decode(browser));
    EXPECT_EQ(a.MonitorNum, -1);
    EXPECT_FALSE(a.AllowRemote);
    // The browser's focus windows are detached first and restored afterwards. The process name is
    // the script's path, without the "%u" of the Exec line.
    EXPECT_EQ(Live.Journal, (std::vector<String>{u"detach " + UTF8Decode(browser), u"restore"}));
    EXPECT_EQ(Starts(), "\n") << "started without a page";
}

// Chrome opens new windows inside its running process: an open Chrome window is shared instead, and one
// already shared is only brought to the front.
TEST_F(ShareProgramWindowTest, AnOpenChromeWindowIsSharedWithoutStartingChrome) {
    const std::string chrome = Program("google-chrome", "Never Started");
    Register("text/html", "google-chrome.desktop", chrome + " %U");
    vxtest::ChildProcess open, other;
    // The probe is started directly and not through the script, so the start log stays empty
    // unless the engine launches the registered browser.
    ASSERT_TRUE(open.Start({VX_WINDOW_PROBE, vxtest::XWindowSpecArgument({"New Tab - Google Chrome"})}));
    // Gives 0 until the process has a window that is actually shown, so it can be polled while the
    // probe is still starting.
    const auto windowOf = [](const vxtest::ChildProcess& p) {
        for (const TXClientWindow& w : XClientWindows())
            if (w.ProcessId == uint32_t(p.Pid()) && w.Viewable) return w.Window;
        return uint32_t(0);
    };
    uint32_t window = 0;
    ASSERT_TRUE(RunUntil([&] { return (window = windowOf(open)) != 0; }, cWaitMs));
    // Takes the active place away from the Chrome window. Otherwise the later check that sharing
    // brings that window to the front could hold without anything having been done.
    ASSERT_TRUE(other.Start({VX_WINDOW_PROBE, vxtest::XWindowSpecArgument({"Other"})}));
    ASSERT_TRUE(RunUntil([&] { return windowOf(other) != 0 && XActiveWindow() == windowOf(other); }, cWaitMs));

    ASSERT_TRUE(Engine.ShareWebBrowser(u"web", u"Browser"));
    ASSERT_EQ(Live.Added.size(), 1u);
    EXPECT_EQ(Live.Added[0].Window, window);
    EXPECT_EQ(Live.Added[0].ProcessName, UTF8Decode(chrome));
    // Makes the fake's Exists report this window as already shared.
    Live.Captured = window;
    Live.AddResult = false; // it must not be asked again
    // Since Add would now answer false, a true result together with an unchanged count shows that
    // the engine settled the request without it.
    EXPECT_TRUE(Engine.ShareWebBrowser(u"web2", u"Browser"));
    EXPECT_EQ(Live.Added.size(), 1u);
    EXPECT_TRUE(RunUntil([&] { return XActiveWindow() == window; }, cWaitMs));
    EXPECT_EQ(Starts(), "");
    EXPECT_TRUE(Live.Journal.empty());
}

TEST_F(ShareProgramWindowTest, ADocumentIsOpenedByItsProgramWhoseWindowIsShared) {
    // A line of globs2 is weight, type and pattern. It ties the ".vxdoc" ending to the type for
    // which the viewer is registered next.
    WriteFile(Dir.File("data/mime/globs2"), "50:application/x-vxdoc:*.vxdoc\n");
    Register("application/x-vxdoc", "vxviewer.desktop", Program("vxviewer", "Plan - Viewer") + " %f");
    const std::string document = Dir.File("docs/plan.vxdoc");
    WriteFile(document, "plan");
    Engine.ShareDocumentInApplication(u"app", u"Plan", UTF8Decode(document));
    // The call returns nothing, so its outcome is read from the recorded request. No wait is
    // needed in between: the window must have been found by the time the call returns.
    ASSERT_EQ(Live.Added.size(), 1u) << Diagnosis();
    const auto& a = Live.Added[0];
    EXPECT_EQ(XWindowCaption(uint32_t(a.Window)), "Plan - Viewer");
    EXPECT_EQ(a.Type, shApplication);
    // Unlike the browser share, a document share is tied to its window alone and passes no process
    // name.
    EXPECT_EQ(a.ProcessName, u"");
    EXPECT_EQ(a.FocusWindowState, fwsNormal);
    // "%f" is replaced by the document's path, so the single line in the log shows both that the
    // program started once and what it was given.
    EXPECT_EQ(Starts(), document + "\n");
}

} // namespace
