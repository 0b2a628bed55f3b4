// The contact model, and the commands that publish from it, on the local presence server's request log.
#include "contacts/logic/LQ.OIDs.h"

#include <filesystem>

#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.Popups.h"

#include <gtest/gtest.h>

#include "common/vxCommon.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "testing/TestSupport.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

// Makes distinct, readable ids from small numbers. The last byte is fixed at 1, so that even G(0)
// would differ from the empty GUID that stands for no id.
TGUID G(int n) {
    TGUID g;
    g.D1 = uint32_t(n);
    g.D4[7] = 1;
    return g;
}

// A tree node of the test's contact view.
class TNode : public TObject {
  public:
    // The name is what the tests compare, so a failure prints "bob in group" and not a pointer.
    explicit TNode(std::string lName) : Name(std::move(lName)) {}
    std::string Name;
};

// Records what the model asks of the tree. Deleted keeps the names in call order, Open is the
// current nesting of update brackets, and Brackets counts the closed ones. The cast in DeleteNode
// holds only while each node given to the model is a TNode.
class TTestView : public IViewContacts {
  public:
    std::vector<std::string> Deleted;
    int Open = 0, Brackets = 0;
    void DeleteNode(TObject* lNode) override { Deleted.push_back(static_cast<TNode*>(lNode)->Name); }
    void BeginEndUpdate(bool lBegin) override {
        Open += lBegin ? 1 : -1;
        if (!lBegin) ++Brackets;
    }
};

// Runs the model without a server. Tests here write fields such as FState directly, because the
// setters would publish and there is no session.
struct ModelTest : ::testing::Test {
    TOIDs Model;
    TTestView View;
    const TGUID Self = G(1), Group = G(100), Bob = G(2), Carol = G(3);
    TNode GroupNode{"group"}, BobNode{"bob in group"}, SelfNode{"self in group"};

    void SetUp() override {
        SetOIDs(&Model);
        Model.SetViewContacts(&View);
        // Connect has to come before records are added: without a connected model AddMemberOID
        // returns null.
        ASSERT_TRUE(Model.Connect(Self));
    }
    // The process-wide pointer is cleared here because Model dies with the fixture.
    void TearDown() override { SetOIDs(nullptr); }
    // The group with the user (owner when lOwned) and bob, both with their nodes under it.
    void MakeGroup(bool lOwned) {
        // Ownership is kept in two places, the group's FGroupOwner and the Owner flag of the link,
        // so an owned group needs both the assignment and rights code 2.
        TGroupOID* g = Model.AddGroupOID(Group);
        g->FUINode = &GroupNode;
        if (lOwned) g->FGroupOwner = Self;
        Model.AddMemberOID(Bob);
        ASSERT_TRUE(Model.AddMemberToGroup(Group, Self, lOwned ? 2 : 0));
        ASSERT_TRUE(Model.AddMemberToGroup(Group, Bob, 0));
        // A node belongs to the pair of group and member, not to the member alone, since one
        // contact can stand under several groups.
        Model.SetUINodeForMemberInGroup(Group, Bob, &BobNode);
        Model.SetUINodeForMemberInGroup(Group, Self, &SelfNode);
    }
    // Built with push_back because the records are held by unique_ptr, which cannot be moved out
    // of an initializer list.
    template <class T> static TAPSCommandBatch Batch(std::unique_ptr<T> lRecord) {
        TAPSCommandBatch b;
        b.push_back(std::move(lRecord));
        return b;
    }
    // The group commands used here carry the group's id as text in FGroupDN, while FUserID is a
    // TGUID.
    static String Text(const TGUID& g) { return GUIDToString(g); }
};

} // namespace

