// The controller's handlers of the camera and video events, raised through the engine's events they are bound
// to, against recording views and the device settings of a private folder; and the meeting's video settings
// changed for real by a host's engine in a meeting of the local server.
#include "client/logic/HX.Logic.VideoEvents.h"

#include <gtest/gtest.h>

#include <fstream>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/Shared.LayoutManagerCommon.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "conference/vxVideoDeviceConfiguration.h"
#include "media/vxVideoCapture.h"
#include "platform/video/VideoCapture.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

const String cSelf = u"cn=self,o=example";
const String cOther = u"cn=other,o=example";
constexpr uint32_t cWaitMs = 20000;

using TLines = std::vector<String>;

TEngineEventViews ViewsOf(TFakeViews& v) {
    TEngineEventViews r;
    r.Main = &v.Main;
    r.Attendees = &v.Attendees;
    r.Notification = &v.Notification;
    r.MyVideo = &v.MyVideo;
    r.MyMic = &v.MyMic;
    r.MyQVPC = &v.MyQVPC;
    r.MySpeaker = &v.MySpeaker;
    r.AllDevices = &v.AllDevices;
    return r;
}

// The main window's layout with an arrangement the test sets.
class TLayoutWithData : public TFakeViewLayout {
  public:
    using TFakeViewLayout::TFakeViewLayout;
    void GetLayoutData(TLayoutData& lData) override {
        TFakeViewLayout::GetLayoutData(lData);
        lData = Data;
    }
    TLayoutData Data;
};

TLayoutAreaData Pane(TLayoutPaneState lState, float lWidth, float lHeight) {
    TLayoutAreaData p;
    p.State = lState;
    p.Width = lWidth;
    p.Height = lHeight;
    return p;
}

class VideoEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine.SetDN(cSelf);
        for (const String& dn : {cSelf, cOther})
            Engine.GetUsers().Add(dn);
        SetAttendeeLogicConference(&Engine);
        AttendeeLogic()->Initialize(&Views.Attendees);
        Feature(true);
        Events.Initialize(ViewsOf(Views), &Layout);
        Events.Hooks().Configurator = [this] { return &Wizard; };
        Events.Hooks().SettingsView = [this] { return &SettingsDialog; };
        Events.Hooks().ConfiguratorPageWaiting = [this](TConfiguratorPart lPart) { Waiting.push_back(lPart); };
        Events.Bind();
    }
    void TearDown() override {
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
    }
    void Feature(bool lVideo) {
        Engine.GetData().GetMeetingSettings().SetSettingValue(u"FeatureVideo", TClientSettingValue(lVideo));
    }
    void OwnLevel(TUserLevel lLevel) {
        TvxExtensibleStringSetter w;
        w.SetInteger(1003, lLevel);
        Engine.GetUsers().Update(cSelf, w.ToByteArray());
    }
    void DeviceDatabase(const char* lVideoDevices) {
        const std::string xdd = Home.File("devices.xdd");
        std::ofstream(xdd) << "<devices version=\"1\"><videoDevices>" << lVideoDevices << "</videoDevices></devices>";
        Engine.InitializeDeviceDatabase(FromNativePath(xdd));
    }
    TXMLVideoDeviceData& Devices() { return *Settings().GetVideoDeviceData(); }
    TXMLVideoDevice& Stored(const String& lDevice) {
        Devices().SetDeviceName(lDevice);
        return *Devices().GetDevice();
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TVirtualClockScope Clock;
    TFakeViews Views;
    TLayoutWithData Layout{Views, u"Layout"};
    TFakeViewConfigurator Wizard{Views, u"Configurator"};
    TFakeViewSettings SettingsDialog{Views, u"Settings"};
    TvxConference Engine;
    THXVideoEvents Events{&Engine};
    std::vector<TConfiguratorPart> Waiting;
};

} // namespace

