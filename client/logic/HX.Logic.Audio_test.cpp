// The audio logic against an engine whose participants are the records the server would send: how each
// attendee takes part in the audio, who may mute whom, the own call while the bridge calls back; the
// commands are checked at the local meeting server.
#include "client/logic/HX.Logic.Audio.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

const String cSelf = u"cn=self,o=example";
const String cRoom = u"cn=room,o=example";       // a room system
const String cVoIP = u"cn=voip,o=example";       // web, chose VoIP
const String cBridged = u"cn=bridged,o=example"; // web, called back by the bridge
const String cPhone = u"cn=phone,o=example";     // dialled in by telephone
const String cSilent = u"cn=silent,o=example";   // web, neither VoIP nor a call

// One participant's record as the server sends it.
struct TAttendee {
    // The setters return the record itself, so one expression can describe an attendee. What a
    // test leaves out keeps the defaults below: a participant on the web with no audio state, no
    // type and no call.
    explicit TAttendee(String lDN) : DN(std::move(lDN)) {}
    TAttendee& Level(TUserLevel v) { return FLevel = v, *this; }
    TAttendee& Kinds(TUserKinds v) { return FKinds = v, *this; }
    TAttendee& Audio(TAudioState v) { return FAudio = v, *this; }
    TAttendee& Type(TAudioConferenceType v) { return FType = v, *this; }
    TAttendee& Call(TicState v, bool lMuted = false) { return FCall = v, FCallMuted = lMuted, *this; }

    String DN;
    TUserLevel FLevel = ulParticipant;
    TUserKinds FKinds{ukWeb};
    TAudioState FAudio = asUnknown;
    TAudioConferenceType FType = actNone;
    int32_t FCall = -1; // -1: no call-provider keys
    bool FCallMuted = false;
};

// Adds the attendee on first use and afterwards only updates the record. Level, kinds, state and
// type are written each time, defaults included, so a test that changes a host's microphone must
// repeat Level(ulHost) or the host becomes a participant.
void Put(TvxConference& lEngine, const TAttendee& a) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, a.DN);
    w.SetInteger(1003, a.FLevel);
    w.SetInteger(1007, int32_t(a.FKinds.Mask()));
    w.SetInteger(1200, a.FAudio);
    w.SetInteger(1225, a.FType);
    // Without a call neither key is written, so the record looks like that of somebody the bridge
    // has never reported.
    if (a.FCall >= 0) {
        w.SetInteger(1703, a.FCall);
        w.SetBoolean(1702, a.FCallMuted);
    }
    if (!lEngine.GetUsers().Exists(a.DN)) lEngine.GetUsers().Add(a.DN);
    lEngine.GetUsers().Update(a.DN, w.ToByteArray());
}

// The local user (a host unless said otherwise) and one attendee of each way of taking part.
void FillMeeting(TvxConference& lEngine, TUserLevel lSelfLevel) {
    lEngine.SetDN(cSelf);
    Put(lEngine, TAttendee(cSelf).Level(lSelfLevel).Audio(asUnmuted).Type(actVoIP));
    Put(lEngine, TAttendee(cRoom).Kinds(TUserKinds{ukWeb, ukSIP}).Audio(asMuted));
    Put(lEngine, TAttendee(cVoIP).Audio(asMuted).Type(actVoIP));
    Put(lEngine, TAttendee(cBridged).Type(actCallProvider).Call(stConnected));
    Put(lEngine, TAttendee(cPhone).Kinds(TUserKinds{ukCall}).Call(stConnected, true));
    Put(lEngine, TAttendee(cSilent));
}

// The attendee presenter lists whom the engine announced.
void ListAttendees(TAttendeeLogic& lAttendees) {
    for (const String& dn : {cSelf, cRoom, cVoIP, cBridged, cPhone, cSilent})
        lAttendees.GetAttendees().Add(dn);
}

void SetAudioFeature(TvxConference& lEngine, const char16_t* lName, bool lOn) {
    lEngine.GetData().GetMeetingSettings().SetSettingValue(lName, TClientSettingValue(lOn));
}

