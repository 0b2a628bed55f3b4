// The join window: asks for a meeting id and its password when the program was started without a join link.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFormJoin : public TForm, public IvxGetText {
  public:
    explicit TFormJoin(TComponent* AOwner);
    ~TFormJoin() override;
    TFormJoin(const TFormJoin&) = delete;
    TFormJoin& operator=(const TFormJoin&) = delete;

    void OnChangeLanguage(TObject* Sender) override {}

    TvxEdit& GetEditId() { return *EditId; }
    TvxEdit& GetEditPassword() { return *EditPassword; }
    TvxButton& GetButtonOK() { return *ButtonOK; }
    TvxButton& GetButtonCancel() { return *ButtonCancel; }

  private:
    void BuildControls();

    TvxLayout* LayoutHeader = nullptr;
    TvxImage* ImageIcon = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxRectangle* RectangleClient = nullptr;
    TvxLabel* LabelInstruction = nullptr;
    TvxLabel* LabelID = nullptr;
    TvxEdit* EditId = nullptr;
    TvxLabel* LabelPassword = nullptr;
    TvxEdit* EditPassword = nullptr;
    TvxLayout* LayoutButtons = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
};
