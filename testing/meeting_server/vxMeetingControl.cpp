/*
 * Routes messages between the participants of a meeting and keeps one table of who owns and who
 * controls each share. The handlers for announcing (1300), stopping (1301) and leaving (1401) wrap
 * whichever handler was registered before, so AddMeetingControl has to run after the code that
 * registers those. An announcement creates the table entry, the owner's allowance (1341) fills in
 * its controller, and input messages are then checked against that entry. EndControl is the one
 * way control is taken back, whether by a stop, a new allowance, the end of the share or a
 * departure. Layout, lock and device settings skip the table and go out as 1403 messages.
 */
#include "testing/meeting_server/vxMeetingControl.h"

#include <map>
#include <memory>

#include "testing/meeting_server/vxMeetingState.h"

namespace {

// Key 1000 has two roles: in a message that arrives it names the addressee, in one that is passed
// on it names the sender.
constexpr int32_t cUserDN = 1000;
constexpr int32_t cShareDN = 2000;
constexpr int32_t cShareOwner = 2006;
constexpr int32_t cDataDN = 3000;
constexpr int32_t cDataAudioType = 3010;
constexpr int32_t cDataEnabled = 3017;
constexpr int32_t cDataAudioSelfControl = 3019;
constexpr int32_t cDataVideoType = 3020;
constexpr int32_t cDataVideoFrames = 3023;
constexpr int32_t cDataVideoSelfControl = 3027;
constexpr int32_t cDataLayout = 3070;
constexpr int32_t cDataFullScreen = 3071;
constexpr int32_t cDataLayoutData = 3072;

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;

// An entry lives from the owner's 1300 until the owner stops the share or goes. Owner is set once
// and never rewritten; Controller changes with each allowance and is never equal to Owner, because
// 1341 refuses an owner who names itself.
struct TControlledShare {
    String Owner;
    String Controller; // empty: not controlled
};
// Per meeting (by its configured DN), per share DN; guarded by the stage's lock like the meetings.
using TControlState = std::map<String, std::map<String, TControlledShare>>;

// Gives null for a connection without a participant and for one that has not entered yet. A result
// that is not null therefore also proves lFrom is not null, and the handlers rely on that when
// they read lFrom->DN or lFrom->Level after testing just the meeting.
TMeeting* EnteredMeeting(TState& s, TParticipant* lFrom) VX_NO_THREAD_SAFETY_ANALYSIS {
    if (!lFrom || lFrom->State != TvxMeetingState::psEntered) return nullptr;
    return s.MeetingOf(lFrom->Connection);
}

// A key that comes first is the one a reader sees: the sender's DN in front of the payload replaces the
// addressee's.
TBytes FromSender(const String& lSenderDN, const TBytes& lData) {
    // The payload is appended whole, so the addressee's own 1000 is still in the message, behind
    // the sender's. Appending it first would show the receiver its own DN as the sender.
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cUserDN, lSenderDN);
    w.Append(lData);
    return w.ToByteArray();
}

// The payload of 1343: which share is now controlled, and by whom.
TBytes ShareAndUser(const String& lShareDN, const String& lUserDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cShareDN, lShareDN);
    w.SetUnicodeString(cUserDN, lUserDN);
    return w.ToByteArray();
}

// A DN that is unknown in the meeting, or whose participant has not entered, drops the message
// silently, so callers may pass on a DN straight from a message.
void SendToDN(TState& s, TMeeting& m, const String& lDN, uint16_t lCommand,
              const TBytes& lData) VX_NO_THREAD_SAFETY_ANALYSIS {
    TParticipant* p = s.FindParticipant(m, lDN);
    if (p && p->State == TvxMeetingState::psEntered) s.SendTo(p->Connection, lCommand, lData);
}

