// The controller on a clock the test moves on, against the local presence server: poll intervals, the error
// period, the server's disconnect, the account refresh, the own-presence fall-back and the error page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/vxCommon.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/logic/LQ.PipeServer.h"
#include "contacts/logic/LQ.PipeTestClient.h"
#include "contacts/logic/LQ.TestClock.h"
#include "contacts/protocol/LQ.Commands.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Registry.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/RegistryHiveScope.h"
#include "testing/TestSupport.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

using lqtest::TTestClock;

// The main view reduced to counters and a key map. Calls that no test looks at have empty bodies,
// and the bool given to ShowConnected and Disconnect is dropped, so the tests see how often a call
// came but not with what value.
struct TMainView : IViewMain {
    int Connected = 0, Disconnects = 0, ReconnectingOn = 0, ReconnectingOff = 0, Toggles = 0;
    std::map<uint16_t, bool> Down;
    void ShowConnected(bool) override { ++Connected; }
    void ShowReConnecting(bool v) override { ++(v ? ReconnectingOn : ReconnectingOff); }
    void Disconnect(bool, bool) override { ++Disconnects; }
    void BringToFrontOrHide() override { ++Toggles; }
    // operator[] adds a missing key as false, so a key the test never set counts as up.
    bool IsKeyDown(uint16_t k) override { return Down[k]; }
    void ExecuteProcessMessages() override { ProcessMessages(); }
    void InitializeMeetingInformation() override {}
    std::vector<String> Dialogs;
    void ShowMessageDialog(const String& lTitle, const String& lText, const String&) override {
        Dialogs.push_back(lTitle + u": " + lText);
    }
    void Close() override {}
    void QuitApplication() override {}
    void ShowLoginForm() override {}
};

// Remembers the connecting flag the controller sets and keeps the error texts in the order they
// came, so a test can look at the last one with back().
struct TLoginView : IViewLogin {
    bool Connecting = false;
    std::vector<String> Errors;
    bool GetShowConnecting() override { return Connecting; }
    void SetShowConnecting(bool v) override { Connecting = v; }
    void ShowError(const String& lText, bool) override { Errors.push_back(lText); }
    void HideError() override {}
    TPresenceState GetLoginStatus() override { return csOnline; }
};

