// The application controller from the command line on, through the real engine against the local meeting
// server, with the views as a journal of calls and the logic's time on a virtual clock.
#include "client/logic/HX.Logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Redirector.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Share.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/RedirectorServer.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSystem.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxHTTP.h"
#include "net/vxSocketTCP.h"
#include "net/vxSocketUri.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/Threads.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

using TLines = std::vector<String>;

// The calls of one view method ("Dialog.TaskMessageDlg") with their arguments.
std::vector<TLines> ArgsOf(const TFakeViews& lViews, const String& lViewMethod) {
    // Calls come back in journal order, so comparing the whole result checks number, order and
    // arguments at once. A view method that was not called gives an empty vector.
    std::vector<TLines> calls;
    for (const TViewCall& c : lViews.Journal.GetCalls())
        if (c.View + u"." + c.Method == lViewMethod) calls.push_back(c.Args);
    return calls;
}

// The journal without the queries and ping updates that the supervision timer makes on every tick, and the
// window handle that an entered meeting's report to the contact-list program reads.
TLines Events(const TFakeViews& lViews) {
    // Arguments are dropped and only view and method names kept, because the number of ticks, and
    // with it the number of supervision calls, differs from run to run. The four names are
    // filtered whichever view they belong to.
    TLines lines;
    for (const TViewCall& c : lViews.Journal.GetCalls())
        if (c.Method != u"GetMessageType" && c.Method != u"GetElapsedMs" && c.Method != u"UpdatePing" &&
            c.Method != u"GetWindowHandle")
            lines.push_back(c.View + u"." + c.Method);
    return lines;
}

// The arguments of the time-out dialog as the journal writes them, compared as a whole. Index 2 is
// the message text and index 3 the custom buttons, whose positions decide the result a test has to
// answer with.
const TLines cUnableToConnect = {
    u"3",
    u"Unable to connect",
    u"Unable to connect to meeting.\nPlease try again later or change your connection settings.",
    u"[Close|Connection Settings]",
    u"[]",
    u"4",
    u"nil",
    u"2"};

// Members are destroyed in reverse order, which is what the declaration order below rests on: the
// program arguments and views go first, then the module with its engine, then clock, data folder
// and server. TearDown has ended the controller before that, while the views it points to still
// exist.
class HXLogicStartUp : public ::testing::Test {
  protected:
    // The module is registered before a test first calls HXLogic(), so the controller finds an
    // engine from its first step. With the main loop pumped, Advance also delivers what was queued
    // for the main thread while virtual time moves.
    void SetUp() override {
        Clock->SetPumpMainLoop(true);
        SetDataModuleConference(&Module);
    }
    // The order matters: the controller ends first, then the engine disconnects, and the global
    // module pointer is cleared last, once no session thread is left that could still report to
    // the module.
    void TearDown() override {
        // The main window's close: the controller frees itself on the dispatcher's event 1.
        Module.Finalize();
        EXPECT_FALSE(HasHXLogic());
        GetEngine().Disconnect(true);
        // Disconnecting does not by itself end the session threads, so the count is polled until
        // it reaches zero; a thread left over would run on into the next test.
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
        SetDataModuleConference(nullptr);
    }
    // The local meeting server on a TLS port (every port but 80 starts TLS) with one meeting.
    int StartServer(const std::function<void(TvxMeetingState::TMeetingConfig&)>& lSetup = nullptr) {
        // The checks here are EXPECT rather than ASSERT because ASSERT returns without a value,
        // which a function returning int cannot do. lSetup runs after the defaults and before the
        // meeting is added, so a test may override name and title as well as add a password, hosts
        // or a denial.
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
    // The data session the client entered on: on a loaded machine other connections of its own may be open
    // beside it, their handshakes gone no further.
    int DataConnection() { return Server.Attached(0); }
    void Start(const std::string& lUrl) {
        // The old scope must go before the new one is made. A plain assignment would build the new
        // scope first and destroy the old one after it, which would put the earlier arguments back
        // over the new ones.
        Arguments.reset();
        // An unrelated switch stands ahead of /URL=, so the controller has to search the arguments
        // instead of taking the first one.
        Arguments =
            std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{"hx", "/other", "/URL=" + lUrl});
        Initialize();
    }
    void Initialize() {
        // The controller receives plain pointers into Views, so the fixture's Views must outlive
        // it. Views made on demand, such as the password, push-to-talk and waiting room views,
        // come from the factory among them.
        TFakeViews& v = Views;
        HXLogic().Initialize(&v.Main, &v.Attendees, &v.Chats, &v.Files, &v.Join, &v.Dialog, &v.Conference,
                             &v.Notification, &v.Error, &v.DisplayMessage, &v.HXDisplayMessage, &v.Videos, &v.Shares,
                             &v.Layout, &v.Factory, &v.Connections, &v.MyVideo, &v.MyMic, &v.MySpeaker, &v.AllDevices,
                             &v.MyQVPC, &v.Printer);
    }
    int Dialogs() const { return Views.Journal.Count(u"Dialog.TaskMessageDlg"); }
    TvxConference& GetEngine() { return Module.GetConference(); }
    // Moves the virtual time on in ticks of the supervision timer, pumping the main loop as it goes.
    void Advance(int64_t lMs) { Clock->Advance(lMs); }

