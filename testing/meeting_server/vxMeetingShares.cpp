#include "testing/meeting_server/vxMeetingShares.h"

#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr int32_t cUserDN = 1000;
constexpr int32_t cShareOwner = 2006;

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;

TMeeting* EnteredMeeting(TState& s, TParticipant* lFrom) VX_NO_THREAD_SAFETY_ANALYSIS {
    if (!lFrom || lFrom->State != TvxMeetingState::psEntered) return nullptr;
    return s.MeetingOf(lFrom->Connection);
}

} // namespace

void AddMeetingShares(TvxMeetingState& lState) {
    for (const uint16_t command : {uint16_t(1300), uint16_t(1301), uint16_t(1302), uint16_t(1303)})
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           if (!m) return true;
                                           // A participant announces only shares of its own.
                                           if (command == 1300 && r.GetUnicodeString(cShareOwner) != lFrom->DN)
                                               return true;
                                           s.Broadcast(*m, command, s.CurrentData());
                                           return true;
                                       });
    for (uint16_t command = 1360; command <= 1365; ++command)
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           if (m) s.Broadcast(*m, command, s.CurrentData(), lFrom->Connection);
                                           return true;
                                       });
    // Annotations for one participant reach only that one.
    lState.AddHandler(1330, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = EnteredMeeting(s, lFrom);
                                    if (!m) return true;
                                    const String to = r.GetUnicodeString(cUserDN);
                                    if (to.empty()) {
                                        s.Broadcast(*m, 1330, s.CurrentData(), lFrom->Connection);
                                    } else if (TParticipant* p = s.FindParticipant(*m, to)) {
                                        if (p->State == TvxMeetingState::psEntered)
                                            s.SendTo(p->Connection, 1330, s.CurrentData());
                                    }
                                    return true;
                                });
}
