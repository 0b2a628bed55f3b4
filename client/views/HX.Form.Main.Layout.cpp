// The main window's control tree, built in code: the main menu, the header with the tool bar, the content
// (side menu with its view buttons and panels, the share tab slider with the welcome page, the video
// containers and the dock zones), the footer with the status bar and the full-screen strip. Then the
// window's side of the layout manager: the screen layouts, the layout data, sizes and splitters.
#include "client/views/HX.Form.Main.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Video.h"
#include "client/model/HX.MainWindow.Layout.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/HX.Placeholders.h"
#include "client/views/shared/Shared.HtmlLinks.h"
#include "common/vxLog.h"
#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxLimitSize.h"
#include "controls/FMX.vxPictures.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/HX.View.Layout.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// Makes one menu entry. lOwner owns it, while lParent decides where it hangs, so sub-menus are
// built by passing an earlier entry as the parent. The caption "-" gives a separator line.
TvxMenuItem* Item(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText) {
    auto* item = Make<TvxMenuItem>(lOwner, lParent, lName);
    item->SetText(lText);
    return item;
}

// The height of 30 holds where the alignment does not stretch the button. Left-aligned in the 32
// high footer, the margins of 4 above and below leave it 24. The side margins make it take lWidth
// + 4 across, which matters when a row's width is worked out.
TvxButton* Button(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText, float lWidth,
                  TAlignLayout lAlign = TAlignLayout::Left) {
    auto* button = Make<TvxButton>(lOwner, lParent, lName, lAlign, lWidth, 30);
    button->SetText(lText);
    button->GetMargins().SetRect({2, 4, 2, 4});
    return button;
}

// Like Button but without margins, so a row of labels takes exactly the sum of their widths. The
// height of 20 is a starting value that Left or Client alignment replaces with the parent's.
TvxLabel* Label(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText, float lWidth,
                TAlignLayout lAlign = TAlignLayout::Left) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, lAlign, lWidth, 20);
    label->SetText(lText);
    return label;
}

// A side-menu panel's button: the panel's icon, in the accent colour while the panel shows.
TvxImageCheckbox* ViewButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText,
                             const char16_t* lIcon) {
    auto* button = Make<TvxImageCheckbox>(lOwner, lParent, lName, TAlignLayout::Top, 88, 56);
    button->SetText(lText);
    // The icon above its caption, so the caption has the button's width.
    button->SetImageAlign(TAlignLayout::Top);
    button->SetTextAlign(TTextAlign::Center);
    TFixedMultiResBitmap shown, hidden;
    // One picture for normal and one for doubled screen scale. A scale whose picture cannot be
    // drawn is left out of the set rather than added as an empty bitmap.
    for (const float scale : {1.0f, 2.0f}) {
        TBitmap on, off;
        if (DrawPicture({lName, lIcon, nullptr, 0xFF2F6FEB}, 20, 20, scale, on)) shown.Add(scale, on);
        if (DrawPicture({lName, lIcon, nullptr, 0}, 20, 20, scale, off)) hidden.Add(scale, off);
    }
    button->SetSelectedBitmaps(&shown);
    button->SetNotSelectedBitmaps(&hidden);
    return button;
}

// A counter mark laid over a button, hidden until there is something to show. It spans 40 to 58
// across, which fits both the 64 wide side-menu button of the header and the 88 wide view buttons.
TvxTMSBadge* Badge(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* badge = Make<TvxTMSBadge>(lOwner, lParent, lName);
    badge->SetSize(18, 18);
    badge->SetPosition({40, 2});
    badge->SetVisible(false);
    return badge;
}

} // namespace

// Builds the tree from the outside in, and the order counts. BuildSideMenu makes
// LayoutMainContent, into which BuildShareAndVideo puts its containers, and that one makes the tab
// slider that BuildWelcomeTab fills. ConnectLayoutHandlers can run only afterwards, since it
// reaches into the controls and timers made here without testing them for null.
void TFormMain::BuildLayout() {
    BuildMainMenu();
    BuildHeader();
    BuildFooter();
    BuildFullScreenStrip();
    BuildSideMenu();
    BuildShareAndVideo();
    BuildWelcomeTab();
    // The smallest size the user can give the window: the tool bar's buttons stay beside "Leave"
    LimitSize = Make<TvxLimitSize>(this, this, u"LimitSize");
    // At a height of 145 the menu (24), the header (48) and the footer (32) take 104, so 41 at
    // most are left for the content. That is why LayoutMainContent has to clip its children.
    LimitSize->SetLimit(1000, 145, 0, 0);

    TimerUpdate = std::make_unique<TTimer>();
    // The three timers start disabled, so none can fire before its handler is attached and its
    // work is wanted.
    TimerUpdate->SetEnabled(false);
    TimerUpdate->SetInterval(500);
    TimerUpdate->SetWake(FLevelBarsWake);
    TimerHotKey = std::make_unique<TTimer>();
    TimerHotKey->SetEnabled(false);
    // The polling step for hot keys. UpdateHotKeyTimer switches this timer on when the platform
    // offers no key watch.
    TimerHotKey->SetInterval(50);
    TimerFullScreenButton = std::make_unique<TTimer>();
    TimerFullScreenButton->SetEnabled(false);
    // How long the full-screen strip stays open without the mouse, in milliseconds.
    // TimerFullScreenButtonTimer switches the timer off again, so it acts as a single countdown.
    TimerFullScreenButton->SetInterval(5000);
}

// The main menu, one function a menu.
void TFormMain::BuildMainMenu() {
    MainMenu = Make<TMainMenu>(this, this, u"MainMenu", TAlignLayout::Top, 1118, 24);
    MenuItemQuorvane = Item(this, MainMenu, u"MenuItemQuorvane", u"Quorvane");
    // This entry and the settings entry have twins in the Help menu, told apart by the endings Mac
    // and Win in their names. Both pairs are created whatever the platform is.
    MenuItemAboutQuorvaneMac = Item(this, MenuItemQuorvane, u"MenuItemAboutQuorvaneMac", u"About Quorvane");
    MenuItemSettingsMac = Item(this, MenuItemQuorvane, u"MenuItemSettingsMac", u"Settings...");
    MenuItemQuit = Item(this, MenuItemQuorvane, u"MenuItemQuit", u"Quit Quorvane");
    BuildMeetingMenu();
    BuildLayoutMenu();
    BuildShareMenu();
    BuildVideoMenu();
    BuildAudioMenu();
    BuildHelpMenu();
}

void TFormMain::BuildMeetingMenu() {
    MenuItemMeeting = Item(this, MainMenu, u"MenuItemMeeting", u"Meeting");
    MenuItemMode = Item(this, MenuItemMeeting, u"MenuItemMode", u"Meeting Mode...");
    MenuItemDefaultRole = Item(this, MenuItemMeeting, u"MenuItemDefaultRole", u"Default Role");
    MenuItemDefaultRoleHost = Item(this, MenuItemDefaultRole, u"MenuItemDefaultRoleHost", u"Host");
    MenuItemDefaultRolePresenter = Item(this, MenuItemDefaultRole, u"MenuItemDefaultRolePresenter", u"Presenter");
    MenuItemDefaultRoleParticipant = Item(this, MenuItemDefaultRole, u"MenuItemDefaultRoleParticipant", u"Participant");
    // Radio entries of one group exclude each other. The roles use group 1 and the screen layouts
    // group 2, so a mark in one set does not touch the other.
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
    // Starts hidden, so the sub-menu opens without it until it is made visible.
    MenuItemContacts->SetVisible(false);
    MenuItemCall = Item(this, MenuItemInvite, u"MenuItemCall", u"Call");
    MenuItemRoomSystem = Item(this, MenuItemInvite, u"MenuItemRoomSystem", u"Room System");
    MenuItemMeetingSeparator2 = Item(this, MenuItemMeeting, u"MenuItemMeetingSeparator2", u"-");
    // Only a parent for the three role entries below. They are plain commands, without the radio
    // marks that the default role entries carry.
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
}

void TFormMain::BuildLayoutMenu() {
    MenuItemLayout = Item(this, MainMenu, u"MenuItemLayout", u"Layout");
    MenuItemLayout1 = Item(this, MenuItemLayout, u"MenuItemLayout1", u"Layout 1");
    MenuItemLayout2 = Item(this, MenuItemLayout, u"MenuItemLayout2", u"Layout 2");
    MenuItemLayout3 = Item(this, MenuItemLayout, u"MenuItemLayout3", u"Layout 3");
    MenuItemLayoutClassic = Item(this, MenuItemLayout, u"MenuItemLayoutClassic", u"Classic");
    MenuItemLayoutShareOnly = Item(this, MenuItemLayout, u"MenuItemLayoutShareOnly", u"Share Only");
    MenuItemLayoutVideoOnly = Item(this, MenuItemLayout, u"MenuItemLayoutVideoOnly", u"Video Only");
    // The marks of these six are written by UpdateLayoutMenus from FCurrentLayout. A new screen
    // layout needs an entry here, in that method's table, in the table of MenuItemLayoutClick and
    // in the click loop of ConnectLayoutHandlers.
    for (TvxMenuItem* item : {MenuItemLayout1, MenuItemLayout2, MenuItemLayout3, MenuItemLayoutClassic,
                              MenuItemLayoutShareOnly, MenuItemLayoutVideoOnly}) {
        item->SetRadioItem(true);
        item->SetGroupIndex(2);
    }
    MenuItemLayoutSeparator1 = Item(this, MenuItemLayout, u"MenuItemLayoutSeparator1", u"-");
    MenuItemOpenSideMenu = Item(this, MenuItemLayout, u"MenuItemOpenSideMenu", u"Open Side Menu");
    MenuItemCloseSideMenu = Item(this, MenuItemLayout, u"MenuItemCloseSideMenu", u"Close Side Menu");
    MenuItemLayoutSeparator2 = Item(this, MenuItemLayout, u"MenuItemLayoutSeparator2", u"-");
    MenuItemBestFit = Item(this, MenuItemLayout, u"MenuItemBestFit", u"Best Fit");
    MenuItemTabs = Item(this, MenuItemLayout, u"MenuItemTabs", u"Tabs");
    // This entry and MenuItemComposition are parents: RebuildVideoUserMenus fills them with one
    // entry for each user with a video. That is why ConnectLayoutHandlers gives neither of them a
    // click handler of its own.
    MenuItemPictureInPicture = Item(this, MenuItemLayout, u"MenuItemPictureInPicture", u"Picture In Picture");
    MenuItemComposition = Item(this, MenuItemLayout, u"MenuItemComposition", u"Composition");
    MenuItemConversation = Item(this, MenuItemLayout, u"MenuItemConversation", u"Conversation");
    MenuItemLayoutSeparator3 = Item(this, MenuItemLayout, u"MenuItemLayoutSeparator3", u"-");
    // ConnectLayoutHandlers turns on this entry's auto-check. Until then a click would not change
    // the mark that MenuItemFollowMyLayoutClick reads.
    MenuItemFollowMyLayout = Item(this, MenuItemLayout, u"MenuItemFollowMyLayout", u"Follow My Layout");
    MenuItemApplyMyLayout = Item(this, MenuItemLayout, u"MenuItemApplyMyLayout", u"Apply My Layout");
    MenuItemDockAll = Item(this, MenuItemLayout, u"MenuItemDockAll", u"Dock All ");
    MenuItemFloatAll = Item(this, MenuItemLayout, u"MenuItemFloatAll", u"Float All ");
    MenuItemFullScreen = Item(this, MenuItemLayout, u"MenuItemFullScreen", u"Full Screen");
}

