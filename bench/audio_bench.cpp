// One 20 ms voice frame through the send path: echo cancellation with noise reduction, then Opus.
// The goal is under 1 % of one core per stream, i.e. under 200 µs per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioMixer.h"
#include "media/audio/vxAudioResampler.h"

namespace {

// Builds a voice-like signal at 16 kHz from ten harmonics of lF0, each weaker by its number, so
// that the codecs get something closer to speech than a pure tone.
std::vector<int16_t> Voice(int lSamples, double lF0) {
    std::vector<int16_t> s(lSamples);
    for (int i = 0; i < lSamples; ++i) {
        double v = 0;
        for (int h = 1; h <= 10; ++h)
            v += std::sin(2 * M_PI * lF0 * h * i / 16000) / h;
        // The 2.5 Hz envelope is cut at zero, which alternates 0.2 s of sound with 0.2 s of
        // silence. The harmonic sum stays below 1.86, so the peak is under 9300 and fits int16_t.
        s[i] = int16_t(v * 5000 * std::max(0.0, std::sin(2 * M_PI * 2.5 * i / 16000)));
    }
    return s;
}

const int cFrames = 250; // 5 s of frames, cycled

void SendPath(benchmark::State& state, TAecBackend lBackend) {
    auto aec = CreateEchoCanceller(lBackend);
    if (!aec || !LoadOpusLibrary()) {
        state.SkipWithError("echo canceller or libopus missing");
        return;
    }
    aec->SetNoiseReduction(true, 4);
    aec->SetDelayMs(40);
    TvxAudioEncoderOpus opus(16000, 1, emVoIP);
    opus.SetBitrate(24000);
    opus.SetComplexity(5);
    // The two sides have different pitches, and the near signal carries no copy of the far one.
    const auto far = Voice(cAecFrame * cFrames, 150), nearEnd = Voice(cAecFrame * cFrames, 210);
    std::vector<int16_t> out(cAecFrame);
    std::vector<uint8_t> packet(1500);
    int f = 0;
    for (auto _ : state) {
        // The offset wraps after frame 249 to 0, so a whole frame is left to read at each offset.
        const int off = (f++ % cFrames) * cAecFrame;
        aec->Process(&nearEnd[off], &far[off], out.data());
        benchmark::DoNotOptimize(opus.EncodeFrame(out.data(), cAecFrame, packet.data(), int(packet.size())));
    }
    // Inverting the rate turns frames per second into seconds per frame: 1000 frames in 0.2 s give
    // 0.0002, which is 200 µs.
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

// The two steps apart, to see where the time goes.
void BM_EchoCancelWebRtc(benchmark::State& state) {
    auto aec = CreateEchoCanceller(TAecBackend::WebRtc);
    aec->SetNoiseReduction(true, 4);
    const auto far = Voice(cAecFrame * cFrames, 150), nearEnd = Voice(cAecFrame * cFrames, 210);
    std::vector<int16_t> out(cAecFrame);
    int f = 0;
    for (auto _ : state) {
        const int off = (f++ % cFrames) * cAecFrame;
        aec->Process(&nearEnd[off], &far[off], out.data());
    }
}
BENCHMARK(BM_EchoCancelWebRtc)->Unit(benchmark::kMicrosecond);

// The argument is the encoder's complexity: 5 is what SendPath uses, 10 shows the cost of the
// highest setting.
void BM_OpusEncode(benchmark::State& state) {
    LoadOpusLibrary();
    TvxAudioEncoderOpus opus(16000, 1, emVoIP);
    opus.SetBitrate(24000);
    opus.SetComplexity(int32_t(state.range(0)));
    const auto v = Voice(cAecFrame * cFrames, 210);
    std::vector<uint8_t> packet(1500);
    int f = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            opus.EncodeFrame(&v[(f++ % cFrames) * cAecFrame], cAecFrame, packet.data(), int(packet.size())));
}
BENCHMARK(BM_OpusEncode)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_SendFrameWebRtc(benchmark::State& state) {
    SendPath(state, TAecBackend::WebRtc);
}
void BM_SendFrameSpeex(benchmark::State& state) {
    SendPath(state, TAecBackend::Speex);
}
BENCHMARK(BM_SendFrameWebRtc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendFrameSpeex)->Unit(benchmark::kMicrosecond);

void BM_Mix12(benchmark::State& state) {
    const auto v = Voice(320, 180);
    TvxAudioMixer m(320, state.range(0) != 0);
    // All twelve sources point at the same 320 samples, so v has to stay alive through the loop.
    TvxAudioChannelArray src(12, v.data());
    std::vector<int16_t> out(320);
    for (auto _ : state) {
        m.Mix(src, 12, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Mix12)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Resample22to16(benchmark::State& state) {
    // 441 samples are 20 ms at 22050 Hz. Voice still computes for 16 kHz, so the pitch comes out
    // higher here.
    const auto v = Voice(441, 180);
    TvxAudioResampler22to16 r;
    std::vector<int16_t> out(r.MaxOutput());
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Resample(v.data(), out.data()));
}
BENCHMARK(BM_Resample22to16)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
