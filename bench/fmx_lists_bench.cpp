// Long lists: filling a list box with 1,000 rows (at once, and one row at a time as attendees join),
// and one scrolled frame (a wheel step and the repaint
// of the list) of a list box and of a tree view of 1,000 rows; goal: a frame under 8 ms on one core.
#include <benchmark/benchmark.h>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.TreeView.h"
#include "platform/rtl/Threads.h"

namespace {

void FillList(TListBox& AList, int ACount, bool AInOneUpdate = true) {
    if (AInOneUpdate) AList.BeginUpdate();
    for (int i = 0; i < ACount; ++i) {
        String text = u"Attendee ";
        text += IntToStr(i);
        AList.AddItem(text);
    }
    if (AInOneUpdate) AList.EndUpdate();
}

// Wheel steps down to the end and back to the top, one frame per step.
template <class TBox> void ScrollFrames(benchmark::State& state, TForm& form, TBox& box) {
    TBitmap target(form.GetWidth(), form.GetHeight());
    TCanvas& canvas = target.Canvas();
    auto paint = [&] {
        canvas.BeginScene();
        form.PaintRects(canvas, form.GetClientRect());
        canvas.EndScene();
    };
    paint();
    int direction = -120;
    for (auto _ : state) {
        const float before = box.GetViewportPosition().Y;
        bool handled = false;
        box.MouseWheel({}, direction, handled);
        if (box.GetViewportPosition().Y == before) direction = -direction;
        paint();
        benchmark::DoNotOptimize(target.GetPixel(10, 10));
    }
}

void BM_FillList1000(benchmark::State& state) {
    InitOffscreenApplication({});
    const bool inOneUpdate = state.range(0) != 0;
    for (auto _ : state) {
        TForm form;
        form.SetBounds(0, 0, 320, 480);
        auto* list = new TListBox(&form);
        list->SetAlign(TAlignLayout::Client);
        list->SetParent(&form);
        FillList(*list, 1000, inOneUpdate);
        TBitmap target(320, 480);
        target.Canvas().BeginScene();
        form.PaintRects(target.Canvas(), form.GetClientRect());
        target.Canvas().EndScene();
    }
    state.counters["rows"] = 1000;
}
// 1: inside one BeginUpdate/EndUpdate; 0: a layout after every row.
BENCHMARK(BM_FillList1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ScrollList1000(benchmark::State& state) {
    InitOffscreenApplication({});
    TForm form;
    form.SetBounds(0, 0, 320, 480);
    auto* list = new TListBox(&form);
    list->SetAlign(TAlignLayout::Client);
    list->SetParent(&form);
    FillList(*list, 1000);
    ScrollFrames(state, form, *list);
    state.counters["rows"] = 1000;
}
BENCHMARK(BM_ScrollList1000)->Unit(benchmark::kMillisecond);

void BM_ScrollTree1000(benchmark::State& state) {
    InitOffscreenApplication({});
    TForm form;
    form.SetBounds(0, 0, 320, 480);
    auto* tree = new TTreeView(&form);
    tree->SetAlign(TAlignLayout::Client);
    tree->SetParent(&form);
    tree->BeginUpdate();
    for (int g = 0; g < 10; ++g) {
        auto* group = new TTreeViewItem(&form);
        String groupText = u"Group ";
        groupText += IntToStr(g);
        group->SetText(groupText);
        group->SetParent(tree);
        for (int i = 0; i < 99; ++i) {
            auto* row = new TTreeViewItem(&form);
            String text = u"Attendee ";
            text += IntToStr(i);
            row->SetText(text);
            row->SetParent(group);
        }
        group->SetIsExpanded(true);
    }
    tree->EndUpdate();
    ScrollFrames(state, form, *tree);
    state.counters["rows"] = 1000;
}
BENCHMARK(BM_ScrollTree1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    InitMainThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
