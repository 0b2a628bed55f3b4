// The local meeting server: one thread per listening port and per connection, the project's own framing
// and payload encoding on the wire.
#include "testing/meeting_server/vxMeetingServer.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "common/vxCommonZLib.h"
#include "common/vxConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "net/vxSocketFraming.h"
#include "platform/socket/BlockSocket.h"
#include "platform/tls/ssl_sbb.h"
#include "testing/meeting_server/vxMeetingControl.h"
#include "testing/meeting_server/vxMeetingDocuments.h"
#include "testing/meeting_server/vxMeetingFiles.h"
#include "testing/meeting_server/vxMeetingHands.h"
#include "testing/meeting_server/vxMeetingRelays.h"
#include "testing/meeting_server/vxMeetingServices.h"
#include "testing/meeting_server/vxMeetingShares.h"

namespace {

constexpr int cVideoSession = 2;

using TClock = std::chrono::steady_clock;
constexpr TClock::time_point cNever = TClock::time_point::max();
// Closed connections whose information stays for Connections() and Log().
constexpr size_t cKeptClosed = 256;
// The log keeps the latest commands of a connection, within both bounds.
constexpr size_t cLogCommands = 20000;
constexpr size_t cLogBytes = size_t(16) << 20;
// A failing accept (out of descriptors) is retried after this much, doubling up to the last.
constexpr int cAcceptBackOffMs = 20;
constexpr int cAcceptBackOffMaxMs = 1000;

TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

// Writes all bytes; false when the connection fails or moves nothing within its send time-out.
bool SendAll(TTCPBlockSocket& lSocket, const uint8_t* lData, size_t lSize) {
    constexpr size_t cStep = size_t(1) << 20;
    while (lSize > 0) {
        const int n = lSocket.SendBuffer(lData, int(std::min(lSize, cStep)));
        if (n <= 0) return false;
        lData += n;
        lSize -= size_t(n);
    }
    return true;
}

} // namespace

struct TvxMeetingServer::TListener {
    TPortMode Mode;
    int Port = 0;
    TTCPBlockSocket Socket;
    std::thread Thread;
};

struct TvxMeetingServer::TConnection {
    struct TScheduled {
        TClock::time_point Due;
        uint16_t Command;
        TBytes Data;
    };
    TPortMode Mode;
    int Id = 0;
    std::unique_ptr<TTCPBlockSocket> Socket = std::make_unique<TTCPBlockSocket>(); // freed once the threads end
    std::thread Reader, Writer;
    std::atomic<bool> StartTLS{false}; // the reader: TLS starts after the current read
    bool KeepLog = true;

    // The send side, guarded by QueueLock: commands are framed into Pending by whoever sends, and the
    // connection's writer thread alone writes to the socket. The writer also keeps the connection's timers.
    std::mutex QueueLock;
    std::condition_variable QueueChanged;
    TTCPFrameWriter Framer;
    TBytes Pending;
    size_t InFlight = 0;  // bytes the writer is sending
    bool Paused = false;  // nothing is written while a TLS handshake runs
    bool Sending = false; // the writer is inside a send
    bool Stop = false;
    bool Dropped = false;
    std::vector<TScheduled> Scheduled;
    bool SendingScheduled = false; // the writer is sending answers it took from Scheduled
    TClock::time_point HandshakeDeadline = cNever;
    TClock::time_point FrameDeadline = cNever;

    // Guarded by the server's lock.
    TConnectionInfo Info;
    std::deque<TLoggedCommand> Log;
    size_t LogBytes = 0;
    std::map<uint16_t, int> ReceivedCounts;
    bool Reaped = false;

