/*
 * Answers questions about the attendees of a conference (role, privileges, terminal, audio, video,
 * waiting room), carries out commands on them and turns engine events into updates of the attendee
 * list, the views and the join and leave notices. Most answers are fetched from the engine at each
 * call, while the records in FAttendees are reached between Lock and Unlock. Menu-style rules are
 * built from small tests on one user and then widened to selections. Views and hooks may be
 * missing, so the event handlers test them before use. SetAttendeeLogicConference must run before
 * AttendeeLogic() first builds the singleton, which the main window's closing event destroys.
 */
#include "client/logic/HX.Logic.Attendee.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Users.h"
#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.Notification.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The low 16 bits set. Hosts and presenters receive this set, whereas MakeParticipant takes the
// privileges stored in the conference data.
const TPrivileges cFullPrivileges = TPrivileges::FromMask(0xFFFF);
// Join notices stay silent until the conference has been open longer than this. The test is
// strict: at 5000 ms nothing is announced, at 5001 ms it is.
constexpr int64_t cJoinGraceMs = 5000;
// Equal to the grace period by value only. The two are used independently, so either can change
// without the other.
constexpr int32_t cJoinLeaveMessageMs = 5000;
// Compared without regard to case, and only after UnwrapSessionID has processed the DN.
const char16_t* const cAutomaticRecorderID = u"448B88DA-7C31-4056-9EC9-CC4C5B3C4924";

// Replaces lCount characters of lName at the position of lWord in the lower-cased copy.
void ReplaceWord(String& lName, const String& lLower, const String& lWord, const String& lText) {
    // The position comes from lLower but is applied to lName, so both must line up character by
    // character, and lWord must be lower case to be found. Only the first occurrence is replaced.
    // The size check covers a name that an earlier replacement made shorter, where replace() would
    // throw for a position past the end.
    const size_t at = lLower.find(lWord);
    if (at == String::npos || at >= lName.size()) return;
    lName.replace(at, lWord.size(), lText);
}

// Set by AttendeeLogic() and cleared when the object goes, either in MainFormClosing or in the
// destructor.
TAttendeeLogic* gAttendeeLogic = nullptr;
// The engine that the next singleton is built over. It is borrowed: nothing here frees it.
TvxConference* gAttendeeConference = nullptr;
// Set when the main window's closing freed the singleton of an engine: until the data module sets the engine
// again, AttendeeLogic() makes none over an engine whose window is gone.
bool gAttendeeLogicEnded = false;

} // namespace

// The engine pointer is kept but not owned, while the attendee list built over the same engine is.
// The closing event is registered here so that the object can end itself with the main window; the
// destructor has to unregister the very same method.
TAttendeeLogic::TAttendeeLogic(TvxConference* lConference)
    : FConference(lConference), FAttendees(std::make_unique<TUsers>(lConference)) {
    EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &TAttendeeLogic::MainFormClosing));
}

// The global pointer is cleared only if it refers to this object, so destroying another instance
// leaves the singleton in place. Without the unregistering, the dispatcher would keep a method of
// a freed object.
TAttendeeLogic::~TAttendeeLogic() {
    if (gAttendeeLogic == this) gAttendeeLogic = nullptr;
    EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &TAttendeeLogic::MainFormClosing));
}

// The object deletes itself here, so it must have been created with new, and no member may be
// touched after the delete. The flag is set first because its test needs the global pointer still
// in place. A logic made without an engine does not set the flag, so a later call of
// AttendeeLogic() can still create a new one.
void TAttendeeLogic::MainFormClosing(TObject*, const String&) {
    if (gAttendeeLogic == this && FConference) gAttendeeLogicEnded = true;
    gAttendeeLogic = nullptr;
    delete this;
}

// The view is stored twice: here for the user events, and in the list, from where the audio and
// video type events fetch it. Both have to be set together.
void TAttendeeLogic::Initialize(IViewAttendees* lViewAttendees) {
    Guarded(this, u"Initialize", [&] {
        FViewAttendees = lViewAttendees;
        FAttendees->SetView(lViewAttendees);
    });
}

// Counterpart of Initialize. Engine events that arrive afterwards still maintain the attendee list
// but skip the attendee view. The main and notification views stay set, since they come from
// SetMainViews.
void TAttendeeLogic::Finalize() {
    Guarded(this, u"Finalize", [&] {
        FViewAttendees = nullptr;
        FAttendees->UnlinkUI();
    });
}

// Either view may be null, as the users of both test them. The pointers are kept as given, so a
// view that is about to go away must first be replaced through another call.
void TAttendeeLogic::SetMainViews(IViewMain* lViewMain, IViewNotification* lViewNotification) {
    FViewMain = lViewMain;
    FViewNotification = lViewNotification;
}

// ---------------------------------------------------------------- identity

String TAttendeeLogic::GetMyDN() {
    return FConference->GetDN();
}

String TAttendeeLogic::GetMyCN() {
    return FConference->GetCN();
}

String TAttendeeLogic::GetCN(const String& lUserDN) {
    return FConference->GetUserCN(lUserDN);
}

// The engine returns a whole record for the DN, of which only the number is passed on.
int32_t TAttendeeLogic::GetID(const String& lUserDN) {
    return FConference->GetUsers().GetUID(lUserDN).UID;
}

String TAttendeeLogic::GetUserConnection(const String& lUserDN) {
    return FConference->GetUsers().GetConnection(lUserDN);
}

int32_t TAttendeeLogic::GetUserPing(const String& lUserDN) {
    return FConference->GetUsers().GetPing(lUserDN);
}

int32_t TAttendeeLogic::GetUserPingRating(const String& lUserDN) {
    return TvxConference::GetPingRating(GetUserPing(lUserDN));
}

// A user without system information yields osUnknown, the same value as one whose system was
// reported as unknown.
TvxOperatingSystemType TAttendeeLogic::GetUserOSType(const String& lUserDN) {
    return Guarded(this, u"GetUserOSType", osUnknown, [&] {
        TvxSystemInformation* info = FConference->GetUsers().GetSysInfo(lUserDN);
        return info ? info->OperatingSystem().OperatingSystemType : osUnknown;
    });
}

// The result can be null, and the methods here that read system information test for that. Callers
// have to do the same.
TvxSystemInformation* TAttendeeLogic::GetUserSystemInformation(const String& lUserDN) {
    return FConference->GetUsers().GetSysInfo(lUserDN);
}

// Appends lowest, highest and rounded average, in that order, without clearing lRes first. With no
// pings nothing is appended, so a caller must check the size before indexing. Pings of 40, 50 and
// 61 append 40, 61 and 50, the average being 151 / 3 = 50.33.
void TAttendeeLogic::GetMyPingLowHighAverage(std::vector<int32_t>& lRes) {
    const std::vector<int32_t> pings = FConference->GetPings();
    if (pings.empty()) return;
    // Start values outside the expected range, so that the first ping replaces both. This holds
    // for pings from 0 up to 999998.
    int32_t lowest = 999999, highest = -1;
    // Summed in 64 bits so that a long list of 32-bit values cannot overflow.
    int64_t sum = 0;
    for (const int32_t p : pings) {
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
        sum += p;
    }
    // The order of these three lines is the contract with the caller, who can tell the values
    // apart only by position.
    lRes.push_back(lowest);
    lRes.push_back(highest);
    // lround rounds halves away from zero: pings of 40 and 41 average 40.5 and are reported as 41.
    lRes.push_back(int32_t(std::lround(double(sum) / double(pings.size()))));
}

