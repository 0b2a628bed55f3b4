/*
 * Builds the sign-in window and passes between its controls, the stored accounts and the sign-in
 * logic. Edits to the login ID and password go straight to MyAccountLogic and on to the logic as
 * credentials, so DoLogin needs no values from the window. Choosing a listed ID makes its stored
 * sections current and UpdateControls loads them; SaveLogonInfo writes the controls back and moves
 * the ID to the front. The logic reaches the window through FViewLogin and swaps the input area
 * for the connecting animation with SetShowConnecting. FInLoginIDChange mutes the ID handlers
 * while code changes the list or its text.
 */
#include "contacts/views/LQ.Form.Login.h"

#include "common/Shared.CommonSettings.h"
#include "common/vxCommonShell.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.OidXtra.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Form.ConnectionSettings.h"
#include "contacts/views/LQ.Frame.ImageList.h"
#include "contacts/views/LQ.Pictures.h"
#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.TrayIcon.h"

namespace {

// The program's dialogs stand centred on its main form: the sign-in window while nobody is signed in.
constexpr int cMainFormCenter = int(TFormPosition::MainFormCenter);

// The sign-in takes login IDs up to code 128 and passwords below code 127, as the service stores them.
constexpr Char cMaxLoginIDChar = 128;
constexpr Char cMaxPasswordChar = 127;
constexpr Word cLoginVkReturn = 13;
constexpr Word cVkShift = 16;
// The answer of the removal dialog that means Remove, the first of its two custom buttons; any
// other answer leaves the login in the list.
constexpr int cRemoveButton = 100;
// The window's smallest size: the input area and the footer stay whole.
constexpr int cMinWidth = 483, cMinHeight = 649;
// The connecting animation: one turn of its strip, again and again.
constexpr float cConnectingSeconds = 1.3f;
// The "Connecting..." caption stands this far above the animation.
constexpr float cConnectingAbove = 40;

// The status choice's entries in order; the first signs in with the account's default status.
TvxLabel* MakeCaption(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText) {
    // The label is 20 high with a gap of 8 above it, so a caption takes 28 of the input area's
    // height.
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top);
    label->SetHeight(20);
    label->GetMargins().SetTop(8);
    label->SetText(lText);
    return label;
}

// The result can be null, so callers test it before use.
TXMLAccountData* Accounts() {
    return GetLQSettingsFiles().Accounts;
}

} // namespace

// Picks the tray picture for a presence state. Invisible shares the offline picture, and a state
// without its own case, such as csDefault before sign-in, gets the login picture.
TBitmap LQTrayPicture(TPresenceState lState) {
    const TFrameImageList& images = *GetFrameImageList();
    switch (lState) {
    case csOnline:
        return images.GetTaskTrayIconOnline();
    case csBusy:
        return images.GetTaskTrayIconBusy();
    case csAway:
        return images.GetTaskTrayIconAway();
    case csInvisible:
    case csOffline:
        return images.GetTaskTrayIconOffline();
    default:
        return images.GetTaskTrayIconLogin();
    }
}

// True when each character is below code 127: "~" (126) passes, while code 127 or "é" (233) fails
// the whole text. Empty text passes, so clearing the password box raises no error.
bool IsValidPasswordText(const String& lText) {
    for (Char c : lText)
        if (c >= cMaxPasswordChar) return false;
    return true;
}

// Drops the characters above code 128 and keeps the rest in order: "aéb" becomes "ab", as "é" is
// 233. Unlike the password check, which rejects the whole text, this repairs the input.
String FilterLoginIDText(const String& lText) {
    String out;
    out.reserve(lText.size());
    for (Char c : lText)
        if (c <= cMaxLoginIDChar) out.push_back(c);
    return out;
}

// The controls must exist before the later steps touch them: the language registration, the stored
// accounts and the status choice all work on what BuildControls makes.
TFormLogin::TFormLogin(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormLogin");
    SetCaption(u"Quorvane");
    SetPosition(TFormPosition::ScreenCenter);
    SetClientWidth(483);
    SetClientHeight(680);
    FResizeManager = std::make_unique<TvxResizeManager>();
    BuildControls();
    // Holds the window at 483 by 649 or more. The starting client height of 680 leaves some room
    // above that minimum.
    LimitSize = new TvxLimitSize(this);
    LimitSize->SetName(u"LimitSize");
    LimitSize->SetParent(this);
    LimitSize->SetLimit(cMinWidth, cMinHeight, 0, 0);
    // Registered after BuildControls, so that the whole control tree is there to be translated;
    // the destructor takes the registration back.
    UILanguage().RegisterComponent(this, true);
    if (TLQLogic* logic = LQLogic()) logic->FViewLogin = this;
    // Both boxes start ticked for a window without a stored account. They are set before the
    // accounts load, so an active account's own choices replace them.
    CheckBoxRememberPassword->SetIsChecked(true);
    CheckBoxAutoLogin->SetIsChecked(true);
    SetLoginIDsFromAccountData();
    FrameStatusComboBox->SetStatus(csDefault);
    FIlleagalCharactorError = false;
    ButtonConnectionSettings->SetTabStop(false);
    ButtonDeleteLoginID->SetTabStop(false);
    // Only an account's own choice starts the window minimised: the fall-back without one would hide the
    // window from a first start.
    if (TActiveSettingsDao* dao = GetActiveSettingsDao(); dao->HasActiveSetting() && !dao->GetMinimizeOnStartup())
        SetWindowState(TWindowState::wsMinimized);
    // The tray icon with the login picture and its own menu, shown while the window is.
    FTrayIcon = new TvxTrayIcon(this);
    // csDefault has no case of its own in LQTrayPicture, so this is the login picture.
    FIcon.SetImage(LQTrayPicture(csDefault));
    FTrayIcon->SetIcon(FIcon);
    auto* menu = new TPopupMenu(this);
    menu->SetName(u"PopupMenuTaskTray");
    const std::pair<const char16_t*, void (TFormLogin::*)(TObject*)> items[] = {
        {u"Open Quorvane", &TFormLogin::TrayIconClick},
        {u"Setting...", &TFormLogin::MenuItemSettingClick},
        {u"-", nullptr},
        {u"Logout and Exit", &TFormLogin::MenuItemLogoutAndExitClick}};
    // The separator has no handler, so its OnClick stays unset; the others are bound to this form.
    for (const auto& [caption, handler] : items) {
        auto* item = new TMenuItem(this);
        item->SetText(caption);
        if (handler) item->OnClick = MakeMethod(this, handler);
        item->SetParent(menu);
    }
    // The menu is imported after the loop has filled it, so the tray icon gets the complete set of
    // items.
    FTrayIcon->ImportMenuFromTvxPopupMenu(menu);
    FTrayIcon->OnClick = MakeMethod(this, &TFormLogin::TrayIconClick);
    UpdateButtonDeleteLoginIDEnabled();
    // FormShow and FormHide use FTrayIcon without a test, so they are connected after it has been
    // made.
    OnShow = MakeMethod(this, &TFormLogin::FormShow);
    OnHide = MakeMethod(this, &TFormLogin::FormHide);
    OnCloseQuery = MakeMethod(this, &TFormLogin::FormCloseQuery);
    OnClose = MakeMethod(this, &TFormLogin::FormClose);
    OnPaint = MakeMethod(this, &TFormLogin::FormPaint);
}

