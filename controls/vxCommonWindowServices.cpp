#include "controls/vxCommonWindowServices.h"

#include <memory>

#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"

namespace {

// One flash at a time: a new click on a blocked window starts it again on the dialog that blocks now.
class TModalFlash {
  public:
    TModalFlash() {
        FTimer.SetEnabled(false);
        FTimer.SetInterval(TFMXWindowServiceHook::cFlashIntervalMs);
        FTimer.OnTimer = [this](TObject*) { Tick(); };
    }
    void Start(uintptr_t lModal) {
        if (FWindow && FWindow != lModal) XSetWindowUrgency(uint32_t(FWindow), false);
        FWindow = lModal;
        FSteps = 0;
        ++FStarted;
        // The window manager raised the window pressed over the dialog: the dialog comes back on top.
        XActivateWindow(uint32_t(lModal));
        XSetWindowUrgency(uint32_t(FWindow), true);
        FTimer.SetEnabled(false);
        FTimer.SetEnabled(true);
    }
    int Started() const { return FStarted; }
    int Done() const { return FDone; }

  private:
    // Every step turns the mark over: on at the even ones, so five flashes take ten steps and end with it off.
    void Tick() {
        ++FSteps;
        const bool on = FSteps % 2 == 0 && FSteps < 2 * TFMXWindowServiceHook::cFlashCount;
        XSetWindowUrgency(uint32_t(FWindow), on);
        if (FSteps < 2 * TFMXWindowServiceHook::cFlashCount - 1) return;
        FTimer.SetEnabled(false);
        FWindow = 0;
        ++FDone;
    }
    TTimer FTimer;
    uintptr_t FWindow = 0;
    int FSteps = 0;
    int FStarted = 0, FDone = 0;
};

// Never destroyed: the watcher may be called until the program's windows are gone.
TModalFlash* gFlash = nullptr;

} // namespace

void TFMXWindowServiceHook::RegistWindowService() {
    if (gFlash) return;
    gFlash = new TModalFlash;
    SetBlockedWindowClickWatcher([](uintptr_t, uintptr_t lModalWindow) { gFlash->Start(lModalWindow); });
}

int TFMXWindowServiceHook::FlashesStarted() {
    return gFlash ? gFlash->Started() : 0;
}

int TFMXWindowServiceHook::FlashesDone() {
    return gFlash ? gFlash->Done() : 0;
}