std::vector<String> TAttendeeLogic::GetDNs() {
    return FAttendees->GetDNs();
}

// Uses the lock purely as a lookup; the record itself is not read. As everywhere in this class, a
// successful Lock is paired with one Unlock, and a failed Lock is followed by none.
bool TAttendeeLogic::IsExistingAttendee(const String& lUserDN) {
    TUser* user = nullptr;
    if (!FAttendees->Lock(lUserDN, user)) return false;
    FAttendees->Unlock();
    return true;
}

// The local user is in the list too, because ConferenceUserAdd adds it like the others. One entry
// therefore means being alone, hence the comparison with 1 and not 0.
bool TAttendeeLogic::IsExistingOtherAttendees() {
    return FAttendees->GetDNs().size() > 1;
}

// An exact comparison with the DN the engine holds now, so a DN in a different spelling does not
// count as the local user.
bool TAttendeeLogic::IsSelf(const String& lUserDN) {
    return lUserDN == FConference->GetDN();
}

bool TAttendeeLogic::IsConferenceOwner(const String& lUserDN) {
    return FConference->GetUsers().GetOwner(lUserDN);
}

TUserLevel TAttendeeLogic::GetUserLevel(const String& lUserDN) {
    return FConference->GetUsers().GetLevel(lUserDN);
}

// Read from the engine at each call and not cached, so a change of role takes effect with the next
// question asked.
TUserLevel TAttendeeLogic::GetMyUserLevel() {
    return GetUserLevel(GetMyDN());
}

bool TAttendeeLogic::IsUserLevelHost(const String& lUserDN) {
    return GetUserLevel(lUserDN) == ulHost;
}
bool TAttendeeLogic::IsUserLevelPresenter(const String& lUserDN) {
    return GetUserLevel(lUserDN) == ulPresenter;
}
bool TAttendeeLogic::IsUserLevelParticipant(const String& lUserDN) {
    return GetUserLevel(lUserDN) == ulParticipant;
}
bool TAttendeeLogic::IsMyUserLevelHost() {
    return GetMyUserLevel() == ulHost;
}
bool TAttendeeLogic::IsMyUserLevelPresenter() {
    return GetMyUserLevel() == ulPresenter;
}
bool TAttendeeLogic::IsMyUserLevelParticipant() {
    return GetMyUserLevel() == ulParticipant;
}
bool TAttendeeLogic::IsMyUserLevelHostOrPresenter() {
    return IsMyUserLevelHost() || IsMyUserLevelPresenter();
}
bool TAttendeeLogic::IsMyUserLevelPresenterOrParticipant() {
    return IsMyUserLevelPresenter() || IsMyUserLevelParticipant();
}

TPrivileges TAttendeeLogic::GetUserPrivileges(const String& lUserDN) {
    return FConference->GetUsers().GetPrivileges(lUserDN);
}

TPrivileges TAttendeeLogic::GetMyPrivileges() {
    return GetUserPrivileges(GetMyDN());
}

// The previous level is kept in the attendee record, not in the engine. A user who is not in the
// list is reported as ulParticipant, which a caller cannot tell from a real former participant.
TUserLevel TAttendeeLogic::GetPrevUserLevel(const String& lUserDN) {
    return Guarded(this, u"GetPrevUserLevel", ulParticipant, [&] {
        TUser* user = nullptr;
        if (!FAttendees->Lock(lUserDN, user)) return ulParticipant;
        const TUserLevel level = user->GetPrevLevel();
        FAttendees->Unlock();
        return level;
    });
}

// For a user who is not in the list the value is dropped silently. Make does not call this, so
// changing a level does not by itself record the old one.
void TAttendeeLogic::SetPrevUserLevel(const String& lUserDN, TUserLevel lUserLevel) {
    Guarded(this, u"SetPrevUserLevel", [&] {
        TUser* user = nullptr;
        if (!FAttendees->Lock(lUserDN, user)) return;
        user->SetPrevLevel(lUserLevel);
        FAttendees->Unlock();
    });
}

// A date of 0.0 stands for a user who is not in the list.
TDateTime TAttendeeLogic::GetCreatedAt(const String& lUserDN) {
    return Guarded(this, u"GetCreatedAt", TDateTime(0.0), [&] {
        TUser* user = nullptr;
        if (!FAttendees->Lock(lUserDN, user)) return TDateTime(0.0);
        const TDateTime at = user->GetCreatedAt();
        FAttendees->Unlock();
        return at;
    });
}

// ConferenceUserCongested only stamps a time on the record; the yes or no comes from the record
// itself. Users not in the list count as not congested.
bool TAttendeeLogic::IsCongested(const String& lUserDN) {
    TUser* user = nullptr;
    if (!FAttendees->Lock(lUserDN, user)) return false;
    const bool congested = user->GetCongested();
    FAttendees->Unlock();
    return congested;
}

// Only hands the name to the hook. Neither the engine nor the list is touched here, and without a
// hook the call does nothing.
void TAttendeeLogic::SetMyCN(const String& lCN) {
    if (FHooks.SetNewScreenName) FHooks.SetNewScreenName(lCN);
}

// Turns the fixed English names of callers into the language of the local user. Only users of kind
// ukCall in a conference with the call provider as an audio source are affected; other names are
// returned exactly as the engine gave them, even if they contain one of the words.
String TAttendeeLogic::GetTranslatedCN(const String& lUserDN) {
    return Guarded(this, u"GetTranslatedCN", String(), [&] {
        String name = FConference->GetUserCN(lUserDN);
        if (!HasAudioSource(asCallProvider) || !FConference->GetUsers().GetKind(lUserDN).Contains(ukCall)) return name;
        // Lowered once, before any replacement, so that the searches ignore case and refer to the
        // original name.
        const String lower = AnsiLowerCase(name);
        // Both positions are those of the name as the engine gave it; the second replacement can shift
        // text after the first only when the translated word differs in length.
        ReplaceWord(name, lower, u"restricted", Tr(u"Restricted"));
        ReplaceWord(name, lower, u"anonymous", Tr(u"Anonymous"));
        const String dialIn = u"dial in user";
        // Matches only at the start of the name. A name shorter than the 12 characters of the
        // prefix cannot match, since compare() then takes just the characters there are.
        if (lower.compare(0, dialIn.size(), dialIn) == 0) {
            // What follows the prefix is shown only if the local user, not the named one, may see
            // phone numbers. "Dial in User (2)" becomes the translated words plus " (2)" with the
            // privilege, and the translated words alone without it. The min() keeps substr() from
            // throwing if a replacement made the name shorter than the prefix.
            if (HasMyPrivilege(prViewParticipantPhoneNumbers))
                name = Tr(u"Dial in User") + name.substr(std::min(name.size(), dialIn.size()));
            else
                name = Tr(u"Dial in User");
        }
        return name;
    });
}

bool TAttendeeLogic::IsAutomaticRecordUser(const String& lUserDN) {
    return SameText(UnwrapSessionID(lUserDN), cAutomaticRecorderID);
}

// ---------------------------------------------------------------- classification

