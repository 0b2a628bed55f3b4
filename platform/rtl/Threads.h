// Threads, locks, events, per-thread call queues with timers, and the main loop.
//
// Every thread may own a TThreadQueue: calls sent to it (served first, the sender waits), calls posted to it,
// and its timers. The main thread's queue is the program's main loop: Qt's event loop drives it through one
// bridge in the programs, tests and headless tools drive it with ProcessMessages and RunUntil.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadAnnotations.h"

inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

// ---------------------------------------------------------------- locks and events

// Re-entrant, like the critical sections it replaces.
class VX_CAPABILITY("mutex") TCriticalSection : public TObject {
  public:
    void Enter() VX_ACQUIRE() { FMutex.lock(); }
    void Leave() VX_RELEASE() { FMutex.unlock(); }
    bool TryEnter() VX_TRY_ACQUIRE(true) { return FMutex.try_lock(); }
    void Acquire() VX_ACQUIRE() { Enter(); }
    void Release() VX_RELEASE() { Leave(); }
    // For std::lock_guard / std::unique_lock (the analysis does not follow those: prefer TLockGuard).
    void lock() VX_ACQUIRE() { Enter(); }
    void unlock() VX_RELEASE() { Leave(); }
    bool try_lock() VX_TRY_ACQUIRE(true) { return TryEnter(); }

  private:
    std::recursive_mutex FMutex;
};

