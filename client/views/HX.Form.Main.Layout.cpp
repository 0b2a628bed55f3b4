// The main window's control tree, built in code: the main menu, the header with the tool bar, the content
// (side menu with its view buttons and panels, the share tab slider with the welcome page, the video
// containers), the footer with the status bar and the full-screen strip. The finer arrangement of the
// areas is the layout code's; this gives every control its name, parent, text and a plain place.
#include "client/views/HX.Form.Main.h"

#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Placeholders.h"
#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxLimitSize.h"

namespace {

template <class T> T* Make(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* control = new T(lOwner);
    control->SetName(lName);
    control->SetParent(lParent);
    return control;
}

template <class T>
T* Make(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, TAlignLayout lAlign, float lWidth,
        float lHeight) {
    T* control = Make<T>(lOwner, lParent, lName);
    // Aligned first: a splitter turns its size with its orientation.
    control->SetAlign(lAlign);
    control->SetSize(lWidth, lHeight);
    return control;
}

TvxMenuItem* Item(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText) {
    auto* item = Make<TvxMenuItem>(lOwner, lParent, lName);
    item->SetText(lText);
    return item;
}

TvxButton* Button(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText, float lWidth,
                  TAlignLayout lAlign = TAlignLayout::Left) {
    auto* button = Make<TvxButton>(lOwner, lParent, lName, lAlign, lWidth, 30);
    button->SetText(lText);
    button->GetMargins().SetRect({2, 4, 2, 4});
    return button;
}

TvxLabel* Label(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText, float lWidth,
                TAlignLayout lAlign = TAlignLayout::Left) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, lAlign, lWidth, 20);
    label->SetText(lText);
    return label;
}

TvxImageCheckbox* ViewButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText) {
    auto* button = Make<TvxImageCheckbox>(lOwner, lParent, lName, TAlignLayout::Top, 88, 56);
    button->SetText(lText);
    return button;
}

TvxTMSBadge* Badge(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* badge = Make<TvxTMSBadge>(lOwner, lParent, lName);
    badge->SetSize(18, 18);
    badge->SetPosition({40, 2});
    badge->SetVisible(false);
    return badge;
}

} // namespace

