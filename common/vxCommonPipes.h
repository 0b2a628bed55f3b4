// Whole messages between the programs of one desktop over local pipes: a server that serves any number of
// clients, each on its own thread, and a client of one server. Messages reach the receiver whole, as a
// stream, on the thread that owns the receiving component; servers announce their start and stop to every
// process of the user.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/MessageWindows.h"
#include "platform/rtl/ThreadEx.h"

VX_DECLARE_EXCEPTION(EPipeException, Exception);

inline constexpr uint32_t WM_PIPE_LISTENER_ERROR = WM_USER + 100;
inline constexpr uint32_t WM_PIPE_WORKER_ERROR = WM_USER + 101;
inline constexpr uint32_t WM_PIPE_CONNECT = WM_USER + 102;
inline constexpr uint32_t WM_PIPE_DISCONNECT = WM_USER + 103;
inline constexpr uint32_t WM_PIPE_SENT = WM_USER + 104;
inline constexpr uint32_t WM_PIPE_MESSAGE = WM_USER + 105;

inline constexpr const char16_t* cPipeServerAliveMessageName = u"VX Pipe Server Alive";
// The number of the announcement in this process (registered once).
uint32_t PipeServerAliveMessage();

// The pipes of the two programs: the conference client serves the first, the contact-list program the second.
inline constexpr const char16_t* cHXPipeName = u"vxHXPipe";
inline constexpr uint32_t cHXPipeServerID = 2;
inline constexpr const char16_t* cLQPipeName = u"vxLQPipe";
inline constexpr uint32_t cLQPipeServerID = 1;

// A server accepts messages of at most this size from one Write.
inline constexpr int32_t cMaxServerWrite = 65535;
// The default wait of a client for a free server (ms).
inline constexpr uint32_t cDefaultPipeTimeout = 1000;

namespace vxPipeResources {
inline constexpr const char16_t* SPipeServer = u"PipeServer";
inline constexpr const char16_t* SInvalidPipeName = u"Invalid pipe name specified!";
inline constexpr const char16_t* SServerActive = u"Cannot change property while server is active!";
inline constexpr const char16_t* SClientConnected = u"Cannot change property when client is connected!";
} // namespace vxPipeResources

enum TPipeContext : uint8_t { pcListener, pcWorker };

using TOnPipeConnect = TDelegate<void(TObject* Sender, uintptr_t Pipe)>;
using TOnPipeDisconnect = TDelegate<void(TObject* Sender, uintptr_t Pipe)>;
// The stream and its bytes live only during the call.
using TOnPipeMessage = TDelegate<void(TObject* Sender, uintptr_t Pipe, TStream& Stream)>;
using TOnPipeSent = TDelegate<void(TObject* Sender, uintptr_t Pipe, uint32_t Size)>;
using TOnPipeError = TDelegate<void(TObject* Sender, uintptr_t Pipe, TPipeContext PipeContext, int32_t ErrorCode)>;
using TOnServerAlive = TDelegate<void(TObject* Sender, bool lActive, uint32_t lServerID)>;

// One pending write: one future message.
class TPipeWrite : public TObject {
  public:
    TBytes Buffer;
    int32_t GetCount() const { return int32_t(Buffer.size()); }
    void SetCount(int32_t v) { Buffer.resize(size_t(std::max(v, 0))); }
};

class TPollEvent;

// The writes of one connection, first in first out; used on the owner's thread only (the connection's
// thread dequeues by a call synchronised with it).
class TWriteQueue : public TObject {
  public:
    TWriteQueue();
    ~TWriteQueue() override;
    int32_t GetCount() const { return int32_t(FWrites.size()); }
    // Signalled while the queue holds writes; shared with the connection's thread, which may outlive it.
    const std::shared_ptr<TPollEvent>& GetDataEvent() const { return FDataEvent; }
    void Enqueue(std::unique_ptr<TPipeWrite> lPipeWrite);
    std::unique_ptr<TPipeWrite> Dequeue();

  private:
    std::deque<std::unique_ptr<TPipeWrite>> FWrites;
    std::shared_ptr<TPollEvent> FDataEvent;
};

// The running pipe threads of a server, listener included; any thread.
class TThreadCounter : public TObject {
  public:
    void Increment();
    void Decrement(); // never below 0; wakes the waiter's queue
    int32_t GetCount();
    // The queue of a thread waiting for the count to fall (null: none).
    void SetWaiter(std::shared_ptr<TThreadQueue> lQueue);
    // Waits up to lTimeoutMs for the next Decrement.
    void WaitForChange(uint32_t lTimeoutMs);

  private:
    TCriticalSection FLock;
    int32_t FCount VX_GUARDED_BY(FLock) = 0;
    std::shared_ptr<TThreadQueue> FWaiter VX_GUARDED_BY(FLock);
    TEvent FChanged{false, false};
};

struct TPipeInfo {
    uintptr_t Pipe = 0;
    std::unique_ptr<TWriteQueue> WriteQueue;
};

struct TPipeOwnerLink;
class TPipeListenThread;

