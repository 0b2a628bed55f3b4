// The OK and Cancel row at the bottom of small dialogs; the dialog that embeds it gives the buttons their
// modal results and click handlers.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFrame2ButtonsFooter : public TFrame, public IvxGetText {
  public:
    explicit TFrame2ButtonsFooter(TComponent* AOwner = nullptr);
    ~TFrame2ButtonsFooter() override;
    TFrame2ButtonsFooter(const TFrame2ButtonsFooter&) = delete;
    TFrame2ButtonsFooter& operator=(const TFrame2ButtonsFooter&) = delete;

    TvxLayout& GetLayoutFooter() { return *FLayoutFooter; }
    TvxButton& GetButtonOK() { return *FButtonOK; }
    TvxButton& GetButtonCancel() { return *FButtonCancel; }

    void OnChangeLanguage(TObject* Sender) override;

  private:
    TvxLayout* FLayoutFooter;
    TvxButton* FButtonOK;
    TvxButton* FButtonCancel;
};
