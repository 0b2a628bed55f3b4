/*
 * Answers the client's questions about meeting audio and forwards its audio commands to the
 * conference engine. Classification starts from the meeting's set of audio sources and then looks
 * at the single user, while the mute questions combine a right (host or self control) with the
 * user's present state. Answers are read afresh from the engine, attendee logic and device objects
 * on each call, so two calls in a row may differ. The commands do not test rights or availability
 * themselves; a caller is expected to ask the matching question first. Microphone muting runs
 * through AudioControl, speaker muting through ApplySpeakerMute.
 */
#include "client/logic/HX.Logic.Audio.h"

#include <algorithm>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.View.Main.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "media/audio/vxAudioMixerControl.h"

namespace {

// These sets are matched exactly by AudioSourcesAre, so a meeting with asVoIP and asCallProvider
// matches cVoIPAndCallProvider but neither cVoIPOnly nor cCallProviderOnly. A combination not
// listed here, such as asVoIP with asPhone, matches none of them.
const TAudioSources cVoIPOnly{asVoIP};
const TAudioSources cPhoneOnly{asPhone};
const TAudioSources cCallProviderOnly{asCallProvider};
const TAudioSources cVoIPAndCallProvider{asVoIP, asCallProvider};

// The current account's switch, or its default when there is no settings file object.
bool HXSetting(TvxXMLBoolean& (TXMLHXSettings::*lKey)() const, bool lDefault) {
    // The key is a pointer to a getter, so one null check serves both switches read in this unit,
    // GetAudioEnable and GetAudioVAD.
    TXMLHXSettings* hx = GetHXSettings();
    return hx ? (hx->*lKey)().GetValue() : lDefault;
}

} // namespace

// Null pointers are accepted and stored as they are; the accessors below replace them with the
// shared objects at the time of use.
TAudioLogic::TAudioLogic(TvxConference* lConference, TAttendeeLogic* lAttendees, TDevices* lDevices)
    : FConference(lConference), FAttendees(lAttendees), FDevices(lDevices) {}

// A conference given to the constructor wins. Otherwise the data module is looked up on each call
// instead of being remembered, so the result follows the module that exists now. With neither
// present this throws, and callers outside a Guarded block, such as MyDN, pass the exception on.
TvxConference& TAudioLogic::Engine() const {
    if (FConference) return *FConference;
    TDataModuleConference* module = DataModuleConference();
    if (!module) throw EInvalidOperation(u"No conference engine");
    return module->GetConference();
}

TAttendeeLogic& TAudioLogic::Attendees() const {
    return FAttendees ? *FAttendees : *AttendeeLogic();
}

TDevices& TAudioLogic::Devices() const {
    return FDevices ? *FDevices : HXDevices();
}

String TAudioLogic::MyDN() const {
    return Engine().GetDN();
}

bool TAudioLogic::IsHost() const {
    return Attendees().IsMyUserLevelHost();
}

// The meeting's audio sources are compared as a whole set.
bool TAudioLogic::AudioSourcesAre(TAudioSources lSources) const {
    return Engine().GetData().GetAudioSources() == lSources;
}

// One matching DN is enough, and the search stops there; an empty list gives false. The caller's
// method name is passed through so that Guarded receives the public method and not this helper.
template <class F> bool TAudioLogic::AnyOf(const TStringDynArray& lDNs, const char16_t* lMethod, F&& lSingle) {
    return Guarded(this, lMethod, false, [&] {
        return std::any_of(lDNs.begin(), lDNs.end(), [&](const String& dn) { return lSingle(dn); });
    });
}

// ---------------------------------------------------------------- availability and classification

TAudioUserType TAudioLogic::GetAudioUserType(const String& lUserDN) {
    return Guarded(this, u"GetAudioUserType", autUnknown, [&] {
        TvxConference& engine = Engine();
        const TUserKinds kinds = engine.GetUsers().GetKind(lUserDN);
        // Room systems must be sorted out first: with VoIP as the only source, the tests further
        // down would class them as plain autVoIP. A source set that fits neither test, for example
        // asCallProvider alone, leaves a room system at autRoomSystemNoAudio.
        if (kinds.Contains(ukSIP)) {
            if (AudioSourcesAre(cVoIPOnly) || AudioSourcesAre(cVoIPAndCallProvider)) return autRoomSystemVoIP;
            if (AudioSourcesAre(cPhoneOnly)) return autRoomSystemPhone;
            return autRoomSystemNoAudio;
        }
        // A meeting with a single source of phone or VoIP settles the type for everybody else
        // without asking about the user. Only other source sets need the per-user lookups that
        // follow.
        if (AudioSourcesAre(cPhoneOnly)) return autPhone;
        if (AudioSourcesAre(cVoIPOnly)) return autVoIP;
        if (engine.GetUserAudioConferenceType(lUserDN) == actVoIP) return autVoIP;
        // Only a connected call counts. With VoIP and call provider both offered, a user who is
        // not on VoIP and whose call is stConnected becomes autDialMe if the kinds include ukWeb
        // and autDialIn if not; the same user while still stRinging is autDialNoAudio.
        TIntercallUserData call;
        if (engine.GetUserIntercall(lUserDN, call) && call.State == stConnected)
            return kinds.Contains(ukWeb) ? autDialMe : autDialIn;
        return autDialNoAudio;
    });
}

