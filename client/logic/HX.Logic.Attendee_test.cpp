// The attendee presenter and the attendee logic against an engine whose participant list is filled with
// the records the server would send, recording views and the virtual clock; commands that travel are
// checked at the local meeting server.
#include "client/logic/HX.Logic.Attendee.h"

#include <gtest/gtest.h>

#include <thread>

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "testing/ExpectLoggedExceptions.h"

namespace {

const String cSelf = u"cn=self,o=example";
const String cOwner = u"cn=owner,o=example";
const String cHost = u"cn=host,o=example";
const String cPresenter = u"cn=presenter,o=example";
const String cPart = u"cn=part,o=example";
const String cPhone = u"cn=phone,o=example";
const String cRoom = u"cn=room,o=example";
const String cNoInfo = u"cn=noinfo,o=example";
const String cMobile = u"cn=mobile,o=example";

// One participant as the server's record describes it; a web user on Windows with every privilege
// unless said otherwise.
struct TPerson {
    explicit TPerson(String lDN) : DN(std::move(lDN)) {}
    TPerson& Named(String v) { return CN = std::move(v), *this; }
    TPerson& Level(TUserLevel v) { return FLevel = v, *this; }
    TPerson& Kinds(TUserKinds v) { return FKinds = v, *this; }
    TPerson& Owner() { return FOwner = true, *this; }
    TPerson& NoInfo() { return FHasInfo = false, *this; }
    TPerson& OS(TvxOperatingSystemType v) { return FOS = v, *this; }
    TPerson& Privileges(TPrivileges v) { return FPrivileges = v, *this; }
    TPerson& Call(TicState v, bool lMuted = false) { return FIcState = v, FIcMuted = lMuted, *this; }
    TPerson& Integrity(TvxIntegrityLevel v) { return FIntegrity = v, *this; }

    String DN;
    String CN;
    TUserLevel FLevel = ulParticipant;
    TUserKinds FKinds{ukWeb};
    bool FOwner = false;
    bool FHasInfo = true;
    TvxOperatingSystemType FOS = osWindows;
    TPrivileges FPrivileges = TPrivileges::FromMask(0xFFFF);
    int32_t FIcState = -1; // -1: no call-provider keys
    bool FIcMuted = false;
    TvxIntegrityLevel FIntegrity = ilHigh;
};

TBytes SysInfoXml(TvxOperatingSystemType lOS, TvxIntegrityLevel lIntegrity) {
    TvxSystemInformation info;
    info.OperatingSystem().OperatingSystemType = lOS;
    info.OperatingSystem().IntegrityLevel = lIntegrity;
    return CompressBytes(info.SaveToXml(false));
}

void AddPerson(TvxConference& lEngine, const TPerson& p) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, p.CN.empty() ? p.DN : p.CN);
    w.SetInteger(1003, p.FLevel);
    w.SetInteger(1005, int32_t(p.FPrivileges.Mask()));
    w.SetBoolean(1006, p.FOwner);
    w.SetInteger(1007, int32_t(p.FKinds.Mask()));
    if (p.FHasInfo) w.SetByteArray(1400, SysInfoXml(p.FOS, p.FIntegrity));
    if (p.FIcState >= 0) {
        w.SetInteger(1703, p.FIcState);
        w.SetBoolean(1702, p.FIcMuted);
    }
    lEngine.GetUsers().Add(p.DN);
    lEngine.GetUsers().Update(p.DN, w.ToByteArray());
}

// A meeting: the local user (a host unless said otherwise), the owner, one of each level, a telephone
// line, a room system, a participant without system information and a mobile one.
void FillMeeting(TvxConference& lEngine, TUserLevel lSelfLevel = ulHost, bool lSelfOwner = false) {
    lEngine.SetDN(cSelf);
    TPerson self(cSelf);
    self.Level(lSelfLevel);
    if (lSelfOwner) self.Owner();
    AddPerson(lEngine, self);
    AddPerson(lEngine, TPerson(cOwner).Level(ulHost).Owner());
    AddPerson(lEngine, TPerson(cHost).Level(ulHost));
    AddPerson(lEngine, TPerson(cPresenter).Level(ulPresenter));
    AddPerson(lEngine, TPerson(cPart));
    AddPerson(lEngine, TPerson(cPhone).Kinds(TUserKinds{ukCall}).NoInfo().Call(stConnected));
    AddPerson(lEngine, TPerson(cRoom).Kinds(TUserKinds{ukWeb, ukSIP}).NoInfo());
    AddPerson(lEngine, TPerson(cNoInfo).NoInfo());
    AddPerson(lEngine, TPerson(cMobile).OS(osAndroid));
}

