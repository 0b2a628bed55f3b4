// A window titled "vxcolumngrid" (client 320 x 200) filled by a grid of three text columns, 150 wide each,
// and 20 rows. Whenever something changes it prints a "state" line: the client size, the grid's scroll
// position, each bar's visibility, its screen rectangle and its thumb's (x, y, width, height each), and the screen x of
// the last column's right edge. It ends when the file named by its argument appears, or after 120 s.
#include <sys/stat.h>

#include <cstdio>

#include "controls/FMX.vxStringGrid.h"
#include "platform/fmx/FMX.Forms.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end, and fontconfig its caches.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace {

std::string Box(const TControl& lControl, const TRectF& lLocal) {
    const TPointF a = lControl.LocalToScreen(lLocal.TopLeft());
    return std::to_string(int(a.X)) + "," + std::to_string(int(a.Y)) + "," + std::to_string(int(lLocal.Width())) + "," +
           std::to_string(int(lLocal.Height()));
}

std::string Bar(const TScrollBar& lBar) {
    return std::to_string(lBar.GetVisible() ? 1 : 0) + "," +
           Box(lBar, TRectF(0, 0, lBar.GetWidth(), lBar.GetHeight())) + "," + Box(lBar, lBar.GetThumbRect());
}

std::string State(TCommonCustomForm& lForm, TvxGrid& lGrid) {
    const TvxColumn& last = *lGrid.Columns().back();
    return "state client=" + std::to_string(lForm.GetClientWidth()) + "," + std::to_string(lForm.GetClientHeight()) +
           " scroll=" + std::to_string(int(lGrid.GetScrollPosition().X)) + "," +
           std::to_string(int(lGrid.GetScrollPosition().Y)) + " hbar=" + Bar(lGrid.GetHScrollBar()) +
           " vbar=" + Bar(lGrid.GetVScrollBar()) +
           " lastright=" + std::to_string(int(last.LocalToScreen({last.GetWidth(), 0}).X)) +
           " gridright=" + std::to_string(int(lGrid.LocalToScreen({lGrid.GetWidth(), 0}).X));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string stopFile = argv[1];
    InitMainThread();
    Application->Initialize();
    auto* form = new TForm(Application);
    Application->SetMainForm(form);
    form->SetCaption(u"vxcolumngrid");
    form->SetPosition(TFormPosition::Designed);
    form->SetBounds(100, 100, 320, 200);
    auto* grid = new TvxGrid(form);
    grid->SetParent(form);
    grid->SetAlign(TAlignLayout::Client);
    for (const char16_t* name : {u"Name", u"Subject", u"Received"}) {
        auto* column = new TvxStringColumn(form);
        column->SetName(name);
        column->SetWidth(150);
        column->SetParent(grid);
    }
    grid->SetRowCount(20);
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 3; ++col)
            grid->SetCells(col, row, u"row " + IntToStr(row) + u" col " + IntToStr(col));
    form->Show();

    std::string last;
    TTimer poll;
    int ticks = 0;
    poll.SetInterval(50);
    poll.OnTimer = [&](TObject*) {
        const std::string now = State(*form, *grid);
        if (now != last) {
            last = now;
            std::printf("%s\n", now.c_str());
            std::fflush(stdout);
        }
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 2400) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    std::printf("end\n");
    return 0;
}