TAttendeeTerminalType TAttendeeLogic::GetAttendeeTerminalType(const String& lUserDN) {
    // The order of the tests decides. Masking with web and call leaves exactly call for a caller
    // without a web client, so {ukCall} and {ukCall, ukSIP} both give attPhone. {ukWeb, ukCall}
    // goes on to the later tests, and {ukSIP} gives attSIP. Only then does the operating system
    // count.
    const TUserKinds kinds = FConference->GetUsers().GetKind(lUserDN);
    if ((kinds * TUserKinds{ukWeb, ukCall}) == TUserKinds{ukCall}) return attPhone;
    if (kinds.Contains(ukSIP)) return attSIP;
    TvxSystemInformation* info = FConference->GetUsers().GetSysInfo(lUserDN);
    // No system information gives attUnknown, which IsCallOnlyUser treats like a phone.
    if (!info) return attUnknown;
    const TvxOperatingSystemType os = info->OperatingSystem().OperatingSystemType;
    // Everything that is neither Windows nor macOS counts as mobile, including information that is
    // present but carries osUnknown.
    return os == osWindows || os == osMacOSX ? attPC : attMobile;
}

bool TAttendeeLogic::IsPCUser(const String& lUserDN) {
    return GetAttendeeTerminalType(lUserDN) == attPC;
}
bool TAttendeeLogic::IsMobileUser(const String& lUserDN) {
    return GetAttendeeTerminalType(lUserDN) == attMobile;
}
// An unknown terminal is counted as call-only. A web user without system information is therefore
// barred from role changes, expelling and system information until the engine has that data.
bool TAttendeeLogic::IsCallOnlyUser(const String& lUserDN) {
    const TAttendeeTerminalType t = GetAttendeeTerminalType(lUserDN);
    return t == attPhone || t == attUnknown;
}

// ConferenceUserAdd uses this test to keep the bridge out of the attendee list.
bool TAttendeeLogic::IsPhoneBridgeCallUser(const String& lUserDN) {
    const TUserKinds kinds = FConference->GetUsers().GetKind(lUserDN);
    return kinds.Contains(ukCall) && kinds.Contains(ukPhoneBridge);
}

// Needs both the conference to offer the call provider and the user to be on a phone. Without that
// audio source nobody is a dial-in user.
bool TAttendeeLogic::IsDialInUser(const String& lUserDN) {
    return HasAudioSource(asCallProvider) && GetAttendeeTerminalType(lUserDN) == attPhone;
}

// Looks only at ukSIP. GetAttendeeTerminalType can still answer attPhone for such a user if ukCall
// is set without ukWeb, so the two tests are not interchangeable.
bool TAttendeeLogic::IsRoomSystemUser(const String& lUserDN) {
    return Guarded(this, u"IsRoomSystemUser", false,
                   [&] { return FConference->GetUsers().GetKind(lUserDN).Contains(ukSIP); });
}

// An empty selection gives false.
bool TAttendeeLogic::AreAllRoomSystemUsers(const TStringDynArray& lUserDNs) {
    // The name is historical: one room system among the selection is enough.
    return std::any_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsRoomSystemUser(dn); });
}

// A web user qualifies only while no call is attached: {ukWeb} passes and {ukWeb, ukCall} does
// not. Room systems pass whatever their other kinds are.
bool TAttendeeLogic::IsAudioVoIPAvailable(const String& lUserDN) {
    const TUserKinds kinds = FConference->GetUsers().GetKind(lUserDN);
    return (kinds * TUserKinds{ukWeb, ukCall}) == TUserKinds{ukWeb} || IsRoomSystemUser(lUserDN);
}

// Not the opposite of IsAudioVoIPAvailable: {ukCall, ukSIP} passes both tests, and a user with
// none of the three kinds passes neither.
bool TAttendeeLogic::IsAudioDialAvailable(const String& lUserDN) {
    return FConference->GetUsers().GetKind(lUserDN).Contains(ukCall);
}

// Without system information the answer is false for whichever type is asked, osUnknown included.
bool TAttendeeLogic::IsOs(const String& lUserDN, TvxOperatingSystemType lType) {
    TvxSystemInformation* info = FConference->GetUsers().GetSysInfo(lUserDN);
    return info && info->OperatingSystem().OperatingSystemType == lType;
}
bool TAttendeeLogic::IsOsWindows(const String& lUserDN) {
    return IsOs(lUserDN, osWindows);
}
bool TAttendeeLogic::IsOsMac(const String& lUserDN) {
    return IsOs(lUserDN, osMacOSX);
}
bool TAttendeeLogic::IsOsIos(const String& lUserDN) {
    return IsOs(lUserDN, osiOS);
}
bool TAttendeeLogic::IsOsAndroid(const String& lUserDN) {
    return IsOs(lUserDN, osAndroid);
}

// ---------------------------------------------------------------- privileges

bool TAttendeeLogic::HasMyPrivilege(TPrivilege lPrivilege) {
    return GetMyPrivileges().Contains(lPrivilege);
}

bool TAttendeeLogic::HasUserPrivilege(const String& lUserDN, TPrivilege lPrivilege) {
    return GetUserPrivileges(lUserDN).Contains(lPrivilege);
}

bool TAttendeeLogic::IsAttendeeListEnable() {
    return HasMyPrivilege(prViewParticipantList);
}
// The DN is ignored; the privilege of the local user decides.
bool TAttendeeLogic::IsAnnotationEnable(const String&) {
    return HasMyPrivilege(prAnnotate);
}
bool TAttendeeLogic::IsViewAnyPageEnable(const String& lUserDN) {
    return HasUserPrivilege(lUserDN, prViewAnyPage);
}
bool TAttendeeLogic::IsViewThumbnailsEnable(const String& lUserDN) {
    return HasUserPrivilege(lUserDN, prViewThumbnails);
}
// Tied to prControlFocus, the same privilege that SetSyncViewing adds and removes.
bool TAttendeeLogic::IsSyncViewingEnabled(const String& lUserDN) {
    return HasUserPrivilege(lUserDN, prControlFocus);
}
bool TAttendeeLogic::IsRecordEnabled(const String& lUserDN) {
    return HasUserPrivilege(lUserDN, prRecord);
}
bool TAttendeeLogic::IsControlLayoutEnabled(const String& lUserDN) {
    return HasUserPrivilege(lUserDN, prControlLayout);
}
bool TAttendeeLogic::IsFollowMyLayoutEnabled() {
    return IsControlLayoutEnabled(GetMyDN());
}
// Applying a layout once is pointless while it is being followed, so following switches this off.
// A missing hook counts as not following.
bool TAttendeeLogic::IsApplyMyLayoutEnabled() {
    return IsControlLayoutEnabled(GetMyDN()) && !(FHooks.LayoutFollowing && FHooks.LayoutFollowing());
}
// Here a missing hook means no, the reverse of IsApplyMyLayoutEnabled, because availability has to
// be confirmed.
bool TAttendeeLogic::IsAutomaticRecordEnabled() {
    return IsRecordEnabled(GetMyDN()) && FHooks.IsAutomaticRecordAvailable && FHooks.IsAutomaticRecordAvailable();
}

// ---------------------------------------------------------------- role rules

template <class F> bool TAttendeeLogic::ExactlyOne(const TStringDynArray& lUserDNs, F&& lSingle) {
    // Base of the rules that make sense for a single user only. The size is tested first, so the
    // element access is valid, and lSingle is not called for an empty or longer selection.
    return lUserDNs.size() == 1 && lSingle(lUserDNs[0]);
}