// Holds a critical section for its scope, in a form the thread-safety analysis follows.
class VX_SCOPED_CAPABILITY TLockGuard {
  public:
    explicit TLockGuard(TCriticalSection& lLock) VX_ACQUIRE(lLock) : FLock(lLock) { FLock.Enter(); }
    ~TLockGuard() VX_RELEASE() { FLock.Leave(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

  private:
    TCriticalSection& FLock;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

// Setting it wakes the threads that wait and nobody else: a waiter runs on at once, without meeting the setter
// on a lock (an event set to a waiting thread costs it one wake, not two).
class TEvent : public TObject {
  public:
    explicit TEvent(bool manualReset = true, bool initialState = false)
        : FManualReset(manualReset), FState(initialState ? cSignaled : 0) {}
    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(uint32_t timeoutMs = INFINITE);
    bool IsSet() const;

  private:
    static constexpr uint32_t cSignaled = 1;
    static constexpr uint32_t cWaiter = 2;
    // Takes the signal (an auto-reset event's) when it is set; lState is the state last read.
    bool Take(uint32_t& lState);

    const bool FManualReset;
    // cSignaled, plus cWaiter for each thread inside WaitFor; the kernel's waits and wakes are on this word.
    std::atomic<uint32_t> FState;
};

// ---------------------------------------------------------------- per-thread call queues

class TThreadQueue : public std::enable_shared_from_this<TThreadQueue> {
  public:
    using TClock = std::chrono::steady_clock;

    // The calling thread's queue, made on first use; it lives while the thread or a holder keeps it.
    static std::shared_ptr<TThreadQueue> Current();
    // The main thread's queue.
    static std::shared_ptr<TThreadQueue> Main();

    std::thread::id ThreadId() const { return FThreadId; }
    // False once the owner ended: thread ids are reused, so a later thread with the same id is not the owner.
    bool IsOwnerThread() const { return !FClosed.load() && std::this_thread::get_id() == FThreadId; }

    // Runs proc later on the owner thread; never blocks.
    void Post(TProc proc);
    // Runs proc on the owner thread and waits for it; runs at once on the owner thread. An exception
    // raised by proc is raised again in the caller. While waiting, the caller serves calls sent to its
    // own queue, so two threads sending to each other do not deadlock.
    void Send(TProc proc);
    // Like Send with a time limit: false when the owner did not start the call in time (it is then dropped).
    bool SendTimeout(TProc proc, uint32_t timeoutMs);

    // Owner thread: serve sent calls, then the posted calls present now, then due timers.
    // Answers whether anything ran.
    bool ProcessMessages();
    // Owner thread: wait up to timeoutMs for work (or a Wake), then process it.
    bool WaitAndProcess(uint32_t timeoutMs);
    // Owner thread: serve sent calls only (what a thread does while it waits for another).
    bool ProcessSentMessages();
    // Any thread: ends a wait of WaitAndProcess.
    void Wake();
    // A bridge (Qt's event loop) learns of new work from any thread.
    void SetWakeHandler(std::function<void()> handler);
    bool HasPendingWork();
    // Milliseconds until the next timer is due (INFINITE when there is none).
    uint32_t MillisecondsToNextTimer();
    // Owner thread is ending: pending and later sent calls raise EThread in their senders.
    void Shutdown();

    // Timers run on the owner thread from ProcessMessages; these may be called from any thread.
    int AddTimer(uint32_t intervalMs, TProc onTimer);
    void SetTimerInterval(int timerId, uint32_t intervalMs);
    void RemoveTimer(int timerId);
    // A resting timer keeps its beat (its due time, moved on by whole intervals) but wakes nobody until
    // WakeTimer; its next tick then comes on that beat, at once when the beat's tick is due.
    void RestTimer(int timerId);
    void WakeTimer(int timerId);
    bool TimerResting(int timerId);

    explicit TThreadQueue(std::thread::id owner); // use Current()
    ~TThreadQueue();

  private:
    struct TSentCall;
    struct TState;
    void Notify();
    bool RunDueTimers();

    const std::thread::id FThreadId;
    std::atomic<bool> FClosed{false};
    const std::unique_ptr<TState> FState; // calls, timers and their lock
};

// ---------------------------------------------------------------- the main thread and its loop

// Makes the calling thread the main thread (the process's first thread is, until this is called).
void InitMainThread();
bool IsMainThread();
std::thread::id MainThreadID();
// Serve the calling thread's queue once (the main loop's step on the main thread).
bool ProcessMessages();
// Pump the calling thread's queue until condition() holds or timeoutMs passed; answers condition().
bool RunUntil(const std::function<bool()>& condition, uint32_t timeoutMs);
// A bridge to another event loop on the main thread (Qt's): RunUntil on the main thread then waits by
// calling pump(waitMs), which serves that loop (and through it this one) for at most waitMs.
void SetMainLoopPump(std::function<void(uint32_t waitMs)> pump);
// Modal loops of the main thread (modal forms and dialogs) count themselves here, so that work that must
// wait until no modal window is open can tell. Main thread only.
int ModalLoopDepth();
class TModalLoopScope {
  public:
    TModalLoopScope();
    ~TModalLoopScope();
    TModalLoopScope(const TModalLoopScope&) = delete;
    TModalLoopScope& operator=(const TModalLoopScope&) = delete;
};
// Where exceptions of posted calls and timer handlers go (the application's exception handler).
void SetApplicationExceptionHandler(std::function<void(std::exception_ptr)> handler);
void HandleApplicationException(std::exception_ptr e);

// ---------------------------------------------------------------- threads

class TThread : public TObject {
  public:
    // The thread does not run until Start() is called (a C++ constructor cannot start a virtual Execute).
    TThread();
    // Terminates and waits for a running thread. Classes with members that Execute uses must do so
    // themselves (Terminate(); WaitFor();) in their own destructor, before those members go.
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    bool Finished() const { return FFinished.load(); }
    bool Started() const { return FStarted; }
    // Waits for the end of Execute and answers ReturnValue; on the main thread, sent calls are served
    // meanwhile so that a thread synchronising with it can finish.
    int WaitFor();
    bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool v) { FFreeOnTerminate = v; }
    int GetReturnValue() const { return FReturnValue; }
    void SetReturnValue(int v) { FReturnValue = v; }
    std::exception_ptr GetFatalException() const { return FFatalException; }
    std::thread::id GetThreadID() const { return FThreadId; }
    // Raised on the main thread after Execute ends.
    TNotifyEvent OnTerminate;

    // Runs proc on the main thread and waits (at once when already there); re-raises its exception here.
    static void Synchronize(TThread* thread, TProc proc);
    // Posts proc to the main thread without waiting (runs at once when called there, unless forced).
    static void Queue(TThread* thread, TProc proc);
    static void ForceQueue(TThread* thread, TProc proc);
    // Names the calling thread (first 15 bytes: the kernel's limit).
    static void NameThreadForDebugging(const String& name);
    static TThread* CurrentThread(); // null for threads not made by TThread
    static void SpinWait(int) {}

  protected:
    virtual void Execute() = 0;
    virtual void TerminatedSet() {}
    virtual void DoTerminate();
    void Synchronize(TProc proc) const { Synchronize(const_cast<TThread*>(this), std::move(proc)); }
    void Queue(TProc proc) const { Queue(const_cast<TThread*>(this), std::move(proc)); }

  private:
    void Run();
    std::thread FThread;
    std::thread::id FThreadId;
    // Held by Start until it has stored the thread, and taken by the new thread before it runs: Start's
    // writes come first even when the object is freed from inside its thread or by an owner its first event woke.
    TCriticalSection FStartLock;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    bool FStarted = false;
    bool FFreeOnTerminate = false;
    int FReturnValue = 0;
    std::exception_ptr FFatalException;
    TEvent FDone{true, false};
};

// ---------------------------------------------------------------- timers

class TTimer;

// Wakes a resting timer (TTimer::Rest) from any thread. Made by the timer's owner and handed to the timer,
// so that another thread may hold it before the timer is made and after it is gone: a wake then does nothing.
class TTimerWake {
  public:
    TTimerWake();
    void operator()() const;

  private:
    friend class TTimer;
    struct TState;
    std::shared_ptr<TState> F;
};

// A timer's OnTimer: the timer runs on its thread's queue only while it has a handler, so a timer that
// nobody listens to never wakes its thread.
class TTimerEvent {
  public:
    explicit TTimerEvent(TTimer& AOwner) : FOwner(AOwner) {}
    TTimerEvent(const TTimerEvent&) = delete;
    TTimerEvent& operator=(const TTimerEvent&) = delete;
    TTimerEvent& operator=(TNotifyEvent AHandler);
    explicit operator bool() const { return bool(FHandler); }
    void operator()(TObject* Sender) const { FHandler(Sender); }

  private:
    TTimer& FOwner;
    TNotifyEvent FHandler;
};

// The class library's timer: fires OnTimer on the thread that created it, from that thread's queue.
class TTimer : public TObject {
  public:
    TTimer();
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    uint32_t GetInterval() const { return FInterval; }
    void SetInterval(uint32_t v);
    TTimerEvent OnTimer{*this};
    // Owner's thread. For a timer whose ticks have nothing to do until something happens elsewhere: it stops
    // waking its thread and keeps its beat until lWake is called (by what gives the ticks work), so the
    // ticks that have work come when they came before. Enabling, disabling or a new interval start a new
    // beat, awake. Without a wake handed over (SetWake) Rest does nothing.
    void SetWake(const TTimerWake& lWake);
    void Rest();
    bool Resting() const;

  private:
    friend class TTimerEvent;
    void Update();
    std::shared_ptr<TTimerWake::TState> FWake;
    std::shared_ptr<TThreadQueue> FQueue;
    std::recursive_mutex FLock;
    bool FEnabled = true;
    uint32_t FInterval = 1000;
    int FTimerId = 0;
    std::shared_ptr<std::atomic<TTimer*>> FSelf;
};
