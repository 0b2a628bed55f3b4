// The contact-list program's pipe against clients in other processes (socat on the pipe's socket): the
// status answers, the open-meeting list and the meeting buttons every client is told about.
#include "contacts/logic/LQ.PipeServer.h"

#include <gtest/gtest.h>

#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.PipeTestClient.h"
#include "testing/TestSupport.h"

namespace {

// Each test talks to a live server through socat processes, so requests take the same socket path
// as those of other programs. SetUp builds the server on hooks that read this fixture's fields; a
// test changes a field in the middle of a conversation and the next request sees it. Connect hands
// out clients that already hold one message, and the counts given to WaitFor go on from there.
// Requests without an answer are followed either by polling the server's list or by sending a
// later request whose effect can be seen.
struct PipeServerTest : ::testing::Test {
    vxtest::TempDir Dir;
    bool AllowConferenceAdd = true, AllowContacts = false;
    std::vector<uint8_t> Dialogs;
    String CN;
    std::unique_ptr<TLQPipeServer> Server;
    void SetUp() override {
        VX_REQUIRE_PROGRAM("socat");
        TLQPipeHooks hooks;
        // The hooks look the fields up at call time, so assigning CN or a flag later needs no new
        // server.
        hooks.SignedInCN = [this] { return CN; };
        hooks.DialogRequest = [this](uint8_t lType) { Dialogs.push_back(lType); };
        hooks.AllowConferenceAdd = [this] { return AllowConferenceAdd; };
        hooks.AllowContacts = [this] { return AllowContacts; };
        Server = std::make_unique<TLQPipeServer>(nullptr, hooks);
        ASSERT_TRUE(Server->GetActive());
    }
    // The server goes before the fields its hooks point into.
    void TearDown() override { Server.reset(); }
    // A connected client past its greeting and the buttons broadcast of its own arrival.
    std::unique_ptr<lqtest::SocatPipeClient> Connect(const std::string& lName) {
        // The name picks the output file, which Start truncates, so clients living at the same
        // time need different names.
        auto c = std::make_unique<lqtest::SocatPipeClient>(Dir.File(lName + ".out"));
        // Start returns once the greeting byte is there; the one message awaited after it is the
        // buttons broadcast.
        if (!c->Start() || !c->WaitFor(1)) return nullptr;
        return c;
    }
};

TEST_F(PipeServerTest, StatusRequestsAreAnsweredToTheAskingClientOnly) {
    auto asking = Connect("asking");
    ASSERT_TRUE(asking);
    auto other = Connect("other");
    ASSERT_TRUE(other);
    asking->Send(lqtest::Command("GetLQStatus"));
    ASSERT_TRUE(asking->WaitFor(3)); // its own arrival's buttons, the other's, the answer
    // Received builds a new list on each call, so the message is copied out; a reference into that
    // list would dangle.
    const lqtest::TPipeMessage status = asking->Received().back();
    EXPECT_EQ(status.Name, "GetLQStatus");
    const std::vector<std::string> names{"LoggedIn", "DisplayName", "Excel",     "Word",  "Outlook",  "PowerPoint",
                                         "Access",   "Project",     "FrontPage", "Visio", "Publisher"};
    ASSERT_EQ(status.Params.size(), names.size());
    // Index 1 is DisplayName, empty while signed out; the other ten values are "0".
    for (size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(status.Params[k].first, names[k]);
        EXPECT_EQ(status.Params[k].second, k == 1 ? "" : "0") << names[k];
    }
    asking->Send(lqtest::Command("GetLoggedIn"));
    ASSERT_TRUE(asking->WaitFor(4));
    EXPECT_EQ(asking->Received().back().Name, "GetLoggedIn");
    EXPECT_EQ(asking->Received().back().Param("DisplayName"), "");

    // Changing CN sends nothing by itself, so message 5 is the answer to the next request. The
    // ampersand also shows that the name is escaped on the way out.
    CN = u"Ada & Co";
    asking->Send(lqtest::Command("GetLQStatus"));
    ASSERT_TRUE(asking->WaitFor(5));
    EXPECT_EQ(asking->Received().back().Param("LoggedIn"), "1");
    EXPECT_EQ(asking->Received().back().Param("DisplayName"), "Ada & Co");
    // The mail program's lists: there is no such store here, so they come empty, with the request's id.
    asking->Send("<command name=\"GetOutlookContacts\" AsyncResult=\"17\"/>");
    ASSERT_TRUE(asking->WaitFor(6));
    EXPECT_EQ(asking->Received().back().Name, "SetOutlookContacts");
    EXPECT_EQ(asking->Received().back().Params.size(), 1u);
    EXPECT_EQ(other->Received().size(), 1u); // only its own arrival
}

// A pipe client's request for the service's contacts is answered while the account's contacts are allowed
// (and the user signed in), and ignored otherwise.
TEST_F(PipeServerTest, TheContactsRequestIsAnsweredOnlyWhileContactsAreAllowed) {
    auto client = Connect("contacts");
    ASSERT_TRUE(client);
    client->Send("<command name=\"GetTobrelContacts\" AsyncResult=\"5\"/>");
    // A missing answer can't be waited for, so a second request follows the first: if message 2 is
    // already GetLoggedIn, the contacts request before it was passed over.
    client->Send(lqtest::Command("GetLoggedIn"));
    ASSERT_TRUE(client->WaitFor(2));
    EXPECT_EQ(client->Received().back().Name, "GetLoggedIn") << "nothing came for the contacts";
    AllowContacts = true;
    client->Send("<command name=\"GetTobrelContacts\" AsyncResult=\"5\"/>");
    ASSERT_TRUE(client->WaitFor(3));
    EXPECT_EQ(client->Received().back().Name, "SetTobrelContacts");
}

TEST_F(PipeServerTest, TheOpenMeetingListKeepsOneEntryPerMeetingWithItsLatestWindow) {
    auto hx = Connect("hx");
    ASSERT_TRUE(hx);
    // Command pastes values into the XML as they are, so the ampersand is written escaped here and
    // looked up below as "m 1&2".
    hx->Send(lqtest::Command("ConferenceOpen", {{"DN", "m 1&amp;2"}, {"MainWindowHandle", "11"}}));
    // Old senders put the values on the root.
    hx->Send("<command name=\"ConferenceOpen\" DN=\"m3\" MainWindowHandle=\"33\"/>");
    // Printed when a wait fails, to show which meetings did arrive.
    const auto listed = [&] {
        std::string out;
        for (const auto& [dn, handle] : Server->GetRunningConferences())
            out += UTF8Encode(dn) + "=" + std::to_string(handle) + " ";
        return out;
    };
    ASSERT_TRUE(RunUntil([&] { return Server->GetRunningConferences().size() == 2; }, 20000)) << listed();
    EXPECT_EQ(Server->GetRunningConferences().at(u"m 1&2"), 11);
    EXPECT_EQ(Server->GetRunningConferences().at(u"m3"), 33);
    // Opening the same meeting again replaces window 11 with 22 and the list stays at two entries.
    hx->Send(lqtest::Command("ConferenceOpen", {{"DN", "m 1&amp;2"}, {"MainWindowHandle", "22"}}));
    ASSERT_TRUE(RunUntil([&] { return Server->GetRunningConferences().at(u"m 1&2") == 22; }, 20000));
    EXPECT_EQ(Server->GetRunningConferences().size(), 2u);
    hx->Send(lqtest::Command("ConferenceOpen", {{"DN", "m3"}, {"MainWindowHandle", "44"}}));
    hx->Send(lqtest::Command("ConferenceClose", {{"DN", "not-listed"}}));
    // This close comes last on purpose: the list shrinks to one entry after the two messages
    // before it were handled, so the 44 can be checked without another wait.
    hx->Send(lqtest::Command("ConferenceClose", {{"DN", "m 1&amp;2"}}));
    ASSERT_TRUE(RunUntil([&] { return Server->GetRunningConferences().size() == 1; }, 20000)) << listed();
    EXPECT_EQ(Server->GetRunningConferences().at(u"m3"), 44);
    // Not a window of any display: the lookup drops the entry.
    EXPECT_EQ(Server->GetRunningConferenceHandle(u"m3"), -1);
    EXPECT_EQ(Server->GetRunningConferences().count(u"m3"), 0u);
    EXPECT_EQ(Server->GetRunningConferenceHandle(u"never"), -1);
    // Malformed messages and unknown names change nothing.
    hx->Send("<command name=\"ConferenceOpen\"><param name=\"DN\">x</para");
    hx->Send(lqtest::Command("Whatever", {{"DN", "y"}}));
    // Serves as the end mark: once dialog 3 has been asked for, the broken message and the unknown
    // command have gone through, and the empty list below means something.
    hx->Send(lqtest::Command("ShowSettings"));
    ASSERT_TRUE(RunUntil([&] { return Dialogs.size() == 1; }, 20000));
    EXPECT_EQ(Dialogs, std::vector<uint8_t>{3});
    EXPECT_TRUE(Server->GetRunningConferences().empty());
}

TEST_F(PipeServerTest, EveryClientHearsTheMeetingButtonsWhenOneArrives) {
    AllowConferenceAdd = false;
    auto first = Connect("first");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Received()[0].Name, "ShowTobrelButtons");
    EXPECT_EQ(first->Received()[0].Param("ShowButtons"), "0");
    auto second = Connect("second");
    ASSERT_TRUE(second);
    // The first client's second message is caused by the second client's arrival.
    ASSERT_TRUE(first->WaitFor(2));
    for (const auto* c : {first.get(), second.get()}) {
        EXPECT_EQ(c->Received().back().Name, "ShowTobrelButtons");
        EXPECT_EQ(c->Received().back().Param("ShowButtons"), "0");
    }
    AllowConferenceAdd = true;
    // Passing true sends 3 directly. For the second client this is message 2, after the one of its
    // own arrival.
    Server->NotifyOfficeButtons(true);
    ASSERT_TRUE(second->WaitFor(2));
    EXPECT_EQ(second->Received().back().Param("ShowButtons"), "3");
}

TEST(PipeOfTheController, AMeetingRequestWhileSignedOutDoesNothing) {
    VX_REQUIRE_PROGRAM("socat");
    vxtest::TempDir dir;
    // This test takes the controller's own hooks in place of the fixture's; nobody signs in, so
    // both dialog requests must leave the counters at zero.
    TLQLogic logic;
    logic.InitObjects();
    int raised = 0, settings = 0;
    logic.FMakeLQTopMost = [&] { ++raised; };
    logic.FShowSettingsDialog = [&] { ++settings; };
    ASSERT_TRUE(logic.GetPipeServer());
    lqtest::SocatPipeClient client(dir.File("client.out"));
    ASSERT_TRUE(client.Start());
    client.Send(lqtest::Command("EnterMyMeeting"));
    client.Send(lqtest::Command("ShowSettings"));
    client.Send(lqtest::Command("GetLoggedIn"));
    ASSERT_TRUE(client.WaitFor(2)); // the buttons, then the answer after both requests
    EXPECT_EQ(client.Received().back().Name, "GetLoggedIn");
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(settings, 0);
}

} // namespace
