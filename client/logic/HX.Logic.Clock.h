// The main loop's time as the logic reads it: its timers, a monotonic millisecond count and the UTC time.
// The program uses the main loop's own; tests install a virtual clock and move time on by hand, so timer
// rules (retries, time-outs, warnings after so many seconds) are tested without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"

class ILogicClock {
  public:
    virtual ~ILogicClock() = default;
    // Milliseconds on a monotonic scale: stopwatches and elapsed times.
    virtual int64_t GetTickCount() = 0;
    virtual TDateTime GetUTCNow() = 0;
    // Calls lOnTimer on the main thread every lIntervalMs (above 0) until the timer is stopped; answers its id.
    virtual int StartTimer(uint32_t lIntervalMs, TProc lOnTimer) = 0;
    // Unknown ids are ignored; may be called from the timer's own call.
    virtual void StopTimer(int lTimerId) = 0;
};

// The clock in use: the main loop's unless a test installed another.
std::shared_ptr<ILogicClock> LogicClock();
// Installs lClock for timers and stopwatches made from now on (null: the main loop's again); answers the
// one it replaces.
std::shared_ptr<ILogicClock> SetLogicClock(std::shared_ptr<ILogicClock> lClock);

// The logic's timer: enabled when made, 1000 ms, on the clock in use when it was made; main thread only.
class TLogicTimer : public TObject {
  public:
    TLogicTimer();
    ~TLogicTimer() override;
    TLogicTimer(const TLogicTimer&) = delete;
    TLogicTimer& operator=(const TLogicTimer&) = delete;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    uint32_t GetInterval() const { return FInterval; }
    // 0 stops the timer until another interval is set.
    void SetInterval(uint32_t Value);
    TNotifyEvent OnTimer;

  private:
    void Update();

    const std::shared_ptr<ILogicClock> FClock;
    // Cleared on destruction: a call the clock already took out runs against nothing.
    const std::shared_ptr<std::atomic<TLogicTimer*>> FSelf;
    bool FEnabled = true;
    uint32_t FInterval = 1000;
    int FTimerId = 0;
};

// Elapsed time on the clock in use when it was started; main thread only.
class TLogicStopwatch {
  public:
    // Runs on from the time already counted.
    void Start();
    void Stop();
    // Stops and forgets the time counted.
    void Reset();
    // Reset and Start.
    void Restart();
    bool IsRunning() const { return FRunning; }
    int64_t GetElapsedMilliseconds() const;

  private:
    std::shared_ptr<ILogicClock> FClock;
    bool FRunning = false;
    int64_t FStartTick = 0;
    int64_t FElapsed = 0; // counted before the current run
};