    void Record(uint16_t lCommand, const TBytes& lData, bool lIncoming) {
        if (lIncoming) ++ReceivedCounts[lCommand];
        if (!KeepLog) return;
        Log.push_back({lCommand, lData, lIncoming});
        LogBytes += lData.size();
        while (Log.size() > cLogCommands || LogBytes > cLogBytes) {
            LogBytes -= Log.front().Data.size();
            Log.pop_front();
        }
    }
    // Closes the socket (which wakes the reader and a blocked writer) and lets go of what waits to be sent.
    // lAbort: for a peer that broke a limit, whose unread bytes the kernel would otherwise keep sending.
    void DropLocked(bool lAbort = false) {
        if (Dropped) return;
        Dropped = true;
        if (Socket && lAbort) Socket->SetAbortiveClose();
        TBytes().swap(Pending);
        Scheduled.clear();
        HandshakeDeadline = FrameDeadline = cNever;
        if (Socket) Socket->CloseSocket();
        QueueChanged.notify_all();
    }
    void Drop() {
        std::lock_guard<std::mutex> g(QueueLock);
        DropLocked();
    }
    // Bytes to go after everything queued before; false when the peer's queue is beyond the limit.
    template <typename F> void Enqueue(size_t lLimit, F&& lFill) {
        std::lock_guard<std::mutex> g(QueueLock);
        if (Dropped) return;
        lFill();
        if (Pending.size() + InFlight > lLimit) {
            DropLocked(true);
            return;
        }
        QueueChanged.notify_all();
    }
};

TvxMeetingServer::TvxMeetingServer()
    : FMeetings(std::make_unique<TvxMeetingState>(
          [this](int lId, uint16_t lCommand, const TBytes& lData) { Send(lId, lCommand, lData); })) {
    InstallSSLSBB(); // before the first socket: each takes its TLS plug-in when it is made
    FMeetings->SetDisconnect([this](int lId) { Close(lId); });
    AddMeetingRelays(*FMeetings);
    AddVideoRelays(*FMeetings);
    AddRoleRelays(*FMeetings);
    AddMeetingHands(*FMeetings);
    AddMeetingShares(*FMeetings);
    AddMeetingControl(*FMeetings);
    AddMeetingFiles(*FMeetings);
    AddMeetingDocuments(*FMeetings);
    FServices = std::make_unique<TvxMeetingServices>(*FMeetings);
    FReaper = std::thread([this] { Reap(); });
}

TvxMeetingServer::~TvxMeetingServer() {
    FStopping = true;
    std::vector<TListener*> listeners;
    {
        TLockGuard g(FLock);
        for (auto& l : FListeners)
            listeners.push_back(l.get());
    }
    {
        std::lock_guard<std::mutex> g(FReapLock);
        FReapChanged.notify_all(); // a listener backing off
    }
    for (TListener* l : listeners) {
        l->Socket.CloseSocket(); // wakes its accept
        if (l->Thread.joinable()) l->Thread.join();
    }
    // No connection comes any more: each one ends, and the reaper frees it.
    std::vector<std::shared_ptr<TConnection>> connections;
    {
        TLockGuard g(FLock);
        connections = FConnections;
    }
    for (auto& c : connections)
        c->Drop();
    {
        std::unique_lock<std::mutex> l(FReapLock);
        FReapChanged.wait(l, [&] { return FLive == 0; });
        FReaperStop = true;
        FReapChanged.notify_all();
    }
    FReaper.join();
}

void TvxMeetingServer::SetStorageHost(const String& lHost) {
    TLockGuard g(FLock);
    FStorageHost = lHost;
}

void TvxMeetingServer::SetLimits(uint32_t lHandshakeMs, uint32_t lFrameMs, uint32_t lStallMs, size_t lQueueBytes) {
    FHandshakeLimitMs = lHandshakeMs;
    FFrameLimitMs = lFrameMs;
    FStallLimitMs = lStallMs;
    FQueueLimit = lQueueBytes;
}

int TvxMeetingServer::AddPort(TPortMode lMode, int lPort, const String& lHost) {
    auto l = std::make_unique<TListener>();
    l->Mode = lMode;
    l->Socket.Bind(lHost, IntToStr(lPort));
    if (l->Socket.GetLastError() != 0) return 0;
    l->Port = l->Socket.GetLocalSinPort();
    const int port = l->Port;
    if (lMode == pmRefused) return port; // bound, never listening: connections are refused
    l->Socket.Listen(128);
    if (l->Socket.GetLastError() != 0) return 0;
    TListener& listener = *l;
    l->Thread = std::thread([this, &listener] { Listen(listener); });
    TLockGuard g(FLock);
    FListeners.push_back(std::move(l));
    return port;
}

