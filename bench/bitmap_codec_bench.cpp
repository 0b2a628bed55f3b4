// The bitmap codec of shared screens on 1920 x 1080 text, UI and photo frames, beside zlib level 1 and libpng
// on the same pixels and libjpeg-turbo at a comparable quality. Each benchmark reports the coded size in bytes;
// the *VsTurbo ones code the frame with both codecs in turn and print the codec's time as a multiple of
// libjpeg-turbo's in the same run (x_turbo), beside the decoder's goal of 1.5.
#include <benchmark/benchmark.h>

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "share/codec/vxBitmapCodec.h"
#include "testing/ScreenImages.h"

namespace {

// The encoders, decoders and output buffers all take their size from these constants, and the
// images are made with them too.
constexpr int cWidth = 1920, cHeight = 1080;
constexpr int cQuality = 70;     // the live share's default
constexpr int cJpegQuality = 72; // the DCT quality that quality 70 selects

// The first call makes all three pictures, whichever is asked for, so call it before the timed
// loop. The returned references stay valid for the rest of the run. lKind must be 0, 1 or 2, in
// the order of cKinds.
const vxtest::TScreenImage& Image(int lKind) {
    static const vxtest::TScreenImage images[3] = {vxtest::MakeTextScreen(cWidth, cHeight),
                                                   vxtest::MakeUIScreen(cWidth, cHeight),
                                                   vxtest::MakePhotoScreen(cWidth, cHeight)};
    return images[lKind];
}
const char* const cKinds[3] = {"text", "ui", "photo"};

// Takes the picture's name from the benchmark's first argument, so it fits only benchmarks
// registered with a kind from 0 to 2.
void Label(benchmark::State& state, size_t lBytes) {
    state.SetLabel(cKinds[state.range(0)]);
    state.counters["bytes"] = static_cast<double>(lBytes);
}

// The key frame the live share sends of the image.
std::vector<uint8_t> VxKeyFrame(const vxtest::TScreenImage& img) {
    TvxBitmapEncoder enc(true);
    enc.InitEncoder(cWidth, cHeight, 32);
    enc.SetQuality(cQuality);
    const int n = enc.Encode(img.Pixels.data(), true);
    // The bytes are copied out because the encoder that holds the output ends with this function.
    return std::vector<uint8_t>(enc.GetOutput(), enc.GetOutput() + n);
}

// libjpeg-turbo's frame of the image at the comparable quality.
std::vector<unsigned char> TurboFrame(const vxtest::TScreenImage& img) {
    tjhandle tj = tjInitCompress();
    // A null pointer and a zero size make tjCompress2 allocate the buffer itself. It then has to
    // be released with tjFree, after the bytes are copied into the vector.
    unsigned char* jpeg = nullptr;
    unsigned long n = 0;
    // The 0 after the width is the pitch and means rows without padding. TJPF_BGRX ignores the
    // fourth byte of each pixel.
    tjCompress2(tj, reinterpret_cast<const unsigned char*>(img.Pixels.data()), cWidth, 0, cHeight, TJPF_BGRX, &jpeg, &n,
                TJSAMP_420, cJpegQuality, TJFLAG_FASTDCT);
    std::vector<unsigned char> frame(jpeg, jpeg + n);
    tjFree(jpeg);
    tjDestroy(tj);
    return frame;
}

void BM_VxEncodeKeyFrame(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    TvxBitmapEncoder enc(true);
    enc.InitEncoder(cWidth, cHeight, 32);
    enc.SetQuality(cQuality);
    int n = 0;
    // The true argument asks for a key frame on each pass. Without it, passes after the first
    // would see the same pixels again and measure what BM_VxEncodeUnchanged does.
    for (auto _ : state)
        benchmark::DoNotOptimize(n = enc.Encode(img.Pixels.data(), true));
    Label(state, static_cast<size_t>(n));
}

void BM_VxDecodeKeyFrame(benchmark::State& state) {
    // The frame is coded once, before the loop, so only decoding is timed.
    const std::vector<uint8_t> frame = VxKeyFrame(Image(static_cast<int>(state.range(0))));
    const int n = static_cast<int>(frame.size());
    TvxBitmapDecoder dec(true);
    dec.InitDecoder(cWidth, cHeight, 0);
    std::vector<uint32_t> out(static_cast<size_t>(cWidth) * cHeight);
    for (auto _ : state) {
        dec.Decode(frame.data(), n, out.data());
        benchmark::ClobberMemory();
    }
    Label(state, static_cast<size_t>(n));
}

// An unchanged frame: the cost of the hash check that every captured frame pays.
void BM_VxEncodeUnchanged(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    TvxBitmapEncoder enc(true);
    enc.InitEncoder(cWidth, cHeight, 32);
    // This untimed key frame gives the encoder the picture that the loop's calls are compared
    // with.
    enc.Encode(img.Pixels.data(), true);
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = enc.Encode(img.Pixels.data(), false));
    // The size reported is that of the last unchanged frame, not of the key frame above.
    Label(state, static_cast<size_t>(n));
}