    // The upper bound of a RunUntil wait for work on other threads or in other processes.
    // Time-outs of the logic are reached with Advance instead.
    static constexpr uint32_t cWaitMs = 30000;
    TvxMeetingServer Server; // outlives the engine
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    // Declared before the module, so the virtual clock is in place before the engine is built and
    // stays until it is gone.
    TVirtualClockScope Clock;
    TDataModuleConference Module;
    TFakeViews Views;
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
};

TEST_F(HXLogicStartUp, RefusedServerGivesUnableToConnectAfterOneMinuteOnce) {
    // A port on which nothing listens: the connect is refused, and the time-out has to come from
    // the controller's own timer.
    const int port = vxtest::FreePort();
    Start("http://127.0.0.1/JOIN?dn=m1&ports=" + std::to_string(port));
    // The URL is kept exactly as given, including the upper-case path, while host and ports are
    // still parsed from it.
    EXPECT_EQ(HXLogic().GetConferenceUrl(), UTF8Decode("http://127.0.0.1/JOIN?dn=m1&ports=" + std::to_string(port)));
    EXPECT_EQ(GetEngine().GetRemoteHost(), u"127.0.0.1");
    EXPECT_EQ(GetEngine().GetRemotePorts(), IntToStr(port));
    EXPECT_TRUE(Views.Journal.Has(u"Notification.ShowMessage(4, , true, true, 0)"));
    // Stops one timer tick short of the time-out. The dialog must be absent here and present a
    // single tick later, which pins the limit to the tick.
    Advance(THXLogic::cConnectTimeoutMs - THXLogic::cConnectionTimerMs);
    EXPECT_EQ(Dialogs(), 0);
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_EQ(ArgsOf(Views, u"Dialog.TaskMessageDlg"), std::vector<TLines>{cUnableToConnect});
    const TLines events = Events(Views);
    // The last two events show that the connecting notice is taken down before the dialog comes
    // up.
    EXPECT_EQ(TLines(events.end() - 2, events.end()), (TLines{u"Notification.HideMessage", u"Dialog.TaskMessageDlg"}));
    // Two more full time-outs pass without a new connect, and the count must stay at one.
    Advance(2 * THXLogic::cConnectTimeoutMs);
    EXPECT_EQ(Dialogs(), 1); // once per connect
}

// A refusal that waiting will not mend is told at once, with the reason the engine has for it.
TEST_F(HXLogicStartUp, RefusedCertificateIsToldAtOnceWithItsReason) {
    VX_REQUIRE_PROGRAM("openssl");
    vxtest::TTLSServer server;
    ASSERT_TRUE(server.Start({}, "self"));
    // The scope is opened before Start because the refusal is logged while the connect runs.
    vxtest::ExpectLoggedExceptions refused(u"The server's certificate was refused");
    Start("http://127.0.0.1/join?dn=m1&ports=" + server.Port);
    // The handshake runs outside virtual time, so the test first waits for the engine to record a
    // failure. One supervision tick is then enough to show it, with no time-out involved.
    ASSERT_TRUE(RunUntil([&] { return !GetEngine().GetConnectFailure().empty(); }, cWaitMs));
    Advance(THXLogic::cConnectionTimerMs);
    const auto dialogs = ArgsOf(Views, u"Dialog.TaskMessageDlg");
    ASSERT_EQ(dialogs.size(), 1u);
    // The reason is placed on a line of its own between the two sentences of the usual message.
    EXPECT_EQ(dialogs[0][2], u"Unable to connect to meeting.\nThe server's certificate was refused: self-signed "
                             u"certificate\nPlease try again later or change your connection settings.");
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_EQ(Dialogs(), 1);
}

TEST_F(HXLogicStartUp, ConnectionSettingsFromTheTimeOutConnectsAgain) {
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(vxtest::FreePort()));
    // A custom button is reported as cCustomButtonResult plus its zero-based position. In
    // [Close|Connection Settings], Close is 0 and Connection Settings is 1, hence the + 1.
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", cCustomButtonResult + 1);
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_TRUE(Views.Journal.Has(u"Settings.ShowSettings(1)"));
    EXPECT_EQ(Views.Journal.Count(u"Settings.Release"), 1);
    // One notice belongs to the first connect and the second to the connect made after the
    // settings view was released.
    EXPECT_EQ(Views.Journal.Count(u"Notification.ShowMessage"), 2);
    // The new connect has its own full time-out and its own dialog, so the once-per-connect rule
    // starts afresh.
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_EQ(Dialogs(), 2);
}

TEST_F(HXLogicStartUp, DefaultPortsWhenTheUrlNamesNone) {
    Start("http://127.0.0.1/join?dn=m1");
    EXPECT_EQ(GetEngine().GetRemotePorts(), u"22,23,80,443,1270,37000");
}

