/*
 * Sorts the meeting's mode templates into presets and custom modes and turns a chosen template
 * into calls on the engine and the logic objects. Initialize stores the preset ids that
 * GetModeType later compares with, so it has to run before ChangeMode can tell a preset from a
 * custom mode. ChangeMode looks the template up afresh by its id and hands it to one Change method
 * per setting. Audio and video share the rule table at the top, which decides attendee by attendee
 * who is restricted.
 */
#include "client/logic/HX.Mode.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

// When an attendee is muted (audio) or its video stopped, for a meeting with or without a default role and
// for the two restricted types. The video rules differ from the audio rules in two places.
enum TRestriction : uint8_t { rsRoleNotHost, rsRoleParticipant, rsLevelNotHost, rsLevelParticipant };

// One row for each pairing of two flags: whether the meeting has a default role, and whether the
// mode is for hosts only. Audio and Video name the test that Restricted then runs.
struct TRestrictionRule {
    bool HasDefaultRole;
    bool HostsOnly;
    TRestriction Audio;
    TRestriction Video;
};

constexpr TRestrictionRule cRestrictionRules[] = {
    {true, true, rsRoleNotHost, rsRoleNotHost},
    {true, false, rsRoleParticipant, rsLevelParticipant},
    {false, true, rsLevelNotHost, rsRoleParticipant},
    {false, false, rsLevelParticipant, rsLevelParticipant},
};

// The four rows cover each combination of the flags, so the loop finds a match for all of them;
// the last return matters only if a row is taken out.
const TRestrictionRule& RuleFor(bool lHasDefaultRole, bool lHostsOnly) {
    for (const TRestrictionRule& r : cRestrictionRules)
        if (r.HasDefaultRole == lHasDefaultRole && r.HostsOnly == lHostsOnly) return r;
    return cRestrictionRules[0];
}

// The role rules spare the local user and the owner; the level rules do not look at them.
bool Restricted(TRestriction lRule, bool lExempt, TDefaultRole lRole, TUserLevel lLevel) {
    // lRole is the template's default role, not the attendee's own, so a role rule gives one
    // answer for everybody who is not exempt: with template role Presenter, rsRoleNotHost
    // restricts even an attendee of level ulHost. The level rules go by the attendee's own level.
    switch (lRule) {
    case rsRoleNotHost:
        return !lExempt && lRole != TDefaultRole::Host;
    case rsRoleParticipant:
        return !lExempt && lRole == TDefaultRole::Participant;
    case rsLevelNotHost:
        return lLevel != ulHost;
    case rsLevelParticipant:
        return lLevel == ulParticipant;
    }
    return false;
}

} // namespace

const TGUID TMode::cMeetingID = StringToGUID(u"{00000001-0000-0000-0000-000000000000}");
const TGUID TMode::cCollaborationID = StringToGUID(u"{00000002-0000-0000-0000-000000000000}");
const TGUID TMode::cPresentationID = StringToGUID(u"{00000003-0000-0000-0000-000000000000}");
const TGUID TMode::cBoardroomID = StringToGUID(u"{00000004-0000-0000-0000-000000000000}");

// The template is borrowed and read on each call, so a THXMode can be used only while the meeting
// data still holds it.
TGUID THXMode::GetID() const {
    return FOriginalData->GetModeTemplateID();
}

String THXMode::GetName() const {
    return FOriginalData->GetName();
}

// Null when no engine is linked and there is no data module either, so callers check the result
// before using it.
TvxConference* TMode::Engine() const {
    if (FLinks.Conference) return FLinks.Conference;
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}
TAttendeeLogic* TMode::Attendees() const {
    return FLinks.Attendees ? FLinks.Attendees : AttendeeLogic();
}
TConferenceLogic* TMode::Conference() const {
    return FLinks.ConferenceLogic ? FLinks.ConferenceLogic : ConferenceLogic();
}
TAudioLogic* TMode::Audio() const {
    return FLinks.AudioLogic ? FLinks.AudioLogic : AudioLogic();
}
TVideoLogic* TMode::Video() const {
    return FLinks.VideoLogic ? FLinks.VideoLogic : VideoLogic();
}
TvxLayoutManager* TMode::Layout() const {
    return FLinks.LayoutManager ? FLinks.LayoutManager : LayoutManager();
}

