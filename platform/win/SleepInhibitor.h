// Keeps the desktop from blanking the screen and suspending: the screensaver service on the session bus
// (org.freedesktop.ScreenSaver) holds an inhibition while one is asked for; where none runs, logind's idle
// inhibitor on the system bus.
#pragma once

#include <memory>

#include "platform/rtl/SysUtils.h"

class TSleepInhibitor {
  public:
    TSleepInhibitor(String lApplication, String lReason);
    ~TSleepInhibitor(); // releases a held inhibition
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    // Takes the inhibition unless it is held; false when no service took it (none runs, no session bus).
    bool Inhibit();
    void Release();
    // False once the service that gave the inhibition left the bus (it restarted): Inhibit takes it again.
    bool Held() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
