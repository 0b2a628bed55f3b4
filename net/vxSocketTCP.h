// TvxTCPSession: one TCP connection of the conference protocol, with its session, reader, writer and
// dispatcher threads, and the process-wide thread that frees closed sessions.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "net/vxSocketCommon.Response.h"
#include "net/vxSocketCommon.h"
#include "net/vxSocketFraming.h"
#include "net/vxSocketTCPQueues.h"
#include "net/vxTCPBlockSocket.h"
#include "platform/tls/ssl_sbb.h"

enum TSessionType : uint8_t { tcpData, tcpAudio, tcpVideo };
// The proxy kinds a session connects through (the proxy settings use them too).
enum TProxyTypes : uint8_t { ptNone, ptTunnel, ptSOCKS4, ptSOCKS5 };

using TTCPErrorEvent = TDelegate<void(TObject* Sender, int32_t lSocketError)>;
using TTCPDataCorruptEvent = TDelegate<void(TObject* Sender, uint16_t lCommand)>;
using TTCPDispatchEvent = TDelegate<void(TObject* Sender, const TBytes& lData, uint16_t lCommand, bool& lHandled)>;
using TTCPSynchronizedDispatchEvent = TDelegate<void(TObject* Sender, const TBytes& lData, uint16_t lCommand)>;

class TvxTCPSession;
class TTCPHTTPIn;
class TProxySettings;
struct TProxyFromUrl;

// The writer: frames queued commands and writes them; priority commands go between the chunks of others.
// A long command that finds nothing queued or being written goes out from the caller's thread instead.
class TTCPOut : public TTCPCommandQueue {
  public:
    TTCPOut(TvxTCPSession& lSession, TvxTCPBlockSocket& lSocket);
    ~TTCPOut() override;
    TSendRate& GetSendRate() { return FSendRate; }
    // Bandwidth test mode: the writer floods the peer with filler and reports its send rate.
    void SetTest(bool lEnable);
    bool GetTest() const { return FTest; }
    // Sends a long command from the calling thread without waiting, when nothing is queued or being written
    // before it on a connection without TLS: as much as the socket takes at once, the rest is copied (or, with
    // lTake, whose bytes lData is, taken over) for the writer thread, which sends it before anything else. True
    // when the command is the session's now (lData may be reused), false when it is to be queued as usual
    // (lTake untouched).
    bool SendNow(const TBytes& lData, TBytes* lTake, uint16_t lCommand);
    // Sends a short command from the calling thread when nothing is queued or being written before it and the
    // socket has room for it at once (also with TLS): written whole, as the writer thread would write it, which
    // then stays asleep. False when it is to be queued as usual.
    bool SendShortNow(const TBytes& lData, uint16_t lCommand);
    // Whether a command sent by SendNow still has bytes for the writer thread.
    bool SendPending();
    // Held by whoever writes to the socket: the writer thread, a caller in SendNow, a switch of TLS.
    TCriticalSection& SendLock() { return FSendLock; }

  protected:
    void Execute() override;

  private:
    void TestStep();
    bool SendNowLocked(const TBytes& lData, TBytes* lTake, uint16_t lCommand) VX_REQUIRES(FSendLock);
    bool SendShortNowLocked(const TBytes& lData, uint16_t lCommand) VX_REQUIRES(FSendLock);
    void SendRest() VX_REQUIRES(FSendLock);
    TvxTCPSession& FSession;
    TvxTCPBlockSocket& FSocket;
    TSendRate FSendRate;
    TCriticalSection FSendLock;
    TTCPFrameWriter FWriter;             // used under FSendLock
    std::vector<TSendPiece> FSendPieces; // used under FSendLock
    // The rest of a command SendNow began: FRest from FRestFrom on.
    bool FHasRest VX_GUARDED_BY(FSendLock) = false;
    TBytes FRest VX_GUARDED_BY(FSendLock);
    size_t FRestFrom VX_GUARDED_BY(FSendLock) = 0;
    uint16_t FRestCommand VX_GUARDED_BY(FSendLock) = 0;
    std::atomic<bool> FTest{false};            // set by any thread, read by the writer
    std::atomic<int64_t> FLastTestReportMs{0}; // monotonic; written on switching on, then by the writer
    TBytes FTestPacket;                        // writer thread only
};

