// Time, ticks and compact numbers.
#include "common/vxCommonSysUtils.h"

#include <time.h>

#include "platform/rtl/DateUtils.h"

namespace {
// The monotonic clock counts nanoseconds.
constexpr int64_t cPerformanceFrequency = 1000000000;
// A day is 86,400 seconds of 10,000,000 units of 100 ns each.
constexpr double cFileTimeUnitsPerDay = 864000000000.0;
constexpr double cFileTimeEpochDays = 109205; // 1601-01-01 before 1899-12-30

uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
} // namespace

TDateTime NowUTC() {
    return NowUTCDateTime();
}

TDateTime FileTimeToDateTime(uint64_t lFileTime) {
    return TDateTime(double(lFileTime) / cFileTimeUnitsPerDay - cFileTimeEpochDays);
}

TFormatSettings GetInvariantFormatSettings() {
    TFormatSettings fs = TFormatSettings::EnUS();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    return fs;
}

uint32_t GetTickCount32() {
    // The cast keeps the low 32 bits, and that is what makes the count start again at 0 after
    // 4294967295 ms.
    return uint32_t(MonotonicNanoseconds() / 1000000u);
}

uint32_t TickDiff(uint32_t lNow, uint32_t lStart) {
    if (lNow >= lStart) return lNow - lStart;
    return (UINT32_MAX - lStart) + lNow;
}

uint64_t QueryPerformanceCounter64() {
    return MonotonicNanoseconds();
}

int64_t PerformanceTicksToMilliseconds(uint64_t lStart, uint64_t lNow) {
    // The unsigned difference read as signed turns negative when lNow is the earlier one, and 128
    // bits keep the multiplication by 1000 from overflowing.
    const __int128 diff = __int128(int64_t(lNow - lStart));
    return int64_t(diff * 1000 / cPerformanceFrequency);
}

// The low bits tell the length: 0 is one byte, 01 two, 011 three and 111 four. Each range starts
// where the shorter one ends, so a value has a single stored form: 16511 becomes (16511 - 128) * 4
// + 1 = 0xFFFD.
void EncodeCompactCardinal(uint32_t lValue, uint32_t& lWord, int& lLength) {
    if (lValue <= 127) {
        lWord = lValue * 2;
        lLength = 1;
    } else if (lValue <= 16511) {
        lWord = (lValue - 128) * 4 + 1;
        lLength = 2;
    } else if (lValue <= 2113663) {
        lWord = (lValue - 16512) * 8 + 3;
        lLength = 3;
    } else if (lValue <= cMaxCompactCardinal) {
        lWord = (lValue - 2113664) * 8 + 7;
        lLength = 4;
    } else {
        lWord = 0;
        lLength = 0;
    }
}

void DecodeCompactCardinal(uint32_t lWord, uint32_t& lValue, int& lLength) {
    if ((lWord & 1) == 0) {
        lValue = (lWord >> 1) & 127;
        lLength = 1;
    } else if ((lWord & 3) == 1) {
        lValue = ((lWord & 0xFFFF) >> 2) + 128;
        lLength = 2;
    } else if ((lWord & 7) == 3) {
        lValue = ((lWord >> 3) & 0x1FFFFF) + 16512;
        lLength = 3;
    } else {
        // The 29 bits left after the shift reach 536870911, and with the offset 538984575, which
        // is cMaxCompactCardinal.
        lValue = (lWord >> 3) + 2113664;
        lLength = 4;
    }
}
