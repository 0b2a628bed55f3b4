#include "testing/XDisplay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/rtl/Threads.h"

namespace vxtest {

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string SocketOf(int display) {
    return "/tmp/.X11-unix/X" + std::to_string(display);
}

} // namespace

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old, FHad = true;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (FHad)
        setenv(FName, FOld.c_str(), 1);
    else
        unsetenv(FName);
}

bool XDisplay::Start(const std::string& geometry, int firstDisplay) {
    // A display number nobody uses: the socket and lock files tell. Two test processes can still pick the
    // same free number at once; Xvfb's lock file lets only one of them have it, and the other, whose
    // server ends at once, tries the next number instead of talking to the winner's display.
    int display = firstDisplay + int(getpid() % 400);
    for (int attempt = 0;; ++attempt, ++display) {
        while (Exists(SocketOf(display)) || Exists("/tmp/.X" + std::to_string(display) + "-lock"))
            ++display;
        FName = ":" + std::to_string(display);
        if (!FServer.Start({FindProgram("Xvfb"), FName, "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"},
                           FDir.File("xvfb.log")))
            return false;
        bool ended = false;
        if (!RunUntil([&] { return (ended = FServer.Wait(0) != -1) || Exists(SocketOf(display)); }, 20000))
            return false;
        if (!ended && FServer.Wait(200) == -1) break;
        FServer.Stop();
        if (attempt == 10) return false;
    }
    FDisplay.emplace("DISPLAY", FName);
    FPlatform.emplace("QT_QPA_PLATFORM", "xcb");
    const std::string runtime = FDir.File("xdg");
    ::mkdir(runtime.c_str(), 0700);
    FRuntime.emplace("XDG_RUNTIME_DIR", runtime);
    return true;
}

bool XDisplay::StartWindowManager() {
    if (!FWindowManager.Start({FindProgram("openbox"), "--sm-disable"}, FDir.File("openbox.log"))) return false;
    return RunUntil(
        [&] {
            std::string out;
            return RunCommand({FindProgram("xprop"), "-root", "_NET_SUPPORTING_WM_CHECK"}, &out, 5000) == 0 &&
                   out.find("window id") != std::string::npos;
        },
        20000);
}

std::string XDisplay::Log() const {
    return ReadFileBytes(FDir.File("xvfb.log"));
}

} // namespace vxtest