// The reader: reads the stream, reassembles commands and queues those for the owner.
class TTCPIn : public TTCPCommandQueue {
  public:
    TTCPIn(TvxTCPSession& lSession, TvxTCPBlockSocket& lSocket);
    ~TTCPIn() override;
    bool GetPaused() const { return FPaused; }
    int32_t GetRemoteTestBitsPerSecond() const { return FReader.GetRemoteTestBitsPerSecond(); }

  protected:
    void Execute() override;

  private:
    void CommandReceived(uint16_t lCommand, TBytes&& lData);
    TvxTCPSession& FSession;
    TvxTCPBlockSocket& FSocket;
    TTCPFrameReader FReader; // the reader thread's own
    // Reader thread: on accepted sessions, HTTP or the framed protocol, told on the first data.
    std::unique_ptr<TTCPHTTPIn> FHTTP;
    std::atomic<bool> FPaused{false};
    bool FQueued = false; // reader thread: the current read completed a command for the owner
};

// A dispatcher: calls the owner's handlers for its commands, one after another.
class TTCPDispatch : public TTCPCommandQueue {
  public:
    explicit TTCPDispatch(TvxTCPSession& lSession);
    ~TTCPDispatch() override;

  protected:
    void Execute() override;

  private:
    TvxTCPSession& FSession;
};

// Where the connection stands; written by the session thread, except that Connect starts a request.
enum TSessionState : uint8_t {
    ssIdle,             // no connection and none asked for (also after a failed attempt)
    ssConnectRequested, // Connect was called; the session thread has not begun
    ssConnecting,       // the session thread is in the attempt (delay, proxy, connect)
    ssConnected,        // the queue threads run; a disconnect request ends it
};

// Threads: the owner's thread sets the configuration (properties, handlers) before Connect or
// StartAccepted; Start orders those writes before the session thread reads them. Afterwards the session
// thread owns the connection, the reader and writer own their halves of the socket, and what several
// threads touch is atomic or guarded by the lock named beside it.
class TvxTCPSession : public TThread {
  public:
    explicit TvxTCPSession(TSessionType lSessionType);
    // Frees the session: normally on the clean-up thread, after Close.
    ~TvxTCPSession() override;

    void Connect(const String& lRemoteHost, int lRemotePort);
    void Disconnect();
    // Clears the owner's handlers, waits for those running on other threads, and hands the session to
    // the clean-up thread; do not touch it afterwards. A handler may close its own session.
    void Close();
    void CloseSocket();
    void StartTLS();
    // Bandwidth test: this side's test mode, the peer's (through commands 2 and 3) and the figures.
    void SetTest(bool lEnable);
    bool GetTest();
    void SetRemoteTest(bool lEnable);
    int32_t GetRemoteTestBitsPerSecond();
    int64_t GetBitsPerSecond(int32_t lSeconds);
    int64_t GetBitsPerSecond(int32_t lSeconds, uint16_t lCommand);
    void EnableQos(int lTrafficType);
    void DisableQos();
    void SetEvent() { FWakeEvent.SetEvent(); }
    // Runs an accepted connection: the session takes over the handle and starts (listening sessions use it).
    void StartAccepted(int lSocketHandle);
    // Listens on the local address; every accepted connection becomes a session of its own with this one's
    // handlers and TLS settings, which its owner closes. 0 on success, else the socket error.
    int Listen(const String& lLocalHost, int lLocalPort);
    bool GetListening() const { return FListening; }
    void SetListening(bool v) { FListening = v; }
    const String& GetLocalHost() const { return FLocalHost; }
    int GetLocalPort() const { return FLocalPort; }
    bool GetAccepted() const { return FAccepted; }

