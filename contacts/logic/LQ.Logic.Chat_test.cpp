// The chat logic against recording chat views: member sets, lines and their alerts by the own state and the
// sender's priority, and the membership edits on the local presence server.
#include "contacts/logic/LQ.Logic.Chat.h"

#include <algorithm>
#include <fstream>

#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Sound.h"
#include "contacts/logic/LQ.TestSession.h"
#include "testing/TestSupport.h"

namespace {

using namespace lqtest;

// Stands in for a chat window: it keeps a real member map and counts the calls. Members points
// into Owned, which never shrinks, so a pointer taken from the map stays valid after the member is
// removed.
struct TChatWindow : IViewChat {
    TGuidMap<TChatData*> Members;
    std::vector<std::unique_ptr<TChatData>> Owned;
    bool Silenced = false, Visible = false, Allowed = true, EntryEnabled = false;
    int Shows = 0, Lines = 0;
    std::vector<TGUID> Removed, Added;
    // Hands out a copy, so the removals the logic makes later do not change the map it is
    // comparing with.
    void GetMembers(TGuidMap<TChatData*>& lMembers) override { lMembers = Members; }
    bool GetSilenceChat() override { return Silenced; }
    bool GetVisible() override { return Visible; }
    int32_t GetMessageCount() override { return Lines; }
    bool GetAllowedDisplayMessage() override { return Allowed; }
    void Show() override { ++Shows; }
    void ShowMessage(const TChatInfo*) override { ++Lines; }
    void DeleteOidFromChat(const TGUID& lOid) override {
        Removed.push_back(lOid);
        Members.erase(lOid);
    }
    void AddOidToChat(const TChatNodeData* lMember) override {
        Added.push_back(lMember->FOid);
        // Makes its own object from the OID, because lMember belongs to the batch record and goes
        // away with it.
        Owned.push_back(std::make_unique<TChatData>());
        Owned.back()->FOid = lMember->FOid;
        Members[lMember->FOid] = Owned.back().get();
    }
    void EnableChatEntry(bool v) override { EntryEnabled = v; }
    // Puts a starting member in place without touching Added, so Added holds just what the logic
    // did.
    void Member(const TGUID& lOid, TBaseOid* lObject = nullptr) {
        Owned.push_back(std::make_unique<TChatData>());
        Owned.back()->FOid = lOid;
        Owned.back()->FOidObj = lObject;
        Members[lOid] = Owned.back().get();
    }
};

// Records what the logic asks of the chat list. Edits joins removals ("-") and additions ("+") in
// one sequence, so a test can check their order as well; the chat's id is not part of an entry.
struct TChatList : IViewChats {
    std::map<std::string, std::unique_ptr<TChatWindow>> Windows;
    std::vector<std::pair<TGUID, std::vector<TGUID>>> Created;
    std::vector<bool> CreatedByUser;
    std::vector<std::string> Edits;
    std::vector<int32_t> Notices;
    // The answer given to a notice request. While it is true, the logic leaves the window closed.
    bool NoticeShown = true;
    static std::string Key(const TGUID& g) { return WireGuid(g); }
    void DeleteOidFromChat(const TGUID& c, const TGUID& o) override { Edits.push_back("-" + Key(o)); }
    void AddOidToChat(const TGUID& c, const TGUID& o) override { Edits.push_back("+" + Key(o)); }
    void GetChatView(const TGUID& c, IViewChat*& v) override {
        auto it = Windows.find(Key(c));
        v = it == Windows.end() ? nullptr : it->second.get();
    }
    void CreateChat(const TGUID& c, const std::vector<TGUID>& m, IViewChat*& v, bool lUser) override {
        Created.push_back({c, m});
        CreatedByUser.push_back(lUser);
        // The new window starts without members, so those it ends up with have come through
        // AddOidToChat. A window already held under the same id is replaced.
        auto& w = Windows[Key(c)];
        w = std::make_unique<TChatWindow>();
        v = w.get();
    }
    bool ShowChatNotificationUI(const TChatInfo*, TMemberOID*, int32_t d) override {
        // Noted whatever the answer is, so Notices counts the requests and not the notices shown.
        Notices.push_back(d);
        return NoticeShown;
    }
};

struct ChatLogicTest : SessionTest {
    TChatList Chats;
    TvxXmlDocumentEx XtraDoc;
    // Declared after XtraDoc, whose address it takes; members are destroyed in reverse order, so
    // the document outlives it.
    TXMLOidXtraData Xtra{&XtraDoc};
    std::vector<String> Played;
    TLQSoundPlayer PreviousPlayer;
    vxtest::TempDir Dir;
    TPresenceState PreviousState = csOnline;
    const TGUID ChatID = StringToGUID(u"{0A0B0C0D-0001-0002-0003-000000000001}");

