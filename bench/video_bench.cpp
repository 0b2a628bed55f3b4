// Camera video: H.264 and MPEG-4 Simple Profile coding at 640 x 480 and 1280 x 720, and the I420 <-> RGB32
// conversions beside libswscale for the same sizes. Goals: 720p30 H.264 encoding in real time on one core
// (under 33 ms a picture) and conversions at least as fast as libswscale. The coders run on one thread and
// are timed by the whole process's CPU time, so that a thread of a library's own would count too; "fps" is
// pictures per second of that CPU time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "media/vxH264Codec.h"
#include "media/vxImageConverters.h"
#include "media/vxMpeg4SpCodec.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// Fills picture n with a diagonal ramp that moves with n, so that the encoders get motion between
// pictures. Rows are addressed by the frame's own strides, which need not equal the width.
void Pattern(TvxVideoFrame& f, int n) {
    TvxVideoFrameData d;
    f.Map(TMapAccess::Write, d);
    // Luma stays within 40 to 199. A step of n shifts the ramp by 3 pixels: the value 43 found at
    // x + y = 3 in picture 0 lies at x + y = 0 in picture 1.
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x)
            d.YStart[y * f.YStride() + x] = uint8_t(40 + (x + y + 3 * n) % 160);
    for (int y = 0; y < f.Height() / 2; ++y)
        for (int x = 0; x < f.Width() / 2; ++x) {
            // U drifts sideways by one sample a picture, within 90 to 169.
            d.UStart[y * f.UStride() + x] = uint8_t(90 + (x + n) % 80);
            // V depends on the row alone, so this plane is the same in successive pictures.
            d.VStart[y * f.VStride() + x] = uint8_t(100 + y % 60);
        }
}

