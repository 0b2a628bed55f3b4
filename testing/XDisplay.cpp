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

std::string LockOf(int display) {
    return "/tmp/.X" + std::to_string(display) + "-lock";
}

// The process named in the display's lock file (the server that holds the number), or -1.
long LockHolder(int display) {
    const std::string text = ReadFileBytes(LockOf(display));
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && pid > 0 ? pid : -1;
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
    // same free number at once; Xvfb's lock file lets only one of them have it. The lock names the winner,
    // so the other, whose server is about to end (on a loaded machine that can take long after the
    // winner's socket appeared), tries the next number instead of talking to the winner's display.
    int display = firstDisplay + int(getpid() % 400);
    for (int attempt = 0;; ++attempt, ++display) {
        while (Exists(SocketOf(display)) || Exists(LockOf(display)))
            ++display;
        FName = ":" + std::to_string(display);
        if (!FServer.Start({FindProgram("Xvfb"), FName, "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"},
                           FDir.File("xvfb.log")))
            return false;
        bool ended = false;
        if (!RunUntil([&] { return (ended = FServer.Wait(0) != -1) || Exists(SocketOf(display)); }, 20000))
            return false;
        if (!ended && LockHolder(display) == long(FServer.Pid())) break;
        FServer.Stop();
        if (attempt == 10) return false;
    }
    FDisplay.emplace("DISPLAY", FName);
    FPlatform.emplace("QT_QPA_PLATFORM", "xcb");
    const std::string runtime = FDir.File("xdg");
    ::mkdir(runtime.c_str(), 0700);
    FRuntime.emplace("XDG_RUNTIME_DIR", runtime);
    // The toolkit's accessibility bridge asks the session bus for the accessibility bus. With no session bus
    // in the environment the bus library starts one by forking the test process, and under a sanitizer that
    // child can hang on a lock another thread held: the window then never comes. An accessibility bus
    // address of its own, which nothing serves, keeps the bridge off the session bus.
    if (!getenv("AT_SPI_BUS_ADDRESS"))
        FAccessibilityBus.emplace("AT_SPI_BUS_ADDRESS", ("unix:path=" + FDir.File("no-accessibility-bus")).c_str());
    return true;
}

bool XDisplay::StartWindowManager() {
    if (!FWindowManager.Start({FindProgram("openbox"), "--sm-disable"}, FDir.File("openbox.log"))) return false;
    auto rootHas = [](const char* lProperty, const char* lText) {
        std::string out;
        return RunCommand({FindProgram("xprop"), "-root", lProperty}, &out, 5000) == 0 &&
               out.find(lText) != std::string::npos;
    };
    if (!RunUntil([&] { return rootHas("_NET_SUPPORTING_WM_CHECK", "window id"); }, 20000)) return false;
    // The first key a test presses through xdotool switches the server's keyboard to XTEST's, and for that
    // change of keyboard map openbox lets go of every key it binds and takes them again one by one: a key
    // of the test pressed meanwhile goes to the focused window, and the window manager's own switch (Alt+F4,
    // its full-screen key) does nothing. A key pressed here makes that change now, and the window below is
    // managed only after openbox has taken its keys again, as it handles its events in order.
    if (const std::string xdotool = FindProgram("xdotool"); !xdotool.empty())
        RunCommand({xdotool, "key", "shift"}, nullptr, 20000);
    // Announced is not ready: a window mapped in the first moments after the announcement can stay
    // unmanaged (off the client list) for twenty seconds while later ones are managed at once. So a window
    // of our own must be listed first; one that is not soon gives way to a new one. The list is empty
    // again before the test's windows come.
    bool managed = false;
    for (int attempt = 1; !managed && attempt <= 6; ++attempt) {
        ChildProcess window;
        if (!window.Start({FindProgram("xev"), "-name", "vx-window-manager-check"})) return false;
        managed = RunUntil([&] { return rootHas("_NET_CLIENT_LIST", "0x"); }, 1000 * attempt);
    }
    return managed && RunUntil([&] { return !rootHas("_NET_CLIENT_LIST", "0x"); }, 20000);
}

std::string XDisplay::Log() const {
    return ReadFileBytes(FDir.File("xvfb.log"));
}

} // namespace vxtest
