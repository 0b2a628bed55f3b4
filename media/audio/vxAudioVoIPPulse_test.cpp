// Two voice engines on a real sound server: A's microphone is a tone, B's loudspeaker is recorded, and B's
// microphone hears B's own loudspeaker, as a laptop's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioBdSoundDevice.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioVoIP.h"
#include "testing/AudioTestSupport.h"
#include "testing/PulseServer.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX_SKIP_UNDER_THREAD_SANITIZER() GTEST_SKIP() << "real-time sound under ThreadSanitizer"
#endif
#endif
#ifndef VX_SKIP_UNDER_THREAD_SANITIZER
#define VX_SKIP_UNDER_THREAD_SANITIZER() (void)0
#endif

namespace {

using vxtest::PulseServer;

// A listener's loudspeaker, and its microphone that hears it.
constexpr const char* cListenerHearingItsLoudspeaker =
    "load-module module-null-sink sink_name=spk rate=16000 channels=1\n"
    "load-module module-remap-source master=spk.monitor source_name=mic\n";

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

// The schedstat files of this process's threads with that name, read once: the watch that reads them often
// should not compete with those threads for a processor by walking every thread's folder each time.
std::vector<std::filesystem::path> SchedStatFiles(const std::string& lThread) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == lThread) files.push_back(e.path() / "schedstat");
    }
    return files;
}

// How long those threads have waited, runnable, for a processor.
double RunQueueWaitMs(const std::vector<std::filesystem::path>& lSchedStats) {
    double ms = 0;
    for (const auto& f : lSchedStats) {
        std::ifstream stat(f);
        unsigned long long running = 0, waiting = 0;
        if (stat >> running >> waiting) ms += double(waiting) / 1e6;
    }
    return ms;
}

// How often the named thread of this process waited on its own, per frame of the engine, over lFrames frames.
double WaitsPerFrame(TvxAudioVoIP& lVoice, const std::string& lThread, int64_t lFrames) {
    const vxtest::TThreadActivity before = vxtest::ThreadActivity(lThread);
    EXPECT_TRUE(before.Found) << lThread;
    const int64_t from = lVoice.GetProcessedFrames();
    EXPECT_TRUE(RunUntil([&] { return lVoice.GetProcessedFrames() >= from + lFrames; }, 30000));
    const double frames = double(std::max<int64_t>(1, lVoice.GetProcessedFrames() - from));
    return double(vxtest::ThreadActivity(lThread).Waits - before.Waits) / frames;
}

TEST(VoIPOnPulse, AToneIsHeardAcrossAndItsEchoIsCancelled) {
    // Real-time sound at ThreadSanitizer's pace misses its periods; the engine's threads are checked by the
    // tests on the test sound card.
    VX_SKIP_UNDER_THREAD_SANITIZER();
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

    b.GetInstance()->ResetPlaybackStatus();
    // When B's loudspeaker ran dry: the sound after it is played later by the silence put in, so the echo
    // path moves by as much and the canceller finds it anew. And the longest the voice threads waited for a
    // processor within a fifth of a second (a starved machine keeps them from their periods).
    std::vector<double> ranDry;
    double starvedMs = 0;
    std::atomic<bool> recorded{false};
    const std::vector<std::filesystem::path> voiceThreads = SchedStatFiles("VoIP Thread");
    ASSERT_EQ(voiceThreads.size(), 2u);
    std::thread watch([&] {
        std::deque<std::pair<double, double>> waited; // (when, run-queue wait so far)
        for (int seen = 0; !recorded; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            const int now = b.GetInstance()->GetPlaybackStatus().Underflows;
            for (; seen < now; ++seen)
                ranDry.push_back(fromB.Now());
            waited.emplace_back(fromB.Now(), RunQueueWaitMs(voiceThreads));
            while (waited.back().first - waited.front().first > 200)
                waited.pop_front();
            starvedMs = std::max(starvedMs, waited.back().second - waited.front().second);
        }
    });
    const std::string rec = server.File("rec.wav");
    std::string recorderSaid;
    const int recorderExit = server.Client({"timeout", "-s", "INT", "13", "parecord", "--latency-msec=20", "-d",
                                            "spkB.monitor", "--file-format=wav", "--rate=16000", "--channels=1", rec},
                                           &recorderSaid);
    const double heardTo = fromB.Now();
    recorded = true;
    watch.join();
    const TDoDudPlaybackStatus played = b.GetInstance()->GetPlaybackStatus();
    b.Stop();
    a.Stop();

    const auto st = audiotest::SoxStat(rec);
    EXPECT_GT(st.RmsAmplitude, 0.05);
    const auto samples = audiotest::ReadWav(rec);
    ASSERT_GT(samples.size(), size_t(16000 * 10)) << "recorder's exit " << recorderExit << ": " << recorderSaid;
    // Ten seconds at 2 Hz steps tell 440 Hz apart from any other tone; zero crossings would count the clicks
    // of a stalled sound server as well.
    EXPECT_NEAR(440, audiotest::DominantFrequency(samples.data() + 16000, 16000 * 10, 16000, 100, 1000, 2), 2);
    const double level = audiotest::Rms(samples.data() + 16000 * 2, 16000 * 2);
    // On a loaded machine the sound server, the players and the sender's capture stall now and then, so the
    // gaps heard are reported: the longest one, the sender's longest stall, how often the server found B's
    // loudspeaker stream empty and how late B's engine was at worst. What is bounded is the silence B's own
    // engine put into its loudspeaker by being late: no gap longer than 60 ms, beyond the longest the machine
    // kept the voice threads waiting for a processor (a starved two-core machine under the sanitizers).
    RecordProperty("longest_gap_ms", int(audiotest::LongestGapMs(samples, 16000, level)));
    RecordProperty("sender_stall_ms", int(std::max(0.0, fromA.MaxGap - cVoIPFrameMs)));
    RecordProperty("playback_underflows", played.Underflows);
    RecordProperty("playback_late_ms", played.LongestLateMs);
    RecordProperty("playback_gap_ms", played.LongestGapMs);
    RecordProperty("voice_threads_starved_ms", int(starvedMs));
    EXPECT_LE(played.LongestGapMs, 60 + starvedMs) << "the voice threads waited up to " << starvedMs << " ms to run";

    // What B sends of its own loudspeaker, against the same tone as A sent it. On failure it is told by half
    // seconds, with the times at which B's loudspeaker ran dry, from the start of those four seconds.
    const double echo = fromB.Rms(heardTo - 4000, heardTo);
    const double tone = fromA.Rms(heardFrom, heardTo);
    ASSERT_GT(tone, 1000);
    std::string halves, dry;
    int worstHalf = 1000;
    for (double from = heardTo - 4000; from < heardTo - 1; from += 500) {
        const int down = int(20 * std::log10(tone / std::max(fromB.Rms(from, from + 500), 1.0)));
        halves += std::to_string(down) + " ";
        worstHalf = std::min(worstHalf, down);
    }
    for (const double t : ranDry)
        dry += std::to_string(int(t - (heardTo - 4000))) + " ";
    RecordProperty("echo_db", int(20 * std::log10(tone / std::max(echo, 1.0))));
    RecordProperty("echo_db_worst_half_second", worstHalf);
    EXPECT_GE(20 * std::log10(tone / std::max(echo, 1.0)), 15)
        << "echo " << echo << " tone " << tone << "; dB down per half second: " << halves << "; ran dry at ms: " << dry;
}