// A host may change the role of others, but not its own, nor that of the conference owner, a
// call-only user or a room system.
bool TAttendeeLogic::IsMakeEnabled(const String& lUserDN) {
    return IsMyUserLevelHost() && !IsSelf(lUserDN) && !IsConferenceOwner(lUserDN) && !IsCallOnlyUser(lUserDN) &&
           !IsRoomSystemUser(lUserDN);
}

// The selection must also share one level: a host together with a participant disables the
// command, two participants do not.
bool TAttendeeLogic::IsMakeEnabled(const TStringDynArray& lUserDNs) {
    return IsMyUserLevelHost() && !IsIncludeSelf(lUserDNs) && !IsIncludeConferenceOwner(lUserDNs) &&
           !IsIncludeCallOnlyUser(lUserDNs) && !IsIncludeMultipleUserLevel(lUserDNs);
}

// Looks at the whole attendee list, not at a selection, and asks whether the command would change
// anything. With only the local user, the owner and one presenter present, making presenters is
// disabled while making hosts is enabled. The local role is not tested here.
bool TAttendeeLogic::IsMakeLevelEnabled(TUserLevel lLevel) {
    for (const String& dn : FAttendees->GetDNs())
        if (!IsSelf(dn) && !IsConferenceOwner(dn) && GetUserLevel(dn) != lLevel) return true;
    return false;
}

bool TAttendeeLogic::IsMakeHostEnabled() {
    return IsMakeLevelEnabled(ulHost);
}
bool TAttendeeLogic::IsMakePresenterEnabled() {
    return IsMakeLevelEnabled(ulPresenter);
}
bool TAttendeeLogic::IsMakeParticipantEnabled() {
    return IsMakeLevelEnabled(ulParticipant);
}

// The owner's privileges can be changed only by the owner, who must hold the host level at that
// moment. Other hosts may change those of everyone else who is not call-only.
bool TAttendeeLogic::IsChangePrivilegesEnabled(const String& lUserDN) {
    return IsMyUserLevelHost() && !IsCallOnlyUser(lUserDN) && (!IsConferenceOwner(lUserDN) || IsSelf(lUserDN));
}

bool TAttendeeLogic::IsChangePrivilegesEnabled(const TStringDynArray& lUserDNs) {
    return ExactlyOne(lUserDNs, [&](const String& dn) { return IsChangePrivilegesEnabled(dn); });
}

// The same conditions as for changing a role, kept as a separate rule.
bool TAttendeeLogic::IsExpelEnabled(const String& lUserDN) {
    return IsMyUserLevelHost() && !IsSelf(lUserDN) && !IsConferenceOwner(lUserDN) && !IsCallOnlyUser(lUserDN) &&
           !IsRoomSystemUser(lUserDN);
}

// One user who may not be expelled disables the command for the whole selection. An empty
// selection gives true, as there is nothing in it to object to.
bool TAttendeeLogic::IsExpelEnabled(const TStringDynArray& lUserDNs) {
    return std::all_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsExpelEnabled(dn); });
}

// The level plays no part: even a host can rename only itself. SetMyCN has no DN parameter for the
// same reason.
bool TAttendeeLogic::IsChangeScreenNameEnabled(const String& lUserDN) {
    return IsSelf(lUserDN);
}

bool TAttendeeLogic::IsChangeScreenNameEnabled(const TStringDynArray& lUserDNs) {
    return ExactlyOne(lUserDNs, [&](const String& dn) { return IsSelf(dn); });
}

bool TAttendeeLogic::IsIncludeSelf(const TStringDynArray& lUserDNs) {
    return std::any_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsSelf(dn); });
}
bool TAttendeeLogic::IsIncludeConferenceOwner(const TStringDynArray& lUserDNs) {
    return std::any_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsConferenceOwner(dn); });
}
bool TAttendeeLogic::IsIncludeCallOnlyUser(const TStringDynArray& lUserDNs) {
    return std::any_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsCallOnlyUser(dn); });
}

// The set drops repeated levels, so its size is the number of different ones. Host, host,
// presenter gives 2 and true; an empty or single selection gives false.
bool TAttendeeLogic::IsIncludeMultipleUserLevel(const TStringDynArray& lUserDNs) {
    TSet<TUserLevel> levels;
    for (const String& dn : lUserDNs)
        levels += TSet<TUserLevel>{GetUserLevel(dn)};
    return levels.Count() >= 2;
}

// ---------------------------------------------------------------- raised hands

void TAttendeeLogic::RaiseHand() {
    // Hosts are the ones who lower hands, so a call from a host does nothing.
    Guarded(this, u"RaiseHand", [&] {
        if (!IsMyUserLevelHost()) FConference->RaiseHand();
    });
}

// The role is tested here, not left to the caller. Without the host level the call ends silently.
void TAttendeeLogic::DownAllHands() {
    Guarded(this, u"DownAllHands", [&] {
        if (IsMyUserLevelHost()) FConference->DownAllHands();
    });
}

void TAttendeeLogic::DownUserHand(const String& lUserDN) {
    Guarded(this, u"DownUserHand", [&] {
        if (IsMyUserLevelHost()) FConference->DownUserHand(lUserDN);
    });
}

// Needs the host level and a hand that is raised right now, since the list is fetched anew from
// the engine.
bool TAttendeeLogic::IsDownHandEnabled(const String& lUserDN) {
    return Guarded(this, u"IsDownHandEnabled", false, [&] {
        if (!IsMyUserLevelHost()) return false;
        const std::vector<String> raised = FConference->GetUsers().GetRaisedUserDNs();
        return std::find(raised.begin(), raised.end(), lUserDN) != raised.end();
    });
}

// One raised hand in the selection is enough. An empty selection gives false.
bool TAttendeeLogic::IsDownHandEnabled(const TStringDynArray& lUserDNs) {
    return Guarded(this, u"IsDownHandEnabled", false, [&] {
        return IsMyUserLevelHost() &&
               std::any_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsDownHandEnabled(dn); });
    });
}

bool TAttendeeLogic::IsAvailableShowRaiseHand() {
    return IsMyUserLevelHost() && !FConference->GetUsers().GetRaisedUserDNs().empty();
}

// The exact negation of IsAvailableShowRaiseHand, written out. Change both together, or the
// indicator could be told to show and hide at once, or neither.
bool TAttendeeLogic::IsAvailableHideRaiseHand() {
    return !IsMyUserLevelHost() || FConference->GetUsers().GetRaisedUserDNs().empty();
}

// Unlike IsDownHandEnabled, this does not depend on the local role.
bool TAttendeeLogic::IsMyHandRaised() {
    return Guarded(this, u"IsMyHandRaised", false, [&] {
        const std::vector<String> raised = FConference->GetUsers().GetRaisedUserDNs();
        return std::find(raised.begin(), raised.end(), GetMyDN()) != raised.end();
    });
}

// ---------------------------------------------------------------- waiting room

