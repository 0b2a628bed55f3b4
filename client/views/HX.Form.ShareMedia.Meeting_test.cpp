// The media-share window in a meeting of the local meeting server: Ada's main window (joined by its link over
// TLS) and Bob, an engine with its own share logic. Files are made with ffmpeg at test time. Bob's media share
// gets a tab in Ada's window whose picture plays what he streams; Ada's own share gets the presenter's footer,
// whose play button, seek bar and quality list drive her engine's presenter.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.ShareEvents.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/model/HX.SharePicture.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.MediaSettings.h"
#include "client/views/HX.Form.ShareMedia.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "common/Shared.Settings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxMediaShares.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 60000;
const String cBob = u"bob";

// Bob: an engine of the meeting with the share logic and recording views, its events bound as the data
// module binds them, and its media hooks on his own engine.
struct TBob {
    TBob() {
        Engine->SetDN(cBob);
        Engine->SetCN(u"Bob");
        Events.Bind();
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Logic->SetViews({&Views.Main, &Views.Dialog, &Views.Notification, &Views.Attendees});
        Logic->Initialize(&Views.Shares, &Views.Factory);
        TvxConference* e = Engine.get();
        Logic->Hooks().ShareMediaFile = [e](const String& lDN, const String& lCN, const String& lFile) {
            e->ShareMediaFile(lDN, lCN, lFile);
        };
        Logic->Hooks().CloseMediaShare = [e](const String& lDN) { e->CloseMediaShare(lDN); };
        Logic->Hooks().GetShareMediaOwner = [e](const String& lDN) { return e->GetShareMediaOwner(lDN); };
    }
    ~TBob() { Logic.reset(); }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    TFakeViews Views;
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TConferenceLogic> Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
    std::unique_ptr<TShareLogic> Logic = std::make_unique<TShareLogic>(Engine.get(), Attendees.get(), Conference.get());
    THXShareEvents Events{Engine.get(), Logic.get()};
    bool Connected = false, Entered = false;
};

// A render target that only counts what the playback asks of it.
struct TCountingSurface : IvxMediaRenderTarget {
    int GetWidth() override { return 64; }
    int GetHeight() override { return 36; }
    void Repaint() override { ++Repaints; }
    void DrawBitmap(const TvxBitmap&) override {}
    int Repaints = 0;
};

// Ada's window with its stop question answered by the test.
class TAnsweringFormMain : public TFormMain {
  public:
    using TFormMain::TFormMain;
    int32_t TaskMessageDlgWithVerification(TvxTaskIconType, const String& lTitle, const String& lText, const String&,
                                           bool& lChecked, const std::vector<String>&, TvxTaskButtons, int32_t,
                                           int32_t) override {
        Questions.push_back(lTitle + u"|" + lText);
        lChecked = true;
        return Answer;
    }
    std::vector<String> Questions;
    int32_t Answer = 100; // "Stop Sharing"
};

