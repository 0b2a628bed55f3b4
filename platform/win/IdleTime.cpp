/*
 * Asks the X server's screen-saver extension how long the user has been idle, through libraries
 * loaded at run time. The first query loads them and looks up the functions, once for the whole
 * process. Each query then opens the display that DISPLAY names, reads the idle time and closes
 * the display again. The caller's value is written only when the answer is true.
 */
#include "platform/win/IdleTime.h"

#include <X11/extensions/scrnsaver.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace {

// The bound functions. The display is opened for each query and closed again: a connection kept open would
// end the process through Xlib's error handler once its server went away.
struct TXss {
    decltype(&XOpenDisplay) OpenDisplay = nullptr;
    decltype(&XCloseDisplay) CloseDisplay = nullptr;
    decltype(&XDefaultRootWindow) DefaultRoot = nullptr;
    decltype(&XFree) Free = nullptr;
    decltype(&XScreenSaverQueryExtension) QueryExtension = nullptr;
    decltype(&XScreenSaverAllocInfo) AllocInfo = nullptr;
    decltype(&XScreenSaverQueryInfo) QueryInfo = nullptr;
    bool Bound = false;

    TXss() {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        // Neither handle is closed after a successful load, because the function pointers below
        // lead into these libraries.
        void* xss = x11 ? dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!xss) return;
        OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(x11, "XOpenDisplay"));
        CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(x11, "XCloseDisplay"));
        DefaultRoot = reinterpret_cast<decltype(DefaultRoot)>(dlsym(x11, "XDefaultRootWindow"));
        Free = reinterpret_cast<decltype(Free)>(dlsym(x11, "XFree"));
        QueryExtension = reinterpret_cast<decltype(QueryExtension)>(dlsym(xss, "XScreenSaverQueryExtension"));
        AllocInfo = reinterpret_cast<decltype(AllocInfo)>(dlsym(xss, "XScreenSaverAllocInfo"));
        QueryInfo = reinterpret_cast<decltype(QueryInfo)>(dlsym(xss, "XScreenSaverQueryInfo"));
        // One missing symbol leaves the whole table unbound, so a query need not test each pointer
        // before calling it.
        Bound = OpenDisplay && CloseDisplay && DefaultRoot && Free && QueryExtension && AllocInfo && QueryInfo;
    }
};

// Held for a whole query, so two threads asking at once take turns with Xlib.
std::mutex GLock;

} // namespace

bool GetUserIdleMilliseconds(uint64_t& lMilliseconds) {
    std::lock_guard<std::mutex> hold(GLock);
    static const TXss xss;
    const char* name = std::getenv("DISPLAY");
    if (!xss.Bound || !name || !*name) return false;
    Display* display = xss.OpenDisplay(name);
    if (!display) return false;
    bool ok = false;
    int event = 0, error = 0;
    if (xss.QueryExtension(display, &event, &error)) {
        if (XScreenSaverInfo* info = xss.AllocInfo()) {
            if (xss.QueryInfo(display, xss.DefaultRoot(display), info)) {
                lMilliseconds = info->idle;
                ok = true;
            }
            // Reached whether or not the query worked, as the block is allocated before it.
            xss.Free(info);
        }
    }
    xss.CloseDisplay(display);
    return ok;
}