void TvxMeetingServer::Listen(TListener& lListener) {
    TThread::NameThreadForDebugging(u"Meeting Listen");
    int backOff = 0;
    while (!FStopping) {
        // Closing the socket at the end wakes this wait.
        if (!lListener.Socket.CanRead(-1)) continue;
        if (FStopping) break;
        const int h = lListener.Socket.Accept();
        if (h >= 0) {
            backOff = 0;
            Accepted(lListener, h);
            continue;
        }
        // Out of descriptors the listening socket stays readable: waiting a while, instead of trying again at
        // once, leaves the core to the connections that are to end.
        backOff = backOff ? std::min(backOff * 2, cAcceptBackOffMaxMs) : cAcceptBackOffMs;
        std::unique_lock<std::mutex> l(FReapLock);
        FReapChanged.wait_for(l, std::chrono::milliseconds(backOff), [&] { return FStopping.load(); });
    }
}

bool TvxMeetingServer::SetCertificate(const TBytes& lCertificate, const TBytes& lPrivateKey, const TBytes& lCA) {
    {
        TLockGuard g(FLock);
        FCertificate = lCertificate;
        FPrivateKey = lPrivateKey;
        FCA = lCA;
    }
    // One handshake with itself puts the CA into the process's store before any session needs it, and shows
    // that certificate and key work. It asks for a name the certificate carries: a server for a network has
    // its host's certificate, which need not name the loopback address it checks itself on.
    const std::vector<String> names = CertificateNames(lCertificate);
    String name = names.empty() ? String(u"127.0.0.1") : names.front();
    if (name.rfind(u"*.", 0) == 0) name = u"x" + name.substr(1); // a wildcard's name stands for any one

    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    bool served = false;
    std::thread server([&] {
        if (!listener.CanRead(10000)) return;
        TTCPBlockSocket s;
        s.SetSocket(listener.Accept());
        served = OpenTLS(s);
    });
    TTCPBlockSocket client;
    client.Connect(u"127.0.0.1", IntToStr(listener.GetLocalSinPort()));
    bool ok = false;
    if (TCustomSSL* ssl = client.GetSSL(); ssl && client.GetLastError() == 0) {
        ssl->CertCA = lCA;
        ssl->SNIHost = name;
        ok = client.SSLDoConnect();
    }
    client.CloseSocket();
    server.join();
    return ok && served;
}

bool TvxMeetingServer::OpenTLS(TTCPBlockSocket& lSocket) {
    auto* ssl = dynamic_cast<TSSLSBB*>(lSocket.GetSSL());
    if (!ssl) return false;
    {
        TLockGuard g(FLock);
        ssl->Certificate = FCertificate;
        ssl->PrivateKey = FPrivateKey;
        ssl->CertCA = FCA;
    }
    // The client sessions' own default: TLS 1.2 and later, forward-secret AEAD suites only.
    ssl->SetCipherLevel(clDefault);
    return ssl->Open(true);
}

void TvxMeetingServer::Drop(uint16_t lCommand) {
    TLockGuard g(FLock);
    FDropped.insert(lCommand);
}

void TvxMeetingServer::Delay(uint16_t lCommand, uint32_t lMs) {
    TLockGuard g(FLock);
    FDelays.emplace_back(lCommand, lMs);
}

void TvxMeetingServer::Accepted(TListener& lListener, int lHandle) {
    auto c = std::make_shared<TConnection>();
    TConnection& connection = *c;
    c->Mode = lListener.Mode;
    c->Socket->SetSocket(lHandle);
    c->Socket->SetSendTimeout(int(FStallLimitMs.load()));
    c->KeepLog = FKeepLog;
    c->Framer.OnWrite = [&connection](const uint8_t* d, size_t n) {
        connection.Pending.insert(connection.Pending.end(), d, d + n); // under the queue's lock
        return int64_t(n);
    };
    // Under TLS nothing leaves before the handshake is done.
    c->Paused = c->Mode == pmTLS || c->Mode == pmSlowTLS;
    if (c->Mode != pmSilent) {
        uint32_t limit = FHandshakeLimitMs;
        if (c->Mode == pmSlowHandshake || c->Mode == pmSlowTLS) limit += FHandshakeDelayMs;
        c->HandshakeDeadline = TClock::now() + std::chrono::milliseconds(limit);
    }
    {
        TLockGuard g(FLock);
        c->Id = c->Info.Id = FNextId++;
        c->Info.Port = lListener.Port;
        // Closed connections stay only as the latest few.
        size_t closed = size_t(std::count_if(FConnections.begin(), FConnections.end(),
                                             [](const std::shared_ptr<TConnection>& x) { return x->Reaped; }));
        for (auto it = FConnections.begin(); closed > cKeptClosed && it != FConnections.end();)
            if ((*it)->Reaped) {
                it = FConnections.erase(it);
                --closed;
            } else {
                ++it;
            }
        FConnections.push_back(c);
    }
    connection.Writer = std::thread([this, &connection] { Write(connection); });
    // Under the reaper's lock: a reader that ends at once hands itself to the reaper only once it is assigned.
    std::lock_guard<std::mutex> g(FReapLock);
    ++FLive;
    connection.Reader = std::thread([this, c] { Serve(*c); });
}

