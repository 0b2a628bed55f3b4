// TFormMain: the conference client's one main window. A passive view: the application controller drives it
// through the view interfaces it hands over once at start-up, and its handlers call the logic directly.
// The window's sections live in their own files: construction, closing and destruction here and in
// HX.Form.Main.cpp, the control tree in HX.Form.Main.Layout.cpp, the meeting states, the menus and control
// state, and the notices each in HX.Form.Main.<Section>.cpp, the members of later features in
// HX.Form.Main.Views.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Conference.h"
#include "client/logic/HX.View.Connections.h"
#include "client/logic/HX.View.DisplayMessage.h"
#include "client/logic/HX.View.Join.h"
#include "client/logic/HX.View.Layout.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.MediaShare.h"
#include "client/logic/HX.View.Printer.h"
#include "client/logic/HX.View.Share.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/logic/Shared.View.DisplayMessage.h"
#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayout.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxTMSBadge.h"
#include "controls/FMX.vxTabControlSlider.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Memo.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/rtl/Values.h"

class TDataModuleConference;
class TFrameAttendees;
class TFrameChats;
class TFrameFiles;
class TFrameVideo;
class TFramePopupMyVideo;
class TFramePopupMyMic;
class TFramePopupMyQVPC;
class TFramePopupMySpeaker;
class TFramePopupAllDevice;
class TFramePopupLayout;
class TFramePopupShare;
class TFramePopupMake;
class TFramePopupRaiseHand;
class TFrameMeetingInformationHX;
class TFrameInviteKindSelectionHX;
class TFrameRoomSystemExplanation;
class TFrameSecureInformation;
class TFrameSystemRating;
class TvxLEDBar;
class TNotificationMessage;
class TvxHtmlViewer;
class TViewsFactory;
class TContactEnumerator;
class TTobrelContactEnumerator;
class TvxResizeManager;
class TvxClosableTabItem;
class TvxLimitSize;
class TFormBalloonFrame;
class TFramePopupNewChat;

// The panel the side menu shows.
enum TSideMenuType : uint8_t { smtUnknown = 0, smtAttendee = 1, smtChat = 2, smtFile = 3 };

