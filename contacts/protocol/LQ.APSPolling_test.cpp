// Polling against the local presence server: two users sign in and alice's session reads what her polls
// bring, with the controller and the client logic played by the hooks below.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/vxCommon.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

std::string S(const String& s) {
    return UTF8Encode(s);
}
String U(const std::string& s) {
    return UTF8Decode(s);
}

// A chat line or pop-up as the client logic would read it: the sender and the text.
class TTestLine : public TAPSCommandRecord {
  public:
    String FText;

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override {
        ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
            if (lName == u"text") FText = p->GetContentAsString();
        });
    }
};

struct TDispatched {
    TCommandType Type;
    size_t Count;
};

struct PollingTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    TAPSSession* Session = nullptr;
    TGUID AliceOid;
    String BobSid;

    // What the hooks saw.
    bool Connected = false, Disconnecting = false;
    std::vector<std::string> OwnEchoes;                  // sender of each own echo applied at once
    std::vector<std::vector<std::string>> PresenceLists; // senders of each applied presence list
    std::vector<TDispatched> Dispatched;
    std::vector<std::unique_ptr<TAPSCommandRecord>> KeptPopups;
    int ShownAsConnected = 0, Updated = 0;
    std::vector<std::pair<bool, int32_t>> Disconnects;
    std::vector<int32_t> Versions;

    void SetUp() override {
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        Server.AddAccount({"bob", "builder", "Bob", {}, true});
        ASSERT_TRUE(Peer.Start());
        CreateAPSSession({}, MakeMethod(this, &PollingTest::OnDisconnect), MakeMethod(this, &PollingTest::OnUpdate),
                         MakeMethod(this, &PollingTest::OnShowAsConnected), {},
                         MakeMethod(this, &PollingTest::OnDispatch));
        Session = GetAPSSession();
        APSAddress = Peer.Base();
        Session->SetURL(APSAddress + u"u/requestresponse");
        TAPSConnectAnswer answer;
        ASSERT_EQ(Session->Connect(u"bob", u"builder", 1, csOnline, answer), 0);
        BobSid = answer.SessionID;
        ASSERT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), 0);
        APSSessionID = answer.SessionID;
        AliceOid = answer.Oid;
        TAPSPollHooks hooks;
        hooks.Connected = [this] { return Connected; };
        hooks.Disconnecting = [this] { return Disconnecting; };
        hooks.SelfOid = [this] { return AliceOid; };
        hooks.SetPresence = [this](const TvxXmlElement* n) {
            OwnEchoes.push_back(S(n->GetAttributeAsString(u"sender")));
        };
        hooks.ApplyPresenceXMLNodes = [this](const std::vector<const TvxXmlElement*>& lNodes) {
            std::vector<std::string> senders;
            for (const TvxXmlElement* n : lNodes)
                senders.push_back(S(n->GetAttributeAsString(u"sender")));
            PresenceLists.push_back(senders);
        };
        hooks.UpdateVersions = [this](int32_t lMin, int32_t lCurrent, int32_t lInterval) {
            Versions = {lMin, lCurrent, lInterval};
        };
        hooks.NewChatInfo = [] { return std::make_unique<TTestLine>(); };
        hooks.NewPopupInfo = [] { return std::make_unique<TTestLine>(); };
        Session->SetPollHooks(hooks);
    }
    void TearDown() override {
        SetAPSSession(nullptr);
        APSAddress.clear();
        APSSessionID.clear();
        while (GlobalHTTP().GetResponses().Read()) {
        }
    }

    void OnDisconnect(TObject*, bool lRetry, int32_t lSleep) { Disconnects.emplace_back(lRetry, lSleep); }
    void OnUpdate(TObject*) { ++Updated; }
    void OnShowAsConnected(TObject*) { ++ShownAsConnected; }
    void OnDispatch(TObject*, TCommandType lType, TAPSCommandBatch& lBatch) {
        Dispatched.push_back({lType, lBatch.size()});
        if (lType == ctPopupMessage) // the pop-up store keeps its records
            for (auto& r : lBatch)
                KeptPopups.push_back(std::move(r));
    }

    // One poll through the session's own request, its answer taken off the HTTP client's queue. Answers of
    // other requests (an earlier test's, finished after it drained the queue) are passed over.
    TBytes Poll(bool lSettings = false) {
        EXPECT_EQ(Session->GetCommands(lSettings), 0);
        const String own = u"sid=" + APSSessionID;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<THTTPResponse> r = GlobalHTTP().GetResponses().Read();
            if (!r) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (r->GetUrl().find(own) == String::npos) continue;
            EXPECT_EQ(r->GetStatusCode(), 200);
            return r->GetContent();
        }
        ADD_FAILURE() << "no poll answer";
        return {};
    }
    void PollAndRead(bool lSettings = false) { Session->DeserializeCommands(Poll(lSettings)); }
    std::vector<TCommandType> DispatchedTypes() const {
        std::vector<TCommandType> r;
        for (const auto& d : Dispatched)
            r.push_back(d.Type);
        return r;
    }
};

TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

} // namespace

TEST_F(PollingTest, TheOwnEchoIsAppliedAtOnceAndTheContactsPresenceAfterIt) {
    const std::string alice = Server.AccountOid("alice");
    const std::string bob = Server.AccountOid("bob");
    PollAndRead(); // the own echo alone
    EXPECT_EQ(OwnEchoes, std::vector<std::string>{alice});
    EXPECT_TRUE(PresenceLists.empty());
    EXPECT_NE(Session->GetWaitingForPresence(), 0u); // the five-second wait runs
    EXPECT_EQ(ShownAsConnected, 0);

    PollAndRead(); // the contacts, complete ("more" false)
    ASSERT_EQ(PresenceLists.size(), 1u);
    EXPECT_EQ(PresenceLists[0], std::vector<std::string>{bob});
    EXPECT_EQ(Session->GetWaitingForPresence(), 0u);
    EXPECT_EQ(ShownAsConnected, 1);
    Connected = true;

    // The own presence together with another command is an ordinary presence element.
    Server.QueueCommand("alice", TvxPresenceServer::CommandElement("subscribe", bob, {{"cn", "Bob"}, {"intro", "hi"}}));
    ASSERT_EQ(Session->SetPresence(u"Alice", u"", nullptr, csAway), 0);
    PollAndRead();
    EXPECT_EQ(OwnEchoes.size(), 1u);
    ASSERT_EQ(PresenceLists.size(), 2u);
    EXPECT_EQ(PresenceLists[1], std::vector<std::string>{alice});
    ASSERT_EQ(Dispatched.size(), 1u);
    EXPECT_EQ(Dispatched[0].Type, ctConfirmSubscribe);
    EXPECT_EQ(ShownAsConnected, 1); // already connected

    // Asked for settings: the service's versions and poll interval.
    PollAndRead(true);
    EXPECT_EQ(Updated, 1);
    ASSERT_EQ(Versions.size(), 3u);
    EXPECT_EQ(Versions[0], 1);
    EXPECT_EQ(Versions[2], Server.Service().PollingInterval * 1000);
}

TEST_F(PollingTest, MembershipGoesBeforeLinesAndPopupsOutliveTheirBatch) {
    PollAndRead();
    PollAndRead();
    Dispatched.clear();
    const std::string bob = Server.AccountOid("bob");
    const std::string chat = "6f1c2a3b-0000-4000-8000-00000000c4a7";
    // Document order: the line, a pop-up (messagetype 265, lowest byte 9), a notice, then the membership.
    Server.QueueCommand(
        "alice", TvxPresenceServer::CommandElement("setchatmessage", bob, {{"chatid", chat}, {"text", "hello"}}));
    Server.QueueCommand(
        "alice", TvxPresenceServer::CommandElement("setmessage", bob, {{"messagetype", "265"}, {"text", "note"}}));
    Server.QueueCommand("alice",
                        TvxPresenceServer::CommandElement("setmessage", bob, {{"messagetype", "5"}, {"text", "file"}}));
    Server.QueueCommand("alice", "<command name=\"setoidstochat\" sender=\"" + bob + "\"><param name=\"chatid\">" +
                                     chat + "</param><param name=\"action\">add</param><participant oid=\"" + bob +
                                     "\" cn=\"Bob\" group=\"0\"/></command>");
    Server.QueueCommand("alice", "<command name=\"subscribe\" sender=\"" + bob + "\"/>"); // no children: skipped
    PollAndRead();
    EXPECT_EQ(DispatchedTypes(),
              (std::vector<TCommandType>{ctSetOidsToChat, ctSetChatMessage, ctSetMessage, ctPopupMessage}));
    ASSERT_EQ(KeptPopups.size(), 1u);
    EXPECT_EQ(static_cast<TTestLine*>(KeptPopups[0].get())->FText, u"note");
    EXPECT_EQ(KeptPopups[0]->FSender, TextToGuidEx(U(bob)));
    // No presence in the answer: the wait is over, nothing shows as connected.
    EXPECT_EQ(Session->GetWaitingForPresence(), 0u);
}

