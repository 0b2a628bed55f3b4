/*
 * Drives the client session over loopback sockets against a test presence server and checks both
 * ends: the codes and values that the session gives back, and the requests that the server
 * recorded. Tests on the fixture get a fresh global session already pointed at the server; a test
 * that needs a signed-in sender calls SignIn first, which puts the session id where later commands
 * find it. Server faults are queued before the call they are meant for. Downloads and polls sent
 * to the request threads end in a queue or on the main thread, so those tests pump messages with
 * RunUntil until the result is there. Much of the state is global to the process, such as address,
 * session id, hooks and HTTP client, so what a test changes has to be put back.
 */
#include "contacts/protocol/LQ.APSSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/Shared.DataFolder.h"
#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "net/vxSocketTCP.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Registry.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/ProxyPeers.h"
#include "testing/RegistryHiveScope.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

using TFault = TvxPresenceServer::TFault;
using TFaultKind = TvxPresenceServer::TFaultKind;

// UTF-8 text for comparison with what the server recorded and for readable failure messages; U
// goes the other way.
std::string S(const String& s) {
    return UTF8Encode(s);
}
String U(const std::string& s) {
    return UTF8Decode(s);
}

// A presence server with alice and bob on TLS and plain ports, the client trusting its CA, and a fresh
// global session pointed at it.
struct PresenceTest : ::testing::Test {
    // Must stay above Server, which is a reference into it: members are initialised in the order
    // of their declaration.
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    // Borrowed from the global. CreateAPSSession frees the session this points to, so a test that
    // calls it again has to fetch the pointer anew.
    TAPSSession* Session = nullptr;
    String Base; // "https://127.0.0.1:<port>/aps/"

    // A failed ASSERT leaves SetUp at once, and the test framework then skips the test body, so no
    // test runs with Session still null. TearDown runs even then.
    void SetUp() override {
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        Server.AddAccount({"bob", "builder", "Bob", {}, true});
        ASSERT_TRUE(Peer.Start());
        CreateAPSSession({}, {}, {}, {}, {});
        Session = GetAPSSession();
        Base = Peer.Base();
        // Two addresses are kept: the base, from which the tests build their poll URLs, and the
        // command URL inside the session. Discovery would set them; setting them by hand keeps the
        // server's request log empty, so a test can count from zero.
        APSAddress = Base;
        Session->SetURL(Base + u"u/requestresponse");
    }
    // These globals outlive the fixture object. An error code, session id or retry interval left
    // standing would be read by the next test in the same process.
    void TearDown() override {
        SetAPSSession(nullptr);
        SetAPSControllerHooks({});
        APSAddress.clear();
        APSSessionID.clear();
        APSErrorCode = 0;
        APSTextMessage.clear();
        APSRetryInterval = 0;
        // Drops what a test's asynchronous requests left in the process's queue.
        while (GlobalHTTP().GetResponses().Read()) {
        }
        // Runs what request threads have posted to the main thread, now that the session is gone,
        // so that it does not surface in the middle of the next test.
        ProcessMessages();
    }
    // Connects and, on result 0, stores the new session id in the global from which later commands
    // take their sender. After a refusal the former id stays in force. Whoever signs in last is
    // therefore the account that the session speaks for. The version 1234 is the value that the
    // connect test looks for in the request.
    int32_t SignIn(const String& lLogin, const String& lPassword, TAPSConnectAnswer& lAnswer,
                   TPresenceState lState = csOnline) {
        const int32_t r = Session->Connect(lLogin, lPassword, 1234, lState, lAnswer);
        if (r == 0) APSSessionID = lAnswer.SessionID;
        return r;
    }
    // Filters the server's log by command name and keeps its order, so back() is the newest such
    // request. The result is a copy and does not grow with later traffic.
    std::vector<TvxPresenceServer::TLoggedRequest> Commands(const std::string& lName) const {
        std::vector<TvxPresenceServer::TLoggedRequest> r;
        for (const auto& q : Server.Requests())
            if (q.Command == lName) r.push_back(q);
        return r;
    }
};

// Keeps order and duplicates, so comparing the result with a list checks at once which parameters
// were sent, which were left out and in what order.
std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& lPairs) {
    std::vector<std::string> r;
    for (const auto& p : lPairs)
        r.push_back(p.first);
    return r;
}

// Gives the first match. The marker for a missing name keeps a parameter that was not sent apart
// from one that was sent empty.
std::string Value(const std::vector<std::pair<std::string, std::string>>& lPairs, const std::string& lName) {
    for (const auto& p : lPairs)
        if (p.first == lName) return p.second;
    return "<absent>";
}

} // namespace

// ---------------------------------------------------------------- transport

struct SendCase {
    const char* Name;
    // Each fault is used up by one request: with a single 500 queued, the second attempt already
    // gets the normal answer.
    std::vector<TFault> Faults;
    bool Retry;
    int32_t Result;
    // How many requests reach the server, a repeat included.
    size_t Requests;
};

// The table fixes when a request is repeated. A 500 or a dropped connection is tried once more,
// and a second failure gives -1. An answer with status 200 is final, even when it is of no use:
// its error code becomes the result (12), and an empty body gives -99, each after one request.
TEST_F(PresenceTest, SendResultsFollowTheServersAnswers) {
    const SendCase cases[] = {
        {"500 then 200", {{"connect", TFaultKind::Status, 500}}, true, 0, 2},
        {"500 twice", {{"connect", TFaultKind::Status, 500}, {"connect", TFaultKind::Status, 500}}, true, -1, 2},
        {"500 with retry off", {{"connect", TFaultKind::Status, 500}}, false, -1, 1},
        {"errorCode 12", {{"connect", TFaultKind::ErrorCode, 12}}, true, 12, 1},
        {"200 with no content", {{"connect", TFaultKind::Empty, 0}}, true, -99, 1},
        {"dropped connection, then 200", {{"connect", TFaultKind::Drop, 0}}, true, 0, 2},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The log adds up over the cases, so without this the count of the second case would
        // include the requests of the first.
        Server.ClearRequests();
        for (const TFault& f : c.Faults)
            Server.AddFault(f);
        // The retry switch stays on the session, so it is set for each case; the third one turns
        // it off and the next would inherit that.
        Session->SetRetry(c.Retry);
        TAPSConnectAnswer answer;
        EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), c.Result);
        EXPECT_EQ(Server.Requests().size(), c.Requests);
        EXPECT_EQ(answer.SessionID.empty(), c.Result != 0);
    }
}

TEST_F(PresenceTest, AnAnswerThatIsNotXmlIsUnreadable) {
    Server.AddFault({"connect", TFaultKind::NotXml, 0});
    vxtest::ExpectLoggedExceptions expected(u"Receive");
    TAPSConnectAnswer answer;
    // A body that cannot be parsed has a code of its own, -2, apart from the -99 of an empty body
    // and the -1 of no usable answer.
    EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), -2);
    EXPECT_FALSE(Session->GetErrorText().empty());
    EXPECT_EQ(Server.Requests().size(), 1u); // no retry after a 200
}

TEST_F(PresenceTest, AnAnswerLaterThanTheTimeOutCountsAsNone) {
    Session->SetTimeout(1);
    // With the retry on, a second request could go out, meet no fault and succeed, and the -1
    // would not be seen.
    Session->SetRetry(false);
    // A stall counts once it has lasted the time-out; the transfer layer averages over a few seconds.
    Server.AddFault({"connect", TFaultKind::Delay, 8000});
    TAPSConnectAnswer answer;
    EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), -1);
    EXPECT_EQ(Session->GetResponse().GetStatusCode(), 0);
}

