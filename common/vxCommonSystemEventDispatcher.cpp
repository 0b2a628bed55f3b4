// The system event dispatcher and its receiver on the X display.
#include "common/vxCommonSystemEventDispatcher.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "common/vxLog.h"
#include "platform/rtl/Threads.h"

namespace {
constexpr int cDisplayRetryMs = 1000;

bool HasDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

Atom CompositorSelection(Display* d) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    return XInternAtom(d, name.c_str(), False);
}
} // namespace

bool IsDesktopCompositionEnabled() {
    if (!HasDisplay()) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const bool on = XGetSelectionOwner(d, CompositorSelection(d)) != None;
    XCloseDisplay(d);
    return on;
}

// ---------------------------------------------------------------- receiver

TSystemEventReceiverWin::TSystemEventReceiverWin() {
    FHandle = AllocateObjectWindow(MakeMethod(this, &TSystemEventReceiverWin::WndProc));
    if (!HasDisplay()) return; // nothing ever changes
    // The state now is the base line: a change before the watcher listens is still reported.
    FComposited = IsDesktopCompositionEnabled();
    FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd >= 0) FWatcher = std::thread([this, fd = FWakeFd] { Watch(fd); });
}

TSystemEventReceiverWin::~TSystemEventReceiverWin() {
    if (FWatcher.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(FWakeFd, &one, sizeof one);
        FWatcher.join();
    }
    if (FWakeFd >= 0) close(FWakeFd);
    DeallocateObjectWindow(FHandle);
    FDispacther.reset();
}

// The compositing manager owns the selection while it runs; every change of owner is announced by XFixes.
void TSystemEventReceiverWin::Watch(int lWakeFd) {
    TThread::NameThreadForDebugging(u"Composition");
    pollfd wake{lWakeFd, POLLIN, 0};
    Display* d = XOpenDisplay(nullptr);
    // A server that turns connections away now may take them shortly (start-up, load): try again.
    while (!d) {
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
    if ((XGetSelectionOwner(d, selection) != None) != FComposited) {
        FComposited = !FComposited;
        PostMessage(FHandle, WM_DWMCOMPOSITIONCHANGED, 0, 0);
    }
    XFlush(d);
    pollfd p[2] = {wake, {ConnectionNumber(d), POLLIN, 0}};
    while (true) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != eventBase + XFixesSelectionNotify) continue;
            const bool now = reinterpret_cast<XFixesSelectionNotifyEvent&>(e).owner != None;
            if (now == FComposited) continue; // another manager took over
            FComposited = now;
            PostMessage(FHandle, WM_DWMCOMPOSITIONCHANGED, 0, 0);
        }
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (p[0].revents) break;
        if (p[1].revents & (POLLERR | POLLHUP)) break;
    }
    XCloseDisplay(d);
}

void TSystemEventReceiverWin::WndProc(TMessage& Message) {
    Message.Result = DispatchMessage(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

LRESULT TSystemEventReceiverWin::DispatchMessage(HWND hwnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    if (FRunning && uMsg == WM_DWMCOMPOSITIONCHANGED && FDispacther) {
        try {
            FDispacther->DispatchEvent(SYSTEM_EVENT_COMPOSITION_CHANGED, {TValue(FComposited.load())});
        } catch (const std::exception& E) {
            LogMethodException(this, E, u"DispatchMessage");
        }
    }
    return 0; // the default handling
}

// ---------------------------------------------------------------- dispatcher

TSystemEventDispatcher::TSystemEventDispatcher(TSystemEventReceiver* lReceiver) : FEventReceiver(lReceiver) {}

TSystemEventDispatcher::~TSystemEventDispatcher() {
    if (FEventReceiver) FEventReceiver->Stop();
}

void TSystemEventDispatcher::AddListener(uint32_t lEventID, const TSystemEventListener& lListener) {
    if (!lListener) return;
    TThread::Synchronize(nullptr, [&] {
        auto& list = FMap[lEventID];
        if (std::find(list.begin(), list.end(), lListener) == list.end()) list.push_back(lListener);
    });
}

void TSystemEventDispatcher::RemoveListener(uint32_t lEventID, const TSystemEventListener& lListener) {
    TThread::Synchronize(nullptr, [&] {
        auto it = FMap.find(lEventID);
        if (it == FMap.end()) return;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), lListener), list.end());
        if (list.empty()) FMap.erase(it);
    });
}

void TSystemEventDispatcher::DispatchEvent(uint32_t lEventID, const std::vector<TValue>& lValues) {
    TThread::Queue(nullptr, [this, lEventID, lValues] { Notify(lEventID, lValues); });
}

void TSystemEventDispatcher::Notify(uint32_t lEventID, const std::vector<TValue>& lValues) {
    auto it = FMap.find(lEventID);
    if (it == FMap.end()) return;
    // A listener may add or remove listeners: walk a copy, and skip those removed meanwhile.
    const std::vector<TSystemEventListener> listeners = it->second;
    for (const auto& l : listeners) {
        auto now = FMap.find(lEventID);
        if (now == FMap.end()) return;
        if (std::find(now->second.begin(), now->second.end(), l) == now->second.end()) continue;
        l(lEventID, lValues);
    }
}

size_t TSystemEventDispatcher::GetListenerCount(uint32_t lEventID) const {
    auto it = FMap.find(lEventID);
    return it == FMap.end() ? 0 : it->second.size();
}

namespace {
// The receiver goes first at the end: it releases its reference, then the dispatcher goes.
struct TGlobals {
    std::mutex Lock;
    std::shared_ptr<TSystemEventDispatcher> Dispatcher;
    std::unique_ptr<TSystemEventReceiverWin> Receiver;
    ~TGlobals() {
        if (Dispatcher) Dispatcher->ForgetReceiver();
        Receiver.reset();
        Dispatcher.reset();
    }
};

TGlobals& Globals() {
    static TGlobals globals;
    return globals;
}
} // namespace

std::shared_ptr<ISystemEventDispatcher> GetSystemEventDispatcher() {
    auto& g = Globals();
    std::lock_guard<std::mutex> lock(g.Lock);
    if (!g.Dispatcher) {
        if (!g.Receiver) g.Receiver = std::make_unique<TSystemEventReceiverWin>();
        g.Dispatcher = std::make_shared<TSystemEventDispatcher>(g.Receiver.get());
        g.Receiver->SetDispacther(g.Dispatcher);
        g.Receiver->Start();
    }
    return g.Dispatcher;
}
