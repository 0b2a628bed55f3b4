// The TCP session, its queue threads and the clean-up thread.
#include "net/vxSocketTCP.h"

#include <dirent.h>

#include <ctime>

#include "common/vxCommonSysUtils.h"
#include "common/vxCommonTimeZone.h"
#include "common/vxLog.h"
#include "net/vxSocketQos.h"
#include "net/vxSocketTCP.Listen.h"
#include "platform/rtl/DateUtils.h"

namespace {

std::atomic<int> gSessionThreads{0};
std::atomic<int> gInThreads{0};
std::atomic<int> gOutThreads{0};

constexpr uint32_t cSuspendForever = 0xFFFFFFFF;
// Chunks due are gathered into socket writes of this size while more of them follow at once; few enough
// bytes that a priority command still finds the long command it overtakes mostly unwritten.
constexpr size_t cStageLimit = 64 * 1024;
const TDateTime cMaxDateTime = 2958465.99999999; // 9999-12-31 23:59:59.999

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
    : FSession(lSession), FSocket(lSocket), FWriter(&FSendRate, cStageLimit) {
    ++gOutThreads;
    FWriter.OnWrite = [this](const uint8_t* d, size_t n) { return int64_t(FSocket.SendBuffer(d, int(n))); };
    FWriter.OnTakePriority = [this](uint16_t& lCommand, TBytes& lData) {
        TTCPCommandPtr c;
        if (!GetNextCommand(c, true)) return false;
        lCommand = c->GetCommand();
        lData = std::move(c->Data());
        return true;
    };
    FWriter.OnTerminated = [this]() { return Terminated(); };
    FWriter.OnChunkBuilt = [this]() { FSession.SetLastSend(NowUTC()); };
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
        try {
            if (FSession.GetConnected() && !FSession.GetDisconnectRequest()) {
                TTCPCommandPtr command;
                if (GetNextCommand(command, remain, false)) {
                    FWriter.SendCommand(command->GetCommand(), command->GetData(), command->GetPriority());
                    Recycle(std::move(command->Data()));
                }
                command.reset();
                if (remain == 0) FWriter.Flush();
            }
        } catch (const std::exception& E) {
            LogMethodException(this, E, u"Execute");
        }
        if (remain == 0) WaitWake(1000);
    }
}

// ---------------------------------------------------------------- reader

TTCPIn::TTCPIn(TvxTCPSession& lSession, TvxTCPBlockSocket& lSocket) : FSession(lSession), FSocket(lSocket) {
    ++gInThreads;
    FReader.OnCommand = [this](uint16_t id, TBytes&& data) { CommandReceived(id, std::move(data)); };
    FReader.OnDataCorrupt = [this](uint16_t id) { FSession.RaiseDataCorrupt(this, id); };
    FReader.OnSpare = [this](size_t n) { return TakeSpare(n); };
}

TTCPIn::~TTCPIn() {
    Terminate();
    if (Started()) WaitFor();
    --gInThreads;
}

void TTCPIn::CommandReceived(uint16_t lCommand, TBytes&& lData) {
    if (lCommand < 100) return;
    if (lCommand == 109) FSession.SetReceiveWithoutTimeout(false); // start of TLS: poll, so the switch can pause us
    Add(std::make_unique<TTCPCommand>(std::move(lData), lCommand));
    FQueued = true;
}

