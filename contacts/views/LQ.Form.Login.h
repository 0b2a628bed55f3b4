// The sign-in window: the login ID and password, the status to sign in with, the remember and automatic
// choices, the connecting state and the sign-in errors. The application's main form while nobody is signed in.
#pragma once

#include <memory>

#include "common/vxGetText.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/views/LQ.Frame.StatusComboBox.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxLimitSize.h"
#include "controls/FMX.vxResizeManager.h"
#include "controls/FMX.vxTrayIcon.h"

class TBitmapListAnimation;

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

    void OnChangeLanguage(TObject* Sender) override;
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
    TvxButton& GetButtonHelp() { return *ButtonHelp; }
    TPopupMenu& GetPopupMenuHelp() { return *PopupMenuHelp; }
    // The Help menu's items whose commands the main window gives (the rest are the window's own).
    TMenuItem& GetMenuItemAbout() { return *MenuItemAbout; }
    TMenuItem& GetMenuItemCheckForUpdates() { return *MenuItemCheckForUpdates; }
    TMenuItem& GetMenuItemOnlineManual() { return *MenuItemOnlineManual; }
    TMenuItem& GetMenuItemMyAccountPage() { return *MenuItemMyAccountPage; }
    TMenuItem& GetMenuItemTroubleshooting() { return *MenuItemTroubleshooting; }
    TImage& GetImageAnimation() { return *ImageAnimation; }
    // The connecting animation that runs now, or null.
    TBitmapListAnimation* GetRunningAnimation() const;
    TvxLimitSize& GetLimitSize() { return *LimitSize; }
    // Starts or stops the connecting animation (also while the controller reconnects).
    void ShowLoginAnimation(bool lValue);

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
    void SelectStatus(TPresenceState lState, bool lDefault);
    void ButtonHelpMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void FormPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void DoResize();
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
    std::unique_ptr<TvxResizeManager> FResizeManager;
    bool FFirstResizeDone = false;

    TvxLimitSize* LimitSize = nullptr;
    TvxToolBar* ToolBarLogin = nullptr;
    TvxButton* ButtonHelp = nullptr;
    TPopupMenu* PopupMenuHelp = nullptr;
    TMenuItem* MenuItemAbout = nullptr;
    TMenuItem* MenuItemCheckForUpdates = nullptr;
    TMenuItem* MenuItemOnlineManual = nullptr;
    TMenuItem* MenuItemMyAccountPage = nullptr;
    TMenuItem* MenuItemSettings = nullptr;
    TMenuItem* MenuItemTroubleshooting = nullptr;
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
    TvxImage* ImageAnimation = nullptr;
    // The strip for scale 2 and the one for every other scale.
    TBitmapListAnimation* BitmapListAnimationScale2 = nullptr;
    TBitmapListAnimation* BitmapListAnimation = nullptr;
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