class ShareMediaMeeting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok);
        ASSERT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"ada", cBob};
        Server.Meetings().AddMeeting(meeting);
        const int tls = Server.AddPort(TvxMeetingServer::pmTLS);
        PlainPort = Server.AddPort(TvxMeetingServer::pmPlain);
        ASSERT_NE(tls, 0);
        Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{
            "hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(tls) + "&userid=ada&usercn=Ada"});
    }
    void TearDown() override {
        Bob.reset();
        Form.reset();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    bool WaitFor(const std::function<bool()>& lCondition) { return Server.WaitFor(lCondition, cWaitMs); }
    std::unique_ptr<TBitmap> Look() { return Form->MakeScreenshot(1); }
    bool PaintUntil(const std::function<bool()>& lCondition) {
        return WaitFor([&] {
            Look();
            return lCondition();
        });
    }
    void OpenWindows() {
        Form = std::make_unique<TAnsweringFormMain>(nullptr);
        Form->SetWindowState(wsNormal);
        Form->SetBounds(0, 0, 1400, 900);
        Form->Show();
        ASSERT_TRUE(WaitFor([] { return HasHXLogic() && HXLogic().GetConferenceHasOpened(); }));
        Bob = std::make_unique<TBob>();
        Bob->Engine->Connect(u"127.0.0.1", PlainPort, false, false);
        ASSERT_TRUE(WaitFor([&] { return Bob->Connected; }));
        Bob->Engine->Open(u"m1");
        ASSERT_TRUE(WaitFor([&] { return Bob->Entered; }));
        Bob->Engine->GetData().GetMeetingSettings().SetSettingValue(u"FeatureShareMedia", true);
        Ada().GetData().GetMeetingSettings().SetSettingValue(u"FeatureShareMedia", true);
        GetHXSettings()->GetStopShareVerification().SetValue(false);
    }
    static TvxConference& Ada() { return DataModuleConference()->GetConference(); }
    // A click where the control shows, as the mouse gives it to the window.
    void Click(TControl& lControl, float lFractionX = 0.5f) {
        const TRectF r = lControl.GetAbsoluteRect();
        const float x = r.Left + r.Width() * lFractionX, y = r.Top + r.Height() / 2;
        Form->MouseMove({}, x, y);
        Form->MouseDown(mbLeft, {ssLeft}, x, y);
        Form->MouseUp(mbLeft, {}, x, y);
    }
    TFormShareMedia* MediaTab() {
        for (int i = 0; i < Form->TabControlSliderShare->GetTabCount(); ++i)
            if (auto* f = dynamic_cast<TFormShareMedia*>(Form->TabControlSliderShare->GetTab(i)->GetTagObject()))
                return f;
        return nullptr;
    }
    // A file of tiny test pictures, made by ffmpeg.
    std::string MakeClip(const std::string& lName, const std::string& lSeconds, const std::string& lSize) {
        const std::string path = Dir.File(lName);
        EXPECT_EQ(vxtest::RunCommand({vxtest::FindProgram("ffmpeg"), "-hide_banner", "-loglevel", "error", "-nostdin",
                                      "-y", "-f", "lavfi", "-i", "testsrc=size=" + lSize + ":rate=1", "-t", lSeconds,
                                      "-c:v", "mpeg4", path}),
                  0);
        return path;
    }
    static void Save(TBitmap& lShot, const std::string& lName) {
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        lShot.SaveToFile(UTF8Decode(fmxtest::Artefact(lName)));
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    vxtest::TempDir Dir;
    TvxMeetingServer Server;
    int PlainPort = 0;
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
    std::unique_ptr<TAnsweringFormMain> Form;
    std::unique_ptr<TBob> Bob;
};

} // namespace

