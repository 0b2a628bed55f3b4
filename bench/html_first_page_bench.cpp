// The first page a process shows, in a process of its own: the default style sheet read, the generated page
// of about 1 MB (the one html_bench measures stage by stage) built and styled, fonts resolved and every word
// measured for the first time, laid out at width 800. One iteration: later pages find the memory, the
// style sheet and the widths ready.
#include <benchmark/benchmark.h>

#include "bench/HtmlBenchPage.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"

namespace {

void BM_FirstPage(benchmark::State& state) {
    InitMainThread();
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    const String& page = htmlbench::Page();
    TBitmap bitmap(4, 4);
    for (auto _ : state) {
        TvxHtmlContainer container;
        IvxCssDataPtr css = GetDefaultCssData();
        std::unique_ptr<TvxCssBox> root = BuildDocumentTree(page, &container, css);
        root->SetLocation({0, 0});
        root->SetSize({800, 0});
        root->PerformLayout(bitmap.Canvas());
        benchmark::DoNotOptimize(root.get());
        // Freeing the tree is no stage of showing a page.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPage)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