class AttendeeTest : public ::testing::Test {
  protected:
    void SetUp() override { Make(ulHost); }
    void Make(TUserLevel lSelfLevel, bool lSelfOwner = false) {
        Logic.reset();
        Engine = std::make_unique<TvxConference>();
        FillMeeting(*Engine, lSelfLevel, lSelfOwner);
        Logic = std::make_unique<TAttendeeLogic>(Engine.get());
        Logic->Initialize(&Views.Attendees);
        Logic->SetMainViews(&Views.Main, &Views.Notification);
        Logic->GetAttendees().SetDialogView(&Views.Dialog);
    }

    TVirtualClockScope Clock;
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine;
    std::unique_ptr<TAttendeeLogic> Logic;
};

} // namespace

// The main window's closing frees the attendee logic of its engine. A late call of that window (here through
// the lazy accessor of a share logic made afresh) answers nothing and makes no attendee logic over the old
// engine, so the next window's logic is made over the next window's engine.
TEST(AttendeeLogicSingleton, ALateCallAfterTheWindowClosedMakesNoneAndTheNextWindowGetsItsOwnEngine) {
    TVirtualClockScope clock;
    TvxConference first;
    FillMeeting(first, ulHost);
    TvxConference second;
    FillMeeting(second, ulParticipant);
    SetAttendeeLogicConference(&first);
    ASSERT_TRUE(AttendeeLogic()->IsMyUserLevelHost());
    EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
    ASSERT_FALSE(HasAttendeeLogic());

    {
        // The late call is the caller's fault: it is logged.
        vxtest::ExpectLoggedExceptions late(u"The attendee logic ended with the main window", 1);
        EXPECT_FALSE(ShareLogic()->IsShareEnable());
    }
    ShareLogic()->ActivateShare(u"share-1");
    EXPECT_TRUE(ShareLogic()->GetDNs().empty());
    EXPECT_FALSE(HasAttendeeLogic()) << "a late call made the attendee logic again";

    // The closed window's data module lets go of its engine; the next window brings its own.
    SetAttendeeLogicConference(nullptr);
    SetAttendeeLogicConference(&second);
    EXPECT_FALSE(AttendeeLogic()->IsMyUserLevelHost());
    EXPECT_TRUE(AttendeeLogic()->IsMyUserLevelParticipant());
    // That window closes too: both singletons go.
    EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
    EXPECT_FALSE(HasAttendeeLogic());
    EXPECT_FALSE(HasShareLogic());
    SetAttendeeLogicConference(nullptr);
}

TEST_F(AttendeeTest, TerminalTypesFollowKindsThenSystemInformation) {
    const struct {
        String DN;
        TAttendeeTerminalType Type;
        bool CallOnly, RoomSystem, VoIP, Dial;
    } cases[] = {
        {cPart, attPC, false, false, true, false},       {cMobile, attMobile, false, false, true, false},
        {cPhone, attPhone, true, false, false, true},    {cRoom, attSIP, false, true, true, false},
        {cNoInfo, attUnknown, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.DN));
        EXPECT_EQ(Logic->GetAttendeeTerminalType(c.DN), c.Type);
        EXPECT_EQ(Logic->IsCallOnlyUser(c.DN), c.CallOnly);
        EXPECT_EQ(Logic->IsRoomSystemUser(c.DN), c.RoomSystem);
        EXPECT_EQ(Logic->IsAudioVoIPAvailable(c.DN), c.VoIP);
        EXPECT_EQ(Logic->IsAudioDialAvailable(c.DN), c.Dial);
    }
    // A web user that also dials in is no telephone line.
    AddPerson(*Engine, TPerson(u"cn=both").Kinds(TUserKinds{ukWeb, ukCall}));
    EXPECT_EQ(Logic->GetAttendeeTerminalType(u"cn=both"), attPC);
    EXPECT_FALSE(Logic->IsAudioVoIPAvailable(u"cn=both"));
}

