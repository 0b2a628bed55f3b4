/*
 * Classes and orders the meetings of the process-wide list against a local clock, fills conference
 * objects with defaults, and passes reads and invitations on to the APS session. List queries take
 * the time from LocalNow, class meetings with ConferenceDateType and return pointers the list
 * still owns. InitConference layers its sources, settings first, then defaults, a default template
 * and last the fields of the new meeting itself, so the order of its calls decides which value
 * survives. Methods that ask the server fetch the session anew and report its absence as false or
 * -1. The replaceable clock is the only field the class adds.
 */
#include "contacts/logic/LQ.Logic.Schedule.h"

#include <algorithm>
#include <cmath>

#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/rtl/DateUtils.h"

namespace {

constexpr int32_t cNewMeetingDelaySeconds = 600;
constexpr int32_t cNewMeetingMinutes = 120;
constexpr int32_t cDNLength = 6;

// The OID table is asked first and the session only when there is no table. With neither, the
// result is an empty TGUID, which the callers store as the owner without a check.
TGUID OwnOid() {
    if (TOIDs* oids = GetOIDs()) return oids->GetSelfOid();
    if (TAPSSession* session = GetAPSSession()) return session->GetSelfOid();
    return {};
}

// Product settings go in before profile settings, so where both write the same value the profile's
// one stays. Without a logic object the conference is left as it was.
void ApplyControllerSettings(TLQConferenceData& lConference, bool lWithProfile) {
    if (TLQLogic* logic = LQLogic()) {
        lConference.ApplyProductSettingsXML(logic->GetProductClientSettings());
        if (lWithProfile) lConference.ApplyProfileSettingsXML(logic->GetProfileClientSettings());
    }
}

bool SameLocalDate(TDateTime lA, TDateTime lB) {
    return DateOf(lA) == DateOf(lB);
}

} // namespace

TDateTime TScheduleLogic::FixDateTime(TDateTime lValue) {
    // Whole days are the integer part of a TDateTime, so 0.5 truncates to 0 and becomes 0.0, while
    // 46000.5 truncates to 46000 and is returned with its time of day intact.
    return GuardedRoutine(u"FixDateTime", TDateTime(0.0),
                          [&] { return std::trunc(double(lValue)) == 0 ? TDateTime(0.0) : lValue; });
}

TDateTime TScheduleLogic::LocalNow() const {
    // An empty std::function throws when called, so it is tested first.
    return FNow ? FNow() : Now();
}

TConferenceDateType TScheduleLogic::ConferenceDateType(TLQConferenceData& lConference, TDateTime lNow) {
    // Duration 0 marks a room. This has to come before the start is read, because a room may have
    // no start to class.
    if (lConference.GetDuration() == 0) return cdtNeverEnd;
    const TDateTime start = lConference.GetStart()->GetLocalDateTime();
    if (SameLocalDate(start, lNow)) return cdtToday;
    // Moving the start back 24 hours turns tomorrow into today: with now at 12 May 11:00, a start
    // of 13 May 09:00 becomes 12 May 09:00 and matches. Days already past fall through to
    // cdtOther, just as later ones do.
    if (SameLocalDate(IncHour(start, -24), lNow)) return cdtTomorrow;
    return cdtOther;
}

// The kind or start weighs 2 and the CN weighs 1, so the name can never overturn the first
// criterion. An earlier meeting with a later name gives -2 + 1 = -1 and still comes first. Results
// lie between -3 and 3, and callers should look at the sign only.
int32_t TScheduleLogic::CompareConferences(TLQConferenceData& lL, TLQConferenceData& lR) {
    int32_t result = 0;
    const bool lRoom = lL.GetDuration() == 0, rRoom = lR.GetDuration() == 0;
    if (lRoom != rRoom) {
        result = lRoom ? -2 : 2;
    } else if (!lRoom) {
        // Starts are compared in whole seconds, so two meetings that differ only in milliseconds
        // count as simultaneous and are ordered by CN.
        const int64_t l = DateTimeToMilliseconds(lL.GetStart()->GetLocalDateTime()) / 1000;
        const int64_t r = DateTimeToMilliseconds(lR.GetStart()->GetLocalDateTime()) / 1000;
        if (l != r) result = l < r ? -2 : 2;
    }
    const int cn = lL.GetCN().compare(lR.GetCN());
    return result + (cn < 0 ? -1 : cn > 0 ? 1 : 0);
}