TEST_F(ModelTest, RightsCodesSetBothSidesOfOneLink) {
    Model.AddGroupOID(Group);
    TMemberOID* bob = Model.AddMemberOID(Bob);
    EXPECT_TRUE(Model.FOidsListNeedsRepaint);
    EXPECT_EQ(Model.AddMemberOID(Bob), bob);              // one record per id
    EXPECT_FALSE(Model.AddMemberToGroup(G(999), Bob, 3)); // no such group
    struct Case {
        int Code;
        bool Owner, Invisible;
    };
    // Code 0 sets neither flag, 1 Invisible, 2 Owner and 3 both. Starting with 3 and going to 0
    // shows that a code also clears flags. The order matters for 7: it expects Owner alone because
    // that is what 2 left behind.
    for (const Case& c : {Case{3, true, true}, Case{0, false, false}, Case{1, false, true}, Case{2, true, false},
                          Case{7, true, false}}) { // an unknown code leaves the link as it was
        SCOPED_TRACE(c.Code);
        ASSERT_TRUE(Model.AddMemberToGroup(Group, Bob, c.Code));
        TBaseOid* g = Model.GetTOid(Group);
        // Adding the same member again updates the existing link, so both sides stay at one entry
        // through all five passes.
        EXPECT_EQ(g->FOidsList.size(), 1u);
        EXPECT_EQ(bob->FOidsList.size(), 1u);
        // The group and the member each hold their own rights record for the link, so a change has
        // to reach both copies.
        for (const TGroupRights* r : {g->FGroupRightsList.at(Bob).get(), bob->FGroupRightsList.at(Group).get()}) {
            EXPECT_EQ(r->Owner, c.Owner);
            EXPECT_EQ(r->Invisible, c.Invisible);
        }
        EXPECT_EQ(Model.GetGroupMemberInvisible(Group, Bob), c.Invisible);
    }
}

TEST_F(ModelTest, LookupsOfUnknownIdsAndAnOfflinePicture) {
    // An id the model does not hold gets defaults and no error: type account, state online, empty
    // name. Callers that must tell unknown from known have to use the pointer lookups, which
    // return null.
    EXPECT_EQ(Model.GetOidType(G(77)), otAccount);
    EXPECT_EQ(Model.GetOidState(G(77)), csOnline);
    EXPECT_EQ(Model.GetOidCN(G(77)), u"");
    EXPECT_EQ(Model.GetMemberTOid(Group), nullptr);
    EXPECT_EQ(Model.GetSelfOid(), Self);
    EXPECT_EQ(Model.GetOidType(Self), otSelf);
    EXPECT_TRUE(Model.IsSubscribed(Self));
    TMemberOID* bob = Model.AddMemberOID(Bob);
    bob->FPicture = {1, 2, 3, 4, 5};
    bob->FState = csOnline;
    EXPECT_EQ(bob->GetPicture().size(), 5u);
    // Going offline hides the picture without erasing it: the getter is const and FPicture keeps
    // its five bytes.
    bob->FState = csOffline;
    EXPECT_TRUE(bob->GetPicture().empty());
    EXPECT_EQ(Model.GetGroupTOid(Bob), nullptr); // the other class
    // The model owns its records, so bob must not be used after this call. From here the own id is
    // the empty GUID, the count is 0 and adding is refused with null.
    Model.Disconnect();
    EXPECT_EQ(Model.GetSelfOid(), TGUID{});
    EXPECT_EQ(Model.GetCount(), 0);
    EXPECT_EQ(Model.AddMemberOID(Bob), nullptr);
}

TEST_F(ModelTest, ExpellingTheUserRemovesTheGroupAndAnotherMemberOnlyThatMember) {
    // The user is a plain member here. Expelling bob must cut only his link, while expelling the
    // user must remove the group itself.
    MakeGroup(false);
    auto other = std::make_unique<TExpelGroupSubscriberData>();
    other->FGroupDN = Text(Group);
    other->FUserID = Bob;
    EXPECT_TRUE(Model.ExpelGroupSubscriber(Batch(std::move(other))));
    EXPECT_EQ(View.Deleted, std::vector<std::string>{"bob in group"});
    ASSERT_NE(Model.GetGroupTOid(Group), nullptr);
    // The link has to go from both sides, or bob would still list a group that no longer lists
    // him. Both records stay in the model.
    EXPECT_EQ(Model.GetGroupTOid(Group)->FOidsList.count(Bob), 0u);
    EXPECT_EQ(Model.GetMemberTOid(Bob)->FOidsList.count(Group), 0u);
    EXPECT_EQ(Model.GetMyGroups()->count(Group), 1u);

    // Cleared so that the next check sees only the nodes of the second batch.
    View.Deleted.clear();
    auto self = std::make_unique<TExpelGroupSubscriberData>();
    self->FGroupDN = Text(Group);
    self->FUserID = Self;
    EXPECT_TRUE(Model.ExpelGroupSubscriber(Batch(std::move(self))));
    // The user's node is deleted before the group node above it; the comparison checks this order
    // as well as the names.
    EXPECT_EQ(View.Deleted, (std::vector<std::string>{"self in group", "group"}));
    EXPECT_EQ(Model.GetTOid(Group), nullptr);
    EXPECT_EQ(Model.GetMyGroups()->count(Group), 0u);
    // Each of the two batches opened one update bracket and closed it: Brackets is 2 and Open is
    // back at 0.
    EXPECT_EQ(View.Open, 0);
    EXPECT_EQ(View.Brackets, 2);
}

