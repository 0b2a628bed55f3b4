/*
 * Reads what other programs' windows publish about themselves and asks the window manager to
 * activate, raise or restack them. Each query function opens its own TConnection, reads properties
 * through Property and Items or asks Xlib directly, and lets the destructor deliver what is still
 * buffered and close. Changes the manager decides on are sent as messages to the root window, so
 * true from those functions means asked, not done. TXKeepAbove works differently: a thread with a
 * lasting connection follows the stacking order until the destructor wakes it through an eventfd
 * and joins it.
 */
#include "platform/screen/Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/rtl/Threads.h"
#include "platform/screen/Composition.h"
#include "platform/screen/XConnection.h"

namespace {

// A connection for one query, closed at the end of it; errors (windows gone meanwhile) are ignored.
class TConnection {
  public:
    TConnection() : FDisplay(HasXDisplay() ? XOpenDisplay(nullptr) : nullptr) {
        if (FDisplay) FOldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TConnection() {
        if (!FDisplay) return;
        // Requests may still wait in Xlib's buffer here. The round trip sends them and collects
        // their errors while the ignoring handler is installed, which is why it must precede both
        // the restore and the close.
        XSync(FDisplay, False);
        XSetErrorHandler(FOldHandler);
        XCloseDisplay(FDisplay);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    Display* Get() const { return FDisplay; }

  private:
    Display* FDisplay;
    XErrorHandler FOldHandler = nullptr;
};

std::string Property(Display* d, Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so 4096 reads at most 16384 bytes and longer text is cut. A
    // property of a type other than the one asked for comes back without items, which gives an
    // empty string just as a missing one does.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return out;
}

// The 32-bit items of a property (windows, atoms, cardinals), which Xlib hands over as longs.
std::vector<unsigned long> Items(Display* d, Window w, const char* name) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // Here the limit is 65536 items. The format test matters because only 32-bit data is laid out
    // as longs; reading bytes or shorts that way would run past the buffer.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 65536, False, AnyPropertyType, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

bool HasAtom(Display* d, const std::vector<unsigned long>& atoms, const char* name) {
    // True means the atom is only looked up, not created: a name that nobody has interned yet
    // cannot be in the list, so 0 already settles the answer.
    const Atom atom = XInternAtom(d, name, True);
    if (atom == 0) return false;
    for (unsigned long a : atoms)
        if (a == atom) return true;
    return false;
}

// The UTF-8 name wins. The fallback accepts only the STRING type, which is Latin-1, so the
// encoding of the result depends on which property supplied it, and a WM_NAME of another type
// gives an empty caption.
std::string Caption(Display* d, Window w) {
    std::string name = Property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    return name.empty() ? Property(d, w, "WM_NAME", XA_STRING) : name;
}

// Programs that do not publish _NET_WM_PID (the X toolkit's among them) are still known to the server by the
// connection that made the window.
uint32_t ProcessId(Display* d, Window w) {
    const std::vector<unsigned long> pid = Items(d, w, "_NET_WM_PID");
    // The property is the client's own word; a value of 0 or one beyond 32 bits is passed over and
    // the server is asked instead.
    if (!pid.empty() && pid[0] > 0 && pid[0] <= UINT32_MAX) return uint32_t(pid[0]);
    int eventBase, errorBase;
    if (!XResQueryExtension(d, &eventBase, &errorBase)) return 0;
    // The extension takes any resource id and resolves it to the client that owns it, so the
    // window id itself is enough here.
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    uint32_t out = 0;
    if (XResQueryClientIds(d, 1, &spec, &count, &ids) == Success) {
        for (long i = 0; i < count && out == 0; ++i) {
            const pid_t p = XResGetClientPid(&ids[i]);
            if (p > 0) out = uint32_t(p);
        }
        XResClientIdsDestroy(count, ids);
    }
    return out;
}

// Gathers each detail with its own request, so a window that closes halfway leaves the remaining
// fields at their defaults instead of failing the whole. It relies on the caller's TConnection to
// have errors ignored.
TXClientWindow Describe(Display* d, Window w) {
    TXClientWindow out;
    out.Window = uint32_t(w);
    out.ProcessId = ProcessId(d, w);
    Window owner = 0;
    if (XGetTransientForHint(d, w, &owner)) out.Owner = uint32_t(owner);
    out.Caption = Caption(d, w);
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        out.ClassName = hint.res_class ? hint.res_class : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    const std::vector<unsigned long> types = Items(d, w, "_NET_WM_WINDOW_TYPE");
    // One matching type is enough, wherever it stands in the window's list of types.
    for (const char* type : {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
                             "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_SPLASH"})
        out.ToolWindow = out.ToolWindow || HasAtom(d, types, type);
    out.SkipTaskbar = HasAtom(d, Items(d, w, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR");
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) out.HasChildren = count > 0;
    if (children) XFree(children);
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child;
    // The position in the attributes is relative to the parent, which is the frame once a manager
    // has reparented the window. Translating the window's own origin gives root coordinates: at
    // (4, 24) inside a frame at (100, 100) it yields (104, 124), and a width of 300 puts the right
    // edge at 404.
    if (XGetWindowAttributes(d, w, &a) && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        out.Viewable = a.map_state == IsViewable;
        out.HasRect = true;
        out.Rect = TRect{x, y, x + a.width, y + a.height};
    }
    return out;
}

} // namespace

// The list is the one the window manager keeps on the root window, so without a manager that
// publishes it the result is empty even when windows are open.
std::vector<TXClientWindow> XClientWindows() {
    TConnection c;
    std::vector<TXClientWindow> out;
    Display* d = c.Get();
    if (!d) return out;
    for (unsigned long w : Items(d, DefaultRootWindow(d), "_NET_CLIENT_LIST"))
        out.push_back(Describe(d, Window(w)));
    return out;
}

uint32_t XWindowProcessId(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    return d && w ? ProcessId(d, w) : 0;
}

// Blocks until the manager rewrites its client list, and returns false on timeout or a failed
// wait. Only changes made after the selection below count, and the new list is not returned: the
// caller reads it with XClientWindows.
bool XWaitForClientListChange(uint32_t lTimeoutMs) {
    TConnection c;
    Display* d = c.Get();
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
    XSelectInput(d, root, PropertyChangeMask);
    XFlush(d);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lTimeoutMs);
    for (;;) {
        // Xlib may already have read events into its own queue, where poll on the socket cannot
        // see them, so the queue is emptied before each wait.
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == PropertyNotify && e.xproperty.atom == list) return true;
        }
        // Recomputed each round, because unrelated root properties and signals also end the poll:
        // with 500 ms allowed and a wake-up after 200, the next wait is 300.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (poll(&p, 1, int(left)) < 0 && errno != EINTR) return false;
    }
}

