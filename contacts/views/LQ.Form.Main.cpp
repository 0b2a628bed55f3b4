/*
 * Builds the program's main window and carries it through sign-in, use and sign-out. The
 * constructor makes the controls, and Initialize then ties them to the global logic, which must
 * already be set, by handing out this window as its view along with callbacks the destructor takes
 * back. ShowConnected swaps this window with the sign-in window and loads the account's settings,
 * while Disconnect stores them and empties the pages. Page changes go through SetCurrentPageState,
 * and changes of the own state run through SetSelfStateImage to the tray icon and the menus. Many
 * methods run their body in Guarded, and those that return a value give it a fallback result.
 */
#include "contacts/views/LQ.Form.Main.h"

#include <algorithm>
#include <tuple>

#include "client/views/shared/Shared.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "contacts/logic/LQ.HXPipeSession.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Settings.h"
#include "contacts/views/LQ.Frame.Chats.h"
#include "contacts/views/LQ.Frame.Contacts.h"
#include "contacts/views/LQ.Frame.MeetNow.h"
#include "contacts/views/LQ.Frame.Messages.h"
#include "contacts/views/LQ.Frame.MyAccount.h"
#include "contacts/views/LQ.Frame.Notification.h"
#include "contacts/views/LQ.MessageConfirm.h"
#include "contacts/views/LQ.View.Pages.h"
#include "controls/FMX.vxPictures.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.TrayIcon.h"
#include "platform/screen/Input.h"
#include "platform/screen/Windows.h"

namespace {

// The program's dialogs stand centred on its main form: the sign-in window while nobody is signed in.
constexpr int cMainFormCentred = int(TFormPosition::MainFormCenter);

// The badge sits this far from its button picture's top right corner.
constexpr float cBadgeOffset = 6;
// The dialog's result for the first custom button; the next one counts up from it, so
// AskTwoButtons reads 100 as the first button and 101 as the second.
constexpr int cCustomFirst = 100;
constexpr TAlphaColor cSelectedPageColor = 0xFF00A8C1;
constexpr TAlphaColor cPageColor = 0xFF9A9A9A;
// The window's smallest size: the side menu and a page stay whole.
constexpr int cMinWidth = 512, cMinHeight = 649;

} // namespace

// Leaves a window that is complete but not yet tied to the logic; Initialize does that. The event
// handlers are set last, when the controls and the tray icon they use exist.
TFormMain::TFormMain(TComponent* AOwner) : TForm(AOwner), FOIDs(std::make_unique<TOIDs>()) {
    SetName(u"FormMain");
    SetCaption(u"Quorvane");
    SetPosition(TFormPosition::ScreenCenter);
    SetClientWidth(483);
    SetClientHeight(680);
    FResizeManager = std::make_unique<TvxResizeManager>();
    BuildControls();
    LimitSize = new TvxLimitSize(this);
    LimitSize->SetName(u"LimitSize");
    LimitSize->SetParent(this);
    LimitSize->SetLimit(cMinWidth, cMinHeight, 0, 0);
    UILanguage().RegisterComponent(this, true);
    FTrayIcon = new TvxTrayIcon(this);
    // The neutral picture stands until OnChangeTrayIcon knows a state. The icon itself is made
    // visible by FormShow.
    FIcon.SetImage(LQTrayPicture(csDefault));
    FTrayIcon->SetIcon(FIcon);
    FTrayIcon->OnClick = [this](TObject*) { MakeLQTopMost(); };
    BuildTrayMenu();
    OnShow = MakeMethod(this, &TFormMain::FormShow);
    OnHide = MakeMethod(this, &TFormMain::FormHide);
    OnCloseQuery = MakeMethod(this, &TFormMain::FormCloseQuery);
    OnClose = MakeMethod(this, &TFormMain::FormClose);
    OnPaint = MakeMethod(this, &TFormMain::FormPaint);
}

// Takes back what this window handed to longer-lived objects, since the callbacks capture this
// pointer and would otherwise run on a destroyed form. View pointers and the OID model are reset
// only while they still name this window, so a successor's registration is kept.
TFormMain::~TFormMain() {
    LQPageHooks() = {};
    // A deferred command may still be queued. Each one is removed by the same method pointer it
    // was queued with, so a new deferred command needs its own line here.
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormMain::DeferredShowSettings));
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormMain::DeferredAddContacts));
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormMain::DeferredAccountSettings));
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormMain::DeferredShowFormAddContact));
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormMain::DeferredOpenManageTemplate));
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormMain::DeferredInviteByContact));
    // The model goes before the pages that show it.
    FFrameContacts->Bind(nullptr);
    FHXPipeSession.reset();
    MyAccountLogic().FOnShowSelfState = {};
    MyAccountLogic().FOnShowSelfPicture = {};
    TLQPresenceLogic& presence = LQPresenceLogic();
    if (presence.FView == this) presence.FView = nullptr;
    if (TLQLogic* logic = LQLogic()) {
        if (logic->FViewMain == this) logic->FViewMain = nullptr;
        if (logic->FViewDialog == this) logic->FViewDialog = nullptr;
        logic->FMakeLQTopMost = {};
        logic->FShowSettingsDialog = {};
    }
    if (GetOIDs() == FOIDs.get()) SetOIDs(nullptr);
    UILanguage().UnregisterComponent(this);
}

// Makes one side-menu button, owned by the form and placed in PanelSideMenu, which must exist by
// then. Its OnChange fires for changes made by code too; PageButtonChange filters those out
// through FSwitchingPage.
TvxImageCheckbox* TFormMain::MakePageButton(const char16_t* lName, const char16_t* lCaption, const char16_t* lHint,
                                            const char16_t* lIcon) {
    auto* button = Make<TvxImageCheckbox>(this, PanelSideMenu, lName, TAlignLayout::Top);
    button->SetHeight(72);
    button->SetStyleLookup(u"vximagecheckboxselectionstyle");
    // The page's icon above the caption, both centred; the shown page's in the product's colour.
    button->SetImageAlign(TAlignLayout::Top);
    button->SetTextAlign(TTextAlign::Center);
    // Each icon is drawn at 32 by 32 for scales 1 and 2, so it stays sharp on a high-density
    // screen. A scale whose drawing fails is left out rather than added as an empty bitmap.
    TFixedMultiResBitmap selected, notSelected;
    for (const float scale : {1.0f, 2.0f}) {
        TBitmap on, off;
        if (DrawPicture({lName, lIcon, nullptr, cSelectedPageColor}, 32, 32, scale, on)) selected.Add(scale, on);
        if (DrawPicture({lName, lIcon, nullptr, cPageColor}, 32, 32, scale, off)) notSelected.Add(scale, off);
    }
    button->SetSelectedBitmaps(&selected);
    button->SetNotSelectedBitmaps(&notSelected);
    // The font is copied, changed and set back, so that the change passes through SetFont. The
    // strokes in BuildControls are handled the same way.
    TFont font = button->GetFont();
    font.Size = 11;
    button->SetFont(font);
    button->SetText(lCaption);
    button->GetHint().SetText(lHint);
    button->OnChange = MakeMethod(this, &TFormMain::PageButtonChange);
    return button;
}