void TvxMeetingServer::Reap() {
    TThread::NameThreadForDebugging(u"Meeting Reap");
    std::unique_lock<std::mutex> l(FReapLock);
    for (;;) {
        FReapChanged.wait(l, [&] { return !FFinished.empty() || FReaperStop; });
        if (FFinished.empty()) return;
        std::vector<std::shared_ptr<TConnection>> finished;
        finished.swap(FFinished);
        l.unlock();
        for (const auto& c : finished) {
            c->Reader.join();
            {
                std::lock_guard<std::mutex> g(c->QueueLock);
                c->Socket.reset(); // the descriptor goes back
                c->Framer.OnWrite = nullptr;
            }
            TLockGuard g(FLock);
            c->Reaped = true;
        }
        const int count = int(finished.size());
        finished.clear();
        l.lock();
        FLive -= count;
        FReapChanged.notify_all();
    }
}

void TvxMeetingServer::Write(TConnection& lConnection) {
    TThread::NameThreadForDebugging(u"Meeting Send");
    TConnection& c = lConnection;
    std::unique_lock<std::mutex> l(c.QueueLock);
    while (!c.Stop) {
        const auto now = TClock::now();
        if (now >= c.HandshakeDeadline || now >= c.FrameDeadline) {
            c.DropLocked(true); // too slow a handshake, or a frame left half-sent
            continue;
        }
        if (!c.Paused && !c.Dropped) {
            // Answers leave in their order; one not yet due holds back those behind it.
            auto& s = c.Scheduled;
            size_t n = 0;
            while (n < s.size() && s[n].Due <= now)
                ++n;
            if (n > 0) {
                std::vector<TConnection::TScheduled> due(std::make_move_iterator(s.begin()),
                                                         std::make_move_iterator(s.begin() + n));
                s.erase(s.begin(), s.begin() + n);
                c.SendingScheduled = true;
                l.unlock();
                for (auto& d : due)
                    Send(c.Id, d.Command, d.Data);
                l.lock();
                c.SendingScheduled = false;
                continue;
            }
            if (!c.Pending.empty()) {
                TBytes out;
                out.swap(c.Pending);
                c.InFlight = out.size();
                c.Sending = true;
                l.unlock();
                const bool ok = SendAll(*c.Socket, out.data(), out.size());
                l.lock();
                c.Sending = false;
                c.InFlight = 0;
                if (!ok) c.DropLocked(true); // gone, or it stopped reading
                c.QueueChanged.notify_all();
                continue;
            }
        }
        TClock::time_point wake = std::min(c.HandshakeDeadline, c.FrameDeadline);
        if (!c.Paused && !c.Scheduled.empty()) wake = std::min(wake, c.Scheduled.front().Due);
        if (wake == cNever)
            c.QueueChanged.wait(l);
        else
            c.QueueChanged.wait_until(l, wake);
    }
}

bool TvxMeetingServer::SwitchToTLS(TConnection& lConnection) {
    TConnection& c = lConnection;
    TBytes out;
    {
        std::unique_lock<std::mutex> l(c.QueueLock);
        c.Paused = true;
        c.QueueChanged.wait(l, [&] { return !c.Sending || c.Dropped; });
        if (c.Dropped) return false;
        out.swap(c.Pending);
    }
    // The 109 and whatever went before it leave in the clear, ahead of the handshake.
    bool ok = SendAll(*c.Socket, out.data(), out.size()) && OpenTLS(*c.Socket);
    {
        TLockGuard g(FLock);
        c.Info.TLS = ok;
    }
    std::lock_guard<std::mutex> g(c.QueueLock);
    c.Paused = false;
    c.QueueChanged.notify_all();
    return ok;
}

