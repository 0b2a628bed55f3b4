// For tests that open task dialogs: the one on screen, and an answer given from inside its modal loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"

namespace vxtest {

// The task dialog now shown, if any.
inline TvxTaskForm* OpenTaskForm() {
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<TvxTaskForm*>(Screen->GetForm(i)); f && f->GetVisible()) return f;
    return nullptr;
}

// Runs lAction on the task form once it is shown, from a timer of the modal loop; a dialog that never
// shows fails the test instead of hanging it.
class TaskDialogAnswer {
  public:
    explicit TaskDialogAnswer(std::function<void(TvxTaskForm&)> lAction) : FAction(std::move(lAction)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            if (TvxTaskForm* f = OpenTaskForm()) {
                FTimer.SetEnabled(false);
                FAction(*f);
            } else if (++FTries > 4000) {
                FTimer.SetEnabled(false);
                ADD_FAILURE() << "no task dialog came up";
            }
        };
    }

  private:
    std::function<void(TvxTaskForm&)> FAction;
    TTimer FTimer;
    int FTries = 0;
};

} // namespace vxtest
