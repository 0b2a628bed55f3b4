// Round-trip times of one session type: a ring of the last 30 keep-alive samples with their mean and
// deviation after outliers are left out.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/rtl/Threads.h"

class TvxPingList : public TObject {
  public:
    static constexpr int cCapacity = 30;
    // A first sample above this is the connection's set-up, not its round trip.
    static constexpr int cMaxFirstSample = 599;

    void Add(int32_t lTicks);
    // -1 gives the mean of all held samples without the smallest and largest (when 3 or more); a count of 1
    // or more the mean of the newest ones. -1 when empty or for a count of 0.
    int32_t CalculateAverage(int32_t lCount);
    // The held samples in slot order without the first smallest and the first largest.
    std::vector<int32_t> GetPings();
    int32_t GetCount();

    // Read without the lock.
    std::atomic<int32_t> FMean{0};
    std::atomic<int32_t> FStdDev{0};

  private:
    // Writers: the keep-alive echo on the sessions' dispatch threads; readers: the main thread.
    TCriticalSection FLock;
    int32_t FPings[cCapacity] VX_GUARDED_BY(FLock) = {};
    int32_t FCount VX_GUARDED_BY(FLock) = 0;
    int32_t FIndex VX_GUARDED_BY(FLock) = -1;
    int32_t FSum VX_GUARDED_BY(FLock) = 0;
    double FSumSq VX_GUARDED_BY(FLock) = 0;
};

// 5 (best) to 0 for a round-trip time in milliseconds; 0 for negative values (no samples).
int32_t GetPingRating(int32_t lPing);
