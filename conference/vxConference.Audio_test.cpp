// Voice in real engines of one meeting of the local meeting server, on a private sound server.
#include <gtest/gtest.h>

#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "media/audio/PulseTestServer.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"

namespace {

using audiotest::TPulseServer;

struct TVoicePeer : vxtest::MeetingClient {
    explicit TVoicePeer(const String& lDN) : MeetingClient(lDN) {
        Engine->OnAudioFailed = [this](TObject*, int32_t lStep) { Failed = lStep; };
        Engine->OnAudioStarted = [this](TObject*) { Started = true; };
    }
    std::atomic<int32_t> Failed{0};
    std::atomic<bool> Started{false};
};

class VoiceInTheMeeting : public vxtest::MeetingFixture<TVoicePeer> {
  protected:
    VoiceInTheMeeting() : MeetingFixture(u"voice-1") {}
    void SetUp() override {
        MeetingFixture::SetUp();
        REQUIRE_PULSE();
        VX_REQUIRE_PROGRAM("sox");
        Pulse = std::make_unique<TPulseServer>(false,
                                               "load-module module-null-sink sink_name=mouthA rate=16000 channels=1\n"
                                               "load-module module-remap-source master=mouthA.monitor source_name=micA "
                                               "source_properties=device.description=MicA\n"
                                               "load-module module-null-sink sink_name=spkA rate=16000 channels=1 "
                                               "sink_properties=device.description=SpkA\n"
                                               "load-module module-null-sink sink_name=spkB rate=16000 channels=1 "
                                               "sink_properties=device.description=SpkB\n");
        ASSERT_TRUE(Pulse->Ready());
        Keeper.Start({"env", "PULSE_SERVER=unix:" + Pulse->Socket(), "parec", "--latency-msec=10", "-d",
                      "mouthA.monitor", "--rate=8000", "--channels=1"},
                     Pulse->File("keeper.raw"));
        LoadDoDUDLibrary();
        ASSERT_TRUE(IsDoDUDLoaded());
        AudioMixerDeviceManager().Initialize();
    }
    void TearDown() override {
        Peers.clear();
        MeetingFixture::TearDown();
        Keeper.Stop();
        Pulse.reset();
    }
    static String Id(TvxAudioMixerDeviceList& lList, const String& lDescription) {
        for (const auto& d : lList)
            if (d->GetDescription() == lDescription) return d->GetIdentifier();
        return {};
    }
    std::unique_ptr<TPulseServer> Pulse;
    vxtest::ChildProcess Keeper;
};

TEST_F(VoiceInTheMeeting, VoiceDoesNotStartWithoutItsSpeaker) {
    const String micA = Id(AudioMixerDeviceManager().GetRecordingDevices(), u"MicA");
    TVoicePeer& a = Join(u"cn=ada");
    a.Engine->OpenAudio(micA, u"{no-such-speaker}");
    EXPECT_EQ(3002, a.Failed);
    EXPECT_FALSE(a.Started);
}

} // namespace
