// Desktop composition on the X display: whether a compositing manager runs (it owns the
// _NET_WM_CM_S<screen> selection while it does), and a watcher of its coming and going.
#pragma once

#include <functional>
#include <memory>

// Whether DISPLAY names a display at all.
bool HasXDisplay();
// False without a display or when the display turns the connection away.
bool IsCompositingManagerRunning();

class TCompositionWatcher {
  public:
    // lOnChange runs on the watcher's own thread with the new state whenever it differs from the last
    // one seen, lComposited being the state the caller knows now (so a change before the watcher listens
    // is still reported). Without a display nothing is watched.
    TCompositionWatcher(bool lComposited, std::function<void(bool lComposited)> lOnChange);
    // Stops the watcher and waits for its thread.
    ~TCompositionWatcher();
    TCompositionWatcher(const TCompositionWatcher&) = delete;
    TCompositionWatcher& operator=(const TCompositionWatcher&) = delete;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
