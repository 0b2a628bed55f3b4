// The application controller from the command line on, through the real engine against the local meeting
// server, with the views as a journal of calls and the logic's time on a virtual clock.
#include "client/logic/HX.Logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.View.Conference.h"
#include "client/logic/HX.View.Connections.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.Join.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.Password.h"
#include "client/logic/HX.View.Settings.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "net/vxSocketTCP.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

using TJournal = std::vector<std::string>;

bool Contains(const TJournal& lJournal, const std::string& lEntry) {
    return std::find(lJournal.begin(), lJournal.end(), lEntry) != lJournal.end();
}
int CountOf(const TJournal& lJournal, const std::string& lEntry) {
    return int(std::count(lJournal.begin(), lJournal.end(), lEntry));
}

// The main window's views that the start-up drives, each call written to one journal.
struct TViews : IViewMain,
                IViewJoin,
                IViewDialog,
                IViewConference,
                IViewConnections,
                IViewNotification,
                IViewFactory,
                IViewSettings,
                IViewPassword {
    TJournal Journal;
    // Scripted answers.
    int32_t DialogResult = cCustomButtonResult;
    bool JoinConfirmed = false;
    String JoinId;
    int32_t MessageType = cMessageNone;

    void Log(const std::string& lEntry) { Journal.push_back(lEntry); }

    // IViewMain: what the start-up calls is journalled; the rest does nothing.
    void CloseMainForm(bool lForce) override { Log(lForce ? "CloseMainForm(true)" : "CloseMainForm(false)"); }
    bool IsClosing() override { return false; }
    void UpdateCaption(const String&) override {}
    void UpdateControls() override { Log("UpdateControls"); }
    void Reset() override { Log("Reset"); }
    void VoIPAudioLockup() override {}
    HWND GetWindowHandle() override { return 0; }
    bool ShowTermsOfService() override {
        Log("ShowTermsOfService");
        return true;
    }
    void ProcessMessages() override {}
    void PrivilegesChanged(const String&, TPrivileges, const String&, const String&, int32_t) override {}
    void UserLevelChanged(const String&, TUserLevel, const String&, const String&) override {}
    void UpdateAttendeeNumber() override {}
    void ActivateMainForm() override {}
    void CloseMainMenu() override { Log("CloseMainMenu"); }
    void UpdateAudioEnabled(bool) override {}
    void HideAudioControls() override {}
    void Reserved16() override {}
    void Reserved17() override {}
    void UpdateAudioControlMenu(TAudioType, bool, TUserLevel) override {}
    void UpdateSpeakerMuteState(bool) override {}
    void UpdateAudioVideoControls() override {}
    void ReloadAudioSettings(const String&) override {}
    void UpdateIntegratedAudio() override {}
    void UpdateAudioSourceControls() override {}
    void UpdateVideoQuality(TUserLevel, TVideoQuality) override {}
    void UpdateVideoResolutionControls(TUserLevel, int32_t, int32_t, int32_t, int32_t) override {}
    void HideVideoControls() override {}
    void UpdateVideoControlMenu(TVideoType, bool, TUserLevel) override {}
    void ReloadVideoSettings(const String&) override {}
    void UpdateFrameRateMenu(int32_t, bool) override {}
    void ShowChat(bool) override {}
    void HideChat() override {}
    void ShowAttendees() override {}
    void HideAttendees() override {}
    double ShowMediaProfiling(TMediaShare*) override { return 0; }
    bool GetUserNamePassword(String&, String&, bool&) override {
        Log("GetUserNamePassword");
        return false;
    }
    void UpdateDefaultRoleMenu(TUserLevel) override {}
    void StopRecordingCloud() override {}
    void ShowRecordingByOthers(const String&) override {}
    void HideRecordingByOthers() override {}
    void SetRecordingCloudState(TRecordingState, int32_t) override {}
    void NotifyLocalRecordingError() override {}
    void NotifyLocalRecordingWarning() override {}
    void PhoneBridgeConnection(bool) override {}
    void AskScreenName(const String&) override {}
    bool ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>&, bool&) override { return true; }
    bool SelectMonitor(const TBytes&, int32_t&) override { return false; }
    bool SelectMonitors(const TBytes&, std::vector<int32_t>&) override { return false; }
    bool ShowShareLiveOptions(TXMLHXSettings&) override { return false; }
    void ApplyHotKeys(TXMLHXSettings&) override { Log("ApplyHotKeys"); }
    void HotKeyPressed(bool) override {}
    bool IsKeyDown(int32_t) override { return false; }
    void SetContactsMenuVisible(bool) override {}
    void ShowGuidance(bool) override {}
    void CloseGuidance() override { Log("CloseGuidance"); }

    bool ShowJoinDialog(String& lConferenceID, String&) override {
        Log("ShowJoinDialog");
        lConferenceID = JoinId;
        return JoinConfirmed;
    }

    int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                           const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons, int32_t, TObject*,
                           int32_t) override {
        std::string entry =
            "Dialog(" + std::to_string(lIconType) + "," + UTF8Encode(lTitle) + "," + UTF8Encode(lText) + ",[";
        for (const String& b : lCustomButtons)
            entry += UTF8Encode(b) + ";";
        Log(entry + "]," + std::to_string(lCommonButtons.Mask()) + ")");
        return DialogResult;
    }
    int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                           const std::vector<String>& lCustomButtons, const String&, TvxTaskButtons lCommonButtons,
                           int32_t lPosition, TObject* lOwner, int32_t lReserved) override {
        return TaskMessageDlg(lIconType, lTitle, lText, lCustomButtons, lCommonButtons, lPosition, lOwner, lReserved);
    }
    int32_t TaskMessageDlgWithVerification(TvxTaskIconType, const String&, const String&, const String&, bool&,
                                           const std::vector<String>&, TvxTaskButtons, int32_t, int32_t) override {
        return 0;
    }
    void CloseAllTaskDlg() override { Log("CloseAllTaskDlg"); }

    void UpdateConferenceAddress(const String& lDN) override {
        Log("UpdateConferenceAddress(" + UTF8Encode(lDN) + ")");
    }
    void ConferenceOpening() override { Log("ConferenceOpening"); }
    void ConferenceHasOpened() override { Log("ConferenceHasOpened"); }
    void ConferenceHasConnected() override { Log("ConferenceHasConnected"); }
    void ConferenceHasDisconnected() override { Log("ConferenceHasDisconnected"); }
    void ConferenceSettingsChanged() override {}
    void ConferenceFeaturesChanged(const TConferenceFeatures&) override {}
    void UpdateLockControls(bool) override {}

    void UpdatePing(int32_t lRating) override { Log("UpdatePing(" + std::to_string(lRating) + ")"); }
    void ShowConnectionRating() override { Log("ShowConnectionRating"); }

    int32_t GetMessageType() override { return MessageType; }
    int64_t GetElapsedMs() override { return 0; }
    bool GetUnableToConnect() override { return false; }
    void SetUnableToConnect(bool) override { Log("SetUnableToConnect"); }
    void ShowMessage(int32_t lMessageType, const String&, bool, bool, int32_t) override {
        MessageType = lMessageType;
        Log("ShowMessage(" + std::to_string(lMessageType) + ")");
    }
    void HideMessage() override {
        MessageType = cMessageNone;
        Log("HideMessage");
    }

    IViewPassword* CreatePasswordView() override {
        Log("CreatePasswordView");
        return this;
    }
    IViewSettings* CreateSettingsView() override { return this; }
    void Clear() override { Log("Factory.Clear"); }

    bool ShowSettings(int32_t lPage) override {
        Log("ShowSettings(" + std::to_string(lPage) + ")");
        return true;
    }
    void CloseSettings() override {}
    void UpdateAudioDevices() override {}
    void UpdateVideoDevices() override {}
    void Release() override { Log("Release"); }

    bool Execute(int32_t, String& lPassword) override {
        Log("Password.Execute");
        lPassword = TypedPassword;
        return !TypedPassword.empty();
    }
    void ClosePassword() override { Log("ClosePassword"); }
    String TypedPassword;
};