// Threads: every field is the owner's thread's (the thread that made the component). The listener and the
// client threads reach the component only through calls synchronised with that thread, through the owner
// link, and through the shared events and counter, which are safe from any thread.
class TvxPipeServer : public TComponent {
  public:
    explicit TvxPipeServer(TComponent* AOwner);
    static TvxPipeServer* CreateUnowned() { return new TvxPipeServer(nullptr); }
    ~TvxPipeServer() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool Value);
    const String& GetPipeName() const { return FPipeName; }
    void SetPipeName(const String& Value);
    int32_t GetServerID() const { return FServerID; }
    void SetServerID(int32_t Value) { FServerID = Value; }
    bool GetDeactivateOnFree() const { return FDeactivateOnFree; }
    void SetDeactivateOnFree(bool Value) { FDeactivateOnFree = Value; }
    HWND GetWindowHandle() const { return FWindowHandle; }
    int32_t GetClientCount() const { return int32_t(FClients.size()); }
    uintptr_t GetClients(int32_t lIndex) const;

    // Queues one message for the client lPipe; false when there is no such client or lCount is above 65535.
    bool Write(uintptr_t lPipe, const void* lBuffer, int32_t lCount);
    // The same with lPrefix before lBuffer in one message; the limit applies to lCount.
    bool Write(uintptr_t lPipe, const void* lPrefix, int32_t lPrefixCount, const void* lBuffer, int32_t lCount);
    // Write to every client, last connected first, stopping at the first failure; true without clients.
    bool Broadcast(const void* lBuffer, int32_t lCount);
    bool Broadcast(const void* lPrefix, int32_t lPrefixCount, const void* lBuffer, int32_t lCount);
    void BroadcastAlive();
    void BroadcastDead();

    TOnPipeSent OnPipeSent;
    TOnPipeConnect OnPipeConnect;
    TOnPipeDisconnect OnPipeDisconnect;
    TOnPipeMessage OnPipeMessage;
    TOnPipeError OnPipeError;

  private:
    friend class TPipeListenThread;
    friend class TPipeServerThread;
    void WndProc(TMessage& Message);
    void Activate();
    void Deactivate();
    void StartListener();
    bool ClientConnected(int& lSocket); // answers whether listening pauses
    void ServerThreadTerminated(TObject* Sender);
    void ListenerTerminated(TObject* Sender);
    void RemoveClientPipe(uintptr_t lPipe);
    std::unique_ptr<TPipeWrite> DequeueWrite(uintptr_t lPipe);
    TPipeInfo* FindClient(uintptr_t lPipe);

    HWND FWindowHandle = 0;
    bool FDeactivateOnFree = true;
    bool FInShutdown = false;
    bool FDestroying = false;
    bool FDispatchMessages = true;
    bool FActive = false;
    bool FListeningPaused = false;
    String FPipeName;
    int32_t FServerID = 0;
    std::vector<TPipeInfo> FClients;
    std::shared_ptr<TPollEvent> FKillEvent;
    std::shared_ptr<TThreadCounter> FThreadCounter;
    std::shared_ptr<TPipeOwnerLink> FLink;
    TPipeListenThread* FListener = nullptr;
};

class TPipeClientThread;

// Threads: as the server, every field is the owner's thread's; the worker reaches the component through
// synchronised calls, the owner link and the shared kill and data events.
class TvxPipeClient : public TComponent {
  public:
    explicit TvxPipeClient(TComponent* AOwner);
    static TvxPipeClient* CreateUnowned() { return new TvxPipeClient(nullptr); }
    ~TvxPipeClient() override;

    // True when connected (also when already connected). lWaitTime: ms to wait for the server, 0 = 1000.
    bool Connect(uint32_t lWaitTime = 0);
    // Stops the worker and waits for it.
    void Disconnect();
    // Queues one message; false when not connected or the connection is ending.
    bool Write(const void* lBuffer, int32_t lCount);
    // Serves this thread's messages until the write queue is empty (not until the last write completed).
    void FlushPipeBuffers();
    // Serves this thread's messages until every write queued on this connection has gone into the pipe, the
    // connection ended or lTimeoutMs passed; true when all were written.
    bool WaitWritten(uint32_t lTimeoutMs);

    const String& GetPipeName() const { return FPipeName; }
    void SetPipeName(const String& Value);
    const String& GetServerName() const { return FServerName; }
    void SetServerName(const String& Value);
    bool GetConnected() const { return FConnected; }
    HWND GetWindowHandle() const { return FWindowHandle; }
    uintptr_t GetPipe() const { return FPipe; }

    TOnPipeError OnPipeError;
    TOnPipeDisconnect OnPipeDisconnect;
    TOnPipeMessage OnPipeMessage;
    TOnPipeSent OnPipeSent;
    TOnServerAlive OnServerAlive;

  private:
    friend class TPipeClientThread;
    void WndProc(TMessage& Message);
    void WorkerTerminated(TObject* Sender);
    void StopWorker();

    HWND FWindowHandle = 0;
    uintptr_t FPipe = 0;
    String FPipeName;
    String FServerName;
    bool FDestroying = false;
    bool FConnected = false;
    // Writes queued on the current connection and those its worker reported written.
    uint64_t FWritesQueued = 0;
    uint64_t FWritesDone = 0;
    std::unique_ptr<TWriteQueue> FWriteQueue;
    TPipeClientThread* FWorker = nullptr;
    TThreadEx::TWaitHandle FWorkerHandle;
    std::shared_ptr<TPollEvent> FKillEvent;
    std::shared_ptr<TPipeOwnerLink> FLink;
};