// B listens in a silent room, alone at first: its loudspeaker stream is fed only when the server asks, so the
// sound library's thread wakes for the server's requests and the microphone's frames, not again for each
// period of silence handed over. Then A joins, silent for a while, and speaks a tone: it is heard at B, and the
// silence before it leaves no gap of B's own in the loudspeaker.
TEST(VoIPOnPulse, SilenceWaitsForTheServerToAskAndAToneAfterItIsHeardAtOnce) {
    VX_SKIP_UNDER_THREAD_SANITIZER();
    VX_REQUIRE_PULSE();
    VX_REQUIRE_PROGRAM("paplay");
    PulseServer server({}, "load-module module-null-sink sink_name=mouthA rate=16000 channels=1\n"
                           "load-module module-remap-source master=mouthA.monitor source_name=micA\n"
                           "load-module module-null-sink sink_name=spkA rate=16000 channels=1\n"
                           "load-module module-null-sink sink_name=spkB rate=16000 channels=1\n"
                           "load-module module-null-sink sink_name=roomB rate=16000 channels=1\n"
                           "load-module module-remap-source master=roomB.monitor source_name=micB\n");
    // No recorder keeps the sinks paced: the engines' own streams set the pace, as on a sound card.
    ASSERT_TRUE(server.Ready());
    LoadDoDUDLibrary();
    ASSERT_TRUE(LoadOpusLibrary());
    TvxAudioVoIP b(2, [](TObject*, const uint8_t*, int32_t, int32_t, bool) {});
    b.SetPlaybackDeviceID(u"spkB");
    b.SetCaptureDeviceID(u"micB");
    TvxAudioVoIP a(1, [&](TObject*, const uint8_t* p, int32_t n, int32_t, bool) { b.PlaybackAddPacket(p, n, 200); });
    a.SetPlaybackDeviceID(u"spkA");
    a.SetCaptureDeviceID(u"micA");
    a.SetCaptureProcessingOptions({});
    b.StartPaused();
    ASSERT_NE(nullptr, b.GetInstance());
    b.CaptureStart();
    ASSERT_TRUE(RunUntil([&] { return b.GetProcessedFrames() > 25; }, 20000));
    b.GetInstance()->ResetPlaybackStatus();
    // The microphone's frame and about one request of the server a period; silence handed over at once made it
    // up to one more, as often as the server had asked for more than the ring held.
    const double perFrame = WaitsPerFrame(b, "threaded-ml", 150);
    RecordProperty("library_waits_per_frame_x100", int(perFrame * 100));
    EXPECT_EQ(0, b.GetInstance()->GetPlaybackStatus().HandedOver) << "silence handed over before the server asked";

    // Past B's start-up mute, A joins; its room is silent for a second.
    ASSERT_TRUE(RunUntil([&] { return b.GetProcessedFrames() > 360; }, 60000));
    a.StartPaused();
    ASSERT_NE(nullptr, a.GetInstance());
    a.CaptureStart();
    ASSERT_TRUE(RunUntil([&] { return a.GetProcessedFrames() > 50; }, 20000));
    b.GetInstance()->ResetPlaybackStatus();

    vxtest::SinkRecording heard(server, "spkB");
    ASSERT_TRUE(heard.Started());
    const std::string toneFile = server.File("tone.wav");
    audiotest::WriteWav(toneFile, audiotest::Tone(440, 0.5, 16000, 16000 * 30), 16000);
    server.Background({"paplay", "--latency-msec=20", "-d", "mouthA", toneFile}, "mouth.log");
    ASSERT_TRUE(RunUntil([&] { return heard.Peak() > 8000; }, 20000)) << "A's tone is not heard at B";
    const int64_t toneFrom = b.GetProcessedFrames();
    ASSERT_TRUE(RunUntil([&] { return b.GetProcessedFrames() >= toneFrom + 100; }, 30000));
    const TDoDudPlaybackStatus played = b.GetInstance()->GetPlaybackStatus();
    heard.Stop();
    b.Stop();
    a.Stop();
    EXPECT_GE(played.HandedOver, 100) << "A's voice waits for the server to ask";
    RecordProperty("playback_underflows", played.Underflows);
    RecordProperty("playback_gap_ms", played.LongestGapMs);
    EXPECT_LE(played.LongestGapMs, 60) << "late " << played.LongestLateMs;
    const std::vector<int16_t> samples = heard.Samples();
    ASSERT_GT(samples.size(), size_t(16000));
    EXPECT_NEAR(440, audiotest::DominantFrequency(samples.data() + samples.size() - 16000, 16000, 16000, 100, 1000, 2),
                2);
}

