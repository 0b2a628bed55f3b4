// The contact logic and the meeting room against the local presence server: add-contact requests up to a
// refusal, withdrawing contacts, the selection's questions and the meeting room's invitation.
#include "contacts/logic/LQ.Logic.Contact.h"

#include <gtest/gtest.h>

#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.TestSession.h"

namespace {

using lqtest::Param;
using lqtest::Root;
using TRequest = TvxPresenceServer::TLoggedRequest;

// Stands in for the contacts view and notes the nodes in the order of their deletion. It deletes
// nothing itself, so tests may pass nodes that live on their stack.
struct TRecordingContacts : IViewContacts {
    std::vector<TObject*> Deleted;
    void DeleteNode(TObject* lNode) override { Deleted.push_back(lNode); }
    void BeginEndUpdate(bool) override {}
};

// Each test gets its own logic object instead of the shared one, so pointers set here do not leak
// into other tests.
struct ContactLogicTest : lqtest::SessionTest {
    TContactLogic Logic;
    TRecordingContacts View;
    void SetUp() override {
        lqtest::SessionTest::SetUp();
        Logic.FViewContacts = &View;
    }
    // Builds a result map as a directory search would, keyed by account OID. Iteration follows the
    // map's order and not that of the logins, so a test that depends on the order must read it
    // from the map.
    TAccountResults Chosen(std::initializer_list<const char*> lLogins) {
        TAccountResults out;
        for (const char* login : lLogins) {
            auto a = std::make_unique<TAccountData>();
            a->SetAccountID(Oid(login));
            out[Oid(login)] = std::move(a);
        }
        return out;
    }
};

TEST_F(ContactLogicTest, SubscribingStopsAtTheFirstRefusalAndAnswersIt) {
    Oids.GetSelfTOID()->FCN = u"Alice";
    // The server refuses the request for the second account of the dictionary's order.
    TAccountResults chosen = Chosen({"bob", "carol", "dave"});
    const std::string refused = lqtest::WireGuid(std::next(chosen.begin())->first);
    // Captured by value, because the handler is kept by the server beyond this statement.
    Server.SetCommandHandler("subscribe", [refused](TvxPresenceServer&, const TvxPresenceServer::TCommandContext& c) {
        return TvxPresenceServer::AnswerDocument({}, c.Receiver == refused ? 9 : 0);
    });
    EXPECT_EQ(Logic.SendSubscription(chosen, u"secret", u"Hello", true), 9);
    const std::vector<TRequest> sent = Sent("subscribe");
    // Three accounts were chosen: the first was accepted, the second refused with 9, and the third
    // was not asked for.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Root(sent[0], "receiver"), lqtest::WireGuid(chosen.begin()->first));
    EXPECT_EQ(Root(sent[1], "receiver"), refused);
    for (const TRequest& r : sent) {
        // The call above passed a password and true for invisible, yet neither reaches the server.
        EXPECT_EQ(Param(r, "password"), "<absent>");
        EXPECT_EQ(Param(r, "invisible"), "0");
        EXPECT_EQ(Param(r, "intro"), "Hello");
        EXPECT_EQ(Param(r, "cn"), "Alice");
    }
    // With no account chosen the loop does not run and the initial 0 comes back.
    EXPECT_EQ(Logic.SendSubscription({}, u"", u"", false), 0);
}

// Walks one call through four cases: an unknown GUID, a refused contact, a contact in no group and
// a contact that is still in one.
TEST_F(ContactLogicTest, AWithdrawnContactStaysWhenTheServerRefuses) {
    TObject bobNode, carolNode, daveNode;
    AddContact("bob")->FUINode = &bobNode;
    AddContact("carol")->FUINode = &carolNode;
    TMemberOID* dave = AddContact("dave");
    dave->FUINode = &daveNode;
    const TGUID group = TGUID::NewGuid();
    Oids.AddGroupOID(group);
    Oids.AddMemberToGroup(group, Oid("dave"), 0);
    const std::string bob = Server.AccountOid("bob");
    Server.SetCommandHandler("unsubscribe", [bob](TvxPresenceServer&, const TvxPresenceServer::TCommandContext& c) {
        // Bob's withdrawal is refused with 5; the others are accepted.
        return TvxPresenceServer::AnswerDocument({}, c.Receiver == bob ? 5 : 0);
    });
    Logic.RemoveFromMyContacts({TGUID::NewGuid(), Oid("bob"), Oid("carol"), Oid("dave")});

    EXPECT_EQ(Sent("unsubscribe").size(), 3u); // the unknown one is skipped
    ASSERT_NE(Oids.GetMemberTOid(Oid("bob")), nullptr);
    EXPECT_TRUE(Oids.GetMemberTOid(Oid("bob"))->FAccountSubscribed);
    EXPECT_EQ(Oids.GetMemberTOid(Oid("bob"))->FUINode, &bobNode);
    EXPECT_EQ(Oids.GetMemberTOid(Oid("carol")), nullptr);
    // Still a member of a group: kept, no longer subscribed.
    ASSERT_EQ(Oids.GetMemberTOid(Oid("dave")), dave);
    EXPECT_FALSE(dave->FAccountSubscribed);
    EXPECT_EQ(dave->FUINode, nullptr);
    // Bob's node is not among them, because his withdrawal was refused. The others follow the
    // order of the list passed in.
    EXPECT_EQ(View.Deleted, (std::vector<TObject*>{&carolNode, &daveNode}));
}

TEST_F(ContactLogicTest, TheSelectionsQuestions) {
    TMemberOID* bob = AddContact("bob", csOffline);
    TMemberOID* carol = AddContact("carol", csInvisible);
    // The contacts wrap the store's members through node data, so later changes to bob and carol
    // show through them.
    TLQContact bobC(std::make_unique<TNodeDataOids>(bob)), carolC(std::make_unique<TNodeDataOids>(carol));
    const TGUID groupId = TGUID::NewGuid();
    TLQContactGroup group(std::make_unique<TNodeDataOids>(Oids.AddGroupOID(groupId)));

    // A selection of groups alone gives null and not an empty vector.
    std::vector<TSharedBaseContact*> groupsOnly{&group};
    EXPECT_EQ(Logic.GetSelectedGuidList(&groupsOnly), nullptr);
    EXPECT_EQ(Logic.GetSelectedGuidList(nullptr), nullptr);
    std::vector<TSharedBaseContact*> both{&group, &bobC, &carolC};
    EXPECT_EQ(*Logic.GetSelectedGuidList(&both), (std::vector<TGUID>{Oid("bob"), Oid("carol")}));

    EXPECT_FALSE(Logic.HasAvailableContacts(&both));
    EXPECT_FALSE(Logic.HasAvailableContacts(nullptr));
    // Changing the member is enough: the state is read at each call.
    carol->FState = csAway;
    EXPECT_TRUE(Logic.HasAvailableContacts(&both));

    // Both members are subscribed in the store, but the answer depends only on the flag of the
    // contact object, which is set by hand below.
    EXPECT_FALSE(Logic.IsContactInMyContacts(both));
    bobC.FIsMyContact = true;
    EXPECT_TRUE(Logic.IsContactInMyContacts(both));

    // Dave is not in the store and bob is subscribed, so a single match among the results is
    // enough.
    EXPECT_TRUE(Logic.IsSubscriptionContactDuplicated(Chosen({"dave", "bob"})));
    // Bob stays in the store, which shows that the subscription counts and not mere presence.
    bob->FAccountSubscribed = false;
    EXPECT_FALSE(Logic.IsSubscriptionContactDuplicated(Chosen({"dave", "bob"})));

    std::vector<TSharedContact*> send;
    // The group makes the answer false, yet the two contacts are still filled in. Callers must go
    // by the answer and not by the list.
    EXPECT_FALSE(Logic.ValidateAndFillRemoveContacts(both, send));
    EXPECT_EQ(send.size(), 2u);
}

TEST_F(ContactLogicTest, SearchingFillsTheResultsFromTheDirectory) {
    // Dave is put in beforehand to show that a search discards old results: only carol may be
    // left.
    TAccountResults results = Chosen({"dave"});
    Logic.SearchContactsWithText(u"car", results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.begin()->first, Oid("carol"));
    const std::vector<TRequest> sent = Sent("getaccounts");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Param(sent[0], "maxresults"), "75");
}

