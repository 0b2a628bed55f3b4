// The prompt for proxy credentials that the network layer asks for when a proxy refuses the connection
// without them, and the routine that shows it with the common settings' stored credentials.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TXMLCommonSettings;

class TFormUserNamePassword : public TForm, public IvxGetText {
  public:
    explicit TFormUserNamePassword(TComponent* AOwner);
    ~TFormUserNamePassword() override;
    TFormUserNamePassword(const TFormUserNamePassword&) = delete;
    TFormUserNamePassword& operator=(const TFormUserNamePassword&) = delete;

    void OnChangeLanguage(TObject*) override {}

    TvxLabel* LabelHeader = nullptr;
    TvxImage* ImageIcon = nullptr;
    TvxRectangle* RectangleClient = nullptr;
    TvxLabel* LabelInstruction = nullptr;
    TvxLabel* LabelUserName = nullptr;
    TvxEdit* EditUserName = nullptr;
    TvxLabel* LabelPassword = nullptr;
    TvxEdit* EditPassword = nullptr;
    TvxLayout* LayoutButtons = nullptr;
    TvxCheckBox* CheckBoxVerification = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

  private:
    void BuildControls();
};

// Asks for the proxy's user name and password; true when the user confirmed with OK. With common
// settings the boxes start with the stored credentials ("Remember credentials" ticked when both are
// there), and OK with the box ticked stores them, the password protected. Cancel leaves everything empty
// and the settings untouched.
bool GetUserNamePassword(TComponent* lOwner, TXMLCommonSettings* lSettings, String& lUserName, String& lPassword,
                         bool& lRemember);
