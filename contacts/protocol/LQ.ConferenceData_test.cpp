// Meeting definitions: their commands on the local presence server's request log, the option layers and the
// client-settings document, the save with a new meeting ID, lists and templates.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include "common/vxCommon.h"
#include "common/vxXmlClasses.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "contacts/protocol/LQ.Types.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

// Drives the meeting commands of a session against a local presence server, then checks meeting
// definitions that need no server. In the server half a test calls a Session method, checks its
// result code, and then looks at either the parameters in the server's request log or the object
// filled from the answer. The session, its address, its ID and the HTTP response queue are global,
// so the fixture sets them up in a fixed order and clears them after each test. The other half
// works on TLQConferenceData directly: settings documents go in layer by layer and the effective
// values are read back by name.
std::string S(const String& s) {
    return UTF8Encode(s);
}

using TParams = std::vector<std::pair<std::string, std::string>>;

// Returns the first value under that name. A missing parameter and one sent empty both give an
// empty string, so a caller that must tell them apart passes lPresent.
std::string Param(const TParams& lParams, const std::string& lName, bool* lPresent = nullptr) {
    for (const auto& [k, v] : lParams)
        if (k == lName) {
            if (lPresent) *lPresent = true;
            return v;
        }
    // The flag is written on both paths, so one variable can serve several calls without being
    // reset.
    if (lPresent) *lPresent = false;
    return {};
}

// Server refers into Peer, so Peer has to stay declared before it. Session is a plain pointer to
// the global session and is not deleted here.
struct MeetingCommandsTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    TAPSSession* Session = nullptr;

    void SetUp() override {
        // The login and password must match those given to Connect below, and the account has to
        // exist before that call.
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        Server.SetMeetingServer("127.0.0.1:4411");
        ASSERT_TRUE(Peer.Start());
        CreateAPSSession({}, {}, {}, {}, {});
        Session = GetAPSSession();
        // The base address is read only after Start has succeeded. The path is appended with no
        // separator of its own.
        APSAddress = Peer.Base();
        Session->SetURL(APSAddress + u"u/requestresponse");
        TAPSConnectAnswer answer;
        ASSERT_EQ(Session->Connect(u"alice", u"wonder", 1, csOnline, answer), 0);
        // Connect hands the session ID back in the answer; storing it in the global is the
        // caller's task.
        APSSessionID = answer.SessionID;
        // Drops the connect request, so that the log holds only what the test itself sends.
        Server.ClearRequests();
    }
    void TearDown() override {
        // The streamed front() is evaluated only when the expectation fails, which means the list
        // has an element by then.
        EXPECT_TRUE(Server.ShapeFaults().empty()) << Server.ShapeFaults().front();

        // These globals outlive the fixture object, and the next test would otherwise start with
        // this one's session and address.
        SetAPSSession(nullptr);
        APSAddress.clear();
        APSSessionID.clear();
        // Read gives null once the queue is empty, which ends the loop. An answer left here would
        // be taken by the next test that waits for an asynchronous one.
        while (GlobalHTTP().GetResponses().Read()) {
        }
    }
    // Each match overwrites the one before, so the last logged request wins. A command that was
    // not sent gives an empty list, the same as one sent without parameters. Names are compared
    // exactly, including case: "setconference" but "SendInvites".
    TParams LastParams(const std::string& lCommand) const {
        TParams out;
        for (const auto& r : Server.Requests())
            if (r.Command == lCommand) out = r.Params;
        return out;
    }
};

