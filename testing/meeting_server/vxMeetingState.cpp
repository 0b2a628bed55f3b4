// The meeting stage of the local meeting server: opening, entering (password, waiting room, denial,
// relocation), the participant list, leaving and ending.
#include "testing/meeting_server/vxMeetingState.h"

#include <algorithm>

namespace {

// Keys of the payload entries: the 1000s, 1200, 1300 and 1400 describe a participant, the 3000s a
// meeting or a request to enter it. The video handlers keep their own copies of 1000, 1009 and
// 1300, so a changed value must be changed there too.
enum : int32_t {
    cUserDN = 1000,
    cUserCN = 1001,
    cUserUID = 1002,
    cUserLevel = 1003,
    cUserPrivileges = 1005,
    cUserKinds = 1007,
    cUserSelfChange = 1009,
    cUserGUID = 1010,
    cUserAudioState = 1200,
    cUserVideoState = 1300,
    cUserSysInfo = 1400,
    cDataDN = 3000,
    cDataCN = 3001,
    cDataPassword = 3002,
    cDataRelocation = 3005,
    cDataAllowWaitingRoom = 3184,
};

TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

TBytes MeetingName(const TvxMeetingState::TMeeting& lMeeting) {
    return Payload([&](auto& w) { w.SetUnicodeString(cDataDN, lMeeting.Config.DN); });
}

} // namespace

TvxMeetingState::TvxMeetingState(TSend lSend) : FSend(std::move(lSend)) {
    AddEntryHandlers();
}

// Each meeting is allocated on its own, so the TMeeting pointers that handlers hold stay valid
// when FMeetings grows. The lookup by DN stops at the first match, so a second meeting with the
// same DN would never be found by name.
void TvxMeetingState::AddMeeting(const TMeetingConfig& lConfig) {
    TLockGuard g(FLock);
    auto m = std::make_unique<TMeeting>();
    m->Config = lConfig;
    FMeetings.push_back(std::move(m));
}

void TvxMeetingState::AddHandler(uint16_t lCommand, THandler lHandler) {
    TLockGuard g(FLock);
    FHandlers[lCommand] = std::move(lHandler);
}

TvxMeetingState::THandler TvxMeetingState::Handler(uint16_t lCommand) {
    TLockGuard g(FLock);
    const auto it = FHandlers.find(lCommand);
    return it == FHandlers.end() ? THandler() : it->second;
}

// The lock is held from the lookup until the handler returns, which is what lets handlers call the
// methods marked VX_REQUIRES. The identity is stored before the handler runs because the 1400
// handler reads it back through IdentityOf to fill in a new participant.
bool TvxMeetingState::Handle(int lConnection, const TIdentity& lIdentity, uint16_t lCommand, const TBytes& lData) {
    TLockGuard g(FLock);
    // Answered as handled, and before the identity is stored, so a replaced session leaves no new
    // entry in FIdentities.
    if (FEvicted.count(lConnection)) return true;
    FIdentities[lConnection] = lIdentity;
    const auto it = FHandlers.find(lCommand);
    if (it == FHandlers.end()) return false;
    const TvxExtensibleStringGetter r(lData);
    FCurrentData = &lData;
    // The participant pointer points into the meeting's vector: once a handler adds or removes a
    // participant there, it must not use that pointer again.
    const bool handled = it->second(*this, lConnection, ParticipantOf(lConnection), r);
    FCurrentData = nullptr;
    return handled;
}

void TvxMeetingState::AddCloseHandler(TCloseHandler lHandler) {
    TLockGuard g(FLock);
    FCloseHandlers.push_back(std::move(lHandler));
}

void TvxMeetingState::AddEnterHandler(TEnterHandler lHandler) {
    TLockGuard g(FLock);
    FEnterHandlers.push_back(std::move(lHandler));
}

// An evicted connection has already been through the close handlers and Leave, so only its mark is
// removed here. For any other, the close handlers come first, while ParticipantOf and IdentityOf
// still find the connection.
void TvxMeetingState::ConnectionClosed(int lConnection) {
    TLockGuard g(FLock);
    if (FEvicted.erase(lConnection)) return; // it left when it was replaced
    for (const auto& h : FCloseHandlers)
        h(*this, lConnection);
    if (TMeeting* m = MeetingOf(lConnection)) Leave(*m, lConnection, false);
    FIdentities.erase(lConnection);
}

