// The relays as handlers of the meeting stage; their own state (chats, the waiting room's state and when
// each person began waiting) lives beside the meetings and is guarded by the stage's lock.
#include "testing/meeting_server/vxMeetingRelays.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/rtl/DateUtils.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

// Keys of the fields inside payloads, a separate range from the command numbers: 1500 is the first
// ping key here and also the command that opens a chat, and 1000 is both the key of a user's DN
// and the command that changes a name.
enum : int32_t {
    cWaitingAudio = 802,
    cWaitingVideo = 803,
    cWaitingSince = 804,
    cWaitingUpdated = 805,
    cWaitingOSType = 806,
    cWaitingState = 807,
    cUserDN = 1000,
    cUserCN = 1001,
    cUserUID = 1002,
    cUserKinds = 1007,
    cUserSelfChange = 1009,
    cUserAudioState = 1200,
    cUserAudioANC = 1201,
    cUserAudioAEC = 1202,
    cUserRecordingDevices = 1210,
    cUserRecordingDevice = 1211,
    cUserRecordingVolume = 1213,
    cUserRecordingBoost = 1214,
    cUserPlaybackDevices = 1215,
    cUserPlaybackDevice = 1216,
    cUserPlaybackVolume = 1217,
    // The 1006 handler counts from this key up to cPingLast, so the nine keys must stay
    // consecutive.
    cPingFirst = 1500, // data, audio and video: round trip, mean, deviation
    cPingLast = 1508,
    cRoomSystemShare = 1800,
    cChatDN = 2200,
    cChatCN = 2201,
    cChatOwner = 2202,
    cChatSenderDN = 2203,
    cChatSenderCN = 2204,
    cChatText = 2206,
    cChatHosts = 2207,
    cChatPresenters = 2208,
    cChatParticipants = 2209,
    cChatUserDNs = 2210,
    cChatRtf = 2211,
    cDataDN = 3000,
    cWaitingRoomState = 3187,
};
// The values 0, 1 and 2 travel in cWaitingState, so their order is part of the protocol. The 402
// handler admits on cAllow alone; both others turn the person away.
enum : uint8_t { cDeny, cAllow, cExpel };

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;

// The audience is stored as rules, not as a list of connections, and is worked out anew for each
// message. Someone who enters later, or whose level changes, is thus included or left out without
// any update here.
struct TChat {
    String DN, CN, Owner;
    bool Hosts = false, Presenters = false, Participants = false;
    std::vector<String> UserDNs;

    // One match is enough. In a chat with only Presenters set and one participant named in
    // UserDNs, the presenters, that participant and the owner are included; a host is not, unless
    // it is the owner or named.
    bool Includes(const TParticipant& p) const {
        if (AnsiSameText(p.DN, Owner)) return true;
        if ((p.Level == ulHost && Hosts) || (p.Level == ulPresenter && Presenters) ||
            (p.Level == ulParticipant && Participants))
            return true;
        return std::any_of(UserDNs.begin(), UserDNs.end(), [&](const String& dn) { return AnsiSameText(dn, p.DN); });
    }
};

// Per meeting, by its DN as configured.
struct TRelayState {
    // The chats lie in the vector by value, so a pointer from FindChat holds only until a chat is
    // added or removed.
    std::map<String, std::vector<TChat>> Chats;
    // An entry also marks that the hosts have been told of this person, so it must go when the
    // wait ends; otherwise a new wait on the same connection would not be announced.
    std::map<String, std::map<int, TDateTime>> WaitingSince; // by connection
};

// lFill runs before this returns, so the callers' lambdas can capture their locals by reference.
TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

// Splits at semicolons, trims each part and drops the empty ones: "a; b;;" gives "a" and "b".
// Duplicates are kept, which does no harm as the list is only searched.
std::vector<String> SplitDNs(const String& lDNs) {
    std::vector<String> dns;
    size_t start = 0;
    while (start <= lDNs.size()) {
        // Without a further semicolon, find gives npos and the minimum turns it into the size. The
        // last part then ends there, and start becomes size + 1, which ends the loop.
        const size_t end = std::min(lDNs.find(u';', start), lDNs.size());
        const String dn = Trim(lDNs.substr(start, end - start));
        if (!dn.empty()) dns.push_back(dn);
        start = end + 1;
    }
    return dns;
}