TEST_F(AttendeeTest, RoleRulesByTheLocalUsersLevel) {
    // Rules on the other attendees as a host, presenter and participant see them.
    const struct {
        TUserLevel Self;
        String DN;
        bool Make, Expel, ChangePrivileges, SystemInfo, NetworkTools;
    } cases[] = {
        {ulHost, cPart, true, true, true, true, true},
        {ulHost, cPresenter, true, true, true, true, true},
        {ulHost, cHost, true, true, true, true, true},
        {ulHost, cSelf, false, false, true, true, true},
        {ulHost, cOwner, false, false, false, true, true}, // the owner's privileges are the owner's
        {ulHost, cPhone, false, false, false, false, false},
        {ulHost, cNoInfo, false, false, false, false, false},
        {ulHost, cRoom, false, false, true, false, false},
        {ulHost, cMobile, true, true, true, true, false},
        {ulPresenter, cPart, false, false, false, false, false},
        {ulParticipant, cPart, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.DN + u" seen by level " + IntToStr(c.Self)));
        if (Logic->GetMyUserLevel() != c.Self) Make(c.Self);
        EXPECT_EQ(Logic->IsMakeEnabled(c.DN), c.Make);
        EXPECT_EQ(Logic->IsExpelEnabled(c.DN), c.Expel);
        EXPECT_EQ(Logic->IsChangePrivilegesEnabled(c.DN), c.ChangePrivileges);
        EXPECT_EQ(Logic->IsSystemInfoEnabled(c.DN), c.SystemInfo);
        EXPECT_EQ(Logic->IsNetworkToolsEnabled(c.DN), c.NetworkTools);
        EXPECT_EQ(Logic->IsChangeScreenNameEnabled(c.DN), c.DN == cSelf);
    }
    // The owner who is the local host may change the own privileges.
    Make(ulHost, true);
    EXPECT_TRUE(Logic->IsChangePrivilegesEnabled(cSelf));
}

TEST_F(AttendeeTest, ListFormsOfTheRules) {
    using L = TStringDynArray;
    const struct {
        L DNs;
        bool Make, Expel, ChangePrivileges, DisconnectRoomSystem, ControlRoomSystemVideo, ChangeName;
    } cases[] = {
        {{}, true, true, false, false, false, false},
        {{cPart}, true, true, true, false, false, false},
        {{cPart, cMobile}, true, true, false, false, false, false},
        {{cPart, cPresenter}, false, true, false, false, false, false}, // two levels
        {{cPart, cSelf}, false, false, false, false, false, false},
        {{cPart, cOwner}, false, false, false, false, false, false},
        {{cPart, cPhone}, false, false, false, false, false, false},
        {{cRoom}, true, false, true, true, true, false}, // the list form of Make does not test room systems
        {{cRoom, cPart}, true, false, false, true, false, false},
        {{cSelf}, false, false, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            UTF8Encode(c.DNs.size() ? c.DNs[0] + u" +" + IntToStr(int64_t(c.DNs.size()) - 1) : String(u"empty")));
        EXPECT_EQ(Logic->IsMakeEnabled(c.DNs), c.Make);
        EXPECT_EQ(Logic->IsExpelEnabled(c.DNs), c.Expel);
        EXPECT_EQ(Logic->IsChangePrivilegesEnabled(c.DNs), c.ChangePrivileges);
        EXPECT_EQ(Logic->IsDisconnectRoomSystemEnabled(c.DNs), c.DisconnectRoomSystem);
        EXPECT_EQ(Logic->IsControlRoomSystemVideoEnabled(c.DNs), c.ControlRoomSystemVideo);
        EXPECT_EQ(Logic->IsChangeScreenNameEnabled(c.DNs), c.ChangeName);
    }
    EXPECT_FALSE(Logic->IsNetworkToolsEnabled(L{}));
    EXPECT_TRUE(Logic->IsNetworkToolsEnabled(L{cPart, cPhone})); // the first DN decides
    EXPECT_FALSE(Logic->IsDownHandEnabled(L{}));
    // Two room systems: each single form holds, the list form of the single-DN rules does not.
    AddPerson(*Engine, TPerson(u"cn=room2").Kinds(TUserKinds{ukSIP}).NoInfo());
    EXPECT_TRUE(Logic->IsControlRoomSystemShareEnabled(u"cn=room2"));
    EXPECT_FALSE(Logic->IsControlRoomSystemShareEnabled(L{cRoom, u"cn=room2"}));
    // Participants see no room-system controls, but the connection status.
    Make(ulParticipant);
    EXPECT_FALSE(Logic->IsDisconnectRoomSystemEnabled(L{cRoom}));
    EXPECT_TRUE(Logic->IsRoomSystemConnectionStatusEnabled(L{cRoom}));
}