TFormLogin::~TFormLogin() {
    // The current choices are saved while the controls still exist. Passing false means an ID that
    // was typed but is not in the list is not added.
    GuardedRoutine(u"TFormLogin.Destroy", [&] { SaveLogonInfo(false); });
    // The pointer is cleared only if it still names this window; another sign-in window that has
    // since registered keeps its place.
    if (TLQLogic* logic = LQLogic(); logic && logic->FViewLogin == this) logic->FViewLogin = nullptr;
    UILanguage().UnregisterComponent(this);
}

// Creates the controls with the form as their owner and binds their handlers. Nothing here reads
// stored data; the constructor does that afterwards.
void TFormLogin::BuildControls() {
    // The tool bar's Help drops its menu down from the button.
    ToolBarLogin = Make<TvxToolBar>(this, this, u"ToolBarLogin", TAlignLayout::Top);
    ToolBarLogin->SetHeight(26);
    ToolBarLogin->SetStyleLookup(u"menubarstyle");
    ButtonHelp = Make<TvxButton>(this, ToolBarLogin, u"ButtonHelp", TAlignLayout::Left);
    ButtonHelp->SetWidth(48);
    ButtonHelp->SetStyleLookup(u"ButtonMenuBarItemstyle");
    ButtonHelp->SetText(u"Help");
    // A menu bar's item: the focus stays in the input area.
    ButtonHelp->SetCanFocus(false);
    ButtonHelp->SetTabStop(false);
    ButtonHelp->OnMouseUp = MakeMethod(this, &TFormLogin::ButtonHelpMouseUp);
    PopupMenuHelp = new TPopupMenu(this);
    PopupMenuHelp->SetName(u"PopupMenuHelp");
    PopupMenuHelp->SetParent(this);
    // Pairs each caption with the field that keeps its item. The separator has no field, so the
    // loop tests the pointer before storing.
    const std::pair<TMenuItem**, const char16_t*> help[] = {
        {&MenuItemAbout, u"About Quorvane"},
        {&MenuItemCheckForUpdates, u"Check for Updates"},
        {&MenuItemOnlineManual, u"Online Manual"},
        {&MenuItemMyAccountPage, u"Go to My Account web portal page"},
        {nullptr, u"-"},
        {&MenuItemSettings, u"Settings..."},
        {&MenuItemTroubleshooting, u"Troubleshooting"}};
    for (const auto& [item, caption] : help) {
        auto* made = new TMenuItem(this);
        made->SetText(caption);
        made->SetParent(PopupMenuHelp);
        if (item) *item = made;
    }
    MenuItemSettings->OnClick = MakeMethod(this, &TFormLogin::MenuItemSettingClick);

    LayoutFooter = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom);
    LayoutFooter->SetHeight(64);
    LayoutFooter->GetPadding().SetRect({16, 20, 16, 20});
    ButtonConnectionSettings = Make<TvxButton>(this, LayoutFooter, u"ButtonConnectionSettings", TAlignLayout::Right);
    ButtonConnectionSettings->SetWidth(160);
    ButtonConnectionSettings->SetText(u"Connection Settings");
    ButtonConnectionSettings->OnClick = MakeMethod(this, &TFormLogin::ButtonConnectionSettingsClick);

    // Aligned to None because Resize works out its place between the Login button and the footer.
    // It starts hidden and ShowError brings it up.
    LayoutError = Make<TvxLayout>(this, this, u"LayoutError", TAlignLayout::None);
    LayoutError->SetHeight(24);
    LayoutError->SetVisible(false);
    RectangleError = Make<TvxRectangle>(this, LayoutError, u"RectangleError", TAlignLayout::Client);
    RectangleError->SetFillColor(0xFFF75143);
    // The stroke is changed in a local copy, so the change reaches the rectangle through
    // SetStroke; the label's bold font below is handled the same way.
    TStrokeBrush noStroke = RectangleError->GetStroke();
    noStroke.Kind = TBrushKind::None;
    RectangleError->SetStroke(noStroke);
    LabelError = Make<TvxLabel>(this, RectangleError, u"LabelError", TAlignLayout::Client);
    LabelError->SetTextAlign(TTextAlign::Center);
    TFont bold = LabelError->GetFont();
    bold.Style = TFontStyles{fsBold};
    LabelError->SetFont(bold);
    LabelError->SetFontColor(TAlphaColors::White);

    LayoutInput = Make<TvxLayout>(this, this, u"LayoutInput", TAlignLayout::Client);
    LayoutInput->GetPadding().SetRect({60, 24, 60, 0});
    ImageProductIcon = Make<TvxImage>(this, LayoutInput, u"ImageProductIcon", TAlignLayout::Top);
    ImageProductIcon->SetHeight(90);
    ImageProductIcon->GetMargins().SetRect({0, 0, 0, 0});
    ImageProductIcon->GetBitmap() = LQProductPicture(334, 60);
    ImageProductIcon->WrapMode = TImageWrapMode::Center;
    LabelLoginID = MakeCaption(this, LayoutInput, u"LabelLoginID", u"Login ID (Email Address)");
    LayoutLoginID = Make<TvxLayout>(this, LayoutInput, u"LayoutLoginID", TAlignLayout::Top);
    LayoutLoginID->SetHeight(26);
    ButtonDeleteLoginID = Make<TvxButton>(this, LayoutLoginID, u"ButtonDeleteLoginID", TAlignLayout::Right);
    ButtonDeleteLoginID->SetWidth(24);
    ButtonDeleteLoginID->GetMargins().SetLeft(4);
    ButtonDeleteLoginID->SetText(u"X");
    ButtonDeleteLoginID->OnClick = MakeMethod(this, &TFormLogin::ButtonDeleteLoginIDClick);
    ComboEditLoginID = Make<TvxComboEdit>(this, LayoutLoginID, u"ComboEditLoginID", TAlignLayout::Client);
    // Tracking follows the text as it is typed, while OnChange handles a choice and loads that
    // account's settings.
    ComboEditLoginID->OnChangeTracking = MakeMethod(this, &TFormLogin::ComboEditLoginIDChangeTracking);
    ComboEditLoginID->OnChange = MakeMethod(this, &TFormLogin::ComboEditLoginIDChange);
    ComboEditLoginID->OnPopup = MakeMethod(this, &TFormLogin::ComboEditLoginIDPopup);

    LabelPassword = MakeCaption(this, LayoutInput, u"LabelPassword", u"Password");
    EditPassword = Make<TvxEdit>(this, LayoutInput, u"EditPassword", TAlignLayout::Top);
    EditPassword->SetHeight(26);
    EditPassword->SetStyleLookup(u"editstyle");
    EditPassword->SetPassword(true);
    // Tracking keeps the credentials in step with the box, so Return or the Login button can start
    // the sign-in without reading it again.
    EditPassword->OnChangeTracking = MakeMethod(this, &TFormLogin::EditPasswordChangeTracking);
    EditPassword->OnKeyUp = MakeMethod(this, &TFormLogin::EditPasswordKeyUp);
    LabelForgotPassword = Make<TvxLabel>(this, LayoutInput, u"LabelForgotPassword", TAlignLayout::Top);
    LabelForgotPassword->SetHeight(20);
    LabelForgotPassword->SetStyleLookup(u"urllabelstyle");
    LabelForgotPassword->SetTextAlign(TTextAlign::Trailing);
    LabelForgotPassword->SetHitTest(true);
    LabelForgotPassword->SetText(u"Forgot Password?");
    LabelForgotPassword->OnClick = MakeMethod(this, &TFormLogin::LabelForgotPasswordClick);

    LabelStatus = MakeCaption(this, LayoutInput, u"LabelStatus", u"Status");
    FrameStatusComboBox = Make<TFrameStatusComboBox>(this, LayoutInput, u"FrameStatusComboBox", TAlignLayout::Top);
    FrameStatusComboBox->SetHeight(26);
    // The flag is set before FillItem so that it is already in place when the entries are made.
    FrameStatusComboBox->FIsBeforeLogin = true;
    FrameStatusComboBox->FillItem();
    ComboBoxStatus = FrameStatusComboBox->ComboBoxStatus;

    CheckBoxRememberPassword = Make<TvxCheckBox>(this, LayoutInput, u"CheckBoxRememberPassword", TAlignLayout::Top);
    CheckBoxRememberPassword->SetHeight(22);
    CheckBoxRememberPassword->GetMargins().SetTop(12);
    CheckBoxRememberPassword->SetText(u"Remember my password");
    CheckBoxRememberPassword->OnChange = MakeMethod(this, &TFormLogin::CheckBoxRememberPasswordChange);
    CheckBoxAutoLogin = Make<TvxCheckBox>(this, LayoutInput, u"CheckBoxAutoLogin", TAlignLayout::Top);
    CheckBoxAutoLogin->SetHeight(22);
    CheckBoxAutoLogin->SetText(u"Log me in  automatically");

    LayoutLogin = Make<TvxLayout>(this, LayoutInput, u"LayoutLogin", TAlignLayout::Top);
    LayoutLogin->SetHeight(24);
    LayoutLogin->GetMargins().SetTop(16);
    ButtonLogin = Make<TvxButton>(this, LayoutLogin, u"ButtonLogin", TAlignLayout::Center);
    ButtonLogin->SetWidth(130);
    ButtonLogin->SetHeight(24);
    ButtonLogin->SetStyleLookup(u"buttonhorizontaltextselectedstyle");
    ButtonLogin->SetText(u"Login");
    ButtonLogin->OnClick = MakeMethod(this, &TFormLogin::ButtonLoginClick);

    // The connecting state: shown in place of the input area while the sign-in runs.
    LayoutAnimationLogin = Make<TvxLayout>(this, this, u"LayoutAnimationLogin", TAlignLayout::Center);
    LayoutAnimationLogin->SetWidth(388);
    LayoutAnimationLogin->SetHeight(180);
    LayoutAnimationLogin->SetVisible(false);
    ImageAnimation = Make<TvxImage>(this, LayoutAnimationLogin, u"ImageAnimation", TAlignLayout::None);
    ImageAnimation->SetWidth(cConnectingFrameSize);
    ImageAnimation->SetHeight(cConnectingFrameSize);
    // Centres the picture in the 388 wide layout. The 44 above it leaves room for the caption,
    // which ShowLoginAnimation places 40 higher, at 4.
    ImageAnimation->SetPosition({(388 - cConnectingFrameSize) / 2.0f, 44});
    ImageAnimation->SetHitTest(false);
    ImageAnimation->SetVisible(false);
    // Two strips run on the same image, one drawn for scale 1 and one for scale 2;
    // ShowLoginAnimation starts the one that fits the scene. Both loop until they are stopped.
    for (auto [animation, scale] : {std::pair{&BitmapListAnimation, 1}, std::pair{&BitmapListAnimationScale2, 2}}) {
        *animation = new TBitmapListAnimation(this);
        (*animation)->AnimationBitmap = LQConnectingStrip(scale);
        (*animation)->AnimationCount = cConnectingFrames;
        (*animation)->AnimationRowCount = cConnectingRows;
        (*animation)->Duration = cConnectingSeconds;
        (*animation)->Loop = true;
        (*animation)->SetParent(ImageAnimation);
    }
    LabelConnecting = Make<TvxLabel>(this, LayoutAnimationLogin, u"LabelConnecting", TAlignLayout::None);
    LabelConnecting->SetWidth(300);
    LabelConnecting->SetHeight(30);
    LabelConnecting->SetTextAlign(TTextAlign::Center);
    TFont large = LabelConnecting->GetFont();
    large.Size = 16;
    LabelConnecting->SetFont(large);
    LabelConnecting->SetText(u"Connecting...");
    LabelConnecting->SetVisible(false);
    ButtonCancel = Make<TvxButton>(this, LayoutAnimationLogin, u"ButtonCancel", TAlignLayout::Bottom);
    // Side margins of 129 in a layout of 388 leave 388 - 258 = 130, the same width as the Login
    // button.
    ButtonCancel->GetMargins().SetRect({129, 0, 129, 0});
    ButtonCancel->SetHeight(24);
    ButtonCancel->SetStyleLookup(u"ButtonWithFrameStyle");
    ButtonCancel->SetText(u"Cancel");
    ButtonCancel->SetVisible(false);
    ButtonCancel->OnClick = MakeMethod(this, &TFormLogin::ButtonCancelClick);
}

