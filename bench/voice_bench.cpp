// Voice through two voice engines, A's microphone to B's loudspeaker, driven one 20 ms period at a time as
// the sound server's device side drives them, with A's packets handed straight to B as loopback. One stream
// is what one talker costs: A's echo cancellation and encoding, B's jitter buffer, decoding, mixing and
// playing. B listens without a microphone, so its device runs no canceller: a listener's own canceller
// belongs to the listener's own stream, whatever number of talkers it hears. Beside them, in the same run:
// raw libopus (encode and decode of one frame) and the echo canceller alone, set as the engine sets it.
// Goals: mouth-to-ear latency at most 120 ms with the default jitter floor (3 frames); CPU per stream,
// echo cancellation included, under 1 % of one core, i.e. under 200 µs per 20 ms frame. Every figure is the
// CPU time of the one thread that runs both engines, so other processes on the machine are not counted.
// The latency counts the engines' own buffering in whole periods; the sound card's two periods (capture and
// playback) come on top of it on a real machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioBdSoundDevice.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioVoIP.h"
#include "platform/aec/EchoCanceller.h"
#include "testing/SpeechSound.h"

namespace {

constexpr int32_t cDefaultFloorMs = 60;  // the jitter floor of 3 frames a talker starts with
constexpr int cStartupPeriods = 400;     // beyond the engines' start-up mute of 350 frames
constexpr int cMaxPeriods = 100;         // 2 s: a tone not heard by then counts as lost
constexpr int32_t cEngineNoiseLevel = 4; // the level the engine sets with noise reduction on

// The canceller as the engine's processing options set it: echo cancellation, noise reduction and the
// microphone control.
void SetAsTheEngine(TEchoCanceller& lAec) {
    lAec.SetAecEnabled(true);
    lAec.SetNoiseReduction(true, cEngineNoiseLevel);
    lAec.SetMicControl(true);
}

std::vector<int16_t> Voice(int lSamples, double lF0) {
    std::vector<int16_t> s(lSamples);
    for (int i = 0; i < lSamples; ++i) {
        double v = 0;
        for (int h = 1; h <= 10; ++h)
            v += std::sin(2 * M_PI * lF0 * h * i / 16000) / h;
        s[i] = int16_t(v * 5000);
    }
    return s;
}

// The device side, its periods run by the benchmark: one captured frame in and one played frame out. The
// engine's processing options reach the canceller as on the sound server's device side.
struct TBenchDevice : TDoDudInstance {
    uint16_t GetAudioSamples(int16_t*) override { return cDoDudNoFrame; }
    uint16_t GetAudioSamplesRecorded(int16_t* lFrame) override {
        std::fill(lFrame, lFrame + cVoIPFrameSamples, int16_t(0));
        return cDoDudOk;
    }
    uint16_t PutAudioSamples(int32_t, const int16_t*) override { return cDoDudOk; }
    void ResetStatisticInputChannel(int32_t) override {}
    void AecEnable(bool v) override { Aec->SetAecEnabled(v); }
    void NoiseReductionEnable(bool v) override {
        NoiseReduction = v;
        Aec->SetNoiseReduction(NoiseReduction, NoiseLevel);
    }
    void NoiseReductionSetLevel(int32_t v) override {
        NoiseLevel = v;
        Aec->SetNoiseReduction(NoiseReduction, NoiseLevel);
    }
    void MicControlEnable(bool v) override { Aec->SetMicControl(v); }

    // Answers what the loudspeaker played in this period; without a microphone nothing is captured.
    void Period(const int16_t* lMicrophone, int16_t* lPlayed) {
        auto& m = Settings.MainSettings;
        m.cb_fillPlayBackBuffer(lPlayed, cVoIPFrameSamples, m.cb_fillPlayBackBuffer_userData);
        if (Settings.AudioDeviceSettings.CaptureDevice.empty()) return;
        int16_t cleaned[cVoIPFrameSamples];
        Aec->Process(lMicrophone, lPlayed, cleaned);
        m.cb_emptyCaptureBuffer(cleaned, cVoIPFrameSamples, m.cb_emptyCaptureBuffer_userData);
    }

