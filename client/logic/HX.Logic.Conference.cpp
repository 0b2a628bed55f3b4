/*
 * Answers the user interface's questions about the current meeting and carries out its commands.
 * Readings come from the engine's meeting data, from the attendee logic or from hooks set by the
 * owner; commands go on to the engine, the main view or a hook. Most methods run their body
 * through Guarded with their own name, and readings add a neutral value such as false or an empty
 * string. One shared instance is made on the first call of ConferenceLogic, from the engine handed
 * over before, and it deletes itself when the main form closes.
 */
#include "client/logic/HX.Logic.Conference.h"

#include <algorithm>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.View.Main.h"
#include "common/Shared.Settings.h"
#include "common/vxCommonEMail.h"
#include "common/vxCommonShell.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

// The low sixteen privilege bits, all set. ChangeDefaultRoleLevel gives this set to attendees
// moved to a role other than participant; participants get the meeting's own privileges instead.
const TPrivileges cConferenceFullPrivileges = TPrivileges::FromMask(0xFFFF);
// Line break between the lines of the room-system invitation; its last line ends without one.
const String cCRLF = u"\r\n";
// The rule above and below the joining instructions of a room-system invitation.
const String cInvitationRule(59, u'-');

// The shared instance, or null before the first use and after the main form has closed. The object
// behind it is created with new and frees itself, so nobody else may delete it.
TConferenceLogic* gConferenceLogic = nullptr;
// Read only at the moment ConferenceLogic creates an instance. Changing it later does not redirect
// an instance that already exists.
TvxConference* gConferenceLogicConference = nullptr;

} // namespace

// Both pointers must be valid before the first reading: Data and IsHost, on which most of the
// class rests, dereference them without a check.
TConferenceLogic::TConferenceLogic(TvxConference* lConference, TAttendeeLogic* lAttendees)
    : FConference(lConference), FAttendees(lAttendees) {
    // Mail and links get working defaults here, which can be replaced later. The remaining hooks
    // are not set in this constructor, so each use of a hook in this class tests it first and has
    // an answer for its absence.
    FHooks.SendEMail = [](const String& lSubject, const String& lBody, uint8_t lFormat, String& lErrorMsg) {
        return ::SendEMail(lSubject, lBody, lFormat, lErrorMsg);
    };
    FHooks.OpenUrl = [](const String& lUrl) { ShellOpen(lUrl, String(), String()); };
    // The destructor unregisters with the same event and the same method. The two must stay in
    // step, or the dispatcher would keep a call into a deleted object.
    EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &TConferenceLogic::MainFormClosing));
}

TConferenceLogic::~TConferenceLogic() {
    // An instance built outside ConferenceLogic must not clear the pointer to the shared one,
    // hence the comparison.
    if (gConferenceLogic == this) gConferenceLogic = nullptr;
    EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &TConferenceLogic::MainFormClosing));
}

// Ends the life of the object from inside its own event handler, so the instance must have been
// created with new and nothing may touch a member after the delete. The pointer is cleared first,
// so HasConferenceLogic already answers false while the destructor runs. The destructor also
// unregisters this handler while the event is still being delivered.
void TConferenceLogic::MainFormClosing(TObject*, const String&) {
    gConferenceLogic = nullptr;
    delete this;
}

// Fetched from the engine on each call and not kept, so readings follow whatever data the engine
// holds at that moment.
TVCSConferenceData& TConferenceLogic::Data() {
    return FConference->GetData();
}

bool TConferenceLogic::IsHost() {
    return FAttendees->IsMyUserLevelHost();
}

// Compares the whole set, not one member. In a meeting with {asVoIP, asCallProvider} the test for
// {asVoIP} fails, so at most one of IsAudioVoIP, IsAudioPhone, IsAudioQVPC and IsAudioVoIPtoPSTN
// is true at a time.
bool TConferenceLogic::AudioSourcesAre(TAudioSources lSources) {
    return Data().GetAudioSources() == lSources;
}

// Tests for one member, unlike AudioSourcesAre: the call provider may be the only source or one of
// several.
bool TConferenceLogic::HasCallProviderSource() {
    return Data().GetAudioSources().Contains(asCallProvider);
}

TWaitingRoomState TConferenceLogic::WaitingRoomState() {
    return FConference->GetWaitingRoomState();
}

// ---------------------------------------------------------------- connection, lock, roles

bool TConferenceLogic::IsConnected() {
    return Guarded(this, u"IsConnected", false, [&] { return FConference->Connected(tcpData); });
}

// The lock is the inverse of the data's enabled flag, the one LockConference switches off through
// the engine.
bool TConferenceLogic::IsConferenceLocked() {
    return Guarded(this, u"IsConferenceLocked", false, [&] { return !Data().GetEnabled(); });
}

// Lock and waiting list exclude each other: a meeting that uses the waiting list controls entry
// there and offers no lock. IsConferenceLockEnable adds that the user must be a host.
bool TConferenceLogic::IsConferenceLockAvailable() {
    return Guarded(this, u"IsConferenceLockAvailable", false, [&] { return !UseWaitingList(); });
}

bool TConferenceLogic::IsConferenceLockEnable() {
    return Guarded(this, u"IsConferenceLockEnable", false, [&] { return !UseWaitingList() && IsHost(); });
}

bool TConferenceLogic::IsEndMeetingEnable() {
    return Guarded(this, u"IsEndMeetingEnable", false, [&] { return IsHost(); });
}

bool TConferenceLogic::IsTakingHostOrPresenterEnable() {
    return Guarded(this, u"IsTakingHostOrPresenterEnable", false,
                   [&] { return FAttendees->IsMyUserLevelPresenterOrParticipant(); });
}

bool TConferenceLogic::IsInviteAvailable() {
    return Guarded(this, u"IsInviteAvailable", false, [&] { return IsFeatureInviteAvailable(); });
}

bool TConferenceLogic::IsInviteEnable() {
    return Guarded(this, u"IsInviteEnable", false, [&] { return FAttendees->IsMyUserLevelHostOrPresenter(); });
}

