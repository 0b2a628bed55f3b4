// The prompt for the meeting password (kind 0) or a host or presenter password (kind 1).
#pragma once

#include "client/logic/HX.View.Password.h"
#include "client/views/Shared.Form.TaskDialog.h"

class TFormPassword : public TFormTaskDialog, public IViewPassword {
  public:
    explicit TFormPassword(TComponent* AOwner);

    // IViewPassword. A cancelled prompt hands back an empty password: what was typed is not meant to be used.
    bool Execute(int32_t lOption, String& lPassword) override;
    void ClosePassword() override { Close(); }
    void Release() override { TForm::Release(); }

    void OnChangeLanguage(TObject*) override {}

    TvxEdit& GetEditPassword() { return *EditPassword; }
    TvxButton& GetButtonInfo() { return *ButtonInfo; }

  private:
    void ButtonInfoClick(TObject* Sender);

    TvxEdit* EditPassword = nullptr;
    TvxButton* ButtonInfo = nullptr;
};
