// The notification list against a recording view and the local presence server: requests and their
// answers, file offers by the setting, and how an invitation is presented.
#include "contacts/logic/LQ.Logic.Notification.h"

#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.TestSession.h"

namespace {

using namespace lqtest;

// Records the add, delete and balloon callbacks as text in one list, which lets a test check their
// order as well as their number. The other callbacks do nothing.
struct TNotificationView : IViewNotification {
    std::vector<std::string> Events;
    bool GetFileName(const String&, String&) override { return false; }
    void ShowConfirmAddContactRequestForm(TNotificationSubscriptionData*) override {}
    void ShowProgressForm(const String&, const String&) override {}
    void UpdateProgressForm(TObject*, const String&, bool&, int32_t) override {}
    void RemoveProgressForm(const String&) override {}
    void OnAddNotification(TNotificationData* d) override { Events.push_back("add " + S(d->FID)); }
    // Takes ownership as the interface demands; the item is destroyed when the call ends, after
    // its ID has been noted.
    void OnDeleteNotification(std::unique_ptr<TNotificationData> d) override {
        Events.push_back("delete " + S(d->FID));
    }
    void OnDeleteDisplayMessage(const String& lID) override { Events.push_back("balloon " + S(lID)); }
    void SetAlreadyReadNotification(TNotificationData*) override {}
};

// These tests work on the program-wide logic objects, which outlive each test, so the fixture has
// to undo what a test leaves in them.
struct NotificationLogicTest : SessionTest {
    TNotificationView View;
    TPresenceState PreviousState = csOnline;
    void SetUp() override {
        SessionTest::SetUp();
        NotificationLogic().FViewNotification = &View;
        PreviousState = MyAccountLogic().GetSelfState();
    }
    void TearDown() override {
        // The view is detached before the list is cleared, so the leftover items are destroyed
        // without callbacks and the logic keeps no pointer to a member of a finished fixture.
        NotificationLogic().FViewNotification = nullptr;
        NotificationLogic().ClearNotificationList();
        MyAccountLogic().SetSelfState(PreviousState);
        SessionTest::TearDown();
    }
    // Builds an incoming command whose sender name equals the login; tests add a text where the
    // item's kind needs one.
    std::unique_ptr<TCommandData> From(const char* lLogin, const String& lText = u"") {
        auto d = std::make_unique<TCommandData>();
        d->FSenderOid = Oid(lLogin);
        d->FSenderCN = UTF8Decode(lLogin);
        d->FText = lText;
        return d;
    }
};

TEST_F(NotificationLogicTest, AnsweringOneOfTwoRequestsOfASenderRemovesTheOtherAndItsBalloon) {
    TNotificationLogic& n = NotificationLogic();
    n.OnAddSubscriptionNotification(From("bob"));
    n.OnAddSubscriptionNotification(From("bob"));
    n.OnAddSubscriptionNotification(From("carol"));
    std::vector<TNotificationSubscriptionData*> list;
    n.GetSubscriptionNotificationList(list);
    ASSERT_EQ(list.size(), 3u);
    // The IDs are copied out as text because the second item is destroyed further down, and its
    // pointer in the list must not be used then.
    const std::string first = S(list[0]->FID), second = S(list[1]->FID), carol = S(list[2]->FID);
    EXPECT_EQ(n.GetUnReadNotificationItemCount(), 3);

    // The server accepts a confirmation just for a request it knows, so one from bob to alice is
    // placed there first.
    Server.AddContactRequest("bob", "alice");
    EXPECT_TRUE(n.AnswerSubscription(list[0]->FSenderID, u"bob", true));
    const auto sent = Sent("confirmsubscription");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Root(sent[0], "receiver"), WireGuid(Oid("bob")));
    // Forgets the three "add" events, so the comparison below sees the removal alone.
    View.Events.clear();
    n.DeleteSameNotification(*list[0]);
    EXPECT_EQ(View.Events, (std::vector<std::string>{"balloon " + second, "delete " + second}));
    // The old pointers include the destroyed item; the getter clears the vector and fills it with
    // the two that remain.
    n.GetSubscriptionNotificationList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(S(list[0]->FID), first);
    EXPECT_EQ(S(list[1]->FID), carol);
}

TEST_F(NotificationLogicTest, DecliningSucceedsOnlyOnTheServersThree) {
    TNotificationLogic& n = NotificationLogic();
    Server.AddContactRequest("bob", "alice");
    EXPECT_FALSE(n.AnswerSubscription(Oid("bob"), u"bob", false)); // the server's 0
    // The fault makes the server answer 3. It is added again for the acceptance below, since the
    // later acceptance shows that one fault serves one request.
    Server.AddFault({"confirmsubscription", TvxPresenceServer::TFaultKind::ErrorCode, 3});
    EXPECT_TRUE(n.AnswerSubscription(Oid("bob"), u"bob", false));
    Server.AddFault({"confirmsubscription", TvxPresenceServer::TFaultKind::ErrorCode, 3});
    EXPECT_FALSE(n.AnswerSubscription(Oid("bob"), u"bob", true));
    // A fresh request is needed for the server to answer an acceptance with 0.
    Server.AddContactRequest("bob", "alice");
    EXPECT_TRUE(n.AnswerSubscription(Oid("bob"), u"bob", true));
    // A request that was never made (or was answered already) is not the user's to accept.
    EXPECT_FALSE(n.AnswerSubscription(Oid("bob"), u"bob", true));
    EXPECT_FALSE(n.AnswerSubscription(Oid("carol"), u"carol", true));
}