class AudioLogicTest : public ::testing::Test {
  protected:
    void SetUp() override { Make(ulHost); }
    // Builds the whole meeting anew for another level of the own user. The audio logic goes before
    // the attendee logic it uses, and both before the engine they point to. Whatever a test had
    // set in the engine's data is lost: the sources are back to VoIP alone, and self control and
    // the audio type must be set again.
    void Make(TUserLevel lSelfLevel) {
        Logic.reset();
        Attendees.reset();
        Engine = std::make_unique<TvxConference>();
        FillMeeting(*Engine, lSelfLevel);
        Engine->GetData().SetAudioSources(TAudioSources{asVoIP});
        SetAudioFeature(*Engine, u"FeatureAudio", true);
        Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
        ListAttendees(*Attendees);
        Devices = std::make_unique<TDevices>(Engine.get());
        Logic = std::make_unique<TAudioLogic>(Engine.get(), Attendees.get(), Devices.get());
        Logic->SetMainView(&Views.Main);
    }
    void Sources(TAudioSources lSources) { Engine->GetData().SetAudioSources(lSources); }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TVirtualClockScope Clock;
    TFakeViews Views;
    // The declaration order gives the order of destruction in reverse: the audio logic goes first
    // and the engine last, after the objects that were given its address.
    std::unique_ptr<TvxConference> Engine;
    std::unique_ptr<TAttendeeLogic> Attendees;
    std::unique_ptr<TDevices> Devices;
    std::unique_ptr<TAudioLogic> Logic;
};

} // namespace

TEST_F(AudioLogicTest, AudioSourcesAreComparedAsWholeSets) {
    const String people[] = {cRoom, cVoIP, cBridged, cPhone, cSilent};
    // An empty pair of braces in the VoIP or Call column means false for all five people. "VoIP
    // only" makes even the telephone caller an autVoIP user, whatever his record says, whereas
    // "VoIP and bridge" tells people apart by their records.
    const struct {
        const char* Name;
        TAudioSources Sources;
        TAudioUserType Types[5]; // in the order of people
        bool VoIP[5], Call[5];
    } cases[] = {
        {"VoIP only",
         {asVoIP},
         {autRoomSystemVoIP, autVoIP, autVoIP, autVoIP, autVoIP},
         {true, true, true, true, true},
         {}},
        {"VoIP and bridge",
         {asVoIP, asCallProvider},
         {autRoomSystemVoIP, autVoIP, autDialMe, autDialIn, autDialNoAudio},
         {false, true, false, false, false},
         {true, false, true, true, true}},
        {"bridge only",
         {asCallProvider},
         {autRoomSystemNoAudio, autVoIP, autDialMe, autDialIn, autDialNoAudio},
         {},
         {true, true, true, true, true}},
        {"phone only", {asPhone}, {autRoomSystemPhone, autPhone, autPhone, autPhone, autPhone}, {}, {}},
        {"VoIP and phone",
         {asVoIP, asPhone},
         {autRoomSystemNoAudio, autVoIP, autDialMe, autDialIn, autDialNoAudio},
         {},
         {}},
        {"all three",
         {asVoIP, asPhone, asCallProvider},
         {autRoomSystemNoAudio, autVoIP, autDialMe, autDialIn, autDialNoAudio},
         {},
         {}},
        {"none", {}, {autRoomSystemNoAudio, autVoIP, autDialMe, autDialIn, autDialNoAudio}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sources(c.Sources);
        // The index joins three things: the person, his expected type and his two flags. Index 0
        // is cRoom, the only room system, so a change in the order of people has to be made in the
        // columns as well.
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(UTF8Encode(people[i]));
            EXPECT_EQ(Logic->GetAudioUserType(people[i]), c.Types[i]);
            EXPECT_EQ(Logic->IsVoIPUser(people[i]), c.VoIP[i]);
            EXPECT_EQ(Logic->IsCallUser(people[i]), c.Call[i]);
            EXPECT_EQ(Logic->IsRoomSystemUser(people[i]), i == 0);
        }
        // Availability asks only whether there is any source, so every row but "none" expects it.
        EXPECT_EQ(Logic->IsAudioAvailable(), !c.Sources.Empty());
    }
    // Without the meeting's audio feature there is no audio whatever the sources.
    Sources(TAudioSources{asVoIP});
    SetAudioFeature(*Engine, u"FeatureAudio", false);
    EXPECT_FALSE(Logic->IsAudioAvailable());
    EXPECT_FALSE(Logic->IsPushToTalkAvailable());
}