// Server is a reference into Peer and must stay declared after it. Main and LoginView are declared
// after Logic and so would be destroyed before it, while Logic holds raw pointers to both. That is
// why TearDown resets Logic itself instead of leaving it to the destructor.
struct ControllerTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    std::shared_ptr<TTestClock> Clock = std::make_shared<TTestClock>();
    std::shared_ptr<ILQClock> Previous;
    std::unique_ptr<TLQLogic> Logic;
    TMainView Main;
    TLoginView LoginView;

    // Virtual so that a derived fixture can sign in against another set of accounts. SetUp calls
    // it before the server starts.
    virtual void AddAccounts() {
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        Server.AddAccount({"bob", "builder", "Bob", {}, true});
    }
    // The test clock goes in before the controller is built, so that nothing the controller sets
    // up starts on the real one. The views, address and credentials follow, but no sign-in: each
    // test starts that itself.
    void SetUp() override {
        AddAccounts();
        Server.Service().IdleAnswersEmpty = true;
        ASSERT_TRUE(Peer.Start());
        SetAPSAllowPlainHttp(false);
        Previous = SetLQClock(Clock);
        Logic = std::make_unique<TLQLogic>();
        Logic->InitObjects();
        Logic->FViewMain = &Main;
        Logic->FViewLogin = &LoginView;
        Logic->SetConnectionEnvironment(ceLocalInstall);
        Logic->SetAccessPointServerAddress(Peer.AccessPoint());
        Logic->SetCredentials(u"alice", u"wonder");
    }
    // The controller goes first, while the clock, the session and the views it uses are still
    // there. The rest puts back process-wide state, which would otherwise reach the next test in
    // the same process.
    void TearDown() override {
        Logic.reset();
        SetLQClock(Previous);
        SetAPSSession(nullptr);
        SetAPSControllerHooks({});
        APSAddress.clear();
        APSSessionID.clear();
        // The sign-in tests raise this interval to 30 s; without the reset a later test would not
        // find the 15 s it expects at first.
        APSRetryInterval = int32_t(TLQLogic::cRetryInterval);
        GetLQAccountData().Clear();
        // Answers that arrived but were never taken would be counted by the next test's
        // AwaitAnswers, which would then stop waiting too early.
        while (GlobalHTTP().GetResponses().Read()) {
        }
    }

    // Waits (real time) until the answer of every poll sent has arrived.
    void AwaitAnswers() {
        // The virtual clock stands still during this wait. With 7 polls sent and 5 answers taken
        // it waits until 2 lie in the queue. A timeout marks the test as failed but returns only
        // from this helper, so the caller's loop goes on.
        ASSERT_TRUE(RunUntil(
            [&] { return GlobalHTTP().GetResponses().GetCount() >= Logic->GetPollsSent() - Logic->GetAnswersTaken(); },
            30000));
    }
    // ... and lets the response timer take them.
    void Settle() {
        // The order matters: the clock may move only once the answers are queued, or the response
        // timer would fire on an empty queue and the answers would stay for a later tick.
        AwaitAnswers();
        Clock->Advance(TLQLogic::cResponseInterval);
    }
    // Moves on in small steps for lMs of virtual time; no step runs while a poll's answer is on its way.
    void Run(int64_t lMs) {
        // Time is rounded up to whole steps of 50 ms, so Run(4500) makes 90 steps. Waiting before
        // each step keeps the result independent of how fast the server answers in real time.
        for (int64_t t = 0; t < lMs; t += 50) {
            AwaitAnswers();
            Clock->Advance(50);
        }
    }
    // Allows up to 200 times 250 ms, which is 50 s of virtual time, for the sign-in. A further
    // second then passes before a test starts to look at requests and counters.
    void SignIn() {
        Logic->DoLogin();
        for (int k = 0; k < 200 && !Logic->GetConnected(); ++k)
            Run(250);
        ASSERT_TRUE(Logic->GetConnected());
        Run(1000);
    }
    // A poll may be recognised by its path instead of its command, hence the second condition. The
    // two are joined by "or", so a request that meets both still counts once.
    int Count(const std::string& lCommand) const {
        int n = 0;
        for (const auto& r : Server.Requests())
            n +=
                r.Command == lCommand || (lCommand == "getcommands" && r.Path.find("getcommands") != std::string::npos);
        return n;
    }
    // The poll timer's interval after each of the next lCount polls the timer sends.
    std::vector<uint32_t> NextIntervals(int lCount) {
        // A poll is noticed by the change of the sent counter across one 50 ms step, and the
        // interval is read right after it, when the timer has already been set for the following
        // poll. The search ends after 2000 steps, or 100 s of virtual time, so the result can be
        // shorter than asked; callers compare the size or the whole vector.
        std::vector<uint32_t> out;
        for (int k = 0; k < 2000 && int(out.size()) < lCount; ++k) {
            AwaitAnswers();
            const int32_t sent = Logic->GetPollsSent();
            Clock->Advance(50);
            if (Logic->GetPollsSent() != sent) out.push_back(Logic->GetTimerPoll().GetInterval());
        }
        return out;
    }
};

// Follows the poll interval through its three movements: growth without content, the drop after an
// own status change and the drop after content.
TEST_F(ControllerTest, PollsSpeedUpWithContentAndSlowDownToTheCapWithout) {
    // Has to be set before the sign-in, because that is when the controller takes over the cap: 5
    // seconds become 5000 ms.
    Server.Service().PollingInterval = 5;
    SignIn();
    EXPECT_EQ(Main.Connected, 1);
    EXPECT_EQ(Logic->GetConnectionStatus(), csNone);
    EXPECT_EQ(Logic->GetTimerPollInterval(), 5000u);
    // Empty answers: +1000 per poll up to the cap.
    std::vector<uint32_t> idle = NextIntervals(6);
    ASSERT_EQ(idle.size(), 6u);
    // Each interval is compared with the one before it, so the test need not know where the growth
    // stands after the sign-in. Even from 1000 the six values would be 1000, 2000, 3000, 4000,
    // 5000 and 5000, so the last one has to be the cap.
    for (size_t k = 1; k < idle.size(); ++k)
        EXPECT_EQ(idle[k], std::min(idle[k - 1] + 1000u, 5000u)) << k;
    EXPECT_EQ(idle.back(), 5000u);

    // An own status change polls after 500 ms, then grows again.
    Logic->StatusChanged();
    EXPECT_EQ(Logic->GetTimerPoll().GetInterval(), 500u);
    EXPECT_EQ(NextIntervals(1), std::vector<uint32_t>{1500});

    // Content: the next poll goes out at once, and the timer's next one after 1000 ms.
    Settle();
    // Read after Settle, so no earlier poll is still open and the next two polls are exactly
    // before + 1 and before + 2.
    const int32_t before = Logic->GetPollsSent();
    Server.QueueCommand("alice", TvxPresenceServer::CommandElement("setmessage", Server.AccountOid("bob"),
                                                                   {{"text", "hi"}, {"messagetype", "5"}}));
    // The first poll fetches the queued command and the second is the one its content sets off.
    // Both moments are read at the end of a 50 ms step, which is why the gap below is allowed one
    // step more than the response interval. A poll sent by the timer alone would come much later
    // than that.
    int64_t first = 0, second = 0;
    for (int k = 0; k < 400 && !second; ++k) {
        AwaitAnswers();
        Clock->Advance(50);
        if (!first && Logic->GetPollsSent() >= before + 1) first = Clock->GetTickCount();
        if (Logic->GetPollsSent() >= before + 2) second = Clock->GetTickCount();
    }
    ASSERT_NE(second, 0);
    EXPECT_LE(second - first, int64_t(TLQLogic::cResponseInterval) + 50); // sent as the answer was taken
    EXPECT_EQ(NextIntervals(1), std::vector<uint32_t>{1000});
}

