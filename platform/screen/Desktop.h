// What the window manager says of the desktop: the work area that panels and docks leave free.
#pragma once

#include "platform/rtl/Rect.h"

// The current desktop's work area (_NET_WORKAREA) in root-window pixels; false without a display or a
// window manager that publishes one.
bool GetXWorkArea(TRect& Area);
