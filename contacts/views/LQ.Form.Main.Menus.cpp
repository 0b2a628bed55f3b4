// The main window's main menu beyond Help: the account, contacts, meetings, chat and message menus, their
// commands and the rules that show, enable and tick their items.
#include <functional>

#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Presence.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.ContactTree.h"
#include "contacts/views/LQ.Form.AddContact.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Form.MessageTemplate.h"
#include "contacts/views/LQ.Frame.Contacts.h"
#include "contacts/views/LQ.Frame.MeetNow.h"
#include "contacts/views/LQ.Frame.Messages.h"
#include "contacts/views/LQ.MainMenuRules.h"
#include "contacts/views/LQ.View.Pages.h"
#include "platform/fmx/FMX.Menus.h"

namespace {

// Creates one menu item, which lOwner owns, and appends it to lParent, so the order of calls is
// the order in the menu. A caption of "-" makes a separator. The name is the key for everything
// later: FindMenuItem and FindTrayMenuItem look items up by it, so a changed name has to be
// changed in the rule table and the other look-ups too.
TMenuItem* Item(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lCaption,
                std::function<void()> lClick = {}) {
    auto* item = new TMenuItem(lOwner);
    item->SetName(lName);
    item->SetText(lCaption);
    // The click is wrapped because a menu handler receives the sender and lClick takes nothing.
    // Without lClick the handler stays unset, and callers that need the sender or a bound method
    // assign OnClick on the returned item.
    if (lClick) item->OnClick = [click = std::move(lClick)](TObject*) { click(); };
    item->SetParent(lParent);
    return item;
}

// Sets visibility and the enabled state only. A rule's tick is left to the caller, as UpdateMenus
// does for Auto Delete. A null item, from a name that was not found, is skipped, so one unknown
// name does not stop the rest of the table.
void Apply(TMenuItem* lItem, const TMenuRule& lRule) {
    if (!lItem) return;
    lItem->SetVisible(lRule.Visible);
    lItem->SetEnabled(lRule.Enabled);
}

// Calls a page hook with the selected contacts and whether a group is selected. The test is needed
// because calling an empty std::function throws; a hook that is not set makes the command do
// nothing.
void Run(const std::function<void(const TContactSelection&, bool)>& lHook, const TContactSelection& lContacts,
         bool lGroup) {
    if (lHook) lHook(lContacts, lGroup);
}

} // namespace

