// The main loop's clock and the controller's timers over whichever clock is installed.
#include "contacts/logic/LQ.Clock.h"

#include <chrono>
#include <mutex>

#include "platform/rtl/Threads.h"

namespace {

// Runs timers on the main thread's queue and lets the clock behind them be exchanged. LQClock
// makes the default clock on first use, and a TLQTimer keeps the clock it started with, so a later
// SetLQClock does not touch it. Changes to a timer go through Update, which stops and starts it.
class TMainLoopClock : public ILQClock {
  public:
    int64_t GetTickCount() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int StartTimer(uint32_t lIntervalMs, TProc lOnTimer) override {
        return TThreadQueue::Main()->AddTimer(lIntervalMs, std::move(lOnTimer));
    }
    void StopTimer(int lTimerId) override { TThreadQueue::Main()->RemoveTimer(lTimerId); }
};

std::mutex GClockLock;
std::shared_ptr<ILQClock> GClock;

} // namespace

std::shared_ptr<ILQClock> LQClock() {
    std::lock_guard<std::mutex> g(GClockLock);
    if (!GClock) GClock = std::make_shared<TMainLoopClock>();
    return GClock;
}

// Passing null makes the next LQClock call create a main-loop clock; the answer is null if none
// existed yet.
std::shared_ptr<ILQClock> SetLQClock(std::shared_ptr<ILQClock> lClock) {
    std::lock_guard<std::mutex> g(GClockLock);
    std::shared_ptr<ILQClock> previous = GClock;
    GClock = std::move(lClock);
    return previous;
}

TLQTimer::TLQTimer() : FClock(LQClock()), FSelf(std::make_shared<std::atomic<TLQTimer*>>(this)) {
    Update();
}

TLQTimer::~TLQTimer() {
    // Cleared first, so a callback that still comes finds null instead of a destroyed timer.
    FSelf->store(nullptr);
    if (FTimerId) FClock->StopTimer(FTimerId);
}

void TLQTimer::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    Update();
}

void TLQTimer::SetInterval(uint32_t Value) {
    if (FInterval == Value) return;
    FInterval = Value;
    Update();
}

void TLQTimer::Update() {
    if (FTimerId) FClock->StopTimer(FTimerId);
    FTimerId = 0;
    if (!FEnabled || FInterval == 0) return;
    // The callback holds the cell weakly and never the timer itself, so it cannot prolong its
    // life.
    std::weak_ptr<std::atomic<TLQTimer*>> self = FSelf;
    FTimerId = FClock->StartTimer(FInterval, [self] {
        const auto cell = self.lock();
        TLQTimer* timer = cell ? cell->load() : nullptr;
        if (timer && timer->FEnabled && timer->OnTimer) timer->OnTimer(timer);
    });
}