// The feature flag alone is not enough: a meeting with audio allowed but no source chosen counts
// as having none.
bool TAudioLogic::IsAudioAvailable() {
    const TVCSConferenceData& data = Engine().GetData();
    return data.GetFeatures().FAudio && !data.GetAudioSources().Empty();
}

// Adds the user's own switch to the meeting's condition. Without a settings object the switch
// counts as on, so the meeting alone decides.
bool TAudioLogic::IsMyAudioAvailable() {
    return HXSetting(&TXMLHXSettings::GetAudioEnable, true) && IsAudioAvailable();
}

bool TAudioLogic::IsMyAudioVoIPAvailable() {
    return IsAudioAvailable() && IsExistingMyPlaybackDevice() && Engine().GetAudioVoIP() != nullptr;
}

bool TAudioLogic::IsExistingMyPlaybackDevice() {
    return Guarded(this, u"IsExistingMyPlaybackDevice", false, [&] {
        TvxAudioMixerDeviceManager& manager = AudioMixerDeviceManager();
        // Keep this ahead of the count, since the device list is only meaningful once the manager
        // has been initialised.
        manager.InitializeIfNeeded();
        return manager.GetPlaybackDevices().GetCount() > 0;
    });
}

bool TAudioLogic::IsExistingMyRecordingDevice() {
    return Guarded(this, u"IsExistingMyRecordingDevice", false, [&] {
        TvxAudioMixerDeviceManager& manager = AudioMixerDeviceManager();
        manager.InitializeIfNeeded();
        return manager.GetRecordingDevices().GetCount() > 0;
    });
}

bool TAudioLogic::IsExistingUserPlaybackDevice(const String& lUserDN) {
    return Guarded(this, u"IsExistingUserPlaybackDevice", false, [&] {
        const TConferenceUserAudioDevices* list = Devices().GetUserAudioPlayBackDevices(lUserDN);
        // A null list is treated like an empty one: no device for this user.
        return list && list->Count() > 0;
    });
}

bool TAudioLogic::IsExistingUserRecordingDevice(const String& lUserDN) {
    return Guarded(this, u"IsExistingUserRecordingDevice", false, [&] {
        const TConferenceUserAudioDevices* list = Devices().GetUserAudioRecordingDevices(lUserDN);
        return list && list->Count() > 0;
    });
}

// IsVoIPUser and IsCallUser split the users between them only when VoIP and call provider are both
// offered. With asPhone alone both return false, so neither may be used as the negation of the
// other.
bool TAudioLogic::IsVoIPUser(const String& lUserDN) {
    return AudioSourcesAre(cVoIPOnly) ||
           (AudioSourcesAre(cVoIPAndCallProvider) && Engine().GetUserAudioConferenceType(lUserDN) == actVoIP);
}

bool TAudioLogic::IsCallUser(const String& lUserDN) {
    return AudioSourcesAre(cCallProviderOnly) ||
           (AudioSourcesAre(cVoIPAndCallProvider) && Engine().GetUserAudioConferenceType(lUserDN) != actVoIP);
}

bool TAudioLogic::IsRoomSystemVoipUser(const String& lUserDN) {
    return GetAudioUserType(lUserDN) == autRoomSystemVoIP;
}

bool TAudioLogic::IsRoomSystemNoAudioUser(const String& lUserDN) {
    return GetAudioUserType(lUserDN) == autRoomSystemNoAudio;
}

bool TAudioLogic::IsRoomSystemUser(const String& lUserDN) {
    // The type is fetched once and then compared, so all three tests judge the same answer.
    const TAudioUserType type = GetAudioUserType(lUserDN);
    return type == autRoomSystemVoIP || type == autRoomSystemNoAudio || type == autRoomSystemPhone;
}