void TFormMain::BuildLayout() {
    // ---- the main menu
    MainMenu = Make<TMainMenu>(this, this, u"MainMenu", TAlignLayout::Top, 1118, 24);
    MenuItemQuorvane = Item(this, MainMenu, u"MenuItemQuorvane", u"Quorvane");
    MenuItemAboutQuorvaneMac = Item(this, MenuItemQuorvane, u"MenuItemAboutQuorvaneMac", u"About Quorvane");
    MenuItemSettingsMac = Item(this, MenuItemQuorvane, u"MenuItemSettingsMac", u"Settings...");
    MenuItemQuit = Item(this, MenuItemQuorvane, u"MenuItemQuit", u"Quit Quorvane");

    MenuItemMeeting = Item(this, MainMenu, u"MenuItemMeeting", u"Meeting");
    MenuItemMode = Item(this, MenuItemMeeting, u"MenuItemMode", u"Meeting Mode...");
    MenuItemDefaultRole = Item(this, MenuItemMeeting, u"MenuItemDefaultRole", u"Default Role");
    MenuItemDefaultRoleHost = Item(this, MenuItemDefaultRole, u"MenuItemDefaultRoleHost", u"Host");
    MenuItemDefaultRolePresenter = Item(this, MenuItemDefaultRole, u"MenuItemDefaultRolePresenter", u"Presenter");
    MenuItemDefaultRoleParticipant = Item(this, MenuItemDefaultRole, u"MenuItemDefaultRoleParticipant", u"Participant");
    for (TvxMenuItem* item : {MenuItemDefaultRoleHost, MenuItemDefaultRolePresenter, MenuItemDefaultRoleParticipant}) {
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
    }
    MenuItemMeetingSeparator1 = Item(this, MenuItemMeeting, u"MenuItemMeetingSeparator1", u"-");
    MenuItemInvite = Item(this, MenuItemMeeting, u"MenuItemInvite", u"Invite to Meeting by");
    MenuItemEmail = Item(this, MenuItemInvite, u"MenuItemEmail", u"My Email");
    MenuItemQuorvaneMail = Item(this, MenuItemInvite, u"MenuItemQuorvaneMail", u"Quorvane Email...");
    MenuItemCopyLink = Item(this, MenuItemInvite, u"MenuItemCopyLink", u"Copy Link");
    MenuItemContacts = Item(this, MenuItemInvite, u"MenuItemContacts", u"Online Contacts...");
    MenuItemContacts->SetVisible(false);
    MenuItemCall = Item(this, MenuItemInvite, u"MenuItemCall", u"Call");
    MenuItemRoomSystem = Item(this, MenuItemInvite, u"MenuItemRoomSystem", u"Room System");
    MenuItemMeetingSeparator2 = Item(this, MenuItemMeeting, u"MenuItemMeetingSeparator2", u"-");
    MenuItemMake = Item(this, MenuItemMeeting, u"MenuItemMake", u"Change Role");
    MenuItemMakeHost = Item(this, MenuItemMake, u"MenuItemMakeHost", u"Host");
    MenuItemMakePresenter = Item(this, MenuItemMake, u"MenuItemMakePresenter", u"Presenter");
    MenuItemMakeParticipant = Item(this, MenuItemMake, u"MenuItemMakeParticipant", u"Participant");
    MenuItemTakeHost = Item(this, MenuItemMeeting, u"MenuItemTakeHost", u"Take Role");
    MenuItemMeetingSeparator3 = Item(this, MenuItemMeeting, u"MenuItemMeetingSeparator3", u"-");
    MenuItemRecord = Item(this, MenuItemMeeting, u"MenuItemRecord", u"Record Meeting...");
    MenuItemMeetingSeparator4 = Item(this, MenuItemMeeting, u"MenuItemMeetingSeparator4", u"-");
    MenuItemUnlock = Item(this, MenuItemMeeting, u"MenuItemUnlock", u"Unlock Meeting");
    MenuItemLock = Item(this, MenuItemMeeting, u"MenuItemLock", u"Lock Meeting");
    MenuItemMeetingInformation = Item(this, MenuItemMeeting, u"MenuItemMeetingInformation", u"Meeting Information");
    MenuItemMeetingSeparator5 = Item(this, MenuItemMeeting, u"MenuItemMeetingSeparator5", u"-");
    MenuItemLeave = Item(this, MenuItemMeeting, u"MenuItemLeave", u"Leave Meeting...");
    MenuItemMeetingSeparator6 = Item(this, MenuItemMeeting, u"MenuItemMeetingSeparator6", u"-");
    MenuItemEndMeeting = Item(this, MenuItemMeeting, u"MenuItemEndMeeting", u"End Meeting");

    MenuItemLayout = Item(this, MainMenu, u"MenuItemLayout", u"Layout");
    MenuItemFollowMyLayout = Item(this, MenuItemLayout, u"MenuItemFollowMyLayout", u"Follow My Layout");
    MenuItemApplyMyLayout = Item(this, MenuItemLayout, u"MenuItemApplyMyLayout", u"Apply My Layout");
    MenuItemDockAll = Item(this, MenuItemLayout, u"MenuItemDockAll", u"Dock All ");
    MenuItemFloatAll = Item(this, MenuItemLayout, u"MenuItemFloatAll", u"Float All ");
    MenuItemFullScreen = Item(this, MenuItemLayout, u"MenuItemFullScreen", u"Full Screen");

    MenuItemShare = Item(this, MainMenu, u"MenuItemShare", u"Share ");
    MenuItemShareVertical = Item(this, MenuItemShare, u"MenuItemShareVertical", u"AutoCAD\u00AE");
    MenuItemShareDesignApp = Item(this, MenuItemShare, u"MenuItemShareDesignApp", u"Other Design Apps");
    MenuItemDesktop = Item(this, MenuItemShare, u"MenuItemDesktop", u"Desktop...");
    MenuItemApplication = Item(this, MenuItemShare, u"MenuItemApplication", u"Application...");
    MenuItemRegion = Item(this, MenuItemShare, u"MenuItemRegion", u"Region");
    MenuItemWebBrowser = Item(this, MenuItemShare, u"MenuItemWebBrowser", u"Web Browser");
    MenuItemOpenFilesList = Item(this, MenuItemShare, u"MenuItemOpenFilesList", u"Open File");
    MenuItemOpenFilesListCloud =
        Item(this, MenuItemOpenFilesList, u"MenuItemOpenFilesListCloud", u"from Quorvane Cloud");
    MenuItemWhiteBoard = Item(this, MenuItemShare, u"MenuItemWhiteBoard", u"Whiteboard");
    MenuItemShareCustomApp = Item(this, MenuItemShare, u"MenuItemShareCustomApp", u"Custom App");
    MenuItemNewChat = Item(this, MenuItemShare, u"MenuItemNewChat", u"New Chat");
    MenuItemNewChatAllUsers = Item(this, MenuItemNewChat, u"MenuItemNewChatAllUsers", u"with All Attendees");
    MenuItemNewChatSpecificUsers =
        Item(this, MenuItemNewChat, u"MenuItemNewChatSpecificUsers", u"with Specific Attendees");
    MenuItemFilesHandouts = Item(this, MenuItemShare, u"MenuItemFilesHandouts", u"Share Handouts");
    MenuItemFilesHandoutsLocal = Item(this, MenuItemFilesHandouts, u"MenuItemFilesHandoutsLocal", u"from My Computer");
    MenuItemFilesHandoutsCloud =
        Item(this, MenuItemFilesHandouts, u"MenuItemFilesHandoutsCloud", u"from Quorvane Cloud");

    MenuItemVideo = Item(this, MainMenu, u"MenuItemVideo", u"Video");
    MenuItemVideoPlay = Item(this, MenuItemVideo, u"MenuItemVideoPlay", u"Play My Video");
    MenuItemVideoPause = Item(this, MenuItemVideo, u"MenuItemVideoPause", u"Pause My Video");
    MenuItemVideoStop = Item(this, MenuItemVideo, u"MenuItemVideoStop", u"Stop My Video");
    MenuItemVideoSeparator1 = Item(this, MenuItemVideo, u"MenuItemVideoSeparator1", u"-");
    MenuItemVideoControl = Item(this, MenuItemVideo, u"MenuItemVideoControl", u"All Videos");
    MenuItemVideoPlayAll = Item(this, MenuItemVideoControl, u"MenuItemVideoPlayAll", u"Play All");
    MenuItemVideoPauseAll = Item(this, MenuItemVideoControl, u"MenuItemVideoPauseAll", u"Pause All");
    MenuItemVideoStopAll = Item(this, MenuItemVideoControl, u"MenuItemVideoStopAll", u"Stop All");
    MenuItemMaxVideoFrameRate = Item(this, MenuItemVideo, u"MenuItemMaxVideoFrameRate", u"Max Frame Rate");
    MenuItemVideoSeparator2 = Item(this, MenuItemVideo, u"MenuItemVideoSeparator2", u"-");
    MenuItemVideoDeviceSettings =
        Item(this, MenuItemVideo, u"MenuItemVideoDeviceSettings", u"Video Device Settings...");

    MenuItemAudio = Item(this, MainMenu, u"MenuItemAudio", u"Audio");
    MenuItemAudioMicMute = Item(this, MenuItemAudio, u"MenuItemAudioMicMute", u"Mute My Microphone");
    MenuItemAudioMicUnmute = Item(this, MenuItemAudio, u"MenuItemAudioMicUnmute", u"Unmute My Microphone");
    MenuItemAudioSeparator1 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator1", u"-");
    MenuItemAudioSpeakerMute = Item(this, MenuItemAudio, u"MenuItemAudioSpeakerMute", u"Mute My Speaker");
    MenuItemAudioSpeakerUnmute = Item(this, MenuItemAudio, u"MenuItemAudioSpeakerUnmute", u"Unmute My Speaker");
    MenuItemAudioSeparator2 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator2", u"-");
    MenuItemAudioControl = Item(this, MenuItemAudio, u"MenuItemAudioControl", u"All Microphones");
    MenuItemAudioMicAllMute = Item(this, MenuItemAudioControl, u"MenuItemAudioMicAllMute", u"Mute All");
    MenuItemAudioMicAllUnmute = Item(this, MenuItemAudioControl, u"MenuItemAudioMicAllUnmute", u"Unmute All");
    MenuItemAudioSeparator3 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator3", u"-");
    MenuItemAudioHangup = Item(this, MenuItemAudio, u"MenuItemAudioHangup", u"Hang Up");
    MenuItemAudioSeparator4 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator4", u"-");
    MenuItemAudioDeviceSetting = Item(this, MenuItemAudio, u"MenuItemAudioDeviceSetting", u"Audio Device Settings...");

    MenuItemHelp = Item(this, MainMenu, u"MenuItemHelp", u"Help");
    MenuItemConfigurator = Item(this, MenuItemHelp, u"MenuItemConfigurator", u"Configurator...");
    MenuItemSettingsWin = Item(this, MenuItemHelp, u"MenuItemSettingsWin", u"Settings...");
    MenuItemHelpTips = Item(this, MenuItemHelp, u"MenuItemHelpTips", u"Tips");
    MenuItemHelpTips->SetVisible(false);
    MenuItemOnlineManual = Item(this, MenuItemHelp, u"MenuItemOnlineManual", u"Online Manual");
    MenuItemTroubleshooting = Item(this, MenuItemHelp, u"MenuItemTroubleshooting", u"Troubleshooting");
    MenuItemRaiseHands = Item(this, MenuItemHelp, u"MenuItemRaiseHands", u"Raise Hand...");
    MenuItemAboutQuorvaneWin = Item(this, MenuItemHelp, u"MenuItemAboutQuorvaneWin", u"About Quorvane");
    MenuItemCheckForUpdates = Item(this, MenuItemHelp, u"MenuItemCheckForUpdates", u"Check for Updates");
    MenuItemBandwidthMonitor = Item(this, MenuItemHelp, u"MenuItemBandwidthMonitor", u"Bandwidth Monitor...");
    MenuItemNetworkDiagnostics = Item(this, MenuItemHelp, u"MenuItemNetworkDiagnostics", u"Network Diagnostics...");

    // ---- the header and its tool bar
    PanelHeader = Make<TvxPanel>(this, this, u"PanelHeader", TAlignLayout::Top, 1118, 48);
    ButtonLeaveMeetingRed = Button(this, PanelHeader, u"ButtonLeaveMeetingRed", u"Leave", 80, TAlignLayout::Right);
    LayoutButtonSideMenu = Make<TvxLayout>(this, PanelHeader, u"LayoutButtonSideMenu", TAlignLayout::Left, 64, 48);
    ButtonSideMenu =
        Make<TvxImageCheckbox>(this, LayoutButtonSideMenu, u"ButtonSideMenu", TAlignLayout::Client, 64, 48);
    BadgeSideMenu = Badge(this, ButtonSideMenu, u"BadgeSideMenu");
    LayoutHostControllerContainer =
        Make<TvxLayout>(this, PanelHeader, u"LayoutHostControllerContainer", TAlignLayout::Left, 420, 48);
    LayoutHostController =
        Make<TvxLayout>(this, LayoutHostControllerContainer, u"LayoutHostController", TAlignLayout::Left, 80, 48);
    LabelHostController = Label(this, LayoutHostController, u"LabelHostController", u"", 80, TAlignLayout::Client);
    FlowLayoutHostController = Make<TvxFlowLayout>(this, LayoutHostControllerContainer, u"FlowLayoutHostController",
                                                   TAlignLayout::Client, 340, 48);
    ButtonMode = Button(this, FlowLayoutHostController, u"ButtonMode", u"Meeting Mode", 100, TAlignLayout::None);
    ButtonInvite = Button(this, FlowLayoutHostController, u"ButtonInvite", u"Invite", 70, TAlignLayout::None);
    ButtonMake = Button(this, FlowLayoutHostController, u"ButtonMake", u"Change Role", 90, TAlignLayout::None);
    ButtonAllDevices =
        Button(this, FlowLayoutHostController, u"ButtonAllDevices", u"All Video/Audio", 110, TAlignLayout::None);
    LayoutMyDevice = Make<TvxLayout>(this, PanelHeader, u"LayoutMyDevice", TAlignLayout::Left, 160, 48);
    FlowLayoutAction = Make<TvxFlowLayout>(this, PanelHeader, u"FlowLayoutAction", TAlignLayout::Client, 400, 48);
    ButtonLayout = Button(this, FlowLayoutAction, u"ButtonLayout", u"Layout", 70, TAlignLayout::None);
    ButtonShare = Button(this, FlowLayoutAction, u"ButtonShare", u"Share ", 70, TAlignLayout::None);
    ButtonNewChat = Button(this, FlowLayoutAction, u"ButtonNewChat", u"Chat", 60, TAlignLayout::None);
    ButtonTakeHost = Button(this, FlowLayoutAction, u"ButtonTakeHost", u"Take Role", 80, TAlignLayout::None);
    ButtonRaiseHand = Button(this, FlowLayoutAction, u"ButtonRaiseHand", u"Raise Hand", 90, TAlignLayout::None);
    ButtonSupport = Button(this, FlowLayoutAction, u"ButtonSupport", u"Help", 60, TAlignLayout::None);
    ButtonSupport->SetVisible(false);

    // ---- the footer and the status bar
    PanelFooter = Make<TvxPanel>(this, this, u"PanelFooter", TAlignLayout::Bottom, 1118, 32);
    ButtonLock = Button(this, PanelFooter, u"ButtonLock", u"Unlocked", 90);
    LayoutMeetingInformations =
        Make<TvxLayout>(this, PanelFooter, u"LayoutMeetingInformations", TAlignLayout::Left, 200, 32);
    ButtonMeetingInfo =
        Button(this, LayoutMeetingInformations, u"ButtonMeetingInfo", u"Meeting ID : ", 200, TAlignLayout::Client);
    FlowLayoutRecord = Make<TvxFlowLayout>(this, PanelFooter, u"FlowLayoutRecord", TAlignLayout::Right, 260, 32);
    ButtonRecord = Button(this, FlowLayoutRecord, u"ButtonRecord", u"Record Meeting", 120, TAlignLayout::None);
    ButtonRecording =
        Button(this, FlowLayoutRecord, u"ButtonRecording", u"Recording 00:00:00", 130, TAlignLayout::None);
    ButtonRecording->SetVisible(false);
    LayoutStatusBar = Make<TvxLayout>(this, PanelFooter, u"LayoutStatusBar", TAlignLayout::Client, 400, 32);
    LayoutConnected = Make<TvxLayout>(this, LayoutStatusBar, u"LayoutConnected", TAlignLayout::Left, 110, 32);
    RectangleConnected = Make<TvxRectangle>(this, LayoutConnected, u"RectangleConnected", TAlignLayout::Left, 10, 10);
    RectangleConnected->GetMargins().SetRect({6, 11, 6, 11});
    RectangleConnected->SetFillColor(0xFF8C8C8C);
    LabelStatus = Label(this, LayoutConnected, u"LabelStatus", u"Disconnected", 90, TAlignLayout::Client);
    FlowLayoutExpandableStatus =
        Make<TvxFlowLayout>(this, LayoutStatusBar, u"FlowLayoutExpandableStatus", TAlignLayout::Left, 260, 32);
    LayoutConnectionInfo =
        Make<TvxLayout>(this, FlowLayoutExpandableStatus, u"LayoutConnectionInfo", TAlignLayout::None, 120, 32);
    LabelConnectionBars = Label(this, LayoutConnectionInfo, u"LabelConnectionBars", u"0", 16);
    ImageConnectionRating =
        Make<TvxImage>(this, LayoutConnectionInfo, u"ImageConnectionRating", TAlignLayout::Left, 24, 24);
    LayoutRemotePort = Make<TvxLayout>(this, LayoutConnectionInfo, u"LayoutRemotePort", TAlignLayout::Client, 80, 32);
    LabelConnection = Label(this, LayoutRemotePort, u"LabelConnection", u"", 80, TAlignLayout::Client);
    LayoutSecure = Make<TvxLayout>(this, FlowLayoutExpandableStatus, u"LayoutSecure", TAlignLayout::None, 70, 32);
    ImageSecure = Make<TvxImage>(this, LayoutSecure, u"ImageSecure", TAlignLayout::Left, 16, 16);
    LabelSecure = Label(this, LayoutSecure, u"LabelSecure", u"Secure", 50, TAlignLayout::Client);
    LayoutSystem = Make<TvxLayout>(this, FlowLayoutExpandableStatus, u"LayoutSystem", TAlignLayout::None, 50, 32);
    LabelSystemBars = Label(this, LayoutSystem, u"LabelSystemBars", u"0", 16);
    ImageSystemRating = Make<TvxImage>(this, LayoutSystem, u"ImageSystemRating", TAlignLayout::Left, 24, 24);
    ButtonExpanderStatusBar = Button(this, LayoutStatusBar, u"ButtonExpanderStatusBar", u"", 24);

    // ---- the full-screen strip (shown in full screen only)
    LayoutFullScreen = Make<TvxLayout>(this, this, u"LayoutFullScreen", TAlignLayout::Top, 1118, 32);
    LayoutFullScreen->SetVisible(false);
    RectangleFullScreen =
        Make<TvxRectangle>(this, LayoutFullScreen, u"RectangleFullScreen", TAlignLayout::Client, 1118, 32);
    ButtonExitFullScreen =
        Button(this, RectangleFullScreen, u"ButtonExitFullScreen", u"Exit Full Screen", 120, TAlignLayout::Right);
    ButtonMinimize = Button(this, RectangleFullScreen, u"ButtonMinimize", u"Minimize", 80, TAlignLayout::Right);

    // ---- the content: the side menu on the left, the shares and the videos beside it
    LayoutMainContent = Make<TvxLayout>(this, this, u"LayoutMainContent", TAlignLayout::Client, 1118, 537);
    LayoutDockSite = Make<TvxLayout>(this, LayoutMainContent, u"LayoutDockSite", TAlignLayout::Left, 88, 537);
    LayoutSideMenuButtons =
        Make<TvxLayout>(this, LayoutDockSite, u"LayoutSideMenuButtons", TAlignLayout::Left, 88, 537);
    ButtonViewAttendees = ViewButton(this, LayoutSideMenuButtons, u"ButtonViewAttendees", u"Attendees ");
    ImageRaiseHandBadge = Make<TvxImage>(this, ButtonViewAttendees, u"ImageRaiseHandBadge");
    ImageRaiseHandBadge->SetBounds(40, 2, 16, 16);
    ImageRaiseHandBadge->SetVisible(false);
    ImageWaitingRoomBadge = Make<TvxImage>(this, ButtonViewAttendees, u"ImageWaitingRoomBadge");
    ImageWaitingRoomBadge->SetBounds(40, 20, 16, 16);
    ImageWaitingRoomBadge->SetVisible(false);
    ButtonViewChat = ViewButton(this, LayoutSideMenuButtons, u"ButtonViewChat", u"Chat");
    BadgeChat = Badge(this, ButtonViewChat, u"BadgeChat");
    ButtonViewFiles = ViewButton(this, LayoutSideMenuButtons, u"ButtonViewFiles", u"Handouts");
    BadgeFiles = Badge(this, ButtonViewFiles, u"BadgeFiles");
    // The panel area of the side menu; its width is 0 while the side menu is closed.
    LayoutSideMenu = Make<TvxLayout>(this, LayoutMainContent, u"LayoutSideMenu", TAlignLayout::Left, 300, 537);
    LayoutSideMenuPanels =
        Make<TvxLayout>(this, LayoutSideMenu, u"LayoutSideMenuPanels", TAlignLayout::Client, 300, 537);
    FFrameAttendees =
        Make<TFrameAttendees>(this, LayoutSideMenuPanels, u"FrameAttendees", TAlignLayout::Client, 300, 537);
    RectangleChatFloating =
        Make<TvxRectangle>(this, LayoutSideMenuPanels, u"RectangleChatFloating", TAlignLayout::Client, 300, 537);
    RectangleChatFloating->SetVisible(false);
    FFrameChats = new TFrameChats(this);
    FFrameChats->SetName(u"FrameChats");
    FFrameChats->SetParent(LayoutSideMenuPanels);
    FFrameChats->SetAlign(TAlignLayout::Client);
    FFrameChats->SetVisible(false);
    FFrameFiles = Make<TFrameFiles>(this, LayoutSideMenuPanels, u"FrameFiles", TAlignLayout::Client, 300, 537);
    FFrameFiles->SetVisible(false);
    SplitterSideMenu = Make<TvxSplitter>(this, LayoutMainContent, u"SplitterSideMenu", TAlignLayout::Left, 4, 537);

    LayoutShareAndVideo =
        Make<TvxLayout>(this, LayoutMainContent, u"LayoutShareAndVideo", TAlignLayout::Client, 750, 537);
    LayoutClassicVideoContainer =
        Make<TvxLayout>(this, LayoutShareAndVideo, u"LayoutClassicVideoContainer", TAlignLayout::Bottom, 750, 0);
    SplitterClassicVideo =
        Make<TvxSplitter>(this, LayoutShareAndVideo, u"SplitterClassicVideo", TAlignLayout::Bottom, 750, 4);
    LayoutVideoContainer =
        Make<TvxLayout>(this, LayoutShareAndVideo, u"LayoutVideoContainer", TAlignLayout::Right, 240, 537);
    FFrameVideo = Make<TFrameVideo>(this, LayoutVideoContainer, u"FrameVideo", TAlignLayout::Client, 240, 537);
    SplitterVideo = Make<TvxSplitter>(this, LayoutShareAndVideo, u"SplitterVideo", TAlignLayout::Right, 4, 537);
    TabControlSliderShare =
        Make<TvxTabControlSlider>(this, LayoutShareAndVideo, u"TabControlSliderShare", TAlignLayout::Client, 500, 537);
    TabItemWelcome = Make<TvxClosableTabItem>(this, TabControlSliderShare, u"TabItemWelcome");
    TabItemWelcome->SetCloseButtonVisible(false);
    TabItemWelcome->SetText(u"Welcome");
    CheckboxSyncView = Make<TvxCheckBox>(this, this, u"CheckboxSyncView", TAlignLayout::None, 90, 20);
    CheckboxSyncView->SetText(u"Sync view");
    CheckboxSyncView->SetVisible(false);
    PanelWelcome = Make<TvxPanel>(this, TabItemWelcome, u"PanelWelcome", TAlignLayout::Client, 500, 500);
    LayoutWelcomLogo = Make<TvxLayout>(this, PanelWelcome, u"LayoutWelcomLogo", TAlignLayout::Top, 500, 120);
    ImageLogo = Make<TvxImage>(this, LayoutWelcomLogo, u"ImageLogo", TAlignLayout::Client, 500, 120);
    ImageLogo->SetVisible(false);
    RectangleWelcomeMessage =
        Make<TvxRectangle>(this, PanelWelcome, u"RectangleWelcomeMessage", TAlignLayout::Client, 500, 380);
    HtmlViewerJoinMessage =
        Make<THTMLViewer>(this, RectangleWelcomeMessage, u"HtmlViewerJoinMessage", TAlignLayout::Client, 500, 380);
    HtmlViewerJoinMessage->SetVisible(false);
    MemoJoinMessage = Make<TvxMemo>(this, RectangleWelcomeMessage, u"MemoJoinMessage", TAlignLayout::Client, 500, 380);
    MemoJoinMessage->SetReadOnly(true);
    MemoJoinMessage->SetVisible(false);

    // ---- the smallest size the user can give the window: the tool bar's buttons stay beside "Leave"
    LimitSize = Make<TvxLimitSize>(this, this, u"LimitSize");
    LimitSize->SetLimit(1000, 145, 0, 0);

    // ---- timers
    TimerUpdate = std::make_unique<TTimer>();
    TimerUpdate->SetEnabled(false);
    TimerUpdate->SetInterval(500);
    TimerHotKey = std::make_unique<TTimer>();
    TimerHotKey->SetEnabled(false);
    TimerHotKey->SetInterval(50);
    TimerFullScreenButton = std::make_unique<TTimer>();
    TimerFullScreenButton->SetEnabled(false);
    TimerFullScreenButton->SetInterval(5000);
}