class TFormMain : public TForm,
                  public IViewPrinter,
                  public IvxGetText,
                  public IViewMediaShares,
                  public IViewConnections,
                  public IViewLayout,
                  public IViewShares,
                  public IViewHXDisplayMessage,
                  public IViewDisplayMessage,
                  public IViewConference,
                  public IViewDialog,
                  public IViewJoin,
                  public IViewMain {
  public:
    explicit TFormMain(TComponent* AOwner);
    ~TFormMain() override;
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    // ---- IViewPrinter
    void PrintBitmap(const String& lTitle, TvxBitmap* lBitmap) override;
    // ---- IvxGetText
    void OnChangeLanguage(TObject* Sender) override;
    // ---- IViewMediaShares
    void CreateMediaShareView(TvxConference* lConference, TMediaShare* lShare, IViewMediaShare*& lView) override;
    // ---- IViewConnections
    void UpdatePing(int32_t lRating) override;
    void ShowConnectionRating() override;
    // ---- IViewLayout
    void GetLayoutData(TLayoutData& lData) override;
    void SetLayoutData(const TLayoutData& lData) override;
    void SetRibbonExpanded(bool lExpanded) override;
    bool IsLayoutAvailable() override;
    void OpenSideMenu(bool lAnimate, float lWidth) override;
    void CloseSideMenu(bool lAnimate) override;
    void FloatVideos(const TRect& lBounds) override;
    bool IsVideoAreaFloating() override;
    void DockVideos() override;
    bool GetFloatingVideosBounds(TRect& lBounds, int32_t& lMonitor) override;
    void GetVideoAreaScreenBounds(TRect& lBounds) override;
    void FloatChats(const TRect& lBounds) override;
    bool IsChatFloating() override;
    void DockChats() override;
    bool GetFloatingChatsBounds(TRect& lBounds, int32_t& lMonitor) override;
    void GetChatScreenBounds(TRect& lBounds) override;
    void GetDocksiteSize(TSize& lSize) override;
    void GetShareAreaSize(TSize& lSize) override;
    void GetVideoAreaSize(TSize& lSize) override;
    float GetSideMenuWidth() override;
    TScreenLayout GetCurrentLayout() override;
    void SetFollowMyLayoutChecked(bool lChecked) override;
    bool IsFollowMyLayoutChecked() override;
    void SetMainVideoUser(const String& lUserDN) override;
    void SetVideoPIPSize(int32_t lSize) override;
    int32_t GetVideoPIPSize() override;
    bool IsFullScreenBarVisible() override;
    void SetFullScreen(bool lOn) override;
    void ChangedSideMenuActiveType() override;
    bool IsLayoutLocked() override;
    void ExtraLayoutHook() override;
    void GetClassicMinSize(TSize& lSize) override;
    void GetVideoSplitterClientMinSize(TSize& lSize) override;
    void GetVideoSplitterMinSize(TSize& lSize) override;
    bool IsFloatingAreaMinimized(int32_t lArea) override;
    void SetMainFormBounds(const TRect& lBounds) override;
    void GetMainFormBounds(TRect& lBounds, int32_t& lMonitor) override;
    // ---- IViewShares
    void CreateShareView(TvxConference* lConference, TShare* lShare, IViewShare*& lView) override;
    void ActivateWelcomePage() override;
    // ---- IViewHXDisplayMessage
    void AskAllowRemoteControl(const String& lUserDN, const String& lUserName) override;
    void AskAllowRequestedControl(const String& lUserDN, const String& lUserName, const String& lShareDN,
                                  const String& lShareName) override;
    // ---- IViewDisplayMessage
    void DisplayMessage(const TBytes& lData) override;
    // ---- IViewConference
    void UpdateConferenceAddress(const String& lConferenceDN) override;
    void ConferenceOpening() override;
    void ConferenceHasOpened() override;
    void ConferenceHasConnected() override;
    void ConferenceHasDisconnected() override;
    void ConferenceSettingsChanged() override;
    void ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) override;
    void UpdateLockControls(bool lLocked) override;
    // ---- IViewDialog
    int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                           const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons, int32_t lPosition,
                           TObject* lOwner, int32_t lReserved) override;
    int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                           const std::vector<String>& lCustomButtons, const String& lExtraText,
                           TvxTaskButtons lCommonButtons, int32_t lPosition, TObject* lOwner,
                           int32_t lReserved) override;
    int32_t TaskMessageDlgWithVerification(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                           const String& lVerificationText, bool& lChecked,
                                           const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons,
                                           int32_t lPosition, int32_t lReserved) override;
    void CloseAllTaskDlg() override;
    // ---- IViewJoin
    bool ShowJoinDialog(String& lConferenceID, String& lPassword) override;
    // ---- IViewMain
    void CloseMainForm(bool lForce) override;
    // The user chose to leave in a window of the meeting's own (the waiting room, the screen-name prompt): a
    // participant is not asked again.
    void CloseMainFormAsAnswered();
    bool IsClosing() override;
    void UpdateCaption(const String& lText) override;
    void UpdateControls() override;
    void Reset() override;
    void VoIPAudioLockup() override;
    HWND GetWindowHandle() override;
    bool ShowTermsOfService() override;
    void ProcessMessages() override;
    void PrivilegesChanged(const String& lUserDN, TPrivileges lPrivileges, const String& lTitle, const String& lMessage,
                           int32_t lDisplayTimeMs) override;
    void UserLevelChanged(const String& lUserDN, TUserLevel lLevel, const String& lTitle,
                          const String& lMessage) override;
    void UpdateAttendeeNumber() override;
    void ActivateMainForm() override;
    void CloseMainMenu() override;
    void UpdateAudioEnabled(bool lEnabled) override;
    void HideAudioControls() override;
    void Reserved16() override;
    void Reserved17() override;
    void UpdateAudioControlMenu(TAudioType lAudioType, bool lSelfControl, TUserLevel lOwnLevel) override;
    void UpdateSpeakerMuteState(bool lMuted) override;
    void UpdateAudioVideoControls() override;
    void ReloadAudioSettings(const String& lUserDN) override;
    void UpdateIntegratedAudio() override;
    void UpdateAudioSourceControls() override;
    void UpdateVideoQuality(TUserLevel lOwnLevel, TVideoQuality lQuality) override;
    void UpdateVideoResolutionControls(TUserLevel lOwnLevel, int32_t lMaxWidth, int32_t lMaxHeight,
                                       int32_t lDefaultMaxWidth, int32_t lDefaultMaxHeight) override;
    void HideVideoControls() override;
    void UpdateVideoControlMenu(TVideoType lVideoType, bool lSelfControl, TUserLevel lOwnLevel) override;
    void ReloadVideoSettings(const String& lUserDN) override;
    void UpdateFrameRateMenu(int32_t lFrames, bool lIsHost) override;
    void ShowChat(bool lActivate) override;
    void HideChat() override;
    void ShowAttendees() override;
    void HideAttendees() override;
    double ShowMediaProfiling(TConferenceMediaSharePresenter* lShare) override;
    bool GetUserNamePassword(String& lUser, String& lPassword, bool& lSave) override;
    void UpdateDefaultRoleMenu(TUserLevel lRole) override;
    void StopRecordingCloud() override;
    void ShowRecordingByOthers(const String& lUserDN) override;
    void HideRecordingByOthers() override;
    void SetRecordingCloudState(TRecordingState lState, int32_t lSeconds) override;
    void NotifyLocalRecordingError() override;
    void NotifyLocalRecordingWarning() override;
    void PhoneBridgeConnection(bool lConnected) override;
    void AskScreenName(const String& lDefaultName) override;
    bool ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage, bool& lDoNotShowAgain) override;
    bool SelectMonitor(const TBytes& lMonitors, int32_t& lMonitor) override;
    bool SelectMonitors(const TBytes& lMonitors, std::vector<int32_t>& lChosen) override;
    bool ShowShareLiveOptions(TXMLHXSettings& lSettings) override;
    void ApplyHotKeys(TXMLHXSettings& lSettings) override;
    void HotKeyPressed(bool lApply) override;
    bool IsKeyDown(int32_t lVirtualKey) override;
    void SetContactsMenuVisible(bool lVisible) override;
    void ShowGuidance(bool lAutomatically) override;
    void CloseGuidance() override;

    // ---- the panels and pop-up frames (owned by the window)
    TFrameAttendees* GetFrameAttendees() const { return FFrameAttendees; }
    TFrameChats* GetFrameChats() const { return FFrameChats; }
    TFrameFiles* GetFrameFiles() const { return FFrameFiles; }
    TFrameVideo* GetFrameVideo() const { return FFrameVideo; }
    TNotificationMessage* GetNotificationMessage() const { return FNotificationMessage; }
    TNotificationMessage* GetErrorMessage() const { return FErrorMessage; }
    bool GetFirstResizeDone() const { return FFirstResizeDone; }
    TSideMenuType GetSideMenuActiveType() const { return FSideMenuActiveType; }
    // The new-chat pop-up of the tool bar's Chat button while it is open (null otherwise).
    TFramePopupNewChat* GetFrameNewChat() const;

    // ---- the controls of the window, built in code (HX.Form.Main.Layout.cpp); owned by the window
    TMainMenu* MainMenu = nullptr;
    TvxMenuItem* MenuItemQuorvane = nullptr;
    TvxMenuItem* MenuItemAboutQuorvaneMac = nullptr;
    TvxMenuItem* MenuItemSettingsMac = nullptr;
    TvxMenuItem* MenuItemQuit = nullptr;
    TvxMenuItem* MenuItemMeeting = nullptr;
    TvxMenuItem* MenuItemMode = nullptr;
    TvxMenuItem* MenuItemDefaultRole = nullptr;
    TvxMenuItem* MenuItemDefaultRoleHost = nullptr;
    TvxMenuItem* MenuItemDefaultRolePresenter = nullptr;
    TvxMenuItem* MenuItemDefaultRoleParticipant = nullptr;
    TvxMenuItem* MenuItemMeetingSeparator1 = nullptr;
    TvxMenuItem* MenuItemInvite = nullptr;
    TvxMenuItem* MenuItemEmail = nullptr;
    TvxMenuItem* MenuItemQuorvaneMail = nullptr;
    TvxMenuItem* MenuItemCopyLink = nullptr;
    TvxMenuItem* MenuItemContacts = nullptr;
    TvxMenuItem* MenuItemCall = nullptr;
    TvxMenuItem* MenuItemRoomSystem = nullptr;
    TvxMenuItem* MenuItemMeetingSeparator2 = nullptr;
    TvxMenuItem* MenuItemMake = nullptr;
    TvxMenuItem* MenuItemMakeHost = nullptr;
    TvxMenuItem* MenuItemMakePresenter = nullptr;
    TvxMenuItem* MenuItemMakeParticipant = nullptr;
    TvxMenuItem* MenuItemTakeHost = nullptr;
    TvxMenuItem* MenuItemMeetingSeparator3 = nullptr;
    TvxMenuItem* MenuItemRecord = nullptr;
    TvxMenuItem* MenuItemMeetingSeparator4 = nullptr;
    TvxMenuItem* MenuItemUnlock = nullptr;
    TvxMenuItem* MenuItemLock = nullptr;
    TvxMenuItem* MenuItemMeetingInformation = nullptr;
    TvxMenuItem* MenuItemMeetingSeparator5 = nullptr;
    TvxMenuItem* MenuItemLeave = nullptr;
    TvxMenuItem* MenuItemMeetingSeparator6 = nullptr;
    TvxMenuItem* MenuItemEndMeeting = nullptr;
    TvxMenuItem* MenuItemLayout = nullptr;
    TvxMenuItem* MenuItemFollowMyLayout = nullptr;
    TvxMenuItem* MenuItemApplyMyLayout = nullptr;
    TvxMenuItem* MenuItemDockAll = nullptr;
    TvxMenuItem* MenuItemFloatAll = nullptr;
    TvxMenuItem* MenuItemFullScreen = nullptr;
    TvxMenuItem* MenuItemShare = nullptr;
    TvxMenuItem* MenuItemShareVertical = nullptr;
    TvxMenuItem* MenuItemShareDesignApp = nullptr;
    TvxMenuItem* MenuItemDesktop = nullptr;
    TvxMenuItem* MenuItemApplication = nullptr;
    TvxMenuItem* MenuItemRegion = nullptr;
    TvxMenuItem* MenuItemWebBrowser = nullptr;
    TvxMenuItem* MenuItemOpenFilesList = nullptr;
    TvxMenuItem* MenuItemOpenFilesListCloud = nullptr;
    TvxMenuItem* MenuItemWhiteBoard = nullptr;
    TvxMenuItem* MenuItemShareCustomApp = nullptr;
    TvxMenuItem* MenuItemNewChat = nullptr;
    TvxMenuItem* MenuItemNewChatAllUsers = nullptr;
    TvxMenuItem* MenuItemNewChatSpecificUsers = nullptr;
    TvxMenuItem* MenuItemFilesHandouts = nullptr;
    TvxMenuItem* MenuItemFilesHandoutsLocal = nullptr;
    TvxMenuItem* MenuItemFilesHandoutsCloud = nullptr;
    TvxMenuItem* MenuItemVideo = nullptr;
    TvxMenuItem* MenuItemVideoPlay = nullptr;
    TvxMenuItem* MenuItemVideoPause = nullptr;
    TvxMenuItem* MenuItemVideoStop = nullptr;
    TvxMenuItem* MenuItemVideoSeparator1 = nullptr;
    TvxMenuItem* MenuItemVideoControl = nullptr;
    TvxMenuItem* MenuItemVideoPlayAll = nullptr;
    TvxMenuItem* MenuItemVideoPauseAll = nullptr;
    TvxMenuItem* MenuItemVideoStopAll = nullptr;
    TvxMenuItem* MenuItemMaxVideoFrameRate = nullptr;
    TvxMenuItem* MenuItemVideoSeparator2 = nullptr;
    TvxMenuItem* MenuItemVideoDeviceSettings = nullptr;
    TvxMenuItem* MenuItemAudio = nullptr;
    TvxMenuItem* MenuItemAudioMicMute = nullptr;
    TvxMenuItem* MenuItemAudioMicUnmute = nullptr;
    TvxMenuItem* MenuItemAudioSeparator1 = nullptr;
    TvxMenuItem* MenuItemAudioSpeakerMute = nullptr;
    TvxMenuItem* MenuItemAudioSpeakerUnmute = nullptr;
    TvxMenuItem* MenuItemAudioSeparator2 = nullptr;
    TvxMenuItem* MenuItemAudioControl = nullptr;
    TvxMenuItem* MenuItemAudioMicAllMute = nullptr;
    TvxMenuItem* MenuItemAudioMicAllUnmute = nullptr;
    TvxMenuItem* MenuItemAudioSeparator3 = nullptr;
    TvxMenuItem* MenuItemAudioHangup = nullptr;
    TvxMenuItem* MenuItemAudioSeparator4 = nullptr;
    TvxMenuItem* MenuItemAudioDeviceSetting = nullptr;
    TvxMenuItem* MenuItemHelp = nullptr;
    TvxMenuItem* MenuItemConfigurator = nullptr;
    TvxMenuItem* MenuItemSettingsWin = nullptr;
    TvxMenuItem* MenuItemHelpTips = nullptr;
    TvxMenuItem* MenuItemOnlineManual = nullptr;
    TvxMenuItem* MenuItemTroubleshooting = nullptr;
    TvxMenuItem* MenuItemRaiseHands = nullptr;
    TvxMenuItem* MenuItemAboutQuorvaneWin = nullptr;
    TvxMenuItem* MenuItemCheckForUpdates = nullptr;
    TvxMenuItem* MenuItemBandwidthMonitor = nullptr;
    TvxMenuItem* MenuItemNetworkDiagnostics = nullptr;

    // The header.
    TvxPanel* PanelHeader = nullptr;
    TvxButton* ButtonLeaveMeetingRed = nullptr;
    TvxLayout* LayoutButtonSideMenu = nullptr;
    TvxImageCheckbox* ButtonSideMenu = nullptr;
    TvxTMSBadge* BadgeSideMenu = nullptr;
    TvxLayout* LayoutHostControllerContainer = nullptr;
    TvxLayout* LayoutHostController = nullptr;
    TvxLabel* LabelHostController = nullptr;
    TvxFlowLayout* FlowLayoutHostController = nullptr;
    TvxButton* ButtonMode = nullptr;
    TvxButton* ButtonInvite = nullptr;
    TvxButton* ButtonMake = nullptr;
    TvxButton* ButtonAllDevices = nullptr;
    TvxLayout* LayoutMyDevice = nullptr;
    TvxFlowLayout* FlowLayoutAction = nullptr;
    TvxButton* ButtonLayout = nullptr;
    TvxButton* ButtonShare = nullptr;
    TvxButton* ButtonNewChat = nullptr;
    TvxButton* ButtonTakeHost = nullptr;
    TvxButton* ButtonRaiseHand = nullptr;
    TvxButton* ButtonSupport = nullptr;

    // The content: the side menu with its view buttons and panel area, and the share tab slider.
    TvxLayout* LayoutMainContent = nullptr;
    TvxLayout* LayoutDockSite = nullptr;
    TvxLayout* LayoutSideMenu = nullptr;
    TvxLayout* LayoutSideMenuButtons = nullptr;
    // The buttons scroll in their column when the window is too low for all of them.
    TVertScrollBox* ScrollBoxSideMenuButtons = nullptr;
    TvxImageCheckbox* ButtonViewAttendees = nullptr;
    TvxImage* ImageRaiseHandBadge = nullptr;
    TvxImage* ImageWaitingRoomBadge = nullptr;
    TvxImageCheckbox* ButtonViewChat = nullptr;
    TvxTMSBadge* BadgeChat = nullptr;
    TvxImageCheckbox* ButtonViewFiles = nullptr;
    TvxTMSBadge* BadgeFiles = nullptr;
    TvxLayout* LayoutSideMenuPanels = nullptr;
    TvxRectangle* RectangleChatFloating = nullptr;
    TvxSplitter* SplitterSideMenu = nullptr;
    TvxLayout* LayoutShareAndVideo = nullptr;
    TvxLayout* LayoutVideoContainer = nullptr;
    TvxSplitter* SplitterVideo = nullptr;
    TvxLayout* LayoutClassicVideoContainer = nullptr;
    TvxSplitter* SplitterClassicVideo = nullptr;
    TvxTabControlSlider* TabControlSliderShare = nullptr;
    TvxClosableTabItem* TabItemWelcome = nullptr;
    TvxCheckBox* CheckboxSyncView = nullptr;
    TvxPanel* PanelWelcome = nullptr;
    TvxLayout* LayoutWelcomLogo = nullptr;
    TvxImage* ImageLogo = nullptr;
    TvxRectangle* RectangleWelcomeMessage = nullptr;
    // The join message as HTML; the plain-text memo stands beside it.
    TvxHtmlViewer* HtmlViewerJoinMessage = nullptr;
    TvxMemo* MemoJoinMessage = nullptr;

    // The footer and the status bar.
    TvxPanel* PanelFooter = nullptr;
    TvxButton* ButtonLock = nullptr;
    TvxLayout* LayoutMeetingInformations = nullptr;
    TvxButton* ButtonMeetingInfo = nullptr;
    TvxLayout* LayoutStatusBar = nullptr;
    TvxLayout* LayoutConnected = nullptr;
    TvxRectangle* RectangleConnected = nullptr;
    TvxLabel* LabelStatus = nullptr;
    TvxFlowLayout* FlowLayoutExpandableStatus = nullptr;
    TvxLayout* LayoutConnectionInfo = nullptr;
    TvxLabel* LabelConnectionBars = nullptr;
    TvxImage* ImageConnectionRating = nullptr;
    TvxLayout* LayoutRemotePort = nullptr;
    TvxLabel* LabelConnection = nullptr;
    TvxLayout* LayoutSecure = nullptr;
    TvxImage* ImageSecure = nullptr;
    TvxLabel* LabelSecure = nullptr;
    TvxLayout* LayoutSystem = nullptr;
    TvxLabel* LabelSystemBars = nullptr;
    TvxImage* ImageSystemRating = nullptr;
    TvxButton* ButtonExpanderStatusBar = nullptr;
    TvxFlowLayout* FlowLayoutRecord = nullptr;
    TvxLayout* LayoutRecordOthers = nullptr;
    TvxImage* ImageRecordOthers = nullptr;
    TvxButton* ButtonRecord = nullptr;
    TvxButton* ButtonRecording = nullptr;

    // The full-screen strip.
    TvxLayout* LayoutFullScreen = nullptr;
    TvxRectangle* RectangleFullScreen = nullptr;
    TvxButton* ButtonExitFullScreen = nullptr;
    TvxButton* ButtonMinimize = nullptr;

    // Keeps the window from being made smaller than its tool bar needs (owned by the window).
    TvxLimitSize* LimitSize = nullptr;

    // Timers (owned by the window).
    std::unique_ptr<TTimer> TimerUpdate;
    std::unique_ptr<TTimer> TimerHotKey;
    std::unique_ptr<TTimer> TimerFullScreenButton;

  protected:
    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void InitializeFields();
    void InitializeForm();
    void InitializeDragAndDrop();
    void SetupMainMenus();
    void InitConference();
    // Grows the text controls to their translated texts, after the first resize and a language change.
    void ApplyResizeManager();
    void FitSideMenuButtons();
    // The buttons' column: their fitted width, and room for the scroll bar while they are taller than it.
    void FitSideMenuColumn();
    float FSideMenuButtonsWidth = 88;

  private:
    void BuildLayout();
    // The parts of the window, each one area, built in this order.
    void BuildMainMenu();
    void BuildMeetingMenu();
    void BuildLayoutMenu();
    void BuildShareMenu();
    void BuildVideoMenu();
    void BuildAudioMenu();
    void BuildHelpMenu();
    void BuildHeader();
    void BuildFooter();
    void BuildFullScreenStrip();
    void BuildSideMenu();
    void BuildShareAndVideo();
    void BuildWelcomeTab();
    void FormResize(TObject* Sender);
    void DeferredForceClose(const TValue& lParam);
    void DesktopCompositionChanged(uint32_t lEventID, const std::vector<TValue>& lValues);
    void OnFullScreenOn(TObject* Sender, const String& lNotifyDN);
    void OnFullScreenOff(TObject* Sender, const String& lNotifyDN);
    // The handlers of later features registered with the event dispatcher (HX.Form.Main.Views.cpp).
    void OnNotifyChatsAdd(TObject* Sender, const String& lNotifyDN);
    void OnVideoStyleMenusChange(TObject* Sender, const String& lNotifyDN);
    void OnVideoStyleChange(TObject* Sender, const String& lNotifyDN);
    void OnVideoSubMenusChange(TObject* Sender, const String& lNotifyDN);
    void RegisterDispatcherEvents(bool lRegister);
    // The side menu and the chat entry points (HX.Form.Main.Views.cpp).
    void ConnectSideMenuHandlers();
    void ButtonSideMenuChange(TObject* Sender);
    void ButtonViewPanelChange(TObject* Sender);
    void SetSideMenuActiveType(TSideMenuType lType);
    void ButtonNewChatClick(TObject* Sender);
    void MenuItemNewChatAllUsersClick(TObject* Sender);
    void MenuItemNewChatSpecificUsersClick(TObject* Sender);
    TFramePopupNewChat& NewChatFrame();

    // Process-wide state of the window (main thread only).
    bool FClosing = false;
    bool FForceClose = false;
    bool FLeaveAnswered = false;
    bool FAllowSyncChange = false;
    bool FFirstResizeDone = false;
    TScreenLayout FCurrentLayout = loShare;
    TvxResizeManager* FResizeManager = nullptr; // owned by the window
    std::unique_ptr<TvxTimer> FReconnectTimer;
    std::unique_ptr<TvxTimer> FPrivilegesChangedBalloonTimer;
    bool FIsOpenedUserLevelChangedBalloon = false;
    String FPrivilegesChangedBalloonCaption;
    String FPrivilegesChangedBalloonText;
    uint32_t FPrivilegesChangedBalloonDuration = 0;
    TNotificationMessage* FNotificationMessage = nullptr; // owned by the window
    TNotificationMessage* FErrorMessage = nullptr;        // owned by the window
    TDataModuleConference* FDataModule = nullptr;         // owned by the window
    TFrameAttendees* FFrameAttendees = nullptr;
    TFrameChats* FFrameChats = nullptr;
    TFrameFiles* FFrameFiles = nullptr;
    TFrameVideo* FFrameVideo = nullptr;
    TFramePopupMyVideo* FFrameMyVideo = nullptr;
    TFramePopupMyMic* FFrameMyMic = nullptr;
    TFramePopupMyQVPC* FFrameMyQVPC = nullptr;
    TFramePopupMySpeaker* FFrameMySpeaker = nullptr;
    TFramePopupAllDevice* FFrameAllDevices = nullptr;
    TFramePopupLayout* FFrameLayout = nullptr;
    std::unique_ptr<TViewsFactory> FViewsFactory;
    // The contact-list program's contacts for invitations by contact; made on first use.
    std::unique_ptr<TTobrelContactEnumerator> FEnumerator;
    TSideMenuType FSideMenuActiveType = smtAttendee;
    // The width the side menu opens to again after it was closed.
    float FSideMenuOpenWidth = 300;
    // Set while the side menu's open or close animation runs (HX.Form.Main.Views.cpp).
    bool FSideMenuAnimating = false;
    void AnimateSideMenu(float lWidth, float lSplitterWidth);
    void StopSideMenuAnimations();
    void ClearActiveChatUnread();
    // Set while the window itself checks the side-menu buttons: their change handlers then do nothing.
    bool FSideMenuUpdating = false;
    TFormBalloonFrame* FFormNewChat = nullptr;                 // owned by the window; released when replaced
    TFramePopupNewChat* FFrameNewChat = nullptr;               // owned by FFormNewChat
    std::unique_ptr<TFramePopupNewChat> FFrameNewChatSpecific; // the menu's picker, made on first use
    bool FCompositionListening = false;
    bool FLanguageRegistered = false;
    // The hot keys are read from the key states while a meeting is open and at least one hot key is loaded.
    // Where the platform reports key changes, each change runs the hot-key handler (FKeyWatch) and nothing
    // polls; elsewhere TimerHotKey polls every 50 ms.
    bool FHotKeysPolled = false;
    size_t FHotKeyCount = 0;
    int FKeyWatch = 0;
    std::shared_ptr<int> FKeyWatchAlive = std::make_shared<int>(0); // a queued change finds the window gone
    void UpdateHotKeyTimer();

  public:
    // Whether key changes reach the hot-key handler as events (true) or TimerHotKey polls for them.
    bool HotKeysWatched() const { return FKeyWatch != 0; }

  private:
    // Meeting states
    void ReconnectTimerExpired(TObject* Sender);
    // 0 connected, 1 disconnected; any other value only refreshes the bar.
    void SetStatusBarStateConnected(int32_t lState);
    void UpdateStatusBar();
    void ShowJoinMessage();
    void ShowConnectionRatingOnClose();
    // The connection-quality callout and its frame, made on first use; owned by the window.
    class TFormBalloonFrame* FFormStatusBarInfoConnection = nullptr;
    class TFrameConnectionRating* FFrameConnectionRating = nullptr;

    // (end of the meeting states block)

    // Menus, tool bar and control state
    void HideMenusUntilPreparionComplete(bool lShow);
    void UpdateMainMenuMessages();
    void UpdateMakeMenus();
    void ConnectMenuHandlers();
    // Applies the rules' changes in their order, each to the named control and the twin in its tag.
    void ApplyControlStates(const class TControlStates& lStates);
    TControl* FindNamedControl(const String& lName);
    void ShowLockNotice(const struct TLockNotice& lNotice);
    void CloseOpenPopups();
    void LeaveMeetingClick(TObject* Sender);
    void MenuItemEndMeetingClick(TObject* Sender);
    void MenuItemLockClick(TObject* Sender);
    void MenuItemUnlockClick(TObject* Sender);
    void ButtonLockClick(TObject* Sender);
    void MenuItemDefaultRoleClick(TObject* Sender);
    void MenuItemRaiseHandsClick(TObject* Sender);
    void MenuItemFilesHandoutsLocalClick(TObject* Sender);
    void MenuItemFilesHandoutsCloudClick(TObject* Sender);
    void TakeHostClick(TObject* Sender);
    void MenuItemMakeClick(TObject* Sender);
    void MenuItemConfiguratorClick(TObject* Sender);
    void MenuItemOnlineManualClick(TObject* Sender);
    void MenuItemTroubleshootingClick(TObject* Sender);
    void MenuItemCheckForUpdatesClick(TObject* Sender);
    // The diagnostics windows of the Help menu.
    void MenuItemNetworkDiagnosticsClick(TObject* Sender);
    void MenuItemSettingsClick(TObject* Sender);
    void DeferredShowSettings(const TValue& lParam);
    void MenuItemBandwidthMonitorClick(TObject* Sender);
    class TFormBandwidth* FFormBandwidth = nullptr;
    // The meeting-mode chooser of ButtonMode and MenuItemMode (HX.Form.Main.Mode.cpp).
    void ButtonModeClick(TObject* Sender);
    // The window's controls by name, sorted, filled on first use (they live as long as the window).
    std::vector<std::pair<String, TControl*>> FNamedControls;
    TvxImage* FImageButtonLock = nullptr; // owned by ButtonLock

    // (end of the menus block)

    // Notices, badges, balloons and dialogs
  public:
    // The invitation entry points of the menus and the tool bar.
    void ButtonInviteClick(TObject* Sender);
    void OnInviteByEmailClick(TObject* Sender);
    void OnInviteByQuorvaneMailClick(TObject* Sender);
    void OnInviteByContactClick(TObject* Sender);
    void OnInviteByRoomSystemClick(TObject* Sender);
    void OnInviteByCallClick(TObject* Sender);
    void OnInviteCopyLinkClick(TObject* Sender);
    void OnInviteInfoClick(TObject* Sender);
    TFormBalloonFrame* GetFormInvite() const { return FFormInvite; }
    TFrameInviteKindSelectionHX* GetFrameInvite() const { return FFrameInvite; }
    // The balloon that explains sending video to room systems once one joins, and its frame; null before.
    TFormBalloonFrame* GetFormJoinedUser() const { return FFormJoinedUser; }
    TFrameRoomSystemExplanation* GetFrameRoomSystemExplanation() const { return FFrameRoomSystemExplanation; }
    // A changed privilege's notice (PrivilegesChanged): shown now, or 3000 ms later while the role notice is
    // on screen, or not at all while another window is active.
    void NoticePrivilegesChanged(const String& lCaption, const String& lMessage, uint32_t lDurationMs);
    void ShowPrivilegesChanged(const String& lCaption, const String& lMessage, uint32_t lDurationMs);
    // A changed role's notice (UserLevelChanged), while the window is active.
    void ShowUserLevelChangedBalloon(const String& lCaption, const String& lMessage);
    bool IsUserLevelChangedBalloonOpen() const { return FIsOpenedUserLevelChangedBalloon; }
    TvxTimer& GetPrivilegesChangedBalloonTimer() { return *FPrivilegesChangedBalloonTimer; }

  private:
    void UpdateSideMenuBadge();
    void UpdateChatBadge(TObject* Sender, const String& lNotifyDN);
    void UpdateFilesBadge(TObject* Sender, const String& lNotifyDN);
    void UpdateRaiseHandBadge(TObject* Sender, const String& lNotifyDN);
    void UpdateWaitingRoomBadge(TObject* Sender, const String& lNotifyDN);
    void OnNotifyFilesAdd(TObject* Sender, const String& lNotifyDN);
    void OnNotifyRaiseHandAdd(TObject* Sender, const String& lNotifyDN);
    void OnNotifyWaitingRoomAdd(TObject* Sender, const String& lNotifyDN);
    void ShowJoinedUserBalloon(TObject* Sender, const String& lNotifyDN);
    void PrivilegesChangedBallonTimerExpired(TObject* Sender);
    void OnServerFree(TObject* Sender);
    void OnContactEnumerateFinish(TContactEnumerator* lEnumerator, int32_t lStopIndex, int32_t lCount);

    // (end of the notices block)

    // Share tabs and share commands (HX.Form.Main.Shares.cpp)
  public:
    // The tab whose share the logic was last told to show.
    TTabItem* GetActiveSharePage() const { return FActiveSharePage; }
    void SetActiveSharePage(TTabItem* lTab) { FActiveSharePage = lTab; }
    // Tells the logic which share the tab shows, unless it already knows.
    void ActivateSelectedShare(TTabItem* lTab);
    void ShareDesktop();
    // The application chooser, then the chosen application's share (HX.Form.Main.MediaShares.cpp).
    void ShareApplicationChooser();
    // The design application of a preferred slot (0 AutoCAD, 1 the custom one): the remembered one, else the chooser.
    void ShareDesignApps(int32_t lPreferredIndex);
    void ShareWhiteBoard();
    void ShareFiles();
    // A Tab key that the active share's picture claims (under remote control) stays out of the focus order.
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    void KeyUp(Word& Key, Char& KeyChar, TShiftState Shift) override;

  private:
    void ConnectShareHandlers();
    // The share pop-up's commands are the window's own.
    void ConnectSharePopup(TFramePopupShare& lFrame);
    bool ActiveShareClaimsTab();
    void TabItemShareMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void OnDeleteShareTab(TvxClosableTabItem* lCurrentTabItem);
    void CheckboxSyncViewChange(TObject* Sender);
    TTabItem* FActiveSharePage = nullptr;
    TvxMenuItem* MenuItemOpenFilesListLocal = nullptr; // "from My Computer", owned by the window

    // (end of the shares block)

    // Media controls, tool-bar pop-ups and status-bar callouts (HX.Form.Main.Media.cpp)
  public:
    // The own devices' group of the tool bar, in LayoutMyDevice.
    TvxFlowLayout* FlowLayoutMyDevices = nullptr;
    TvxButton* ButtonMyAudioSettings = nullptr;
    TvxLayout* LayoutMyVideoButton = nullptr;
    TvxButton* ButtonMyVideo = nullptr;
    TvxButton* ButtonMyVideoMore = nullptr;
    TvxLayout* LayoutMyMicButton = nullptr;
    TvxLEDBar* LEDBarMic = nullptr;
    TvxButton* ButtonMyMic = nullptr;
    TvxButton* ButtonMyMicMore = nullptr;
    TvxLayout* LayoutMySpeakerButton = nullptr;
    TvxLEDBar* LEDBarSpeaker = nullptr;
    TvxButton* ButtonMySpeaker = nullptr;
    TvxButton* ButtonMySpeakerMore = nullptr;
    TvxLayout* LayoutMyPhoneButton = nullptr;
    TvxButton* ButtonMyPhone = nullptr;
    TvxButton* ButtonMyPhoneMore = nullptr;
    TvxButton* ButtonPhone = nullptr;
    // The menu items of the meeting-wide media controls.
    TvxMenuItem* MenuItemMyAudioSetting = nullptr;
    TvxMenuItem* MenuItemMaxVideoResolution = nullptr;
    TvxMenuItem* MenuItemVideoSelfControl = nullptr;
    TvxMenuItem* MenuItemAudioSelfControl = nullptr;

    // The pop-ups while they exist (null before their first use).
    TFramePopupMyVideo* GetFrameMyVideo() const { return FFrameMyVideo; }
    TFramePopupMyMic* GetFrameMyMic() const { return FFrameMyMic; }
    TFramePopupMySpeaker* GetFrameMySpeaker() const { return FFrameMySpeaker; }
    TFramePopupAllDevice* GetFrameAllDevices() const { return FFrameAllDevices; }
    TFramePopupLayout* GetFrameLayout() const { return FFrameLayout; }
    TFramePopupShare* GetFrameShare() const { return FFrameShare; }
    TFramePopupMake* GetFrameMake() const { return FFrameMake; }
    TFramePopupRaiseHand* GetFrameRaiseHand() const { return FFrameRaiseHand; }
    TFrameMeetingInformationHX* GetFrameMeetingInformation() const { return FFrameMeetingInformation; }
    TFrameSecureInformation* GetFrameSecure() const { return FFrameSecure; }
    // The balloon of a pop-up frame while it is on screen, else null.
    TFormBalloonFrame* GetShownBalloon(const TControl* lFrame) const;
    bool GetConnectedPhoneBridge() const { return FConnectedPhoneBridge; }

  private:
    void BuildMediaControls();
    void ConnectMediaHandlers();
    void ApplyMediaStates(const class TControlStates& lStates);
    // Sizes LayoutMyDevice to the device buttons shown.
    void FitMyDevicesGroup();
    // TimerUpdate's tick: the microphone and speaker level bars.
    void UpdateRecordingSignalStrength(TObject* Sender);
    // Has the voice thread wake TimerUpdate when a strength rises to one that lights a bar.
    void WatchLevelBars();
    // Shows a frame in its balloon at a control, making the balloon on first use.
    void ShowPopup(TFormBalloonFrame*& lBalloon, TControl* lFrame, TControl* lAt,
                   TCalloutPosition lPosition = TCalloutPosition::Top);
    void ButtonMyVideoMoreClick(TObject* Sender);
    void ButtonMyMicMoreClick(TObject* Sender);
    void ButtonMySpeakerMoreClick(TObject* Sender);
    void ButtonMyPhoneMoreClick(TObject* Sender);
    void ButtonAllDevicesClick(TObject* Sender);
    void ButtonShareClick(TObject* Sender);
    void ButtonLayoutClick(TObject* Sender);
    void ButtonMakeClick(TObject* Sender);
    void ButtonMeetingInfoClick(TObject* Sender);
    void ButtonRaiseHandClick(TObject* Sender);
    void LayoutSecureMouseEnter(TObject* Sender);
    void LayoutSystemMouseEnter(TObject* Sender);
    void StatusBarFieldMouseLeave(TObject* Sender);
    void ButtonExpanderStatusBarClick(TObject* Sender);
    bool FConnectedPhoneBridge = false;
    int32_t FLEDBarMicValue = -1;
    int32_t FLEDBarSpeakerValue = -1;
    // TimerUpdate rests while neither strength would light a bar; the voice thread wakes it when one rises.
    const TTimerWake FLevelBarsWake;
    TFormBalloonFrame* FFormMyVideo = nullptr; // the balloons are owned by the window
    TFormBalloonFrame* FFormMyMic = nullptr;
    TFormBalloonFrame* FFormMySpeaker = nullptr;
    TFormBalloonFrame* FFormMyQVPC = nullptr;
    TFormBalloonFrame* FFormAllDevices = nullptr;
    TFormBalloonFrame* FFormShare = nullptr;
    TFormBalloonFrame* FFormLayout = nullptr;
    TFormBalloonFrame* FFormMake = nullptr;
    TFormBalloonFrame* FFormRaiseHand = nullptr;
    TFormBalloonFrame* FFormMeetingInformation = nullptr;
    TFormBalloonFrame* FFormInvite = nullptr;
    TFrameInviteKindSelectionHX* FFrameInvite = nullptr; // owned by its balloon
    TFormBalloonFrame* FFormJoinedUser = nullptr;
    TFrameRoomSystemExplanation* FFrameRoomSystemExplanation = nullptr; // owned by its balloon
    TFormBalloonFrame* FFormStatusBarInfoSecure = nullptr;
    TFormBalloonFrame* FFormStatusBarInfoSystem = nullptr;
    TFramePopupShare* FFrameShare = nullptr; // the frames are owned by the window, the secure one by its balloon
    TFramePopupMake* FFrameMake = nullptr;
    TFramePopupRaiseHand* FFrameRaiseHand = nullptr;
    TFrameMeetingInformationHX* FFrameMeetingInformation = nullptr;
    TFrameSecureInformation* FFrameSecure = nullptr;
    TFrameSystemRating* FFrameSystemRating = nullptr;

    // (end of the media block)

    // Layout, docking and floating, full screen and hot keys (HX.Form.Main.Layout.cpp, HX.Form.Main.Docking.cpp,
    // HX.Form.Main.Keys.cpp)
  public:
    TvxMenuItem* MenuItemLayout1 = nullptr;
    TvxMenuItem* MenuItemLayout2 = nullptr;
    TvxMenuItem* MenuItemLayout3 = nullptr;
    TvxMenuItem* MenuItemLayoutClassic = nullptr;
    TvxMenuItem* MenuItemLayoutShareOnly = nullptr;
    TvxMenuItem* MenuItemLayoutVideoOnly = nullptr;
    TvxMenuItem* MenuItemLayoutSeparator1 = nullptr;
    TvxMenuItem* MenuItemOpenSideMenu = nullptr;
    TvxMenuItem* MenuItemCloseSideMenu = nullptr;
    TvxMenuItem* MenuItemLayoutSeparator2 = nullptr;
    TvxMenuItem* MenuItemBestFit = nullptr;
    TvxMenuItem* MenuItemTabs = nullptr;
    TvxMenuItem* MenuItemPictureInPicture = nullptr;
    TvxMenuItem* MenuItemComposition = nullptr;
    TvxMenuItem* MenuItemConversation = nullptr;
    TvxMenuItem* MenuItemLayoutSeparator3 = nullptr;
    // The share area, and the dock zones over it and over the side menu with their highlight bars.
    TvxLayout* LayoutShareContainer = nullptr;
    TvxLayout* LayoutVideoDock = nullptr;
    TvxLayout* LayoutVideoDockLeft = nullptr;
    TvxLayout* LayoutVideoDockRight = nullptr;
    TvxLayout* LayoutVideoDockTop = nullptr;
    TvxRectangle* RectangleVideoDockLeft = nullptr;
    TvxRectangle* RectangleVideoDockRight = nullptr;
    TvxRectangle* RectangleVideoDockTop = nullptr;
    TvxLayout* LayoutSideVideoDock = nullptr;
    TvxLayout* LayoutSideVideoDockTop = nullptr;
    TvxRectangle* RectangleSideVideoDockTop = nullptr;
    TvxLayout* LayoutFullScreenButtons = nullptr;
    // Over the empty chat panel while the chats float.
    TvxLabel* LabelChatFloating = nullptr;
    TvxButton* ButtonChatFloatingDock = nullptr;
    class TvxSamplingFloatedForm* GetFloatedVideoAreaForm() const {
        return FFloatedVideoAreaForm;
    }
    class TvxSamplingFloatedForm* GetFloatedChatAreaForm() const {
        return FFloatedChatAreaForm;
    }
    class TvxDragAndDropManager* GetDDManager() const {
        return FDDManager.get();
    }
    // Lights the dock zones a drag at lPoint (window coordinates) lDistance long is over.
    void SetVideoDockArea(const TPointF& lPoint, float lDistance);
    // Docks the videos when the drop is on a zone (true); every bar fades out.
    bool HideVideoDockArea(const TPointF& lPoint, float lDistance);
    void FormKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);

  private:
    void ConnectLayoutHandlers();
    // Lets go of what the layout's handlers left with others (the platform, the notification centre).
    void FinalizeLayout();
    void ArrangeForLayout(TScreenLayout lLayout);
    // After a resize of the window: the side menu and the video container as the layout manager divides it.
    void ResizeLayoutAreas();
    void UpdateLayoutMenus();
    void MenuItemLayoutClick(TObject* Sender);
    void MenuItemSideMenuClick(TObject* Sender);
    void MenuItemVideoStyleClick(TObject* Sender);
    void MenuItemVideoUserClick(TObject* Sender);
    void MenuItemFloatAllClick(TObject* Sender);
    void MenuItemDockAllClick(TObject* Sender);
    void RebuildVideoUserMenus();
    void MenuItemFollowMyLayoutClick(TObject* Sender);
    void MenuItemApplyMyLayoutClick(TObject* Sender);
    void MenuItemFullScreenClick(TObject* Sender);
    void ButtonExitFullScreenClick(TObject* Sender);
    void DeferredExitFullScreen(const TValue& lParam);
    void ButtonMinimizeClick(TObject* Sender);
    void FullScreenChanging(TCommonCustomForm* lForm, bool lFullScreen);
    void RectangleFullScreenMouseEnter(TObject* Sender);
    void RectangleFullScreenMouseLeave(TObject* Sender);
    void TimerFullScreenButtonTimer(TObject* Sender);
    void TimerHotKeyTimer(TObject* Sender);
    void SplitterMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void SplitterMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void SplitterMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void VideoContainerResize(TObject* Sender);
    void DeferredUpdateVideos(const TValue& lParam);
    TControl* CurrentVideoContainer() const;
    // Docking and floating.
    class TvxSamplingFloatedForm* CreateFloatingForm(TControl* lControl, const TRect& lClient);
    void PlaceFloatingForm(class TvxSamplingFloatedForm& lForm, const TRect& lClient);
    void FrameVideoSwitchFloat(TObject* Sender);
    void FrameChatsSwitchFloat(TObject* Sender);
    void ButtonChatFloatingDockClick(TObject* Sender);
    void FloatedVideoMoveStart(TCommonCustomForm* lSender, const TPointF& lPos);
    void FloatedVideoMove(TCommonCustomForm* lSender, const TPointF& lPos);
    void FloatedVideoMoveEnd(TCommonCustomForm* lSender, const TPointF& lPos);
    void FloatedVideoClose(TObject* Sender, TCloseAction& Action);
    void FloatedVideoSample(TObject* Sender);
    void FloatedChatMoveEnd(TCommonCustomForm* lSender, const TPointF& lPos);
    void FloatedChatClose(TObject* Sender, TCloseAction& Action);
    void FloatedChatSample(TObject* Sender);
    void DDDragStart(TObject* Sender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint);
    void DDDrag(TObject* Sender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint);
    void DDDragEnd(TObject* Sender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint,
                   bool& lReturnAnimation);
    void DDMouseEnter(TObject* Sender, TControl* lControl);
    void DDMouseLeave(TObject* Sender, TControl* lControl);
    // The drag's distance from its start and its point in window coordinates.
    float DragDistance(const TPointF& lScreen) const;
    void FadeDockBar(TvxRectangle* lBar, bool lIn, bool lFromCurrent);

    class TvxSamplingFloatedForm* FFloatedVideoAreaForm = nullptr; // owned by the window
    class TvxSamplingFloatedForm* FFloatedChatAreaForm = nullptr;  // owned by the window
    std::unique_ptr<class TvxDragAndDropManager> FDDManager;
    TPointF FDragStartPoint;
    bool FSplitterMoving = false;
    // Set while the floating video window's own close runs: it is freed by its close, not by DockVideos.
    bool FFloatedVideoClosing = false;
    TScreenLayout FPreviousLayout = loShare;
    // Sizes of the tool bar's host group and the side menu's badges (HX.Form.Main.Sizing.cpp).
  public:
    TvxRectangle* LayoutHostControllerLine = nullptr;
    // The host group is as wide as its label, buttons and separator; nothing while hidden.
    void ResizeLayoutHostControllerContainerWidth();

  private:
    void ConnectSizingHandlers();
    void FlowLayoutHostControllerResize(TObject* Sender);
    void ButtonViewBadgeResize(TObject* Sender);
    bool FSizingHostGroup = false;
    // (end of the layout block)

    // ---- recording (HX.Form.Main.Recording.cpp)
  public:
    class TFormRecord* GetFormRecord() const {
        return FFormRecord;
    }
    void CreateRecordingForm(bool lShow);

  private:
    void ConnectRecordingHandlers();
    void CloseRecording();
    void RecordClick(TObject* Sender);
    void RecordingStarted(TObject* Sender);
    void RecordingStopped(TObject* Sender);
    void RecordingPaused(TObject* Sender, const String& lTime, bool lIsOdd);
    void RecordTimerUpdated(TObject* Sender, const String& lTime, bool lIsOdd);
    void ShowLocalRecordingError(const TValue& lParam);
    void ShowLocalRecordingWarning(const TValue& lParam);
    void ResumeAnnotationLater();
    class TFormRecord* FFormRecord = nullptr; // made on first use, freed when the window closes

    // The small windows: terms of service, guidance, About and the proxy credentials prompt
    // (HX.Form.Main.Windows.cpp)
  public:
    // A button's rectangle in window coordinates while it and its parents show, else empty.
    TRectF GetGuidanceSideMenuButtonRect();
    TRectF GetGuidanceChatButtonRect();
    TRectF GetGuidanceInviteButtonRect();
    TRectF GetGuidanceShareButtonRect();
    TRectF GetGuidanceRaiseHandButtonRect();
    TRectF GetGuidanceMyDevicesButtonRect();
    TRectF GetGuidanceMyAudioSettingButtonRect();

  private:
    void ConnectWindowHandlers();
    void MenuItemHelpTipsClick(TObject* Sender);
    void MenuItemAboutClick(TObject* Sender);
    // (end of the small windows block)
};

// The main window while one exists (set by its constructor, cleared by its destructor).
TFormMain* FormMain();
