#include "media/audio/vxAudioBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "media/audio/vxAudioMixer.h"

namespace {
std::vector<int16_t> Ramp(int lFrom, int lCount) {
    std::vector<int16_t> v(lCount);
    std::iota(v.begin(), v.end(), int16_t(lFrom));
    return v;
}
} // namespace

TEST(AudioBuffer, WrapsAndKeepsOrder) {
    TvxAudioBuffer b(8);
    auto a = Ramp(1, 6);
    EXPECT_EQ(6, b.Write(a.data(), 6));
    int16_t out[8] = {};
    EXPECT_EQ(4, b.Read(out, 4));
    EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), std::vector<int16_t>(out, out + 4));
    auto c = Ramp(7, 5); // wraps past the end
    EXPECT_EQ(5, b.Write(c.data(), 5));
    EXPECT_EQ(7, b.GetSampleCount());
    // A look across the wrap takes nothing, and ends with what is held.
    EXPECT_EQ(4, b.Peek(out, 2, 4));
    EXPECT_EQ((std::vector<int16_t>{7, 8, 9, 10}), std::vector<int16_t>(out, out + 4));
    EXPECT_EQ(2, b.Peek(out, 5, 4));
    EXPECT_EQ((std::vector<int16_t>{10, 11}), std::vector<int16_t>(out, out + 2));
    EXPECT_EQ(0, b.Peek(out, 7, 4));
    EXPECT_EQ(7, b.GetSampleCount());
    EXPECT_EQ(7, b.Read(out, 8));
    EXPECT_EQ((std::vector<int16_t>{5, 6, 7, 8, 9, 10, 11}), std::vector<int16_t>(out, out + 7));
    EXPECT_EQ(0, b.Read(out, 8));
}

TEST(AudioBuffer, OverflowDropsTheOldestAndStaysInOrder) {
    TvxAudioBuffer full(8);
    auto a = Ramp(1, 8);
    full.Write(a.data(), 8);
    auto ten = Ramp(100, 10);
    EXPECT_EQ(8, full.Write(ten.data(), 10)); // at most the capacity
    EXPECT_EQ(8, full.GetSampleCount());
    int16_t out[8] = {};
    full.Read(out, 8);
    EXPECT_EQ(Ramp(100, 8), std::vector<int16_t>(out, out + 8));

    // Part of the ring overwritten: what is read is the newest eight, oldest first.
    TvxAudioBuffer b(8);
    auto six = Ramp(1, 6);
    b.Write(six.data(), 6);
    auto four = Ramp(7, 4);
    b.Write(four.data(), 4);
    EXPECT_EQ(8, b.GetSampleCount());
    b.Read(out, 8);
    EXPECT_EQ(Ramp(3, 8), std::vector<int16_t>(out, out + 8));
}

TEST(AudioBuffer, ClearEmpties) {
    TvxAudioBuffer b(4);
    auto a = Ramp(1, 3);
    b.Write(a.data(), 3);
    b.Clear();
    int16_t out[4];
    EXPECT_EQ(0, b.Read(out, 4));
}

TEST(AudioBuffer, LockedRingBetweenTwoThreads) {
    TvxThreadSafeAudioBuffer b(64);
    const int cTotal = 20000;
    // The reader waits by the clock, not by a count of its passes: a busy machine may leave the writer no
    // processor for a long time. Once the reader gives up the writer stops too, so a fault ends the test
    // instead of leaving the writer waiting for room.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < cTotal && !stop;) {
            const int16_t v = int16_t(i);
            if (b.GetSampleCount() < 64) // never overwrite here, so the reader must see every sample once
                i += b.Write(&v, 1);
            else
                std::this_thread::yield();
        }
    });
    int next = 0, firstWrong = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (next < cTotal && firstWrong < 0 && std::chrono::steady_clock::now() < deadline) {
        int16_t out[16];
        const int n = b.Read(out, 16);
        for (int k = 0; k < n && firstWrong < 0; ++k, ++next)
            if (out[k] != int16_t(next)) firstWrong = next;
        if (n == 0) std::this_thread::yield();
    }
    stop = true;
    writer.join();
    EXPECT_EQ(-1, firstWrong) << "the first sample read out of order";
    EXPECT_EQ(cTotal, next);
}

// ---------------------------------------------------------------- mixer

TEST(AudioMixer, BothPathsSaturateAndScale) {
    const int n = 320;
    std::vector<int16_t> full(n, 32767), low(n, -32768), one(n), out(n);
    for (int i = 0; i < n; ++i)
        one[i] = int16_t(i * 100 - 16000);
    for (bool blocks : {true, false}) {
        TvxAudioMixer m(n, blocks);
        SCOPED_TRACE(m.GetUseMMX() ? "block path" : "exact path");
        m.Mix({full.data(), full.data()}, 2, out.data());
        EXPECT_EQ(std::vector<int16_t>(n, 32767), out);
        m.Mix({low.data(), low.data(), low.data()}, 3, out.data());
        EXPECT_EQ(std::vector<int16_t>(n, -32768), out);
        m.Mix({}, 0, out.data());
        EXPECT_EQ(std::vector<int16_t>(n, 0), out);
        m.Mix({one.data()}, 1, out.data());
        if (m.GetUseMMX()) {
            EXPECT_EQ(one, out); // one source passes unchanged
        } else {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(int16_t(one[i] * 3 / 4), out[i]);
        }
    }
}

TEST(AudioMixer, ExactPathRoundsTowardZero) {
    TvxAudioMixer m(16, false);
    std::vector<int16_t> a(16, 3), b(16, -5), c(16, -1), out(16);
    m.Mix({a.data(), b.data(), c.data()}, 3, out.data()); // sum -3 → -9/4 → -2
    EXPECT_EQ(-2, out[0]);
    m.Mix({a.data()}, 1, out.data()); // 9/4 → 2
    EXPECT_EQ(2, out[0]);
}

TEST(AudioMixer, BlockPathGroupsSaturateSeparately) {
    TvxAudioMixer m(16, true);
    if (!m.GetUseMMX()) GTEST_SKIP() << "no MMX on this processor";
    // Five sources: groups of three and two, each saturating on its own: 3 × 24574 gives 32767 and
    // 2 × −24576 gives −32768, so the sum is −1, where the exact path gives (3 × 32767 − 2 × 32768) × 3/4.
    std::vector<int16_t> p(16, 32767), q(16, -32768), out(16);
    m.Mix({p.data(), p.data(), p.data(), q.data(), q.data()}, 5, out.data());
    EXPECT_EQ(-1, out[0]);
    // More than twelve sources take the exact path.
    TvxAudioChannelArray many(13, p.data());
    m.Mix(many, 13, out.data());
    EXPECT_EQ(32767, out[0]);
}
