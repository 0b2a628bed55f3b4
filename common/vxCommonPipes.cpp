// Pipe server and client components on the platform layer's local pipes.
#include "common/vxCommonPipes.h"

#include <atomic>
#include <chrono>

#include "platform/rtl/Threads.h"
#include "platform/win/Broadcasts.h"
#include "platform/win/NamedPipes.h"

using namespace vxPipeResources;

namespace {
constexpr int32_t cMaxPipeNameLength = 256;
// Listening pauses when a hand-over finds more pipe threads than this (the listener counts) and resumes
// when a client leaves while at most cResumeThreads are running, the leaving one included.
constexpr int32_t cPauseThreads = 101;
constexpr int32_t cResumeThreads = 100;
constexpr uint32_t cShutdownWaitMs = 1000;
// A wait that must also serve the calls sent to its thread looks at them in steps of this length.
constexpr uint32_t cServeStepMs = 5;
// A listener whose socket cannot be made waits this long before it tries again.
constexpr int cListenRetryMs = 1000;
// A worker reads at most this much in one pass so that its writes are not starved.
constexpr size_t cReadPerPass = 256 * 1024;

std::atomic<uintptr_t> gNextPipe{1};

void ValidatePipeName(const String& v) {
    if (v.empty() || v.find(u'\\') != String::npos || int32_t(v.size()) > cMaxPipeNameLength)
        throw EPipeException(SInvalidPipeName);
}

void DeliverMessage(TObject* sender, const TOnPipeMessage& handler, const TMessage& m) {
    if (!handler || !m.Data || m.LParam <= 0) return;
    auto bytes = std::static_pointer_cast<TBytes>(m.Data);
    TBytesStream stream(*bytes);
    stream.SetPosition(0);
    handler(sender, m.WParam, stream);
}
} // namespace

uint32_t PipeServerAliveMessage() {
    static const uint32_t id = RegisterWindowMessage(cPipeServerAliveMessageName);
    return id;
}

// Cleared by a component's destructor on its own thread; the pipe threads, which may outlive their owner,
// call it only through synchronised calls on that thread, so they find it gone rather than freed. They also
// read it from their own threads to learn whether the owner is still there, hence atomic.
struct TPipeOwnerLink {
    std::atomic<TvxPipeServer*> Server{nullptr};
    std::atomic<TvxPipeClient*> Client{nullptr};
};

// ---------------------------------------------------------------- write queue and counter

TWriteQueue::TWriteQueue() : FDataEvent(std::make_shared<TPollEvent>()) {}

TWriteQueue::~TWriteQueue() {
    FDataEvent->ResetEvent();
}

void TWriteQueue::Enqueue(std::unique_ptr<TPipeWrite> lPipeWrite) {
    FWrites.push_back(std::move(lPipeWrite));
    FDataEvent->SetEvent();
    // Serve the worker's synchronised dequeue at once if it is already waiting for it.
    TThreadQueue::Current()->ProcessSentMessages();
}

std::unique_ptr<TPipeWrite> TWriteQueue::Dequeue() {
    if (FWrites.empty()) return nullptr;
    auto w = std::move(FWrites.front());
    FWrites.pop_front();
    if (FWrites.empty()) FDataEvent->ResetEvent();
    return w;
}

void TThreadCounter::Increment() {
    TLockGuard g(FLock);
    ++FCount;
}

void TThreadCounter::Decrement() {
    std::shared_ptr<TThreadQueue> waiter;
    {
        TLockGuard g(FLock);
        if (FCount > 0) --FCount;
        waiter = FWaiter;
    }
    FChanged.SetEvent();
    if (waiter) waiter->Wake();
}

int32_t TThreadCounter::GetCount() {
    TLockGuard g(FLock);
    return FCount;
}

void TThreadCounter::SetWaiter(std::shared_ptr<TThreadQueue> lQueue) {
    TLockGuard g(FLock);
    FWaiter = std::move(lQueue);
}

void TThreadCounter::WaitForChange(uint32_t lTimeoutMs) {
    FChanged.WaitFor(lTimeoutMs);
}

// ---------------------------------------------------------------- connection threads