bool XWindowExists(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    XWindowAttributes a;
    // Unmapped windows count as existing too. For a window that is gone, the ignored error turns
    // into a zero status here.
    return d && w && XGetWindowAttributes(d, w, &a) != 0;
}

bool XActivateWindow(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    XWindowAttributes a;
    // Nothing sent below reports failure, so this is the one point where a vanished window can
    // still yield false.
    if (!XGetWindowAttributes(d, w, &a)) return false;
    const Window root = DefaultRootWindow(d);
    // A minimised window is unmapped: mapping it again restores it.
    if (a.map_state != IsViewable) XMapRaised(d, w);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager
    e.xclient.data.l[1] = CurrentTime;
    // The two masks deliver the message to the client that has selected them on the root window,
    // which is the window manager.
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Without a window manager nobody acts on the message above, and this request raises the
    // window by itself.
    XRaiseWindow(d, w);
    return true;
}

uint32_t XActiveWindow() {
    TConnection c;
    Display* d = c.Get();
    if (!d) return 0;
    const std::vector<unsigned long> active = Items(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW");
    // Both a missing property and one holding 0 end up as 0, meaning no active window.
    return active.empty() ? 0 : uint32_t(active[0]);
}

bool XSetWindowUrgency(uint32_t w, bool lUrgent) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    // XSetWMHints replaces the whole property, so the present hints are read first and only the
    // urgency bit is altered; writing a blank structure would lose the window's icon, input and
    // group hints. The blank one serves only windows that have none.
    XWMHints* hints = XGetWMHints(d, w);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    if (lUrgent)
        h->flags |= XUrgencyHint;
    else
        h->flags &= ~XUrgencyHint;
    XSetWMHints(d, w, h);
    if (hints) XFree(hints);
    XSync(d, False);
    return true;
}

bool XWindowUrgent(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    XWMHints* hints = XGetWMHints(d, w);
    const bool urgent = hints && (hints->flags & XUrgencyHint) != 0;
    if (hints) XFree(hints);
    return urgent;
}

bool XWindowAbove(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    for (unsigned long state : Items(d, w, "_NET_WM_STATE"))
        if (state == above) return true;
    return false;
}