TEST_F(AudioLogicTest, AWebAttendeeBecomesADialMeUserOnlyWhenHisTypeLeavesVoIP) {
    Sources(TAudioSources{asVoIP, asCallProvider});
    const String ann = u"cn=ann,o=example";
    Put(*Engine, TAttendee(ann).Type(actVoIP).Audio(asUnmuted));
    EXPECT_TRUE(Logic->IsVoIPUser(ann));
    EXPECT_FALSE(Logic->IsCallUser(ann));
    // The bridge calls him back and the call connects: still VoIP while his type says so.
    Put(*Engine, TAttendee(ann).Type(actVoIP).Audio(asUnmuted).Call(stConnected));
    EXPECT_EQ(Logic->GetAudioUserType(ann), autVoIP);
    EXPECT_FALSE(Logic->IsDialMeUser(ann));
    // Only the type differs from the record before, and all three answers turn round.
    Put(*Engine, TAttendee(ann).Type(actCallProvider).Audio(asUnmuted).Call(stConnected));
    EXPECT_TRUE(Logic->IsDialMeUser(ann));
    EXPECT_TRUE(Logic->IsCallUser(ann));
    EXPECT_FALSE(Logic->IsVoIPUser(ann));
    // A call that is not connected (yet or any more) gives no audio.
    for (const TicState state : {stDialing, stRinging, stAnswered, stJoining, stDisconnecting, stDisconnected}) {
        Put(*Engine, TAttendee(ann).Type(actCallProvider).Call(state));
        EXPECT_TRUE(Logic->IsDialNoAudioUser(ann)) << int(state);
    }
}

TEST_F(AudioLogicTest, MuteRulesByLevelSelfControlAndState) {
    // Control says whether the own user may act on this person at all; Mute and Unmute also need a
    // known state. For a host, cVoIP is muted and gives only Unmute, while cSilent has no state
    // and gives neither although Control is true.
    const struct {
        TUserLevel Self;
        bool SelfControl;
        String DN;
        bool Control, Mute, Unmute;
    } cases[] = {
        // A host controls everyone: mute the unmuted, unmute the muted, nothing without a state.
        {ulHost, false, cSelf, true, true, false},
        {ulHost, false, cVoIP, true, false, true},
        {ulHost, false, cRoom, true, false, true},     // a room system's microphone like any VoIP one
        {ulHost, false, cPhone, true, false, true},    // a telephone's state is the bridge's mute flag
        {ulHost, false, cBridged, true, false, false}, // a web attendee on the bridge: the line's is unknown
        {ulHost, false, cSilent, true, false, false},
        // Others control only themselves, and only with self control.
        {ulParticipant, true, cSelf, true, true, false},
        {ulParticipant, false, cSelf, false, false, false},
        {ulParticipant, true, cVoIP, false, false, false},
        {ulPresenter, true, cPhone, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.DN) + " by level " + std::to_string(c.Self) + (c.SelfControl ? " self" : ""));
        // The meeting is rebuilt only when the level changes. The self-control switch lives in the
        // engine's data, so it has to be set after this line.
        if (Attendees->GetMyUserLevel() != c.Self) Make(c.Self);
        Engine->GetData().SetAudioSelfControl(c.SelfControl);
        EXPECT_EQ(Logic->IsAudioControlEnabled(c.DN), c.Control);
        EXPECT_EQ(Logic->IsAudioMuteEnabled(c.DN), c.Mute);
        EXPECT_EQ(Logic->IsAudioUnmuteEnabled(c.DN), c.Unmute);
    }
    // A participant without self control cannot unmute himself once muted; a host can.
    Make(ulParticipant);
    Engine->GetData().SetAudioSelfControl(false);
    Put(*Engine, TAttendee(cSelf).Audio(asMuted).Type(actVoIP));
    EXPECT_TRUE(Logic->IsMyAudioMuted());
    EXPECT_FALSE(Logic->IsMyAudioUnmuteEnabled());
    EXPECT_FALSE(Logic->IsAllAudioUnmuteEnabled());
    Make(ulHost);
    // The level is given again because Put would otherwise write the default participant level
    // over the host's.
    Put(*Engine, TAttendee(cSelf).Level(ulHost).Audio(asMuted).Type(actVoIP));
    EXPECT_TRUE(Logic->IsMyAudioUnmuteEnabled());
    // Everybody but the own user is muted or has no state: only unmuting everyone is offered.
    EXPECT_FALSE(Logic->IsAllAudioMuteEnabled());
    EXPECT_TRUE(Logic->IsAllAudioUnmuteEnabled());
}

