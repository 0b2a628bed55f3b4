// Threads, events, per-thread queues and the main loop.
#include "platform/rtl/Threads.h"

#include "platform/rtl/LoggedExceptions.h"
#include "platform/rtl/SysUtils.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>

// ---------------------------------------------------------------- events

namespace {

// The kernel's wait on a word while it holds lExpected, until woken or until lDeadline (the monotonic clock's;
// none with nullptr). It may return early, for any reason: the caller reads the word again.
void FutexWait(std::atomic<uint32_t>& lWord, uint32_t lExpected, const timespec* lDeadline) {
    // The kernel reads a plain 32-bit word at this address, so the cast below holds only while the
    // atomic is no larger than the number in it.
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    // The bitset form takes an absolute deadline, so waiting again after an early return does not
    // stretch the time limit. The kernel compares the word with lExpected before it sleeps: a
    // change made since the caller's read ends the wait at once.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&lWord), FUTEX_WAIT_BITSET_PRIVATE, lExpected, lDeadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

// Wakes every waiter, also for an auto-reset event: there they compete in Take, one gets the
// signal and the others go back to sleep.
void FutexWakeAll(std::atomic<uint32_t>& lWord) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&lWord), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The carry keeps tv_nsec below one second, as the kernel requires. 2500 ms after 10 s 700000000
// ns first gives 12 s 1200000000 ns, then 13 s 200000000 ns.
timespec MonotonicAfter(uint32_t lMs) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += time_t(lMs / 1000);
    t.tv_nsec += long(lMs % 1000) * 1000000;
    if (t.tv_nsec >= 1000000000) {
        ++t.tv_sec;
        t.tv_nsec -= 1000000000;
    }
    return t;
}

bool Reached(const timespec& lDeadline) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > lDeadline.tv_sec || (now.tv_sec == lDeadline.tv_sec && now.tv_nsec >= lDeadline.tv_nsec);
}

} // namespace

// fetch_or answers the state before the change. With no waiter that is 0 or 1 and the system call
// is spared; with one waiter it is 2 (or 3 when already set), which reaches cWaiter.
void TEvent::SetEvent() {
    // A waiter that sees the event set may free it at once (a session's queue ends with its writer): after the
    // word's change this thread only names its address to the kernel, and a wake that finds the memory used anew
    // is a spurious one for its new waiters, which read their word again.
    if (FState.fetch_or(cSignaled) >= cWaiter) FutexWakeAll(FState);
}

// Clears the signal bit alone: the waiter count lives in the same word and must survive.
void TEvent::ResetEvent() {
    FState.fetch_and(~cSignaled);
}

bool TEvent::IsSet() const {
    return (FState.load() & cSignaled) != 0;
}

// A failed exchange loads the present word into lState, so the loop judges fresh state. If another
// thread took the signal first, this answers false and leaves in lState the value that WaitFor
// then sleeps on. A manual-reset event keeps its bit, and each waiter passes.
bool TEvent::Take(uint32_t& lState) {
    while (lState & cSignaled) {
        if (FManualReset || FState.compare_exchange_weak(lState, lState & ~cSignaled)) return true;
    }
    return false;
}

TWaitResult TEvent::WaitFor(uint32_t timeoutMs) {
    uint32_t state = FState.load();
    if (Take(state)) return wrSignaled;
    if (timeoutMs == 0) return wrTimeout;
    const bool timed = timeoutMs != INFINITE;
    const timespec deadline = timed ? MonotonicAfter(timeoutMs) : timespec{};
    // Counted in before the last look: a setter that comes after it sees the waiter and wakes it.
    state = FState.fetch_add(cWaiter) + cWaiter;
    TWaitResult result = wrTimeout;
    for (;;) {
        // The signal is tried before the deadline is checked, so an event set just as the time
        // runs out still counts as signaled. Another thread counting itself in or out also changes
        // the word; that merely sends this loop round once more.
        if (Take(state)) {
            result = wrSignaled;
            break;
        }
        if (timed && Reached(deadline)) break;
        FutexWait(FState, state, timed ? &deadline : nullptr);
        state = FState.load();
    }
    FState.fetch_sub(cWaiter);
    return result;
}

// ---------------------------------------------------------------- queues

