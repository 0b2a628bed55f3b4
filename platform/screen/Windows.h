// Top-level windows of the X display as the window manager lists them: ids, rectangles, titles and
// classes, and the display's scale. Window ids are X window ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Rect.h"

// Client windows from bottom to top of the stacking order; empty without a display or window manager.
std::vector<uint32_t> XTopLevelWindows();
// The window's rectangle on the root window, only while it is mapped and viewable.
bool XVisibleWindowRect(uint32_t Window, TRect& Rect);
// UTF-8 title (_NET_WM_NAME, else WM_NAME) and the class part of WM_CLASS; empty when unknown.
std::string XWindowCaption(uint32_t Window);
std::string XWindowClassName(uint32_t Window);
// The desktop's scale: the Xft.dpi resource over 96, 1 when unset.
float XDpiScale();
