// A window that records the input events it receives.
#include "platform/screen/testsupport/XInputRecorder.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vxtest {

// Records input as text on a thread of its own. The constructor opens the connection, creates and
// maps the window, then starts Run, which turns each X event into a line through Handle and Note.
// Callers read or clear these lines from their own thread, so Lock guards Events. The destructor
// sets Stop and joins the thread before it touches the connection again.
struct TXInputRecorder::TImpl {
    Display* D = nullptr;
    std::thread Reader;
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::vector<std::string> Events;

    void Note(std::string lText) {
        std::lock_guard<std::mutex> g(Lock);
        Events.push_back(std::move(lText));
    }
    // X reports the state from just before the event, so a button-down 3 with Control held gives
    // "button-down 3 ctrl". The order is fixed, whichever key went down first.
    static std::string Modifiers(unsigned lState) {
        std::string out;
        if (lState & ControlMask) out += " ctrl";
        if (lState & Mod1Mask) out += " alt";
        if (lState & ShiftMask) out += " shift";
        return out;
    }
    void Handle(XEvent& e) {
        switch (e.type) {
        case MotionNotify:
            Note("move " + std::to_string(e.xmotion.x) + "," + std::to_string(e.xmotion.y));
            break;
        case ButtonPress:
        case ButtonRelease:
            Note(std::string(e.type == ButtonPress ? "button-down " : "button-up ") + std::to_string(e.xbutton.button) +
                 Modifiers(e.xbutton.state) + " at " + std::to_string(e.xbutton.x) + "," + std::to_string(e.xbutton.y));
            break;
        case KeyPress:
        case KeyRelease: {
            // Index 0 ignores the modifiers: Shift with the A key is noted as "a", not "A". A key
            // without a symbol name becomes "?".
            const KeySym s = XLookupKeysym(&e.xkey, 0);
            const char* name = XKeysymToString(s);
            Note(std::string(e.type == KeyPress ? "key-down " : "key-up ") + (name ? name : "?"));
            break;
        }
        default:
            break;
        }
    }
    void Run() {
        const int fd = ConnectionNumber(D);
        while (!Stop) {
            // Drains the queue before polling, because events Xlib has already read no longer show
            // on the socket.
            while (XPending(D) > 0) {
                XEvent e;
                XNextEvent(D, &e);
                Handle(e);
            }
            pollfd p{fd, POLLIN, 0};
            // The 20 ms limit lets the loop notice Stop when no input comes.
            poll(&p, 1, 20);
        }
    }
};

TXInputRecorder::TXInputRecorder(int x, int y, int w, int h) : FImpl(std::make_unique<TImpl>()) {
    Display* d = XOpenDisplay(nullptr);
    FImpl->D = d;
    // FWindow stays 0, so Ready is false and no thread starts.
    if (!d) return;
    XSetWindowAttributes a{};
    a.background_pixel = 0x3070B0;
    a.event_mask = PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
    const ::Window w0 = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    XSizeHints hints{};
    hints.flags = PPosition | USPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(d, w0, &hints);
    XStoreName(d, w0, "recorder");
    XMapWindow(d, w0);
    // The server has handled the requests before the thread takes over the connection.
    XSync(d, False);
    FWindow = uint32_t(w0);
    FImpl->Reader = std::thread([impl = FImpl.get()] { impl->Run(); });
}

TXInputRecorder::~TXInputRecorder() {
    if (!FImpl->D) return;
    FImpl->Stop = true;
    if (FImpl->Reader.joinable()) FImpl->Reader.join();
    XDestroyWindow(FImpl->D, FWindow);
    XCloseDisplay(FImpl->D);
}

std::vector<std::string> TXInputRecorder::Events() {
    std::lock_guard<std::mutex> g(FImpl->Lock);
    return FImpl->Events;
}

void TXInputRecorder::Clear() {
    // Events not yet read from the connection are still noted after this.
    std::lock_guard<std::mutex> g(FImpl->Lock);
    FImpl->Events.clear();
}

} // namespace vxtest