// Saves a meeting, checks the request field by field, then reads the meeting into a fresh record
// and compares the two. A field added to, removed from or moved within the request has to be
// changed in the expected list too.
TEST_F(MeetingCommandsTest, SetConferenceWritesItsFieldsInOrderAndGetConferenceReadsThemBack) {
    TLQConferenceData c;
    c.SetDN(u"PL12345");
    c.SetCN(u"Planning");
    c.SetDuration(45);
    c.SetHostPassword(u"h0st");
    // Minus one travels as the text "AUTO", checked below.
    c.SetRegionID(-1);
    c.SetIsUserMeeting(false);
    c.SetIsUserTemplate(true);
    c.SetIsUserDefaultTemplate(true);
    c.SetInviteReminder(3);
    c.SetConferenceID(TGUID::NewGuid());
    c.GetFeatureChat().SetMeetingValue(false);
    ASSERT_EQ(Session->SetConference(c), 0);

    const TParams p = LastParams("setconference");
    std::vector<std::string> names;
    for (const auto& [k, v] : p)
        names.push_back(k);
    // No Start (not scheduled), no presenter or participant password, no owner.
    const std::vector<std::string> expected = {"dn",
                                               "cn",
                                               "Duration",
                                               "HostPassword",
                                               "Enabled",
                                               "Listed",
                                               "RequireRegistration",
                                               "RegistrationFields",
                                               "InviteReminder",
                                               "TimeZone",
                                               "Template",
                                               "IsUserMeeting",
                                               "IsUserTemplate",
                                               "IsUserDefaultTemplate",
                                               "IsSharedTemplate",
                                               "IsProfileDefaultTemplate",
                                               "ConferenceID",
                                               "Recurring",
                                               "Seats",
                                               "EmailInviteID",
                                               "EmailReminderID",
                                               "EmailRsvpID",
                                               "EmailConfirmationID",
                                               "MessageJoinID",
                                               "MessageDenyID",
                                               "ReplyTo",
                                               "TollFree",
                                               "Toll",
                                               "International",
                                               "DialOut",
                                               "Announcement",
                                               "EmailToSelf",
                                               "SendICal",
                                               "ClientSettings",
                                               "RegionID",
                                               "PresetMode"};
    // Comparing the whole vector checks order and count as well as presence, so an extra field
    // fails here too.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Param(p, "Template"), "1"); // a user template that is the default
    EXPECT_EQ(Param(p, "IsUserDefaultTemplate"), "1");
    // An unset template ID is still sent by this command, as a null GUID without braces.
    // SendInvites instead leaves a null template ID out.
    EXPECT_EQ(Param(p, "EmailInviteID"), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Param(p, "RegionID"), "AUTO");
    EXPECT_EQ(Param(p, "ConferenceID"), S(APSGuidText(c.GetConferenceID())));
    // The options travel as one XML document inside a single parameter, with false written as 0.
    EXPECT_NE(Param(p, "ClientSettings").find("<elem name=\"FeatureChat\">0</elem>"), std::string::npos);

    TLQConferenceData back;
    // Starts at a value other than -1, so that the -1 found below shows that an answer without
    // RegionID resets the field instead of leaving the 7.
    back.SetRegionID(7);
    ASSERT_EQ(Session->GetConference(u"PL12345", back, false), 0);
    EXPECT_TRUE(back.GetHasDetails());
    EXPECT_EQ(back.GetCN(), u"Planning");
    EXPECT_EQ(back.GetConferenceID(), c.GetConferenceID());
    EXPECT_EQ(back.GetRegionID(), -1); // "AUTO" is not echoed: read without RegionID
    EXPECT_EQ(back.GetInviteReminder(), 3);
    // This comes from the address given to SetMeetingServer in SetUp; the saved record never set a
    // host name.
    EXPECT_EQ(back.GetHostName(), u"127.0.0.1:4411");
    EXPECT_FALSE(back.GetFeatureChat().GetValue());
    // The value is false and yet counts as assigned, because the returned settings named the
    // option.
    EXPECT_TRUE(back.GetFeatureChat().GetMeetingAssigned());
    EXPECT_FALSE(back.GetIsScheduled());

    // Another meeting cannot take the DN.
    TLQConferenceData other;
    // The same DN with a different conference ID makes this a second meeting. With the same ID it
    // would be a repeated save, which the list test below shows is accepted.
    other.SetDN(u"PL12345");
    other.SetConferenceID(TGUID::NewGuid());
    EXPECT_EQ(Session->SetConference(other), cSetConferenceIdInUse);
}