// The loop shared by a server's client threads and a client's worker: reads whole messages and posts them
// to the owner's window, takes writes from the owner's queue one at a time and writes them.
class TPipeWorkerThread : public TThreadEx {
  public:
    TPipeWorkerThread(HWND lNotify, int lSocket, uintptr_t lPipe, std::shared_ptr<TPollEvent> lKill,
                      std::shared_ptr<TPollEvent> lData, std::shared_ptr<TPipeOwnerLink> lLink)
        : FLink(std::move(lLink)), FNotify(lNotify), FSocket(lSocket), FPipe(lPipe), FKill(std::move(lKill)),
          FData(std::move(lData)) {
        SetFreeOnTerminate(true);
    }
    ~TPipeWorkerThread() override { ClosePipe(FSocket); }
    uintptr_t GetPipe() const { return FPipe; }

  protected:
    virtual String ThreadName() const = 0;
    virtual bool IsServerThread() const = 0;
    // On the owner's thread; null when there is nothing to write or the owner is gone.
    virtual std::unique_ptr<TPipeWrite> DequeueOnOwner() = 0;
    virtual bool OwnerAlive() const = 0;

    void Execute() override {
        TThread::NameThreadForDebugging(ThreadName());
        if (IsServerThread()) PostMessage(FNotify, WM_PIPE_CONNECT, FPipe, 0);
        int error = 0;
        bool failed = false;
        while (!Terminated() && !failed) {
            failed = !ReadAvailable(error) || !StartWrite(error) || !WriteSome(error);
            if (failed || Terminated()) break;
            // While a write is under way the next one is not taken, so the data event does not count then.
            const TPipeWaitResult r =
                WaitPipe(*FKill, FSocket, !FOut.empty(), FOut.empty() ? FData.get() : nullptr, -1, error);
            if (r == pwError) {
                failed = true;
                break;
            }
            if (r == pwKilled) Terminate(); // the ordinary stop: nothing to report
        }
        const int ordinaryEnd = IsServerThread() ? ERROR_BROKEN_PIPE : ERROR_PIPE_NOT_CONNECTED;
        if (failed && error != ordinaryEnd) PostMessage(FNotify, WM_PIPE_WORKER_ERROR, FPipe, error);
        ShutdownPipe(FSocket);
        ClosePipe(FSocket);
    }

    std::shared_ptr<TPipeOwnerLink> FLink;

  private:
    bool ReadAvailable(int& error) {
        size_t total = 0;
        while (total < cReadPerPass) {
            size_t room;
            uint8_t* space = FReader.Space(room);
            const ptrdiff_t n = PipeReceive(FSocket, space, room, error);
            if (n == 0) return true;
            if (n < 0) return false;
            total += size_t(n);
            if (!FReader.Commit(size_t(n))) {
                error = ERROR_INVALID_DATA;
                return false;
            }
            if (FReader.HasMessage()) {
                auto bytes = std::make_shared<TBytes>(FReader.TakeMessage());
                // An empty message crosses the pipe but is nobody's news.
                if (!bytes->empty()) PostMessage(FNotify, WM_PIPE_MESSAGE, FPipe, LPARAM(bytes->size()), bytes);
            }
        }
        return true;
    }

    bool StartWrite(int& error) {
        if (!FOut.empty() || !FData->IsSet()) return true;
        std::unique_ptr<TPipeWrite> w;
        if (!SyncCallGuarded([&] { w = DequeueOnOwner(); })) return true; // terminates
        if (!w) {
            if (!OwnerAlive()) Terminate();
            return true;
        }
        FOut = EncodePipeMessage(nullptr, 0, w->Buffer.data(), w->Buffer.size());
        FOutDone = 0;
        FOutCount = uint32_t(w->Buffer.size());
        return true;
    }

    bool WriteSome(int& error) {
        while (FOutDone < FOut.size()) {
            const ptrdiff_t n = PipeSend(FSocket, FOut.data() + FOutDone, FOut.size() - FOutDone, error);
            if (n == 0) return true;
            if (n < 0) return false;
            FOutDone += size_t(n);
        }
        if (!FOut.empty()) {
            PostMessage(FNotify, WM_PIPE_SENT, FPipe, LPARAM(FOutCount));
            FOut.clear();
            FOutDone = 0;
        }
        return true;
    }

    const HWND FNotify;
    int FSocket;
    const uintptr_t FPipe;
    std::shared_ptr<TPollEvent> FKill;
    std::shared_ptr<TPollEvent> FData;
    TPipeMessageReader FReader;
    TBytes FOut;
    size_t FOutDone = 0;
    uint32_t FOutCount = 0;
};

