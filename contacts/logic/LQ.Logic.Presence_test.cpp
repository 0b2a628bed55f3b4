// The presence logic inside a signed-in controller on a clock the test moves on, against the local
// presence server: another user's presence as the server delivers it, the alerts it raises, the commands
// of a poll, and the own status by hand, by idle time and while the conference client runs.
#include "contacts/logic/LQ.Logic.Presence.h"

#include <fstream>
#include <map>

#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "contacts/logic/LQ.TestClock.h"
#include "contacts/logic/LQ.TestSession.h"
#include "platform/win/FileLock.h"
#include "platform/win/UserFolder.h"
#include "testing/TestSupport.h"

namespace {

using namespace lqtest;

// A main window that shows nothing. Only ExecuteProcessMessages does real work, so that messages
// are still processed while the controller waits.
struct TMainView : IViewMain {
    void ShowConnected(bool) override {}
    void ShowReConnecting(bool) override {}
    void Disconnect(bool, bool) override {}
    void BringToFrontOrHide() override {}
    bool IsKeyDown(uint16_t) override { return false; }
    void ExecuteProcessMessages() override { ProcessMessages(); }
    void InitializeMeetingInformation() override {}
    void ShowMessageDialog(const String&, const String&, const String&) override {}
    void Close() override {}
    void QuitApplication() override {}
    void ShowLoginForm() override {}
};

// Keeps the connecting flag the controller sets and offers csOnline as the login status, so the
// tests begin with alice online.
struct TLoginView : IViewLogin {
    bool Connecting = false;
    bool GetShowConnecting() override { return Connecting; }
    void SetShowConnecting(bool v) override { Connecting = v; }
    void ShowError(const String&, bool) override {}
    void HideError() override {}
    TPresenceState GetLoginStatus() override { return csOnline; }
};

// Notes what the presence logic asks of its views: state balloons as text, receive windows,
// message balloons and the caption. The other calls are ignored.
struct TPresenceView : IViewPresence {
    std::vector<std::string> Balloons;
    int ReceiveWindows = 0, MessageBalloons = 0;
    std::string Caption;
    void BeginEndUpdate(bool) override {}
    void UpdateFooterButtons() override {}
    void ShowContactNotificationUI(TStatusData* d) override { Balloons.push_back(S(d->fCN + u" " + d->fUIState)); }
    void RepaintContactsList() override {}
    void SetUIPresenceInfo(const String& lCaption, const String&, const String&) override { Caption = S(lCaption); }
    void UpdateContactControls() override {}
    std::vector<std::pair<bool, bool>> Opened; // (read, minimised)
    // Takes the read mark and the minimised flag at the moment of the call, because the popup is
    // freed with its batch afterwards. The null answer means that the message balloon carries no
    // window.
    TObject* CreateMessageReceiveDialog(TPopupInfo* p, bool lMinimized) override {
        ++ReceiveWindows;
        Opened.push_back({p->GetHasBeenRead(), lMinimized});
        return nullptr;
    }
    void ShowMessageNotificationUI(TPopupNotifyData*) override { ++MessageBalloons; }
};

// Counts added notifications; refusing a file name means that no download gets a target.
struct TNotificationView : IViewNotification {
    int Added = 0;
    bool GetFileName(const String&, String&) override { return false; }
    void ShowConfirmAddContactRequestForm(TNotificationSubscriptionData*) override {}
    void ShowProgressForm(const String&, const String&) override {}
    void UpdateProgressForm(TObject*, const String&, bool&, int32_t) override {}
    void RemoveProgressForm(const String&) override {}
    void OnAddNotification(TNotificationData*) override { ++Added; }
    void OnDeleteNotification(std::unique_ptr<TNotificationData>) override {}
    void OnDeleteDisplayMessage(const String&) override {}
    void SetAlreadyReadNotification(TNotificationData*) override {}
};

// Signs alice in against a local server with bob as the other account. The clock, idle time,
// conference state and sound player are replaced by members here, so no test depends on the
// machine it runs on. The documents are declared before the account and settings objects that
// point to them.
struct PresenceTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    std::shared_ptr<TTestClock> Clock = std::make_shared<TTestClock>();
    std::shared_ptr<ILQClock> Previous;
    std::unique_ptr<TLQLogic> Logic;
    TMainView Main;
    TLoginView LoginView;
    TOIDs Oids;
    TvxXmlDocumentEx AccountsDoc, SettingsDoc;
    TXMLAccountData Accounts{&AccountsDoc};
    TXMLLQSettingsData Settings{&SettingsDoc};
    TPresenceView View;
    TNotificationView Notices;
    std::vector<String> Played;
    TLQSoundPlayer PreviousPlayer;
    vxtest::TempDir Dir;
    int64_t Idle = 0;
    bool Running = false;