// The program's arguments for one test, restored afterwards.
class TArgumentsScope {
  public:
    explicit TArgumentsScope(const std::vector<std::string>& lArguments) {
        for (int i = 0; i <= ParamCount(); ++i)
            FSaved.push_back(UTF8Encode(ParamStr(i)));
        Set(lArguments);
    }
    ~TArgumentsScope() { Set(FSaved); }

  private:
    static void Set(std::vector<std::string> lArguments) {
        std::vector<char*> argv;
        for (std::string& a : lArguments)
            argv.push_back(a.data());
        SetProgramArguments(int(argv.size()), argv.data());
    }
    std::vector<std::string> FSaved;
};

class HXLogicStartUp : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock->SetPumpMainLoop(true);
        SetDataModuleConference(&Module);
    }
    void TearDown() override {
        // The main window's close: the controller frees itself on the dispatcher's event 1.
        Module.Finalize();
        EXPECT_FALSE(HasHXLogic());
        GetEngine().Disconnect(true);
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
        SetDataModuleConference(nullptr);
    }
    // The local meeting server on a TLS port (every port but 80 starts TLS) with one meeting.
    int StartServer(const std::function<void(TvxMeetingState::TMeetingConfig&)>& lSetup = nullptr) {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        EXPECT_TRUE(pki.Ok);
        EXPECT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        if (lSetup) lSetup(meeting);
        Server.Meetings().AddMeeting(meeting);
        return Server.AddPort(TvxMeetingServer::pmTLS);
    }
    int DataConnection() {
        for (const auto& c : Server.Connections())
            if (c.SessionType == 0 && !c.Closed) return c.Id;
        return -1;
    }
    void Start(const std::string& lUrl) {
        Arguments = std::make_unique<TArgumentsScope>(std::vector<std::string>{"hx", "/other", "/URL=" + lUrl});
        HXLogic().Initialize(&Views, nullptr, nullptr, nullptr, &Views, &Views, &Views, &Views, &Views, nullptr,
                             nullptr, nullptr, nullptr, nullptr, &Views, &Views, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
    }
    TvxConference& GetEngine() { return Module.GetConference(); }
    // Moves the virtual time on in ticks of the supervision timer, pumping the main loop as it goes.
    void Advance(int64_t lMs) { Clock->Advance(lMs); }

    static constexpr uint32_t cWaitMs = 30000;
    TvxMeetingServer Server; // outlives the engine
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TVirtualClockScope Clock;
    TDataModuleConference Module;
    TViews Views;
    std::unique_ptr<TArgumentsScope> Arguments;
};

