// Private to platform/fmx: what the forms ask of the window system. Implemented on Qt in
// FMX.Platform.Qt.cpp; nothing of Qt shows here.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/fmx/FMX.Forms.h"

// One top-level window of a form.
class TWindowHandle {
  public:
    virtual ~TWindowHandle() = default;
    // Applies the form's border style, form style, transparency, border icons and task-bar state.
    virtual void UpdateFlags() = 0;
    virtual void Show(bool AActivate) = 0;
    virtual void Hide() = 0;
    virtual void SetBounds(const TRect& AClient) = 0;
    virtual void SetCaption(const String& ACaption) = 0;
    // Clips the window to an outline in client pixels; an empty one shows the whole window.
    virtual void SetShape(const TPathData& APath) = 0;
    virtual void Invalidate(const TRect& ARect) = 0;
    virtual void Activate() = 0;
    virtual void Raise() = 0;
    virtual void SetWindowState(TWindowState AState, bool AFullScreen) = 0;
    virtual void SetModal(bool AModal) = 0;
    virtual void SetCursor(TCursor ACursor) = 0;
    virtual float Scale() const = 0;
    // Identifies the native window (the X window id under xcb).
    virtual uintptr_t NativeId() const = 0;
    // The window manager's interactive move, while the left button is down.
    virtual bool StartSystemMove() { return false; }
    // Reports every position the window manager gives the frame, also in the middle of its own move
    // loop, where X11 tells the client nothing until the end.
    virtual void SetTrackMoves(bool ATrack) {}
};

namespace FmxPlatform {
bool HasDisplay();
// The windows are X windows (not offscreen ones): only then do the X display's window manager and its active
// window speak of them.
bool WindowsOnXDisplay();
void EnsureApplication();
std::unique_ptr<TWindowHandle> CreateWindowHandle(TCommonCustomForm& AForm);
// Runs a nested event loop until done() holds; done is checked whenever WakeModalLoops is called and
// at every turn of the loop.
void RunModalLoop(const std::function<bool()>& done);
void WakeModalLoops();
void RunEventLoop(const std::function<bool()>& done);
void ProcessEvents();
std::vector<TDisplay> Displays();
TPointF CursorPos();
} // namespace FmxPlatform

// Maps a Qt key code (Qt::Key, as int) to the Windows virtual-key value used inside the tree; 0 for keys
// without one. Keypad keys are told apart by the keypad flag.
Word VirtualKeyFromQtKey(int AQtKey, bool AKeypad);