// Times EncodeFrame alone: the parameters, the encoder and the pictures are made before the loop.
// The sizes come from VX_SIZES, width first.
template <typename Params, typename Encoder> void Encode(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Params p;
    p.SetWidth(w);
    p.SetHeight(h);
    p.SetFrameRate(30);
    p.SetNumThreads(1);
    p.Check(true);
    Encoder enc(p);
    // Eight pictures are drawn beforehand and used in turn, so drawing them costs no measured
    // time. Going from picture 7 back to picture 0 the ramp jumps back by 21 pixels instead of
    // moving on by 3.
    std::vector<std::unique_ptr<TvxVideoFrame>> frames;
    for (int i = 0; i < 8; ++i) {
        frames.push_back(std::make_unique<TvxVideoFrame>(w, h, cfYuv420));
        Pattern(*frames.back(), i);
    }
    int64_t bytes = 0, n = 0;
    for (auto _ : state) {
        const uint8_t* out;
        int size;
        enc.EncodeFrame(*frames[n++ % 8], out, size);
        bytes += size;
    }
    state.counters["fps"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    // The average packet size shows whether a change in speed was paid for with a change in
    // output. The lower bound of 1 keeps the division valid when no picture was encoded.
    state.counters["bytes/picture"] = double(bytes) / double(std::max<int64_t>(n, 1));
}

// Encodes 30 pictures first, then times decoding them over and over. The encoder and its
// parameters serve just to make the packets.
template <typename Params, typename Encoder, typename DParams, typename Decoder> void Decode(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Params p;
    p.SetWidth(w);
    p.SetHeight(h);
    p.SetFrameRate(30);
    // The interval equals the number of pictures encoded below, so one round of packets is one key
    // picture interval. Change the two together.
    p.SetKeyFrameInterval(30);
    p.Check(true);
    std::vector<TBytes> packets;
    {
        Encoder enc(p);
        TvxVideoFrame f(w, h, cfYuv420);
        for (int i = 0; i < 30; ++i) {
            Pattern(f, i);
            const uint8_t* out;
            int size;
            enc.EncodeFrame(f, out, size);
            // The packet is copied, because the encoder that handed out the pointer is gone before
            // the decoding loop starts.
            packets.emplace_back(out, out + size);
        }
    }
    DParams dp;
    dp.DstColorFormat = cfYuv420;
    std::unique_ptr<Decoder> dec;
    size_t i = 0;
    for (auto _ : state) {
        // The test holds at i = 0 too, so the decoder exists before its first use. Making it anew
        // falls inside the timed loop, its cost spread over 30 pictures.
        if (i % packets.size() == 0) dec = std::make_unique<Decoder>(dp); // each round starts at the key picture
        TvxVideoFrame* frame;
        const TBytes& pk = packets[i++ % packets.size()];
        benchmark::DoNotOptimize(dec->DecodeFrame(pk.data(), int(pk.size()), frame));
    }
    state.counters["fps"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}

// The buffers of one picture in both layouts, shared by our conversions and libswscale so that
// both work on the same data. V takes its size from U, so U must stay declared before V. At 1280 x
// 720, Y has 921600 bytes, U and V 230400 each and Rgb 3686400.
struct TPictures {
    int W, H;
    std::vector<uint8_t> Y, U, V, Rgb;
    TPictures(int w, int h)
        : W(w), H(h), Y(size_t(w) * h), U(size_t(w / 2) * (h / 2)), V(U.size()), Rgb(size_t(w) * h * 4) {
        // Luma runs from 16 to 234 and chroma from 16 to 239, within the nominal video range; the
        // RGB bytes simply wrap at 256.
        for (size_t i = 0; i < Y.size(); ++i)
            Y[i] = uint8_t(16 + i % 219);
        for (size_t i = 0; i < U.size(); ++i)
            U[i] = V[i] = uint8_t(16 + (i * 7) % 224);
        for (size_t i = 0; i < Rgb.size(); ++i)
            Rgb[i] = uint8_t(i * 13);
    }
};

// The slots choose which set of converters runs, so one body measures the fast, SSE2 and plain
// variants.
void I420ToRgb32(benchmark::State& state, const TImageConverterSlots& slots) {
    InitializeImageConverters();
    TPictures p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ConvertYuvRgbFrameWith(slots, cKindYuv, cKindRgb32, p.Rgb.data(), p.W * 4, p.Y.data(), p.U.data(), p.V.data(),
                               p.W, p.W / 2, p.W, p.H, false);
        // The output is not read afterwards; this makes the compiler treat the written pixels as
        // used.
        benchmark::ClobberMemory();
    }
    // Both directions count the RGB32 side, 4 bytes a pixel, so their rates compare directly:
    // 1228800 bytes per iteration at 640 x 480.
    state.SetBytesProcessed(int64_t(state.iterations()) * p.W * p.H * 4);
}

void Rgb32ToI420(benchmark::State& state, const TImageConverterSlots& slots) {
    InitializeImageConverters();
    TPictures p(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // The buffers and strides keep the places they have in I420ToRgb32; the kinds alone set
        // the direction.
        ConvertYuvRgbFrameWith(slots, cKindRgb32, 0, p.Rgb.data(), p.W * 4, p.Y.data(), p.U.data(), p.V.data(), p.W,
                               p.W / 2, p.W, p.H, false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.W * p.H * 4);
}

void Swscale(benchmark::State& state, bool toRgb) {
    TPictures p(int(state.range(0)), int(state.range(1)));
    // Source and destination have the same size, so nothing is scaled in either direction. The
    // context is made outside the loop, and its set-up is not timed.
    SwsContext* c = toRgb ? sws_getContext(p.W, p.H, AV_PIX_FMT_YUV420P, p.W, p.H, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                           nullptr, nullptr)
                          : sws_getContext(p.W, p.H, AV_PIX_FMT_BGRA, p.W, p.H, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                           nullptr, nullptr);
    const uint8_t* yuv[3] = {p.Y.data(), p.U.data(), p.V.data()};
    uint8_t* yuvOut[3] = {p.Y.data(), p.U.data(), p.V.data()};
    const int yuvStride[3] = {p.W, p.W / 2, p.W / 2};
    const uint8_t* rgb[1] = {p.Rgb.data()};
    uint8_t* rgbOut[1] = {p.Rgb.data()};
    const int rgbStride[1] = {p.W * 4};
    for (auto _ : state) {
        if (toRgb)
            sws_scale(c, yuv, yuvStride, 0, p.H, rgbOut, rgbStride);
        else
            sws_scale(c, rgb, rgbStride, 0, p.H, yuvOut, yuvStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * p.W * p.H * 4);
}

// Begins with an arrow so that it chains onto a registration; the two values arrive as
// state.range(0) and state.range(1).
#define VX_SIZES ->Args({640, 480})->Args({1280, 720})

BENCHMARK(Encode<TvxH264VideoEncoderParams, TvxH264VideoEncoder>)
VX_SIZES->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Decode<TvxH264VideoEncoderParams, TvxH264VideoEncoder, TvxH264VideoDecoderParams, TvxH264VideoDecoder>)
VX_SIZES->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Encode<TvxMpeg4SpVideoEncoderParams, TvxMpeg4SpVideoEncoder>)
VX_SIZES->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(
    Decode<TvxMpeg4SpVideoEncoderParams, TvxMpeg4SpVideoEncoder, TvxMpeg4SpVideoDecoderParams, TvxMpeg4SpVideoDecoder>)
VX_SIZES->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(I420ToRgb32, fast, ActiveImageConverters()) VX_SIZES;
BENCHMARK_CAPTURE(I420ToRgb32, sse2, Sse2ImageConverters()) VX_SIZES;
BENCHMARK_CAPTURE(I420ToRgb32, plain, PlainImageConverters()) VX_SIZES;
// Registered next to our converters of the same direction, so that the report lists the rows to
// compare together.
BENCHMARK_CAPTURE(Swscale, i420_to_rgb32, true) VX_SIZES;
BENCHMARK_CAPTURE(Rgb32ToI420, fast, ActiveImageConverters()) VX_SIZES;
BENCHMARK_CAPTURE(Rgb32ToI420, plain, PlainImageConverters()) VX_SIZES;
BENCHMARK_CAPTURE(Swscale, rgb32_to_i420, false) VX_SIZES;

} // namespace

BENCHMARK_MAIN();