struct TThreadQueue::TSentCall {
    TProc Proc;
    // Written before Done is set and read by the sender after it has seen Done; that order stands
    // in for a lock.
    std::exception_ptr Error;
    // Set under the target queue's mutex, the one that guards Cancelled, so a call is either
    // started or cancelled, not both.
    std::atomic<bool> Started{false};
    std::atomic<bool> Done{false};
    bool Cancelled = false; // guarded by the target queue's mutex
    // The queue to notify when the call ends; the reference keeps it alive until then.
    std::shared_ptr<TThreadQueue> Sender;
};

namespace {
std::atomic<std::thread::id> gMainThreadId{std::this_thread::get_id()}; // set while the process starts
std::mutex gQueuesMutex;
// Made on the heap and not freed, so a thread that ends while the process's static objects are
// being destroyed can still erase its entry. The weak pointers leave a queue's life to its thread
// and other holders.
std::map<std::thread::id, std::weak_ptr<TThreadQueue>>& Queues() {
    static auto* queues = new std::map<std::thread::id, std::weak_ptr<TThreadQueue>>;
    return *queues;
}
std::shared_ptr<TThreadQueue> gMainQueue; // kept for the life of the process

// Its destructor runs as the thread ends and closes the queue, even if others still hold it, so
// that senders are released instead of waiting for a thread that is gone.
struct TThreadQueueHolder {
    std::shared_ptr<TThreadQueue> Queue;
    ~TThreadQueueHolder() {
        if (Queue) Queue->Shutdown();
    }
};
thread_local TThreadQueueHolder tQueue;

std::mutex gHandlerMutex;
std::function<void(std::exception_ptr)> gExceptionHandler;

// Search and creation share one lock, so threads asking at the same moment for the same id get the
// same queue. An entry whose queue has died is replaced.
std::shared_ptr<TThreadQueue> QueueOf(std::thread::id id) {
    std::lock_guard<std::mutex> g(gQueuesMutex);
    if (id == gMainThreadId.load() && gMainQueue) return gMainQueue;
    auto& map = Queues();
    auto it = map.find(id);
    if (it != map.end())
        if (auto q = it->second.lock()) return q;
    auto q = std::make_shared<TThreadQueue>(id);
    map[id] = q;
    // Another thread may ask for the main queue before the main thread does. The map's weak
    // pointer would let that queue, and the calls posted to it, vanish with the asker's reference.
    if (id == gMainThreadId.load()) gMainQueue = q;
    return q;
}
} // namespace

// The queue's calls and timers, behind the header so that its users need not include them.
struct TThreadQueue::TState {
    struct TTimerEntry {
        uint32_t IntervalMs;
        TClock::time_point Due;
        // Shared, because RunDueTimers runs the handler without the lock: a handler that removes
        // its own timer must not destroy the function it is running in.
        std::shared_ptr<TProc> OnTimer;
        bool Resting = false;
    };
    std::mutex FMutex;
    std::condition_variable FCond;
    // guarded by FMutex
    std::deque<std::shared_ptr<TSentCall>> FSent;
    std::deque<TProc> FPosted;
    std::map<int, TTimerEntry> FTimers;
    // Ids start at 1 and are not reused within a queue, which leaves 0 to mean "no timer" in
    // TTimer and TTimerWake.
    int FNextTimerId = 1;
    // Remembers a notification that arrives while the owner is not yet waiting; without it that
    // wake would be lost.
    bool FWoken = false;
    bool FShutdown = false;
    std::function<void()> FWakeHandler;
};

TThreadQueue::TThreadQueue(std::thread::id owner) : FThreadId(owner), FState(std::make_unique<TState>()) {}
TThreadQueue::~TThreadQueue() = default;

std::shared_ptr<TThreadQueue> TThreadQueue::Current() {
    if (!tQueue.Queue) tQueue.Queue = QueueOf(std::this_thread::get_id());
    return tQueue.Queue;
}

std::shared_ptr<TThreadQueue> TThreadQueue::Main() {
    return QueueOf(gMainThreadId.load());
}

// The handler is copied under the lock and called outside it, since it may call back into this
// queue and the mutex is not re-entrant.
void TThreadQueue::Notify() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        FState->FWoken = true;
        handler = FState->FWakeHandler;
    }
    FState->FCond.notify_all();
    if (handler) handler();
}

void TThreadQueue::Wake() {
    Notify();
}