// Creates parents before their children: the menus, the side panel with its buttons and badges,
// then the content area with its pages. The page hooks come last because they reach into pages
// made just before.
void TFormMain::BuildControls() {
    MainMenuLQ = new TMainMenu(this);
    MainMenuLQ->SetName(u"MainMenuLQ");
    MainMenuLQ->SetParent(this);
    BuildMenus();
    MenuItemHelp = new TMenuItem(this);
    MenuItemHelp->SetName(u"MenuItemHelp");
    MenuItemHelp->SetText(u"Help");
    MenuItemHelp->SetParent(MainMenuLQ);
    MenuItemSettingsWin = new TMenuItem(this);
    MenuItemSettingsWin->SetName(u"MenuItemSettingsWin");
    MenuItemSettingsWin->SetText(u"Settings...");
    MenuItemSettingsWin->OnClick = MakeMethod(this, &TFormMain::MenuItemSettingsClick);
    MenuItemSettingsWin->SetParent(MenuItemHelp);
    BuildHelpMenu();
    SetupMainMenus();

    PanelSideMenu = Make<TvxPanel>(this, this, u"PanelSideMenu", TAlignLayout::Left);
    PanelSideMenu->SetWidth(98);
    PanelSideMenu->SetStyleLookup(u"panellightgraystyle");
    PanelSideMenu->GetPadding().SetRect({4, 4, 4, 4});
    LineSideMenu = Make<TLine>(this, this, u"LineSideMenu", TAlignLayout::Left);
    LineSideMenu->SetWidth(1);
    LineSideMenu->LineType = TLineType::Left;
    TStrokeBrush stroke = LineSideMenu->GetStroke();
    stroke.Color = 0xFFB9B9B9;
    LineSideMenu->SetStroke(stroke);

    LayoutSelfImage = Make<TvxLayout>(this, PanelSideMenu, u"LayoutSelfImage", TAlignLayout::Top);
    LayoutSelfImage->SetHeight(70);
    BuildSelfImage();
    // The own picture opens the own-account balloon.
    RectangleBackgroundSelfImage->OnClick = MakeMethod(this, &TFormMain::ImageSelfPictureClick);

    CheckBoxContacts =
        MakePageButton(u"CheckBoxContacts", u"Contacts",
                       u"View/Edit your contact list. Communicate with selected contacts.", u"system-users-symbolic");
    CheckBoxMeetNow = MakePageButton(u"CheckBoxMeetNow", u"Meetings",
                                     u" Enter my meeting room or join an existing meeting. Open my account web portal "
                                     u"page to schedule or edit meetings.",
                                     u"camera-web-symbolic");
    CheckBoxChats =
        MakePageButton(u"CheckBoxChats", u"Chats", u"Create a new chat session.", u"chat-message-new-symbolic");
    CheckBoxMessages = MakePageButton(u"CheckBoxMessages", u"Messages",
                                      u"Create a new message and view message history list.", u"mail-unread-symbolic");
    CheckBoxNotification =
        MakePageButton(u"CheckBoxNotification", u"Notifications",
                       u"Display any received meeting invitations, files, and contact addition requests.",
                       u"preferences-system-notifications-symbolic");
    CheckBoxNotification->GetMargins().SetTop(9);
    // Each row pairs a badge member with the button that carries it, so a further badge needs only
    // another row.
    const std::tuple<TvxTMSBadge**, TvxImageCheckbox*, const char16_t*> badges[] = {
        {&BadgeChats, CheckBoxChats, u"BadgeChats"},
        {&BadgeMessages, CheckBoxMessages, u"BadgeMessages"},
        {&BadgeNotification, CheckBoxNotification, u"BadgeNotification"}};
    // Hit testing is off so that a click on the badge still reaches the button below. A badge
    // stays hidden until ShowBadge gets a count other than zero.
    for (const auto& [badge, button, name] : badges) {
        *badge = Make<TvxTMSBadge>(this, button, name, TAlignLayout::None);
        (*badge)->SetWidth(20);
        (*badge)->SetHeight(20);
        (*badge)->SetHitTest(false);
        (*badge)->SetVisible(false);
    }

    ButtonLogout = Make<TvxButton>(this, PanelSideMenu, u"ButtonLogout", TAlignLayout::Bottom);
    ButtonLogout->SetHeight(72);
    ButtonLogout->SetStyleLookup(u"imagebuttonverticaltextstyle");
    ButtonLogout->SetText(u"Logout");
    ButtonLogout->SetWordWrap(true);
    ButtonLogout->GetHint().SetText(u"Log out of Quorvane.");
    ButtonLogout->OnClick = MakeMethod(this, &TFormMain::ButtonLogoutClick);
    // The desktop's log-out icon above the caption, put into the style's picture whenever it is applied.
    ButtonLogout->OnApplyStyleLookup = [](TObject* lButton) {
        // The cast holds because this handler is set on ButtonLogout alone. A style without an
        // "image" element leaves the button with its caption only.
        auto* image = dynamic_cast<TImage*>(static_cast<TStyledControl*>(lButton)->FindStyleResource(u"image"));
        if (!image) return;
        // A style can be applied more than once, so the old bitmaps go first; otherwise each pass
        // would add another pair.
        image->GetMultiResBitmap().Clear();
        for (const float scale : {1.0f, 2.0f}) {
            TBitmap picture;
            if (DrawPicture({u"ButtonLogout", u"system-log-out-symbolic", nullptr, cPageColor}, 24, 24, scale, picture))
                image->GetMultiResBitmap().Add(scale, picture);
        }
    };

    LayoutContent = Make<TvxLayout>(this, this, u"LayoutContent", TAlignLayout::Client);
    // While the server does not answer the user sees it, above whatever page is shown.
    RectangleConnectionLost = Make<TvxRectangle>(this, LayoutContent, u"RectangleConnectionLost", TAlignLayout::Top);
    RectangleConnectionLost->SetHeight(24);
    RectangleConnectionLost->SetFillColor(0xFFF75143);
    TStrokeBrush noStroke = RectangleConnectionLost->GetStroke();
    noStroke.Kind = TBrushKind::None;
    RectangleConnectionLost->SetStroke(noStroke);
    // ShowReConnecting turns the bar on and off.
    RectangleConnectionLost->SetVisible(false);
    LabelConnectionLost = Make<TvxLabel>(this, RectangleConnectionLost, u"LabelConnectionLost", TAlignLayout::Client);
    LabelConnectionLost->SetTextAlign(TTextAlign::Center);
    LabelConnectionLost->SetFontColor(TAlphaColors::White);
    LabelConnectionLost->SetText(u"Connection to the server lost. Reconnecting...");
    // These layouts are empty hosts: FrameChats is what gets shown or hidden, while
    // FFrameChatsPage is the page inside it. All of them fill the same area, so only one may be
    // visible at a time, which SetCurrentPageState sees to.
    const std::pair<TvxLayout**, const char16_t*> frames[] = {{&FrameContacts, u"FrameContacts"},
                                                              {&FrameMeetNow, u"FrameMeetNow"},
                                                              {&FrameChats, u"FrameChats"},
                                                              {&FrameMessages, u"FrameMessages"},
                                                              {&FrameNotification, u"FrameNotification"}};
    for (const auto& [frame, name] : frames) {
        *frame = Make<TvxLayout>(this, LayoutContent, name, TAlignLayout::Client);
        (*frame)->SetVisible(false);
    }
    FFrameMessages = new TFrameMessages(this);
    FFrameMessages->SetAlign(TAlignLayout::Client);
    FFrameMessages->SetParent(FrameMessages);
    FFrameMessages->FOnUpdateBadgeCount = [this](int32_t lCount) { OnUpdateMessageBadgeCount(lCount); };
    FFrameContacts = new TFrameContacts(this);
    FFrameContacts->SetAlign(TAlignLayout::Client);
    FFrameContacts->SetParent(FrameContacts);
    // The contacts page reports a change in its controls, and the menus follow it.
    FFrameContacts->FOnUpdateContactControls = [this] { UpdateMenus(); };
    FFrameNotification = new TFrameNotification(this);
    FFrameNotification->SetAlign(TAlignLayout::Client);
    FFrameNotification->SetParent(FrameNotification);
    FFrameNotification->FOnUpdateBadgCount = [this](int32_t lCount) { OnUpdateBadgeCount(lCount); };
    FFrameMeetNowPage = Make<TFrameMeetNow>(this, FrameMeetNow, u"FrameMeetNowPage", TAlignLayout::Client);
    FFrameChatsPage = Make<TFrameChats>(this, FrameChats, u"FrameChatsPage", TAlignLayout::Client);
    FFrameChatsPage->FOnUpdateBadgeCount = [this](int32_t lCount) { OnUpdateChatBadgeCount(lCount); };
    // What the contacts page and the menus ask of the chats and messages pages.
    TLQPageHooks& hooks = LQPageHooks();
    hooks.ShowConfirmationForChat = [this](const TContactSelection& lContacts, bool lGroupSelected) {
        FFrameChatsPage->ShowConfirmationForChat(lContacts, lGroupSelected);
    };
    hooks.NewChat = [this] { FFrameChatsPage->NewChat(); };
    hooks.OpenChat = [this] { FFrameChatsPage->OpenChat(); };
    hooks.DeleteChat = [this] { FFrameChatsPage->DeleteChat(); };
    hooks.GetChatSelectionsCount = [this] { return FFrameChatsPage->GetChatSelectionsCount(); };
    hooks.ShowConfirmationForMeeting = [this](const TContactSelection& lContacts) {
        FFrameMeetNowPage->ShowConfirmationForMeeting(lContacts);
    };
    hooks.NewMessage = [this] { FFrameMessages->ShowNewMessageDialog(); };
    hooks.ShowConfirmationForMessage = [this](const TContactSelection& lContacts, bool lGroupSelected) {
        ShowConfirmationForMessage(FFrameMessages, lContacts, lGroupSelected, nullptr);
    };
}