void BM_ZlibLevel1Compress(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    // Four bytes a pixel: 1920 x 1080 x 4 = 8,294,400 bytes.
    const uLong raw = static_cast<uLong>(img.Pixels.size() * 4);
    std::vector<Bytef> out(compressBound(raw));
    uLongf n = 0;
    for (auto _ : state) {
        // n is the buffer's capacity going in and the compressed size coming out, so it is set
        // again on each pass. Otherwise the second pass would be offered only as much room as the
        // first one's result.
        n = static_cast<uLongf>(out.size());
        compress2(out.data(), &n, reinterpret_cast<const Bytef*>(img.Pixels.data()), raw, 1);
    }
    Label(state, n);
}

void BM_ZlibLevel1Uncompress(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    const uLong raw = static_cast<uLong>(img.Pixels.size() * 4);
    std::vector<Bytef> packed(compressBound(raw)), out(raw);
    uLongf n = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &n, reinterpret_cast<const Bytef*>(img.Pixels.data()), raw, 1);
    for (auto _ : state) {
        // As with compress2, the length is both input and output, so each pass starts from the
        // full capacity.
        uLongf m = raw;
        uncompress(out.data(), &m, packed.data(), n);
        benchmark::ClobberMemory();
    }
    Label(state, n);
}

// Writes the picture as a PNG in two calls of libpng's simplified API: one to learn the size, one
// to fill the buffer. Throws if the second call fails.
std::vector<uint8_t> PngEncode(const vxtest::TScreenImage& img) {
    png_image image;
    // libpng needs the structure zeroed, with the version set, before its first use.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.Width);
    image.height = static_cast<png_uint_32>(img.Height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng still does the encoding but only counts the bytes, so the time in
    // BM_PngEncode covers two encodes.
    png_image_write_to_memory(&image, nullptr, &size, 0, img.Pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, img.Pixels.data(), 0, nullptr))
        throw std::runtime_error("png");
    // libpng stores the number of bytes written in size, and the vector is cut to it.
    out.resize(size);
    return out;
}

void BM_PngEncode(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    size_t n = 0;
    for (auto _ : state)
        n = PngEncode(img).size();
    Label(state, n);
}

void BM_PngDecode(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    const std::vector<uint8_t> png = PngEncode(img);
    std::vector<uint32_t> out(img.Pixels.size());
    for (auto _ : state) {
        // Each pass needs a fresh structure, because the finishing call releases the reading state
        // held in it.
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, png.data(), png.size());
        // Reading the header sets format to what the file holds. Setting it afterwards requests
        // BGRA output, so this line has to stay between the begin and finish calls.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::ClobberMemory();
    }
    Label(state, png.size());
}

void BM_TurboJpegCompress(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    tjhandle tj = tjInitCompress();
    // The buffer is allocated in the first pass and offered to libjpeg-turbo again in later ones,
    // so allocation hardly weighs on the average. It is freed once, after the loop.
    unsigned char* jpeg = nullptr;
    unsigned long n = 0;
    for (auto _ : state)
        tjCompress2(tj, reinterpret_cast<const unsigned char*>(img.Pixels.data()), cWidth, 0, cHeight, TJPF_BGRX, &jpeg,
                    &n, TJSAMP_420, cJpegQuality, TJFLAG_FASTDCT);
    Label(state, n);
    tjFree(jpeg);
    tjDestroy(tj);
}