const std::string cUnableToConnect = "Dialog(3,Unable to connect,Unable to connect to meeting.\nPlease try again "
                                     "later or change your connection settings.,[Close;Connection Settings;],0)";

TEST_F(HXLogicStartUp, RefusedServerGivesUnableToConnectAfterOneMinuteOnce) {
    const int port = vxtest::FreePort();
    Start("http://127.0.0.1/JOIN?dn=m1&ports=" + std::to_string(port));
    EXPECT_EQ(HXLogic().GetConferenceUrl(), UTF8Decode("http://127.0.0.1/JOIN?dn=m1&ports=" + std::to_string(port)));
    EXPECT_EQ(GetEngine().GetRemoteHost(), u"127.0.0.1");
    EXPECT_EQ(GetEngine().GetRemotePorts(), IntToStr(port));
    EXPECT_TRUE(Contains(Views.Journal, "ShowMessage(4)"));
    Advance(THXLogic::cConnectTimeoutMs - THXLogic::cConnectionTimerMs);
    EXPECT_FALSE(Contains(Views.Journal, cUnableToConnect));
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_EQ(CountOf(Views.Journal, cUnableToConnect), 1);
    EXPECT_EQ(Views.Journal.back(), cUnableToConnect);
    EXPECT_EQ(Views.Journal[Views.Journal.size() - 2], "HideMessage");
    Advance(2 * THXLogic::cConnectTimeoutMs);
    EXPECT_EQ(CountOf(Views.Journal, cUnableToConnect), 1); // once per connect
}

TEST_F(HXLogicStartUp, ConnectionSettingsFromTheTimeOutConnectsAgain) {
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(vxtest::FreePort()));
    Views.DialogResult = cCustomButtonResult + 1;
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_TRUE(Contains(Views.Journal, "ShowSettings(1)"));
    EXPECT_TRUE(Contains(Views.Journal, "Release"));
    EXPECT_EQ(CountOf(Views.Journal, "ShowMessage(4)"), 2);
    Views.DialogResult = cCustomButtonResult;
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_EQ(CountOf(Views.Journal, cUnableToConnect), 2);
}