void TvxMeetingServer::Serve(TConnection& lConnection) {
    TThread::NameThreadForDebugging(u"Meeting Conn");
    TConnection& c = lConnection;
    TTCPFrameReader reader;
    reader.OnCommand = [&](uint16_t id, TBytes&& data) {
        {
            TLockGuard g(FLock);
            c.Record(id, data, true);
        }
        if (c.Mode != pmSilent) Handle(c, id, data);
    };
    bool open = true;
    if (c.Mode == pmTLS || c.Mode == pmSlowTLS) {
        open = OpenTLS(*c.Socket);
        {
            TLockGuard g(FLock);
            c.Info.TLS = open;
        }
        std::lock_guard<std::mutex> g(c.QueueLock);
        c.Paused = false;
        c.QueueChanged.notify_all();
    }
    // The reader blocks until bytes come or the socket is closed (by Close, a limit or the server's end).
    while (open && !FStopping) {
        const size_t room = reader.ReceiveRoom();
        int error = 0;
        const size_t before = reader.GetFill();
        const int n = room ? c.Socket->RecvBuffer(reader.ReceiveBuffer(), int(room), &error) : -1;
        if (n <= 0) break;
        reader.Received(size_t(n));
        {
            // A frame has its time from its first byte; a command of many frames, from its last whole frame.
            const size_t after = reader.GetFill();
            const bool consumed = before + size_t(n) != after;
            std::lock_guard<std::mutex> g(c.QueueLock);
            const auto now = TClock::now();
            const auto limit = std::chrono::milliseconds(FFrameLimitMs.load());
            const bool unset = c.FrameDeadline == cNever;
            if (after > 0) {
                if (before == 0 || consumed || unset) c.FrameDeadline = now + limit;
            } else {
                c.FrameDeadline = reader.GetPendingCount() > 0 ? now + limit : cNever;
            }
            // A later or no deadline needs no wake: the writer looks again when the earlier one comes.
            if (unset && c.FrameDeadline != cNever) c.QueueChanged.notify_all();
        }
        // The client sends nothing after its 109 until the TLS handshake: the stream switches here.
        if (c.StartTLS.exchange(false) && !SwitchToTLS(c)) break;
    }
    c.Drop();
    {
        std::lock_guard<std::mutex> g(c.QueueLock);
        c.Stop = true;
        c.QueueChanged.notify_all();
    }
    c.Writer.join();
    bool data;
    {
        TLockGuard g(FLock);
        c.Info.Closed = true;
        data = c.Info.SessionType == 0;
    }
    if (data) FMeetings->ConnectionClosed(c.Id);
    std::shared_ptr<TConnection> self;
    {
        TLockGuard g(FLock);
        self = Find(c.Id);
    }
    std::lock_guard<std::mutex> g(FReapLock);
    FFinished.push_back(self);
    FReapChanged.notify_all();
}

void TvxMeetingServer::Answer(TConnection& lConnection, uint16_t lCommand, uint16_t lReply, const TBytes& lData,
                              uint32_t lExtraDelay) {
    uint32_t delay = lExtraDelay;
    {
        TLockGuard g(FLock);
        if (FDropped.count(lCommand)) return;
        for (const auto& [id, ms] : FDelays)
            if (id == lCommand) delay += ms;
    }
    {
        std::lock_guard<std::mutex> g(lConnection.QueueLock);
        if (lConnection.Dropped) return;
        // An answer due now goes straight into the queue when nothing waits before it: left to the writer,
        // it could be overtaken by what the meeting sends at once meanwhile (the meeting's open answer ahead
        // of the terms that follow the handshake).
        if (delay > 0 || lConnection.Paused || !lConnection.Scheduled.empty() || lConnection.SendingScheduled) {
            lConnection.Scheduled.push_back({TClock::now() + std::chrono::milliseconds(delay), lReply, lData});
            lConnection.QueueChanged.notify_all();
            return;
        }
    }
    Send(lConnection.Id, lReply, lData);
}