void BM_TurboJpegDecompress(benchmark::State& state) {
    // TurboFrame uses the same quality and subsampling as the compress benchmark, so both speak of
    // the same JPEG data.
    const std::vector<unsigned char> jpeg = TurboFrame(Image(static_cast<int>(state.range(0))));
    tjhandle dj = tjInitDecompress();
    std::vector<uint32_t> out(static_cast<size_t>(cWidth) * cHeight);
    for (auto _ : state) {
        tjDecompress2(dj, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(out.data()), cWidth, 0, cHeight,
                      TJPF_BGRX, TJFLAG_FASTDCT);
        benchmark::ClobberMemory();
    }
    Label(state, jpeg.size());
    tjDestroy(dj);
}

// Runs lOurs and lTurbo alternately, so both see the same load, and reports their times and ratio.
template <class TOurs, class TTurbo>
void RunBeside(benchmark::State& state, TOurs&& lOurs, TTurbo&& lTurbo, double lGoal) {
    using TClock = std::chrono::steady_clock;
    // These add up each codec's time over all passes. The benchmark's own time column covers both
    // codecs together, so the counters set below are the ones to compare.
    TClock::duration ours{}, turbo{};
    for (auto _ : state) {
        const auto t0 = TClock::now();
        lOurs();
        // One clock reading ends the first codec's span and starts the second's, so nothing falls
        // between them.
        const auto t1 = TClock::now();
        lTurbo();
        ours += t1 - t0;
        turbo += TClock::now() - t1;
        benchmark::ClobberMemory();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["vx_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
    state.counters["turbo_ms"] = std::chrono::duration<double, std::milli>(turbo).count() / n;
    // The ratio is taken from the totals: 30 ms against 20 ms gives 1.5. Dividing two durations
    // yields a plain number.
    state.counters["x_turbo"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(turbo);
    // A goal of 0 means that there is none, and the counter is left out, as for encoding.
    if (lGoal > 0) state.counters["goal"] = lGoal;
    state.SetLabel(cKinds[state.range(0)]);
}

void BM_VxDecodeVsTurbo(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    const std::vector<uint8_t> frame = VxKeyFrame(img);
    const std::vector<unsigned char> jpeg = TurboFrame(img);
    TvxBitmapDecoder dec(true);
    dec.InitDecoder(cWidth, cHeight, 0);
    tjhandle dj = tjInitDecompress();
    // Each decoder writes to a buffer of its own, so neither finds its output memory already in
    // the cache from the other's pass.
    std::vector<uint32_t> out(img.Pixels.size()), turboOut(img.Pixels.size());
    RunBeside(
        state, [&] { dec.Decode(frame.data(), static_cast<int>(frame.size()), out.data()); },
        [&] {
            tjDecompress2(dj, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(turboOut.data()), cWidth, 0,
                          cHeight, TJPF_BGRX, TJFLAG_FASTDCT);
        },
        1.5);
    tjDestroy(dj);
}

void BM_VxEncodeVsTurbo(benchmark::State& state) {
    const auto& img = Image(static_cast<int>(state.range(0)));
    TvxBitmapEncoder enc(true);
    enc.InitEncoder(cWidth, cHeight, 32);
    enc.SetQuality(cQuality);
    tjhandle tj = tjInitCompress();
    // Both codecs keep their state between passes: the encoder object on one side, the handle and
    // the JPEG buffer on the other.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    RunBeside(
        state, [&] { benchmark::DoNotOptimize(enc.Encode(img.Pixels.data(), true)); },
        [&] {
            tjCompress2(tj, reinterpret_cast<const unsigned char*>(img.Pixels.data()), cWidth, 0, cHeight, TJPF_BGRX,
                        &jpeg, &jpegSize, TJSAMP_420, cJpegQuality, TJFLAG_FASTDCT);
        },
        0);
    tjFree(jpeg);
    tjDestroy(tj);
}

} // namespace

// DenseRange(0, 2) runs the benchmark with 0, 1 and 2, the valid indexes of Image and cKinds. A
// fourth picture needs a new entry in both arrays and a wider range here.
BENCHMARK(BM_VxDecodeVsTurbo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VxEncodeVsTurbo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VxEncodeKeyFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VxDecodeKeyFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VxEncodeUnchanged)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel1Compress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel1Uncompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegCompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegDecompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
