// Account administration commands on the local presence server's request log: sender, receiver and
// parameters as sent, what the server then does, and passwords kept out of the traffic log.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "common/vxLog.h"
#include "common/vxTestScopes.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "platform/rtl/DateUtils.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

// Turns a session string into UTF-8, so it can be compared with the std::string values in the
// server's request log.
std::string S(const String& s) {
    return UTF8Encode(s);
}

using TParams = std::vector<std::pair<std::string, std::string>>;

// The first pair with the name wins. A missing name gives "<absent>", which keeps a parameter that
// was not sent apart from one sent empty.
std::string Value(const TParams& lPairs, const std::string& lName) {
    for (const auto& [k, v] : lPairs)
        if (k == lName) return v;
    return "<absent>";
}

// Keeps order and duplicates, so comparing the result with a list also catches an extra, repeated
// or moved parameter.
std::vector<std::string> Names(const TParams& lPairs) {
    std::vector<std::string> r;
    for (const auto& p : lPairs)
        r.push_back(p.first);
    return r;
}

std::mutex gLinesLock;
String gLines; // guarded by gLinesLock
// Hands the text back unchanged, so as a log filter it only listens. Lines are joined without a
// separator, which is enough for the substring searches made later.
String CaptureLine(const String& lText) {
    std::lock_guard<std::mutex> g(gLinesLock);
    gLines += lText;
    return lText;
}

// Each test starts with alice signed in over a running peer and an empty request log. The session,
// its address, the session id and the queue of HTTP responses are global, so TearDown has to reset
// them for the next test.
struct AccountCommandsTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    TAPSSession* Session = nullptr;

    void SetUp() override {
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        ASSERT_TRUE(Peer.Start());
        CreateAPSSession({}, {}, {}, {}, {});
        Session = GetAPSSession();
        APSAddress = Peer.Base();
        Session->SetURL(APSAddress + u"u/requestresponse");
        ASSERT_EQ(SignIn(u"alice", u"wonder"), 0);
        // The sign-in is a request too; without this it would stay in the log as the first entry.
        Server.ClearRequests();
    }
    void TearDown() override {
        // Also needed when a test stops at a failed assertion before it removes its own filter.
        SetLogLineFilter(nullptr);
        EXPECT_EQ(Server.ShapeFaults(), std::vector<std::string>{});
        SetAPSSession(nullptr);
        APSAddress.clear();
        APSSessionID.clear();
        // Reads until nothing is left, so an answer that belongs to this test is not handled
        // during the next one.
        while (GlobalHTTP().GetResponses().Read()) {
        }
    }
    // The session id is stored only on success. After a refused sign-in APSSessionID still holds
    // the previous one.
    int32_t SignIn(const String& lLogin, const String& lPassword) {
        TAPSConnectAnswer answer;
        const int32_t r = Session->Connect(lLogin, lPassword, 1, csOnline, answer);
        if (r == 0) APSSessionID = answer.SessionID;
        return r;
    }
    // An empty log gives a default request, so a command that was never sent shows up as a failed
    // comparison and not as a call of back() on an empty vector.
    TvxPresenceServer::TLoggedRequest Last() const {
        const auto all = Server.Requests();
        return all.empty() ? TvxPresenceServer::TLoggedRequest{} : all.back();
    }
};

// Sets neither DN nor date of birth. The tests rely on the first to see what AddAccount sends as
// DN.
TAccountData NewAccount(const String& lEMail, const String& lCN, const String& lCity, TGender lGender) {
    TAccountData a;
    a.SetEMail(lEMail);
    a.SetPassword(u"c4rol-pw");
    a.SetCN(lCN);
    a.SetCity(lCity);
    a.SetGender(lGender);
    a.SetTimeZone(u"UTC");
    a.SetListed(true);
    return a;
}

} // namespace

