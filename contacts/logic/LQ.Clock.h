// The contact-list program's time: its timers, a monotonic millisecond count. The program uses the main
// loop's own; tests install a clock of their own and move time on by hand, so the controller's timer rules
// (poll intervals, error periods, refreshes) are tested without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"

class ILQClock {
  public:
    virtual ~ILQClock() = default;
    virtual int64_t GetTickCount() = 0;
    // Calls lOnTimer on the main thread every lIntervalMs (above 0) until stopped; answers its id.
    virtual int StartTimer(uint32_t lIntervalMs, TProc lOnTimer) = 0;
    // Unknown ids are ignored; may be called from the timer's own call.
    virtual void StopTimer(int lTimerId) = 0;
};

// The clock in use: the main loop's unless a test installed another.
std::shared_ptr<ILQClock> LQClock();
// Installs lClock for timers made from now on (null: the main loop's again); answers the one it replaces.
std::shared_ptr<ILQClock> SetLQClock(std::shared_ptr<ILQClock> lClock);

// A window timer of the controller: enabled when made, 1000 ms, on the clock in use when it was made; main
// thread only. Changing the interval of a running timer starts its period again.
class TLQTimer : public TObject {
  public:
    TLQTimer();
    ~TLQTimer() override;
    TLQTimer(const TLQTimer&) = delete;
    TLQTimer& operator=(const TLQTimer&) = delete;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    uint32_t GetInterval() const { return FInterval; }
    void SetInterval(uint32_t Value);
    int64_t GetTickCount() const { return FClock->GetTickCount(); }
    TNotifyEvent OnTimer;

  private:
    void Update();

    const std::shared_ptr<ILQClock> FClock;
    const std::shared_ptr<std::atomic<TLQTimer*>> FSelf;
    bool FEnabled = true;
    uint32_t FInterval = 1000;
    int FTimerId = 0;
};