int32_t TAttendeeLogic::GetWaitingUserCount() {
    // Waiting users are kept by the engine apart from the admitted ones, and none of the methods
    // in this section touches FAttendees.
    return FConference->GetWaitingUserCount();
}
// The caller owns the returned list, so the loops below can go on walking it while they change the
// state of its users.
std::unique_ptr<TStringList> TAttendeeLogic::GetWaitingUserDNs() {
    return FConference->GetWaitingUserDNs();
}
String TAttendeeLogic::GetWaitingUserCN(const String& lUserDN) {
    return FConference->GetWaitingUserCN(lUserDN);
}
TvxOperatingSystemType TAttendeeLogic::GetWaitingUserOSType(const String& lUserDN) {
    return FConference->GetWaitingUserOSType(lUserDN);
}
TWaitingState TAttendeeLogic::GetWaitingUserState(const String& lUserDN) {
    return FConference->GetWaitingUserState(lUserDN);
}
TDateTime TAttendeeLogic::GetWaitingUserCreatedAt(const String& lUserDN) {
    return FConference->GetWaitingUserCreatedAt(lUserDN);
}
TDateTime TAttendeeLogic::GetWaitingUserUpdatedAt(const String& lUserDN) {
    return FConference->GetWaitingUserUpdatedAt(lUserDN);
}
bool TAttendeeLogic::IsWaitingUserAudio(const String& lUserDN) {
    return FConference->GetWaitingUserAudio(lUserDN);
}
bool TAttendeeLogic::IsWaitingUserVideo(const String& lUserDN) {
    return FConference->GetWaitingUserVideo(lUserDN);
}
bool TAttendeeLogic::IsWaitingUserAllowToJoin(const String& lUserDN) {
    return GetWaitingUserState(lUserDN) == wsAllow;
}
bool TAttendeeLogic::IsWaitingUserAllowToExpel(const String& lUserDN) {
    return GetWaitingUserState(lUserDN) == wsExpel;
}

// Both state changes test the host level themselves. The bulk methods below rely on that and do
// not test it again.
void TAttendeeLogic::AllowToJoin(const String& lUserDN) {
    if (IsMyUserLevelHost()) FConference->OutWaitingUserState(lUserDN, wsAllow);
}

void TAttendeeLogic::ExpelToJoin(const String& lUserDN) {
    if (IsMyUserLevelHost()) FConference->OutWaitingUserState(lUserDN, wsExpel);
}

// Users already marked wsExpel are left out, so admitting everybody does not undo an earlier
// refusal.
void TAttendeeLogic::AllAllowToJoin() {
    Guarded(this, u"AllAllowToJoin", [&] {
        const auto dns = GetWaitingUserDNs();
        for (int32_t i = 0; i < dns->GetCount(); ++i)
            if (GetWaitingUserState(dns->Get(i)) != wsExpel) AllowToJoin(dns->Get(i));
    });
}

// List order decides who is next. If the first user is marked wsExpel and two more follow without
// that mark, only the second is admitted.
void TAttendeeLogic::NextAllowToJoin() {
    Guarded(this, u"NextAllowToJoin", [&] {
        const auto dns = GetWaitingUserDNs();
        for (int32_t i = 0; i < dns->GetCount(); ++i)
            if (GetWaitingUserState(dns->Get(i)) != wsExpel) {
                AllowToJoin(dns->Get(i));
                return;
            }
    });
}

// There is no filter on the state here: a user marked wsAllow who is still in the list is set to
// wsExpel as well.
void TAttendeeLogic::AllExpelToJoin() {
    Guarded(this, u"AllExpelToJoin", [&] {
        const auto dns = GetWaitingUserDNs();
        for (int32_t i = 0; i < dns->GetCount(); ++i)
            ExpelToJoin(dns->Get(i));
    });
}

bool TAttendeeLogic::IsAvailableShowWaitingRoom() {
    return IsMyUserLevelHost() && GetWaitingUserCount() > 0;
}

// Written as the opposite of IsAvailableShowWaitingRoom, so the two conditions must be changed
// together.
bool TAttendeeLogic::IsAvailableHideWaitingRoom() {
    return !IsMyUserLevelHost() || GetWaitingUserCount() == 0;
}

// ---------------------------------------------------------------- audio and video

bool TAttendeeLogic::HasAudioSource(TAudioSource lSource) {
    // The sources are a property of the conference, not of a user.
    return FConference->GetData().GetAudioSources().Contains(lSource);
}

// Compares whole sets: with VoIP and the call provider both offered, asking for {asVoIP} gives
// false.
bool TAttendeeLogic::IsAudioOnly(TAudioSources lSources) {
    return FConference->GetData().GetAudioSources() == lSources;
}

TAudioConferenceType TAttendeeLogic::GetMyAudioConferenceType() {
    return FConference->GetData().GetAudioConferenceType();
}

void TAttendeeLogic::SetMyAudioConferenceType(TAudioConferenceType lAudioConferenceType) {
    FConference->GetData().SetAudioConferenceType(lAudioConferenceType);
}

// If the conference offers a single source, that source is the answer and the user's own setting
// is not consulted. The setting counts only where there is a choice.
TAudioConferenceType TAttendeeLogic::GetUserAudioConferenceType(const String& lUserDN) {
    return Guarded(this, u"GetUserAudioConferenceType", actNone, [&] {
        if (IsAudioOnly(TAudioSources{asVoIP})) return actVoIP;
        if (IsAudioOnly(TAudioSources{asCallProvider})) return actCallProvider;
        return FConference->GetUsers().GetAudioConferenceType(lUserDN);
    });
}

TAudioState TAttendeeLogic::GetUserAudioState(const String& lUserDN) {
    // Users on VoIP and room systems have their state in the engine's user data. The state of
    // callers comes from the call provider's record below.
    if ((IsAudioVoIPAvailable(lUserDN) && GetUserAudioConferenceType(lUserDN) == actVoIP) || IsRoomSystemUser(lUserDN))
        return FConference->GetUsers().GetAudioState(lUserDN);
    TIntercallUserData intercall;
    // The && chain fixes the order: the record must have been filled before its State is read. A
    // call that is still ringing gives asUnknown and not asUnmuted, because Muted counts only once
    // the call is connected.
    if (FConference->GetUsers().GetKind(lUserDN).Contains(ukCall) &&
        FConference->GetUsers().GetIntercall(lUserDN, intercall) && intercall.State == stConnected)
        return intercall.Muted ? asMuted : asUnmuted;
    return asUnknown;
}

bool TAttendeeLogic::IsUserAudioStateMuted(const String& lUserDN) {
    return GetUserAudioState(lUserDN) == asMuted;
}
bool TAttendeeLogic::IsUserAudioStateUnmuted(const String& lUserDN) {
    return GetUserAudioState(lUserDN) == asUnmuted;
}
bool TAttendeeLogic::IsMyAudioStateMuted() {
    return IsUserAudioStateMuted(GetMyDN());
}
bool TAttendeeLogic::IsMyAudioStateUnmuted() {
    return IsUserAudioStateUnmuted(GetMyDN());
}

// A host may mute others; other users may mute only themselves, and only if the conference grants
// self control. Callers without VoIP are excluded even for a host.
bool TAttendeeLogic::IsUserAudioMuteAvailable(const String& lUserDN) {
    const bool allowed = IsMyUserLevelHost() || (IsSelf(lUserDN) && FConference->GetData().GetAudioSelfControl());
    return allowed && IsAudioVoIPAvailable(lUserDN) && GetUserAudioState(lUserDN) == asUnmuted;
}