// A listener's device alone on the sound server, its periods run by its 20 ms clock or by its microphone's
// frames. A period held up once for 300 ms leaves the loudspeaker without sound beyond the server's cushion,
// and the device counts that silence as its own gap, also while the microphone's frames keep coming; without
// the hold-up it counts none. The sink's recording is the measure: the device never counts more silence than
// the sink played.
TEST(VoIPOnPulse, TheDeviceCountsTheGapALatePeriodLeavesInTheLoudspeaker) {
    VX_SKIP_UNDER_THREAD_SANITIZER();
    VX_REQUIRE_PULSE();
    PulseServer server({}, cListenerHearingItsLoudspeaker);
    ASSERT_TRUE(server.Ready());
    server.KeepPaced("spk");
    struct TFeed {
        std::atomic<int> Periods{0};
        int HoldMs = 0;
    };
    const std::pair<bool, int> cases[] = {{false, 0}, {false, 300}, {true, 0}, {true, 300}}; // microphone, hold-up
    for (const auto& [microphone, holdMs] : cases) {
        SCOPED_TRACE(microphone ? "microphone" : "clock");
        TFeed feed;
        feed.HoldMs = holdMs;
        TDoDudStrSettingsData s;
        s.AudioDeviceSettings.PlayDevice = u"spk";
        if (microphone) s.AudioDeviceSettings.CaptureDevice = u"mic";
        s.MainSettings.cb_fillPlayBackBuffer = [](int16_t* lBuffer, int32_t lSamples, void* lFeed) -> int32_t {
            auto& f = *static_cast<TFeed*>(lFeed);
            if (++f.Periods == 150) std::this_thread::sleep_for(std::chrono::milliseconds(f.HoldMs));
            std::fill(lBuffer, lBuffer + lSamples, int16_t(8000));
            return 0;
        };
        s.MainSettings.cb_fillPlayBackBuffer_userData = &feed;
        TDoDudStrWarnings w;
        std::unique_ptr<TDoDudInstance> device;
        ASSERT_EQ(cDoDudOk, doDUD_InitAEC(device, s, w));
        ASSERT_TRUE(RunUntil([&] { return feed.Periods > 100; }, 20000));
        device->ResetPlaybackStatus();
        std::filesystem::remove(server.File("spk.raw")); // the recorder appends: each case records afresh
        vxtest::SinkRecording sink(server, "spk");
        ASSERT_TRUE(sink.Started());
        ASSERT_TRUE(RunUntil([&] { return feed.Periods > 250; }, 20000));
        const TDoDudPlaybackStatus st = device->GetPlaybackStatus();
        sink.Stop();
        doDUD_FreeAEC(device);
        const std::vector<int16_t> heard = sink.Samples();
        ASSERT_GT(heard.size(), size_t(16000 * 2));
        // Alike to within a period and the recording's steps: it counts only whole silent 5 ms windows, so each
        // end of the gap may lose up to 5 ms.
        const int heardGapMs = int(audiotest::LongestGapMs(heard, 16000, 8000));
        EXPECT_LE(st.LongestGapMs, heardGapMs + 20 + 2 * 5) << "the sink played a gap of " << heardGapMs << " ms";
        const std::string name = std::string(microphone ? "_microphone" : "_clock") + (holdMs ? "_held" : "");
        RecordProperty("heard_gap_ms" + name, heardGapMs);
        RecordProperty("gap_ms" + name, st.LongestGapMs);
        if (holdMs == 0) {
            EXPECT_LE(st.LongestGapMs, 60) << "late " << st.LongestLateMs;
        } else {
            RecordProperty("late_ms" + name, st.LongestLateMs);
            // Under load the server's and the sound thread's pauses within the hold-up are not counted, so the
            // figures stay below 300 ms; the gap still fails the 60 ms the voice tests allow.
            EXPECT_GE(st.LongestLateMs, 100);
            EXPECT_GT(st.LongestGapMs, 60) << "late " << st.LongestLateMs;
            EXPECT_GT(heardGapMs, 60);
            EXPECT_GE(st.Underflows, 1);
        }
    }
}

// A 440 Hz tone's sample lSample from its start.
int16_t Tone(int lSample) {
    return int16_t(8000 * std::sin(2 * M_PI * 440 * lSample / 16000));
}

