// The local meeting server: one thread per listening port and per connection, the project's own framing
// and payload encoding on the wire.
#include "testing/meeting_server/vxMeetingServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/vxCommonZLib.h"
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

using TClock = std::chrono::steady_clock;
constexpr int cPollMs = 10; // a connection thread looks at its scheduled answers and its close request this often
constexpr int cAcceptPollMs = 50;

TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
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
    TTCPBlockSocket Socket;
    std::thread Thread;
    std::atomic<bool> CloseRequested{false};
    std::atomic<bool> StartTLS{false}; // the connection's thread: TLS starts after the current read
    TCriticalSection WriteLock;        // the connection's thread and injecting threads write
    TTCPFrameWriter Writer VX_GUARDED_BY(WriteLock);
    // Guarded by the server's lock.
    TConnectionInfo Info;
    std::vector<TLoggedCommand> Log;
    std::vector<TScheduled> Scheduled;
};

TvxMeetingServer::TvxMeetingServer()
    : FMeetings(std::make_unique<TvxMeetingState>(
          [this](int lId, uint16_t lCommand, const TBytes& lData) { Send(lId, lCommand, lData); })) {
    InstallSSLSBB(); // before the first socket: each takes its TLS plug-in when it is made
    AddMeetingRelays(*FMeetings);
    AddMeetingHands(*FMeetings);
    AddMeetingShares(*FMeetings);
    AddMeetingControl(*FMeetings);
    AddMeetingFiles(*FMeetings);
    AddMeetingDocuments(*FMeetings);
    FServices = std::make_unique<TvxMeetingServices>(*FMeetings);
}

TvxMeetingServer::~TvxMeetingServer() {
    FStopping = true;
    std::vector<std::thread*> threads;
    {
        TLockGuard g(FLock);
        for (auto& l : FListeners)
            threads.push_back(&l->Thread);
        for (auto& c : FConnections)
            threads.push_back(&c->Thread);
    }
    for (std::thread* t : threads)
        if (t->joinable()) t->join();
    // Connections accepted while the listeners ended.
    TLockGuard g(FLock);
    for (auto& c : FConnections)
        if (c->Thread.joinable()) c->Thread.join();
}

int TvxMeetingServer::AddPort(TPortMode lMode, int lPort, const String& lHost) {
    auto l = std::make_unique<TListener>();
    l->Mode = lMode;
    l->Socket.Bind(lHost, IntToStr(lPort));
    if (l->Socket.GetLastError() != 0) return 0;
    l->Port = l->Socket.GetLocalSinPort();
    const int port = l->Port;
    if (lMode == pmRefused) return port; // bound, never listening: connections are refused
    l->Socket.Listen();
    if (l->Socket.GetLastError() != 0) return 0;
    TListener& listener = *l;
    l->Thread = std::thread([this, &listener] {
        TThread::NameThreadForDebugging(u"Meeting Listen");
        while (!FStopping)
            if (listener.Socket.CanRead(cAcceptPollMs)) {
                const int h = listener.Socket.Accept();
                if (h >= 0) Accepted(listener, h);
            }
    });
    TLockGuard g(FLock);
    FListeners.push_back(std::move(l));
    return port;
}

bool TvxMeetingServer::SetCertificate(const TBytes& lCertificate, const TBytes& lPrivateKey, const TBytes& lCA) {
    {
        TLockGuard g(FLock);
        FCertificate = lCertificate;
        FPrivateKey = lPrivateKey;
        FCA = lCA;
    }
    // One handshake with itself puts the CA into the process's store before any session needs it, and shows
    // that certificate and key work.
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    bool served = false;
    std::thread server([&] {
        if (!listener.CanRead(10000)) return;
        TConnection c;
        c.Socket.SetSocket(listener.Accept());
        served = OpenTLS(c);
    });
    TTCPBlockSocket client;
    client.Connect(u"127.0.0.1", IntToStr(listener.GetLocalSinPort()));
    bool ok = false;
    if (TCustomSSL* ssl = client.GetSSL(); ssl && client.GetLastError() == 0) {
        ssl->CertCA = lCA;
        ssl->SNIHost = u"127.0.0.1";
        ok = client.SSLDoConnect();
    }
    client.CloseSocket();
    server.join();
    return ok && served;
}

