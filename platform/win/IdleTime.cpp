#include "platform/win/IdleTime.h"

#include <X11/extensions/scrnsaver.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The bound functions, and the display of the DISPLAY last asked for (opened anew when it changes).
struct TXss {
    decltype(&XOpenDisplay) OpenDisplay = nullptr;
    decltype(&XCloseDisplay) CloseDisplay = nullptr;
    decltype(&XDefaultRootWindow) DefaultRoot = nullptr;
    decltype(&XFree) Free = nullptr;
    decltype(&XScreenSaverQueryExtension) QueryExtension = nullptr;
    decltype(&XScreenSaverAllocInfo) AllocInfo = nullptr;
    decltype(&XScreenSaverQueryInfo) QueryInfo = nullptr;
    bool Bound = false;
    std::string Name;
    Display* Dpy = nullptr;
    XScreenSaverInfo* Info = nullptr;

    TXss() {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xss = x11 ? dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!xss) return;
        OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(x11, "XOpenDisplay"));
        CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(x11, "XCloseDisplay"));
        DefaultRoot = reinterpret_cast<decltype(DefaultRoot)>(dlsym(x11, "XDefaultRootWindow"));
        Free = reinterpret_cast<decltype(Free)>(dlsym(x11, "XFree"));
        QueryExtension = reinterpret_cast<decltype(QueryExtension)>(dlsym(xss, "XScreenSaverQueryExtension"));
        AllocInfo = reinterpret_cast<decltype(AllocInfo)>(dlsym(xss, "XScreenSaverAllocInfo"));
        QueryInfo = reinterpret_cast<decltype(QueryInfo)>(dlsym(xss, "XScreenSaverQueryInfo"));
        Bound = OpenDisplay && CloseDisplay && DefaultRoot && Free && QueryExtension && AllocInfo && QueryInfo;
    }
    void Close() {
        if (Info) Free(Info);
        if (Dpy) CloseDisplay(Dpy);
        Info = nullptr;
        Dpy = nullptr;
    }
    bool Open(const std::string& lName) {
        if (Dpy && lName == Name) return Info != nullptr;
        Close();
        Name = lName;
        Dpy = OpenDisplay(lName.c_str());
        int event = 0, error = 0;
        if (Dpy && QueryExtension(Dpy, &event, &error)) Info = AllocInfo();
        return Info != nullptr;
    }
};

std::mutex GLock;

} // namespace

bool GetUserIdleMilliseconds(uint64_t& lMilliseconds) {
    std::lock_guard<std::mutex> hold(GLock);
    static TXss xss;
    const char* name = std::getenv("DISPLAY");
    if (!xss.Bound || !name || !*name || !xss.Open(name)) return false;
    if (!xss.QueryInfo(xss.Dpy, xss.DefaultRoot(xss.Dpy), xss.Info)) return false;
    lMilliseconds = xss.Info->idle;
    return true;
}
