/*
 * Answers the program's window and monitor queries by passing them to the X screen helpers and
 * converting ids, rectangles and UTF-8 text on the way.
 */
#include "controls/FMX.vxWindowSystem.h"

#include "platform/screen/Windows.h"

float TvxX11WindowSystem::MonitorDpiScale() {
    return XDpiScale();
}

std::vector<int32_t> TvxX11WindowSystem::TopLevelWindows() {
    std::vector<int32_t> out;
    for (uint32_t w : XTopLevelWindows())
        out.push_back(int32_t(w)); // X ids use 29 bits, so they fit
    return out;
}

bool TvxX11WindowSystem::VisibleWindowRect(TvxWindowHandle Window, TvxRect& Rect) {
    TRect r;
    // A handle beyond 32 bits is refused before the cast, which would otherwise cut it down to
    // another window's id. Rect is written only on success.
    if (Window > UINT32_MAX || !XVisibleWindowRect(uint32_t(Window), r)) return false;
    Rect = TvxRect{r.Left, r.Top, r.Right, r.Bottom};
    return true;
}

String TvxX11WindowSystem::WindowCaption(TvxWindowHandle Window) {
    return Window > UINT32_MAX ? String() : UTF8Decode(XWindowCaption(uint32_t(Window)));
}

String TvxX11WindowSystem::WindowClassName(TvxWindowHandle Window) {
    return Window > UINT32_MAX ? String() : UTF8Decode(XWindowClassName(uint32_t(Window)));
}

void InstallWindowSystem() {
    SetWindowSystem(std::make_shared<TvxX11WindowSystem>());
}