// Builds the menus left to right under MainMenuLQ. The frames are reached only inside the click
// handlers, so building the menus does not touch them; they have to exist by the time an item is
// clicked. The items start with plain defaults, and UpdateMenus and UpdateStateMenuItems set the
// real state afterwards.
void TFormMain::BuildMenus() {
    // The application menu of desktops that keep one apart; SetupMainMenus hides it here.
    TMenuItem* application = Item(this, MainMenuLQ, u"MenuItemQuorvane", u"Quorvane");
    // OnClick is assigned on the returned item because this handler is a method that takes the
    // sender, which the click parameter of Item cannot pass on.
    Item(this, application, u"MenuItemAboutQuorvane", u"About Quorvane")->OnClick =
        MakeMethod(this, &TFormMain::MenuItemAboutClick);
    Item(this, application, u"MenuItemSeparatorQuorvane1", u"-");
    Item(this, application, u"MenuItemSettings", u"Settings...")->OnClick =
        MakeMethod(this, &TFormMain::MenuItemSettingsClick);
    Item(this, application, u"MenuItemSeparatorQuorvane2", u"-");
    // The logic object is asked for at the click and not kept from build time, so the command
    // follows its lifetime and does nothing while there is none. The other commands on the logic
    // object work the same way.
    Item(this, application, u"MenuItemQuitQuorvane", u"Quit Quorvane", [] {
        if (TLQLogic* logic = LQLogic()) logic->ActionExitAppExecute();
    });

    TMenuItem* account = Item(this, MainMenuLQ, u"MenuItemMyAccount", u"My Account");
    TMenuItem* state = Item(this, account, u"MenuItemState", u"State");
    // Caption and action of each state. The captions also form the item names, and
    // UpdateStateMenuItems and BuildTrayMenu spell the same four words, so a change here must be
    // made in all three places.
    const std::pair<const char16_t*, void (TLQPresenceLogic::*)(TObject*)> states[] = {
        {u"Online", &TLQPresenceLogic::ActionStatusOnlineExecute},
        {u"Busy", &TLQPresenceLogic::ActionStatusBusyExecute},
        {u"Away", &TLQPresenceLogic::ActionStatusAwayExecute},
        {u"Appear offline", &TLQPresenceLogic::ActionStatusAppearOfflineExecute}};
    for (const auto& [caption, action] : states) {
        // The name is the prefix plus the caption: "Busy" gives "MenuItemStateBusy", the name
        // UpdateStateMenuItems puts together again to find the item.
        TMenuItem* item = Item(this, state, (String(u"MenuItemState") + caption).c_str(), caption);
        // The states form one radio group, so ticking one unticks the others. UpdateStateMenuItems
        // relies on this and only ever ticks.
        item->SetRadioItem(true);
        item->SetAutoCheck(true);
        item->SetGroupIndex(1);
        // The init capture gives the handler its own copy of the member pointer. The array is
        // local to this method, and the handler runs long after it is gone.
        item->OnClick = [action = action](TObject* Sender) { (LQPresenceLogic().*action)(Sender); };
        // Compares pointers, not text. This works because caption is the very pointer stored in
        // the array, so exactly the first entry, Online, starts ticked.
        item->SetIsChecked(caption == states[0].first);
    }
    Item(this, account, u"MenuItemSeparatorState", u"-");
    Item(this, account, u"MenuItemAccountSettings", u"Account Settings...", [this] {
        // The dialog's modal loop runs outside the menu's click.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredAccountSettings), TValue(), true);
    });
    Item(this, account, u"MenuItemChangePassword", u"Change Password...", [] {
        if (TLQLogic* logic = LQLogic()) logic->MoveChangePasswordPage();
    });
    Item(this, account, u"MenuItemSeparatorAccount", u"-");
    Item(this, account, u"MenuItemLogout", u"Logout", [] {
        if (TLQLogic* logic = LQLogic()) logic->ExecuteLogout();
    });
    Item(this, account, u"MenuItemExitWin", u"Exit Quorvane", [] {
        if (TLQLogic* logic = LQLogic()) logic->ActionExitAppExecute();
    });

    TMenuItem* contacts = Item(this, MainMenuLQ, u"MenuItemContacts", u"Contacts");
    // Finds the contact list anew at each click. The handlers below capture this helper by value,
    // since it is a local and a reference to it would dangle once the method returns.
    const auto list = [this]() -> TFrameSharedContactList& {
        return *FFrameContacts->GetFrameContactList().FrameSharedContactList;
    };
    // The argument means "regular view": Picture View passes false and Regular View true, as in
    // TFormMain::SetContactListDisplayType.
    TMenuItem* picture = Item(this, contacts, u"MenuItemPictureView", u"Picture View",
                              [this] { FFrameContacts->GetFrameContactList().SetContactListDisplayType(false); });
    TMenuItem* regular = Item(this, contacts, u"MenuItemRegularView", u"Regular View",
                              [this] { FFrameContacts->GetFrameContactList().SetContactListDisplayType(true); });
    // Both views share one radio group, so ticking one clears the other.
    for (TMenuItem* view : {picture, regular}) {
        view->SetRadioItem(true);
        view->SetAutoCheck(true);
        view->SetGroupIndex(1);
    }
    picture->SetIsChecked(true);
    Item(this, contacts, u"MenuItemSeparatorHideOffline", u"-");
    TMenuItem* hide = Item(this, contacts, u"MenuItemHideOfflineContacts", u"Hide Offline Contacts");
    hide->SetAutoCheck(true);
    // The handler reads the tick as the new choice, so it depends on auto-check having flipped it
    // already. It stores the choice first and then sets the list's check box to match, which keeps
    // menu, setting and list in step.
    hide->OnClick = [list, hide](TObject*) {
        ApplicationSettingLogic().SetHideOfflineContacts(hide->GetIsChecked());
        list().CheckBoxHideOfflineContacts->SetIsChecked(hide->GetIsChecked());
    };
    Item(this, contacts, u"MenuItemSeparatorConnect", u"-");
    // This hook takes the contacts alone, without the group flag, so it is tested and called here
    // and not through Run.
    Item(this, contacts, u"MenuItemInviteToMeetingRoom", u"Invite to My Meeting Room...", [list] {
        if (LQPageHooks().ShowConfirmationForMeeting)
            LQPageHooks().ShowConfirmationForMeeting(list().GetSelectedContacts(true, false, false));
    });
    Item(this, contacts, u"MenuItemStartChat", u"Start Chat...", [list] {
        Run(LQPageHooks().ShowConfirmationForChat, list().GetSelectedContacts(true, true, false),
            list().IsGroupSelected());
    });
    Item(this, contacts, u"MenuItemSendMessage", u"Send Message...", [list] {
        Run(LQPageHooks().ShowConfirmationForMessage, list().GetSelectedContacts(false, false, false),
            list().IsGroupSelected());
    });
    Item(this, contacts, u"MenuItemSeparatorFavorite", u"-");
    Item(this, contacts, u"MenuItemAddToFavorites", u"Add to Favorites", [this] { FFrameContacts->AddFavorites(); });
    Item(this, contacts, u"MenuItemRemoveFromFavorites", u"Remove from Favorites",
         [this] { FFrameContacts->RemoveFavorites(); });
    Item(this, contacts, u"MenuItemSeparatorContacts", u"-");
    TMenuItem* add = Item(this, contacts, u"MenuItemAddContacts", u"Add Contacts...");
    add->OnClick = MakeMethod(this, &TFormMain::MenuItemAddContactsClick);

    TMenuItem* meetings = Item(this, MainMenuLQ, u"MenuItemMeetNow", u"Meetings");
    Item(this, meetings, u"MenuItemEnterMyMeetingRoom", u"Enter My Meeting Room", [] {
        if (TLQLogic* logic = LQLogic()) logic->StartMyMeeting();
    });
    // A submenu: the item has no command of its own and only holds the ways to invite.
    TMenuItem* inviteBy = Item(this, meetings, u"MenuItemInviteBy", u"Invite to My Meeting Room by");
    // The sender is handed on to the page's handler, which is why OnClick is set directly here and
    // for the next two items.
    Item(this, inviteBy, u"MenuItemInviteByMyEmail", u"My Email")->OnClick = [this](TObject* Sender) {
        FFrameMeetNowPage->OnInviteByEmailClick(Sender);
    };
    Item(this, inviteBy, u"MenuItemInviteByQuorvaneEmail", u"Quorvane Email...")->OnClick = [this](TObject* Sender) {
        FFrameMeetNowPage->OnInviteByQuorvaneMailClick(Sender);
    };
    Item(this, inviteBy, u"MenuItemInviteCopyLink", u"Copy Link")->OnClick = [this](TObject* Sender) {
        // Off the meetings page its invite button is out of sight: the balloon points at the page's button.
        if (FCurrentPageState == cpsMeetNow)
            FFrameMeetNowPage->OnClickCopyLink(Sender);
        else
            FFrameMeetNowPage->ShowCopyLinkBalloon(CheckBoxMeetNow);
    };
    Item(this, inviteBy, u"MenuItemInviteByOnlineContacts", u"Online Contacts...", [this] {
        // The contact chooser's modal loop runs outside the menu's click.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredInviteByContact), TValue(), true);
    });

    TMenuItem* chat = Item(this, MainMenuLQ, u"MenuItemChat", u"Chat");
    Item(this, chat, u"MenuItemNewChat", u"New Chat...", [] {
        if (LQPageHooks().NewChat) LQPageHooks().NewChat();
    });
    Item(this, chat, u"MenuItemSeparatorChat", u"-");
    Item(this, chat, u"MenuItemOpenChat", u"Open", [] {
        if (LQPageHooks().OpenChat) LQPageHooks().OpenChat();
    });
    Item(this, chat, u"MenuItemDeleteChat", u"Delete Chat", [] {
        if (LQPageHooks().DeleteChat) LQPageHooks().DeleteChat();
    });

    TMenuItem* message = Item(this, MainMenuLQ, u"MenuItemMessage", u"Message");
    Item(this, message, u"MenuItemNewMessage", u"New Message", [] {
        if (LQPageHooks().NewMessage) LQPageHooks().NewMessage();
    });
    // Has no command of its own. RebuildTemplateMenu fills it with one item for each stored
    // template.
    Item(this, message, u"MenuItemNewMessageFromTemplate", u"New Message from Template");
    Item(this, message, u"MenuItemSeparatorMessageTemplate", u"-");
    Item(this, message, u"MenuItemMessageTemplate", u"Message Template...", [this] {
        // The manager's modal loop runs outside the menu's click.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredOpenManageTemplate), TValue(),
                                               true);
    });
    Item(this, message, u"MenuItemSeparatorMessage", u"-");
    Item(this, message, u"MenuItemOpenMessage", u"Open", [this] { FFrameMessages->OpenMessages(); });
    Item(this, message, u"MenuItemMarkAsUnread", u"Mark as Unread", [this] { FFrameMessages->MarkAsUnRead(); });
    Item(this, message, u"MenuItemMarkAsRead", u"Mark as Read", [this] { FFrameMessages->MarkAsRead(); });
    Item(this, message, u"MenuItemDeleteMessage", u"Delete Message", [this] { FFrameMessages->DeleteMessage(); });
    // The tick set here is only a starting value. A click flips it through auto-check, and
    // UpdateMenus sets it again from the rules while the item is visible and enabled.
    TMenuItem* autoDelete =
        Item(this, message, u"MenuItemAutoDelete", u"Auto Delete", [this] { FFrameMessages->ChangeAutoDelete(); });
    autoDelete->SetAutoCheck(true);
    autoDelete->SetIsChecked(true);
}