// Both directions must be set, in whichever order they are listed: a window stretched only
// vertically does not count as maximised.
bool XWindowMaximized(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    const Atom vertical = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    bool v = false, h = false;
    for (unsigned long state : Items(d, w, "_NET_WM_STATE")) {
        v = v || state == vertical;
        h = h || state == horizontal;
    }
    return v && h;
}

// The manager updates the state property when it acts on the message, so XWindowAbove may still
// give the old answer right after this returns.
bool XSetWindowAbove(uint32_t w, bool lAbove) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = lAbove ? 1 : 0; // add or remove
    e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_ABOVE", False));
    e.xclient.data.l[3] = 2; // from a pager
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
    return true;
}

std::vector<uint32_t> XTopLevelWindows() {
    TConnection c;
    std::vector<uint32_t> out;
    Display* d = c.Get();
    if (!d) return out;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The stacking list runs from the bottom window to the top one, and that order is kept in the
    // result.
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0, 65536, False,
                           AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data); // 32-bit items come as longs
        for (unsigned long i = 0; i < count; ++i)
            out.push_back(uint32_t(ids[i]));
    }
    if (data) XFree(data);
    return out;
}

bool XVisibleWindowRect(uint32_t w, TRect& r) {
    // Cleared before any check, so a caller that ignores a false result sees an empty rectangle
    // and not an earlier one.
    r = TRect{};
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return false;
    XWindowAttributes a;
    // A window whose ancestor is unmapped is not viewable either, so a client hidden along with
    // its frame gives false.
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return false;
    r = TRect{x, y, x + a.width, y + a.height};
    return true;
}

TRect XWindowFrameExtents(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return {};
    const std::vector<unsigned long> e = Items(d, w, "_NET_FRAME_EXTENTS");
    // Bounded: a title bar is never a screen high, whatever another client wrote there.
    const auto side = [&](size_t i) { return int32_t(std::min<unsigned long>(e[i], 4096)); };
    // The property lists left, right, top, bottom while TRect takes left, top, right, bottom,
    // hence the indices 0, 2, 1, 3. Extents of 4, 5, 24, 6 become TRect{4, 24, 5, 6}: four border
    // widths, not the corners of a rectangle. The size is tested before side reads an item.
    return e.size() == 4 ? TRect{side(0), side(2), side(1), side(3)} : TRect{};
}

std::string XWindowCaption(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return {};
    std::string name = Property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    return name.empty() ? Property(d, w, "WM_NAME", XA_STRING) : name;
}

std::string XWindowClassName(uint32_t w) {
    TConnection c;
    Display* d = c.Get();
    if (!d || !w) return {};
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return {};
    std::string out = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

float XDpiScale() {
    TConnection c;
    Display* d = c.Get();
    if (!d) return 1;
    // Xlib keeps this string from the moment the connection opened, so it is the fresh connection
    // in each call that makes a changed setting visible. The string belongs to the display and is
    // not freed here.
    const char* resources = XResourceManagerString(d);
    if (!resources) return 1;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return 1;
    float scale = 1;
    char* type = nullptr;
    XrmValue value;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // Text that is not a number becomes 0 and leaves the scale at 1; 144 gives 1.5. The value
        // points into the database, so it has to be read before that is destroyed.
        const double dpi = std::atof(value.addr);
        if (dpi > 0) scale = float(dpi / 96.0);
    }
    XrmDestroyDatabase(db);
    return scale;
}

// ---------------------------------------------------------------- keeping a window above another

// Threads: the watcher thread owns the connection and what it last asked for; the owner's thread only wakes it.
// Every request goes to the root window, so a window that went meanwhile costs no X error.
struct TXKeepAbove::TImpl {
    // Both ids are set before the thread starts and only read afterwards, so they need no lock.
    // Restacks is written by the watcher while the owner reads it, hence atomic.
    uint32_t Window = 0, Other = 0;
    std::atomic<uint32_t> Restacks{0};
    int WakeFd = -1;
    std::thread Thread;
    void Watch();
};

