// The roles of the meeting stage: a host makes another participant a host, presenter or participant
// (1001) and gives them privileges (1002); everyone gets the change in that participant's record.
#include "common/vxExtensibleStrings.h"
#include "testing/meeting_server/vxMeetingRelays.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr int32_t cUserDN = 1000;
constexpr int32_t cUserLevel = 1003;
constexpr int32_t cUserPrivileges = 1005;
constexpr int32_t cUserSelfChange = 1009;

// Runs lChange on the participant a host names, then tells everyone the key it changed.
void AddHostChange(TvxMeetingState& lState, uint16_t lCommand, int32_t lKey,
                   bool (*lChange)(TvxMeetingState::TParticipant&, int32_t)) {
    lState.AddHandler(lCommand, [lKey, lChange](TvxMeetingState& s, int, TvxMeetingState::TParticipant* lFrom,
                                                const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TvxMeetingState::TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        // Only a host hands out roles and rights.
        if (!m || lFrom->State != TvxMeetingState::psEntered || lFrom->Level != ulHost) return true;
        TvxMeetingState::TParticipant* p = s.FindParticipant(*m, r.GetUnicodeString(cUserDN));
        const int32_t value = r.GetInteger(lKey);
        if (!p || !lChange(*p, value)) return true;
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cUserDN, p->DN);
        w.SetBoolean(cUserSelfChange, p == lFrom);
        w.SetInteger(lKey, value);
        s.Broadcast(*m, 1007, w.ToByteArray());
        return true;
    });
}

} // namespace

void AddRoleRelays(TvxMeetingState& lState) {
    AddHostChange(lState, 1001, cUserLevel, [](TvxMeetingState::TParticipant& p, int32_t lLevel) {
        if (lLevel < ulParticipant || lLevel > ulHost) return false;
        p.Level = TUserLevel(lLevel);
        return true;
    });
    AddHostChange(lState, 1002, cUserPrivileges, [](TvxMeetingState::TParticipant& p, int32_t lPrivileges) {
        if (lPrivileges < 0 || lPrivileges > 0xFFFF) return false;
        p.Privileges = lPrivileges;
        return true;
    });
}