// The limit is checked before anything is sent: the text alone has 200 characters, more than the
// 100 allowed, so the result is -4 and the server logs nothing. The built request survives the
// refusal and can be sent again under a larger limit. Calls elsewhere that pass 0 send without a
// limit.
TEST_F(PresenceTest, ARequestOverTheSizeLimitSendsNothing) {
    Session->Init(u"setchatmessage");
    Session->Add(u"text", String(200, u'x'));
    EXPECT_EQ(Session->Send(Session->GetURL(), 100), -4);
    EXPECT_TRUE(Server.Requests().empty());
    // the same request within its limit goes out
    EXPECT_EQ(Session->Send(Session->GetURL(), 100000), 2); // not signed in
    EXPECT_EQ(Server.Requests().size(), 1u);
}

// The command name given to Init decides the HTTP method. Without one there is no command document
// to carry, so the URL alone is fetched with GET; with one, the document is posted, even when it
// has no parameters.
TEST_F(PresenceTest, AnUnnamedRequestIsAGetAndANamedOneAPost) {
    Session->Init(u"");
    Session->Send(Base + u"u/getcommands?sid=none", 0);
    Session->Init(u"disconnect");
    Session->Send(Session->GetURL(), 0);
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[1].Method, "POST");
    EXPECT_EQ(requests[1].ContentType, "application/x-www-form-urlencoded");
    EXPECT_TRUE(requests[1].Params.empty());
}

// ---------------------------------------------------------------- discovery

