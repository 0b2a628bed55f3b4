// The session on the conference client's pipe against a pipe server of this test playing the conference
// client, in a runtime folder of the test's own: the announcement, the contact list with the request's id,
// and the invitations it passes on to the presence server.
#include "contacts/logic/LQ.HXPipeSession.h"

#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.TestSession.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

using namespace lqtest;

// Received collects what the session sends, and Client keeps the pipe of the latest message. Ask
// writes to that pipe, so the session must have announced itself before a test can ask anything.
struct HXPipeSessionTest : SessionTest {
    vxtest::TempDir Runtime;
    vxtest::EnvScope Env;
    std::unique_ptr<TvxPipeServer> HX;
    std::unique_ptr<THXPipeSession> Pipe;
    struct TReceived {
        std::string Name, AsyncResult;
        std::vector<std::map<std::string, std::string>> Params; // attributes, and "#" the content
    };
    std::vector<TReceived> Received;
    uintptr_t Client = 0;

    void SetUp() override {
        SessionTest::SetUp();
        // Set before the server and the session exist, so that both look for the pipe in the
        // test's own folder.
        Env.Set("XDG_RUNTIME_DIR", Runtime.Path().c_str());
        HX.reset(TvxPipeServer::CreateUnowned());
        HX->SetPipeName(cHXPipeName);
        HX->SetServerID(cHXPipeServerID);
        HX->OnPipeMessage = [this](TObject*, uintptr_t lPipe, TStream& s) {
            Client = lPipe;
            TvxXmlDocument d;
            d.LoadFromStream(s);
            TReceived r;
            r.Name = S(d.GetRoot()->GetAttributeAsString(u"name"));
            // The default text keeps a missing attribute apart from one that is present but empty.
            r.AsyncResult = S(d.GetRoot()->AttributeAsStringDef(u"AsyncResult", u"<absent>"));
            for (const TvxXmlElement* p : *d.GetRoot()) {
                std::map<std::string, std::string> m;
                for (int32_t i = 0; i < p->GetAttributeCount(); ++i)
                    m[S(p->GetAttributeNames(i))] = S(p->GetAttributeValues(i));
                m["#"] = S(p->GetContentAsString());
                r.Params.push_back(m);
            }
            Received.push_back(r);
        };
        HX->SetActive(true);
        Pipe = std::make_unique<THXPipeSession>();
    }
    void TearDown() override {
        // The session goes first, while the server is still there to take its departure; both go
        // before the base fixture is torn down.
        Pipe.reset();
        HX.reset();
        SessionTest::TearDown();
    }
    // Waits until the announcement has arrived and then forgets it, so the tests that call this
    // count their messages from zero.
    void Connect() {
        HX->BroadcastAlive();
        ASSERT_TRUE(RunUntil([&] { return Received.size() == 1; }, 10000));
        ASSERT_EQ(Received[0].Name, "LQConnected");
        Received.clear();
    }
    // Returns once at least one more message has arrived. A command that has no answer, such as an
    // invitation, would run into the time limit here, so it is written to the pipe directly.
    void Ask(const std::string& lXml) {
        const size_t before = Received.size();
        ASSERT_TRUE(HX->Write(Client, lXml.data(), int32_t(lXml.size())));
        ProcessMessages();
        ASSERT_TRUE(RunUntil([&] { return Received.size() > before; }, 10000));
    }
};

TEST_F(HXPipeSessionTest, TheAliveBroadcastConnectsOnceAndTheEndAnnouncesTheDeparture) {
    HX->BroadcastAlive();
    ASSERT_TRUE(RunUntil([&] { return Received.size() == 1; }, 10000));
    EXPECT_EQ(Received[0].Name, "LQConnected");
    EXPECT_EQ(Received[0].AsyncResult, "<absent>");
    HX->BroadcastAlive();
    // A request after the second broadcast: its answer comes right after the one announcement.
    Ask("<command name=\"GetTobrelContacts\"/>");
    // One announcement plus one answer make 2; a second announcement would have raised the count
    // or taken the answer's place at index 1.
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[1].Name, "SetTobrelContacts");
    EXPECT_EQ(HX->GetClientCount(), 1);
    // Destroying the session while it is connected is what sends the departure, the third message.
    Pipe.reset();
    ASSERT_TRUE(RunUntil([&] { return Received.size() == 3; }, 10000));
    EXPECT_EQ(Received[2].Name, "LQDisconnected");
}