void TvxMeetingServer::Handle(TConnection& lConnection, uint16_t lCommand, const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    switch (lCommand) {
    case 100: {
        {
            // A session keeps the type of its first 100: a data session that claims another type later
            // must still leave its meeting when it ends.
            TLockGuard g(FLock);
            if (lConnection.Info.SessionType < 0) lConnection.Info.SessionType = r.GetInteger(111);
        }
        const bool startTLS = lConnection.Mode == pmStartTLS || FAlwaysAskStartTLS;
        Answer(lConnection, 100, 100, Payload([&](auto& w) { w.SetBoolean(115, startTLS); }),
               lConnection.Mode == pmSlowHandshake || lConnection.Mode == pmSlowTLS ? FHandshakeDelayMs.load() : 0);
        break;
    }
    case 103: {
        int uid;
        String storage;
        {
            TLockGuard g(FLock);
            storage = FStorageHost;
            uid = lConnection.Info.SessionUID = FNextSessionUID++;
            lConnection.Info.DN = r.GetUnicodeString(101);
            lConnection.Info.CN = r.GetUnicodeString(100);
            lConnection.Info.UserKinds = r.GetInteger(106);
            lConnection.Info.MeetingDN = r.GetUnicodeString(112);
            lConnection.Info.DeviceDatabaseVersion = r.GetInteger(109);
            lConnection.Info.SysInfo = r.GetByteArray(160);
        }
        Answer(lConnection, 103, 103, Payload([&](auto& w) {
                   const std::string version = "1.0.0.1";
                   w.SetByteArray(104, TBytes(version.begin(), version.end()));
                   w.SetInteger(102, uid);
                   w.SetUnicodeString(150, u"Local meeting server");
                   if (!storage.empty()) w.SetUnicodeString(162, storage);
               }));
        break;
    }
    case 104: {
        int participant = 0;
        TGUID guid;
        bool data;
        {
            std::lock_guard<std::mutex> g(lConnection.QueueLock);
            lConnection.HandshakeDeadline = cNever;
        }
        {
            TLockGuard g(FLock);
            lConnection.Info.Attached = true;
            data = lConnection.Info.SessionType == 0;
            if (data) {
                participant = lConnection.Info.ParticipantUID = FNextParticipantUID++;
                guid = lConnection.Info.ParticipantGUID = TGUID::NewGuid();
            }
        }
        Answer(lConnection, 104, 104, Payload([&](auto& w) {
                   if (!data) return;
                   w.SetInteger(102, participant);
                   w.SetGUID(103, guid);
               }));
        TBytes database;
        {
            TLockGuard g(FLock);
            if (data && FDeviceDatabaseVersion > lConnection.Info.DeviceDatabaseVersion) database = FDeviceDatabase;
        }
        if (!database.empty()) Answer(lConnection, 104, 1900, CompressBytes(database));
        if (data)
            for (const auto& [command, payload] : FServices->AfterHandshake())
                Answer(lConnection, 104, command, payload);
        break;
    }
    case 109:
        // Answered at once, ahead of anything scheduled: the handshake follows straight after it.
        Send(lConnection.Id, 109, {});
        lConnection.StartTLS = true;
        break;
    case 150:
    case 202:
        Answer(lConnection, lCommand, lCommand, lData);
        break;
    case 1100:
        RelayVoice(lConnection, lData);
        break;
    default: {
        TvxMeetingState::TIdentity identity;
        {
            TLockGuard g(FLock);
            const TConnectionInfo& i = lConnection.Info;
            if (i.SessionType == cVideoSession && i.Attached) {
                RelayVideo(lConnection, lCommand, lData);
                break;
            }
            if (i.SessionType != 0 || !i.Attached) break;
            // A dropped command of the meeting goes unheard: the meeting neither changes nor tells anyone.
            if (FDropped.count(lCommand)) break;
            identity = {i.DN,     i.CN, i.ParticipantUID, i.ParticipantGUID, TUserKinds::FromMask(uint8_t(i.UserKinds)),
                        i.SysInfo};
        }
        FMeetings->Handle(lConnection.Id, identity, lCommand, lData);
        break;
    }
    }
}

namespace {
// Session types as the clients' 100 gives them.
constexpr int cAudioSession = 1;
} // namespace

