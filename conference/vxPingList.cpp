// The ping list's incremental sums and its outlier removal.
#include "conference/vxPingList.h"

#include <cmath>

#include "common/vxLog.h"

namespace {

// Mean and standard deviation of n samples from their sum and sum of squares; the deviation is 0 below two
// samples or without spread.
void Moments(int64_t lSum, double lSumSq, int32_t lCount, int32_t& lMean, int32_t& lStdDev) {
    // lCount must not be 0. For 10 and 20 the mean is 30 / 2 = 15 and the variance (500 - 900 / 2)
    // / 1 = 50, so the deviation is 7.
    lMean = int32_t(lSum / lCount);
    lStdDev = 0;
    if (lCount >= 2) {
        const double variance = (lSumSq - double(lSum) * double(lSum) / lCount) / (lCount - 1);
        if (variance > 0) lStdDev = int32_t(std::nearbyint(std::sqrt(variance)));
    }
}

} // namespace

void TvxPingList::Add(int32_t lTicks) {
    TLockGuard g(FLock);
    // A rejected sample changes nothing, so the next one is again tested as the first.
    if (FCount == 0 && lTicks > cMaxFirstSample) return;
    // FIndex starts at -1, so the first sample takes slot 0. Once the ring is full, the next slot
    // holds the oldest sample.
    FIndex = (FIndex + 1) % cCapacity;
    // Must be read before the slot is overwritten below, as the sums give up the old value for the
    // new one.
    const int32_t old = FCount == cCapacity ? FPings[FIndex] : 0;
    FSum += lTicks - old;
    FSumSq += double(lTicks) * lTicks - double(old) * old;
    if (FCount < cCapacity) ++FCount;
    int32_t m, s;
    Moments(FSum, FSumSq, FCount, m, s);
    FPings[FIndex] = lTicks;
    if (FCount == 1) return;
    int64_t sum = 0;
    double sumSq = 0;
    int32_t n = 0;
    for (int32_t i = 0; i < FCount; ++i) {
        const int32_t p = FPings[i];
        // With 29 samples of 50 and one of 350, m is 60 and s is 55. The limits are -105 and 225,
        // so 350 is left out and the published mean is 50.
        if (p > m + 3 * s || p < m - 3 * s) continue;
        sum += p;
        sumSq += double(p) * p;
        ++n;
    }
    // Moments divides by the count; with no sample left the published values stay.
    if (n == 0) return;
    int32_t mean, dev;
    Moments(sum, sumSq, n, mean, dev);
    FMean = mean;
    if (n > 1) FStdDev = dev;
}

int32_t TvxPingList::CalculateAverage(int32_t lCount) {
    return Guarded(this, u"CalculateAverage", int32_t(-1), [&] {
        TLockGuard g(FLock);
        if (FCount == 0 || lCount == 0) return int32_t(-1);
        int64_t sum = 0;
        if (lCount < 0) {
            int32_t lo = FPings[0], hi = FPings[0];
            for (int32_t i = 0; i < FCount; ++i) {
                sum += FPings[i];
                lo = std::min(lo, FPings[i]);
                hi = std::max(hi, FPings[i]);
            }
            // 10, 20 and 90 give (120 - 10 - 90) / 1 = 20. Below three samples nothing would
            // remain to divide by, so the plain mean is used.
            if (FCount >= 3) return int32_t((sum - lo - hi) / (FCount - 2));
            return int32_t(sum / FCount);
        }
        const int32_t n = std::min(lCount, FCount);
        // Walks back from the newest slot, from 0 on to 29. As n is at most FCount, it stays
        // within filled slots.
        for (int32_t i = 0, slot = FIndex; i < n; ++i, slot = slot == 0 ? cCapacity - 1 : slot - 1)
            sum += FPings[slot];
        return int32_t(sum / n);
    });
}

std::vector<int32_t> TvxPingList::GetPings() {
    return Guarded(this, u"GetPings", std::vector<int32_t>{}, [&] {
        TLockGuard g(FLock);
        std::vector<int32_t> pings;
        if (FCount == 0) return pings;
        // Strict comparisons keep the first of equal values. If all are equal, lo and hi are both
        // slot 0 and only one sample is dropped.
        int32_t lo = 0, hi = 0;
        for (int32_t i = 1; i < FCount; ++i) {
            if (FPings[i] < FPings[lo]) lo = i;
            if (FPings[i] > FPings[hi]) hi = i;
        }
        for (int32_t i = 0; i < FCount; ++i)
            if (i != lo && i != hi) pings.push_back(FPings[i]);
        return pings;
    });
}

int32_t TvxPingList::GetCount() {
    TLockGuard g(FLock);
    return FCount;
}

int32_t GetPingRating(int32_t lPing) {
    struct TBand {
        int32_t Upto, Rating;
    };
    // Upper limits are inclusive and must ascend, since the first match wins: 40 rates 5, 41 rates
    // 4, and 191 falls through to 0.
    static constexpr TBand cBands[] = {{40, 5}, {60, 4}, {100, 3}, {140, 2}, {190, 1}};
    if (lPing < 0) return 0;
    for (const TBand& b : cBands)
        if (lPing <= b.Upto) return b.Rating;
    return 0;
}
