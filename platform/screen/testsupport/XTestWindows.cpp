// Test windows of known titles, classes, owners and types.
#include "platform/screen/testsupport/XTestWindows.h"

#include <cstdlib>
#include <sstream>

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vxtest {

// Puts real X11 windows on the display named by DISPLAY, each object over an Xlib connection of
// its own, and turns window specs into slash-separated text and back. The constructors end in
// XSync, so the server has handled their requests before they return. If the display cannot be
// opened, the objects stay empty and nothing is thrown.
TXColourWindow::TXColourWindow(int x, int y, int w, int h, uint32_t lColour, bool lManaged) {
    Display* d = XOpenDisplay(nullptr);
    FDisplay = d;
    if (!d) return;
    XSetWindowAttributes a{};
    a.background_pixel = lColour;
    a.override_redirect = lManaged ? False : True;
    FWindow = uint32_t(XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a));
    XStoreName(d, FWindow, "colour");
    XMapWindow(d, FWindow);
    XSync(d, False);
}

TXColourWindow::~TXColourWindow() {
    Close();
}

void TXColourWindow::Close() {
    // FDisplay is cleared at the end, so the destructor's call after an explicit Close does
    // nothing.
    if (!FDisplay) return;
    Display* d = static_cast<Display*>(FDisplay);
    XDestroyWindow(d, FWindow);
    XCloseDisplay(d);
    FDisplay = nullptr;
}

struct TXTestWindows::TImpl {
    Display* Dpy = nullptr;
};

TXTestWindows::TXTestWindows(const std::vector<TXWindowSpec>& lSpecs) : FImpl(std::make_unique<TImpl>()) {
    Display* d = FImpl->Dpy = XOpenDisplay(nullptr);
    if (!d) return;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (const TXWindowSpec& spec : lSpecs) {
        const Window w =
            XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, unsigned(spec.Width), unsigned(spec.Height), 0, 0, 0);
        XStoreName(d, w, spec.Title.c_str());
        // The length counts bytes of UTF-8, not characters, as format 8 requires.
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(spec.Title.data()), int(spec.Title.size()));
        // XClassHint takes writable char pointers, hence the local copies.
        std::string name = "probe", cls = spec.ClassName;
        XClassHint hint{name.data(), cls.data()};
        XSetClassHint(d, w, &hint);
        // Only windows made before this one qualify: for the second spec, Owner 0 sets the hint
        // while 1 or -1 leaves it out.
        if (spec.Owner >= 0 && size_t(spec.Owner) < FWindows.size())
            XSetTransientForHint(d, w, FWindows[size_t(spec.Owner)]);
        if (spec.Utility) {
            const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_UTILITY", False);
            // Xlib reads format 32 data as an array of long, which is the size of an Atom, also on
            // 64-bit systems.
            XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&type), 1);
        }
        XMapWindow(d, w);
        FWindows.push_back(uint32_t(w));
    }
    XSync(d, False);
}

// Needs an open display, so check Ready first.
void TXTestWindows::ServeUntilTheDisplayEnds() {
    for (;;) {
        XEvent e;
        XNextEvent(FImpl->Dpy, &e); // Xlib's I/O error handler exits when the connection breaks
    }
}

TXTestWindows::~TXTestWindows() {
    if (FImpl->Dpy) XCloseDisplay(FImpl->Dpy);
}

// Gives "Editor/VxProbe/0/1" for a utility window owned by window 0. Title and class must hold no
// slash; the size is not carried.
std::string XWindowSpecArgument(const TXWindowSpec& lSpec) {
    return lSpec.Title + "/" + lSpec.ClassName + "/" + std::to_string(lSpec.Owner) + "/" + (lSpec.Utility ? "1" : "0");
}

// On false, lSpec may already be partly filled. Width and Height keep their values.
bool ParseXWindowSpec(const std::string& lArgument, TXWindowSpec& lSpec) {
    std::istringstream in(lArgument);
    std::string owner, utility;
    if (!std::getline(in, lSpec.Title, '/') || !std::getline(in, lSpec.ClassName, '/') ||
        !std::getline(in, owner, '/') || !std::getline(in, utility))
        return false;
    lSpec.Owner = std::atoi(owner.c_str());
    lSpec.Utility = utility == "1";
    return true;
}

} // namespace vxtest