TEST_F(MeetingCommandsTest, GetConferenceWithoutInviteReminderKeepsTheMeetingsValue) {
    // The handler takes over the answer for this one command until another handler is set; the
    // request is still logged.
    Server.SetCommandHandler("getconference", [](TvxPresenceServer&, const TvxPresenceServer::TCommandContext&) {
        // InviteReminder is left out on purpose, and so are the registration mode and the
        // presenter password; the checks below depend on those gaps.
        return TvxPresenceServer::AnswerDocument({{"DN", "X1"},
                                                  {"CN", "Kept"},
                                                  {"RegionID", "2"},
                                                  {"Start", "2026-03-01T10:00:00"},
                                                  {"ParticipantPassword", "p a&ss"}});
    });
    TLQConferenceData c;
    c.SetInviteReminder(4);
    c.SetRequireRegistration(rgOpen);
    ASSERT_EQ(Session->GetConference(u"X1", c, true), 0);
    // A missing InviteReminder keeps the 4 set before the call, unlike a missing RegionID, which
    // goes back to -1.
    EXPECT_EQ(c.GetInviteReminder(), 4);
    EXPECT_EQ(c.GetRequireRegistration(), rgOpen);
    EXPECT_EQ(c.GetRegionID(), 2);
    // The Start field in the answer is what makes the meeting scheduled.
    EXPECT_TRUE(c.GetIsScheduled());
    EXPECT_EQ(Param(LastParams("getconference"), "IncludeConferenceTemplate"), "1");
    // The password is percent-encoded: in "p a&ss" the space becomes %20 and the ampersand %26,
    // which would otherwise start a new query parameter.
    EXPECT_EQ(c.GetURLParticipantPassword(), c.GetURLNoPassword() + u"&password=p%20a%26ss");
    // The answer carried no presenter password, so this address gets no password part.
    EXPECT_EQ(c.GetURLPresenterPassword(), c.GetURLNoPassword());

    // A refusal leaves the record alone.
    Server.SetCommandHandler("getconference", [](TvxPresenceServer&, const TvxPresenceServer::TCommandContext&) {
        // The second argument is the result code of the answer, and GetConference passes it on
        // unchanged.
        return TvxPresenceServer::AnswerDocument({}, 9);
    });
    EXPECT_EQ(Session->GetConference(u"X1", c, false), 9);
    EXPECT_EQ(c.GetCN(), u"Kept");
}

// Follows two meetings through saving, both forms of the list call, and deletion. Entries are
// looked up by conference ID, not by DN or position.
TEST_F(MeetingCommandsTest, MeetingListsHoldOneEntryPerMeetingUnderItsOwnId) {
    TLQConferenceData a, b;
    a.SetDN(u"AAAAA");
    a.SetCN(u"First");
    a.SetConferenceID(TGUID::NewGuid());
    b.SetDN(u"BBBBB");
    b.SetCN(u"Second");
    b.SetParticipantPassword(u"pp");
    b.SetConferenceID(TGUID::NewGuid());
    ASSERT_EQ(Session->SetConference(a), 0);
    ASSERT_EQ(Session->SetConference(b), 0);
    ASSERT_EQ(Session->SetConference(b), 0); // saved again: still one meeting

    TConferenceList list;
    ASSERT_EQ(Session->GetConferenceList(&list), 0);
    ASSERT_EQ(list.Count(), 2u);
    ASSERT_NE(list.Find(a.GetConferenceID()), nullptr);
    ASSERT_NE(list.Find(b.GetConferenceID()), nullptr);
    EXPECT_EQ(list.Find(a.GetConferenceID())->GetCN(), u"First");
    EXPECT_EQ(list.Find(b.GetConferenceID())->GetParticipantPassword(), u"pp");
    // A list entry is only a summary. GetConference is what marks a record as having its details.
    EXPECT_FALSE(list.Find(a.GetConferenceID())->GetHasDetails());

    // The asynchronous form: the answer waits in the HTTP client's queue and is read later, without passwords.
    ASSERT_EQ(Session->GetConferenceList(nullptr), 0);
    // The wait polls every 5 ms and gives up after 30 seconds on a clock that system time changes
    // cannot move. After a timeout Read returns null and the assertion below stops the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (GlobalHTTP().GetResponses().GetCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::unique_ptr<THTTPResponse> r = GlobalHTTP().GetResponses().Read();
    ASSERT_TRUE(r);
    // The response keeps the body of its request, which lets a reader of the shared queue tell
    // which command an answer belongs to.
    EXPECT_NE(S(UTF8BytesToString(r->GetRequestContent())).find("getconferencelist"), std::string::npos);
    std::vector<std::unique_ptr<TLQConferenceData>> entries;
    // A leftover entry put in beforehand: if the call appended instead of clearing, the size would
    // be 3.
    entries.push_back(std::make_unique<TLQConferenceData>());
    ASSERT_EQ(Session->DeserializeConferenceList(r->GetContent(), entries), 0);
    ASSERT_EQ(entries.size(), 2u); // cleared first
    EXPECT_NE(entries[0]->GetConferenceID(), entries[1]->GetConferenceID());
    for (const auto& e : entries)
        EXPECT_TRUE(e->GetParticipantPassword().empty());

    // Deleting drops it from the list.
    ASSERT_EQ(Session->DeleteConference(u"AAAAA"), 0);
    TConferenceList after;
    ASSERT_EQ(Session->GetConferenceList(&after), 0);
    EXPECT_EQ(after.Count(), 1u);
}