void TMode::Initialize() {
    Guarded(this, u"Initialize", [&] {
        // Emptied before the engine check, so without an engine no custom modes from an earlier
        // run remain.
        FCostomModeList.clear();
        TvxConference* e = Engine();
        if (!e) return;
        const TVCSConferenceData& data = e->GetData();
        for (const TModeTemplate* t : data.GetModeTemplates()) {
            // A preset counts only if its id is one of the four constants. Other presets, and
            // templates of any further level, end up in neither group.
            if (t->GetLevel() == mlPreset) {
                const TGUID id = t->GetModeTemplateID();
                if (id == cMeetingID)
                    FMeetingID = id;
                else if (id == cCollaborationID)
                    FCollaborationID = id;
                else if (id == cPresentationID)
                    FPresentationID = id;
                else if (id == cBoardroomID)
                    FBoardroomID = id;
            } else if (t->GetLevel() == mlProfile || t->GetLevel() == mlPersonal) {
                FCostomModeList.push_back(std::make_shared<THXMode>(t));
            }
        }
        const TGUID selected = data.GetSelectedMode();
        // Has to come first: a preset id that was not found is still the empty GUID, so an empty
        // selection would otherwise match it and be taken for that preset.
        if (selected == TGUID{})
            FSelectedModeType = pmtUnknown;
        else if (selected == FMeetingID)
            FSelectedModeType = pmtMeeting;
        else if (selected == FCollaborationID)
            FSelectedModeType = pmtCollaboration;
        else if (selected == FPresentationID)
            FSelectedModeType = pmtPresentation;
        else if (selected == FBoardroomID)
            FSelectedModeType = pmtBoardroom;
        else
            FSelectedModeType = pmtCustom;
        // Overrides the kind worked out above, even when the selected id is a preset's.
        if (data.GetCustomModeOnly()) FSelectedModeType = pmtCustom;
    });
}

// Searches templates of every level and returns the first match. The pointer refers into the
// meeting data, so callers use it at once and do not keep it.
const TModeTemplate* TMode::GetModeFromID(const TGUID& lID) {
    return Guarded(this, u"GetModeFromID", static_cast<const TModeTemplate*>(nullptr), [&]() -> const TModeTemplate* {
        TvxConference* e = Engine();
        if (!e) return nullptr;
        for (const TModeTemplate* t : e->GetData().GetModeTemplates())
            if (t->GetModeTemplateID() == lID) return t;
        return nullptr;
    });
}

TPresetModeType TMode::GetModeType(const TGUID& lID) {
    return Guarded(this, u"GetModeType", pmtUnknown, [&] {
        // An id without a template is unknown rather than custom; without this check it would fall
        // through to pmtCustom.
        if (!GetModeFromID(lID)) return pmtUnknown;
        if (lID == FMeetingID) return pmtMeeting;
        if (lID == FCollaborationID) return pmtCollaboration;
        if (lID == FPresentationID) return pmtPresentation;
        if (lID == FBoardroomID) return pmtBoardroom;
        return pmtCustom;
    });
}

bool TMode::IsExempt(const String& lUserDN) {
    TAttendeeLogic* a = Attendees();
    return a->IsSelf(lUserDN) || a->IsConferenceOwner(lUserDN);
}

void TMode::ChangeMode(const TGUID& lID) {
    Guarded(this, u"ChangeMode", [&] {
        const TModeTemplate* mode = GetModeFromID(lID);
        if (!mode) return;
        // Set before the commands go out, so the new kind already shows while the steps below run.
        FSelectedModeType = GetModeType(lID);
        ChangeAudio(*mode);
        ChangeVideo(*mode);
        ChangeVideoResolution(*mode);
        ChangeLayout(*mode);
        ChangePrivileges(*mode);
        ChangeDefaultRole(*mode);
        if (TvxConference* e = Engine()) e->SetConferenceModeSelectedID(lID);
    });
}