void TFormMain::BuildShareMenu() {
    MenuItemShare = Item(this, MainMenu, u"MenuItemShare", u"Share ");
    // The escape is the registered-trademark sign, written this way so that the caption does not
    // depend on the source file's encoding.
    MenuItemShareVertical = Item(this, MenuItemShare, u"MenuItemShareVertical", u"AutoCAD\u00AE");
    MenuItemShareDesignApp = Item(this, MenuItemShare, u"MenuItemShareDesignApp", u"Other Design Apps");
    MenuItemDesktop = Item(this, MenuItemShare, u"MenuItemDesktop", u"Desktop...");
    MenuItemApplication = Item(this, MenuItemShare, u"MenuItemApplication", u"Application...");
    MenuItemRegion = Item(this, MenuItemShare, u"MenuItemRegion", u"Region");
    MenuItemWebBrowser = Item(this, MenuItemShare, u"MenuItemWebBrowser", u"Web Browser");
    // A parent entry: the place to open from is chosen in its sub-menu, as with the handouts
    // further down.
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
}

void TFormMain::BuildVideoMenu() {
    MenuItemVideo = Item(this, MainMenu, u"MenuItemVideo", u"Video");
    MenuItemVideoPlay = Item(this, MenuItemVideo, u"MenuItemVideoPlay", u"Play My Video");
    MenuItemVideoPause = Item(this, MenuItemVideo, u"MenuItemVideoPause", u"Pause My Video");
    MenuItemVideoStop = Item(this, MenuItemVideo, u"MenuItemVideoStop", u"Stop My Video");
    MenuItemVideoSeparator1 = Item(this, MenuItemVideo, u"MenuItemVideoSeparator1", u"-");
    // Groups the commands for the videos of all users, apart from the ones above the separator,
    // which concern the user's own video.
    MenuItemVideoControl = Item(this, MenuItemVideo, u"MenuItemVideoControl", u"All Videos");
    MenuItemVideoPlayAll = Item(this, MenuItemVideoControl, u"MenuItemVideoPlayAll", u"Play All");
    MenuItemVideoPauseAll = Item(this, MenuItemVideoControl, u"MenuItemVideoPauseAll", u"Pause All");
    MenuItemVideoStopAll = Item(this, MenuItemVideoControl, u"MenuItemVideoStopAll", u"Stop All");
    MenuItemMaxVideoFrameRate = Item(this, MenuItemVideo, u"MenuItemMaxVideoFrameRate", u"Max Frame Rate");
    MenuItemVideoSeparator2 = Item(this, MenuItemVideo, u"MenuItemVideoSeparator2", u"-");
    MenuItemVideoDeviceSettings =
        Item(this, MenuItemVideo, u"MenuItemVideoDeviceSettings", u"Video Device Settings...");
}

void TFormMain::BuildAudioMenu() {
    MenuItemAudio = Item(this, MainMenu, u"MenuItemAudio", u"Audio");
    MenuItemAudioMicMute = Item(this, MenuItemAudio, u"MenuItemAudioMicMute", u"Mute My Microphone");
    MenuItemAudioMicUnmute = Item(this, MenuItemAudio, u"MenuItemAudioMicUnmute", u"Unmute My Microphone");
    MenuItemAudioSeparator1 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator1", u"-");
    MenuItemAudioSpeakerMute = Item(this, MenuItemAudio, u"MenuItemAudioSpeakerMute", u"Mute My Speaker");
    MenuItemAudioSpeakerUnmute = Item(this, MenuItemAudio, u"MenuItemAudioSpeakerUnmute", u"Unmute My Speaker");
    MenuItemAudioSeparator2 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator2", u"-");
    // The counterpart of the All Videos sub-menu: muting for everyone is one level deeper than
    // muting oneself.
    MenuItemAudioControl = Item(this, MenuItemAudio, u"MenuItemAudioControl", u"All Microphones");
    MenuItemAudioMicAllMute = Item(this, MenuItemAudioControl, u"MenuItemAudioMicAllMute", u"Mute All");
    MenuItemAudioMicAllUnmute = Item(this, MenuItemAudioControl, u"MenuItemAudioMicAllUnmute", u"Unmute All");
    MenuItemAudioSeparator3 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator3", u"-");
    MenuItemAudioHangup = Item(this, MenuItemAudio, u"MenuItemAudioHangup", u"Hang Up");
    MenuItemAudioSeparator4 = Item(this, MenuItemAudio, u"MenuItemAudioSeparator4", u"-");
    MenuItemAudioDeviceSetting = Item(this, MenuItemAudio, u"MenuItemAudioDeviceSetting", u"Audio Device Settings...");
}

void TFormMain::BuildHelpMenu() {
    MenuItemHelp = Item(this, MainMenu, u"MenuItemHelp", u"Help");
    MenuItemConfigurator = Item(this, MenuItemHelp, u"MenuItemConfigurator", u"Configurator...");
    // The Win twin of MenuItemSettingsMac. Code that changes the caption or the enabled state of
    // one has to deal with the other too.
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
}

// The header and its tool bar.
void TFormMain::BuildHeader() {
    // From the left come the side-menu button, the meeting group and the device group; the Leave
    // button holds the right edge. FlowLayoutAction is aligned Client and gets the width that
    // remains, so it is the first to run out of room in a narrow window.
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
    // The caption starts empty and fills the 80 wide group, so the group keeps its width whatever
    // text is set later.
    LabelHostController = Label(this, LayoutHostController, u"LabelHostController", u"", 80, TAlignLayout::Client);
    // The buttons' row is as wide as its buttons; the group follows it (ResizeLayoutHostControllerContainerWidth).
    FlowLayoutHostController = Make<TvxFlowLayout>(this, LayoutHostControllerContainer, u"FlowLayoutHostController",
                                                   TAlignLayout::Left, 340, 48);
    LayoutHostControllerLine =
        Make<TvxRectangle>(this, LayoutHostControllerContainer, u"LayoutHostControllerLine", TAlignLayout::Left, 1, 28);
    // Makes the line short and free-standing: 10 above and below leave 28 of the header's 48, and
    // with 4 on either side the one pixel line takes 9 across.
    LayoutHostControllerLine->GetMargins().SetRect({4, 10, 4, 10});
    LayoutHostControllerLine->SetFillColor(0xFFB4B4B4);
    // Pure decoration, so the mouse passes through it to the container.
    LayoutHostControllerLine->SetHitTest(false);
    // Buttons in a flow layout are aligned None, since the layout itself places its children one
    // after another. Left alignment would take them out of that flow.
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
    // Hidden from the start. A flow layout closes the gap of an invisible child, so the other
    // buttons stay together.
    ButtonSupport->SetVisible(false);
}