// ---------------------------------------------------------------- IViewLogin

bool TFormLogin::GetShowConnecting() {
    // The caption's visibility stands for the connecting state, so there is no separate flag to
    // keep in step. ShowLoginAnimation sets it as its last step.
    return Guarded(this, u"GetShowConnecting", false, [&] { return LabelConnecting->GetVisible(); });
}

// Swaps the input area and the connecting state. Leaving the state also clears the error bar, so
// an error about a failed sign-in has to be shown after this call, or it is wiped at once.
void TFormLogin::SetShowConnecting(bool v) {
    Guarded(this, u"SetShowConnecting", [&] {
        ButtonLogin->SetVisible(!v);
        ButtonCancel->SetVisible(v);
        LayoutInput->SetVisible(!v);
        if (!v) HideError();
        ShowLoginAnimation(v);
    });
}

// Changes the picture, the animation and the caption together. It can be called again with the
// same value, since the running state is tested before a start or a stop.
void TFormLogin::ShowLoginAnimation(bool lValue) {
    Guarded(this, u"ShowLoginAnimation", [&] {
        ImageProductIcon->SetVisible(!lValue);
        LayoutAnimationLogin->SetVisible(lValue);
        ImageAnimation->SetVisible(lValue);
        if (lValue) {
            // Only a scale of exactly 2 takes the double strip; 1 and values such as 1.5 use the
            // single one.
            TBitmapListAnimation* animation = GetSceneScale() == 2 ? BitmapListAnimationScale2 : BitmapListAnimation;
            if (!animation->GetRunning()) animation->Start();
            // Centres the caption over the picture. The picture's width cancels out: (388 - w) / 2
            // + (w - 300) / 2 = 44, so the caption stands at 44, 4 whatever the frame size.
            const TPointF at = ImageAnimation->GetPosition().GetPoint();
            LabelConnecting->SetPosition(
                {at.X + (ImageAnimation->GetWidth() - LabelConnecting->GetWidth()) / 2, at.Y - cConnectingAbove});
        } else {
            // Both are tested because the scene's scale may have changed since the start, and the
            // one running need not be the one that would be picked now.
            for (TBitmapListAnimation* animation : {BitmapListAnimation, BitmapListAnimationScale2})
                if (animation->GetRunning()) animation->StopAtCurrent();
        }
        LabelConnecting->SetVisible(lValue);
    });
}