// Compares the two windows' places in the stacking list once at the start and again after changes
// to that list, asking for a restack when Window is below Other. It returns when woken through
// WakeFd or when the connection fails.
void TXKeepAbove::TImpl::Watch() {
    TThread::NameThreadForDebugging(u"KeepAbove");
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    std::atomic<bool> lost{false};
    // The flag's address is handed over here, so the flag must live until CloseXConnection at the
    // end.
    KeepXConnectionOnLoss(d, &lost);
    const ::Window root = DefaultRootWindow(d);
    const Atom stacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
    const Atom restack = XInternAtom(d, "_NET_RESTACK_WINDOW", False);
    const std::vector<unsigned long> supported = Items(d, root, "_NET_SUPPORTED");
    const bool canRestack = std::find(supported.begin(), supported.end(), restack) != supported.end();
    // Selected before the first check reads the list, so that a change made just after that
    // reading still produces an event.
    XSelectInput(d, root, PropertyChangeMask);
    // The order in which the window was last found below the other and a restack asked: the same order seen
    // again means the manager would not (another layer), and asking once more would only go round.
    std::vector<unsigned long> askedIn;
    const auto check = [&] {
        const std::vector<unsigned long> order = Items(d, root, "_NET_CLIENT_LIST_STACKING");
        const auto mine = std::find(order.begin(), order.end(), Window);
        const auto other = std::find(order.begin(), order.end(), Other);
        // Later in the list means higher, so mine > other is the wanted order. Forgetting askedIn
        // here allows a new request if the old order returns: with Window 5 and Other 9, {5, 9} is
        // asked about once, {9, 5} clears the memory, and a second {5, 9} is asked about again.
        if (mine == order.end() || other == order.end() || mine > other) {
            askedIn.clear();
            return;
        }
        if (order == askedIn) return;
        askedIn = order;
        XEvent e{};
        if (canRestack) {
            e.xclient.type = ClientMessage;
            e.xclient.window = Window;
            e.xclient.message_type = restack;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2; // from a pager
            e.xclient.data.l[1] = long(Other);
            e.xclient.data.l[2] = Above;
        } else {
            // The request a reparented client sends for a restack against a sibling.
            e.xconfigurerequest.type = ConfigureRequest;
            e.xconfigurerequest.parent = root;
            e.xconfigurerequest.window = Window;
            e.xconfigurerequest.above = Other;
            e.xconfigurerequest.detail = Above;
            // The mask names only the sibling and the stacking mode, so the zero position and size
            // in the event are not taken as a request to move or shrink the window.
            e.xconfigurerequest.value_mask = CWSibling | CWStackMode;
        }
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
        // Counts requests sent, whether or not the manager honoured them.
        ++Restacks;
    };
    // Windows already in the wrong order at the start would cause no event, so they are checked
    // without waiting for one.
    check();
    XFlush(d);
    pollfd p[2] = {{WakeFd, POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
    while (!lost) {
        // A burst of stacking changes is folded into one flag and costs a single check, which
        // reads the latest order anyway.
        bool changed = false;
        while (!lost && XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == PropertyNotify && e.xproperty.atom == stacking) changed = true;
        }
        if (changed && !lost) check();
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        // The eventfd is written only by the destructor, so any sign on it means stop, and its
        // counter need not be read.
        if (p[0].revents) break;
        if (p[1].revents & (POLLERR | POLLHUP)) break;
    }
    CloseXConnection(d, lost);
}

TXKeepAbove::TXKeepAbove(uint32_t lWindow, uint32_t lOther) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Window = lWindow;
    FImpl->Other = lOther;
    // A missing id, equal ids or no display leave an idle object: no thread runs, Restacks stays 0
    // and the destructor has nothing to stop.
    if (!lWindow || !lOther || lWindow == lOther || !HasXDisplay()) return;
    FImpl->WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread borrows the raw pointer, which stays valid because the destructor joins before
    // FImpl is freed. WakeFd has to be set first, since Watch polls it.
    if (FImpl->WakeFd >= 0) FImpl->Thread = std::thread([impl = FImpl.get()] { impl->Watch(); });
}

TXKeepAbove::~TXKeepAbove() {
    if (FImpl->Thread.joinable()) {
        uint64_t one = 1;
        // The watcher polls without a timeout, so the join would hang without this write. The
        // descriptor is closed only after the join, as the thread may be polling it until then.
        [[maybe_unused]] ssize_t n = write(FImpl->WakeFd, &one, sizeof one);
        FImpl->Thread.join();
    }
    if (FImpl->WakeFd >= 0) close(FImpl->WakeFd);
}

uint32_t TXKeepAbove::Window() const {
    return FImpl->Window;
}

uint32_t TXKeepAbove::Other() const {
    return FImpl->Other;
}

uint32_t TXKeepAbove::Restacks() const {
    return FImpl->Restacks;
}
