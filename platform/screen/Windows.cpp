#include "platform/screen/Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "platform/screen/Composition.h"

namespace {

// A connection for one query, closed at the end of it; errors (windows gone meanwhile) are ignored.
class TConnection {
  public:
    TConnection() : FDisplay(HasXDisplay() ? XOpenDisplay(nullptr) : nullptr) {
        if (FDisplay) FOldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TConnection() {
        if (!FDisplay) return;
        XSync(FDisplay, False);
        XSetErrorHandler(FOldHandler);
        XCloseDisplay(FDisplay);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    Display* Get() const { return FDisplay; }

  private:
    Display* FDisplay;
    XErrorHandler FOldHandler = nullptr;
};

std::string Property(Display* d, Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return out;
}

} // namespace

std::vector<uint32_t> XTopLevelWindows() {
    TConnection c;
    std::vector<uint32_t> out;
    Display* d = c.Get();
    if (!d) return out;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0, 65536, False,
                           AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data); // 32-bit items come as longs
        for (unsigned long i = 0; i < count; ++i)
            out.push_back(uint32_t(ids[i]));
    }
    if (data) XFree(data);
    return out;
}

bool XVisibleWindowRect(uint32_t w, TRect& r) {
    r = TRect{};
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return false;
    r = TRect{x, y, x + a.width, y + a.height};
    return true;
}

std::string XWindowCaption(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return {};
    std::string name = Property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    return name.empty() ? Property(d, w, "WM_NAME", XA_STRING) : name;
}

std::string XWindowClassName(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return {};
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return {};
    std::string out = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

float XDpiScale() {
    TConnection c;
    Display* d = c.Get();
    if (!d) return 1;
    const char* resources = XResourceManagerString(d);
    if (!resources) return 1;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return 1;
    float scale = 1;
    char* type = nullptr;
    XrmValue value;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const double dpi = std::atof(value.addr);
        if (dpi > 0) scale = float(dpi / 96.0);
    }
    XrmDestroyDatabase(db);
    return scale;
}