// Gives the strip that is playing, or null when the connecting state is not shown.
TBitmapListAnimation* TFormLogin::GetRunningAnimation() const {
    for (TBitmapListAnimation* animation : {BitmapListAnimation, BitmapListAnimationScale2})
        if (animation->GetRunning()) return animation;
    return nullptr;
}

// Puts the text in the red bar. With lHTMLError the last answer of the current session is also
// written out as a page, the one ButtonCancelClick may offer to open; without a session no page is
// written.
void TFormLogin::ShowError(const String& lCaption, bool lHTMLError) {
    Guarded(this, u"ShowError", [&] {
        LabelError->SetText(lCaption);
        LayoutError->SetVisible(true);
        // Places the bar for the window's present size, since it has no alignment to do so.
        Resize();
        if (lHTMLError)
            if (TLQLogic* logic = LQLogic()) {
                // The page of the last answer is written for the user to open; its summary is not shown.
                String summary;
                if (TAPSSession* session = GetAPSSession())
                    logic->WriteResponseErrorPage(&session->GetLastResponse(), summary);
            }
    });
}

void TFormLogin::HideError() {
    Guarded(this, u"HideError", [&] {
        // Only the bar is cleared. FIlleagalCharactorError is left alone, so callers that depend
        // on it reset it themselves.
        LabelError->SetText(u"");
        LayoutError->SetVisible(false);
    });
}