// The footer and the status bar.
void TFormMain::BuildFooter() {
    // The record group holds the right edge, lock and meeting information the left, and
    // LayoutStatusBar gets what remains between them. FullScreenChanging hides the panel as a
    // whole, so no child has to be treated apart.
    PanelFooter = Make<TvxPanel>(this, this, u"PanelFooter", TAlignLayout::Bottom, 1118, 32);
    ButtonLock = Button(this, PanelFooter, u"ButtonLock", u"Unlocked", 90);
    LayoutMeetingInformations =
        Make<TvxLayout>(this, PanelFooter, u"LayoutMeetingInformations", TAlignLayout::Left, 200, 32);
    ButtonMeetingInfo =
        Button(this, LayoutMeetingInformations, u"ButtonMeetingInfo", u"Meeting ID : ", 200, TAlignLayout::Client);
    // With margins the two record buttons take 124 and 154, and the notice beside them 32:
    // together 310, more than the row's 260. The notice and ButtonRecording start hidden, so at
    // first the row holds ButtonRecord alone.
    FlowLayoutRecord = Make<TvxFlowLayout>(this, PanelFooter, u"FlowLayoutRecord", TAlignLayout::Right, 260, 32);
    LayoutRecordOthers = Make<TvxLayout>(this, FlowLayoutRecord, u"LayoutRecordOthers", TAlignLayout::None, 32, 32);
    LayoutRecordOthers->SetVisible(false);
    ImageRecordOthers = Make<TvxImage>(this, LayoutRecordOthers, u"ImageRecordOthers", TAlignLayout::Center, 24, 24);
    // The shared image list is read while the footer is built, here and for the two rating
    // pictures below, so it has to exist before BuildLayout runs.
    GetFrameImageList()->AssignTo(u"ImageNotificationRecord", *ImageRecordOthers);
    ButtonRecord = Button(this, FlowLayoutRecord, u"ButtonRecord", u"Record Meeting", 120, TAlignLayout::None);
    ButtonRecording =
        Button(this, FlowLayoutRecord, u"ButtonRecording", u"Recording 00:00:00", 150, TAlignLayout::None);
    ButtonRecording->SetVisible(false);
    LayoutStatusBar = Make<TvxLayout>(this, PanelFooter, u"LayoutStatusBar", TAlignLayout::Client, 400, 32);
    LayoutConnected = Make<TvxLayout>(this, LayoutStatusBar, u"LayoutConnected", TAlignLayout::Left, 110, 32);
    RectangleConnected = Make<TvxRectangle>(this, LayoutConnected, u"RectangleConnected", TAlignLayout::Left, 10, 10);
    // Turns the rectangle into a small square lamp: 11 above and below leave 10 of the footer's
    // 32, the same as its width. Grey goes with the "Disconnected" caption set below, so both
    // start in the same state.
    RectangleConnected->GetMargins().SetRect({6, 11, 6, 11});
    RectangleConnected->SetFillColor(0xFF8C8C8C);
    LabelStatus = Label(this, LayoutConnected, u"LabelStatus", u"Disconnected", 90, TAlignLayout::Client);
    // Holds the connection, security and system groups, which flow as blocks: 120, 70 and 50 come
    // to 240 and fit into the row's 260.
    FlowLayoutExpandableStatus =
        Make<TvxFlowLayout>(this, LayoutStatusBar, u"FlowLayoutExpandableStatus", TAlignLayout::Left, 260, 32);
    LayoutConnectionInfo =
        Make<TvxLayout>(this, FlowLayoutExpandableStatus, u"LayoutConnectionInfo", TAlignLayout::None, 120, 32);
    LabelConnectionBars = Label(this, LayoutConnectionInfo, u"LabelConnectionBars", u"0", 16);
    ImageConnectionRating =
        Make<TvxImage>(this, LayoutConnectionInfo, u"ImageConnectionRating", TAlignLayout::Left, 24, 24);
    // No bars before the first rating comes.
    GetFrameImageList()->AssignTo(u"ImageStatusbarConnection0", *ImageConnectionRating);
    LayoutRemotePort = Make<TvxLayout>(this, LayoutConnectionInfo, u"LayoutRemotePort", TAlignLayout::Client, 80, 32);
    LabelConnection = Label(this, LayoutRemotePort, u"LabelConnection", u"", 80, TAlignLayout::Client);
    LayoutSecure = Make<TvxLayout>(this, FlowLayoutExpandableStatus, u"LayoutSecure", TAlignLayout::None, 70, 32);
    ImageSecure = Make<TvxImage>(this, LayoutSecure, u"ImageSecure", TAlignLayout::Left, 16, 16);
    // The desktop's sign of an encrypted channel, beside "Secure".
    SetListPictures(*ImageSecure, {u"ImageSecure", u"channel-secure-symbolic", nullptr, 0xFF2E7D32}, 16, 16);
    LabelSecure = Label(this, LayoutSecure, u"LabelSecure", u"Secure", 50, TAlignLayout::Client);
    LayoutSystem = Make<TvxLayout>(this, FlowLayoutExpandableStatus, u"LayoutSystem", TAlignLayout::None, 50, 32);
    LabelSystemBars = Label(this, LayoutSystem, u"LabelSystemBars", u"0", 16);
    ImageSystemRating = Make<TvxImage>(this, LayoutSystem, u"ImageSystemRating", TAlignLayout::Left, 24, 24);
    // The lowest picture, to match the "0" in LabelSystemBars until the first value is set.
    GetFrameImageList()->AssignTo(u"ImageStatusbarSystem0", *ImageSystemRating);
    ButtonExpanderStatusBar = Button(this, LayoutStatusBar, u"ButtonExpanderStatusBar", u"", 24);
}

// The full-screen strip (shown in full screen only): a tab at the top right that collapses to a thin edge while the
// mouse is away.
void TFormMain::BuildFullScreenStrip() {
    LayoutFullScreen = Make<TvxLayout>(this, this, u"LayoutFullScreen", TAlignLayout::Top, 1118, 32);
    // Cuts off what the strip's negative margins push over the edge. Without clipping, its rounded
    // upper and right corners would show.
    LayoutFullScreen->SetClipChildren(true);
    LayoutFullScreen->SetVisible(false);
    RectangleFullScreen =
        Make<TvxRectangle>(this, LayoutFullScreen, u"RectangleFullScreen", TAlignLayout::Right, 178, 32);
    RectangleFullScreen->SetFillColor(0xFF00A8C1);
    RectangleFullScreen->XRadius = 4;
    RectangleFullScreen->YRadius = 4;
    // Left, top, right, bottom: the strip reaches 4 beyond the top and right edges, as far as its
    // corner radius. What stays visible is square there and rounded at the lower left only. The
    // bottom margin is the one the collapse animates, so the code that opens the strip resets that
    // side alone.
    RectangleFullScreen->GetMargins().SetRect({0, -4, -4, 0});
    RectangleFullScreen->SetVisible(false);
    // Aligned to the bottom, so when the growing bottom margin makes the strip shorter, the
    // buttons slide up with its lower edge and out of sight.
    LayoutFullScreenButtons =
        Make<TvxLayout>(this, RectangleFullScreen, u"LayoutFullScreenButtons", TAlignLayout::Bottom, 178, 30);
    // The gaps between the buttons then belong to the strip beneath, whose enter and leave events
    // steer the countdown.
    LayoutFullScreenButtons->SetHitTest(false);
    ButtonExitFullScreen =
        Button(this, LayoutFullScreenButtons, u"ButtonExitFullScreen", u"Exit Full Screen", 100, TAlignLayout::Right);
    ButtonMinimize = Button(this, LayoutFullScreenButtons, u"ButtonMinimize", u"Minimize", 70, TAlignLayout::Right);
    // Replaces the margins set by Button: 2 above and below leave 26 of the row's 30. Across, 104
    // and 74 make exactly the strip's 178, so a longer caption needs a wider strip as well.
    for (TvxButton* b : {ButtonExitFullScreen, ButtonMinimize})
        b->GetMargins().SetRect({2, 2, 2, 2});
}

