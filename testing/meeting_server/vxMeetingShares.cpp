/*
 * Relays the sharing commands of a meeting from the participant who sends them to the others. Each
 * handler first finds the sender's meeting and then passes on the data of the current command, by
 * broadcast or to one participant. The payload goes through unchanged except for 1380, which gets
 * a stream id from the table kept here. Commands from someone who has not entered a meeting are
 * dropped without an answer, as are announcements of another participant's share. The table and
 * its counter are shared by all meeting states in the process.
 */
#include "testing/meeting_server/vxMeetingShares.h"

#include <map>

#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr int32_t cUserDN = 1000;
constexpr int32_t cShareDN = 2000;
constexpr int32_t cShareOwner = 2006;
constexpr int32_t cMediaStreamId = 2007;

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;

// Null stands for both an unknown sender and one who has not entered yet. After a non-null result
// lFrom can be used without a further test.
TMeeting* EnteredMeeting(TState& s, TParticipant* lFrom) VX_NO_THREAD_SAFETY_ANALYSIS {
    if (!lFrom || lFrom->State != TvxMeetingState::psEntered) return nullptr;
    return s.MeetingOf(lFrom->Connection);
}

// Media shares' stream ids, per meeting and share DN; guarded by the stage's lock (the handlers run under it).
std::map<std::pair<const TMeeting*, String>, int32_t> gStreamIds;
// Starts at 1 because 0 in the table means that no id has been given yet.
int32_t gNextStreamId = 1;

} // namespace

// Registers the handlers with the state. Those made in loops capture the command by value, so each
// one relays under its own number.
void AddMeetingShares(TvxMeetingState& lState) {
    for (const uint16_t command : {uint16_t(1300), uint16_t(1301), uint16_t(1302), uint16_t(1303)})
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           if (!m) return true;
                                           // A participant announces only shares of its own.
                                           if (command == 1300 && r.GetUnicodeString(cShareOwner) != lFrom->DN)
                                               return true;
                                           // No connection is left out here, so the sender gets
                                           // its own command back along with the others.
                                           s.Broadcast(*m, command, s.CurrentData());
                                           return true;
                                       });
    for (uint16_t command = 1360; command <= 1365; ++command)
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           // The last argument leaves out the sender's connection.
                                           if (m) s.Broadcast(*m, command, s.CurrentData(), lFrom->Connection);
                                           return true;
                                       });
    // Annotations for one participant reach only that one.
    lState.AddHandler(1330, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = EnteredMeeting(s, lFrom);
                                    if (!m) return true;
                                    // An empty DN means everyone but the sender. A DN that is not
                                    // found in this meeting drops the annotation and does not
                                    // widen it to all.
                                    const String to = r.GetUnicodeString(cUserDN);
                                    if (to.empty()) {
                                        s.Broadcast(*m, 1330, s.CurrentData(), lFrom->Connection);
                                    } else if (TParticipant* p = s.FindParticipant(*m, to)) {
                                        // A participant can be found in the meeting before having
                                        // entered; nothing is sent to it then.
                                        if (p->State == TvxMeetingState::psEntered)
                                            s.SendTo(p->Connection, 1330, s.CurrentData());
                                    }
                                    return true;
                                });
    // A media share is announced to everyone with the stream id the server gives it (the same id again when
    // its presenter announces it once more); shows, removals and volumes go to everyone, the stream commands
    // to everyone but the presenter.
    lState.AddHandler(1380, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = EnteredMeeting(s, lFrom);
                                    // The owner is checked before the table is touched, so a
                                    // refused announcement uses up no id.
                                    if (!m || r.GetUnicodeString(cShareOwner) != lFrom->DN) return true;
                                    // Looking up a new key inserts 0, and the reference lets the
                                    // next line store the id in the table. If the first share gets
                                    // 1 and the second 2, announcing the first again finds 1 and
                                    // keeps it.
                                    int32_t& id = gStreamIds[{m, r.GetUnicodeString(cShareDN)}];
                                    // The mask keeps the id within 16 bits.
                                    if (!id) id = gNextStreamId++ & 0xFFFF;
                                    // Works on a copy, so the command as received is not altered
                                    // by the added field.
                                    TBytes data = s.CurrentData();
                                    TvxExtensibleStringSetter w;
                                    w.SetInteger(cMediaStreamId, id);
                                    const TBytes extra = w.ToByteArray();
                                    // The id is built as a payload of its own and appended to the
                                    // presenter's fields. This relies on the format allowing one
                                    // run of fields to follow another.
                                    data.insert(data.end(), extra.begin(), extra.end());
                                    // The presenter is included, as this is how it learns the id
                                    // of its own stream.
                                    s.Broadcast(*m, 1380, data);
                                    return true;
                                });
    for (const uint16_t command : {uint16_t(1381), uint16_t(1382), uint16_t(1387)})
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           // Goes back to the sender as well, unlike the stream
                                           // commands below.
                                           if (m) s.Broadcast(*m, command, s.CurrentData());
                                           return true;
                                       });
    for (uint16_t command = 1383; command <= 1386; ++command)
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           // The sender is left out, since these commands come
                                           // from it and are meant for the other side.
                                           if (m) s.Broadcast(*m, command, s.CurrentData(), lFrom->Connection);
                                           return true;
                                       });
}