// CreateConference offers a DN, and each time the service says it is taken it offers a longer
// prefix of the same code. The handlers decide the outcome by counting attempts.
TEST_F(MeetingCommandsTest, ANewMeetingTakesTheShortestPrefixNotInUse) {
    std::vector<std::string> tried;
    Server.SetCommandHandler("setconference",
                             [&tried](TvxPresenceServer&, const TvxPresenceServer::TCommandContext& lContext) {
                                 tried.push_back(lContext.Param("dn"));
                                 // The DN is stored before the size is read, so the count includes
                                 // the current attempt: tries 1 to 3 are answered with 2, "in
                                 // use", and the fourth with 0.
                                 return TvxPresenceServer::AnswerDocument({}, tried.size() <= 3 ? 2 : 0);
                             });
    std::vector<String> errors;
    TLQConferenceData c({}, {},
                        TConferenceErrorEvent([&](TObject*, const String& lHeader, const String&, const String&) {
                            errors.push_back(lHeader);
                        }));
    c.SetCN(u"New");
    ASSERT_TRUE(c.CreateConference());
    ASSERT_EQ(tried.size(), 4u);
    for (size_t k = 0; k < tried.size(); ++k) {
        // The lengths run 5, 6, 7, 8 for k from 0 to 3.
        EXPECT_EQ(tried[k].size(), 5 + k);
        EXPECT_EQ(tried.back().substr(0, tried[k].size()), tried[k]); // prefixes of one code
    }
    // The record ends up with the DN that was accepted, not with the first one tried.
    EXPECT_EQ(S(c.GetDN()), tried.back());
    EXPECT_TRUE(errors.empty());

    // Every prefix in use: the duplicate notice and no DN.
    tried.clear();
    // Replaces the first handler, which would have accepted the fourth attempt again after the
    // clear.
    Server.SetCommandHandler("setconference",
                             [&tried](TvxPresenceServer&, const TvxPresenceServer::TCommandContext& lContext) {
                                 tried.push_back(lContext.Param("dn"));
                                 return TvxPresenceServer::AnswerDocument({}, 2);
                             });
    TLQConferenceData full({}, {},
                           TConferenceErrorEvent([&](TObject*, const String& lHeader, const String&, const String&) {
                               errors.push_back(lHeader);
                           }));
    EXPECT_FALSE(full.CreateConference());
    // The search is bounded: after 17 refusals CreateConference gives up and returns false.
    EXPECT_EQ(tried.size(), 17u);
    // The list was still empty after the first half, so this also shows that the notice is raised
    // once and not per attempt.
    EXPECT_EQ(errors, std::vector<String>{cDuplicateMeetingIdHeader});
}

TEST_F(MeetingCommandsTest, InvitationsTemplatesAndTheMeetingServer) {
    TLQConferenceData c;
    c.SetDN(u"INV01");
    c.SetCN(u"Review");
    c.SetConferenceID(TGUID::NewGuid());
    ASSERT_EQ(Session->SetConference(c), 0);

    // The null GUID stands for no particular message template, and its parameter is then left out
    // of the request.
    ASSERT_EQ(Session->SendInvites(c.GetConferenceID(), TGUID(), true, false, u"a@x.test,b@x.test", 2, {}, {}, {}), 0);
    TParams p = LastParams("SendInvites");
    bool present = true;
    Param(p, "ContentType", &present);
    EXPECT_FALSE(present); // content type 2 is not sent
    Param(p, "MessageTemplateID", &present);
    EXPECT_FALSE(present);
    EXPECT_EQ(Param(p, "SendICal"), "1");
    ASSERT_EQ(Session->SendInvites(c.GetConferenceID(), TGUID::NewGuid(), false, true, u"a@x.test", 1, u"r@x.test",
                                   u"S", u"M"),
              0);
    p = LastParams("SendInvites");
    EXPECT_EQ(Param(p, "ContentType"), "1");
    EXPECT_EQ(Param(p, "ReplyTo"), "r@x.test");

    TMessageTemplateList templates;
    ASSERT_EQ(Session->GetMessageTemplates(templates), 0);
    ASSERT_EQ(templates.Count(), 3u);
    ASSERT_NE(templates.GetDefaultTemplate(cmtInvite), nullptr);
    EXPECT_EQ(templates.GetDefaultTemplate(cmtInvite)->GetName(), u"Invitation");
    // A message type without a default template gives null, so callers have to check the result.
    EXPECT_EQ(templates.GetDefaultTemplate(cmtRsvp), nullptr);

    TMessageTemplate merged;
    ASSERT_EQ(Session->GetMergedMessageTemplate(c.GetConferenceID(), TGUID(), merged, cmtInvite), 0);
    // The service fills in the meeting's CN, "Review", which is why the meeting had to be saved
    // first.
    EXPECT_EQ(merged.GetSubject(), u"Invitation: Review");
    p = LastParams("GetMergedMessageTemplate");
    Param(p, "MessageTemplateID", &present);
    EXPECT_FALSE(present);
    // With no template ID in the request, the message type, sent as a number, says which kind of
    // text is wanted.
    EXPECT_EQ(Param(p, "MessageType"), "1");

    String address = u"untouched", alternate;
    // Starts as true so that the false expected after the successful query proves the output was
    // written.
    bool ssl = true, old = false;
    // An empty name fails with -1 and leaves the address as it was.
    EXPECT_EQ(Session->QueryVirtualConference({}, address, ssl, old, alternate), -1);
    EXPECT_EQ(address, u"untouched");
    ASSERT_EQ(Session->QueryVirtualConference(u"room-alice", address, ssl, old, alternate), 0);
    EXPECT_EQ(address, u"127.0.0.1:4411");
    EXPECT_FALSE(ssl);
    EXPECT_FALSE(old);

    std::vector<TRegion> regions;
    ASSERT_EQ(Session->GetRegions(regions), 0);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[1].Name, u"Europe");
    // The region's ID is not its position: the entry at index 1 has ID 2.
    EXPECT_EQ(regions[1].RegionID, 2);
}