TEST_F(AttendeeTest, MakeLevelNeedsSomebodyElseOfAnotherLevel) {
    // The presenter holds nobody yet.
    EXPECT_FALSE(Logic->IsMakeHostEnabled());
    Logic->ConferenceUserAdd(nullptr, cSelf);
    Logic->ConferenceUserAdd(nullptr, cOwner);
    Logic->ConferenceUserAdd(nullptr, cHost);
    EXPECT_FALSE(Logic->IsMakeHostEnabled());
    EXPECT_TRUE(Logic->IsMakePresenterEnabled());
    EXPECT_TRUE(Logic->IsMakeParticipantEnabled());
    Logic->ConferenceUserAdd(nullptr, cPart);
    EXPECT_TRUE(Logic->IsMakeHostEnabled());
}

TEST_F(AttendeeTest, TranslatedNamesOfTelephoneAttendees) {
    Engine->GetData().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
    const struct {
        String CN;
        TUserKinds Kinds;
        bool SeesNumbers;
        String Shown;
    } cases[] = {
        {u"dial in user 5551234", {ukCall}, true, u"Dial in User 5551234"},
        {u"Dial In User 5551234", {ukCall}, false, u"Dial in User"},
        {u"RESTRICTED", {ukCall}, true, u"Restricted"},
        {u"call from anonymous", {ukCall}, true, u"call from Anonymous"},
        {u"dial in user 555", {ukWeb}, true, u"dial in user 555"}, // not a telephone attendee
        {u"Ada", {ukCall}, false, u"Ada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.CN));
        TPrivileges own = TPrivileges::FromMask(0xFFFF);
        if (!c.SeesNumbers) own = own - TPrivileges{prViewParticipantPhoneNumbers};
        AddPerson(*Engine, TPerson(cSelf).Level(ulHost).Privileges(own));
        AddPerson(*Engine, TPerson(u"cn=caller").Named(c.CN).Kinds(c.Kinds).NoInfo());
        EXPECT_EQ(Logic->GetTranslatedCN(u"cn=caller"), c.Shown);
    }
    // Without the call provider the name is shown as it is.
    Engine->GetData().SetAudioSources(TAudioSources{asVoIP});
    AddPerson(*Engine, TPerson(u"cn=caller").Named(u"dial in user 555").Kinds(TUserKinds{ukCall}).NoInfo());
    EXPECT_EQ(Logic->GetTranslatedCN(u"cn=caller"), u"dial in user 555");
}

TEST_F(AttendeeTest, AudioStateAndCallProviderStatus) {
    Engine->GetData().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
    AddPerson(*Engine, TPerson(u"cn=muted-phone").Kinds(TUserKinds{ukCall}).NoInfo().Call(stConnected, true));
    AddPerson(*Engine, TPerson(u"cn=ringing").Kinds(TUserKinds{ukCall}).NoInfo().Call(stRinging));
    const struct {
        String DN;
        TAudioState State;
        String Status;
        bool Disconnected;
    } cases[] = {
        {cPhone, asUnmuted, u"[On Call]", false},
        {u"cn=muted-phone", asMuted, u"[On Call]", false},
        {u"cn=ringing", asUnknown, u"[Ringing]", false},
        // A VoIP user whose audio type is not VoIP yet; the engine keeps (empty) call-provider data for
        // every participant, which counts as a call not connected.
        {cPart, asUnknown, u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.DN));
        EXPECT_EQ(Logic->GetUserAudioState(c.DN), c.State);
        EXPECT_EQ(Logic->GetUserCallProviderStatusString(c.DN), c.Status);
        EXPECT_EQ(Logic->IsUserCallProviderStatusDisconnected(c.DN), c.Disconnected);
    }
    // A VoIP-only meeting makes everyone a VoIP user and the engine's state holds.
    Engine->GetData().SetAudioSources(TAudioSources{asVoIP});
    Engine->GetUsers().SetAudioState(cPart, asMuted);
    EXPECT_EQ(Logic->GetUserAudioConferenceType(cPart), actVoIP);
    EXPECT_EQ(Logic->GetUserAudioState(cPart), asMuted);
    EXPECT_TRUE(Logic->IsUserAudioUnmuteAvailable(cPart));
    EXPECT_FALSE(Logic->IsUserAudioMuteAvailable(cPart));
    // A participant may unmute itself only where the meeting allows self control.
    Make(ulParticipant);
    Engine->GetData().SetAudioSources(TAudioSources{asVoIP});
    Engine->GetUsers().SetAudioState(cSelf, asMuted);
    EXPECT_TRUE(Logic->IsUserAudioUnmuteAvailable(cSelf));
    EXPECT_FALSE(Logic->IsUserAudioUnmuteAvailable(cPart) || Logic->IsUserAudioMuteAvailable(cPart));
    Engine->GetData().SetAudioSelfControl(false);
    EXPECT_FALSE(Logic->IsUserAudioUnmuteAvailable(cSelf));
}

