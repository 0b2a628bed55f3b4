// The video area's frame cost: 25 tiles of 640 x 360 frames, each new at 30 fps, in a 1920 x 1080 area
// painted offscreen; one iteration is one 33 ms period's updates: every tile told of its new frame, then
// the invalidated part of the window painted (goal: under 10 ms on one core). The time per period is printed
// as a ratio to the goal (x_goal) and to copying the area's 1920 x 1080 pixels once with memcpy in the same run
// (x_memcpy), the anchor that moves with the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/MemcpyAnchor.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/HX.Frame.VideoView.h"
#include "client/views/testing/FakeVideoLogic.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"

namespace {

using TClock = std::chrono::steady_clock;

void BM_VideoArea25Tiles(benchmark::State& state) {
    InitMainThread();
    InitOffscreenApplication({});
    TFakeVideoLogicScope logic;
    logic->SetShowNames(false);
    TForm form;
    form.SetBounds(0, 0, 1920, 1080);
    auto* frame = new TFrameVideo(&form);
    frame->SetParent(&form);
    frame->SetAlign(TAlignLayout::Client);
    logic->SetArea(frame);
    std::vector<IViewVideo*> tiles;
    for (int i = 0; i < 25; ++i) {
        const String dn = u"cn=user" + IntToStr(i);
        logic->SetFrame(dn, 640, 360, [i](int x, int y) { return uint32_t((x * 3 + y * 5 + i * 40) & 0xFFFFFF); });
        logic->AddUser(dn);
        tiles.push_back(frame->CreateVideoView(dn));
    }
    frame->UpdateLayout();
    ProcessMessages();
    // The tiles slide to their places on the animation clock; the loop below runs no animations, so they
    // are put there first (else every iteration paints a half-way, overlapping layout).
    SetAnimationClock([] { return 1e9; });
    TAnimation::ProcessAnimations();
    SetAnimationClock(nullptr);
    ProcessMessages();
    TBitmap target(1920, 1080);
    TCanvas& canvas = target.Canvas();
    canvas.BeginScene();
    form.PaintRects(canvas, form.GetClientRect());
    canvas.EndScene();
    form.WindowPainted();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        for (IViewVideo* t : tiles)
            t->PaintView();
        canvas.BeginScene();
        form.PaintRects(canvas, form.GetUpdateRect());
        canvas.EndScene();
        form.WindowPainted();
        benchmark::DoNotOptimize(target.GetPixel(10, 10));
        seconds += std::chrono::duration<double>(TClock::now() - t0).count();
    }
    const double period = seconds / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["tiles"] = 25;
    state.counters["x_goal"] = period / 0.010;
    state.counters["x_memcpy"] = period / vxbench::MemcpyPictureSeconds(1920, 1080);
    delete frame;
    ProcessMessages();
}
BENCHMARK(BM_VideoArea25Tiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
