// Opens, on the X display it runs on, the windows whose moves, size limits and drags the window test
// drives with xdotool, and prints what they report, one line per event:
// - "vxfloating": a sampling floated form carrying a tile ("movestart|move|moveend X Y", "sample X Y");
// - "vxlimits": a form with a size limiter of at least 1000 x 145;
// - "vxdraghost": a form with a tile registered with a drag-and-drop manager ("dragstart", "drag X Y",
//   "dragend"; the first drop vanishes, later ones slide back: "vanished", "slid X Y" with the tile's
//   "tile X Y"); the key "r" removes the tile from the manager ("snapshot closed", "removed").
// It ends when the file named by its argument appears, or after 60 s.
#include <sys/stat.h>

#include <cstdio>

#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.FloatedForm.h"
#include "controls/FMX.vxLimitSize.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {
void Say(const char* fmt, float a = 0, float b = 0) {
    std::printf(fmt, double(a), double(b));
    std::printf("\n");
    std::fflush(stdout);
}

TRectangle* Tile(TFmxObject* lParent, const TRectF& lBounds, TAlphaColor lColor) {
    auto* tile = new TRectangle(lParent);
    tile->SetBoundsRect(lBounds);
    tile->SetFillColor(lColor);
    tile->SetParent(lParent);
    return tile;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    Application->Initialize();

    auto* floating = new TvxSamplingFloatedForm(Application);
    Application->SetMainForm(floating);
    floating->SetCaption(u"vxfloating");
    floating->SetPosition(TFormPosition::Designed);
    floating->SetFormStyle(TFormStyle::StayOnTop);
    floating->SetBounds(100, 100, 300, 200);
    floating->SetControl(Tile(nullptr, {0, 0, 300, 200}, TAlphaColor(0xFF4682B4)));
    floating->OnMoveStart = [](TCommonCustomForm*, const TPointF& p) { Say("movestart %g %g", p.X, p.Y); };
    floating->OnMove = [](TCommonCustomForm*, const TPointF& p) { Say("move %g %g", p.X, p.Y); };
    floating->OnMoveEnd = [](TCommonCustomForm*, const TPointF& p) { Say("moveend %g %g", p.X, p.Y); };
    floating->SetOnSample(
        [floating](TObject*) { Say("sample %g %g", float(floating->GetLeft()), float(floating->GetTop())); });
    floating->Show();

    auto* limits = new TForm(Application);
    limits->SetCaption(u"vxlimits");
    limits->SetPosition(TFormPosition::Designed);
    limits->SetBounds(20, 600, 1100, 300);
    auto* limit = new TvxLimitSize(limits);
    limit->SetParent(limits);
    limit->SetMinWidth(1000);
    limit->SetMinHeight(145);
    limits->Show();

    auto* host = new TForm(Application);
    host->SetCaption(u"vxdraghost");
    host->SetPosition(TFormPosition::Designed);
    host->SetBounds(600, 100, 400, 300);
    host->GetFill().Color = TAlphaColors::White;
    TRectangle* tile = Tile(host, {20, 30, 140, 110}, TAlphaColor(0xFFFFA500));
    Tile(tile, {10, 10, 60, 40}, TAlphaColor(0xFF000080))->SetHitTest(false);
    TvxDragAndDropManager manager;
    manager.SetOpacityOnDrag(0.7f);
    manager.SetFrameSizeOnDrag(3);
    manager.SetFrameColorOnDrag(TAlphaColors::Red);
    tile->SetAutoCapture(true);
    manager.AddControl(tile);
    int drops = 0;
    manager.OnDragStart = [](TObject*, TControl*, const TRectF&, const TPointF& p) {
        Say("dragstart %g %g", p.X, p.Y);
    };
    manager.OnDrag = [](TObject*, TControl*, const TRectF&, const TPointF& p) { Say("drag %g %g", p.X, p.Y); };
    // The snapshot's last place is where it hides: at once after a plain drop, at the slide's end, or when
    // the tile leaves the manager mid-drag.
    manager.OnDragEnd = [&](TObject*, TControl*, const TRectF&, const TPointF&, bool& lReturn) {
        lReturn = ++drops > 1;
        Say(lReturn ? "dragend return" : "dragend");
        TwControlImageForm* shot = manager.GetAnimatedDragedForm();
        if (!shot) return;
        const bool slides = lReturn;
        shot->OnHide = [shot, tile, slides](TObject*) {
            if (!slides) {
                Say("vanished");
                return;
            }
            const TRectF t = GetControlScreenBounds(tile);
            Say("slid %g %g", float(shot->GetLeft()), float(shot->GetTop()));
            Say("tile %g %g", t.Left, t.Top);
        };
    };
    host->OnKeyDown = [&](TObject*, Word&, Char& c, TShiftState) {
        if (c != u'r') return;
        if (TwControlImageForm* shot = manager.GetDraggedForm())
            shot->OnHide = [](TObject*) { Say("snapshot closed"); };
        manager.RemoveControl(tile);
        Say("removed");
    };
    host->Show();

    std::printf("ready\n");
    std::fflush(stdout);
    TTimer poll;
    int ticks = 0;
    poll.SetInterval(50);
    poll.OnTimer = [&](TObject*) {
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 1200) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    manager.RemoveControl(tile);
    std::printf("end\n");
    return 0;
}
