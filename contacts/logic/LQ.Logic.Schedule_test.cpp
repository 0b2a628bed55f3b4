// The meeting list by day at a fixed local time, the next meeting, a new meeting's defaults and a meeting
// the server does not know.
#include "contacts/logic/LQ.Logic.Schedule.h"

#include <gtest/gtest.h>

#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.TestSession.h"
#include "platform/rtl/DateUtils.h"

namespace {

const TDateTime cToday = EncodeDate(2026, 5, 12);

// Builds a local time relative to cToday: At(1, 9) is 13 May 2026, 09:00, and a negative offset
// gives a past day.
TDateTime At(int lDayOffset, int lHour) {
    return IncHour(IncDay(cToday, lDayOffset), lHour);
}

struct ScheduleTest : ::testing::Test {
    TScheduleLogic Logic;
    void SetUp() override {
        // The clock stands at 11:00, so tests can place meetings before and after it on the same
        // day without depending on the real time.
        Logic.FNow = [] { return At(0, 11); };
    }
    // The meeting list is shared by the process, so meetings left behind would show up in the next
    // test.
    void TearDown() override { GetConferenceList().Clear(); }
    // A meeting of 60 minutes at that local time; a room (no duration) without a time.
    TLQConferenceData* Add(const String& lCN, int lDayOffset, int lHour, bool lRoom = false) {
        auto c = std::make_unique<TLQConferenceData>();
        c->SetConferenceID(TGUID::NewGuid());
        c->SetCN(lCN);
        c->SetDuration(lRoom ? 0 : 60);
        if (!lRoom) c->GetStart()->SetLocalDateTime(At(lDayOffset, lHour));
        // The raw pointer is taken before the move, because c is null afterwards. It stays usable
        // only while the list holds the meeting.
        TLQConferenceData* out = c.get();
        GetConferenceList().Add(std::move(c));
        return out;
    }
    static std::vector<String> CNs(const std::vector<TLQConferenceData*>& lList) {
        std::vector<String> out;
        for (auto* c : lList)
            out.push_back(c->GetCN());
        return out;
    }
};

// At 11:00 the ten o'clock meeting is dropped as past. Twelve and tomorrow nine both remain, and
// the sort by full date and time puts twelve first although nine is the smaller hour.
TEST_F(ScheduleTest, TheNextMeetingIsTheFirstStillToComeTodayOrTomorrow) {
    Add(u"ten", 0, 10);
    Add(u"twelve", 0, 12);
    Add(u"tomorrow nine", 1, 9);
    TLQConferenceData* next = Logic.GetUpComingConference();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetCN(), u"twelve");
}

// The meeting is still classed as today's, so it is the time limit and not the day class that
// rules it out.
TEST_F(ScheduleTest, OnlyAMeetingThatStartedBeforeGivesNoNextMeeting) {
    Add(u"ten", 0, 10);
    EXPECT_EQ(Logic.GetUpComingConference(), nullptr);
}

// Both pairs are added in the reverse of the expected order, so the list's own order cannot
// satisfy the test. Rooms are decided by CN, the day's meetings by start: "fifteen" sorts before
// "ten" as text, yet comes second here.
TEST_F(ScheduleTest, RoomsComeByNameAndTodaysMeetingsByTime) {
    Add(u"B", 0, 0, true);
    Add(u"A", 0, 0, true);
    Add(u"fifteen", 0, 15);
    Add(u"ten", 0, 10);
    EXPECT_EQ(CNs(Logic.GetConferenceList(cdtNeverEnd)), (std::vector<String>{u"A", u"B"}));
    EXPECT_EQ(CNs(Logic.GetConferenceList(cdtToday)), (std::vector<String>{u"ten", u"fifteen"}));
}

TEST_F(ScheduleTest, EachMeetingFallsInOneDayClass) {
    const struct {
        int Day, Hour;
        // Midnight today has passed by 11:00 and still counts as today, because only dates are
        // compared. Day 2 moved back 24 hours lands on tomorrow's date, so it is cdtOther, as is
        // yesterday.
        TConferenceDateType Type;
    } cases[] = {{-1, 10, cdtOther}, {0, 0, cdtToday}, {0, 23, cdtToday}, {1, 9, cdtTomorrow}, {2, 9, cdtOther}};
    for (const auto& c : cases) {
        TLQConferenceData meeting;
        meeting.SetDuration(30);
        meeting.GetStart()->SetLocalDateTime(At(c.Day, c.Hour));
        // Day and hour are printed on failure to show which row of the table broke.
        EXPECT_EQ(TScheduleLogic::ConferenceDateType(meeting, At(0, 11)), c.Type) << c.Day << " " << c.Hour;
    }
    // A freshly built conference has duration 0, which alone makes it a room.
    TLQConferenceData room;
    EXPECT_EQ(TScheduleLogic::ConferenceDateType(room, At(0, 11)), cdtNeverEnd);
}