TEST_F(PresenceTest, DiscoveryForcesHttpsAndAddsTheApsPath) {
    const std::string tls = "127.0.0.1:" + std::to_string(Server.TLSPort());
    const std::string plain = "127.0.0.1:" + std::to_string(Server.PlainPort());
    // The second hook names the host and port at which the access point is asked. That is the
    // plain port, while the address it hands out lies on the TLS port.
    SetAPSControllerHooks({{}, [plain] { return U(plain); }, {}, {}, {}});
    const struct {
        std::string Address;
        std::string Expected;
    } cases[] = {
        {"http://" + tls, "https://" + tls + "/aps/"},
        {tls, "https://" + tls + "/aps/"},
        {"http://" + tls + "/tenant/aps/", "https://" + tls + "/tenant/aps/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        Server.SetAccessPoint(c.Address, "welcome", 2500);
        EXPECT_EQ(S(GetAPS()), c.Expected);
        EXPECT_EQ(S(Session->GetURL()), c.Expected + "u/requestresponse");
        EXPECT_EQ(APSTextMessage, u"welcome");
        EXPECT_EQ(APSRetryInterval, 2500);
    }
    // the address found is the one a sign-in then uses
    Server.SetAccessPoint("http://" + tls);
    GetAPS();
    TAPSConnectAnswer answer;
    EXPECT_EQ(SignIn(u"bob", u"builder", answer), 0);
    const auto queries = Server.Requests();
    // The log starts with the discovery queries and the sign-in comes last, so front() is the very
    // first query.
    EXPECT_EQ(queries.front().Path, "/queryaccesspoint.aspx");
    EXPECT_EQ(queries.front().Method, "GET");
}

// Four ways for discovery to end without an address. The access point's own error code (17) and
// text are passed on; an answer without content gives -1; a cancel ends the wait; and the time
// bound ends it with -1 and a text of its own. GetAPS returns an empty string in each.
TEST_F(PresenceTest, DiscoveryEndsOnTheAccessPointsErrorOrACancel) {
    const std::string plain = "127.0.0.1:" + std::to_string(Server.PlainPort());
    SetAPSControllerHooks({{}, [plain] { return U(plain); }, {}, {}, {}});
    Server.SetAccessPoint("", "Service closed", 60000, 17);
    EXPECT_EQ(GetAPS(), u"");
    EXPECT_EQ(APSErrorCode, 17);
    EXPECT_EQ(APSTextMessage, u"Service closed");
    // an answer without content
    APSErrorCode = 0;
    Server.AddFault({"queryaccesspoint", TFaultKind::Empty, 0});
    EXPECT_EQ(GetAPS(), u"");
    EXPECT_EQ(APSErrorCode, -1);
    // nobody answers: the controller's cancel ends the wait
    APSErrorCode = 0;
    Server.AddFault({"queryaccesspoint", TFaultKind::Delay, 3000});
    // The third hook is asked whether to give up, and the fourth runs once in each pass of the
    // wait. After three passes the third hook says yes, so a count of exactly 3 shows that the
    // cancel is heeded before a fourth pass starts.
    int passes = 0;
    SetAPSControllerHooks({{},
                           [plain] { return U(plain); },
                           [&] { return passes >= 3; },
                           [&] {
                               ++passes;
                               ProcessMessages();
                           },
                           {}});
    EXPECT_EQ(GetAPS(), u"");
    EXPECT_EQ(passes, 3);
    // nobody answers and nobody cancels: the wait's own bound ends it, and says so
    APSErrorCode = 0;
    // The bound of 1000 lies far below the fault's delay of 20000. Ending within 15 seconds
    // therefore shows that the bound ended the wait and not the late answer.
    SetAPSDiscoveryTimeout(1000);
    Server.AddFault({"queryaccesspoint", TFaultKind::Delay, 20000});
    SetAPSControllerHooks({{}, [plain] { return U(plain); }, {}, {}, {}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetAPS(), u"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(APSErrorCode, -1);
    EXPECT_EQ(APSTextMessage, u"The access point did not answer.");
    // The bound outlives this test, so it is raised again for later ones. The checks above are
    // EXPECTs, which do not leave the test, so this line is reached even when one fails.
    SetAPSDiscoveryTimeout(30000);
}

TEST_F(PresenceTest, TheOverrideFileNamesTheServerWithoutTraffic) {
    const String file = GetDataFolder() + cAPSOverrideFileName;
    // Deletes the file on leaving the test by whatever way. A file left behind would redirect the
    // discovery of each later test that calls GetAPS.
    struct TRemove {
        String File;
        ~TRemove() { DeleteFile(File); }
    } const remove{file};
    {
        // The inner block closes the stream, so the text is on disk before GetAPS reads the file.
        std::ofstream out(S(file));
        out << "[Server]\nname=" << S(Base) << "\n";
    }
    // Were the override ignored, the query would go to port 1 and could not bring back Base.
    SetAPSControllerHooks({{}, [] { return String(u"127.0.0.1:1"); }, {}, {}, {}});
    EXPECT_EQ(GetAPS(), Base);
    EXPECT_EQ(Session->GetURL(), Base + u"u/requestresponse");
    EXPECT_TRUE(Server.Requests().empty());
    // an empty name falls through to the query
    {
        std::ofstream out(S(file));
        out << "[Server]\nname=\n";
    }
    const std::string plain = "127.0.0.1:" + std::to_string(Server.PlainPort());
    SetAPSControllerHooks({{}, [plain] { return U(plain); }, {}, {}, {}});
    EXPECT_FALSE(GetAPS().empty()) << APSErrorCode << " " << S(GetAPSSession()->GetURL());
    EXPECT_EQ(Server.Requests().size(), 1u);
}

// ---------------------------------------------------------------- sign-in

TEST_F(PresenceTest, ConnectSignsInWithTheAllZeroSenderAndReadsTheAnswer) {
    TAPSConnectAnswer answer;
    EXPECT_EQ(SignIn(u"alice", u"wonder", answer, csBusy), 0);
    const auto connects = Commands("connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(Value(connects[0].RootAttributes, "sender"), "00000000-0000-0000-0000-000000000000");
    // Comparing the whole list of names also shows that no receiver attribute goes out when there
    // is no receiver.
    EXPECT_EQ(Names(connects[0].RootAttributes), (std::vector<std::string>{"name", "sender"}));
    EXPECT_EQ(Names(connects[0].Params),
              (std::vector<std::string>{"username", "password", "CurrentVersion", "lqid", "state"}));
    EXPECT_EQ(Value(connects[0].Params, "CurrentVersion"), "1234");
    EXPECT_EQ(Value(connects[0].Params, "lqid"), "LQ");
    EXPECT_EQ(Value(connects[0].Params, "state"), "busy");
    // The two sides write the id differently: GUIDToString adds braces and may use capitals, while
    // the server keeps it bare and in lower case.
    EXPECT_EQ(S(LowerCase(GUIDToString(answer.Oid))), "{" + Server.AccountOid("alice") + "}");
    EXPECT_EQ(S(answer.SessionID), Server.SessionOf("alice"));
    EXPECT_EQ(answer.MaxMessageSize, 5000000);
    EXPECT_EQ(answer.PollingInterval, 5);
    EXPECT_EQ(answer.HostName, u"127.0.0.1");
    EXPECT_EQ(Session->GetUserID(), u"alice");
    EXPECT_EQ(Server.PresenceState("alice"), "busy");
    // csDefault sends no state
    TAPSConnectAnswer again;
    EXPECT_EQ(SignIn(u"bob", u"builder", again, csDefault), 0);
    EXPECT_EQ(Value(Commands("connect").back().Params, "state"), "<absent>");
}

// Some refusals come from the client before any traffic: an empty login gives 1 and a missing
// address -1. The rest come from the server inside a normal 200 answer, and their code is passed
// on unchanged. None of them leaves a user id in the session.
TEST_F(PresenceTest, ConnectRefusalsKeepTheirCodeAndRetryInterval) {
    TAPSConnectAnswer answer;
    // an empty login: 1, nothing sent; no address: -1
    EXPECT_EQ(Session->Connect(u"", u"x", 1, csOnline, answer), 1);
    Session->SetURL(u"");
    EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), -1);
    EXPECT_TRUE(Server.Requests().empty());
    Session->SetURL(Base + u"u/requestresponse");

    struct {
        const char* Login;
        const char* Password;
        int Error, Retry;
        int32_t Result, RetryInterval;
    } const cases[] = {
        {"alice", "wrong", 0, -1, 4, 0},           {"nobody", "x", 0, -1, 1, 0},
        {"alice", "wonder", 3, -1, 3, 0},          {"alice", "wonder", 7, -1, 7, 0},
        {"alice", "wonder", 10001, 30, 10001, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Result);
        // An error of 0 forces nothing, so the server judges the login itself: 4 for the wrong
        // password, 1 for the unknown name. Any other error is returned as it is, and a retry of
        // -1 leaves "Retry" out of the answer.
        Server.SetConnectError("alice", c.Error, c.Retry);
        // A marker that no answer carries. Four cases must leave it at 99; the last one brings an
        // interval of 30 and must replace it.
        APSRetryInterval = 99;
        EXPECT_EQ(Session->Connect(U(c.Login), U(c.Password), 1, csOnline, answer), c.Result);
        EXPECT_EQ(answer.RetryInterval, c.RetryInterval);
        // An answer without "Retry" keeps the interval in force.
        EXPECT_EQ(APSRetryInterval, c.RetryInterval > 0 ? c.RetryInterval : 99);
        EXPECT_EQ(Session->GetLastResponse().GetStatusCode(), 200);
        EXPECT_TRUE(Session->GetUserID().empty());
    }
}

// The server checks what the service would: a group is changed by its owner only, a chat by its members, a
// contact request is answered only when it was made, and a line's sender name is the server's.
TEST_F(PresenceTest, TheServerRefusesWhatTheAccountMayNotDo) {
    Server.AddAccount({"carol", "c", "Carol", {}, true});
    TAPSConnectAnswer bob, alice;
    ASSERT_EQ(Session->Connect(u"bob", u"builder", 1234, csOnline, bob), 0); // his session takes his commands
    // Alice signs in second and through SignIn, so the commands below go out under her id. Bob's
    // session stays open on the server, where his queue can be looked at without polling.
    ASSERT_EQ(SignIn(u"alice", u"wonder", alice), 0);
    const TGUID aliceOid = TextToGuid(U(Server.AccountOid("alice")));
    const TGUID bobOid = TextToGuid(U(Server.AccountOid("bob")));
    const TGUID group = TextToGuid(U(Server.AddGroup("bob", "team", {"bob", "alice"})));
    // 7 is the server's refusal for want of rights. Alice is only a member of the group, so
    // renaming it, giving it away, expelling its owner and deleting it all fail; removing herself
    // is allowed.
    EXPECT_EQ(Session->SetGroupName(group, u"mine"), 7);
    EXPECT_EQ(Session->SetGroupOwner(group, aliceOid), 7);
    EXPECT_EQ(Session->ExpelGroupSubscriber(group, bobOid), 7);
    EXPECT_EQ(Session->DeleteGroup(group), 7);
    EXPECT_EQ(Session->ExpelGroupSubscriber(group, aliceOid), 0) << "leaving is the member's own";

    bool exceeded = false;
    const String theirs = U(Server.AddChat({"bob", "carol"}));
    EXPECT_EQ(Session->SetChatMessage(theirs, nullptr, nullptr, exceeded, 0, u"hi", cmtMessage), 7);
    TOidList joining;
    joining.Add()->FOid = aliceOid;
    EXPECT_EQ(Session->SetOidsToChat(TextToGuid(theirs), joining, scAdd), 7);

    // A member's line, with a sender name of the request's own: Bob's poll gets the server's name for her.
    const String ours = U(Server.AddChat({"bob", "alice"}));
    // Built by hand, because SetChatMessage has no argument for a sender name and so could not
    // send a made-up one.
    Session->SetSender(APSSessionID);
    Session->SetReceiver(u"");
    Session->Init(u"setchatmessage");
    Session->Add(u"param", u"chatid", ours);
    Session->Add(u"param", u"text", u"hello");
    Session->Add(u"param", u"sendercn", u"Mallory");
    EXPECT_EQ(Session->Send(Session->GetURL(), 0), 0);
    std::string line;
    // When no such element was queued, the text stays empty and the first check below fails, so an
    // absent message cannot pass for a correct one.
    for (const std::string& element : Server.Queued("bob"))
        if (element.find("setchatmessage") != std::string::npos) line = element;
    EXPECT_NE(line.find(">Alice<"), std::string::npos) << line;
    EXPECT_EQ(line.find("Mallory"), std::string::npos) << line;

    // Carol never asked: there is no request of hers to accept.
    EXPECT_EQ(Session->ConfirmSubscription(U(Server.AccountOid("carol")), true, u"Carol", false), 7);
    // Accepting uses the request up: the same call gives 7 before the request exists, 0 once it
    // does, and 7 again after it was accepted.
    Server.AddContactRequest("carol", "alice");
    EXPECT_EQ(Session->ConfirmSubscription(U(Server.AccountOid("carol")), true, u"Carol", false), 0);
    EXPECT_EQ(Session->ConfirmSubscription(U(Server.AccountOid("carol")), true, u"Carol", false), 7) << "once";
}

// The server reads requests with a parser of its own: a body that is not well-formed XML (here an unescaped
// ampersand and an entity of a document type) is no command, however leniently another reader might take it.
TEST_F(PresenceTest, TheServerReadsRequestsWithAParserOfItsOwnAndRefusesWhatIsNotXml) {
    TAPSConnectAnswer alice;
    ASSERT_EQ(SignIn(u"alice", u"wonder", alice), 0);
    const std::string sid = S(APSSessionID);
    const struct {
        const char* Body;
        bool Command;
    } cBodies[] = {
        {"<command name=\"getaccount\" sender=\"SID\"><param name=\"dn\">a & b</param></command>", false},
        {"<command name=\"getaccount\" sender=\"SID\"><param name=\"dn\">&ext;</param></command>", false},
        {"<command name=\"getaccount\" sender=\"SID\"><param name=\"dn\">a &amp; b</param></command>", true},
    };
    for (const auto& c : cBodies) {
        SCOPED_TRACE(c.Body);
        // The server's fault list grows over the cases, so each case compares the count before and
        // after its own request and does not ask whether the list is empty.
        const auto refusals = [&] {
            int n = 0;
            for (const std::string& f : Server.ShapeFaults())
                n += f.find("not a command document") != std::string::npos;
            return n;
        };
        const int before = refusals();
        std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + c.Body;
        // Puts the live session id in place of the first "SID"; the XML declaration in front does
        // not contain these letters. With a valid sender, the only thing wrong with a refused body
        // is its form.
        body.replace(body.find("SID"), 3, sid);
        THTTPResponse response;
        // Posted past the session object, whose own writer would not produce these malformed
        // bodies.
        GlobalHTTP().Post(Base + u"u/requestresponse", 15, response, u"application/x-www-form-urlencoded",
                          TBytes(body.begin(), body.end()));
        ASSERT_EQ(response.GetStatusCode(), 200);
        const std::string answer(response.GetContent().begin(), response.GetContent().end());
        EXPECT_EQ(refusals() > before, !c.Command);
        // A refused body is still answered with HTTP status 200; the refusal is the error code 9
        // inside the document. The two checks must agree: either the fault list grew and code 9
        // came back, or neither happened.
        EXPECT_EQ(answer.find("errorCode=\"9\"") == std::string::npos, c.Command) << answer;
    }
}

// The refusal is made by the client before it connects, as the empty request log shows. The switch
// that allows plain HTTP is global, so it is turned off again at the end.
TEST_F(PresenceTest, ConnectOverPlainHttpIsRefused) {
    Session->SetURL(U("http://127.0.0.1:" + std::to_string(Server.PlainPort()) + "/aps/u/requestresponse"));
    TAPSConnectAnswer answer;
    EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), -1);
    EXPECT_TRUE(Server.Requests().empty());
    SetAPSAllowPlainHttp(true);
    EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), 0);
    SetAPSAllowPlainHttp(false);
}

