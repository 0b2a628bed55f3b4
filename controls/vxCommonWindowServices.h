// The window service's own rule: a click on a window that a modal dialog blocks brings that dialog back in
// front and flashes it (its task-bar button and, where the window manager shows it, its caption), five times
// at 50 ms, so the user sees what waits for an answer. Main thread only.
#pragma once

#include <cstdint>

class TFMXWindowServiceHook {
  public:
    static constexpr int cFlashCount = 5;
    static constexpr uint32_t cFlashIntervalMs = 50;
    // Installs the rule once; later calls do nothing.
    static void RegistWindowService();
    // How many flashes have begun and how many ran to their end so far.
    static int FlashesStarted();
    static int FlashesDone();
};
