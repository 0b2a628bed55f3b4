/*
 * Opens a connection for a single question, reads the number of the current desktop and picks that
 * desktop's rectangle from the window manager's list.
 */
#include "platform/screen/Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/screen/Composition.h"

namespace {
// Reads a CARDINAL[] property of the root window; the caller frees what it gets.
bool RootCardinals(Display* d, const char* name, long*& values, unsigned long& count) {
    Atom type;
    int format;
    unsigned long after;
    unsigned char* data = nullptr;
    // Items of format 32 arrive as an array of long, which is why the values are handed out as
    // long.
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, 1024, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success ||
        !data || format != 32) {
        if (data) XFree(data);
        return false;
    }
    values = reinterpret_cast<long*>(data);
    return true;
}
} // namespace

bool GetXWorkArea(TRect& Area) {
    if (!HasXDisplay()) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    bool ok = false;
    long desktop = 0;
    long* current = nullptr;
    unsigned long n = 0;
    if (RootCardinals(d, "_NET_CURRENT_DESKTOP", current, n)) {
        // Without the property the first desktop, 0, is used.
        if (n >= 1) desktop = current[0];
        XFree(current);
    }
    long* areas = nullptr;
    if (RootCardinals(d, "_NET_WORKAREA", areas, n)) {
        // Four values per desktop: x, y, width, height.
        if (desktop >= 0 && n >= size_t(desktop + 1) * 4) {
            // Desktop 1 needs at least 8 values and uses those at 4 to 7; 0, 27, 1920, 1053 become
            // the edges 0, 27, 1920, 1080.
            const long* a = areas + desktop * 4;
            Area = TRect{int32_t(a[0]), int32_t(a[1]), int32_t(a[0] + a[2]), int32_t(a[1] + a[3])};
            ok = Area.Width() > 0 && Area.Height() > 0;
        }
        XFree(areas);
    }
    XCloseDisplay(d);
    return ok;
}