TEST_F(MeetingCommandsTest, RegisteredUsersAreKeptPerMeetingAndOnlyItsOwnerSeesThem) {
    Server.AddAccount({"bob", "builder", "Bob", {}, true});
    TLQConferenceData c;
    c.SetDN(u"REG01");
    c.SetCN(u"Registration");
    c.SetConferenceID(TGUID::NewGuid());
    ASSERT_EQ(Session->SetConference(c), 0);

    TConferenceUserData bob, guest;
    // The tuples hold pointers, so the IDs set in the loop land in bob and guest themselves, where
    // the later lookups and deletions need them.
    for (auto [u, email, cn] : {std::tuple{&bob, u"bob", u"Bob"}, std::tuple{&guest, u"guest@x.test", u""}}) {
        u->SetConferenceID(c.GetConferenceID());
        u->SetUserID(TGUID::NewGuid());
        u->SetEMail(email);
        u->SetCN(cn);
        // Compares addresses, so only bob is marked as invited.
        u->SetInvited(u == &bob);
        ASSERT_EQ(Session->SetConferenceUser(*u), 0);
    }
    bool present = true;
    // The guest was saved last, so the last logged request is the one with the empty name.
    Param(LastParams("SetConferenceUser"), "cn", &present);
    EXPECT_FALSE(present); // an empty name is not sent

    TGuidMap<std::unique_ptr<TConferenceUserData>> users;
    ASSERT_EQ(Session->GetConferenceUsers(c.GetConferenceID(), users, u"Europe/Berlin"), 0);
    ASSERT_EQ(users.size(), 2u);
    const TConferenceUserData& b = *users.at(bob.GetUserID());
    EXPECT_EQ(b.GetEMail(), u"bob");
    EXPECT_EQ(b.GetCN(), u"Bob");
    EXPECT_TRUE(b.GetInvited());
    EXPECT_NE(b.GetAccountID(), TGUID()); // an account's login: the service names the account
    // The time zone passed to the read call shows up on the user; the saved record did not set
    // one.
    EXPECT_EQ(b.GetTimeZone(), u"Europe/Berlin");
    EXPECT_NE(b.GetRegistered()->GetUTCDateTime().Value(), 0.0);
    // A date value of zero means that the event has not happened: bob is registered but has not
    // joined.
    EXPECT_EQ(b.GetFirstJoin()->GetUTCDateTime().Value(), 0.0);
    const TConferenceUserData& g = *users.at(guest.GetUserID());
    EXPECT_FALSE(g.GetInvited());
    EXPECT_EQ(g.GetAccountID(), TGUID());

    ASSERT_EQ(Session->DeleteConferenceUser(c.GetConferenceID(), guest.GetUserID()), 0);
    // Deleting the same user a second time reports an error instead of passing silently.
    EXPECT_NE(Session->DeleteConferenceUser(c.GetConferenceID(), guest.GetUserID()), 0);
    // The map still holds both users from the first read; a size of 1 shows that a successful read
    // replaces the contents.
    ASSERT_EQ(Session->GetConferenceUsers(c.GetConferenceID(), users, {}), 0);
    EXPECT_EQ(users.size(), 1u);

    // Another account neither reads nor changes the meeting's users; its failed read keeps the dictionary.
    TAPSConnectAnswer answer;
    ASSERT_EQ(Session->Connect(u"bob", u"builder", 1, csOnline, answer), 0);
    // The session object stays the same, so the new ID has to be stored, as in SetUp, for the
    // following calls to run as bob.
    APSSessionID = answer.SessionID;
    EXPECT_EQ(Session->GetConferenceUsers(c.GetConferenceID(), users, {}), 7);
    EXPECT_EQ(users.size(), 1u);
    EXPECT_EQ(Session->SetConferenceUser(guest), 7);
    EXPECT_EQ(Session->DeleteConferenceUser(c.GetConferenceID(), bob.GetUserID()), 7);
}