TEST_F(VideoEventsTest, InjectedEventsReachTheViews) {
    const TLines popups = {u"MyVideo.UpdateControls()", u"MyMic.UpdateControls()", u"MyQVPC.UpdateControls()",
                           u"MySpeaker.UpdateControls()", u"AllDevices.UpdateControls()"};
    const auto with = [](TLines lLines, const TLines& lMore) {
        lLines.insert(lLines.end(), lMore.begin(), lMore.end());
        return lLines;
    };
    const struct {
        const char* Name;
        bool Video;
        TUserLevel Level;
        std::function<void()> Raise;
        TLines Lines;
    } cases[] = {
        // The attendee logic's own part comes last: the list's video commands.
        {"video type", true, ulParticipant, [&] { Engine.OnConferenceVideoType(&Engine, vtEveryone, true); },
         with(with({u"Main.UpdateVideoControlMenu(2, true, 0)", u"Main.UpdateAudioVideoControls()"}, popups),
              {u"Attendees.UpdateControls()"})},
        {"video type without the video feature", false, ulHost,
         [&] { Engine.OnConferenceVideoType(&Engine, vtHostsAndPresenters, false); },
         with(with({u"Main.HideVideoControls()", u"Attendees.HideVideoControls()",
                    u"Main.UpdateVideoControlMenu(1, false, 2)", u"Main.UpdateAudioVideoControls()"},
                   popups),
              {u"Attendees.UpdateControls()"})},
        // The meeting's default maximum of 0 is no limit.
        {"maximum resolution",
         true,
         ulPresenter,
         [&] { Engine.OnConferenceVideoResolution(&Engine, 640, 480); },
         {u"Main.UpdateVideoResolutionControls(1, 640, 480, 2147483647, 2147483647)"}},
        {"frames, host",
         true,
         ulHost,
         [&] { Engine.OnConferenceVideoFrames(&Engine, 15); },
         {u"Main.UpdateFrameRateMenu(15, true)"}},
        {"frames, presenter",
         true,
         ulPresenter,
         [&] { Engine.OnConferenceVideoFrames(&Engine, 5); },
         {u"Main.UpdateFrameRateMenu(5, false)"}},
        {"quality",
         true,
         ulHost,
         [&] { Engine.OnConferenceVideoQuality(&Engine, vqCrisp); },
         {u"Main.UpdateVideoQuality(2, 1)"}},
        {"an attendee's video plays", true, ulParticipant, [&] { Engine.OnUserVideoState(&Engine, cOther, vsPlaying); },
         with({u"Attendees.UpdateControls()", u"Main.UpdateAudioVideoControls()"}, popups)},
        {"an attendee's camera settings",
         true,
         ulParticipant,
         [&] { Engine.OnUserVideoChange(&Engine, cOther); },
         {u"Main.ReloadVideoSettings(cn=other,o=example)"}},
        {"the own camera settings",
         true,
         ulParticipant,
         [&] { Engine.OnUserVideoChange(&Engine, cSelf); },
         {u"Main.ReloadVideoSettings(cn=self,o=example)", u"Configurator.UpdateVideoDevices()",
          u"Settings.UpdateVideoDevices()"}},
        {"a camera arrives",
         true,
         ulParticipant,
         [&] { Engine.OnVideoDeviceChange(&Engine, dsAdded, u"Cam A", u"Cam B"); },
         {u"Configurator.UpdateVideoDevices()", u"Settings.UpdateVideoDevices()", u"Main.ReloadVideoSettings()"}},
        {"a camera arrives without the video feature",
         false,
         ulParticipant,
         [&] { Engine.OnVideoDeviceChange(&Engine, dsAdded, u"Cam A", u"Cam B"); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Feature(c.Video);
        OwnLevel(c.Level);
        Views.Journal.TakeLines();
        c.Raise();
        EXPECT_EQ(Views.Journal.TakeLines(), c.Lines);
    }
    // Only a change that left the same camera in use asks for the wizard's camera page.
    EXPECT_TRUE(Waiting.empty());
    Feature(true);
    Engine.OnVideoDeviceChange(&Engine, dsRemoved, u"Cam A", u"Cam A");
    EXPECT_EQ(Waiting, std::vector<TConfiguratorPart>{cpCamera});

    // Once the main window's closing freed the attendee logic, video events make no new one.
    EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
    ASSERT_FALSE(HasAttendeeLogic());
    Engine.OnConferenceVideoType(&Engine, vtEveryone, true);
    Engine.OnUserVideoState(&Engine, cOther, vsStopped);
    EXPECT_FALSE(HasAttendeeLogic());
}

TEST_F(VideoEventsTest, TheCamerasStartShowsTheDatabasesMessagesUntilTheUserSaysNoMore) {
    // Choosing the first camera makes the engine try it (there is no such camera here); that start and its
    // failure come before the database knows the camera, and are not what this test looks at.
    Engine.SetVideoDevice(u"Logi Cam", false);
    ASSERT_FALSE(GetVideoInitializing());
    Views.Journal.TakeLines();
    const int hiddenBefore = Views.Journal.Count(u"Notification.HideMessage");
    DeviceDatabase("<device name=\"Logi*\">"
                   "<selector><messageOnSelect type=\"9\" text=\"Known to flicker\"/></selector>"
                   "<selector step=\"5\"><messageOnFail type=\"2\" text=\"Update the driver\"/></selector>"
                   "<selector step=\"2007\"><messageOnFail type=\"2\" text=\"Closed\"/></selector>"
                   "</device>");
    const String message = u"Main.ShowDeviceMessage", notice = u"Notification.ShowMessage(2, , true, true, 0)";

    // Declined, with the box ticked: the start is aborted, nothing is marked as starting, and the message
    // does not come again.
    Views.Journal.Answer(message, false, {true});
    bool abort = false;
    Engine.OnVideoStart(&Engine, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(Devices().GetDeviceName(), u"Logi Cam");
    EXPECT_EQ(Views.Journal.Count(message), 1);
    EXPECT_EQ(Views.Journal.TakeLines().size(), 1u);
    EXPECT_FALSE(GetVideoInitializing());
    abort = false;
    Engine.OnVideoStart(&Engine, abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{notice}));
    // The mark is the installation's, whichever account is current, and on disk at once.
    Settings().SetAccountDN(u"someone");
    EXPECT_TRUE(GetVideoInitializing());
    EXPECT_EQ(Settings().GetAccountDN(), u"someone");

    // Started: the camera counts as used, the mark is gone, and the device lists are refreshed later.
    Engine.OnVideoStarted(&Engine);
    EXPECT_FALSE(GetVideoInitializing());
    EXPECT_TRUE(Stored(u"Logi Cam").GetUsed());
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{u"Notification.HideMessage()"}));
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Has(u"Main.UpdateAudioVideoControls()"); }, cWaitMs));
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{u"Configurator.UpdateVideoDevices()", u"Settings.UpdateVideoDevices()",
                                                 u"Main.UpdateAudioVideoControls()"}));

    // A used camera with its message still on asks nothing again.
    Stored(u"Logi Cam").SetShowSelectMessage(true);
    Engine.OnVideoStart(&Engine, abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(Views.Journal.Count(message), 1);

    // A failure of step 5 shows the camera's message for that step until the box is ticked; the closing
    // of the camera (step 2007) shows none. Every failure ends the start.
    Engine.OnVideoFailed(&Engine, 2007);
    Views.Journal.Answer(message, true, {false});
    Engine.OnVideoFailed(&Engine, 5);
    EXPECT_FALSE(GetVideoInitializing());
    Views.Journal.Answer(message, true, {true});
    Engine.OnVideoFailed(&Engine, 5);
    Engine.OnVideoFailed(&Engine, 5);
    EXPECT_EQ(Views.Journal.Count(message), 3);
    EXPECT_EQ(Views.Journal.Count(u"Notification.HideMessage"), hiddenBefore + 5);
    EXPECT_FALSE(Stored(u"Logi Cam").GetShowFailMessage());
}