TEST_F(ShareMediaMeeting, BobsMediaShareGetsATabThatPlaysHisPictureWithoutThePresentersControls) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    OpenWindows();
    const std::string clip = MakeClip("clip.mkv", "59", "160x90");
    Bob->Logic->ShareMediaFile(UTF8Decode(clip));
    ASSERT_TRUE(PaintUntil([&] { return MediaTab() != nullptr; }));
    TFormShareMedia& tab = *MediaTab();
    EXPECT_EQ(tab.GetTabItem()->GetText(), u"clip.mkv:Bob");
    EXPECT_EQ(Form->TabControlSliderShare->GetActiveTab(), tab.GetTabItem());
    // Shown to Ada: her viewer is started when the tab is activated.
    ASSERT_TRUE(PaintUntil([&] { return tab.GetStarted(); }));
    TConferenceMediaShare* bobs = Bob->Engine->GetShareMedia(tab.GetShareDN());
    ASSERT_NE(bobs, nullptr);
    TCountingSurface surface;
    bobs->Start(&surface);
    // First at actual size, centred in the share area.
    ASSERT_TRUE(PaintUntil([&] {
        return Ada().GetShareMedia(tab.GetShareDN()) && Ada().GetShareMedia(tab.GetShareDN())->GetCurrentFrame() &&
               tab.PaintBoxShare->GetWidth() == 160;
    })) << "box "
        << tab.PaintBoxShare->GetWidth() << " x " << tab.PaintBoxShare->GetHeight();
    EXPECT_EQ(tab.GetZoom(), 100);
    EXPECT_EQ(tab.PaintBoxShare->GetHeight(), 90);
    EXPECT_NEAR(tab.PaintBoxShare->GetPosition().GetX(), (tab.ScrollBoxShare->GetViewportSize().Width - 160) / 2, 1);
    Save(*Look(), "share-media-viewer-actual.png");
    // Fit in view: as large as the area allows, centred.
    Click(*tab.GetFrameShareMenus()->ImageCheckboxFitSize);
    EXPECT_EQ(tab.GetZoom(), -1);
    ASSERT_TRUE(PaintUntil([&] { return tab.PaintBoxShare->GetWidth() > 160; }));
    const float w = tab.PaintBoxShare->GetWidth(), h = tab.PaintBoxShare->GetHeight();
    EXPECT_NEAR(w / h, 160.0f / 90.0f, 0.05f);
    EXPECT_TRUE(std::abs(w - tab.ScrollBoxShare->GetWidth()) < 1 || std::abs(h - tab.ScrollBoxShare->GetHeight()) < 1)
        << w << " x " << h << " in " << tab.ScrollBoxShare->GetWidth() << " x " << tab.ScrollBoxShare->GetHeight();
    // The picture shows: the test pattern's colours, not the black background.
    const std::unique_ptr<TBitmap> shot = Look();
    Save(*shot, "share-media-viewer.png");
    const TRectF r = tab.PaintBoxShare->GetAbsoluteRect();
    int coloured = 0;
    for (int i = 1; i < 8; ++i) {
        const uint32_t c = uint32_t(shot->GetPixel(int(r.Left + r.Width() * i / 8), int(r.Top + r.Height() / 4)));
        coloured += (c & 0xFFFFFF) != 0;
    }
    EXPECT_GE(coloured, 5);
    // Fit to width, the zoom list's entry (a media share has no check box for it): as wide as the area, in
    // proportion.
    tab.GetFrameShareMenus()->ComboBoxZoom->SetItemIndex(ShareZoomEntryIndex(szrFitWidth));
    EXPECT_EQ(tab.GetZoom(), -2);
    ASSERT_TRUE(PaintUntil([&] {
        return std::abs(tab.PaintBoxShare->GetWidth() - tab.ScrollBoxShare->GetViewportSize().Width) < 1;
    })) << tab.PaintBoxShare->GetWidth()
        << " x " << tab.PaintBoxShare->GetHeight();
    EXPECT_NEAR(tab.PaintBoxShare->GetWidth() / tab.PaintBoxShare->GetHeight(), 160.0f / 90.0f, 0.05f);
    // A viewer has no playback controls; the volume is there.
    EXPECT_FALSE(tab.ButtonPlayPause->ParentedVisible());
    EXPECT_FALSE(tab.TrackBarDuration->ParentedVisible());
    EXPECT_FALSE(tab.LabelDuration->ParentedVisible());
    EXPECT_TRUE(tab.TrackBarVolume->ParentedVisible());
    EXPECT_FALSE(tab.GetFrameShareMenus()->LayoutQuality->GetVisible());
    // Bob stops: the tab goes.
    Bob->Logic->StopMediaShare(tab.GetShareDN());
    EXPECT_TRUE(PaintUntil([&] { return MediaTab() == nullptr; }));
}

// A picture that fits the screen at 125 % but not at 150 %: the larger zoom entries leave the list when the
// playing starts, and zooming in stops at 125 %.
TEST_F(ShareMediaMeeting, ZoomEntriesAtWhichThePictureWouldNotFitTheScreenLeaveTheList) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    OpenWindows();
    const TRect screen = Screen->GetDesktopRect();
    const int width = screen.Width() * 7 / 10 / 2 * 2;
    ShareLogic()->ShareMediaFile(UTF8Decode(MakeClip("wide.mkv", "3", std::to_string(width) + "x90")));
    ASSERT_TRUE(PaintUntil([&] { return MediaTab() != nullptr && MediaTab()->IsLaidOut(); }));
    TFormShareMedia& tab = *MediaTab();
    TFrameShareMenus& menus = *tab.GetFrameShareMenus();
    EXPECT_TRUE(menus.ComboBoxZoom->GetListItem(ShareZoomEntryIndex(szr300))->GetVisible()) << "before the start";
    Click(*tab.ButtonPlayPause);
    ASSERT_TRUE(tab.GetStarted());
    for (const TShareZoomRate rate : {szr25, szr50, szr100, szr125, szrFitView})
        EXPECT_TRUE(menus.ComboBoxZoom->GetListItem(ShareZoomEntryIndex(rate))->GetVisible()) << int(rate);
    for (const TShareZoomRate rate : {szr150, szr200, szr250, szr300})
        EXPECT_FALSE(menus.ComboBoxZoom->GetListItem(ShareZoomEntryIndex(rate))->GetVisible()) << int(rate);
    Click(*menus.ButtonZoomBig);
    EXPECT_EQ(tab.GetZoom(), 125);
    EXPECT_FALSE(menus.ButtonZoomBig->GetEnabled());
    Click(*menus.ButtonZoomBig);
    EXPECT_EQ(tab.GetZoom(), 125);
}