void TTCPIn::Execute() {
    NameThreadForDebugging(u"TCP In Thread");
    if (FSession.GetAccepted()) FHTTP = std::make_unique<TTCPHTTPIn>(FSession, *this, FSocket);
    while (!Terminated()) {
        try {
            if (!FSession.GetConnected() || FSession.GetDisconnectRequest()) {
                Sleep(5);
                continue;
            }
            if (FSession.GetReaderSuspend()) {
                FPaused = true;
                Sleep(5);
                continue;
            }
            FPaused = false;
            const int room = int(FReader.ReceiveRoom());
            int error = 0, n;
            if (FSession.GetReceiveWithoutTimeout()) {
                n = FSocket.RecvBuffer(FReader.ReceiveBuffer(), room, &error);
            } else {
                n = FSocket.RecvBufferEx(FReader.ReceiveBuffer(), room, 5, &error);
                if (error == WSAETIMEDOUT) {
                    if (n == 0) continue;
                    error = 0;
                }
            }
            if (error != 0 || n <= 0 || Terminated()) {
                FSession.Disconnect();
                continue;
            }
            FSession.SetLastReceive(NowUTC());
            FSession.SetExtStrings();
            if (FHTTP && FHTTP->Received(FReader.ReceiveBuffer(), size_t(n))) continue;
            FQueued = false;
            FReader.Received(size_t(n));
            // One wake of the session thread for all the commands of a read.
            if (FQueued) FSession.SetEvent();
        } catch (const std::exception& E) {
            LogMethodException(this, E, u"Execute");
        }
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
        try {
            if (!FSession.GetDisconnectRequest() && !FSession.SuspendedDiapatcher()) {
                TTCPCommandPtr command;
                if (GetNextCommand(command, remain, false)) {
                    FSession.DoDispatch(*command);
                    FSession.RecycleReceived(std::move(command->Data()));
                }
            }
        } catch (const std::exception& E) {
            LogMethodException(this, E, u"Execute");
        }
        // A timed suspension ends on time here too, not only at the next wake.
        if (remain == 0) WaitWake(FSession.GetSleepMilliSec(1000));
    }
}

// ---------------------------------------------------------------- session

TvxTCPSession::TvxTCPSession(TSessionType lSessionType) : FSessionType(lSessionType) {
    try {
        ++gSessionThreads;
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
    try {
        CloseSocket();
        FDispatch = false;
        Terminate();
        std::vector<TTCPCommandQueue*> threads = {Reader(), Writer(), Primary()};
        {
            std::lock_guard<TCriticalSection> g(FDispatchersLock);
            for (auto& [id, d] : FDispatchers)
                threads.push_back(d.get());
        }
        for (TTCPCommandQueue* t : threads)
            if (t) t->WaitForThreadFinished(5000);
        if (Started()) FTerminateEvent.WaitFor(5000);
        FIn = nullptr;
        FOut = nullptr;
        FPrimary = nullptr;
        FInOwner.reset();
        FOutOwner.reset();
        FPrimaryOwner.reset();
        {
            std::lock_guard<TCriticalSection> g(FDispatchersLock);
            FDispatchers.clear();
        }
        if (Started()) WaitFor();
        FSocket.reset();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Destroy");
    }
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
    try {
        FRemoteHost = lRemoteHost;
        FRemotePort = lRemotePort;
        FServer = false;
        FConnected = false;
        FDisconnectRequest = false;
        FConnectAbort = false;
        FConnecting = false;
        FConnectRequest = true;
        FDispatch = true;
        Start();
        FWakeEvent.SetEvent();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Connect");
    }
}

void TvxTCPSession::StartAccepted(int lSocketHandle) {
    try {
        FAccepted = true;
        FDispatch = true;
        FSocket->SetSocket(lSocketHandle);
        // Nothing touches the session after Start: its owner may close and free it from its first event on.
        FWakeEvent.SetEvent();
        Start();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"StartAccepted");
    }
}

void TvxTCPSession::Disconnect() {
    FDisconnectRequest = true;
    FWakeEvent.SetEvent();
}

void TvxTCPSession::Close() {
    try {
        {
            std::lock_guard<std::mutex> g(FHandlerLock);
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
        TCPCleanupSessions().Add(this);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Close");
    }
}

void TvxTCPSession::CloseSocket() {
    try {
        if (FSocket && FSocket->GetSocket() >= 0) {
            if (FQos.exchange(false)) ::DisableQos(FSocket->GetSocket());
            FSocket->CloseSocket();
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"CloseSocket");
    }
}

void TvxTCPSession::StartTLS() {
    SetSSL(true);
    FReceiveWithoutTimeout = true;
}

void TvxTCPSession::SetSSL(bool v) {
    try {
        if (FSSL == v) return;
        FSSL = v;
        // On an open connection the switch needs the TLS plug-in, which is not built yet.
        if (FConnected && v) throw EInvalidOperation(u"TLS is not available: no TLS plug-in is installed");
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"SetSSL");
    }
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
    if (v) FSocket->AbortConnect();
}

