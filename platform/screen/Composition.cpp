// The compositing manager's selection, read and watched through XFixes.
#include "platform/screen/Composition.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/rtl/Threads.h"

namespace {
constexpr int cDisplayRetryMs = 1000;

// Each screen has its own selection: screen 0 gives _NET_WM_CM_S0.
Atom CompositorSelection(Display* d) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    return XInternAtom(d, name.c_str(), False);
}
} // namespace

bool HasXDisplay() {
    const char* d = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as no display.
    return d && *d;
}

bool IsCompositingManagerRunning() {
    if (!HasXDisplay()) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const bool on = XGetSelectionOwner(d, CompositorSelection(d)) != None;
    XCloseDisplay(d);
    return on;
}

// Threads: the watcher thread owns the display connection and FLast; the owner's thread only wakes it.
struct TCompositionWatcher::TImpl {
    std::function<void(bool)> OnChange;
    // The state last reported, at first the one the caller passed in.
    bool Last;
    int WakeFd = -1;
    std::thread Thread;

    // Called for the first reading and for each notice; a repeated state is swallowed here, so
    // OnChange hears only real changes.
    void Report(bool now) {
        if (now == Last) return;
        Last = now;
        OnChange(now);
    }
    void Watch();
};

// Every change of the selection's owner is announced by XFixes.
void TCompositionWatcher::TImpl::Watch() {
    TThread::NameThreadForDebugging(u"Composition");
    pollfd wake{WakeFd, POLLIN, 0};
    Display* d = XOpenDisplay(nullptr);
    // A server that turns connections away now may take them shortly (start-up, load): try again.
    while (!d) {
        // Serves as a sleep that can be cut short: 0 means the second has passed and the next try
        // is due, anything else ends the thread.
        if (poll(&wake, 1, cDisplayRetryMs) != 0) return;
        d = XOpenDisplay(nullptr);
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(d, &eventBase, &errorBase)) {
        XCloseDisplay(d);
        return;
    }
    const Atom selection = CompositorSelection(d);
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // Read after the notices were selected, so a change in between still arrives as an event.
    Report(XGetSelectionOwner(d, selection) != None);
    XFlush(d);
    pollfd p[2] = {wake, {ConnectionNumber(d), POLLIN, 0}};
    while (true) {
        // Xlib may already have read events into its own queue, where poll on the socket would not
        // see them, so the queue is emptied before each wait.
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != eventBase + XFixesSelectionNotify) continue;
            Report(reinterpret_cast<XFixesSelectionNotifyEvent&>(e).owner != None); // same: a manager took over
        }
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (p[0].revents) break;
        if (p[1].revents & (POLLERR | POLLHUP)) break;
    }
    XCloseDisplay(d);
}

TCompositionWatcher::TCompositionWatcher(bool lComposited, std::function<void(bool)> lOnChange)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->OnChange = std::move(lOnChange);
    FImpl->Last = lComposited;
    if (!HasXDisplay()) return; // nothing ever changes
    FImpl->WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, when OnChange, Last and WakeFd are set. The raw pointer stays valid because
    // the destructor joins the thread before FImpl is freed.
    if (FImpl->WakeFd >= 0) FImpl->Thread = std::thread([impl = FImpl.get()] { impl->Watch(); });
}

TCompositionWatcher::~TCompositionWatcher() {
    if (FImpl->Thread.joinable()) {
        uint64_t one = 1;
        // Nobody reads the eventfd, so it stays readable and ends whichever wait the thread is in
        // or reaches next.
        [[maybe_unused]] ssize_t n = write(FImpl->WakeFd, &one, sizeof one);
        FImpl->Thread.join();
    }
    // Closed after the join, since the thread polls it until it ends.
    if (FImpl->WakeFd >= 0) close(FImpl->WakeFd);
}
