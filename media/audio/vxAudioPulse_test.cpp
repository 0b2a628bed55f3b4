// Against a real sound server: a private PulseAudio with a null sink, started and stopped by the test.
#include "media/audio/vxAudioPulse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/audio/PulseAudio.h"
#include "testing/AudioTestSupport.h"
#include "testing/PulseServer.h"
#include "testing/TestSupport.h"

namespace {

using vxtest::PulseServer;

// Collects what OnError reports. On has the sender, code and text parameters that MakeMethod
// binds, and appends under Lock because a handler may be called from a thread other than the
// test's.
struct TErrors {
    std::mutex Lock;
    std::vector<std::pair<int32_t, String>> List;
    void On(TObject*, int32_t c, const String& t) {
        std::lock_guard g(Lock);
        List.emplace_back(c, t);
    }
};

// Records each notice as the device's identifier and the kind number. Notices can arrive while the
// test is polling, so the writer and Has take the same lock.
struct TNotify : IvxAudioMixerChangeNotify {
    std::mutex Lock;
    std::vector<std::pair<String, int32_t>> Seen;
    void AudioMixerChange(TvxAudioMixerDeviceManager*, TvxAudioMixerDevice* d, int32_t k) override {
        std::lock_guard g(Lock);
        Seen.emplace_back(d->GetIdentifier(), k);
    }
    bool Has(int32_t k) {
        std::lock_guard g(Lock);
        for (auto& s : Seen)
            if (s.second == k) return true;
        return false;
    }
};

} // namespace

TEST(PulseCapture, ConversionTo16kMono) {
    // 48000 Hz stereo float: one output sample per three frames, the average of the first two channels.
    std::vector<float> frames;
    // Nine frames of two interleaved channels: frame i holds i * 0.1 on the left and 0.05 more on
    // the right, so a wrong stride or a skipped channel changes the averages.
    for (int i = 0; i < 9; ++i)
        frames.insert(frames.end(), {i * 0.1f, i * 0.1f + 0.05f});
    std::vector<int16_t> out;
    double index = 0;
    // A step of 3.0 over nine frames reads positions 0, 3 and 6. The next position is 9, exactly
    // the end of the packet, so the index left for the next one is 0.
    ConvertTo16kMono(frames.data(), 9, 2, 3.0, index, out);
    ASSERT_EQ(3u, out.size());
    for (int k = 0; k < 3; ++k) {
        // Output k comes from frame 3k, which starts at float 6k. Each channel is cut to an
        // integer before averaging: for k = 1, 0.3 and 0.35 give 9830 and 11468, and their mean is
        // 10649.
        const int32_t a = int32_t(frames[k * 6] * 32767), b = int32_t(frames[k * 6 + 1] * 32767);
        EXPECT_EQ((a + b) / 2, out[k]);
    }
    EXPECT_DOUBLE_EQ(0, index);
    // 44100 Hz: the read position carries into the next packet.
    std::vector<float> mono(10, 0.5f);
    index = 0;
    // The vector still holds the three samples of the first conversion, so the count of four also
    // shows that a call replaces the contents instead of appending.
    ConvertTo16kMono(mono.data(), 10, 1, 44100.0 / 16000, index, out);
    EXPECT_EQ(4u, out.size()); // positions 0, 2.76, 5.51, 8.27
    // 0.5 * 32767 is 16383.5, and the conversion truncates rather than rounds.
    EXPECT_EQ(16383, out[0]);
    // Four steps of 2.75625 end at 11.025. Taking off the ten frames consumed leaves 1.025, where
    // reading starts in the next packet.
    EXPECT_NEAR(11.025 - 10, index, 1e-9);
}

TEST(PulseCapture, SampleRateAndDeviceList) {
    TvxPulseIn t;
    // A requested rate is not always kept as given: 16000 reads back as 22050, and 8000 as 11025.
    t.SetSampleRate(16000);
    EXPECT_EQ(22050, t.GetSampleRate());
    t.SetSampleRate(8000);
    EXPECT_EQ(11025, t.GetSampleRate());
    TvxAudioDeviceList l;
    l.Add(u"Mic A");
    l.Add(u"Mic B");
    EXPECT_EQ(1, l.IndexOf(u"Mic B"));
    EXPECT_EQ(-1, l.IndexOf(u"Mic C"));
    // An index outside the list, below or above, yields an empty value instead of failing, so the
    // -1 from a failed IndexOf can be passed straight on.
    EXPECT_EQ(u"", l.GetDescription(-1));
    EXPECT_TRUE(l.GetGUID(5).IsEmpty());
    l.Clear();
    EXPECT_EQ(0, l.GetCount());
    // Release takes its pointer by reference, so the null has to sit in a variable. With nothing
    // to release it returns false.
    TvxAudioBaseThread* notCapture = nullptr;
    EXPECT_FALSE(TvxAudioBaseThread::Release(notCapture));
}

