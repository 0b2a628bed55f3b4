/*
 * Checks placement, zoom filter, presets and bit-rate lists by calling the functions directly,
 * with no window or setup. The tables pair inputs with exact results and place many of them on
 * both sides of a limit, so a moved threshold or a different rounding makes a row fail.
 */
#include "client/model/HX.MediaSharePicture.h"

#include <gtest/gtest.h>

TEST(MediaSharePicture, ThePictureIsFittedOrZoomedAndCentred) {
    // Sizes are cut to whole pixels before centring: 640 x 360 fitted to 1000 x 700 scales by
    // 1.5625, the height 562.5 becomes 562, and Y is (700 - 562) / 2 = 69.
    const struct {
        int32_t VideoW, VideoH;
        float ClientW, ClientH;
        int32_t Zoom;
        float X, Y;
        int32_t W, H;
        bool ScrollBars;
    } cases[] = {
        {640, 360, 1000, 700, -1, 0, 69, 1000, 562, false},    // width decides
        {360, 640, 1000, 700, -1, 303.5f, 0, 393, 700, false}, // height decides
        {640, 360, 1000, 700, 100, 180, 170, 640, 360, true},
        {640, 360, 1000, 700, 200, 0, 0, 1280, 720, true}, // larger than the area: no negative offset
        {64, 36, 1000, 700, 25, 492, 345.5f, 16, 9, true},
        {0, 0, 1000, 700, -1, 0, 0, 0, 0, false},          // no picture yet
        {640, 360, 1000, 700, -2, 0, 69, 1000, 562, true}, // fit to width
        {360, 640, 1000, 700, -2, 0, 0, 1000, 1777, true}, // taller than the area: it scrolls
        {0, 0, 1000, 700, -2, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const TMediaPicturePlace p = MediaPicturePlace(c.VideoW, c.VideoH, c.ClientW, c.ClientH, c.Zoom);
        // Several rows share a picture size, so the message names the zoom as well.
        EXPECT_EQ(p.Width, c.W) << c.VideoW << "x" << c.VideoH << " at " << c.Zoom;
        EXPECT_EQ(p.Height, c.H) << c.VideoW << "x" << c.VideoH << " at " << c.Zoom;
        EXPECT_FLOAT_EQ(p.X, c.X) << c.VideoW << "x" << c.VideoH << " at " << c.Zoom;
        EXPECT_FLOAT_EQ(p.Y, c.Y) << c.VideoW << "x" << c.VideoH << " at " << c.Zoom;
        EXPECT_EQ(p.ScrollBars, c.ScrollBars) << c.VideoW << "x" << c.VideoH << " at " << c.Zoom;
    }
}

TEST(MediaSharePicture, ZoomEntriesAbove100StayOnlyWhileThePictureFitsTheScreen) {
    // This picture already fills the screen at 100 %, so even the smallest larger entry fails: 125
    // % needs 2400 pixels across.
    for (int32_t percent : {125, 150, 200, 250, 300})
        EXPECT_FALSE(MediaZoomFitsScreen(percent, 1920, 1080, 1920, 1080)) << percent;
    for (int32_t percent : {25, 50, 100})
        EXPECT_TRUE(MediaZoomFitsScreen(percent, 1920, 1080, 1920, 1080)) << percent;
    // At 300 % the picture is exactly 1920 x 1080, so an equal size counts as fitting; 361 rows
    // would need 1083.
    EXPECT_TRUE(MediaZoomFitsScreen(300, 640, 360, 1920, 1080));  // exactly as wide
    EXPECT_FALSE(MediaZoomFitsScreen(300, 640, 361, 1920, 1080)); // one row too tall
}

TEST(MediaSharePicture, QualityPresetsKeepTheResolutionReduction) {
    TConferenceMediaTranscodeParams p;
    // Set before the first preset, so a preset that wrote this field would be noticed.
    p.VideoResolutionTransform = vrtQuarterResolution;
    ApplyMediaQualityPreset(0, p);
    EXPECT_EQ(p.VideoBitrate, 256000);
    EXPECT_EQ(p.AudioBitrate, 32000);
    EXPECT_EQ(p.VideoFrameRateTransform, vftHalfRate);
    EXPECT_EQ(p.VideoResolutionTransform, vrtQuarterResolution);
    ApplyMediaQualityPreset(2, p);
    EXPECT_EQ(p.VideoBitrate, 1000000);
    EXPECT_EQ(p.AudioBitrate, 64000);
    EXPECT_EQ(p.VideoFrameRateTransform, vftOriginal);
    EXPECT_EQ(p.VideoResolutionTransform, vrtQuarterResolution);
    // The same object is used throughout, so the values expected after this call are those preset
    // 2 left behind.
    ApplyMediaQualityPreset(3, p); // custom changes nothing here
    EXPECT_EQ(p.VideoBitrate, 1000000);
}

TEST(MediaSharePicture, BitRateListsChooseTheNearestEntry) {
    // 375000 and 625000 are midpoints between two rows and belong to the upper one. The rates -5
    // and 9000000 lie outside the list and take its first and last row.
    const std::pair<int32_t, int> video[] = {{0, 0},      {374999, 0},  {375000, 1},  {512000, 1},
                                             {625000, 2}, {2375000, 9}, {9000000, 9}, {-5, 0}};
    for (const auto& [rate, index] : video)
        EXPECT_EQ(MediaVideoBitrateIndex(rate), index) << rate;
    // Pairs such as 39999 and 40000 stand on either side of the midpoint between two audio rates.
    const std::pair<int32_t, int> audio[] = {{32000, 0}, {39999, 0}, {40000, 1}, {55999, 1},
                                             {56000, 2}, {79999, 2}, {80000, 3}};
    for (const auto& [rate, index] : audio)
        EXPECT_EQ(MediaAudioBitrateIndex(rate), index) << rate;
    EXPECT_EQ(MediaVideoBitrateOfIndex(0), 250000);
    EXPECT_EQ(MediaVideoBitrateOfIndex(9), 2500000);
    EXPECT_EQ(MediaAudioBitrateOfIndex(3), 96000);
    const String remarks[3] = {u"low", u"medium", u"high"};
    const std::vector<String> v = MediaVideoBitrateItems(u"kbps", remarks);
    // Stops the test before rows are read that a shorter list would not have.
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v[0], u"250 kbps (low)");
    EXPECT_EQ(v[1], u"500 kbps (medium)");
    EXPECT_EQ(v[2], u"750 kbps");
    // The third remark belongs to the fourth video row, but to the third audio row below.
    EXPECT_EQ(v[3], u"1000 kbps (high)");
    EXPECT_EQ(v[9], u"2500 kbps");
    const std::vector<String> a = MediaAudioBitrateItems(u"kbps", remarks);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[2], u"64 kbps (high)");
    EXPECT_EQ(a[3], u"96 kbps");
}