TEST_F(HXLogicStartUp, AUrlWithoutAHostConnectsNothingNotEvenTheNotice) {
    // This URL has no host part. Other tests use it too, to get a fully initialized controller
    // without a connect or a server.
    Start("urn:vx:m1");
    EXPECT_EQ(Events(Views), (TLines{u"Main.ApplyHotKeys"}));
    EXPECT_EQ(GetEngine().SessionCount(), 0);
}

// The controller binds the share presenters and the layout manager to each other.
TEST_F(HXLogicStartUp, TheSharePresentersAndTheLayoutManagerKnowEachOther) {
    Start("urn:vx:m1");
    ASSERT_TRUE(HasLayoutManager() && HasShareLogic() && ShareLogic()->GetShares());
    EXPECT_TRUE(LayoutManager()->Links().Shares.ActiveShare);
    // The hook is checked before it is called. Its answer must equal the layout manager's own id,
    // which proves that it is bound to this manager and not merely set.
    const auto& identity = ShareLogic()->GetShares()->LayoutHooks().Identity;
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity(), LayoutManager()->GetSelfID());
}

TEST_F(HXLogicStartUp, WithoutAUrlTheJoinViewAsksAndACancelLeavesTheClientIdle) {
    // /URL without an equals sign and a value counts as no URL, so the join view is asked. No
    // answer is queued for it, which the fake treats as a cancel.
    Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{"hx", "/URL"});
    Initialize();
    EXPECT_EQ(Events(Views), (TLines{u"Main.ApplyHotKeys", u"Join.ShowJoinDialog"}));
    // No connect was started, so a whole time-out later there is no dialog, no second question and
    // no closing of the main window.
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_EQ(Events(Views), (TLines{u"Main.ApplyHotKeys", u"Join.ShowJoinDialog"}));
    EXPECT_EQ(Views.Journal.Count(u"Main.CloseMainForm"), 0);
}

TEST_F(HXLogicStartUp, AMeetingIdTheRedirectorCannotPlaceGivesTheJoinError) {
    Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{"hx"});
    // The answer has to be queued before Initialize, which asks the join view while it runs. The
    // two values are the meeting id and an empty password.
    Views.Journal.Answer(u"Join.ShowJoinDialog", true, {u"m1", u""});
    Initialize();
    EXPECT_EQ(ArgsOf(Views, u"Dialog.TaskMessageDlg"),
              (std::vector<TLines>{{u"3", u"Error", u"Unable to join the specified meeting. [0 / 0 / ]", u"[]", u"[0]",
                                    u"4", u"nil", u"2"}}));
    EXPECT_EQ(GetEngine().SessionCount(), 0);
}

TEST_F(HXLogicStartUp, ZeroPingWarningAfterFifteenSecondsOfRatingZero) {
    const int port = StartServer();
    ASSERT_GT(port, 0);
    Server.Delay(150, 400); // every keep-alive comes back after 400 ms: rating 0
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port));
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Conference.ConferenceHasConnected") == 1; }, cWaitMs));
    // The average needs some slow replies before it passes the limit, so the test waits for the
    // engine's measurement before it moves the virtual clock.
    ASSERT_TRUE(RunUntil([&] { return GetEngine().GetAveragePing(5) > 190; }, cWaitMs));
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_TRUE(Views.Journal.Has(u"Connections.UpdatePing(0)"));
    // The interval counts from the tick that first saw rating 0. That tick was the Advance before,
    // so after this step one full interval has passed since the start but one tick less since the
    // first zero: no warning yet.
    Advance(THXLogic::cZeroPingWarningMs - THXLogic::cConnectionTimerMs);
    EXPECT_EQ(Views.Journal.Count(u"Connections.ShowConnectionRating"), 0);
    // This tick completes the interval since the first zero rating and brings the warning.
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_EQ(Views.Journal.Count(u"Connections.ShowConnectionRating"), 1);
    Advance(THXLogic::cZeroPingWarningMs * 2);
    EXPECT_EQ(Views.Journal.Count(u"Connections.ShowConnectionRating"), 1); // once per run
}

TEST_F(HXLogicStartUp, JoinUrlConnectsOpensAndEntersTheMeeting) {
    const int port = StartServer();
    // userid and usercn become the DN and CN that the server sees on entry, with escapes resolved:
    // Ada%20L arrives as Ada L.
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada&usercn=Ada%20L");
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Conference.ConferenceHasOpened") == 1; }, cWaitMs));
    // The participant list's events of the entry may follow at once: the start-up's part comes first.
    TLines events = Events(Views);
    // The list is cut to ten events. The min keeps resize from growing a shorter list with empty
    // strings, which would blur the failure message.
    events.resize(std::min<size_t>(events.size(), 10));
    EXPECT_EQ(events,
              (TLines{u"Main.ApplyHotKeys", u"Notification.ShowMessage", u"Notification.HideMessage",
                      u"Conference.ConferenceHasConnected", u"Conference.ConferenceOpening",
                      // the meeting's lock state and name, as the entry reports them
                      u"Conference.UpdateLockControls", u"Main.UpdateCaption", u"Conference.UpdateConferenceAddress",
                      u"Conference.ConferenceHasOpened", u"Main.UpdateControls"}));
    EXPECT_TRUE(Views.Journal.Has(u"Conference.UpdateConferenceAddress(m1)"));
    EXPECT_TRUE(HXLogic().GetConferenceHasOpened());
    // The test meeting names no web host: the link's host stands in for it.
    EXPECT_EQ(HXLogic().GetConferenceAddress(), u"https://127.0.0.1/join?dn=m1");
    // Checked on the server's side as well: exactly one attendee entered, so the client did not
    // open the meeting twice.
    const auto entered = Server.Meetings().Entered(u"m1");
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].DN, u"ada");
    EXPECT_EQ(entered[0].CN, u"Ada L");
    // a minute later nothing times out: the connect ended
    Advance(THXLogic::cConnectTimeoutMs);
    EXPECT_EQ(Dialogs(), 0);
}