TEST_F(ModelTest, AMemberMadeInvisibleLeavesOnlyAGroupTheUserDoesNotOwn) {
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        // The first pass leaves bob's node in the list, which would spoil the count of the second.
        View.Deleted.clear();
        MakeGroup(owned);
        auto d = std::make_unique<TSetGroupSubscriberData>();
        d->FGroupID = Group;
        d->FUserID = Bob;
        d->FInvisible = true;
        EXPECT_TRUE(Model.SetGroupSubscriber(Batch(std::move(d))));
        // The flag is stored on both sides whoever owns the group. Only the tree differs: an owner
        // keeps seeing the member, anyone else loses the node.
        EXPECT_TRUE(Model.GetGroupMemberInvisible(Group, Bob));
        EXPECT_TRUE(Model.GetMemberTOid(Bob)->FGroupRightsList.at(Group)->Invisible);
        TGroupOID* g = nullptr;
        EXPECT_EQ(Model.GroupGetAccountTreeNode(Group, Bob, g) != nullptr, owned);
        EXPECT_EQ(View.Deleted.size(), owned ? 0u : 1u);
        EXPECT_EQ(Model.AmIGroupOwner(Group), owned);
        // Removes the group so that the next pass builds its links, rights and owner anew.
        Model.OidDelete(Group);
    }
}

TEST_F(ModelTest, GroupRenamesAndOwnerChangesOfTheBatch) {
    MakeGroup(true);
    auto name = std::make_unique<TSetGroupNameData>();
    name->FGroupDN = Text(Group);
    name->FGroupCN = u"Team";
    TAPSCommandBatch names = Batch(std::move(name));
    auto unknown = std::make_unique<TSetGroupNameData>(); // a group the model does not hold is skipped
    unknown->FGroupDN = Text(G(555));
    names.push_back(std::move(unknown));
    // The batch holds a known and an unknown group, and still returns true: skipping a group does
    // not count as an error and does not end the batch.
    EXPECT_TRUE(Model.SetGroupName(names));
    EXPECT_EQ(Model.GetOidCN(Group), u"Team");
    auto owner = std::make_unique<TSetGroupOwnerData>();
    owner->FGroupDN = Text(Group);
    owner->FUserID = Bob;
    // Passing the group to bob must change FGroupOwner and four flags: Owner goes off on both
    // sides of the user's link and on at both sides of bob's.
    EXPECT_TRUE(Model.SetGroupOwner(Batch(std::move(owner))));
    EXPECT_FALSE(Model.AmIGroupOwner(Group));
    const TBaseOid* g = Model.GetTOid(Group);
    EXPECT_FALSE(g->FGroupRightsList.at(Self)->Owner);
    EXPECT_TRUE(g->FGroupRightsList.at(Bob)->Owner);
    EXPECT_TRUE(Model.GetMemberTOid(Bob)->FGroupRightsList.at(Group)->Owner);
    EXPECT_FALSE(Model.GetSelfTOID()->FGroupRightsList.at(Group)->Owner);
}

TEST_F(ModelTest, OfflineRecipientsOfAStoredMessage) {
    MakeGroup(false);
    Model.AddMemberOID(Carol);
    ASSERT_TRUE(Model.AddMemberToGroup(Group, Carol, 1)); // invisible in the group
    // The states are set directly after the links exist, because the collector reads them from the
    // member records at the time of the call.
    Model.GetMemberTOid(Bob)->FState = csOffline;
    Model.GetMemberTOid(Carol)->FState = csOffline;
    TOidList recipients;
    // Only the id is filled in. The group yields bob, since carol is invisible there; bob's own
    // entry is then a duplicate, and 404 is unknown. Three recipients thus give one id.
    recipients.Add()->FOid = Group;
    recipients.Add()->FOid = Bob;    // already listed through the group
    recipients.Add()->FOid = G(404); // not held
    EXPECT_EQ(CollectOfflineOids(Model, recipients), std::vector<TGUID>{Bob});
}

// ---------------------------------------------------------------- on the presence server

