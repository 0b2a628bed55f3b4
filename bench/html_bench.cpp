// The HTML viewer's document stages on a generated page of about 1 MB (paragraphs with inline spans and
// links, lists, headings, 200 style rules): tokenizing, tokenizing with the cascade and tree corrections,
// and layout at width 800 including the first measuring of every word. Goal: all three under 0.5 s on one
// core for the whole page.
#include <benchmark/benchmark.h>

#include "bench/HtmlBenchPage.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"

namespace {

using htmlbench::Page;

void Start() {
    static const bool started = [] {
        InitMainThread();
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        return true;
    }();
    (void)started;
}

void BM_Tokenize(benchmark::State& state) {
    Start();
    for (auto _ : state) {
        std::unique_ptr<TvxCssBox> root = TokenizeHtml(Page());
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Page().size() * 2));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_TokenizeAndStyle(benchmark::State& state) {
    Start();
    for (auto _ : state) {
        TvxHtmlContainer container;
        IvxCssDataPtr css = GetDefaultCssData();
        std::unique_ptr<TvxCssBox> root = BuildDocumentTree(Page(), &container, css);
        benchmark::DoNotOptimize(root.get());
        // Freeing the tree is no stage of showing a page.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TokenizeAndStyle)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
    Start();
    TBitmap bitmap(4, 4);
    for (auto _ : state) {
        state.PauseTiming();
        TvxHtmlContainer container;
        IvxCssDataPtr css = GetDefaultCssData();
        std::unique_ptr<TvxCssBox> root = BuildDocumentTree(Page(), &container, css);
        root->SetLocation({0, 0});
        root->SetSize({800, 0});
        state.ResumeTiming();
        root->PerformLayout(bitmap.Canvas());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
// The first layout in the process measures every distinct word; later ones find the widths remembered.
BENCHMARK(BM_Layout)->Name("BM_LayoutFirstPass")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