void TMode::ChangeAudio(const TModeTemplate& lMode) {
    Guarded(this, u"ChangeAudio", [&] {
        TAttendeeLogic* a = Attendees();
        TvxConference* e = Engine();
        // Only a host sends anything here. For other levels the method returns quietly and
        // ChangeMode goes on with the next setting.
        if (!e || !a->IsMyUserLevelHost()) return;
        e->SetConferenceAudioTypeAndSelfControl(lMode.GetAudioType(), lMode.GetAudioSelfControl());
        TAudioLogic* audio = Audio();
        // These two types treat everybody alike, so one call covers the meeting and the rule table
        // is not consulted.
        switch (lMode.GetAudioType()) {
        case atEveryone:
            audio->UnmuteAllAudio();
            return;
        case atOffForEveryone:
            audio->MuteAllAudio();
            return;
        default:
            break;
        }
        // Any type other than atHosts that gets here is handled as hosts and presenters.
        // ChangeDefaultRole runs later, so whether the meeting has a default role is judged before
        // this mode's own role is sent.
        const TRestrictionRule& rule = RuleFor(Conference()->IsDefaultRoleEnabled(), lMode.GetAudioType() == atHosts);
        // Each attendee gets a mute or an unmute, so whatever an earlier mode left behind is
        // replaced.
        for (const String& dn : a->GetDNs()) {
            if (Restricted(rule.Audio, IsExempt(dn), lMode.GetDefaultRole(), a->GetUserLevel(dn)))
                audio->MuteUserAudio(dn);
            else
                audio->UnmuteUserAudio(dn);
        }
    });
}

void TMode::ChangeVideo(const TModeTemplate& lMode) {
    Guarded(this, u"ChangeVideo", [&] {
        TAttendeeLogic* a = Attendees();
        TvxConference* e = Engine();
        if (!e || !a->IsMyUserLevelHost()) return;
        e->SetConferenceVideoTypeAndSelfControl(lMode.GetVideoType(), lMode.GetVideoSelfControl());
        TVideoLogic* video = Video();
        switch (lMode.GetVideoType()) {
        case vtEveryone:
            video->PlayAllVideo();
            return;
        case vtOffForEveryone:
            video->StopAllVideo();
            return;
        default:
            break;
        }
        // Same steps as for audio, but with the row's Video rule. In a meeting without a default
        // role, a hosts-only mode stops everybody except the local user and the owner if the
        // template's role is Participant, and nobody if it is another role.
        const TRestrictionRule& rule = RuleFor(Conference()->IsDefaultRoleEnabled(), lMode.GetVideoType() == vtHosts);
        for (const String& dn : a->GetDNs()) {
            if (Restricted(rule.Video, IsExempt(dn), lMode.GetDefaultRole(), a->GetUserLevel(dn)))
                video->StopUserVideo(dn);
            else
                video->PlayUserVideo(dn);
        }
    });
}

void TMode::ChangeVideoResolution(const TModeTemplate& lMode) {
    // Not tied to the host level, unlike audio and video.
    Guarded(this, u"ChangeVideoResolution",
            [&] { Conference()->SetMaxVideoResolution(lMode.GetMaxVideoWidth(), lMode.GetMaxVideoHeight()); });
}

void TMode::ChangeLayout(const TModeTemplate& lMode) {
    Guarded(this, u"ChangeLayout", [&] {
        TvxLayoutManager* layout = Layout();
        // The layout must be set first, because ApplyMyLayout is given none of its own.
        layout->SetLayout(lMode.GetLayout());
        layout->ApplyMyLayout();
    });
}

void TMode::ChangePrivileges(const TModeTemplate& lMode) {
    Guarded(this, u"ChangePrivileges", [&] {
        TvxConference* e = Engine();
        if (!e) return;
        e->SetConferencePrivileges(lMode.GetPrivileges());
        TAttendeeLogic* a = Attendees();
        const bool hasRole = Conference()->IsDefaultRoleEnabled();
        for (const String& dn : a->GetDNs()) {
            // With a default role, the template's role decides for all attendees at once and the
            // local user and owner are left out. Without one, each attendee's own level decides
            // and nobody is exempt. Those not chosen are sent nothing.
            const bool give = hasRole ? lMode.GetDefaultRole() == TDefaultRole::Participant && !IsExempt(dn)
                                      : a->GetUserLevel(dn) == ulParticipant;
            if (give) e->SetUserPrivileges(dn, lMode.GetPrivileges());
        }
    });
}

void TMode::ChangeDefaultRole(const TModeTemplate& lMode) {
    Guarded(this, u"ChangeDefaultRole", [&] { Conference()->ChangeDefaultRoleLevel(lMode.GetDefaultRole()); });
}
