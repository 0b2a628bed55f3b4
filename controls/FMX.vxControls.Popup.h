// The pop-up of the program's forms: no control keeps focus inside its window once that closes, and a
// focused control inside it runs its focus exit before it leaves.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Popup.h"

class TvxPopup : public TvxFocusExit<TPopup> {
  public:
    explicit TvxPopup(TComponent* AOwner = nullptr);

  protected:
    void DoPopup() override;

  private:
    void PopupFormClose(TObject* Sender, TCloseAction& Action);
    // The window's own close handler while ours stands in for it.
    TCloseEvent FOriginalFormCloseEvent;
};
