// The program's main window as the live shares see it: a desktop share minimises it, so that the shared
// desktop does not show the meeting window itself, and gives it back its state when the share ends. The
// program registers its main window while it exists. Main thread.
#pragma once

#include <cstdint>

enum class TLiveShareWindowState : uint8_t { Normal, Minimized, Maximized };

class ILiveShareMainWindow {
  public:
    virtual ~ILiveShareMainWindow() = default;
    // Whether any window of the program is in a modal state.
    virtual bool IsInModalState() = 0;
    // The number of the monitor that holds the window.
    virtual int32_t GetMonitorNum() = 0;
    virtual TLiveShareWindowState GetWindowState() = 0;
    virtual void SetWindowState(TLiveShareWindowState lState) = 0;
};

// The registered main window; null while there is none. Not owned.
ILiveShareMainWindow* LiveShareMainWindow();
void SetLiveShareMainWindow(ILiveShareMainWindow* lWindow);