// With TDefaultRole::Password there is no common role to change, and ChangeDefaultRoleLevel relies
// on this answer to do nothing then.
bool TConferenceLogic::IsDefaultRoleEnabled() {
    return Guarded(this, u"IsDefaultRoleEnabled", false,
                   [&] { return Data().GetDefaultRole() != TDefaultRole::Password; });
}

// The upper limit is inclusive. Length counts UTF-16 units, so a character outside the basic
// plane, such as most emoji, uses two. A name made only of spaces passes.
bool TConferenceLogic::IsValidScreenName(const String& lNewScreenName) {
    return !lNewScreenName.empty() && lNewScreenName.size() <= cMaxScreenNameLength;
}

bool TConferenceLogic::IsVerticalStandard() {
    return Guarded(this, u"IsVerticalStandard", false, [&] { return Data().GetVerticalMarket() == vmNone; });
}

bool TConferenceLogic::IsVerticalAECM() {
    return Guarded(this, u"IsVerticalAECM", false, [&] { return Data().GetVerticalMarket() == vmAECM; });
}

// One of two separate flags. The custom links and logos are handed out only when the advanced flag
// read by IsWhiteLabelAllowed is set as well; IsWhiteLabelEnabled tests the pair.
bool TConferenceLogic::IsCustomBrandingEnabled() {
    return Data().GetWLEnabled();
}

bool TConferenceLogic::IsWhiteLabelAllowed() {
    return Data().GetWLAdvancedEnabled();
}

bool TConferenceLogic::IsWhiteLabelEnabled() {
    return Guarded(this, u"IsWhiteLabelEnabled", false,
                   [&] { return Data().GetWLAdvancedEnabled() && Data().GetWLEnabled(); });
}

// Looks at the privileges of the user's own DN, not at the role, so a presenter who holds
// prControlLayout qualifies and a host without it does not. IsApplyMyLayoutEnable follows the same
// rule.
bool TConferenceLogic::IsFollowMyLayoutEnable() {
    return Guarded(this, u"IsFollowMyLayoutEnable", false,
                   [&] { return FConference->GetUserPrivileges(FConference->GetDN()).Contains(prControlLayout); });
}

bool TConferenceLogic::IsApplyMyLayoutEnable() {
    return Guarded(this, u"IsApplyMyLayoutEnable", false,
                   [&] { return FConference->GetUserPrivileges(FConference->GetDN()).Contains(prControlLayout); });
}

bool TConferenceLogic::IsSecureConnectEnable() {
    return Guarded(this, u"IsSecureConnectEnable", false, [&] { return FConference->GetSSLCipher() > 0; });
}

// True for any kind of registration, while IsRequiredRegistration accepts rgRestricted alone. The
// invitation readings choose their template by this wider test.
bool TConferenceLogic::IsRegistration() {
    return Guarded(this, u"IsRegistration", false, [&] { return Data().GetRequireRegistration() != rgNone; });
}

bool TConferenceLogic::IsRequiredRegistration() {
    return Guarded(this, u"IsRequiredRegistration", false,
                   [&] { return Data().GetRequireRegistration() == rgRestricted; });
}

// A host may change the mode unless the meeting allows custom modes only and none exists. For a
// host with custom-only on and no custom mode this is true && (false || false), so false.
bool TConferenceLogic::isModeEnable() {
    return Guarded(this, u"isModeEnable", false, [&] { return IsHost() && (!IsModeCustomOnly() || HasCustomMode()); });
}

bool TConferenceLogic::IsModeCustomOnly() {
    return Guarded(this, u"IsModeCustomOnly", false, [&] { return Data().GetCustomModeOnly(); });
}

// Without the hook the answer is no custom mode, which in a custom-only meeting also turns
// isModeEnable off.
bool TConferenceLogic::HasCustomMode() {
    return Guarded(this, u"HasCustomMode", false, [&] { return FHooks.HasCustomMode && FHooks.HasCustomMode(); });
}

// ---------------------------------------------------------------- audio sources and the telephone bridge

bool TConferenceLogic::IsAudioVoIP() {
    return Guarded(this, u"IsAudioVoIP", false, [&] { return AudioSourcesAre(TAudioSources{asVoIP}); });
}

bool TConferenceLogic::IsAudioPhone() {
    return Guarded(this, u"IsAudioPhone", false, [&] { return AudioSourcesAre(TAudioSources{asPhone}); });
}

bool TConferenceLogic::IsAudioQVPC() {
    return Guarded(this, u"IsAudioQVPC", false, [&] { return AudioSourcesAre(TAudioSources{asCallProvider}); });
}

bool TConferenceLogic::IsAudioVoIPtoPSTN() {
    return Guarded(this, u"IsAudioVoIPtoPSTN", false, [&] {
        return AudioSourcesAre(TAudioSources{asVoIP, asCallProvider});
    });
}

bool TConferenceLogic::IsAudioDialTypeDialIn() {
    return Guarded(this, u"IsAudioDialTypeDialIn", false, [&] { return Data().GetAudioDialType() == dtDialIn; });
}

bool TConferenceLogic::IsAudioDialTypeDialMe() {
    return Guarded(this, u"IsAudioDialTypeDialMe", false, [&] { return Data().GetAudioDialType() == dtDialMe; });
}

bool TConferenceLogic::IsAudioDialTypeAlreadyDialIn() {
    return Guarded(this, u"IsAudioDialTypeAlreadyDialIn", false,
                   [&] { return Data().GetAudioDialType() == dtAlreadyDialedIn; });
}

bool TConferenceLogic::IsVoipAvailable() {
    return Guarded(this, u"IsVoipAvailable", false, [&] { return IsAudioVoIPtoPSTN() || IsAudioVoIP(); });
}

// Needs the call provider, alone or together with VoIP, and at least one of the two kinds of
// number. A meeting whose only source is asPhone gives false even if numbers are present.
bool TConferenceLogic::IsDialInAvailable() {
    return Guarded(this, u"IsDialInAvailable", false, [&] {
        const TIntercallData& ic = Data().IntercallData;
        return (IsAudioVoIPtoPSTN() || IsAudioQVPC()) && (ic.TollFree || ic.Toll);
    });
}