void TThreadQueue::SetWakeHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> g(FState->FMutex);
    FState->FWakeHandler = std::move(handler);
}

void TThreadQueue::Post(TProc proc) {
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        // After Shutdown a posted call is dropped silently: unlike Send, there is no waiting
        // caller to tell.
        if (FState->FShutdown) return;
        FState->FPosted.push_back(std::move(proc));
    }
    Notify();
}

void TThreadQueue::Send(TProc proc) {
    if (!SendTimeout(std::move(proc), INFINITE)) throw EThread(u"Thread queue closed before the call ran");
}

// Puts the call in the target's queue, then waits on the sender's own queue, where both the end of
// this call and calls sent to this thread are announced. With INFINITE the time-out branch is not
// entered, and a queue that closes meanwhile reports itself through call->Error.
bool TThreadQueue::SendTimeout(TProc proc, uint32_t timeoutMs) {
    if (FClosed.load()) throw EThread(u"Thread queue closed before the call ran");
    if (IsOwnerThread()) {
        proc();
        return true;
    }
    auto call = std::make_shared<TSentCall>();
    call->Proc = std::move(proc);
    call->Sender = Current();
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        // Tested again under the lock Shutdown takes: a call is either refused here or found by
        // Shutdown's swap. One slipping in after the swap would leave its sender waiting for good.
        if (FState->FShutdown) throw EThread(u"Thread queue closed before the call ran");
        FState->FSent.push_back(call);
    }
    Notify();
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    auto& own = *call->Sender;
    while (!call->Done.load()) {
        own.ProcessSentMessages();
        std::unique_lock<std::mutex> l(own.FState->FMutex);
        // Looked at while holding the own queue's mutex, which Notify also needs: a completion
        // after this test cannot announce itself until the wait below has released the mutex, so
        // its wake is not missed.
        if (call->Done.load() || !own.FState->FSent.empty()) continue;
        const auto slice = TClock::now() + std::chrono::milliseconds(50);
        if (timeoutMs != INFINITE && TClock::now() >= deadline && !call->Started.load()) {
            // The own queue's lock is let go before the target's is taken. Two threads timing out
            // on each other would otherwise each hold the lock the other wants.
            l.unlock();
            std::lock_guard<std::mutex> g(FState->FMutex);
            // The first look at Started was made without the target's lock. Under it the answer is
            // final: the owner sets Started while holding the same mutex.
            if (!call->Started.load()) {
                call->Cancelled = true;
                return false;
            }
            continue; // it started in time: wait for its end
        }
        own.FState->FCond.wait_until(l, timeoutMs == INFINITE ? slice : std::min(slice, deadline));
        own.FState->FWoken = false;
    }
    if (call->Error) std::rethrow_exception(call->Error);
    return true;
}

// Calls are taken one at a time and run without the lock, so a call may itself send, post or serve
// this queue. Its exception is kept for the sender and does not stop the loop.
bool TThreadQueue::ProcessSentMessages() {
    bool any = false;
    while (true) {
        std::shared_ptr<TSentCall> call;
        {
            std::lock_guard<std::mutex> g(FState->FMutex);
            // The senders of cancelled calls have already returned false to their callers, so
            // these must be discarded, not run.
            while (!FState->FSent.empty() && FState->FSent.front()->Cancelled)
                FState->FSent.pop_front();
            if (FState->FSent.empty()) break;
            call = FState->FSent.front();
            FState->FSent.pop_front();
            call->Started = true;
        }
        try {
            call->Proc();
        } catch (...) {
            call->Error = std::current_exception();
        }
        // Error is in place before Done, and Done before the notification, so the woken sender
        // finds the result complete. The sender may return at once; the local reference keeps the
        // call valid for the next line.
        call->Done = true;
        call->Sender->Notify();
        any = true;
    }
    return any;
}

bool TThreadQueue::RunDueTimers() {
    bool any = false;
    const auto now = TClock::now();
    std::vector<std::pair<int, std::shared_ptr<TProc>>> due;
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        for (auto& [id, t] : FState->FTimers) {
            if (t.Due <= now && !t.Resting) {
                due.emplace_back(id, t.OnTimer);
                // The next tick counts from now, not from the missed due time, so a late timer
                // does not catch up in a burst. With an interval of 100 ms, due at 1000 and served
                // at 1350, it runs once and is next due at 1450. An interval of 0 is treated as 1
                // ms.
                t.Due = now + std::chrono::milliseconds(std::max<uint32_t>(t.IntervalMs, 1));
            }
        }
    }
    for (auto& [id, proc] : due) {
        {
            std::lock_guard<std::mutex> g(FState->FMutex);
            if (!FState->FTimers.count(id)) continue; // removed by an earlier handler
        }
        try {
            (*proc)();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
        any = true;
    }
    return any;
}