    TDoDudStrSettingsData Settings;
    std::unique_ptr<TEchoCanceller> Aec;
    bool NoiseReduction = false;
    int32_t NoiseLevel = 0;
};

// Two engines on a virtual clock; A's packets reach B at once.
class TTwoEngines {
  public:
    TTwoEngines() {
        SetDoDUDDeviceFactory([this](const TDoDudStrSettingsData& s, TDoDudStrWarnings&, uint16_t& lStatus) {
            auto d = std::make_unique<TBenchDevice>();
            d->Settings = s;
            d->Aec = CreateEchoCanceller(TAecBackend::WebRtc);
            if (!d->Aec) d->Aec = CreateEchoCanceller(TAecBackend::Speex);
            Devices.push_back(d.get());
            lStatus = d->Aec ? cDoDudOk : cDoDudDeviceError;
            return std::unique_ptr<TDoDudInstance>(std::move(d));
        });
        B = std::make_unique<TvxAudioVoIP>(2, [](TObject*, const uint8_t*, int32_t, int32_t, bool) {});
        A = std::make_unique<TvxAudioVoIP>(1, [this](TObject*, const uint8_t* p, int32_t n, int32_t, bool) {
            ++Sent;
            B->PlaybackAddPacket(p, n, cDefaultFloorMs);
        });
        A->SetCaptureDeviceID(u"microphone"); // B only listens
        for (TvxAudioVoIP* e : {B.get(), A.get()}) {
            e->SetClock([this] { return Ms; });
            e->SetPlaybackDeviceID(u"speaker");
            e->SetCaptureProcessingOptions({apoAcousticEchoCancellation, apoAdaptiveNoiseCancellation,
                                            apoVoiceActivityDetection, apoDoDUDCallback});
            e->SetCaptureMaximumPacketLatency(50); // as the conference engine sets it
            e->StartPaused();
            e->CaptureStart();
        }
        SetDoDUDDeviceFactory(nullptr);
    }
    ~TTwoEngines() {
        A->Stop();
        B->Stop();
    }
    bool Ready() const { return Devices.size() == 2 && A->GetInstance() && B->GetInstance(); }
    // One period: A hears lMouth; answers B's loudspeaker.
    const int16_t* Period(const int16_t* lMouth) {
        int16_t playedA[cVoIPFrameSamples];
        Devices[1]->Period(lMouth, playedA);
        Devices[0]->Period(nullptr, FEarB);
        Ms += cVoIPFrameMs;
        return FEarB;
    }

    uint32_t Ms = 1000;
    int64_t Sent = 0;                   // A's packets
    std::vector<TBenchDevice*> Devices; // B's, then A's
    std::unique_ptr<TvxAudioVoIP> A, B;