TEST_F(MeetingCommandsTest, ModesTemplatesMailsAndTheServicesTexts) {
    // The stale entry under 9 must be gone afterwards: the map is replaced, not merged into.
    std::map<int32_t, String> modes{{9, u"stale"}};
    EXPECT_FALSE(Session->GetConferenceModes(nullptr));
    ASSERT_TRUE(Session->GetConferenceModes(&modes));
    EXPECT_EQ(modes, (std::map<int32_t, String>{{0, u"Meeting"}, {1, u"Presentation"}, {2, u"Training"}}));

    TLQConferenceData c;
    // A mode is loaded into the record as meeting values, together with its number and the details
    // mark.
    ASSERT_TRUE(Session->GetConferenceMode(1, c));
    EXPECT_TRUE(c.GetHasDetails());
    EXPECT_EQ(c.GetPresetMode(), 1);
    EXPECT_FALSE(c.GetPrivilegeAnnotate().GetMeetingValue());
    EXPECT_TRUE(c.GetPrivilegeViewAnyShare().GetMeetingValue());
    EXPECT_EQ(c.GetLayout().GetMeetingValue(), 1);
    EXPECT_EQ(c.GetVideoType().GetMeetingValue(), 2);
    TLQConferenceData untouched;
    // An unknown mode returns false and changes nothing. A PresetMode of 0 alone would not show
    // this, since 0 is also the number of "Meeting".
    EXPECT_FALSE(Session->GetConferenceMode(42, untouched));
    EXPECT_FALSE(untouched.GetHasDetails());
    EXPECT_EQ(untouched.GetPresetMode(), 0);

    TMessageTemplate t;
    ASSERT_EQ(Session->GetMessageTemplate(StringToGUID(u"{6f1d1a52-3b9e-4c7a-9a51-1f0a2b3c4d5e}"), t), 0);
    EXPECT_EQ(t.GetSubject(), u"Formal invitation");
    EXPECT_EQ(int(t.GetContentType()), 1);
    // The failed lookup keeps the earlier template, so the subject checked next is still the old
    // one.
    EXPECT_NE(Session->GetMessageTemplate(TGUID::NewGuid(), t), 0);
    EXPECT_EQ(t.GetSubject(), u"Formal invitation");

    // The template ID is passed here as text without braces. Blanks around each address are
    // trimmed and the addresses joined with commas.
    ASSERT_EQ(Session->SendEmails(u"6f1d1a52-3b9e-4c7a-9a51-1f0a2b3c4d5e", {u" a@x.test", u"b@x.test  "}, true, false),
              0);
    const TParams p = LastParams("SendEmails");
    EXPECT_EQ(Param(p, "Emails"), "a@x.test,b@x.test");
    EXPECT_EQ(Param(p, "SendICal"), "1");
    EXPECT_EQ(Param(p, "EmailToSelf"), "0");

    TSalesOfficeInfo office;
    // The server gives the account's ID without braces, so they are added for StringToGUID.
    const TGUID self = StringToGUID(UTF8Decode("{" + Server.AccountOid("alice") + "}"));
    ASSERT_EQ(Session->GetSalesOfficeInfo(self, 1, office), 0);
    EXPECT_EQ(office.Name, u"Local Sales");
    EXPECT_TRUE(office.HandlePasswordChangeRequest);
    EXPECT_FALSE(office.HandlePasswordChangeConfirmation);
    EXPECT_NE(office.ToSResourceId, TGUID());
    EXPECT_TRUE(Session->GetSender().empty());
    EXPECT_NE(Session->GetSalesOfficeInfo(self, 2, office), 0);

    TResourceTranslation terms;
    // The resource ID comes from the sales office answer, so that call has to succeed first.
    ASSERT_EQ(Session->GetResourceTranslation(self, office.ToSResourceId, terms, u"de-DE"), 0);
    EXPECT_EQ(terms.Locale, u"de-DE");
    EXPECT_EQ(terms.Title, u"ToSResourceId (Deutsch)");
    EXPECT_NE(terms.Modified.Value(), 0.0);
    EXPECT_TRUE(Session->GetSender().empty());
    bool present = true;
    EXPECT_NE(Session->GetResourceTranslation(self, TGUID(), terms, u"en-US"), 0);
    Param(LastParams("getresourcetranslation"), "ResourceId", &present);
    EXPECT_FALSE(present); // the null id is left out
}

