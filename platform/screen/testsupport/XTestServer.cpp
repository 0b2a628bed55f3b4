// Xvfb and the stand-in compositing manager of the tests.
#include "platform/screen/testsupport/XTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace vxtest {

namespace {
bool DisplayTakesConnections() {
    Display* d = XOpenDisplay(nullptr);
    if (d) XCloseDisplay(d);
    return d != nullptr;
}
} // namespace

TXvfb::~TXvfb() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
    if (FHadOld)
        setenv("DISPLAY", FOld.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

bool TXvfb::Start() {
    if (const char* d = std::getenv("DISPLAY")) {
        FOld = d;
        FHadOld = true;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    const std::string exe = FindProgram("Xvfb");
    // Without -noreset the server resets when its last client leaves, as the readiness check below does, and
    // turns away whoever connects during the reset: the test's own toolkit, a moment later.
    const char* argv[] = {exe.c_str(),  "-displayfd", "3",   "-screen",  "0",
                          "320x240x24", "-nolisten",  "tcp", "-noreset", nullptr};
    const int rc = posix_spawn(&FPid, exe.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        FPid = -1;
        close(fds[0]);
        return false;
    }
    // The display number arrives once the server is ready.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Under load the first connections can still be turned away.
    return RunUntil(DisplayTakesConnections, 10000);
}

struct TFakeCompositor::TImpl {
    Display* Dpy = nullptr;
    Atom Selection = 0;
    Window Win = 0;
};

TFakeCompositor::TFakeCompositor() : FImpl(std::make_unique<TImpl>()) {
    RunUntil([&] { return (FImpl->Dpy = XOpenDisplay(nullptr)) != nullptr; }, 10000);
    if (!FImpl->Dpy) return;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(FImpl->Dpy));
    FImpl->Selection = XInternAtom(FImpl->Dpy, name.c_str(), False);
    FImpl->Win = XCreateSimpleWindow(FImpl->Dpy, DefaultRootWindow(FImpl->Dpy), 0, 0, 1, 1, 0, 0, 0);
}

TFakeCompositor::~TFakeCompositor() {
    if (FImpl->Dpy) XCloseDisplay(FImpl->Dpy);
}

bool TFakeCompositor::Ready() const {
    return FImpl->Dpy != nullptr;
}

void TFakeCompositor::Set(bool on) {
    XSetSelectionOwner(FImpl->Dpy, FImpl->Selection, on ? FImpl->Win : None, CurrentTime);
    XSync(FImpl->Dpy, False);
}

} // namespace vxtest