// Walks through one error period: the notice while it lasts, a single sign-out and sign-in when it
// is over, and the end of the notice once the server answers again.
TEST_F(ControllerTest, FailingAnswersShowReconnectingThenSignOutAndInAgainWithBackOff) {
    SignIn();
    const int connectsBefore = Count("connect");
    // Only the polls are dropped. The sign-in itself still gets through, so the number of connects
    // shows when the controller gives up on the old session.
    for (int k = 0; k < 200; ++k)
        Server.AddFault({"getcommands", TvxPresenceServer::TFaultKind::Drop, 0});
    // 59 s stays just inside the 60 s period and the 6 s further down lead past it, so the
    // sign-out is pinned to that border.
    Run(59000);
    EXPECT_TRUE(Logic->GetReConnectingShown());
    EXPECT_GT(Main.ReconnectingOn, 0);
    EXPECT_EQ(Main.Disconnects, 0);
    EXPECT_EQ(Count("connect"), connectsBefore);
    // The first failure after 60 s signs out and in again.
    Run(6000);
    EXPECT_EQ(Main.Disconnects, 1);
    EXPECT_EQ(Count("connect"), connectsBefore + 1);
    // Still failing right after: a new, longer period runs first, no second sign-in at once.
    Run(10000);
    EXPECT_EQ(Count("connect"), connectsBefore + 1);
    EXPECT_TRUE(Logic->GetReConnectingShown());
    // An answer with status 200 ends the period.
    Server.ClearFaults();
    Run(8000);
    EXPECT_FALSE(Logic->GetReConnectingShown());
    EXPECT_GT(Main.ReconnectingOff, 0);
}

// Here the whole server is silent, so a new sign-in fails as well and the growing distance between
// attempts can be measured.
TEST_F(ControllerTest, AServerThatIsGoneIsAskedAtTheRetryIntervalBackingOffAndTheStateChosenMeanwhileGoesOut) {
    TOIDs oids;
    // The store is a local of this test and is registered globally, so the test ends by setting
    // the pointer back to null before the local goes.
    SetOIDs(&oids);
    SignIn();
    ASSERT_FALSE(oids.GetConnectionLost());
    // Every request ends without an answer, as with a server that went away.
    for (int k = 0; k < 3000; ++k)
        Server.AddFault({"", TvxPresenceServer::TFaultKind::Drop, 0});
    Run(6000);
    EXPECT_TRUE(Logic->GetReConnectingShown());
    EXPECT_TRUE(oids.GetConnectionLost()); // the contacts show as unknown
    // Chosen while nothing can reach the server. The controller has to hold on to it until a
    // sign-in works again, which the last part checks on the server's side.
    MyAccountLogic().SetSelfState(csBusy);
    // With every request dropped, an attempt gets no further than this first query, so connect
    // requests would show nothing and the queries are counted instead.
    const auto discoveries = [&] {
        int n = 0;
        for (const auto& r : Server.Requests())
            n += r.Path.find("queryaccesspoint") != std::string::npos;
        return n;
    };
    // Signed out after the error period, then one attempt at once and the next ones further and further apart.
    const int before = discoveries();
    // Each new query gets the clock's time at the end of the step in which it was seen. The inner
    // loop adds entries until the list has caught up with the count, so two queries within one
    // step would both be recorded.
    std::vector<int64_t> attempts;
    for (int64_t t = 0; t < 900000; t += 250) {
        AwaitAnswers();
        Clock->Advance(250);
        for (int n = discoveries(); int(attempts.size()) < n - before;)
            attempts.push_back(Clock->GetTickCount());
    }
    EXPECT_FALSE(Logic->GetConnected());
    // The gaps add up to 765 s. With the first attempt about a minute into the 900 s, the seventh
    // falls at roughly 825 s and an eighth, 300 s later, no longer fits.
    ASSERT_EQ(attempts.size(), 7u);
    // The gap doubles from 15 s. After 240 s the next would be 480 s but is held at 300 s.
    const int64_t cGaps[] = {15000, 30000, 60000, 120000, 240000, 300000};
    for (size_t k = 1; k < attempts.size(); ++k)
        EXPECT_NEAR(double(attempts[k] - attempts[k - 1]), double(cGaps[k - 1]), 250.0) << k;
    // The server is back: the next attempt signs in with the state the user chose meanwhile.
    Server.ClearFaults();
    // 1400 times 250 ms are 350 s, longer than the largest gap of 300 s, so the next attempt is
    // sure to fall inside the loop.
    for (int k = 0; k < 1400 && !Logic->GetConnected(); ++k)
        Run(250);
    ASSERT_TRUE(Logic->GetConnected());
    EXPECT_EQ(Server.PresenceState("alice"), "busy");
    EXPECT_EQ(Logic->GetConnectFailures(), 0);
    // The chosen state belongs to the process-wide account logic, which TearDown does not reset,
    // so it is put back here for the tests that follow.
    MyAccountLogic().SetSelfState(csOnline);
    SetOIDs(nullptr);
}

