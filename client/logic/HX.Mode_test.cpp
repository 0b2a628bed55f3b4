// The meeting modes: sorting the templates, and the commands a mode becomes, against an engine on the local
// meeting server.
#include "client/logic/HX.Mode.h"

#include <gtest/gtest.h>

#include <set>

#include "client/logic/testing/LogicRig.h"
#include "common/vxConferenceTypes.Data.h"
#include "conference/vxConference.h"

namespace {

const String cOwner = u"cn=owner,o=example";
const String cHost = u"cn=host,o=example";
const String cPresenter = u"cn=presenter,o=example";
const String cPart = u"cn=part,o=example";
// Neither id equals one of the four preset constants, so templates carrying them can only become
// custom modes.
const TGUID cCustom = StringToGUID(u"{0000000A-0000-0000-0000-000000000000}");
const TGUID cPersonal = StringToGUID(u"{0000000B-0000-0000-0000-000000000000}");

class ModeTest : public vxtest::LogicRig {
  protected:
    void SetUp() override {
        LogicRig::SetUp();
        // The links are raw pointers to the rig's objects, so the code under test never falls back
        // to the process's singletons.
        Modes = std::make_unique<TMode>(
            TModeLinks{Engine.get(), Attendees.get(), Conference.get(), Audio.get(), Video.get(), Layout.get()});
    }
    void TearDown() override {
        // Has to go before the rig's TearDown, since Modes still points at the rig's objects.
        Modes.reset();
        LogicRig::TearDown();
    }
    // Adds the template to the engine's meeting data and returns it, so that a test can set
    // further fields before Initialize or ChangeMode reads them.
    TModeTemplate& Template(const TGUID& lID, TModeLevel lLevel, const String& lName = String()) {
        auto* t = new TModeTemplate();
        t->SetModeTemplateID(lID);
        t->SetLevel(lLevel);
        t->SetName(lName);
        Engine->GetData().GetModeTemplates().Add(t);
        return *t;
    }
    // Five attendees, which is where the counts of 5 in the tests below come from. The level of
    // the local user is the parameter because it decides whether audio and video are changed.
    void Meeting(TUserLevel lSelfLevel) {
        Person(cSelf, lSelfLevel);
        Person(cOwner, ulHost, vsPlaying, true);
        Person(cHost, ulHost);
        Person(cPresenter, ulPresenter);
        Person(cPart, ulParticipant);
    }
    std::unique_ptr<TMode> Modes;
};

// The attendees who were sent this value, as a set, so that the order of sending plays no part in
// the comparison.
std::set<String> With(const std::map<String, int32_t>& lSent, int32_t lValue) {
    std::set<String> r;
    for (const auto& [dn, v] : lSent)
        if (v == lValue) r.insert(dn);
    return r;
}

} // namespace

TEST_F(ModeTest, TemplatesSortIntoPresetsAndCustomModes) {
    Template(TMode::cMeetingID, mlPreset);
    Template(TMode::cPresentationID, mlPreset);
    Template(cCustom, mlPreset); // a preset with another id is ignored
    Template(cPersonal, mlPersonal, u"Mine");
    Template(cCustom, mlProfile, u"Profile's");
    // The id is a preset's but the level is not, so the template is neither a preset nor a custom
    // mode and the boardroom id stays empty.
    Template(TMode::cBoardroomID, mlUnknown);
    struct TCase {
        TGUID Selected;
        bool CustomOnly;
        TPresetModeType Expected;
    } const cases[] = {
        {TGUID{}, false, pmtUnknown},
        {TMode::cPresentationID, false, pmtPresentation},
        {TMode::cPresentationID, true, pmtCustom},
        {TMode::cBoardroomID, false, pmtCustom}, // its template was not a preset
        {cPersonal, false, pmtCustom},
    };
    // Initialize runs once per case on the same object. The custom list still has two entries
    // afterwards because each run empties it first.
    for (const TCase& c : cases) {
        Engine->GetData().SetSelectedMode(c.Selected);
        Engine->GetData().SetCustomModeOnly(c.CustomOnly);
        Modes->Initialize();
        EXPECT_EQ(Modes->GetSelectedModeType(), c.Expected);
    }
    EXPECT_EQ(Modes->GetMeetingID(), TMode::cMeetingID);
    EXPECT_EQ(Modes->GetBoardroomID(), TGUID{});
    ASSERT_EQ(Modes->GetCustomModes().size(), 2u);
    // Custom modes keep the order of the templates: the personal one was added before the profile
    // one.
    EXPECT_EQ(Modes->GetCustomModes()[0]->GetName(), u"Mine");
    EXPECT_EQ(Modes->GetCustomModes()[1]->GetID(), cCustom);
}

TEST_F(ModeTest, AnUnknownModeSendsNothing) {
    Meeting(ulHost);
    Template(TMode::cMeetingID, mlPreset);
    Modes->Initialize();
    Modes->ChangeMode(cCustom);
    // Also shows that Initialize sends no commands, since it ran before the check.
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Modes->GetSelectedModeType(), pmtUnknown);
}