// Refreshes what depends on the message settings, then the whole menu. The settings and templates
// are read only while connected, but UpdateMenus runs in either case, so that the items also react
// when the connection is lost.
void TFormMain::UpdateMessageControls() {
    Guarded(this, u"UpdateMessageControls", [&] {
        if (TLQLogic* logic = LQLogic(); logic && logic->GetConnected()) {
            TActiveSettingsDao* dao = GetActiveSettingsDao();
            // Needs both permissions: with popups allowed but contacts not, the messages frame is
            // still told to hide its popups.
            FFrameMessages->SetPopupsVisible(dao->GetAllowPopups() && dao->GetAllowContacts());
            RebuildTemplateMenu();
        }
        UpdateMenus();
    });
}

// Replaces the submenu's items with the current templates, in store order. Without a store or
// without the parent item the submenu stays as it is; an empty store leaves it empty.
void TFormMain::RebuildTemplateMenu() {
    TPopupList* store = TemplateStore().get();
    TMenuItem* parent = FindMenuItem(u"MenuItemNewMessageFromTemplate");
    if (!store || !parent) return;
    // Deleting an item also takes it out of its parent, so the count falls by one each round and
    // the loop ends. Going from the last item means no remaining item changes its index.
    while (parent->GetItemsCount() > 0)
        delete parent->GetItem(parent->GetItemsCount() - 1);
    for (int32_t i = 0; i < store->Count(); ++i) {
        TPopupInfo* t = store->GetPopupByIndex(i);
        auto* item = new TMenuItem(this);
        item->SetText(t->FSubject);
        // The item only borrows the template, which stays with the store. The submenu must be
        // rebuilt when templates are removed or replaced, because the click handler reads this
        // pointer.
        item->SetTagObject(t);
        item->OnClick = MakeMethod(this, &TFormMain::OnClickNewMessageWithTemplate);
        item->SetParent(parent);
    }
}

