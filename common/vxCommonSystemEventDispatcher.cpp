// The system event dispatcher and its receiver on the X display.
#include "common/vxCommonSystemEventDispatcher.h"

#include <algorithm>
#include <mutex>

#include "common/vxLog.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Composition.h"

bool IsDesktopCompositionEnabled() {
    return IsCompositingManagerRunning();
}

// ---------------------------------------------------------------- receiver

TSystemEventReceiverWin::TSystemEventReceiverWin() {
    // The window comes before the watcher because the watcher's callback posts to FHandle. Without
    // a display FWatcher stays null, yet the window still handles notices posted to it.
    FHandle = AllocateObjectWindow(MakeMethod(this, &TSystemEventReceiverWin::WndProc));
    if (!HasXDisplay()) return; // nothing ever changes
    // The state now is the base line: a change before the watcher listens is still reported.
    FComposited = IsDesktopCompositionEnabled();
    // The callback stores the state before it posts, so the handler never reads a value older than
    // its notice. If composition goes on and off again before the first notice is handled, both
    // notices report false.
    FWatcher = std::make_unique<TCompositionWatcher>(FComposited.load(), [this](bool lComposited) {
        FComposited = lComposited;
        PostMessage(FHandle, WM_DWMCOMPOSITIONCHANGED, 0, 0);
    });
}

TSystemEventReceiverWin::~TSystemEventReceiverWin() {
    // The watcher must end first, since its callback posts to the window that the next line
    // destroys.
    FWatcher.reset();
    DeallocateObjectWindow(FHandle);
    FDispacther.reset();
}

void TSystemEventReceiverWin::WndProc(TMessage& Message) {
    Message.Result = DispatchMessage(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

LRESULT TSystemEventReceiverWin::DispatchMessage(HWND hwnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    if (FRunning && uMsg == WM_DWMCOMPOSITIONCHANGED && FDispacther) {
        // On the main thread the listeners run inside this call, so an exception from one of them
        // arrives here. It is logged and does not leave the window procedure.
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
    // FMap has no lock; its changes and Notify run on the main thread instead. Synchronize waits
    // for the block to finish, which makes capturing by reference sound, but a calling worker
    // blocks until the main thread serves it.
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
    // The id and the values are captured by copy, because a call from another thread can return
    // before Notify runs.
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
        // With the list [a, r, b], where r removes b, b is still in the copy but not in the map
        // and is skipped. A listener added during the walk waits for the next event.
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
        // A caller may still hold the dispatcher after this. Clearing its raw pointer keeps its
        // destructor from calling Stop on a destroyed receiver.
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
        // The receiver owns a share of the dispatcher, which points back with a plain pointer, so
        // there is no ownership cycle. Start comes last, when a notice has somewhere to go.
        g.Receiver->SetDispacther(g.Dispatcher);
        g.Receiver->Start();
    }
    return g.Dispatcher;
}