// Does the work of ConnectionClosed early, then marks the connection. The mark is set before the
// disconnect is asked for, so that the close that follows finds it and does not run the close
// handlers a second time.
void TvxMeetingState::Evict(TMeeting& lMeeting, int lConnection) {
    for (const auto& h : FCloseHandlers)
        h(*this, lConnection);
    Leave(lMeeting, lConnection, false);
    FIdentities.erase(lConnection);
    FEvicted.insert(lConnection);
    if (FDisconnect) FDisconnect(lConnection);
}

// Only a participant in psWaiting passes, so admitting the same one twice sends 1412 and the entry
// once and returns false the second time.
bool TvxMeetingState::Admit(const String& lMeetingDN, const String& lDN) {
    TLockGuard g(FLock);
    TMeeting* m = FindMeeting(lMeetingDN);
    TParticipant* p = m ? FindParticipant(*m, lDN) : nullptr;
    if (!p || p->State != psWaiting) return false;
    SendTo(p->Connection, 1412, MeetingName(*m));
    Enter(*m, *p);
    return true;
}

bool TvxMeetingState::SetAudioState(const String& lMeetingDN, const String& lDN, TAudioState lState) {
    TLockGuard g(FLock);
    TMeeting* m = FindMeeting(lMeetingDN);
    TParticipant* p = m ? FindParticipant(*m, lDN) : nullptr;
    if (!p || p->State != psEntered) return false;
    p->AudioState = lState;
    // A change record holds just the DN and what changed, unlike the full UserRecord.
    // cUserSelfChange is false because the participant did not do this itself; the camera state
    // handler sends true. The new state is stored first, so later newcomers get it with the full
    // record.
    Broadcast(*m, 1007, Payload([&](auto& w) {
        w.SetUnicodeString(cUserDN, p->DN);
        w.SetBoolean(cUserSelfChange, false);
        w.SetInteger(cUserAudioState, lState);
    }));
    return true;
}

std::vector<TvxMeetingState::TParticipant> TvxMeetingState::Participants(const String& lMeetingDN) {
    TLockGuard g(FLock);
    TMeeting* m = FindMeeting(lMeetingDN);
    return m ? m->Participants : std::vector<TParticipant>{};
}

// Takes no lock of its own: Participants locks and returns a copy, and the filtering works on that
// copy.
std::vector<TvxMeetingState::TParticipant> TvxMeetingState::Entered(const String& lMeetingDN) {
    std::vector<TParticipant> in = Participants(lMeetingDN);
    in.erase(std::remove_if(in.begin(), in.end(), [](const TParticipant& p) { return p.State != psEntered; }),
             in.end());
    return in;
}

TvxMeetingState::TMeeting* TvxMeetingState::FindMeeting(const String& lDN) {
    for (auto& m : FMeetings)
        if (AnsiSameText(m->Config.DN, lDN)) return m.get();
    return nullptr;
}

// The 1400 handler adds a participant only for a connection that has none yet, so a connection is
// in one meeting at most and the first match is enough.
TvxMeetingState::TMeeting* TvxMeetingState::MeetingOf(int lConnection) {
    for (auto& m : FMeetings)
        for (auto& p : m->Participants)
            if (p.Connection == lConnection) return m.get();
    return nullptr;
}

TvxMeetingState::TParticipant* TvxMeetingState::ParticipantOf(int lConnection) {
    for (auto& m : FMeetings)
        for (auto& p : m->Participants)
            if (p.Connection == lConnection) return &p;
    return nullptr;
}

TvxMeetingState::TParticipant* TvxMeetingState::FindParticipant(TMeeting& lMeeting, const String& lDN) {
    for (auto& p : lMeeting.Participants)
        if (AnsiSameText(p.DN, lDN)) return &p;
    return nullptr;
}

const TvxMeetingState::TIdentity* TvxMeetingState::IdentityOf(int lConnection) {
    const auto it = FIdentities.find(lConnection);
    return it == FIdentities.end() ? nullptr : &it->second;
}

void TvxMeetingState::SendTo(int lConnection, uint16_t lCommand, const TBytes& lData) {
    if (FSend) FSend(lConnection, lCommand, lData);
}

void TvxMeetingState::Broadcast(TMeeting& lMeeting, uint16_t lCommand, const TBytes& lData, int lExcept) {
    // This walks the live list, so the send callback must not add or remove participants while it
    // runs.
    for (const auto& p : lMeeting.Participants)
        if (p.State == psEntered && p.Connection != lExcept) SendTo(p.Connection, lCommand, lData);
}

bool TvxMeetingState::IsHost(const TMeeting& lMeeting, const String& lDN) const {
    return std::any_of(lMeeting.Config.Hosts.begin(), lMeeting.Config.Hosts.end(),
                       [&](const String& h) { return SameStr(h, lDN); });
}

