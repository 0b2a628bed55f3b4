// The configurator's sample: the built-in recording, its looping frames, and the speaker's mute around a test.
#include "client/logic/HX.Configurator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/Shared.VCSConferenceTypes.h"
#include "conference/vxConference.h"
#include "testing/TestSupport.h"

namespace {

TBytes Frame(TConfigurator& lConfigurator) {
    TBytes frame(TConfigurator::cFrameBytes, 0xEE);
    lConfigurator.SampleAudioGetFrame(nullptr, reinterpret_cast<int16_t*>(frame.data()));
    return frame;
}

} // namespace

TEST(Configurator, TheBuiltInSampleIsFourteenSecondsOfSpeech) {
    const TBytes sample = LoadSampleAudioResource();
    ASSERT_EQ(sample.size(), 469648u);
    // Not silence: the recording has speech of ordinary loudness.
    int32_t peak = 0;
    for (size_t i = 0; i + 1 < sample.size(); i += 2)
        peak = std::max<int32_t>(peak, std::abs(int16_t(sample[i] | sample[i + 1] << 8)));
    EXPECT_GT(peak, 8000);
}

TEST(Configurator, FramesLoopWithoutAGap) {
    TConfigurator c;
    c.LoadSampleAudio();
    EXPECT_EQ(c.GetSampleAudioPos(), 1);
    const TBytes sample = LoadSampleAudioResource();
    for (int i = 0; i < 733; ++i)
        Frame(c);
    EXPECT_EQ(c.GetSampleAudioPos(), 733 * 640 + 1);
    // 528 bytes remain: the 734th frame takes them and the first 112 bytes again.
    const TBytes wrap = Frame(c);
    EXPECT_EQ(c.GetSampleAudioPos(), 113);
    EXPECT_EQ(0, std::memcmp(wrap.data(), sample.data() + 469120, 528));
    EXPECT_EQ(0, std::memcmp(wrap.data() + 528, sample.data(), 112));
    EXPECT_EQ(0, std::memcmp(Frame(c).data(), sample.data() + 112, 640));
    // Loading again rewinds.
    c.LoadSampleAudio();
    EXPECT_EQ(c.GetSampleAudioPos(), 1);
}

TEST(Configurator, ShortOrEmptySamplesNeitherOverreadNorFill) {
    TConfigurator c;
    c.SetSampleAudio(TBytes{1, 2, 3, 4, 5, 6});
    const TBytes frame = Frame(c);
    for (size_t i = 0; i < frame.size(); ++i)
        ASSERT_EQ(frame[i], i % 6 + 1) << i;
    c.SetSampleAudio(TBytes{});
    EXPECT_EQ(Frame(c), TBytes(640, 0xEE));
}

TEST(Configurator, AMutedSpeakerPlaysTheSampleAndIsMutedAgainAfter) {
    TvxConference engine;
    TConfigurator c(&engine);
    // Stopping without a start frees nothing and leaves the mute alone.
    engine.SetAudioListenerMute(true);
    c.StopAudioPlayback();
    EXPECT_TRUE(engine.GetAudioListenerMute());
    c.StartAudioPlayback();
    EXPECT_TRUE(c.GetSamplePlaying());
    EXPECT_FALSE(engine.GetAudioListenerMute());
    // A second start does not take the (now unmuted) state as the one to restore.
    c.StartAudioPlayback();
    c.StopAudioPlayback();
    EXPECT_FALSE(c.GetSamplePlaying());
    EXPECT_TRUE(engine.GetAudioListenerMute());
    // Unmuted before: unmuted after.
    engine.SetAudioListenerMute(false);
    c.StartAudioPlayback();
    c.StopAudioPlayback();
    EXPECT_FALSE(engine.GetAudioListenerMute());
}

TEST(Configurator, IsVoIPtoPSTNNeedsBothSources) {
    TvxConference engine;
    TConfigurator c(&engine);
    for (const auto& [sources, expected] :
         {std::pair{TAudioSources{asVoIP}, false}, std::pair{TAudioSources{asVoIP, asCallProvider}, true},
          std::pair{TAudioSources{asCallProvider}, false}}) {
        engine.GetData().SetAudioSources(sources);
        EXPECT_EQ(c.IsVoIPtoPSTN(), expected);
        EXPECT_EQ(c.ChangeAudioSettingIsAvailable(), expected);
    }
    EXPECT_TRUE(TConfigurator::VoIPIsAvailable(TConfiguratorParts{cpVoIP}));
    EXPECT_FALSE(TConfigurator::VideoSettingsIsAvailable(TConfiguratorParts{cpVoIP, cpPhone}));
    EXPECT_TRUE(TConfigurator::PhoneSettingIsAvailable(TConfiguratorParts{cpVoIP, cpPhone}));
}