TEST_F(AccountCommandsTest, AdministrationCommandsAsSentAndWhatTheServerDoes) {
    Session->SetLogging(true);
    {
        // The buffer outlives a single test, so text from an earlier run must go before the filter
        // is set.
        std::lock_guard<std::mutex> g(gLinesLock);
        gLines.clear();
    }
    SetLogLineFilter(&CaptureLine);
    String addResult;
    const std::string sid = S(APSSessionID);
    // The order of the cases matters, as each works on what the former left. Once
    // setaccountpassword has run, deleting with "wonder" gives 4 and deleting with "n3w-secret"
    // gives 0.
    const struct {
        const char* Command;
        std::function<int32_t()> Run;
        std::string Sender; // "<absent>" when none
        std::string Receiver;
        std::vector<std::string> Params;
        int32_t Result;
    } cases[] = {
        {"addaccount",
         [&] { return Session->AddAccount(NewAccount(u"carol@example.org", u"Carol", u"Oslo", gFemale), addResult); },
         "00000000-0000-0000-0000-000000000000",
         "<absent>",
         {"Email", "DN", "password", "CN", "UICulture", "City", "TimeZone", "DOB", "Gender", "Listed"},
         0},
        {"resetaccountpassword",
         [&] { return Session->ResetAccountPassword(u"nobody@example.org"); },
         "<absent>",
         "<absent>",
         {"DN"},
         0},
        {"sendlead",
         [&] {
             return Session->SendLead(u"Ann", u"Lee", u"Acme", u"ann@acme.example", u"+47 1", u"NO", u"demo", u"client",
                                      u"contacts");
         },
         sid,
         "sendlead",
         {"FirstName", "LastName", "CompanyName", "EMail", "Phone", "Country", "Description", "LeadSource",
          "LeadSourceDetail"},
         0},
        {"setaccountpassword",
         [&] { return Session->SetAccountPassword(u"n3w-secret"); },
         sid,
         "<absent>",
         {"newpassword"},
         0},
        // the old password no longer holds
        {"deleteaccount", [&] { return Session->DeleteAccount(u"wonder"); }, sid, "<absent>", {"password"}, 4},
        {"deleteaccount", [&] { return Session->DeleteAccount(u"n3w-secret"); }, sid, "<absent>", {"password"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        // Every case runs twice. With no URL it must report no answer and send nothing, so only
        // the second run changes the server's accounts.
        Session->SetURL(u"");
        Server.ClearRequests();
        EXPECT_EQ(c.Run(), cAPSResultNoAnswer);
        EXPECT_TRUE(Server.Requests().empty());
        Session->SetURL(APSAddress + u"u/requestresponse");
        EXPECT_EQ(c.Run(), c.Result);
        const auto request = Last();
        EXPECT_EQ(request.Command, c.Command);
        EXPECT_EQ(Value(request.RootAttributes, "sender"), c.Sender);
        EXPECT_EQ(Value(request.RootAttributes, "receiver"), c.Receiver);
        EXPECT_EQ(Names(request.Params), c.Params);
    }
    SetLogLineFilter(nullptr);
    EXPECT_EQ(addResult, u"0");
    // carol signs in with her DN, which was her e-mail; alice's account is gone
    EXPECT_EQ(SignIn(u"carol@example.org", u"c4rol-pw"), 0);
    // Result 1 is the refusal for the deleted account, tried with its last valid password so that
    // a wrong password cannot be the cause.
    EXPECT_EQ(SignIn(u"alice", u"n3w-secret"), 1);
    String logged;
    {
        std::lock_guard<std::mutex> g(gLinesLock);
        logged = gLines;
    }
    // Proves that lines were captured at all; the search for secrets below would pass on an empty
    // text as well.
    EXPECT_NE(logged.find(u"setaccountpassword"), String::npos);
    // "wonder" is in the list because the first deleteaccount case sends it. The two sign-ins
    // above ran after the filter was removed and are not covered.
    for (const char16_t* secret : {u"c4rol-pw", u"n3w-secret", u"wonder"})
        EXPECT_EQ(logged.find(secret), String::npos) << S(secret);
}

TEST_F(AccountCommandsTest, AddAccountSendsTheEMailAsDNAndTheCultureOfTheLocale) {
    String result;
    TAccountData a = NewAccount(u"dan@example.org", u"Dan", u"", gNone);
    a.SetFirstName(u"Dan");
    a.SetDOB(EncodeDate(1990, 5, 17));
    ASSERT_EQ(Session->AddAccount(a, result), 0);
    const TParams p = Last().Params;
    EXPECT_EQ(Value(p, "DN"), "dan@example.org");
    EXPECT_EQ(Value(p, "FirstName"), "Dan");
    EXPECT_EQ(Value(p, "City"), "<absent>"); // from the personal message on, only what is set
    EXPECT_EQ(Value(p, "Gender"), "n");
    EXPECT_EQ(Value(p, "Listed"), "1");
    EXPECT_NE(Value(p, "DOB").find("1990-05-17"), std::string::npos) << Value(p, "DOB");
    // without a language in the common settings, the user's locale
    const struct {
        // The encoding and the modifier are dropped and the underscore becomes a hyphen, so
        // "de_AT.UTF-8@euro" gives "de-AT". "C" names no language and gives "en-US".
        const char* Locale;
        const char* Culture;
    } locales[] = {{"de_AT.UTF-8@euro", "de-AT"}, {"fr", "fr"}, {"C", "en-US"}};
    for (const auto& l : locales) {
        vxtest::EnvScope env{{"LC_ALL", l.Locale}};
        // A fresh address for each locale, since a DN already in use would be refused with 6.
        a.SetEMail(u"dan-" + UTF8Decode(l.Locale) + u"@example.org");
        ASSERT_EQ(Session->AddAccount(a, result), 0);
        EXPECT_EQ(Value(Last().Params, "UICulture"), l.Culture);
    }
    a.SetEMail(u"dan@example.org");
    // the DN is taken
    EXPECT_EQ(Session->AddAccount(a, result), 6);
    EXPECT_EQ(result, u"6");
}

TEST_F(AccountCommandsTest, AdvancedQueryKeysEachMatchByItsOwnIdAndSendsOnlyWhatThePatternHolds) {
    String result;
    // Three accounts in Bergen and one in Oslo: the query has to find the three and leave out the
    // fourth.
    for (const char16_t* who : {u"ann", u"bo", u"cy"})
        ASSERT_EQ(Session->AddAccount(NewAccount(String(who) + u"@example.org", who, u"Bergen", gFemale), result), 0);
    ASSERT_EQ(Session->AddAccount(NewAccount(u"di@example.org", u"di", u"Oslo", gFemale), result), 0);
    TAccountData pattern;
    // Lower case on purpose: the stored city is "Bergen", so the match must ignore case.
    pattern.SetCity(u"bergen");
    TGuidMap<std::unique_ptr<TAccountData>> found;
    ASSERT_EQ(Session->AdvancedQuery(pattern, found, 10), 0);
    EXPECT_EQ(Names(Last().Params), (std::vector<std::string>{"maxresults", "City"}));
    EXPECT_EQ(Value(Last().RootAttributes, "sender"), S(APSSessionID));
    ASSERT_EQ(found.size(), 3u);
    for (const auto& [key, account] : found) {
        EXPECT_EQ(key, account->GetAccountID());
        EXPECT_EQ(account->GetCity(), u"Bergen");
        EXPECT_TRUE(account->GetDepartment().empty());
    }
    // a failed answer leaves the result as it was
    Server.AddFault({"getaccountsadvanced", TvxPresenceServer::TFaultKind::ErrorCode, 7});
    EXPECT_EQ(Session->AdvancedQuery(pattern, found, 10), 7);
    EXPECT_EQ(found.size(), 3u);
    // gender and date of birth go when given; nobody was born that day
    pattern.SetGender(gFemale);
    pattern.SetDOB(EncodeDate(1990, 5, 17));
    // A successful answer without matches empties the map, which still held three accounts,
    // whereas the failed answer above left them in place.
    EXPECT_EQ(Session->AdvancedQuery(pattern, found, 10), 0);
    EXPECT_EQ(Names(Last().Params), (std::vector<std::string>{"maxresults", "City", "DOB", "Gender"}));
    EXPECT_EQ(Value(Last().Params, "Gender"), "f");
    EXPECT_TRUE(found.empty());
}