bool TAudioLogic::IsDialInUser(const String& lUserDN) {
    return GetAudioUserType(lUserDN) == autDialIn;
}

bool TAudioLogic::IsDialMeUser(const String& lUserDN) {
    return GetAudioUserType(lUserDN) == autDialMe;
}

bool TAudioLogic::IsDialNoAudioUser(const String& lUserDN) {
    return GetAudioUserType(lUserDN) == autDialNoAudio;
}

bool TAudioLogic::IsUserAudioAcitve(const String& lUserDN) {
    return Engine().GetUserAudioActive(lUserDN);
}

TAudioState TAudioLogic::GetAudioStateOf(const String& lUserDN) {
    TvxConference& engine = Engine();
    // VoIP users take their state from the engine; others are judged by their call, which must
    // exist, belong to a ukCall user and be connected. Whoever fits neither gets asUnknown, and
    // then IsAudioMuted and IsAudioUnmuted are both false.
    if (Attendees().IsAudioVoIPAvailable(lUserDN)) return engine.GetUserAudioState(lUserDN);
    TIntercallUserData call;
    if (engine.GetUsers().GetKind(lUserDN).Contains(ukCall) && engine.GetUserIntercall(lUserDN, call) &&
        call.State == stConnected)
        return call.Muted ? asMuted : asUnmuted;
    return asUnknown;
}

bool TAudioLogic::IsAudioMuted(const String& lUserDN) {
    return GetAudioStateOf(lUserDN) == asMuted;
}

bool TAudioLogic::IsAudioUnmuted(const String& lUserDN) {
    return GetAudioStateOf(lUserDN) == asUnmuted;
}

bool TAudioLogic::IsMyAudioMuted() {
    return IsAudioMuted(MyDN());
}

bool TAudioLogic::IsMyAudioUnmuted() {
    return IsAudioUnmuted(MyDN());
}

bool TAudioLogic::IsMyAudioSpeakerMuted() {
    return Engine().GetAudioListenerMute();
}

// The speaker flag has two values only, so here, unlike with the microphone state, one question is
// the exact opposite of the other.
bool TAudioLogic::IsMyAudioSpeakerUnmuted() {
    return !Engine().GetAudioListenerMute();
}

// ---------------------------------------------------------------- mute control

bool TAudioLogic::IsAudioControlEnabled(const String& lUserDN) {
    // A host may control anyone. Others may control only their own DN, and only while the meeting
    // grants self control.
    if (IsHost()) return true;
    return lUserDN == MyDN() && Engine().GetData().GetAudioSelfControl();
}

bool TAudioLogic::IsMyAudioControlEnabled() {
    return IsAudioControlEnabled(MyDN());
}

// Needs both the right and a state that can change. A user in state asUnknown can be neither muted
// nor unmuted, even by a host.
bool TAudioLogic::IsAudioMuteEnabled(const String& lUserDN) {
    return Guarded(this, u"IsAudioMuteEnabled", false,
                   [&] { return IsAudioControlEnabled(lUserDN) && GetAudioStateOf(lUserDN) == asUnmuted; });
}

bool TAudioLogic::IsAudioUnmuteEnabled(const String& lUserDN) {
    return Guarded(this, u"IsAudioUnmuteEnabled", false,
                   [&] { return IsAudioControlEnabled(lUserDN) && GetAudioStateOf(lUserDN) == asMuted; });
}

bool TAudioLogic::IsMyAudioMuteEnabled() {
    return Guarded(this, u"IsMyAudioMuteEnabled", false, [&] { return IsAudioMuteEnabled(MyDN()); });
}

bool TAudioLogic::IsMyAudioUnmuteEnabled() {
    return Guarded(this, u"IsMyAudioUnmuteEnabled", false, [&] { return IsAudioUnmuteEnabled(MyDN()); });
}

bool TAudioLogic::IsAllAudioMuteEnabled() {
    return Guarded(this, u"IsAllAudioMuteEnabled", false, [&] {
        // The host test cannot be left to the loop: a participant with self control passes
        // IsAudioMuteEnabled for the own DN, which would wrongly enable the command for the whole
        // meeting.
        if (!IsHost()) return false;
        const std::vector<String> dns = Attendees().GetDNs();
        return std::any_of(dns.begin(), dns.end(), [&](const String& dn) { return IsAudioMuteEnabled(dn); });
    });
}

