// The shapes of a window through the X Shape extension: the bounding shape (what shows) and the input shape
// (where the pointer reaches the window; elsewhere clicks fall through to the windows beneath).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Rect.h"

enum class TXShapeKind : uint8_t { Bounding, Input };

// The window's shape of that kind becomes the union of the rectangles (window pixels); an empty list gives an
// empty shape. False without a display or the extension.
bool XSetWindowShapeRects(uint32_t lWindow, TXShapeKind lKind, const std::vector<TRect>& lRects);
// The whole window again.
bool XResetWindowShape(uint32_t lWindow, TXShapeKind lKind);
// The rectangles of the window's input shape as the server holds them (for tests).
std::vector<TRect> XWindowShapeRects(uint32_t lWindow, TXShapeKind lKind);
// Whether a window manager has put the window in a frame (its parent is not the root window), and that frame.
bool XWindowFramed(uint32_t lWindow, uint32_t& lFrame);