// Ignores case, so two spellings of a DN mean the same chat. The result points into lChats and
// must not be used after the vector changes.
TChat* FindChat(std::vector<TChat>& lChats, const String& lDN) {
    for (auto& c : lChats)
        if (AnsiSameText(c.DN, lDN)) return &c;
    return nullptr;
}

// The caller must hold the stage's lock, as the participants are walked here. Those still waiting
// get nothing, even if the chat's rules match them.
void SendToAudience(TState& s, TMeeting& m, const TChat& lChat, uint16_t lCommand, const TBytes& lData)
    VX_REQUIRES(s.FLock) {
    for (const auto& p : m.Participants)
        if (p.State == TState::psEntered && lChat.Includes(p)) s.SendTo(p.Connection, lCommand, lData);
}

// Carries the 400 and 401 messages, which keep the hosts' view of the waiting room up to date. The
// caller must hold the stage's lock here too.
void SendToHosts(TState& s, TMeeting& m, uint16_t lCommand, const TBytes& lData) VX_REQUIRES(s.FLock) {
    for (const auto& p : m.Participants)
        if (p.State == TState::psEntered && p.Level == ulHost) s.SendTo(p.Connection, lCommand, lData);
}

// A participant record with only the keys that changed, as everyone in the meeting gets it.
TBytes Change(const String& lDN, bool lSelf, const std::function<void(TvxExtensibleStringSetter&)>& lKeys) {
    return Payload([&](auto& w) {
        w.SetUnicodeString(cUserDN, lDN);
        // True when participants changed their own record, false when a host did it for them, as
        // with a mute.
        w.SetBoolean(cUserSelfChange, lSelf);
        lKeys(w);
    });
}

// Only the device keys of a client's 1110 reach the others' records.
void CopyAudioDevices(const TvxExtensibleStringGetter& r, TvxExtensibleStringSetter& w) {
    // These keys may occur several times, once per list entry. Each entry is copied as raw bytes
    // and in order, so its inner format does not matter here.
    for (const int32_t key : {cUserRecordingDevices, cUserPlaybackDevices})
        for (int32_t i = 0; i < r.GetTypeCount(key); ++i)
            w.SetByteArray(key, r.GetByteArray(key, i));
    // A key the client left out is left out of the copy as well; writing a default instead would
    // look like a real change to the receivers.
    for (const int32_t key : {cUserRecordingDevice, cUserPlaybackDevice})
        if (r.GetTypeExist(key)) w.SetUnicodeString(key, r.GetUnicodeString(key));
    for (const int32_t key : {cUserRecordingVolume, cUserPlaybackVolume})
        if (r.GetTypeExist(key)) w.SetInteger(key, r.GetInteger(key));
    for (const int32_t key : {cUserAudioANC, cUserAudioAEC, cUserRecordingBoost})
        if (r.GetTypeExist(key)) w.SetBoolean(key, r.GetBoolean(key));
}

// The start of the wait is passed in because the same record is built again for each host who
// enters later, and must then show the original time. The update time is that of sending.
TBytes WaitingRecord(const TParticipant& p, TDateTime lSince) {
    return Payload([&](auto& w) {
        w.SetUnicodeString(cUserDN, p.DN);
        w.SetInteger(cUserUID, p.UID);
        w.SetInteger(cWaitingOSType, 0);
        w.SetInteger(cWaitingState, cDeny); // not admitted yet
        w.SetDateTime(cWaitingSince, lSince);
        w.SetDateTime(cWaitingUpdated, Now());
        w.SetUnicodeString(cUserCN, p.CN);
        w.SetBoolean(cWaitingAudio, false);
        w.SetBoolean(cWaitingVideo, false);
    });
}

// Takes the DN rather than the participant, so that it can still be built once the person has been
// removed from the meeting.
TBytes WaitingDeleted(const String& lDN) {
    return Payload([&](auto& w) { w.SetUnicodeString(cUserDN, lDN); });
}

