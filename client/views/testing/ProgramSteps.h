// For the window tests of the programs: steps a test runs from the main loop one after another, also inside
// the modal loops that its clicks and keys open (a menu's, a dialog's). Each step waits for its condition,
// then acts; a step that waits too long ends the script, any open menu and any modal window, so that the
// test's own wait below them returns. VX_STEPS_LOG=1 writes each step to the error output as it is taken.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/rtl/Threads.h"

namespace vxtest {

class TSteps {
  public:
    explicit TSteps(int lStepWaitMs) : FStepWait(lStepWaitMs) {
        FTimer.SetInterval(30);
        FTimer.OnTimer = [this](TObject*) { Tick(); };
    }
    void Then(std::string lWhat, std::function<bool()> lReady, std::function<void()> lAct = {}) {
        FSteps.push_back({std::move(lWhat), std::move(lReady), std::move(lAct)});
    }
    bool Done() const { return !FFailure.empty() || FAt == FSteps.size(); }
    // The step that waited too long; empty while none did.
    const std::string& Failure() const { return FFailure; }
    bool Run() {
        const auto limit = uint32_t(FStepWait.count()) * uint32_t(FSteps.size() + 1);
        return RunUntil([&] { return Done(); }, limit) && FFailure.empty();
    }

  private:
    struct TStep {
        std::string What;
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    void Tick() {
        if (FBusy || Done()) return;
        FBusy = true;
        const auto now = std::chrono::steady_clock::now();
        if (!FWaiting) FSince = now, FWaiting = true;
        const TStep step = FSteps[FAt]; // a copy: an act may add steps
        if (step.Ready()) {
            if (std::getenv("VX_STEPS_LOG")) std::fprintf(stderr, "step %s\n", step.What.c_str());
            FWaiting = false;
            ++FAt;
            if (step.Act) step.Act();
        } else if (now - FSince > FStepWait) {
            FFailure = step.What;
            if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
            for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
                if (Screen->GetForm(i)->IsModal()) Screen->GetForm(i)->SetModalResult(mrCancel);
        }
        FBusy = false;
    }
    std::chrono::milliseconds FStepWait;
    std::vector<TStep> FSteps;
    size_t FAt = 0;
    bool FBusy = false, FWaiting = false;
    std::string FFailure;
    std::chrono::steady_clock::time_point FSince;
    TTimer FTimer;
};

} // namespace vxtest