// Not the negation of the mute rule: in state asUnknown neither command is available.
bool TAttendeeLogic::IsUserAudioUnmuteAvailable(const String& lUserDN) {
    const bool allowed = IsMyUserLevelHost() || (IsSelf(lUserDN) && FConference->GetData().GetAudioSelfControl());
    return allowed && IsAudioVoIPAvailable(lUserDN) && GetUserAudioState(lUserDN) == asMuted;
}

// True as soon as the provider has a record for the user, whatever state the call is in.
bool TAttendeeLogic::IsUserCallProviderAvailable(const String& lUserDN) {
    return Guarded(this, u"IsUserCallProviderAvailable", false, [&] {
        TIntercallUserData intercall;
        return FConference->GetUsers().GetIntercall(lUserDN, intercall);
    });
}

// Reports the flag in any call state, whereas GetUserAudioState regards it only for a connected
// call.
bool TAttendeeLogic::IsUserCallProviderAudioMuted(const String& lUserDN) {
    return Guarded(this, u"IsUserCallProviderAudioMuted", false, [&] {
        TIntercallUserData intercall;
        return FConference->GetUsers().GetIntercall(lUserDN, intercall) && intercall.Muted;
    });
}

// stUnknown can mean that there is no record or that the record says so. Callers who must tell
// these apart can ask IsUserCallProviderAvailable.
TicState TAttendeeLogic::GetUserCallProviderStatus(const String& lUserDN) {
    return Guarded(this, u"GetUserCallProviderStatus", stUnknown, [&] {
        TIntercallUserData intercall;
        return FConference->GetUsers().GetIntercall(lUserDN, intercall) ? intercall.State : stUnknown;
    });
}

// Without a record the answer is false, yet a record in state stUnknown gives true. That is why
// the record is read here and GetUserCallProviderStatus, which merges both cases, is not used.
bool TAttendeeLogic::IsUserCallProviderStatusDisconnected(const String& lUserDN) {
    return Guarded(this, u"IsUserCallProviderStatusDisconnected", false, [&] {
        TIntercallUserData intercall;
        if (!FConference->GetUsers().GetIntercall(lUserDN, intercall)) return false;
        return intercall.State == stUnknown || intercall.State == stDisconnected || intercall.State == stDialOutFailed;
    });
}

// The texts do not pass through Tr. A state without a case of its own, such as stUnknown, gives an
// empty string.
String TAttendeeLogic::GetUserCallProviderStatusString(const String& lUserDN) {
    switch (GetUserCallProviderStatus(lUserDN)) {
    case stDialing:
        return u"[Dialing]";
    case stRinging:
        return u"[Ringing]";
    case stAnswered:
        return u"[Answered]";
    case stJoining:
        return u"[Joining]";
    case stDisconnecting:
        return u"[Hanging Up]";
    case stDisconnected:
        return u"[Hung Up]";
    case stConnected:
        return u"[On Call]";
    case stDialOutFailed:
        return u"[Dial Failed]";
    default:
        return String();
    }
}

// Stricter than GetUserCallProviderStatus for the own DN: the local user must also be of kind
// ukCall, otherwise a record is not even looked up.
TicState TAttendeeLogic::GetDialState() {
    if (!FConference->GetUsers().GetKind(GetMyDN()).Contains(ukCall)) return stUnknown;
    TIntercallUserData intercall;
    return FConference->GetUsers().GetIntercall(GetMyDN(), intercall) ? intercall.State : stUnknown;
}

TVideoState TAttendeeLogic::GetUserVideoState(const String& lUserDN) {
    return FConference->GetUsers().GetVideoState(lUserDN);
}

// Every state other than vsPlaying allows playing. For a permitted user exactly one of play and
// pause is therefore available, unlike mute and unmute, which can both be off.
bool TAttendeeLogic::IsUserVideoPlayAvailable(const String& lUserDN) {
    const bool allowed = IsMyUserLevelHost() || (IsSelf(lUserDN) && FConference->GetData().GetVideoSelfControl());
    return allowed && GetUserVideoState(lUserDN) != vsPlaying;
}

bool TAttendeeLogic::IsUserVideoPauseAvailable(const String& lUserDN) {
    const bool allowed = IsMyUserLevelHost() || (IsSelf(lUserDN) && FConference->GetData().GetVideoSelfControl());
    return allowed && GetUserVideoState(lUserDN) == vsPlaying;
}

bool TAttendeeLogic::IsUserVideoStopAvailable(const String& lUserDN) {
    return IsUserVideoPauseAvailable(lUserDN);
}

// ---------------------------------------------------------------- commands

void TAttendeeLogic::Make(const String& lDN, TUserLevel lLevel, TPrivileges lPrivileges) {
    // Level and privileges are two separate engine calls, so a role change always sends its full
    // privilege set and replaces what was granted individually. None of the Make methods tests the
    // local role; IsMakeEnabled answers that question.
    Guarded(this, u"Make", [&] {
        FConference->SetUserLevel(lDN, lLevel);
        FConference->SetUserPrivileges(lDN, lPrivileges);
    });
}

void TAttendeeLogic::MakeHost(const TStringDynArray& lUserDNs) {
    Guarded(this, u"MakeHost", [&] {
        for (const String& dn : lUserDNs)
            Make(dn, ulHost, cFullPrivileges);
    });
}

void TAttendeeLogic::MakePresenter(const TStringDynArray& lUserDNs) {
    Guarded(this, u"MakePresenter", [&] {
        for (const String& dn : lUserDNs)
            Make(dn, ulPresenter, cFullPrivileges);
    });
}

void TAttendeeLogic::MakeParticipant(const TStringDynArray& lUserDNs) {
    Guarded(this, u"MakeParticipant", [&] {
        // Read once before the loop, so the whole selection gets the same set. Privileges granted
        // individually to these users before are lost.
        const TPrivileges privileges = FConference->GetData().GetPrivileges();
        for (const String& dn : lUserDNs)
            Make(dn, ulParticipant, privileges);
    });
}

// Sends nothing if the privilege already has the wanted state: enabling one that is present, or
// disabling one that is absent, returns here.
void TAttendeeLogic::SetUserPrivilege(const String& lUserDN, TPrivilege lPrivilege, bool lEnable) {
    if (GetUserPrivileges(lUserDN).Contains(lPrivilege) == lEnable) return;
    if (lEnable)
        FConference->AddUserPrivilege(lUserDN, lPrivilege);
    else
        FConference->DeleteUserPrivilege(lUserDN, lPrivilege);
}

void TAttendeeLogic::SetSyncViewing(const String& lUserDN, bool lEnable) {
    Guarded(this, u"SetSyncViewing", [&] {
        // Replaces the whole set instead of sending a single change as SetUserPrivilege does. The
        // current set must therefore be read first, or the user's other privileges would be lost.
        const TPrivileges current = GetUserPrivileges(lUserDN);
        FConference->SetUserPrivileges(lUserDN, lEnable ? current + TPrivileges{prControlFocus}
                                                        : current - TPrivileges{prControlFocus});
    });
}

// The local role is not tested in this method; IsExpelEnabled holds the rule.
void TAttendeeLogic::UsersExpel(const TStringDynArray& lUserDNs) {
    FAttendees->Expel(lUserDNs);
}

// The hook is handed over before each request, so the list reports to the hook that is set at that
// time, including one set after construction.
void TAttendeeLogic::UserRequestRemoteControl(const String& lUserDN) {
    FAttendees->OnShowRequestStatus = FHooks.ShowRemoteRequestStatus;
    FAttendees->RequestRemoteControl(lUserDN);
}

