// The local meeting server: the conference server's side of the sessions (framing, handshake, keep-alive
// echo, redirect) on 127.0.0.1, for the engine's tests and as the demo's server. Each port has a mode; each
// accepted connection can keep a log of the commands it carried; a test can wait, inject, delay, drop and
// close. Every connection sends from its own bounded queue, so a peer that stops reading holds up nobody
// but itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/rtl/Threads.h"
#include "testing/meeting_server/vxMeetingState.h"

class TTCPBlockSocket;
class TvxMeetingServices;

// What a meeting of the service offers, as the demo meeting and the window tests of it get it: voice through the
// server, cameras for everyone, each attendee turning their own on and off, in the default layout (the clients
// show video only once they have it), and the meeting's settings that switch voice and video on for the client.
TBytes DemoConferenceData();

class TvxMeetingServer {
  public:
    enum TPortMode : uint8_t {
        pmPlain,         // plain TCP
        pmTLS,           // TLS from the first byte (needs a certificate, see SetCertificate)
        pmStartTLS,      // plain, and the server's 100 asks for TLS inside the connection (key 115)
        pmSilent,        // accepts and never answers
        pmRefused,       // nothing listens there
        pmSlowHandshake, // answers the client's 100 only after the handshake delay
        pmSlowTLS,       // the same under TLS from the first byte
    };
    struct TLoggedCommand {
        uint16_t Command;
        TBytes Data;
        bool Incoming; // from the client
    };
    struct TConnectionInfo {
        int Id = 0;
        int Port = 0;
        int SessionType = -1;   // from the client's 100; -1 before it
        int SessionUID = 0;     // given in the server's 103
        int ParticipantUID = 0; // given in the server's 104 of a data session
        bool Attached = false;  // the client's 104 arrived
        bool TLS = false;       // the stream runs under TLS
        bool Closed = false;
        String DN, MeetingDN, CN;
        int UserKinds = 1;             // from the client's 103 of a data session
        int DeviceDatabaseVersion = 0; // from the client's 103 of a data session
        TGUID ParticipantGUID;         // given in the server's 104 of a data session
        TBytes SysInfo;                // the compressed system information of a data session's 103
    };

    TvxMeetingServer();
    ~TvxMeetingServer();
    TvxMeetingServer(const TvxMeetingServer&) = delete;
    TvxMeetingServer& operator=(const TvxMeetingServer&) = delete;

    // Opens a port (0: a free one) on lHost; answers its number, 0 when it cannot be opened.
    int AddPort(TPortMode lMode, int lPort = 0, const String& lHost = u"127.0.0.1");
    // PEM certificate, key and issuing CA for the TLS modes. The CA becomes trusted by the sessions of this
    // process (the TLS layer keeps one store per process); false when a handshake with them fails.
    bool SetCertificate(const TBytes& lCertificate, const TBytes& lPrivateKey, const TBytes& lCA);
    // The server's 100 asks for TLS inside the connection on every port, not only on StartTLS ports.
    void SetAlwaysAskStartTLS(bool v) { FAlwaysAskStartTLS = v; }
    void SetHandshakeDelay(uint32_t lMs) { FHandshakeDelayMs = lMs; }
    // The content storage's address told to data sessions accepted afterwards (server fact 162); none when
    // empty.
    void SetStorageHost(const String& lHost);
    // Limits on peers (milliseconds, bytes), for connections accepted afterwards: the handshake (TLS's
    // included) must be done within lHandshakeMs of the accept, a frame once begun must be whole within
    // lFrameMs, a send that moves no byte for lStallMs drops the peer, and so does a send queue beyond
    // lQueueBytes.
    void SetLimits(uint32_t lHandshakeMs, uint32_t lFrameMs, uint32_t lStallMs, size_t lQueueBytes);
    // Whether connections accepted afterwards keep the log that Log() answers (bounded to the latest
    // commands); on by default for tests, off in the meeting-server program.
    void SetKeepLog(bool v) { FKeepLog = v; }
    // The device database (an XDD document) sent compressed (1900) after the handshake of every data
    // session whose client reported an older version.
    void SetDeviceDatabase(const TBytes& lXml, int32_t lVersion);
    // Incoming commands of this id get no answer; a meeting's command is not handled at all (nobody hears of it).
    void Drop(uint16_t lCommand);
    // Answers to incoming commands of this id leave lMs later.
    void Delay(uint16_t lCommand, uint32_t lMs);
    // The next camera picture passed on to the others is cut to its first lBytes bytes, as a packet damaged on
    // the way; PicturesCut counts the pictures cut so far.
    void CutNextPicture(size_t lBytes) { FCutPictureBytes = int64_t(lBytes); }
    int PicturesCut() const { return FPicturesCut; }