TEST_F(AudioLogicTest, TelephoneBridgeRules) {
    Sources(TAudioSources{asVoIP, asCallProvider});
    // Available follows the person's connected bridge call, while HangupEnable follows the rights
    // of the own user. That is why a host gets false and true for cVoIP: hanging up would be
    // allowed, but there is no bridge call to end.
    const struct {
        TUserLevel Self;
        String DN;
        bool Available, HangupEnable, MuteEnable, UnmuteEnable;
    } cases[] = {
        {ulHost, cPhone, true, true, false, true}, // muted on the bridge
        {ulHost, cBridged, true, true, false, false},
        {ulHost, cRoom, false, false, false, false}, // never through the bridge
        {ulHost, cVoIP, false, true, false, false},
        {ulHost, cSilent, false, true, false, false},
        {ulParticipant, cPhone, true, false, false, false},
        {ulParticipant, cSelf, false, true, false, false}, // self control is on by default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.DN) + " by level " + std::to_string(c.Self));
        // A rebuilt meeting has VoIP as its only source, so the bridge must be added again. The
        // comma keeps both calls under the condition.
        if (Attendees->GetMyUserLevel() != c.Self) Make(c.Self), Sources(TAudioSources{asVoIP, asCallProvider});
        EXPECT_EQ(Logic->IsQVPCHangupAvailable(c.DN), c.Available);
        EXPECT_EQ(Logic->IsQVPCMuteAvailable(c.DN), c.Available);
        EXPECT_EQ(Logic->IsQVPCUnmuteAvailable(c.DN), c.Available);
        EXPECT_EQ(Logic->IsQVPCHangupEnable(c.DN), c.HangupEnable);
        EXPECT_EQ(Logic->IsQVPCMuteEnable(c.DN), c.MuteEnable);
        EXPECT_EQ(Logic->IsQVPCUnmuteEnable(c.DN), c.UnmuteEnable);
    }
    // The list forms hold when one DN does; an empty list never.
    Make(ulHost);
    Sources(TAudioSources{asVoIP, asCallProvider});
    EXPECT_TRUE(Logic->IsQVPCHangupAvailable(TStringDynArray{cRoom, cVoIP, cPhone}));
    EXPECT_FALSE(Logic->IsQVPCHangupAvailable(TStringDynArray{cRoom, cVoIP}));
    // cBridged has no known microphone state and cPhone is muted, so unmuting holds through cPhone
    // alone, and muting holds for neither.
    EXPECT_TRUE(Logic->IsQVPCUnmuteEnable(TStringDynArray{cBridged, cPhone}));
    EXPECT_FALSE(Logic->IsQVPCMuteEnable(TStringDynArray{cBridged, cPhone}));
    EXPECT_FALSE(Logic->IsQVPCHangupEnable(TStringDynArray{}));
    EXPECT_FALSE(Logic->IsQVPCMuteAvailable(TStringDynArray{}));
}

TEST_F(AudioLogicTest, TheOwnCallWhileTheBridgeCallsBack) {
    Sources(TAudioSources{asVoIP, asCallProvider});
    // DialMe covers the call from dialling until it is disconnecting, and Dialing only the part
    // before it connects. stJoining belongs to Dialing but to none of the single-state answers, so
    // those three together do not replace DuringDialing.
    const struct {
        TicState State;
        bool DialMe, Dialing, IsDialing, Ringing, Answered, Connected;
    } cases[] = {
        {stUnknown, false, false, false, false, false, false},
        {stDialing, true, true, true, false, false, false},
        {stRinging, true, true, false, true, false, false},
        {stAnswered, true, true, false, false, true, false},
        {stJoining, true, true, false, false, false, false},
        {stConnected, true, false, false, false, false, true},
        {stDisconnecting, true, false, false, false, false, false},
        {stDisconnected, false, false, false, false, false, false},
        {stDialOutFailed, false, false, false, false, false, false},
    };
    // The nine call states are run against three states of the bridge. Only isContextCreated lets
    // an answer be true: with isStarting even a connected own call counts as no call.
    for (const TIntercallState bridge : {isContextCreated, isStarting, isContextDestroyed}) {
        Engine->GetData().IntercallData.State = bridge;
        const bool ready = bridge == isContextCreated;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(bridge) + "/" + std::to_string(c.State));
            // Each record carries the call-provider type and the host level again, so only the
            // call state changes between the rows.
            Put(*Engine, TAttendee(cSelf).Level(ulHost).Type(actCallProvider).Call(c.State));
            EXPECT_EQ(Logic->DuringDialMe(), ready && c.DialMe);
            EXPECT_EQ(Logic->IsMyAudioHangupEnabled(), ready && c.DialMe);
            EXPECT_EQ(Logic->DuringDialing(), ready && c.Dialing);
            EXPECT_EQ(Logic->IsDialStateDialing(), ready && c.IsDialing);
            EXPECT_EQ(Logic->IsDialStateRinging(), ready && c.Ringing);
            EXPECT_EQ(Logic->IsDialStateAnswerd(), ready && c.Answered);
            EXPECT_EQ(Logic->IsDialStateConnected(), ready && c.Connected);
        }
    }
}