TPresenceState TFormLogin::GetLoginStatus() {
    return Guarded(this, u"GetLoginStatus", csDefault, [&] {
        // The status values are the presence states' numbers; 5 signs in with the last state.
        return TPresenceState(FrameStatusComboBox->GetStatus());
    });
}

void TFormLogin::SelectStatus(TPresenceState lState, bool lDefault) {
    // The default flag wins over the state: an account stored with both comes back as csDefault,
    // whatever its saved state.
    FrameStatusComboBox->SetStatus(lDefault ? csDefault : lState);
}

// Loads the active account into the controls, replacing anything typed or ticked but not yet
// saved.
void TFormLogin::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        ImageProductIcon->SetVisible(!LayoutAnimationLogin->GetVisible());
        TXMLAccountData* accounts = Accounts();
        TXMLAccountInfo* account = accounts ? accounts->GetActiveAccount() : nullptr;
        // Without an active account, or with one whose DN is empty, the controls keep what they
        // show.
        if (account && !account->GetDN().GetValue().empty()) {
            CheckBoxRememberPassword->SetIsChecked(account->GetRememberPassword().GetValue());
            // Signing in automatically needs a stored password, so its box can be used only while
            // remembering is ticked and enabled.
            CheckBoxAutoLogin->SetEnabled(CheckBoxRememberPassword->GetIsChecked() &&
                                          CheckBoxRememberPassword->GetEnabled());
            LabelForgotPassword->SetVisible(account->GetAuthenticationType().GetValue() != 2);
            CheckBoxAutoLogin->SetIsChecked(account->GetAutoLogin().GetValue());
            // A changed text raises EditPasswordChangeTracking, which hands the stored password to
            // MyAccountLogic and the logic.
            EditPassword->SetText(account->GetPassword().GetValue());
            SelectStatus(TPresenceState(account->GetLoginStatus().GetValue()),
                         account->GetUseDefaultStatus().GetValue());
        }
        ButtonConnectionSettings->SetVisible(!GetActiveSettingsDao()->GetCustomBlockConnectionSettings());
    });
}

// Stores the choices under the current login ID and makes it the first account. With lAllowAdd
// false an unlisted ID is left unsaved; an empty ID or missing account data ends the call early.
void TFormLogin::SaveLogonInfo(bool lAllowAdd) {
    Guarded(this, u"SaveLogonInfo", [&] {
        const String id = MyAccountLogic().GetLoginID();
        TXMLAccountData* accounts = Accounts();
        if (id.empty() || !accounts) return;
        TStrings& items = ComboEditLoginID->GetItems();
        // This index is also used for the account sections, so the list and the account data must
        // keep the same order.
        const int at = items.IndexOf(id);
        TXMLAccountInfo* account = nullptr;
        if (at < 0) {
            if (!lAllowAdd) return;
            // A new ID goes to position 0 in the accounts, the settings and the common settings
            // alike.
            accounts->AddUser(0, id, u"");
            if (TXMLLQSettingsData* settings = GetLQSettingsFiles().Settings) settings->AddUser(0, id);
            if (TLQLogic* logic = LQLogic()) {
                // The common settings are reloaded before the user is added, so that Save writes
                // the addition on top of freshly read data.
                logic->ReloadCommonSettings();
                if (TXMLCommonSettingsData* common = logic->GetCommonSettingsData()) {
                    common->AddUser(0, id);
                    common->Save();
                }
            }
            account = accounts->AccountAtIndex(0);
            if (account) account->GetDN().SetValue(id);
            // Inserting and selecting would otherwise run the ID handlers, which would load the
            // new account's still unfilled values over the user's choices.
            FInLoginIDChange = true;
            items.Insert(0, id);
            ComboEditLoginID->SetItemIndex(0);
            FInLoginIDChange = false;
        } else {
            if (at > 0) {
                // Moves the ID to the front in the data and the list alike: with a, b, c and c
                // signing in, at is 2 and both become c, a, b.
                accounts->MoveUser(at, 0);
                FInLoginIDChange = true;
                items.Delete(at);
                items.Insert(0, id);
                ComboEditLoginID->SetItemIndex(0);
                FInLoginIDChange = false;
                account = accounts->AccountAtIndex(0);
            } else {
                account = accounts->GetActiveAccount();
            }
        }
        if (!account) return;
        // The choices are read from the controls here, before UpdateControls at the end writes to
        // them.
        const bool remember = CheckBoxRememberPassword->GetIsChecked();
        account->GetRememberPassword().SetValue(remember);
        // With remembering off, an earlier stored password is overwritten with an empty one.
        account->GetPassword().SetValue(remember ? EditPassword->GetText() : String());
        // A ticked box that is disabled counts as off: with remembering unticked, automatic
        // sign-in is stored as false even if its tick is still showing.
        account->GetAutoLogin().SetValue(CheckBoxAutoLogin->GetEnabled() && CheckBoxAutoLogin->GetIsChecked());
        const TPresenceState state = GetLoginStatus();
        account->GetLoginStatus().SetValue(int32_t(state));
        // The default choice is stored as its own flag, which SelectStatus reads back before the
        // state.
        account->GetUseDefaultStatus().SetValue(state == csDefault);
        accounts->Save();
        // The controls then show what was stored; with remembering off that includes an empty
        // password box.
        UpdateControls();
    });
}

