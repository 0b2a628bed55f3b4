// The contact-list program's main window while the user is signed in: the own picture and state, the five
// page buttons with their count badges, the Logout button and the page shown. The logic's main view, dialog
// view and presence view.
#pragma once

#include <array>
#include <memory>

#include "common/vxGetText.h"
#include "contacts/logic/LQ.Logic.Presence.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/logic/LQ.SettingsPages.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "controls/FMX.vxLimitSize.h"
#include "controls/FMX.vxResizeManager.h"
#include "controls/FMX.vxTMSBadge.h"
#include "controls/FMX.vxTrayIcon.h"

class TFormLogin;
class TFormSettings;
class TFrameMyAccount;
class TFormBalloonFrame;
class TFrameContacts;
class TFrameNotification;
class TMainMenu;
class TMenuItem;
class TValue;
class TCircleTransitionEffect;
class THXPipeSession;
class TFrameMessages;
class TFrameMeetNow;
class TFrameChats;
class TSharedBaseContact;

enum TFormVisibleStateType : uint8_t { vsAll, vsNoRibbon, vsInfo, vsMinimum };

class TFormMain : public TForm, public IViewMain, public IViewDialog, public IViewPresence, public IvxGetText {
  public:
    enum TCurrentPageState : uint8_t {
        cpsUnknown,
        cpsContacts,
        cpsMeetNow,
        cpsSchedule,
        cpsChats,
        cpsMessages,
        cpsMeetingMode,
        cpsNotification
    };

    explicit TFormMain(TComponent* AOwner);
    ~TFormMain() override;
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    // Start-up: hands the window to the controller and prepares the sign-in (the program body calls it
    // once the sign-in window exists).
    void Initialize(TFormLogin* lFormLogin, const std::vector<String>& lArguments);

    // ---- IViewMain
    void ShowConnected(bool lConnected) override;
    void ShowReConnecting(bool lReConnecting) override;
    void Disconnect(bool lTellAPS, bool lQuitApp) override;
    void BringToFrontOrHide() override;
    bool IsKeyDown(uint16_t lVirtualKey) override;
    void ExecuteProcessMessages() override;
    void InitializeMeetingInformation() override;
    void ShowMessageDialog(const String& lTitle, const String& lText, const String& lButton) override;
    void Close() override { TForm::Close(); }
    void QuitApplication() override;
    void ShowLoginForm() override;
    void UpdateMessageControls() override;
    void SetContactListDisplayType(bool lIsRegularView) override;

    // ---- IViewDialog
    bool AskConfirmation(const String& lInstruction, const String& lText) override;
    void ShowErrorDialog(const String& lInstruction, const String& lText) override;
    void ShowInformationDialog(const String& lInstruction, const String& lText) override;
    TCloseAnswer AskTwoButtons(const String& lTitle, const String& lText, const String& lFirstButton,
                               const String& lSecondButton, const String& lCheckBox, bool& lChecked) override;
    void CloseAllTaskDlg() override;
    bool AskErrorYesNo(const String& lInstruction, const String& lText) override;

    // ---- IViewPresence (the contacts and messages pages come later: they answer neutrally)
    void BeginEndUpdate(bool) override {}
    void UpdateFooterButtons() override;
    void ShowContactNotificationUI(TStatusData* lData) override;
    void RepaintContactsList() override;
    void SetUIPresenceInfo(const String& lMainCaption, const String& lSelfMessage, const String& lSelfCN) override;
    void UpdateContactControls() override;
    TObject* CreateMessageReceiveDialog(TPopupInfo* lPopup, bool lMinimized) override;
    void ShowMessageNotificationUI(TPopupNotifyData* lData) override;

    void OnChangeLanguage(TObject* Sender) override;

    // ---- the own picture, the Help commands and the texts' fitting (LQ.Form.Main.Self.cpp)
    // Shows the own picture (an empty one: the default picture) as a circle.
    void SetSelfPicture(TStream& lPicture);
    // The circle's centre follows the scene scale.
    void ResetScale();
    // A page button's or Logout's caption that does not fit at size 11 takes size 10.
    void CheckSideMenuTextWidths();
    // The own-account balloon's showing and closing: the picture's area stays lit and selected while it is
    // open, and takes no clicks.
    void OnShowMyAccountBalloon();
    void OnCloseMyAccountBalloon();
    void SetMyAccountBalloonShowState(bool lShown);
    TvxRectangle& GetRectangleSelectedSelfImage() { return *RectangleSelectedSelfImage; }
    void MenuItemAboutClick(TObject* Sender);
    void MenuItemCheckForUpdatesClick(TObject* Sender);
    void MenuItemOnlineManualClick(TObject* Sender);
    void MenuItemTroubleshootingClick(TObject* Sender);
    void MenuItemMyAccountPageClick(TObject* Sender);
    TvxImage& GetImageSelfPicture() { return *ImageSelfPicture; }
    TCircleTransitionEffect& GetSelfPictureEffect() { return *EffectSelfPicture; }
    TvxImage& GetImageSelfState() { return *ImageSelfState; }
    TvxRectangle& GetRectangleBackgroundSelfImage() { return *RectangleBackgroundSelfImage; }
    TvxLimitSize& GetLimitSize() { return *LimitSize; }