bool TThreadQueue::ProcessMessages() {
    bool any = ProcessSentMessages();
    // Most wakes of an idle main loop are timers alone: no list is made (an allocation each) for posted calls
    // unless there are some.
    std::optional<std::deque<TProc>> posted;
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        // Taking the whole list bounds the pass: a call that posts another leaves it for the next
        // pass, so self-posting calls cannot keep timers from running.
        if (!FState->FPosted.empty()) posted.emplace().swap(FState->FPosted);
        // Cleared under the same lock that takes the posted calls. A notification after this point
        // sets it again and ends the next wait.
        FState->FWoken = false;
    }
    if (posted)
        for (auto& p : *posted) {
            ProcessSentMessages(); // sent calls go before posted ones
            try {
                p();
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
            any = true;
        }
    any |= RunDueTimers();
    return any;
}

bool TThreadQueue::HasPendingWork() {
    std::lock_guard<std::mutex> g(FState->FMutex);
    if (!FState->FSent.empty() || !FState->FPosted.empty()) return true;
    const auto now = TClock::now();
    for (auto& [id, t] : FState->FTimers)
        if (t.Due <= now && !t.Resting) return true;
    return false;
}

uint32_t TThreadQueue::MillisecondsToNextTimer() {
    std::lock_guard<std::mutex> g(FState->FMutex);
    auto next = TClock::time_point::max();
    for (auto& [id, t] : FState->FTimers)
        if (!t.Resting) next = std::min(next, t.Due);
    if (next == TClock::time_point::max()) return INFINITE;
    // Rounded up: a wait of the whole milliseconds before the due time would end early, and the waiter would
    // spin through the last fraction of a millisecond.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - TClock::now()).count();
    // A timer 0.3 ms away gives 1, an overdue one 0. The cap at INFINITE - 1 keeps a very distant
    // timer from being read as "no timer".
    return ms <= 0 ? 0 : uint32_t(std::min<int64_t>(ms, INFINITE - 1));
}

bool TThreadQueue::WaitAndProcess(uint32_t timeoutMs) {
    if (!HasPendingWork()) {
        // The condition below does not look at timers; this limit makes the wait end for them. A
        // timer added or changed after the limit was computed sets FWoken through Notify, and the
        // wait ends early.
        uint32_t wait = std::min(timeoutMs, MillisecondsToNextTimer());
        std::unique_lock<std::mutex> l(FState->FMutex);
        auto ready = [this] { return FState->FWoken || !FState->FSent.empty() || !FState->FPosted.empty(); };
        if (wait == INFINITE)
            FState->FCond.wait(l, ready);
        else
            FState->FCond.wait_for(l, std::chrono::milliseconds(wait), ready);
    }
    return ProcessMessages();
}

void TThreadQueue::Shutdown() {
    std::deque<std::shared_ptr<TSentCall>> sent;
    // The calls that never ran are freed after the lock is let go: what they hold may take other locks or
    // reach this queue as it goes.
    std::deque<TProc> posted;
    std::map<int, TState::TTimerEntry> timers;
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        FState->FShutdown = true;
        // A copy of FShutdown that can be read without the mutex, by IsOwnerThread and by the
        // first check in SendTimeout.
        FClosed = true;
        sent.swap(FState->FSent);
        posted.swap(FState->FPosted);
        timers.swap(FState->FTimers);
    }
    posted.clear();
    timers.clear();
    // Each of these senders is blocked in SendTimeout: it wakes, sees Done and raises the error in
    // its own thread.
    for (auto& call : sent) {
        call->Error = std::make_exception_ptr(EThread(u"Thread queue closed before the call ran"));
        call->Done = true;
        call->Sender->Notify();
    }
    std::lock_guard<std::mutex> g(gQueuesMutex);
    // A TTimer or another holder may keep the closed queue alive, and the weak entry would still
    // lead to it. With the entry gone, a later thread given the same id does not find it here.
    Queues().erase(FThreadId);
}