// Opening, closing, writing and the notice to newcomers all work on lRelay->Chats; each handler
// holds a share of it, which keeps it alive as long as the handlers.
void AddChatRelays(TState& lState, const std::shared_ptr<TRelayState>& lRelay) {
    lState.AddHandler(1500, [lRelay](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    // A null sender gives a null meeting, so the test below stops
                                    // before it reads lFrom->State. The other handlers rely on the
                                    // same order.
                                    TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
                                    if (!m || lFrom->State != TState::psEntered) return true;
                                    auto& chats = lRelay->Chats[m->Config.DN];
                                    TChat* chat = FindChat(chats, r.GetUnicodeString(cChatDN));
                                    // A 1500 for a chat that is already open changes nothing in
                                    // it, neither owner nor audience; it only sends the stored
                                    // opening to the audience again.
                                    if (!chat) {
                                        TChat c;
                                        c.DN = r.GetUnicodeString(cChatDN);
                                        c.CN = r.GetUnicodeString(cChatCN);
                                        c.Owner = lFrom->DN;
                                        c.Hosts = r.GetBoolean(cChatHosts);
                                        c.Presenters = r.GetBoolean(cChatPresenters);
                                        c.Participants = r.GetBoolean(cChatParticipants);
                                        c.UserDNs = SplitDNs(r.GetUnicodeString(cChatUserDNs));
                                        chats.push_back(c);
                                        // Taken after push_back, which may move the whole vector.
                                        chat = &chats.back();
                                    }
                                    // Filled from the stored chat, not from the message, so a
                                    // repeated opening still shows the first name and the first
                                    // owner.
                                    SendToAudience(s, *m, *chat, 1500, Payload([&](auto& w) {
                                                       w.SetUnicodeString(cChatDN, chat->DN);
                                                       w.SetUnicodeString(cChatCN, chat->CN);
                                                       w.SetUnicodeString(cChatOwner, chat->Owner);
                                                   }));
                                    return true;
                                });
    lState.AddHandler(1502, [lRelay](TState& s, int, TParticipant* lFrom,
                                     const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m || lFrom->State != TState::psEntered) return true;
        auto& chats = lRelay->Chats[m->Config.DN];
        TChat* chat = FindChat(chats, r.GetUnicodeString(cChatDN));
        // Only the one who opened a chat, or a host, closes it for everybody.
        if (!chat || !(SameStr(chat->Owner, lFrom->DN) || lFrom->Level == ulHost)) return true;
        // Copied because the erase moves later chats into this place, while the audience and the
        // DN are still needed for the notice.
        const TChat closed = *chat;
        // The pointer's distance from the start is the index: for the third chat it is 2.
        chats.erase(chats.begin() + (chat - chats.data()));
        SendToAudience(s, *m, closed, 1502, Payload([&](auto& w) { w.SetUnicodeString(cChatDN, closed.DN); }));
        return true;
    });
    // Whoever comes in later learns of the chats open for it before their first lines reach it.
    lState.AddEnterHandler([lRelay](TState& s, TMeeting& m, const TParticipant& p) VX_NO_THREAD_SAFETY_ANALYSIS {
        // Goes to the newcomer alone and uses the same rules as the messages, so people learn only
        // of chats whose lines they will get.
        for (const TChat& chat : lRelay->Chats[m.Config.DN])
            if (chat.Includes(p))
                s.SendTo(p.Connection, 1500, Payload([&](auto& w) {
                             w.SetUnicodeString(cChatDN, chat.DN);
                             w.SetUnicodeString(cChatCN, chat.CN);
                             w.SetUnicodeString(cChatOwner, chat.Owner);
                         }));
    });
    // Messages go to the chat's audience, the sender included, under the sender's own DN; a chat nobody opened
    // has no audience.
    lState.AddHandler(1503, [lRelay](TState& s, int, TParticipant* lFrom,
                                     const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m || lFrom->State != TState::psEntered) return true;
        TChat* chat = FindChat(lRelay->Chats[m->Config.DN], r.GetUnicodeString(cChatDN));
        if (!chat) return true;
        SendToAudience(s, *m, *chat, 1503, Payload([&](auto& w) {
                           w.SetUnicodeString(cChatDN, chat->DN);
                           w.SetUnicodeString(cChatSenderDN, lFrom->DN);
                           // The CN, like the text, is passed on as the client sent it; only the
                           // sender's DN comes from the server's record.
                           w.SetUnicodeString(cChatSenderCN, r.GetUnicodeString(cChatSenderCN));
                           w.SetUnicodeString(cChatText, r.GetUnicodeString(cChatText));
                           w.SetByteArray(cChatRtf, r.GetByteArray(cChatRtf));
                       }));
        return true;
    });
}