TEST_F(NotificationLogicTest, AFileOfferWaitsOnlyWhileFileTransferIsAllowed) {
    TNotificationLogic& n = NotificationLogic();
    Settings.GetActiveSettings()->GetAllowFileTransfer().SetProductValue(false);
    n.OnAddFileTransferNotification(From("bob", u"https://127.0.0.1/download/1/a.txt"));
    EXPECT_EQ(n.GetNotificationItemCount(), 0);
    EXPECT_TRUE(View.Events.empty());
    Settings.GetActiveSettings()->GetAllowFileTransfer().SetProductValue(true);
    n.OnAddFileTransferNotification(From("bob", u"https://127.0.0.1/download/1/a.txt"));
    std::vector<TNotificationFileTransferData*> files;
    // One item, not two: the offer that came while the setting was off was dropped and does not
    // reappear once transfer is allowed.
    n.GetFileTransferNotificationList(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(View.Events, std::vector<std::string>{"add " + S(files[0]->FID)});
}

// Without priority the own state's invitation balloon decides; -1 asks for a dialog without a duration.
TEST_F(NotificationLogicTest, AnInvitationIsABalloonOrADialogByTheOwnStatesDuration) {
    TNotificationLogic& n = NotificationLogic();
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    MyAccountLogic().SetSelfState(csBusy);
    // The duration asks for a dialog while the display type asks for a balloon, so the first pair
    // of checks shows which setting wins.
    dao->SetInviteBalloonDisplayDurationForState(stBusy, -1);
    dao->SetDisplayMessageTypeForState(stBusy, mdBalloon);
    EXPECT_EQ(n.GetDisplayMessageType(Oid("bob")), mdTaskDialog);
    EXPECT_EQ(n.GetDisplayDuration(Oid("bob")), -1);
    // Just the duration changes here. The display type set above now takes effect, and the 6 comes
    // back unchanged.
    dao->SetInviteBalloonDisplayDurationForState(stBusy, 6);
    EXPECT_EQ(n.GetDisplayMessageType(Oid("bob")), mdBalloon);
    EXPECT_EQ(n.GetDisplayDuration(Oid("bob")), 6);
}

// Any contact can send an invitation to a meeting that is not there: taking it in asks the server nothing
// and shows nothing; only the user's join looks the meeting up and tells the refusal.
TEST_F(NotificationLogicTest, AnInvitationIsLookedUpOnlyWhenTheUserJoinsIt) {
    TLQLogic logic;
    TRecordingMainView dialogs;
    logic.FViewMain = &dialogs;
    // The main logic is a local object installed program-wide, so it is taken out again at the end
    // of the test before it is destroyed.
    SetLQLogic(&logic);
    TNotificationLogic& n = NotificationLogic();
    n.OnAddMeetingNotification(From("bob", u"https%3A%2F%2Fhost%2Fjoin%3Fdn%3Dno-such-room%26password%3Dpw"));
    // Counts afresh on each call, so the same lambda serves before and after the join.
    const auto lookups = [&] {
        int count = 0;
        for (const auto& r : Server.Requests())
            count += r.Command == "queryvirtualconference";
        return count;
    };
    EXPECT_EQ(lookups(), 0);
    EXPECT_TRUE(dialogs.Dialogs.empty());
    std::vector<TNotificationMeetingData*> meetings;
    n.GetMeetingNotificationList(meetings);
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(View.Events, std::vector<std::string>{"add " + S(meetings[0]->FID)});

    n.JoinMeetingInvitation(*meetings[0]);
    EXPECT_EQ(lookups(), 1);
    EXPECT_EQ(dialogs.Dialogs, std::vector<String>{u"Error: Meeting does not exist."});
    // The refused lookup leaves no URL behind, so a later join would ask the server again instead
    // of using a stale address.
    EXPECT_TRUE(meetings[0]->FURL.empty());

    // A real room's invitation as the sender's program writes it: the DN and password keep their "&" and "/".
    TLQConferenceData room;
    // The DN holds an "&" and a space, the characters that would cut or change it if the query
    // were unescaped before it is split.
    room.SetDN(u"r&d room");
    room.SetConferenceID(TGUID::NewGuid());
    ASSERT_EQ(Session->SetConference(room), 0);
    logic.SetCredentials(u"alice", u"pw");
    String url;
    // Here the plain "?" is present, so the text is split as it stands. Unescaped first, it would
    // read dn=r&d room, and the DN would end after "r". The checks expect the "&" and the "/" to
    // be escaped again in the new URL.
    n.MakeMeetingURL(u"https://host/join?dn=r%26d%20room&password=x%2Fy", url);
    EXPECT_NE(url.find(u"/join?dn=r%26d%20room&accountdn=alice"), String::npos) << UTF8Encode(url);
    EXPECT_NE(url.find(u"&password=x%2Fy"), String::npos) << UTF8Encode(url);
    // The dialog recorder and the logic are both locals, so the links to them are cut before they
    // go out of scope.
    logic.FViewMain = nullptr;
    SetLQLogic(nullptr);
}

} // namespace