// Drives a device as the engine's thread does: each captured frame in order with the far end it was paired
// with and when it was handed on, and after each period the talker's frame for the next one.
struct TDriven {
    std::vector<int16_t> Near, Far;                               // per captured frame
    std::vector<std::chrono::steady_clock::time_point> Came, Ran; // per captured frame, per period
    int Periods = 0;
};
template <class TTalker, class TDone> bool Drive(TDoDudInstance& lDevice, TDriven& lRun, TTalker lTalker, TDone lDone) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!lDone() && std::chrono::steady_clock::now() < until) {
        int16_t frame[cVoIPFrameSamples];
        const uint16_t got = lDevice.GetAudioSamples(frame);
        if (got != cDoDudOk && got != cDoDudPeriodOnly && got != cDoDudCapturedOnly) {
            lDevice.WaitForFrame(cVoIPFrameMs);
            continue;
        }
        if (got != cDoDudPeriodOnly) {
            lRun.Near.insert(lRun.Near.end(), frame, frame + cVoIPFrameSamples);
            lDevice.GetAudioSamplesRecorded(frame);
            lRun.Far.insert(lRun.Far.end(), frame, frame + cVoIPFrameSamples);
            lRun.Came.push_back(std::chrono::steady_clock::now());
        }
        if (got == cDoDudCapturedOnly) continue;
        lRun.Ran.push_back(std::chrono::steady_clock::now());
        lTalker(lRun.Periods++, frame);
        lDevice.PutAudioSamples(0, frame);
    }
    return lDone();
}

// A listener's loudspeaker, and its microphone in a room of its own.
constexpr const char* cListenerInARoom = "load-module module-null-sink sink_name=spk rate=16000 channels=1\n"
                                         "load-module module-null-sink sink_name=room rate=16000 channels=1\n"
                                         "load-module module-remap-source master=room.monitor source_name=mic\n";

// A listener's device on the sound server's "spk" and "mic", for its caller to drive.
std::unique_ptr<TDoDudInstance> StartListener(bool lCancelEcho) {
    TDoDudStrSettingsData s;
    s.AudioDeviceSettings.PlayDevice = u"spk";
    s.AudioDeviceSettings.CaptureDevice = u"mic";
    s.MainSettings.AecEnable = lCancelEcho;
    TDoDudStrWarnings w;
    std::unique_ptr<TDoDudInstance> device;
    EXPECT_EQ(cDoDudOk, doDUD_InitAEC(device, s, w));
    return device;
}

// Where a sound louder than a faint hiss starts in lSound, from lFrom on.
size_t Onset(const std::vector<int16_t>& lSound, size_t lFrom) {
    for (size_t i = lFrom; i < lSound.size(); ++i)
        if (std::abs(int(lSound[i])) > 1000) return i;
    return lSound.size();
}