// Maps a page to its button. cpsContacts has no case of its own: it takes the default branch, as
// does any value not listed, so the result is always a real button.
TvxImageCheckbox& TFormMain::GetPageButton(TCurrentPageState lPage) {
    switch (lPage) {
    case cpsMeetNow:
        return *CheckBoxMeetNow;
    case cpsChats:
        return *CheckBoxChats;
    case cpsMessages:
        return *CheckBoxMessages;
    case cpsNotification:
        return *CheckBoxNotification;
    default:
        return *CheckBoxContacts;
    }
}

// Returns the host layout that is shown and hidden, not the page inside it. The cases must match
// those of GetPageButton, or a button would open another page's frame.
TControl& TFormMain::GetPageFrame(TCurrentPageState lPage) {
    switch (lPage) {
    case cpsMeetNow:
        return *FrameMeetNow;
    case cpsChats:
        return *FrameChats;
    case cpsMessages:
        return *FrameMessages;
    case cpsNotification:
        return *FrameNotification;
    default:
        return *FrameContacts;
    }
}

namespace {
// The order counts: SelectFirstVisiblePage takes the first page in this list whose button is
// visible. A page missing here would be neither shown nor hidden by SetCurrentPageState.
constexpr TFormMain::TCurrentPageState cPages[] = {TFormMain::cpsContacts, TFormMain::cpsMeetNow, TFormMain::cpsChats,
                                                   TFormMain::cpsMessages, TFormMain::cpsNotification};
}

// ---------------------------------------------------------------- start-up

void TFormMain::Initialize(TFormLogin* lFormLogin, const std::vector<String>& lArguments) {
    // Without a logic only the sign-in window is remembered and nothing is wired. With one, the
    // views, callbacks and models are set before the logic's own start-up calls, so that those
    // already find a window to talk to.
    Guarded(this, u"Initialize", [&] {
        FFormLogin = lFormLogin;
        TLQLogic* logic = LQLogic();
        if (!logic) return;
        logic->FViewMain = this;
        logic->FViewDialog = this;
        logic->FEditSearchEmpty = true;
        logic->FMakeLQTopMost = [this] { MakeLQTopMost(); };
        logic->FShowSettingsDialog = [this] { ShowSettingsDialog(stsGeneral); };
        // The form owns the model and installs it as the global one; the contacts page is then
        // bound to the same object.
        SetOIDs(FOIDs.get());
        FFrameContacts->Bind(FOIDs.get());
        TLQPresenceLogic& presence = LQPresenceLogic();
        presence.Bind(*logic);
        presence.FView = this;
        // The logic reports the own state and picture through these two callbacks; the destructor
        // empties them.
        MyAccountLogic().FOnShowSelfState = [this](TPresenceState lState) { SetSelfStateImage(lState); };
        MyAccountLogic().FOnShowSelfPicture = [this](TStream& lPicture) { SetSelfPicture(lPicture); };
        // This is the language for the sign-in stage. ShowConnected sets it again once an
        // account's settings are active.
        logic->UpdateLanguage(GetActiveSettingsDao()->GetLanguage());
        // The sign-in window's Help menu runs the main window's commands.
        if (FFormLogin) {
            FFormLogin->GetMenuItemAbout().OnClick = MakeMethod(this, &TFormMain::MenuItemAboutClick);
            FFormLogin->GetMenuItemCheckForUpdates().OnClick =
                MakeMethod(this, &TFormMain::MenuItemCheckForUpdatesClick);
            FFormLogin->GetMenuItemOnlineManual().OnClick = MakeMethod(this, &TFormMain::MenuItemOnlineManualClick);
            FFormLogin->GetMenuItemMyAccountPage().OnClick = MakeMethod(this, &TFormMain::MenuItemMyAccountPageClick);
            FFormLogin->GetMenuItemTroubleshooting().OnClick =
                MakeMethod(this, &TFormMain::MenuItemTroubleshootingClick);
        }
        logic->InitObjects();
        logic->InitVariables();
        logic->ProcessCommandLineParams(lArguments);
        logic->DeleteHTMLResponseError();
        // A user name from the command line fills the sign-in window (and its password, when given).
        if (FFormLogin && !logic->GetCmdLineUserName().empty()) {
            FFormLogin->GetComboEditLoginID().SetText(logic->GetCmdLineUserName());
            if (!logic->GetCmdLinePassword().empty())
                FFormLogin->GetEditPassword().SetText(logic->GetCmdLinePassword());
        }
        ReregisterHotKey();
        // When the environment cannot be set up the program is told to quit, and the early return
        // skips both sign-in setups and the first page.
        if (!logic->InitConnectionEnvironment()) {
            QuitApplication();
            return;
        }
        if (logic->GetConnectionEnvironment() == ceLocalInstall)
            logic->SetupDedicatedLogin();
        else
            logic->SetupClassicLogin();
        // A starting page before anyone has signed in; ShowConnected replaces it with the
        // account's stored tab.
        SetCurrentPageState(cpsContacts);
    });
}