TEST_F(PresenceTest, AnUntrustedServerIsNotAnswered) {
    // Takes away the trust in the test CA that the fixture set up. The TLS handshake then fails
    // before any HTTP request is written, so the server has nothing to log.
    SetAPSCAFile(u"");
    TAPSConnectAnswer answer;
    EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), -1);
    EXPECT_EQ(Session->GetResponse().GetErrorCode(), 12045);
    EXPECT_TRUE(Server.Requests().empty());
}

// ---------------------------------------------------------------- presence and polling

TEST_F(PresenceTest, SetPresenceLeavesOutWhatTheContactModelAlreadyHolds) {
    // What is sent is the difference from the record that the hook returns, "Alice" and "old". The
    // first call repeats the name and changes the message, so it sends message, state and picture.
    // The second changes the name and repeats the message, so only "cn" goes out: a null picture
    // and csDefault add nothing, and the status kept in the session stays csAway.
    TAPSConnectAnswer answer;
    ASSERT_EQ(SignIn(u"alice", u"wonder", answer), 0);
    Session->SetHooks({[](String& lCN, String& lMessage) {
                           lCN = u"Alice";
                           lMessage = u"old";
                           return true;
                       },
                       {},
                       {},
                       {}});
    const TBytes picture = {1, 2, 3};
    EXPECT_EQ(Session->SetPresence(u"Alice", u"at lunch", &picture, csAway), 0);
    EXPECT_EQ(Session->GetStatus(), csAway);
    EXPECT_EQ(Session->SetPresence(u"Alice B.", u"old", nullptr, csDefault), 0);
    EXPECT_EQ(Session->GetStatus(), csAway);
    const auto sets = Commands("setpresence");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(Names(sets[0].Params), (std::vector<std::string>{"displaymessage", "state", "picture"}));
    EXPECT_EQ(Value(sets[0].Params, "state"), "away");
    EXPECT_EQ(Names(sets[1].Params), (std::vector<std::string>{"cn"}));
    EXPECT_EQ(Value(sets[1].RootAttributes, "sender"), S(APSSessionID));
    EXPECT_EQ(Server.PresenceState("alice"), "away");
    EXPECT_EQ(Server.PresenceCN("alice"), "Alice B.");
}

TEST_F(PresenceTest, PollingGivesTheOwnEchoThenTheContactsThenTheirChanges) {
    TAPSConnectAnswer bob;
    ASSERT_EQ(SignIn(u"bob", u"builder", bob), 0);
    const String bobSid = APSSessionID;
    TAPSConnectAnswer alice;
    ASSERT_EQ(SignIn(u"alice", u"wonder", alice), 0);
    // Reads a poll answer directly and waits for it, unlike GetCommands, whose answer lands in the
    // queue. Passing the session id lets the test poll for both accounts, whichever of them signed
    // in last.
    auto poll = [&](const String& lSid) {
        THTTPResponse r;
        GlobalHTTP().Get(APSAddress + u"u/getcommands?sid=" + lSid, 15, r);
        EXPECT_EQ(r.GetStatusCode(), 200);
        return std::string(r.GetContent().begin(), r.GetContent().end());
    };
    const std::string echo = poll(APSSessionID);
    EXPECT_NE(echo.find("sender=\"" + Server.AccountOid("alice") + "\""), std::string::npos);
    EXPECT_EQ(echo.find(Server.AccountOid("bob")), std::string::npos);
    const std::string contacts = poll(APSSessionID);
    EXPECT_NE(contacts.find("sender=\"" + Server.AccountOid("bob") + "\""), std::string::npos);
    EXPECT_NE(contacts.find("more=\"false\""), std::string::npos);
    // bob sees alice's change
    poll(bobSid);
    poll(bobSid);
    EXPECT_EQ(Session->SetPresence(u"Alice", u"", nullptr, csBusy), 0);
    // The two polls just before took bob's own echo and his contact list, so this third answer is
    // the one that brings alice's change.
    const std::string change = poll(bobSid);
    EXPECT_NE(change.find("<param name=\"state\">busy</param>"), std::string::npos);
    // asked for settings, the answer carries the service's values
    const std::string withSettings = poll(bobSid + u"&settings");
    EXPECT_NE(withSettings.find("MinVersion=\"1\""), std::string::npos) << withSettings;
    EXPECT_NE(withSettings.find("MaxMessageSize=\"5000000\""), std::string::npos);
    // a session the server ended answers "disconnect"
    Server.EndSessions("bob", 30);
    // Ending bob's sessions leaves alice's alone, so the Disconnect that follows still goes out
    // under a live session and turns her offline.
    EXPECT_NE(poll(bobSid).find("<disconnect retry=\"30\"/>"), std::string::npos);
    EXPECT_EQ(Session->Disconnect(), 0);
    EXPECT_EQ(Server.PresenceState("alice"), "offline");
}

