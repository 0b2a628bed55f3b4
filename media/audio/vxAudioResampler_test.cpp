/*
 * Checks the filter table and its Bessel normaliser first, then both converters on sine tones fed
 * frame by frame, as a stream would be. The fixed converter must return exactly one frame per
 * call, while the dynamic one may be a sample off as long as the total stays close. Level and
 * pitch are judged by RMS and by comparison with sox, which must be installed for the last test.
 */
#include "media/audio/vxAudioResampler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/AudioTestSupport.h"
#include "testing/TestSupport.h"

TEST(AudioResampler, FilterTable) {
    const auto& t = ResamplerFilterTable();
    ASSERT_EQ(20480u, t.size());
    EXPECT_EQ(29491, t[0]); // 0.9 × 32768
    EXPECT_NEAR(1.0, BesselI0(0), 1e-15);
    EXPECT_NEAR(67.23440697647797, BesselI0(6), 1e-9);
    // The first zero crossing of sin(0.9 x)/x lies at 4096 / 0.9 entries.
    EXPECT_GT(t[4550], 0);
    // 4096 / 0.9 is about 4551.1, so the sign changes between these two entries.
    EXPECT_LT(t[4552], 0);
}

TEST(AudioResampler, FixedConverterAlwaysGivesOneFrame) {
    TvxAudioResampler22to16 r;
    EXPECT_EQ(18, r.GetXOff());
    EXPECT_NEAR(18 * 320.0 / 441, r.GetDelay(), 1e-9);
    const auto tone = audiotest::Tone(440, 0.5, 22050, 441 * 100);
    std::vector<int16_t> out(r.MaxOutput());
    for (int f = 0; f < 100; ++f)
        ASSERT_EQ(320, r.Resample(tone.data() + f * 441, out.data())) << "frame " << f;
}

TEST(AudioResampler, DynamicConverterUpAndDown) {
    for (auto [src, dst] : {std::pair{441, 320}, std::pair{320, 960}, std::pair{960, 320}}) {
        TvxDynamicAudioResampler r(src, dst);
        // The rate is 50 frames a second, so this is one second of tone whatever the frame size.
        const auto tone = audiotest::Tone(300, 0.5, src * 50, src * 50);
        std::vector<int16_t> out(r.MaxOutput());
        int total = 0;
        double energy = 0;
        for (int f = 0; f < 50; ++f) {
            const int n = r.Resample(tone.data() + f * src, out.data());
            ASSERT_LE(std::abs(n - dst), 1) << src << "→" << dst << " frame " << f;
            total += n;
            // The first ten frames are left out so that the filter's start-up does not lower the
            // average.
            if (f >= 10) energy += std::pow(audiotest::Rms(out.data(), n), 2) * n;
        }
        EXPECT_LE(std::abs(total - 50 * dst), 2);
        // The level survives the conversion (0.5 full scale: RMS 11585).
        EXPECT_NEAR(11585, std::sqrt(energy / (40.0 * dst)), 11585 * 0.05) << src << "→" << dst;
    }
}

TEST(AudioResampler, KeepsAToneAsSoxRateDoes) {
    VX_REQUIRE_PROGRAM("sox");
    vxtest::TempDir dir;
    const auto tone = audiotest::Tone(1000, 0.5, 22050, 22050);
    audiotest::WriteWav(dir.File("in.wav"), tone, 22050);
    TvxAudioResampler22to16 r;
    std::vector<int16_t> ours;
    std::vector<int16_t> out(r.MaxOutput());
    for (int f = 0; f + 441 <= int(tone.size()); f += 441) {
        r.Resample(tone.data() + f, out.data());
        // The buffer has room for MaxOutput samples, but only the 320 of the frame are valid.
        ours.insert(ours.end(), out.begin(), out.begin() + 320);
    }
    audiotest::WriteWav(dir.File("ours.wav"), ours, 16000);
    std::string log;
    ASSERT_EQ(0, vxtest::RunCommand({"sox", dir.File("in.wav"), dir.File("sox.wav"), "rate", "16000"}, &log)) << log;
    const auto a = audiotest::SoxStat(dir.File("ours.wav"));
    const auto b = audiotest::SoxStat(dir.File("sox.wav"));
    ASSERT_GT(b.RoughFrequency, 0);
    EXPECT_NEAR(b.RoughFrequency, a.RoughFrequency, b.RoughFrequency * 0.01);
    EXPECT_NEAR(b.RmsAmplitude, a.RmsAmplitude, b.RmsAmplitude * 0.05);
}