TEST(PulseCapture, LoopbackCapturesWhatTheSinkPlays) {
    VX_REQUIRE_PULSE();
    VX_REQUIRE_PROGRAM("sox");
    PulseServer server({"TestSink"});
    ASSERT_TRUE(server.Ready());
    LoadDoDUDLibrary();
    // Only the null sink: no microphone, but its monitor still opens in loopback mode.
    TErrors errors;
    // Held by a raw pointer because Release ends the thread at the bottom of the test. The
    // loopback flag, device and handlers are all set before Start, which opens the device.
    auto* thread = new TvxPulseIn;
    thread->OnError = MakeMethod(&errors, &TErrors::On);
    thread->SetLoopback(true);
    thread->SetDeviceID(u"TestSink");
    // Atomic, since the activation handler may run on the capture thread while the test reads the
    // flag.
    std::atomic<bool> activated{false};
    thread->OnDeviceActivate = [&](TObject*) { activated = true; };
    thread->Start();
    // The missing microphone is reported before Start returns, yet it does not stop the opening:
    // the error and the opened state are both expected.
    ASSERT_EQ(1u, errors.List.size());
    EXPECT_EQ(100, errors.List[0].first);
    EXPECT_EQ(u"No audio recording devices detected.", errors.List[0].second);
    ASSERT_TRUE(thread->GetOpened());
    EXPECT_FALSE(thread->GetIsRequestedFormat());
    // The sink runs at 48000 Hz and the capture delivers 16000 Hz, so three input frames go into
    // one output sample.
    EXPECT_DOUBLE_EQ(3.0, thread->GetRateFactor());

    // Four seconds of tone for one second of capture leaves room for a late start of the player or
    // the stream.
    const auto tone = audiotest::Tone(1000, 0.5, 48000, 48000 * 4);
    audiotest::WriteWav(server.File("tone.wav"), tone, 48000);
    server.Play(server.File("tone.wav"));
    // Collect one second of sound once it arrives.
    std::vector<int16_t> heard;
    // Each poll drains the ring until Read returns nothing. Samples are dropped until one exceeds
    // 3000, well under the tone's peak of about 16384. From then on all are kept, including the
    // quiet ones around each zero crossing.
    const bool got = RunUntil(
        [&] {
            int16_t buf[1024];
            auto ring = thread->GetAccumulatedBuffer();
            for (int n; (n = ring->Read(buf, 1024)) > 0;)
                for (int i = 0; i < n; ++i)
                    if (!heard.empty() || std::abs(buf[i]) > 3000) heard.push_back(buf[i]);
            return heard.size() >= 16000;
        },
        30000);
    ASSERT_TRUE(got) << "heard " << heard.size() << " samples";
    EXPECT_TRUE(activated);
    heard.resize(16000);
    audiotest::WriteWav(server.File("heard.wav"), heard, 16000);
    const auto st = audiotest::SoxStat(server.File("heard.wav"));
    EXPECT_NEAR(993, st.RoughFrequency, 15); // sox's rough figure for 1 kHz at 16 kHz
    // A sine with a peak of 0.5 has an RMS of 0.5 / √2 = 0.354.
    EXPECT_NEAR(0.354, st.RmsAmplitude, 0.05);

    // Stop parks it with the device paused, Start resumes, Release ends it.
    thread->Stop();
    // Stop and Start only ask for the change; the thread makes it in its own time, so the state is
    // polled.
    ASSERT_TRUE(RunUntil([&] { return thread->GetStopped(); }, 10000));
    thread->Start();
    EXPECT_TRUE(RunUntil([&] { return !thread->GetStopped(); }, 10000));
    // The reference parameter needs a variable of the base pointer type. Release clears this one
    // only; the other pointer keeps its old value and must not be used afterwards.
    TvxAudioBaseThread* ref = thread;
    EXPECT_TRUE(TvxAudioBaseThread::Release(ref));
    EXPECT_EQ(nullptr, ref);
}