TEST_F(AttendeeTest, PingSummaryAndAutomaticRecorder) {
    std::vector<int32_t> res{7};
    Logic->GetMyPingLowHighAverage(res);
    EXPECT_EQ(res, std::vector<int32_t>{7}); // no samples: nothing appended
    EXPECT_TRUE(Logic->IsAutomaticRecordUser(u"SR[448b88da-7c31-4056-9ec9-cc4c5b3c4924]"));
    EXPECT_TRUE(Logic->IsAutomaticRecordUser(u"448B88DA-7C31-4056-9EC9-CC4C5B3C4924"));
    EXPECT_FALSE(Logic->IsAutomaticRecordUser(cPart));
    EXPECT_EQ(TvxConference::GetPingRating(-1), 0);
    EXPECT_EQ(TvxConference::GetPingRating(40), 5);
    EXPECT_EQ(TvxConference::GetPingRating(41), 4);
    EXPECT_EQ(TvxConference::GetPingRating(190), 1);
    EXPECT_EQ(TvxConference::GetPingRating(191), 0);
}

TEST_F(AttendeeTest, ArrivalsAndDeparturesReachTheViews) {
    int64_t sinceOpen = 1000;
    Logic->Hooks().MillisecondsSinceOpen = [&] { return sinceOpen; };
    Logic->Hooks().NotifyBalloon = [](bool) { return true; };
    // Within the first five seconds: no balloon.
    Logic->ConferenceUserAdd(nullptr, cPart);
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Attendees.UpdateUserGroups()", u"Main.UpdateAttendeeNumber()"}));
    sinceOpen = 6000;
    Logic->ConferenceUserAdd(nullptr, cMobile);
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Attendees.UpdateUserGroups()", u"Main.UpdateAttendeeNumber()",
                                   u"Notification.ShowMessage(5, " + cMobile + u" has joined., false, false, 5000)"}));
    Logic->ConferenceUserDelete(nullptr, cMobile);
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{
                  u"Main.ReloadAudioSettings(" + cMobile + u")", u"Main.ReloadVideoSettings(" + cMobile + u")",
                  u"Attendees.DeleteUser(" + cMobile + u")", u"Main.UpdateAttendeeNumber()", u"Main.IsClosing()",
                  u"Notification.ShowMessage(6, " + cMobile + u" has left., false, false, 5000)"}));
    EXPECT_FALSE(Logic->IsExistingAttendee(cMobile));
    // A telephone bridge line is no attendee.
    AddPerson(*Engine, TPerson(u"cn=bridge").Named(u"Phone Bridge").Kinds(TUserKinds{ukCall, ukPhoneBridge}));
    Logic->ConferenceUserAdd(nullptr, u"cn=bridge");
    Logic->ConferenceUserDelete(nullptr, u"cn=bridge");
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Main.PhoneBridgeConnection(true)", u"Main.PhoneBridgeConnection(false)"}));
    EXPECT_FALSE(Logic->IsExistingAttendee(u"cn=bridge"));
    // A presenter's view of a participant leaving: nothing shown for a hidden one.
    AddPerson(*Engine, TPerson(u"cn=hidden").Kinds(TUserKinds{ukWeb, ukHidden}));
    Logic->ConferenceUserAdd(nullptr, u"cn=hidden");
    Views.Journal.TakeLines();
    Logic->ConferenceUserDelete(nullptr, u"cn=hidden");
    EXPECT_EQ(
        Views.Journal.TakeLines(),
        (std::vector<String>{u"Main.ReloadAudioSettings(cn=hidden)", u"Main.ReloadVideoSettings(cn=hidden)",
                             u"Attendees.DeleteUser(cn=hidden)", u"Main.UpdateAttendeeNumber()", u"Main.IsClosing()"}));
    // Other events forwarded by the controller.
    Logic->ConferenceUserCN(nullptr, cPart, u"Pat");
    Logic->ConferenceWaitingUserUpdate(nullptr, u"cn=w");
    Logic->ConferenceWaitingUserDelete(nullptr, u"cn=w");
    Logic->ConferenceAudioType(nullptr);
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Attendees.UpdateUserCN(" + cPart + u", Pat)", u"Attendees.AddWaitingUser(cn=w)",
                                   u"Attendees.DeleteWaitingUser(cn=w)", u"Attendees.UpdateControls()"}));
}