TEST_F(AudioLogicTest, InitialMicrophoneOfADialMeCallFollowsTheMeetingsAudioType) {
    const struct {
        TAudioType Type;
        TAudioState Host, Presenter, Participant;
    } cases[] = {
        {atHosts, asUnmuted, asMuted, asMuted},
        {atHostsAndPresenters, asUnmuted, asUnmuted, asMuted},
        {atEveryone, asUnmuted, asUnmuted, asUnmuted},
        {atOffForEveryone, asMuted, asMuted, asMuted},
    };
    for (const auto& c : cases) {
        for (const TUserLevel level : {ulHost, ulPresenter, ulParticipant}) {
            SCOPED_TRACE(std::to_string(c.Type) + " level " + std::to_string(level));
            // Each of the twelve combinations starts from a new meeting, so the audio type has to
            // be set after it is built.
            Make(level);
            Engine->GetData().SetAudioType(c.Type);
            // Picks the table's column by level. For atHostsAndPresenters a presenter expects
            // asUnmuted and a participant asMuted.
            const TAudioState expected = level == ulHost ? c.Host : level == ulPresenter ? c.Presenter : c.Participant;
            EXPECT_EQ(Logic->GetInitialAudioStateForDialMe(), expected);
        }
    }
}

TEST_F(AudioLogicTest, PushToTalkNeedsAnOpenMicrophoneAndNoVoiceActivationOnBothSides) {
    // Voice activation stands in the way only when both the user's setting and the meeting's
    // feature are on; one of them alone leaves push-to-talk enabled. A muted or unknown microphone
    // disables it even with both off.
    const struct {
        TAudioState Mic;
        bool SettingVAD, MeetingVAD, Enable;
    } cases[] = {
        {asUnmuted, false, false, true}, {asUnmuted, false, true, true}, {asUnmuted, true, false, true},
        {asUnmuted, true, true, false},  {asMuted, false, false, false}, {asUnknown, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Mic) + (c.SettingVAD ? " vad" : "") + (c.MeetingVAD ? " meeting-vad" : ""));
        Put(*Engine, TAttendee(cSelf).Level(ulHost).Audio(c.Mic).Type(actVoIP));
        GetHXSettings()->GetAudioVAD().SetValue(c.SettingVAD);
        SetAudioFeature(*Engine, u"FeatureVoiceActivation", c.MeetingVAD);
        EXPECT_EQ(Logic->IsPushToTalkEnable(), c.Enable);
    }
    // Available to a VoIP user of a meeting with audio only.
    EXPECT_TRUE(Logic->IsPushToTalkAvailable());
    Sources(TAudioSources{asVoIP, asCallProvider});
    Put(*Engine, TAttendee(cSelf).Level(ulHost).Type(actCallProvider));
    EXPECT_FALSE(Logic->IsPushToTalkAvailable());
    // The own audio also needs the account's switch.
    EXPECT_TRUE(Logic->IsMyAudioAvailable());
    // The sources and the meeting's feature are unchanged, so the account's switch alone turns the
    // answer.
    GetHXSettings()->GetAudioEnable().SetValue(false);
    EXPECT_FALSE(Logic->IsMyAudioAvailable());
    EXPECT_FALSE(Logic->IsMyAudioVoIPAvailable()); // no voice engine runs here
}