// In a meeting with audio over the computer, the own microphone's state reaches the push-to-talk window, made
// once by the views factory; another attendee's does not.
TEST_F(HXLogicStartUp, TheOwnAudioStateReachesThePushToTalkWindow) {
    const int port = StartServer();
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada&usercn=Ada");
    ASSERT_TRUE(RunUntil([&] { return HXLogic().GetConferenceHasOpened(); }, cWaitMs));
    TvxConference& e = GetEngine();
    // Both conditions for audio over the computer are set straight in the engine's data, before
    // the first audio event, because the event handler depends on them.
    e.GetData().GetMeetingSettings().SetSettingValue(u"FeatureAudio", TClientSettingValue(true));
    e.GetData().SetAudioSources(TAudioSources{asVoIP});
    // Taking the lines empties the journal, so the counts below start from zero and leave out what
    // the entry itself caused.
    Views.Journal.TakeLines();
    Module.GetEngineEvents().ConferenceUserAudioState(nullptr, u"cn=bob", asUnmuted);
    EXPECT_EQ(Views.Journal.Count(u"PTT.UpdateEnable"), 0);
    // Two rounds tell creating from updating: the factory count stays at 1 while the updates go 1,
    // 2.
    for (int i = 1; i <= 2; ++i) {
        Module.GetEngineEvents().ConferenceUserAudioState(nullptr, e.GetDN(), asUnmuted);
        EXPECT_EQ(Views.Journal.Count(u"Factory.CreatePTTView"), 1);
        EXPECT_EQ(Views.Journal.Count(u"PTT.UpdateEnable"), i);
    }
}

// One engine per case: a meeting asking for "s cret", the URL's password keys and what the user types.
struct TPasswordCase {
    // Appended to the URL as it stands, so it is either empty or starts with its own ampersand.
    const char* UrlPassword;
    const char16_t* Typed; // null: the password view is cancelled
    // Decides which event the test waits for and whether the server must list one attendee or
    // none.
    bool Enters;
    TLines PasswordView;
};

class HXLogicPassword : public HXLogicStartUp, public ::testing::WithParamInterface<TPasswordCase> {};

TEST_P(HXLogicPassword, FromTheUrlOrFromThePasswordView) {
    const TPasswordCase& c = GetParam();
    const int port = StartServer([](TvxMeetingState::TMeetingConfig& m) { m.Password = u"s cret"; });
    // The answer must be queued before Start, since the question comes while the meeting is being
    // opened. With nothing queued the view reports a cancel.
    if (c.Typed) Views.Journal.Answer(u"Password.Execute", true, {String(c.Typed)});
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada" + c.UrlPassword);
    // A cancelled case never reports an opened meeting, so its end is recognized by the release of
    // the password view instead.
    if (c.Enters)
        EXPECT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Conference.ConferenceHasOpened") == 1; }, cWaitMs));
    else
        EXPECT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Password.Release") == 1; }, cWaitMs));
    TLines passwordView;
    // rfind with position 0 is a starts-with test. The view's creation is journaled under Factory
    // and therefore has to be matched by its full name.
    for (const String& e : Events(Views))
        if (e.rfind(u"Password.", 0) == 0 || e == u"Factory.CreatePasswordView") passwordView.push_back(e);
    EXPECT_EQ(passwordView, c.PasswordView);
    EXPECT_EQ(Server.Meetings().Entered(u"m1").size(), c.Enters ? 1u : 0u);
}

// The release is expected after a typed password and after a cancel alike, so the controller gives
// the view back on both paths.
const TLines cPasswordAsked = {u"Factory.CreatePasswordView", u"Password.Execute", u"Password.Release"};

// Both URL keys, password and ruid, supply the password, and s%20cret is unescaped to match the
// meeting's. In those two cases the password view is not even created.
INSTANTIATE_TEST_SUITE_P(Meeting, HXLogicPassword,
                         ::testing::Values(TPasswordCase{"&password=s%20cret", nullptr, true, {}},
                                           TPasswordCase{"&ruid=s%20cret", nullptr, true, {}},
                                           TPasswordCase{"", u"s cret", true, cPasswordAsked},
                                           // cancelled: the engine disconnects and nothing is entered
                                           TPasswordCase{"", nullptr, false, cPasswordAsked}));

