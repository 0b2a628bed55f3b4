// The sign-in window: the login ID and password, the status to sign in with, the remember and automatic
// choices, the connecting state and the sign-in errors. The application's main form while nobody is signed in.
#pragma once

#include "common/vxGetText.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/views/LQ.Frame.StatusComboBox.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTrayIcon.h"

class TFormLogin : public TForm, public IViewLogin, public IvxGetText {
  public:
    explicit TFormLogin(TComponent* AOwner);
    ~TFormLogin() override;
    TFormLogin(const TFormLogin&) = delete;
    TFormLogin& operator=(const TFormLogin&) = delete;

    // ---- IViewLogin
    bool GetShowConnecting() override;
    void SetShowConnecting(bool v) override;
    void ShowError(const String& lCaption, bool lHTMLError) override;
    void HideError() override;
    TPresenceState GetLoginStatus() override;
    void SaveLogonInfo(bool lAllowAdd) override;
    void UpdateControls() override;
    TWindowState GetLoginWindowState() const { return GetWindowState(); }

    void OnChangeLanguage(TObject* Sender) override {}
    // Free instead of hide when closed (set by the main window when the program ends).
    void SetFreeOnClose(bool v) { FFreeOnClose = v; }
    bool GetIlleagalCharactorError() const { return FIlleagalCharactorError; }

    TvxComboEdit& GetComboEditLoginID() { return *ComboEditLoginID; }
    TvxButton& GetButtonDeleteLoginID() { return *ButtonDeleteLoginID; }
    TvxEdit& GetEditPassword() { return *EditPassword; }
    TvxComboBox& GetComboBoxStatus() { return *ComboBoxStatus; }
    TFrameStatusComboBox& GetFrameStatusComboBox() { return *FrameStatusComboBox; }
    TvxCheckBox& GetCheckBoxRememberPassword() { return *CheckBoxRememberPassword; }
    TvxCheckBox& GetCheckBoxAutoLogin() { return *CheckBoxAutoLogin; }
    TvxButton& GetButtonLogin() { return *ButtonLogin; }
    TvxButton& GetButtonCancel() { return *ButtonCancel; }
    TvxButton& GetButtonConnectionSettings() { return *ButtonConnectionSettings; }
    TvxLabel& GetLabelError() { return *LabelError; }
    TvxLayout& GetLayoutError() { return *LayoutError; }
    TvxLabel& GetLabelConnecting() { return *LabelConnecting; }
    TvxLabel& GetLabelForgotPassword() { return *LabelForgotPassword; }
    TvxTrayIcon& GetTrayIcon() { return *FTrayIcon; }

    // The delete button's question, answered in place of a user while set (tests); true removes.
    std::function<bool()> FConfirmRemove;
    // The connection settings dialog, answered in place of a user while set (tests).
    std::function<TModalResult(TForm&)> FConnectionSettingsAnswer;

    // The handlers, as the controls call them.
    void ComboEditLoginIDChangeTracking(TObject* Sender);
    void ComboEditLoginIDChange(TObject* Sender);
    void ComboEditLoginIDPopup(TObject* Sender);
    void EditPasswordChangeTracking(TObject* Sender);
    void EditPasswordKeyUp(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void CheckBoxRememberPasswordChange(TObject* Sender);
    void ButtonLoginClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);
    void ButtonDeleteLoginIDClick(TObject* Sender);
    void ButtonConnectionSettingsClick(TObject* Sender);
    void LabelForgotPasswordClick(TObject* Sender);

  protected:
    void Resize() override;

  private:
    void BuildControls();
    void SetLoginIDsFromAccountData();
    void UpdateButtonDeleteLoginIDEnabled();
    void ShowLoginAnimation(bool lValue);
    void SelectStatus(TPresenceState lState, bool lDefault);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void TrayIconClick(TObject* Sender);
    void MenuItemSettingClick(TObject* Sender);
    void MenuItemLogoutAndExitClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);

    bool FFreeOnClose = false;
    bool FIlleagalCharactorError = false;
    bool FInLoginIDChange = false;
    TvxTrayIcon* FTrayIcon = nullptr;
    TvxIcon FIcon;

    TvxLayout* LayoutInput = nullptr;
    TvxImage* ImageProductIcon = nullptr;
    TvxLabel* LabelLoginID = nullptr;
    TvxLayout* LayoutLoginID = nullptr;
    TvxComboEdit* ComboEditLoginID = nullptr;
    TvxButton* ButtonDeleteLoginID = nullptr;
    TvxLabel* LabelPassword = nullptr;
    TvxEdit* EditPassword = nullptr;
    TvxLabel* LabelForgotPassword = nullptr;
    TvxLabel* LabelStatus = nullptr;
    TFrameStatusComboBox* FrameStatusComboBox = nullptr;
    TvxComboBox* ComboBoxStatus = nullptr;
    TvxCheckBox* CheckBoxRememberPassword = nullptr;
    TvxCheckBox* CheckBoxAutoLogin = nullptr;
    TvxLayout* LayoutLogin = nullptr;
    TvxButton* ButtonLogin = nullptr;
    TvxLayout* LayoutAnimationLogin = nullptr;
    TvxLabel* LabelConnecting = nullptr;
    TvxButton* ButtonCancel = nullptr;
    TvxLayout* LayoutError = nullptr;
    TvxRectangle* RectangleError = nullptr;
    TvxLabel* LabelError = nullptr;
    TvxLayout* LayoutFooter = nullptr;
    TvxButton* ButtonConnectionSettings = nullptr;
};

// The tray picture of a state (csDefault: signed out).
TBitmap LQTrayPicture(TPresenceState lState);
// Whether every character of a password is one the sign-in takes (codes below 127).
bool IsValidPasswordText(const String& lText);
// A login ID without the characters above code 128.
String FilterLoginIDText(const String& lText);