// Stricter than the invite test below: the provider's state must be exactly isContextCreated
// before a call can be placed.
bool TConferenceLogic::IsDialOutAvailable() {
    return Guarded(this, u"IsDialOutAvailable", false, [&] {
        const TIntercallData& ic = Data().IntercallData;
        return (IsAudioVoIPtoPSTN() || IsAudioQVPC()) && ic.State == isContextCreated && ic.Dialout;
    });
}

// Accepts every state except isUnknown. While the state is known but not yet isContextCreated,
// inviting by phone is offered although IsDialOutAvailable still says no.
bool TConferenceLogic::IsInviteDialOutAvailable() {
    return Guarded(this, u"IsInviteDialOutAvailable", false, [&] {
        const TIntercallData& ic = Data().IntercallData;
        return (IsAudioQVPC() || IsAudioVoIPtoPSTN()) && ic.State != isUnknown && ic.Dialout;
    });
}

// Uses the containment test, so it also holds for source sets that the exact comparisons above do
// not cover, provided the provider is cpIntercall.
bool TConferenceLogic::HasBothTollNumbers() {
    return Guarded(this, u"HasBothTollNumbers", false, [&] {
        const TIntercallData& ic = Data().IntercallData;
        return HasCallProviderSource() && Data().GetCallProvider() == cpIntercall && ic.Toll && ic.TollFree;
    });
}

// ---------------------------------------------------------------- waiting room

bool TConferenceLogic::UseWaitingList() {
    return Guarded(this, u"UseWaitingList", false, [&] { return FConference->UseWaitingList(); });
}

bool TConferenceLogic::IsWaitingRoomAvailable() {
    return Guarded(this, u"IsWaitingRoomAvailable", false, [&] { return UseWaitingList(); });
}

// Open and closed are the states a host sets by hand. wrMaxNumberLimited is not among them, so in
// that state IsWaitingRoomEnable is false and the open and close commands have no effect.
bool TConferenceLogic::IsWaitingRoomManualState() {
    const TWaitingRoomState state = WaitingRoomState();
    return state == wrOpen || state == wrClose;
}

// The gate for OpenWaitingRoom and CloseWaitingRoom, which ask it again themselves.
bool TConferenceLogic::IsWaitingRoomEnable() {
    return Guarded(this, u"IsWaitingRoomEnable", false,
                   [&] { return UseWaitingList() && IsHost() && IsWaitingRoomManualState(); });
}

bool TConferenceLogic::IsWaitingRoomManualClosed() {
    return Guarded(this, u"IsWaitingRoomManualClosed", false,
                   [&] { return UseWaitingList() && WaitingRoomState() == wrClose; });
}

bool TConferenceLogic::IsWaitingRoomLimitedClosed() {
    return Guarded(this, u"IsWaitingRoomLimitedClosed", false,
                   [&] { return UseWaitingList() && WaitingRoomState() == wrMaxNumberLimited; });
}

// Closed either by a host or by the limit on numbers; callers that need the reason ask the two
// methods separately.
bool TConferenceLogic::IsWaitingRoomClosed() {
    return Guarded(this, u"IsWaitingRoomClosed", false,
                   [&] { return IsWaitingRoomManualClosed() || IsWaitingRoomLimitedClosed(); });
}

// ---------------------------------------------------------------- recording and feature switches

bool TConferenceLogic::IsAutomaticRecordAvailable() {
    return Guarded(this, u"IsAutomaticRecordAvailable", false,
                   [&] { return Data().GetRecordAutomaticMode() != ramNone; });
}

// Automatic recording takes the place of recording by hand: with any mode but ramNone this is
// false even when the record feature is on.
bool TConferenceLogic::IsFeatureLocalRecordingAvailable() {
    return Guarded(this, u"IsFeatureLocalRecordingAvailable", false,
                   [&] { return Data().GetFeatures().FRecordMeeting && Data().GetRecordAutomaticMode() == ramNone; });
}

// True if any of the three ways to record exists. In automatic mode the local test fails, so the
// last term keeps the answer true.
bool TConferenceLogic::IsFeatureRecordingAvailable() {
    return IsFeatureLocalRecordingAvailable() || IsFeatureServerRecordingAvailable() || IsAutomaticRecordAvailable();
}