std::vector<TLQConferenceData*> TScheduleLogic::GetConferenceList(TConferenceDateType lDateType) {
    std::vector<TLQConferenceData*> out;
    // The clock is read once, so all meetings are classed against the same moment even if midnight
    // passes during the loop.
    const TDateTime now = LocalNow();
    // The leading :: is needed: without it the name would find this class's own method instead of
    // the global list.
    for (const auto& [id, conference] : ::GetConferenceList().Items())
        if (ConferenceDateType(*conference, now) == lDateType) out.push_back(conference);
    // The sort wants a strict "comes before", hence the test for below 0. Meetings that compare
    // equal keep the order the list gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](TLQConferenceData* a, TLQConferenceData* b) { return CompareConferences(*a, *b) < 0; });
    return out;
}

// Filters the list to candidates, sorts them by local start and takes the first. The result is
// null when nothing qualifies, and otherwise points to a meeting the list owns.
TLQConferenceData* TScheduleLogic::GetUpComingConference() {
    const TDateTime now = LocalNow();
    // A meeting must start at least one second from now: at 11:00:00.000 a start of 11:00:00.000
    // is passed over and one of 11:00:01.000 is kept.
    const int64_t after = DateTimeToMilliseconds(now) + 1000;
    std::vector<TLQConferenceData*> candidates;
    for (const auto& [id, conference] : ::GetConferenceList().Items()) {
        const TConferenceDateType type = ConferenceDateType(*conference, now);
        if (type == cdtOther) continue;
        // Rooms are exempt from the time limit. For the others the day class alone is not enough,
        // since a meeting of this morning is still cdtToday in the afternoon.
        if (type != cdtNeverEnd && DateTimeToMilliseconds(conference->GetStart()->GetLocalDateTime()) < after) continue;
        candidates.push_back(conference);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](TLQConferenceData* a, TLQConferenceData* b) {
        return a->GetStart()->GetLocalDateTime() < b->GetStart()->GetLocalDateTime();
    });
    return candidates.empty() ? nullptr : candidates.front();
}

void TScheduleLogic::ApplyDialInFlags(TLQConferenceData& lConference) {
    const TAccountData& account = GetLQAccountData();
    lConference.IntercallData.TollFree = true;
    lConference.IntercallData.Dialout = true;
    // Toll is set only for an account that has toll and neither of the other two. Toll together
    // with toll-free gives true && false, so the flag stays off. The two flags above do not depend
    // on the account.
    lConference.IntercallData.Toll = account.GetToll() && !account.GetTollFree() && !account.GetDialOut();
}

void TScheduleLogic::InitConference(TLQConferenceData& ConferenceData) {
    Guarded(this, u"InitConference", [&] {
        ApplyControllerSettings(ConferenceData, true);
        ConferenceData.SetEnabled(false);
        ConferenceData.GetAudioSources().ClearMeetingValue();
        ApplyDialInFlags(ConferenceData);
        ConferenceData.SetHostPassword(RandomString(TLQConferenceData::cPasswordLength));
        ConferenceData.SetParticipantPassword(u"");
        ConferenceData.SetPresenterPassword(ConferenceData.GetForcePresenterPassword().GetValue()
                                                ? RandomString(TLQConferenceData::cPasswordLength)
                                                : String());
        ConferenceData.SetInviteReminder(-1);
        // The template is laid over everything set so far, so its values replace the defaults
        // above. The fields below must stay after this line, or a template's name, ID, access code
        // or duration would end up in the new meeting.
        if (TLQConferenceData* tmpl = GetConferenceTemplateList().GetDefaultTemplate()) ConferenceData.Assign(tmpl);
        ConferenceData.SetCN(u"");
        ConferenceData.SetConferenceID(TGUID::NewGuid());
        ConferenceData.SetOwnerAccountID(OwnOid());
        ConferenceData.SetDN(NewAccessCodeText().substr(0, cDNLength));
        ConferenceData.SetTimeZone(GetLQAccountData().GetTimeZone());
        // With the clock at 11:00 the meeting starts at 11:10, since 600 seconds are ten minutes.
        ConferenceData.GetStart()->SetLocalDateTime(IncSecond(LocalNow(), cNewMeetingDelaySeconds));
        ConferenceData.SetIsUserMeeting(true);
        ConferenceData.SetDuration(cNewMeetingMinutes);
        ConferenceData.GetStart()->SetUTCDateTime(FixDateTime(ConferenceData.GetStart()->GetUTCDateTime()));
    });
}