    void MakeLQTopMost();
    // Opens the settings dialog on a page, or shows that page of the open dialog; returns when it closes.
    void ShowSettingsDialog(TSettingsTabState lPage);
    // The open settings dialog, or null.
    // The own-account balloon at the own picture; null until first opened.
    TFrameMyAccount* GetFrameMyAccount() const { return FFrameMyAccount; }
    TFormBalloonFrame* GetFormMyAccount() const { return FFormMyAccount; }
    TControl& GetSelfPictureArea() { return *RectangleBackgroundSelfImage; }
    TFormSettings* GetFormSettings() const { return FFormSettings; }
    TMenuItem& GetMenuItemHelp() { return *MenuItemHelp; }
    TMenuItem& GetMenuItemSettingsWin() { return *MenuItemSettingsWin; }
    void MakeLQMinimize();
    void MinimizeToTray();
    // The account's hot key that shows or hides the window, handed to the controller's hot-key timer.
    void ReregisterHotKey();
    void SetSelfState(TPresenceState lStatus);
    void UpdateControls();
    void UpdateControlsForSideMenu();
    // The account's permissions reach the chats and messages pages.
    void UpdateChatControls();
    void UpdateHistoryControls();
    // Signed out: no notification of the last account stays, nor its badge.
    void UpdateNotifications();
    void SetCurrentPageState(TCurrentPageState lPage);
    TCurrentPageState GetCurrentPageState() const { return FCurrentPageState; }
    void SaveFormPosition(bool lSave);
    // The badges' callbacks of the notifications, messages and chats pages.
    void OnUpdateBadgeCount(int32_t lCount);
    void OnUpdateMessageBadgeCount(int32_t lCount);
    void OnUpdateChatBadgeCount(int32_t lCount);

    TvxImageCheckbox& GetPageButton(TCurrentPageState lPage);
    TControl& GetPageFrame(TCurrentPageState lPage);
    TvxTMSBadge& GetBadgeChats() { return *BadgeChats; }
    TvxTMSBadge& GetBadgeMessages() { return *BadgeMessages; }
    TvxTMSBadge& GetBadgeNotification() { return *BadgeNotification; }
    TvxButton& GetButtonLogout() { return *ButtonLogout; }
    TvxLayout& GetLayoutContent() { return *LayoutContent; }
    TvxRectangle& GetRectangleConnectionLost() { return *RectangleConnectionLost; }
    TFormLogin* GetFormLogin() const { return FFormLogin; }
    TOIDs& GetOIDsModel() { return *FOIDs; }
    TvxTrayIcon& GetTrayIcon() { return *FTrayIcon; }
    TFrameMessages& GetFrameMessages() { return *FFrameMessages; }
    TFrameContacts& GetFrameContacts() { return *FFrameContacts; }
    TFrameNotification& GetFrameNotification() { return *FFrameNotification; }
    // The main menu's items by name (null when none).
    TMenuItem* FindMenuItem(const String& lName) const;
    // Applies the menu rules to the main menu.
    void UpdateMenus();
    // The tray icon shows the own state while signed in; its menu's state items are enabled only then.
    void OnChangeTrayIcon();

    // The task dialogs, answered in place of a user while set (tests): the answer and the ticked box.
    std::function<TCloseAnswer(const String& lTitle, bool& lChecked)> FTwoButtonsAnswer;

