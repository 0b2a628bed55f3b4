// Top-level windows of the X display as the window manager lists them: ids, rectangles, titles and
// classes, and the display's scale. Window ids are X window ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Rect.h"

// Client windows from bottom to top of the stacking order; empty without a display or window manager.
std::vector<uint32_t> XTopLevelWindows();
// The window's rectangle on the root window, only while it is mapped and viewable.
bool XVisibleWindowRect(uint32_t Window, TRect& Rect);
// The window manager's decorations around the window (_NET_FRAME_EXTENTS: left, top, right, bottom); zero
// without a window manager that sets them.
TRect XWindowFrameExtents(uint32_t Window);
// UTF-8 title (_NET_WM_NAME, else WM_NAME) and the class part of WM_CLASS; empty when unknown.
std::string XWindowCaption(uint32_t Window);
std::string XWindowClassName(uint32_t Window);
// The desktop's scale: the Xft.dpi resource over 96, 1 when unset.
float XDpiScale();

// What the window list of the share-source dialog needs of one client window, read in one pass.
struct TXClientWindow {
    uint32_t Window = 0;
    uint32_t ProcessId = 0; // _NET_WM_PID, else the X client's process as the server knows it; 0 when unknown
    uint32_t Owner = 0;     // WM_TRANSIENT_FOR
    std::string Caption;    // as XWindowCaption
    std::string ClassName;  // as XWindowClassName
    bool Viewable = false;
    bool ToolWindow = false;  // a utility, toolbar, menu, dock or splash window
    bool SkipTaskbar = false; // _NET_WM_STATE_SKIP_TASKBAR
    bool HasChildren = false;
    bool HasRect = false;
    TRect Rect; // on the root window; read also while the window is unmapped
};
// The window manager's client list (_NET_CLIENT_LIST, in the order the windows were mapped); empty without a
// display or a window manager.
std::vector<TXClientWindow> XClientWindows();
// Waits until the window manager's client list changes or lTimeoutMs pass; false on time-out or without a
// display.
bool XWaitForClientListChange(uint32_t lTimeoutMs);
// The process that owns the window (as TXClientWindow::ProcessId); 0 when unknown.
uint32_t XWindowProcessId(uint32_t Window);
// Whether the id names a window of the display; false without a display.
bool XWindowExists(uint32_t Window);
// Asks the window manager to bring the window to the front and give it the focus (_NET_ACTIVE_WINDOW, as a
// pager asks, so focus-stealing rules let it through), restoring it when it is minimised; false without a
// display or window.
bool XActivateWindow(uint32_t Window);
// The window the window manager names as active; 0 when none.
uint32_t XActiveWindow();
// Sets or clears the window's urgency hint (ICCCM WM_HINTS), which window managers and task bars show as a
// request for attention until it is cleared; false without a display or window.
bool XSetWindowUrgency(uint32_t Window, bool Urgent);
// Whether the window's urgency hint is set.
bool XWindowUrgent(uint32_t Window);
// Whether the window manager keeps the window above the others (_NET_WM_STATE_ABOVE).
bool XWindowAbove(uint32_t Window);
// Whether the window manager keeps the window maximised both ways (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ).
bool XWindowMaximized(uint32_t Window);
// Asks the window manager to keep the window above the others, or to stop (a _NET_WM_STATE request as a pager
// sends it); false without a display or window.
bool XSetWindowAbove(uint32_t Window, bool Above);

// Keeps a window above another program's window in the window manager's stacking order: whenever the other
// comes above it (the user raised it, or its program did), the window is restacked just above it again
// (_NET_RESTACK_WINDOW as a pager asks it, or a plain raise where the manager has no such request). The window
// manager keeps its layers: this holds against a window kept above the others only for a window kept so too.
// Watches the stacking order on a thread and a connection of its own, from construction to destruction;
// nothing without a display.
class TXKeepAbove {
  public:
    TXKeepAbove(uint32_t lWindow, uint32_t lOther);
    ~TXKeepAbove();
    TXKeepAbove(const TXKeepAbove&) = delete;
    TXKeepAbove& operator=(const TXKeepAbove&) = delete;
    uint32_t Window() const;
    uint32_t Other() const;
    // How often it found the window below the other and asked for it to be restacked.
    uint32_t Restacks() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