// ---------------------------------------------------------------- input

void TFormLogin::SetLoginIDsFromAccountData() {
    TXMLAccountData* accounts = Accounts();
    if (!accounts) return;
    TStringList logins;
    // The IDs are listed in the order of the account data, which SaveLogonInfo depends on when it
    // moves an entry by its index.
    accounts->GetStrings(&logins);
    TStrings& items = ComboEditLoginID->GetItems();
    for (int i = 0; i < logins.GetCount(); ++i)
        items.Add(logins[i]);
    if (items.GetCount() > 0) {
        ComboEditLoginID->SetItemIndex(0);
        // Called directly so that the first account is loaded whether or not selecting it raised
        // the event.
        ComboEditLoginIDChange(ComboEditLoginID);
    }
}

// Cleans the ID as it is typed and passes it on with the current password. The account sections
// stay as they are until a listed ID is chosen.
void TFormLogin::ComboEditLoginIDChangeTracking(TObject*) {
    Guarded(this, u"ComboEditLoginIDChangeTracking", [&] {
        if (FInLoginIDChange) return;
        const String text = ComboEditLoginID->GetText();
        const String clean = FilterLoginIDText(text);
        if (clean != text) {
            // Setting the cleaned text would enter this handler again, so the flag holds it off
            // until the caret is back in place.
            FInLoginIDChange = true;
            // The caret moves left by the number of dropped characters: "abé" with the caret at 3
            // becomes "ab" with the caret at 2. It is held at 0 or above.
            const int caret = ComboEditLoginID->GetSelStart() - int(text.size() - clean.size());
            ComboEditLoginID->SetText(clean);
            ComboEditLoginID->SetSelStart(std::max(caret, 0));
            FInLoginIDChange = false;
        }
        MyAccountLogic().SetLoginID(clean);
        if (TLQLogic* logic = LQLogic()) logic->SetCredentials(clean, MyAccountLogic().GetPassword());
        UpdateButtonDeleteLoginIDEnabled();
    });
}

void TFormLogin::ComboEditLoginIDChange(TObject*) {
    Guarded(this, u"ComboEditLoginIDChange", [&] {
        if (FInLoginIDChange) return;
        const String text = ComboEditLoginID->GetText();
        // A typed ID that is not in the list has no stored sections, so the current ones stay in
        // use.
        if (ComboEditLoginID->GetItems().IndexOf(text) < 0) return;
        // The chosen ID's settings sections become the active ones.
        MyAccountLogic().SetLoginID(text);
        // The password passed here is still the earlier one. UpdateControls below fills in the
        // chosen account's password, and its tracking handler sends the credentials again.
        if (TLQLogic* logic = LQLogic()) logic->SetCredentials(text, MyAccountLogic().GetPassword());
        // The current sections must be switched before UpdateControls runs, since it reads the
        // active account.
        if (TXMLAccountData* accounts = Accounts()) accounts->SetCurrentIndex(text);
        if (TXMLLQSettingsData* settings = GetLQSettingsFiles().Settings) settings->SetCurrentIndex(text);
        UpdateControls();
        TXMLAccountData* accounts = Accounts();
        // UpdateControls passes over an account with an empty DN, so the remember box is set here
        // for such an account too.
        if (TXMLAccountInfo* account = accounts ? accounts->GetActiveAccount() : nullptr)
            CheckBoxRememberPassword->SetIsChecked(account->GetRememberPassword().GetValue());
        // Called directly because setting a box to the value it already has need not raise its
        // event, and the automatic sign-in box must follow.
        CheckBoxRememberPasswordChange(CheckBoxRememberPassword);
    });
}

void TFormLogin::ComboEditLoginIDPopup(TObject*) {
    Guarded(this, u"ComboEditLoginIDPopup", [&] {
        const TStrings& items = ComboEditLoginID->GetItems();
        // Opening the list over an empty or blank box fills in the selected ID, or the first one
        // when nothing is selected. An empty list changes nothing.
        if (TrimRight(ComboEditLoginID->GetText()).empty() && items.GetCount() > 0) {
            const int i = std::max(ComboEditLoginID->GetItemIndex(), 0);
            ComboEditLoginID->SetText(items[i]);
        }
    });
}

void TFormLogin::UpdateButtonDeleteLoginIDEnabled() {
    // Only a complete, listed ID can be removed, so the button goes off again as soon as the text
    // differs from the entries.
    ButtonDeleteLoginID->SetEnabled(ComboEditLoginID->GetItems().IndexOf(ComboEditLoginID->GetText()) >= 0);
}

void TFormLogin::CheckBoxRememberPasswordChange(TObject*) {
    Guarded(this, u"CheckBoxRememberPasswordChange", [&] {
        CheckBoxAutoLogin->SetEnabled(CheckBoxRememberPassword->GetIsChecked() &&
                                      CheckBoxRememberPassword->GetEnabled());
    });
}

