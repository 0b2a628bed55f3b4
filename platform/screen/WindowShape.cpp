/*
 * Sets, clears and reads window shapes and finds the frame around a window, opening a fresh X
 * connection for each call. Every function builds a TShapeConnection first and returns its empty
 * or false answer when that holds no display or the window id is zero. Setting and resetting get
 * no reply from the server, so their true means the request was issued, not that the window still
 * existed.
 */
#include "platform/screen/WindowShape.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/screen/Composition.h"

namespace {

// One connection for one request; errors (a window gone meanwhile) are ignored.
class TShapeConnection {
  public:
    TShapeConnection() : FDisplay(HasXDisplay() ? XOpenDisplay(nullptr) : nullptr) {
        int event = 0, error = 0;
        if (FDisplay && !XShapeQueryExtension(FDisplay, &event, &error)) {
            XCloseDisplay(FDisplay);
            FDisplay = nullptr;
        }
        if (FDisplay) FOldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TShapeConnection() {
        if (!FDisplay) return;
        // Errors arrive only when Xlib reads from the server, so this round trip must come before
        // the old handler returns; a late BadWindow would otherwise reach it, and Xlib's default
        // handler ends the process.
        XSync(FDisplay, False);
        XSetErrorHandler(FOldHandler);
        XCloseDisplay(FDisplay);
    }
    TShapeConnection(const TShapeConnection&) = delete;
    TShapeConnection& operator=(const TShapeConnection&) = delete;
    Display* Get() const { return FDisplay; }

  private:
    Display* FDisplay;
    XErrorHandler FOldHandler = nullptr;
};

int KindOf(TXShapeKind lKind) {
    return lKind == TXShapeKind::Input ? ShapeInput : ShapeBounding;
}

} // namespace

bool XSetWindowShapeRects(uint32_t lWindow, TXShapeKind lKind, const std::vector<TRect>& lRects) {
    TShapeConnection c;
    if (!c.Get() || !lWindow) return false;
    std::vector<XRectangle> rects;
    rects.reserve(lRects.size());
    // Empty and inverted rectangles are dropped before the cast to unsigned, where a width of -5
    // would turn into 65531.
    for (const TRect& r : lRects)
        if (r.Width() > 0 && r.Height() > 0)
            rects.push_back({short(r.Left), short(r.Top), (unsigned short)r.Width(), (unsigned short)r.Height()});
    XShapeCombineRectangles(c.Get(), lWindow, KindOf(lKind), 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
    return true;
}

bool XResetWindowShape(uint32_t lWindow, TXShapeKind lKind) {
    TShapeConnection c;
    if (!c.Get() || !lWindow) return false;
    // None as the mask removes the shape altogether, unlike an empty rectangle list, which leaves
    // no area at all.
    XShapeCombineMask(c.Get(), lWindow, KindOf(lKind), 0, 0, None, ShapeSet);
    return true;
}

std::vector<TRect> XWindowShapeRects(uint32_t lWindow, TXShapeKind lKind) {
    std::vector<TRect> result;
    TShapeConnection c;
    if (!c.Get() || !lWindow) return result;
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(c.Get(), lWindow, KindOf(lKind), &count, &ordering);
    for (int i = 0; i < count; ++i)
        result.push_back({rects[i].x, rects[i].y, rects[i].x + rects[i].width, rects[i].y + rects[i].height});
    if (rects) XFree(rects);
    return result;
}

bool XWindowFramed(uint32_t lWindow, uint32_t& lFrame) {
    lFrame = 0;
    TShapeConnection c;
    if (!c.Get() || !lWindow) return false;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.Get(), lWindow, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (!parent || parent == root) return false;
    lFrame = uint32_t(parent);
    return true;
}
