// Reading the X display's pixels for screen sharing: one connection per capturing thread with an XShm image,
// the server's record of changed areas (DAMAGE), the cursor's image (XFixes), the RandR monitors and the
// stacking of top-level windows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Rect.h"

enum TXCaptureStatus : uint8_t { xcsReady, xcsNoDisplay, xcsNoShm };

struct TXCursorImage {
    uint32_t Serial = 0; // the server's number of this cursor shape
    int Width = 0, Height = 0, HotX = 0, HotY = 0;
    std::vector<uint32_t> Pixels; // 0xAARRGGBB, premultiplied as the server keeps them, rows from the top
};

// A top-level window of the root as the server stacks it (a window manager's frame where there is one).
struct TXStackedWindow {
    uint32_t Window = 0;
    TRect Rect; // on the root window
};

// Not thread-safe: every thread that captures makes its own.
class TXScreenCapture {
  public:
    TXScreenCapture();
    ~TXScreenCapture();
    TXScreenCapture(const TXScreenCapture&) = delete;
    TXScreenCapture& operator=(const TXScreenCapture&) = delete;

    TXCaptureStatus Status() const;
    // The root window: the whole virtual screen.
    TRect RootBounds() const;
    int BitsPerPixel() const;
    // RandR's monitors in the server's order; the root alone when it has none.
    std::vector<TRect> Monitors();

    // Copies lSource, which must lie inside the root, into lDest (4 bytes a pixel, BGRA, lPitch bytes a row).
    // Into the shared buffer with rows as long as the source's, the server writes the pixels itself.
    bool Grab(const TRect& lSource, uint8_t* lDest, int lPitch);
    // At least lBytes of memory shared with the server for the caller's image, kept until a call for more or
    // the end of the capture; null when the server cannot map it. A full frame then needs no copy of its own.
    uint8_t* SharedBuffer(size_t lBytes);

    // Changed areas of the root since the last call, clipped to it; false when the server has no DAMAGE, in
    // which case the caller samples pixels instead.
    bool HasDamage() const;
    void TakeDamage(std::vector<TRect>& lRects);

    // The cursor shape's serial, read from the server's change notices without fetching the image.
    uint32_t CursorSerial();
    bool GetCursorImage(TXCursorImage& lImage);

    // The pointer's position on the root and whether a button is down; false without a display.
    bool QueryPointer(int& lX, int& lY, bool& lLeft, bool& lMiddle, bool& lRight);
    // Viewable children of the root, top first.
    std::vector<TXStackedWindow> StackedWindows();
    // The active window (_NET_ACTIVE_WINDOW), 0 when none is named.
    uint32_t ActiveWindow();
    // Whether the window still exists, and its rectangle on the root while it is viewable.
    bool WindowExists(uint32_t lWindow);
    bool WindowRect(uint32_t lWindow, TRect& lRect);
    bool WindowMinimized(uint32_t lWindow);
    // The first 32-bit value of the window's property lName (type CARDINAL), 0 when it has none.
    uint32_t CardinalProperty(uint32_t lWindow, const char* lName);
    // Whether lWindow is lAncestor or lies inside it (a window manager's frame holds its client this way).
    bool WindowInside(uint32_t lWindow, uint32_t lAncestor);

  private:
    void DrainEvents();
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