// Turns the stored hot key text into a key and modifiers and leaves them with the logic, in the
// order key, Shift, Alt, Ctrl. A shortcut with Ctrl and Alt thus becomes {key, false, true, true}.
// It runs again on each ShowConnected because the active settings may have changed with the
// account.
void TFormMain::ReregisterHotKey() {
    Guarded(this, u"ReregisterHotKey", [&] {
        TLQLogic* logic = LQLogic();
        if (!logic) return;
        uint16_t key = 0, shift = 0;
        ShortCutToKeyAndShift(HotKeyTextWinToShortCut(GetActiveSettingsDao()->GetHotKeyShowLQ()), key, shift);
        logic->FHotKeyShowLQ = {key, (shift & scShift) != 0, (shift & scAlt) != 0, (shift & scCtrl) != 0};
    });
}

// ---------------------------------------------------------------- IViewMain

void TFormMain::ShowLoginForm() {
    Guarded(this, u"ShowLoginForm", [&] {
        if (!FFormLogin) return;
        ShowConnected(false);
        // ShowConnected leaves the sign-in window alone while FFormMainOKToClose is set, so its
        // controls are refreshed here in either case.
        FFormLogin->UpdateControls();
    });
}

// Switches between the signed-in and the signed-out face of the program. Both branches end in
// UpdateControls and ReregisterHotKey, because permissions and hot key come from whichever
// settings are active by then.
void TFormMain::ShowConnected(bool lConnected) {
    Guarded(this, u"ShowConnected", [&] {
        TLQLogic* logic = LQLogic();
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        if (lConnected) {
            // MakeLQTopMost, MakeLQMinimize and BringToFrontOrHide act on the application's main
            // form, so this assignment decides which window they move.
            Application->SetMainForm(this);
            // The numbers are those SaveStartupTab writes: 2 opens the chats. Zero and unknown
            // values open the contacts. If the account may not use the stored page, UpdateControls
            // at the end moves on to another one.
            switch (dao->GetStartupTab()) {
            case 1:
                SetCurrentPageState(cpsMeetNow);
                break;
            case 2:
                SetCurrentPageState(cpsChats);
                break;
            case 3:
                SetCurrentPageState(cpsMessages);
                break;
            default:
                SetCurrentPageState(cpsContacts);
            }
            // The window takes over the state of the sign-in window, as Disconnect hands it back
            // the other way. Someone who minimized the sign-in window therefore finds this one
            // minimized too, and sent to the tray.
            const TWindowState state = FFormLogin ? FFormLogin->GetLoginWindowState() : TWindowState::wsNormal;
            Show();
            SetWindowState(state);
            // The sign-in window goes only after this one is shown, so there is no moment with
            // neither on screen.
            if (FFormLogin) FFormLogin->Hide();
            if (state == TWindowState::wsMinimized) MinimizeToTray();
            FFrameContacts->GetFrameContactList().SetTextToEditSearch(u"");
            // The account's language and stored geometry, once the window has its first place.
            if (dao->HasActiveSetting()) {
                if (logic) logic->UpdateLanguage(dao->GetLanguage());
                // Must be read before ApplyFormPosition, which uses it to decide whether the
                // stored height applies.
                FFormVisibleState = TFormVisibleStateType(dao->GetMainFormVisibleState());
                ApplyFormPosition();
                // The switch shows this account's choice, not the one of the account signed in before.
                TFrameSharedContactList& list = *FFrameContacts->GetFrameContactList().FrameSharedContactList;
                list.SetHideOfflineContacts(dao->GetHideOfflineContacts());
                list.CheckBoxHideOfflineContacts->SetXMLDataObject(dao->GetHideOfflineContactsDataObject());
                FFrameContacts->GetFrameContactList().SetContactListDisplayType(dao->GetOidListMode() == 0);
            }
            // The held picture: the default one until the server's comes (the last sign-out blacked it out).
            SetSelfPicture(MyAccountLogic().GetSelfPicture());
            // Also refreshes the tray icon and the state menus, by way of OnChangeTrayIcon.
            SetSelfStateImage(MyAccountLogic().GetSelfState());
            LQPresenceLogic().UpdateStatus();
            // A session that already exists is kept, so a repeated call while signed in does not
            // open a second one. The signed-out branch ends it.
            if (!FHXPipeSession) FHXPipeSession = CreateHXPipeSession();
            FFrameMessages->LoadMessages(MyAccountLogic().GetLoginID());
            RepaintContactsList();
            FFrameNotification->ShowContent();
        } else {
            FHXPipeSession.reset();
            // While the program is closing, FFormMainOKToClose is set and the sign-in window must
            // not come back on screen.
            if (!(logic && logic->FFormMainOKToClose) && FFormLogin) {
                Application->SetMainForm(FFormLogin);
                FFormLogin->UpdateControls();
                FFormLogin->Show();
            }
            // This is a real hide, not one to the tray: FMinimizingToTray is false, so FormHide
            // removes the tray icon as well.
            Hide();
        }
        // Runs after the page was chosen above, because it may have to leave a page whose button
        // the settings hide.
        UpdateControls();
        ReregisterHotKey();
    });
}