// Starts a message from the clicked template. The template travels in the item's tag object; a
// sender that is no menu item, or a tag that is no template, ends the command without effect.
void TFormMain::OnClickNewMessageWithTemplate(TObject* Sender) {
    Guarded(this, u"OnClickNewMessageWithTemplate", [&] {
        auto* item = dynamic_cast<TMenuItem*>(Sender);
        auto* t = item ? dynamic_cast<TPopupInfo*>(item->GetTagObject()) : nullptr;
        if (!t) return;
        // Must come before the notification: the deferred call receives an empty value, so the
        // frame is the only way the chosen template gets to it.
        FFrameMessages->SetTemplate(t);
        // The contact chooser's modal loop runs outside the menu's click.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredShowFormAddContact), TValue(),
                                               true);
    });
}

// Second half of OnClickNewMessageWithTemplate. It expects the template to be set on the messages
// frame already.
void TFormMain::DeferredShowFormAddContact(const TValue&) {
    FFrameMessages->ShowFormAddContact();
}

void TFormMain::DeferredOpenManageTemplate(const TValue&) {
    FFrameMessages->OpenManageTemplate();
}

// The form stands in as the sender, since the menu item that was clicked is not passed through the
// notification.
void TFormMain::DeferredInviteByContact(const TValue&) {
    FFrameMeetNowPage->OnInviteByContactClick(this);
}