class TPipeServerThread : public TPipeWorkerThread {
  public:
    TPipeServerThread(TvxPipeServer& lOwner, int lSocket, uintptr_t lPipe, std::shared_ptr<TPollEvent> lData)
        : TPipeWorkerThread(lOwner.GetWindowHandle(), lSocket, lPipe, lOwner.FKillEvent, std::move(lData),
                            lOwner.FLink),
          FPipeName(lOwner.GetPipeName()), FCounter(lOwner.FThreadCounter) {
        FCounter->Increment();
    }
    ~TPipeServerThread() override { FCounter->Decrement(); }

  protected:
    String ThreadName() const override { return u"Pipe Server Thread: " + FPipeName; }
    bool IsServerThread() const override { return true; }
    bool OwnerAlive() const override { return FLink->Server != nullptr; }
    std::unique_ptr<TPipeWrite> DequeueOnOwner() override {
        TvxPipeServer* server = FLink->Server;
        return server ? server->DequeueWrite(GetPipe()) : nullptr;
    }

  private:
    const String FPipeName;
    std::shared_ptr<TThreadCounter> FCounter;
};

class TPipeClientThread : public TPipeWorkerThread {
  public:
    TPipeClientThread(TvxPipeClient& lOwner, int lSocket, uintptr_t lPipe)
        : TPipeWorkerThread(lOwner.GetWindowHandle(), lSocket, lPipe, lOwner.FKillEvent,
                            lOwner.FWriteQueue->GetDataEvent(), lOwner.FLink),
          FPipeName(lOwner.GetPipeName()) {
        lOwner.FKillEvent->ResetEvent();
    }

  protected:
    String ThreadName() const override { return u"Pipe Client Thread: " + FPipeName; }
    bool IsServerThread() const override { return false; }
    bool OwnerAlive() const override { return FLink->Client != nullptr; }
    std::unique_ptr<TPipeWrite> DequeueOnOwner() override {
        TvxPipeClient* client = FLink->Client;
        return client ? client->FWriteQueue->Dequeue() : nullptr;
    }

  private:
    const String FPipeName;
};

class TPipeListenThread : public TThreadEx {
  public:
    // The socket is opened here, on the owner's thread, so that clients can connect as soon as the server
    // is active; when that fails the thread reports it and tries again.
    explicit TPipeListenThread(TvxPipeServer& lOwner)
        : FNotify(lOwner.GetWindowHandle()), FPipeName(lOwner.GetPipeName()), FKill(lOwner.FKillEvent),
          FCounter(lOwner.FThreadCounter), FLink(lOwner.FLink) {
        SetFreeOnTerminate(true);
        FCounter->Increment();
        FOpenError = FListener.Open(FPipeName);
    }
    ~TPipeListenThread() override { FCounter->Decrement(); }

  protected:
    void Execute() override {
        TThread::NameThreadForDebugging(u"Pipe Listen Thread: " + FPipeName);
        TPipeListenSocket& listener = FListener;
        int error = FOpenError;
        while (!Terminated()) {
            if (listener.Handle() < 0) {
                if (error || (error = listener.Open(FPipeName))) {
                    PostMessage(FNotify, WM_PIPE_LISTENER_ERROR, 0, error);
                    error = 0;
                    if (WaitKill(cListenRetryMs)) break;
                    continue;
                }
            }
            if (WaitKill(-1, listener.Handle())) break;
            int socket = listener.Accept(error);
            if (socket < 0) {
                if (error != ERROR_IO_PENDING && error != ERROR_NO_DATA)
                    PostMessage(FNotify, WM_PIPE_LISTENER_ERROR, 0, error);
                continue;
            }
            bool pause = false;
            SyncCallGuarded([&] {
                if (TvxPipeServer* server = FLink->Server) pause = server->ClientConnected(socket);
            });
            ClosePipe(socket); // not taken over: the server is gone
            if (pause || !FLink->Server) Terminate();
        }
        listener.Close(); // no new clients while the thread ends
    }

  private:
    // Waits for the kill event (and, when given, for a client at the socket); answers whether it was killed.
    bool WaitKill(int timeoutMs, int socket = -1) {
        int error = 0;
        return WaitPipe(*FKill, socket, false, nullptr, timeoutMs, error) == pwKilled;
    }

    const HWND FNotify;
    const String FPipeName;
    std::shared_ptr<TPollEvent> FKill;
    std::shared_ptr<TThreadCounter> FCounter;
    std::shared_ptr<TPipeOwnerLink> FLink;
    TPipeListenSocket FListener;
    int FOpenError = 0;
};

// ---------------------------------------------------------------- server

