// Devices coming and going reach the engine through the sound server's notices: a private PulseAudio
// whose devices the test adds and removes.
#include <gtest/gtest.h>

#include "conference/vxConference.h"
#include "testing/PulseServer.h"
#include "testing/TestSupport.h"

// The server tells a new device's first change before its arrival: the engine hears the arrival all the same.
// A source, for a sink would bring its monitor with it and two notices.
TEST(ConferenceDevices, ASoundDeviceComingSetsTheAudioState) {
    VX_REQUIRE_PULSE();
    vxtest::PulseServer pulse({});
    ASSERT_TRUE(pulse.Ready());
    ASSERT_TRUE(PaConnect());
    TvxConference engine;
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState());

    ASSERT_EQ(0, pulse.Client({"pactl", "load-module", "module-null-source", "source_name=headset"}));
    ASSERT_TRUE(RunUntil([&] { return engine.TakeAudioDeviceState() == dsAdded; }, 10000));
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState()); // read and cleared
}

TEST(ConferenceDevices, ASoundDeviceGoingSetsTheAudioState) {
    VX_REQUIRE_PULSE();
    vxtest::PulseServer pulse({});
    ASSERT_TRUE(pulse.Ready());
    std::string module;
    ASSERT_EQ(0, pulse.Client({"pactl", "load-module", "module-null-source", "source_name=headset"}, &module));
    ASSERT_TRUE(PaConnect());
    TvxConference engine;
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState());

    ASSERT_EQ(0, pulse.Client({"pactl", "unload-module", UTF8Encode(Trim(UTF8Decode(module)))}));
    ASSERT_TRUE(RunUntil([&] { return engine.TakeAudioDeviceState() == dsRemoved; }, 10000));
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState()); // read and cleared
}

TEST(ConferenceDevices, NoticesEndWithTheEngine) {
    auto engine = std::make_unique<TvxConference>();
    EXPECT_EQ(dsNormal, engine->TakeVideoDeviceState()); // no camera came or went
    engine.reset(); // joins udev's notice thread and removes the sound server's handler
}