    // The server hands out its account ids as text; the contact records are keyed by TGUID.
    TGUID Oid(const char* lLogin) const { return TextToGuid(UTF8Decode(Server.AccountOid(lLogin))); }
    void SetUp() override {
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        Server.AddAccount({"bob", "builder", "Bob", {}, true});
        Server.Service().IdleAnswersEmpty = true;
        ASSERT_TRUE(Peer.Start());
        SetAPSAllowPlainHttp(false);
        Previous = SetLQClock(Clock);
        // Neither file may be written when it is freed, and both are set to alice's entry before
        // the global settings point to them.
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Accounts), static_cast<TvxXMLFileEx*>(&Settings)}) {
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        SetLQSettingsFiles({&Accounts, &Settings, nullptr});
        // The own record has to exist before presence arrives, as SetPresence refuses every node
        // without it.
        ASSERT_TRUE(Oids.Connect(Oid("alice")));
        SetOIDs(&Oids);
        Logic = std::make_unique<TLQLogic>();
        SetLQLogic(Logic.get());
        Logic->InitObjects();
        Logic->FViewMain = &Main;
        Logic->FViewLogin = &LoginView;
        Logic->SetConnectionEnvironment(ceLocalInstall);
        Logic->SetAccessPointServerAddress(Peer.AccessPoint());
        Logic->SetCredentials(u"alice", u"wonder");
        TLQPresenceLogic& p = LQPresenceLogic();
        // Bound before the sign-in at the end, so the first presence the server sends already
        // passes through the logic under test.
        p.Bind(*Logic);
        p.FView = &View;
        // Read anew on each monitor step, so a test changes the user's idle time or the conference
        // just by assigning Idle or Running.
        p.FIdleSeconds = [this] { return Idle; };
        p.FConferenceRunning = [this] { return Running; };
        NotificationLogic().FViewNotification = &Notices;
        // Played files are listed instead of heard; the former player is put back in TearDown.
        PreviousPlayer = SetLQSoundPlayer([this](const String& f) { Played.push_back(f); });
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // A balloon and a sound for the online state, so a presence alert leaves one entry in
        // Balloons and one in Played.
        dao->SetPresenceDisplayDurationForState(stOnline, 5);
        dao->SetPresencePlaySoundForState(stOnline, true);
        const std::string wave = Dir.File("presence.wav");
        std::ofstream(wave) << "RIFF";
        dao->SetPresenceSoundForState(stOnline, UTF8Decode(wave));
        // Automatic away is off unless a test turns it on, so that it can't disturb the states the
        // others expect.
        Settings.GetActiveSettings()->GetStatusAwayIfInactive().SetProductValue(false);
        SignIn();
    }
    // The presence, notification and account logics are shared by the whole process, so whatever a
    // test left in them is reset here. Unbind comes before Logic is freed, because it still writes
    // to the controller's hooks.
    void TearDown() override {
        Logic->Disconnect(true, false);
        TLQPresenceLogic& p = LQPresenceLogic();
        p.Unbind();
        p.FView = nullptr;
        p.FIdleSeconds = {};
        p.FConferenceRunning = {};
        p.ResetStateChangeReason();
        NotificationLogic().FViewNotification = nullptr;
        NotificationLogic().ClearNotificationList();
        SetLQSoundPlayer(PreviousPlayer);
        SetLQLogic(nullptr);
        Logic.reset();
        SetOIDs(nullptr);
        SetLQSettingsFiles({});
        SetLQClock(Previous);
        SetAPSSession(nullptr);
        SetAPSControllerHooks({});
        APSAddress.clear();
        APSSessionID.clear();
        GetLQAccountData().Clear();
        MyAccountLogic().SetSelfState(csOnline);
        MyAccountLogic().ClearStatusChange();
        TMemoryStream none;
        MyAccountLogic().SetSelfPicture(none);
        // Takes out answers that are still queued; the next test would otherwise count them as
        // answers to its own polls.
        while (GlobalHTTP().GetResponses().Read()) {
        }
    }
    // Waits in real time until every poll sent has its answer in the queue. With 7 polls sent and
    // 5 answers taken, 2 queued answers are enough.
    void AwaitAnswers() {
        ASSERT_TRUE(RunUntil(
            [&] { return GlobalHTTP().GetResponses().GetCount() >= Logic->GetPollsSent() - Logic->GetAnswersTaken(); },
            30000));
    }
    // Moves virtual time on in 50 ms steps until lDone holds, at most lMs; answers whether it holds.
    template <class F> bool RunFor(int64_t lMs, F&& lDone) {
        // Virtual time moves only after the outstanding answers are in, so a slow machine can't
        // make the controller's timers run ahead of the server. The condition is looked at before
        // each step and once more at the end.
        for (int64_t t = 0; t <= lMs; t += 50) {
            if (lDone()) return true;
            AwaitAnswers();
            // A failed ASSERT leaves only the helper it stands in, so the loop has to notice it
            // and stop by itself.
            if (HasFatalFailure()) return false;
            Clock->Advance(50);
        }
        return lDone();
    }
    // The condition never holds, so the whole span is used up.
    void Run(int64_t lMs) {
        RunFor(lMs, [] { return false; });
    }
    void SignIn() {
        Logic->DoLogin();
        ASSERT_TRUE(RunFor(50000, [&] { return Logic->GetConnected(); }));
        // One more second lets the first monitor steps and polls pass before a test starts to
        // count.
        Run(1000);
    }
    // bob's presence as the server delivers it to alice; waits until alice's next poll took it.
    void FromBob(const std::vector<std::pair<std::string, std::string>>& lParams) {
        // Waits for two further answers, from 10 taken to 12: the first may belong to a poll that
        // was under way before the command was queued.
        const int32_t taken = Logic->GetAnswersTaken();
        Server.QueueCommand("alice",
                            TvxPresenceServer::CommandElement("setpresence", Server.AccountOid("bob"), lParams));
        ASSERT_TRUE(RunFor(30000, [&] { return Logic->GetAnswersTaken() > taken + 1; }));
    }
    TMemberOID* Bob() { return Oids.GetMemberTOid(Oid("bob")); }
    // The states the client sent to the server, in order. Other commands and other params of
    // setpresence are left out.
    std::vector<std::string> SentStates() const {
        std::vector<std::string> out;
        for (const auto& r : Server.Requests())
            if (r.Command == "setpresence")
                for (const auto& [k, v] : r.Params)
                    if (k == "state") out.push_back(v);
        return out;
    }
};