// A test can supply the server's side of a command. The handler runs while Send waits for its
// answer, so "seen" is filled by the time Send returns. It also queues a command for alice, which
// she receives not in this answer but through polling.
TEST_F(PresenceTest, CommandsAddedToTheServerAnswerAndQueue) {
    std::vector<std::string> seen;
    Server.SetCommandHandler(
        "getmessagetemplates", [&](TvxPresenceServer& lServer, const TvxPresenceServer::TCommandContext& lContext) {
            seen.push_back(lContext.Login + ":" + lContext.Param("kind"));
            lServer.QueueCommand("alice", TvxPresenceServer::CommandElement("subscribe", lContext.Oid, {{"cn", "Al"}}));
            return TvxPresenceServer::AnswerDocument({{"count", "3"}});
        });
    TAPSConnectAnswer answer;
    ASSERT_EQ(SignIn(u"alice", u"wonder", answer), 0);
    Session->SetSender(APSSessionID);
    Session->Init(u"getmessagetemplates");
    Session->Add(u"kind", u"popup");
    EXPECT_EQ(Session->Send(Session->GetURL(), 0), 0);
    EXPECT_EQ(Session->AsInteger(u"count"), 3);
    EXPECT_EQ(seen, std::vector<std::string>{"alice:popup"});
    std::string polled;
    for (int i = 0; i < 2; ++i) { // the echo, then the contacts and what was queued
        THTTPResponse r;
        GlobalHTTP().Get(APSAddress + u"u/getcommands?sid=" + APSSessionID, 15, r);
        // Overwritten in each pass, so the check below looks at the second answer only.
        polled = std::string(r.GetContent().begin(), r.GetContent().end());
    }
    EXPECT_NE(polled.find("<command name=\"subscribe\" sender=\"" + Server.AccountOid("alice") + "\">"),
              std::string::npos)
        << polled;
}

// ---------------------------------------------------------------- attachments

struct LoadedSettings {
    // The documents come first because the data objects below hold their addresses: they are built
    // before them and destroyed after them.
    TvxXmlDocumentEx AccountsDoc, SettingsDoc;
    TXMLAccountData Accounts{&AccountsDoc};
    TXMLLQSettingsData Settings{&SettingsDoc};
    // Puts in-memory settings in place of the stored ones, with "alice" as the current entry of
    // both files. Saving on free is turned off so that a test leaves nothing on disk. The third,
    // null pointer is the place of the common settings, which the proxy test fills in.
    LoadedSettings() {
        for (TvxXMLFileEx* f : {static_cast<TvxXMLFileEx*>(&Accounts), static_cast<TvxXMLFileEx*>(&Settings)}) {
            f->SetSaveOnFree(false);
            f->SetCurrentIndex(u"alice");
        }
        SetLQSettingsFiles({&Accounts, &Settings, nullptr});
    }
    // Clears the global pointers while the objects are still alive, since a destructor's body runs
    // before the members are destroyed.
    ~LoadedSettings() { SetLQSettingsFiles({}); }
};

// A fixture whose test ends at once stops the server before its listening threads may have run; the stop
// must still end them (it used to wait for ever when a thread had not yet begun to listen).
TEST(PresenceServerPeer, AServerStoppedRightAfterItsStartEnds) {
    // Whether a thread has begun to listen is a matter of timing, so a single round would prove
    // little; fifty give the race a chance to show.
    for (int i = 0; i < 50; ++i) {
        vxtest::PresencePeer peer;
        ASSERT_TRUE(peer.Start());
    }
}

namespace {

// A raw connection to the server's plain port that writes what it is given and reads what comes back.
struct TRawClient {
    int Fd = -1;
    explicit TRawClient(int lPort) {
        Fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(lPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A constructor cannot use ASSERT, which returns from its function, so the failure is only
        // recorded and the test goes on.
        if (connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "no connection";
    }
    // Closes the descriptor, so the object must not be copied: a second close could hit an
    // unrelated descriptor that has reused the number. The test keeps its clients behind
    // unique_ptr.
    ~TRawClient() { close(Fd); }
    // The server cuts connections while the test is still writing to them. Without MSG_NOSIGNAL
    // such a write would raise SIGPIPE and end the whole test program; with it, send just fails.
    bool Send(const std::string& lText) { return send(Fd, lText.data(), lText.size(), MSG_NOSIGNAL) > 0; }
    // Everything until the server closes, or "" when it keeps the connection open for lMs.
    std::string ReadToClose(int lMs) {
        std::string got;
        char buffer[4096];
        // A fixed end for the whole read: each poll waits only for the time that is left, so an
        // answer that trickles in cannot stretch the limit.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{Fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return "";
            const ssize_t n = recv(Fd, buffer, sizeof buffer, 0);
            // Covers an orderly close as well as a reset. "closed" stands for an end without any
            // data, so that the caller can tell it from "", the result when time ran out. Text
            // that had arrived before the time ran out is dropped.
            if (n <= 0) return got.empty() ? "closed" : got;
            got.append(buffer, size_t(n));
        }
    }
};

} // namespace

// No client holds the server: a body that trickles in is cut at the request's deadline while others are
// served, a body over the limit is refused unread, and TLS takes only forward-secret AEAD suites.
TEST(PresenceServerPeer, SlowAndHugeBodiesAndOldSuitesAreRefused) {
    vxtest::PresencePeer peer;
    peer.Server.SetRequestDeadline(1500);
    ASSERT_TRUE(peer.Start());
    const int port = peer.Server.PlainPort();
    // The head promises 1000 bytes. At one byte every 200 ms the body would take 200 seconds, far
    // longer than the deadline set above, so only the deadline can end these requests.
    const std::string head = "POST /aps/u/requestresponse HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n";
    // More trickling clients than the server has workers, each a byte every 200 ms.
    std::vector<std::unique_ptr<TRawClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<TRawClient>(port));
        slow.back()->Send(head);
    }
    std::atomic<bool> stop{false};
    // The thread uses "slow" and "stop" by reference, so it has to be joined before they go. No
    // ASSERT may stand between here and the join: leaving the function with the thread still
    // joinable would end the program.
    std::thread trickle([&] {
        while (!stop) {
            for (auto& c : slow)
                c->Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    TRawClient plain(port);
    plain.Send("GET /aps/u/requestresponse HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string answer = plain.ReadToClose(20000);
    // A search that may match only at position 0 is a starts-with test. Any status will do here;
    // what counts is that a worker became free to answer at all.
    EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << answer;
    for (auto& c : slow)
        EXPECT_NE(c->ReadToClose(20000), "") << "a trickling client is cut off";
    // Set only after the slow clients were seen to be cut off: had the trickling stopped earlier,
    // they would no longer be slow clients but silent ones.
    stop = true;
    trickle.join();

    TRawClient huge(port);
    // Only the head is sent, so a 413 must come from the announced length of 200000000 alone,
    // without waiting for the body.
    huge.Send("POST /aps/u/requestresponse HTTP/1.1\r\nHost: x\r\nContent-Length: 200000000\r\n\r\n");
    EXPECT_EQ(huge.ReadToClose(20000).rfind("HTTP/1.1 413", 0), 0u);

    const std::string tls = "127.0.0.1:" + std::to_string(peer.Server.TLSPort());
    // Key exchange alone is not enough: ECDHE-RSA-AES128-SHA is forward-secret but uses CBC, and
    // AES256-GCM-SHA384 is an AEAD suite without forward secrecy. Each lacks one of the two
    // properties, and both are refused.
    const struct {
        std::vector<std::string> Args;
        bool Accepted;
    } cases[] = {
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, true},
        {{"-tls1_3"}, true},
        {{"-tls1_2", "-cipher", "AES128-SHA"}, false},        // static RSA, CBC
        {{"-tls1_2", "-cipher", "AES256-GCM-SHA384"}, false}, // static RSA
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, false},
        {{"-tls1_1"}, false},
    };
    // The exit status of s_client stands for the handshake, so 0 is expected just where the server
    // should accept the offer.
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"openssl", "s_client", "-connect",
                                         tls,       "-CAfile",  vxtest::TestPki().File("ca.crt")};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        std::string out;
        EXPECT_EQ(vxtest::RunCommand(argv, &out, 20000) == 0, c.Accepted) << c.Args.back() << "\n" << out;
    }
}

