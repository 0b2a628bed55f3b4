/*
 * Applies size limits to a form's window and records the holder in a shared map, so that two
 * limiters never govern one form. SetLimit stores the four values first, because SetHandleEvent
 * reads them when it claims the window. RemoveHandleEvent undoes both steps and also runs on
 * destruction.
 */
#include "controls/FMX.vxLimitSize.Linux.h"

#include <map>

#include "platform/fmx/FMX.SizeLimits.h"

namespace {
// Which limiter holds each form's window.
std::map<TLimitSizeHandle, TvxLimitSizeLinux*>& Hooked() {
    // Never deleted, so a limiter destroyed during program exit still finds the map.
    static auto* hooked = new std::map<TLimitSizeHandle, TvxLimitSizeLinux*>; // main thread only
    return *hooked;
}
} // namespace

std::shared_ptr<ILimitSizeFactory> CreatePlatformLimitSizeFactory() {
    return std::make_shared<TvxLimitSizeFactoryLinux>();
}

TvxLimitSizeLinux::~TvxLimitSizeLinux() {
    RemoveHandleEvent();
}

bool TvxLimitSizeLinux::SetLimit(TLimitSizeHandle lHandle, int lMinWidth, int lMinHeight, int lMaxWidth,
                                 int lMaxHeight) {
    FMinW = lMinWidth;
    FMinH = lMinHeight;
    FMaxW = lMaxWidth;
    FMaxH = lMaxHeight;
    return SetHandleEvent(lHandle);
}

bool TvxLimitSizeLinux::SetHandleEvent(TLimitSizeHandle lHandle) {
    // Releasing first lets the same form be claimed again with new limits.
    if (FWnd) RemoveHandleEvent();
    if (!lHandle || Hooked().count(lHandle)) return false;
    FWnd = lHandle;
    Hooked()[lHandle] = this;
    // Values of 0 or less leave the window manager's own bounds.
    SetFormSizeLimits(*lHandle,
                      {FMinW > 0 ? FMinW : 0, FMinH > 0 ? FMinH : 0, FMaxW > 0 ? FMaxW : 0, FMaxH > 0 ? FMaxH : 0});
    return true;
}

void TvxLimitSizeLinux::RemoveHandleEvent() {
    const auto at = Hooked().find(FWnd);
    // Only the limiter recorded for the window may lift its limits.
    if (FWnd && at != Hooked().end() && at->second == this) {
        ClearFormSizeLimits(*FWnd);
        Hooked().erase(at);
    }
    FWnd = nullptr;
}