// The retry value sent with the server's disconnect decides what follows: -1 means no attempt by
// itself, a positive value is the wait in seconds.
TEST_F(ControllerTest, TheServersDisconnectWithRetryMinusOneStaysOutAndWithThreeSignsInAgain) {
    SignIn();
    int connects = Count("connect");
    Server.EndSessions("alice", -1, true);
    Run(10000);
    EXPECT_FALSE(Logic->GetConnected());
    EXPECT_EQ(Main.Disconnects, 2); // the same sign-out twice, then nothing
    EXPECT_EQ(Count("connect"), connects);

    // Staying out applies only to automatic attempts; a sign-in the user asks for still works
    // after a -1.
    Logic->DoLogin();
    for (int k = 0; k < 100 && !Logic->GetConnected(); ++k)
        Run(250);
    ASSERT_TRUE(Logic->GetConnected());
    Run(2000);
    connects = Count("connect");
    Server.EndSessions("alice", 3);
    // Signed out at the next poll, back about three seconds later.
    for (int k = 0; k < 200 && Logic->GetConnected(); ++k)
        Run(50);
    ASSERT_FALSE(Logic->GetConnected());
    // The loop above went in 50 ms steps, so the sign-out is known to within one step. 2.5 s later
    // is still before the three seconds and 3.5 s later is past them, which brackets the new
    // connect from both sides.
    Run(2500);
    EXPECT_EQ(Count("connect"), connects);
    Run(1000);
    EXPECT_EQ(Count("connect"), connects + 1);
    for (int k = 0; k < 100 && !Logic->GetConnected(); ++k)
        Run(250);
    EXPECT_TRUE(Logic->GetConnected());
}

// Counts requests on both sides of the five-minute mark, then lets the second account answer
// report a deletion.
TEST_F(ControllerTest, TheAccountIsReadAfterSignInRefreshedEveryFiveMinutesAndADeletedOneSignsOut) {
    SignIn();
    EXPECT_TRUE(GetLQAccountData().GetDetailsReceived());
    EXPECT_EQ(GetLQAccountData().GetMeetingRoom(), u"room-alice");
    EXPECT_EQ(Count("getaccount"), 1);
    EXPECT_EQ(Count("getconference"), 1); // the own meeting room
    EXPECT_EQ(Count("getregions"), 1);
    EXPECT_EQ(GetLQRegions().size(), 3u);
    // With the second that SignIn adds this is about 291 s, still short of the 300 s. The 15 s
    // below lead past the mark.
    Run(290000);
    EXPECT_EQ(Count("getaccount"), 1);
    // From here on the account answer carries a filled "Deleted" field, so the refresh itself is
    // what ends the session.
    Server.SetCommandHandler("getaccount", [](TvxPresenceServer&, const TvxPresenceServer::TCommandContext&) {
        return TvxPresenceServer::AnswerDocument({{"DN", "alice"}, {"Deleted", "2026-01-01T00:00:00"}});
    });
    Run(15000);
    EXPECT_EQ(Count("getaccount"), 2);
    EXPECT_FALSE(Logic->GetConnected());
    EXPECT_EQ(Count("disconnect"), 1); // the server was told
    EXPECT_EQ(Server.PresenceState("alice"), "offline");
}