// The content area and its left side: the side menu's buttons and panels, and its splitter. The shares and the
// videos fill the rest.
void TFormMain::BuildSideMenu() {
    LayoutMainContent = Make<TvxLayout>(this, this, u"LayoutMainContent", TAlignLayout::Client, 1118, 537);
    // In a low window its panels, tabs and logo keep sizes taller than the content: they must not paint over the
    // tool bar or the footer.
    LayoutMainContent->SetClipChildren(true);
    // The column of view buttons. Its 88 are taken off wherever the window reports the area the
    // layout may divide, as in GetLayoutData and GetDocksiteSize.
    LayoutDockSite = Make<TvxLayout>(this, LayoutMainContent, u"LayoutDockSite", TAlignLayout::Left, 88, 537);
    LayoutSideMenuButtons =
        Make<TvxLayout>(this, LayoutDockSite, u"LayoutSideMenuButtons", TAlignLayout::Left, 88, 537);
    // The buttons scroll when the column is lower than they are: three of 56 need 168, more than
    // the smallest window leaves.
    ScrollBoxSideMenuButtons =
        Make<TVertScrollBox>(this, LayoutSideMenuButtons, u"ScrollBoxSideMenuButtons", TAlignLayout::Client, 88, 537);
    ScrollBoxSideMenuButtons->OnResize = [this](TObject*) { FitSideMenuColumn(); };
    ButtonViewAttendees =
        ViewButton(this, ScrollBoxSideMenuButtons, u"ButtonViewAttendees", u"Attendees ", u"system-users-symbolic");
    ImageRaiseHandBadge = Make<TvxImage>(this, ButtonViewAttendees, u"ImageRaiseHandBadge");
    // The two marks stand one above the other: this one spans 2 to 18 down and the waiting-room
    // one 20 to 36, so both can show at once within the button's 56.
    ImageRaiseHandBadge->SetBounds(40, 2, 16, 16);
    ImageRaiseHandBadge->SetVisible(false);
    ImageWaitingRoomBadge = Make<TvxImage>(this, ButtonViewAttendees, u"ImageWaitingRoomBadge");
    ImageWaitingRoomBadge->SetBounds(40, 20, 16, 16);
    ImageWaitingRoomBadge->SetVisible(false);
    ButtonViewChat =
        ViewButton(this, ScrollBoxSideMenuButtons, u"ButtonViewChat", u"Chat", u"chat-message-new-symbolic");
    BadgeChat = Badge(this, ButtonViewChat, u"BadgeChat");
    ButtonViewFiles =
        ViewButton(this, ScrollBoxSideMenuButtons, u"ButtonViewFiles", u"Handouts", u"folder-documents-symbolic");
    BadgeFiles = Badge(this, ButtonViewFiles, u"BadgeFiles");
    // The side menu's container: its width is 0 while the side menu is closed. The classic layout shows the
    // videos at its top. Its panels keep their own width while it narrows, so it clips them: closed or sliding,
    // they must not paint over the side-menu buttons beside it.
    LayoutSideMenu = Make<TvxLayout>(this, LayoutMainContent, u"LayoutSideMenu", TAlignLayout::Left, 300, 537);
    LayoutSideMenu->SetClipChildren(true);
    LayoutClassicVideoContainer =
        Make<TvxLayout>(this, LayoutSideMenu, u"LayoutClassicVideoContainer", TAlignLayout::MostTop, 300, 353);
    // The container and its splitter appear together in the classic layout. ArrangeForLayout sets
    // both from the same flag, so they must start alike.
    LayoutClassicVideoContainer->SetVisible(false);
    SplitterClassicVideo = Make<TvxSplitter>(this, LayoutSideMenu, u"SplitterClassicVideo", TAlignLayout::Top, 300, 5);
    // The video area above the splitter keeps at least 136 and the panels below it at least 140.
    // GetClassicMinSize reports the second number to the layout manager, so a change here also
    // moves the limits used there.
    SplitterClassicVideo->MinSize = 136;
    SplitterClassicVideo->SetClientMinSize(140);
    SplitterClassicVideo->SetVisible(false);
    LayoutSideMenuPanels =
        Make<TvxLayout>(this, LayoutSideMenu, u"LayoutSideMenuPanels", TAlignLayout::Client, 300, 537);
    FFrameAttendees =
        Make<TFrameAttendees>(this, LayoutSideMenuPanels, u"FrameAttendees", TAlignLayout::Client, 300, 537);
    RectangleChatFloating =
        Make<TvxRectangle>(this, LayoutSideMenuPanels, u"RectangleChatFloating", TAlignLayout::Client, 300, 537);
    // Stands in the chat's place while the chat is in its own window. It shares the Client area
    // with the chat frame and the other panels, so what the user sees depends on which of them is
    // visible.
    RectangleChatFloating->SetVisible(false);
    LabelChatFloating =
        Label(this, RectangleChatFloating, u"LabelChatFloating", u"Chat window floated", 300, TAlignLayout::VertCenter);
    LabelChatFloating->SetTextAlign(TTextAlign::Center);
    ButtonChatFloatingDock =
        Button(this, RectangleChatFloating, u"ButtonChatFloatingDock", u"Dock", 80, TAlignLayout::None);
    // Centred by hand under the label: 110 plus half of the button's 80 is 150, the middle of the
    // 300 wide panel. The position does not follow when the side menu is made wider.
    ButtonChatFloatingDock->SetPosition({110, 290});
    // Made with new instead of Make, so name, parent and alignment are set one by one. Until
    // SetParent it belongs to the window but is not part of the visible tree.
    FFrameChats = new TFrameChats(this);
    FFrameChats->SetName(u"FrameChats");
    FFrameChats->SetParent(LayoutSideMenuPanels);
    FFrameChats->SetAlign(TAlignLayout::Client);
    FFrameChats->SetVisible(false);
    FFrameFiles = Make<TFrameFiles>(this, LayoutSideMenuPanels, u"FrameFiles", TAlignLayout::Client, 300, 537);
    // Of the three panels the attendees are the one left visible at the start; chat and handouts
    // wait hidden in the same area.
    FFrameFiles->SetVisible(false);
    // Contents alignment lays this layer over the whole side menu without taking room from the
    // panels. With its hit test off, the mouse still reaches the panels beneath.
    LayoutSideVideoDock =
        Make<TvxLayout>(this, LayoutSideMenu, u"LayoutSideVideoDock", TAlignLayout::Contents, 300, 537);
    LayoutSideVideoDock->SetHitTest(false);
    LayoutSideVideoDockTop =
        Make<TvxLayout>(this, LayoutSideVideoDock, u"LayoutSideVideoDockTop", TAlignLayout::Top, 300, 30);
    RectangleSideVideoDockTop =
        Make<TvxRectangle>(this, LayoutSideVideoDockTop, u"RectangleSideVideoDockTop", TAlignLayout::Top, 300, 3);
    SplitterSideMenu = Make<TvxSplitter>(this, LayoutMainContent, u"SplitterSideMenu", TAlignLayout::Left, 4, 537);
    // The side menu cannot be dragged narrower than 230, nor the main area narrower than 360. The
    // 230 is also the width that GetClassicMinSize reports.
    SplitterSideMenu->MinSize = 230;
    SplitterSideMenu->SetClientMinSize(360);
}

// The main container: the video container beside, above or instead of the share container, as the layout places
// them, and the dock zones over both.
void TFormMain::BuildShareAndVideo() {
    LayoutShareAndVideo =
        Make<TvxLayout>(this, LayoutMainContent, u"LayoutShareAndVideo", TAlignLayout::Client, 750, 537);
    LayoutVideoContainer =
        Make<TvxLayout>(this, LayoutShareAndVideo, u"LayoutVideoContainer", TAlignLayout::MostRight, 240, 537);
    // There is one video frame for all layouts. It starts in this container, and ArrangeForLayout
    // moves it to the classic container and back, so code must not assume a fixed parent.
    FFrameVideo = Make<TFrameVideo>(this, LayoutVideoContainer, u"FrameVideo", TAlignLayout::Client, 240, 537);
    SplitterVideo = Make<TvxSplitter>(this, LayoutShareAndVideo, u"SplitterVideo", TAlignLayout::Right, 5, 537);
    // At least 136 for the videos and 280 for the share, whichever way the splitter lies.
    // GetVideoSplitterMinSize and GetVideoSplitterClientMinSize hand these numbers to the layout
    // manager.
    SplitterVideo->MinSize = 136;
    SplitterVideo->SetClientMinSize(280);
    LayoutShareContainer =
        Make<TvxLayout>(this, LayoutShareAndVideo, u"LayoutShareContainer", TAlignLayout::Client, 500, 537);
    TabControlSliderShare =
        Make<TvxTabControlSlider>(this, LayoutShareContainer, u"TabControlSliderShare", TAlignLayout::Client, 500, 537);
    // The same kind of layer as in the side menu, here over the videos and the shares together,
    // holding the zones at the left, right and top edges.
    LayoutVideoDock = Make<TvxLayout>(this, LayoutShareAndVideo, u"LayoutVideoDock", TAlignLayout::Contents, 750, 537);
    LayoutVideoDock->SetHitTest(false);
    LayoutVideoDockLeft =
        Make<TvxLayout>(this, LayoutVideoDock, u"LayoutVideoDockLeft", TAlignLayout::MostLeft, 30, 537);
    LayoutVideoDockRight =
        Make<TvxLayout>(this, LayoutVideoDock, u"LayoutVideoDockRight", TAlignLayout::MostRight, 30, 537);
    // The side zones are aligned MostLeft and MostRight and get the full height first. The top
    // zone lies between them: 750 less twice 30 makes 690.
    LayoutVideoDockTop = Make<TvxLayout>(this, LayoutVideoDock, u"LayoutVideoDockTop", TAlignLayout::Top, 690, 30);
    RectangleVideoDockLeft =
        Make<TvxRectangle>(this, LayoutVideoDockLeft, u"RectangleVideoDockLeft", TAlignLayout::Left, 3, 537);
    RectangleVideoDockRight =
        Make<TvxRectangle>(this, LayoutVideoDockRight, u"RectangleVideoDockRight", TAlignLayout::Right, 3, 537);
    RectangleVideoDockTop =
        Make<TvxRectangle>(this, LayoutVideoDockTop, u"RectangleVideoDockTop", TAlignLayout::Top, 690, 3);
    // Takes in the side menu's zone too, which is one more reason for BuildSideMenu to come before
    // this method.
    for (TvxLayout* zone : {LayoutVideoDockLeft, LayoutVideoDockRight, LayoutVideoDockTop, LayoutSideVideoDockTop})
        zone->SetHitTest(false);
    for (TvxRectangle* bar :
         {RectangleVideoDockLeft, RectangleVideoDockRight, RectangleVideoDockTop, RectangleSideVideoDockTop}) {
        bar->SetFillColor(0xFFFF5A39);
        bar->SetStrokeThickness(0);
        // Transparent rather than invisible: the bars keep their place in the layout, and changing
        // the opacity is enough to show one. Each is 3 thick inside a zone of 30, so the zone is
        // much larger than its mark.
        bar->SetOpacity(0);
        bar->SetHitTest(false);
    }
}

// The welcome tab of the shares, with the join message.
void TFormMain::BuildWelcomeTab() {
    TabItemWelcome = Make<TvxClosableTabItem>(this, TabControlSliderShare, u"TabItemWelcome");
    // Without a close button the user cannot close the welcome tab, so the members made below stay
    // valid.
    TabItemWelcome->SetCloseButtonVisible(false);
    TabItemWelcome->SetText(u"Welcome");
    // Owned by the window and at first also placed straight on it, not in the welcome tab. It
    // stays hidden until it is needed.
    CheckboxSyncView = Make<TvxCheckBox>(this, this, u"CheckboxSyncView", TAlignLayout::None, 90, 20);
    CheckboxSyncView->SetText(u"Sync view");
    CheckboxSyncView->SetVisible(false);
    PanelWelcome = Make<TvxPanel>(this, TabItemWelcome, u"PanelWelcome", TAlignLayout::Client, 500, 500);
    LayoutWelcomLogo = Make<TvxLayout>(this, PanelWelcome, u"LayoutWelcomLogo", TAlignLayout::Top, 500, 120);
    ImageLogo = Make<TvxImage>(this, LayoutWelcomLogo, u"ImageLogo", TAlignLayout::Client, 500, 120);
    // Hidden until there is a logo to show. LayoutWelcomLogo keeps its height of 120 all the same,
    // so the message below does not jump when the logo appears.
    ImageLogo->SetVisible(false);
    RectangleWelcomeMessage =
        Make<TvxRectangle>(this, PanelWelcome, u"RectangleWelcomeMessage", TAlignLayout::Client, 500, 380);
    // Only a place for the message's views: no frame or fill of its own around an empty area.
    RectangleWelcomeMessage->SetFill(TBrush(TBrushKind::None, 0));
    RectangleWelcomeMessage->SetStroke(TStrokeBrush(TBrushKind::None, 0));
    HtmlViewerJoinMessage =
        Make<TvxHtmlViewer>(this, RectangleWelcomeMessage, u"HtmlViewerJoinMessage", TAlignLayout::Client, 500, 380);
    // The viewer and the memo below fill the same rectangle, one for HTML and one for plain text.
    // Both start hidden, so code that shows one has to keep the other hidden.
    HtmlViewerJoinMessage->SetVisible(false);
    OpenLinksOnDesktop(*HtmlViewerJoinMessage);
    MemoJoinMessage = Make<TvxMemo>(this, RectangleWelcomeMessage, u"MemoJoinMessage", TAlignLayout::Client, 500, 380);
    MemoJoinMessage->SetReadOnly(true);
    MemoJoinMessage->SetVisible(false);
}