TEST_F(HXLogicStartUp, DefaultPortsWhenTheUrlNamesNone) {
    Start("http://127.0.0.1/join?dn=m1");
    EXPECT_EQ(GetEngine().GetRemotePorts(), u"22,23,80,443,1270,37000");
}

TEST_F(HXLogicStartUp, AUrlWithoutAHostConnectsNothingNotEvenTheNotice) {
    Start("urn:vx:m1");
    EXPECT_EQ(Views.Journal, (TJournal{"ApplyHotKeys"}));
    EXPECT_EQ(GetEngine().SessionCount(), 0);
}

TEST_F(HXLogicStartUp, WithoutAUrlTheJoinViewAsksAndTheRedirectorAnswersNothing) {
    Arguments = std::make_unique<TArgumentsScope>(std::vector<std::string>{"hx", "/URL"});
    Views.JoinConfirmed = false;
    HXLogic().Initialize(&Views, nullptr, nullptr, nullptr, &Views, &Views, &Views, &Views, &Views, nullptr, nullptr,
                         nullptr, nullptr, nullptr, &Views, &Views, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
    EXPECT_EQ(Views.Journal, (TJournal{"ApplyHotKeys", "ShowJoinDialog"}));
    Advance(THXLogic::cConnectTimeoutMs);
    // idle: nothing connects or times out
    EXPECT_EQ(Views.Journal, (TJournal{"ApplyHotKeys", "ShowJoinDialog", "UpdatePing(-1)"}));
}

TEST_F(HXLogicStartUp, AMeetingIdTheRedirectorCannotPlaceGivesTheJoinError) {
    Arguments = std::make_unique<TArgumentsScope>(std::vector<std::string>{"hx"});
    Views.JoinConfirmed = true;
    Views.JoinId = u"m1";
    HXLogic().Initialize(&Views, nullptr, nullptr, nullptr, &Views, &Views, &Views, &Views, &Views, nullptr, nullptr,
                         nullptr, nullptr, nullptr, &Views, &Views, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
    EXPECT_EQ(Views.Journal, (TJournal{"ApplyHotKeys", "ShowJoinDialog",
                                       "Dialog(3,Error,Unable to join the specified meeting. [0 / 0 / ],[],1)"}));
    EXPECT_EQ(GetEngine().SessionCount(), 0);
}

TEST_F(HXLogicStartUp, ZeroPingWarningAfterFifteenSecondsOfRatingZero) {
    const int port = StartServer();
    ASSERT_GT(port, 0);
    Server.Delay(150, 400); // every keep-alive comes back after 400 ms: rating 0
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port));
    ASSERT_TRUE(RunUntil([&] { return Contains(Views.Journal, "ConferenceHasConnected"); }, cWaitMs));
    ASSERT_TRUE(RunUntil([&] { return GetEngine().GetAveragePing(5) > 190; }, cWaitMs));
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_TRUE(Contains(Views.Journal, "UpdatePing(0)"));
    Advance(THXLogic::cZeroPingWarningMs - THXLogic::cConnectionTimerMs);
    EXPECT_FALSE(Contains(Views.Journal, "ShowConnectionRating"));
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_EQ(CountOf(Views.Journal, "ShowConnectionRating"), 1);
    Advance(THXLogic::cZeroPingWarningMs * 2);
    EXPECT_EQ(CountOf(Views.Journal, "ShowConnectionRating"), 1); // once per run
}

} // namespace

namespace {

TEST_F(HXLogicStartUp, JoinUrlConnectsOpensAndEntersTheMeeting) {
    const int port = StartServer();
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada&usercn=Ada%20L");
    ASSERT_TRUE(RunUntil([&] { return Contains(Views.Journal, "ConferenceHasOpened"); }, cWaitMs));
    const TJournal expected = {"ApplyHotKeys",           "ShowMessage(4)",    "HideMessage",
                               "ConferenceHasConnected", "ConferenceOpening", "UpdateConferenceAddress(m1)",
                               "ConferenceHasOpened",    "UpdateControls"};
    TJournal seen;
    for (const std::string& e : Views.Journal)
        if (e.rfind("UpdatePing", 0) != 0) seen.push_back(e);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(HXLogic().GetConferenceHasOpened());
    EXPECT_NE(HXLogic().GetConferenceAddress().find(u"/join?dn=m1"), String::npos);
    const auto entered = Server.Meetings().Entered(u"m1");
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].DN, u"ada");
    EXPECT_EQ(entered[0].CN, u"Ada L");
    // a minute later nothing times out: the connect ended
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_FALSE(Contains(Views.Journal, cUnableToConnect));
}