TEST_F(PollingTest, ADisconnectCarriesItsRetryAndOnlyItPassesWhileDisconnecting) {
    PollAndRead();
    PollAndRead();
    // Not connected: nothing is raised.
    Session->DeserializeCommands(Bytes("<?xml version=\"1.0\"?><disconnect retry=\"30\"/>"));
    EXPECT_TRUE(Disconnects.empty());
    Connected = true;
    Server.EndSessions("alice", 30);
    PollAndRead();
    ASSERT_EQ(Disconnects.size(), 1u);
    EXPECT_EQ(Disconnects[0], std::make_pair(true, 30));
    // An unknown session gets a bare disconnect: no retry, five seconds.
    APSSessionID = u"unknown";
    PollAndRead();
    ASSERT_EQ(Disconnects.size(), 2u);
    EXPECT_EQ(Disconnects[1], std::make_pair(false, 5));
    Session->DeserializeCommands(Bytes("<disconnect retry=\"soon\"/>"));
    EXPECT_EQ(Disconnects.back(), std::make_pair(true, 5));

    // While disconnecting an answer of commands is ignored.
    Disconnecting = true;
    const std::string bob = Server.AccountOid("bob");
    Session->DeserializeCommands(Bytes("<commands more=\"false\" MinVersion=\"1\">" +
                                       TvxPresenceServer::CommandElement("subscribe", bob, {{"cn", "Bob"}}) +
                                       "</commands>"));
    EXPECT_TRUE(Dispatched.empty());
    EXPECT_EQ(Updated, 0);
    Session->DeserializeCommands(Bytes("<disconnect/>"));
    EXPECT_EQ(Disconnects.size(), 4u);
}

TEST_F(PollingTest, UnreadableAnswersAndRecordsAreLoggedNotFatal) {
    {
        vxtest::ExpectLoggedExceptions expected(u"DeserializeCommands");
        EXPECT_EQ(Session->DeserializeCommands(Bytes("this is not <xml")), 0);
    }
    // A member listed twice ends that record's reading; the members before it stay.
    const std::string bob = Server.AccountOid("bob");
    const std::string alice = Server.AccountOid("alice");
    TChatOidsData* seen = nullptr;
    size_t members = 0;
    Session->FOnAPSSessonDispatchCommands = [&](TObject*, TCommandType lType, TAPSCommandBatch& lBatch) {
        if (lType != ctSetOidsToChat) return;
        seen = dynamic_cast<TChatOidsData*>(lBatch[0].get());
        members = seen ? seen->FOidsList.size() : 0;
    };
    vxtest::ExpectLoggedExceptions expected(u"DeserializeAPSNode");
    Session->DeserializeCommands(Bytes("<commands more=\"true\"><command name=\"setoidstochat\" sender=\"" + bob +
                                       "\"><param name=\"action\">replace</param><participant oid=\"" + bob +
                                       "\"/><participant oid=\"" + alice + "\"/><participant oid=\"" + bob +
                                       "\"/></command></commands>"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(members, 2u);
}

// The maximum message size from the service's settings attributes; one that is missing or no number keeps
// the maximum in force.
TEST_F(PollingTest, TheServiceMaximumMessageSizeComesWithTheVersions) {
    TvxXmlDocumentEx accountsDoc, settingsDoc;
    TXMLAccountData accounts{&accountsDoc};
    TXMLLQSettingsData settings{&settingsDoc};
    for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&accounts), static_cast<TvxXMLFileEx*>(&settings)}) {
        f->SetSaveOnFree(false);
        f->SetCurrentIndex(u"alice");
    }
    SetLQSettingsFiles({&accounts, &settings, nullptr});
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    dao->SetMessageMaxSize(1000);
    const struct {
        const char* Root;
        int32_t Max;
        int Updates;
    } cases[] = {
        {"<commands more=\"false\" MaxMessageSize=\"lots\"/>", 1000, 0}, // no MinVersion: nothing read
        {"<commands more=\"false\" MinVersion=\"1\" MaxMessageSize=\"lots\"/>", 1000, 1},
        {"<commands more=\"false\" MinVersion=\"1\"/>", 1000, 2},
        {"<commands more=\"false\" MinVersion=\"1\" PollingInterval=\"x\" MaxMessageSize=\"2000\"/>", 2000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Root);
        Session->DeserializeCommands(Bytes(c.Root));
        EXPECT_EQ(dao->GetMessageMaxSize(), c.Max);
        EXPECT_EQ(Updated, c.Updates);
    }
    ASSERT_EQ(Versions.size(), 3u);
    EXPECT_EQ(Versions[2], 5000); // a poll interval that is no number: five seconds
    PollAndRead(true);            // the server's own: 5,000,000
    EXPECT_EQ(dao->GetMessageMaxSize(), Server.Service().MaxMessageSize);
    SetLQSettingsFiles({});
}