// Most of these handlers store the new value in the participant's record and then broadcast 1007
// with just the changed keys. The 3101 switch is broadcast without being stored, and 1006 and 3100
// go out under their own commands. None of them needs the shared relay state.
void AddParticipantRelays(TState& lState) {
    // The own name and kinds: the meeting's list changes and everyone gets the change as a participant record.
    lState.AddHandler(1000, [](TState& s, int, TParticipant* lFrom,
                               const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m) return true;
        // Stored for people still waiting too, but told to the meeting only once they have
        // entered. A host who comes in meanwhile sees the new name, as the waiting record is built
        // from this field.
        lFrom->CN = r.GetUnicodeString(cUserCN);
        if (lFrom->State == TState::psEntered)
            s.Broadcast(*m, 1007, Change(lFrom->DN, true, [&](auto& w) { w.SetUnicodeString(cUserCN, lFrom->CN); }));
        return true;
    });
    lState.AddHandler(1017, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
                                    if (!m) return true;
                                    // The cast keeps the low eight bits, so 257 would count as 1.
                                    // The broadcast below sends the mask of the stored set, not
                                    // the number received.
                                    lFrom->Kinds = TUserKinds::FromMask(uint8_t(r.GetInteger(cUserKinds)));
                                    if (lFrom->State == TState::psEntered)
                                        s.Broadcast(*m, 1007, Change(lFrom->DN, true, [&](auto& w) {
                                            w.SetInteger(cUserKinds, int32_t(lFrom->Kinds.Mask()));
                                        }));
                                    return true;
                                });
    // A mute switch: participants set their own, hosts anyone's; everyone learns the new state.
    lState.AddHandler(
        1101, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
            TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
            if (!m || lFrom->State != TState::psEntered) return true;
            TParticipant* target = s.FindParticipant(*m, r.GetUnicodeString(cUserDN));
            const int32_t state = r.GetInteger(cUserAudioState);
            // Comparing pointers is enough to recognise the sender, since both point at the
            // meeting's own record. States other than muted and unmuted are refused here, which
            // leaves the cast below only these two values.
            if (!target || (target != lFrom && lFrom->Level != ulHost) || (state != asMuted && state != asUnmuted))
                return true;
            target->AudioState = TAudioState(state);
            s.Broadcast(*m, 1007,
                        Change(target->DN, target == lFrom, [&](auto& w) { w.SetInteger(cUserAudioState, state); }));
            return true;
        });
    // The own audio devices: everyone gets them as a change of the sender's record.
    lState.AddHandler(
        1110, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
            TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
            if (!m || lFrom->State != TState::psEntered) return true;
            // Kept in the record: who comes in later learns them with the list.
            TvxExtensibleStringSetter devices;
            // Filtering first means that both the stored record and the broadcast hold device keys
            // only, whatever else the message contained.
            CopyAudioDevices(r, devices);
            // Replaces the earlier bytes as a whole: a key missing from this message is no longer
            // kept.
            lFrom->AudioDevices = devices.ToByteArray();
            s.Broadcast(*m, 1007, Change(lFrom->DN, true, [&](auto& w) { w.Append(lFrom->AudioDevices); }));
            return true;
        });
    // The own cameras and the chosen one (1210), and that camera's inputs (1220): everyone gets them as a change
    // of the sender's record, under the same keys, and a later newcomer with the record.
    for (const uint16_t command : {uint16_t(1210), uint16_t(1220)})
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom,
                                             const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
            TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
            if (!m || lFrom->State != TState::psEntered) return true;
            // The chosen entry's key follows directly after the list's: 1320 and 1321 for command
            // 1210, 1340 and 1341 for 1220.
            const int32_t list = command == 1210 ? 1320 : 1340, current = list + 1;
            TvxExtensibleStringSetter keys;
            // Each entry repeats the list's key, so the order of the entries is preserved.
            for (int32_t i = 0; i < r.GetTypeCount(list); ++i)
                keys.SetUnicodeString(list, r.GetUnicodeString(list, i));
            keys.SetUnicodeString(current, r.GetUnicodeString(current));
            // The reference selects the field, so that the rest of the handler serves both
            // commands; cameras and inputs replace only their own part.
            TBytes& kept = command == 1210 ? lFrom->Cameras : lFrom->CameraInputs;
            kept = keys.ToByteArray();
            s.Broadcast(*m, 1007, Change(lFrom->DN, true, [&](auto& w) { w.Append(kept); }));
            return true;
        });
    // A host switches sharing to a room system on or off.
    lState.AddHandler(3101, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
                                    if (!m || lFrom->Level != ulHost) return true;
                                    TParticipant* target = s.FindParticipant(*m, r.GetUnicodeString(cUserDN));
                                    if (!target) return true;
                                    const bool self = target == lFrom;
                                    // Nothing is written to the target's record here; the switch
                                    // travels only in this broadcast.
                                    s.Broadcast(*m, 1007, Change(target->DN, self, [&](auto& w) {
                                        w.SetBoolean(cRoomSystemShare, r.GetBoolean(cRoomSystemShare));
                                    }));
                                    return true;
                                });
    // User pings go to the others; the mixed-user list to everyone, whose lists change only with it.
    lState.AddHandler(1006, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
                                    if (!m || lFrom->State != TState::psEntered) return true;
                                    s.Broadcast(*m, 1006, Payload([&](auto& w) {
                                        w.SetUnicodeString(cUserDN, lFrom->DN);
                                        // Copies exactly the nine ping keys, so nothing else a
                                        // client adds to the message reaches the others.
                                        for (int32_t key = cPingFirst; key <= cPingLast; ++key)
                                            w.SetInteger(key, r.GetInteger(key));
                                    }),
                                                lFrom->Connection);
                                    return true;
                                });
    lState.AddHandler(3100, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
                                    if (!m || lFrom->State != TState::psEntered) return true;
                                    // Rebuilt from the DN entries alone, in their order; other
                                    // keys in the message are dropped.
                                    s.Broadcast(*m, 3100, Payload([&](auto& w) {
                                        for (int32_t i = 0; i < r.GetTypeCount(cUserDN); ++i)
                                            w.SetUnicodeString(cUserDN, r.GetUnicodeString(cUserDN, i));
                                    }));
                                    return true;
                                });
}