TEST_F(HXLogicStartUp, ADeniedMeetingIsOpenedAgainTenSecondsLater) {
    const int port = StartServer([](TvxMeetingState::TMeetingConfig& m) { m.Deny = true; });
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port));
    ASSERT_TRUE(RunUntil([&] { return HXLogic().GetConferenceLocked(); }, cWaitMs));
    // Looked up after the denial, when the data session is known to be attached. The retry is then
    // counted on this same connection, so a reconnect would not pass for one.
    const int data = DataConnection();
    // Message 1400 is the request to open the meeting: one has arrived for the first try, and a
    // second one marks the retry.
    EXPECT_EQ(Server.Received(data, 1400), 1);
    // One tick before the retry is due there must still be a single request; the next tick sends
    // the second.
    Advance(THXLogic::cLockedRetryMs - THXLogic::cConnectionTimerMs);
    EXPECT_EQ(Server.Received(data, 1400), 1);
    Advance(THXLogic::cConnectionTimerMs);
    // The request reaches the server on the connection's own time, so its arrival is awaited
    // rather than checked at once.
    EXPECT_TRUE(RunUntil([&] { return Server.Received(data, 1400) == 2; }, cWaitMs));
}

TEST_F(HXLogicStartUp, AdmittedClientsSpreadTheirRetriesOverHalfSecondSlots) {
    Start("urn:vx:m1");
    // Builds the message that lets denied clients try again; field 3185 carries the number of
    // waiting clients, on which the spread depends.
    const auto enable = [](int32_t lWaiting) {
        TvxExtensibleStringSetter w;
        w.SetBoolean(3017, true);
        w.SetInteger(3185, lWaiting);
        return w.ToByteArray();
    };
    // A set is sorted and drops duplicates, so its first and last elements are the shortest and
    // longest delay seen.
    std::set<int64_t> delays;
    // Enough rounds to make a miss of either end negligible. With twenty equally likely slots from
    // 0 to 9500, the chance that 400 draws leave out a given one is 0.95 to the power of 400,
    // about one in a billion.
    for (int i = 0; i < 400; ++i) {
        // Each round denies first, so that the enable message meets a client that is locked out.
        HXLogic().ConferenceDenied(nullptr, {});
        // Virtual time stands still between this reading and the next call, so the difference is
        // exactly the chosen delay.
        const int64_t now = LogicClock()->GetTickCount();
        HXLogic().ConferenceEnable(nullptr, enable(30));
        delays.insert(HXLogic().GetNextConferenceTryOpen() - now);
    }
    EXPECT_EQ(*delays.begin(), 0);
    EXPECT_EQ(*delays.rbegin(), 9500);
    for (const int64_t d : delays)
        EXPECT_EQ(d % THXLogic::cRetrySlotMs, 0);
    // With a single waiting client there is nobody to spread the load against, and the retry is
    // due immediately.
    HXLogic().ConferenceDenied(nullptr, {});
    HXLogic().ConferenceEnable(nullptr, enable(1));
    EXPECT_EQ(HXLogic().GetNextConferenceTryOpen(), LogicClock()->GetTickCount());
}

TEST_F(HXLogicStartUp, TheWaitingListShowsTheRoomOnceAndAnExpulsionEndsTheMeeting) {
    Start("urn:vx:m1");
    GetEngine().GetData().SetAllowWaitingRoom(true);
    // Builds a waiting list message: 1000 is the name, 807 the state, 808 and 809 the two counts.
    // A negative count leaves its field out altogether, which is how the case of a missing count
    // is made.
    const auto state = [](const char16_t* lDN, int32_t lState, int32_t lFirst, int32_t lSecond) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(1000, lDN);
        w.SetInteger(807, lState);
        if (lFirst >= 0) w.SetInteger(808, lFirst);
        if (lSecond >= 0) w.SetInteger(809, lSecond);
        return w.ToByteArray();
    };
    Views.Journal.TakeLines();
    // Without a name nothing happens; without both counts the room is not fetched.
    HXLogic().ConferenceWaitingListState(nullptr, state(u"", 0, 1, 2));
    HXLogic().ConferenceWaitingListState(nullptr, state(u"cn=me", 0, 1, -1));
    EXPECT_EQ(Views.Journal.TakeLines(), TLines{});

    // Not locked out: the counts only.
    HXLogic().ConferenceWaitingListState(nullptr, state(u"cn=me", 0, 3, 4));
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{u"Factory.GetWaitingRoomView(true)", u"WaitingRoom.Update(3, 4)"}));

    // Locked out under a chosen name: shown once; admitted opens at the next tick.
    HXLogic().ConferenceDenied(nullptr, {});
    HXLogic().SetNewScreenName(u"Ada");
    Views.Journal.TakeLines();
    // The first message shows the room and updates it; the second finds it shown and updates the
    // counts alone. State 1 in the second message means admitted.
    HXLogic().ConferenceWaitingListState(nullptr, state(u"cn=me", 0, 2, 4));
    HXLogic().ConferenceWaitingListState(nullptr, state(u"cn=me", 1, 1, 4));
    EXPECT_EQ(Views.Journal.TakeLines(),
              (TLines{u"Factory.GetWaitingRoomView(true)", u"WaitingRoom.ShowWaitingRoom()",
                      u"WaitingRoom.Update(2, 4)", u"Factory.GetWaitingRoomView(true)", u"WaitingRoom.Update(1, 4)"}));
    // The next try is due now instead of after the usual retry interval for a locked meeting.
    EXPECT_EQ(HXLogic().GetNextConferenceTryOpen(), LogicClock()->GetTickCount());

    // State 2 is the expulsion: the room closes first, then the dialog tells the user, and closing
    // the main menu follows as part of ending the meeting.
    HXLogic().ConferenceWaitingListState(nullptr, state(u"cn=me", 2, 0, 4));
    const TLines lines = Views.Journal.TakeLines();
    // An ASSERT, because the lines below index elements 2 and 3 and a shorter list would be read
    // past its end.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], u"WaitingRoom.CloseWaitingRoom()");
    // Compares the beginning of the line, so the dialog's remaining arguments are left open.
    EXPECT_EQ(lines[3].rfind(u"Dialog.TaskMessageDlg(3, Closing the Dialog Box, You have been expelled from the "
                             u"Waiting Room.",
                             0),
              0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"Main.CloseMainMenu()"), lines.end());
}

} // namespace