// Passes valid text on as the password. An invalid character shows the error and sets an empty
// password, so the rejected text never becomes the credential while it stands in the box.
void TFormLogin::EditPasswordChangeTracking(TObject*) {
    Guarded(this, u"EditPasswordChangeTracking", [&] {
        const String text = EditPassword->GetText();
        if (IsValidPasswordText(text)) {
            MyAccountLogic().SetPassword(text);
            // The bar is hidden only if this handler raised it; an error shown by a failed sign-in
            // stays while the user types.
            if (FIlleagalCharactorError) HideError();
            FIlleagalCharactorError = false;
        } else {
            ShowError(u"Invalid Character", false);
            MyAccountLogic().SetPassword(u"");
            FIlleagalCharactorError = true;
        }
        // Sent in both cases, so the logic also drops the earlier password once the text becomes
        // invalid.
        if (TLQLogic* logic = LQLogic())
            logic->SetCredentials(MyAccountLogic().GetLoginID(), MyAccountLogic().GetPassword());
    });
}

void TFormLogin::EditPasswordKeyUp(TObject*, Word& Key, Char&, TShiftState) {
    Guarded(this, u"EditPasswordKeyUp", [&] {
        // Return starts the sign-in as the Login button does, but without the Shift test for
        // logging.
        if (Key != cLoginVkReturn) return;
        if (TLQLogic* logic = LQLogic()) logic->DoLogin();
    });
}

void TFormLogin::ButtonLoginClick(TObject*) {
    Guarded(this, u"ButtonLoginClick", [&] {
        TLQLogic* logic = LQLogic();
        if (!logic) return;
        // Shift held at the click logs this sign-in's XML traffic.
        if (logic->FViewMain && logic->FViewMain->IsKeyDown(cVkShift)) logic->FTempXMLLogging = true;
        logic->DoLogin();
        // From here the bar no longer counts as the invalid character error, so later valid typing
        // leaves a message from the sign-in standing.
        FIlleagalCharactorError = false;
    });
}

void TFormLogin::ButtonCancelClick(TObject*) {
    Guarded(this, u"ButtonCancelClick", [&] {
        TLQLogic* logic = LQLogic();
        if (!logic) return;
        // The cancelling state is set before the response timer stops and the input area returns,
        // so code that runs during those steps already finds it.
        logic->SetConnectionStatus(csCanceling);
        logic->GetTimerResponse().SetEnabled(false);
        SetShowConnecting(false);
        if (logic->GetConnected()) logic->NotifyDisconnectionToAPS();
        // The stored values of the active account come back, replacing a password or choices typed
        // for the cancelled attempt.
        UpdateControls();
        // A network's answer that was kept is offered for review (nothing is asked without one).
        const String response = TLQLogic::HTMLResponseErrorPath();
        if (!FileExists(response) || !logic->FViewDialog) return;
        // The question stays open for as long as the user takes, so the file is tested again
        // before it is opened.
        if (logic->FViewDialog->AskErrorYesNo(u"Unable to communicate with the Quorvane cloud",
                                              u"Would you like to review the response received from your network?") &&
            FileExists(response))
            ShellOpen(response, {}, {});
    });
}

// Removes the listed ID with its stored data after asking, then shows the next account or an empty
// form.
void TFormLogin::ButtonDeleteLoginIDClick(TObject*) {
    Guarded(this, u"ButtonDeleteLoginIDClick", [&] {
        TStrings& items = ComboEditLoginID->GetItems();
        const String text = ComboEditLoginID->GetText();
        // Makes the selection follow the text in the box. An unlisted ID gives index -1, and the
        // test below then ends the call before anything is asked.
        if (!text.empty() && items.GetCount() > 0) ComboEditLoginID->SetItemIndex(items.IndexOf(text));
        const int selected = ComboEditLoginID->GetItemIndex();
        if (selected < 0) return;
        // FConfirmRemove, when set, answers in place of the dialog.
        const bool remove =
            FConfirmRemove
                ? FConfirmRemove()
                : TaskMessageDlg(itConfirmation, u"Remove login and password",
                                 u"Do you want to remove this login name with associated password from the list?\n"
                                 u"NOTE: This will not delete the account from the Quorvane system.",
                                 {u"Remove", u"Cancel"}, {}, cMainFormCenter, this) == cRemoveButton;
        if (!remove) return;
        const String id = items[selected];
        const TLQSettingsFiles& files = GetLQSettingsFiles();
        // The ID is the key in all these stores, so its settings, contact extras, blobs and
        // messages go along with the account.
        if (files.Accounts) files.Accounts->DeleteUser(id);
        if (files.Settings) files.Settings->DeleteUser(id);
        if (TLQLogic* logic = LQLogic()) {
            if (TXMLOidXtraData* extra = logic->GetOidXtraData()) extra->DeleteUser(id);
            if (TXMLBlobData* blobs = logic->GetBlobData()) blobs->DeleteUser(id);
        }
        MessageLogic().DeleteMessages(id);
        // Deleting the entry may change the box's text, and the ID handlers must not act on a list
        // that is only half updated.
        FInLoginIDChange = true;
        items.Delete(selected);
        FInLoginIDChange = false;
        // These are the values for an empty form. If another account is left, the change handler
        // below loads its values over them.
        EditPassword->SetText(u"");
        FrameStatusComboBox->SetStatus(csDefault);
        CheckBoxRememberPassword->SetIsChecked(true);
        CheckBoxAutoLogin->SetIsChecked(false);
        if (items.GetCount() > 0)
            ComboEditLoginID->SetItemIndex(0);
        else
            ComboEditLoginID->SetText(u"");
        // With an account left this makes it current and loads it. With none the text is empty and
        // not in the list, so the handler returns early and the values set above remain.
        ComboEditLoginIDChange(ComboEditLoginID);
        // Saved last, once the change handler has made the next account current.
        if (files.Accounts) files.Accounts->Save();
    });
}

