// The video requests of the meeting stage: a participant asks another one's camera to play, pause, stop
// (1202) or start again (1205); the server passes the request to the participant it names.
#include "common/vxExtensibleStrings.h"
#include "testing/meeting_server/vxMeetingRelays.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr int32_t cUserDN = 1000;

void AddRequest(TvxMeetingState& lState, uint16_t lCommand) {
    lState.AddHandler(lCommand, [lCommand](TvxMeetingState& s, int, TvxMeetingState::TParticipant* lFrom,
                                           const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TvxMeetingState::TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m || lFrom->State != TvxMeetingState::psEntered) return true;
        if (TvxMeetingState::TParticipant* p = s.FindParticipant(*m, r.GetUnicodeString(cUserDN)))
            s.SendTo(p->Connection, lCommand, s.CurrentData());
        return true;
    });
}

} // namespace

void AddVideoRelays(TvxMeetingState& lState) {
    AddRequest(lState, 1202);
    AddRequest(lState, 1205);
}