TEST(APSHostName, TheAccountsHostThenTheCustomAddressOutsideTheCloud) {
    // The hook reads this through a reference, so changing it later in the test switches the
    // environment without setting the hooks again.
    bool cloud = false;
    SetAPSControllerHooks({[&] { return cloud ? ceTobrelCloud : ceLocalInstall; }, {}, {}, {}, {}});
    // Without loaded settings there is neither an account host nor a custom address, so even a
    // local installation falls back to the default cloud host.
    EXPECT_EQ(HostNameStr(), cDefaultCloudHost);
    {
        LoadedSettings settings;
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        dao->SetCustomHostAddress(u"meet.example.internal");
        EXPECT_EQ(HostNameStr(), u"meet.example.internal");
        cloud = true;
        EXPECT_EQ(HostNameStr(), cDefaultCloudHost);
        ASSERT_TRUE(dao->HasActiveAccount());
        // The account's own host name outranks both other sources. Up to here it was not set, so
        // the environment decided: the custom address for a local installation, the default host
        // for the cloud.
        dao->SetHostName(u"tenant.example.com");
        EXPECT_EQ(HostNameStr(), u"tenant.example.com");
        // the account setting decides about traffic logging
        dao->SetXMLLogging(false);
        EXPECT_FALSE(IsXMLLoggingEnabled());
        dao->SetXMLLogging(true);
        EXPECT_TRUE(IsXMLLoggingEnabled());
    }
    SetAPSControllerHooks({});
}

TEST_F(PresenceTest, UploadRefusalsSendNothing) {
    TAPSConnectAnswer answer;
    ASSERT_EQ(SignIn(u"alice", u"wonder", answer), 0);
    std::vector<std::pair<String, String>> errors;
    Session->FOnAPSSessionError = [&](TObject*, const String& lHeader, const String& lContent, const String&) {
        errors.emplace_back(lHeader, lContent);
    };
    vxtest::TempDir dir;
    const std::string empty = dir.File("empty.txt");
    std::ofstream(empty).close();
    String upload, url;
    Session->SetFile(upload);
    EXPECT_EQ(upload, Base + u"u/");
    bool failed = false;
    Session->UploadFile(upload, U(empty), url, failed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, u"File is empty.");
    EXPECT_EQ(errors[0].second, U(empty));

    const std::string big = dir.File("big.bin");
    {
        std::ofstream out(big, std::ios::binary);
        // 6000000 bytes exceed both limits below, so one file serves both cases.
        out << std::string(6000000, 'b');
    }
    LoadedSettings settings;
    const struct {
        int32_t Limit;
        const char16_t* Text;
    } limits[] = {{5000000, u"Sending file size is limited to 5 MB."},
                  {500000, u"Sending file size is limited to  MB."}};
    for (const auto& l : limits) {
        GetActiveSettingsDao()->SetMessageMaxSize(l.Limit);
        errors.clear();
        Session->UploadFile(upload, U(big), url, failed);
        EXPECT_TRUE(failed);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, l.Text);
        EXPECT_TRUE(url.empty());
    }
    // a file that is not there: nothing happens
    errors.clear();
    Session->UploadFile(upload, U(dir.File("missing")), url, failed);
    // The cases above left the flag true, so the call itself must have cleared it: a missing file
    // counts neither as a failure nor as an upload.
    EXPECT_FALSE(failed);
    EXPECT_TRUE(errors.empty());
    // The sign-in is in the log too, so the check is on the upload path and not on an empty log.
    for (const auto& q : Server.Requests())
        EXPECT_NE(q.Path, "/aps/u/upload");
}

TEST_F(PresenceTest, AnUploadedFileDownloadsAndAMissingOneReportsNotFound) {
    TAPSConnectAnswer answer;
    ASSERT_EQ(SignIn(u"alice", u"wonder", answer), 0);
    std::vector<String> errors;
    Session->FOnAPSSessionError = [&](TObject*, const String& lHeader, const String&, const String&) {
        errors.push_back(lHeader);
    };
    std::vector<String> shown;
    std::vector<int32_t> cursors;
    Session->SetHooks({{},
                       [&](int32_t c) { cursors.push_back(c); },
                       [&](const String& lURL, const String&) { shown.push_back(lURL); },
                       {}});
    vxtest::TempDir dir;
    const std::string file = dir.File("notes.txt");
    {
        std::ofstream out(file, std::ios::binary);
        out << "meeting notes\n";
    }
    String upload, id;
    // Starts true so that the false expected below can only come from the call.
    bool failed = true;
    Session->SetFile(upload);
    // The string that comes back is the server's id for the file, not a complete address; the
    // download link is put together from the upload address, this id and the file name.
    Session->UploadFile(upload, U(file), id, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(Server.Uploaded(S(id)),
              (std::vector<uint8_t>{'m', 'e', 'e', 't', 'i', 'n', 'g', ' ', 'n', 'o', 't', 'e', 's', '\n'}));
    // the link the message logic announces
    const String url = upload + u"download/" + id + u"/notes.txt";
    EXPECT_TRUE(Session->GetCurrentUploadingFile().empty());
    const auto uploads = Server.Requests();
    EXPECT_EQ(uploads.back().ContentType, "application/octet-stream");
    EXPECT_EQ(Value(uploads.back().Params, "sid"), S(APSSessionID));

    // to a read-only file that is there already
    const std::string target = dir.File("copy.txt");
    {
        std::ofstream out(target);
        out << "old";
    }
    ::chmod(target.c_str(), 0444);
    ASSERT_TRUE(Session->DownloadFile(url, U(target)));
    EXPECT_EQ(shown, std::vector<String>{url});
    // DownloadFile returns as soon as the request is under way. The file is written and its entry
    // removed on the main thread, which RunUntil keeps serving, so an empty list means that the
    // download has ended.
    ASSERT_TRUE(RunUntil([&] { return Session->GetCurrentDownloadFiles().empty(); }, 30000));
    EXPECT_EQ(vxtest::ReadFileBytes(target), "meeting notes\n");
    EXPECT_TRUE(Session->DownloadFileExists(url));
    EXPECT_TRUE(errors.empty());

    const String gone = Base + u"u/download/00000000-0000-0000-0000-000000000001/x.txt";
    // Asking about a missing file answers false and raises no error: the list compared below holds
    // one entry, the one from the download that follows.
    EXPECT_FALSE(Session->DownloadFileExists(gone));
    ASSERT_TRUE(Session->DownloadFile(gone, U(dir.File("gone.txt"))));
    ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }, 30000));
    EXPECT_EQ(errors, std::vector<String>{u"File not found"});
    EXPECT_TRUE(Session->GetCurrentDownloadFiles().empty());
    EXPECT_FALSE(FileExists(U(dir.File("gone.txt"))));
    EXPECT_FALSE(Session->DownloadFile(u"", u"x"));
}