TEST_F(AudioLogicTest, AudioSettingsOfOneVoIPUser) {
    Sources(TAudioSources{asVoIP, asCallProvider});
    EXPECT_TRUE(Logic->IsAudioSettingsEnable(cSelf));
    EXPECT_TRUE(Logic->IsAudioSettingsEnable(cVoIP));
    EXPECT_FALSE(Logic->IsAudioSettingsEnable(cBridged)); // not a VoIP user
    EXPECT_FALSE(Logic->IsAudioSettingsEnable(String()));
    EXPECT_TRUE(Logic->IsAudioSettingsEnable(TStringDynArray{cVoIP}));
    // Both would pass alone, but the settings are for one person at a time, so a list of two is
    // refused just as an empty one is.
    EXPECT_FALSE(Logic->IsAudioSettingsEnable(TStringDynArray{cVoIP, cSelf}));
    EXPECT_FALSE(Logic->IsAudioSettingsEnable(TStringDynArray{}));
    // The rebuilt meeting has VoIP alone, so cVoIP is still a VoIP user; it is the presenter's
    // level that limits him to his own settings.
    Make(ulPresenter);
    EXPECT_TRUE(Logic->IsAudioSettingsEnable(cSelf));
    EXPECT_FALSE(Logic->IsAudioSettingsEnable(cVoIP));
}

TEST_F(AudioLogicTest, DeviceListsOfAnAttendeeAndTheSpeakerMute) {
    // Builds the inner record of one device. It is stored as a byte array inside the attendee's
    // record, so the device list is a record within a record.
    const auto device = [](const String& lId) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(1220, lId);
        return w.ToByteArray();
    };
    TvxExtensibleStringSetter w;
    w.SetByteArray(1210, device(u"mic"));
    // The update carries the recording key alone, which is why the playback question below must be
    // answered with false.
    Engine->GetUsers().Update(cVoIP, w.ToByteArray());
    EXPECT_TRUE(Logic->IsExistingUserRecordingDevice(cVoIP));
    EXPECT_FALSE(Logic->IsExistingUserPlaybackDevice(cVoIP));
    EXPECT_FALSE(Logic->IsExistingUserRecordingDevice(u"cn=unknown"));
    // Asserted rather than expected, because the next line uses the pointer.
    ASSERT_NE(Devices->GetUserAudioRecordingDevices(cVoIP), nullptr);
    EXPECT_EQ(Devices->GetUserAudioRecordingDevices(cVoIP)->GetItem(0)->GetIdentifier(), u"mic");

    // The main view hears whether the speaker plays.
    EXPECT_TRUE(Logic->IsMyAudioSpeakerUnmuted());
    EXPECT_TRUE(Devices->AudioMuteMySpeakerEnabled());
    // The argument the main view gets is true when the speaker plays. It starts unmuted, so the
    // first change reports false and the second true; the explicit mute then reports false again,
    // which gives the three lines below.
    Logic->ChangeMyAudioSpeaker();
    EXPECT_TRUE(Logic->IsMyAudioSpeakerMuted());
    EXPECT_TRUE(Devices->AudioUnMuteMySpeakerEnabled());
    Logic->ChangeMyAudioSpeaker();
    Logic->MuteMyAudioSpeaker();
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Main.UpdateSpeakerMuteState(false)", u"Main.UpdateSpeakerMuteState(true)",
                                   u"Main.UpdateSpeakerMuteState(false)"}));
    Logic->SetAudioPTTKeyDown(true);
    EXPECT_TRUE(Engine->GetAudioPTTKeyDown());
}

TEST_F(AudioLogicTest, WithoutAnEngineTheGuardedAnswersAreNeutral) {
    // A null engine makes each call fail inside, which shows which methods catch and log the
    // failure and which pass it on.
    TAudioLogic orphan(nullptr, Attendees.get(), Devices.get());
    {
        // Each expectation has a block of its own, so its count of one logged exception covers a
        // single call.
        vxtest::ExpectLoggedExceptions logged(u"GetAudioUserType", 1);
        EXPECT_EQ(orphan.GetAudioUserType(cVoIP), autUnknown);
    }
    {
        vxtest::ExpectLoggedExceptions logged(u"GetInitialAudioStateForDialMe", 1);
        EXPECT_EQ(orphan.GetInitialAudioStateForDialMe(), asMuted);
    }
    {
        // The failure is expected under AudioControl, not under the name of the method called
        // here.
        vxtest::ExpectLoggedExceptions logged(u"AudioControl", 1);
        orphan.MuteAllAudio();
    }
    // The unguarded ones let the failure through.
    EXPECT_THROW(orphan.IsAudioAvailable(), EInvalidOperation);
}