TBytes TvxMeetingState::UserRecord(const TParticipant& lParticipant, const TBytes& lExtra) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cUserDN, lParticipant.DN);
    w.SetUnicodeString(cUserCN, lParticipant.CN);
    w.SetInteger(cUserUID, lParticipant.UID);
    w.SetGUID(cUserGUID, lParticipant.GUID);
    w.SetInteger(cUserLevel, lParticipant.Level);
    w.SetInteger(cUserKinds, int32_t(lParticipant.Kinds.Mask()));
    const TPrivileges hostRights = TPrivileges::FromMask(0xFFFF);
    const TPrivileges ofLevel = lParticipant.Level == ulHost ? hostRights : cDefaultPrivileges;
    // Zero is a real choice, a host having taken every right away, and is sent as 0; only a
    // negative value falls back to the rights of the level.
    w.SetInteger(cUserPrivileges, lParticipant.Privileges >= 0 ? lParticipant.Privileges : int32_t(ofLevel.Mask()));
    if (lParticipant.AudioState != asUnknown) w.SetInteger(cUserAudioState, lParticipant.AudioState);
    if (lParticipant.VideoState != vsUnknown) w.SetInteger(cUserVideoState, lParticipant.VideoState);
    // Without it the others take the attendee for one that only called in.
    if (!lParticipant.SysInfo.empty()) w.SetByteArray(cUserSysInfo, lParticipant.SysInfo);
    for (const TBytes* devices : {&lParticipant.AudioDevices, &lParticipant.Cameras, &lParticipant.CameraInputs})
        w.Append(*devices);
    w.Append(lExtra);
    return w.ToByteArray();
}

// The state is set first so that the final broadcast reaches the newcomer as well, while the loop
// skips it to avoid sending its record twice. With A and B in, an entering C gets 1415, then 1007
// for A, B and C in that order; A and B each get one 1007, for C.
void TvxMeetingState::Enter(TMeeting& lMeeting, TParticipant& lParticipant) {
    lParticipant.State = psEntered;
    SendTo(lParticipant.Connection, 1415, Payload([&](auto& w) {
               w.SetUnicodeString(cDataDN, lMeeting.Config.DN);
               w.SetUnicodeString(cDataCN, lMeeting.Config.CN);
               // Clients offer the waiting list only in meetings whose data says they have one.
               if (lMeeting.Config.WaitingRoom) w.SetBoolean(cDataAllowWaitingRoom, true);
               w.Append(lMeeting.Config.ConferenceData);
           }));
    // The newcomer learns who is in; everyone (the newcomer too) learns of the newcomer.
    for (const auto& p : lMeeting.Participants)
        if (p.State == psEntered && p.Connection != lParticipant.Connection)
            SendTo(lParticipant.Connection, 1007, UserRecord(p));
    Broadcast(lMeeting, 1007, UserRecord(lParticipant));
    for (const auto& h : FEnterHandlers)
        h(*this, lMeeting, lParticipant);
}

// The state and DN are copied out because erasing invalidates the iterator, along with any pointer
// to this or a later participant. Erasing before the broadcast keeps the leaver from getting its
// own 1005. One that had only opened or was waiting goes without a 1005, since the others never
// got its record.
void TvxMeetingState::Leave(TMeeting& lMeeting, int lConnection, bool lAnswer) {
    auto& list = lMeeting.Participants;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const TParticipant& p) { return p.Connection == lConnection; });
    if (it == list.end()) return;
    const bool wasIn = it->State == psEntered;
    const String dn = it->DN;
    list.erase(it);
    if (lAnswer) SendTo(lConnection, 1401, {});
    if (wasIn) Broadcast(lMeeting, 1005, Payload([&](auto& w) { w.SetUnicodeString(cUserDN, dn); }));
}