// The contact list's filter box as the controller reaches it.
struct TFilterBox : IViewContactList {
    std::vector<String> Texts;
    bool GetSelectedOids(std::vector<TGUID>&) override { return false; }
    void SetTextToEditSearch(const String& lText) override { Texts.push_back(lText); }
};

TEST_F(ControllerTest, ASignInEmptiesTheContactListsFilter) {
    TFilterBox box;
    // ContactLogic() outlives this test while box is a local, so the pointer is taken out again
    // right after the sign-in.
    ContactLogic().FViewContactList = &box;
    SignIn();
    ContactLogic().FViewContactList = nullptr;
    // Exactly one entry: the filter is emptied once per sign-in, so text typed later is not wiped
    // by a repeat.
    EXPECT_EQ(box.Texts, std::vector<String>{u""});
}

// The same fixture with alice alone, for a sign-in during which the own presence does not arrive.
struct LoneAccountTest : ControllerTest {
    void AddAccounts() override { Server.AddAccount({"alice", "wonder", "Alice", {}, true}); }
};

TEST_F(LoneAccountTest, WithoutTheOwnPresenceTheSignInCountsAfterFiveSeconds) {
    Logic->DoLogin();
    // 4.5 s and then 6 s bracket the five-second limit, leaving room for the steps the sign-in
    // itself takes.
    Run(4500);
    EXPECT_FALSE(Logic->GetConnected());
    Run(1500);
    EXPECT_TRUE(Logic->GetConnected());
    EXPECT_EQ(Main.Connected, 1);
}

// Codes 1, 4 and 5 switch the connection timer off and blame the credentials. Other codes leave it
// running and show the network error.
TEST_F(ControllerTest, CredentialErrorsStopAndOtherCodesRetry) {
    for (const int code : {1, 4, 5}) {
        Server.SetConnectError("alice", code);
        Logic->DoLogin();
        EXPECT_FALSE(Logic->GetTimerConnection().GetEnabled()) << code;
        ASSERT_FALSE(LoginView.Errors.empty());
        EXPECT_EQ(LoginView.Errors.back(), u"Incorrect Login ID (Email Address) or password. Please retry.") << code;
        // No attempt follows by itself.
        const int connects = Count("connect");
        // 20 s is longer than the initial retry interval of 15 s, so an attempt that was wrongly
        // scheduled would show up as another connect.
        Run(20000);
        EXPECT_EQ(Count("connect"), connects) << code;
    }
    // An answer without "Retry" keeps the interval in force (15 s at first), never a retry at once.
    const struct {
        // Retry -1 stands for an answer without that value. The rows build on each other: the
        // first keeps 15000, the second sets 30000, and the fourth again brings none and so keeps
        // 30000. Reordering them changes the expected intervals. Result shows that code 9 is
        // reported as -2 while 12029 is passed on as it is.
        int Code, Retry;
        int32_t Result;
        uint32_t Interval;
    } cRetried[] = {{9, -1, -2, 15000}, {9, 30000, -2, 30000}, {12029, 30000, 12029, 30000}, {9, -1, -2, 30000}};
    for (const auto& c : cRetried) {
        Server.SetConnectError("alice", c.Code, c.Retry);
        Logic->DoLogin();
        EXPECT_EQ(APSConnectResult, c.Result) << c.Code;
        EXPECT_TRUE(Logic->GetTimerConnection().GetEnabled()) << c.Code;
        EXPECT_EQ(Logic->GetTimerConnection().GetInterval(), c.Interval) << c.Code;
        EXPECT_EQ(LoginView.Errors.back(), u"Network connection error");
        // The timer tries again at the retry interval.
        const int connects = Count("connect");
        // One interval and half a second more, so exactly one further attempt fits in; a second
        // would need another full interval.
        Run(c.Interval + 500);
        EXPECT_EQ(Count("connect"), connects + 1) << c.Code;
    }
    Server.SetConnectError("alice", 0);
}

// A refusal at the discovery ends the attempts like wrong credentials do, but the user sees the
// network error. The same code 1 in a connect answer would have given the credentials text.
TEST_F(ControllerTest, ADiscoveryRefusalStopsTheAttempts) {
    Server.SetAccessPoint("", "refused", -1, 1);
    Logic->DoLogin();
    EXPECT_EQ(APSConnectResult, 1);
    ASSERT_FALSE(LoginView.Errors.empty());
    EXPECT_EQ(LoginView.Errors.back(), u"Network connection error");
    // All requests are counted rather than only connects, so a repeated discovery would be noticed
    // too.
    const int queries = int(Server.Requests().size());
    Run(20000);
    EXPECT_EQ(int(Server.Requests().size()), queries);
    EXPECT_EQ(Count("connect"), 0);
}