// Brings back the stored geometry, with FFormVisibleState already loaded. A stored width of 300
// becomes 512 and a height of 400 becomes 649, while a zero leaves the window's value as it is.
// KeepInWorkArea comes last because it judges the final size and place together.
void TFormMain::ApplyFormPosition() {
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    const int32_t h = dao->GetMainFormHeight();
    // A stored size below the window's smallest (the defaults of an account never signed in are) would lay the
    // pages out narrower than the window the size limit keeps.
    if ((FFormVisibleState == vsAll || FFormVisibleState == vsNoRibbon) && h != 0) SetHeight(std::max(h, cMinHeight));
    // Kept even when the current visible state does not use the full height, so that
    // SaveFormPosition can write it back unchanged.
    if (h != 0) FFormFullHeight = uint32_t(std::max(h, cMinHeight));
    // A zero keeps the window's own value.
    if (const int32_t top = dao->GetMainFormTop(); top != 0) SetTop(top);
    if (const int32_t left = dao->GetMainFormLeft(); left != 0) SetLeft(left);
    if (const int32_t width = dao->GetMainFormWidth(); width != 0) SetWidth(std::max(width, cMinWidth));
    KeepInWorkArea();
}

void TFormMain::KeepInWorkArea() {
    // A place stored on a larger screen, or a stored height on top of the place centred for the first one,
    // can run past the screen: the window moves back in, and gets only as small as it must (not below its
    // smallest size).
    const TRect area = Screen->DisplayFromForm(this).WorkareaRect;
    // With no work area there is nothing to measure against, and the window stays where it is.
    if (area.IsEmpty()) return;
    // On a work area of 1280 by 800 at the origin, a window 900 high at top 50 becomes 800 high
    // and moves to top 0. One 600 wide at left 1000 keeps its width and moves to left 680.
    const int width = std::min(GetWidth(), std::max(area.Width(), cMinWidth));
    const int height = std::min(GetHeight(), std::max(area.Height(), cMinHeight));
    // The outer max gives the left and top edges the last word. On an area only 400 wide the
    // window keeps 512, the inner min yields -112, and the window starts at 0 with its right part
    // off the area.
    const int left = std::max(area.Left, std::min(GetLeft(), area.Right - width));
    const int top = std::max(area.Top, std::min(GetTop(), area.Bottom - height));
    if (left != GetLeft() || top != GetTop() || width != GetWidth() || height != GetHeight())
        SetBounds(left, top, width, height);
}

// Puts the geometry into the active account's settings, and writes the file only when lSave is
// true. Without a settings file or an active account nothing is stored.
void TFormMain::SaveFormPosition(bool lSave) {
    Guarded(this, u"SaveFormPosition", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        TXMLLQSettingsData* settings = GetLQSettingsFiles().Settings;
        if (!settings || !dao->HasActiveSetting()) return;
        dao->SetMainFormVisibleState(FFormVisibleState);
        const bool full = FFormVisibleState == vsAll || FFormVisibleState == vsNoRibbon;
        // In a reduced visible state the current height is not the full one, so the remembered
        // full height is stored and the next sign-in can restore it.
        dao->SetMainFormHeight(full ? GetHeight() : int32_t(FFormFullHeight));
        dao->SetMainFormTop(GetTop());
        dao->SetMainFormLeft(GetLeft());
        dao->SetMainFormWidth(GetWidth());
        if (lSave) settings->Save();
    });
}

// Stores the page under the numbers ShowConnected reads, so both switches must change together.
// The notifications page has no number: leaving from it keeps the tab stored before.
void TFormMain::SaveStartupTab() {
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    switch (FCurrentPageState) {
    case cpsContacts:
        dao->SetStartupTab(0);
        break;
    case cpsMeetNow:
        dao->SetStartupTab(1);
        break;
    case cpsChats:
        dao->SetStartupTab(2);
        break;
    case cpsMessages:
        dao->SetStartupTab(3);
        break;
    default:
        break;
    }
}

void TFormMain::Disconnect(bool lTellAPS, bool lQuitApp) {
    Guarded(this, u"Disconnect", [&] {
        TLQLogic* logic = LQLogic();
        // Without a connection there is no session to take down; the sign-in window just saves its
        // logon information.
        if (!logic || !logic->GetConnected()) {
            if (FFormLogin) FFormLogin->SaveLogonInfo(false);
            return;
        }
        // The chats page is told first, while the logic is still connected.
        FFrameChatsPage->Disconnect();
        // The controller signs out (its timers, the server, the session) and comes back here unconnected.
        logic->Disconnect(lTellAPS, lQuitApp);
        GetLQAccountData().Clear();
        // Geometry and tab must be stored while the active settings are still this account's,
        // which means before ReloadAccountStores, and before the window is hidden.
        SaveFormPosition(true);
        SaveStartupTab();
        FOIDs->Disconnect();
        FFrameMeetNowPage->ClearMeetingData();
        FFrameMessages->ClearHistories();
        // Handed over before ShowConnected shows the sign-in window, so that a maximized window is
        // followed by a maximized one.
        if (FFormLogin) FFormLogin->SetWindowState(GetWindowState());
        ShowConnected(false);
        // ShowConnected(false) may just have made the sign-in window the main form; when quitting,
        // this window takes that role back.
        if (lQuitApp) Application->SetMainForm(this);
        // This is a reference to the picture the account logic holds, so clearing it drops the
        // signed-out account's picture itself, not a copy.
        TMemoryStream& picture = MyAccountLogic().GetSelfPicture();
        picture.Clear();
        MyAccountLogic().SetSelfCN(u"");
        MyAccountLogic().SetSelfMessage(u"");
        logic->ReloadAccountStores();
        // A black bitmap of the picture's size covers the old account's face until the next
        // ShowConnected sets a picture again.
        TBitmap black(int(ImageSelfPicture->GetWidth()), int(ImageSelfPicture->GetHeight()));
        black.Clear(0xFF000000);
        EffectSelfPicture->SetTarget(black);
        // Comes last, when the main and sign-in windows have changed places, and closes whatever
        // else is still open.
        HideAllFormsButLogin();
    });
}

void TFormMain::HideAllFormsButLogin() {
    TLQLogic* logic = LQLogic();
    // Counts down because closing a form can take it out of the screen's list; the indexes still
    // to be visited then stay valid.
    for (int i = Screen->GetFormCount() - 1; i >= 0; --i) {
        TCommonCustomForm* form = Screen->GetForm(i);
        if (form == this) {
            Hide();
        } else if (form == FFormLogin) {
            if (!(logic && logic->FFormMainOKToClose)) form->Show();
        } else if (form->GetTag() != 1 && form->GetVisible()) {
            // Reached only by visible forms whose tag is not 1. A tag of 1 therefore keeps a
            // window open through a sign-out.
            form->Close();
        }
    }
}

void TFormMain::ShowReConnecting(bool lReConnecting) {
    // Shows or hides the bar about the lost connection. The status is set to csReConnecting here
    // but not set back, so the branch that stops the animation relies on it still having that
    // value when the call with false arrives.
    Guarded(this, u"ShowReConnecting", [&] {
        TLQLogic* logic = LQLogic();
        if (!logic) return;
        RectangleConnectionLost->SetVisible(lReConnecting);
        if (lReConnecting) {
            RepaintContactsList();
            logic->SetConnectionStatus(csReConnecting);
            // The animation starts only while one of the program's forms is active.
            if (FFormLogin && Screen->GetActiveForm()) FFormLogin->ShowLoginAnimation(true);
        } else if (logic->GetConnectionStatus() == csReConnecting && FFormLogin) {
            FFormLogin->ShowLoginAnimation(false);
        }
        // The contacts are redrawn once more when the connection is back; if the wait ended in a
        // sign-out there is no need.
        if (!lReConnecting && logic->GetConnected()) RepaintContactsList();
    });
}

