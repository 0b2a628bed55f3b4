// The control layer's frame costs: laying out a form of 500 controls after a resize, painting a
// 1280 x 720 form of 200 controls in full, and styling 100 fresh buttons (goals: under 1 ms, under 8 ms
// and under 5 ms on one core).
#include <benchmark/benchmark.h>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/rtl/Threads.h"

namespace {

class TPanelBox : public TControl {
  public:
    TPanelBox(TFmxObject* AParent, TAlphaColor AColor, const String& AText = {})
        : TControl(AParent), FColor(AColor), FText(AText) {
        SetParent(AParent);
    }

  protected:
    void Paint() override {
        TCanvas& c = *GetCanvas();
        c.Fill = TBrush(TBrushKind::Solid, FColor);
        c.FillRect(GetLocalRect(), 3, 3, AllCorners, GetAbsoluteOpacity());
        if (!FText.empty()) {
            c.Fill.Color = TAlphaColors::Black;
            c.FillText(GetLocalRect(), FText, false, GetAbsoluteOpacity(), {}, TTextAlign::Leading);
        }
    }

  private:
    TAlphaColor FColor;
    String FText;
};

// 50 rows aligned Top, each with a Left icon, a Client label, a Right button, and six children of the
// label laid out as a Left/Right/Center mix: 50 * 10 = 500 controls.
void BuildRows(TForm& form, int rows) {
    for (int r = 0; r < rows; ++r) {
        auto* row = new TPanelBox(&form, TAlphaColors::Silver);
        row->SetHeight(28);
        row->GetMargins().SetRect({4, 2, 4, 2});
        row->SetAlign(TAlignLayout::Top);
        auto* icon = new TPanelBox(row, TAlphaColors::Blue);
        icon->SetWidth(24);
        icon->SetAlign(TAlignLayout::Left);
        auto* button = new TPanelBox(row, TAlphaColors::Gray);
        button->SetWidth(60);
        button->SetAlign(TAlignLayout::Right);
        auto* label = new TPanelBox(row, TAlphaColors::White);
        label->SetAlign(TAlignLayout::Client);
        label->GetPadding().SetRect({2, 2, 2, 2});
        const TAlignLayout inner[] = {TAlignLayout::Left,  TAlignLayout::Left,       TAlignLayout::Right,
                                      TAlignLayout::Right, TAlignLayout::VertCenter, TAlignLayout::Center};
        for (TAlignLayout a : inner) {
            auto* c = new TPanelBox(label, TAlphaColors::Lime);
            c->SetSize(12, 12);
            c->SetAlign(a);
        }
    }
}

void BM_RealignForm500(benchmark::State& state) {
    TForm form;
    form.SetBounds(0, 0, 1280, 1600);
    BuildRows(form, 50);
    int width = 1280;
    for (auto _ : state) {
        width = width == 1280 ? 1281 : 1280; // every control moves or resizes
        form.SetBounds(0, 0, width, 1600);
    }
    state.counters["controls"] = 500;
}
BENCHMARK(BM_RealignForm500)->Unit(benchmark::kMicrosecond);

void BM_RepaintForm200(benchmark::State& state) {
    InitOffscreenApplication({});
    TForm form;
    form.SetBounds(0, 0, 1280, 720);
    // A 20 x 10 grid of tiles, one in four with a caption.
    for (int i = 0; i < 200; ++i) {
        const float x = float(i % 20) * 64, y = float(i / 20) * 72;
        auto* tile = new TPanelBox(&form, MakeColor(uint8_t(i * 7), uint8_t(255 - i), 200),
                                   i % 4 == 0 ? String(u"Attendee ") + String(1, char16_t(u'A' + i % 26)) : String());
        tile->SetBounds(x + 2, y + 2, 60, 68);
        if (i % 10 == 0) tile->SetOpacity(0.8f);
    }
    TBitmap target(1280, 720);
    TCanvas& canvas = target.Canvas();
    for (auto _ : state) {
        canvas.BeginScene();
        form.PaintRects(canvas, form.GetClientRect());
        canvas.EndScene();
        benchmark::DoNotOptimize(target.GetPixel(10, 10));
    }
    state.counters["controls"] = 200;
}
BENCHMARK(BM_RepaintForm200)->Unit(benchmark::kMillisecond);

// A list of 100 rows appearing at once: each button clones the default style and takes its text.
void BM_StyleButtons100(benchmark::State& state) {
    InitOffscreenApplication({});
    for (auto _ : state) {
        TForm form;
        form.SetBounds(0, 0, 200, 3000);
        for (int i = 0; i < 100; ++i) {
            auto* b = new TButton(&form);
            b->SetBoundsRect({0, float(i) * 30, 200, float(i) * 30 + 28});
            b->SetText(u"Button");
            b->SetParent(&form);
            b->ApplyStyleLookup();
        }
        benchmark::DoNotOptimize(form.GetChildren().data());
    }
}
BENCHMARK(BM_StyleButtons100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    InitMainThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