TEST_F(AttendeeTest, CongestionMarkLastsThreeSecondsOnTheTick) {
    Logic->ConferenceUserAdd(nullptr, cPart);
    Views.Journal.TakeLines();
    Logic->ConferenceUserCongested(nullptr, cPart);
    Logic->ConferenceUserCongested(nullptr, u"cn=unknown"); // nothing for an unknown DN
    EXPECT_FALSE(Logic->IsCongested(cPart));
    Clock->Advance(250);
    EXPECT_TRUE(Logic->IsCongested(cPart));
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{u"Attendees.PaintUser(" + cPart + u")"});
    Clock->Advance(2750); // 3000 ms after the report: still congested, nothing repainted
    EXPECT_TRUE(Logic->IsCongested(cPart));
    EXPECT_TRUE(Views.Journal.TakeLines().empty());
    Clock->Advance(250);
    EXPECT_FALSE(Logic->IsCongested(cPart));
    const auto lines = Views.Journal.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], u"Attendees.PaintUser(" + cPart + u")");
    EXPECT_EQ(Views.Journal.GetCalls().back().Tick, 3250);
    EXPECT_FALSE(Logic->GetAttendees().GetPaintTimerRunning()) << "no mark left to change";
    Logic->ConferenceUserCongested(nullptr, cPart); // a new report starts it again
    EXPECT_TRUE(Logic->GetAttendees().GetPaintTimerRunning());
}

// The tick that lights the talking marks sleeps while no mark is lit; the first strong voice packet of a
// talk, from whichever thread the engine takes it on, starts it again, a weak one does not.
TEST_F(AttendeeTest, TheTalkingTickSleepsUntilATalkStarts) {
    Engine->GetData().SetAudioSources(TAudioSources{asVoIP});
    Logic->ConferenceUserAdd(nullptr, cPart);
    TUsers& users = Logic->GetAttendees();
    Clock->Advance(250);
    EXPECT_FALSE(users.GetPaintTimerRunning()) << "nobody talks";
    std::thread([&] { Engine->GetUsers().AddAudioPacket(cPart, 1999); }).join();
    ProcessMessages();
    EXPECT_FALSE(users.GetPaintTimerRunning()) << "a weak packet";
    std::thread([&] { Engine->GetUsers().AddAudioPacket(cPart, 2000); }).join();
    ProcessMessages();
    EXPECT_TRUE(users.GetPaintTimerRunning()) << "a talk started";
    const auto lit = [&] {
        TUser* user = nullptr;
        if (!users.Lock(cPart, user)) return false;
        const bool active = user->GetAudioActive();
        users.Unlock();
        return active;
    };
    // The next tick lights the mark unless more than 200 ms passed on a crowded machine; either way the
    // tick goes on while the mark is lit and stops once the talk has ended.
    Clock->Advance(250);
    if (lit()) EXPECT_TRUE(users.GetPaintTimerRunning());
    ASSERT_TRUE(RunUntil(
        [&] {
            Clock->Advance(250);
            return !users.GetPaintTimerRunning();
        },
        5000));
    EXPECT_FALSE(lit());
}