bool TAudioLogic::IsAllAudioUnmuteEnabled() {
    return Guarded(this, u"IsAllAudioUnmuteEnabled", false, [&] {
        // Same reason as for muting all: self control over one's own DN must not enable a command
        // that covers everyone.
        if (!IsHost()) return false;
        const std::vector<String> dns = Attendees().GetDNs();
        return std::any_of(dns.begin(), dns.end(), [&](const String& dn) { return IsAudioUnmuteEnabled(dn); });
    });
}

// The empty DN is rejected first because a host would pass the next test with it, and in a
// VoIP-only meeting IsVoIPUser is true for whatever DN it gets.
bool TAudioLogic::IsAudioSettingsEnable(const String& lUserDN) {
    return Guarded(this, u"IsAudioSettingsEnable", false,
                   [&] { return !lUserDN.empty() && (lUserDN == MyDN() || IsHost()) && IsVoIPUser(lUserDN); });
}

// The settings belong to one user, so unlike the AnyOf questions this demands exactly one DN; none
// or several give false. The size test also guards the access to element 0.
bool TAudioLogic::IsAudioSettingsEnable(const TStringDynArray& lUserDNs) {
    return lUserDNs.size() == 1 && IsAudioSettingsEnable(lUserDNs[0]);
}

// Follows the state of the call and not only a finished connection, so an attempt that is still
// dialing can be ended too.
bool TAudioLogic::IsMyAudioHangupEnabled() {
    return DuringDialMe();
}

bool TAudioLogic::IsPushToTalkAvailable() {
    return IsAudioAvailable() && IsVoIPUser(MyDN());
}

// Push to talk needs an unmuted microphone and voice activation out of force. With the user's
// switch and FVoiceActivation both on the result is false; turning either one off makes it true. A
// missing settings object counts as switch on, leaving the decision to the meeting's feature.
bool TAudioLogic::IsPushToTalkEnable() {
    return IsMyAudioUnmuted() &&
           (!HXSetting(&TXMLHXSettings::GetAudioVAD, true) || !Engine().GetData().GetFeatures().FVoiceActivation);
}

// ---------------------------------------------------------------- the telephone bridge

bool TAudioLogic::IsQVPCHangupAvailable(const String& lDN) {
    // The dial-in and dial-me types are given only to connected calls, so this is false while a
    // call is still being set up.
    return !Attendees().IsRoomSystemUser(lDN) && (IsDialInUser(lDN) || IsDialMeUser(lDN));
}

bool TAudioLogic::IsQVPCMuteAvailable(const String& lDN) {
    return IsQVPCHangupAvailable(lDN);
}

bool TAudioLogic::IsQVPCUnmuteAvailable(const String& lDN) {
    return IsQVPCHangupAvailable(lDN);
}

// Checks rights only. Whether there is a connected call to end is what IsQVPCHangupAvailable
// answers, so a caller needs both.
bool TAudioLogic::IsQVPCHangupEnable(const String& lDN) {
    return !Attendees().IsRoomSystemUser(lDN) && (IsHost() || (lDN == MyDN() && IsMyAudioControlEnabled()));
}

// Availability covers the kind of user and the call, IsAudioMuteEnabled covers rights and the
// present state. At most one of the mute and unmute versions fits a given state.
bool TAudioLogic::IsQVPCMuteEnable(const String& lDN) {
    return !Attendees().IsRoomSystemUser(lDN) && IsQVPCMuteAvailable(lDN) && IsAudioMuteEnabled(lDN);
}

bool TAudioLogic::IsQVPCUnmuteEnable(const String& lDN) {
    return !Attendees().IsRoomSystemUser(lDN) && IsQVPCUnmuteAvailable(lDN) && IsAudioUnmuteEnabled(lDN);
}

// In the list versions the lambda passes a single String, which selects the overload for one DN
// and keeps the call from recursing.
bool TAudioLogic::IsQVPCHangupAvailable(const TStringDynArray& lDNs) {
    return AnyOf(lDNs, u"IsQVPCHangupAvailable", [&](const String& dn) { return IsQVPCHangupAvailable(dn); });
}

bool TAudioLogic::IsQVPCMuteAvailable(const TStringDynArray& lDNs) {
    return AnyOf(lDNs, u"IsQVPCMuteAvailable", [&](const String& dn) { return IsQVPCMuteAvailable(dn); });
}

bool TAudioLogic::IsQVPCUnmuteAvailable(const TStringDynArray& lDNs) {
    return AnyOf(lDNs, u"IsQVPCUnmuteAvailable", [&](const String& dn) { return IsQVPCUnmuteAvailable(dn); });
}