namespace {

// A stand-in for the Loader: it writes the arguments it was started with to a file beside itself.
std::string WriteFakeLoader(const vxtest::TempDir& lDir) {
    // Returns the path of the arguments file, not of the script. The quoted $@ keeps each argument
    // whole and printf ends each with a newline, so the number of lines is the number of
    // arguments.
    const std::string path = lDir.File("loader");
    // The stream is a temporary that closes at the end of this statement. The script is thus
    // completely written before it is run; a file still open for writing could not be executed.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << lDir.File("args.txt") << "'\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return lDir.File("args.txt");
}

TEST_F(HXLogicStartUp, UpdateHandsTheRestartUrlToTheLoaderInAPrivateFileNotOnItsCommandLine) {
    vxtest::TempDir program, update;
    const std::string argsFile = WriteFakeLoader(program);
    Start("http://127.0.0.1/join?dn=m1&password=top%20secret&ports=" + std::to_string(vxtest::FreePort()));
    HXLogic().SetApplicationDirectory(program.UPath());
    HXLogic().SetUpdateFolder(update.UPath());
    // Version 7 counts as newer than the running client and leads to the question; the up-to-date
    // test uses 0 for the opposite outcome.
    GetEngine().FInstallerVersion = u"7";
    // The result 1 is the OK button, which accepts the update.
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 1);
    HXLogic().DoCheckForUpdates();
    EXPECT_EQ(ArgsOf(Views, u"Dialog.TaskMessageDlg"),
              (std::vector<TLines>{{u"4", u"An update to HX is available", u"Do you want to update HX?", u"[]",
                                    u"Press OK to upgrade", u"[0,5]", u"4", u"nil", u"2"}}));
    // The loader runs as a process of its own, so the test waits until its arguments file has
    // content.
    ASSERT_TRUE(RunUntil([&] { return !vxtest::ReadFileBytes(argsFile).empty(); }, cWaitMs));
    const std::string args = vxtest::ReadFileBytes(argsFile);
    ASSERT_EQ(args.rfind("/URLFILE=", 0), 0u) << args;
    EXPECT_EQ(args.find("secret"), std::string::npos);
    // One newline means one argument: nothing but the name of the URL file was passed.
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 1);
    // Cuts off the nine characters of /URLFILE= and the final newline, hence size minus 10. For
    // /URLFILE=/tmp/u plus newline, 16 characters long, that takes 6 characters from position 9:
    // /tmp/u.
    const String urlFile = UTF8Decode(args.substr(9, args.size() - 10));
    // The path parameter is the parent of the program folder: the trailing delimiter is dropped
    // first, so that ExtractFilePath removes the last folder name and not just an empty one.
    EXPECT_EQ(ReadTextFile(urlFile),
              HXLogic().GetConferenceUrl() + u"&product=HX&version=&path=" +
                  TUri::EscapeDataString(ExtractFilePath(ExcludeTrailingPathDelimiter(UTF8Decode(program.Path())))) +
                  u"&setup=hxsetup.exe&shellexec=HX\\HX.exe&update");

    // The Loader starts the client again the same way: the file is read once and removed.
    Module.Finalize();
    Arguments.reset(); // the scopes restore in order
    Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(
        std::vector<std::string>{"hx", "/URLFILE=" + UTF8Encode(urlFile)});
    // The password survives the restart in its escaped form, although it did not appear among the
    // loader's arguments.
    EXPECT_NE(HXLogic().GetConferenceUrl().find(u"password=top%20secret"), String::npos);
    EXPECT_FALSE(FileExists(urlFile));
}