TvxPipeServer::TvxPipeServer(TComponent* AOwner)
    : TComponent(AOwner), FPipeName(SPipeServer), FKillEvent(std::make_shared<TPollEvent>()),
      FThreadCounter(std::make_shared<TThreadCounter>()), FLink(std::make_shared<TPipeOwnerLink>()) {
    FLink->Server = this;
    FWindowHandle = AllocateObjectWindow(MakeMethod(this, &TvxPipeServer::WndProc));
}

TvxPipeServer::~TvxPipeServer() {
    FDestroying = true;
    FDispatchMessages = FDeactivateOnFree;
    Deactivate();
    FLink->Server = nullptr;
    DeallocateObjectWindow(FWindowHandle);
}

void TvxPipeServer::SetActive(bool Value) {
    if (Value == FActive) return;
    if (Value)
        Activate();
    else
        Deactivate();
}

void TvxPipeServer::SetPipeName(const String& Value) {
    if (Value == FPipeName) return;
    ValidatePipeName(Value);
    if (FActive) throw EPipeException(SServerActive);
    FPipeName = Value;
}

uintptr_t TvxPipeServer::GetClients(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetClientCount()) throw EListError(Format(RtlConsts::SListIndexError, {lIndex}));
    return FClients[size_t(lIndex)].Pipe;
}

void TvxPipeServer::Activate() {
    if (FActive) return;
    FKillEvent->ResetEvent();
    StartListener();
    FActive = true;
}

void TvxPipeServer::StartListener() {
    FListeningPaused = false;
    auto* listener = new TPipeListenThread(*this);
    auto link = FLink;
    listener->OnTerminate = [link](TObject* Sender) {
        if (TvxPipeServer* server = link->Server) server->ListenerTerminated(Sender);
    };
    FListener = listener;
    listener->Start();
}