// ---------------------------------------------------------------- IViewLayout

namespace {

// A control's size in whole pixels, fractions cut off: 240.8 by 537 becomes 240 by 537. A control
// that does not exist yet gives an empty size.
TSize ControlSize(const TControl* lControl) {
    if (!lControl) return {};
    return {int32_t(lControl->GetWidth()), int32_t(lControl->GetHeight())};
}

// The control's rectangle on the screen. Each edge is cut to whole pixels on its own, so the width
// can differ by one from ControlSize: a left edge at 10.6 with a width of 5.5 gives 10 to 16, thus
// 6. A null control gives an empty rectangle.
TRect ControlScreenBounds(const TControl* lControl) {
    if (!lControl) return {};
    const TPointF at = lControl->LocalToScreen({0, 0});
    return {int32_t(at.X), int32_t(at.Y), int32_t(at.X + lControl->GetWidth()), int32_t(at.Y + lControl->GetHeight())};
}

// The monitor whose bounds hold the rectangle's centre; 0 when none does.
int32_t MonitorOf(const TRect& lBounds) {
    constexpr int32_t cMostMonitors = 16;
    // The centre decides, so a window across two monitors belongs to the one with its middle. With
    // monitors at 0 to 1920 and 1920 to 3840, a window from 1800 to 2200 has its centre at 2000
    // and gets number 1.
    const int32_t x = lBounds.Left + lBounds.Width() / 2, y = lBounds.Top + lBounds.Height() / 2;
    for (int32_t i = 0; i < cMostMonitors; ++i) {
        const TRect m = GetMonitorBounds(i);
        // An empty rectangle marks the end of the list, so the search stops before the limit of 16
        // when there are fewer monitors.
        if (m.IsEmpty()) break;
        // Right and bottom are exclusive, so a centre on the border of two neighbours is counted
        // for one of them.
        if (x >= m.Left && x < m.Right && y >= m.Top && y < m.Bottom) return i;
    }
    // 0 is also the number of the first monitor, so a caller cannot tell a window off all screens
    // from one on that monitor.
    return 0;
}

// The window's own position and size as edges. This is the whole window, unlike
// ControlScreenBounds, which measures a control inside it.
TRect FormBounds(const TCommonCustomForm& lForm) {
    return {lForm.GetLeft(), lForm.GetTop(), lForm.GetLeft() + lForm.GetWidth(), lForm.GetTop() + lForm.GetHeight()};
}

// Keeps the layout model free of control types: ArrangeLayout answers with TRegionAlign and the
// window translates. A value without a case ends up as None, which leaves the control where it
// stands.
TAlignLayout AlignOf(TRegionAlign lAlign) {
    switch (lAlign) {
    case TRegionAlign::MostLeft:
        return TAlignLayout::MostLeft;
    case TRegionAlign::MostRight:
        return TAlignLayout::MostRight;
    case TRegionAlign::MostTop:
        return TAlignLayout::MostTop;
    case TRegionAlign::Client:
        return TAlignLayout::Client;
    case TRegionAlign::Left:
        return TAlignLayout::Left;
    case TRegionAlign::Right:
        return TAlignLayout::Right;
    case TRegionAlign::Top:
        return TAlignLayout::Top;
    default:
        return TAlignLayout::None;
    }
}

// The size is zeroed after the alignment is set. A region marked ZeroSize thus takes no room
// although it stays in the tree with its alignment.
void Place(TControl* lControl, const TRegionPlace& lPlace) {
    lControl->SetAlign(AlignOf(lPlace.Align));
    if (lPlace.ZeroSize) lControl->SetSize(0, 0);
}

} // namespace

// The container the current layout uses for videos. It goes by FCurrentLayout and not by the
// frame's actual parent, so within SetLayoutData it names the old container until FCurrentLayout
// is set.
TControl* TFormMain::CurrentVideoContainer() const {
    return FCurrentLayout == loClassic ? LayoutClassicVideoContainer : LayoutVideoContainer;
}

// Describes the window to the layout manager; SetLayoutData is the way back. For each pane the
// facts are gathered in a TAreaFacts and AreaPane makes the pane's data from them. Nothing in the
// window is changed.
void TFormMain::GetLayoutData(TLayoutData& lData) {
    Guarded(this, u"GetLayoutData", [&] {
        // What the layout can divide: the content without the column of view buttons. With the
        // sizes from BuildLayout that is 1118 - 88 = 1030.
        lData.Width = int32_t(LayoutMainContent->GetWidth() - LayoutDockSite->GetWidth());
        lData.Height = int32_t(LayoutMainContent->GetHeight());
        // Floating is read from the form pointer. For a docked area the window's bounds and
        // monitor keep their defaults, so they mean something only when Floating is set.
        const auto floating = [](TCommonCustomForm* lForm, TAreaFacts& f) {
            f.Floating = lForm != nullptr;
            if (lForm) {
                f.WindowBounds = FormBounds(*lForm);
                f.Monitor = MonitorOf(f.WindowBounds);
            }
        };
        TAreaFacts menu;
        // A closed side menu is 0 wide, and SetLayoutData reads that same 0 as closed.
        menu.Width = LayoutSideMenu->GetWidth();
        menu.Height = LayoutSideMenu->GetHeight();
        lData.Panes[cLayoutPaneSideMenu] = AreaPane(menu);
        TAreaFacts video;
        // The test for the logic comes first, so without it the pane simply counts as not
        // available.
        video.Available = HasVideoLogic() && VideoLogic()->IsMyVideoAvailable();
        const TControl* container = CurrentVideoContainer();
        // The size of the docked place, even while the videos float; the floating window's size
        // goes into WindowBounds.
        video.Width = container->GetWidth();
        video.Height = container->GetHeight();
        floating(FFloatedVideoAreaForm, video);
        lData.Panes[cLayoutPaneVideo] = AreaPane(video);
        TAreaFacts chat;
        chat.Available = HasChatLogic() && ChatLogic()->IsChatAvailable();
        // Taken from the chat frame itself rather than from a container, so it follows the frame
        // wherever it currently sits.
        chat.Width = FFrameChats->GetWidth();
        chat.Height = FFrameChats->GetHeight();
        floating(FFloatedChatAreaForm, chat);
        lData.Panes[cLayoutPaneChat] = AreaPane(chat);
        TAreaFacts share;
        share.Width = LayoutShareContainer->GetWidth();
        share.Height = LayoutShareContainer->GetHeight();
        lData.Panes[cLayoutPaneShare] = AreaPane(share);
    });
}

// Puts a layout into effect: side menu first, then the regions, the one size the layout takes from
// the data, the floating windows and last the menus. FCurrentLayout must still hold the old layout
// while the regions are arranged, since ArrangeLayout is given both the old and the new one.
void TFormMain::SetLayoutData(const TLayoutData& lData) {
    Guarded(this, u"SetLayoutData", [&] {
        const TLayoutAreaData& menu = lData.Panes[cLayoutPaneSideMenu];
        if (menu.Width != 0) {
            // Checked before the width is set, so the width from the data has the last word over
            // one that opening the menu may have set.
            ButtonSideMenu->SetIsChecked(true);
            LayoutSideMenu->SetWidth(menu.Width);
        } else
            ButtonSideMenu->SetIsChecked(false);
        // Holds back the realignment until EndUpdate, so the half-arranged regions in between are
        // not laid out one after another.
        LayoutShareAndVideo->BeginUpdate();
        ArrangeForLayout(lData.Layout);
        // Asked a second time with the same three inputs, because ArrangeForLayout keeps its
        // answer to itself. Both calls agree as long as nothing in between changes FCurrentLayout
        // or the floating window.
        const TLayoutArrangement a = ArrangeLayout({lData.Layout, FCurrentLayout, FFloatedVideoAreaForm != nullptr});
        const TLayoutAreaData& video = lData.Panes[cLayoutPaneVideo];
        // The layout takes one dimension from the data and leaves the other to the alignment. For
        // VideoWidth, a video pane of 240 by 537 sets the container's width to 240 and ignores the
        // 537.
        switch (a.SizeFromData) {
        case TLayoutSize::VideoWidth:
            LayoutVideoContainer->SetWidth(video.Width);
            break;
        case TLayoutSize::VideoHeight:
            LayoutVideoContainer->SetHeight(video.Height);
            break;
        case TLayoutSize::ClassicHeight:
            LayoutClassicVideoContainer->SetHeight(video.Height);
            break;
        default:
            break;
        }
        LayoutShareAndVideo->EndUpdate();
        LayoutShareAndVideo->Repaint();
        // The old layout must be saved before it is overwritten. Applying the same layout twice
        // leaves both fields equal.
        FPreviousLayout = FCurrentLayout;
        FCurrentLayout = lData.Layout;
        FFrameLayout->SetCheckedStatus(TLayoutCheckedStatus(LayoutPopupIndex(lData.Layout)));
        // Position and size are cut to whole pixels separately and then added, so the window gets
        // exactly the stored size: 100, 50 and 400 by 300 become 100, 50, 500, 350.
        const auto rect = [](const TLayoutAreaData& p) {
            return TRect{int32_t(p.Left), int32_t(p.Top), int32_t(p.Left) + int32_t(p.Width),
                         int32_t(p.Top) + int32_t(p.Height)};
        };
        // Floating comes after the docked arrangement is complete and FCurrentLayout is set, so
        // code called from here sees the new layout.
        if (video.State == lpsFloating) FloatVideos(rect(video));
        const TLayoutAreaData& chat = lData.Panes[cLayoutPaneChat];
        if (chat.State == lpsFloating) FloatChats(rect(chat));
        // Last, because the entries' enabled state depends on whether the videos now float.
        UpdateLayoutMenus();
    });
}

