// The OK and Cancel row of a dialog with a "Do not show this again" box at its left.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrame2ButtonsWithCheckBoxFooter : public TFrame, public IvxGetText {
  public:
    explicit TFrame2ButtonsWithCheckBoxFooter(TComponent* AOwner = nullptr);
    ~TFrame2ButtonsWithCheckBoxFooter() override;
    TFrame2ButtonsWithCheckBoxFooter(const TFrame2ButtonsWithCheckBoxFooter&) = delete;
    TFrame2ButtonsWithCheckBoxFooter& operator=(const TFrame2ButtonsWithCheckBoxFooter&) = delete;
    void OnChangeLanguage(TObject*) override {}

    TLine* LineFooter = nullptr;
    TvxLayout* LayoutFooter = nullptr;
    TvxRectangle* RectangleFooterBackground = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
    TvxCheckBox* CheckBoxDoNotShow = nullptr;
};
