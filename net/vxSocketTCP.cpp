// The TCP session, its queue threads and the clean-up thread.
#include "net/vxSocketTCP.h"

#include <dirent.h>
#include <poll.h>

#include <ctime>

#include "common/vxCommonSysUtils.h"
#include "common/vxCommonTimeZone.h"
#include "common/vxLog.h"
#include "net/vxProxyFromUrl.h"
#include "net/vxProxySettings.h"
#include "net/vxSocketQos.h"
#include "net/vxSocketTCP.Listen.h"
#include "platform/rtl/DateUtils.h"

namespace {

std::atomic<int> gSessionThreads{0};
std::atomic<int> gInThreads{0};
std::atomic<int> gOutThreads{0};

constexpr uint32_t cSuspendForever = 0xFFFFFFFF;
// A thread waiting for another to finish serves the calls sent to it in steps of this length.
constexpr uint32_t cServeStepMs = 5;
// Chunks due are gathered into socket writes of this size while more of them follow at once; few enough
// bytes that a priority command still finds the long command it overtakes mostly unwritten.
constexpr size_t cStageLimit = 64 * 1024;
// A command sent with a flush (by the caller itself, or the last one the writer has) goes out in writes of up to
// this size: one of the stage's size is written whole, its last chunk with the others, and a longer one leaves a
// priority command about as much to overtake as the stage does.
constexpr size_t cWholeLimit = cStageLimit + 2 * cMaxChunk;
// Commands from this size on are sent from the caller's thread when the writer is idle: their copy and the
// hand-over to the writer cost more than the writer's gathering of commands into few writes saves.
constexpr size_t cMinSendNow = 16 * 1024;
// Short commands sent on their own from the caller's thread fit one chunk, so that they are one write.
constexpr size_t cMaxShortNow = cMaxChunk / 2;

// The wall-clock time of the session's last-send and last-receive stamps, read again only once the coarse
// monotonic clock (a tick of a few milliseconds) has moved on: chunks and reads come far more often, and the
// stamps answer only how long a connection has been quiet. One per thread.
class TStampClock {
  public:
    // Calls lStore with the time when a new tick has begun since the last call.
    template <class F> void Stamp(F&& lStore) {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        const int64_t tick = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        if (tick == FTick) return;
        FTick = tick;
        lStore(NowUTC());
    }