TEST_F(HXPipeSessionTest, TheContactListCarriesTheRequestsIdAndAContactWithoutPictureIsAnEmptyParam) {
    TvxXmlDocumentEx doc;
    TXMLFavoriteData favorites(&doc);
    favorites.SetSaveOnFree(false);
    favorites.SetCurrentIndex(u"alice");
    MyAccountLogic().SetFavoriteData(&favorites);
    TMemberOID* bob = AddContact("bob", csBusy);
    bob->FDisplayMessage = u"out";
    MyAccountLogic().AddFavoriteContact(bob->FOid);
    Connect();
    Ask("<command name=\"GetTobrelContacts\" AsyncResult=\"17\"/>");
    // Taken back before the first assertion on the answer: a failed ASSERT leaves the test at
    // once, and the account logic would keep a pointer to the local favorites.
    MyAccountLogic().SetFavoriteData(nullptr);
    ASSERT_EQ(Received.size(), 1u);
    const TReceived& r = Received[0];
    EXPECT_EQ(r.Name, "SetTobrelContacts");
    EXPECT_EQ(r.AsyncResult, "17");
    ASSERT_FALSE(r.Params.empty());
    const auto& first = r.Params[0];
    EXPECT_EQ(first.at("name"), "Contact");
    EXPECT_EQ(first.at("DisplayName"), "bob");
    EXPECT_EQ(first.at("Message"), "out");
    // The state travels as a number; csBusy is 1.
    EXPECT_EQ(first.at("State"), "1");
    EXPECT_EQ(TvxXmlReader::XmlDecodeGuid(UTF8Decode(first.at("DN"))), bob->FOid);
    // Bob has no picture, so his param carries attributes but no content.
    EXPECT_EQ(first.at("#"), "");
    // Then the groups, each followed by its contacts.
    ASSERT_GE(r.Params.size(), 2u);
    EXPECT_EQ(r.Params[1].at("name"), "ContactGroup");

    // Asked right after the request with id 17, this one shows that the old id is not carried
    // over.
    Ask("<command name=\"GetTobrelContacts\"/>");
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[1].AsyncResult, "<absent>");
}

// The child names match in any letter case; only a web address is passed on.
TEST_F(HXPipeSessionTest, AnInvitationGoesOutForAWebAddressOnly) {
    Connect();
    // Kept in the wire form, since the same texts serve as the contents of the request and as the
    // expected participants.
    const std::string bob = WireGuid(Oid("bob")), carol = WireGuid(Oid("carol"));
    // Pipe messages are taken in order: once the last is sent, the ones before it were handled.
    const auto invite = [&](const std::string& lURL, bool lAwait) {
        // The names are spelled "conferenceurl", "CONTACT" and "Contact" on purpose, to cover the
        // comparison without regard to case.
        const std::string xml = "<command name=\"InviteToConference\"><param name=\"conferenceurl\">" + lURL +
                                "</param><param name=\"CONTACT\">" + bob + "</param><param name=\"Contact\">" + carol +
                                "</param></command>";
        // Counted before the write, so a message that arrives quickly is still seen as new.
        const size_t before = Sent("setmessage").size();
        ASSERT_TRUE(HX->Write(Client, xml.data(), int32_t(xml.size())));
        if (lAwait) ASSERT_TRUE(RunUntil([&] { return Sent("setmessage").size() > before; }, 10000));
    };
    invite("https://127.0.0.1/join?dn=123", true);
    auto sent = Sent("setmessage");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Param(sent[0], "messagetype"), "10");
    EXPECT_EQ(Param(sent[0], "text"), "https://127.0.0.1/join?dn=123");
    // Participants are repeated parameters, so they are gathered in the order sent, which must be
    // the order of the request.
    std::vector<std::string> to;
    for (const auto& [k, v] : sent[0].Params)
        if (k == "participant") to.push_back(v);
    EXPECT_EQ(to, (std::vector<std::string>{bob, carol}));
    // None of these leads to a message, so there is nothing to wait for; the accepted invitation
    // that follows shows they were handled.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", ""})
        invite(url, false);
    invite("HTTP://127.0.0.1/join?dn=456", true);
    sent = Sent("setmessage");
    // One message from the first address, none from the three refused, one from the last: 2. The
    // text also shows that the address keeps its capitals.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Param(sent[1], "text"), "HTTP://127.0.0.1/join?dn=456");
}

} // namespace