// A listener's device whose microphone hears its own loudspeaker (the sink's monitor), driven as the engine
// drives it. A talker sends a faint hiss and a tone at once after it, then nothing for four seconds, then the
// same tone. In the silence the loudspeaker's stream pauses, the quiet microphone's sound comes in batches and
// the periods rest; the talker's packet, coming from another thread as from the network, starts them again
// at once on the device's clock, in the phase of the microphone's periods. Without echo cancellation: the
// second tone is heard whole; it reaches the microphone at most two periods (and the clock's measured phase)
// later after the period that played it than the first one (the server starts a resumed stream up to a period
// later, a loaded one later still), which is where the canceller's far end has it; and from its packet on it
// is heard about as late as the first one from its own. With it, the second tone's echo is cancelled from its
// start, also while the last batch drains.
TEST(VoIPOnPulse, TheFirstSoundAfterAPausedSilenceIsHeardWholeInTimeAndItsEchoIsCancelled) {
    VX_SKIP_UNDER_THREAD_SANITIZER();
    VX_REQUIRE_PULSE();
    PulseServer server({}, cListenerHearingItsLoudspeaker);
    ASSERT_TRUE(server.Ready());
    using Clock = std::chrono::steady_clock;
    constexpr int cFirstTone = 150, cToneFrames = 100, cAhead = 3; // the jitter buffer's frames
    constexpr int cFrame = cVoIPFrameSamples;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "echo cancellation" : "no echo cancellation");
        std::unique_ptr<TDoDudInstance> device = StartListener(cancel);
        ASSERT_NE(nullptr, device);
        TDriven run;
        Clock::time_point firstPacket, firstToneEnd;
        std::atomic<int64_t> secondPacket{0}; // its time since the clock's epoch, once it came
        int secondTone = -1;
        TDoDudPlaybackStatus beforeSecond;
        std::thread network;
        const auto talker = [&](int lPeriod, int16_t* lFrame) {
            if (lPeriod == cFirstTone - cAhead) firstPacket = Clock::now();
            if (lPeriod == cFirstTone + cToneFrames) {
                firstToneEnd = Clock::now();
                network = std::thread([&] {
                    std::this_thread::sleep_until(firstToneEnd + std::chrono::seconds(4));
                    beforeSecond = device->GetPlaybackStatus();
                    const auto now = Clock::now();
                    device->SoundComing();
                    secondPacket = now.time_since_epoch().count();
                });
            }
            if (secondTone < 0 && secondPacket != 0) secondTone = lPeriod + cAhead;
            const int from = secondTone >= 0 ? secondTone : cFirstTone;
            const bool sounds = lPeriod >= from && lPeriod < from + cToneFrames;
            for (int i = 0; i < cFrame; ++i)
                lFrame[i] = sounds                 ? Tone((lPeriod - from) * cFrame + i)
                            : lPeriod < cFirstTone ? int16_t(1)
                                                   : int16_t(0);
            // Each of the talker's frames came in a packet.
            if (lPeriod < cFirstTone + cToneFrames || (secondTone >= 0 && sounds)) device->SoundComing();
        };
        const bool done = Drive(*device, run, talker, [&] {
            return secondTone >= 0 && run.Periods > secondTone + cToneFrames + 30 &&
                   run.Near.size() > size_t(secondTone + cToneFrames) * cFrame;
        });
        if (network.joinable()) network.join();
        const TDoDudPlaybackStatus played = device->GetPlaybackStatus();
        doDUD_FreeAEC(device);
        ASSERT_TRUE(done);
        EXPECT_EQ(1, beforeSecond.Pauses) << "the silence did not pause the stream";
        EXPECT_GE(beforeSecond.CaptureBatches, 1) << "the quiet microphone's sound did not come in batches";
        EXPECT_EQ(1, played.Pauses);
        RecordProperty(std::string("playback_underflows") + (cancel ? "_cancelled" : ""), played.Underflows);
        RecordProperty(std::string("clock_steps") + (cancel ? "_cancelled" : ""), played.ClockSteps);
        // Each tone as the canceller's far end has it, and where its echo reached the microphone.
        const size_t farFirst = Onset(run.Far, 0);
        const size_t farSecond = Onset(run.Far, farFirst + size_t(cToneFrames + 50) * cFrame);
        ASSERT_LT(farSecond, run.Far.size());
        if (cancel) {
            // The echo left in each half second of a tone, from 100 ms on (the echo comes about 80 ms late).
            const auto reduction = [&](size_t lTone, int lHalf) {
                const size_t from = lTone + size_t(5 + 25 * lHalf) * cFrame;
                double left = 0, sent = 0;
                for (size_t i = 0; i < size_t(25 * cFrame); ++i) {
                    left += double(run.Near[from + i]) * run.Near[from + i];
                    const double t = Tone(int((5 + 25 * lHalf) * cFrame + i));
                    sent += t * t;
                }
                return 10 * std::log10(sent / std::max(left, 1.0 * 25 * cFrame));
            };
            // As the other voice tests: at least 15 dB, from the start of the tone after the pause.
            for (int half = 0; half < 3; ++half) {
                const double first = reduction(farFirst, half), second = reduction(farSecond, half);
                RecordProperty("first_tone_db_" + std::to_string(half), int(first));
                RecordProperty("second_tone_db_" + std::to_string(half), int(second));
                EXPECT_GE(second, 15) << "half second " << half << "; the first tone's: " << first;
            }
            continue;
        }
        const size_t first = Onset(run.Near, 0);
        const size_t second = Onset(run.Near, first + size_t(cToneFrames + 50) * cFrame);
        ASSERT_LT(second, run.Near.size());
        const int echoFirst = int(first) - int(farFirst), echoSecond = int(second) - int(farSecond);
        RecordProperty("first_tone_echo_delay_ms", echoFirst / 16);
        RecordProperty("second_tone_echo_delay_ms", echoSecond / 16);
        // From each packet to the microphone: the captured frames' own times, from the earliest any frame came
        // before the silence against its place in the microphone's sound.
        auto start = Clock::time_point::max();
        for (size_t k = 0; k < farFirst / cFrame; ++k)
            start = std::min(start, run.Came[k] - std::chrono::milliseconds((k + 1) * cVoIPFrameMs));
        const auto heardAt = [&](size_t lSample) { return start + std::chrono::microseconds(lSample * 1000 / 16); };
        const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        const double lateFirst = ms(heardAt(first) - firstPacket);
        const double lateSecond = ms(heardAt(second) - Clock::time_point(Clock::duration(secondPacket.load())));
        RecordProperty("first_tone_late_ms", int(lateFirst));
        RecordProperty("second_tone_late_ms", int(lateSecond));
        // How much later than its frame's time on the microphone the period ran that played each tone: a
        // period's sound is played as late after that as the sound queued before it makes it.
        const auto phase = [&](size_t lPeriod, size_t lFar) {
            return ms(run.Ran[lPeriod] - heardAt(lFar / cFrame * cFrame + cFrame));
        };
        const double phaseFirst = phase(cFirstTone + 1, farFirst),
                     phaseSecond = phase(size_t(secondTone + 1), farSecond);
        RecordProperty("first_period_phase_ms", int(phaseFirst));
        RecordProperty("second_period_phase_ms", int(phaseSecond));
        // A sound server that ran dry (a stall of its own or of this process) built a new cushion and left a gap:
        // no measure of the pause then.
        if (played.Underflows > 0) continue;
        // The device's clock keeps the phase of the microphone's periods, to within their own unevenness and
        // this loop's waking on a loaded machine (up to 14 ms seen beside other runs).
        EXPECT_LE(std::abs(phaseSecond - phaseFirst), cVoIPFrameMs) << "the clock lost the microphone's phase";
        const int phaseLater = int((phaseSecond - phaseFirst) * 16); // in samples
        // The server starts a resumed stream up to a period later, a loaded one up to a period more (11 ms
        // seen). A burst of periods after the batches put a batch's worth of sound ahead of the tone.
        EXPECT_LE(echoSecond, echoFirst + 2 * cFrame + std::max(0, phaseLater))
            << "the pause delays the sound after it";
        EXPECT_GE(echoSecond, echoFirst - cFrame + std::min(0, phaseLater)) << "the sound after the pause comes early";
        // The packet came at any time within a period, and the resumed stream starts up to two periods later.
        EXPECT_LE(lateSecond, lateFirst + 3 * cVoIPFrameMs + std::max(0.0, phaseSecond - phaseFirst) + 10)
            << "the periods did not start with the packet";
        EXPECT_GE(lateSecond, lateFirst - cVoIPFrameMs);
        // Sample for sample the same as the first (the same processing went over both): nothing lost, nothing
        // repeated, nothing out of order.
        const size_t length = cToneFrames * cFrame;
        ASSERT_LE(second + length, run.Near.size());
        int worst = 0;
        for (size_t i = 0; i < length; ++i)
            worst = std::max(worst, std::abs(run.Near[first + i] - run.Near[second + i]));
        EXPECT_LE(worst, 4);
    }
}