TEST_F(VideoEventsTest, TheOwnCamerasInputAndNameAreStoredAndOthersChangeNothing) {
    Stored(u"Cam A").SetInput(u"S-Video");

    // The engine asks for the input of a camera: the stored one, unless an input is chosen already.
    String input = u"unchanged";
    Engine.SetVideoInput(u"Composite");
    Engine.OnVideoInput(&Engine, u"Cam A", input);
    EXPECT_EQ(input, u"unchanged");
    Engine.SetVideoInput(String());
    Engine.OnVideoInput(&Engine, u"Cam A", input);
    EXPECT_EQ(input, u"S-Video");

    // Another attendee's camera and input, and empty ones of the own user, leave the settings alone.
    Engine.OnUserVideoDevice(&Engine, cOther, u"Cam B");
    Engine.OnUserVideoDevice(&Engine, cSelf, String());
    Engine.OnUserVideoInput(&Engine, cOther, u"Tuner");
    Engine.OnUserVideoInput(&Engine, cSelf, String());
    EXPECT_EQ(Devices().GetDeviceName(), u"Cam A");
    EXPECT_EQ(GetHXSettings()->GetVideoDevice().GetValue(), u"");
    EXPECT_EQ(Stored(u"Cam A").GetInput(), u"S-Video");

    // The own ones are remembered.
    Engine.OnUserVideoInput(&Engine, cSelf, u"Composite");
    EXPECT_EQ(Stored(u"Cam A").GetInput(), u"Composite");
    Engine.OnUserVideoDevice(&Engine, cSelf, u"Cam B");
    EXPECT_EQ(Devices().GetDeviceName(), u"Cam B");
    EXPECT_EQ(GetHXSettings()->GetVideoDevice().GetValue(), u"Cam B");
    // Without a stored camera the meeting's report is not taken over.
    Devices().SetDeviceName(String());
    Engine.OnUserVideoDevice(&Engine, cSelf, u"Cam C");
    EXPECT_EQ(GetHXSettings()->GetVideoDevice().GetValue(), u"Cam B");
    EXPECT_TRUE(Views.Journal.Lines().empty());
}