  private:
    int16_t FEarB[cVoIPFrameSamples] = {};
};

double FrameRms(const int16_t* f) {
    double s = 0;
    for (int i = 0; i < cVoIPFrameSamples; ++i)
        s += double(f[i]) * f[i];
    return std::sqrt(s / cVoIPFrameSamples);
}

// Periods from the first spoken frame at A's microphone to the first loud frame at B's loudspeaker.
void BM_MouthToEar(benchmark::State& state) {
    LoadDoDUDLibrary();
    if (!LoadOpusLibrary()) {
        state.SkipWithError("libopus missing");
        return;
    }
    const auto voice = Voice(cVoIPFrameSamples * cMaxPeriods, 180);
    const std::vector<int16_t> silence(cVoIPFrameSamples, 0);
    double totalMs = 0;
    int lost = 0;
    for (auto _ : state) {
        TTwoEngines e;
        if (!e.Ready()) {
            state.SkipWithError("echo canceller missing");
            return;
        }
        for (int i = 0; i < cStartupPeriods; ++i)
            e.Period(silence.data());
        int heard = -1;
        for (int i = 0; i < cMaxPeriods && heard < 0; ++i)
            if (FrameRms(e.Period(&voice[size_t(i) * cVoIPFrameSamples])) > 300) heard = i;
        if (heard < 0)
            ++lost;
        else
            totalMs += (heard + 1) * cVoIPFrameMs;
    }
    const double n = double(state.iterations() - lost);
    state.counters["mouth_to_ear_ms"] = n > 0 ? totalMs / n : 0;
    state.counters["lost"] = lost;
}
BENCHMARK(BM_MouthToEar)->Iterations(5)->Unit(benchmark::kMillisecond);

// One period of one talking stream: A's echo cancellation and Opus encoding, B's jitter buffer, decoding
// and mixing.
void BM_StreamPeriod(benchmark::State& state) {
    LoadDoDUDLibrary();
    if (!LoadOpusLibrary()) {
        state.SkipWithError("libopus missing");
        return;
    }
    TTwoEngines e;
    if (!e.Ready()) {
        state.SkipWithError("echo canceller missing");
        return;
    }
    const std::vector<int16_t> silence(cVoIPFrameSamples, 0);
    for (int i = 0; i < cStartupPeriods; ++i)
        e.Period(silence.data());
    const int cFrames = 250;
    const auto voice = audiotest::Speech(cVoIPFrameSamples * cFrames);
    int f = 0;
    const int64_t sentBefore = e.Sent;
    for (auto _ : state)
        benchmark::DoNotOptimize(e.Period(&voice[size_t(f++ % cFrames) * cVoIPFrameSamples]));
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
    // The share of the periods that A sent a packet for: near 1 for a talker.
    state.counters["sent_share"] = double(e.Sent - sentBefore) / double(state.iterations());
}
BENCHMARK(BM_StreamPeriod)->Unit(benchmark::kMicrosecond);

// The same talker through raw libopus at the engine's voice settings (its starting quality, complexity 5,
// discontinuous transmission): encode and decode of one frame.
void BM_RawOpus(benchmark::State& state) {
    if (!LoadOpusLibrary()) {
        state.SkipWithError("libopus missing");
        return;
    }
    TvxAudioEncoderOpus encoder(16000, 1, emVoIP);
    encoder.SetBitrate(CaptureQualityBitrate(4));
    encoder.SetComplexity(5);
    encoder.SetUseDTX(true);
    TvxAudioDecoderOpus decoder(16000, 1);
    const int cFrames = 250;
    const auto voice = audiotest::Speech(cVoIPFrameSamples * cFrames);
    uint8_t packet[1500];
    int16_t out[cVoIPFrameSamples];
    int f = 0;
    for (auto _ : state) {
        const int32_t n = encoder.EncodeFrame(&voice[size_t(f++ % cFrames) * cVoIPFrameSamples], cVoIPFrameSamples,
                                              packet, int32_t(sizeof packet));
        benchmark::DoNotOptimize(decoder.DecodeFrame(packet, n, out, cVoIPFrameSamples, false));
    }
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_RawOpus)->Unit(benchmark::kMicrosecond);

// Runs a canceller set up by the caller over a voice and its echo, a frame each iteration.
void RunEchoCanceller(benchmark::State& state, TEchoCanceller& lAec) {
    const int cFrames = 250;
    const auto nearEnd = Voice(cVoIPFrameSamples * cFrames, 210), far = Voice(cVoIPFrameSamples * cFrames, 150);
    int16_t out[cVoIPFrameSamples];
    int f = 0;
    for (auto _ : state) {
        const size_t off = size_t(f++ % cFrames) * cVoIPFrameSamples;
        lAec.Process(&nearEnd[off], &far[off], out);
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

// Echo cancellation of one frame, set as the engine sets it, as the talker's device runs it.
void BM_EchoCancellerAlone(benchmark::State& state) {
    auto aec = CreateEchoCanceller(TAecBackend::WebRtc);
    if (!aec) aec = CreateEchoCanceller(TAecBackend::Speex);
    if (!aec) {
        state.SkipWithError("echo canceller missing");
        return;
    }
    SetAsTheEngine(*aec);
    RunEchoCanceller(state, *aec);
}
BENCHMARK(BM_EchoCancellerAlone)->Unit(benchmark::kMicrosecond);

// The canceller with one of its parts switched off, to tell where its time goes: the difference to the
// canceller alone is that part's cost per frame.
void BM_EchoCancellerWithout(benchmark::State& state) {
    static const char* const cParts[] = {"microphone control", "noise reduction", "echo cancellation"};
    auto aec = CreateEchoCanceller(TAecBackend::WebRtc);
    if (!aec) {
        state.SkipWithError("webrtc canceller missing");
        return;
    }
    SetAsTheEngine(*aec);
    switch (state.range(0)) {
    case 0:
        aec->SetMicControl(false);
        break;
    case 1:
        aec->SetNoiseReduction(false, 0);
        break;
    default:
        aec->SetAecEnabled(false);
    }
    state.SetLabel(cParts[state.range(0)]);
    RunEchoCanceller(state, *aec);
}
BENCHMARK(BM_EchoCancellerWithout)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