bool TFormMain::IsKeyDown(uint16_t lVirtualKey) {
    // If the query fails the key counts as not pressed.
    return Guarded(this, u"IsKeyDown", false, [&] { return IsXKeyDown(lVirtualKey); });
}

void TFormMain::ExecuteProcessMessages() {
    Guarded(this, u"ExecuteProcessMessages", [&] { Application->ProcessMessages(); });
}

void TFormMain::QuitApplication() {
    Guarded(this, u"QuitApplication", [&] { Application->Terminate(); });
}

void TFormMain::BringToFrontOrHide() {
    // A toggle: a main form in the foreground is minimized, any other is brought up. Signed out,
    // the application's main form is normally the sign-in window, so the same command serves both
    // stages.
    Guarded(this, u"BringToFrontOrHide", [&] {
        auto* main = dynamic_cast<TForm*>(Application->GetMainForm());
        if (main && IsForeground(main))
            MakeLQMinimize();
        else
            MakeLQTopMost();
    });
}

void TFormMain::MakeLQMinimize() {
    Guarded(this, u"MakeLQMinimize", [&] {
        if (TCommonCustomForm* main = Application->GetMainForm()) main->SetWindowState(TWindowState::wsMinimized);
    });
}

void TFormMain::MakeLQTopMost() {
    Guarded(this, u"MakeLQTopMost", [&] {
        TCommonCustomForm* main = Application->GetMainForm();
        if (!main) return;
        main->Show();
        // Only a minimized window is reset to normal; a maximized one keeps its size when it is
        // brought up.
        if (main->GetWindowState() == TWindowState::wsMinimized) main->SetWindowState(TWindowState::wsNormal);
        main->BringToFront();
        main->Activate();
        // The window manager restores a window it minimised itself (the form may not know of it) and gives it the
        // focus as a pager asks, past its focus-stealing rules.
        if (const TWindowHandle* handle = main->GetHandle()) XActivateWindow(uint32_t(handle->NativeId()));
    });
}

void TFormMain::MinimizeToTray() {
    Guarded(this, u"MinimizeToTray", [&] {
        // FormCloseQuery returns this flag after the close action has run. Clearing it here turns
        // a close that ends in the tray into a refused one, so the window is hidden and not
        // closed.
        if (TLQLogic* logic = LQLogic()) logic->FFormMainOKToClose = false;
        // The window leaves the screen and the task bar while its tray icon brings it back; without one it goes
        // to the task bar rather than out of sight.
        if (FTrayIcon->GetVisible()) {
            // Set just around Hide, so that FormHide can tell this hide from a sign-out and leave
            // the icon visible. Without it the icon needed to bring the window back would vanish
            // too.
            FMinimizingToTray = true;
            Hide();
            FMinimizingToTray = false;
        } else {
            SetWindowState(TWindowState::wsMinimized);
        }
        // Takes down the connection bar and, if it was running, the sign-in animation.
        ShowReConnecting(false);
    });
}

void TFormMain::UpdateFooterButtons() {
    FFrameContacts->UpdateFooterButtons();
}

void TFormMain::ShowContactNotificationUI(TStatusData* lData) {
    FFrameContacts->ShowContactNotificationUI(lData);
}

void TFormMain::RepaintContactsList() {
    // The contact tree and the favourites are drawn separately, so a change of presence has to
    // refresh both.
    Guarded(this, u"RepaintContactsList", [&] {
        FFrameContacts->GetFrameContactList().RefreshTree();
        FFrameContacts->GetFrameContactList().RefreshFavorites();
    });
}

void TFormMain::UpdateContactControls() {
    UpdateMenus();
}

void TFormMain::SetUIPresenceInfo(const String& lMainCaption, const String& lSelfMessage, const String& lSelfCN) {
    Guarded(this, u"SetUIPresenceInfo", [&] {
        SetCaption(lMainCaption);
        MyAccountLogic().SetSelfCN(lSelfCN);
        MyAccountLogic().SetSelfMessage(lSelfMessage);
    });
}

void TFormMain::ShowMessageDialog(const String& lTitle, const String& lText, const String& lButton) {
    Guarded(this, u"ShowMessageDialog", [&] {
        // An error says so in its caption and picture.
        const TvxTaskIconType type = SameText(lTitle, u"Error") ? itError : itInformation;
        // The caller's one button replaces the standard set. The comparison above ignores case, so
        // a title of "error" also gets the error picture.
        TaskMessageDlg(type, lTitle, lText, {lButton}, {}, cMainFormCentred, this);
    });
}

// ---------------------------------------------------------------- IViewDialog

bool TFormMain::AskConfirmation(const String& lInstruction, const String& lText) {
    // Only OK counts as consent. Cancel, a closed dialog and a failed call all give false.
    return Guarded(this, u"ShowTaskDlg", false, [&] {
        return TaskMessageDlg(itConfirmation, lInstruction, lText, {}, {tbOK, tbCancel}, cMainFormCentred, this) ==
               mrOk;
    });
}

void TFormMain::ShowErrorDialog(const String& lInstruction, const String& lText) {
    Guarded(this, u"ShowTaskDlg",
            [&] { TaskMessageDlg(itError, lInstruction, lText, {}, {tbOK}, cMainFormCentred, this); });
}

void TFormMain::ShowInformationDialog(const String& lInstruction, const String& lText) {
    Guarded(this, u"ShowTaskDlg",
            [&] { TaskMessageDlg(itInformation, lInstruction, lText, {}, {tbOK}, cMainFormCentred, this); });
}

TCloseAnswer TFormMain::AskTwoButtons(const String& lTitle, const String& lText, const String& lFirstButton,
                                      const String& lSecondButton, const String& lCheckBox, bool& lChecked) {
    // If the dialog fails the answer is Cancel, not one of the two actions offered.
    return Guarded(this, u"ShowTaskDlgVerify", TCloseAnswer::Cancel, [&] {
        // When this function is set it answers in place of the dialog, and no window opens.
        if (FTwoButtonsAnswer) return FTwoButtonsAnswer(lTitle, lChecked);
        const int r = TaskMessageDlgWithVerification(itConfirmation, lTitle, lText, lCheckBox, lChecked,
                                                     {lFirstButton, lSecondButton}, {}, cMainFormCentred, this);
        // The custom buttons count from cCustomFirst in the order of the list above, so 100 is
        // lFirstButton and 101 is lSecondButton. Any result that is neither of these nor mrCancel
        // is reported as Closed.
        if (r == cCustomFirst) return TCloseAnswer::FirstButton;
        if (r == cCustomFirst + 1) return TCloseAnswer::SecondButton;
        return r == mrCancel ? TCloseAnswer::Cancel : TCloseAnswer::Closed;
    });
}