bool TvxMeetingServer::OpenTLS(TConnection& lConnection) {
    auto* ssl = dynamic_cast<TSSLSBB*>(lConnection.Socket.GetSSL());
    if (!ssl) return false;
    {
        TLockGuard g(FLock);
        ssl->Certificate = FCertificate;
        ssl->PrivateKey = FPrivateKey;
        ssl->CertCA = FCA;
    }
    const bool ok = ssl->Open(true);
    TLockGuard g(FLock);
    lConnection.Info.TLS = ok;
    return ok;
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
    auto c = std::make_unique<TConnection>();
    c->Mode = lListener.Mode;
    c->Socket.SetSocket(lHandle);
    TConnection& connection = *c;
    {
        TLockGuard g(FLock);
        c->Info.Id = FNextId++;
        c->Info.Port = lListener.Port;
        FConnections.push_back(std::move(c));
    }
    {
        TLockGuard g(connection.WriteLock);
        connection.Writer.OnWrite = [&connection](const uint8_t* d, size_t n) {
            return int64_t(connection.Socket.SendBuffer(d, int(n)));
        };
    }
    connection.Thread = std::thread([this, &connection] { Serve(connection); });
}

void TvxMeetingServer::Serve(TConnection& lConnection) {
    TThread::NameThreadForDebugging(u"Meeting Conn");
    TTCPFrameReader reader;
    reader.OnCommand = [&](uint16_t id, TBytes&& data) {
        {
            TLockGuard g(FLock);
            lConnection.Log.push_back({id, data, true});
        }
        if (lConnection.Mode != pmSilent) Handle(lConnection, id, data);
    };
    if ((lConnection.Mode == pmTLS || lConnection.Mode == pmSlowTLS) && !OpenTLS(lConnection))
        lConnection.CloseRequested = true;
    while (!FStopping && !lConnection.CloseRequested) {
        std::vector<TConnection::TScheduled> due;
        {
            TLockGuard g(FLock);
            const auto now = TClock::now();
            auto& s = lConnection.Scheduled;
            // Answers leave in their order; one not yet due holds back those behind it.
            size_t n = 0;
            while (n < s.size() && s[n].Due <= now)
                ++n;
            due.assign(std::make_move_iterator(s.begin()), std::make_move_iterator(s.begin() + n));
            s.erase(s.begin(), s.begin() + n);
        }
        for (auto& d : due)
            Send(lConnection.Info.Id, d.Command, d.Data);
        // Bytes the TLS layer has already decoded (they may come with the handshake's end) wait in it, not
        // in the socket.
        TCustomSSL* ssl = lConnection.Socket.GetSSL();
        const bool decoded = ssl && ssl->SSLEnabled && ssl->WaitingData() > 0;
        if (!decoded && !lConnection.Socket.CanRead(cPollMs)) continue;
        const size_t room = reader.ReceiveRoom();
        int error = 0;
        const int n = room ? lConnection.Socket.RecvBuffer(reader.ReceiveBuffer(), int(room), &error) : -1;
        if (n <= 0) break;
        reader.Received(size_t(n));
        // The client sends nothing after its 109 until the TLS handshake: the stream switches here.
        if (lConnection.StartTLS.exchange(false) && !OpenTLS(lConnection)) break;
    }
    lConnection.Socket.CloseSocket();
    bool data;
    {
        TLockGuard g(FLock);
        lConnection.Info.Closed = true;
        data = lConnection.Info.SessionType == 0;
    }
    if (data) FMeetings->ConnectionClosed(lConnection.Info.Id);
}

void TvxMeetingServer::Answer(TConnection& lConnection, uint16_t lCommand, uint16_t lReply, const TBytes& lData,
                              uint32_t lExtraDelay) {
    TLockGuard g(FLock);
    if (FDropped.count(lCommand)) return;
    uint32_t delay = lExtraDelay;
    for (const auto& [id, ms] : FDelays)
        if (id == lCommand) delay += ms;
    lConnection.Scheduled.push_back({TClock::now() + std::chrono::milliseconds(delay), lReply, lData});
}