// Wraps the handlers already registered for 1415 and 1401, so it has to be called after them. If
// there is none, only the part added here runs and the wrapper returns false.
void AddWaitingRoomRelays(TState& lState, const std::shared_ptr<TRelayState>& lRelay) {
    // Entering: a person who begins to wait is shown to the hosts; a host who comes in sees who waits.
    const TState::THandler enter = lState.Handler(1415);
    lState.AddHandler(1415, [enter, lRelay](TState& s, int lConnection, TParticipant* lFrom,
                                            const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        // The wrapped handler runs first, and meeting and participant are looked up by connection
        // afterwards, so the tests below see the state it has left behind rather than lFrom as it
        // was before.
        const bool handled = enter && enter(s, lConnection, lFrom, r);
        TMeeting* m = s.MeetingOf(lConnection);
        TParticipant* p = s.ParticipantOf(lConnection);
        if (!m || !p) return handled;
        auto& since = lRelay->WaitingSince[m->Config.DN];
        // The count test makes a repeated 1415 from a waiting person harmless: the start time is
        // not reset and the hosts are not told twice.
        if (p->State == TState::psWaiting && !since.count(lConnection)) {
            since[lConnection] = Now();
            SendToHosts(s, *m, 400, WaitingRecord(*p, since[lConnection]));
        } else if (p->State == TState::psEntered && p->Level == ulHost) {
            // Sent to this one connection only, since the hosts already present were told when
            // each wait began. People without a start time are skipped, which also keeps the
            // lookup from adding an empty entry.
            for (const auto& w : m->Participants)
                if (w.State == TState::psWaiting && since.count(w.Connection))
                    s.SendTo(lConnection, 400, WaitingRecord(w, since[w.Connection]));
        }
        return handled;
    });
    // A person who stops waiting by leaving, or whose connection ends, leaves the hosts' list too.
    const auto gone = [lRelay](TState& s, int lConnection) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = s.MeetingOf(lConnection);
        TParticipant* p = s.ParticipantOf(lConnection);
        // The close handler runs for every ending connection, so people who had entered must be
        // passed over here: they are not on the hosts' list.
        if (!m || !p || p->State != TState::psWaiting) return;
        lRelay->WaitingSince[m->Config.DN].erase(lConnection);
        SendToHosts(s, *m, 401, WaitingDeleted(p->DN));
    };
    const TState::THandler leave = lState.Handler(1401);
    lState.AddHandler(1401, [leave, gone](TState& s, int lConnection, TParticipant* lFrom,
                                          const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        // Has to come before the wrapped handler, because it needs the person's state and DN,
        // which leaving may change or remove.
        gone(s, lConnection);
        return leave && leave(s, lConnection, lFrom, r);
    });
    lState.AddCloseHandler(gone);
    // A host's decision on one person: admitted people enter, the others are turned away; the hosts see the
    // person leave the waiting room.
    lState.AddHandler(402, [lRelay](TState& s, int, TParticipant* lFrom,
                                    const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m || lFrom->Level != ulHost) return true;
        TParticipant* p = s.FindParticipant(*m, r.GetUnicodeString(cUserDN));
        // If two hosts decide on the same person, the later decision finds nobody waiting and has
        // no effect.
        if (!p || p->State != TState::psWaiting) return true;
        // Copied because Admit and Leave change the meeting's participants, after which p may no
        // longer be valid; the notice at the end still needs the DN.
        const String dn = p->DN;
        const int connection = p->Connection;
        lRelay->WaitingSince[m->Config.DN].erase(connection);
        // Any value other than cAllow turns the person away, so an unknown one does not let
        // anybody in.
        if (r.GetInteger(cWaitingState) == cAllow) {
            s.Admit(m->Config.DN, dn);
        } else {
            // Sent before Leave takes the person out of the meeting, so that the client hears of
            // the refusal first.
            s.SendTo(connection, 1408, Payload([&](auto& w) { w.SetUnicodeString(cDataDN, m->Config.DN); }));
            s.Leave(*m, connection, false);
        }
        // Sent after either decision, as the person is no longer waiting in both cases; the
        // deciding host gets it too and need not update its list on its own.
        SendToHosts(s, *m, 401, WaitingDeleted(dn));
        return true;
    });
    // A host opens or closes the room: everyone learns the new state through the conference data.
    lState.AddHandler(403, [](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                               VX_NO_THREAD_SAFETY_ANALYSIS {
                                   TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
                                   if (!m || lFrom->Level != ulHost) return true;
                                   s.Broadcast(*m, 1403, Payload([&](auto& w) {
                                       w.SetUnicodeString(cDataDN, m->Config.DN);
                                       // The value goes out as the host sent it, next to the
                                       // meeting's configured DN.
                                       w.SetInteger(cWaitingRoomState, r.GetInteger(cWaitingRoomState));
                                   }));
                                   return true;
                               });
}

} // namespace

// Call it once the stage has its own handlers for entering and leaving, as the waiting room part
// wraps them. The chats and the waiting times share one state object, which the handlers keep
// alive after this returns.
void AddMeetingRelays(TvxMeetingState& lState) {
    auto relay = std::make_shared<TRelayState>();
    AddChatRelays(lState, relay);
    AddParticipantRelays(lState);
    AddWaitingRoomRelays(lState, relay);
}
