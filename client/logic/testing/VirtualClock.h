// A clock for the logic's tests: time stands still until the test moves it on, and the timers due on the
// way fire in the order of their due times.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.Logic.Clock.h"

class TVirtualClock : public ILogicClock {
  public:
    // Starts at tick 0 and at lStartUTC.
    explicit TVirtualClock(TDateTime lStartUTC = TDateTime(46023.0)); // 2026-01-01 00:00 UTC

    int64_t GetTickCount() override { return FNow; }
    TDateTime GetUTCNow() override;
    int StartTimer(uint32_t lIntervalMs, TProc lOnTimer) override;
    void StopTimer(int lTimerId) override;

    // Moves time on by lMs. Each timer due on the way fires at its due time (the clock reads that time
    // during the call); timers due at the same time fire in the order they were started. A timer started
    // by a timer's call fires in the same Advance when it falls due before its end.
    void Advance(int64_t lMs);
    // Moves time to the next due timer and fires it; false (time unchanged) when no timer runs.
    bool FireNext();
    size_t GetTimerCount() const { return FTimers.size(); }
    // The interval of each running timer, in the order they were started.
    std::vector<uint32_t> GetTimerIntervals() const;
    // Also serve the main loop after each timer call, so deferred calls the timers leave behind run too.
    void SetPumpMainLoop(bool Value) { FPumpMainLoop = Value; }

  private:
    struct TTimer {
        uint32_t Interval;
        int64_t Due;
        TProc OnTimer;
    };
    // The running timer due first (ties: the lowest id, the one started first); FTimers.end() for none.
    std::map<int, TTimer>::iterator NextDue();
    void Fire(std::map<int, TTimer>::iterator lTimer);

    const TDateTime FStartUTC;
    int64_t FNow = 0;
    int FLastId = 0;
    bool FAdvancing = false;
    bool FPumpMainLoop = false;
    std::map<int, TTimer> FTimers;
};

// Installs a fresh virtual clock as the logic's clock for its lifetime, then puts the previous one back.
class TVirtualClockScope {
  public:
    TVirtualClockScope();
    ~TVirtualClockScope();
    TVirtualClockScope(const TVirtualClockScope&) = delete;
    TVirtualClockScope& operator=(const TVirtualClockScope&) = delete;
    TVirtualClock& Clock() { return *FClock; }
    TVirtualClock* operator->() { return FClock.get(); }

  private:
    const std::shared_ptr<TVirtualClock> FClock;
    std::shared_ptr<ILogicClock> FPrevious;
};