// Control of the share ends: the owner hears of it with 1344, the other side with 1345 unless it stopped.
void EndControl(TState& s, TMeeting& m, const String& lShareDN, TControlledShare& lShare, const String& lStoppedBy) {
    // Makes a second call harmless: without a controller nobody is told anything.
    if (lShare.Controller.empty()) return;
    // Copied before the field is cleared, since the messages below still need the DN.
    const String controller = lShare.Controller;
    lShare.Controller.clear();
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cShareDN, lShareDN);
    const TBytes stop = w.ToByteArray();
    // With owner A and controller B: when A stops, B gets 1345 from A and A gets 1344; when B
    // stops, A gets 1345 from B and then 1344. Callers pass either the owner or the controller,
    // and as those two differ, exactly one of the two conditions holds.
    if (lStoppedBy == lShare.Owner) SendToDN(s, m, controller, 1345, FromSender(lStoppedBy, stop));
    if (lStoppedBy == controller) SendToDN(s, m, lShare.Owner, 1345, FromSender(lStoppedBy, stop));
    SendToDN(s, m, lShare.Owner, 1344, stop);
}

} // namespace

void AddMeetingControl(TvxMeetingState& lState) {
    // Each handler that needs the table holds a copy of this pointer, so the table outlives this
    // function and all of them see the same entries.
    const auto control = std::make_shared<TControlState>();

    // The share relays announce and stop shares; the owners are remembered here.
    const TState::THandler added = lState.Handler(1300);
    lState.AddHandler(1300, [added, control](TState& s, int lConnection, TParticipant* lFrom,
                                             const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        // Participants can register shares in their own name only. try_emplace leaves an existing
        // entry alone, so announcing a DN again neither changes its owner nor drops its
        // controller.
        if (m && r.GetUnicodeString(cShareOwner) == lFrom->DN)
            (*control)[m->Config.DN].try_emplace(r.GetUnicodeString(cShareDN), TControlledShare{lFrom->DN, {}});
        // The earlier handler runs whether or not the share was recorded, and its result is the
        // result; without one the answer is false.
        return added && added(s, lConnection, lFrom, r);
    });
    const TState::THandler stopped = lState.Handler(1301);
    lState.AddHandler(1301, [stopped, control](TState& s, int lConnection, TParticipant* lFrom,
                                               const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        if (TMeeting* m = EnteredMeeting(s, lFrom)) {
            auto& shares = (*control)[m->Config.DN];
            const auto it = shares.find(r.GetUnicodeString(cShareDN));
            // A stop from anybody but the recorded owner leaves the table as it is, though the
            // earlier handler still gets to see it.
            if (it != shares.end() && it->second.Owner == lFrom->DN) {
                // Must come before the erase: EndControl works on the key and the entry that the
                // erase destroys. It also means the controller hears that control is over before
                // the stop itself is handled further.
                EndControl(s, *m, it->first, it->second, lFrom->DN);
                shares.erase(it);
            }
        }
        return stopped && stopped(s, lConnection, lFrom, r);
    });

    // The share of the command and the meeting it is in, or null.
    const auto shareOf = [control](TState& s, TParticipant* lFrom, const TvxExtensibleStringGetter& r,
                                   TMeeting*& lMeeting) VX_NO_THREAD_SAFETY_ANALYSIS -> TControlledShare* {
        // lMeeting is set even when the share is unknown, so callers test the returned share: if
        // that is not null, the meeting and lFrom are not null either. The pointer leads into the
        // table and holds until the entry is erased.
        lMeeting = EnteredMeeting(s, lFrom);
        if (!lMeeting) return nullptr;
        auto& shares = (*control)[lMeeting->Config.DN];
        const auto it = shares.find(r.GetUnicodeString(cShareDN));
        return it == shares.end() ? nullptr : &it->second;
    };

    // A request for control changes nothing in the table; the owner gets it under the asker's DN
    // and control begins with the owner's 1341. An owner's request for its own share is dropped.
    lState.AddHandler(1340, [shareOf](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = nullptr;
                                    TControlledShare* share = shareOf(s, lFrom, r, m);
                                    if (share && share->Owner != lFrom->DN)
                                        SendToDN(s, *m, share->Owner, 1340, FromSender(lFrom->DN, s.CurrentData()));
                                    return true;
                                });
    // Only the owner answers; an allowance makes the named participant the controller.
    for (const uint16_t command : {uint16_t(1341), uint16_t(1342)})
        lState.AddHandler(command, [shareOf, command](TState& s, int, TParticipant* lFrom,
                                                      const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
            TMeeting* m = nullptr;
            TControlledShare* share = shareOf(s, lFrom, r, m);
            if (!share || share->Owner != lFrom->DN) return true;
            const String to = r.GetUnicodeString(cUserDN);
            TParticipant* p = s.FindParticipant(*m, to);
            // The addressee must be present and must not be the owner. This keeps owner and
            // controller distinct, which EndControl needs to tell the two sides apart.
            if (!p || p->State != TvxMeetingState::psEntered || to == lFrom->DN) return true;
            // Both answers are passed on, but a refusal (1342) ends here: it leaves the present
            // controller in place.
            s.SendTo(p->Connection, command, FromSender(lFrom->DN, s.CurrentData()));
            if (command == 1341) {
                // If A owns the share, B controls it and A allows C, then C gets 1341, B gets
                // 1345, and A gets 1344 followed by 1343 naming C. Allowing B again skips the end,
                // and A just gets another 1343.
                if (share->Controller != to) EndControl(s, *m, r.GetUnicodeString(cShareDN), *share, lFrom->DN);
                // Set after EndControl, which would otherwise clear the new controller.
                share->Controller = to;
                SendToDN(s, *m, share->Owner, 1343, ShareAndUser(r.GetUnicodeString(cShareDN), to));
            }
            return true;
        });
    lState.AddHandler(1345, [shareOf](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = nullptr;
                                    TControlledShare* share = shareOf(s, lFrom, r, m);
                                    // Either side may stop; a third participant's 1345 is ignored,
                                    // and so is one for a share that nobody controls, since
                                    // EndControl returns at once.
                                    if (share && (share->Owner == lFrom->DN || share->Controller == lFrom->DN))
                                        EndControl(s, *m, r.GetUnicodeString(cShareDN), *share, lFrom->DN);
                                    return true;
                                });
    // Input of anybody but the controller goes nowhere.
    for (uint16_t command = 1310; command <= 1314; ++command)
        lState.AddHandler(command, [shareOf, command](TState& s, int, TParticipant* lFrom,
                                                      const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
            TMeeting* m = nullptr;
            TControlledShare* share = shareOf(s, lFrom, r, m);
            // The test for an empty controller keeps a sender with an empty DN from matching a
            // share that nobody controls.
            if (share && !share->Controller.empty() && share->Controller == lFrom->DN)
                SendToDN(s, *m, share->Owner, command, FromSender(lFrom->DN, s.CurrentData()));
            return true;
        });

    // Requests between two participants.
    for (const uint16_t command :
         {uint16_t(1009), uint16_t(1010), uint16_t(1011), uint16_t(1012), uint16_t(1016), uint16_t(1020),
          uint16_t(1021), uint16_t(1030), uint16_t(1031), uint16_t(1032), uint16_t(1336)})
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           // Nothing is remembered about these requests, so an
                                           // answer is routed just like a request: by the DN in
                                           // 1000, with the sender's put in front. One addressed
                                           // to the sender itself is dropped.
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           const String to = r.GetUnicodeString(cUserDN);
                                           if (m && to != lFrom->DN)
                                               SendToDN(s, *m, to, command, FromSender(lFrom->DN, s.CurrentData()));
                                           return true;
                                       });

    // The meeting layout (1406) and follow-my-layout's messages (1407) reach the others, or the one addressed,
    // as conference data.
    for (const uint16_t command : {uint16_t(1406), uint16_t(1407)})
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           if (!m) return true;
                                           // The message is built anew rather than passed on, so
                                           // receivers get the meeting's DN and the keys set here,
                                           // and no other key the sender may have added.
                                           TvxExtensibleStringSetter w;
                                           w.SetUnicodeString(cDataDN, m->Config.DN);
                                           if (command == 1406) {
                                               w.SetInteger(cDataLayout, r.GetInteger(cDataLayout));
                                               w.SetBoolean(cDataFullScreen, r.GetBoolean(cDataFullScreen));
                                           } else {
                                               w.SetByteArray(cDataLayoutData, r.GetByteArray(cDataLayoutData));
                                           }
                                           const String to = r.GetUnicodeString(cUserDN);
                                           // Without an addressee the message goes to everybody
                                           // but the sender's connection, as the sender already
                                           // has this layout.
                                           if (!to.empty())
                                               SendToDN(s, *m, to, 1403, w.ToByteArray());
                                           else
                                               s.Broadcast(*m, 1403, w.ToByteArray(), lFrom->Connection);
                                           return true;
                                       });

    // A host locks (or unlocks) the meeting: everyone in it, the host too, gets the new state with the
    // conference data. The state is not kept: who enters later hears nothing of it.
    lState.AddHandler(1414, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = EnteredMeeting(s, lFrom);
                                    // The meeting is tested first because lFrom may be null when
                                    // there is none.
                                    if (!m || lFrom->Level != ulHost) return true;
                                    TvxExtensibleStringSetter w;
                                    w.SetUnicodeString(cDataDN, m->Config.DN);
                                    w.SetBoolean(cDataEnabled, r.GetBoolean(cDataEnabled));
                                    s.Broadcast(*m, 1403, w.ToByteArray());
                                    return true;
                                });

    // A host's choice of who may use audio and video (1420, 1422: the type and whether attendees switch their own
    // devices) and of the highest frame rate (1424) reaches everyone with the conference data. As with the lock,
    // the change is not kept for whoever enters later.
    const struct {
        // One row per command. IntegerKey is always copied, BooleanKey when it is not 0: a 1424
        // with 15 in 3023 goes out as the meeting's DN and 3023 = 15, without a boolean.
        uint16_t Command;
        int32_t IntegerKey, BooleanKey; // 0: none
    } settings[] = {{1420, cDataAudioType, cDataAudioSelfControl},
                    {1422, cDataVideoType, cDataVideoSelfControl},
                    {1424, cDataVideoFrames, 0}};
    // The lambda below captures the row by value; a reference would dangle, as the table is local
    // to this function and the handlers are not.
    for (const auto& setting : settings)
        lState.AddHandler(setting.Command, [setting](TState& s, int, TParticipant* lFrom,
                                                     const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
            TMeeting* m = EnteredMeeting(s, lFrom);
            if (!m || lFrom->Level != ulHost) return true;
            TvxExtensibleStringSetter change;
            change.SetInteger(setting.IntegerKey, r.GetInteger(setting.IntegerKey));
            if (setting.BooleanKey) change.SetBoolean(setting.BooleanKey, r.GetBoolean(setting.BooleanKey));
            TvxExtensibleStringSetter w;
            w.SetUnicodeString(cDataDN, m->Config.DN);
            w.Append(change.ToByteArray());
            s.Broadcast(*m, 1403, w.ToByteArray());
            return true;
        });

    // A participant who goes ends the control it has or gives, and its shares.
    const auto gone = [control](TState& s, int lConnection) VX_NO_THREAD_SAFETY_ANALYSIS {
        // Finds the participant by its connection, so it has to run while the state still knows
        // both. Running it twice, for a leave and then the close, does no harm: by then no entry
        // names the DN.
        TMeeting* m = s.MeetingOf(lConnection);
        TParticipant* p = s.ParticipantOf(lConnection);
        if (!m || !p) return;
        auto& shares = (*control)[m->Config.DN];
        const String dn = p->DN;
        for (auto it = shares.begin(); it != shares.end();) {
            // A departing controller leaves the share in the table, free for a new allowance; a
            // departing owner takes the share along.
            if (it->second.Controller == dn || it->second.Owner == dn) EndControl(s, *m, it->first, it->second, dn);
            // erase gives back the next entry, which keeps the loop valid after a removal; the
            // owner is read before the entry goes.
            it = it->second.Owner == dn ? shares.erase(it) : std::next(it);
        }
    };
    const TState::THandler leave = lState.Handler(1401);
    lState.AddHandler(1401, [leave, gone](TState& s, int lConnection, TParticipant* lFrom,
                                          const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        // Comes before the earlier handler, which may take the participant out of the meeting;
        // after that there would be no DN left to look for.
        gone(s, lConnection);
        return leave && leave(s, lConnection, lFrom, r);
    });
    // Covers connections that end without a 1401.
    lState.AddCloseHandler(gone);
}