// The caller passes in an allocated object, and a null one gives false at once. Local settings are
// applied first and the server's answer is read into the same object afterwards. On failure the
// object is freed, so pointers taken from it earlier must not be used.
bool TScheduleLogic::EditConference(const String& lDN, std::unique_ptr<TLQConferenceData>& ConferenceData) {
    return Guarded(this, u"EditConference", false, [&] {
        if (!ConferenceData) return false;
        ApplyControllerSettings(*ConferenceData, false);
        TAPSSession* session = GetAPSSession();
        const int32_t r = session ? session->GetConference(lDN, *ConferenceData, false) : -1;
        if (r == -1 || r != cAPSResultOk) {
            ConferenceData.reset();
            return false;
        }
        ConferenceData->GetStart()->SetUTCDateTime(FixDateTime(ConferenceData->GetStart()->GetUTCDateTime()));
        return true;
    });
}

// An empty lDN prepares a new user template locally, without a session. Any other lDN is read from
// the server into the caller's object, which, unlike in EditConference, is kept when the read
// fails.
bool TScheduleLogic::InitMeetingMode(const String& lDN, TLQConferenceData& ConferenceData) {
    return Guarded(this, u"InitMeetingMode", false, [&] {
        if (lDN.empty()) {
            ApplyControllerSettings(ConferenceData, false);
            ConferenceData.SetIsUserTemplate(true);
            ConferenceData.SetOwnerAccountID(OwnOid());
            ConferenceData.SetCN(u"");
            ConferenceData.SetDN(NewAccessCodeText().substr(0, cDNLength));
            ConferenceData.SetTimeZone(u"");
            ConferenceData.GetAudioSources().ClearMeetingValue();
            ApplyDialInFlags(ConferenceData);
            return true;
        }
        TAPSSession* session = GetAPSSession();
        return session && session->GetConference(lDN, ConferenceData, true) == cAPSResultOk;
    });
}

void TScheduleLogic::DiscardAdvancedScheduleData(const TLQConferenceData& lSourceData, TLQConferenceData& lDestData) {
    Guarded(this, u"DiscardAdvancedScheduleData", [&] {
        const String cn = lDestData.GetCN();
        // The start is copied into a local object because Assign below overwrites the one inside
        // lDestData. Name and start are then put back, and whatever else Assign copies comes from
        // the source.
        TvxDateTime start;
        start.Assign(lDestData.GetStart());
        lDestData.Assign(&lSourceData);
        lDestData.SetCN(cn);
        lDestData.GetStart()->Assign(&start);
    });
}

int32_t TScheduleLogic::GetMeetingInvitationTemplate(const TGUID& lConferenceID, const TGUID& lTemplateID,
                                                     TMessageTemplate& lTemplate, TConferenceMessageType lType) {
    return Guarded(this, u"GetMeetingInvitationTemplate", int32_t(-1), [&] {
        TAPSSession* session = GetAPSSession();
        // The session's result code is handed on unchanged, and -1 stands for no session.
        return session ? session->GetMergedMessageTemplate(lConferenceID, lTemplateID, lTemplate, lType) : -1;
    });
}

int32_t TScheduleLogic::SendInvitationByQVMail(const TGUID& lConferenceID, const TGUID& lMessageTemplateID,
                                               const String& lMessage, const String& lSubject, const String& lReplyTo,
                                               int32_t lContentType, const String& lEMails, bool lEMailToSelf,
                                               bool& SendResult) {
    // Set before any work, so the caller's variable holds a definite value even when no invitation
    // is sent.
    SendResult = false;
    return Guarded(this, u"SendInvitationByQVMail", int32_t(-1), [&] {
        TAPSSession* session = GetAPSSession();
        // SendInvites takes its texts in another order than this method: addresses, reply address,
        // subject, message. They share one type, so the compiler would not notice a swap.
        const int32_t r = session ? session->SendInvites(lConferenceID, lMessageTemplateID, false, lEMailToSelf,
                                                         lEMails, lContentType, lReplyTo, lSubject, lMessage)
                                  : -1;
        SendResult = r == cAPSResultOk;
        return r;
    });
}

// Returns before touching lSendList when invitations are not allowed. When only the group is
// refused, the list has already been expanded, so callers must go by the result and not by the
// list's contents. The list is not cleared here.
bool TScheduleLogic::ValidateAndFillInvite(const std::vector<TSharedBaseContact*>& lList,
                                           std::vector<TSharedContact*>& lSendList) {
    return Guarded(this, u"ValidateAndFillInvite", false, [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        if (!dao->GetAllowConferenceInvites()) return false;
        bool hasGroup = false;
        SharedContactLogic().Expand(lList, lSendList, hasGroup);
        return !hasGroup || dao->GetAllowGroupCommunications();
    });
}

TScheduleLogic& ScheduleLogic() {
    // Built on the first call and shared by the whole process, so a clock set on this object stays
    // in force for later callers.
    static TScheduleLogic logic;
    return logic;
}
