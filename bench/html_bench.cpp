// The HTML viewer's document stages on a generated page of about 1 MB (paragraphs with inline spans and
// links, lists, headings, 200 style rules): tokenizing, tokenizing with the cascade and tree corrections,
// and layout at width 800 including the first measuring of every word. Goal: all three under 0.5 s on one
// core for the whole page.
#include <benchmark/benchmark.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"

namespace {

const String& Page() {
    static const String page = [] {
        String css = u"<style>\n";
        for (int i = 0; i < 200; ++i) {
            const String n = IntToStr(i);
            switch (i % 4) {
            case 0:
                css += u"p.c" + n + u" { color: #" + IntToStr(100000 + i) + u"; margin: 4px 0 }\n";
                break;
            case 1:
                css += u"div .s" + n + u" { font-weight: bold; padding: 0 2px }\n";
                break;
            case 2:
                css += u"ul > li.l" + n + u" { list-style-type: square }\n";
                break;
            default:
                css += u"#id" + n + u", h2.h" + n + u" { font: italic 12pt Tahoma; border: 1px solid red }\n";
            }
        }
        css += u"</style>\n";
        String body;
        int i = 0;
        while (body.size() < 1000 * 1000) {
            const String n = IntToStr(i % 200);
            body += u"<h2 class=h" + n + u">Section " + IntToStr(i) + u"</h2>\n<div><p class='c" + n +
                    u"'>Lorem ipsum dolor sit amet, <span class=s" + n +
                    u">consectetur adipiscing</span> elit, sed do eiusmod tempor incididunt ut labore et dolore "
                    u"<a href='#x'>magna aliqua</a>. Ut enim ad minim veniam, quis nostrud exercitation &amp; "
                    u"ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>\n<ul><li class=l" +
                    n + u">one item</li><li>two <b>items</b></li><li id=id" + n + u">three</li></ul></div>\n";
            ++i;
        }
        return u"<html><head>" + css + u"</head><body>" + body + u"</body></html>";
    }();
    return page;
}

void Start() {
    static const bool started = [] {
        InitMainThread();
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        return true;
    }();
    (void)started;
}

// The first page a process shows: the default style sheet read, the tree built and styled, fonts resolved
// and every word measured for the first time. Registered first, so that nothing before it in the process has
// built a tree (run it alone with --benchmark_filter=BM_FirstPage for the figure of a fresh process).
void BM_FirstPage(benchmark::State& state) {
    Start();
    (void)Page();
    TBitmap bitmap(4, 4);
    for (auto _ : state) {
        TvxHtmlContainer container;
        IvxCssDataPtr css = GetDefaultCssData();
        std::unique_ptr<TvxCssBox> root = BuildDocumentTree(Page(), &container, css);
        root->SetLocation({0, 0});
        root->SetSize({800, 0});
        root->PerformLayout(bitmap.Canvas());
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPage)->Iterations(1)->Unit(benchmark::kMillisecond);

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