void TFormLogin::ButtonConnectionSettingsClick(TObject*) {
    Guarded(this, u"ButtonConnectionSettingsClick", [&] {
        TFormConnectionSettings form(this);
        // FConnectionSettingsAnswer, when set, takes the place of the modal dialog and receives
        // the same form, which lives until this call ends.
        const TModalResult result = FConnectionSettingsAnswer ? FConnectionSettingsAnswer(form) : form.ShowModal();
        // The new settings take effect with the next sign-in's server discovery.
        if (result == mrOk) APSAddress.clear();
    });
}

void TFormLogin::LabelForgotPasswordClick(TObject*) {
    Guarded(this, u"LabelForgotPasswordClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->MoveToResetPasswordPage();
    });
}

// ---------------------------------------------------------------- form events

void TFormLogin::Resize() {
    TForm::Resize();
    GuardedRoutine(u"TFormLogin.FormResize", [&] {
        // The constructor sets the client size before it builds the controls, so a resize can
        // arrive while these are still null.
        if (!LayoutError || !LayoutInput || !LayoutFooter) return;
        // The lower edge of the Login row in window coordinates: its position is relative to
        // LayoutInput, so that layout's own offset is added.
        const float bottom =
            LayoutLogin->GetPosition().GetY() + LayoutLogin->GetHeight() + LayoutInput->GetPosition().GetY();
        const float top = LayoutFooter->GetPosition().GetY() - LayoutError->GetHeight();
        // Centres the bar between the Login row and the footer on a whole pixel. With the row
        // ending at 500 and the footer at 616, the bar of 24 may start between 500 and 592, so it
        // stands at 546 with 46 free on both sides.
        LayoutError->SetPosition({0, float(int((bottom + top) / 2))});
        LayoutError->SetWidth(float(GetClientWidth()));
    });
}

void TFormLogin::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] {
        // A desktop without a status area shows no icon; the window stays reachable from the task bar.
        if (TPlatformTrayIcon::Available()) FTrayIcon->SetVisible(true);
    });
}

void TFormLogin::FormHide(TObject*) {
    Guarded(this, u"FormHide", [&] { FTrayIcon->SetVisible(false); });
}

void TFormLogin::TrayIconClick(TObject*) {
    Guarded(this, u"TrayIconClick", [&] {
        // The callback may be unset, and the click then does nothing.
        if (TLQLogic* logic = LQLogic(); logic && logic->FMakeLQTopMost) logic->FMakeLQTopMost();
    });
}

void TFormLogin::ButtonHelpMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"ButtonHelpMouseUp", [&] {
        // The button's lower left corner in screen coordinates, so the menu opens directly beneath
        // it wherever the window stands.
        const TPointF at = ButtonHelp->LocalToScreen({0, ButtonHelp->GetHeight()});
        PopupMenuHelp->Popup(at.X, at.Y);
    });
}

void TFormLogin::FormPaint(TObject*, TCanvas*, const TRectF&) {
    Guarded(this, u"PaintRects", [&] {
        if (FFirstResizeDone) return;
        // The designed bounds are those of the first paint; translated texts grow from them.
        FFirstResizeDone = true;
        // The bounds must be recorded before DoResize changes them, as they are the base for later
        // language changes too.
        FResizeManager->SetFMXObjInitialMemory(this);
        DoResize();
    });
}

// Fits the two buttons to their texts. FormPaint must have recorded the initial bounds first, and
// both callers see to that.
void TFormLogin::DoResize() {
    FResizeManager->Execute(ButtonConnectionSettings);
    FResizeManager->Execute(ButtonHelp);
}

void TFormLogin::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // Before the first paint there are no recorded bounds; that paint calls DoResize itself
        // and picks up the texts of the new language.
        if (FFirstResizeDone) DoResize();
    });
}

void TFormLogin::MenuItemSettingClick(TObject*) {
    ButtonConnectionSettingsClick(this);
}

void TFormLogin::MenuItemLogoutAndExitClick(TObject*) {
    Guarded(this, u"MenuItemLogoutAndExitClick", [&] {
        TLQLogic* logic = LQLogic();
        if (!logic) return;
        // Open task dialogs are closed before the exit starts, so none is still waiting for an
        // answer while the program shuts down.
        if (logic->FViewDialog) logic->FViewDialog->CloseAllTaskDlg();
        logic->ActionExitAppExecute();
    });
}

void TFormLogin::FormCloseQuery(TObject*, bool& CanClose) {
    // Without the logic, closing is allowed. Otherwise DoCloseAction gets a way to minimise the
    // window, and FFormMainOKToClose is read after it so that the answer reflects what it decided.
    CanClose = Guarded(this, u"FormCloseQuery", true, [&] {
        TLQLogic* logic = LQLogic();
        if (!logic) return true;
        logic->DoCloseAction([this] { SetWindowState(TWindowState::wsMinimized); });
        return logic->FFormMainOKToClose;
    });
}

void TFormLogin::FormClose(TObject*, TCloseAction& Action) {
    // The window is normally just hidden and can be shown again; FFreeOnClose makes closing
    // destroy it, which also runs the save in the destructor.
    Action = FFreeOnClose ? TCloseAction::caFree : TCloseAction::caHide;
}