// 0 and 601 lie just outside the accepted range and leave the cap at 5000 ms; 20 seconds become
// 20000 ms.
TEST_F(ControllerTest, ThePollCapTakesTheServersSecondsFromOneTo600) {
    const struct {
        int Seconds;
        uint32_t Cap;
    } cCases[] = {{0, 5000}, {601, 5000}, {20, 20000}};
    for (const auto& c : cCases) {
        Server.Service().PollingInterval = c.Seconds;
        // Each case gets a controller of its own, since a cap taken over in one case would
        // otherwise be the starting value of the next. It is given no views, so this sign-in runs
        // without them.
        std::unique_ptr<TLQLogic> logic = std::make_unique<TLQLogic>();
        logic->InitObjects();
        logic->SetConnectionEnvironment(ceLocalInstall);
        logic->SetAccessPointServerAddress(Peer.AccessPoint());
        logic->SetCredentials(u"alice", u"wonder");
        // The new controller takes the fixture's place for the sign-in. The second swap restores
        // the fixture's own, and the one for this case is then destroyed before the next begins.
        Logic.swap(logic);
        Logic->DoLogin();
        // Checked without moving the clock: the cap is in force as soon as DoLogin returns.
        EXPECT_EQ(Logic->GetTimerPollInterval(), c.Cap) << c.Seconds;
        Logic.swap(logic);
        logic.reset();
    }
}