bool TAudioLogic::IsQVPCHangupEnable(const TStringDynArray& lDNs) {
    return AnyOf(lDNs, u"IsQVPCHangupEnable", [&](const String& dn) { return IsQVPCHangupEnable(dn); });
}

bool TAudioLogic::IsQVPCMuteEnable(const TStringDynArray& lDNs) {
    return AnyOf(lDNs, u"IsQVPCMuteEnable", [&](const String& dn) { return IsQVPCMuteEnable(dn); });
}

bool TAudioLogic::IsQVPCUnmuteEnable(const TStringDynArray& lDNs) {
    return AnyOf(lDNs, u"IsQVPCUnmuteEnable", [&](const String& dn) { return IsQVPCUnmuteEnable(dn); });
}

// ---------------------------------------------------------------- the own call

bool TAudioLogic::GetMyCallState(TicState& lState) {
    // Writes lState only when it returns true. Callers therefore set stUnknown beforehand and must
    // test the result before using the state.
    TvxConference& engine = Engine();
    if (engine.GetData().IntercallData.State != isContextCreated) return false;
    TIntercallUserData call;
    if (!engine.GetUserIntercall(MyDN(), call)) return false;
    lState = call.State;
    return true;
}

// False when there is no call record, whatever states are listed, so a caller cannot use it to
// detect a missing call by listing stUnknown.
bool TAudioLogic::IsMyCallStateIn(std::initializer_list<TicState> lStates, const char16_t* lMethod) {
    return Guarded(this, lMethod, false, [&] {
        TicState state = stUnknown;
        return GetMyCallState(state) && std::find(lStates.begin(), lStates.end(), state) != lStates.end();
    });
}

bool TAudioLogic::DuringDialMe() {
    return Guarded(this, u"DuringDialMe", false, [&] {
        TicState state = stUnknown;
        // Defined by exclusion, so a state added to TicState later counts as an active call until
        // it is listed here. With stConnected this is true while DuringDialing is false.
        return GetMyCallState(state) && state != stUnknown && state != stDisconnected && state != stDialOutFailed;
    });
}

bool TAudioLogic::DuringDialing() {
    return IsMyCallStateIn({stDialing, stRinging, stAnswered, stJoining}, u"DuringDialing");
}

bool TAudioLogic::IsDialStateDialing() {
    return IsMyCallStateIn({stDialing}, u"IsDialStateDialing");
}

bool TAudioLogic::IsDialStateRinging() {
    return IsMyCallStateIn({stRinging}, u"IsDialStateRinging");
}

bool TAudioLogic::IsDialStateAnswerd() {
    return IsMyCallStateIn({stAnswered}, u"IsDialStateAnswerd");
}

bool TAudioLogic::IsDialStateConnected() {
    return IsMyCallStateIn({stConnected}, u"IsDialStateConnected");
}

// ---------------------------------------------------------------- readings

TAudioState TAudioLogic::GetInitialAudioStateForDialMe() {
    return Guarded(this, u"GetInitialAudioStateForDialMe", asMuted, [&] {
        // The meeting's audio type decides who starts unmuted. A presenter who is not a host
        // starts muted under atHosts but unmuted under atHostsAndPresenters; an unlisted type
        // falls back to muted.
        switch (Engine().GetData().GetAudioType()) {
        case atHosts:
            return IsHost() ? asUnmuted : asMuted;
        case atHostsAndPresenters:
            return Attendees().IsMyUserLevelHostOrPresenter() ? asUnmuted : asMuted;
        case atEveryone:
            return asUnmuted;
        default:
            return asMuted;
        }
    });
}

int32_t TAudioLogic::GetMyRecordSignalStrength() {
    return Engine().GetAudioSignalStrength();
}

int32_t TAudioLogic::GetMyPlaybackSignalStrength() {
    return Engine().GetAudioPlaybackSignalStrength();
}

// Ownership of the callback moves on to the engine; nothing is kept here to cancel or call it
// later.
void TAudioLogic::WatchMySignalStrength(int32_t lLevel, std::function<void()> lWake) {
    Engine().SetAudioSignalStrengthWatch(lLevel, std::move(lWake));
}

String TAudioLogic::GetAudioPhoneNumber() {
    return Engine().GetData().GetAudioPhoneNumber();
}

String TAudioLogic::GetAudioPhoneConferenceCode() {
    return Engine().GetData().GetAudioConferenceCode();
}