TEST_F(PresenceTest, ADownloadCancelledInItsProgressWritesNothing) {
    // Large enough for the progress to be reported between start and end; the hook below cancels
    // only strictly between 0 and 100 percent.
    const std::string path = Server.AddDownload("big.bin", std::vector<uint8_t>(3000000, 7));
    const String url = U("https://127.0.0.1:" + std::to_string(Server.TLSPort()) + path);
    std::atomic<bool> cancelled{false};
    Session->SetHooks({{}, {}, {}, [&](const String& lURL, int32_t lPercent, bool& lCancel) {
                           EXPECT_EQ(lURL, url);
                           EXPECT_TRUE(IsMainThread());
                           if (lPercent > 0 && lPercent < 100) lCancel = cancelled = true;
                       }});
    vxtest::TempDir dir;
    ASSERT_TRUE(Session->DownloadFile(url, U(dir.File("big.bin"))));
    ASSERT_TRUE(RunUntil([&] { return cancelled.load(); }, 30000));
    // The cancel removes the entry at once, while the request thread may still be receiving.
    EXPECT_TRUE(Session->GetCurrentDownloadFiles().empty());
    // what the request thread still delivers finds no entry and writes nothing
    ASSERT_TRUE(RunUntil([] { return GlobalHTTP().GetResponses().GetCount() > 0; }, 30000));
    ProcessMessages();
    // This is checked only after the late answer has arrived and the main thread's messages have
    // run, since an earlier look could miss a file written afterwards.
    EXPECT_FALSE(FileExists(U(dir.File("big.bin"))));
    // the same name under another download is not served
    EXPECT_FALSE(Session->DownloadFileExists(U("https://127.0.0.1:" + std::to_string(Server.TLSPort())) +
                                             U(path.substr(0, path.rfind('/'))) + u"/other.bin"));
}

// ---------------------------------------------------------------- the requests' shape

TEST_F(PresenceTest, EveryRequestIsWellFormedAndShapedAsTheServerExpects) {
    TAPSConnectAnswer answer;
    ASSERT_EQ(SignIn(u"alice", u"wonder", answer), 0);
    // The name holds the characters that XML reserves. Written without escaping, they would break
    // the document, and xmllint would reject it below.
    Session->SetPresence(u"Alice <&> \"A\"", u"msg", nullptr, csOnline);
    Session->SetReceiver(U(Server.AccountOid("bob")));
    Session->Init(u"getaccount");
    EXPECT_EQ(Session->Send(Session->GetURL(), 0), 0);
    EXPECT_EQ(Session->AsString(u"CN"), u"Bob");
    // The receiver stays on the session from one Init to the next, so it is cleared before a
    // command that is not addressed to bob.
    Session->SetReceiver(u"");
    Session->Init(u"getregions");
    EXPECT_EQ(Session->Send(Session->GetURL(), 0), 0);
    Session->Disconnect();
    vxtest::TempDir dir;
    const std::string xmllint = vxtest::FindProgram("xmllint");
    // A missing tool fails the test on the build server but only skips it on a developer's
    // machine, so the check cannot silently drop out of the automatic runs.
    if (xmllint.empty()) {
        ASSERT_FALSE(vxtest::UnderCI()) << "xmllint is missing";
        GTEST_SKIP() << "xmllint is not installed";
    }
    int n = 0;
    for (const auto& q : Server.Requests()) {
        if (q.Method != "POST" || q.Body.empty()) continue;
        const std::string file = dir.File("request" + std::to_string(n++) + ".xml");
        std::ofstream(file, std::ios::binary) << q.Body;
        std::string output;
        EXPECT_EQ(vxtest::RunCommand({xmllint, "--noout", file}, &output), 0) << q.Command << ": " << output;
    }
    // One document each for connect, setpresence, getaccount, getregions and disconnect. The fixed
    // count keeps the loop from passing because it found nothing to check.
    EXPECT_EQ(n, 5);
    EXPECT_EQ(Server.ShapeFaults(), std::vector<std::string>{});
}

TEST(APSLogRedaction, SecretsNeverReachTheLog) {
    // The sample mixes the shapes that redaction has to cope with: names that only contain
    // "password" or "token", a secret in an element other than "param", and an empty element
    // between two secrets. The user name is not a secret and must stay readable.
    const String request = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<command name=\"connect\">\n"
                           u"  <param name=\"username\">alice</param>\n  <param name=\"password\">wonder</param>\n"
                           u"  <param name=\"newpassword\">better</param>\n  <param name=\"SAMLToken\">tok</param>\n"
                           u"  <param name=\"note\"/>\n  <elem name=\"sid\">abc-123</elem>\n</command>\n";
    const String logged = RedactAPSTextForLog(request);
    for (const char16_t* secret : {u"wonder", u"better", u"tok<", u"abc-123"})
        EXPECT_EQ(logged.find(secret), String::npos) << S(secret);
    EXPECT_NE(logged.find(u"alice"), String::npos);
    EXPECT_NE(logged.find(u"<param name=\"password\">***</param>"), String::npos);
    // In a URL the value of "sid" ends at the next "&" or at the end of the text, so "&settings"
    // is kept.
    EXPECT_EQ(RedactAPSUrlForLog(u"https://h/aps/u/getcommands?sid=abc&settings"),
              u"https://h/aps/u/getcommands?sid=***&settings");
    EXPECT_EQ(RedactAPSUrlForLog(u"https://h/aps/u/upload?sid=abc"), u"https://h/aps/u/upload?sid=***");
}

// ---------------------------------------------------------------- through proxies

TEST_F(PresenceTest, SignInThroughTheConfiguredProxies) {
    vxtest::SquidPeer squid(vxtest::SquidPeer::None);
    vxtest::SquidPeer basic(vxtest::SquidPeer::Basic);
    vxtest::DantePeer dante(false);
    if (!squid.Start() || !basic.Start() || !dante.Start()) {
        ASSERT_FALSE(vxtest::UnderCI()) << "squid or dante is missing";
        GTEST_SKIP() << "squid or dante is not installed";
    }
    LoadedSettings settings;
    TvxXmlDocumentEx commonDoc;
    TXMLCommonSettingsData common(&commonDoc);
    common.SetSaveOnFree(false);
    common.SetCurrentIndex(u"alice");
    SetLQSettingsFiles({&settings.Accounts, &settings.Settings, &common});
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    dao->SetAutoProxy(false);
    dao->SetProxyAddress(u"127.0.0.1");
    std::atomic<int> asked{0};
    // The user's answer to the proxy's 407, as the controller's handler gives it.
    const THTTPUnauthorizedEvent onUnauthorized = [&](TObject*, bool& lAbort) {
        ++asked;
        // The credentials go into the global HTTP client, and leaving lAbort false lets the
        // refused request be tried again with them.
        GlobalHTTP().SetProxyUser(u"alice");
        GlobalHTTP().SetProxyPassword(u"s3cret");
        lAbort = false;
    };
    const struct {
        TProxyTypes Type;
        int Port;
        int Asked;
    } proxies[] = {{ptTunnel, squid.Port(), 0}, {ptTunnel, basic.Port(), 1}, {ptSOCKS5, dante.Port(), 0}};
    for (const auto& p : proxies) {
        SCOPED_TRACE(p.Port);
        dao->SetProxyType(p.Type);
        dao->SetProxyPort(p.Port);
        asked = 0;
        // A new session is made for each proxy because creating it is what copies the stored
        // connection settings into the HTTP client; changing the settings alone would leave the
        // former proxy in use.
        CreateAPSSession({}, {}, {}, {}, onUnauthorized);
        Session = GetAPSSession();
        Session->SetURL(Base + u"u/requestresponse");
        EXPECT_EQ(GlobalHTTP().GetProxyPort(), p.Port);
        TAPSConnectAnswer answer;
        EXPECT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), 0);
        EXPECT_EQ(asked, p.Asked);
    }
    TvxHTTP& http = GlobalHTTP();
    // The HTTP client outlives the test, so proxy and credentials are cleared or later tests would
    // go through a proxy that has stopped. The handler has to go as well, since it refers to the
    // local counter "asked".
    http.SetProxyType(ptNone);
    http.SetProxyAddress(u"");
    http.SetProxyPort(0);
    http.SetProxyUser(u"");
    http.SetProxyPassword(u"");
    http.SetProxyCredentialsHost(u"");
    http.SetOnHTTPUnauthorized({});
    EXPECT_TRUE(squid.Logged("TCP_TUNNEL/200")) << squid.AccessLog();
    EXPECT_TRUE(basic.Logged("TCP_TUNNEL/200")) << basic.AccessLog();
    // One sign-in for each proxy. The attempt that basic proxy answered with 407 ended there and
    // never reached the presence server.
    EXPECT_EQ(Commands("connect").size(), 3u);
}

