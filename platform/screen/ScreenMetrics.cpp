// Read from the X display named by DISPLAY; the connection lasts for the one question.
#include "platform/screen/ScreenMetrics.h"

#include <X11/Xlib.h>

#include <cmath>

bool GetPrimaryScreenMetrics(int& lWidth, int& lHeight, int& lDpi) {
    lWidth = lHeight = lDpi = 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    lWidth = DisplayWidth(display, screen);
    lHeight = DisplayHeight(display, screen);
    const int mm = DisplayHeightMM(display, screen);
    // X servers without a monitor (Xvfb) report a size that gives about 96 dpi, as Windows assumes.
    lDpi = mm > 0 ? int(std::lround(lHeight * 25.4 / mm)) : 96;
    XCloseDisplay(display);
    return true;
}