String TAudioLogic::GetAudioPhoneAttendeePin() {
    return Engine().GetData().GetAudioAttendeePin();
}

// ---------------------------------------------------------------- commands

void TAudioLogic::AudioControl(const TStringDynArray& lDNs, TAudioState lState) {
    // The common path of the microphone commands: one engine call for each DN, in list order,
    // without looking at rights or the present state. An empty list changes nobody.
    Guarded(this, u"AudioControl", [&] {
        TvxConference& engine = Engine();
        for (const String& dn : lDNs)
            engine.SetUserAudioState(dn, lState);
    });
}

void TAudioLogic::MuteUserAudio(const String& lDN) {
    AudioControl({lDN}, asMuted);
}

void TAudioLogic::UnmuteUserAudio(const String& lDN) {
    AudioControl({lDN}, asUnmuted);
}

void TAudioLogic::MuteUserAudios(const TStringDynArray& lDNs) {
    AudioControl(lDNs, asMuted);
}

void TAudioLogic::UnmuteUserAudios(const TStringDynArray& lDNs) {
    AudioControl(lDNs, asUnmuted);
}

// Works on the DNs listed at this moment, so somebody who joins afterwards is not affected by this
// call.
void TAudioLogic::MuteAllAudio() {
    AudioControl(Attendees().GetDNs(), asMuted);
}

void TAudioLogic::UnmuteAllAudio() {
    AudioControl(Attendees().GetDNs(), asUnmuted);
}

void TAudioLogic::MuteMyAudio() {
    AudioControl({MyDN()}, asMuted);
}

void TAudioLogic::UnmuteMyAudio() {
    AudioControl({MyDN()}, asUnmuted);
}

void TAudioLogic::ChangeMyAudio() {
    // The state is read once, before anything changes. Reading it again for the second test could
    // see the new state and undo the switch. For asUnknown nothing is done, as there is no
    // opposite to switch to.
    const TAudioState state = Attendees().GetUserAudioState(MyDN());
    if (state == asMuted)
        UnmuteMyAudio();
    else if (state == asUnmuted)
        MuteMyAudio();
}

void TAudioLogic::ChangeUserAudio(const String& lDN) {
    Guarded(this, u"ChangeUserAudio", [&] {
        const TAudioState state = Attendees().GetUserAudioState(lDN);
        if (state == asMuted)
            UnmuteUserAudio(lDN);
        else if (state == asUnmuted)
            MuteUserAudio(lDN);
    });
}

void TAudioLogic::ApplySpeakerMute(bool lMute) {
    // The engine must be set before the view is informed, because the value for the view is read
    // back from the engine. Once a mute has taken effect the view receives false.
    Engine().SetAudioListenerMute(lMute);
    // The view is told whether the speaker plays, as its caller always did.
    if (FViewMain) FViewMain->UpdateSpeakerMuteState(IsMyAudioSpeakerUnmuted());
}

void TAudioLogic::MuteMyAudioSpeaker() {
    ApplySpeakerMute(true);
}

void TAudioLogic::UnmuteMyAudioSpeaker() {
    ApplySpeakerMute(false);
}

void TAudioLogic::ChangeMyAudioSpeaker() {
    // A plain else is enough here because the speaker has no unknown state.
    if (IsMyAudioSpeakerMuted())
        UnmuteMyAudioSpeaker();
    else
        MuteMyAudioSpeaker();
}

void TAudioLogic::HangUpMyCall() {
    Engine().CallHangup(MyDN());
}

void TAudioLogic::HangUpUserCall(const String& lDN) {
    Engine().CallHangup(lDN);
}

void TAudioLogic::SetConferenceAudioType(TAudioType lAudioType) {
    Engine().SetConferenceAudioType(lAudioType);
}

void TAudioLogic::SetConferenceSelfControl(bool lSelfControl) {
    Engine().SetConferenceAudioSelfControl(lSelfControl);
}

void TAudioLogic::SetAudioPTTKeyDown(bool lValue) {
    Engine().SetAudioPTTKeyDown(lValue);
}

void TAudioLogic::ShowMyAudioSettings() {
    // The handler is optional; without one the request does nothing.
    if (FShowMyAudioSettings) FShowMyAudioSettings();
}

// ---------------------------------------------------------------- singleton

TAudioLogic* AudioLogic() {
    // Lives until the process ends: it keeps no state, and nothing frees it on the main window's closing.
    static TAudioLogic logic;
    // The object is built on the first call and every caller gets the same address, so nobody may
    // delete it.
    return &logic;
}