TEST_F(ModeTest, AModeBecomesCommandsInOrder) {
    Meeting(ulHost);
    TModeTemplate& t = Template(TMode::cMeetingID, mlPreset);
    t.SetAudioType(atEveryone);
    t.SetVideoType(vtOffForEveryone);
    t.SetMaxVideoWidth(640);
    t.SetMaxVideoHeight(480);
    t.SetLayout(loVideo);
    Modes->Initialize();
    Modes->ChangeMode(TMode::cMeetingID);
    const std::vector<uint16_t> sent = Commands();
    // Audio type, everyone unmuted at once, video type, everyone stopped, resolution, layout, privileges,
    // then the selected id last.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 1420);
    EXPECT_EQ(sent.back(), 1428);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), uint16_t(1101)), 5);
    // Index of the first such command. A command that was not sent gets the index past the end, so
    // a comparison with it on the left fails.
    const auto at = [&](uint16_t c) { return std::find(sent.begin(), sent.end(), c) - sent.begin(); };
    EXPECT_LT(at(1101), at(1422));
    EXPECT_LT(at(1422), at(1202));
    EXPECT_LT(at(1202), at(1423));
    EXPECT_LT(at(1423), at(1406));
    EXPECT_LT(at(1406), at(1427));
    EXPECT_EQ(Modes->GetSelectedModeType(), pmtMeeting);
}

TEST_F(ModeTest, APresenterChangesNeitherAudioNorVideo) {
    Meeting(ulPresenter);
    TModeTemplate& t = Template(cCustom, mlProfile);
    t.SetMaxVideoWidth(320);
    t.SetMaxVideoHeight(240);
    Modes->Initialize();
    Modes->ChangeMode(cCustom);
    // The local user is not a host, so the audio and video steps return early while resolution,
    // privileges and the selected id still go out.
    const std::vector<uint16_t> sent = Commands();
    for (const uint16_t c : {1420, 1422, 1101, 1202})
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c), 0) << c;
    for (const uint16_t c : {1423, 1427, 1428})
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c), 1) << c;
}

TEST_F(ModeTest, PerAttendeeRules) {
    Meeting(ulHost);
    // The expected sets never name the local user or the owner. The first case restricts even the
    // host, because the template's role Presenter is not Host and the attendee's own level is not
    // looked at. In the third, audio goes by level and spares the host, while video goes by the
    // template's role Participant and stops the host too.
    struct TCase {
        const char* Name;
        TDefaultRole MeetingRole; // Password: the meeting has no default role
        TDefaultRole TemplateRole;
        bool HostsOnly;
        std::set<String> Muted, Stopped;
    } const cases[] = {
        {"role, hosts",
         TDefaultRole::Host,
         TDefaultRole::Presenter,
         true,
         {cHost, cPresenter, cPart},
         {cHost, cPresenter, cPart}},
        {"role, hosts and presenters", TDefaultRole::Host, TDefaultRole::Presenter, false, {}, {cPart}},
        {"no role, hosts, role participant",
         TDefaultRole::Password,
         TDefaultRole::Participant,
         true,
         {cPresenter, cPart},
         {cHost, cPresenter, cPart}},
        // A participant's video keeps running when the template's role is not Participant.
        {"no role, hosts, role host", TDefaultRole::Password, TDefaultRole::Host, true, {cPresenter, cPart}, {}},
        {"no role, hosts and presenters", TDefaultRole::Password, TDefaultRole::Presenter, false, {cPart}, {cPart}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases use the same id and the lookup returns the first match, so the previous case's
        // template has to go.
        Engine->GetData().GetModeTemplates().Clear();
        TModeTemplate& t = Template(cCustom, mlProfile);
        t.SetAudioType(c.HostsOnly ? atHosts : atHostsAndPresenters);
        t.SetVideoType(c.HostsOnly ? vtHosts : vtHostsAndPresenters);
        t.SetDefaultRole(c.TemplateRole);
        Engine->GetData().SetDefaultRole(c.MeetingRole);
        // Works without Initialize: ChangeMode finds the template in the meeting data itself, and
        // an id that matches no preset is custom either way.
        Modes->ChangeMode(cCustom);
        const TLog sent = Take();
        const std::map<String, int32_t> audio = Values(sent, 1101, 1200);
        const std::map<String, int32_t> video = Values(sent, 1202, 1309);
        EXPECT_EQ(With(audio, asMuted), c.Muted);
        // Together with the set above, this shows that the attendees who are not muted were sent a
        // value as well, and were not just skipped.
        EXPECT_EQ(audio.size(), 5u) << "everyone else is unmuted";
        EXPECT_EQ(With(video, vrsStop), c.Stopped);
        EXPECT_EQ(video.size(), 5u) << "everyone else plays";
    }
}