// ---------------------------------------------------------------- pages, badges, state

void TFormMain::SetCurrentPageState(TCurrentPageState lPage) {
    // The one place that changes the page: it keeps FCurrentPageState, the checked button and the
    // visible frame in step. Setting any of them elsewhere would break that.
    Guarded(this, u"SetCurrentPageState", [&] {
        FCurrentPageState = lPage;
        // Checking and unchecking the buttons below fires their OnChange. With the flag up
        // PageButtonChange ignores those calls; otherwise each would start another page switch
        // inside this one.
        FSwitchingPage = true;
        for (TCurrentPageState page : cPages) {
            TvxImageCheckbox& button = GetPageButton(page);
            button.SetIsChecked(page == lPage);
            // A checked button cannot be unchecked by a click.
            button.SetHitTest(page != lPage);
            GetPageFrame(page).SetVisible(page == lPage);
        }
        FSwitchingPage = false;
    });
}

// Turns a change made on a page button into a page switch. The buttons share this handler, so the
// page is found by comparing the sender with each button.
void TFormMain::PageButtonChange(TObject* Sender) {
    Guarded(this, u"PageButtonChange", [&] {
        if (FSwitchingPage) return;
        for (TCurrentPageState page : cPages) {
            TvxImageCheckbox& button = GetPageButton(page);
            if (&button != Sender) continue;
            // With the chats shown, checking Messages gives true against a false comparison, and
            // the page changes. If the chats button itself becomes unchecked, the branch below
            // selects the chats again, which restores its check.
            if (button.GetIsChecked() && button.GetIsChecked() != (FCurrentPageState == page))
                SetCurrentPageState(page);
            else if (!button.GetIsChecked() && FCurrentPageState == page)
                SetCurrentPageState(page);
        }
    });
}

void TFormMain::UpdateControls() {
    // Brings the pages and the side menu in line with the active settings. The side menu comes
    // last because it can also change the current page.
    Guarded(this, u"UpdateControls", [&] {
        UpdateMessageControls();
        UpdateChatControls();
        UpdateHistoryControls();
        UpdateNotifications();
        UpdateControlsForSideMenu();
    });
}

void TFormMain::UpdateChatControls() {
    Guarded(this, u"UpdateChatControls", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // The chat list depends on the permission for history, while the button that leads to the
        // page depends on the one for text chats. An account can thus have the page without the
        // list.
        FFrameChatsPage->SetChatsVisible(dao->GetAllowHistory());
        FFrameChatsPage->SetAllowContacts(dao->GetAllowContacts());
        UpdateMenus();
    });
}

void TFormMain::UpdateHistoryControls() {
    Guarded(this, u"UpdateHistoryControls",
            [&] { FFrameMessages->SetHistoryVisible(GetActiveSettingsDao()->GetAllowHistory()); });
}

void TFormMain::UpdateNotifications() {
    Guarded(this, u"UpdateNotifications", [&] {
        TLQLogic* logic = LQLogic();
        // While signed in nothing is touched, so the UpdateControls call at the end of a sign-in
        // does not wipe notifications that have already arrived. Signed out, the badge, the list
        // and the page are emptied together.
        if (logic && logic->GetConnected()) return;
        ShowBadge(*BadgeNotification, 0);
        NotificationLogic().ClearNotificationList();
        FFrameNotification->ShowContent();
    });
}

void TFormMain::InitializeMeetingInformation() {
    Guarded(this, u"InitializeMeetingInformation", [&] { FFrameMeetNowPage->InitializeMeetingInformation(); });
}

void TFormMain::UpdateControlsForSideMenu() {
    // Shows the page buttons the account may use. Meetings are always offered, Messages need
    // either popups or history, and the notifications button is left as it is.
    Guarded(this, u"UpdateControlsForSideMenu", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        CheckBoxContacts->SetVisible(dao->GetAllowContacts());
        CheckBoxMeetNow->SetVisible(true);
        CheckBoxChats->SetVisible(dao->GetAllowTextChats());
        CheckBoxMessages->SetVisible(dao->GetAllowPopups() || dao->GetAllowHistory());
        // Only the current page matters here: if its button has just been hidden, its frame must
        // not stay on screen. An account without contacts that stands on that page lands on the
        // meetings, the next entry in cPages.
        for (TCurrentPageState page : cPages)
            if (page == FCurrentPageState && !GetPageButton(page).GetVisible()) {
                SelectFirstVisiblePage();
                break;
            }
    });
}

void TFormMain::SelectFirstVisiblePage() {
    for (TCurrentPageState page : cPages)
        if (GetPageButton(page).GetVisible()) {
            // An earlier call may have hidden the content area, so it is shown again before the
            // page is chosen.
            LayoutContent->SetVisible(true);
            SetCurrentPageState(page);
            return;
        }
    // With no button visible there is no page to choose. The whole area is hidden instead, and
    // FCurrentPageState keeps its old value.
    LayoutContent->SetVisible(false);
}

// Shared by the three badges. A count of zero hides the badge, though its text is still set.
void TFormMain::ShowBadge(TvxTMSBadge& lBadge, int32_t lCount) {
    lBadge.SetText(IntToStr(lCount));
    lBadge.SetVisible(lCount != 0);
    // Placed anew for each count other than zero, after the text is set and the badge is visible.
    if (lCount != 0) SetBadgePositionWithMultiImageButton(&lBadge, cBadgeOffset, cBadgeOffset);
}

void TFormMain::OnUpdateBadgeCount(int32_t lCount) {
    Guarded(this, u"OnUpdateBadgeCount", [&] { ShowBadge(*BadgeNotification, lCount); });
}

TObject* TFormMain::CreateMessageReceiveDialog(TPopupInfo* lPopup, bool lMinimized) {
    return FFrameMessages->CreateMessageReceiveDialog(lPopup, lMinimized);
}

void TFormMain::ShowMessageNotificationUI(TPopupNotifyData* lData) {
    FFrameMessages->ShowMessageNotificationUI(lData);
}

void TFormMain::OnUpdateMessageBadgeCount(int32_t lCount) {
    Guarded(this, u"OnUpdateMessageBadgeCount", [&] { ShowBadge(*BadgeMessages, lCount); });
}

void TFormMain::OnUpdateChatBadgeCount(int32_t lCount) {
    Guarded(this, u"OnUpdateChatBadgeCount", [&] { ShowBadge(*BadgeChats, lCount); });
}

void TFormMain::SetSelfState(TPresenceState lStatus) {
    Guarded(this, u"SetSelfState", [&] { SetSelfStateImage(lStatus); });
}