namespace {
std::mutex gLogLinesLock;
std::vector<String> gLogLines; // guarded by gLogLinesLock: request threads log too
// Keeps a copy and hands the line back unchanged, so the log itself still receives it.
String CaptureLogLine(const String& lText) {
    std::lock_guard<std::mutex> g(gLogLinesLock);
    gLogLines.push_back(lText);
    return lText;
}
} // namespace

TEST_F(PresenceTest, TrafficLoggingLeavesOutPasswordsAndSessionIds) {
    // switched on by the registry value, whatever it holds
    vxtest::TempDir dir;
    {
        const vxtest::RegistryHiveScope hives(dir.UPath() + u"user.ini", u"");
        EXPECT_FALSE(IsXMLLoggingEnabled());
        {
            TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(cLQRegistryKey, true));
            registry.WriteString(u"Logging", u"0");
        }
        EXPECT_TRUE(IsXMLLoggingEnabled());
        // The session takes over the logging switch when it is created, so this has to happen
        // while the registry value is still visible; GetLogging is checked after the block has
        // ended.
        CreateAPSSession({}, {}, {}, {}, {});
    }
    Session = GetAPSSession();
    Session->SetURL(Base + u"u/requestresponse");
    EXPECT_TRUE(Session->GetLogging());
    gLogLines.clear();
    SetLogLineFilter(&CaptureLogLine);
    TAPSConnectAnswer answer;
    EXPECT_EQ(SignIn(u"alice", u"wonder", answer), 0);
    Session->Init(u"setaccountpassword");
    Session->SetSender(APSSessionID);
    Session->Add(u"newpassword", u"s3cr3t-new");
    Session->Send(Session->GetURL(), 0);
    // Removed before the lines are read and before the test ends, so that no later test adds to
    // the list.
    SetLogLineFilter(nullptr);
    String all;
    {
        std::lock_guard<std::mutex> g(gLogLinesLock);
        for (const String& line : gLogLines)
            all += line;
    }
    EXPECT_NE(all.find(u"<param name=\"username\">alice</param>"), String::npos) << S(all);
    EXPECT_NE(all.find(u"setaccountpassword"), String::npos);
    for (const String& secret : {String(u"wonder"), String(u"s3cr3t-new"), APSSessionID})
        EXPECT_EQ(all.find(secret), String::npos) << S(secret);
}

// ---------------------------------------------------------------- the program

TEST(PresenceServerProgram, ListensOnBothPortsAndServesASignIn) {
    // Runs the server as a program of its own and not on the fixture, so that its command line,
    // its output and its log are covered too. The clean-up at the end does by hand what the
    // fixture's TearDown would do.
    ASSERT_TRUE(vxtest::TestPki().Ok);
    vxtest::TempDir dir;
    vxtest::ChildProcess server;
    ASSERT_TRUE(server.Start({VX_PRESENCE_SERVER,
                              "--port",
                              "0",
                              "--plain-port",
                              "0",
                              "--certificate",
                              vxtest::TestPki().File("server.crt"),
                              "--key",
                              vxtest::TestPki().File("server.key"),
                              "--account",
                              "carol:c4rol:Carol",
                              "--contacts",
                              "dave",
                              "--account",
                              "dave:d:Dave",
                              "--mutual",
                              "carol,dave",
                              "--meeting-server",
                              "127.0.0.1:4411",
                              "--meeting",
                              "demo"},
                             dir.File("out")));
    const std::string prefix = "presence-server listening on 127.0.0.1:";
    std::vector<int> ports;
    ASSERT_TRUE(RunUntil(
        [&] {
            ports.clear();
            // The output is read afresh in each pass, which is why the list of ports is cleared
            // first. A port counts only when its line has ended; otherwise a half-written number,
            // such as 44 for 4411, could be taken for the port. Port 0 on the command line lets
            // the system choose, so the output is the only source: the TLS port comes first, the
            // plain one second.
            const std::string out = vxtest::ReadFileBytes(dir.File("out"));
            for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1))
                if (out.find('\n', at) != std::string::npos)
                    ports.push_back(std::atoi(out.c_str() + at + prefix.size()));
            return ports.size() == 2;
        },
        30000));
    SetAPSCAFile(U(vxtest::TestPki().File("ca.crt")));
    CreateAPSSession({}, {}, {}, {}, {});
    SetAPSControllerHooks({{}, [&] { return U("127.0.0.1:" + std::to_string(ports[1])); }, {}, {}, {}});
    EXPECT_EQ(S(GetAPS()), "https://127.0.0.1:" + std::to_string(ports[0]) + "/aps/");
    TAPSConnectAnswer answer;
    ASSERT_EQ(GetAPSSession()->Connect(u"carol", u"c4rol", 1, csOnline, answer), 0);
    APSSessionID = answer.SessionID;
    // The meeting server holds "demo" and the accounts' rooms; the presence server says so, and no other.
    const struct {
        const char16_t* DN;
        int32_t Result;
    } cMeetings[] = {{u"demo", 0}, {u"room-carol", 0}, {u"room-dave", 0}, {u"elsewhere", 3}};
    // Rooms named after the two accounts exist besides the meeting given on the command line. Any
    // other name must give 3, so the test also shows that the server does not confirm whatever it
    // is asked.
    for (const auto& m : cMeetings) {
        String address, alternate;
        bool ssl = false, old = false;
        EXPECT_EQ(GetAPSSession()->QueryVirtualConference(m.DN, address, ssl, old, alternate), m.Result) << S(m.DN);
        if (m.Result == 0) EXPECT_EQ(address, u"127.0.0.1:4411");
    }
    // Dave is Carol's contact as after an approved request: his presence comes as one she subscribed to.
    while (GlobalHTTP().GetResponses().Read()) {
    }
    std::string commands; // the own presence comes first, the contacts' after it
    // Stops as soon as the contact's presence has come, and after three polls at the latest, so a
    // server that never sends it fails the check below and does not hang the test.
    for (int k = 0; k < 3 && commands.find("accountsubscribed") == std::string::npos; ++k) {
        GetAPSSession()->GetCommands(false);
        std::unique_ptr<THTTPResponse> poll;
        // The condition stores what it reads: Read gives null until the answer is in, and the
        // first answer both fills "poll" and ends the wait.
        ASSERT_TRUE(RunUntil([&] { return bool(poll = GlobalHTTP().GetResponses().Read()); }, 30000));
        commands.append(poll->GetContent().begin(), poll->GetContent().end());
    }
    EXPECT_NE(commands.find("accountsubscribed"), std::string::npos) << commands;
    // Stopped before its output is read for the last time, so that the log is complete. The
    // request line must be in it, and the password given on the command line must not.
    server.Stop();
    EXPECT_NE(vxtest::ReadFileBytes(dir.File("out")).find("POST /aps/u/requestresponse"), std::string::npos);
    EXPECT_EQ(vxtest::ReadFileBytes(dir.File("out")).find("c4rol"), std::string::npos);
    SetAPSSession(nullptr);
    SetAPSControllerHooks({});
    SetAPSCAFile(u"");
    APSAddress.clear();
    APSSessionID.clear();
}