void TvxPipeServer::Deactivate() {
    if (!FActive) return;
    FInShutdown = true;
    FKillEvent->SetEvent();
    auto own = TThreadQueue::Current();
    using TClock = std::chrono::steady_clock;
    const auto deadline = TClock::now() + std::chrono::milliseconds(cShutdownWaitMs);
    // The threads' end handlers are synchronised calls on this thread: serve them while waiting. A thread
    // that ends wakes this thread's queue, so the wait ends with the last of them.
    FThreadCounter->SetWaiter(own);
    for (auto now = TClock::now(); FThreadCounter->GetCount() > 0 && now < deadline; now = TClock::now()) {
        const auto left = uint32_t(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        if (FDispatchMessages) {
            own->WaitAndProcess(left);
        } else if (!own->ProcessSentMessages()) {
            FThreadCounter->WaitForChange(std::min(left, cServeStepMs));
        }
    }
    FThreadCounter->SetWaiter(nullptr);
    FInShutdown = false;
    FActive = false;
}

bool TvxPipeServer::ClientConnected(int& lSocket) {
    // The listener and the client threads, counted from the list for the reason given at resumption.
    const bool pause = GetClientCount() + 1 > cPauseThreads;
    if (pause) FListeningPaused = true;
    TPipeInfo info;
    info.Pipe = gNextPipe++;
    info.WriteQueue = std::make_unique<TWriteQueue>();
    auto* thread = new TPipeServerThread(*this, lSocket, info.Pipe, info.WriteQueue->GetDataEvent());
    lSocket = -1;
    auto link = FLink;
    thread->OnTerminate = [link](TObject* Sender) {
        if (TvxPipeServer* server = link->Server) server->ServerThreadTerminated(Sender);
    };
    FClients.push_back(std::move(info));
    thread->Start();
    return pause;
}

void TvxPipeServer::ServerThreadTerminated(TObject* Sender) {
    RemoveClientPipe(static_cast<TPipeServerThread*>(Sender)->GetPipe());
    // Counted from the client list (the leaving one included): threads that left earlier may not have
    // freed themselves yet, and the thread counter would then miss the moment to resume for good.
    const int32_t running = GetClientCount() + 1;
    if (FListeningPaused && FActive && !FInShutdown && !FDestroying && running <= cResumeThreads) StartListener();
}

void TvxPipeServer::ListenerTerminated(TObject* Sender) {
    if (FListener == Sender) FListener = nullptr;
    if (!FDestroying && !FInShutdown && !FListeningPaused && FThreadCounter->GetCount() == 1) FActive = false;
}

void TvxPipeServer::RemoveClientPipe(uintptr_t lPipe) {
    for (size_t i = FClients.size(); i-- > 0;) {
        if (FClients[i].Pipe != lPipe) continue;
        FClients.erase(FClients.begin() + ptrdiff_t(i));
        if (!FInShutdown && !FDestroying && OnPipeDisconnect) PostMessage(FWindowHandle, WM_PIPE_DISCONNECT, lPipe, 0);
        return;
    }
}

TPipeInfo* TvxPipeServer::FindClient(uintptr_t lPipe) {
    for (size_t i = FClients.size(); i-- > 0;)
        if (FClients[i].Pipe == lPipe) return &FClients[i];
    return nullptr;
}

std::unique_ptr<TPipeWrite> TvxPipeServer::DequeueWrite(uintptr_t lPipe) {
    TPipeInfo* info = FindClient(lPipe);
    return info ? info->WriteQueue->Dequeue() : nullptr;
}

bool TvxPipeServer::Write(uintptr_t lPipe, const void* lBuffer, int32_t lCount) {
    return Write(lPipe, nullptr, 0, lBuffer, lCount);
}

bool TvxPipeServer::Write(uintptr_t lPipe, const void* lPrefix, int32_t lPrefixCount, const void* lBuffer,
                          int32_t lCount) {
    if (lCount < 0 || lCount > cMaxServerWrite || lPrefixCount < 0) return false;
    TPipeInfo* info = FindClient(lPipe);
    if (!info) return false;
    auto w = std::make_unique<TPipeWrite>();
    w->Buffer.reserve(size_t(lPrefixCount) + size_t(lCount));
    if (lPrefixCount)
        w->Buffer.insert(w->Buffer.end(), static_cast<const uint8_t*>(lPrefix),
                         static_cast<const uint8_t*>(lPrefix) + lPrefixCount);
    if (lCount)
        w->Buffer.insert(w->Buffer.end(), static_cast<const uint8_t*>(lBuffer),
                         static_cast<const uint8_t*>(lBuffer) + lCount);
    info->WriteQueue->Enqueue(std::move(w));
    return true;
}

bool TvxPipeServer::Broadcast(const void* lBuffer, int32_t lCount) {
    return Broadcast(nullptr, 0, lBuffer, lCount);
}

bool TvxPipeServer::Broadcast(const void* lPrefix, int32_t lPrefixCount, const void* lBuffer, int32_t lCount) {
    // By identity, not index: a Write may serve a departure that changes the list.
    std::vector<uintptr_t> pipes;
    for (auto& c : FClients)
        pipes.push_back(c.Pipe);
    bool result = true;
    for (size_t i = pipes.size(); i-- > 0 && result;)
        result = Write(pipes[i], lPrefix, lPrefixCount, lBuffer, lCount);
    return result;
}

void TvxPipeServer::BroadcastAlive() {
    BroadcastRegisteredMessage(cPipeServerAliveMessageName, 1, LPARAM(FServerID));
}

void TvxPipeServer::BroadcastDead() {
    BroadcastRegisteredMessage(cPipeServerAliveMessageName, 0, LPARAM(FServerID));
}

void TvxPipeServer::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_PIPE_LISTENER_ERROR:
    case WM_PIPE_WORKER_ERROR:
        if (!FInShutdown && !FDestroying && OnPipeError)
            OnPipeError(this, Message.WParam, Message.Msg == WM_PIPE_LISTENER_ERROR ? pcListener : pcWorker,
                        int32_t(Message.LParam));
        break;
    case WM_PIPE_CONNECT:
        if (OnPipeConnect) OnPipeConnect(this, Message.WParam);
        break;
    case WM_PIPE_DISCONNECT:
        if (OnPipeDisconnect) OnPipeDisconnect(this, Message.WParam);
        break;
    case WM_PIPE_SENT:
        if (OnPipeSent) OnPipeSent(this, Message.WParam, uint32_t(Message.LParam));
        break;
    case WM_PIPE_MESSAGE:
        DeliverMessage(this, OnPipeMessage, Message);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- client

TvxPipeClient::TvxPipeClient(TComponent* AOwner)
    : TComponent(AOwner), FPipeName(SPipeServer), FWriteQueue(std::make_unique<TWriteQueue>()),
      FKillEvent(std::make_shared<TPollEvent>()), FLink(std::make_shared<TPipeOwnerLink>()) {
    FLink->Client = this;
    FWindowHandle = AllocateObjectWindow(MakeMethod(this, &TvxPipeClient::WndProc));
    ListenForBroadcasts(); // server announcements come to this window
}

TvxPipeClient::~TvxPipeClient() {
    FDestroying = true;
    StopWorker();
    FLink->Client = nullptr;
    DeallocateObjectWindow(FWindowHandle);
}

void TvxPipeClient::SetPipeName(const String& Value) {
    ValidatePipeName(Value);
    if (FConnected) throw EPipeException(SClientConnected);
    FPipeName = Value;
}

void TvxPipeClient::SetServerName(const String& Value) {
    if (FConnected) throw EPipeException(SClientConnected);
    FServerName = Value;
}

bool TvxPipeClient::Connect(uint32_t lWaitTime) {
    if (FConnected) return true;
    // Pipes reach this computer only; another server name has nothing to connect to here.
    if (!FServerName.empty() && !SameText(FServerName, LocalComputerName())) return false;
    auto own = TThreadQueue::Current();
    int socket =
        ConnectPipe(FPipeName, lWaitTime ? lWaitTime : cDefaultPipeTimeout, [&own] { own->ProcessSentMessages(); });
    if (socket < 0) return false;
    FPipe = gNextPipe++;
    auto* worker = new TPipeClientThread(*this, socket, FPipe);
    auto link = FLink;
    worker->OnTerminate = [link](TObject* Sender) {
        if (TvxPipeClient* client = link->Client) client->WorkerTerminated(Sender);
    };
    FWorker = worker;
    FWorkerHandle = worker->GetWaitHandle();
    FConnected = true;
    FWritesQueued = FWritesDone = 0;
    worker->Start();
    return true;
}

void TvxPipeClient::Disconnect() {
    if (!FConnected || FDestroying || FKillEvent->IsSet()) return;
    StopWorker();
    FConnected = false;
}

void TvxPipeClient::StopWorker() {
    if (!FWorkerHandle) return;
    FKillEvent->SetEvent();
    TThreadEx::Wait(FWorkerHandle); // serves the worker's end notification meanwhile
    FWorkerHandle.reset();
}

void TvxPipeClient::WorkerTerminated(TObject* Sender) {
    if (FWorker == Sender) FWorker = nullptr;
    if (!FDestroying && OnPipeDisconnect) OnPipeDisconnect(this, FPipe);
    FPipe = 0;
    FConnected = false;
}

bool TvxPipeClient::Write(const void* lBuffer, int32_t lCount) {
    if (!FConnected || !FWorker || FKillEvent->IsSet() || lCount < 0) return false;
    if (uint32_t(lCount) > cMaxPipeMessage) return false; // the server would refuse it
    auto w = std::make_unique<TPipeWrite>();
    if (lCount) w->Buffer.assign(static_cast<const uint8_t*>(lBuffer), static_cast<const uint8_t*>(lBuffer) + lCount);
    ++FWritesQueued;
    FWriteQueue->Enqueue(std::move(w));
    return true;
}

bool TvxPipeClient::WaitWritten(uint32_t lTimeoutMs) {
    // Counted, not watched for the next notice: one of an earlier write may still wait in the queue.
    RunUntil([&] { return FWritesDone >= FWritesQueued || !FConnected; }, lTimeoutMs);
    return FConnected && FWritesDone >= FWritesQueued;
}

void TvxPipeClient::FlushPipeBuffers() {
    auto own = TThreadQueue::Current();
    // The worker takes each write by a call sent to this thread, which ends the wait.
    while (FConnected && FWorker && !FKillEvent->IsSet() && FWriteQueue->GetCount() > 0)
        own->WaitAndProcess(cServeStepMs * 20);
}

void TvxPipeClient::WndProc(TMessage& Message) {
    if (Message.Msg == PipeServerAliveMessage()) {
        if (OnServerAlive) OnServerAlive(this, Message.WParam != 0, uint32_t(Message.LParam));
        return;
    }
    switch (Message.Msg) {
    case WM_PIPE_WORKER_ERROR:
        if (OnPipeError) OnPipeError(this, Message.WParam, pcWorker, int32_t(Message.LParam));
        break;
    case WM_PIPE_DISCONNECT:
        if (OnPipeDisconnect) OnPipeDisconnect(this, Message.WParam);
        break;
    case WM_PIPE_SENT:
        if (Message.WParam == FPipe) ++FWritesDone;
        if (OnPipeSent) OnPipeSent(this, Message.WParam, uint32_t(Message.LParam));
        break;
    case WM_PIPE_MESSAGE:
        DeliverMessage(this, OnPipeMessage, Message);
        break;
    default:
        break;
    }
}