// Picks between the two sets of application commands by name. BuildMenus and BuildHelpMenu must
// both have run before, because a name that is not found is passed over silently and its item
// would keep its old visibility.
void TFormMain::SetupMainMenus() {
    // This desktop keeps no application menu apart: its commands sit under Help and My Account.
    for (const char16_t* name :
         {u"MenuItemQuorvane", u"MenuItemAboutQuorvane", u"MenuItemSettings", u"MenuItemQuitQuorvane"})
        if (TMenuItem* item = FindMenuItem(name)) item->SetVisible(false);
    // The "Win" names are separate items with the same purpose as the hidden ones. The suffix
    // keeps the names distinct, which matters because the look-up returns the first match.
    for (const char16_t* name : {u"MenuItemAboutQuorvaneWin", u"MenuItemSettingsWin", u"MenuItemExitWin"})
        if (TMenuItem* item = FindMenuItem(name)) item->SetVisible(true);
}

// Builds the tray menu as an ordinary popup menu owned by the form and then hands it to the tray
// icon. From then on its items are reached through FindTrayMenuItem, which searches the tray
// icon's menu.
void TFormMain::BuildTrayMenu() {
    auto* menu = new TPopupMenu(this);
    menu->SetName(u"PopupMenuTaskTray");
    const std::pair<const char16_t*, void (TLQPresenceLogic::*)(TObject*)> states[] = {
        {u"Online", &TLQPresenceLogic::ActionStatusOnlineExecute},
        {u"Busy", &TLQPresenceLogic::ActionStatusBusyExecute},
        {u"Away", &TLQPresenceLogic::ActionStatusAwayExecute},
        {u"Appear offline", &TLQPresenceLogic::ActionStatusAppearOfflineExecute}};
    // The prefix "MenuItemTray" keeps these names apart from the "MenuItemState" items of the main
    // menu. No radio group is set up here, so UpdateStateMenuItems has to tick and untick each of
    // these items itself.
    for (const auto& [caption, action] : states)
        Item(this, menu, (String(u"MenuItemTray") + caption).c_str(), caption)->OnClick =
            [action = action](TObject* Sender) { (LQPresenceLogic().*action)(Sender); };
    Item(this, menu, u"MenuItemTraySeparator1", u"-");
    Item(this, menu, u"MenuItemTrayOpen", u"Open Quorvane", [this] { MakeLQTopMost(); });
    Item(this, menu, u"MenuItemTraySetting", u"Setting")->OnClick = MakeMethod(this, &TFormMain::MenuItemSettingsClick);
    Item(this, menu, u"MenuItemTraySeparator2", u"-");
    Item(this, menu, u"MenuItemTrayLogoutAndExit", u"Logout and Exit", [this] {
        Guarded(this, u"MenuItemLogoutAndExitClick", [&] {
            TLQLogic* logic = LQLogic();
            if (!logic) return;
            // A question left open would hold the program in its modal loop.
            if (logic->FViewDialog) logic->FViewDialog->CloseAllTaskDlg();
            // Takes the same exit path as Quit and Exit in the main menu.
            logic->ActionExitAppExecute();
        });
    });
    // Comes last, because the import works on the items the menu holds at this moment.
    FTrayIcon->ImportMenuFromTvxPopupMenu(menu);
}

// Searches the top level only, which is enough as the tray menu has no submenus. Returns null when
// the tray icon has no menu yet or the name is unknown, so callers must test the result.
TMenuItem* TFormMain::FindTrayMenuItem(const String& lName) const {
    if (TvxTrayIconPopupMenu* menu = FTrayIcon->GetPopupMenu())
        for (int i = 0; i < menu->GetItemsCount(); ++i)
            if (TMenuItem* item = menu->GetItem(i); item->GetName() == lName) return item;
    return nullptr;
}

// Brings the state items of the tray menu and of the main menu in line with the given presence.
// StateMenuStateFor decides and this method only applies the result, matching rules.States by
// index with the names below.
void TFormMain::UpdateStateMenuItems(TPresenceState lState) {
    TLQLogic* logic = LQLogic();
    // No logic object counts as not connected.
    const TStateMenuState rules = StateMenuStateFor(logic && logic->GetConnected(), lState);
    // The order must be that of rules.States, and the words must be the captions used when the
    // menus were built. With index 1 the loop handles "MenuItemTrayBusy" and "MenuItemStateBusy".
    const char16_t* const names[cStateItemCount] = {u"Online", u"Busy", u"Away", u"Appear offline"};
    for (int i = 0; i < cStateItemCount; ++i) {
        TMenuItem* tray = FindTrayMenuItem(String(u"MenuItemTray") + names[i]);
        if (tray) tray->SetEnabled(rules.States[i].Enabled);
        // A negative value means that no state is to be ticked. The enabled state has been set by
        // then, and the ticks stay as they were.
        if (rules.Ticked < 0) continue;
        // Sets both true and false. If Busy replaces Online, Online is unticked here at index 0
        // and Busy ticked at index 1, while the main menu only needs the one tick for Busy.
        if (tray) tray->SetIsChecked(rules.States[i].Checked);
        if (TMenuItem* state = FindMenuItem(String(u"MenuItemState") + names[i]); state && rules.States[i].Checked)
            state->SetIsChecked(true); // its radio group unticks the others
    }
    if (TMenuItem* setting = FindTrayMenuItem(u"MenuItemTraySetting")) setting->SetEnabled(rules.Setting.Enabled);
}