int TThreadQueue::AddTimer(uint32_t intervalMs, TProc onTimer) {
    int id;
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        id = FState->FNextTimerId++;
        FState->FTimers[id] = TState::TTimerEntry{intervalMs, TClock::now() + std::chrono::milliseconds(intervalMs),
                                                  std::make_shared<TProc>(std::move(onTimer))};
    }
    // The owner may be asleep until a later timer, or with no limit at all; it must compute its
    // wait again.
    Notify();
    return id;
}

void TThreadQueue::SetTimerInterval(int timerId, uint32_t intervalMs) {
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        auto it = FState->FTimers.find(timerId);
        if (it == FState->FTimers.end()) return;
        it->second.IntervalMs = intervalMs;
        it->second.Due = TClock::now() + std::chrono::milliseconds(intervalMs);
        it->second.Resting = false; // a new beat
    }
    Notify();
}

// Needs no notification: an owner that wakes for a removed timer finds nothing due. A handler
// already running on the owner thread is not waited for.
void TThreadQueue::RemoveTimer(int timerId) {
    std::lock_guard<std::mutex> g(FState->FMutex);
    FState->FTimers.erase(timerId);
}

void TThreadQueue::RestTimer(int timerId) {
    std::lock_guard<std::mutex> g(FState->FMutex);
    auto it = FState->FTimers.find(timerId);
    if (it != FState->FTimers.end()) it->second.Resting = true;
}

bool TThreadQueue::TimerResting(int timerId) {
    std::lock_guard<std::mutex> g(FState->FMutex);
    auto it = FState->FTimers.find(timerId);
    return it != FState->FTimers.end() && it->second.Resting;
}

void TThreadQueue::WakeTimer(int timerId) {
    {
        std::lock_guard<std::mutex> g(FState->FMutex);
        auto it = FState->FTimers.find(timerId);
        if (it == FState->FTimers.end() || !it->second.Resting) return;
        TState::TTimerEntry& t = it->second;
        t.Resting = false;
        const auto now = TClock::now();
        if (t.Due < now) {
            const auto interval = std::chrono::milliseconds(std::max<uint32_t>(t.IntervalMs, 1));
            // Moves Due forward by whole intervals, rounding up, to the first beat not before now.
            // With an interval of 100 ms, due at 1000 and woken at 1250, three intervals give
            // 1300; woken at exactly 1300 it also gives 1300, due at once. A due time still ahead
            // is left as it is.
            t.Due += interval * ((now - t.Due + interval - TClock::duration(1)) / interval);
        }
    }
    Notify(); // the owner's wait ends at the next due timer, which may now be this one
}

// ---------------------------------------------------------------- main loop

void InitMainThread() {
    // Id and queue change under the lock QueueOf holds, so it cannot pair the new id with the
    // former main queue.
    std::lock_guard<std::mutex> g(gQueuesMutex);
    gMainThreadId = std::this_thread::get_id();
    gMainQueue.reset();
}

bool IsMainThread() {
    return std::this_thread::get_id() == gMainThreadId.load();
}
std::thread::id MainThreadID() {
    return gMainThreadId.load();
}

bool ProcessMessages() {
    return TThreadQueue::Current()->ProcessMessages();
}

namespace {
std::function<void(uint32_t)> gMainLoopPump; // set once by the bridge, on the main thread
} // namespace

namespace {
int gModalLoopDepth = 0; // main thread only
} // namespace

int ModalLoopDepth() {
    return gModalLoopDepth;
}

TModalLoopScope::TModalLoopScope() {
    // A count, not a flag: a dialog opened over a modal form makes it 2, and closing the dialog
    // still leaves 1.
    ++gModalLoopDepth;
}

TModalLoopScope::~TModalLoopScope() {
    --gModalLoopDepth;
}

void SetMainLoopPump(std::function<void(uint32_t waitMs)> pump) {
    gMainLoopPump = std::move(pump);
}

