// The meetings of the local meeting server: each test configures its meetings (DN, password, waiting
// room, denial, relocation, hosts); participants open, enter, wait, leave and end a meeting through their
// data sessions, and every participant record change goes to everyone in the meeting as 1007.
// Commands of the meeting stage are handlers by command id; more are added with AddHandler.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "platform/rtl/Threads.h"

class TvxMeetingState {
  public:
    struct TMeetingConfig {
        String DN;
        String CN;
        String Password;           // empty: none asked
        bool WaitingRoom = false;  // participants other than hosts wait until admitted
        bool Deny = false;         // every entry is denied (1408)
        String RelocateTo;         // not empty: entering relocates there (1413)
        std::vector<String> Hosts; // participant DNs that enter as hosts (exactly as written)
        bool FirstHost = false;    // a participant that opens the meeting while no host is in it is its host
        TBytes ConferenceData;     // further conference-data keys sent on entry, as an encoded payload
        TBytes OpenData;           // further keys of the open answer (1400), such as the white-label block
    };
    enum TParticipantState : uint8_t { psOpened, psWaiting, psEntered };
    struct TParticipant {
        int Connection = 0; // the data session's connection id
        String DN, CN;
        int32_t UID = 0;
        TGUID GUID;
        TUserKinds Kinds{ukWeb};
        TBytes SysInfo; // its system information as its client sent it, passed on unread
        // The record keys of its last audio devices (1110), cameras (1210) and camera inputs (1220).
        TBytes AudioDevices, Cameras, CameraInputs;
        TUserLevel Level = ulParticipant;
        int32_t Privileges = -1;            // as a host gave them; -1: those of its level
        TAudioState AudioState = asUnknown; // as its owner or a host last set it
        TVideoState VideoState = vsUnknown; // as its owner last told it
        TParticipantState State = psOpened;
        int64_t Order = 0; // when it opened: waiting participants are served in this order
    };
    struct TMeeting {
        TMeetingConfig Config;
        std::vector<TParticipant> Participants; // in the order they opened the meeting
    };
    // Identity of a data session, from its handshake.
    struct TIdentity {
        String DN, CN;
        int32_t UID = 0;
        TGUID GUID;
        TUserKinds Kinds{ukWeb};
        TBytes SysInfo;
    };
    using TSend = std::function<void(int lConnection, uint16_t lCommand, const TBytes& lData)>;
    // A handler runs under the state's lock with the sender's participant (null before it opened a meeting)
    // and answers whether it handled the command.
    using THandler = std::function<bool(TvxMeetingState& lState, int lConnection, TParticipant* lFrom,
                                        const TvxExtensibleStringGetter& lData)>;

    explicit TvxMeetingState(TSend lSend);
    TvxMeetingState(const TvxMeetingState&) = delete;
    TvxMeetingState& operator=(const TvxMeetingState&) = delete;

    void AddMeeting(const TMeetingConfig& lConfig);
    // Ends a connection (the server's side); the state calls it for a participant that another session of
    // the same DN replaces.
    void SetDisconnect(std::function<void(int lConnection)> lDisconnect) { FDisconnect = std::move(lDisconnect); }
    // A later handler for the same command replaces the earlier one.
    void AddHandler(uint16_t lCommand, THandler lHandler);
    // The handler of a command (empty when none), so that a later one can run it first.
    THandler Handler(uint16_t lCommand);
    // Runs under the lock when a data session ends, before its participant leaves.
    using TCloseHandler = std::function<void(TvxMeetingState& lState, int lConnection)>;
    void AddCloseHandler(TCloseHandler lHandler);
    // Runs under the lock when a participant has entered, after the others learnt of it.
    using TEnterHandler = std::function<void(TvxMeetingState& lState, TMeeting& lMeeting, const TParticipant& lWho)>;
    void AddEnterHandler(TEnterHandler lHandler);
    // A data session's command; false when no handler took it.
    bool Handle(int lConnection, const TIdentity& lIdentity, uint16_t lCommand, const TBytes& lData);
    // A data session ended: its participant leaves without an answer.
    void ConnectionClosed(int lConnection);

    // Lets a waiting participant in (1412, then the entry); false when it does not wait there.
    bool Admit(const String& lMeetingDN, const String& lDN);
    // A host's switch of a participant's microphone (as a host's 1101): everyone learns the new state;
    // false when the participant is not in the meeting.
    bool SetAudioState(const String& lMeetingDN, const String& lDN, TAudioState lState);
    // Copies for tests.
    std::vector<TParticipant> Participants(const String& lMeetingDN);
    std::vector<TParticipant> Entered(const String& lMeetingDN);

    // ---- for handlers (called under the lock)
    TMeeting* FindMeeting(const String& lDN) VX_REQUIRES(FLock);
    TMeeting* MeetingOf(int lConnection) VX_REQUIRES(FLock);
    TParticipant* ParticipantOf(int lConnection) VX_REQUIRES(FLock);
    TParticipant* FindParticipant(TMeeting& lMeeting, const String& lDN) VX_REQUIRES(FLock);
    const TIdentity* IdentityOf(int lConnection) VX_REQUIRES(FLock);
    // The payload of the command being handled, for relays that pass it on unchanged.
    const TBytes& CurrentData() const VX_REQUIRES(FLock) { return *FCurrentData; }
    void SendTo(int lConnection, uint16_t lCommand, const TBytes& lData) VX_REQUIRES(FLock);
    // To every entered participant of the meeting, the sender included unless lExcept names it.
    void Broadcast(TMeeting& lMeeting, uint16_t lCommand, const TBytes& lData, int lExcept = -1) VX_REQUIRES(FLock);
    // The participant record (1007) of a participant, with lExtra's keys appended.
    static TBytes UserRecord(const TParticipant& lParticipant, const TBytes& lExtra = {});
    // Lets a participant in: 1415 with the conference data, the list of those in, and its own record to all.
    void Enter(TMeeting& lMeeting, TParticipant& lParticipant) VX_REQUIRES(FLock);
    // Takes a participant out: 1005 to the others; with lAnswer also 1401 to it.
    void Leave(TMeeting& lMeeting, int lConnection, bool lAnswer) VX_REQUIRES(FLock);
    // Whether the meeting names lDN as a host, exactly as written: a name in other letter cases is another's.
    bool IsHost(const TMeeting& lMeeting, const String& lDN) const;

    TCriticalSection FLock;

  private:
    void AddEntryHandlers();

    // Takes the participant of another connection out at once, as if that connection had ended.
    void Evict(TMeeting& lMeeting, int lConnection) VX_REQUIRES(FLock);

    TSend FSend;
    std::function<void(int)> FDisconnect;
    std::set<int> FEvicted VX_GUARDED_BY(FLock); // their commands are ignored until they close
    std::vector<std::unique_ptr<TMeeting>> FMeetings VX_GUARDED_BY(FLock);
    std::map<uint16_t, THandler> FHandlers VX_GUARDED_BY(FLock);
    std::vector<TCloseHandler> FCloseHandlers VX_GUARDED_BY(FLock);
    std::vector<TEnterHandler> FEnterHandlers VX_GUARDED_BY(FLock);
    std::map<int, TIdentity> FIdentities VX_GUARDED_BY(FLock);
    int64_t FNextOrder VX_GUARDED_BY(FLock) = 1;
    const TBytes* FCurrentData VX_GUARDED_BY(FLock) = nullptr; // while a handler runs
};