namespace {

// Searches depth first: each child is compared, then its own submenu, before the next child. The
// first match wins, so names have to be unique across the menu. lParent itself is not compared.
TMenuItem* FindItem(TMenuItem& lParent, const String& lName) {
    for (int i = 0; i < lParent.GetItemsCount(); ++i) {
        TMenuItem* item = lParent.GetItem(i);
        if (item->GetName() == lName) return item;
        if (TMenuItem* found = FindItem(*item, lName)) return found;
    }
    return nullptr;
}

} // namespace

// Appends to the Help menu, which must exist already. The About item created here is the one
// SetupMainMenus shows in place of the one in the application menu.
void TFormMain::BuildHelpMenu() {
    Item(this, MenuItemHelp, u"MenuItemSeparatorHelp", u"-");
    Item(this, MenuItemHelp, u"MenuItemOnlineManual", u"Online Manual", [] {
        if (TLQLogic* logic = LQLogic()) logic->ActionOnlineManualExecute();
    });
    Item(this, MenuItemHelp, u"MenuItemTroubleshooting", u"Troubleshooting", [] {
        if (TLQLogic* logic = LQLogic()) logic->ActionTroubleshootingExecute();
    });
    Item(this, MenuItemHelp, u"MenuItemSeparatorAbout", u"-");
    Item(this, MenuItemHelp, u"MenuItemAboutQuorvaneWin", u"About Quorvane")->OnClick =
        MakeMethod(this, &TFormMain::MenuItemAboutClick);
    Item(this, MenuItemHelp, u"MenuItemCheckForUpdates", u"Check for Updates", [] {
        if (TLQLogic* logic = LQLogic()) logic->DoCheckForUpdates();
    });
    Item(this, MenuItemHelp, u"MenuItemMyAccountPage", u"Go to My Account web portal page", [] {
        if (TLQLogic* logic = LQLogic()) logic->ActionOpenMyAccountPage();
    });
}

// Finds an item at any depth of the main menu by name. Top-level children that are not menu items
// are skipped. Returns null when nothing matches; it walks the tree on every call, so nothing has
// to be updated when items are deleted and rebuilt.
TMenuItem* TFormMain::FindMenuItem(const String& lName) const {
    for (int i = 0; i < MainMenuLQ->GetItemsCount(); ++i)
        if (auto* item = dynamic_cast<TMenuItem*>(MainMenuLQ->GetItem(i))) {
            if (item->GetName() == lName) return item;
            if (TMenuItem* found = FindItem(*item, lName)) return found;
        }
    return nullptr;
}