bool RunUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    auto q = TThreadQueue::Current();
    const bool pumped = gMainLoopPump && IsMainThread();
    // INFINITE has no special meaning here; it is an ordinary limit of 4294967295 ms, about 49.7
    // days.
    const auto deadline = TThreadQueue::TClock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        q->ProcessMessages();
        if (condition()) return true;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TThreadQueue::TClock::now()).count();
        // Less than a whole millisecond left counts as none. The condition gets one last look, as
        // it may have come true since the test above. A time limit of 0 thus serves the queue once
        // and answers.
        if (left <= 0) return condition();
        // Short waits: the condition may change on another thread without posting anything here.
        if (pumped)
            gMainLoopPump(uint32_t(std::min<int64_t>(left, 5)));
        else
            q->WaitAndProcess(uint32_t(std::min<int64_t>(left, 5)));
        if (condition()) return true;
    }
}

void SetApplicationExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard<std::mutex> g(gHandlerMutex);
    gExceptionHandler = std::move(handler);
}

// The handler is called outside the lock, so it may install another one. Without a handler the
// exception is thrown again here, the way to reach its type and message, then printed and logged.
void HandleApplicationException(std::exception_ptr e) {
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard<std::mutex> g(gHandlerMutex);
        handler = gExceptionHandler;
    }
    if (handler) {
        handler(e);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "Unhandled exception: %s\n", ex.what());
        NotifyLoggedException(u"(unhandled)", UTF8Decode(ex.what()));
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception\n");
        NotifyLoggedException(u"(unhandled)", {});
    }
}

// ---------------------------------------------------------------- threads

namespace {
thread_local TThread* tCurrentThread = nullptr;
}

TThread::TThread() = default;

TThread::~TThread() {
    // Not joinable means never started, detached by Start, or already joined by WaitFor: there is
    // nothing left to end.
    if (FThread.joinable()) {
        // By now the derived part is destroyed, so this reaches TThread's own TerminatedSet, not
        // an override.
        Terminate();
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach(); // freed from its own Execute
        else {
            WaitFor();
            FThread.join();
        }
    }
}

void TThread::Start() {
    // FStarted is not cleared when the thread ends, so an object runs its thread at most once.
    if (FStarted) throw EThread(u"Cannot call Start on a running or suspended thread");
    FStarted = true;
    TLockGuard started(FStartLock);
    FThread = std::thread([this] {
        { TLockGuard g(FStartLock); }
        Run();
    });
    FThreadId = FThread.get_id();
    // Run deletes such an object from inside its own thread, and a std::thread destroyed while
    // joinable ends the program. If the flag is set after Start, the destructor does the
    // detaching.
    if (FFreeOnTerminate) FThread.detach();
}