TEST_F(HXLogicStartUp, AUrlFileOthersCouldHavePlacedIsIgnored) {
    vxtest::TempDir dir;
    const std::string open = dir.File("open");
    std::filesystem::create_directory(open);
    // The permissions are set in a separate step because the process's umask could take rights
    // away from a newly created folder. Writable by everyone, the folder is one where others could
    // have put the file.
    std::filesystem::permissions(open, std::filesystem::perms::owner_all | std::filesystem::perms::group_all |
                                           std::filesystem::perms::others_all);
    std::ofstream(open + "/join.url") << "http://127.0.0.1/join?dn=planted";
    Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(
        std::vector<std::string>{"hx", "/URLFILE=" + open + "/join.url"});
    EXPECT_EQ(HXLogic().GetConferenceUrl(), u"");
    // A file that is refused is also left in place, unlike an accepted one, which is removed after
    // reading.
    EXPECT_TRUE(FileExists(UTF8Decode(open + "/join.url")));
}

TEST_F(HXLogicStartUp, UpToDateClientSaysSoAndStartsNothing) {
    vxtest::TempDir program, update;
    const std::string argsFile = WriteFakeLoader(program);
    Start("urn:vx:m1");
    HXLogic().SetApplicationDirectory(program.UPath());
    HXLogic().SetUpdateFolder(update.UPath());
    GetEngine().FInstallerVersion = u"0";
    HXLogic().DoCheckForUpdates();
    EXPECT_EQ(
        ArgsOf(Views, u"Dialog.TaskMessageDlg"),
        (std::vector<TLines>{{u"4", u"Your software is up to date!", u"There is no update available at this time.",
                              u"[]", u"Press OK to continue", u"[0]", u"4", u"nil", u"2"}}));
    EXPECT_FALSE(FileExists(UTF8Decode(argsFile)));
}

} // namespace

namespace {

TEST_F(HXLogicStartUp, RejectedProxyCredentialsAreAskedForAfterTheNoticeShowedFiveSeconds) {
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(vxtest::FreePort()));
    // A precondition: the engine must be in automatic proxy mode for this path.
    ASSERT_TRUE(GetEngine().FAutoProxy);
    // Sets by hand the flag that reports rejected proxy credentials, so the test needs no proxy.
    GetEngine().FProxyUnauthorized = true;
    // 4500 ms is still within the notice's five seconds; the next 1000 ms bring the total to 5500
    // and cross the limit.
    Advance(4500);
    EXPECT_EQ(Views.Journal.Count(u"Main.GetUserNamePassword"), 0);
    Advance(1000);
    // cancelled: the notice says that the client cannot connect
    EXPECT_EQ(Views.Journal.Count(u"Main.GetUserNamePassword"), 1);
    EXPECT_TRUE(Views.Journal.Has(u"Notification.SetUnableToConnect(true)"));

    Views.Journal.Answer(u"Main.GetUserNamePassword", true, {u"bob", u"pw", false});
    GetEngine().FProxyUnauthorized = true;
    // One tick is enough this time, because the notice has already been up for more than five
    // seconds.
    Advance(THXLogic::cConnectionTimerMs);
    EXPECT_EQ(Views.Journal.Count(u"Main.GetUserNamePassword"), 2);
    EXPECT_EQ(GetEngine().FProxyUser, u"bob");
    EXPECT_EQ(GetEngine().FProxyPassword, u"pw");
    EXPECT_FALSE(GetEngine().FProxyUnauthorized); // connecting again
}

TEST_F(HXLogicStartUp, ProxyCredentialsAskedBeforeTheViewsExistAreRefusedAndTheJoinGoesOn) {
    Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(
        std::vector<std::string>{"hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(vxtest::FreePort())});
    bool abort = false;
    // Called before Initialize, when there is no main window to ask for a name and password, so
    // the request must be aborted rather than wait for an answer.
    HXLogic().HTTPUnauthorized(nullptr, abort);
    EXPECT_TRUE(abort);
    Initialize();
    EXPECT_EQ(HXLogic().GetJoinUrl().ConferenceDN, u"m1");
    EXPECT_EQ(Views.Journal.Count(u"Notification.ShowMessage"), 1);
}

} // namespace

namespace {

// The join redirector places the meeting: nginx with the test CA answers the meeting id with a location on a
// port where nothing listens, so the engine's connect goes nowhere.
class HXLogicRedirector : public HXLogicStartUp {
  protected:
    void SetUp() override {
        HXLogicStartUp::SetUp();
        VX_REQUIRE_PROGRAM("nginx");
        ASSERT_TRUE(vxtest::TestPki().Ok);
        // The placed address names a meeting of its own, dn=placed, so a test can tell whether the
        // final URL carries that id or the one the user gave.
        Location = "https://127.0.0.1:" + std::to_string(RefusedPort) + "/join?dn=placed";
        ASSERT_TRUE(Redirector.Start(vxtest::TestPki().File("server"), Location));
        SetHttpCAFile(UTF8Decode(vxtest::TestPki().File("ca.crt")));
        // The redirector's host name starts "127.": every loopback host of a join URL is sent to it.
        TJoinRedirector::SetDefaultHost(UTF8Decode("127.0.0.1:" + std::to_string(Redirector.Port)));
    }
    void TearDown() override {
        // The base goes first, so that controller and engine are finished while the redirector's
        // host and the CA file are still set. Both are global settings and are cleared afterwards
        // for the tests that follow.
        HXLogicStartUp::TearDown();
        TJoinRedirector::SetDefaultHost(u"");
        SetHttpCAFile(u"");
        // The shared client's request threads keep their TLS sessions with the test CA: they end here, not
        // after the leak check at the program's exit.
        GlobalHTTP().GetRequests().Clear();
    }
    const int RefusedPort = vxtest::FreePort();
    std::string Location;
    vxtest::TRedirectorServer Redirector;
};

TEST_F(HXLogicRedirector, AJoinUrlOfTheRedirectorConnectsToTheServerItNames) {
    Start("https://127.0.0.5/join?dn=a%20b%2Fc&ports=" + std::to_string(RefusedPort));
    EXPECT_EQ(HXLogic().GetJoinUrl().Address, u"127.0.0.1");
    EXPECT_EQ(GetEngine().GetRemoteHost(), u"127.0.0.1");
    EXPECT_EQ(HXLogic().GetRedirector().GetLastStatusCode(), 302);
}

TEST_F(HXLogicRedirector, AMeetingIdFromTheJoinViewBecomesAJoinUrlOfThatServer) {
    Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{"hx"});
    // Both values hold characters with a meaning in URLs. An unescaped ampersand in p&w would end
    // the password at p and start a new parameter, so it must become p%26w.
    Views.Journal.Answer(u"Join.ShowJoinDialog", true, {u"a b/c", u"p&w"});
    Initialize();
    // Scheme, host, port and path come from the redirector's location, while dn is the typed id
    // and not the location's own.
    EXPECT_EQ(HXLogic().GetConferenceUrl(),
              UTF8Decode("https://127.0.0.1:" + std::to_string(RefusedPort) + "/join?dn=a%20b%2Fc&password=p%26w"));
    EXPECT_EQ(HXLogic().GetJoinUrl().ConferencePassword, u"p&w");
    EXPECT_EQ(GetEngine().GetRemotePorts(), IntToStr(RefusedPort));
    EXPECT_EQ(Dialogs(), 0);
    EXPECT_EQ(Views.Journal.Count(u"Notification.ShowMessage"), 1);
}

} // namespace

