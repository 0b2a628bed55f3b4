// The common shape of the program's task dialogs: a header with an icon, a white content panel and the
// OK and Cancel buttons at the bottom right. Main thread only.
#pragma once

#include <vector>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFormTaskDialog : public TForm, public IvxGetText {
  public:
    explicit TFormTaskDialog(TComponent* AOwner);
    ~TFormTaskDialog() override;
    TFormTaskDialog(const TFormTaskDialog&) = delete;
    TFormTaskDialog& operator=(const TFormTaskDialog&) = delete;

    void OnChangeLanguage(TObject* Sender) override;
    // Return answers as OK does and Escape as Cancel, as a dialog's default and cancel buttons do.
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

    // Appends lControl to lControls; the new length.
    static size_t AddControl(std::vector<TFmxObject*>& lControls, TFmxObject* lControl);

    TvxLabel& GetLabelHeader() { return *LabelHeader; }
    TvxLabel& GetLabelContent() { return *LabelContent; }
    TvxLabel& GetLabelInstruction() { return *LabelInstruction; }
    TvxButton& GetButtonOK() { return *ButtonOK; }
    TvxButton& GetButtonCancel() { return *ButtonCancel; }

  protected:
    TvxRectangle* RectangleTaskDialog = nullptr;
    TvxLayout* LayoutHeader = nullptr;
    TvxImage* ImageIcon = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxLayout* LayoutButtons = nullptr;
    TvxButton* ButtonCancel = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxPanel* PanelClient = nullptr;
    TvxLabel* LabelContent = nullptr;
    TvxLabel* LabelInstruction = nullptr;
};