    // Sending.
    void OutData(const TBytes& lData);
    void OutData(const TBytes& lData, uint16_t lCommand);
    void OutData(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues);
    // The same, taking over the caller's bytes instead of copying them.
    void OutData(TBytes&& lData);
    void OutData(TBytes&& lData, uint16_t lCommand);
    void OutData(TBytes&& lData, uint16_t lCommand, const TTCPCommandValues& lValues);
    // The same for a short command that is sent on its own now and then (a keep-alive): when the writer has
    // nothing before it, it goes out from the calling thread, and a quiet connection's writer sleeps on.
    void OutDataNow(const TBytes& lData, uint16_t lCommand);
    int OutCount();
    int OutCount(uint16_t lCommand);
    int OutCount(uint16_t lCommand, const String& lValue);
    int OutCount(uint16_t lCommand, const Char* lValue) { return OutCount(lCommand, String(lValue)); }
    int OutCount(uint16_t lCommand, int32_t lValue);
    int OutCount(uint16_t lCommand, bool lValue);
    int OutCount(uint16_t lCommand, const TTCPCommandFunc& lFunc);
    template <TTCPCommandPredicate F> int OutCount(uint16_t lCommand, F&& lFunc) {
        return OutCount(lCommand, TTCPCommandFunc(std::forward<F>(lFunc)));
    }
    int64_t OutSize();
    bool OutExist(uint16_t lCommand);
    void OutClear(uint16_t lCommand);
    void OutClear(uint16_t lCommand, const String& lValue);
    void OutClear(uint16_t lCommand, const Char* lValue) { OutClear(lCommand, String(lValue)); }
    void OutClear(uint16_t lCommand, int32_t lValue);
    void OutClear(uint16_t lCommand, bool lValue);
    void OutClear(uint16_t lCommand, const TTCPCommandFunc& lFunc);
    template <TTCPCommandPredicate F> void OutClear(uint16_t lCommand, F&& lFunc) {
        OutClear(lCommand, TTCPCommandFunc(std::forward<F>(lFunc)));
    }
    void AddPriority(uint16_t lCommand);
    void ClearPriority();

    // Receiving and dispatch.
    int InCount();
    int InCount(uint16_t lCommand);
    int InCount(uint16_t lCommand, const TTCPCommandFunc& lFunc);
    void InClear(uint16_t lCommand, const TTCPCommandFunc& lFunc);
    // Received commands not yet dispatched: TTCPCommandQueue::ClearBeforeNewest.
    int InClearBeforeNewest(uint16_t lCommand, const TTCPCommandFunc& lFunc, const TTCPCommandFunc& lMark);
    bool InExist(uint16_t lCommand);
    void AddDispatcher(uint16_t Key);
    // Commands of this id (0: none) go to OnTCPDispatch on the reader's thread as they come, ahead of those
    // queued before them and also while dispatch is suspended: for short answers whose handling depends on no
    // other command (a keep-alive's echo), which then wake neither the session's thread nor a dispatcher.
    // OnTCPSynchronizedDispatch is not called for them.
    void SetReaderDispatch(uint16_t lCommand) { FReaderDispatch = lCommand; }
    uint16_t GetReaderDispatch() const { return FReaderDispatch; }
    // 4,294,967,295 suspends until ResumeDispatcher.
    void SuspendDispatcher(uint32_t lTimerMSec);
    void ResumeDispatcher();
    bool SuspendedDiapatcher();
    uint32_t GetSleepMilliSec(uint32_t a);