// ---------------------------------------------------------------- definitions without a server

TEST(MeetingDefinitions, AnUnknownElementSurvivesWriteBackAndUnsetOptionsAreNotWritten) {
    // The settings text is kept as a document and not rebuilt from known options only, so an
    // element this program does not know passes through a load and a save.
    TLQConferenceData c;
    c.SetMeetingClientSettings(u"<settings><elem name=\"FeatureChat\">0</elem>"
                               u"<elem name=\"SomethingNew\">keep me</elem></settings>");
    EXPECT_FALSE(c.GetFeatureChat().GetValue());
    const std::string text = S(c.GetMeetingClientSettings());
    EXPECT_NE(text.find("<elem name=\"SomethingNew\">keep me</elem>"), std::string::npos) << text;
    EXPECT_NE(text.find("<elem name=\"FeatureChat\">0</elem>"), std::string::npos) << text;
    // FeatureAudio has an effective value but was not assigned for this meeting, so it is not
    // written.
    EXPECT_EQ(text.find("FeatureAudio"), std::string::npos) << text;
    // A value set later is added once, in place.
    c.SetRTTIMeetingValue(u"HX_ChatFontSize", String(u"12"));
    c.SetRTTIMeetingValue(u"FeatureChat", true);
    const std::string again = S(c.GetMeetingClientSettings());
    EXPECT_NE(again.find("<elem name=\"FeatureChat\">1</elem>"), std::string::npos) << again;
    // The underscore of the option name becomes a dot in the element name: HX_ChatFontSize is
    // written as HX.ChatFontSize.
    EXPECT_NE(again.find("<elem name=\"HX.ChatFontSize\">12</elem>"), std::string::npos) << again;
    // The first and the last occurrence are the same, so the existing element was changed and not
    // repeated.
    EXPECT_EQ(again.find("FeatureChat"), again.rfind("FeatureChat"));
}

TEST(MeetingDefinitions, AProfileThatAllowsNoOverrideLocksTheOption) {
    TLQConferenceData c;
    // Only FeatureRecord forbids an override. FeatureChat has no such attribute and so stays open
    // to the meeting's value.
    c.ApplyProfileSettingsXML(u"<settings><elem name=\"FeatureRecord\" allowsoverride=\"false\">0</elem>"
                              u"<elem name=\"FeatureChat\">0</elem></settings>");
    c.ApplyMeetingSettingsXML(u"<settings><elem name=\"FeatureRecord\">1</elem>"
                              u"<elem name=\"FeatureChat\">1</elem></settings>");
    EXPECT_TRUE(c.GetFeatureRecord().GetReadOnly());
    EXPECT_FALSE(c.GetRTTIValueAsBoolean(u"FeatureRecord")); // the meeting's 1 does not count
    EXPECT_FALSE(c.GetFeatureChat().GetReadOnly());
    EXPECT_TRUE(c.GetRTTIValueAsBoolean(u"FeatureChat"));
}

TEST(MeetingDefinitions, ValuesReadAsTextAndByDataName) {
    TLQConferenceData c;
    // A switched-on option reads as "-1" in this text form, although the settings document writes
    // 1 for one such as FeatureChat.
    EXPECT_EQ(c.GetRTTIValueAsString(u"FeatureAudio"), u"-1");
    EXPECT_EQ(c.GetRTTIValueAsString(u"ForceUnlistMeeting"), u"0");
    EXPECT_EQ(c.GetRTTIValueAsString(u"HX.ChatFontSize"), u"9"); // by data name
    EXPECT_EQ(c.GetRTTIValueAsString(u"MaxVideoBitRate"), u"0");
    EXPECT_EQ(c.GetRTTIValueAsString(u"HX_ChatFontColorRGB"), u"#000000");
    // An unknown name gives an empty text rather than an exception.
    EXPECT_EQ(c.GetRTTIValueAsString(u"NoSuchOption"), u"");
    c.ApplyProductSettingsXML(u"<settings><elem name=\"MaxVideoFrames\">15</elem></settings>");
    EXPECT_EQ(c.GetRTTIValueAsString(u"MaxVideoFrames"), u"15");
    c.SetRTTIMeetingValue(u"MaxVideoFrames", String());
    EXPECT_FALSE(c.GetMaxVideoFrames().GetMeetingAssigned()); // an empty text sets nothing
    EXPECT_EQ(c.GetConferenceInvitationType(), cmtInvite);
    c.SetRequireRegistration(rgRestricted);
    // Restricted registration changes the invitation from the ordinary kind to the RSVP kind.
    EXPECT_EQ(c.GetConferenceInvitationType(), cmtRsvp);

    TLQConferenceData copy;
    copy.Assign(&c);
    // The 15 came from the product settings, so Assign has to carry over that layer as well as the
    // meeting's own values.
    EXPECT_EQ(copy.GetRTTIValueAsString(u"MaxVideoFrames"), u"15");
}