TEST_F(PresenceTest, AnotherUsersStateWordsAndTheAlertsOfItsChanges) {
    ASSERT_NE(Bob(), nullptr);
    FromBob({{"state", "Busy"}});
    EXPECT_EQ(Bob()->FState, csBusy);
    // An unknown word must not change the state, so Busy stays.
    FromBob({{"state", "brb"}});
    EXPECT_EQ(Bob()->FState, csBusy);
    TvxXmlDocument doc;
    const std::string brb = "<command name=\"setpresence\" sender=\"" + Server.AccountOid("bob") +
                            "\"><param name=\"state\">brb</param></command>";
    doc.LoadFromXml(TBytes(brb.begin(), brb.end()));
    // The same word applied directly: the answer still names ofState, because the node carried the
    // field even though the state didn't change.
    EXPECT_EQ(LQPresenceLogic().AssignPresenceInfoToOid(doc.GetRoot(), *Bob()), OidFieldBit(ofState));
    EXPECT_EQ(Bob()->FState, csBusy);

    View.Balloons.clear();
    Played.clear();
    // From Busy to offline and on to online: both changes alert, as neither is among the silent
    // ones.
    FromBob({{"state", "offline"}});
    FromBob({{"state", "online"}});
    // Going offline alerts as well; each notice names the state it went to.
    EXPECT_EQ(View.Balloons, (std::vector<std::string>{"Bob Offline", "Bob Online"}));
    EXPECT_EQ(Played.size(), 2u);
    // Going away is silent, and so is the return from it, unlike the return from offline just
    // before.
    FromBob({{"state", "away"}});
    View.Balloons.clear();
    Played.clear();
    FromBob({{"state", "online"}});
    EXPECT_TRUE(View.Balloons.empty());
    EXPECT_TRUE(Played.empty());
}

