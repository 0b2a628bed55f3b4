// The share viewer's work per frame of a 1920 x 1080 live share that changes at 15 fps (a 640 x 480 window
// moving in a circle over a patterned desktop): the packet decoded into the share and its view's picture
// brought up to date (decode), then the changed part of what the window shows painted from that picture
// (paint); shown fit in a 1600 x 900 view, and at 200 % with a 1600 x 900 part of the picture on the screen,
// with and without the view telling which part it shows.
// The packets are made before the measurement. Goal: under 20 % of one core at 15 fps, that is under
// 13.3 ms for decode and paint together. Each case prints its time per frame as a ratio to the goal (x_goal) and
// to copying the view's 1600 x 900 pixels once with memcpy in the same run (x_memcpy), the anchor that moves
// with the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/MemcpyAnchor.h"
#include "conference/vxShares.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"
#include "share/codec/vxBitmapCodec.h"

namespace {

constexpr int cWidth = 1920, cHeight = 1080;
constexpr int cWindowWidth = 640, cWindowHeight = 480;
constexpr int cViewWidth = 1600, cViewHeight = 900;
constexpr int cSteps = 60;   // one circle in 4 s at 15 fps
constexpr int cQuality = 50; // the live share's default
constexpr double cFramesPerSecond = 15;

// The key frame of the first picture, then one packet a step; the last step's picture is the first one
// again, so the packets after the key frame can be replayed in a loop.
struct TPackets {
    TBytes Key;
    std::vector<TBytes> Steps;
};

const TPackets& Packets() {
    static const TPackets packets = [] {
        TPackets p;
        std::vector<uint32_t> desktop(size_t(cWidth) * cHeight), frame;
        for (int y = 0; y < cHeight; ++y)
            for (int x = 0; x < cWidth; ++x)
                desktop[size_t(y) * cWidth + x] =
                    0xFF000000u | uint32_t((x / 8 * 5) & 0xFF) << 16 | uint32_t((y / 8 * 3) & 0xFF) << 8 | 0x60;
        auto picture = [&](int lStep) {
            frame = desktop;
            const double a = 2 * 3.14159265358979 * lStep / cSteps;
            const int left = int(std::lround((cWidth - cWindowWidth) / 2.0 + 500 * std::cos(a)));
            const int top = int(std::lround((cHeight - cWindowHeight) / 2.0 + 250 * std::sin(a)));
            for (int y = 0; y < cWindowHeight; ++y)
                for (int x = 0; x < cWindowWidth; ++x)
                    frame[size_t(top + y) * cWidth + left + x] =
                        y < 24 ? 0xFF2050A0u : ((x / 4 + y / 12) % 7 == 0 ? 0xFF202020u : 0xFFF4F4F4u);
            return frame.data();
        };
        TvxBitmapEncoder encoder(true);
        encoder.InitEncoder(cWidth, cHeight, 32);
        encoder.SetQuality(cQuality);
        int n = encoder.Encode(picture(0), true);
        p.Key.assign(encoder.GetOutput(), encoder.GetOutput() + n);
        for (int s = 1; s <= cSteps; ++s) {
            n = encoder.Encode(picture(s % cSteps), false);
            p.Steps.emplace_back(encoder.GetOutput(), encoder.GetOutput() + n);
        }
        return p;
    }();
    return packets;
}

using TClock = std::chrono::steady_clock;

// range(0) 0: fit in the view; otherwise the zoom in per cent, the view showing the middle of the picture.
// range(1) 1: the view tells the share which part of the picture it shows (as the share window does), so only
// that part is stretched; 0: the whole picture is kept up to date.
void BM_LiveShareView(benchmark::State& state) {
    const int zoom = int(state.range(0));
    const bool toldVisible = state.range(1) != 0;
    InitMainThread();
    InitOffscreenApplication({});
    const TPackets& packets = Packets();
    TConferenceShares shares([](const String&) {}, nullptr);
    const String dn = u"live";
    shares.Add(dn, u"Screen", u"", u"", u"cn=ada", shDesktop, cWidth, cHeight);
    const TRect boundary{0, 0, cWidth, cHeight};
    shares.AddLivePacket(dn, packets.Key, boundary);
    if (zoom == 0)
        shares.SetResampleFitInView(dn, 0, cViewWidth, cViewHeight, true);
    else
        shares.SetResampleFitToZoom(dn, zoom);
    shares.GetResampleInvalidateRect(dn);
    const int pictureWidth = shares.GetResampleWidth(dn), pictureHeight = shares.GetResampleHeight(dn);
    // The part of the view's picture on the screen, and the screen's picture of the window.
    const float left = float(std::max(0, (pictureWidth - cViewWidth) / 2));
    const float top = float(std::max(0, (pictureHeight - cViewHeight) / 2));
    const TRectF shown(left, top, left + float(std::min(cViewWidth, pictureWidth)),
                       top + float(std::min(cViewHeight, pictureHeight)));
    if (toldVisible)
        shares.SetResampleVisibleRect(
            dn, 0, Rect(int32_t(shown.Left), int32_t(shown.Top), int32_t(shown.Right), int32_t(shown.Bottom)));
    TBitmap screen(cViewWidth, cViewHeight);
    TCanvas& canvas = screen.Canvas();
    const auto paint = [&](const TRectF& lArea) {
        canvas.BeginScene();
        canvas.SetMatrix(TMatrix::CreateTranslation(-left, -top));
        shares.DrawResampleBitmap(dn, &canvas, lArea);
        canvas.EndScene();
    };
    paint(shown);
    double decodeSeconds = 0, paintSeconds = 0;
    size_t step = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        shares.AddLivePacket(dn, packets.Steps[step], boundary);
        const TRect changed = shares.GetResampleInvalidateRect(dn);
        const auto t1 = TClock::now();
        const TRectF area = TRectF::Intersect(RectF(changed), shown);
        if (!area.IsEmpty()) paint(area);
        benchmark::DoNotOptimize(screen.GetPixel(10, 10));
        const auto t2 = TClock::now();
        decodeSeconds += std::chrono::duration<double>(t1 - t0).count();
        paintSeconds += std::chrono::duration<double>(t2 - t1).count();
        step = (step + 1) % packets.Steps.size();
        ++frames;
    }
    const double perFrame = (decodeSeconds + paintSeconds) / double(std::max<int64_t>(frames, 1));
    state.counters["decode_ms"] = decodeSeconds * 1000 / double(std::max<int64_t>(frames, 1));
    state.counters["paint_ms"] = paintSeconds * 1000 / double(std::max<int64_t>(frames, 1));
    state.counters["core_pct_at_15fps"] = perFrame * cFramesPerSecond * 100;
    state.counters["x_goal"] = perFrame / (0.2 / cFramesPerSecond);
    state.counters["x_memcpy"] = perFrame / vxbench::MemcpyPictureSeconds(cViewWidth, cViewHeight);
    state.counters["picture_w"] = pictureWidth;
    state.counters["picture_h"] = pictureHeight;
    shares.Delete(dn);
}
BENCHMARK(BM_LiveShareView)
    ->ArgNames({"zoom", "told_visible"})
    ->Args({0, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace
BENCHMARK_MAIN();