TEST(PulseDevices, ListsVolumesMuteAndChangeNotices) {
    VX_REQUIRE_PULSE();
    PulseServer server({"TestSink"});
    ASSERT_TRUE(server.Ready());
    LoadDoDUDLibrary();
    // Argument 0 asks for playback devices and 1 for recording devices. The caller owns the
    // returned list, hence the unique_ptr.
    std::unique_ptr<TvxAudioDeviceList> names(vxGetAudioDevices(0));
    ASSERT_EQ(1, names->GetCount());
    EXPECT_EQ(u"TestSink", names->GetDescription(0));
    std::unique_ptr<TvxAudioDeviceList> mics(vxGetAudioDevices(1));
    EXPECT_EQ(0, mics->GetCount()); // the monitor is no microphone

    auto& m = AudioMixerDeviceManager();
    m.Initialize();
    ASSERT_EQ(1, m.GetPlaybackDevices().GetCount());
    EXPECT_FALSE(m.GetUsedMixerApi());
    TvxAudioMixerDevice* dev = nullptr;
    ASSERT_TRUE(m.GetPlaybackDevices().FindDevice(u"testsink", dev)); // identifiers ignore case
    EXPECT_EQ(u"TestSink", dev->GetIdentifier());                     // a virtual device has no controller
    EXPECT_EQ(u"TestSink", dev->GetMixerSourceName());
    EXPECT_EQ(u"TestSink", GetDefaultPlaybackDeviceId());
    EXPECT_EQ(u"", GetDefaultRecordingDeviceId());

    TNotify notify;
    // Registered before the first pactl call so that no notice is missed. The manager keeps the
    // address of a local, so it must be unregistered before the test returns.
    m.RegisterChangeNotify(&notify);
    ASSERT_EQ(0, server.Client({"pactl", "set-sink-volume", "TestSink", "50%"}));
    EXPECT_TRUE(RunUntil([&] { return notify.Has(0); }, 10000)) << "volume notice";
    EXPECT_EQ(32768, dev->GetVolume()); // 50 % of the nominal level
    ASSERT_EQ(0, server.Client({"pactl", "set-sink-mute", "TestSink", "1"}));
    EXPECT_TRUE(RunUntil([&] { return notify.Has(2); }, 10000)) << "mute notice";
    EXPECT_TRUE(dev->GetMute());
    // These changes go the other way, from the device object to the server, and pactl reads the
    // volume back independently.
    dev->SetMute(false);
    dev->SetVolume(65535);
    std::string out;
    server.Client({"pactl", "get-sink-volume", "TestSink"}, &out);
    EXPECT_NE(std::string::npos, out.find("100%")) << out;
    EXPECT_FALSE(dev->GetMute());
    EXPECT_FALSE(dev->GetBoostAvailable());

    // The peak meter of the sink follows what it plays.
    dev->ActivatePeakMeter();
    const auto tone = audiotest::Tone(440, 0.5, 48000, 48000 * 4);
    audiotest::WriteWav(server.File("tone.wav"), tone, 48000);
    server.Play(server.File("tone.wav"));
    // The value is refreshed by UpdatePeakMeter, so each poll has to call it before reading.
    EXPECT_TRUE(RunUntil([&] { return dev->UpdatePeakMeter() && dev->GetPeakMeterValue() > 300; }, 20000));
    dev->DeactivatePeakMeter();
    m.UnregisterChangeNotify(&notify);
    server.Player().Stop();
}

TEST(PulseDevices, WithoutDevicesOrServer) {
    VX_REQUIRE_PULSE();
    {
        PulseServer server({});
        ASSERT_TRUE(server.Ready());
        LoadDoDUDLibrary();
        TErrors errors;
        // Declared after the error collector and so destroyed before it, which keeps the handler's
        // target alive for as long as the capture object exists. Loopback stays off here, so Start
        // has nothing to open.
        TvxPulseIn t;
        t.OnError = MakeMethod(&errors, &TErrors::On);
        t.Start();
        ASSERT_EQ(1u, errors.List.size());
        EXPECT_EQ(u"No audio recording devices detected.", errors.List[0].second);
        EXPECT_FALSE(t.GetOpened());
        AudioMixerDeviceManager().Initialize();
        EXPECT_EQ(0, AudioMixerDeviceManager().GetRecordingDevices().GetCount());
    }
    // The server is gone: lists are empty, nothing hangs.
    EXPECT_TRUE(PaListDevices(TPaKind::Playback).empty());
    // No socket exists at this path, so connecting has to fail. The address is replaced afterwards
    // so that later tests do not inherit it.
    PaSetServer(u"unix:/nonexistent/native");
    EXPECT_FALSE(PaConnect());
    PaSetServer(u"");
}

// The server tells a new sink's change before its arrival: its arrival is told once all the same, and a later
// change of it is no arrival. Notices keep the server's order, so the volume notice comes after any second
// arrival there would be.
TEST(PulseDevices, ANewSinkIsToldOnce) {
    VX_REQUIRE_PULSE();
    PulseServer server({});
    ASSERT_TRUE(server.Ready());
    std::mutex lock;
    std::vector<std::pair<String, TPaChange>> seen;
    const auto count = [&](const String& lName, TPaChange lChange) {
        std::lock_guard g(lock);
        return std::count(seen.begin(), seen.end(), std::pair{lName, lChange});
    };
    // Removes the handler on every way out, including a failed ASSERT. It is declared after the
    // mutex and the list the handler captures, so it goes first and no notice can reach them once
    // they are destroyed.
    struct THandler {
        int Id;
        ~THandler() { PaRemoveChangeHandler(Id); }
    } handler{PaAddChangeHandler([&](TPaKind k, const String& n, TPaChange c) {
        if (k != TPaKind::Playback) return;
        std::lock_guard g(lock);
        seen.emplace_back(n, c);
    })};
    ASSERT_EQ(0, server.Client({"pactl", "load-module", "module-null-sink", "sink_name=headset"}));
    EXPECT_TRUE(RunUntil([&] { return count(u"headset", TPaChange::Added) > 0; }, 10000));
    ASSERT_EQ(0, server.Client({"pactl", "set-sink-volume", "headset", "50%"}));
    EXPECT_TRUE(RunUntil([&] { return count(u"headset", TPaChange::Volume) > 0; }, 10000));
    EXPECT_EQ(1, count(u"headset", TPaChange::Added));
}
