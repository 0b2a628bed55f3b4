// Corner pop-ups: each new one stacks itself above the others from the bottom-right corner of the work
// area; at most 16 are open, a 17th hides the oldest first. Main thread only.
#pragma once

#include <vector>

#include "controls/Shared.Form.BalloonBase.h"

class TvxPopupForm : public TUnfocusedForm {
  public:
    static constexpr int cMaxOpen = 16;
    explicit TvxPopupForm(TComponent* AOwner = nullptr);
    ~TvxPopupForm() override;
    TPanel& GetPanel() { return *FPanel; }
    // Into the bottom-right corner, above every other open pop-up.
    void CalculatePosition();
    // OnHide first, then the form hides.
    void HidePopup();
    bool GetMouseOver() const;
    TNotifyEvent OnPopupHide;
    // The open pop-ups, oldest first.
    static const std::vector<TvxPopupForm*>& OpenPopups();

  private:
    TPanel* FPanel;
};