TEST_F(ShareMediaMeeting, AdasOwnShareIsPlayedSoughtAndTunedFromItsFooter) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    OpenWindows();
    const std::string longClip = MakeClip("long.mkv", "3725", "64x36");
    // The program reaches this through the "from My Computer" file dialog.
    ShareLogic()->ShareMediaFile(UTF8Decode(longClip));
    ASSERT_TRUE(PaintUntil([&] { return MediaTab() != nullptr && MediaTab()->IsLaidOut(); }));
    TFormShareMedia& tab = *MediaTab();
    EXPECT_TRUE(tab.ButtonPlayPause->ParentedVisible());
    EXPECT_EQ(tab.GetTabItem()->GetText(), u"long.mkv:Ada");
    EXPECT_FALSE(tab.GetStarted());
    EXPECT_EQ(tab.ButtonPlayPause->GetText(), u"Play");
    // The quality list is offered (in the menu bar or its drop, as room allows).
    EXPECT_TRUE(tab.GetFrameShareMenus()->ComboBoxQuality->GetVisible() &&
                tab.GetFrameShareMenus()->LayoutQuality->GetVisible());

    Click(*tab.ButtonPlayPause);
    ASSERT_TRUE(tab.GetStarted());
    EXPECT_EQ(tab.ButtonPlayPause->GetText(), u"Pause");
    EXPECT_EQ(tab.LabelDuration->GetText(), u"1:02:05");
    EXPECT_TRUE(tab.TrackBarDuration->GetEnabled());
    EXPECT_FLOAT_EQ(tab.TrackBarDuration->GetMax(), 3725);

    // The timer's own updates of the bar never seek; a click on the bar does, once.
    auto* presenter = static_cast<TConferenceMediaSharePresenter*>(Ada().GetShareMedia(tab.GetShareDN()));
    ASSERT_TRUE(PaintUntil([&] { return tab.GetCounter() >= 2; }));
    EXPECT_EQ(tab.GetSeekCount(), 0);
    Click(*tab.TrackBarDuration, 0.5f);
    EXPECT_EQ(tab.GetSeekCount(), 1);
    const int32_t sought = tab.GetCounter();
    EXPECT_NEAR(sought, 3725 / 2, 3725 / 20);
    EXPECT_TRUE(PaintUntil([&] { return std::abs(presenter->GetCurrentPositionInSeconds() - sought) < 30; }))
        << presenter->GetCurrentPositionInSeconds();
    // Moving off the bar restarts the position display; it follows without seeking again.
    Form->MouseMove({}, 5, 5);
    ASSERT_TRUE(PaintUntil([&] { return tab.LabelPosition->GetText() != FormatMediaTime(sought); }));
    EXPECT_EQ(tab.GetSeekCount(), 1);
    Save(*Look(), "share-media-presenter.png");

    // Pause and play again.
    Click(*tab.ButtonPlayPause);
    EXPECT_EQ(tab.ButtonPlayPause->GetText(), u"Play");
    EXPECT_FALSE(tab.GetPlaying());
    Click(*tab.ButtonPlayPause);
    EXPECT_TRUE(tab.GetPlaying());

    // "Low" halves the frame rate and keeps the resolution reduction.
    TConferenceMediaTranscodeParams p = presenter->GetTranscodeParams();
    p.VideoResolutionTransform = vrtQuarterResolution;
    presenter->SetTranscodeParams(p);
    tab.GetFrameShareMenus()->ComboBoxQuality->SetItemIndex(0); // the list's choice, set here
    p = presenter->GetTranscodeParams();
    EXPECT_EQ(p.VideoBitrate, 256000);
    EXPECT_EQ(p.AudioBitrate, 32000);
    EXPECT_EQ(p.VideoFrameRateTransform, vftHalfRate);
    EXPECT_EQ(p.VideoResolutionTransform, vrtQuarterResolution);

    // The settings dialog for this share: the lists follow the parameters; while playing only the video rate
    // can change.
    {
        auto settings = std::make_unique<TFormMediaSettings>(nullptr);
        TConferenceMediaTranscodeParams q = presenter->GetTranscodeParams();
        for (const auto& [rate, index] : {std::pair{374999, 0}, {375000, 1}}) {
            q.VideoBitrate = rate;
            settings->Initialize(presenter, q, true);
            EXPECT_EQ(settings->ComboBoxVideoBitrate->GetItemIndex(), index) << rate;
        }
        EXPECT_EQ(settings->ComboBoxVideoBitrate->GetListItem(0)->GetText(), u"250 kbps (low quality, low bandwidth)");
        EXPECT_EQ(settings->ComboBoxVideoResolution->GetListItem(1)->GetText(), u"Half (32 x 18)");
        EXPECT_EQ(settings->ComboBoxVideoResolution->GetItemIndex(), int(vrtQuarterResolution));
        EXPECT_TRUE(settings->ComboBoxVideoBitrate->GetEnabled());
        EXPECT_FALSE(settings->LayoutAdvanced->GetEnabled());
        settings->ComboBoxVideoBitrate->SetItemIndex(3);
        EXPECT_EQ(settings->GetParams().VideoBitrate, 1000000);
        settings->Initialize(presenter, q, false);
        EXPECT_TRUE(settings->LayoutAdvanced->GetEnabled());
    }

    // The tab's close button asks, then stops the share; the tab goes when the meeting lets it go.
    ASSERT_TRUE(tab.GetTabItem()->GetCloseButtonVisible());
    const String dn = tab.GetShareDN();
    EXPECT_FALSE(tab.GetTabItem()->OnCloseTabItem(tab.GetTabItem()));
    ASSERT_EQ(Form->Questions.size(), 1u);
    EXPECT_EQ(Form->Questions[0], u"Stop Sharing|Are you sure you want to stop sharing?\r\nlong.mkv:Ada");
    EXPECT_TRUE(GetHXSettings()->GetStopShareVerification().GetValue());
    EXPECT_TRUE(PaintUntil([&] { return MediaTab() == nullptr; }));
    EXPECT_EQ(Ada().GetShareMedia(dn), nullptr);

    // A second file of 59 s; with the question turned off, closing stops it at once.
    ShareLogic()->ShareMediaFile(UTF8Decode(MakeClip("short.mkv", "59", "64x36")));
    ASSERT_TRUE(PaintUntil([&] { return MediaTab() != nullptr && MediaTab()->IsLaidOut(); }));
    Click(*MediaTab()->ButtonPlayPause);
    EXPECT_EQ(MediaTab()->LabelDuration->GetText(), u"00:59");
    MediaTab()->GetTabItem()->OnCloseTabItem(MediaTab()->GetTabItem());
    EXPECT_EQ(Form->Questions.size(), 1u);
    EXPECT_TRUE(PaintUntil([&] { return MediaTab() == nullptr; }));

    // A file played to its end is rewound and paused.
    ShareLogic()->ShareMediaFile(UTF8Decode(MakeClip("tiny.mkv", "3", "64x36")));
    ASSERT_TRUE(PaintUntil([&] { return MediaTab() != nullptr && MediaTab()->IsLaidOut(); }));
    TFormShareMedia& tiny = *MediaTab();
    Click(*tiny.ButtonPlayPause);
    ASSERT_TRUE(tiny.GetPlaying());
    ASSERT_TRUE(PaintUntil([&] { return !tiny.GetPlaying(); }));
    EXPECT_EQ(tiny.ButtonPlayPause->GetText(), u"Play");
    EXPECT_EQ(tiny.LabelPosition->GetText(), u"00:00");
    EXPECT_EQ(tiny.GetCounter(), 0);
    EXPECT_FLOAT_EQ(tiny.TrackBarDuration->GetValue(), 0);
}
