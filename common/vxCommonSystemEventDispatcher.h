// Numbered system events with typed values for any number of listeners on the main thread. The one event
// is the change of desktop composition (a compositing manager coming or going on the X display).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/MessageWindows.h"
#include "platform/rtl/Values.h"

inline constexpr uint32_t SYSTEM_EVENT_COMPOSITION_CHANGED = 1000;
// The receiver's own notice that composition may have changed.
inline constexpr uint32_t WM_DWMCOMPOSITIONCHANGED = 0x031E;

using TSystemEventListener = TDelegate<void(uint32_t lEventID, const std::vector<TValue>& lValues)>;

class ISystemEventDispatcher {
  public:
    virtual ~ISystemEventDispatcher() = default;
    // Any thread; returns after the change is made on the main thread. Unassigned listeners are ignored,
    // a listener is kept once per id.
    virtual void AddListener(uint32_t lEventID, const TSystemEventListener& lListener) = 0;
    virtual void RemoveListener(uint32_t lEventID, const TSystemEventListener& lListener) = 0;
    // Any thread; the listeners run on the main thread (at once when called there), in registration order.
    virtual void DispatchEvent(uint32_t lEventID, const std::vector<TValue>& lValues) = 0;
};

// The process-wide dispatcher, made on the first call.
std::shared_ptr<ISystemEventDispatcher> GetSystemEventDispatcher();

// Whether a compositing manager runs on the X display (the owner of the _NET_WM_CM_S<screen> selection);
// false without a display.
bool IsDesktopCompositionEnabled();

class TCompositionWatcher;

class TSystemEventReceiver : public TObject {
  public:
    const std::shared_ptr<ISystemEventDispatcher>& GetDispacther() const { return FDispacther; }
    void SetDispacther(std::shared_ptr<ISystemEventDispatcher> Value) { FDispacther = std::move(Value); }
    virtual void Start() = 0;
    virtual void Stop() = 0;

  protected:
    std::shared_ptr<ISystemEventDispatcher> FDispacther;
};

// The platform receiver: a window on the creating thread, fed by a watcher of the X display.
class TSystemEventReceiverWin : public TSystemEventReceiver {
  public:
    TSystemEventReceiverWin();
    ~TSystemEventReceiverWin() override;
    void Start() override { FRunning = true; }
    void Stop() override { FRunning = false; }
    LRESULT DispatchMessage(HWND hwnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);
    HWND GetHandle() const { return FHandle; }

  private:
    void WndProc(TMessage& Message);

    // The creating thread's: the window, and whether notices are passed on.
    HWND FHandle = 0;
    bool FRunning = false;
    // What the X server said last: written by the watcher's thread, read when the notice is handled.
    std::atomic<bool> FComposited{false};
    std::unique_ptr<TCompositionWatcher> FWatcher; // last: it stops before the fields above go
};

class TSystemEventDispatcher : public ISystemEventDispatcher {
  public:
    explicit TSystemEventDispatcher(TSystemEventReceiver* lReceiver);
    ~TSystemEventDispatcher() override;
    void AddListener(uint32_t lEventID, const TSystemEventListener& lListener) override;
    void RemoveListener(uint32_t lEventID, const TSystemEventListener& lListener) override;
    void DispatchEvent(uint32_t lEventID, const std::vector<TValue>& lValues) override;
    // Main thread: the listeners of lEventID (0 when it has no list).
    size_t GetListenerCount(uint32_t lEventID) const;
    void ForgetReceiver() { FEventReceiver = nullptr; }

  private:
    void Notify(uint32_t lEventID, const std::vector<TValue>& lValues);
    TSystemEventReceiver* FEventReceiver;
    std::map<uint32_t, std::vector<TSystemEventListener>> FMap;
};