  private:
    void BuildControls();
    TvxImageCheckbox* MakePageButton(const char16_t* lName, const char16_t* lCaption, const char16_t* lHint,
                                     const char16_t* lIcon);
    void PageButtonChange(TObject* Sender);
    void MenuItemSettingsClick(TObject* Sender);
    void DeferredShowSettings(const TValue& Param);
    void ButtonLogoutClick(TObject* Sender);
    void ShowBadge(TvxTMSBadge& lBadge, int32_t lCount);
    void SelectFirstVisiblePage();
    void SetSelfStateImage(TPresenceState lState);
    void ApplyFormPosition();
    void KeepInWorkArea();
    void SaveStartupTab();
    void HideAllFormsButLogin();
    void BuildSelfImage();
    void RectangleBackgroundSelfImageMouseEnter(TObject* Sender);
    void RectangleBackgroundSelfImageMouseLeave(TObject* Sender);
    void FormPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void DoResize();
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);

    TFormVisibleStateType FFormVisibleState = vsAll;
    uint32_t FFormFullHeight = 0;
    bool FEnableUI = true;
    TCurrentPageState FCurrentPageState = cpsUnknown;
    TFormLogin* FFormLogin = nullptr;
    std::unique_ptr<TOIDs> FOIDs;
    std::unique_ptr<THXPipeSession> FHXPipeSession;
    bool FSwitchingPage = false;
    TvxTrayIcon* FTrayIcon = nullptr;
    TvxIcon FIcon;
    bool FMinimizingToTray = false;
    std::unique_ptr<TvxResizeManager> FResizeManager;
    bool FFirstResizeDone = false;
    bool FFormAccountVisible = false;

    TFormSettings* FFormSettings = nullptr;
    void ImageSelfPictureClick(TObject* Sender);
    TFrameMyAccount* FFrameMyAccount = nullptr;
    TFormBalloonFrame* FFormMyAccount = nullptr;

    TMainMenu* MainMenuLQ = nullptr;
    TMenuItem* MenuItemHelp = nullptr;
    TMenuItem* MenuItemSettingsWin = nullptr;
    TvxPanel* PanelSideMenu = nullptr;
    TLine* LineSideMenu = nullptr;
    TvxLayout* LayoutSelfImage = nullptr;
    TvxRectangle* RectangleBackgroundSelfImage = nullptr;
    TvxRectangle* RectangleSelectedSelfImage = nullptr;
    TvxImage* ImageSelfPicture = nullptr;
    TCircleTransitionEffect* EffectSelfPicture = nullptr;
    TvxImage* ImageSelfState = nullptr;
    TvxLimitSize* LimitSize = nullptr;
    TvxImageCheckbox* CheckBoxContacts = nullptr;
    TvxImageCheckbox* CheckBoxMeetNow = nullptr;
    TvxImageCheckbox* CheckBoxChats = nullptr;
    TvxImageCheckbox* CheckBoxMessages = nullptr;
    TvxImageCheckbox* CheckBoxNotification = nullptr;
    TvxTMSBadge* BadgeChats = nullptr;
    TvxTMSBadge* BadgeMessages = nullptr;
    TvxTMSBadge* BadgeNotification = nullptr;
    TvxButton* ButtonLogout = nullptr;
    TvxLayout* LayoutContent = nullptr;
    TvxRectangle* RectangleConnectionLost = nullptr;
    TvxLabel* LabelConnectionLost = nullptr;
    // The pages' frames: empty containers until their pages are built.
    TvxLayout* FrameContacts = nullptr;
    TvxLayout* FrameMeetNow = nullptr;
    TvxLayout* FrameChats = nullptr;
    TvxLayout* FrameMessages = nullptr;
    TvxLayout* FrameNotification = nullptr;
    TFrameMessages* FFrameMessages = nullptr;
    TFrameContacts* FFrameContacts = nullptr;
    TFrameNotification* FFrameNotification = nullptr;
    // The main menu beyond Help (built in LQ.Form.Main.Menus.cpp).
    void BuildMenus();
    void BuildTrayMenu();
    TMenuItem* FindTrayMenuItem(const String& lName) const;
    // The state items of both menus and the tray's "Setting": enabled while connected, the own state ticked.
    void UpdateStateMenuItems(TPresenceState lState);
    void BuildHelpMenu();
    // "New Message from Template" holds one item per stored template, in the store's order.
    void RebuildTemplateMenu();
    void OnClickNewMessageWithTemplate(TObject* Sender);
    void DeferredShowFormAddContact(const TValue& Param);
    void DeferredOpenManageTemplate(const TValue& Param);
    void MenuItemAddContactsClick(TObject* Sender);
    void DeferredAddContacts(const TValue& Param);
    void DeferredAccountSettings(const TValue& Param);
    void DeferredInviteByContact(const TValue& Param);
    // Hides the separate application menu and shows its commands' places in the other menus.
    void SetupMainMenus();
    // The pages built so far, each in its container.
    TFrameMeetNow* FFrameMeetNowPage = nullptr;
    TFrameChats* FFrameChatsPage = nullptr;

  public:
    TFrameMeetNow& GetFrameMeetNowPage() { return *FFrameMeetNowPage; }
    TFrameChats& GetFrameChatsPage() { return *FFrameChatsPage; }
    // Starts a chat with the chosen contacts and groups (after a confirmation when a group is among them):
    // what the contacts page's "start a chat with the selected contacts" calls.
    void StartChatWithContacts(const std::vector<TSharedBaseContact*>& lContacts, bool lGroupSelected);
};