    void SetUp() override {
        SessionTest::SetUp();
        Xtra.SetSaveOnFree(false);
        Xtra.SetCurrentIndex(u"alice");
        Xtra.SetOptions(&Settings);
        // The contact and chat logic are shared by all tests, while Xtra and Chats belong to this
        // fixture; TearDown therefore sets both pointers back to null.
        ContactLogic().FOidXtraData = &Xtra;
        LQChatLogic().FViewChats = &Chats;
        PreviousState = MyAccountLogic().GetSelfState();
        // Sounds are written down by path and not played; the earlier player is kept for TearDown.
        PreviousPlayer = SetLQSoundPlayer([this](const String& p) { Played.push_back(p); });
    }
    void TearDown() override {
        SetLQSoundPlayer(PreviousPlayer);
        LQChatLogic().FViewChats = nullptr;
        ContactLogic().FOidXtraData = nullptr;
        MyAccountLogic().SetSelfState(PreviousState);
        SessionTest::TearDown();
    }
    // Creates a small file in the test's folder, so the configured sound is a path that exists.
    String Wave(const char* lName) {
        const std::string p = Dir.File(lName);
        std::ofstream(p) << "RIFF";
        return UTF8Decode(p);
    }
    // The first call creates the window. Until a test calls this, the chat has none, which is how
    // the case without a window is set up.
    TChatWindow& Window() {
        auto& w = Chats.Windows[TChatList::Key(ChatID)];
        if (!w) w = std::make_unique<TChatWindow>();
        return *w;
    }
    // The members land in a map, so the logic meets them in key order, not in the order given
    // here. Expected lists are sorted with TGUIDLess for that reason.
    static std::unique_ptr<TChatOidsData> Set(const TGUID& lChat, const std::vector<TGUID>& lMembers) {
        auto d = std::make_unique<TChatOidsData>();
        d->FChatID = lChat;
        d->FAction = u"replace";
        for (const TGUID& g : lMembers) {
            auto n = std::make_unique<TChatNodeData>();
            n->FOid = g;
            d->FOidsList[g] = std::move(n);
        }
        return d;
    }
    std::unique_ptr<TChatInfo> Line(const TGUID& lFrom, TChatMessageType lType = cmtMessage) {
        auto c = std::make_unique<TChatInfo>();
        c->FChatID = ChatID;
        c->FSender = lFrom;
        c->FChatMessageType = lType;
        c->FText = u"hi";
        return c;
    }
    // Sends one line through the public batch entry. The result is true even for a line that was
    // dropped, so the tests look at the window as well.
    bool Show(std::unique_ptr<TChatInfo> lLine) {
        TAPSCommandBatch batch;
        batch.push_back(std::move(lLine));
        return LQChatLogic().ShowMessages(batch);
    }
};

TEST_F(ChatLogicTest, AMemberSetForAChatWithoutWindowCreatesItWithEveryMember) {
    TAPSCommandBatch batch;
    batch.push_back(Set(ChatID, {Oid("bob"), Oid("carol")}));
    LQChatLogic().SetChatDatas(batch);
    ASSERT_EQ(Chats.Created.size(), 1u);
    // A chat the server brings is not marked as started by the user.
    EXPECT_FALSE(Chats.CreatedByUser[0]);
    std::vector<TGUID> want = {Oid("bob"), Oid("carol")};
    std::sort(want.begin(), want.end(), TGUIDLess());
    EXPECT_EQ(Chats.Created[0].second, want);
    // The ids passed to CreateChat do not fill the window; this checks that each member was also
    // added to it.
    EXPECT_EQ(Window().Added, want);
    EXPECT_TRUE(Window().EntryEnabled);
}

TEST_F(ChatLogicTest, AMemberSetLackingTwoMembersAndAddingOneRemovesBothAndAddsOne) {
    TChatWindow& w = Window();
    for (const char* l : {"alice", "bob", "carol"})
        w.Member(Oid(l));
    TAPSCommandBatch batch;
    batch.push_back(Set(ChatID, {Oid("carol"), Oid("dave")}));
    LQChatLogic().SetChatDatas(batch);
    EXPECT_TRUE(Chats.Created.empty());
    std::vector<TGUID> gone = {Oid("alice"), Oid("bob")};
    std::sort(gone.begin(), gone.end(), TGUIDLess());
    EXPECT_EQ(w.Removed, gone); // the own OID like any other
    EXPECT_EQ(w.Added, std::vector<TGUID>{Oid("dave")});
    // All removals come before the addition, each group in key order.
    EXPECT_EQ(Chats.Edits, (std::vector<std::string>{"-" + WireGuid(gone[0]), "-" + WireGuid(gone[1]),
                                                     "+" + WireGuid(Oid("dave"))}));
    EXPECT_TRUE(w.EntryEnabled);
}

TEST_F(ChatLogicTest, ALineWithoutWindowIsDroppedAndATypingSignalAlertsNothing) {
    EXPECT_TRUE(Show(Line(Oid("bob"))));
    // Must be checked before the first call of Window(), which would create the window.
    EXPECT_TRUE(Chats.Windows.empty());

    GetActiveSettingsDao()->SetChatPlaySoundForState(stOnline, true);
    GetActiveSettingsDao()->SetChatShowChatForState(stOnline, true);
    GetActiveSettingsDao()->SetChatSoundForState(stOnline, Wave("chat.wav"));
    MyAccountLogic().SetSelfState(csOnline);
    // With the notice refused and the state set to open the window, only the line's type can hold
    // the window back, so zero shows is a real result.
    Chats.NoticeShown = false;
    TChatWindow& w = Window();
    w.Member(Oid("bob"));
    EXPECT_TRUE(Show(Line(Oid("bob"), cmtTyping)));
    EXPECT_EQ(w.Lines, 1);
    EXPECT_EQ(w.Shows, 0);
    EXPECT_TRUE(Played.empty());
    EXPECT_TRUE(Chats.Notices.empty());
    // The same sender and settings with an ordinary message: the window opens once and the state's
    // sound plays, so it was the typing type that kept both away.
    EXPECT_TRUE(Show(Line(Oid("bob"))));
    EXPECT_EQ(w.Shows, 1);
    EXPECT_EQ(Played, std::vector<String>{GetActiveSettingsDao()->GetChatSoundForState(stOnline)});
}

// The own state and the sender's priority decide the notice, the sound and the window.
TEST_F(ChatLogicTest, AlertsFollowTheOwnStateAndTheSendersPriority) {
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    // Only the away state is configured, so the 7 expected below can come from nowhere else.
    dao->SetChatShowChatForState(stAway, true);
    dao->SetChatPlaySoundForState(stAway, true);
    dao->SetChatSoundForState(stAway, Wave("away.wav"));
    dao->SetChatBalloonDisplayDurationForState(stAway, 7);
    AddContact("bob");
    // The first five fields set the scene: own state, sender's level, silenced, already visible,
    // and the answer to a notice request. The rest is expected: how often the window opens, how
    // many sounds play, and the durations requested.
    struct Case {
        TPresenceState Own;
        int32_t Level;
        bool Silenced, Visible, Notice;
        int Shows;
        size_t Sounds;
        std::vector<int32_t> Notices;
    };
    // In the offline row the state has no alert values: the duration becomes 0, which still
    // requests a notice, while sound and window stay off. That is why it expects {0} and not an
    // empty list, unlike the silenced row.
    const Case cases[] = {
        {csAway, 0, false, false, false, 1, 1, {7}}, // no notice shown: the window opens
        {csAway, 0, false, false, true, 0, 1, {7}},  // a notice shown instead
        {csAway, 0, true, false, false, 0, 0, {}},   // silenced
        {csAway, 0, false, true, false, 0, 1, {}},   // already visible
        {csOffline, 0, false, false, false, 0, 0, {0}},
        {csAway, -1, false, false, false, 0, 1, {7}}, // -1: the state's values, never the window
    };
    for (const Case& c : cases) {
        // Names the failing row; c refers into the array, so the difference of the addresses is
        // its index.
        SCOPED_TRACE(int(&c - cases));
        MyAccountLogic().SetSelfState(c.Own);
        // Selects bob's entry first, so that the level set next belongs to him.
        Xtra.SetOid(Oid("bob"));
        Xtra.SetAlertLevel(c.Level);
        // Window() then makes a fresh window, so the counts of one row do not run into the next.
        Chats.Windows.clear();
        Chats.Notices.clear();
        Chats.NoticeShown = c.Notice;
        Played.clear();
        TChatWindow& w = Window();
        w.Member(Oid("bob"));
        w.Silenced = c.Silenced;
        w.Visible = c.Visible;
        EXPECT_TRUE(Show(Line(Oid("bob"))));
        EXPECT_EQ(w.Shows, c.Shows);
        EXPECT_EQ(Played.size(), c.Sounds);
        EXPECT_EQ(Chats.Notices, c.Notices);
    }
}

TEST_F(ChatLogicTest, ALineToAGroupChatInWhichTheUserIsInvisibleAlertsNothing) {
    GetActiveSettingsDao()->SetChatShowChatForState(stOnline, true);
    MyAccountLogic().SetSelfState(csOnline);
    // Together with the online setting above, this would open the window for an ordinary chat, so
    // the closed window is due to the group.
    Chats.NoticeShown = false;
    const TGUID group = StringToGUID(u"{0A0B0C0D-0001-0002-0003-0000000000AA}");
    Oids.AddGroupOID(group);
    Oids.AddMemberToGroup(group, Oid("alice"), 1);
    TChatWindow& w = Window();
    w.Member(Oid("bob"));
    // The group is itself a member of the chat; the logic looks for such an entry and asks whether
    // the user is invisible in it.
    w.Member(group);
    EXPECT_TRUE(Show(Line(Oid("bob"))));
    // The line is still delivered to the window; just the alerts are missing.
    EXPECT_EQ(w.Lines, 1);
    EXPECT_EQ(w.Shows, 0);
    EXPECT_TRUE(Chats.Notices.empty());
}

TEST_F(ChatLogicTest, StartChatWhileNotConnectedDoesNothing) {
    // The missing logic object is the first condition on which StartChat gives up, so the test
    // makes sure of it.
    ASSERT_EQ(LQLogic(), nullptr);
    std::vector<TGUID> users = {Oid("bob")};
    EXPECT_FALSE(LQChatLogic().StartChat(users));
    // StartChat returns false even when it succeeds, so the empty records here are what proves
    // that nothing happened.
    EXPECT_TRUE(Chats.Created.empty());
    EXPECT_TRUE(Sent("addchat").empty());
}

TEST_F(ChatLogicTest, MembershipEditsAndLeavingAChat) {
    TGUID chat;
    ASSERT_EQ(Session->AddChat(chat), 0);
    // Drops the request that created the chat, leaving the log to the edits that follow.
    Server.ClearRequests();
    TChatData bob;
    bob.FOid = Oid("bob");
    LQChatLogic().AddOidsToChat(chat, {{bob.FOid, &bob}});
    LQChatLogic().DeleteOidsFromChat(chat, {{bob.FOid, &bob}});
    const auto sent = Sent("setoidstochat");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Param(sent[0], "action"), "add");
    EXPECT_EQ(Param(sent[1], "action"), "delete");

    int updates = 0;
    // Captures a local counter, so it is removed again below; the chat logic outlives this test.
    LQChatLogic().FOnUpdateChatControls = [&] { ++updates; };
    TChatWindow& w = Window();
    w.Member(Oid("alice"));
    w.Member(Oid("bob"));
    w.Lines = 3;
    EXPECT_EQ(LQChatLogic().GetChatMessageCount(ChatID), 3);
    // This chat exists on the server but has no window here, so its count is 0.
    EXPECT_EQ(LQChatLogic().GetChatMessageCount(chat), 0);
    LQChatLogic().DeleteChats({ChatID});
    LQChatLogic().FOnUpdateChatControls = nullptr;
    // Alice is the user; leaving removes her alone, and bob stays in the window.
    EXPECT_EQ(w.Removed, std::vector<TGUID>{Oid("alice")});
    EXPECT_EQ(Chats.Edits, std::vector<std::string>{"-" + WireGuid(Oid("alice"))});
    EXPECT_EQ(updates, 1);
    // Still the two edits from above: leaving a chat has sent no request.
    EXPECT_TRUE(Sent("setoidstochat").size() == 2u);
}

} // namespace