TEST_F(ScheduleTest, ANewMeetingsDefaults) {
    TLQConferenceData meeting;
    Logic.InitConference(meeting);
    // Comparing for equality works only because the fixture's clock does not move between the call
    // and this line.
    EXPECT_EQ(meeting.GetStart()->GetLocalDateTime(), IncSecond(At(0, 11), 600));
    EXPECT_EQ(meeting.GetDuration(), 120);
    EXPECT_EQ(meeting.GetDN().size(), 6u);
    EXPECT_EQ(meeting.GetCN(), u"");
    EXPECT_FALSE(meeting.GetEnabled());
    EXPECT_EQ(meeting.GetInviteReminder(), -1);
    EXPECT_TRUE(meeting.GetIsUserMeeting());
    // Ties the password to six characters from a to z and 0 to 9; a change to cPasswordLength or
    // to the alphabet of RandomString shows up here.
    EXPECT_EQ(meeting.GetHostPassword().size(), 6u);
    for (char16_t c : meeting.GetHostPassword())
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
    EXPECT_EQ(meeting.GetParticipantPassword(), u"");
    // The presenter password is generated only when the conference's force flag is on, and it is
    // off for this object.
    EXPECT_EQ(meeting.GetPresenterPassword(), u"");
    EXPECT_TRUE(meeting.IntercallData.TollFree);
    EXPECT_TRUE(meeting.IntercallData.Dialout);
    EXPECT_FALSE(meeting.IntercallData.Toll);
    EXPECT_NE(meeting.GetConferenceID(), TGUID());
    // A second meeting shows that the ID is generated for each call and not merely different from
    // the empty one.
    TLQConferenceData other;
    Logic.InitConference(other);
    EXPECT_NE(other.GetConferenceID(), meeting.GetConferenceID());
}

// Checks both sides of the template step in InitConference: a value it does not set later, the
// seats, comes through from the template, while start, duration, access code, name and ID are
// replaced afterwards.
TEST_F(ScheduleTest, ANewMeetingStartsInTenMinutesForTwoHoursEvenOverADefaultTemplate) {
    auto tmpl = std::make_unique<TLQConferenceData>();
    // Kept in a variable of its own, since tmpl is moved into the template list before the ID is
    // compared.
    const TGUID templateId = TGUID::NewGuid();
    tmpl->SetConferenceID(templateId);
    tmpl->SetIsProfileDefaultTemplate(true);
    tmpl->SetDN(u"template-dn-long");
    tmpl->SetCN(u"Template");
    tmpl->SetDuration(45);
    tmpl->SetSeats(12);
    GetConferenceTemplateList().Add(std::move(tmpl));
    TLQConferenceData meeting;
    Logic.InitConference(meeting);
    // The fixture's TearDown empties only the meeting list, so the template has to be removed here
    // or it would shape meetings made by later tests.
    GetConferenceTemplateList().Clear();

    EXPECT_EQ(meeting.GetSeats(), 12); // from the template
    EXPECT_EQ(meeting.GetStart()->GetLocalDateTime(), IncSecond(At(0, 11), 600));
    EXPECT_EQ(meeting.GetDuration(), 120);
    EXPECT_EQ(meeting.GetDN().size(), 6u);
    // "templa" is what the template's access code would be if it were cut to six characters, so
    // the length check alone would not catch a code taken from the template.
    EXPECT_NE(meeting.GetDN(), u"templa");
    EXPECT_EQ(meeting.GetCN(), u"");
    EXPECT_NE(meeting.GetConferenceID(), templateId);
}

// The rows cover toll alone, toll with each of the other two, and none. Only the first gives true,
// because either of the other two switches the flag off.
TEST(ScheduleLogic, TollDialInOnlyForAnAccountWithTollNumbersAlone) {
    const struct {
        bool Toll, TollFree, DialOut, Expected;
    } cases[] = {{true, false, false, true},
                 {true, true, false, false},
                 {true, false, true, false},
                 {false, false, false, false}};
    for (const auto& c : cases) {
        // All three values are written for each row, so nothing carries over from the row before.
        // The account data is global and is cleared after the loop for the tests that follow.
        GetLQAccountData().SetToll(c.Toll);
        GetLQAccountData().SetTollFree(c.TollFree);
        GetLQAccountData().SetDialOut(c.DialOut);
        TLQConferenceData meeting;
        ScheduleLogic().InitConference(meeting);
        EXPECT_EQ(meeting.IntercallData.Toll, c.Expected);
    }
    GetLQAccountData().Clear();
}

TEST(ScheduleLogic, ABareTimeOfDayIsNoStart) {
    // 0.5 is noon without a day and collapses to 0, while 46000.5 has whole days and must come
    // back unchanged, its half day included.
    EXPECT_EQ(double(TScheduleLogic::FixDateTime(TDateTime(0.5))), 0.0);
    EXPECT_EQ(double(TScheduleLogic::FixDateTime(TDateTime(46000.5))), 46000.5);
}

// Gives the tests that talk to the test server a suite name of their own, since GoogleTest does
// not allow TEST and TEST_F to share one.
struct ScheduleSessionTest : lqtest::SessionTest {};

