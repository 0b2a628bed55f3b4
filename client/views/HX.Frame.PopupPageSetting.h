// The page chooser inside a share window's context menu. A choice of the user's is kept and announced to the
// share windows (event 600, the frame as sender); the window's own changes announce nothing.
#pragma once

#include <cstdint>

#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFramePopupPageSetting : public TFrame, public IvxGetText {
  public:
    explicit TFramePopupPageSetting(TComponent* AOwner);
    ~TFramePopupPageSetting() override;
    // lPageNum is an index of the list here, as the menus frame hands over its combo box's index.
    void InitializePage(int lPageNum);
    // Shows page lPageNum (1-based) without announcing it.
    void RefreshPage(int lPageNum);
    int GetSelectedIndex() const { return FSelectedIndex; }
    void OnChangeLanguage(TObject*) override {}

    TvxLabel* LabelHeader = nullptr;
    TvxComboBox* ComboBoxPage = nullptr;

  private:
    void ComboBoxPageChange(TObject* Sender);
    bool FAllowChange = true;
    int FSelectedIndex = -1;
};