// Works in three steps: collect the current state into TMainMenuInput, let MainMenuStateFor
// decide, then apply the rules by item name. The favorites items follow separately because their
// rule also takes their present state. A new condition belongs in the input and the rules, not in
// the code that applies them.
void TFormMain::UpdateMenus() {
    Guarded(this, u"UpdateControls", [&] {
        TLQLogic* logic = LQLogic();
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        TMainMenuInput in;
        in.Connected = logic && logic->GetConnected();
        in.AllowContacts = dao->GetAllowContacts();
        in.AllowTextChats = dao->GetAllowTextChats();
        in.AllowPopups = dao->GetAllowPopups();
        in.AllowHistory = dao->GetAllowHistory();
        in.AllowConferenceInvites = dao->GetAllowConferenceInvites();
        // Settings the service fixed: their view items are not offered.
        if (const auto* mode = dao->GetOidListModeDataObject()) in.OidListModeReadOnly = mode->GetReadOnly();
        if (const auto* hide = dao->GetHideOfflineContactsDataObject())
            in.HideOfflineContactsReadOnly = hide->GetReadOnly();
        TFrameContactList& contactList = FFrameContacts->GetFrameContactList();
        // Beyond reading, this also changes the contact list: its own view switch disappears
        // together with the menu's when the mode is read-only.
        contactList.SetContactListModeVisible(!in.OidListModeReadOnly);
        in.ContactsSelected = contactList.IsSelectedContacts();
        in.ContactsAvailable = contactList.HasAvailableContacts();
        // Without the hook the count keeps the default of TMainMenuInput. The template count below
        // is treated the same way when there is no store.
        if (LQPageHooks().GetChatSelectionsCount) in.ChatSelections = LQPageHooks().GetChatSelectionsCount();
        in.MessagesPageShown = FCurrentPageState == cpsMessages;
        if (const TPopupList* store = TemplateStore().get()) in.TemplateCount = store->Count();
        TvxTMSGrid& grid = FFrameMessages->GetCurrentMessageList();
        in.HasMessageGrid = true;
        // The received list is recognised by the grid's component name, so renaming that grid
        // would turn off the read and unread rules.
        in.ReceivedGrid = grid.GetName() == u"GridReceiveMessageList";
        in.GridRowCount = grid.GetRowCount();
        // Starts at 1, so row 0 is never counted as a selected message.
        for (int32_t row = 1; row < grid.GetRowCount(); ++row) {
            if (!grid.IsRowSelected(row)) continue;
            ++in.GridSelectedRows;
            // Whether a message has been read matters only for the received list, with history
            // allowed and the messages page shown. In all other cases the selected rows are just
            // counted.
            if (!in.ReceivedGrid || !in.AllowHistory || !in.MessagesPageShown) continue;
            // Once both kinds are found, further look-ups cannot change the result. With rows 1
            // (read), 2 (unread) and 3 (read) selected, the count reaches 3 but only two messages
            // are looked up.
            if (in.SelectionHasRead && in.SelectionHasUnread) continue;
            // A row without a message sets neither flag, though it has been counted as selected.
            if (const TPopupInfo* p = FFrameMessages->GetMessageInfo(&grid, row))
                (p->GetHasBeenRead() ? in.SelectionHasRead : in.SelectionHasUnread) = true;
        }
        in.MessageSelections = FFrameMessages->GetMessageSelectionsCount();
        in.CurrentAutoDelete = FFrameMessages->GetCurrentAutoDelete();
        const TMainMenuState s = MainMenuStateFor(in);
        // Pairs each item name with its rule. The pointers lead into s, which therefore has to
        // stay alive until the loop below is done.
        const std::pair<const char16_t*, const TMenuRule*> rules[] = {
            {u"MenuItemMyAccount", &s.MyAccount},
            {u"MenuItemContacts", &s.Contacts},
            {u"MenuItemPictureView", &s.PictureView},
            {u"MenuItemRegularView", &s.RegularView},
            {u"MenuItemSeparatorHideOffline", &s.SeparatorHideOffline},
            {u"MenuItemHideOfflineContacts", &s.HideOffline},
            {u"MenuItemSeparatorConnect", &s.SeparatorConnect},
            {u"MenuItemInviteToMeetingRoom", &s.Invite},
            {u"MenuItemStartChat", &s.StartChat},
            {u"MenuItemSendMessage", &s.SendMessage},
            {u"MenuItemSeparatorContacts", &s.SeparatorContacts},
            {u"MenuItemMeetNow", &s.Meetings},
            {u"MenuItemInviteByOnlineContacts", &s.OnlineContacts},
            {u"MenuItemChat", &s.Chat},
            {u"MenuItemNewChat", &s.NewChat},
            {u"MenuItemSeparatorChat", &s.SeparatorChat},
            {u"MenuItemOpenChat", &s.OpenChat},
            {u"MenuItemDeleteChat", &s.DeleteChat},
            {u"MenuItemMessage", &s.Message},
            {u"MenuItemNewMessage", &s.NewMessage},
            {u"MenuItemNewMessageFromTemplate", &s.NewMessageFromTemplate},
            {u"MenuItemSeparatorMessageTemplate", &s.SeparatorMessageTemplate},
            {u"MenuItemSeparatorMessage", &s.SeparatorMessage},
            {u"MenuItemOpenMessage", &s.OpenMessage},
            {u"MenuItemMarkAsUnread", &s.MarkAsUnread},
            {u"MenuItemMarkAsRead", &s.MarkAsRead},
            {u"MenuItemDeleteMessage", &s.DeleteMessage},
            {u"MenuItemAutoDelete", &s.AutoDelete}};
        // A rule reaches its item only through this table, so a new rule needs a row here.
        for (const auto& [name, rule] : rules)
            Apply(FindMenuItem(name), *rule);
        // A hidden or disabled Auto Delete item keeps its last tick, as the rule's tick is used
        // only while the item can be operated.
        if (s.AutoDelete.Visible && s.AutoDelete.Enabled)
            if (TMenuItem* autoDelete = FindMenuItem(u"MenuItemAutoDelete"))
                autoDelete->SetIsChecked(s.AutoDelete.Checked);
        // "Add Contacts..." stays whenever the menu shows.
        if (TMenuItem* add = FindMenuItem(u"MenuItemAddContacts")) add->SetVisible(true);
        TMenuItem* addFavorite = FindMenuItem(u"MenuItemAddToFavorites");
        TMenuItem* removeFavorite = FindMenuItem(u"MenuItemRemoveFromFavorites");
        std::vector<TSharedBaseContact*> selected =
            contactList.FrameSharedContactList->GetSelectedContacts(false, false, false);
        // A selected group is added as a null entry, so that the selection is not empty for
        // AnalyzeSelection when only a group is chosen.
        if (contactList.FrameSharedContactList->IsGroupSelected()) selected.push_back(nullptr);
        TSelectionAnalysis a = AnalyzeSelection(selected);
        // The flag is set from the list itself and replaces whatever the analysis made of the null
        // entry.
        a.Group = contactList.FrameSharedContactList->IsGroupSelected();
        // The present visibility and enabled state go in as starting values, so they must be read
        // before the four setters below change them.
        const TFavoriteItems f = AnalyzeFavoritesMenu(a, {addFavorite->GetVisible(), addFavorite->GetEnabled()},
                                                      {removeFavorite->GetVisible(), removeFavorite->GetEnabled()});
        addFavorite->SetVisible(f.Add.Visible);
        addFavorite->SetEnabled(f.Add.Enabled);
        removeFavorite->SetVisible(f.Remove.Visible);
        removeFavorite->SetEnabled(f.Remove.Enabled);
        // The separator follows the Add item alone; the state of the Remove item plays no part.
        if (TMenuItem* sep = FindMenuItem(u"MenuItemSeparatorFavorite")) sep->SetVisible(f.Add.Visible);
        // Taken from the list and not from the stored setting, so the tick also follows a change
        // made with the list's own check box.
        if (TMenuItem* hide = FindMenuItem(u"MenuItemHideOfflineContacts"))
            hide->SetIsChecked(contactList.FrameSharedContactList->GetHideOfflineContacts());
    });
}

