// The main loop's clock and the logic's timers and stopwatches over whichever clock is installed.
#include "client/logic/HX.Logic.Clock.h"

#include <chrono>
#include <mutex>

#include "common/vxCommonSysUtils.h"
#include "platform/rtl/Threads.h"

namespace {

// Supplies the time behind timers and stopwatches, by default from the steady clock and the main
// thread queue. One shared clock sits behind a lock and is made on first request. A timer holds on
// to the clock it was built with, and a stopwatch to the one it first started on, so installing
// another leaves both undisturbed. Each change to a timer's settings ends its registration and, if
// it should still run, makes a new one.
class TMainLoopClock : public ILogicClock {
  public:
    int64_t GetTickCount() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    TDateTime GetUTCNow() override { return NowUTC(); }
    int StartTimer(uint32_t lIntervalMs, TProc lOnTimer) override {
        return TThreadQueue::Main()->AddTimer(lIntervalMs, std::move(lOnTimer));
    }
    void StopTimer(int lTimerId) override { TThreadQueue::Main()->RemoveTimer(lTimerId); }
};

std::mutex GClockLock;
std::shared_ptr<ILogicClock> GClock;

} // namespace

std::shared_ptr<ILogicClock> LogicClock() {
    std::lock_guard lGuard(GClockLock);
    // Also reached after a null clock was installed: the next request makes a fresh main loop
    // clock.
    if (!GClock) GClock = std::make_shared<TMainLoopClock>();
    return GClock;
}

std::shared_ptr<ILogicClock> SetLogicClock(std::shared_ptr<ILogicClock> lClock) {
    std::lock_guard lGuard(GClockLock);
    std::shared_ptr<ILogicClock> lPrevious = std::move(GClock);
    GClock = std::move(lClock);
    return lPrevious;
}

// ---------------------------------------------------------------- TLogicTimer

TLogicTimer::TLogicTimer() : FClock(LogicClock()), FSelf(std::make_shared<std::atomic<TLogicTimer*>>(this)) {
    Update();
}

TLogicTimer::~TLogicTimer() {
    *FSelf = nullptr;
    if (FTimerId) FClock->StopTimer(FTimerId);
}

void TLogicTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Update();
}

void TLogicTimer::SetInterval(uint32_t Value) {
    if (Value == FInterval) return;
    FInterval = Value;
    Update();
}

void TLogicTimer::Update() {
    // Id 0 means nothing is registered. Stopping the old timer first keeps two from firing for one
    // object.
    if (FTimerId) {
        FClock->StopTimer(FTimerId);
        FTimerId = 0;
    }
    if (!FEnabled || FInterval == 0) return;
    // Captures the shared cell, not this, so a late call finds null once the timer is destroyed.
    FTimerId = FClock->StartTimer(FInterval, [lSelf = FSelf] {
        TLogicTimer* lTimer = lSelf->load();
        if (lTimer && lTimer->OnTimer) lTimer->OnTimer(lTimer);
    });
}

// ---------------------------------------------------------------- TLogicStopwatch

void TLogicStopwatch::Start() {
    if (FRunning) return;
    // Kept across Stop, as tick counts from different clocks can't be subtracted.
    if (!FClock) FClock = LogicClock();
    FStartTick = FClock->GetTickCount();
    FRunning = true;
}

void TLogicStopwatch::Stop() {
    if (!FRunning) return;
    FElapsed += FClock->GetTickCount() - FStartTick;
    FRunning = false;
}

void TLogicStopwatch::Reset() {
    FRunning = false;
    FElapsed = 0;
    FClock = nullptr;
}

void TLogicStopwatch::Restart() {
    Reset();
    Start();
}

int64_t TLogicStopwatch::GetElapsedMilliseconds() const {
    // Started at 1000, stopped at 1400, started again at 2000 and read at 2100: 400 + 2100 - 2000
    // = 500.
    return FRunning ? FElapsed + FClock->GetTickCount() - FStartTick : FElapsed;
}
