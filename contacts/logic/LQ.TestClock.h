// For the controller's tests: a clock that stands still until the test moves it on.
#pragma once

#include <map>

#include "contacts/logic/LQ.Clock.h"
#include "platform/rtl/Threads.h"

namespace lqtest {

// Time stands still until the test moves it on; timers due on the way fire in the order of their due times,
// and the main loop is served after each.
class TTestClock : public ILQClock {
  public:
    int64_t GetTickCount() override { return FNow; }
    int StartTimer(uint32_t lIntervalMs, TProc lOnTimer) override {
        FTimers[++FLastId] = {lIntervalMs, FNow + lIntervalMs, std::move(lOnTimer)};
        return FLastId;
    }
    void StopTimer(int lTimerId) override { FTimers.erase(lTimerId); }
    void Advance(int64_t lMs) {
        const int64_t end = FNow + lMs;
        for (;;) {
            auto next = FTimers.end();
            for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
                if (it->second.Due <= end && (next == FTimers.end() || it->second.Due < next->second.Due)) next = it;
            if (next == FTimers.end()) break;
            FNow = next->second.Due;
            next->second.Due += next->second.Interval;
            const TProc call = next->second.OnTimer;
            call();
            ProcessMessages();
        }
        FNow = end;
    }

  private:
    struct TTimer {
        uint32_t Interval;
        int64_t Due;
        TProc OnTimer;
    };
    // Not 0: a tick count of 0 means "no wait" to the session.
    int64_t FNow = 1000000;
    int FLastId = 0;
    std::map<int, TTimer> FTimers;
};

} // namespace lqtest
