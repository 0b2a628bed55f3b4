// Devices coming and going reach the engine through the sound server's notices: a private PulseAudio
// whose sinks the test adds and removes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "conference/vxConference.h"
#include "platform/audio/PulseAudio.h"
#include "testing/TestSupport.h"

namespace {

class TPrivatePulse {
  public:
    TPrivatePulse() {
        for (const char* d : {"run", "home", "state"})
            std::filesystem::create_directories(FDir.File(d));
        std::ofstream(FDir.File("test.pa"))
            << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << Socket() << "\n";
        FServer.Start({"env", "HOME=" + FDir.File("home"), "XDG_RUNTIME_DIR=" + FDir.File("run"),
                       "PULSE_RUNTIME_PATH=" + FDir.File("run/pulse"), "PULSE_STATE_PATH=" + FDir.File("state"),
                       "pulseaudio", "-n", "-F", FDir.File("test.pa"), "--daemonize=no", "--exit-idle-time=-1",
                       "--disallow-exit", "--realtime=no", "--high-priority=no",
                       "--log-target=file:" + FDir.File("pulse.log")},
                      FDir.File("stderr"));
        FReady = RunUntil([&] { return std::filesystem::exists(Socket()); }, 20000);
        PaSetServer(UTF8Decode("unix:" + Socket()));
    }
    ~TPrivatePulse() {
        PaSetServer(u"");
        FServer.Stop();
    }
    bool Ready() const { return FReady; }
    int Pactl(std::vector<std::string> lArgs, std::string* lOut = nullptr) {
        lArgs.insert(lArgs.begin(), {"env", "PULSE_SERVER=unix:" + Socket(), "pactl"});
        return vxtest::RunCommand(lArgs, lOut);
    }

  private:
    std::string Socket() const { return FDir.File("native"); }
    vxtest::TempDir FDir;
    vxtest::ChildProcess FServer;
    bool FReady = false;
};

} // namespace

// The server tells a new sink's first change before its arrival: the engine hears the arrival all the same.
TEST(ConferenceDevices, ASoundDeviceComingSetsTheAudioState) {
    VX_REQUIRE_PROGRAM("pulseaudio");
    VX_REQUIRE_PROGRAM("pactl");
    TPrivatePulse pulse;
    ASSERT_TRUE(pulse.Ready());
    ASSERT_TRUE(PaConnect());
    TvxConference engine;
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState());

    ASSERT_EQ(0, pulse.Pactl({"load-module", "module-null-sink", "sink_name=headset"}));
    ASSERT_TRUE(RunUntil([&] { return engine.TakeAudioDeviceState() == dsAdded; }, 10000));
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState()); // read and cleared
}

TEST(ConferenceDevices, ASoundDeviceGoingSetsTheAudioState) {
    VX_REQUIRE_PROGRAM("pulseaudio");
    VX_REQUIRE_PROGRAM("pactl");
    TPrivatePulse pulse;
    ASSERT_TRUE(pulse.Ready());
    std::string module;
    ASSERT_EQ(0, pulse.Pactl({"load-module", "module-null-sink", "sink_name=headset"}, &module));
    ASSERT_TRUE(PaConnect());
    TvxConference engine;
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState());

    ASSERT_EQ(0, pulse.Pactl({"unload-module", UTF8Encode(Trim(UTF8Decode(module)))}));
    ASSERT_TRUE(RunUntil([&] { return engine.TakeAudioDeviceState() == dsRemoved; }, 10000));
    EXPECT_EQ(dsNormal, engine.TakeAudioDeviceState()); // read and cleared
}

TEST(ConferenceDevices, NoticesEndWithTheEngine) {
    auto engine = std::make_unique<TvxConference>();
    EXPECT_EQ(dsNormal, engine->TakeVideoDeviceState()); // no camera came or went
    engine.reset(); // joins udev's notice thread and removes the sound server's handler
}