    // Properties.
    TSessionType GetSessionType() const { return FSessionType; }
    void SetSessionType(TSessionType v) { FSessionType = v; }
    bool GetSynchronization() const { return FSynchronization; }
    void SetSynchronization(bool v) { FSynchronization = v; }
    bool GetExtStrings() const { return FExtStrings; }
    int GetPeakBps() const { return FPeakBps; }
    int GetUID() const { return FUID; }
    void SetUID(int v) { FUID = v; }
    bool GetSSL() const { return FSSL; }
    void SetSSL(bool v);
    bool GetStartTLSAvailable() const { return FStartTLSAvailable; }
    void SetStartTLSAvailable(bool v) { FStartTLSAvailable = v; }
    int GetSSLCipher() const { return FSSLCipherRead; }
    void SetSSLCipher(int v) { FSSLCipher = v; }
    TCipherLevel GetCipherLevel() const { return FCipherLevel; }
    void SetCipherLevel(TCipherLevel v) { FCipherLevel = v; }
    const TBytes& GetCertificate() const { return FCertificate; }
    void SetCertificate(const TBytes& v);
    const TBytes& GetPrivateKey() const { return FPrivateKey; }
    void SetPrivateKey(const TBytes& v);
    const TBytes& GetCACertificate() const { return FCACertificate; }
    void SetCACertificate(const TBytes& v);
    TProxyTypes GetProxyType() const { return FProxyType; }
    void SetProxyType(TProxyTypes v);
    bool GetAutoProxy() const { return FAutoProxy; }
    void SetAutoProxy(bool v);
    const String& GetProxyUser() const { return FProxyUser; }
    void SetProxyUser(const String& v) { FProxyUser = v; }
    const String& GetProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const String& v) { FProxyPassword = v; }
    const String& GetProxyAddress() const { return FProxyAddress; }
    void SetProxyAddress(const String& v);
    int GetProxyPort() const { return FProxyPort; }
    void SetProxyPort(int v);
    const String& GetProxyAutoConfigUrl() const { return FProxyAutoConfigUrl; }
    void SetProxyAutoConfigUrl(const String& v) { FProxyAutoConfigUrl = v; }
    // The proxy host ProxyUser and ProxyPassword were given for (the user answered its refusal); empty: the
    // configured ProxyAddress. Any other proxy, one a PAC script or the desktop's settings name, gets none.
    const String& GetProxyCredentialsHost() const { return FProxyCredentialsHost; }
    void SetProxyCredentialsHost(const String& v) { FProxyCredentialsHost = v; }
    // The proxy of the last connect as it was chosen then: configured, discovered or named by the PAC script.
    void GetUsedProxy(TProxyTypes& lType, String& lAddress, int& lPort) const;
    // Why the last connect was refused in a way that trying again will not mend, in words the user can act on
    // ("The proxy 10.0.0.1 refused the login", "The server's certificate was refused: ..."); empty otherwise.
    String GetConnectFailure() const;
    TSessionState GetState() const { return FState; }
    bool GetConnected() const { return FState == ssConnected; }
    int GetConnectDelay() const { return FConnectDelay; }
    void SetConnectDelay(int v) { FConnectDelay = v; }
    bool GetConnectAbort() const { return FConnectAbort; }
    void SetConnectAbort(bool v);
    bool GetConnecting() const { return FState == ssConnecting; }
    bool GetReceiveWithoutTimeout() const { return FReceiveWithoutTimeout; }
    void SetReceiveWithoutTimeout(bool v) { FReceiveWithoutTimeout = v; }
    bool GetDispatch() const { return FDispatch; }
    void SetDispatch(bool v) { FDispatch = v; }
    bool GetDispatching() const { return FDispatching; }
    const String& GetRemoteHost() const { return FRemoteHost; }
    int GetRemotePort() const { return FRemotePort; }
    int GetSocket() const { return FSocket->GetSocket(); }
    String GetLocalIP() const { return FSocket->GetLocalSinIP(); }
    String GetRemoteIP() const { return FSocket->GetRemoteSinIP(); }
    TDateTime GetUTCLastBuffer() const;
    TDateTime GetLastBuffer() const;
    bool GetDisconnectRequest() const { return FDisconnectRequest; }
    bool GetReaderSuspend() const { return FReaderSuspend; }
    void SetLastSend(TDateTime v) { FLastSend = v; }
    void SetLastReceive(TDateTime v) { FLastReceive = v; }
    void SetExtStrings() { FExtStrings = true; }
    void SetPeakBps(int v) { FPeakBps = v; }

    // Events, assigned by the owner before Connect; afterwards only Close changes them (under FHandlerLock),
    // and they are called through CallHandler.
    TNotifyEvent OnTCPConnect;
    TNotifyEvent OnTCPDisconnect;
    TTCPErrorEvent OnTCPError;
    TTCPDataCorruptEvent OnTCPDataCorrupt;
    TTCPDispatchEvent OnTCPDispatch;
    TTCPSynchronizedDispatchEvent OnTCPSynchronizedDispatch;
    TNotifyEvent OnProxyUnauthorized;
    // Requests of HTTP peers on accepted sessions, on the reader thread (through the main thread with
    // Synchronization).
    THTTPRequestExEvent OnHTTPRequestEx;
    THTTPRequestEvent OnHTTPRequest;

    // The proxy settings that AutoProxy sessions discover, one object for the process; read it only while
    // holding ProxySettingsLock.
    static TProxySettings& GetProxySettings();
    static TCriticalSection& ProxySettingsLock();
    // Replaces the settings with a fresh object that discovers again (the desktop's settings changed).
    static void ResetProxySettings();

    // Live sessions, readers and writers of the process.
    static int SessionThreadCount();
    static int InThreadCount();
    static int OutThreadCount();

    // Used by the queue threads.
    void DoDispatch(TTCPCommand& lCommand);
    // Hands the payload of a handled command back to the reader for the next large one.
    void RecycleReceived(TBytes&& lBytes);
    void RaiseDataCorrupt(TObject* lSender, uint16_t lCommand);
    // The reader's thread: a command of the reader's own id.
    void DispatchOnReader(uint16_t lCommand, const TBytes& lData);

  protected:
    void Execute() override;
    void TerminatedSet() override;
    void DoTerminate() override { FTerminateEvent.SetEvent(); }

  private:
    friend class TTCPCleanupSessions;
    friend class TTCPHTTPIn;
    // Calls the owner's handler unless the session is closed; Close waits for calls running elsewhere.
    template <class T, class... A> void CallHandler(const T& lEvent, A&&... lArgs) {
        T h;
        {
            TLockGuard g(FHandlerLock);
            if (FHandlersClosed || !lEvent) return;
            h = lEvent;
            FHandlerCalls.push_back(std::this_thread::get_id());
        }
        const THandlerCall call(*this);
        h(std::forward<A>(lArgs)...);
    }
    template <class T> bool HasHandler(const T& lEvent) {
        TLockGuard g(FHandlerLock);
        return !FHandlersClosed && bool(lEvent);
    }
    struct THandlerCall {
        TvxTCPSession& Session;
        explicit THandlerCall(TvxTCPSession& lSession) : Session(lSession) {}
        ~THandlerCall() { Session.HandlerReturned(); }
    };
    void HandlerReturned();
    // Whether the owner closed or disconnected the session, so that a failure it causes is no error.
    bool ClosedByOwner();
    void WaitForHandlers();
    bool SuspendedLocked() VX_REQUIRES(FSuspendLock);
    void DoSynchronize(const TProc& lProc);
    void DoConnect();
    TProxyFromUrl ChooseProxy();
    bool CredentialsBelongTo(const String& lProxyHost) const;
    // Writes the reason to the program's log, and keeps it for the owner when lDefinite.
    void NoteConnectFailure(int32_t lError, bool lDefinite);
    void DoConnected();
    void DoAccepted();
    void DoConnectEvent();
    // TLS on the connection (vxSocketTLS.cpp): the handshake of either side, and the server's first open.
    bool DoSSL();
    bool OpenServerTLS();
    void SwitchSSL(bool lOn);
    TSSLSBB* TLSPlugin() const;
    void RaiseError(int32_t lError);
    void RouteCommands();
    void CreateQueueThreads(bool lReaderOnly = false);
    void RunListener();
    void DoAccept();
    // The first data of an accepted session was framed: it gets its writer and primary dispatcher.
    void StartFramed() { CreateQueueThreads(); }
    TTCPIn* Reader() const { return FIn.load(std::memory_order_acquire); }
    TTCPOut* Writer() const { return FOut.load(std::memory_order_acquire); }
    TTCPDispatch* Primary() const { return FPrimary.load(std::memory_order_acquire); }
    TTCPDispatch* DispatcherFor(uint16_t lCommand);

    using TClock = std::chrono::steady_clock;

    // Configuration: the owner's thread before Connect, read by the session thread afterwards.
    TSessionType FSessionType;
    bool FServer = false;
    bool FAccepted = false;
    int FUID = 0;
    bool FTLSOpen = false; // the thread running the handshake: the plug-in ran its server side
    bool FStartTLSAvailable = false;
    int FSSLCipher = -1;
    TCipherLevel FCipherLevel = clDefault;
    TBytes FCertificate, FPrivateKey, FCACertificate;
    TProxyTypes FProxyType = ptNone;
    bool FAutoProxy = false;
    String FProxyUser, FProxyPassword, FProxyAddress, FProxyAutoConfigUrl, FProxyCredentialsHost;
    int FProxyPort = 0;
    String FRemoteHost;
    int FRemotePort = 0;

    // Any thread.
    std::atomic<TSessionState> FState{ssIdle};
    std::atomic<bool> FDisconnectRequest{false};
    std::atomic<bool> FSynchronization{false};
    std::atomic<bool> FDispatching{false};
    std::atomic<bool> FDispatch{true};
    std::atomic<uint16_t> FReaderDispatch{0};
    std::atomic<TDateTime> FLastSend;    // written by the writer thread
    std::atomic<TDateTime> FLastReceive; // written by the reader thread
    std::atomic<bool> FExtStrings{false};
    std::atomic<int> FPeakBps{-1};
    std::atomic<bool> FSSL{false};
    std::atomic<int> FSSLCipherRead{-1};
    std::atomic<int> FConnectDelay{0};
    std::atomic<bool> FConnectAbort{false};
    std::atomic<bool> FReaderSuspend{false};
    std::atomic<bool> FReceiveWithoutTimeout{true};
    std::atomic<bool> FQos{false};
    TEvent FTerminateEvent{true, false};
    TEvent FWakeEvent{true, false}; // the session thread waits on it

    // The socket: made with the session, connected and closed by the session thread; the reader and the
    // writer use it while the connection stands, the destructor frees it after they have ended.
    std::unique_ptr<TvxTCPBlockSocket> FSocket;
    // The queue threads: made by the session thread, freed by the destructor; other threads reach them
    // through the atomic pointers.
    std::unique_ptr<TTCPIn> FInOwner;
    std::unique_ptr<TTCPOut> FOutOwner;
    std::unique_ptr<TTCPDispatch> FPrimaryOwner;
    std::atomic<TTCPIn*> FIn{nullptr};
    std::atomic<TTCPOut*> FOut{nullptr};
    std::atomic<TTCPDispatch*> FPrimary{nullptr};

    TCriticalSection FDispatchersLock;
    std::map<uint16_t, std::unique_ptr<TTCPDispatch>> FDispatchers VX_GUARDED_BY(FDispatchersLock);
    // Written by the session thread when it connects, read by the owner.
    mutable TCriticalSection FUsedProxyLock;
    TProxyTypes FUsedProxyType VX_GUARDED_BY(FUsedProxyLock) = ptNone;
    String FUsedProxyAddress VX_GUARDED_BY(FUsedProxyLock);
    int FUsedProxyPort VX_GUARDED_BY(FUsedProxyLock) = 0;
    String FConnectFailure VX_GUARDED_BY(FUsedProxyLock);

    // The end of a suspension of dispatch, on the monotonic clock.
    enum TSuspension : uint8_t { spNone, spUntil, spForever };
    TCriticalSection FSuspendLock;
    TSuspension FSuspension VX_GUARDED_BY(FSuspendLock) = spNone;
    TClock::time_point FSuspendDeadline VX_GUARDED_BY(FSuspendLock);

    // The handler calls running now (their threads), and whether Close has cleared the handlers.
    mutable TCriticalSection FHandlerLock;
    std::vector<std::thread::id> FHandlerCalls VX_GUARDED_BY(FHandlerLock);
    bool FHandlersClosed VX_GUARDED_BY(FHandlerLock) = false;
    TEvent FHandlerReturned{false, false};

    // Listening sessions: set by Listen before the session thread starts; Listening by any thread.
    std::atomic<bool> FListening{false};
    String FLocalHost;
    int FLocalPort = 0;
};

// The process-wide clean-up thread ("TCP Cleanup Sessions Thread"): frees closed sessions once no connect
// attempt runs in them.
class TTCPCleanupSessions {
  public:
    TTCPCleanupSessions();
    // Frees what it can, then every session still listed, and ends the thread.
    ~TTCPCleanupSessions();
    void Add(TvxTCPSession* lSession);
    int Count();
    void Clear();
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    void SetEvent() { FWakeEvent.SetEvent(); }

  private:
    void Execute();
    std::atomic<bool> FEnabled{true};
    std::atomic<bool> FTerminated{false};
    TCriticalSection FLock;
    std::vector<TvxTCPSession*> FSessions VX_GUARDED_BY(FLock); // closed, owned here until freed
    TEvent FWakeEvent{true, false};
    std::thread FThread; // last: it starts once the fields above exist
};

TTCPCleanupSessions& TCPCleanupSessions();