// Registers a controller and a conference hook globally. With the hook in place, entering a
// meeting only notes its URL.
struct MeetingRoomTest : lqtest::SessionTest {
    TLQLogic Controller;
    TMeetingRoom Room;
    std::vector<String> Entered;
    void SetUp() override {
        lqtest::SessionTest::SetUp();
        // One test expects no request at all, so the controller's timed connection work is
        // switched off.
        Controller.GetTimerConnection().SetEnabled(false);
        SetLQLogic(&Controller);
        Server.SetMeetingServer("127.0.0.1:9");
        TLQConferenceHooks hooks;
        hooks.EnterConference = [this](const String& lURL) { Entered.push_back(lURL); };
        SetLQConferenceHooks(hooks);
    }
    void TearDown() override {
        // The hook captures this fixture and the global controller pointer refers to its member,
        // so both are reset before the fixture goes away.
        SetLQConferenceHooks({});
        SetLQLogic(nullptr);
        lqtest::SessionTest::TearDown();
    }
};

// The account has no meeting room DN, so the method stops before its first request.
TEST_F(MeetingRoomTest, WithoutAMeetingRoomNothingIsSent) {
    EXPECT_FALSE(Room.EnterMeetingRoom({Oid("bob")}));
    EXPECT_FALSE(Room.EnterMeetingRoom());
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_TRUE(Entered.empty());
}