// The thread-safety analysis is switched off in these handlers because it cannot see that Handle
// holds FLock around the call.
void TvxMeetingState::AddEntryHandlers() {
    // 1400: open a meeting by DN. An unknown meeting is denied and closed at once: a denial alone tells a
    // client the meeting is locked, and it would wait for it to open.
    AddHandler(1400, [](TvxMeetingState& s, int lConnection, TParticipant* lFrom,
                        const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = s.FindMeeting(r.GetUnicodeString(cDataDN));
        if (!m) {
            s.SendTo(lConnection, 1408,
                     Payload([&](auto& w) { w.SetUnicodeString(cDataDN, r.GetUnicodeString(cDataDN)); }));
            s.SendTo(lConnection, 1401, {});
            return true;
        }
        // A repeated 1400 from a connection that already has a participant adds nothing and keeps
        // its state; it just gets the answer again.
        if (!lFrom) {
            const TIdentity* id = s.IdentityOf(lConnection);
            TParticipant p;
            p.Connection = lConnection;
            if (id) {
                p.DN = id->DN;
                p.CN = id->CN;
                p.UID = id->UID;
                p.GUID = id->GUID;
                p.Kinds = id->Kinds;
                p.SysInfo = id->SysInfo;
            }
            // Participants are known by their DN (ignoring case): a second session of the same DN is the
            // same participant come back, and the older session goes.
            // The newer session takes no role the older one had: only the same name, letter for letter, comes
            // back to the first host's place, which is free once it has gone.
            TParticipant* old = p.DN.empty() ? nullptr : s.FindParticipant(*m, p.DN);
            // Must be worked out before Evict, which removes the older session and leaves old
            // dangling. Say FirstHost is set and "Ann" is the host: a new session "Ann" does not
            // count the old one, so hostIn is false and it becomes host. A session "ANN" also
            // replaces her, but hostIn is true, so it enters as a participant unless Hosts lists
            // "ANN".
            const bool hostIn = std::any_of(m->Participants.begin(), m->Participants.end(), [&](const TParticipant& x) {
                return x.Level == ulHost && !(&x == old && SameStr(x.DN, p.DN));
            });
            if (old) s.Evict(*m, old->Connection);
            p.Level = s.IsHost(*m, p.DN) || (m->Config.FirstHost && !hostIn) ? ulHost : ulParticipant;
            // The counter is shared by all meetings: numbers rise within a meeting but may have
            // gaps.
            p.Order = s.FNextOrder++;
            m->Participants.push_back(p);
        }
        s.SendTo(lConnection, 1400, Payload([&](auto& w) {
                     w.SetUnicodeString(cDataDN, m->Config.DN);
                     w.Append(m->Config.OpenData);
                 }));
        return true;
    });
    // 1415: enter with a password or key.
    AddHandler(1415, [](TvxMeetingState& s, int lConnection, TParticipant* lFrom,
                        const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = s.MeetingOf(lConnection);
        // Only a participant that has opened and not yet entered goes on; a repeated 1415 while
        // waiting or inside is dropped without an answer.
        if (!m || !lFrom || lFrom->State != psOpened) return true;
        const TMeetingConfig& c = m->Config;
        // The first case that applies wins: denial, relocation, password, waiting room. Denial and
        // relocation remove the participant, so it must open again. After a wrong password it
        // stays in psOpened and may send another 1415. Hosts skip the waiting room but not the
        // password. c refers to the meeting's configuration, so it outlives Leave, while lFrom
        // does not.
        if (c.Deny) {
            s.SendTo(lConnection, 1408, MeetingName(*m));
            s.Leave(*m, lConnection, false);
        } else if (!c.RelocateTo.empty()) {
            s.SendTo(lConnection, 1413, Payload([&](auto& w) { w.SetUnicodeString(cDataRelocation, c.RelocateTo); }));
            s.Leave(*m, lConnection, false);
        } else if (!c.Password.empty() && r.GetUnicodeString(cDataPassword) != c.Password) {
            s.SendTo(lConnection, 1404, MeetingName(*m));
        } else if (c.WaitingRoom && lFrom->Level != ulHost) {
            lFrom->State = psWaiting;
            s.SendTo(lConnection, 1411, MeetingName(*m));
        } else {
            s.Enter(*m, *lFrom);
        }
        return true;
    });
    // 1401: leave.
    AddHandler(1401, [](TvxMeetingState& s, int lConnection, TParticipant*, const TvxExtensibleStringGetter&)
                         VX_NO_THREAD_SAFETY_ANALYSIS {
                             if (TMeeting* m = s.MeetingOf(lConnection)) s.Leave(*m, lConnection, true);
                             return true;
                         });
    // 1402: a host ends the meeting for everyone; anybody else is ignored.
    AddHandler(1402, [](TvxMeetingState& s, int lConnection, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                         VX_NO_THREAD_SAFETY_ANALYSIS {
                             TMeeting* m = s.MeetingOf(lConnection);
                             if (!m || !lFrom || lFrom->Level != ulHost) return true;
                             // The list is copied and emptied before anything is sent, so each
                             // participant, waiting ones included, gets one 1401 and no 1005 about
                             // the others. The meeting itself stays in FMeetings and can be opened
                             // again.
                             const std::vector<TParticipant> all = m->Participants;
                             m->Participants.clear();
                             for (const auto& p : all)
                                 s.SendTo(p.Connection, 1401, {});
                             return true;
                         });
}