void TAttendeeLogic::UserRequestFileTransfer(const String& lUserDN) {
    FAttendees->OnShowRequestStatus = FHooks.ShowRemoteRequestStatus;
    FAttendees->RequestFileTransfer(lUserDN);
}

void TAttendeeLogic::AllowUserRemoteControl(const String& lUserDN, const TBytes& lMonitors) {
    FConference->SetUserAllowRemotePC(lUserDN, lMonitors);
}

void TAttendeeLogic::DenyUserRemoteControl(const String& lUserDN) {
    FConference->SetUserDenyRemotePC(lUserDN);
}

// An empty DN is dropped here and does not reach the engine.
void TAttendeeLogic::UserNetworkTools(const String& lUserDN, TNetworkTool lTool) {
    if (!lUserDN.empty()) FConference->SetUserRequestNetworkTool(lUserDN, lTool, true);
}

// ---------------------------------------------------------------- system information, network tools

bool TAttendeeLogic::IsSystemInfoAvailable() {
    return FConference->GetData().GetFeatures().FSystemInfo;
}

// Mobile users pass this rule, but a user whose system information has not arrived counts as
// call-only and does not.
bool TAttendeeLogic::IsSystemInfoEnabled(const String& lUserDN) {
    return IsMyUserLevelHost() && !IsCallOnlyUser(lUserDN) && !IsRoomSystemUser(lUserDN);
}

bool TAttendeeLogic::IsSystemInfoEnabled(const TStringDynArray& lUserDNs) {
    return ExactlyOne(lUserDNs, [&](const String& dn) { return IsSystemInfoEnabled(dn); });
}

bool TAttendeeLogic::IsNetworkToolsAvailable() {
    return FConference->GetData().GetFeatures().FNetworkTools;
}

// Narrower than the system information rule: only Windows and macOS users qualify, so mobile users
// are excluded.
bool TAttendeeLogic::IsNetworkToolsEnabled(const String& lUserDN) {
    return Guarded(this, u"IsNetworkToolsEnabled", false,
                   [&] { return IsMyUserLevelHost() && GetAttendeeTerminalType(lUserDN) == attPC; });
}

bool TAttendeeLogic::IsNetworkToolsEnabled(const TStringDynArray& lUserDNs) {
    return !lUserDNs.empty() && IsNetworkToolsEnabled(lUserDNs[0]);
}

// ---------------------------------------------------------------- room systems

bool TAttendeeLogic::IsRoomSystemHostRule(const String& lUserDN) {
    // The common condition of the room system controls below. Those that only display something,
    // such as the connection status, leave out the host level.
    return IsMyUserLevelHost() && IsRoomSystemUser(lUserDN);
}

bool TAttendeeLogic::IsControlRoomSystemVideoEnabled(const String& lUserDN) {
    return IsRoomSystemHostRule(lUserDN);
}
// The audio sources must be exactly VoIP, or exactly VoIP with the call provider. A conference
// with the call provider alone has no microphone control for room systems.
bool TAttendeeLogic::IsControlRoomSystemMicEnabled(const String& lUserDN) {
    return (IsAudioOnly(TAudioSources{asVoIP}) || IsAudioOnly(TAudioSources{asVoIP, asCallProvider})) &&
           IsRoomSystemHostRule(lUserDN);
}
bool TAttendeeLogic::IsControlRoomSystemShareEnabled(const String& lUserDN) {
    return IsRoomSystemHostRule(lUserDN);
}
bool TAttendeeLogic::IsControlRoomSystemSendDtmfEnabled(const String& lUserDN) {
    return IsRoomSystemHostRule(lUserDN);
}
bool TAttendeeLogic::IsDisconnectRoomSystemEnabled(const String& lUserDN) {
    return IsRoomSystemHostRule(lUserDN);
}
bool TAttendeeLogic::IsRoomSystemConnectionStatusEnabled(const String& lUserDN) {
    return IsRoomSystemUser(lUserDN);
}
// Answered by the engine alone; neither the host level nor the kind of user is tested here.
bool TAttendeeLogic::IsRoomSystemShareStateEnabled(const String& lUserDN) {
    return Guarded(this, u"IsRoomSystemShareStateEnabled", false,
                   [&] { return FConference->GetUsers().GetRoomSystemShareEnabled(lUserDN); });
}

// Defines the overload for a selection from the one for a single user. Inside the lambda the
// argument is a String, so Name(dn) resolves to the single form and does not recurse. The results
// are true only for exactly one selected user.
#define VX_ROOM_SYSTEM_LIST_FORM(Name)                                                                                 \
    bool TAttendeeLogic::Name(const TStringDynArray& lUserDNs) {                                                       \
        return ExactlyOne(lUserDNs, [&](const String& dn) { return Name(dn); });                                       \
    }
VX_ROOM_SYSTEM_LIST_FORM(IsControlRoomSystemVideoEnabled)
VX_ROOM_SYSTEM_LIST_FORM(IsControlRoomSystemMicEnabled)
VX_ROOM_SYSTEM_LIST_FORM(IsControlRoomSystemShareEnabled)
VX_ROOM_SYSTEM_LIST_FORM(IsControlRoomSystemSendDtmfEnabled)
VX_ROOM_SYSTEM_LIST_FORM(IsRoomSystemConnectionStatusEnabled)
VX_ROOM_SYSTEM_LIST_FORM(IsRoomSystemShareStateEnabled)
#undef VX_ROOM_SYSTEM_LIST_FORM

bool TAttendeeLogic::IsDisconnectRoomSystemEnabled(const TStringDynArray& lUserDNs) {
    // Not made with the macro because several users may be selected at once. The host level is
    // tested separately, as AreAllRoomSystemUsers looks only at the kinds.
    return IsMyUserLevelHost() && AreAllRoomSystemUsers(lUserDNs);
}

std::vector<String> TAttendeeLogic::GetRoomSystemMixedUsers() {
    return Guarded(this, u"GetRoomSystemMixedUsers", std::vector<String>(),
                   [&] { return FConference->GetRoomSystemMixedUserDNs(); });
}

TRoomSystemProtocolType TAttendeeLogic::GetRoomSystemProtocolType(const String& lUserDN) {
    return Guarded(this, u"GetRoomSystemProtocolType", ptUnknown,
                   [&] { return FConference->GetUsers().GetRoomSystemProtocolType(lUserDN); });
}

// The fallback is false, so a true answer comes only from the engine.
bool TAttendeeLogic::GetRoomSystemEncrypted(const String& lUserDN) {
    return Guarded(this, u"GetRoomSystemEncrypted", false,
                   [&] { return FConference->GetUsers().GetRoomSystemEncrypted(lUserDN); });
}

// ---------------------------------------------------------------- engine events

void TAttendeeLogic::Notify(bool lJoin, const String& lName) {
    // The balloon and the sound are decided independently, so either can appear without the other.
    // The hook is asked with lJoin and can therefore treat joining and leaving differently.
    // Whether the event deserves a notice at all has been settled by the caller.
    if (FViewNotification && FHooks.NotifyBalloon && FHooks.NotifyBalloon(lJoin))
        FViewNotification->ShowMessage(lJoin ? cMessageUserJoined : cMessageUserLeft,
                                       lName + u" " + Tr(lJoin ? u"has joined." : u"has left."), false, false,
                                       cJoinLeaveMessageMs);
    // The conference feature and both hooks are required. An empty file name from the hook means
    // that no sound is played for this kind of event.
    if (FConference->GetData().GetFeatures().FJoinLeaveSound && FHooks.NotifySoundFile && FHooks.PlaySound) {
        const String file = FHooks.NotifySoundFile(lJoin);
        if (!file.empty()) FHooks.PlaySound(file);
    }
}