// A listener's device whose microphone hears its own loudspeaker, driven as the engine drives it. A talker
// sends a tone for 400 ms every 800 ms; once, between two of them, the engine's thread stalls until the server
// has played what it held and run dry, or the sound server itself stalls for longer than it and the device
// hold; then the device builds a new cushion of silence, and the sound after it plays later by as much.
// Without echo cancellation: every sound reaches the microphone as long after the far end the canceller was
// given has it as before the stall. With it: the echo of each sound after the stall stays cancelled, not only
// once the canceller has found a moved echo path again.
TEST(VoIPOnPulse, AfterTheLoudspeakerRanDryTheEchoIsWhereTheFarEndHasItAndStaysCancelled) {
    VX_SKIP_UNDER_THREAD_SANITIZER();
    VX_REQUIRE_PULSE();
    PulseServer server({}, cListenerHearingItsLoudspeaker);
    ASSERT_TRUE(server.Ready());
    server.KeepPaced("spk");
    constexpr int cFrame = cVoIPFrameSamples, cFirst = 50, cOn = 20, cCycle = 40, cSounds = 14;
    constexpr int cStall = cFirst + 7 * cCycle + 30; // between the 8th sound and the 9th
    const std::string serverPid = vxtest::ReadFileBytes(server.File("run/pulse/pid"));
    const std::pair<bool, bool> cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        const bool cancel = c.first, serverStalls = c.second;
        SCOPED_TRACE(cancel ? "echo cancellation" : "no echo cancellation");
        SCOPED_TRACE(serverStalls ? "the server stalls" : "the engine stalls");
        std::unique_ptr<TDoDudInstance> device = StartListener(cancel);
        ASSERT_NE(nullptr, device);
        TDriven run;
        TDoDudPlaybackStatus beforeStall;
        const auto talker = [&](int lPeriod, int16_t* lFrame) {
            const int inCycle = (lPeriod - cFirst) % cCycle;
            const bool on = lPeriod >= cFirst && inCycle < cOn;
            for (int i = 0; i < cFrame; ++i)
                lFrame[i] = on ? Tone(inCycle * cFrame + i) : int16_t(0);
            if (lPeriod != cStall) return;
            beforeStall = device->GetPlaybackStatus();
            if (serverStalls) {
                // The device holds at most 500 ms beyond the server's 90.
                const std::string pid = serverPid.substr(0, serverPid.find('\n'));
                server.Client({"kill", "-STOP", pid});
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                server.Client({"kill", "-CONT", pid});
                return;
            }
            RunUntil([&] { return device->GetPlaybackStatus().Underflows > beforeStall.Underflows; }, 3000);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        const bool done =
            Drive(*device, run, talker, [&] { return run.Near.size() >= size_t(cFirst + cSounds * cCycle) * cFrame; });
        const TDoDudPlaybackStatus played = device->GetPlaybackStatus();
        doDUD_FreeAEC(device);
        ASSERT_TRUE(done);
        ASSERT_GT(played.Underflows, beforeStall.Underflows) << "the stall did not leave the loudspeaker dry";
        const std::string name = std::string(cancel ? "_cancelled" : "") + (serverStalls ? "_server" : "");
        RecordProperty("playback_underflows" + name, played.Underflows);
        // Each sound where the far end has it after 200 ms of silence (the server running dry once more within a
        // sound parts it in the far end as in the loudspeaker), the first one after the stall among them.
        std::vector<size_t> sounds;
        size_t afterStall = 0;
        for (size_t at = 0, quiet = 0; at < run.Far.size() && sounds.size() < size_t(cSounds); ++at) {
            if (std::abs(int(run.Far[at])) <= 1000) {
                ++quiet;
                continue;
            }
            if (quiet >= size_t(cCycle / 4 * cFrame)) {
                if (afterStall == 0 && at / cFrame > size_t(cStall)) afterStall = sounds.size();
                sounds.push_back(at);
            }
            quiet = 0;
        }
        ASSERT_GE(sounds.size(), size_t(cSounds - 2)) << "sounds merged in the far end";
        ASSERT_GT(afterStall, 0u);
        // The sounds before the stall and those after it, by their median: the server running dry once more on a
        // loaded machine, after this process had made sound it did not ask for yet, moves that sound in the
        // loudspeaker after its far end went to the canceller. So does the server's own stall with the sound
        // made meanwhile, which is left out.
        const size_t firstAfter = afterStall + (serverStalls ? 1 : 0);
        const auto median = [](auto lFrom, auto lTo) {
            std::vector<double> v(lFrom, lTo);
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        std::string told;
        if (!cancel) {
            // How long after the far end each sound reached the microphone, in samples.
            std::vector<int> delays;
            for (const size_t at : sounds) {
                const size_t heard = Onset(run.Near, at);
                ASSERT_LT(heard, run.Near.size());
                delays.push_back(int(heard) - int(at));
                told += std::to_string(delays.back() / 16) + " ";
            }
            const double before = median(delays.begin(), delays.begin() + afterStall),
                         after = median(delays.begin() + firstAfter, delays.end());
            RecordProperty("echo_delay_ms_before" + name, int(before / 16));
            RecordProperty("echo_delay_ms_after" + name, int(after / 16));
            // Alike: sample for sample on an idle machine; within 10 ms, where the server ran dry on its own.
            EXPECT_NEAR(after, before, 10 * 16) << "delays in ms: " << told;
            continue;
        }
        // The echo left from each sound's start to the next one's, against the sound sent.
        std::vector<double> reductions;
        for (const size_t at : sounds) {
            double left = 0, sent = 0;
            for (size_t i = 0; i < size_t(cCycle * cFrame) && at + i < run.Near.size(); ++i)
                left += double(run.Near[at + i]) * run.Near[at + i];
            for (int i = 0; i < cOn * cFrame; ++i)
                sent += double(Tone(i)) * Tone(i);
            reductions.push_back(10 * std::log10(sent / std::max(left, 1.0 * cOn * cFrame)));
            told += std::to_string(int(reductions.back())) + " ";
        }
        // As the other voice tests: at least 15 dB, once the canceller has learnt the echo path (a few seconds
        // of the talker's sound).
        const double before = median(reductions.begin() + 4, reductions.begin() + afterStall),
                     after = median(reductions.begin() + firstAfter, reductions.end());
        RecordProperty("echo_db_before" + name, int(before));
        RecordProperty("echo_db_after" + name, int(after));
        EXPECT_GE(before, 15) << "dB down per sound: " << told;
        EXPECT_GE(after, 15) << "after the stall; dB down per sound: " << told;
    }
}

// A listener's device alone on the sound server, driven as the engine drives it. Its room plays a hiss, then a
// tone, four seconds of silence and the same tone again. With nothing for the loudspeaker and a quiet
// microphone, the server hands the captured sound over in batches; the second tone brings back the
// frame-long pieces. Every sample comes, in order: the tones are the file's distance apart in what the device
// hands on, sample for sample alike. The second tone's first frame comes at most a batch later than the
// first tone's pace would have it, and a second on the frames keep that pace again.
TEST(VoIPOnPulse, AQuietMicrophonesBatchesLoseNothingAndDelayATalksStartByAtMostABatch) {
    VX_SKIP_UNDER_THREAD_SANITIZER();
    VX_REQUIRE_PULSE();
    PulseServer server({}, cListenerInARoom);
    ASSERT_TRUE(server.Ready());
    // No recorder keeps the room paced: a recorder of its own with short fragments would have the server
    // hand over the sound at its pace.
    constexpr int cRate = 16000, cFrame = cVoIPFrameSamples, cToneSamples = cRate;
    constexpr int cFirstTone = 4 * cRate + cRate / 10, cSecondTone = cFirstTone + cToneSamples + 4 * cRate;
    std::vector<int16_t> room(size_t(cSecondTone + cToneSamples + cRate), 0);
    for (int i = 0; i < 4 * cRate; ++i)
        room[size_t(i)] = int16_t(i % 2 ? 300 : -300);
    for (int i = 0; i < cToneSamples; ++i)
        room[size_t(cFirstTone + i)] = room[size_t(cSecondTone + i)] = Tone(i);

    std::unique_ptr<TDoDudInstance> device = StartListener(false);
    ASSERT_NE(nullptr, device);
    // The room's sound goes out from a stream of this process with a two-second cushion, so that the sink
    // plays it without a gap: the file's distances hold in what the microphone hears.
    struct TMouth {
        const std::vector<int16_t>& Sound;
        size_t Next = 0;
        std::atomic<bool> RanDry{false};
    } mouth{room};
    TPaPlaybackStream mouthStream;
    ASSERT_TRUE(mouthStream.Open(u"room", cRate, 1, 2000, [&mouth](int16_t* lOut, size_t lFrames, bool lRanDry) {
        if (lRanDry && mouth.Next > 0) mouth.RanDry = true;
        for (size_t i = 0; i < lFrames; ++i, ++mouth.Next)
            lOut[i] = mouth.Next < mouth.Sound.size() ? mouth.Sound[mouth.Next] : int16_t(0);
        return lFrames;
    }));
    TDriven run;
    const size_t frames = room.size() / cFrame + 100;
    const bool done = Drive(
        *device, run, [](int, int16_t* lFrame) { std::fill(lFrame, lFrame + cFrame, int16_t(0)); },
        [&] { return run.Came.size() >= frames; });
    const TDoDudPlaybackStatus st = device->GetPlaybackStatus();
    doDUD_FreeAEC(device);
    mouthStream.Close();
    ASSERT_TRUE(done);
    ASSERT_FALSE(mouth.RanDry) << "the room's own stream ran dry: its distances do not hold";
    EXPECT_GE(st.CaptureBatches, 1);
    RecordProperty("capture_batches", st.CaptureBatches);

    const std::vector<int16_t>& heard = run.Near;
    const size_t first = Onset(heard, 0), second = Onset(heard, first + cToneSamples + cRate / 2);
    ASSERT_LT(second, heard.size());
    EXPECT_EQ(size_t(cSecondTone - cFirstTone), second - first) << "samples lost or repeated";
    int worst = 0;
    for (size_t i = 0; i < size_t(cToneSamples) && second + i < heard.size(); ++i)
        worst = std::max(worst, std::abs(heard[first + i] - heard[second + i]));
    EXPECT_LE(worst, 4) << "the second tone differs from the first";

    // How late a frame came against the pace the first tone's frames kept (their median).
    const auto sinceStart = [&](size_t lFrame) {
        return std::chrono::duration<double, std::milli>(run.Came[lFrame] - run.Came[0]).count() -
               double(lFrame) * cVoIPFrameMs;
    };
    std::vector<double> offsets;
    for (size_t k = first / cFrame; k < (first + cToneSamples) / cFrame; ++k)
        offsets.push_back(sinceStart(k));
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    const double pace = offsets[offsets.size() / 2];
    const size_t start = second / cFrame;
    // The talk's first second: the source may still deliver one batch of the old length after the loud one.
    double latest = 0;
    for (size_t k = start; k < start + 50; ++k)
        latest = std::max(latest, sinceStart(k) - pace);
    RecordProperty("talk_start_late_ms", int(latest));
    EXPECT_LE(latest, double(200 + 2 * cVoIPFrameMs)) << "the talk's start waits for more than a batch";
    std::vector<double> later;
    for (size_t k = start + 50; k < start + 100; ++k)
        later.push_back(sinceStart(k) - pace);
    std::nth_element(later.begin(), later.begin() + later.size() / 2, later.end());
    RecordProperty("talk_late_ms", int(later[later.size() / 2]));
    EXPECT_LE(later[later.size() / 2], double(2 * cVoIPFrameMs)) << "the frames come in batches during the talk";
}

// A listener's engine on the sound server's "spk" and "mic" with its microphone open, for its caller to watch.
void StartListenerEngine(TvxAudioVoIP& lVoice) {
    LoadDoDUDLibrary();
    ASSERT_TRUE(LoadOpusLibrary());
    lVoice.SetPlaybackDeviceID(u"spk");
    lVoice.SetCaptureDeviceID(u"mic");
    lVoice.SetCaptureProcessingOptions({});
    lVoice.StartPaused();
    ASSERT_NE(nullptr, lVoice.GetInstance());
    lVoice.CaptureStart();
}

// While nothing is heard the voice thread sleeps until the microphone's next frame: it wakes about once a
// frame, not every few milliseconds to look whether one came.
TEST(VoIPOnPulse, TheVoiceThreadWakesOnceAFrameWhileTheMeetingIsSilent) {
    VX_SKIP_UNDER_THREAD_SANITIZER();
    VX_REQUIRE_PULSE();
    PulseServer server({}, cListenerInARoom);
    ASSERT_TRUE(server.Ready());
    server.KeepPaced("spk");
    server.KeepPaced("room");
    TvxAudioVoIP voice(1, [](TObject*, const uint8_t*, int32_t, int32_t, bool) {});
    ASSERT_NO_FATAL_FAILURE(StartListenerEngine(voice));
    ASSERT_TRUE(RunUntil([&] { return voice.GetProcessedFrames() > 25; }, 20000));
    // Its own waits: how often a loaded machine's scheduler takes the core from it is no matter of its own.
    const double perFrame = WaitsPerFrame(voice, "VoIP Thread", 100);
    voice.Stop();
    RecordProperty("wakeups_per_frame_x100", int(perFrame * 100));
    EXPECT_LT(perFrame, 2.5) << "a 20 ms frame is waited for, not looked for every 5 ms";
}

// In a silent meeting with a quiet microphone the server hands the captured sound over in batches of 200 ms,
// and the voice thread takes five of them at once: it wakes about once a second, not with each batch, and
// still takes every frame, also with a taker of the mixed sound set. While a recording takes that sound, it
// takes each batch as it comes.
TEST(VoIPOnPulse, TheVoiceThreadTakesAQuietMicrophonesBatchesOnceASecond) {
    VX_SKIP_UNDER_THREAD_SANITIZER();
    VX_REQUIRE_PULSE();
    PulseServer server({}, cListenerInARoom);
    ASSERT_TRUE(server.Ready());
    TvxAudioVoIP voice(1, [](TObject*, const uint8_t*, int32_t, int32_t, bool) {});
    ASSERT_NO_FATAL_FAILURE(StartListenerEngine(voice));
    // The loudspeaker pauses after a second of silence, and the batches begin a quiet second later.
    ASSERT_TRUE(RunUntil([&] { return voice.GetInstance()->GetPlaybackStatus().CaptureBatches > 0; }, 20000));
    const int64_t batchesFrom = voice.GetProcessedFrames();
    ASSERT_TRUE(RunUntil([&] { return voice.GetProcessedFrames() >= batchesFrom + 50; }, 20000));
    const auto from = std::chrono::steady_clock::now();
    const int64_t framesFrom = voice.GetProcessedFrames();
    const double perFrame = WaitsPerFrame(voice, "VoIP Thread", 300);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const int64_t frames = voice.GetProcessedFrames() - framesFrom;
    std::atomic<int64_t> recorded{0};
    voice.SetOnMixedBufferAvailable([&recorded](TObject*, const void*, int32_t lSize) { recorded += lSize / 2; });
    const double takerPerFrame = WaitsPerFrame(voice, "VoIP Thread", 100);
    voice.SetRecordingTakesSound(true);
    const double recordingPerFrame = WaitsPerFrame(voice, "VoIP Thread", 100);
    const TDoDudPlaybackStatus st = voice.GetInstance()->GetPlaybackStatus();
    voice.SetRecordingTakesSound(false);
    voice.SetOnMixedBufferAvailable(nullptr);
    voice.Stop();
    RecordProperty("wakeups_per_frame_x1000", int(perFrame * 1000));
    RecordProperty("recording_wakeups_per_frame_x1000", int(recordingPerFrame * 1000));
    // The engine has its taker of the mixed sound from the start; the recording's start and end say when it
    // is taken.
    EXPECT_LT(takerPerFrame, 0.05) << "the quiet batches wake the voice thread while nothing is recorded";
    EXPECT_GE(recorded, 200 * cVoIPFrameSamples);
    EXPECT_GT(recordingPerFrame, 0.07) << "a recording's quiet sound waits for the fifth batch";
    EXPECT_EQ(1, st.CaptureBatches) << "the batches ended while the meeting stayed silent";
    // A wake a batch is one each ten frames; one each five batches, one each fifty.
    EXPECT_LT(perFrame, 0.05) << "the voice thread wakes for each quiet batch";
    // The frames of the time measured came, give or take the batches not yet taken at either end.
    EXPECT_NEAR(seconds * 1000 / cVoIPFrameMs, double(frames), 60) << seconds << " s";
}

} // namespace