void TvxTCPSession::EnableQos(int lTrafficType) {
    try {
        const int h = FSocket->GetSocket();
        if (h < 0) return;
        ::EnableQos(h, lTrafficType);
        FQos = true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"EnableQos");
    }
}

void TvxTCPSession::DisableQos() {
    try {
        const int h = FSocket->GetSocket();
        if (FQos && h >= 0) {
            FQos = false;
            ::DisableQos(h);
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DisableQos");
    }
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
        std::lock_guard<TCriticalSection> g(FDispatchersLock);
        for (auto& [id, d] : FDispatchers)
            d->Terminate();
    }
    FWakeEvent.SetEvent();
}

void TvxTCPSession::DoSynchronize(const TProc& lProc) {
    try {
        if (FSynchronization)
            TThread::Synchronize(this, lProc);
        else
            lProc();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DoSynchronize");
    }
}

void TvxTCPSession::RaiseError(int32_t lError) {
    // Handlers are read where they run, so that one cleared by Close on the main thread is not called.
    DoSynchronize([this, lError] {
        if (auto h = Handler(OnTCPError)) h(this, lError);
    });
}

void TvxTCPSession::RaiseDataCorrupt(TObject* lSender, uint16_t lCommand) {
    try {
        if (auto h = Handler(OnTCPDataCorrupt)) h(lSender, lCommand);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DoDispatching");
    }
}

