/*
 * Passes raised hands and recording notices on to the whole meeting and keeps no state of its own:
 * who has a hand up is known only to the clients. Each handler first finds the meeting the sender
 * has entered, then checks the sender's right where the message affects others, and broadcasts a
 * newly built payload under the command it came in with. Messages that fail a check are dropped
 * without an answer.
 */
#include "testing/meeting_server/vxMeetingHands.h"

#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr int32_t cUserDN = 1000;
constexpr int32_t cUserCN = 1001;

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;

// A payload with nothing but the DN, which is all that a lowered hand or a recording notice needs
// to say.
TBytes Named(const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cUserDN, lDN);
    return w.ToByteArray();
}

// The meeting of a participant who is in it; none for anyone else.
TMeeting* EnteredMeeting(TState& s, TParticipant* lFrom) VX_NO_THREAD_SAFETY_ANALYSIS {
    // The null test has to come first, as the state is read through the same pointer.
    if (!lFrom || lFrom->State != TvxMeetingState::psEntered) return nullptr;
    return s.MeetingOf(lFrom->Connection);
}

} // namespace

void AddMeetingHands(TvxMeetingState& lState) {
    // The hand is the sender's own: the server does not trust the DN it names.
    lState.AddHandler(2900, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = EnteredMeeting(s, lFrom);
                                    if (!m) return true;
                                    TvxExtensibleStringSetter w;
                                    w.SetUnicodeString(cUserDN, lFrom->DN);
                                    // Only the CN is taken from the message; the DN above comes
                                    // from the server's own record.
                                    w.SetUnicodeString(cUserCN, r.GetUnicodeString(cUserCN));
                                    s.Broadcast(*m, 2900, w.ToByteArray());
                                    return true;
                                });
    lState.AddHandler(2901, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = EnteredMeeting(s, lFrom);
                                    const String dn = r.GetUnicodeString(cUserDN);
                                    // A null meeting is tested first because lFrom may be null in
                                    // that case. The DNs are compared without regard to case, so a
                                    // participant may spell its own DN differently; a host may
                                    // name any DN.
                                    if (!m || (lFrom->Level != ulHost && !AnsiSameText(dn, lFrom->DN))) return true;
                                    s.Broadcast(*m, 2901, Named(dn));
                                    return true;
                                });
    lState.AddHandler(2902, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = EnteredMeeting(s, lFrom);
                                    if (!m || lFrom->Level != ulHost) return true;
                                    // The empty payload names nobody: the command alone lowers all
                                    // hands.
                                    s.Broadcast(*m, 2902, {});
                                    return true;
                                });
    // Both notices take the same path, and the captured number sends each out under its own
    // command. Nothing is read from the message, so participants can announce only themselves.
    for (const uint16_t command : {uint16_t(3000), uint16_t(3001)})
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           if (m) s.Broadcast(*m, command, Named(lFrom->DN));
                                           return true;
                                       });
}