    // Pumps the calling thread's main loop until lCondition holds; false after lTimeoutMs.
    bool WaitFor(const std::function<bool()>& lCondition, uint32_t lTimeoutMs);
    // The open connections and the latest closed ones.
    std::vector<TConnectionInfo> Connections();
    TConnectionInfo Connection(int lId);
    int ConnectionCount();
    // Connections whose threads still run (closed ones until they are freed).
    int LiveConnectionCount();
    std::vector<TLoggedCommand> Log(int lId);
    // Logged commands of a connection that lMatch takes, counted without copying the log (pictures are large).
    int CountLogged(int lId, const std::function<bool(const TLoggedCommand&)>& lMatch);
    // Commands of an id that the connection received from the client.
    int Received(int lId, uint16_t lCommand);
    // The first connection of a session type whose handshake is done, or -1.
    int Attached(int lSessionType);

    // The meetings and their participants; a test configures its meetings here.
    TvxMeetingState& Meetings() { return *FMeetings; }
    // Calls, recordings, downloads and the service information sent after each data session's handshake.
    TvxMeetingServices& Services() { return *FServices; }

    void Send(int lId, uint16_t lCommand, const TBytes& lData);
    // Bytes written as they stand, outside the framing.
    void SendRaw(int lId, const TBytes& lBytes);
    void Close(int lId);

  private:
    struct TConnection;
    void RelayVoice(TConnection& lConnection, const TBytes& lData);
    struct TListener;
    void Listen(TListener& lListener);
    void Serve(TConnection& lConnection);
    void Write(TConnection& lConnection);
    bool SwitchToTLS(TConnection& lConnection);
    void Reap();
    void Handle(TConnection& lConnection, uint16_t lCommand, const TBytes& lData);
    // A video session's picture to the video sessions of the others in its meeting (vxMeetingVideo.cpp).
    void RelayVideo(TConnection& lConnection, uint16_t lCommand, const TBytes& lData);
    void Answer(TConnection& lConnection, uint16_t lCommand, uint16_t lReply, const TBytes& lData,
                uint32_t lExtraDelay = 0);
    void Accepted(TListener& lListener, int lHandle);
    std::shared_ptr<TConnection> Find(int lId) VX_REQUIRES(FLock);
    bool OpenTLS(TTCPBlockSocket& lSocket);

    TCriticalSection FLock;
    std::vector<std::unique_ptr<TListener>> FListeners VX_GUARDED_BY(FLock);
    // In the order of their ids; closed ones stay (without socket and threads) until more than a few closed.
    std::vector<std::shared_ptr<TConnection>> FConnections VX_GUARDED_BY(FLock);
    std::set<uint16_t> FDropped VX_GUARDED_BY(FLock);
    std::vector<std::pair<uint16_t, uint32_t>> FDelays VX_GUARDED_BY(FLock);
    TBytes FCertificate VX_GUARDED_BY(FLock);
    TBytes FPrivateKey VX_GUARDED_BY(FLock);
    TBytes FCA VX_GUARDED_BY(FLock);
    std::atomic<bool> FAlwaysAskStartTLS{false};
    TBytes FDeviceDatabase VX_GUARDED_BY(FLock);
    String FStorageHost VX_GUARDED_BY(FLock);
    int32_t FDeviceDatabaseVersion VX_GUARDED_BY(FLock) = 0;
    int FNextId VX_GUARDED_BY(FLock) = 1;
    int FNextSessionUID VX_GUARDED_BY(FLock) = 1000;
    int FNextParticipantUID VX_GUARDED_BY(FLock) = 1;
    std::atomic<uint32_t> FHandshakeDelayMs{3000};
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FKeepLog{true};
    std::atomic<uint32_t> FHandshakeLimitMs{30000};
    std::atomic<uint32_t> FFrameLimitMs{30000};
    std::atomic<uint32_t> FStallLimitMs{10000};
    // Room for the largest file a meeting keeps (15 MB), which a download queues in one go: on a loaded
    // machine the peer reads it slower than it is queued, and must not be dropped for it.
    std::atomic<size_t> FQueueLimit{size_t(32) << 20};
    std::atomic<int64_t> FCutPictureBytes{-1};
    std::atomic<int> FPicturesCut{0};
    // Finished connections whose reader thread the reaper joins; the listeners' back-off waits here too.
    std::mutex FReapLock;
    std::condition_variable FReapChanged;
    std::vector<std::shared_ptr<TConnection>> FFinished; // guarded by FReapLock
    int FLive = 0;                                       // guarded by FReapLock
    bool FReaperStop = false;                            // guarded by FReapLock
    std::thread FReaper;
    std::unique_ptr<TvxMeetingState> FMeetings;    // own lock; taken before FLock, never inside it
    std::unique_ptr<TvxMeetingServices> FServices; // own lock; taken inside the meetings' lock
};
