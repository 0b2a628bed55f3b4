// Opens the conference client's main window (before a meeting) on the X display it runs on, for the window
// test of its layout, docking and full screen, and prints what the test needs and sees, one line each:
// - "window ID": the window's X id; "floatwin ID": the floating video window's, once it exists;
// - "header L T R B": the video area's header on the screen, where a drag of the area starts; "zone NAME L T R
//   B" for each dock zone shown ("top", "left", "right", "side");
// - "state layout=N floating=0|1 minimized=0|1 menu=W fullscreen=0|1 checked=0|1 lit=TLRS ... settled=0|1 width=W"
//   on every change: lit marking each zone bar that showed since the last "reset", drops counting the drags of
//   the video area that ended, shift whether the window finds the Shift key down, settled that the side-menu
//   button takes the mouse (no open or close animation runs), width the window's;
// - "drag N X Y": the screen point of each move of the video area's drag the window handled, N the number of
//   drags that ended before it.
// The question for a meeting id is declined. The layout manager's requests come from the lines of the file named by its
// second argument: "layout N", "float L T R B" (a client rectangle), "reset" (forgets the lit bars). It ends when the
// file named by its first argument appears, or after 120 s.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "client/logic/HX.LayoutManager.h"
#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Form.Join.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Video.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace {

std::string ScreenRect(const TControl* c) {
    if (!c || !c->ParentedVisible() || c->GetWidth() <= 0 || c->GetHeight() <= 0) return {};
    const TPointF tl = c->LocalToScreen({0, 0}), br = c->LocalToScreen({c->GetWidth(), c->GetHeight()});
    return std::to_string(int(tl.X)) + " " + std::to_string(int(tl.Y)) + " " + std::to_string(int(br.X)) + " " +
           std::to_string(int(br.Y));
}

std::string Id(TCommonCustomForm* f) {
    return f && f->GetHandle() ? std::to_string(f->GetHandle()->NativeId()) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string stopFile = argv[1], commandFile = argv[2];
    char program[] = "hx", url[] = "/URL";
    char* args[] = {program, url, nullptr};
    SetProgramArguments(2, args);
    InitMainThread();
    vxPlatform();
    Application->Initialize();
    // Without a join link the window asks for a meeting: the probe's user declines, the window stays.
    SetFormJoinAnswer([](TFormJoin&) { return TModalResult(mrCancel); });
    TFormMain* form = nullptr;
    Application->CreateForm(form);
    form->SetWindowState(wsNormal);
    form->SetBounds(20, 40, 1118, 641);
    form->Show();
    ProcessMessages();
    std::printf("window %s\nready\n", Id(form).c_str());
    std::fflush(stdout);

    TvxRectangle* const bars[] = {form->RectangleVideoDockTop, form->RectangleVideoDockLeft,
                                  form->RectangleVideoDockRight, form->RectangleSideVideoDockTop};
    bool lit[4] = {};
    int drops = 0;
    const auto sampleBars = [&] {
        for (int i = 0; i < 4; ++i)
            lit[i] = lit[i] || bars[i]->GetOpacity() > 0;
    };
    // Seen where the window handles the drag, not by polling: a loaded machine may deliver a whole drag
    // between two polls.
    TvxDragAndDropManager* dd = form->GetDDManager();
    const TControlDragEvent onDrag = dd->OnDrag;
    dd->OnDrag = [&, onDrag](TObject* lSender, TControl* lControl, const TRectF& lRect, const TPointF& lPoint) {
        onDrag(lSender, lControl, lRect, lPoint);
        sampleBars();
        std::printf("drag %d %d %d\n", drops, int(lPoint.X), int(lPoint.Y));
        std::fflush(stdout);
    };
    const TControlDragEndEvent onDragEnd = dd->OnDragEnd;
    dd->OnDragEnd = [&, onDragEnd](TObject* lSender, TControl* lControl, const TRectF& lRect, const TPointF& lPoint,
                                   bool& lReturn) {
        sampleBars();
        onDragEnd(lSender, lControl, lRect, lPoint, lReturn);
        ++drops;
    };
    std::string last, lastGeometry, lastFloat;
    size_t done = 0;
    int ticks = 0;
    TTimer poll;
    poll.SetInterval(20);
    poll.OnTimer = [&](TObject*) {
        std::ifstream in(commandFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        while (done < lines.size()) {
            std::istringstream cmd(lines[done++]);
            std::string verb;
            cmd >> verb;
            if (verb == "layout") {
                int layout = 0;
                cmd >> layout;
                LayoutManager()->SetLayout(TScreenLayout(layout));
            } else if (verb == "float") {
                TRect r;
                cmd >> r.Left >> r.Top >> r.Right >> r.Bottom;
                form->FloatVideos(r);
            } else if (verb == "reset") {
                for (bool& b : lit)
                    b = false;
                last.clear();
            }
        }
        sampleBars();
        TvxSamplingFloatedForm* floated = form->GetFloatedVideoAreaForm();
        if (Id(floated) != lastFloat) {
            lastFloat = Id(floated);
            if (!lastFloat.empty()) std::printf("floatwin %s\n", lastFloat.c_str());
        }
        std::string geometry = "header " + ScreenRect(form->GetFrameVideo()->PanelHeader) + "\n";
        const std::pair<const char*, TControl*> zones[] = {{"top", form->LayoutVideoDockTop},
                                                           {"left", form->LayoutVideoDockLeft},
                                                           {"right", form->LayoutVideoDockRight},
                                                           {"side", form->LayoutSideVideoDockTop}};
        for (const auto& [name, zone] : zones)
            if (const std::string r = ScreenRect(zone); !r.empty())
                geometry += "zone " + std::string(name) + " " + r + "\n";
        char state[256];
        std::snprintf(
            state, sizeof state,
            "state layout=%d floating=%d minimized=%d menu=%d fullscreen=%d checked=%d lit=%d%d%d%d drops=%d shift=%d "
            "settled=%d width=%d",
            int(form->GetCurrentLayout()), floated ? 1 : 0, floated && floated->GetWindowState() == wsMinimized ? 1 : 0,
            int(form->GetSideMenuWidth() + 0.5f), form->IsFullScreenBarVisible() ? 1 : 0,
            form->MenuItemFullScreen->GetIsChecked() ? 1 : 0, lit[0], lit[1], lit[2], lit[3], drops,
            form->IsKeyDown(16) ? 1 : 0, form->ButtonSideMenu->GetHitTest() ? 1 : 0, int(form->GetWidth()));
        if (geometry != lastGeometry || state != last) {
            lastGeometry = geometry;
            last = state;
            std::printf("%s%s\n", geometry.c_str(), state);
            std::fflush(stdout);
        }
        struct stat st {};
        if (stat(stopFile.c_str(), &st) == 0 || ++ticks > 6000) Application->Terminate();
    };
    poll.SetEnabled(true);
    Application->Run();
    poll.SetEnabled(false);
    Application->SetMainForm(nullptr);
    delete form;
    std::printf("end\n");
    return 0;
}