TEST_F(VideoEventsTest, TheCamerasConfigurationFollowsTheDatabaseAndItsStoredFile) {
    DeviceDatabase("<device name=\"Capture*\"><selector><option type=\"1\"/><option type=\"4\"/>"
                   "<option type=\"3\"/></selector></device>"
                   "<device name=\"Webcam\"><selector><option type=\"1\"/></selector></device>");
    const String folder = GetXvfFolder();
    ForceDirectories(folder);
    std::ofstream(ToNativePath(folder + u"card.xvf"))
        << "<Root><Device><Name>Card at PAL</Name><EnumerationMode>StandardOnly</EnumerationMode>"
           "<CaptureFormat>PAL</CaptureFormat><Version>2.5</Version></Device><Formats/></Root>";
    std::ofstream(Home.File("outside.xvf")) << "<Root><Device><Name>Outside</Name></Device></Root>";

    const struct {
        const char* Name;
        String Device, File;
        TvxVideoCaptureEnumerationMode Mode;
        String DisplayName;
    } cases[] = {
        // The last enumeration entry wins; other options are no enumeration entries.
        {"database only", u"Capture 1", String(), emStandardOnly, u"Capture 1"},
        {"unknown camera", u"Other", String(), emEnumerateOnly, u"Other"},
        {"stored file", u"Webcam", u"card.xvf", emStandardOnly, u"Card at PAL"},
        {"stored file that is missing", u"Webcam", u"gone.xvf", emEnumerateAndStandard, u"Webcam"},
        {"stored name outside the folder", u"Webcam", u"../outside.xvf", emEnumerateAndStandard, u"Webcam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Stored(c.Device).SetConfigurationFile(c.File);
        Devices().SetDeviceName(String());
        TvxVideoDeviceConfiguration configuration;
        configuration.SetDeviceName(c.Device);
        Engine.OnVideoDeviceConfiguration(&Engine, configuration);
        EXPECT_EQ(configuration.GetEnumerationMode(), c.Mode);
        EXPECT_EQ(configuration.GetDisplayName(), c.DisplayName);
        EXPECT_EQ(GetHXSettings()->GetVideoDevice().GetValue(), c.Device);
        EXPECT_EQ(Devices().GetDeviceName(), c.Device);
    }
    TvxVideoDeviceConfiguration loaded;
    ASSERT_TRUE(loaded.LoadFromFile(folder + u"card.xvf"));
    EXPECT_EQ(loaded.GetCaptureFormat(), cfPAL);
    EXPECT_EQ(loaded.GetVersionMajor(), 2);
    EXPECT_EQ(loaded.GetVersionMinor(), 5);
    TvxVideoDeviceConfiguration disabled(false);
    EXPECT_FALSE(disabled.LoadFromFile(folder + u"card.xvf"));
    EXPECT_EQ(disabled.GetDisplayName(), u"");
}

TEST_F(VideoEventsTest, PreferredStartupResolutionFollowsTheVideoArea) {
    const TLayoutAreaData hidden = Pane(lpsHidden, 0, 0);
    const struct {
        const char* Name;
        TLayoutAreaData Video, Further;
        int32_t DockWidth, DockHeight;
        int32_t MaxWidth, MaxHeight;
        int32_t Width, Height;
    } cases[] = {
        // The video pane, wider than high: the width follows the height at 4:3.
        {"video pane", Pane(lpsDocked, 800.4f, 300.6f), hidden, 1200, 900, 0, 0, 401, 301},
        // Higher than wide: the height follows the width at the meeting's 16:9.
        {"tall video pane, 16:9", Pane(lpsFloating, 320, 500), hidden, 1200, 900, 1280, 720, 320, 180},
        {"both hidden: a third of the dock site", hidden, hidden, 1200, 300, 0, 0, 400, 300},
        {"further pane", hidden, Pane(lpsDocked, 300, 400), 1200, 900, 0, 0, 300, 225},
        {"nothing positive", Pane(lpsDocked, 0, 200), hidden, 1200, 900, 0, 0, 320, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Layout.Data = TLayoutData();
        Layout.Data.Width = c.DockWidth;
        Layout.Data.Height = c.DockHeight;
        Layout.Data.Panes[cLayoutPaneVideo] = c.Video;
        Layout.Data.Panes[cLayoutPaneFurther] = c.Further;
        Engine.GetData().SetMaxVideoWidth(c.MaxWidth);
        Engine.GetData().SetMaxVideoHeight(c.MaxHeight);
        int32_t width = -1, height = -1;
        Engine.OnConferenceVideoGetPreferredStartupResolution(&Engine, width, height);
        EXPECT_EQ(width, c.Width);
        EXPECT_EQ(height, c.Height);
    }
    // Without the main window there is no arrangement to follow.
    Events.Finalize();
    int32_t width = 0, height = 0;
    Engine.OnConferenceVideoGetPreferredStartupResolution(&Engine, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

// The meeting's picture shape (original shown as 4:3 letterbox) reaches the tiles through the layout, and an
// attendee's picture of a new size re-lays them.
TEST_F(VideoEventsTest, ThePictureShapeReachesTheTilesAndANewPictureSizeReLaysThem) {
    TVideoLogic& video = *VideoLogic();
    video.Initialize(&Views.Videos, &Views.MyVideo);
    LayoutManager()->Links().VideoLogic = &video;
    Engine.OnConferenceVideoDisplayAspectRatio(&Engine, va16x9Cropped);
    EXPECT_TRUE(Views.Journal.Has(u"Videos.VideoAspectRatioChanged(4)"));
    EXPECT_EQ(video.GetAspectRatio(), va16x9Cropped);
    Engine.OnConferenceVideoDisplayAspectRatio(&Engine, vaOriginal);
    EXPECT_EQ(video.GetAspectRatio(), va4x3Letterbox);
    Views.Journal.Clear();
    Engine.OnUserVideoDimensionsChanged(&Engine, cOther, 640, 360);
    EXPECT_TRUE(Views.Journal.Has(u"Videos.UpdateLayout()"));
    // The logic outlives the test: it keeps no view of it.
    LayoutManager()->Links().VideoLogic = nullptr;
    video.Initialize(nullptr, nullptr);
}

// The meeting's video type opens the stored camera once for the window: at once when the window's layout
// is in, else when it comes; not at all while a crashed start is not to be tried again.
TEST_F(VideoEventsTest, TheVideoTypeOpensTheOwnCameraOnceWhenTheLayoutIsIn) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    const std::string clip = Home.File("cam.mkv");
    ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=320x240:rate=10", "-t", "1", "-c:v", "ffv1", clip}),
              0);
    SetVideoCaptureFile(clip);
    Engine.GetVideoCapture()->RefreshDevices(); // as the device timer would
    SetConferenceLogicConference(&Engine);
    bool canOpen = false, loaded = false;
    Events.Hooks().CanOpenVideo = [&] { return canOpen; };
    Events.Hooks().LayoutLoaded = [&] { return loaded; };
    TVideoLogic& video = *VideoLogic();

    // Each start of the camera tells the user so.
    const auto starts = [&] { return Views.Journal.Count(u"Notification.ShowMessage"); };
    Engine.OnConferenceVideoType(&Engine, vtEveryone, true);
    EXPECT_FALSE(video.GetVideoOpened()) << "a crashed start not to be tried again";
    canOpen = true;
    Engine.OnConferenceVideoType(&Engine, vtEveryone, true);
    EXPECT_TRUE(video.GetVideoOpened());
    EXPECT_TRUE(video.GetNeedToOpenVideo()) << "the start size waits for the layout";
    EXPECT_EQ(starts(), 0);
    Events.LayoutLoaded();
    EXPECT_FALSE(video.GetNeedToOpenVideo());
    EXPECT_EQ(Engine.GetVideoDevice(), u"Video file (cam.mkv)") << "the default camera";
    EXPECT_EQ(starts(), 1);

    // Opened once: a later video type, or a layout loaded again, opens nothing more.
    Engine.CloseVideo();
    Engine.OnConferenceVideoType(&Engine, vtEveryone, true);
    Events.LayoutLoaded();
    EXPECT_EQ(starts(), 1);

    // In a new window with the layout in, the camera (the same one) opens at once.
    video.SetVideoOpened(false);
    loaded = true;
    Engine.OnConferenceVideoType(&Engine, vtEveryone, true);
    EXPECT_FALSE(video.GetNeedToOpenVideo());
    EXPECT_EQ(starts(), 2);
    Engine.CloseVideo();
    SetConferenceLogicConference(nullptr);
    SetVideoCaptureFile("");
}

namespace {

const String cMeeting = u"meeting-7";

using TMeetingClient = vxtest::MeetingClient;

} // namespace

// The host's engine changes the meeting's video settings; the server applies them and tells everyone with a
// conference update, and the attendee's handlers show them.
TEST(VideoMeetingTest, TheHostsVideoSettingsReachTheAttendeesMenus) {
    TvxMeetingServer server; // outlives the clients
    const int port = server.AddPort(TvxMeetingServer::pmPlain);
    TvxMeetingState::TMeetingConfig config;
    config.DN = cMeeting;
    config.CN = u"Review";
    config.Hosts = {u"ada"};
    server.Meetings().AddMeeting(config);
    for (const uint16_t command : {uint16_t(1422), uint16_t(1424)})
        server.Meetings().AddHandler(command, [](TvxMeetingState& s, int lConnection, TvxMeetingState::TParticipant*,
                                                 const TvxExtensibleStringGetter&)
                                     // handlers run under the state's lock
                                     VX_NO_THREAD_SAFETY_ANALYSIS {
                                         if (TvxMeetingState::TMeeting* m = s.MeetingOf(lConnection))
                                             s.Broadcast(*m, 1403, s.CurrentData());
                                         return true;
                                     });
    TFakeViews views;
    {
        TMeetingClient ada(u"ada"), bob(u"bob");
        THXVideoEvents events(bob.Engine.get());
        events.Initialize(ViewsOf(views), nullptr);
        events.Bind();
        SetAttendeeLogicConference(bob.Engine.get());
        ASSERT_TRUE(ada.Join(server, port, cMeeting));
        ASSERT_TRUE(bob.Join(server, port, cMeeting));
        views.Journal.TakeLines();

        ada.Engine->SetConferenceVideoTypeAndSelfControl(vtHostsAndPresenters, false);
        EXPECT_TRUE(
            server.WaitFor([&] { return views.Journal.Has(u"Main.UpdateVideoControlMenu(1, false, 0)"); }, cWaitMs));
        EXPECT_EQ(bob.Engine->GetData().GetVideoType(), vtHostsAndPresenters);
        ada.Engine->SetConferenceVideoFrames(10);
        EXPECT_TRUE(server.WaitFor([&] { return views.Journal.Has(u"Main.UpdateFrameRateMenu(10, false)"); }, cWaitMs));

        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        ada.Engine.reset();
        bob.Engine.reset();
    }
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}