namespace {

// Runs a real session against a local presence server and checks the requests that server logged.
// Server refers into Peer, so Peer has to be declared first.
struct PublishTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    TAPSSession* Session = nullptr;
    TOIDs Model;
    TGUID SelfOid;

    void SetUp() override {
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        Server.AddAccount({"bob", "builder", "Bob", {}, true});
        ASSERT_TRUE(Peer.Start());
        CreateAPSSession({}, {}, {}, {}, {});
        Session = GetAPSSession();
        APSAddress = Peer.Base();
        Session->SetURL(APSAddress + u"u/requestresponse");
        TAPSConnectAnswer answer;
        ASSERT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), 0);
        // The session id and address are process-wide, so they are set by hand here and emptied
        // again in TearDown.
        APSSessionID = answer.SessionID;
        SelfOid = answer.Oid;
        SetOIDs(&Model);
        // The model can connect only after the sign-in, because the user's id comes from its
        // answer.
        ASSERT_TRUE(Model.Connect(SelfOid));
        // Drops the sign-in's own requests, so that the counts in the tests cover only what each
        // test sends.
        Server.ClearRequests();
    }
    void TearDown() override {
        SetOIDs(nullptr);
        SetAPSSession(nullptr);
        APSAddress.clear();
        APSSessionID.clear();
    }
    // Returns copies in the order they were logged, so back() is the latest request of that name.
    std::vector<TvxPresenceServer::TLoggedRequest> Commands(const std::string& lName) const {
        std::vector<TvxPresenceServer::TLoggedRequest> r;
        for (const auto& q : Server.Requests())
            if (q.Command == lName) r.push_back(q);
        return r;
    }
    // Gives the first value of that name. The "<absent>" marker keeps a parameter that was not
    // sent apart from one sent empty, a difference the account test relies on.
    static std::string Value(const TvxPresenceServer::TLoggedRequest& q, const std::string& lName) {
        for (const auto& p : q.Params)
            if (p.first == lName) return p.second;
        return "<absent>";
    }
    // Needed for parameters that may be repeated, such as offlineoid, where Value would show only
    // the first.
    static size_t CountOf(const TvxPresenceServer::TLoggedRequest& q, const std::string& lName) {
        size_t n = 0;
        for (const auto& p : q.Params)
            n += p.first == lName;
        return n;
    }
};

} // namespace

TEST_F(PublishTest, AnEmptyOwnPictureIsSentAsTheCharacterZero) {
    // Starts from a non-empty picture so that the clearing can be seen.
    Model.GetSelfTOID()->FPicture = {9, 9, 9};
    Model.GetSelfTOID()->SetPicture({});
    EXPECT_TRUE(Model.GetSelfTOID()->FPicture.empty());
    const auto presence = Commands("setpresence");
    const auto account = Commands("setaccount");
    ASSERT_EQ(presence.size(), 1u);
    ASSERT_EQ(account.size(), 1u);
    // The character "0" is the single byte 48, and Base64 turns that one byte into "MA==".
    // SetAccountPicture refuses empty bytes, so a cleared picture needs some value to travel as.
    const TBytes zero{48};
    EXPECT_EQ(Trim(UTF8Decode(Value(presence[0], "picture"))), u"MA==");
    EXPECT_EQ(Value(account[0], "DisplayPicture"), Value(presence[0], "picture"));
    EXPECT_EQ(GetLQAccountData().GetDisplayPicture(), zero);
    // The state goes out with the last state kept; the record itself waits for the echo.
    Model.GetSelfTOID()->FState = csOnline;
    // Going from online to busy keeps online in FLastState.
    Model.GetSelfTOID()->SetState(csBusy);
    EXPECT_EQ(Model.GetSelfTOID()->FLastState, csOnline);
    // The picture change above already logged one setaccount, hence back().
    EXPECT_EQ(Value(Commands("setaccount").back(), "Status"), "busy");
    EXPECT_EQ(Server.PresenceState("alice"), "busy");
}