// Covers both outcomes of EditConference: the unknown lDN frees the object and nulls the variable,
// and the known one leaves it filled. The ASSERT on the second stops the test before a null
// pointer would be read.
TEST_F(ScheduleSessionTest, EditingAMeetingTheServerDoesNotKnowLeavesNothing) {
    auto meeting = std::make_unique<TLQConferenceData>();
    EXPECT_FALSE(ScheduleLogic().EditConference(u"no-such-meeting", meeting));
    EXPECT_EQ(meeting, nullptr);
    auto room = std::make_unique<TLQConferenceData>();
    EXPECT_TRUE(ScheduleLogic().EditConference(u"room-alice", room));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetDN(), u"room-alice");
}

} // namespace

namespace {

// The empty lDN takes the local branch of InitMeetingMode, so no session fixture is needed.
TEST(ScheduleLogic, ANewTemplateAndDiscardingAdvancedEdits) {
    TLQConferenceData tmpl;
    EXPECT_TRUE(ScheduleLogic().InitMeetingMode(u"", tmpl));
    EXPECT_TRUE(tmpl.GetIsUserTemplate());
    EXPECT_EQ(tmpl.GetDN().size(), 6u);
    EXPECT_EQ(tmpl.GetTimeZone(), u"");
    EXPECT_TRUE(tmpl.IntercallData.TollFree);

    TLQConferenceData source, dest;
    source.SetCN(u"source");
    source.SetDuration(30);
    dest.SetCN(u"edited name");
    dest.SetDuration(90);
    dest.GetStart()->SetUTCDateTime(TDateTime(46000.25));
    // Duration goes from 90 to the source's 30, while the name and the start of 46000.25 survive
    // because they are saved and put back around the Assign.
    ScheduleLogic().DiscardAdvancedScheduleData(source, dest);
    EXPECT_EQ(dest.GetCN(), u"edited name");
    EXPECT_EQ(double(dest.GetStart()->GetUTCDateTime()), 46000.25);
    EXPECT_EQ(dest.GetDuration(), 30);
}

TEST_F(ScheduleSessionTest, InvitationsGoThroughTheServiceMail) {
    // Starts as true so that the later false proves the method wrote it.
    bool sent = true;
    const TGUID conference = TGUID::NewGuid();
    // The server knows no such meeting.
    EXPECT_NE(ScheduleLogic().SendInvitationByQVMail(conference, TGUID(), u"Join us", u"Weekly", u"a@example.org", 1,
                                                     u"b@example.org", true, sent),
              0);
    EXPECT_FALSE(sent);
    // From here on the server answers the command with an empty document, which the session
    // reports as success, so the same call now returns 0 and sets sent.
    Server.SetCommandHandler("SendInvites", [](TvxPresenceServer&, const TvxPresenceServer::TCommandContext&) {
        return TvxPresenceServer::AnswerDocument({});
    });
    EXPECT_EQ(ScheduleLogic().SendInvitationByQVMail(conference, TGUID(), u"Join us", u"Weekly", u"a@example.org", 1,
                                                     u"b@example.org", true, sent),
              0);
    EXPECT_TRUE(sent);
    const auto requests = Sent("SendInvites");
    // The refused call reached the server as well, so there are two requests and index 1 is the
    // successful one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(lqtest::Param(requests[1], "ConferenceID"), lqtest::WireGuid(conference));
    EXPECT_EQ(lqtest::Param(requests[1], "Subject"), "Weekly");
    EXPECT_EQ(lqtest::Param(requests[1], "Emails"), "b@example.org");
    EXPECT_EQ(lqtest::Param(requests[1], "EmailToSelf"), "1");
}

// Walks through the gates of ValidateAndFillInvite by switching one setting off after the other;
// the second stays off while the third part runs, so the order of the steps matters.
TEST_F(ScheduleSessionTest, InvitingAGroupNeedsGroupCommunication) {
    TMemberOID* bob = AddContact("bob");
    TLQContact bobC(std::make_unique<TNodeDataOids>(bob));
    TLQContactGroup group(std::make_unique<TNodeDataOids>(Oids.AddGroupOID(TGUID::NewGuid())));
    group.AddContact(new TLQContact(std::make_unique<TNodeDataOids>(bob)));
    std::vector<TSharedContact*> send;
    EXPECT_TRUE(ScheduleLogic().ValidateAndFillInvite({&group, &bobC}, send));
    // Bob is selected both directly and through the group, yet appears once in the expanded list.
    EXPECT_EQ(send.size(), 1u);
    Settings.GetActiveSettings()->GetAllowGroupCommunications().SetValue(false);
    send.clear();
    EXPECT_FALSE(ScheduleLogic().ValidateAndFillInvite({&group, &bobC}, send));
    // Without a group the group setting has no say. The list is not cleared before this call, as
    // only the result is checked from here on.
    EXPECT_TRUE(ScheduleLogic().ValidateAndFillInvite({&bobC}, send));
    Settings.GetActiveSettings()->GetAllowConferenceInvites().SetValue(false);
    // With invitations switched off even a single contact is refused, and the method returns
    // before expanding anything.
    EXPECT_FALSE(ScheduleLogic().ValidateAndFillInvite({&bobC}, send));
}

} // namespace
