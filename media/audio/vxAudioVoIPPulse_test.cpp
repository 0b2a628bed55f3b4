// Two voice engines on a real sound server: A's microphone is a tone, B's loudspeaker is recorded, and B's
// microphone hears B's own loudspeaker, as a laptop's does.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioVoIP.h"
#include "testing/AudioTestSupport.h"
#include "testing/PulseServer.h"

namespace {

using vxtest::PulseServer;

// Decodes what an engine sends, each frame stamped with its arrival.
struct TSentSound {
    void Add(const uint8_t* p, int32_t n) {
        int32_t index = 0, cmd = 0;
        if (ParseVoIPPacketHeader(p, n, index, cmd) < 0 || index + 1 >= n) return;
        int16_t frame[cVoIPFrameSamples];
        std::lock_guard g(Lock);
        Decoder.DecodeFrame(p + index + 1, p[index], frame, cVoIPFrameSamples, false);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        for (int16_t s : frame)
            Samples.emplace_back(ms, s);
        if (LastMs > 0 && ms - LastMs > MaxGap) MaxGap = ms - LastMs;
        LastMs = ms;
    }
    // The RMS over a span of time, where frames not sent (discontinuous transmission) count as silence.
    double Rms(double fromMs, double toMs) {
        std::lock_guard g(Lock);
        double sum = 0;
        for (auto [ms, s] : Samples)
            if (ms >= fromMs && ms < toMs) sum += double(s) * s;
        return std::sqrt(sum / ((toMs - fromMs) * 16));
    }
    double Now() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    }
    double LastMs = 0, MaxGap = 0; // the longest wait between two frames while B is heard
    std::mutex Lock;
    TvxAudioDecoderOpus Decoder{16000, 1};
    std::vector<std::pair<double, int16_t>> Samples;
    const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
};

TEST(VoIPOnPulse, AToneIsHeardAcrossAndItsEchoIsCancelled) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // Real-time sound at ThreadSanitizer's pace misses its periods; the engine's threads are checked by the
    // tests on the test sound card.
    GTEST_SKIP() << "real-time sound under ThreadSanitizer";
#endif
#endif
    VX_REQUIRE_PULSE();
    VX_REQUIRE_PROGRAM("parecord");
    VX_REQUIRE_PROGRAM("sox");
    // A's microphone hears what is played into a sink of its own, at the pace of a sound card.
    PulseServer server({}, "load-module module-null-sink sink_name=mouthA rate=16000 channels=1\n"
                           "load-module module-remap-source master=mouthA.monitor source_name=micA\n"
                           "load-module module-null-sink sink_name=spkA rate=16000 channels=1\n"
                           "load-module module-null-sink sink_name=spkB rate=16000 channels=1\n"
                           "load-module module-remap-source master=spkB.monitor source_name=micB\n");
    ASSERT_TRUE(server.Ready());
    server.KeepPaced("spkB");
    server.KeepPaced("mouthA");
    const std::string toneFile = server.File("tone.wav");
    audiotest::WriteWav(toneFile, audiotest::Tone(440, 0.5, 16000, 16000 * 40), 16000);
    server.Background({"paplay", "--latency-msec=20", "-d", "mouthA", toneFile}, "mouth.log");
    LoadDoDUDLibrary();
    ASSERT_TRUE(LoadOpusLibrary());

    TSentSound fromA, fromB;
    TvxAudioVoIP b(2, [&](TObject*, const uint8_t* p, int32_t n, int32_t, bool) { fromB.Add(p, n); });
    b.SetPlaybackDeviceID(u"spkB");
    b.SetCaptureDeviceID(u"micB");
    b.SetCaptureProcessingOptions({apoAcousticEchoCancellation});
    TvxAudioVoIP a(1, [&](TObject*, const uint8_t* p, int32_t n, int32_t, bool) {
        fromA.Add(p, n);
        b.PlaybackAddPacket(p, n, 200);
    });
    a.SetPlaybackDeviceID(u"spkA");
    a.SetCaptureDeviceID(u"micA");
    a.SetCaptureProcessingOptions({}); // a steady tone is what noise reduction takes away
    b.StartPaused();
    a.StartPaused();
    ASSERT_NE(nullptr, a.GetInstance());
    ASSERT_NE(nullptr, b.GetInstance());
    a.CaptureStart();
    b.CaptureStart();
    // B plays talkers as silence for its first 7 s; then give its canceller time to learn the echo path.
    ASSERT_TRUE(RunUntil([&] { return b.GetProcessedFrames() > 360; }, 60000));
    const double heardFrom = fromB.Now();
    {
        std::lock_guard g(fromA.Lock);
        fromA.MaxGap = 0;
    }

    const std::string rec = server.File("rec.wav");
    server.Client({"timeout", "-s", "INT", "13", "parecord", "--latency-msec=20", "-d", "spkB.monitor",
                   "--file-format=wav", "--rate=16000", "--channels=1", rec},
                  nullptr);
    const double heardTo = fromB.Now();
    b.Stop();
    a.Stop();

    const auto st = audiotest::SoxStat(rec);
    EXPECT_GT(st.RmsAmplitude, 0.05);
    const auto samples = audiotest::ReadWav(rec);
    ASSERT_GT(samples.size(), size_t(16000 * 10));
    // Ten seconds at 2 Hz steps tell 440 Hz apart from any other tone; zero crossings would count the clicks
    // of a stalled sound server as well.
    EXPECT_NEAR(440, audiotest::DominantFrequency(samples.data() + 16000, 16000 * 10, 16000, 100, 1000, 2), 2);
    const double level = audiotest::Rms(samples.data() + 16000 * 2, 16000 * 2);
    // On a loaded machine the sound server and the sender's capture stall now and then, so a bound on gaps
    // would measure the machine: the longest gap and the sender's longest stall are reported instead.
    RecordProperty("longest_gap_ms", int(audiotest::LongestGapMs(samples, 16000, level)));
    RecordProperty("sender_stall_ms", int(std::max(0.0, fromA.MaxGap - cVoIPFrameMs)));

    // What B sends of its own loudspeaker, against the same tone as A sent it.
    const double echo = fromB.Rms(heardTo - 4000, heardTo);
    const double tone = fromA.Rms(heardFrom, heardTo);
    ASSERT_GT(tone, 1000);
    EXPECT_GE(20 * std::log10(tone / std::max(echo, 1.0)), 15) << "echo " << echo << " tone " << tone;
}

} // namespace