TEST_F(AttendeeTest, PresenterKeepsTheFirstArrival) {
    TUsers& users = Logic->GetAttendees();
    users.Add(cPart);
    const TDateTime first = Logic->GetCreatedAt(cPart);
    Clock->Advance(1000);
    users.Add(cPart);
    EXPECT_EQ(Logic->GetCreatedAt(cPart), first);
    Logic->SetPrevUserLevel(cPart, ulHost);
    EXPECT_EQ(Logic->GetPrevUserLevel(cPart), ulHost);
    Logic->SetPrevUserLevel(u"cn=unknown", ulHost);
    EXPECT_EQ(Logic->GetPrevUserLevel(u"cn=unknown"), ulParticipant);
    TUser* user = nullptr;
    EXPECT_FALSE(users.Lock(u"cn=unknown", user));
    EXPECT_EQ(user, nullptr);
    users.Delete(cPart);
    users.Delete(cPart);
    EXPECT_TRUE(users.GetDNs().empty());
    // Paint: a known DN, the empty DN for all rows, nothing for an unknown one.
    users.Add(cPart);
    users.Paint(cPart);
    users.Paint(String());
    users.Paint(u"cn=unknown");
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Attendees.PaintUser(" + cPart + u")", u"Attendees.PaintUser()"}));
}

TEST_F(AttendeeTest, ThePresenterMatchesDNsWithoutCaseAsTheEngineDoes) {
    TUsers& users = Logic->GetAttendees();
    users.Add(u"cn=Part,o=Example");
    users.Add(u"CN=PART,O=EXAMPLE");
    EXPECT_EQ(users.GetDNs(), std::vector<String>{u"cn=Part,o=Example"}) << "one participant, first spelling";
    TUser* user = nullptr;
    if (users.Lock(u"cn=part,o=example", user)) {
        EXPECT_EQ(user->GetDN(), u"cn=Part,o=Example");
        users.Unlock();
    } else {
        ADD_FAILURE() << "not found in another spelling";
    }
    Views.Journal.TakeLines();
    users.Paint(u"CN=part,o=example");
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{u"Attendees.PaintUser(CN=part,o=example)"});
    // A departure in another spelling leaves no nameless row behind.
    users.Delete(u"CN=part,O=example");
    EXPECT_TRUE(users.GetDNs().empty());
    EXPECT_FALSE(users.Lock(u"cn=Part,o=Example", user));
}

TEST_F(AttendeeTest, FileAccessRequestNeedsSystemInformation) {
    Logic->UserRequestFileTransfer(cPhone);
    EXPECT_TRUE(Views.Journal.TakeLines().empty());
    AddPerson(*Engine, TPerson(u"cn=uac").Named(u"Uma").Integrity(ilMedium));
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 101);
    Logic->UserRequestFileTransfer(u"cn=uac");
    const auto lines = Views.Journal.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"files of Uma."), String::npos);
    EXPECT_NE(lines[0].find(u"\n\nNote that UAC is enabled"), String::npos);
    EXPECT_NE(lines[0].find(u"Confirm Remote File Access?"), String::npos);
}

namespace {

class AttendeeCommandTest : public vxtest::EngineFixture {
  protected:
    void SetUp() override {
        Id = Connect(cSelf, u"Self");
        FillMeeting(*Engine);
        Logic = std::make_unique<TAttendeeLogic>(Engine.get());
        Logic->Initialize(&Views.Attendees);
        Logic->GetAttendees().SetDialogView(&Views.Dialog);
    }
    void TearDown() override {
        Logic.reset();
        EngineFixture::TearDown();
    }
    // The DN and the Boolean 7020 of each expulsion the server received.
    std::vector<String> Expelled(size_t lCount) {
        std::vector<String> res;
        for (const TBytes& d : Received(Id, 1008, lCount)) {
            const TvxExtensibleStringGetter r(d);
            res.push_back(r.GetUnicodeString(1000) + (r.GetBoolean(7020) ? u" hangup" : u""));
        }
        return res;
    }

    TVirtualClockScope Clock;
    TFakeViews Views;
    std::unique_ptr<TAttendeeLogic> Logic;
    int Id = 0;
};

} // namespace