TEST(MeetingDefinitions, PasswordsAndUrls) {
    const String set =
        u"()`~!@#$%^&*-+=|\\{}[]:;\"<>,.?/0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The set is 30 signs, 10 digits and 52 letters. The count guards against a slip in the
    // escaped literal.
    ASSERT_EQ(set.size(), 92u);
    const String a = TLQConferenceData::MakeNewMeetingPassword(), b = TLQConferenceData::MakeNewMeetingPassword();
    ASSERT_EQ(a.size(), 6u);
    for (char16_t ch : a)
        EXPECT_NE(set.find(ch), String::npos);
    // If six characters are drawn evenly from 92, two passwords agree by chance about once in 600
    // billion pairs.
    EXPECT_NE(a, b);
    TLQConferenceData c;
    c.SetDN(u"room a&b");
    c.SetHasDetails(true);
    // With no host name in the record the address falls back to HostNameStr. The DN is encoded
    // like the password above.
    EXPECT_EQ(c.GetURLNoPassword(), u"https://" + HostNameStr() + u"/join?dn=room%20a%26b");
    EXPECT_EQ(c.GetURLParticipantPassword(), c.GetURLNoPassword());
}

TEST(MeetingDefinitions, TheSettingCatalogueTakesOnlyDefinitionsWithATab) {
    LoadConferenceSettingCategories(
        u"<definitions><setting name=\"FeatureChat\" conferenceTabID=\"1\" ruleName=\"CEILING\" default=\"1\"/>"
        u"<setting name=\"PrivilegeChat\" conferenceTabID=\"2\" conferenceTabName=\"Privileges\"/>"
        u"<setting name=\"MaxVideoFrames\" ruleName=\"FLOOR\" default=\"20\"/></definitions>");
    const auto& categories = GetConferenceSettingCategories();
    // FeatureChat and PrivilegeChat each open a category; MaxVideoFrames has no conferenceTabID
    // and is skipped.
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories.at(mcFeatures).at(u"FeatureChat")->FRule, srCeiling);
    EXPECT_EQ(categories.at(msPrivileges).at(u"PrivilegeChat")->FCategoryName, u"Privileges");

    // The definitions without a tab give the options their rules and defaults.
    TLQConferenceHooks hooks;
    hooks.SettingDefinitions = [] {
        return String(u"<definitions><setting name=\"MaxVideoFrames\" ruleName=\"FLOOR\" default=\"20\"/>"
                      u"<setting name=\"FeatureChat\" conferenceTabID=\"1\" default=\"0\"/></definitions>");
    };
    // The hook must be in place before the record is constructed, because the constructor reads
    // the definitions. It is taken away right after, and the values read below are already in the
    // record.
    SetLQConferenceHooks(hooks);
    TLQConferenceData c;
    SetLQConferenceHooks({});
    EXPECT_EQ(c.GetRTTIValueAsString(u"MaxVideoFrames"), u"20");
    EXPECT_EQ(c.GetMaxVideoFrames().GetSettingRule(), srFloor);
    // The definition with a tab says default 0, yet the option stays on: only definitions without
    // a tab supply defaults here.
    EXPECT_TRUE(c.GetRTTIValueAsBoolean(u"FeatureChat"));

    // Has to exist before the call below, since it expects the exception to be logged under this
    // routine's name.
    vxtest::ExpectLoggedExceptions unreadable(u"LoadConferenceSettingCategories");
    LoadConferenceSettingCategories(u"not xml <<");
    // Unreadable text does not keep the old catalogue: the two categories loaded above are gone.
    EXPECT_TRUE(GetConferenceSettingCategories().empty());
}

} // namespace