// The regions for a layout; the side menu's state is already set.
void TFormMain::ArrangeForLayout(TScreenLayout lLayout) {
    // Floating videos count as an input, since the docked regions then have no video to make room
    // for.
    const bool floating = FFloatedVideoAreaForm != nullptr;
    const TLayoutArrangement a = ArrangeLayout({lLayout, FCurrentLayout, floating});
    // Some combinations call for no arrangement; the regions then stay exactly as they are.
    if (!a.Arranges) return;
    if (a.MoveVideoFrame) {
        TControl* container = a.VideoInClassic ? LayoutClassicVideoContainer : LayoutVideoContainer;
        // The parent is set only when it really changes, which spares the frame a needless removal
        // and insertion.
        if (FFrameVideo->GetParent() != container) FFrameVideo->SetParent(container);
        FFrameVideo->SetAlign(TAlignLayout::Client);
    }
    // A layout may insist on an open side menu. Otherwise the user's choice stands, and for a
    // closed menu the splitter beside it is narrowed to 0 so that no bar remains at the edge.
    if (a.CheckSideMenu)
        ButtonSideMenu->SetIsChecked(true);
    else if (!ButtonSideMenu->GetIsChecked())
        SplitterSideMenu->SetWidth(0);
    // A container and its splitter share one flag, so no splitter is left standing without the
    // area it resizes.
    LayoutVideoContainer->SetVisible(a.VideoVisible);
    SplitterVideo->SetVisible(a.VideoVisible);
    LayoutClassicVideoContainer->SetVisible(a.ClassicVisible);
    SplitterClassicVideo->SetVisible(a.ClassicVisible);
    Place(LayoutVideoContainer, a.Video);
    Place(SplitterVideo, a.Splitter);
    // Aligned to the top, the splitter lies flat and its thickness is the height; otherwise it
    // stands upright and the thickness is the width. A splitter that Place has just set to zero
    // size is not widened again here.
    if (a.Splitter.Align == TRegionAlign::Top)
        SplitterVideo->SetHeight(TvxLayoutManager::cSplitter);
    else if (!a.Splitter.ZeroSize)
        SplitterVideo->SetWidth(TvxLayoutManager::cSplitter);
    Place(LayoutShareContainer, a.Share);
    // The splitter stands between the video container and the share: after the video on its side.
    if (a.Video.Align == TRegionAlign::MostLeft || a.Video.Align == TRegionAlign::MostTop)
        SplitterVideo->SetPosition({0, 0});
}

// Writes marks and enabled states afresh from FCurrentLayout and the floating window, keeping no
// state of its own. It can therefore be called after any change, and repeated calls give the same
// result.
void TFormMain::UpdateLayoutMenus() {
    const std::pair<TvxMenuItem*, TScreenLayout> items[] = {
        {MenuItemLayout1, loStyle1},        {MenuItemLayout2, loStyle2},        {MenuItemLayout3, loStyle3},
        {MenuItemLayoutClassic, loClassic}, {MenuItemLayoutVideoOnly, loVideo}, {MenuItemLayoutShareOnly, loShare}};
    const bool floating = FFloatedVideoAreaForm != nullptr;
    for (const auto& [item, layout] : items) {
        item->SetIsChecked(FCurrentLayout == layout);
        // While the videos float only the share-only arrangement can be chosen.
        item->SetEnabled(layout == loShare || !floating);
    }
}

void TFormMain::SetRibbonExpanded(bool) {}

bool TFormMain::IsLayoutAvailable() {
    return true;
}

// Reports the docked place of the videos in the current layout, even while they float.
// GetFloatingVideosBounds answers for the floating window.
void TFormMain::GetVideoAreaScreenBounds(TRect& lBounds) {
    lBounds = Guarded(this, u"GetVideoAreaScreenBounds", TRect{},
                      [&] { return ControlScreenBounds(CurrentVideoContainer()); });
}

// The form pointer is the one sign of floating throughout this code, so it has to be cleared when
// the videos are docked again.
bool TFormMain::IsVideoAreaFloating() {
    return FFloatedVideoAreaForm != nullptr;
}

bool TFormMain::IsChatFloating() {
    return FFloatedChatAreaForm != nullptr;
}

// The outputs are cleared first, so a false result comes with an empty rectangle and monitor 0.
// The rectangle is that of the video frame inside the floating window, without the window's
// border; GetLayoutData reports the whole window instead.
bool TFormMain::GetFloatingVideosBounds(TRect& lBounds, int32_t& lMonitor) {
    lBounds = {};
    lMonitor = 0;
    return Guarded(this, u"GetFloatingVideosBounds", false, [&] {
        if (!FFloatedVideoAreaForm) return false;
        lBounds = ControlScreenBounds(FFrameVideo);
        lMonitor = MonitorOf(lBounds);
        return true;
    });
}

// The chat's counterpart of GetFloatingVideosBounds, with the same rule for the outputs when the
// chat is docked.
bool TFormMain::GetFloatingChatsBounds(TRect& lBounds, int32_t& lMonitor) {
    lBounds = {};
    lMonitor = 0;
    return Guarded(this, u"GetFloatingChatsBounds", false, [&] {
        if (!FFloatedChatAreaForm) return false;
        lBounds = ControlScreenBounds(FFrameChats);
        lMonitor = MonitorOf(lBounds);
        return true;
    });
}

// Measures the chat frame whether it is docked or floating, while GetFloatingChatsBounds answers
// for a floating chat alone.
void TFormMain::GetChatScreenBounds(TRect& lBounds) {
    lBounds = Guarded(this, u"GetChatScreenBounds", TRect{}, [&] { return ControlScreenBounds(FFrameChats); });
}

// The dock site is the side menu's container and the main container: the view buttons' column stands apart.
void TFormMain::GetDocksiteSize(TSize& lSize) {
    // The same area that GetLayoutData reports as width and height. The two have to stay alike, or
    // the layout manager would reckon with two different totals.
    lSize = Guarded(this, u"GetDocksiteSize", TSize{}, [&] {
        return TSize{int32_t(LayoutMainContent->GetWidth() - LayoutDockSite->GetWidth()),
                     int32_t(LayoutMainContent->GetHeight())};
    });
}

void TFormMain::GetShareAreaSize(TSize& lSize) {
    lSize = ControlSize(LayoutShareContainer);
}

// Follows the current layout: the three styles use the video container, video only the whole main
// area, and classic the container in the side menu. In the share-only layout there is no video
// area and the size is empty.
void TFormMain::GetVideoAreaSize(TSize& lSize) {
    switch (FCurrentLayout) {
    case loStyle1:
    case loStyle2:
    case loStyle3:
        lSize = ControlSize(LayoutVideoContainer);
        break;
    case loVideo:
        lSize = ControlSize(LayoutShareAndVideo);
        break;
    case loClassic:
        lSize = ControlSize(LayoutClassicVideoContainer);
        break;
    default:
        lSize = {};
    }
}

// The null test allows a call before BuildSideMenu has run; the answer is then the same 0 as for a
// closed side menu.
float TFormMain::GetSideMenuWidth() {
    return LayoutSideMenu ? LayoutSideMenu->GetWidth() : 0;
}

TScreenLayout TFormMain::GetCurrentLayout() {
    return FCurrentLayout;
}

// Sets the mark alone. Unlike the menu click and the hot key, it does not apply the user's layout,
// so it suits a state that comes from elsewhere.
void TFormMain::SetFollowMyLayoutChecked(bool lChecked) {
    Guarded(this, u"SetFollowMyLayoutChecked", [&] { SetControlAndTagChecked(MenuItemFollowMyLayout, lChecked); });
}

bool TFormMain::IsFollowMyLayoutChecked() {
    return MenuItemFollowMyLayout->GetIsChecked();
}

void TFormMain::SetMainVideoUser(const String&) {}

// The size box keeps each entry's size in its tag. All tags are collected in entry order, so the
// index found in the list is also the entry's index in the box. GetVideoPIPSize then returns the
// chosen entry's tag, which need not equal lSize.
void TFormMain::SetVideoPIPSize(int32_t lSize) {
    Guarded(this, u"SetVideoPIPSize", [&] {
        TvxComboBox* box = FFrameVideo->ComboBoxSize;
        std::vector<int32_t> tags;
        for (int i = 0; i < box->GetCount(); ++i)
            tags.push_back(box->GetListItem(i)->GetTag());
        box->SetItemIndex(NearestPIPEntry(tags, lSize));
    });
}

int32_t TFormMain::GetVideoPIPSize() {
    return Guarded(this, u"GetVideoPIPSize", int32_t(0), [&] {
        TvxComboBox* box = FFrameVideo->ComboBoxSize;
        const int i = box->GetItemIndex();
        // With nothing selected the index is -1, and the answer is 0 instead of a read outside the
        // list.
        return i >= 0 && i < box->GetCount() ? int32_t(box->GetListItem(i)->GetTag()) : int32_t(0);
    });
}

bool TFormMain::IsLayoutLocked() {
    return false;
}

void TFormMain::ExtraLayoutHook() {}

void TFormMain::GetClassicMinSize(TSize& lSize) {
    // Width from one splitter and height from another: with the values set in BuildSideMenu this
    // gives 230 by 140.
    lSize = {int32_t(SplitterSideMenu->MinSize), int32_t(SplitterClassicVideo->GetClientMinSize())};
}