// Gives an empty string for a file that does not exist yet, which lets the tests call it in a loop
// while waiting for another process to write.
std::string ReadAll(const std::string& lPath) {
    std::ifstream in(lPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ControllerTest, TheJoinUrlComesFromTheMeetingLookupAndStartsTheConferenceClientOnce) {
    Server.SetMeetingServer("127.0.0.1:4411");
    SignIn();
    TLQConferenceData team;
    // The blank and the ampersand are there for the escaping: they must appear as %20 and %26 in
    // the URL, or the ampersand would start a new parameter.
    team.SetDN(u"team a&b");
    team.SetConferenceID(TGUID::NewGuid());
    ASSERT_EQ(GetAPSSession()->SetConference(team), 0);

    String url;
    // The bool before the URL adds the account's parameters, the last one selects https. The
    // second call turns the first off and the second on and passes no password, so only the
    // meeting's name remains.
    Logic->GetJoinString(u"team a&b", u"p w", true, url, false);
    const String expected = u"http://127.0.0.1:4411/join?dn=team%20a%26b&accountdn=alice&userid=" +
                            UTF8Decode(Server.AccountOid("alice")) + u"&usercn=Alice&password=p%20w";
    EXPECT_EQ(url, expected);
    String secure;
    Logic->GetJoinString(u"team a&b", {}, false, secure, true);
    EXPECT_EQ(secure, u"https://127.0.0.1:4411/join?dn=team%20a%26b");
    // Starts filled, so that an empty result proves the failed lookup cleared it.
    String none = u"x";
    Logic->GetJoinString(u"no-such-meeting", {}, true, none, true);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(Main.Dialogs, std::vector<String>{u"Error: Meeting does not exist."});

    // A conference client that records its arguments.
    vxtest::TempDir dir;
    // Built on dir's folder and declared after it, so it ends before dir does.
    const vxtest::RegistryHiveScope hives(dir.UPath());
    std::filesystem::create_directories(dir.File("bin"));
    const std::string record = dir.File("argv.txt");
    {
        // The script appends one line for each argument. A second start therefore makes the file
        // longer instead of replacing it, and that is how the restart below is recognised.
        std::ofstream script(dir.File("bin/hx"));
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << record << "'\n";
    }
    ::chmod(dir.File("bin/hx").c_str(), 0755);
    {
        // The inner block closes the key before the controller reads it. Path names a folder only;
        // the controller adds the program's file name.
        TRegistry user;
        ASSERT_TRUE(user.OpenKey(u"\\Software\\Halvern\\Quorvane\\HX", true));
        user.WriteString(u"Path", UTF8Decode(dir.File("bin")));
    }
    EXPECT_EQ(Logic->HXProgramPath(), UTF8Decode(dir.File("bin/hx")));
    ASSERT_TRUE(Logic->EnterConference(url));
    // The client runs as a process of its own, so the test waits for the line break that ends its
    // first argument before it compares.
    ASSERT_TRUE(RunUntil([&] { return ReadAll(record).find('\n') != std::string::npos; }, 20000));
    EXPECT_EQ(ReadAll(record), "/url=" + UTF8Encode(expected) + "\n");

    // The conference client reported the meeting and ended without telling: its window is gone, so the
    // meeting starts again and the entry is dropped.
    if (!vxtest::FindProgram("socat").empty()) {
        lqtest::SocatPipeClient hx(dir.File("socat.out"));
        ASSERT_TRUE(hx.Start());
        // The name travels as XML text, so its ampersand has to be written as an entity here. The
        // wait below is needed because the pipe server takes the command at its own pace.
        hx.Send(lqtest::Command("ConferenceOpen", {{"DN", "team a&amp;b"}, {"MainWindowHandle", "2147483632"}}));
        ASSERT_TRUE(RunUntil([&] { return Logic->GetPipeServer()->GetRunningConferences().size() == 1; }, 20000));
    }
    ASSERT_TRUE(Logic->EnterConference(url));
    EXPECT_TRUE(Logic->GetPipeServer()->GetRunningConferences().empty());
    // The first start wrote the URL plus 6 characters, 5 for "/url=" and one for the line break.
    // Anything longer comes from a second start.
    ASSERT_TRUE(RunUntil([&] { return ReadAll(record).size() > UTF8Encode(expected).size() + 6; }, 20000));
    EXPECT_FALSE(Logic->EnterConference({}));
}

// Nothing registered: the conference client installed beside the program's folder, in it, or where the build
// leaves it; without one the user is told.
TEST_F(ControllerTest, TheConferenceClientIsFoundBesideTheProgramAndItsAbsenceIsTold) {
    vxtest::TempDir dir;
    const vxtest::RegistryHiveScope hives(dir.UPath());
    // Each layout has a top folder of its own, so the client of one cannot be found from the
    // program folder of another.
    const struct {
        const char *Folder, *HX;
    } cLayouts[] = {
        {"installed/lq/", "installed/hx/hx"}, {"together/", "together/hx"}, {"build/contacts/", "build/client/hx"}};
    for (const auto& l : cLayouts) {
        std::filesystem::create_directories(std::filesystem::path(dir.File(l.HX)).parent_path());
        std::filesystem::create_directories(dir.File(l.Folder));
        std::ofstream(dir.File(l.HX)) << "#!/bin/sh\n";
        ::chmod(dir.File(l.HX).c_str(), 0755);
        Logic->SetProgramFolder(UTF8Decode(dir.File(l.Folder)));
        // Both sides are brought to the same form first, because the path found may lead through a
        // parent folder or a link and still name the same file.
        EXPECT_EQ(std::filesystem::weakly_canonical(UTF8Encode(Logic->HXProgramPath())),
                  std::filesystem::weakly_canonical(dir.File(l.HX)))
            << l.Folder;
    }
    // This folder has no client in it or beside it, so each place is searched in vain.
    Logic->SetProgramFolder(UTF8Decode(dir.File("alone/")));
    EXPECT_FALSE(Logic->EnterConference(u"https://127.0.0.1/join?dn=demo"));
    EXPECT_EQ(Main.Dialogs, std::vector<String>{u"Error: The conference client could not be started."});
}

// A sign-in answered by something that is not the service (here: not XML) keeps that answer for the user to
// review; the next start removes it.
TEST_F(ControllerTest, AnAnswerThatIsNotTheServicesIsKeptForReviewUntilTheNextStart) {
    const std::string kept = UTF8Encode(TLQLogic::HTMLResponseErrorPath());
    // Removes what an earlier run may have left, so the file read below can only come from this
    // sign-in.
    Logic->DeleteHTMLResponseError();
    Server.AddFault({"connect", TvxPresenceServer::TFaultKind::NotXml, 0});
    const vxtest::ExpectLoggedExceptions unreadable(u"Receive");
    Logic->DoLogin();
    EXPECT_FALSE(Logic->GetConnected());
    EXPECT_EQ(ReadAll(kept), "this is not XML <<<");
    Logic->DeleteHTMLResponseError();
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// The page is built from text the server controls, so markup in it has to be escaped and
// placeholders in it must not be filled.
TEST(ErrorPage, FillsItsPlaceholdersAndShowsTheServersTextAsText) {
    TLQLogic logic;
    THTTPResponse r;
    r.SetStatusCode(500);
    r.SetErrorCode(12);
    r.SetErrorMsg(u"bad <b>gateway</b>");
    // If the placeholders were replaced one after the other in the growing page, this value would
    // be swapped for the body. It has to come through unchanged.
    r.SetHeader(u"X-Test: %content%");
    const std::string body = "<script>alert(1)</script> caf\xc3\xa9";
    r.SetContent(TBytes(body.begin(), body.end()));
    String summary, path;
    logic.WriteResponseErrorPage(&r, summary, &path);
    // The summary is plain text and keeps the tags as they came; only the page escapes them.
    EXPECT_EQ(summary, u"Status Code: 500 Error Code: 12 Error Message: bad <b>gateway</b>");
    ASSERT_FALSE(path.empty());
    std::ifstream in(UTF8Encode(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    EXPECT_NE(page.find("Status code: 500"), std::string::npos);
    EXPECT_NE(page.find("Error code: 12"), std::string::npos);
    EXPECT_NE(page.find("bad &lt;b&gt;gateway&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; caf\xc3\xa9"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("X-Test: %content%"), std::string::npos); // a placeholder in a value stays
    EXPECT_EQ(page.find('%' + std::string("statuscode")), std::string::npos);
    EXPECT_NE(UTF8Encode(path).find("/lq/lq_err.html"), std::string::npos);
    summary = u"unchanged";
    // Without a response nothing is written to the summary. The path argument may be left out.
    logic.WriteResponseErrorPage(nullptr, summary);
    EXPECT_EQ(summary, u"unchanged");
}

TEST(StartUp, CommandLineWordsAndTheUpdateUrl) {
    // The rows cover words in small, mixed and capital letters, an unknown word that is skipped,
    // two dialog words of which the first wins, and a value that is split at the first equals sign
    // only, so PASSWORD=a=b gives "a=b". An empty argument does no harm.
    const struct {
        std::vector<String> Arguments;
        TDialogType Dialog;
        const char16_t *User, *Password;
    } cCases[] = {
        {{u"username=a", u"enterMyMeeting"}, TDialogType::dtMyMeeting, u"a", u""},
        {{u"FOO", u"SETTINGSDLG"}, TDialogType::dtSettings, u"", u""},
        {{u"SETTINGSDLG", u"JOINCONFERENCEDLG"}, TDialogType::dtSettings, u"", u""},
        {{u"PASSWORD=a=b", u""}, TDialogType::dtNone, u"", u"a=b"},
    };
    for (const auto& c : cCases) {
        TLQLogic logic;
        logic.ProcessCommandLineParams(c.Arguments);
        EXPECT_EQ(logic.GetStartUpDlgRequestType(), c.Dialog) << UTF8Encode(c.Arguments[0]);
        EXPECT_EQ(logic.GetCmdLineUserName(), c.User);
        EXPECT_EQ(logic.GetCmdLinePassword(), c.Password);
    }
    // The number is filled up to five digits, 987 to 00987, and a longer one such as 123456 is not
    // cut.
    EXPECT_EQ(LQUpdateSetupURL(u"updates.example", 987), u"http://updates.example/setup/lq/00987/lqsetup.exe");
    EXPECT_EQ(LQUpdateSetupURL(u"h", 123456), u"http://h/setup/lq/123456/lqsetup.exe");
}

// The controller sees the key by asking the view again and again, so a held key is seen as down
// many times and must still count once.
TEST(HotKey, HoldingTheKeyTogglesTheWindowOnce) {
    auto clock = std::make_shared<TTestClock>();
    auto previous = SetLQClock(clock);
    {
        // The block destroys the controller before the previous clock is put back.
        TLQLogic logic;
        TMainView main;
        logic.FViewMain = &main;
        // The last flag asks for Control, key code 17, which is why the test holds that key as
        // well.
        logic.FHotKeyShowLQ = {uint16_t('L'), false, false, true};
        main.Down[uint16_t('L')] = true;
        main.Down[17] = true;
        clock->Advance(3000);
        EXPECT_EQ(main.Toggles, 1);
        main.Down[uint16_t('L')] = false;
        clock->Advance(100);
        main.Down[uint16_t('L')] = true;
        main.Down[16] = true; // Shift is not part of the key
        clock->Advance(500);
        EXPECT_EQ(main.Toggles, 1);
        // L and Control were down all along. Letting go of Shift completes the exact combination
        // anew, and that counts as a fresh press.
        main.Down[16] = false;
        clock->Advance(100);
        EXPECT_EQ(main.Toggles, 2);
    }
    SetLQClock(previous);
}

} // namespace