void TvxTCPSession::Execute() {
    NameThreadForDebugging(u"TCP Session Thread");
    try {
        if (FServer) {
            RunListener();
            return;
        }
        if (FAccepted) {
            if (FSSL) {
                // The server side of TLS needs the TLS plug-in: without one the connection is dropped.
                CloseSocket();
                TCPCleanupSessions().Add(this);
                return;
            }
            DoAccepted();
        }
        while (!Terminated()) {
            if (FConnectRequest) {
                FConnecting = true;
                DoConnect();
                FConnecting = false;
                TCPCleanupSessions().SetEvent();
            }
            if (!FConnected) {
                WaitWakeEvent(FWakeEvent, 1000);
                continue;
            }
            while (FConnected && !Terminated()) {
                RouteCommands();
                WaitWakeEvent(FWakeEvent, GetSleepMilliSec(1000));
                if (FDisconnectRequest && FConnected) {
                    FConnected = false;
                    FDispatch = false;
                    CloseSocket();
                    DoSynchronize([this] {
                        if (auto h = Handler(OnTCPDisconnect)) h(this);
                    });
                }
            }
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Execute");
    }
}

void TvxTCPSession::DoConnect() {
    try {
        const int delay = FConnectDelay;
        for (int elapsed = 0; elapsed < delay && !Terminated() && !FConnectAbort; elapsed += 50)
            Sleep(50);
        if (!FConnectAbort && !Terminated()) {
            if (FSSL && !SSLImplementationInstalled()) {
                LogMethodException(this, EInvalidOperation(u"TLS is not available: no TLS plug-in is installed"),
                                   u"DoConnect");
                RaiseError(WSAEPROTONOSUPPORT);
            } else {
                FSocket->HTTPTunnelIP.clear();
                FSocket->HTTPTunnelPort.clear();
                FSocket->SocksIP.clear();
                if (FProxyType == ptTunnel) {
                    FSocket->HTTPTunnelIP = FProxyAddress;
                    FSocket->HTTPTunnelPort = IntToStr(FProxyPort);
                    FSocket->HTTPTunnelUser = FProxyUser;
                    FSocket->HTTPTunnelPass = FProxyPassword;
                } else if (FProxyType == ptSOCKS4 || FProxyType == ptSOCKS5) {
                    FSocket->SocksType = FProxyType == ptSOCKS4 ? ST_Socks4 : ST_Socks5;
                    FSocket->SocksIP = FProxyAddress;
                    FSocket->SocksPort = IntToStr(FProxyPort);
                    FSocket->SocksUsername = FProxyUser;
                    FSocket->SocksPassword = FProxyPassword;
                }
                FSocket->Connect(FRemoteHost, IntToStr(FRemotePort));
                if (!Terminated() && !FConnectAbort) {
                    if (const int error = FSocket->GetLastError()) {
                        if (FSocket->LastStatusCode == 407)
                            if (auto h = Handler(OnProxyUnauthorized)) h(this);
                        RaiseError(error);
                    } else {
                        DoConnected();
                    }
                }
            }
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DoConnect");
    }
    FConnectRequest = false;
    FConnectDelay = 0;
}

void TvxTCPSession::CreateQueueThreads(bool lReaderOnly) {
    try {
        if (TTCPIn* r = Reader()) {
            r->Clear();
        } else {
            FInOwner = std::make_unique<TTCPIn>(*this, *FSocket);
            FInOwner->Start();
            FIn.store(FInOwner.get(), std::memory_order_release);
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"CreateInThread");
    }
    if (lReaderOnly) return;
    try {
        if (TTCPOut* w = Writer()) {
            w->Clear();
        } else {
            FOutOwner = std::make_unique<TTCPOut>(*this, *FSocket);
            FOutOwner->Start();
            FOut.store(FOutOwner.get(), std::memory_order_release);
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"CreateOutThread");
    }
    try {
        if (FSynchronization && !Primary()) {
            FPrimaryOwner = std::make_unique<TTCPDispatch>(*this);
            FPrimaryOwner->Start();
            FPrimary.store(FPrimaryOwner.get(), std::memory_order_release);
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"CreatePrimaryDispatchThread");
    }
}

void TvxTCPSession::DoConnected() {
    try {
        // With SSL set the connect has already failed above: the TLS plug-in would shake hands here.
        CreateQueueThreads();
        DoConnectEvent();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DoConnected");
    }
}

void TvxTCPSession::DoAccepted() {
    // The writer follows on the first data, once the peer has shown that it speaks the framed protocol.
    CreateQueueThreads(true);
    DoConnectEvent();
}

void TvxTCPSession::DoConnectEvent() {
    try {
        FConnected = true;
        FWakeEvent.SetEvent();
        DoSynchronize([this] {
            if (auto h = Handler(OnTCPConnect)) h(this);
        });
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DoConnectEvent");
    }
}

// ---------------------------------------------------------------- queues and dispatch

TTCPDispatch* TvxTCPSession::DispatcherFor(uint16_t lCommand) {
    std::lock_guard<TCriticalSection> g(FDispatchersLock);
    const auto it = FDispatchers.find(lCommand);
    return it == FDispatchers.end() ? nullptr : it->second.get();
}

void TvxTCPSession::RouteCommands() {
    try {
        while (!Terminated() && !SuspendedDiapatcher()) {
            TTCPIn* reader = Reader();
            if (!reader) return;
            TTCPCommandPtr command;
            int remain = 0;
            if (!reader->GetNextCommand(command, remain, false)) return;
            bool routed = false;
            {
                std::lock_guard<TCriticalSection> g(FDispatchersLock);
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
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"RouteCommands");
    }
}

void TvxTCPSession::RecycleReceived(TBytes&& lBytes) {
    if (TTCPIn* r = Reader()) r->Recycle(std::move(lBytes));
}

void TvxTCPSession::DoDispatch(TTCPCommand& lCommand) {
    if (!FDispatch) return;
    FDispatching = true;
    try {
        bool handled = false;
        if (auto h = Handler(OnTCPDispatch)) h(this, lCommand.GetData(), lCommand.GetCommand(), handled);
        if (!handled && Handler(OnTCPSynchronizedDispatch)) {
            DoSynchronize([this, &lCommand] {
                if (auto s = Handler(OnTCPSynchronizedDispatch)) s(this, lCommand.GetData(), lCommand.GetCommand());
            });
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DoDispatch");
    }
    FDispatching = false;
}

void TvxTCPSession::OutData(const TBytes& lData) {
    OutData(lData, 0, TTCPCommandValues{});
}

void TvxTCPSession::OutData(const TBytes& lData, uint16_t lCommand) {
    OutData(lData, lCommand, TTCPCommandValues{});
}

void TvxTCPSession::OutData(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues) {
    try {
        if (TTCPOut* w = Writer()) w->Add(lData, lCommand, lValues);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"OutData");
    }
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

bool TvxTCPSession::InExist(uint16_t lCommand) {
    if (TTCPDispatch* d = DispatcherFor(lCommand)) return d->Count() > 0;
    if (TTCPDispatch* p = Primary()) return p->Exist(lCommand);
    TTCPIn* r = Reader();
    return r && r->Exist(lCommand);
}

void TvxTCPSession::AddDispatcher(uint16_t Key) {
    try {
        std::lock_guard<TCriticalSection> g(FDispatchersLock);
        if (FDispatchers.count(Key)) return;
        auto d = std::make_unique<TTCPDispatch>(*this);
        d->Start();
        FDispatchers.emplace(Key, std::move(d));
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"AddDispatcher");
    }
}

void TvxTCPSession::SuspendDispatcher(uint32_t lTimerMSec) {
    std::lock_guard<TCriticalSection> g(FSuspendLock);
    FSuspendExpiry = lTimerMSec == cSuspendForever ? cMaxDateTime : IncMilliSecond(NowUTC(), lTimerMSec);
}

void TvxTCPSession::ResumeDispatcher() {
    TDateTime was;
    {
        std::lock_guard<TCriticalSection> g(FSuspendLock);
        was = FSuspendExpiry;
        FSuspendExpiry = 0;
    }
    if (was == 0) return;
    FWakeEvent.SetEvent();
    {
        std::lock_guard<TCriticalSection> g(FDispatchersLock);
        for (auto& [id, d] : FDispatchers)
            d->SetEvent();
    }
    if (TTCPDispatch* p = Primary()) p->SetEvent();
}

bool TvxTCPSession::SuspendedDiapatcher() {
    std::lock_guard<TCriticalSection> g(FSuspendLock);
    if (FSuspendExpiry == 0) return false;
    if (FSuspendExpiry == cMaxDateTime || FSuspendExpiry > NowUTC()) return true;
    FSuspendExpiry = 0;
    return false;
}

uint32_t TvxTCPSession::GetSleepMilliSec(uint32_t a) {
    std::lock_guard<TCriticalSection> g(FSuspendLock);
    if (FSuspendExpiry == 0 || FSuspendExpiry == cMaxDateTime) return a;
    const int64_t left = MilliSecondsBetween(FSuspendExpiry, NowUTC());
    if (FSuspendExpiry <= NowUTC()) {
        FSuspendExpiry = 0;
        return 0;
    }
    return uint32_t(std::min<int64_t>(left + 1, a));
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
        std::lock_guard<TCriticalSection> g(FLock);
        rest.swap(FSessions);
    }
    for (TvxTCPSession* s : rest)
        std::unique_ptr<TvxTCPSession>{s};
}

void TTCPCleanupSessions::Add(TvxTCPSession* lSession) {
    std::lock_guard<TCriticalSection> g(FLock);
    lSession->Terminate();
    FSessions.push_back(lSession);
    FWakeEvent.SetEvent();
}

int TTCPCleanupSessions::Count() {
    std::lock_guard<TCriticalSection> g(FLock);
    int n = 0;
    for (TvxTCPSession* s : FSessions)
        n += s->GetConnecting() ? 0 : 1;
    return n;
}

void TTCPCleanupSessions::Clear() {
    for (;;) {
        TvxTCPSession* next = nullptr;
        {
            std::lock_guard<TCriticalSection> g(FLock);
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
        try {
            if (FEnabled) Clear();
        } catch (const std::exception& E) {
            LogRoutineException(E, u"TTCPCleanupSessions.Execute");
        }
        const TWaitResult r = FWakeEvent.WaitFor(1000);
        if (r != wrSignaled && r != wrTimeout) Sleep(100);
        FWakeEvent.ResetEvent();
    }
}

TTCPCleanupSessions& TCPCleanupSessions() {
    static TTCPCleanupSessions instance;
    return instance;
}