// One number serves as width and height, because SplitterVideo stands upright or lies flat
// depending on the layout. The caller picks the direction it needs; with the value from
// BuildShareAndVideo both are 280.
void TFormMain::GetVideoSplitterClientMinSize(TSize& lSize) {
    const int32_t s = int32_t(SplitterVideo->GetClientMinSize());
    lSize = {s, s};
}

// The limit for the video side of the same splitter, again given for both directions: 136 by 136.
void TFormMain::GetVideoSplitterMinSize(TSize& lSize) {
    const int32_t s = int32_t(SplitterVideo->MinSize);
    lSize = {s, s};
}

bool TFormMain::IsFloatingAreaMinimized(int32_t lArea) {
    return Guarded(this, u"IsFloatingAreaMinimized", false, [&] {
        // Area 0 is the videos' window, 1 the chat's and 2 the main window. An unknown number, or
        // an area that is not floating, gives a null form and so the answer false. The casts give
        // the branches one common type.
        const TCommonCustomForm* form = lArea == 0   ? static_cast<TCommonCustomForm*>(FFloatedVideoAreaForm)
                                        : lArea == 1 ? static_cast<TCommonCustomForm*>(FFloatedChatAreaForm)
                                        : lArea == 2 ? static_cast<TCommonCustomForm*>(this)
                                                     : nullptr;
        return form && form->GetWindowState() == wsMinimized;
    });
}

// SetBounds takes a width and a height where the rectangle has edges: 100, 50, 900, 650 becomes a
// window of 800 by 600 at 100, 50. GetMainFormBounds makes the opposite conversion.
void TFormMain::SetMainFormBounds(const TRect& lBounds) {
    Guarded(this, u"SetMainFormBounds",
            [&] { SetBounds(lBounds.Left, lBounds.Top, lBounds.Width(), lBounds.Height()); });
}

void TFormMain::GetMainFormBounds(TRect& lBounds, int32_t& lMonitor) {
    lBounds = FormBounds(*this);
    lMonitor = MonitorOf(lBounds);
}

// ---------------------------------------------------------------- the layout's controls

void TFormMain::ConnectLayoutHandlers() {
    Guarded(this, u"ConnectLayoutHandlers", [&] {
        // One handler for the six entries; it looks the layout up by Sender.
        for (TvxMenuItem* item : {MenuItemLayout1, MenuItemLayout2, MenuItemLayout3, MenuItemLayoutClassic,
                                  MenuItemLayoutShareOnly, MenuItemLayoutVideoOnly})
            item->OnClick = MakeMethod(this, &TFormMain::MenuItemLayoutClick);
        for (TvxMenuItem* item : {MenuItemBestFit, MenuItemTabs, MenuItemConversation})
            item->OnClick = MakeMethod(this, &TFormMain::MenuItemVideoStyleClick);
        MenuItemFloatAll->OnClick = MakeMethod(this, &TFormMain::MenuItemFloatAllClick);
        MenuItemDockAll->OnClick = MakeMethod(this, &TFormMain::MenuItemDockAllClick);
        MenuItemOpenSideMenu->OnClick = MakeMethod(this, &TFormMain::MenuItemSideMenuClick);
        MenuItemCloseSideMenu->OnClick = MakeMethod(this, &TFormMain::MenuItemSideMenuClick);
        // With auto-check the entry flips its mark before OnClick runs, so the handler reads the
        // new state and does not flip it again.
        MenuItemFollowMyLayout->SetAutoCheck(true);
        MenuItemFollowMyLayout->OnClick = MakeMethod(this, &TFormMain::MenuItemFollowMyLayoutClick);
        MenuItemApplyMyLayout->OnClick = MakeMethod(this, &TFormMain::MenuItemApplyMyLayoutClick);
        MenuItemFullScreen->OnClick = MakeMethod(this, &TFormMain::MenuItemFullScreenClick);
        ButtonExitFullScreen->OnClick = MakeMethod(this, &TFormMain::ButtonExitFullScreenClick);
        ButtonMinimize->OnClick = MakeMethod(this, &TFormMain::ButtonMinimizeClick);
        RectangleFullScreen->OnMouseEnter = MakeMethod(this, &TFormMain::RectangleFullScreenMouseEnter);
        RectangleFullScreen->OnMouseLeave = MakeMethod(this, &TFormMain::RectangleFullScreenMouseLeave);
        // The mouse over the strip's buttons is over the strip: it does not collapse under them.
        for (TvxButton* b : {ButtonExitFullScreen, ButtonMinimize}) {
            // Moving from the strip to one of its buttons may fire the strip's leave event; the
            // button's enter event then stops the countdown again.
            b->OnMouseEnter = MakeMethod(this, &TFormMain::RectangleFullScreenMouseEnter);
            b->OnMouseLeave = MakeMethod(this, &TFormMain::RectangleFullScreenMouseLeave);
        }
        TimerFullScreenButton->OnTimer = MakeMethod(this, &TFormMain::TimerFullScreenButtonTimer);
        TimerHotKey->OnTimer = MakeMethod(this, &TFormMain::TimerHotKeyTimer);
        OnKeyDown = MakeMethod(this, &TFormMain::FormKeyDown);
        // The splitters share their handlers, but the first two handlers act only for
        // SplitterSideMenu. Releasing any of the three reaches the layout manager.
        for (TvxSplitter* s : {SplitterSideMenu, SplitterVideo, SplitterClassicVideo}) {
            s->OnMouseDown = MakeMethod(this, &TFormMain::SplitterMouseDown);
            s->OnMouseMove = MakeMethod(this, &TFormMain::SplitterMouseMove);
            s->OnMouseUp = MakeMethod(this, &TFormMain::SplitterMouseUp);
        }
        LayoutVideoContainer->OnResize = MakeMethod(this, &TFormMain::VideoContainerResize);
        LayoutClassicVideoContainer->OnResize = MakeMethod(this, &TFormMain::VideoContainerResize);
        // Float and dock use the same handler, which switches to the other state, so either button
        // works without knowing the present one.
        FFrameVideo->ButtonFloat->OnClick = MakeMethod(this, &TFormMain::FrameVideoSwitchFloat);
        FFrameVideo->ButtonDock->OnClick = MakeMethod(this, &TFormMain::FrameVideoSwitchFloat);
        FFrameChats->OnSwitchFloat = MakeMethod(this, &TFormMain::FrameChatsSwitchFloat);
        ButtonChatFloatingDock->OnClick = MakeMethod(this, &TFormMain::ButtonChatFloatingDockClick);
        // Exactly one of the two entries is enabled, opposite to the button's state, so the menu
        // offers only the step that would change something.
        MenuItemOpenSideMenu->SetEnabled(!ButtonSideMenu->GetIsChecked());
        MenuItemCloseSideMenu->SetEnabled(ButtonSideMenu->GetIsChecked());
        UpdateLayoutMenus();
        ConnectSizingHandlers();
    });
}

void TFormMain::MenuItemLayoutClick(TObject* Sender) {
    Guarded(this, u"MenuItemLayoutClick", [&] {
        const std::pair<TObject*, TScreenLayout> items[] = {
            {MenuItemLayout1, loStyle1},        {MenuItemLayout2, loStyle2},        {MenuItemLayout3, loStyle3},
            {MenuItemLayoutClassic, loClassic}, {MenuItemLayoutShareOnly, loShare}, {MenuItemLayoutVideoOnly, loVideo}};
        // Choosing the layout that already applies does not set it again. The marks are written
        // afterwards in either case, since the click may have moved the radio mark by itself.
        for (const auto& [item, layout] : items)
            if (item == Sender && LayoutManager()->GetLayout() != layout) LayoutManager()->SetLayout(layout);
        UpdateLayoutMenus();
    });
}

void TFormMain::MenuItemVideoStyleClick(TObject* Sender) {
    Guarded(this, u"MenuItemVideoStyleClick", [&] {
        TVideos* videos = VideoLogic()->GetVideos();
        // The main user is carried over, so changing the style keeps the same person in the large
        // place. Without videos the name is empty.
        const String main = videos ? videos->GetMainVideoUserDN() : String();
        // Whatever is not one of the two named entries counts as best fit, so a further entry
        // connected to this handler needs its own branch.
        const TVideoStyle style = Sender == MenuItemTabs           ? vsTabs
                                  : Sender == MenuItemConversation ? vsConversation
                                                                   : vsBestFit;
        VideoLogic()->ChangeVideoStyle(style, main);
    });
}

// An entry of the picture-in-picture or composition sub-menu: that style with that user as the main video.
void TFormMain::MenuItemVideoUserClick(TObject* Sender) {
    Guarded(this, u"MenuItemVideoUserClick", [&] {
        auto* item = dynamic_cast<TvxMenuItem*>(Sender);
        if (!item) return;
        // The user's name and the parent are read before the style changes, because that change
        // leads to a rebuild of the very menu this entry belongs to.
        const String dn = item->GetTagString();
        // RebuildVideoUserMenus makes equal entries for both sub-menus, so only the parent tells
        // which style is meant.
        const bool pip = item->GetParentMenuItem() == MenuItemPictureInPicture;
        VideoLogic()->ChangeVideoStyle(pip ? vsPIP : vsComposition, dn);
        VideoLogic()->ChangeVideoUserDN(dn);
    });
}

void TFormMain::MenuItemFloatAllClick(TObject*) {
    Guarded(this, u"MenuItemFloatAllClick", [&] { FFrameVideo->DoVideoFloatAll(); });
}

void TFormMain::MenuItemDockAllClick(TObject*) {
    Guarded(this, u"MenuItemDockAllClick", [&] { FFrameVideo->DoVideoDockAll(); });
}

