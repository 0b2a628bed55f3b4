// Wall-clock time in UTC, the culture-independent number format, millisecond and performance ticks,
// and the compact 1 to 4 byte encoding of unsigned numbers carried by the voice packets.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// The current UTC date and time from the system time.
TDateTime NowUTC();
// A Windows file time (100-ns units since 1601-01-01) as a day count.
TDateTime FileTimeToDateTime(uint64_t lFileTime);
// English (United States): "." decimal separator, "," thousands separator, whatever the user's locale.
TFormatSettings GetInvariantFormatSettings();

// Millisecond tick count; wraps after about 49.7 days.
uint32_t GetTickCount32();
// Elapsed ticks from lStart to lNow; across the wrap the answer is one less than the true distance.
uint32_t TickDiff(uint32_t lNow, uint32_t lStart);

uint64_t QueryPerformanceCounter64();
// (lNow - lStart) in milliseconds, truncated towards zero.
int64_t PerformanceTicksToMilliseconds(uint64_t lStart, uint64_t lNow);

// Values above this cannot be stored as a compact cardinal.
inline constexpr uint32_t cMaxCompactCardinal = 538984575;
// lWord holds the stored bytes in its low lLength bytes (little-endian); lLength is 0 when lValue is too large.
void EncodeCompactCardinal(uint32_t lValue, uint32_t& lWord, int& lLength);
// lWord is the 32-bit word read little-endian at the value's first byte.
void DecodeCompactCardinal(uint32_t lWord, uint32_t& lValue, int& lLength);