// Draws the own state beside the picture. csInvisible and csOffline share one image, and a state
// without a case gets the unknown one. The parameter decides only this image: the tray and the
// menus, refreshed at the end, read the state from MyAccountLogic.
void TFormMain::SetSelfStateImage(TPresenceState lState) {
    TFrameSharedImageList* images = GetFrameSharedImageList();
    TImage* picture = images->ImageUnknown;
    switch (lState) {
    case csOnline:
        picture = images->ImageOnline;
        break;
    case csBusy:
        picture = images->ImageBusy;
        break;
    case csAway:
        picture = images->ImageAway;
        break;
    case csInvisible:
    case csOffline:
        picture = images->ImageOffline;
        break;
    default:
        break;
    }
    // The image is looked up by name, so the controls in the shared list must keep the names it
    // knows.
    images->AssignTo(picture->GetName(), *ImageSelfState);
    OnChangeTrayIcon();
}

void TFormMain::OnChangeTrayIcon() {
    Guarded(this, u"OnChangeTrayIcon", [&] {
        TLQLogic* logic = LQLogic();
        const bool connected = logic && logic->GetConnected();
        const TPresenceState state = MyAccountLogic().GetSelfState();
        // csOffline is left out on purpose of the test: a connected window in that state, or in
        // csPending, gets the neutral icon, while csInvisible keeps its own.
        const bool known = state == csOnline || state == csBusy || state == csAway || state == csInvisible;
        FIcon.SetImage(LQTrayPicture(connected && known ? state : csDefault));
        // The menus get the actual state, not the reduced one used for the icon, because they tick
        // "Appear offline" for csOffline as well.
        UpdateStateMenuItems(state);
        FTrayIcon->SetIcon(FIcon);
        // Only hides. Becoming connected does not bring the icon back by itself; FormShow does
        // that.
        if (!connected) FTrayIcon->SetVisible(false);
    });
}

void TFormMain::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] {
        // A desktop without a status area shows no icon; the window stays reachable from the task bar.
        if (TPlatformTrayIcon::Available()) FTrayIcon->SetVisible(true);
    });
}

void TFormMain::FormHide(TObject*) {
    Guarded(this, u"FormHide", [&] {
        // Hidden to the tray, the icon stays: it brings the window back.
        if (FMinimizingToTray) return;
        FTrayIcon->SetVisible(false);
    });
}

// ---------------------------------------------------------------- closing

void TFormMain::ButtonLogoutClick(TObject*) {
    Guarded(this, u"ButtonLogoutClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->ExecuteLogout();
    });
}

void TFormMain::FormCloseQuery(TObject*, bool& CanClose) {
    // The window may close if there is no logic to ask or if the query fails, so that it cannot
    // become impossible to shut.
    CanClose = Guarded(this, u"FormCloseQuery", true, [&] {
        TLQLogic* logic = LQLogic();
        if (!logic) return true;
        // The logic decides what closing means and may call MinimizeToTray, which clears the flag
        // returned next. The flag has to be read after this call, not before it.
        logic->DoCloseAction([this] { MinimizeToTray(); });
        return logic->FFormMainOKToClose;
    });
}

void TFormMain::FormClose(TObject*, TCloseAction& Action) {
    Guarded(this, u"FormClose", [&] {
        // Checked before Disconnect, because ShowConnected can change which form is the main one.
        if (FFormLogin && Application->GetMainForm() == FFormLogin) FFormLogin->SetFreeOnClose(true);
        Disconnect(true, false);
        TLQLogic* logic = LQLogic();
        // The program ends with the main form; the body frees the windows.
        if (logic && logic->FFormMainOKToClose) {
            // The form is only hidden, so it still exists while the application winds down.
            Action = TCloseAction::caHide;
            Application->Terminate();
        }
    });
}

// ---------------------------------------------------------------- the settings dialog

void TFormMain::MenuItemSettingsClick(TObject*) {
    Guarded(this, u"MenuItemSettingsClick", [&] {
        // The dialog's modal loop runs outside the menu's click.
        if (GetVisible())
            TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredShowSettings), TValue(), true);
    });
}

// Runs from the notification queue after the menu click has returned. The destructor removes a
// call still waiting there.
void TFormMain::DeferredShowSettings(const TValue&) {
    ShowSettingsDialog(stsGeneral);
}

void TFormMain::ShowSettingsDialog(TSettingsTabState lPage) {
    Guarded(this, u"ShowSettingsDialog", [&] {
        // A modal dialog still lets other calls arrive. A second request while it is open switches
        // its tab and raises it instead of stacking another dialog on top.
        if (FFormSettings) {
            FFormSettings->SetCurrentTabState(lPage);
            FFormSettings->BringToFront();
            return;
        }
        std::unique_ptr<TFormSettings> form = std::make_unique<TFormSettings>(this);
        // Published before the modal loop starts, because that loop is when a second request can
        // come in.
        FFormSettings = form.get();
        form->SetPosition(TFormPosition::MainFormCenter);
        // Resets the pointer on every way out, an exception included. It is declared after the
        // form and so destroyed before it, which means FFormSettings never points at a dialog
        // already freed.
        struct TClear {
            TFormSettings*& Ref;
            ~TClear() { Ref = nullptr; }
        } clear{FFormSettings};
        form->ShowSettingsModal(lPage);
    });
}

void TFormMain::ImageSelfPictureClick(TObject*) {
    Guarded(this, u"ImageSelfPictureClick", [&] {
        // The balloon and its content are made on the first click and reused after that. Both
        // belong to this form.
        if (!FFormMyAccount) {
            FFormMyAccount = new TFormBalloonFrame(this, TCalloutPosition::Left);
            FFormMyAccount->OnBalloonClose = [this] { OnCloseMyAccountBalloon(); };
            FFormMyAccount->OnShow = [this](TObject*) { OnShowMyAccountBalloon(); };
            FFrameMyAccount = new TFrameMyAccount(this);
            FFrameMyAccount->FOnUpdateTaskTrayIcon = [this] { OnChangeTrayIcon(); };
            // The balloon asks the content for its size, so the content frame has to exist before
            // this handler is set.
            FFormMyAccount->GetResizeManager().OnSuggestedSize =
                MakeMethod(FFrameMyAccount, &TFrameMyAccount::OnSuggestedSize);
        }
        // The content is refreshed first because the size asked for by TryResize depends on it.
        // The balloon then opens at its final size beside the own picture.
        FFrameMyAccount->RefreshContent();
        FFormMyAccount->TryResize();
        FFormMyAccount->Show(ImageSelfPicture, FFrameMyAccount, true);
    });
}

void TFormMain::StartChatWithContacts(const std::vector<TSharedBaseContact*>& lContacts, bool lGroupSelected) {
    // Takes the same way into the chats page as the ShowConfirmationForChat hook, so both entries
    // ask for confirmation alike. The current page is not switched here.
    Guarded(this, u"StartChatWithContacts",
            [&] { FFrameChatsPage->ShowConfirmationForChat(lContacts, lGroupSelected); });
}