// Voice goes, unchanged, to the audio sessions of the others entered in the sender's meeting. The audio
// session names its meeting in its handshake. The meeting stage's lock is never taken under FLock: its
// handlers send, and sending takes FLock.
void TvxMeetingServer::RelayVoice(TConnection& lConnection, const TBytes& lData) {
    String sender, meeting;
    {
        TLockGuard g(FLock);
        const TConnectionInfo& from = lConnection.Info;
        if (from.SessionType != cAudioSession || !from.Attached) return;
        sender = from.DN;
        meeting = from.MeetingDN;
    }
    if (meeting.empty()) return;
    const std::vector<TvxMeetingState::TParticipant> entered = FMeetings->Entered(meeting);
    const auto in = [&](const String& lDN) {
        return std::any_of(entered.begin(), entered.end(),
                           [&](const TvxMeetingState::TParticipant& p) { return AnsiSameText(p.DN, lDN); });
    };
    if (!in(sender)) return;
    std::vector<int> targets;
    {
        TLockGuard g(FLock);
        for (auto& c : FConnections) {
            const TConnectionInfo& i = c->Info;
            if (i.SessionType == cAudioSession && i.Attached && !i.Closed && i.Id != lConnection.Id &&
                !AnsiSameText(i.DN, sender) && AnsiSameText(i.MeetingDN, meeting) && in(i.DN))
                targets.push_back(i.Id);
        }
    }
    for (int id : targets)
        Send(id, 1100, lData);
}

bool TvxMeetingServer::WaitFor(const std::function<bool()>& lCondition, uint32_t lTimeoutMs) {
    return RunUntil(lCondition, lTimeoutMs);
}

std::vector<TvxMeetingServer::TConnectionInfo> TvxMeetingServer::Connections() {
    TLockGuard g(FLock);
    std::vector<TConnectionInfo> infos;
    for (auto& c : FConnections)
        infos.push_back(c->Info);
    return infos;
}

std::shared_ptr<TvxMeetingServer::TConnection> TvxMeetingServer::Find(int lId) {
    for (auto& c : FConnections)
        if (c->Id == lId) return c;
    return nullptr;
}

TvxMeetingServer::TConnectionInfo TvxMeetingServer::Connection(int lId) {
    TLockGuard g(FLock);
    const auto c = Find(lId);
    return c ? c->Info : TConnectionInfo{};
}

int TvxMeetingServer::ConnectionCount() {
    TLockGuard g(FLock);
    return int(FConnections.size());
}

int TvxMeetingServer::LiveConnectionCount() {
    std::lock_guard<std::mutex> g(FReapLock);
    return FLive;
}

std::vector<TvxMeetingServer::TLoggedCommand> TvxMeetingServer::Log(int lId) {
    TLockGuard g(FLock);
    const auto c = Find(lId);
    return c ? std::vector<TLoggedCommand>(c->Log.begin(), c->Log.end()) : std::vector<TLoggedCommand>{};
}

int TvxMeetingServer::CountLogged(int lId, const std::function<bool(const TLoggedCommand&)>& lMatch) {
    TLockGuard g(FLock);
    const auto c = Find(lId);
    return c ? int(std::count_if(c->Log.begin(), c->Log.end(), lMatch)) : 0;
}

int TvxMeetingServer::Received(int lId, uint16_t lCommand) {
    TLockGuard g(FLock);
    const auto c = Find(lId);
    if (!c) return 0;
    const auto it = c->ReceivedCounts.find(lCommand);
    return it == c->ReceivedCounts.end() ? 0 : it->second;
}

int TvxMeetingServer::Attached(int lSessionType) {
    TLockGuard g(FLock);
    for (auto& c : FConnections)
        if (c->Info.Attached && !c->Info.Closed && c->Info.SessionType == lSessionType) return c->Info.Id;
    return -1;
}

void TvxMeetingServer::SetDeviceDatabase(const TBytes& lXml, int32_t lVersion) {
    TLockGuard g(FLock);
    FDeviceDatabase = lXml;
    FDeviceDatabaseVersion = lVersion;
}

// Never waits for the peer: the command joins the connection's queue, and a peer whose queue is full is
// dropped.
void TvxMeetingServer::Send(int lId, uint16_t lCommand, const TBytes& lData) {
    std::shared_ptr<TConnection> c;
    {
        TLockGuard g(FLock);
        c = Find(lId);
        if (!c || c->Info.Closed) return;
        c->Record(lCommand, lData, false);
    }
    c->Enqueue(FQueueLimit, [&] {
        c->Framer.SendCommand(lCommand, lData, false);
        c->Framer.Flush();
    });
}

