// A private X display for tests that drive real windows: Xvfb on a free display number, the
// environment that sends Qt and other X clients there, and optionally a window manager.
#pragma once

#include <optional>
#include <string>

#include "testing/TestSupport.h"

namespace vxtest {

// Sets an environment variable for the scope (children inherit it), then puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* FName;
    std::string FOld;
    bool FHad = false;
};

// Xvfb with one screen, DISPLAY, QT_QPA_PLATFORM=xcb and a private XDG_RUNTIME_DIR for the object's
// life; everything is stopped and the environment put back at the end of the scope. Logs and the
// runtime folder go into `dir`, which must outlive the display.
class XDisplay {
  public:
    explicit XDisplay(const TempDir& dir) : FDir(dir) {}
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Starts the server with a screen of `geometry` ("1024x768x24") on the first display number from
    // `firstDisplay` whose socket and lock files are absent, and waits for its socket.
    bool Start(const std::string& geometry, int firstDisplay = 90);
    // Starts openbox and waits until it manages new windows (a window of its own is listed and gone again).
    bool StartWindowManager();
    // The display's name (":93").
    const std::string& Name() const { return FName; }
    // What the server wrote, for failure messages.
    std::string Log() const;

  private:
    const TempDir& FDir;
    std::string FName;
    // Declared in this order so that the window manager goes first and the server last.
    ChildProcess FServer;
    std::optional<ScopedEnv> FDisplay, FPlatform, FRuntime, FAccessibilityBus;
    ChildProcess FWindowManager;
};

} // namespace vxtest