namespace {

// Counts one dispatcher event while it lives.
struct TEventCounter : TObject {
    // Registration is tied to the object's lifetime. The destructor unregisters the same event and
    // method, so the dispatcher keeps no callback into a destroyed counter.
    explicit TEventCounter(int32_t lEvent) : Event(lEvent) {
        EventDispatcher()->RegisterEvent(Event, MakeMethod(this, &TEventCounter::Notified));
    }
    ~TEventCounter() override { EventDispatcher()->UnRegisterEvent(Event, MakeMethod(this, &TEventCounter::Notified)); }
    void Notified(TObject*, const String&) { ++Count; }
    const int32_t Event;
    int Count = 0;
};

TEST_F(HXLogicStartUp, TheMeetingsEndClosesTheDialogsAndThenTheMainWindowAfterTheEvent) {
    // The attendee who joins below is made a host of the meeting, since the test ends the meeting
    // from the client.
    const int port = StartServer([](TvxMeetingState::TMeetingConfig& m) { m.Hosts = {u"ada"}; });
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada");
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Conference.ConferenceHasOpened") == 1; }, cWaitMs));
    TEventCounter closed(cEventConferenceClosed);
    // The own record's level and privileges come last of the entry.
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Main.PrivilegesChanged") == 1; }, cWaitMs));
    Views.Journal.TakeLines();
    GetEngine().EndConference();
    // Closing the main window is the last step of the end, so once it is journaled the event count
    // and the other closing calls can be checked.
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.Count(u"Main.CloseMainForm") == 1; }, cWaitMs));
    EXPECT_EQ(closed.Count, 1);
    TLines closing;
    // Calls of other views are left out, and the order is compared among the main window's and the
    // dialogs' calls.
    for (const String& line : Views.Journal.TakeLines())
        if (line.rfind(u"Main.", 0) == 0 || line.rfind(u"Dialog.", 0) == 0) closing.push_back(line);
    // Each attendee's video stops and the list is emptied before the window closes.
    EXPECT_EQ(closing, (TLines{u"Main.UpdateAudioVideoControls()", u"Main.ReloadAudioSettings(ada)",
                               u"Main.ReloadVideoSettings(ada)", u"Main.UpdateAttendeeNumber()",
                               u"Main.CloseMainMenu()", u"Dialog.CloseAllTaskDlg()", u"Main.CloseMainForm(false)"}));
}

} // namespace

namespace {

TEST_F(HXLogicStartUp, ARelocatedMeetingConnectsToTheNewServerWithTheSamePorts) {
    const int port = vxtest::FreePort();
    Start("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port));
    Views.Journal.TakeLines();
    // The new server is given as a bare host name without ports, so the ports have to be carried
    // over from the join URL.
    HXLogic().ConferenceRelocated(nullptr, u"localhost");
    EXPECT_EQ(GetEngine().GetRemoteHost(), u"localhost");
    EXPECT_EQ(GetEngine().GetRemotePorts(), IntToStr(port));
    // The main window is reset before the connecting notice appears, and the notice has the same
    // arguments as on a first connect.
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{u"Main.Reset()", u"Notification.ShowMessage(4, , true, true, 0)"}));
}

} // namespace