namespace {

// The same meeting, with the engine's data session on the local meeting server.
class AudioCommandTest : public vxtest::EngineFixture {
  protected:
    // Connect comes first because the meeting is written into the connected engine. The bridge is
    // among the sources from the start, and the audio logic is built without a device list, which
    // these commands do not need.
    void SetUp() override {
        Id = Connect(cSelf, u"Self");
        FillMeeting(*Engine, ulHost);
        Engine->GetData().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
        Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
        ListAttendees(*Attendees);
        Logic = std::make_unique<TAudioLogic>(Engine.get(), Attendees.get());
    }
    // The logic objects hold the engine's address, so they go before the base fixture takes the
    // engine down.
    void TearDown() override {
        Logic.reset();
        Attendees.reset();
        EngineFixture::TearDown();
    }
    // DN and state of each audio-state command the server received.
    std::vector<String> States(size_t lCount) {
        std::vector<String> res;
        for (const TBytes& d : Received(Id, 1101, lCount)) {
            const TvxExtensibleStringGetter r(d);
            res.push_back(r.GetUnicodeString(1000) + u"=" + IntToStr(r.GetInteger(1200)));
        }
        return res;
    }

    TVirtualClockScope Clock;
    std::unique_ptr<TAttendeeLogic> Attendees;
    std::unique_ptr<TAudioLogic> Logic;
    int Id = 0;
};

} // namespace

TEST_F(AudioCommandTest, MuteCommandsReachTheServerInOrder) {
    Logic->MuteAllAudio();
    const std::vector<String> dns = Attendees->GetDNs();
    // Stops here if somebody is missing from the list, since the number of commands awaited below
    // is fixed at six.
    ASSERT_EQ(dns.size(), 6u);
    std::vector<String> expected;
    // Muting is sent as state 1 and unmuting as 2, one command for each attendee in the order of
    // the attendee logic's list.
    for (const String& dn : dns)
        expected.push_back(dn + u"=1");
    EXPECT_EQ(States(6), expected);

    // The toggles follow the attendee logic's state: the own microphone is open, the telephone muted, the
    // silent attendee has none.
    Logic->ChangeMyAudio();
    Logic->ChangeUserAudio(cPhone);
    Logic->ChangeUserAudio(cSilent);
    Logic->UnmuteUserAudios({cVoIP, cRoom});
    for (const String& line : {cSelf + u"=1", cPhone + u"=2", cVoIP + u"=2", cRoom + u"=2"})
        expected.push_back(line);
    // Six commands from muting everybody and four more make ten. The toggle for cSilent sends
    // nothing, as there is no state to reverse.
    EXPECT_EQ(States(10), expected);

    // Hanging up goes to the bridge; who may talk goes with the self-control switch.
    Logic->HangUpMyCall();
    Logic->HangUpUserCall(cPhone);
    const auto hangups = Received(Id, 2102, 2);
    // The size is asserted before the elements are read, so a missing command ends the test
    // instead of reading past the end.
    ASSERT_EQ(hangups.size(), 2u);
    EXPECT_EQ(TvxExtensibleStringGetter(hangups[0]).GetUnicodeString(7000), cSelf);
    EXPECT_EQ(TvxExtensibleStringGetter(hangups[1]).GetUnicodeString(7000), cPhone);
    // Switched off first, so that the two commands differ. The first changes the audio type and
    // carries the current self control, false; the second carries the new value, true.
    Engine->GetData().SetAudioSelfControl(false);
    Logic->SetConferenceAudioType(atEveryone);
    Logic->SetConferenceSelfControl(true);
    const auto types = Received(Id, 1420, 2);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(TvxExtensibleStringGetter(types[0]).GetInteger(3010), atEveryone);
    EXPECT_FALSE(TvxExtensibleStringGetter(types[0]).GetBoolean(3019));
    EXPECT_TRUE(TvxExtensibleStringGetter(types[1]).GetBoolean(3019));
}