// Ticks the matching view item and stores the choice. Only the chosen item is touched, as the
// radio group unticks the other. The menu commands do not call this method but the one of the same
// name on the contact list frame.
void TFormMain::SetContactListDisplayType(bool lIsRegularView) {
    Guarded(this, u"SetContactListDisplayType", [&] {
        if (TMenuItem* view = FindMenuItem(lIsRegularView ? u"MenuItemRegularView" : u"MenuItemPictureView"))
            view->SetIsChecked(true);
        // The stored number runs opposite to the flag: regular view is 0 and picture view is 1.
        GetActiveSettingsDao()->SetOidListMode(lIsRegularView ? 0 : 1);
    });
}

// Target of the deferred Account Settings command; it opens the settings dialog at the account
// page.
void TFormMain::DeferredAccountSettings(const TValue&) {
    ShowSettingsDialog(stsAccount);
}

// ---------------------------------------------------------------- the add-contact wizard

void TFormMain::MenuItemAddContactsClick(TObject*) {
    Guarded(this, u"MenuItemAddContactsClick", [&] {
        // The wizard's modal loop runs outside the menu's click.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredAddContacts), TValue(), true);
    });
}

// Runs the wizard from the notification. It has its own Guarded block because the one in
// MenuItemAddContactsClick has already been left when this runs.
void TFormMain::DeferredAddContacts(const TValue&) {
    Guarded(this, u"DeferredAddContacts", [&] {
        // The form has an owner, but the unique_ptr destroys it as soon as the modal loop ends,
        // also when an exception leaves the block. Otherwise each wizard would stay in memory
        // until the main window goes.
        auto form = std::make_unique<TFormAddContact>(this);
        form->SetPosition(TFormPosition::MainFormCenter);
        form->ShowModal();
    });
}