TEST_F(MeetingRoomTest, TheRoomsJoinLinkGoesToTheContactsAndTheUserEnters) {
    GetLQAccountData().SetMeetingRoom(u"room-alice");
    EXPECT_FALSE(Room.EnterMeetingRoom({Oid("bob"), Oid("carol")}));
    const std::vector<TRequest> sent = Sent("setmessage");
    // Two receivers share a single message.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Param(sent[0], "messagetype"), "10");
    // A position of 0 from rfind with start 0 means that the text begins with this link;
    // parameters may follow. The link is plain http because the environment is not the cloud one.
    EXPECT_EQ(Param(sent[0], "text").rfind("http://127.0.0.1:9/join?dn=room-alice", 0), 0u) << Param(sent[0], "text");
    ASSERT_EQ(Entered.size(), 1u);
}

TEST_F(MeetingRoomTest, TheViewLearnsOfTheRoomOrOfNone) {
    std::vector<std::pair<String, bool>> told;
    Room.FOnUpdateMeetingRoomUI = [&](TObject*, TLQConferenceData* lRoom, bool lFound) {
        told.push_back({lRoom ? lRoom->GetDN() : u"-", lFound});
    };
    // No room is set yet, so the view is told of a null room and false.
    Room.UpdateMeetingRoom(nullptr);
    Room.SetSelfMeetingRoom(u"room-alice");
    EXPECT_EQ(Sent("setaccount").size(), 1u);
    Room.UpdateMeetingRoom(nullptr);
    TLQConferenceData given;
    given.SetDN(u"given");
    // This room is reported just as it was given, though the account names another one.
    Room.UpdateMeetingRoom(&given);
    EXPECT_EQ(told, (std::vector<std::pair<String, bool>>{{u"-", false}, {u"room-alice", true}, {u"given", true}}));
}

} // namespace

namespace {

TEST_F(ContactLogicTest, TheConferenceClientGetsTheOnlineFavouritesAndGroups) {
    TvxXmlDocumentEx doc;
    TXMLFavoriteData favorites(&doc);
    favorites.SetSaveOnFree(false);
    favorites.SetCurrentIndex(u"alice");
    // The shared account logic now holds a pointer to a local object, so it has to be reset before
    // this test ends.
    MyAccountLogic().SetFavoriteData(&favorites);
    TMemberOID* bob = AddContact("bob");
    TMemberOID* carol = AddContact("carol", csOffline);
    MyAccountLogic().AddFavoriteContact(bob->FOid);
    MyAccountLogic().AddFavoriteContact(carol->FOid);
    // The user is a favourite too, and the call below passes true for including the user, yet the
    // user must not turn up in the list.
    MyAccountLogic().AddFavoriteContact(Oids.GetSelfOid());
    std::vector<String> contacts, groups;
    Logic.EnumerateOids(true, [&](TObject*, const std::vector<TSharedContact*>& lContacts,
                                  const std::vector<TSharedContactGroup*>& lGroups) {
        // The names are copied here because the contacts do not outlive the callback.
        for (auto* c : lContacts)
            contacts.push_back(c->GetDisplayName());
        for (auto* g : lGroups)
            groups.push_back(g->GetDisplayName());
    });
    MyAccountLogic().SetFavoriteData(nullptr);
    // Carol is left out as offline and alice as the user.
    EXPECT_EQ(contacts, std::vector<String>{u"bob"});
    EXPECT_EQ(groups, std::vector<String>{u"My Contacts"});
}

} // namespace