void TAttendeeLogic::ConferenceUserAdd(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceUserAdd", [&] {
        // The phone bridge is a connection and not an attendee: it only switches the display in
        // the main view and must not reach the list, the count or the notices.
        if (IsPhoneBridgeCallUser(lUserDN)) {
            if (FViewMain) FViewMain->PhoneBridgeConnection(true);
            return;
        }
        // The list comes first, so that whatever the view calls below look up there already
        // includes the new user.
        FAttendees->Add(lUserDN);
        if (FViewAttendees) FViewAttendees->UpdateUserGroups();
        // Other listeners are told only about room systems, not about every new user.
        if (IsRoomSystemUser(lUserDN)) EventDispatcher()->NotifyEvent(this, cEventUserAdded, lUserDN);
        if (FViewMain) FViewMain->UpdateAttendeeNumber();
        if (!IsSelf(lUserDN)) {
            // Without the hook the time counts as 0, which lies within the grace period, so no
            // join is announced.
            const int64_t sinceOpen = FHooks.MillisecondsSinceOpen ? FHooks.MillisecondsSinceOpen() : 0;
            if (sinceOpen > cJoinGraceMs && IsMyUserLevelHostOrPresenter()) {
                const String name = GetTranslatedCN(lUserDN);
                if (!name.empty()) Notify(true, name);
            }
            // Outside the grace test on purpose of effect: a user who arrives in the first seconds
            // gets the followed layout too.
            if (FHooks.LayoutFollowing && FHooks.LayoutFollowing() && FHooks.ApplyMyLayoutToUser)
                FHooks.ApplyMyLayoutToUser(lUserDN);
        }
        if (FHooks.RoomSystemUpdateControls) FHooks.RoomSystemUpdateControls();
    });
}

void TAttendeeLogic::ConferenceUserDelete(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceUserDelete", [&] {
        // Taken once before anything is removed, because ukHidden is still needed after the user
        // has left the list.
        const TUserKinds kinds = FConference->GetUsers().GetKind(lUserDN);
        if (FConference->GetUserCN(lUserDN) == u"Phone Bridge" && kinds.Contains(ukCall)) {
            // ConferenceUserAdd does not list the bridge, so there is nothing to remove and only
            // the display is reset.
            if (FViewMain) FViewMain->PhoneBridgeConnection(false);
            return;
        }
        if (FViewMain) {
            FViewMain->ReloadAudioSettings(lUserDN);
            FViewMain->ReloadVideoSettings(lUserDN);
        }
        // The view drops the user while the list still has the record, and the number is refreshed
        // only after the record is gone. Swapping these steps could leave the view looking up a
        // missing record or the number one too high.
        if (FViewAttendees) FViewAttendees->DeleteUser(lUserDN);
        FAttendees->Delete(lUserDN);
        if (FViewMain) FViewMain->UpdateAttendeeNumber();
        // There is no grace period here. Instead a closing window suppresses the notice, so ending
        // a conference does not announce each departure. Hidden users leave silently, and without
        // a main view even the sound is omitted.
        if (!IsSelf(lUserDN) && FViewMain && !FViewMain->IsClosing() && IsMyUserLevelHostOrPresenter() &&
            !kinds.Contains(ukHidden)) {
            const String name = GetTranslatedCN(lUserDN);
            if (!name.empty()) Notify(false, name);
        }
        if (FHooks.RoomSystemUpdateControls) FHooks.RoomSystemUpdateControls();
    });
}

void TAttendeeLogic::ConferenceUserCN(TObject*, const String& lUserDN, const String& lCN) {
    Guarded(this, u"ConferenceUserCN", [&] {
        // The name comes from the event itself and is not asked from the engine again. It is
        // passed on as it is, without the translation GetTranslatedCN applies.
        if (FViewAttendees) FViewAttendees->UpdateUserCN(lUserDN, lCN);
    });
}

void TAttendeeLogic::ConferenceUserCongested(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceUserCongested", [&] {
        TUser* user = nullptr;
        if (!FAttendees->Lock(lUserDN, user)) return;
        // Stored in UTC, so a change of the local time zone or daylight saving does not distort
        // the age of the congestion.
        user->SetLastCongestedTime(LogicClock()->GetUTCNow());
        FAttendees->Unlock();
        // Woken only after Unlock, so the record lock is not held during the call. For a user who
        // is not in the list the method has already returned and the timer is left alone.
        FAttendees->WakePaintTimer();
    });
}

void TAttendeeLogic::ConferenceWaitingUserUpdate(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceWaitingUserUpdate", [&] {
        // There is no separate call for a changed entry: the view gets AddWaitingUser for each
        // update event.
        if (FViewAttendees) FViewAttendees->AddWaitingUser(lUserDN);
    });
}

void TAttendeeLogic::ConferenceWaitingUserDelete(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceWaitingUserDelete", [&] {
        if (FViewAttendees) FViewAttendees->DeleteWaitingUser(lUserDN);
    });
}

void TAttendeeLogic::ConferenceAudioType(TObject*) {
    Guarded(this, u"ConferenceAudioType", [&] {
        // Takes the view from the list and not from FViewAttendees. Initialize sets both to the
        // same view, and the test covers the time when none is linked.
        if (FAttendees->GetView()) FAttendees->GetView()->UpdateControls();
    });
}

void TAttendeeLogic::ConferenceVideoType(TObject*) {
    Guarded(this, u"ConferenceVideoType", [&] {
        if (FAttendees->GetView()) FAttendees->GetView()->UpdateControls();
    });
}

// ---------------------------------------------------------------- singleton

void SetAttendeeLogicConference(TvxConference* lConference) {
    // Does not touch an existing singleton, which keeps the engine it was built with. The new
    // engine is used when AttendeeLogic() next creates one, and clearing the flag is what permits
    // that after a window has closed.
    gAttendeeConference = lConference;
    gAttendeeLogicEnded = false;
}

// Creates the logic at the first call and returns the same object until it is destroyed. Callers
// should not keep the pointer beyond the closing of the main window, as the object deletes itself
// then.
TAttendeeLogic* AttendeeLogic() {
    if (gAttendeeLogic) return gAttendeeLogic;
    // A late call of the closed window (a timer, a lazy accessor of another logic) must not make a logic
    // over its engine: that one would outlive the engine and serve the next window.
    if (gAttendeeLogicEnded) throw Exception(u"The attendee logic ended with the main window");
    gAttendeeLogic = new TAttendeeLogic(gAttendeeConference);
    return gAttendeeLogic;
}

// Lets a caller check for the logic without creating it, which AttendeeLogic() would do.
bool HasAttendeeLogic() {
    return gAttendeeLogic != nullptr;
}

// True exactly when AttendeeLogic() would throw, so late callers can ask first. Merely not having
// been created yet does not count as ended.
bool AttendeeLogicEnded() {
    return gAttendeeLogic == nullptr && gAttendeeLogicEnded;
}