// Defines one reading per feature flag. The first argument becomes both the method's name and,
// turned into a UTF-16 literal, the name given to Guarded; the second is the field of the feature
// data. IsFeatureChatAvailable with FChat thus returns GetFeatures().FChat. A new line here also
// needs its declaration in the class.
#define VX_FEATURE_READING(Name, Field)                                                                                \
    bool TConferenceLogic::Name() {                                                                                    \
        return Guarded(this, u## #Name, false, [&] { return Data().GetFeatures().Field; });                            \
    }
VX_FEATURE_READING(IsFeatureAnnotationAvailable, FAnnotate)
VX_FEATURE_READING(IsFeatureAudioAvailable, FAudio)
VX_FEATURE_READING(IsFeatureChatAvailable, FChat)
VX_FEATURE_READING(IsFeatureInviteAvailable, FInvites)
VX_FEATURE_READING(IsFeatureJoinLeaveSoundAvailable, FJoinLeaveSound)
VX_FEATURE_READING(IsFeaturePrintShareAvailable, FPrintShare)
VX_FEATURE_READING(IsFeatureRemoteControlAvailable, FRemoteControl)
VX_FEATURE_READING(IsFeatureRemoteFileAccessAvailable, FRemoteFileAccess)
VX_FEATURE_READING(IsFeatureRemoteGiveControlAvailable, FRemoteGiveControl)
VX_FEATURE_READING(IsFeatureSaveShareAvailable, FSaveShare)
VX_FEATURE_READING(IsFeatureServerRecordingAvailable, FServerSideRecording)
VX_FEATURE_READING(IsFeatureShareApplicationAvailable, FShareApplication)
VX_FEATURE_READING(IsFeatureShareBrowserAvailable, FShareWebBrowser)
VX_FEATURE_READING(IsFeatureShareDesktopAvailable, FShareDesktop)
VX_FEATURE_READING(IsFeatureShareDocumentAvailable, FShareDocument)
VX_FEATURE_READING(IsFeatureShareFilesHandoutsAvailable, FShareFiles)
VX_FEATURE_READING(IsFeatureShareMediaAvailable, FShareMedia)
VX_FEATURE_READING(IsFeatureSharePPTAvailable, FSharePowerPoint)
VX_FEATURE_READING(IsFeatureShareRegionAvailable, FShareRegion)
VX_FEATURE_READING(IsFeatureShareWhiteboardAvailable, FShareWhiteboard)
VX_FEATURE_READING(IsFeatureVideoAvailable, FVideo)
VX_FEATURE_READING(IsFeatureVoiceActivationAvailable, FVoiceActivation)
#undef VX_FEATURE_READING

// ---------------------------------------------------------------- room systems

bool TConferenceLogic::IsRoomSystemSIPAvailable() {
    return Guarded(this, u"IsRoomSystemSIPAvailable", false, [&] { return Data().GetEnabledRSSIP(); });
}

bool TConferenceLogic::IsRoomSystemSIPSAvailable() {
    return Guarded(this, u"IsRoomSystemSIPSAvailable", false, [&] { return Data().GetEnabledRSSIPS(); });
}

bool TConferenceLogic::IsRoomSystemH323Available() {
    return Guarded(this, u"IsRoomSystemH323Available", false, [&] { return Data().GetEnabledRSH323(); });
}

// Three conditions together: at least one of SIP, SIPS or H.323 is enabled, the licence count is
// above zero, and the meeting has no waiting list. One enabled protocol with zero licences gives
// false.
bool TConferenceLogic::IsRoomSystemAvailable() {
    return Guarded(this, u"IsRoomSystemAvailable", false, [&] {
        const bool protocol = IsRoomSystemSIPAvailable() || IsRoomSystemSIPSAvailable() || IsRoomSystemH323Available();
        return protocol && Data().GetRoomSystemLicenseCount() > 0 && !UseWaitingList();
    });
}

// The owner of the meeting always has the shared contacts; for others the meeting's setting
// decides.
bool TConferenceLogic::IsRoomSystemShareContactsAvailable() {
    return Guarded(this, u"IsRoomSystemShareContactsAvailable", false, [&] {
        return FAttendees->IsConferenceOwner(FConference->GetDN()) || Data().GetEnabledShareRSContact();
    });
}

bool TConferenceLogic::IsRSDialInAvailable() {
    return Guarded(this, u"IsRSDialInAvailable", false, [&] { return Data().GetEnabledRSDialIn(); });
}

// A room system that dialled in has a dial-in record and, once connected, a participant of its own: it is
// counted once.
bool TConferenceLogic::IsRSDialInEnabled() {
    return Guarded(this, u"IsRSDialInEnabled", false, [&] {
        // This list is empty for anyone but a host, so for other users the count starts at zero
        // and rests on the connected SIP participants alone.
        const TRSDialInInfosArray infos = GetRoomSystemDialInInfos();
        int64_t count = int64_t(infos.size());
        for (const String& dn : FAttendees->GetDNs()) {
            if (!FConference->GetUserKind(dn).Contains(ukSIP)) continue;
            const bool hasDialInRecord = std::any_of(infos.begin(), infos.end(),
                                                     [&](const TRoomSystemDialInInfo& i) { return i.FUserDN == dn; });
            // With a maximum of 3, dial-in records for A and B, and A and C connected as SIP
            // users, the count starts at 2, A is skipped because of its record, and C makes it 3.
            // The test 3 < 3 fails and no further room system may join.
            if (!hasDialInRecord) ++count;
        }
        return count < int64_t(Data().GetMaxRoomSystemUsersNum());
    });
}

// Dialling out takes a place from the same maximum as dialling in, so one test serves both.
bool TConferenceLogic::IsRSDialOutEnabled() {
    return Guarded(this, u"IsRSDialOutEnabled", false, [&] { return IsRSDialInEnabled(); });
}

// ---------------------------------------------------------------- readings

String TConferenceLogic::GetConferenceCN() {
    return Guarded(this, u"GetConferenceCN", String(), [&] { return Data().GetCN(); });
}

String TConferenceLogic::GetParticipantPassword() {
    return Guarded(this, u"GetParticipantPassword", String(), [&] { return Data().GetParticipantPassword(); });
}

String TConferenceLogic::GetReplyTo() {
    return Guarded(this, u"GetReplyTo", String(), [&] { return Data().GetReplyTo(); });
}

bool TConferenceLogic::GetEmailToSelf() {
    return Guarded(this, u"GetEmailToSelf", false, [&] { return Data().GetEmailToSelf(); });
}

// A meeting with registration invites with the RSVP template, others with the plain one.
// GetEmailInviteID and GetInviteTemplates make the same choice and must change together with this,
// or the ID would belong to another template. The result can be null.
TMessageTemplate* TConferenceLogic::GetEmailInvite() {
    return Guarded(this, u"GetEmailInvite", static_cast<TMessageTemplate*>(nullptr), [&] {
        return Data().GetRequireRegistration() != rgNone ? FConference->GetEmailRsvp() : FConference->GetEmailInvite();
    });
}

TGUID TConferenceLogic::GetEmailInviteID() {
    return Guarded(this, u"GetEmailInviteID", TGUID(), [&] {
        return Data().GetRequireRegistration() != rgNone ? Data().GetEmailRsvpID() : Data().GetEmailInviteID();
    });
}

// The pointers refer to the templates held by the meeting data; the list keeps their order and
// does not own them.
std::vector<TMessageTemplate*> TConferenceLogic::GetInviteTemplates() {
    return Guarded(this, u"GetInviteTemplates", std::vector<TMessageTemplate*>(), [&] {
        const TConferenceMessageType type = Data().GetRequireRegistration() != rgNone ? cmtRsvp : cmtInvite;
        std::vector<TMessageTemplate*> list;
        for (TMessageTemplate* t : Data().GetMessageTemplates())
            if (t->GetConferenceMessageType() == type) list.push_back(t);
        return list;
    });
}

int32_t TConferenceLogic::GetMaxVideoWidth() {
    return Guarded(this, u"GetMaxVideoWidth", 0, [&] { return Data().GetMaxVideoWidth(); });
}

int32_t TConferenceLogic::GetMaxVideoHeight() {
    return Guarded(this, u"GetMaxVideoHeight", 0, [&] { return Data().GetMaxVideoHeight(); });
}

int32_t TConferenceLogic::GetMaxVideoFrames() {
    return Guarded(this, u"GetMaxVideoFrames", 0, [&] { return Data().GetMaxVideoFrames(); });
}

int32_t TConferenceLogic::GetDefaultMaxVideoWidth() {
    return Guarded(this, u"GetDefaultMaxVideoWidth", 0, [&] { return Data().GetDefaultMaxVideoWidth(); });
}

int32_t TConferenceLogic::GetDefaultMaxVideoHeight() {
    return Guarded(this, u"GetDefaultMaxVideoHeight", 0, [&] { return Data().GetDefaultMaxVideoHeight(); });
}

int32_t TConferenceLogic::GetDefaultMaxVideoFrames() {
    return Guarded(this, u"GetDefaultMaxVideoFrames", 0, [&] { return Data().GetDefaultMaxVideoFrames(); });
}

int32_t TConferenceLogic::GetRemotePort() {
    return Guarded(this, u"GetRemotePort", 0, [&] { return FConference->GetRemotePort(); });
}

String TConferenceLogic::GetConnection() {
    return Guarded(this, u"GetConnection", String(), [&] { return FConference->GetConnection(); });
}

String TConferenceLogic::GetSSLCipherString() {
    return Guarded(this, u"GetSSLCipherString", String(),
                   [&] { return FConference->GetSSLCipherString(FConference->GetSSLCipher()); });
}

// A time of 0.0 means that no open time is known, so callers should not calculate a duration from
// it.
TDateTime TConferenceLogic::GetConferenceOpenTime() {
    return Guarded(this, u"GetConferenceOpenTime", TDateTime(0.0),
                   [&] { return FHooks.ConferenceOpenTime ? FHooks.ConferenceOpenTime() : TDateTime(0.0); });
}

// Everything but host and presenter, Password included, maps to participant.
// ChangeDefaultRoleLevel turns Password away before it gets here.
TUserLevel TConferenceLogic::GetRoleLevel(TDefaultRole lDefaultRole) {
    switch (lDefaultRole) {
    case TDefaultRole::Host:
        return ulHost;
    case TDefaultRole::Presenter:
        return ulPresenter;
    default:
        return ulParticipant;
    }
}

// Shared path of the telephone texts below. The provider is asked for anew on each call, so it may
// appear, change or go away during the meeting; without a hook or a provider the text is empty.
// The provider's reference is valid for this one call only and must not be kept.
template <class F> String TConferenceLogic::ForwardToCallProvider(const char16_t* lName, F&& lCall) {
    return Guarded(this, lName, String(), [&] {
        ICallProviderTexts* provider = FHooks.CallProvider ? FHooks.CallProvider() : nullptr;
        return provider ? lCall(*provider) : String();
    });
}

String TConferenceLogic::GetCountries(bool lInternational) {
    return ForwardToCallProvider(u"GetCountries",
                                 [&](ICallProviderTexts& p) { return p.GetCountries(lInternational); });
}

String TConferenceLogic::GetCountry(const String& lCountryCode) {
    return ForwardToCallProvider(u"GetCountry", [&](ICallProviderTexts& p) { return p.GetCountry(lCountryCode); });
}

String TConferenceLogic::GetCountryCode() {
    return ForwardToCallProvider(u"GetCountryCode", [&](ICallProviderTexts& p) { return p.GetCountryCode(); });
}

String TConferenceLogic::GetCountryPrefix(const String& lCountry) {
    return ForwardToCallProvider(u"GetCountryPrefix",
                                 [&](ICallProviderTexts& p) { return p.GetCountryPrefix(lCountry); });
}

String TConferenceLogic::GetPhoneNumbers(const String& lCountry) {
    return ForwardToCallProvider(u"GetPhoneNumbers",
                                 [&](ICallProviderTexts& p) { return p.GetPhoneNumbers(lCountry); });
}

String TConferenceLogic::GetDefaultCountry() {
    return ForwardToCallProvider(u"GetDefaultCountry", [&](ICallProviderTexts& p) { return p.GetDefaultCountry(); });
}

String TConferenceLogic::GetConferenceCode() {
    return ForwardToCallProvider(u"GetConferenceCode", [&](ICallProviderTexts& p) { return p.GetConferenceCode(); });
}

String TConferenceLogic::GetConferenceCodeOnly() {
    return ForwardToCallProvider(u"GetConferenceCodeOnly",
                                 [&](ICallProviderTexts& p) { return p.GetConferenceCodeOnly(); });
}

String TConferenceLogic::GetPINCode() {
    return ForwardToCallProvider(u"GetPINCode", [&](ICallProviderTexts& p) { return p.GetPINCode(); });
}

// A null list is answered with false before the contacts are asked.
bool TConferenceLogic::GetRoomSystemAddressBooks(std::vector<TRoomSystemContact*>* lContacts) {
    return Guarded(this, u"GetRoomSystemAddressBooks", false,
                   [&] { return lContacts != nullptr && Data().GetRoomSystemContacts().GetAddressBooks(lContacts); });
}

TRoomSystemContact* TConferenceLogic::GetRoomSystemContact(const String& lContactId) {
    return Guarded(this, u"GetRoomSystemContact", static_cast<TRoomSystemContact*>(nullptr),
                   [&] { return Data().GetRoomSystemContacts().GetContact(lContactId); });
}

// Appends the most recently used entries to the caller's list, newest first and at most
// cMaxRoomSystemHistories. Entries already in the list stay in front, so a caller that wants only
// histories passes an empty one. On failure the list is left as it was.
bool TConferenceLogic::GetRoomSystemHistories(std::vector<TRoomSystemContact*>* lHistories) {
    return Guarded(this, u"GetRoomSystemHistories", false, [&] {
        if (!lHistories) return false;
        // Collected in a list of its own, so that sorting and cutting do not touch what the caller
        // already has.
        std::vector<TRoomSystemContact*> found;
        if (!Data().GetRoomSystemContacts().GetHistories(&found)) return false;
        std::sort(found.begin(), found.end(), [](const TRoomSystemContact* a, const TRoomSystemContact* b) {
            return a->GetLastUsed() > b->GetLastUsed();
        });
        // The smaller of the two numbers: with fewer entries than the limit, the range below would
        // otherwise run past the end of the list.
        const size_t n = std::min(found.size(), cMaxRoomSystemHistories);
        lHistories->insert(lHistories->end(), found.begin(), found.begin() + std::ptrdiff_t(n));
        return true;
    });
}

// Dial-in records are for hosts; others get an empty list, which IsRSDialInEnabled takes into
// account by also counting SIP participants.
TRSDialInInfosArray TConferenceLogic::GetRoomSystemDialInInfos() {
    return Guarded(this, u"GetRoomSystemDialInInfos", TRSDialInInfosArray(),
                   [&] { return IsHost() ? Data().GetRoomSystemDialInInfos().GetInfos() : TRSDialInInfosArray(); });
}

String TConferenceLogic::ProductName() {
    return FHooks.ProductName ? FHooks.ProductName() : FConference->GetProduct();
}

// Product first, then the meeting's topic: with product "Rooms" and topic "Weekly" the
// untranslated subject is "Rooms - Meeting Invitation: Weekly".
String TConferenceLogic::GetRoomSystemInvitationSubject() {
    return Guarded(this, u"GetRoomSystemInvitationSubject", String(), [&] {
        return Format(Tr(u"%s - Meeting Invitation: %s"), {ProductName(), Data().GetCN()});
    });
}

// Builds plain text in the user's language. Two different names are read: FConference->GetCN() is
// the person who invites, Data().GetCN() is the topic of the meeting. The address is put in
// exactly as passed, on a line of its own.
String TConferenceLogic::GetRoomSystemInvitationMessage(const String& lAddress) {
    return Guarded(this, u"GetRoomSystemInvitationMessage", String(), [&] {
        const String product = ProductName();
        String text = Tr(u"Hello,") + cCRLF + cCRLF;
        text += Format(Tr(u"%s has invited you to attend a meeting."), {FConference->GetCN()}) + cCRLF + cCRLF;
        text += Format(Tr(u"Topic: %s"), {Data().GetCN()}) + cCRLF;
        text += Tr(u"Address:") + cCRLF + lAddress + cCRLF + cCRLF;
        text += cInvitationRule + cCRLF + Format(Tr(u"To join the %s Meeting:"), {product}) + cCRLF;
        text += cInvitationRule + cCRLF;
        text += Tr(u"- If necessary, select the protocol you want to use to connect to a Meeting from the list "
                   u"above.") +
                cCRLF;
        text += Tr(u"- Type the address into your Room System device, and connect to the meeting.");
        return text;
    });
}

// Like the other WL readings below, gives the custom value only while both branding flags are set.
// Otherwise it is empty, even if the meeting data holds a link, and the caller has to use its own
// default.
String TConferenceLogic::WLHomeURL() {
    return Guarded(this, u"WLHomeURL", String(),
                   [&] { return IsWhiteLabelEnabled() ? Data().GetHomeURL() : String(); });
}

String TConferenceLogic::WLOnlineManualURL() {
    return Guarded(this, u"WLOnlineManualURL", String(),
                   [&] { return IsWhiteLabelEnabled() ? Data().GetOnlineManualURL() : String(); });
}

String TConferenceLogic::WLPrivacyPolicyURL() {
    return Guarded(this, u"WLPrivacyPolicyURL", String(),
                   [&] { return IsWhiteLabelEnabled() ? Data().GetPrivacyPolicyURL() : String(); });
}

String TConferenceLogic::WLTOSURL() {
    return Guarded(this, u"WLTOSURL", String(), [&] { return IsWhiteLabelEnabled() ? Data().GetTOSURL() : String(); });
}

String TConferenceLogic::WLTroubleShootingURL() {
    return Guarded(this, u"WLTroubleShootingURL", String(),
                   [&] { return IsWhiteLabelEnabled() ? Data().GetTroubleShootingURL() : String(); });
}

String TConferenceLogic::WLTutorialURL() {
    return Guarded(this, u"WLTutorialURL", String(),
                   [&] { return IsWhiteLabelEnabled() ? Data().GetTutorialURL() : String(); });
}

// An empty array stands for no custom logo, under the same rule as the links.
TBytes TConferenceLogic::WLProductLogoData() {
    return Guarded(this, u"WLProductLogoData", TBytes(),
                   [&] { return IsWhiteLabelEnabled() ? Data().GetProductLogoData() : TBytes(); });
}

TBytes TConferenceLogic::WLCompanyLogoData() {
    return Guarded(this, u"WLCompanyLogoData", TBytes(),
                   [&] { return IsWhiteLabelEnabled() ? Data().GetCompanyLogoData() : TBytes(); });
}

// ---------------------------------------------------------------- commands

void TConferenceLogic::LockConference() {
    Guarded(this, u"LockConference", [&] {
        FConference->SetEnable(false);
        // The telephone bridge admits callers of its own; it is locked with the meeting.
        if (HasCallProviderSource()) FConference->CallLock(true);
    });
}

void TConferenceLogic::UnlockConference() {
    Guarded(this, u"UnlockConference", [&] {
        FConference->SetEnable(true);
        if (HasCallProviderSource()) FConference->CallLock(false);
    });
}

// Enabled means open, so a true flag leads to locking. Going through the two methods keeps the
// telephone bridge in step with the meeting.
void TConferenceLogic::ChangeConferenceLockStatus() {
    Guarded(this, u"ChangeConferenceLockStatus", [&] {
        if (Data().GetEnabled())
            LockConference();
        else
            UnlockConference();
    });
}

// Asks for permission again at the time of the command, since role or state may have changed after
// the button was drawn. If it no longer holds, nothing is sent and the caller is not told.
void TConferenceLogic::OpenWaitingRoom() {
    Guarded(this, u"OpenWaitingRoom", [&] {
        if (IsWaitingRoomEnable()) FConference->OutWaitingRoomState(wrOpen);
    });
}

void TConferenceLogic::CloseWaitingRoom() {
    Guarded(this, u"CloseWaitingRoom", [&] {
        if (IsWaitingRoomEnable()) FConference->OutWaitingRoomState(wrClose);
    });
}

void TConferenceLogic::CallDialOut(const String& lUserDN, const String& lName, const String& lPhone,
                                   const String& lExtension) {
    Guarded(this, u"CallDialOut", [&] { FConference->CallDialout(lUserDN, lName, lPhone, lExtension); });
}

void TConferenceLogic::CallHangup(const String& lUserDN) {
    Guarded(this, u"CallHangup", [&] { FConference->CallHangup(lUserDN); });
}

// Changes the meeting data that the IsAudioDialType readings return; it places or ends no call
// itself.
void TConferenceLogic::SetAudioDialType(TAudioDialType lAudioDialType) {
    Guarded(this, u"SetAudioDialType", [&] { Data().SetAudioDialType(lAudioDialType); });
}

// Sends the resolution only if at least one side differs from the current limit, so choosing the
// same size again causes no command. SetMaxVideoFrames has no such test.
void TConferenceLogic::SetMaxVideoResolution(int32_t lWidth, int32_t lHeight) {
    Guarded(this, u"SetMaxVideoResolution", [&] {
        if (lWidth != Data().GetMaxVideoWidth() || lHeight != Data().GetMaxVideoHeight())
            FConference->SetConferenceVideoResolution(lWidth, lHeight);
    });
}

void TConferenceLogic::SetMaxVideoFrames(int32_t lFrames) {
    Guarded(this, u"SetMaxVideoFrames", [&] { FConference->SetConferenceVideoFrames(lFrames); });
}

// SendResult is only ever set to true here, so the caller must set it to false before the call.
// True means the command was given to the engine, not that the mail arrived. The first two
// parameters are not used.
void TConferenceLogic::SendInvitation(TObject*, const TGUID&, const TGUID& lMessageTemplateID, const String& lMessage,
                                      const String& lSubject, const String& lReplyTo, TContentType lContentType,
                                      const String& lEMails, bool lEMailToSelf, bool& SendResult) {
    Guarded(this, u"SendInvitation", [&] {
        // Without the data session the command would be dropped: the caller must not report it sent.
        if (!FConference->Connected(tcpData)) return;
        FConference->SendInvites(lMessageTemplateID, lEMails, lEMailToSelf, false, lSubject, lReplyTo, lMessage,
                                 lContentType);
        SendResult = true;
    });
}

// Takes only the subject from the meeting's invite template; the body is the room-system text
// built above. Without a template the first attempt is skipped, lErrorMsg stays as passed in and
// the empty message still follows. Without a mail hook nothing opens and the result is false.
bool TConferenceLogic::InviteByEmailForRoomSystem(const String& lAddress, String& lErrorMsg) {
    return Guarded(this, u"InviteByEmailForRoomSystem", false, [&] {
        const String message = GetRoomSystemInvitationMessage(lAddress);
        bool sent = false;
        if (const TMessageTemplate* invite = GetEmailInvite(); invite && FHooks.SendEMail)
            sent = FHooks.SendEMail(invite->GetSubject(), message, 0, lErrorMsg);
        if (!sent && FHooks.SendEMail) {
            // The user still gets a message to write; the invitation counts as not sent.
            String ignored;
            // Its error goes into a separate string, so lErrorMsg keeps the reason why the real
            // invitation failed. The result is ignored for the same purpose: the method must still
            // return false.
            FHooks.SendEMail(String(), String(), 0, ignored);
        }
        return sent;
    });
}

// The meeting's host name wins over the engine's default, and with neither the result is empty,
// which callers must test. Any scheme other than SchemeHttps gives plain http. No slash is added
// at the end, so a path appended to it has to bring its own.
String TConferenceLogic::WebServerUrl() {
    const String host = !Data().GetHostName().empty() ? Data().GetHostName() : FConference->GetDefaultHostName();
    if (host.empty()) return String();
    return (Data().GetScheme() == TScheme::SchemeHttps ? u"https://" : u"http://") + host;
}

void TConferenceLogic::OpenEditAddressPage() {
    Guarded(this, u"OpenEditAddressPage", [&] {
        const String server = WebServerUrl();
        if (!server.empty() && FHooks.OpenUrl) FHooks.OpenUrl(server + cRoomSystemContactsPath);
    });
}

void TConferenceLogic::CreateAddress() {
    Guarded(this, u"CreateAddress", [&] { FConference->SipProxyAdd(); });
}

void TConferenceLogic::DeleteAddress(const String& lDN) {
    Guarded(this, u"DeleteAddress", [&] { FConference->SipProxyDelete(lDN); });
}

void TConferenceLogic::MakeIPCall(const String& lAddress) {
    Guarded(this, u"MakeIPCall", [&] { FConference->SipPlaceCall(lAddress); });
}

void TConferenceLogic::HangUpIPCall(const String& lDN) {
    Guarded(this, u"HangUpIPCall", [&] { FConference->SipHangup(lDN); });
}

// The same engine call as HangUpIPCall, but made directly and not through Guarded.
void TConferenceLogic::HangUpRoomSystem(const String& lDN) {
    FConference->SipHangup(lDN);
}

void TConferenceLogic::SendDtmf(const String& lDN, const String& lDtmf, TRoomSystemDtmfMode lMode) {
    Guarded(this, u"SendDtmf", [&] { FConference->SipSendDTMF(lDN, lDtmf, lMode); });
}

void TConferenceLogic::UpdateRoomSystemMixedUsers(const std::vector<String>& lDNs) {
    Guarded(this, u"UpdateRoomSystemMixedUsers", [&] { FConference->UpdateRoomSystemMixedUsers(lDNs); });
}

void TConferenceLogic::NotifyStartRecording() {
    Guarded(this, u"NotifyStartRecording", [&] {
        // With automatic recording the server recorder announces itself.
        if (!IsAutomaticRecordAvailable()) FConference->NotifyStartRecording();
    });
}

// Sent in every recording mode, unlike the start notice.
void TConferenceLogic::NotifyStopRecording() {
    Guarded(this, u"NotifyStopRecording", [&] { FConference->NotifyStopRecording(); });
}

void TConferenceLogic::SSRecordingPause() {
    Guarded(this, u"SSRecordingPause", [&] { FConference->SSRecordingPause(); });
}

void TConferenceLogic::SSRecordingResume() {
    Guarded(this, u"SSRecordingResume", [&] { FConference->SSRecordingResume(); });
}

void TConferenceLogic::SSRecordingStop() {
    Guarded(this, u"SSRecordingStop", [&] { FConference->SSRecordingStop(); });
}

void TConferenceLogic::SSRecordingSharedStop() {
    Guarded(this, u"SSRecordingSharedStop", [&] { FConference->SSRecordingSharedStop(); });
}

void TConferenceLogic::SSRecordingInquireState() {
    Guarded(this, u"SSRecordingInquireState", [&] { FConference->SSRecordingInquireState(); });
}

// Sets the role for future attendees and moves those already present to it. The owner and the user
// are left alone.
void TConferenceLogic::ChangeDefaultRoleLevel(TDefaultRole lDefaultRole) {
    Guarded(this, u"ChangeDefaultRoleLevel", [&] {
        // A meeting whose roles depend on a password keeps them, and no meeting can be switched to
        // that kind from here.
        if (!IsDefaultRoleEnabled() || lDefaultRole == TDefaultRole::Password) return;
        FConference->SetConferenceDefaultRole(lDefaultRole);
        const TUserLevel level = GetRoleLevel(lDefaultRole);
        // Only participants are bound by the meeting's privilege settings; hosts and presenters
        // get the full set.
        const TPrivileges privileges =
            lDefaultRole == TDefaultRole::Participant ? Data().GetPrivileges() : cConferenceFullPrivileges;
        for (const String& dn : FAttendees->GetDNs()) {
            // Without this a host who chooses a lower role for everyone would take away their own
            // rights or the owner's in the middle of the loop.
            if (FAttendees->IsSelf(dn) || FAttendees->IsConferenceOwner(dn)) continue;
            // Attendees already at the level are skipped, so their individual privileges survive.
            // On a change to Presenter, participants are raised, and a second host who is not the
            // owner is moved down to presenter.
            if (FAttendees->GetUserLevel(dn) != level) FAttendees->Make(dn, level, privileges);
        }
    });
}

// Brings microphone, listening and telephone in line after the user changes between computer audio
// and the phone. With lSwitched false only the view is refreshed. The current audio type tells
// which side was chosen: actVoIP ends the phone call and restores the microphone, anything else
// silences the computer's audio.
void TConferenceLogic::UpdateIntegratedAudio(bool lSwitched) {
    Guarded(this, u"UpdateIntegratedAudio", [&] {
        if (FViewMain) FViewMain->UpdateIntegratedAudio();
        if (!lSwitched) return;
        const String self = FConference->GetDN();
        if (FAttendees->GetMyAudioConferenceType() == actVoIP) {
            CallHangup(self);
            // The state saved when the user went to the phone: someone who left unmuted comes back
            // unmuted, and someone who was muted stays muted.
            TAudioState state = FPrevAudioState;
            // Nothing was saved, as when the user comes to VoIP without having left it before. The
            // meeting's audio rule then decides; with atHostsAndPresenters a participant starts
            // muted and the others unmuted.
            if (state == asUnknown) {
                switch (Data().GetAudioType()) {
                case atHosts:
                    state = asMuted;
                    break;
                case atHostsAndPresenters:
                    state = FAttendees->IsMyUserLevelParticipant() ? asMuted : asUnmuted;
                    break;
                case atEveryone:
                    state = asUnmuted;
                    break;
                case atOffForEveryone:
                    state = asUnknown;
                    break;
                }
            }
            FConference->SetUserAudioState(self, state);
            if (FHooks.SetAudioListenerMute) FHooks.SetAudioListenerMute(false);
            FConference->SetUserAudioConferenceType(self, actVoIP);
        } else {
            // Must be read before the muting on the next line. Saved afterwards it would always be
            // asMuted for a user who was talking, and the return to VoIP would leave them muted.
            FPrevAudioState = FConference->GetUserAudioState(self);
            if (FPrevAudioState == asUnmuted) FConference->SetUserAudioState(self, asMuted);
            // Stops the computer's playback too, so the user does not hear the meeting both there
            // and on the phone.
            if (FHooks.SetAudioListenerMute) FHooks.SetAudioListenerMute(true);
            FConference->SetUserAudioConferenceType(self, actCallProvider);
        }
    });
}

// Does nothing until the layout is loaded, and a missing hook counts as not loaded. The stored
// wish to hide the guidance holds only for automatic display; a user who asks for it sees it
// regardless.
void TConferenceLogic::ShowGuidance(bool lIsAutomatically) {
    if (!FHooks.LayoutLoaded || !FHooks.LayoutLoaded()) return;
    const THXSettingsDao& dao = GetSettingsDao();
    // The user asked not to be shown the guidance again.
    if (lIsAutomatically && dao.ExistGuidanceVerification() && dao.GetGuidanceVerification()) return;
    if (FViewMain) FViewMain->ShowGuidance(lIsAutomatically);
}

void TConferenceLogic::CloseGuidance() {
    if (FViewMain) FViewMain->CloseGuidance();
}

// ---------------------------------------------------------------- the singleton

void SetConferenceLogicConference(TvxConference* lConference) {
    gConferenceLogicConference = lConference;
}

// Creates the instance on first use, and again if called after the main form has closed. No lock
// protects the test and the creation, so calls belong on one thread.
TConferenceLogic* ConferenceLogic() {
    if (!gConferenceLogic) gConferenceLogic = new TConferenceLogic(gConferenceLogicConference, AttendeeLogic());
    return gConferenceLogic;
}

// Lets code that runs during shutdown check for the instance without creating a new one, as
// ConferenceLogic would.
bool HasConferenceLogic() {
    return gConferenceLogic != nullptr;
}