void TvxMeetingServer::SendRaw(int lId, const TBytes& lBytes) {
    std::shared_ptr<TConnection> c;
    {
        TLockGuard g(FLock);
        c = Find(lId);
        if (!c || c->Info.Closed) return;
    }
    c->Enqueue(FQueueLimit, [&] { c->Pending.insert(c->Pending.end(), lBytes.begin(), lBytes.end()); });
}

void TvxMeetingServer::Close(int lId) {
    std::shared_ptr<TConnection> c;
    {
        TLockGuard g(FLock);
        c = Find(lId);
    }
    if (c) c->Drop();
}

namespace {

// A picture packet's keys with another picture: none for the sender's own copy (its own tile shows what it
// codes), or a damaged one.
TBytes WithPicture(const TBytes& lData, const TBytes* lPicture) {
    enum : int32_t {
        kMaxFrames = 1305,
        kUID = 1303,
        kFrame = 1304,
        kPicture = 1306,
        kWidth = 1307,
        kHeight = 1308,
        kCodec = 1311,
        kUUID = 1312,
        kTimestamp = 1355
    };
    const TvxExtensibleStringGetter r(lData);
    TvxExtensibleStringSetter w;
    for (const int32_t key : {kUID, kFrame, kWidth, kHeight, kCodec, kMaxFrames})
        if (r.GetTypeExist(key)) w.SetInteger(key, r.GetInteger(key));
    if (r.GetTypeExist(kUUID)) w.SetGUID(kUUID, r.GetGUID(kUUID));
    if (r.GetTypeExist(kTimestamp)) w.SetDateTime(kTimestamp, r.GetDateTime(kTimestamp));
    if (lPicture) w.SetByteArray(kPicture, *lPicture);
    return w.ToByteArray();
}

TBytes CutPicture(const TBytes& lData, size_t lBytes) {
    TBytes picture = TvxExtensibleStringGetter(lData).GetByteArray(1306);
    picture.resize(std::min(lBytes, picture.size()));
    return WithPicture(lData, &picture);
}

} // namespace

void TvxMeetingServer::RelayVideo(TConnection& lConnection, uint16_t lCommand, const TBytes& lData) {
    // Pictures go to the other participants' video sessions of the same meeting, as they came.
    if (lCommand != 1200) return;
    std::vector<int> to;
    {
        TLockGuard g(FLock);
        const TConnectionInfo& from = lConnection.Info;
        for (const auto& c : FConnections)
            if (c->Id != from.Id && c->Info.SessionType == cVideoSession && c->Info.Attached && !c->Info.Closed &&
                AnsiSameText(c->Info.MeetingDN, from.MeetingDN) && !AnsiSameText(c->Info.DN, from.DN))
                to.push_back(c->Id);
    }
    const int64_t cut = to.empty() ? -1 : FCutPictureBytes.exchange(-1);
    const TBytes relayed = cut < 0 ? lData : CutPicture(lData, size_t(cut));
    if (cut >= 0) ++FPicturesCut;
    for (int id : to)
        Send(id, lCommand, relayed);
    Send(lConnection.Id, lCommand, WithPicture(lData, nullptr));
}

TBytes DemoConferenceData() {
    constexpr int32_t cDataAudioSources = 3011;
    constexpr int32_t cDataVideoType = 3020;
    constexpr int32_t cDataVideoSelfControl = 3027;
    constexpr int32_t cDataMeetingSettings = 3053;
    constexpr int32_t cDataLayout = 3070;
    TvxExtensibleStringSetter w;
    w.SetInteger(cDataAudioSources, int32_t(TAudioSources{asVoIP}.Mask()));
    w.SetInteger(cDataVideoType, vtEveryone);
    w.SetBoolean(cDataVideoSelfControl, true);
    w.SetByteArray(cDataMeetingSettings, CompressBytes(UTF8Bytes(u"<settings><elem name=\"FeatureAudio\">1</elem>"
                                                                 u"<elem name=\"FeatureVideo\">1</elem></settings>")));
    w.SetInteger(cDataLayout, loStyle1);
    return w.ToByteArray();
}