TEST_F(AttendeeCommandTest, ExpelAsksWhereItMust) {
    // One attendee without a telephone call: no question.
    Logic->UsersExpel({cPart});
    EXPECT_TRUE(Views.Journal.TakeLines().empty());
    EXPECT_EQ(Expelled(1), std::vector<String>{cPart});
    // Two: asked, refused, then accepted.
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 101);
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 100);
    Logic->UsersExpel({cPart, cMobile});
    Logic->UsersExpel({cPart, cMobile});
    const String question = u"Dialog.TaskMessageDlg(4, Expel Attendees, Are you sure you want to expel 2 attendees "
                            u"from the meeting room?, [Expel|Don't expel], [], 4, nil, 2)";
    EXPECT_EQ(Views.Journal.TakeLines(), (std::vector<String>{question, question}));
    EXPECT_EQ(Expelled(3), (std::vector<String>{cPart, cPart, cMobile}));
    // A connected telephone attendee: asked with the hang-up box ticked; unticking expels without hanging up.
    Views.Journal.Answer(u"Dialog.TaskMessageDlgWithVerification", 100, {false});
    Logic->UsersExpel({cPhone});
    Views.Journal.Answer(u"Dialog.TaskMessageDlgWithVerification", 100);
    Logic->UsersExpel({cPhone});
    const String checkQuestion = u"Dialog.TaskMessageDlgWithVerification(4, Expel Attendees, Are you sure you want to "
                                 u"expel 1 attendees from the meeting room?, Hangup phone call, true, "
                                 u"[Expel|Don't expel], [], 4, 2)";
    EXPECT_EQ(Views.Journal.TakeLines(), (std::vector<String>{checkQuestion, checkQuestion}));
    EXPECT_EQ(Expelled(5), (std::vector<String>{cPart, cPart, cMobile, cPhone, cPhone + u" hangup"}));
}

TEST_F(AttendeeCommandTest, HostCommandsReachTheServer) {
    Logic->MakeHost({cPart});
    Logic->MakeParticipant({cPresenter});
    const auto levels = Received(Id, 1001, 2);
    const auto privileges = Received(Id, 1002, 2);
    ASSERT_EQ(levels.size(), 2u);
    ASSERT_EQ(privileges.size(), 2u);
    EXPECT_EQ(TvxExtensibleStringGetter(levels[0]).GetInteger(1003), ulHost);
    EXPECT_EQ(TvxExtensibleStringGetter(privileges[0]).GetInteger(1005), 0xFFFF);
    EXPECT_EQ(TvxExtensibleStringGetter(levels[1]).GetUnicodeString(1000), cPresenter);
    EXPECT_EQ(TvxExtensibleStringGetter(privileges[1]).GetInteger(1005),
              int32_t(Engine->GetData().GetPrivileges().Mask()));
    // A privilege already held is not sent again; one missing is.
    Logic->SetUserPrivilege(cPart, prChat, true);
    AddPerson(*Engine, TPerson(cMobile).OS(osAndroid).Privileges(TPrivileges{prSave}));
    Logic->SetUserPrivilege(cMobile, prChat, true);
    const auto added = Received(Id, 1003, 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(TvxExtensibleStringGetter(added[0]).GetUnicodeString(1000), cMobile);
    EXPECT_EQ(TvxExtensibleStringGetter(added[0]).GetInteger(1004), prChat);
    // Hosts lower hands; a host does not raise one.
    Logic->RaiseHand();
    Logic->DownAllHands();
    Logic->DownUserHand(cPart);
    EXPECT_EQ(Received(Id, 2902).size(), 1u);
    EXPECT_EQ(Received(Id, 2901).size(), 1u);
    Logic->UserNetworkTools(cPart, TNetworkTool::ntLatency);
    const auto tool = Received(Id, 1020);
    ASSERT_EQ(tool.size(), 1u);
    const TvxExtensibleStringGetter t(tool[0]);
    EXPECT_EQ(t.GetInteger(1600), int32_t(TNetworkTool::ntLatency));
    EXPECT_TRUE(t.GetBoolean(1601));
    EXPECT_EQ(t.GetUnicodeString(1602), cSelf);
    for (const auto& l : Server.Log(Id))
        EXPECT_FALSE(l.Incoming && l.Command == 2900) << "a host raised a hand";
}