  private:
    int64_t FTick = -1;
};

int ProcessThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------- writer

TTCPOut::TTCPOut(TvxTCPSession& lSession, TvxTCPBlockSocket& lSocket)
    : FSession(lSession), FSocket(lSocket), FWriter(&FSendRate, cStageLimit, cWholeLimit) {
    ++gOutThreads;
    FWriter.OnWrite = [this](const uint8_t* d, size_t n) { return int64_t(FSocket.SendBuffer(d, int(n))); };
    FWriter.OnWritePieces = [this](const TWritePiece* p, size_t n) {
        FSendPieces.resize(n);
        for (size_t i = 0; i < n; ++i)
            FSendPieces[i] = {p[i].Data, p[i].Size};
        return int64_t(FSocket.SendBuffers(FSendPieces.data(), int(n)));
    };
    FWriter.OnTryWritePieces = [this](const TWritePiece* p, size_t n) {
        FSendPieces.resize(n);
        for (size_t i = 0; i < n; ++i)
            FSendPieces[i] = {p[i].Data, p[i].Size};
        return int64_t(FSocket.SendBuffersNow(FSendPieces.data(), int(n)));
    };
    FWriter.OnTakePriority = [this](uint16_t& lCommand, TBytes& lData) {
        TTCPCommandPtr c;
        if (!GetNextCommand(c, true)) return false;
        lCommand = c->GetCommand();
        lData = std::move(c->Data());
        return true;
    };
    FWriter.OnTerminated = [this]() { return Terminated(); };
    FWriter.OnChunkBuilt = [this]() {
        static thread_local TStampClock clock;
        clock.Stamp([this](TDateTime t) { FSession.SetLastSend(t); });
    };
    FWriter.OnPeakBps = [this](int64_t lBps) { FSession.SetPeakBps(int(lBps)); };
}

TTCPOut::~TTCPOut() {
    Terminate();
    if (Started()) WaitFor();
    --gOutThreads;
}

void TTCPOut::Execute() {
    NameThreadForDebugging(u"TCP Out Thread");
    while (!Terminated()) {
        int remain = 0;
        Guarded(this, u"Execute", [&] {
            if (!FSession.GetConnected() || FSession.GetDisconnectRequest()) return;
            // Taking a command and writing it are one step: a caller sends through only once both are done.
            TLockGuard g(FSendLock);
            SendRest();
            if (FTest) {
                TestStep();
                remain = 1; // the test runs without waiting on the event
                return;
            }
            TTCPCommandPtr command;
            if (GetNextCommand(command, remain, false)) {
                const TBytes& data = command->GetData();
                // The last one waiting goes out whole; others share the writes of the next.
                if (remain == 0)
                    FWriter.SendCommandAndFlush(command->GetCommand(), data.data(), data.size(),
                                                command->GetPriority());
                else
                    FWriter.SendCommand(command->GetCommand(), data, command->GetPriority());
                Recycle(std::move(command->Data()));
            }
            command.reset();
            if (remain == 0) FWriter.Flush();
        });
        // Idle, the writer sleeps until a command, the connection's start or the end wakes it; a second with
        // nothing to send hands the buffers kept for a burst back first.
        if (remain == 0 && !WaitWake(HasSpares() ? 1000 : INFINITE) && Count() == 0) ReleaseSpares();
    }
}

void TTCPOut::SendRest() {
    if (!FHasRest) return;
    FHasRest = false;
    // What the caller's try left built goes out first, waiting: a priority command queued meanwhile is then
    // taken after the rest's first chunk, as it would be inside a command the writer sent from its start.
    FWriter.Flush();
    if (Count() == 0)
        FWriter.SendCommandAndFlush(FRestCommand, FRest.data() + FRestFrom, FRest.size() - FRestFrom, false, true);
    else
        FWriter.SendCommand(FRestCommand, FRest.data() + FRestFrom, FRest.size() - FRestFrom, false, true);
    Recycle(std::move(FRest));
    FRest = TBytes();
}

bool TTCPOut::SendNow(const TBytes& lData, TBytes* lTake, uint16_t lCommand) {
    if (lData.size() < cMinSendNow || !FSendLock.TryEnter()) return false;
    bool sent = false;
    try {
        sent = SendNowLocked(lData, lTake, lCommand);
    } catch (...) {
        FSendLock.Leave();
        throw;
    }
    FSendLock.Leave();
    return sent;
}

bool TTCPOut::SendNowLocked(const TBytes& lData, TBytes* lTake, uint16_t lCommand) {
    if (FTest || !FSession.GetConnected() || FSession.GetDisconnectRequest() || Terminated()) return false;
    // TLS records are written whole, waiting: those connections keep to the writer thread.
    const TCustomSSL* ssl = FSocket.GetSSL();
    if (FSession.GetSSL() || (ssl && ssl->SSLEnabled)) return false;
    if (FHasRest || FWriter.HasBacklog() || FWriter.GetBufferedBytes() > 0 || Count() > 0 || IsPriority(lCommand))
        return false;
    const size_t done = FWriter.TrySendCommand(lCommand, lData.data(), lData.size());
    if (done < lData.size()) {
        if (lTake) {
            FRest = std::move(*lTake);
            FRestFrom = done;
        } else {
            FRest = TakeSpare(lData.size() - done);
            FRest.assign(lData.begin() + std::ptrdiff_t(done), lData.end());
            FRestFrom = 0;
        }
        FRestCommand = lCommand;
        FHasRest = true;
    }
    if (FHasRest || FWriter.HasBacklog()) SetEvent();
    return true;
}

bool TTCPOut::SendShortNow(const TBytes& lData, uint16_t lCommand) {
    if (lData.size() > cMaxShortNow || !FSendLock.TryEnter()) return false;
    bool sent = false;
    try {
        sent = SendShortNowLocked(lData, lCommand);
    } catch (...) {
        FSendLock.Leave();
        throw;
    }
    FSendLock.Leave();
    return sent;
}

bool TTCPOut::SendShortNowLocked(const TBytes& lData, uint16_t lCommand) {
    if (FTest || !FSession.GetConnected() || FSession.GetDisconnectRequest() || Terminated()) return false;
    if (FHasRest || FWriter.HasBacklog() || FWriter.GetBufferedBytes() > 0 || Count() > 0) return false;
    // The write waits until the socket took it all, as the writer's does: only where the socket has room now,
    // so that a slow peer never holds the caller up.
    pollfd room{FSocket.GetSocket(), POLLOUT, 0};
    if (room.fd < 0 || ::poll(&room, 1, 0) != 1 || (room.revents & (POLLOUT | POLLERR | POLLHUP)) != POLLOUT)
        return false;
    FWriter.SendCommandAndFlush(lCommand, lData.data(), lData.size(), IsPriority(lCommand));
    return true;
}

bool TTCPOut::SendPending() {
    TLockGuard g(FSendLock);
    return FHasRest || FWriter.HasBacklog();
}

// ---------------------------------------------------------------- reader

TTCPIn::TTCPIn(TvxTCPSession& lSession, TvxTCPBlockSocket& lSocket) : FSession(lSession), FSocket(lSocket) {
    ++gInThreads;
    FReader.OnCommand = [this](uint16_t id, TBytes&& data) { CommandReceived(id, std::move(data)); };
    FReader.OnDataCorrupt = [this](uint16_t id) { FSession.RaiseDataCorrupt(this, id); };
    FReader.OnSpare = [this](size_t n) { return TakeSpare(n); };
    FReader.OnTest = [this](bool lStart) { FSession.SetTest(lStart); };
}

TTCPIn::~TTCPIn() {
    Terminate();
    if (Started()) WaitFor();
    --gInThreads;
}

void TTCPIn::CommandReceived(uint16_t lCommand, TBytes&& lData) {
    if (lCommand < 100) return;
    if (lCommand == 109) FSession.SetReceiveWithoutTimeout(false); // start of TLS: poll, so the switch can pause us
    if (lCommand == FSession.GetReaderDispatch()) {
        FSession.DispatchOnReader(lCommand, lData);
        Recycle(std::move(lData));
        return;
    }
    Add(std::make_unique<TTCPCommand>(std::move(lData), lCommand));
    FQueued = true;
}

void TTCPIn::Execute() {
    NameThreadForDebugging(u"TCP In Thread");
    if (FSession.GetAccepted()) FHTTP = std::make_unique<TTCPHTTPIn>(FSession, *this, FSocket);
    while (!Terminated()) {
        Guarded(this, u"Execute", [&] {
            // Woken by the connection's start and by Terminate.
            if (!FSession.GetConnected() || FSession.GetDisconnectRequest()) {
                WaitWake(INFINITE);
                return;
            }
            if (FSession.GetReaderSuspend()) {
                // The TLS switch wakes us when it ends; the limit only bounds a wake that went astray.
                FPaused = true;
                WaitWake(1000);
                return;
            }
            FPaused = false;
            const int room = int(FReader.ReceiveRoom());
            int error = 0, n;
            if (FSession.GetReceiveWithoutTimeout()) {
                n = FSocket.RecvBuffer(FReader.ReceiveBuffer(), room, &error);
            } else {
                n = FSocket.RecvBufferEx(FReader.ReceiveBuffer(), room, 5, &error);
                if (error == WSAETIMEDOUT) {
                    if (n == 0) return;
                    error = 0;
                }
            }
            if (error != 0 || n <= 0 || Terminated()) {
                FSession.Disconnect();
                return;
            }
            static thread_local TStampClock clock;
            clock.Stamp([this](TDateTime t) { FSession.SetLastReceive(t); });
            FSession.SetExtStrings();
            if (FHTTP && FHTTP->Received(FReader.ReceiveBuffer(), size_t(n))) return;
            FQueued = false;
            FReader.Received(size_t(n));
            // One wake of the session thread for all the commands of a read.
            if (FQueued) FSession.SetEvent();
        });
    }
}

// ---------------------------------------------------------------- dispatcher

TTCPDispatch::TTCPDispatch(TvxTCPSession& lSession) : FSession(lSession) {}

TTCPDispatch::~TTCPDispatch() {
    Terminate();
    if (Started()) WaitFor();
}

void TTCPDispatch::Execute() {
    NameThreadForDebugging(u"TCP Dispatch Thread");
    while (!Terminated()) {
        int remain = 0;
        Guarded(this, u"Execute", [&] {
            if (!FSession.GetDisconnectRequest() && !FSession.SuspendedDiapatcher()) {
                TTCPCommandPtr command;
                if (GetNextCommand(command, remain, false)) {
                    FSession.DoDispatch(*command);
                    FSession.RecycleReceived(std::move(command->Data()));
                }
            }
        });
        // Woken by a command, a resume, the connection's start and the end; a timed suspension ends on time
        // here too, not only at the next wake.
        if (remain == 0) WaitWake(FSession.GetSleepMilliSec(INFINITE));
    }
}

// ---------------------------------------------------------------- session

TvxTCPSession::TvxTCPSession(TSessionType lSessionType) : FSessionType(lSessionType) {
    try {
        ++gSessionThreads;
        InstallSSLSBB();
        FSocket = std::make_unique<TvxTCPBlockSocket>();
        FLastSend = NowUTC();
        FLastReceive = FLastSend.load();
        TCPCleanupSessions(); // the clean-up thread runs before the first session can be closed
    } catch (const std::exception& E) {
        LogMethodException(
            this, E,
            Format(u"Create ( ProcessThreads %d TCPOutThreads %d TCPInThreads %d TCPSessionThreads %d )",
                   {ProcessThreadCount(), gOutThreads.load(), gInThreads.load(), gSessionThreads.load()}));
    }
}

TvxTCPSession::~TvxTCPSession() {
    // "Destroy": the class library's name of a destructor, as the log has always read.
    Guarded(this, u"Destroy", [&] {
        CloseSocket();
        FDispatch = false;
        Terminate();
        // No thread outlives what it uses, however long it takes to end: a handler that closed its own session
        // may still be running on the session thread or a dispatcher, and send through the writer or hand
        // buffers back to the reader. The closed socket and the end request stop every loop. The session thread
        // goes first (it routes commands to the dispatchers and makes the queue threads), then the dispatchers,
        // then the reader, which may switch the writer's test mode, and the writer last.
        if (Started()) WaitFor();
        std::vector<TTCPDispatch*> dispatchers = {Primary()};
        {
            TLockGuard g(FDispatchersLock);
            for (auto& [id, d] : FDispatchers)
                dispatchers.push_back(d.get());
        }
        for (TTCPDispatch* d : dispatchers)
            if (d) d->WaitFor();
        FPrimary = nullptr;
        FPrimaryOwner.reset();
        {
            TLockGuard g(FDispatchersLock);
            FDispatchers.clear();
        }
        FIn = nullptr;
        FInOwner.reset();
        FOut = nullptr;
        FOutOwner.reset();
        FSocket.reset();
    });
    --gSessionThreads;
}

int TvxTCPSession::SessionThreadCount() {
    return gSessionThreads;
}
int TvxTCPSession::InThreadCount() {
    return gInThreads;
}
int TvxTCPSession::OutThreadCount() {
    return gOutThreads;
}

void TvxTCPSession::Connect(const String& lRemoteHost, int lRemotePort) {
    Guarded(this, u"Connect", [&] {
        FRemoteHost = lRemoteHost;
        FRemotePort = lRemotePort;
        FServer = false;
        FDisconnectRequest = false;
        FConnectAbort = false;
        FState = ssConnectRequested;
        FDispatch = true;
        Start();
        FWakeEvent.SetEvent();
    });
}

void TvxTCPSession::StartAccepted(int lSocketHandle) {
    Guarded(this, u"StartAccepted", [&] {
        FAccepted = true;
        FDispatch = true;
        FSocket->SetSocket(lSocketHandle);
        // Nothing touches the session after Start: its owner may close and free it from its first event on.
        FWakeEvent.SetEvent();
        Start();
    });
}

void TvxTCPSession::Disconnect() {
    FDisconnectRequest = true;
    FWakeEvent.SetEvent();
}

void TvxTCPSession::Close() {
    Guarded(this, u"Close", [&] {
        {
            TLockGuard g(FHandlerLock);
            FHandlersClosed = true;
            OnTCPConnect = nullptr;
            OnTCPDisconnect = nullptr;
            OnTCPError = nullptr;
            OnTCPDataCorrupt = nullptr;
            OnTCPDispatch = nullptr;
            OnTCPSynchronizedDispatch = nullptr;
            OnProxyUnauthorized = nullptr;
            OnHTTPRequestEx = nullptr;
            OnHTTPRequest = nullptr;
        }
        // The owner may free itself once Close returns: no handler of it may still be running.
        WaitForHandlers();
        TCPCleanupSessions().Add(this);
    });
}

void TvxTCPSession::HandlerReturned() {
    {
        TLockGuard g(FHandlerLock);
        const auto it = std::find(FHandlerCalls.begin(), FHandlerCalls.end(), std::this_thread::get_id());
        if (it != FHandlerCalls.end()) FHandlerCalls.erase(it);
    }
    FHandlerReturned.SetEvent();
}

void TvxTCPSession::WaitForHandlers() {
    const std::thread::id self = std::this_thread::get_id();
    auto own = TThreadQueue::Current();
    for (;;) {
        {
            // A call on this thread is the handler that closes its own session: it is not waited for.
            TLockGuard g(FHandlerLock);
            if (std::all_of(FHandlerCalls.begin(), FHandlerCalls.end(), [&](std::thread::id t) { return t == self; }))
                return;
        }
        // A running handler may be synchronising with this thread: serve it meanwhile.
        FHandlerReturned.WaitFor(cServeStepMs);
        own->ProcessSentMessages();
    }
}

void TvxTCPSession::CloseSocket() {
    Guarded(this, u"CloseSocket", [&] {
        if (FSocket && FSocket->GetSocket() >= 0) {
            if (FQos.exchange(false)) ::DisableQos(FSocket->GetSocket());
            FSocket->CloseSocket();
        }
    });
}

void TvxTCPSession::StartTLS() {
    SetSSL(true);
    FReceiveWithoutTimeout = true;
}

void TvxTCPSession::SetCertificate(const TBytes& v) {
    FCertificate = v;
    if (TCustomSSL* ssl = FSocket->GetSSL()) ssl->Certificate = v;
}

void TvxTCPSession::SetPrivateKey(const TBytes& v) {
    FPrivateKey = v;
    if (TCustomSSL* ssl = FSocket->GetSSL()) ssl->PrivateKey = v;
}

void TvxTCPSession::SetCACertificate(const TBytes& v) {
    FCACertificate = v;
    if (TCustomSSL* ssl = FSocket->GetSSL()) ssl->CertCA = v;
}

void TvxTCPSession::SetAutoProxy(bool v) {
    FAutoProxy = v;
    FProxyType = ptNone;
    FProxyPort = 0;
    FProxyAddress.clear();
    FProxyAutoConfigUrl.clear();
}

void TvxTCPSession::SetProxyType(TProxyTypes v) {
    if (!FAutoProxy) FProxyType = v;
}

void TvxTCPSession::SetProxyAddress(const String& v) {
    if (!FAutoProxy) FProxyAddress = v;
}

void TvxTCPSession::SetProxyPort(int v) {
    if (!FAutoProxy) FProxyPort = v;
}

void TvxTCPSession::SetConnectAbort(bool v) {
    FConnectAbort = v;
    if (!v) return;
    FSocket->AbortConnect();
    FWakeEvent.SetEvent(); // ends a connect delay
}

void TvxTCPSession::EnableQos(int lTrafficType) {
    Guarded(this, u"EnableQos", [&] {
        const int h = FSocket->GetSocket();
        if (h < 0) return;
        ::EnableQos(h, lTrafficType);
        FQos = true;
    });
}

void TvxTCPSession::DisableQos() {
    Guarded(this, u"DisableQos", [&] {
        const int h = FSocket->GetSocket();
        if (FQos && h >= 0) {
            FQos = false;
            ::DisableQos(h);
        }
    });
}

TDateTime TvxTCPSession::GetUTCLastBuffer() const {
    return std::max(FLastSend.load(), FLastReceive.load());
}

TDateTime TvxTCPSession::GetLastBuffer() const {
    return UTCToLocalTime(GetUTCLastBuffer());
}

void TvxTCPSession::TerminatedSet() {
    for (TTCPCommandQueue* q : {static_cast<TTCPCommandQueue*>(Reader()), static_cast<TTCPCommandQueue*>(Writer()),
                                static_cast<TTCPCommandQueue*>(Primary())})
        if (q) q->Terminate();
    {
        TLockGuard g(FDispatchersLock);
        for (auto& [id, d] : FDispatchers)
            d->Terminate();
    }
    FWakeEvent.SetEvent();
}

void TvxTCPSession::DoSynchronize(const TProc& lProc) {
    Guarded(this, u"DoSynchronize", [&] {
        if (FSynchronization)
            TThread::Synchronize(this, lProc);
        else
            lProc();
    });
}

void TvxTCPSession::RaiseError(int32_t lError) {
    // Handlers are read where they run, so that one cleared by Close on the main thread is not called.
    DoSynchronize([this, lError] { CallHandler(OnTCPError, this, lError); });
}

void TvxTCPSession::RaiseDataCorrupt(TObject* lSender, uint16_t lCommand) {
    Guarded(this, u"DoDispatching", [&] { CallHandler(OnTCPDataCorrupt, lSender, lCommand); });
}

void TvxTCPSession::Execute() {
    NameThreadForDebugging(u"TCP Session Thread");
    Guarded(this, u"Execute", [&] {
        if (FServer) {
            RunListener();
            return;
        }
        if (FAccepted) {
            if (FSSL && !OpenServerTLS()) {
                CloseSocket();
                TCPCleanupSessions().Add(this);
                return;
            }
            DoAccepted();
        }
        while (!Terminated()) {
            TSessionState requested = ssConnectRequested;
            if (FState.compare_exchange_strong(requested, ssConnecting)) {
                DoConnect();
                TSessionState connecting = ssConnecting;
                FState.compare_exchange_strong(connecting, ssIdle); // the attempt failed or was given up
                TCPCleanupSessions().SetEvent();
            }
            // Connect, a disconnect request and the end wake the session thread; it never looks by itself.
            if (!GetConnected()) {
                WaitWakeEvent(FWakeEvent, INFINITE);
                continue;
            }
            while (GetConnected() && !Terminated()) {
                RouteCommands();
                // A second without commands hands the reader's buffers kept for a burst back.
                TTCPIn* reader = Reader();
                const bool spares = reader && reader->HasSpares();
                if (!WaitWakeEvent(FWakeEvent, GetSleepMilliSec(spares ? 1000 : INFINITE)) && spares)
                    reader->ReleaseSpares();
                if (FDisconnectRequest && GetConnected()) {
                    FState = ssIdle;
                    FDispatch = false;
                    CloseSocket();
                    DoSynchronize([this] { CallHandler(OnTCPDisconnect, this); });
                }
            }
        }
    });
}

void TvxTCPSession::DoConnect() {
    Guarded(this, u"DoConnect", [&] {
        // Terminate and SetConnectAbort wake the session thread out of the delay.
        const auto deadline = TClock::now() + std::chrono::milliseconds(FConnectDelay.load());
        for (auto now = TClock::now(); now < deadline && !Terminated() && !FConnectAbort; now = TClock::now()) {
            FWakeEvent.WaitFor(uint32_t(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
            FWakeEvent.ResetEvent();
        }
        if (!FConnectAbort && !Terminated()) {
            if (FSSL && !SSLImplementationInstalled()) {
                LogMethodException(this, EInvalidOperation(u"TLS is not available: no TLS plug-in is installed"),
                                   u"DoConnect");
                RaiseError(WSAEPROTONOSUPPORT);
            } else {
                const TProxyFromUrl proxy = ChooseProxy();
                {
                    TLockGuard g(FUsedProxyLock);
                    FConnectFailure.clear();
                    FUsedProxyType = proxy.FProxyType;
                    FUsedProxyAddress = proxy.FProxyAddress;
                    FUsedProxyPort = proxy.FProxyPort;
                }
                FSocket->HTTPTunnelIP.clear();
                FSocket->HTTPTunnelPort.clear();
                FSocket->SocksIP.clear();
                const bool credentials = CredentialsBelongTo(proxy.FProxyAddress);
                const String user = credentials ? FProxyUser : String();
                const String password = credentials ? FProxyPassword : String();
                if (proxy.FProxyType == ptTunnel) {
                    FSocket->HTTPTunnelIP = proxy.FProxyAddress;
                    FSocket->HTTPTunnelPort = IntToStr(proxy.FProxyPort);
                    FSocket->HTTPTunnelUser = user;
                    FSocket->HTTPTunnelPass = password;
                } else if (proxy.FProxyType == ptSOCKS4 || proxy.FProxyType == ptSOCKS5) {
                    FSocket->SocksType = proxy.FProxyType == ptSOCKS4 ? ST_Socks4 : ST_Socks5;
                    FSocket->SocksIP = proxy.FProxyAddress;
                    FSocket->SocksPort = IntToStr(proxy.FProxyPort);
                    FSocket->SocksUsername = user;
                    FSocket->SocksPassword = password;
                }
                FSocket->Connect(FRemoteHost, IntToStr(FRemotePort));
                if (!Terminated() && !FConnectAbort) {
                    if (const int error = FSocket->GetLastError()) {
                        // A refused proxy login or SOCKS request stays refused; an unreachable host may come back.
                        NoteConnectFailure(
                            error, FSocket->LastStatusCode == 407 ||
                                       (error == WSAECONNREFUSED && StartsStr(u"SOCKS", FSocket->GetLastErrorDesc())));
                        if (FSocket->LastStatusCode == 407) CallHandler(OnProxyUnauthorized, this);
                        RaiseError(error);
                    } else {
                        DoConnected();
                    }
                }
            }
        }
    });
    FConnectDelay = 0;
}

// A proxy that a PAC script or the desktop's settings name may be anyone's (a script found by detection can
// come from any host on the network): the user's credentials go only to the proxy they were given for.
bool TvxTCPSession::CredentialsBelongTo(const String& lProxyHost) const {
    const String owner = !FProxyCredentialsHost.empty() ? FProxyCredentialsHost : FAutoProxy ? String() : FProxyAddress;
    return !owner.empty() && SameText(owner, lProxyHost);
}

// The session's configured proxy, the discovered one with AutoProxy, and over both the PAC script's
// answer. The choice stays local: the configuration belongs to the owner's thread.
TProxyFromUrl TvxTCPSession::ChooseProxy() {
    TProxyFromUrl proxy{FProxyType, FProxyAddress, FProxyPort};
    String pacUrl = FProxyAutoConfigUrl;
    if (FAutoProxy) {
        TLockGuard g(ProxySettingsLock());
        TProxySettings& settings = GetProxySettings();
        if (pacUrl.empty()) pacUrl = settings.GetAutoConfigUrl();
        // The desktop's list of hosts that go without its proxy holds for its proxy alone.
        if (settings.GetProxyDetected() && !TProxySettings::IsBypassed(settings.GetProxyBypass(), FRemoteHost)) {
            if (!settings.GetHTTPAddress().empty())
                proxy = {ptTunnel, settings.GetHTTPAddress(), settings.GetHTTPPort()};
            else if (!settings.GetSSLAddress().empty()) // a tunnel is what an HTTPS proxy is for
                proxy = {ptTunnel, settings.GetSSLAddress(), settings.GetSSLPort()};
            else if (!settings.GetSocks4Address().empty())
                proxy = {ptSOCKS4, settings.GetSocks4Address(), settings.GetSocks4Port()};
            else if (!settings.GetSocks5Address().empty())
                proxy = {ptSOCKS5, settings.GetSocks5Address(), settings.GetSocks5Port()};
        }
    }
    if (!pacUrl.empty()) {
        const String url = FRemotePort == 80    ? u"http://" + FRemoteHost
                           : FRemotePort == 443 ? u"https://" + FRemoteHost
                                                : u"http://" + FRemoteHost + u":" + IntToStr(FRemotePort);
        TProxyFromUrl answer;
        if (GetProxyFromUrl(pacUrl, url, answer)) proxy = answer;
    }
    return proxy;
}

void TvxTCPSession::GetUsedProxy(TProxyTypes& lType, String& lAddress, int& lPort) const {
    TLockGuard g(FUsedProxyLock);
    lType = FUsedProxyType;
    lAddress = FUsedProxyAddress;
    lPort = FUsedProxyPort;
}

void TvxTCPSession::NoteConnectFailure(int32_t lError, bool lDefinite) {
    TProxyTypes type;
    String proxy;
    int port;
    GetUsedProxy(type, proxy, port);
    String reason;
    if (FSocket->LastStatusCode == 407)
        reason = u"The proxy " + proxy + u" refused the login";
    else if (const String desc = FSocket->GetLastErrorDesc(); !desc.empty())
        reason = desc;
    else
        reason = GetSocketErrorText(lError);
    if (lDefinite) {
        TLockGuard g(FUsedProxyLock);
        FConnectFailure = reason;
    }
    WriteLogLine(u"Connecting to " + FRemoteHost + u":" + IntToStr(FRemotePort) +
                 (type == ptNone ? String() : u" through the proxy " + proxy + u":" + IntToStr(port)) + u" failed: " +
                 reason);
}

String TvxTCPSession::GetConnectFailure() const {
    TLockGuard g(FUsedProxyLock);
    return FConnectFailure;
}

TCriticalSection& TvxTCPSession::ProxySettingsLock() {
    static TCriticalSection lock;
    return lock;
}

namespace {
std::unique_ptr<TProxySettings>& ProxySettingsObject() {
    static std::unique_ptr<TProxySettings> settings = std::make_unique<TProxySettings>();
    return settings;
}
} // namespace

TProxySettings& TvxTCPSession::GetProxySettings() {
    return *ProxySettingsObject();
}

void TvxTCPSession::ResetProxySettings() {
    TLockGuard g(ProxySettingsLock());
    ProxySettingsObject() = std::make_unique<TProxySettings>();
}

void TvxTCPSession::CreateQueueThreads(bool lReaderOnly) {
    Guarded(this, u"CreateInThread", [&] {
        if (TTCPIn* r = Reader()) {
            r->Clear();
        } else {
            FInOwner = std::make_unique<TTCPIn>(*this, *FSocket);
            FInOwner->Start();
            FIn.store(FInOwner.get(), std::memory_order_release);
        }
    });
    if (lReaderOnly) return;
    Guarded(this, u"CreateOutThread", [&] {
        if (TTCPOut* w = Writer()) {
            w->Clear();
        } else {
            FOutOwner = std::make_unique<TTCPOut>(*this, *FSocket);
            FOutOwner->Start();
            FOut.store(FOutOwner.get(), std::memory_order_release);
        }
    });
    Guarded(this, u"CreatePrimaryDispatchThread", [&] {
        if (FSynchronization && !Primary()) {
            FPrimaryOwner = std::make_unique<TTCPDispatch>(*this);
            FPrimaryOwner->Start();
            FPrimary.store(FPrimaryOwner.get(), std::memory_order_release);
        }
    });
}

void TvxTCPSession::DoConnected() {
    Guarded(this, u"DoConnected", [&] {
        // A failed handshake is a failed connect: the owner hears why, never that it connected.
        if (FSSL && !DoSSL()) {
            const int error = FSocket->GetLastError();
            // The plug-in aborts on a refused certificate or protocol; a time-out may pass.
            NoteConnectFailure(error ? error : WSAECONNABORTED, !error || error == WSAECONNABORTED);
            CloseSocket();
            RaiseError(error ? error : WSAECONNABORTED);
            return;
        }
        CreateQueueThreads();
        DoConnectEvent();
    });
}

void TvxTCPSession::DoAccepted() {
    if (FSSL && !DoSSL()) {
        CloseSocket();
        return;
    }
    // The writer follows on the first data, once the peer has shown that it speaks the framed protocol.
    CreateQueueThreads(true);
    DoConnectEvent();
}

void TvxTCPSession::DoConnectEvent() {
    Guarded(this, u"DoConnectEvent", [&] {
        FState = ssConnected;
        FWakeEvent.SetEvent();
        // The queue threads sleep while there is no connection: commands queued meanwhile go now.
        for (TTCPCommandQueue* q : {static_cast<TTCPCommandQueue*>(Reader()), static_cast<TTCPCommandQueue*>(Writer()),
                                    static_cast<TTCPCommandQueue*>(Primary())})
            if (q) q->SetEvent();
        {
            TLockGuard g(FDispatchersLock);
            for (auto& [id, d] : FDispatchers)
                d->SetEvent();
        }
        DoSynchronize([this] { CallHandler(OnTCPConnect, this); });
    });
}

// ---------------------------------------------------------------- queues and dispatch

TTCPDispatch* TvxTCPSession::DispatcherFor(uint16_t lCommand) {
    TLockGuard g(FDispatchersLock);
    const auto it = FDispatchers.find(lCommand);
    return it == FDispatchers.end() ? nullptr : it->second.get();
}

void TvxTCPSession::RouteCommands() {
    Guarded(this, u"RouteCommands", [&] {
        while (!Terminated() && !SuspendedDiapatcher()) {
            TTCPIn* reader = Reader();
            if (!reader) return;
            TTCPCommandPtr command;
            int remain = 0;
            if (!reader->GetNextCommand(command, remain, false)) return;
            bool routed = false;
            {
                TLockGuard g(FDispatchersLock);
                const auto it = FDispatchers.find(command->GetCommand());
                if (it != FDispatchers.end()) {
                    it->second->Add(std::move(command));
                    routed = true;
                }
            }
            if (!routed) {
                if (TTCPDispatch* primary = Primary()) {
                    primary->Add(std::move(command));
                } else {
                    DoDispatch(*command);
                    reader->Recycle(std::move(command->Data()));
                }
            }
            if (remain == 0) return;
        }
    });
}

void TvxTCPSession::RecycleReceived(TBytes&& lBytes) {
    TTCPIn* r = Reader();
    if (!r) return;
    const bool had = r->HasSpares();
    r->Recycle(std::move(lBytes));
    // The session thread hands them back after an idle second, which it counts only while there are some.
    if (!had && r->HasSpares()) FWakeEvent.SetEvent();
}

void TvxTCPSession::DoDispatch(TTCPCommand& lCommand) {
    if (!FDispatch) return;
    FDispatching = true;
    Guarded(this, u"DoDispatch", [&] {
        bool handled = false;
        CallHandler(OnTCPDispatch, this, lCommand.GetData(), lCommand.GetCommand(), handled);
        if (!handled && HasHandler(OnTCPSynchronizedDispatch)) {
            DoSynchronize([this, &lCommand] {
                CallHandler(OnTCPSynchronizedDispatch, this, lCommand.GetData(), lCommand.GetCommand());
            });
        }
    });
    FDispatching = false;
}

void TvxTCPSession::DispatchOnReader(uint16_t lCommand, const TBytes& lData) {
    if (!FDispatch) return;
    Guarded(this, u"DispatchOnReader", [&] {
        bool handled = false;
        CallHandler(OnTCPDispatch, this, lData, lCommand, handled);
    });
}

void TvxTCPSession::OutData(const TBytes& lData) {
    OutData(lData, 0, TTCPCommandValues{});
}

void TvxTCPSession::OutData(const TBytes& lData, uint16_t lCommand) {
    OutData(lData, lCommand, TTCPCommandValues{});
}

void TvxTCPSession::OutData(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues) {
    Guarded(this, u"OutData", [&] {
        TTCPOut* w = Writer();
        if (!w) return;
        if (!w->SendNow(lData, nullptr, lCommand)) w->Add(lData, lCommand, lValues);
    });
}

void TvxTCPSession::OutData(TBytes&& lData) {
    OutData(std::move(lData), 0, TTCPCommandValues{});
}

void TvxTCPSession::OutData(TBytes&& lData, uint16_t lCommand) {
    OutData(std::move(lData), lCommand, TTCPCommandValues{});
}

void TvxTCPSession::OutData(TBytes&& lData, uint16_t lCommand, const TTCPCommandValues& lValues) {
    Guarded(this, u"OutData", [&] {
        TTCPOut* w = Writer();
        if (w && !w->SendNow(lData, &lData, lCommand)) w->Add(std::move(lData), lCommand, lValues);
    });
}

void TvxTCPSession::OutDataNow(const TBytes& lData, uint16_t lCommand) {
    Guarded(this, u"OutDataNow", [&] {
        TTCPOut* w = Writer();
        if (w && !w->SendShortNow(lData, lCommand)) w->Add(lData, lCommand, TTCPCommandValues{});
    });
}

int TvxTCPSession::OutCount() {
    TTCPOut* w = Writer();
    return w ? w->Count() : 0;
}
int TvxTCPSession::OutCount(uint16_t lCommand) {
    TTCPOut* w = Writer();
    return w ? w->Count(lCommand) : 0;
}
int TvxTCPSession::OutCount(uint16_t lCommand, const String& lValue) {
    TTCPOut* w = Writer();
    return w ? w->Count(lCommand, lValue) : 0;
}
int TvxTCPSession::OutCount(uint16_t lCommand, int32_t lValue) {
    TTCPOut* w = Writer();
    return w ? w->Count(lCommand, lValue) : 0;
}
int TvxTCPSession::OutCount(uint16_t lCommand, bool lValue) {
    TTCPOut* w = Writer();
    return w ? w->Count(lCommand, lValue) : 0;
}
int TvxTCPSession::OutCount(uint16_t lCommand, const TTCPCommandFunc& lFunc) {
    TTCPOut* w = Writer();
    return w ? w->Count(lCommand, lFunc) : 0;
}
int64_t TvxTCPSession::OutSize() {
    TTCPOut* w = Writer();
    return w ? w->Size() : 0;
}
bool TvxTCPSession::OutExist(uint16_t lCommand) {
    TTCPOut* w = Writer();
    return w && w->Exist(lCommand);
}
void TvxTCPSession::OutClear(uint16_t lCommand) {
    if (TTCPOut* w = Writer()) w->Clear(lCommand);
}
void TvxTCPSession::OutClear(uint16_t lCommand, const String& lValue) {
    if (TTCPOut* w = Writer()) w->Clear(lCommand, lValue);
}
void TvxTCPSession::OutClear(uint16_t lCommand, int32_t lValue) {
    if (TTCPOut* w = Writer()) w->Clear(lCommand, lValue);
}
void TvxTCPSession::OutClear(uint16_t lCommand, bool lValue) {
    if (TTCPOut* w = Writer()) w->Clear(lCommand, lValue);
}
void TvxTCPSession::OutClear(uint16_t lCommand, const TTCPCommandFunc& lFunc) {
    if (TTCPOut* w = Writer()) w->Clear(lCommand, lFunc);
}
void TvxTCPSession::AddPriority(uint16_t lCommand) {
    if (TTCPOut* w = Writer()) w->AddPriority(lCommand);
}
void TvxTCPSession::ClearPriority() {
    if (TTCPOut* w = Writer()) w->ClearPriority();
}

int TvxTCPSession::InCount() {
    if (TTCPDispatch* p = Primary()) return p->Count();
    TTCPIn* r = Reader();
    return r ? r->Count() : 0;
}

int TvxTCPSession::InCount(uint16_t lCommand) {
    if (TTCPDispatch* d = DispatcherFor(lCommand)) return d->Count();
    if (TTCPDispatch* p = Primary()) return p->Count(lCommand);
    TTCPIn* r = Reader();
    return r ? r->Count(lCommand) : 0;
}

int TvxTCPSession::InCount(uint16_t lCommand, const TTCPCommandFunc& lFunc) {
    if (TTCPDispatch* d = DispatcherFor(lCommand)) return d->Count(lCommand, lFunc);
    if (TTCPDispatch* p = Primary()) return p->Count(lCommand, lFunc);
    TTCPIn* r = Reader();
    return r ? r->Count(lCommand, lFunc) : 0;
}

void TvxTCPSession::InClear(uint16_t lCommand, const TTCPCommandFunc& lFunc) {
    if (TTCPDispatch* d = DispatcherFor(lCommand))
        d->Clear(lCommand, lFunc);
    else if (TTCPDispatch* p = Primary())
        p->Clear(lCommand, lFunc);
    else if (TTCPIn* r = Reader())
        r->Clear(lCommand, lFunc);
}

int TvxTCPSession::InClearBeforeNewest(uint16_t lCommand, const TTCPCommandFunc& lFunc, const TTCPCommandFunc& lMark) {
    if (TTCPDispatch* d = DispatcherFor(lCommand)) return d->ClearBeforeNewest(lCommand, lFunc, lMark);
    if (TTCPDispatch* p = Primary()) return p->ClearBeforeNewest(lCommand, lFunc, lMark);
    TTCPIn* r = Reader();
    return r ? r->ClearBeforeNewest(lCommand, lFunc, lMark) : 0;
}

bool TvxTCPSession::InExist(uint16_t lCommand) {
    if (TTCPDispatch* d = DispatcherFor(lCommand)) return d->Count() > 0;
    if (TTCPDispatch* p = Primary()) return p->Exist(lCommand);
    TTCPIn* r = Reader();
    return r && r->Exist(lCommand);
}

void TvxTCPSession::AddDispatcher(uint16_t Key) {
    Guarded(this, u"AddDispatcher", [&] {
        TLockGuard g(FDispatchersLock);
        if (FDispatchers.count(Key)) return;
        auto d = std::make_unique<TTCPDispatch>(*this);
        d->Start();
        FDispatchers.emplace(Key, std::move(d));
    });
}

void TvxTCPSession::SuspendDispatcher(uint32_t lTimerMSec) {
    TLockGuard g(FSuspendLock);
    FSuspension = lTimerMSec == cSuspendForever ? spForever : spUntil;
    FSuspendDeadline = TClock::now() + std::chrono::milliseconds(lTimerMSec);
}

void TvxTCPSession::ResumeDispatcher() {
    {
        TLockGuard g(FSuspendLock);
        if (FSuspension == spNone) return;
        FSuspension = spNone;
    }
    FWakeEvent.SetEvent();
    {
        TLockGuard g(FDispatchersLock);
        for (auto& [id, d] : FDispatchers)
            d->SetEvent();
    }
    if (TTCPDispatch* p = Primary()) p->SetEvent();
}

bool TvxTCPSession::SuspendedLocked() {
    if (FSuspension == spUntil && TClock::now() >= FSuspendDeadline) FSuspension = spNone;
    return FSuspension != spNone;
}

bool TvxTCPSession::SuspendedDiapatcher() {
    TLockGuard g(FSuspendLock);
    return SuspendedLocked();
}

uint32_t TvxTCPSession::GetSleepMilliSec(uint32_t a) {
    TLockGuard g(FSuspendLock);
    if (!SuspendedLocked() || FSuspension == spForever) return a;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(FSuspendDeadline - TClock::now()).count();
    return uint32_t(std::clamp<int64_t>(left, 0, a));
}

// ---------------------------------------------------------------- clean-up thread

TTCPCleanupSessions::TTCPCleanupSessions() : FThread([this] { Execute(); }) {}

TTCPCleanupSessions::~TTCPCleanupSessions() {
    FTerminated = true;
    FWakeEvent.SetEvent();
    if (FThread.joinable()) FThread.join();
    Clear();
    std::vector<TvxTCPSession*> rest;
    {
        TLockGuard g(FLock);
        rest.swap(FSessions);
    }
    for (TvxTCPSession* s : rest)
        std::unique_ptr<TvxTCPSession>{s};
}

void TTCPCleanupSessions::Add(TvxTCPSession* lSession) {
    TLockGuard g(FLock);
    lSession->Terminate();
    FSessions.push_back(lSession);
    FWakeEvent.SetEvent();
}

int TTCPCleanupSessions::Count() {
    TLockGuard g(FLock);
    int n = 0;
    for (TvxTCPSession* s : FSessions)
        n += s->GetConnecting() ? 0 : 1;
    return n;
}

void TTCPCleanupSessions::Clear() {
    for (;;) {
        TvxTCPSession* next = nullptr;
        {
            TLockGuard g(FLock);
            for (auto it = FSessions.begin(); it != FSessions.end(); ++it)
                if (!(*it)->GetConnecting()) {
                    next = *it;
                    FSessions.erase(it);
                    break;
                }
        }
        if (!next) return;
        std::unique_ptr<TvxTCPSession> owner(next); // freed outside the lock
    }
}

void TTCPCleanupSessions::SetEnabled(bool v) {
    FEnabled = v;
    FWakeEvent.SetEvent();
}

void TTCPCleanupSessions::Execute() {
    TThread::NameThreadForDebugging(u"TCP Cleanup Sessions Thread");
    while (!FTerminated) {
        GuardedRoutine(u"TTCPCleanupSessions.Execute", [&] {
            if (FEnabled) Clear();
        });
        // Adding a session and the end of a connect attempt wake the thread; it looks again by itself only
        // while sessions still wait for their attempts.
        bool waiting;
        {
            TLockGuard g(FLock);
            waiting = !FSessions.empty();
        }
        const TWaitResult r = FWakeEvent.WaitFor(waiting ? 1000 : INFINITE);
        if (r != wrSignaled && r != wrTimeout) Sleep(100);
        FWakeEvent.ResetEvent();
    }
}

TTCPCleanupSessions& TCPCleanupSessions() {
    static TTCPCleanupSessions instance;
    return instance;
}