TEST_F(PublishTest, AccountAndMessageRequestsCarryWhatTheServerExpects) {
    TAccountData account;
    account.SetCN(u"Alice");
    // The fraction .75 is 18:00. It must not reach the request, which carries ten characters of
    // date.
    account.SetDOB(TDateTime(45000.75)); // with a time of day
    ASSERT_EQ(Session->SetAccount(account), 0);
    // A date of zero means no birthday, so DOB is left out rather than sent as day zero.
    account.SetDOB(TDateTime(0.0));
    account.SetCompany(u"Halvern");
    account.SetCity(u"Oslo");
    ASSERT_EQ(Session->SetAccount(account), 0);
    const auto sets = Commands("setaccount");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(Value(sets[0], "City"), ""); // always, even empty
    EXPECT_EQ(Value(sets[0], "Company"), "<absent>");
    EXPECT_EQ(Value(sets[0], "Department"), ""); // always
    EXPECT_EQ(Value(sets[1], "DOB"), "<absent>");
    EXPECT_EQ(Value(sets[1], "Company"), "Halvern");
    const std::string day = Value(sets[0], "DOB");
    EXPECT_EQ(day.size(), 10u) << day; // the day alone, as yyyy-mm-dd
    // Empty values are refused with -99 before a request is made, so a caller cannot clear these
    // fields by passing nothing.
    EXPECT_EQ(Session->SetAccountCN(u""), -99);
    EXPECT_EQ(Session->SetAccountStatus(u""), -99);
    EXPECT_EQ(Session->SetAccountPicture({}), -99);
    EXPECT_EQ(Commands("setaccount").size(), 2u); // nothing sent for the three

    // A chat line's nudge list: braced upper-case GUIDs joined by ",".
    TGUID a = G(0xabc), b = G(0xdef);
    const std::vector<TGUID> nudge{a, b};
    // Starts as true so that the check below proves the call resets it.
    bool exceeded = true;
    // A limit of 0 means no limit. The later call passes 100 with 200 characters, gets -4 and
    // sends nothing.
    Session->SetChatMessage(u"chat", nullptr, &nudge, exceeded, 0, u"hi", cmtMessage);
    EXPECT_FALSE(exceeded);
    const auto lines = Commands("setchatmessage");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Value(lines[0], "nudgelist"), UTF8Encode(UpperCase(GUIDToString(a)) + u"," + UpperCase(GUIDToString(b))));
    EXPECT_EQ(Value(lines[0], "nudgelist").front(), '{');
    EXPECT_EQ(Session->SetChatMessage(u"chat", nullptr, nullptr, exceeded, 100, String(200, u'x'), cmtMessage), -4);
    EXPECT_TRUE(exceeded);
    EXPECT_EQ(Commands("setchatmessage").size(), 1u);

    // A stored message to a group with two offline members, one of them invisible there: one offlineoid.
    const TGUID group = G(100), bob = G(2), carol = G(3);
    Model.AddGroupOID(group)->SetFCN(u"Team");
    Model.AddMemberOID(bob)->FState = csOffline;
    Model.AddMemberOID(carol)->FState = csOffline;
    Model.AddMemberToGroup(group, bob, 0);
    Model.AddMemberToGroup(group, carol, 1);
    TPopupMessageRequest message;
    TBaseOid* to = message.Recipients.Add();
    to->FOid = group;
    to->FCN = u"Team";
    to->FOidType = otGroup;
    // The session does not look up who is offline; the caller works it out from the model and puts
    // the list into the request.
    message.OfflineOids = CollectOfflineOids(Model, message.Recipients);
    message.Text = u"see you";
    message.RTEContent = {'{', '}'};
    ASSERT_EQ(Session->SetPopupMessage(message, 0, exceeded), 0);
    const auto stored = Commands("setmessage");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(CountOf(stored[0], "offlineoid"), 1u);
    // Parsed back into an id, so the check does not depend on letter case or braces.
    EXPECT_EQ(TextToGuidEx(UTF8Decode(Value(stored[0], "offlineoid"))), bob);
    EXPECT_EQ(Value(stored[0], "messagetype"), "9");
    EXPECT_EQ(Value(stored[0], "subject"), "<absent>");
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Server.ShapeFaults().empty()) << Server.ShapeFaults().front() << sets[0].Body;
}