// Takes the enabled states from the video logic one by one. Without the logic the entries keep the
// state they had.
void TFormMain::OnVideoStyleMenusChange(TObject*, const String&) {
    Guarded(this, u"OnVideoStyleMenusChange", [&] {
        if (!HasVideoLogic()) return;
        TVideoLogic& logic = *VideoLogic();
        MenuItemBestFit->SetEnabled(logic.IsBestFitEnabled());
        MenuItemTabs->SetEnabled(logic.IsTabsEnabled());
        MenuItemPictureInPicture->SetEnabled(logic.IsPictureInPictureEnabled());
        MenuItemConversation->SetEnabled(logic.IsConversationEnabled());
        MenuItemComposition->SetEnabled(logic.IsCompositionEnabled());
        MenuItemFloatAll->SetEnabled(logic.IsFloatAllEnabled());
        MenuItemDockAll->SetEnabled(logic.IsDockAllEnabled());
    });
}

void TFormMain::OnVideoStyleChange(TObject*, const String&) {
    Guarded(this, u"OnVideoStyleChange", [&] {
        TVideos* videos = HasVideoLogic() ? VideoLogic()->GetVideos() : nullptr;
        // Without videos the marks stay as they are, since there is no style to show.
        if (!videos) return;
        const TVideoStyle style = videos->GetStyle();
        MenuItemBestFit->SetIsChecked(style == vsBestFit);
        MenuItemTabs->SetIsChecked(style == vsTabs);
        MenuItemPictureInPicture->SetIsChecked(style == vsPIP);
        MenuItemComposition->SetIsChecked(style == vsComposition);
        MenuItemConversation->SetIsChecked(style == vsConversation);
        // The marks in the user sub-menus depend on the style as well, so they have to follow each
        // style change.
        RebuildVideoUserMenus();
    });
}

void TFormMain::OnVideoSubMenusChange(TObject*, const String&) {
    Guarded(this, u"OnVideoSubMenusChange", [&] { RebuildVideoUserMenus(); });
}

// Brings the two user sub-menus in line with the videos. Entries are made anew only if the users
// changed; texts and marks are refreshed every time. Without logic or videos the list is empty and
// both menus are emptied.
void TFormMain::RebuildVideoUserMenus() {
    TVideos* videos = HasVideoLogic() ? VideoLogic()->GetVideos() : nullptr;
    const std::vector<TSmartVideoDisplayDimensions> all =
        videos ? videos->GetAllVideos() : std::vector<TSmartVideoDisplayDimensions>();
    const TVideoStyle style = videos ? videos->GetStyle() : vsBestFit;
    const String main = videos ? videos->GetMainVideoUserDN() : String();
    // The same users as before keep their entries: a style chosen from an entry rebuilds these menus while the
    // entry's own click still runs.
    const auto sameUsers = [&](TvxMenuItem* lMenu) {
        // Number, order and names must match. If the users A, B become B, A, the entries are made
        // anew although the same people are there.
        if (lMenu->GetItemsCount() != int(all.size())) return false;
        for (size_t i = 0; i < all.size(); ++i) {
            auto* item = dynamic_cast<TvxMenuItem*>(lMenu->GetItem(int(i)));
            if (!item || item->GetTagString() != all[i].UserDN) return false;
        }
        return true;
    };
    for (TvxMenuItem* menu : {MenuItemPictureInPicture, MenuItemComposition}) {
        const bool styled = menu == MenuItemPictureInPicture ? style == vsPIP : style == vsComposition;
        if (!sameUsers(menu)) {
            // Frees the old entries, so no pointer to one of them may be kept beyond a rebuild.
            ClearMenuItem(menu);
            for (const TSmartVideoDisplayDimensions& v : all) {
                auto* item = new TvxMenuItem(this);
                // MenuItemVideoUserClick reads the user from here, as the visible text is a
                // display name.
                item->SetTagString(v.UserDN);
                AddMenuSubItem(menu, item);
                item->OnClick = MakeMethod(this, &TFormMain::MenuItemVideoUserClick);
            }
        }
        // Also runs for kept entries: a display name or the main user can change while the list of
        // users stays the same.
        for (size_t i = 0; i < all.size(); ++i) {
            auto* item = static_cast<TvxMenuItem*>(menu->GetItem(int(i)));
            item->SetText(all[i].UserCN);
            // A mark shows only in the sub-menu of the active style. The comparison ignores case,
            // while sameUsers compares exactly; a name that differs in case alone leads to new
            // entries but can still be marked as the main user.
            item->SetIsChecked(styled && SameText(all[i].UserDN, main));
        }
    }
}

void TFormMain::MenuItemSideMenuClick(TObject* Sender) {
    // Both entries work through the header button, so opening and closing follow one path however
    // the user asks for it. Checked means open.
    Guarded(this, u"MenuItemSideMenuClick", [&] { ButtonSideMenu->SetIsChecked(Sender == MenuItemOpenSideMenu); });
}

void TFormMain::MenuItemFollowMyLayoutClick(TObject*) {
    Guarded(this, u"MenuItemFollowMyLayoutClick", [&] {
        // Already the new state, because of the auto-check set in ConnectLayoutHandlers. Switching
        // following on also applies the layout at once; switching it off leaves the window as it
        // is.
        const bool checked = MenuItemFollowMyLayout->GetIsChecked();
        SetControlAndTagChecked(MenuItemFollowMyLayout, checked);
        if (checked) LayoutManager()->ApplyMyLayout();
        UpdateControls();
    });
}

void TFormMain::MenuItemApplyMyLayoutClick(TObject*) {
    Guarded(this, u"MenuItemApplyMyLayoutClick", [&] { LayoutManager()->ApplyMyLayout(); });
}

// ---------------------------------------------------------------- splitters and resizing

void TFormMain::SplitterMouseDown(TObject* Sender, TMouseButton, TShiftState, float, float) {
    // Marks a drag of the side-menu splitter. Mouse moves also arrive without a button held down,
    // and SplitterMouseMove must ignore those.
    if (Sender == SplitterSideMenu) FSplitterMoving = true;
}

void TFormMain::SplitterMouseMove(TObject* Sender, TShiftState, float, float) {
    Guarded(this, u"SplitterSideMenuMouseMove", [&] {
        if (Sender != SplitterSideMenu || !FSplitterMoving || !HasLayoutManager()) return;
        // Dragging changes the room left for the main area, so the video area is worked out again
        // during the drag. Styles 1 and 2 have the videos at the side and take the width, style 3
        // has them above and takes the height; the other layouts need no change here.
        const TSize area = LayoutManager()->CalcVideoArea(FCurrentLayout);
        if (FCurrentLayout == loStyle1 || FCurrentLayout == loStyle2)
            LayoutVideoContainer->SetWidth(float(area.cx));
        else if (FCurrentLayout == loStyle3)
            LayoutVideoContainer->SetHeight(float(area.cy));
    });
}

void TFormMain::SplitterMouseUp(TObject* Sender, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"SplitterMouseUp", [&] {
        // Cuts the position to a whole pixel, 388.7 to 388, so the neighbouring areas do not begin
        // between two pixels.
        const auto whole = [](TControl* c) { c->GetPosition().SetX(float(int32_t(c->GetPosition().GetX()))); };
        if (Sender == SplitterSideMenu) {
            whole(SplitterSideMenu);
            // The drag has changed the video container's size as well, so the video splitter may
            // have come to rest on a fraction too.
            whole(SplitterVideo);
            FSplitterMoving = false;
        } else if (Sender == SplitterVideo)
            whole(SplitterVideo);
        // After the rounding, so the manager sees the final positions. It is told for each
        // splitter, including the classic one, which needs no rounding here.
        if (HasLayoutManager()) LayoutManager()->SplitterMoved();
    });
}

void TFormMain::ResizeLayoutAreas() {
    Guarded(this, u"FormResize", [&] {
        // Nothing is resized while the window closes, nor while the layout manager is tied to
        // another view; its sizes would then not be meant for this window.
        if (FClosing || !HasLayoutManager() || LayoutManager()->GetViewLayout() != this) return;
        TvxLayoutManager& manager = *LayoutManager();
        const TSize menu = manager.CalcSideMenuArea();
        // 0 means there is no width to set, as with a closed side menu. The side menu is settled
        // before the video area is asked for, so a manager that reads the width back through
        // GetSideMenuWidth gets the new one.
        if (menu.cx > 0) LayoutSideMenu->SetWidth(float(menu.cx));
        const TSize video = manager.CalcVideoArea(FCurrentLayout);
        // Which dimension counts depends on the layout: the width for styles 1 and 2, the height
        // for style 3 and classic. In the share-only and video-only layouts the alignment does the
        // whole work.
        if (FCurrentLayout == loStyle1 || FCurrentLayout == loStyle2)
            LayoutVideoContainer->SetWidth(float(video.cx));
        else if (FCurrentLayout == loStyle3)
            LayoutVideoContainer->SetHeight(float(video.cy));
        else if (FCurrentLayout == loClassic)
            LayoutClassicVideoContainer->SetHeight(float(video.cy));
        // The window manager put the window into full screen or out of it on its own.
        if (vxPlatform().CheckFullScreenState(this)) manager.SwitchFullScreen();
    });
}

void TFormMain::VideoContainerResize(TObject*) {
    Guarded(this, u"VideoContainerResize", [&] {
        // Not while the window closes: the logic is gone, and a queued call would outlive the window.
        if (!FDataModule || FClosing) return;
        // Removing a waiting call before adding a new one leaves a single call in the queue: ten
        // resize events in a row lead to one UpdateLayout.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormMain::DeferredUpdateVideos));
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredUpdateVideos), TValue());
        // The layout manager is told at once, while the video frame's own arrangement waits for
        // the queued call, when the container has its final size.
        if (HasLayoutManager()) LayoutManager()->UpdateVideos();
    });
}

void TFormMain::DeferredUpdateVideos(const TValue&) {
    Guarded(this, u"DeferredUpdateVideos", [&] {
        // Tested again, because the queued call runs later and the conference module may have gone
        // since it was added.
        if (DataModuleConference() && FFrameVideo) FFrameVideo->UpdateLayout();
    });
}
