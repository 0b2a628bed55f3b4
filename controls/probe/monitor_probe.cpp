// Answers monitor and display questions on the X display it runs on, one line each, in three phases
// that the test moves on by files: the monitors as found; after the test removed one (the cached list,
// then the list after ResetMonitor); after the test added it back with a gap (the display rules).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "common/vxCommonSystem.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {
void Say(const std::string& s) {
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}
std::string R(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
}
int Num(const TvxMonitor* m) {
    return m ? m->GetMonitorNum() : -1;
}
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}
bool WaitFor(const std::string& file, int displays) {
    return RunUntil([&] { return Exists(file) && Screen->GetDisplayCount() == displays; }, 30000);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    InitMainThread();
    Application->Initialize();
    TvxPlatform& p = vxPlatform();

    Say("count " + std::to_string(p.GetMonitorCount()));
    for (const auto& m : p.GetMonitorArray())
        Say("monitor " + std::to_string(m->GetMonitorNum()) + " " + R(m->GetBoundsRect()) + " work " +
            R(m->GetWorkAreaRect()) + " primary " + std::to_string(m->GetPrimary()));
    Say("desktop " + R(p.GetDesktopRect()) + " workarea " + R(p.GetWorkAreaRect()));
    for (TPoint pt : {TPoint{0, 0}, TPoint{1919, 500}, TPoint{1920, 500}, TPoint{3839, 1079}, TPoint{3840, 10}})
        Say("point " + std::to_string(pt.X) + "," + std::to_string(pt.Y) + " " + std::to_string(Num(p.GetMonitor(pt))));
    TForm form(nullptr);
    for (TRect r : {TRect{1820, 100, 2020, 200}, TRect{1900, 100, 2100, 200}, TRect{5000, 5000, 5100, 5100}}) {
        form.SetBounds(r.Left, r.Top, r.Width(), r.Height());
        Say("form " + R(r) + " " + std::to_string(Num(p.GetMonitor(&form))));
    }
    Say("form nil " + std::to_string(Num(p.GetMonitor(static_cast<TCommonCustomForm*>(nullptr)))));
    try {
        p.GetMonitorByIndex(2);
    } catch (const Exception& e) {
        Say("index error " + UTF8Encode(e.Message()));
    }
    Say("slash " + std::to_string(p.TextToShortCut(u"/")));
    // The system helpers see the panel window with its title, class and place.
    for (int32_t w : EnumerateTopLevelWindows()) {
        TvxRect r;
        if (GetWindowCaption(TvxWindowHandle(w)) == u"vxpanel" && GetVisibleWindowRect(TvxWindowHandle(w), r))
            Say("window vxpanel " + UTF8Encode(GetWindowClassName(TvxWindowHandle(w))) + " " +
                std::to_string(r.Right - r.Left) + "x" + std::to_string(r.Bottom - r.Top));
    }
    Say("phase1");

    if (!WaitFor(dir + "/go1", 1)) return Say("timeout go1"), 1;
    Say("cached " + std::to_string(p.GetMonitorCount()));
    p.ResetMonitor();
    Say("reset " + std::to_string(p.GetMonitorCount()));
    Say("phase2");

    if (!WaitFor(dir + "/go2", 2)) return Say("timeout go2"), 1;
    p.ResetMonitor();
    Say("count " + std::to_string(p.GetMonitorCount()));
    TvxScreen& s = vxScreen();
    for (TPoint pt : {TPoint{100, 100}, TPoint{1950, 500}, TPoint{1960, 500}, TPoint{1970, 500}, TPoint{2500, 100}})
        Say("display " + std::to_string(pt.X) + "," + std::to_string(pt.Y) + " " +
            std::to_string(s.DisplayFromPoint(pt).Index));
    try {
        s.GetDisplay(2);
    } catch (const Exception& e) {
        Say("display error " + UTF8Encode(e.Message()));
    }
    Say("phase3");
    FreeVxPlatform();
    return 0;
}
