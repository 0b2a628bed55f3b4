/*
 * Checks the visualiser's levels, shown bars, peak marks and pixels at 16 kHz, first with no sound
 * at all and then with a tone followed by silence. The decay checks step time with the millisecond
 * values given to Update, so nothing here sleeps.
 */
#include "media/audio/vxAudioVisualizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/AudioTestSupport.h"

TEST(AudioVisualizer, SilenceShowsTheTiltAndNoBars) {
    TvxAudioVisualizer v(16000);
    const auto levels = v.AnalyseLevels();
    for (int j = 1; j <= 64; ++j) {
        // The tilt is 1.25 at band 1, a level of -160, and falls to 0 at band 64.
        const double tilt = std::pow(2.25, double((64 - j) * (64 - j)) / (63.0 * 63.0)) - 1;
        EXPECT_EQ(int32_t(std::trunc(-128 * tilt)), levels[j - 1]) << "band " << j;
    }
    v.Update(1000);
    const auto& p = v.GetBitmap();
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(0, v.GetShownLevel(i));
        EXPECT_EQ(0xFF004242u, p.Get(1 + 4 * i, 0)); // the tile's line, no bar over it
        EXPECT_EQ(0xFF000000u, p.Get(1 + 4 * i, 127));
    }
}

TEST(AudioVisualizer, AToneLightsItsBandAndDecays) {
    TvxAudioVisualizer v(16000);
    EXPECT_NEAR(60 * 1024 / 16000.0, v.GetBandEdge(0), 1e-9);
    EXPECT_NEAR(512, v.GetBandEdge(65), 1e-9);
    const auto tone = audiotest::Tone(2000, 0.8, 16000, 1024);
    v.AddSound(tone.data(), 1024);
    const auto levels = v.AnalyseLevels();
    const double bin = 2000 * 1024 / 16000.0;
    int loudest = int(std::max_element(levels.begin(), levels.end()) - levels.begin());
    EXPECT_LE(v.GetBandEdge(loudest), bin + 1);
    // The tone lies in bin 128; the loudest band's edges may miss it by one bin.
    EXPECT_GE(v.GetBandEdge(loudest + 2), bin - 1);
    v.Update(1000);
    const int shown = v.GetShownLevel(loudest);
    ASSERT_GT(shown, 0);
    EXPECT_EQ(shown, v.GetPeakMark(loudest));
    EXPECT_NE(0xFF000000u, v.GetBitmap().Get(1 + 4 * loudest, 127)); // a bar at the bottom
    // Silence: the level is held 100 ms, then falls by one per 75 ms of age; the mark is held 1 s.
    const std::vector<int16_t> quiet(1024);
    v.AddSound(quiet.data(), 1024);
    v.Update(1050);
    EXPECT_EQ(shown, v.GetShownLevel(loudest));
    v.Update(1300);
    // At 1300 the level is 300 ms old and has dropped 300 / 75 = 4 steps, not below zero.
    EXPECT_EQ(std::max(0, shown - 300 / 75), v.GetShownLevel(loudest));
    EXPECT_EQ(shown, v.GetPeakMark(loudest));
}