TEST_F(PresenceTest, AFourBytePictureEmptiesThePictureAndTheOwnOneEmptiesTheUsersPicture) {
    // Six bytes reach the minimum of five and are stored; the four that follow are below it and
    // empty the picture.
    FromBob({{"picture", "AQIDBAUG"}});
    EXPECT_EQ(Bob()->FPicture, (TBytes{1, 2, 3, 4, 5, 6}));
    FromBob({{"picture", "AQIDBA=="}});
    EXPECT_TRUE(Bob()->FPicture.empty());

    // The account logic holds six bytes while the own record is given four. Once they pass through
    // SetPresence as alice's own presence, the record's picture is emptied and the account logic's
    // picture with it. The caption shows that the own branch ran.
    TBytesStream mine(TBytes{9, 9, 9, 9, 9, 9});
    MyAccountLogic().SetSelfPicture(mine);
    Oids.GetSelfTOID()->SetPicture(TBytes{1, 2, 3, 4});
    ASSERT_TRUE(RunFor(30000, [&] { return MyAccountLogic().GetSelfPicture().GetSize() == 0; }));
    EXPECT_TRUE(Oids.GetSelfTOID()->FPicture.empty());
    EXPECT_EQ(View.Caption, "Quorvane - Alice");
}

TEST_F(PresenceTest, APopupToAGroupWithTheUserInvisibleAndAFileOfferNotAllowedLeaveNoTrace) {
    const TGUID group = StringToGUID(u"{0A0B0C0D-0001-0002-0003-0000000000AA}");
    Oids.AddGroupOID(group);
    // With rights 1 the group counts alice as invisible, which is the condition for dropping the
    // popup.
    Oids.AddMemberToGroup(group, Oid("alice"), 1);
    THistorys history;
    int logged = 0;
    history.FOnLogPopupReceivedMessage = [&](TObject*, TPopupInfo*, int32_t&) { ++logged; };
    LQPresenceLogic().FHistorys = &history;
    // Builds a popup from bob to the group or to alice alone and sends it through DispatchCommand,
    // as a poll would. The batch owns the popup and frees it when the lambda ends.
    const auto popup = [&](bool lToGroup) {
        auto p = std::make_unique<TPopupInfo>();
        p->FSender = Oid("bob");
        p->FText = u"hello";
        p->FSendToList = std::make_unique<TOidList>();
        TBaseOid* to = p->FSendToList->Add();
        to->FOid = lToGroup ? group : Oid("alice");
        to->FOidType = lToGroup ? otGroup : otAccount;
        TAPSCommandBatch batch;
        batch.push_back(std::move(p));
        LQPresenceLogic().DispatchCommand(ctPopupMessage, batch);
    };
    // Dropped before the history and the view are reached, so both counts stay at 0.
    popup(true);
    EXPECT_EQ(View.ReceiveWindows, 0);
    EXPECT_EQ(logged, 0);
    // A duration of 5 gives a balloon and a minimised, unread window: the pair {false, true}
    // checked further down.
    GetActiveSettingsDao()->SetPopupBalloonDisplayDurationForState(stOnline, 5);
    popup(false);
    EXPECT_EQ(View.ReceiveWindows, 1);
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(View.MessageBalloons, 1);
    // Away with the away balloon at -1: a dialog, read at once, without a balloon.
    MyAccountLogic().SetSelfState(csAway);
    GetActiveSettingsDao()->SetPopupBalloonDisplayDurationForState(stAway, -1);
    popup(false);
    // The second popup opens as a dialog: already read and not minimised. The balloon count stays
    // at 1, while the history has logged both.
    EXPECT_EQ(View.Opened, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
    EXPECT_EQ(View.MessageBalloons, 1);
    EXPECT_EQ(logged, 2);
    // The history is a local object and the presence logic outlives this test, so the pointer must
    // not stay behind.
    LQPresenceLogic().FHistorys = nullptr;

    // A file offer without a recipient list, so the checks for the sender and the group are passed
    // over and only the message type and the setting decide.
    const auto offer = [&] {
        auto m = std::make_unique<TMessageData>();
        m->FSender = Oid("bob");
        m->FMessageType = mtDownloadFile;
        m->FText = u"https://127.0.0.1/download/1/a.txt";
        TAPSCommandBatch batch;
        batch.push_back(std::move(m));
        LQPresenceLogic().DispatchCommand(ctSetMessage, batch);
    };
    // DoInviteBehaviors hands the offer on in both cases; the setting takes effect in the
    // notification logic, which adds nothing while file transfer is off.
    Settings.GetActiveSettings()->GetAllowFileTransfer().SetProductValue(false);
    offer();
    EXPECT_EQ(NotificationLogic().GetNotificationItemCount(), 0);
    EXPECT_EQ(Notices.Added, 0);
    Settings.GetActiveSettings()->GetAllowFileTransfer().SetProductValue(true);
    offer();
    EXPECT_EQ(Notices.Added, 1);
}

// The second choice comes 500 ms after the first and starts the pause of 1000 ms again, so busy
// never stands long enough to be applied.
TEST_F(PresenceTest, BusyThenAwayWithinASecondSendsOnlyAway) {
    Server.ClearRequests();
    MyAccountLogic().SetSelfState(csBusy);
    MyAccountLogic().DoUpdateStatus();
    Run(500);
    MyAccountLogic().SetSelfState(csAway);
    MyAccountLogic().DoUpdateStatus();
    ASSERT_TRUE(RunFor(5000, [&] { return !SentStates().empty(); }));
    // Keeps going after the first state was sent, so a late second one would show up in the list.
    Run(1500);
    EXPECT_EQ(SentStates(), std::vector<std::string>{"away"});
    EXPECT_EQ(Server.PresenceState("alice"), "away");
}

TEST_F(PresenceTest, IdleBeyondTheAwaySecondsSetsAwayAndTheFirstInputBringsTheUserBack) {
    Settings.GetActiveSettings()->GetStatusAwayIfInactive().SetProductValue(true);
    Settings.GetActiveSettings()->GetAwaySeconds().SetProductValue(600);
    // Exactly the limit: 600 is not more than 600, so alice stays online. 601 is the first value
    // that sets her away.
    Idle = 600;
    Run(1000);
    EXPECT_EQ(Server.PresenceState("alice"), "online");
    Idle = 601;
    ASSERT_TRUE(RunFor(5000, [&] { return MyAccountLogic().GetSelfState() == csAway; }));
    EXPECT_EQ(Server.PresenceState("alice"), "away");
    EXPECT_EQ(LQPresenceLogic().GetStateChangeReason(), TStateChangeReason::scAutoAway);
    Idle = 0;
    Server.ClearRequests();
    // One monitor interval is enough, and the list must hold a single "online": the return is sent
    // once, and the reason goes back to scNone.
    Run(500);
    EXPECT_EQ(SentStates(), std::vector<std::string>{"online"});
    EXPECT_EQ(LQPresenceLogic().GetStateChangeReason(), TStateChangeReason::scNone);
}

// Idle stays 0 throughout, so the change to busy and back comes from Running alone.
TEST_F(PresenceTest, BusyWhileTheConferenceClientRunsAndOnlineAfterItEnds) {
    Settings.GetActiveSettings()->GetStatusBusyIfInConference().SetProductValue(true);
    Running = true;
    ASSERT_TRUE(RunFor(5000, [&] { return MyAccountLogic().GetSelfState() == csBusy; }));
    EXPECT_EQ(Server.PresenceState("alice"), "busy");
    Running = false;
    ASSERT_TRUE(RunFor(5000, [&] { return MyAccountLogic().GetSelfState() == csOnline; }));
    EXPECT_EQ(Server.PresenceState("alice"), "online");
}

} // namespace

namespace {

// The conference client runs while its instance lock in the user's runtime folder is held.
TEST(ConferenceClientLock, RunsExactlyWhileTheLockIsHeld) {
    // The runtime folder is replaced by an empty one for this test, so a conference client that
    // really runs on the machine can't hold the lock looked at here.
    vxtest::TempDir runtime;
    vxtest::EnvScope env;
    env.Set("XDG_RUNTIME_DIR", runtime.Path().c_str());
    EXPECT_FALSE(ConferenceClientRunning());
    {
        // Takes the lock under the same name the probe uses. The inner block ends the lock's life,
        // and the last check shows that the client then no longer counts as running.
        TFileLock lock(FromNativePath(PrivateUserFolder() + "/VXHXMTX"));
        ASSERT_TRUE(lock.Acquire(0));
        EXPECT_TRUE(ConferenceClientRunning());
    }
    EXPECT_FALSE(ConferenceClientRunning());
}

} // namespace