// One engine per case: a meeting asking for "s cret", the URL's password keys and what the user types.
struct TPasswordCase {
    const char* UrlPassword;
    const char16_t* Typed;
    bool Enters;
    TJournal PasswordView;
};

class HXLogicPassword : public HXLogicStartUp, public ::testing::WithParamInterface<TPasswordCase> {};

TEST_P(HXLogicPassword, FromTheUrlOrFromThePasswordView) {
    const TPasswordCase& c = GetParam();
    const int port = StartServer([](TvxMeetingState::TMeetingConfig& m) { m.Password = u"s cret"; });
    Views.TypedPassword = c.Typed;
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada" + c.UrlPassword);
    if (c.Enters)
        EXPECT_TRUE(RunUntil([&] { return Contains(Views.Journal, "ConferenceHasOpened"); }, cWaitMs));
    else
        EXPECT_TRUE(RunUntil([&] { return Contains(Views.Journal, "Release"); }, cWaitMs));
    TJournal passwordView;
    for (const std::string& e : Views.Journal)
        if (e == "CreatePasswordView" || e == "Password.Execute" || e == "Release") passwordView.push_back(e);
    EXPECT_EQ(passwordView, c.PasswordView);
    EXPECT_EQ(Server.Meetings().Entered(u"m1").size(), c.Enters ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Meeting, HXLogicPassword,
    ::testing::Values(TPasswordCase{"&password=s%20cret", u"", true, {}},
                      TPasswordCase{"&ruid=s%20cret", u"", true, {}},
                      TPasswordCase{"", u"s cret", true, {"CreatePasswordView", "Password.Execute", "Release"}},
                      // cancelled: the engine disconnects and nothing is entered
                      TPasswordCase{"", u"", false, {"CreatePasswordView", "Password.Execute", "Release"}}));

TEST_F(HXLogicStartUp, ADeniedMeetingIsOpenedAgainTenSecondsLater) {
    const int port = StartServer([](TvxMeetingState::TMeetingConfig& m) { m.Deny = true; });
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port));
    ASSERT_TRUE(RunUntil([&] { return HXLogic().GetConferenceLocked(); }, cWaitMs));
    const int data = DataConnection();
    EXPECT_EQ(Server.Received(data, 1400), 1);
    Advance(THXLogic::cLockedRetryMs - THXLogic::cConnectionTimerMs);
    EXPECT_EQ(Server.Received(data, 1400), 1);
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_TRUE(RunUntil([&] { return Server.Received(data, 1400) == 2; }, cWaitMs));
}

TEST_F(HXLogicStartUp, AdmittedClientsSpreadTheirRetriesOverHalfSecondSlots) {
    Start("urn:vx:m1");
    const auto enable = [](int32_t lWaiting) {
        TvxExtensibleStringSetter w;
        w.SetBoolean(3017, true);
        w.SetInteger(3185, lWaiting);
        return w.ToByteArray();
    };
    std::set<int64_t> delays;
    for (int i = 0; i < 400; ++i) {
        HXLogic().ConferenceDenied(nullptr, {});
        const int64_t now = LogicClock()->GetTickCount();
        HXLogic().ConferenceEnable(nullptr, enable(30));
        delays.insert(HXLogic().GetNextConferenceTryOpen() - now);
    }
    EXPECT_EQ(*delays.begin(), 0);
    EXPECT_EQ(*delays.rbegin(), 9500);
    for (const int64_t d : delays)
        EXPECT_EQ(d % THXLogic::cRetrySlotMs, 0);
    HXLogic().ConferenceDenied(nullptr, {});
    HXLogic().ConferenceEnable(nullptr, enable(1));
    EXPECT_EQ(HXLogic().GetNextConferenceTryOpen(), LogicClock()->GetTickCount());
}

} // namespace
