/*
 * Checks the compact number encoding, the tick arithmetic, the time conversions and the fixed
 * number format. The encoding cases go both ways: a value is encoded and compared byte by byte in
 * stored order, then the same bytes are read back as a four-byte word and decoded. Tick and file
 * time cases compare with fixed results, while the running clocks are only held to loose limits so
 * that a slow machine does not fail them. The tests share no state and can run in any order.
 */
#include "common/vxCommonSysUtils.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/rtl/DateUtils.h"

namespace {
TBytes StoredBytes(uint32_t word, int length) {
    TBytes b;
    for (int i = 0; i < length; ++i)
        b.push_back(uint8_t(word >> (8 * i)));
    return b;
}
uint32_t ReadWord(const TBytes& b) { // what the voice packet reader does: four bytes, little-endian
    uint32_t w = 0;
    // Bytes past the end are filled with 0xAA rather than 0, so a decoder that forgot to mask them
    // off would give a wrong value.
    for (size_t i = 0; i < 4; ++i)
        w |= uint32_t(i < b.size() ? b[i] : 0xAA) << (8 * i);
    return w;
}
} // namespace

TEST(CompactCardinal, TableOfBoundaries) {
    struct {
        uint32_t value;
        TBytes bytes;
    } cases[] = {
        {0, {0x00}},
        {1, {0x02}},
        {127, {0xFE}},
        {128, {0x01, 0x00}},
        {16511, {0xFD, 0xFF}},
        {16512, {0x03, 0x00, 0x00}},
        {2113663, {0xFB, 0xFF, 0xFF}},
        {2113664, {0x07, 0x00, 0x00, 0x00}},
        {538984575, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    // The table holds the first and last value of each length, where a wrong offset or limit would
    // show.
    for (auto& c : cases) {
        uint32_t word = 0;
        int length = -1;
        EncodeCompactCardinal(c.value, word, length);
        EXPECT_EQ(StoredBytes(word, length), c.bytes) << c.value;
        uint32_t back = 0;
        int backLength = 0;
        DecodeCompactCardinal(ReadWord(c.bytes), back, backLength); // bytes after the value are noise
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(backLength, length) << c.value;
    }
}

TEST(CompactCardinal, TooLargeHasNoLength) {
    for (uint32_t v : {538984576u, 0xFFFFFFFFu}) {
        // The start values differ from what the encoder writes for a value out of range, so a
        // length of 0 proves that it was set.
        uint32_t word = 1;
        int length = -1;
        EncodeCompactCardinal(v, word, length);
        EXPECT_EQ(length, 0) << v;
    }
}

TEST(CompactCardinal, DecodeIgnoresFollowingBytes) {
    uint32_t v = 0;
    int length = 0;
    DecodeCompactCardinal(0xFFFFFF02u, v, length);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(length, 1);
    DecodeCompactCardinal(0xFFFF0001u, v, length);
    EXPECT_EQ(v, 128u);
    EXPECT_EQ(length, 2);
}

TEST(CompactCardinal, RoundTripAcrossEveryRange) {
    // The steps 0, 1, 4, 13, 40 and so on reach all four lengths in a few rounds.
    for (uint64_t v = 0; v <= cMaxCompactCardinal; v = v * 3 + 1) {
        for (uint64_t x : {v, v + 1}) {
            if (x > cMaxCompactCardinal) continue;
            uint32_t word = 0, back = 0;
            int length = 0, backLength = 0;
            EncodeCompactCardinal(uint32_t(x), word, length);
            DecodeCompactCardinal(word, back, backLength);
            ASSERT_EQ(back, x);
            ASSERT_EQ(backLength, length);
        }
    }
}

TEST(Ticks, TickDiffAcrossTheWrap) {
    struct {
        uint32_t now, start, diff;
    } cases[] = {
        {5, 4294967290u, 10}, // one less than the true distance of 11, as peers expect
        {0, 4294967295u, 0},  {100, 100, 0}, {4294967295u, 0, 4294967295u}, {1500, 1000, 500},
    };
    for (auto& c : cases)
        EXPECT_EQ(TickDiff(c.now, c.start), c.diff) << c.now << " " << c.start;
}

TEST(Ticks, CountersAdvance) {
    const uint64_t p0 = QueryPerformanceCounter64();
    const uint32_t t0 = GetTickCount32();
    uint64_t p1 = p0;
    // Two readings in a row may be equal, so it reads until the counter moves, with a limit so
    // that a stopped clock fails the test instead of hanging it.
    for (int i = 0; i < 1000000 && p1 == p0; ++i)
        p1 = QueryPerformanceCounter64();
    EXPECT_GT(p1, p0);
    EXPECT_LT(TickDiff(GetTickCount32(), t0), 10000u);
}

TEST(Ticks, PerformanceTicksTruncateTowardsZero) {
    EXPECT_EQ(PerformanceTicksToMilliseconds(0, 1999999), 1);
    EXPECT_EQ(PerformanceTicksToMilliseconds(1000, 1000), 0);
    EXPECT_EQ(PerformanceTicksToMilliseconds(1999999, 0), -1);
    EXPECT_EQ(PerformanceTicksToMilliseconds(0, 86400000000000ull), 86400000);
}

TEST(Time, FileTimeAndUtc) {
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(0).Value(), -109205);
    // 1970-01-01 as a file time
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(116444736000000000ull).Value(), double(UnixDateDelta));
    // Unix seconds become days and are moved to the day count's epoch; the two clocks are read one
    // after the other, hence the tolerance of five seconds.
    const double unixNow = double(std::time(nullptr)) / SecsPerDay + UnixDateDelta;
    EXPECT_NEAR(NowUTC().Value(), unixNow, 5.0 / SecsPerDay);
}

TEST(Time, FixedFormatUsesPointAndComma) {
    const TFormatSettings fs = GetInvariantFormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, u'.');
    EXPECT_EQ(FloatToStrF(1234567.5, ffNumber, 15, 2, fs), u"1,234,567.50");
    EXPECT_EQ(FloatToStr(0.25, fs), u"0.25");
}