void TThread::Run() {
    tCurrentThread = this;
    try {
        Execute();
    } catch (...) {
        // Letting it leave the thread function would end the process; it is kept for
        // GetFatalException instead.
        FFatalException = std::current_exception();
    }
    // Read before the event is set: from then on a waiting owner may destroy the object, so Run
    // must not touch its members unless it is the one that frees it.
    const bool freeOnTerminate = FFreeOnTerminate;
    try {
        DoTerminate();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    FFinished = true;
    tCurrentThread = nullptr;
    FDone.SetEvent();
    if (freeOnTerminate) delete this;
}

void TThread::DoTerminate() {
    // Waits for the main thread to run the handler, so FDone is set after OnTerminate has
    // finished. A main thread blocked in WaitFor serves the call from there.
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Terminate() {
    FTerminated = true;
    TerminatedSet();
}

int TThread::WaitFor() {
    // A thread that was not started has no end to wait for; the answer is whatever return value
    // was set.
    if (!FStarted) return FReturnValue;
    if (std::this_thread::get_id() == FThreadId) throw EThread(u"Thread cannot wait for itself");
    auto own = TThreadQueue::Current();
    // FDone does not notify this thread's queue, nor does a sent call set FDone, so the two are
    // polled in turn: a call sent here waits about 5 ms at most before it is looked at.
    while (FDone.WaitFor(5) != wrSignaled)
        own->ProcessSentMessages();
    // FDone is set before the thread's thread_local objects go, its queue holder among them; the
    // join waits for those too.
    if (FThread.joinable()) FThread.join();
    return FReturnValue;
}

void TThread::Synchronize(TThread*, TProc proc) {
    if (IsMainThread()) {
        proc();
        return;
    }
    TThreadQueue::Main()->Send(std::move(proc));
}

void TThread::Queue(TThread* thread, TProc proc) {
    if (IsMainThread()) {
        proc();
        return;
    }
    ForceQueue(thread, std::move(proc));
}

void TThread::ForceQueue(TThread*, TProc proc) {
    TThreadQueue::Main()->Post(std::move(proc));
}

void TThread::NameThreadForDebugging(const String& name) {
    // The name is cut first because the system call refuses a longer one as a whole instead of
    // shortening it.
    std::string n = UTF8Encode(name).substr(0, 15);
    pthread_setname_np(pthread_self(), n.c_str());
}

TThread* TThread::CurrentThread() {
    return tCurrentThread;
}

// ---------------------------------------------------------------- timers

struct TTimerWake::TState {
    std::mutex Lock;
    std::shared_ptr<TThreadQueue> Queue; // guarded by Lock, with TimerId
    int TimerId = 0;                     // 0 while there is no timer or it is not in its queue
};

TTimerWake::TTimerWake() : F(std::make_shared<TState>()) {}

void TTimerWake::operator()() const {
    // Held across WakeTimer, so the timer cannot detach itself midway. The queue's wake handler
    // runs inside this lock too and must not call this wake or reconfigure its timer.
    std::lock_guard<std::mutex> g(F->Lock);
    if (F->TimerId) F->Queue->WakeTimer(F->TimerId);
}

// The queue is fixed here, by the creating thread. OnTimer has no handler yet, so Update adds
// nothing; the timer enters the queue when one is assigned.
TTimer::TTimer() : FQueue(TThreadQueue::Current()), FSelf(std::make_shared<std::atomic<TTimer*>>(this)) {
    Update();
}

// FSelf is cleared first: a callback that RunDueTimers has already collected holds its own
// reference to it and finds null. Then the wake is cut off, and last the queue's entry goes.
TTimer::~TTimer() {
    *FSelf = nullptr;
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (FWake) {
        std::lock_guard<std::mutex> w(FWake->Lock);
        FWake->TimerId = 0;
    }
    if (FTimerId) FQueue->RemoveTimer(FTimerId);
}

void TTimer::SetWake(const TTimerWake& lWake) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    // This inner scope ends before the new wake is locked, so handing over the same wake again
    // does not lock its mutex twice.
    if (FWake) {
        std::lock_guard<std::mutex> w(FWake->Lock);
        FWake->TimerId = 0;
    }
    FWake = lWake.F;
    std::lock_guard<std::mutex> w(FWake->Lock);
    FWake->Queue = FQueue;
    FWake->TimerId = FTimerId;
}

void TTimer::Rest() {
    std::lock_guard<std::recursive_mutex> g(FLock);
    // Without a wake nothing could end the rest, so the timer stays awake.
    if (FWake && FTimerId) FQueue->RestTimer(FTimerId);
}

bool TTimer::Resting() const {
    return FTimerId && FQueue->TimerResting(FTimerId);
}

void TTimer::SetEnabled(bool v) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    // Setting the same value again must not restart the beat.
    if (v == FEnabled) return;
    FEnabled = v;
    Update();
}

void TTimer::SetInterval(uint32_t v) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (v == FInterval) return;
    FInterval = v;
    Update();
}

TTimerEvent& TTimerEvent::operator=(TNotifyEvent AHandler) {
    const bool had = bool(FHandler);
    FHandler = std::move(AHandler);
    // Exchanging one handler for another keeps the queue's entry and its beat; going from none to
    // one, or back, adds or removes the entry.
    if (had != bool(FHandler)) FOwner.Update();
    return *this;
}

// Settings take effect by removing the entry and adding a new one, so the beat starts afresh,
// awake and under a new id. The lock is re-entrant because SetEnabled and SetInterval call this
// while holding it.
void TTimer::Update() {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (FTimerId) {
        FQueue->RemoveTimer(FTimerId);
        FTimerId = 0;
    }
    if (FEnabled && FInterval > 0 && OnTimer) {
        auto self = FSelf;
        // Captures the shared cell, not the timer, since the queue may still hold this function
        // when the timer is gone.
        FTimerId = FQueue->AddTimer(FInterval, [self] {
            TTimer* t = self->load();
            if (t && t->OnTimer) t->OnTimer(t);
        });
    }
    // Hands the wake the new id, or 0 when there is no entry. Until then it holds the old id,
    // which WakeTimer no longer finds and ignores.
    if (FWake) {
        std::lock_guard<std::mutex> w(FWake->Lock);
        FWake->TimerId = FTimerId;
    }
}