void TvxMeetingServer::Handle(TConnection& lConnection, uint16_t lCommand, const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    switch (lCommand) {
    case 100: {
        {
            TLockGuard g(FLock);
            lConnection.Info.SessionType = r.GetInteger(111);
        }
        const bool startTLS = lConnection.Mode == pmStartTLS || FAlwaysAskStartTLS;
        Answer(lConnection, 100, 100, Payload([&](auto& w) { w.SetBoolean(115, startTLS); }),
               lConnection.Mode == pmSlowHandshake || lConnection.Mode == pmSlowTLS ? FHandshakeDelayMs.load() : 0);
        break;
    }
    case 103: {
        int uid;
        {
            TLockGuard g(FLock);
            uid = lConnection.Info.SessionUID = FNextSessionUID++;
            lConnection.Info.DN = r.GetUnicodeString(101);
            lConnection.Info.CN = r.GetUnicodeString(100);
            lConnection.Info.UserKinds = r.GetInteger(106);
            lConnection.Info.MeetingDN = r.GetUnicodeString(112);
            lConnection.Info.DeviceDatabaseVersion = r.GetInteger(109);
        }
        Answer(lConnection, 103, 103, Payload([&](auto& w) {
                   const std::string version = "1.0.0.1";
                   w.SetByteArray(104, TBytes(version.begin(), version.end()));
                   w.SetInteger(102, uid);
                   w.SetUnicodeString(150, u"Local meeting server");
               }));
        break;
    }
    case 104: {
        int participant = 0;
        TGUID guid;
        bool data;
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
        Send(lConnection.Info.Id, 109, {});
        lConnection.StartTLS = true;
        break;
    case 150:
    case 202:
        Answer(lConnection, lCommand, lCommand, lData);
        break;
    default: {
        TvxMeetingState::TIdentity identity;
        {
            TLockGuard g(FLock);
            const TConnectionInfo& i = lConnection.Info;
            if (i.SessionType != 0 || !i.Attached) break;
            identity = {i.DN, i.CN, i.ParticipantUID, i.ParticipantGUID, TUserKinds::FromMask(uint8_t(i.UserKinds))};
        }
        FMeetings->Handle(lConnection.Info.Id, identity, lCommand, lData);
        break;
    }
    }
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

TvxMeetingServer::TConnection* TvxMeetingServer::Find(int lId) {
    for (auto& c : FConnections)
        if (c->Info.Id == lId) return c.get();
    return nullptr;
}

TvxMeetingServer::TConnectionInfo TvxMeetingServer::Connection(int lId) {
    TLockGuard g(FLock);
    TConnection* c = Find(lId);
    return c ? c->Info : TConnectionInfo{};
}

int TvxMeetingServer::ConnectionCount() {
    TLockGuard g(FLock);
    return int(FConnections.size());
}

std::vector<TvxMeetingServer::TLoggedCommand> TvxMeetingServer::Log(int lId) {
    TLockGuard g(FLock);
    TConnection* c = Find(lId);
    return c ? c->Log : std::vector<TLoggedCommand>{};
}

int TvxMeetingServer::Received(int lId, uint16_t lCommand) {
    TLockGuard g(FLock);
    TConnection* c = Find(lId);
    if (!c) return 0;
    return int(std::count_if(c->Log.begin(), c->Log.end(),
                             [&](const TLoggedCommand& l) { return l.Incoming && l.Command == lCommand; }));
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

void TvxMeetingServer::Send(int lId, uint16_t lCommand, const TBytes& lData) {
    TConnection* c;
    {
        TLockGuard g(FLock);
        c = Find(lId);
        if (!c || c->Info.Closed) return;
        c->Log.push_back({lCommand, lData, false});
    }
    TLockGuard g(c->WriteLock);
    c->Writer.SendCommand(lCommand, lData, false);
    c->Writer.Flush();
}

void TvxMeetingServer::SendRaw(int lId, const TBytes& lBytes) {
    TConnection* c;
    {
        TLockGuard g(FLock);
        c = Find(lId);
        if (!c || c->Info.Closed) return;
    }
    TLockGuard g(c->WriteLock);
    c->Socket.SendBuffer(lBytes.data(), int(lBytes.size()));
}

void TvxMeetingServer::Close(int lId) {
    TLockGuard g(FLock);
    if (TConnection* c = Find(lId)) c->CloseRequested = true;
}