// bob's session reads what alice sends: her chat's membership before its line, and her pop-up into his store.
TEST_F(PublishTest, ChatsAndStoredMessagesReachTheOtherUsersPoll) {
    TAPSSession bobSession;
    bobSession.SetURL(Session->GetURL());
    TAPSConnectAnswer bob;
    // Signing bob in could replace the process-wide session id, and alice's later requests have to
    // go out under hers.
    const String aliceSid = APSSessionID;
    ASSERT_EQ(bobSession.Connect(u"bob", u"builder", 1, csOnline, bob), 0);
    APSSessionID = aliceSid; // the process's session stays alice's
    // Fetches bob's waiting commands under his own session id and returns the raw bytes, so that a
    // failed check can print them.
    const auto poll = [&] {
        THTTPResponse r;
        GlobalHTTP().Get(APSAddress + u"u/getcommands?sid=" + bob.SessionID, 15, r);
        EXPECT_EQ(r.GetStatusCode(), 200);
        return r.GetContent();
    };
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("lq_publish_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TPopupList store(u"bob", UTF8Decode((dir / "bob_popups.xml").string()));
    std::vector<TCommandType> order;
    String line;
    size_t members = 0;
    // The session creates chat and pop-up records through these hooks. The casts in the dispatch
    // handler are valid only because the hooks return exactly these types.
    TAPSPollHooks hooks;
    hooks.NewChatInfo = [] { return std::make_unique<TChatInfo>(); };
    hooks.NewPopupInfo = [] { return std::make_unique<TPopupInfo>(); };
    bobSession.SetPollHooks(hooks);
    // Called once for each batch of one command type. Pop-ups are released from the batch into the
    // store, which then owns them; the other records stay with the batch.
    bobSession.FOnAPSSessonDispatchCommands = [&](TObject*, TCommandType lType, TAPSCommandBatch& lBatch) {
        order.push_back(lType);
        if (lType == ctSetOidsToChat) members = static_cast<TChatOidsData&>(*lBatch[0]).FOidsList.size();
        if (lType == ctSetChatMessage) line = static_cast<TChatInfo&>(*lBatch[0]).FText;
        if (lType == ctPopupMessage)
            for (auto& r : lBatch)
                store.Add(std::unique_ptr<TPopupInfo>(static_cast<TPopupInfo*>(r.release())));
    };
    // These answers are read and then forgotten by the clear below, so that order holds only what
    // alice causes.
    bobSession.DeserializeCommands(poll());
    bobSession.DeserializeCommands(poll());
    order.clear();

    TGUID chat;
    ASSERT_EQ(Session->AddChat(chat), 0);
    EXPECT_FALSE(chat.IsEmpty());
    TOidList invited;
    TBaseOid* b = invited.Add();
    b->FOid = bob.Oid;
    b->FCN = u"Bob";
    ASSERT_EQ(Session->SetOidsToChat(chat, invited, scAdd), 0);
    bool exceeded = false;
    // The braced text has 38 characters; substr(1, 36) takes off the braces, and the chat is
    // addressed by the bare lower-case id.
    ASSERT_EQ(Session->SetChatMessage(LowerCase(GUIDToString(chat).substr(1, 36)), nullptr, nullptr, exceeded, 0,
                                      u"hello bob", cmtMessage),
              0);
    TPopupMessageRequest message;
    TBaseOid* to = message.Recipients.Add();
    to->FOid = bob.Oid;
    to->FCN = u"Bob";
    message.Text = u"read me";
    message.Subject = u"Note";
    message.RTEContent = {'{', '}'};
    ASSERT_EQ(Session->SetPopupMessage(message, 5000000, exceeded), 0);
    const TBytes answer = poll();
    bobSession.DeserializeCommands(answer);
    // One poll brings all three, with the membership first, so the chat is known when its line
    // arrives.
    EXPECT_EQ(order, (std::vector<TCommandType>{ctSetOidsToChat, ctSetChatMessage, ctPopupMessage}));
    // Only bob was invited, but the membership also counts alice, who made the chat.
    EXPECT_EQ(members, 2u) << std::string(answer.begin(), answer.end());
    EXPECT_TRUE(Server.ShapeFaults().empty()) << Server.ShapeFaults().front();
    EXPECT_EQ(line, u"hello bob");
    ASSERT_EQ(store.Count(), 1);
    TPopupInfo* got = store.GetPopupByIndex(0);
    EXPECT_EQ(got->FText, u"read me");
    EXPECT_EQ(got->FSubject, u"Note");
    EXPECT_EQ(got->FSenderCN, u"Alice"); // added by the server
    EXPECT_EQ(got->FSender, SelfOid);
    EXPECT_EQ(store.UnreadCount(), 1);
    // Over the service's maximum: refused before sending.
    message.Text = String(6000, u'x');
    // 6000 characters against a limit of 5000 give -4, while the earlier short message passed
    // under 5000000.
    EXPECT_EQ(Session->SetPopupMessage(message, 5000, exceeded), -4);
    EXPECT_TRUE(exceeded);
    std::filesystem::remove_all(dir);
}
