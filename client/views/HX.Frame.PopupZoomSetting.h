// The zoom chooser inside a share window's context menu: a header and a combo box with the tool bar's ten zoom
// entries. A choice is raised with its index, except the one change the window makes itself.
#pragma once

#include <cstdint>

#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

using TZoomComboBoxChangeEvent = TDelegate<void(TObject* Sender, int32_t lIndex)>;

// The header, white content and border that both choosers of a share window's context menu have.
TvxComboBox* BuildSharePopupSetting(TFrame& lFrame, const String& lHeader, float lWidth, int lDropDownCount,
                                    TvxLabel*& lLabelHeader);
// Fills a combo box with the ten zoom entries: their tags, icon cells and translated texts.
void FillShareZoomEntries(TComboBox& lComboBox, bool lWordWrap);
void TranslateShareZoomEntries(TComboBox& lComboBox);

class TFramePopupZoomSetting : public TFrame, public IvxGetText {
  public:
    explicit TFramePopupZoomSetting(TComponent* AOwner);
    ~TFramePopupZoomSetting() override;
    // Selects the index without raising a choice.
    void InitializePage(int lIndex);
    void OnChangeLanguage(TObject* Sender) override;
    TZoomComboBoxChangeEvent OnChangeZoom;

    TvxLabel* LabelHeader = nullptr;
    TvxComboBox* ComboBoxZoom = nullptr;

  private:
    void ComboBoxZoomChange(TObject* Sender);
    bool FAllowChange = true;
};
