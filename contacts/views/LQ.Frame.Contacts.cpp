/*
 * Runs the contacts page: the contact tree with a footer of buttons, the context menu with its
 * actions, and the presence notice. Bind ties the page to one contact model, whose callbacks then
 * rebuild or clear the trees. Each change of selection leads to SelectionChanged, which sets the
 * footer buttons and tells the owner of the page. Messages, chats and meetings are handed to the
 * page hooks, while favourites, priorities, removal and file transfer are carried out through the
 * logic objects, some after a modal confirmation.
 */
#include "contacts/views/LQ.Frame.Contacts.h"

#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.Chat.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.ContactTree.h"
#include "contacts/views/LQ.Form.CustomBehavior.h"
#include "contacts/views/LQ.Frame.ChatListContactItem.h"
#include "contacts/views/LQ.View.Pages.h"
#include "controls/FMX.vxDisplayMessage.h"
#include "platform/fmx/FMX.Dialogs.h"

// The order matters: the footer buttons exist before the tree's change events are connected, since
// those events set the buttons, and the menu is built after the tree because it is attached to it.
// No model is bound yet; that is left to Bind.
TFrameContacts::TFrameContacts(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameContacts");
    LayoutFooter = new TvxLayout(this);
    LayoutFooter->SetName(u"LayoutFooter");
    LayoutFooter->SetAlign(TAlignLayout::Bottom);
    LayoutFooter->SetHeight(44);
    LayoutFooter->GetPadding().SetRect({6, 6, 6, 6});
    LayoutFooter->SetParent(this);
    ButtonSendMessage =
        MakeFooterButton(u"ButtonSendMessage", u"Send Message", u"Send a new message to the selected contacts.");
    ButtonNewChat = MakeFooterButton(u"ButtonNewChat", u"Start Chat", u"Start a new chat with the selected contacts.");
    ButtonInviteToMyMeeting = MakeFooterButton(u"ButtonInviteToMyMeeting", u"Invite to My Meeting Room",
                                               u"Send a meeting invitation to the selected contacts.");
    ButtonInviteToMyMeeting->OnClick = MakeMethod(this, &TFrameContacts::ButtonInviteToMyMeetingClick);
    ButtonNewChat->OnClick = MakeMethod(this, &TFrameContacts::ButtonNewChatClick);
    ButtonSendMessage->OnClick = MakeMethod(this, &TFrameContacts::ButtonSendMessageClick);
    FrameContactList = new TFrameContactList(this);
    FrameContactList->SetAlign(TAlignLayout::Client);
    FrameContactList->SetParent(this);
    // Three sources lead to the same handler: the frame's own notice after a click or an offline
    // switch, and the change events of the two trees. One click can therefore run it more than
    // once, so it must stay harmless to repeat.
    FrameContactList->FOnSelectionChange = [this] { SelectionChanged(); };
    FrameContactList->FrameSharedContactList->TreeViewContact->OnChange = [this](TObject*) { SelectionChanged(); };
    FrameContactList->FrameSharedContactList->TreeViewFavorite->OnChange = [this](TObject*) { SelectionChanged(); };
    BuildContextMenu();
    UpdateFooterButtons();
    UILanguage().RegisterComponent(this, true);
}

// A refresh queued by DeleteNode may still be waiting, so it is withdrawn before the page goes.
// Bind(nullptr) then takes back the callbacks that capture this page; a model that outlives it
// would otherwise call into a destroyed object.
TFrameContacts::~TFrameContacts() {
    UILanguage().UnregisterComponent(this);
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFrameContacts::DeferredRefresh));
    Bind(nullptr);
}

// The node itself is only tested for null. Both trees are emptied at once, because their entries
// point at the record about to go. The rebuild is queued instead of done here, since the model
// still holds that record at this moment and a tree built now could show it again.
void TFrameContacts::DeleteNode(TObject* lNode) {
    Guarded(this, u"DeleteOidTreeNode", [&] {
        if (!lNode) return;
        FrameContactList->ClearTreeViewContact();
        FrameContactList->ClearTreeViewFavorite();
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFrameContacts::DeferredRefresh), TValue());
    });
}

// Rebuilds what DeleteNode emptied, once the notification is delivered.
void TFrameContacts::DeferredRefresh(const TValue&) {
    Guarded(this, u"OnRefreshTree", [&] {
        FrameContactList->RefreshTree();
        FrameContactList->RefreshFavorites();
    });
}

// The button is owned by the page and placed in the footer. Caption and hint are translated here,
// at creation. The comparisons with String go by the text of the name, not by the pointer; a name
// that matches neither gets the width 105.
TvxButton* TFrameContacts::MakeFooterButton(const char16_t* lName, const char16_t* lCaption, const char16_t* lHint) {
    auto* button = new TvxButton(this);
    button->SetName(lName);
    button->SetAlign(TAlignLayout::Left);
    // As wide as its caption needs.
    button->SetWidth(lName == String(u"ButtonInviteToMyMeeting") ? 180 : lName == String(u"ButtonNewChat") ? 90 : 105);
    button->GetMargins().SetRight(6);
    button->SetText(TLanguage::TranslateText(lCaption));
    button->GetHint().SetText(TLanguage::TranslateText(lHint));
    button->SetParent(LayoutFooter);
    return button;
}

// Lets go of the present model before it takes the new one, so that at most one model calls this
// page. Null only lets go. Binding the same model again is allowed: its callbacks are cleared and
// set anew.
void TFrameContacts::Bind(TOIDs* lOIDs) {
    if (FOIDs) {
        FOIDs->FOnRefreshTree = {};
        FOIDs->FOnUpdateTreeNodesForOid = {};
        FOIDs->FOnClearTreeViewContact = {};
        FOIDs->FOnClearTreeViewFavorite = {};
        FOIDs->SetViewContacts(nullptr);
        // Another page may have registered itself since, and its entry must not be wiped.
        if (ContactLogic().FViewContacts == this) ContactLogic().FViewContacts = nullptr;
    }
    FOIDs = lOIDs;
    if (!FOIDs) return;
    FOIDs->SetViewContacts(this);
    ContactLogic().FViewContacts = this;
    // The favourites are refreshed along with the tree, because they are separate contact objects
    // and would keep showing the old state.
    FOIDs->FOnRefreshTree = [this](TObject*) {
        FrameContactList->RefreshTree();
        FrameContactList->RefreshFavorites();
    };
    FOIDs->FOnUpdateTreeNodesForOid = MakeMethod(this, &TFrameContacts::OnUpdateTreeNodesForOid);
    FOIDs->FOnClearTreeViewContact = [this](TObject*) { FrameContactList->ClearTreeViewContact(); };
    FOIDs->FOnClearTreeViewFavorite = [this](TObject*) { FrameContactList->ClearTreeViewFavorite(); };
}

// Result is true for an account and for the user's own record. For a group or another type it is
// false, although the trees have been rebuilt just the same. A null record changes nothing and
// gives false.
void TFrameContacts::OnUpdateTreeNodesForOid(TObject*, TBaseOid* lOid, bool& Result) {
    Result = Guarded(this, u"UpdateTreeNodesForOid", false, [&] {
        if (!lOid) return false;
        // A record's nodes follow its presence, subscription and groups: the tree is built again, which keeps
        // the offline, filter and invisible-member rules in one place.
        FrameContactList->FrameSharedContactList->SaveFavoriteSelections();
        // The favourite selection was saved just before, as both refreshes replace the objects
        // that the rows point at.
        FrameContactList->RefreshTree();
        FrameContactList->RefreshFavorites();
        return lOid->FOidType == otAccount || lOid->FOidType == otSelf;
    });
}

// The buttons are set before the outside is told, so a listener that looks at them finds the new
// state.
void TFrameContacts::SelectionChanged() {
    UpdateFooterButtons();
    if (FOnUpdateContactControls) FOnUpdateContactControls();
}

// The decision itself is made by FooterButtonsFor from four facts: something is selected, someone
// selected is available, and the settings allow text chats and popups. The settings are read on
// each call, so a changed one takes effect at the next selection change.
void TFrameContacts::UpdateFooterButtons() {
    Guarded(this, u"SetFooterButtonEnable", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        const TFooterButtons f =
            FooterButtonsFor(FrameContactList->IsSelectedContacts(), FrameContactList->HasAvailableContacts(),
                             dao->GetAllowTextChats(), dao->GetAllowPopups());
        ButtonInviteToMyMeeting->SetEnabled(f.Invite);
        ButtonNewChat->SetEnabled(f.Chat);
        ButtonSendMessage->SetEnabled(f.Message);
    });
}

// Works on the contact tree's selection only and passes over selected groups. The flag is set on
// the shown entry itself, so it is right without waiting for a rebuild. The closing call renews
// the buttons although the selection is the same.
void TFrameContacts::AddFavorites() {
    Guarded(this, u"AddFavorites", [&] {
        TvxColoredTreeView& tree = *FrameContactList->FrameSharedContactList->TreeViewContact;
        for (int i = 0; i < tree.GetSelectionCount(); ++i)
            if (auto* contact = dynamic_cast<TSharedContact*>(tree.GetSelection(i)->GetTagObject())) {
                FrameContactList->FrameSharedContactList->OnAddContactToFavorite(contact);
                contact->FRegisteredFavorite = true;
            }
        SelectionChanged();
    });
}

// Handles the selections of both trees, one after the other. The favourites are repainted once at
// the end rather than after each removal.
void TFrameContacts::RemoveFavorites() {
    Guarded(this, u"RemoveFavorites", [&] {
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        for (TvxColoredTreeView* tree : {list.TreeViewContact, list.TreeViewFavorite}) {
            // The contacts are collected first, because a removal can change the selection that
            // the loop would be walking through. They are then removed from the last to the first.
            std::vector<TSharedContact*> chosen;
            for (int i = 0; i < tree->GetSelectionCount(); ++i)
                if (auto* contact = dynamic_cast<TSharedContact*>(tree->GetSelection(i)->GetTagObject()))
                    chosen.push_back(contact);
            for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
                list.OnDeleteContactFromFavorite(*it);
                // Only entries of the contact tree get their flag reset. An entry of the
                // favourites is not touched again after its removal.
                if (tree == list.TreeViewContact) (*it)->FRegisteredFavorite = false;
            }
        }
        list.RepaintFavorites();
        SelectionChanged();
    });
}

// Asks the shared list for the selected contacts and leaves the rest to the meeting hook. When
// that hook is not set, the click does nothing.
void TFrameContacts::ButtonInviteToMyMeetingClick(TObject*) {
    Guarded(this, u"ButtonInviteToMyMeetingClick", [&] {
        const TContactSelection contacts =
            FrameContactList->FrameSharedContactList->GetSelectedContacts(true, false, false);
        if (LQPageHooks().ShowConfirmationForMeeting) LQPageHooks().ShowConfirmationForMeeting(contacts);
    });
}

// Also serves the menu's Start Chat item. The hook learns separately whether a group row was
// selected, since the list of contacts alone is not used to tell it that.
void TFrameContacts::ButtonNewChatClick(TObject*) {
    Guarded(this, u"ButtonNewChatClick", [&] {
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        const TContactSelection contacts = list.GetSelectedContacts(true, true, false);
        if (LQPageHooks().ShowConfirmationForChat)
            LQPageHooks().ShowConfirmationForChat(contacts, list.IsGroupSelected());
    });
}

// Also serves the menu's Send Message item. The selection flags differ from those of a chat and
// equal those of the double click's popup message.
void TFrameContacts::ButtonSendMessageClick(TObject*) {
    Guarded(this, u"ButtonSendMessageClick", [&] {
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        const TContactSelection contacts = list.GetSelectedContacts(false, false, false);
        if (LQPageHooks().ShowConfirmationForMessage)
            LQPageHooks().ShowConfirmationForMessage(contacts, list.IsGroupSelected());
    });
}

// ---------------------------------------------------------------- the page's menu

namespace {

// The position in this table is the number of the priority item: 0 None, 1 High, 2 Medium, 3 Low,
// 4 Custom. BuildContextMenu names the items by it and UpdateContextMenu looks one up by it, so
// the order must stay in step with the captions there and with PriorityItemOfAlertLevel.
constexpr const char16_t* cPriorityItems[] = {u"MenuItemPriorityNone", u"MenuItemPriorityHigh",
                                              u"MenuItemPriorityMedium", u"MenuItemPriorityLow",
                                              u"MenuItemPriorityCustom"};

} // namespace

// Builds each item once; UpdateContextMenu later only shows, hides or checks them. The item names
// are keys for FindMenuItem, so a name changed here must be changed there as well.
void TFrameContacts::BuildContextMenu() {
    PopupMenuContact = new TPopupMenu(this);
    PopupMenuContact->SetName(u"PopupMenuContact");
    const auto item = [this](TFmxObject* lParent, const char16_t* lName, const char16_t* lCaption,
                             std::function<void()> lClick = {}) {
        auto* i = new TMenuItem(this);
        i->SetName(lName);
        i->SetText(TLanguage::TranslateText(lCaption));
        // An item without an action, such as the splitter or the Priority parent, keeps an empty
        // click handler. The action is moved into the handler, which the item then keeps for as
        // long as it lives.
        if (lClick) i->OnClick = [click = std::move(lClick)](TObject*) { click(); };
        i->SetParent(lParent);
        return i;
    };
    TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
    // The reference captured here is to the shared frame itself, not to a local object, so it
    // stays valid after this method has returned.
    item(PopupMenuContact, u"MenuItemInviteToMeetingRoom", u"Invite to My Meeting Room", [&list] {
        if (LQPageHooks().ShowConfirmationForMeeting)
            LQPageHooks().ShowConfirmationForMeeting(list.GetSelectedContacts(true, true, false));
    });
    item(PopupMenuContact, u"MenuItemStartaNewChat", u"Start Chat", [this] { ButtonNewChatClick(this); });
    item(PopupMenuContact, u"MenuItemSendaNewMessage", u"Send Message", [this] { ButtonSendMessageClick(this); });
    item(PopupMenuContact, u"MenuItemFileTransfer", u"Send File", [this] { MenuItemFileTransferClick(); });
    item(PopupMenuContact, u"MenuItemSplitter", u"-");
    TMenuItem* manage = item(PopupMenuContact, u"MenuItemManage", u"Priority");
    const char16_t* captions[] = {u"None", u"High", u"Medium", u"Low", u"Custom"};
    // The loop number is both the table position and the level. For 1 it takes
    // MenuItemPriorityHigh with the caption High, and a level below cCustomAlertLevel is stored
    // directly with that number. Levels from cCustomAlertLevel on open the form for custom
    // behaviour instead. Level and item are captured by value, as the loop variables are gone when
    // the click comes.
    for (uint8_t level = 0; level < 5; ++level) {
        TMenuItem* p = item(manage, cPriorityItems[level], captions[level]);
        // Radio items with a common group index exclude one another, so checking one clears the
        // check of the one before.
        p->SetRadioItem(true);
        p->SetGroupIndex(2);
        if (level < cCustomAlertLevel)
            p->OnClick = [this, level, p](TObject*) {
                Guarded(this, u"MenuItemPriorityClick", [&] {
                    ContactLogic().SetPriorityLevel(level);
                    p->SetIsChecked(true);
                });
            };
        else
            p->OnClick = [this](TObject*) { ShowCustomBehaviorForm(); };
    }
    item(PopupMenuContact, u"MenuItemAddToFavorite", u"Add to Favorites", [this] { AddFavorites(); });
    item(PopupMenuContact, u"MenuItemDeleteFromFavorite", u"Remove from Favorites", [this] { RemoveFavorites(); });
    // The selection is copied into a list of its own before the confirmation opens. Its flags are
    // the same ones that UpdateContextMenu uses to decide whether this item is shown.
    item(PopupMenuContact, u"MenuItemRemoveFromMyContacts", u"Remove from My Contacts", [this, &list] {
        std::vector<TSharedBaseContact*> selected;
        for (TSharedBaseContact* c : list.GetSelectedContacts(true, false, true))
            selected.push_back(c);
        ShowConfirmationForRemoveContact(selected);
    });
    list.TreeViewContact->SetPopupMenu(PopupMenuContact);
    list.TreeViewContact->OnContextPopup = MakeMethod(this, &TFrameContacts::TreeViewContactContextPopup);
    list.TreeViewFavorite->SetPopupMenu(PopupMenuContact);
}

// Searches depth first: an item, then everything below it, then its next neighbour. The priority
// items are found this way inside the Priority submenu. The result is null for an unknown name.
TMenuItem* TFrameContacts::FindMenuItem(const String& lName) const {
    std::function<TMenuItem*(TMenuItem&)> find = [&](TMenuItem& lParent) -> TMenuItem* {
        for (int i = 0; i < lParent.GetItemsCount(); ++i) {
            TMenuItem* it = lParent.GetItem(i);
            if (it->GetName() == lName) return it;
            if (TMenuItem* found = find(*it)) return found;
        }
        return nullptr;
    };
    for (int i = 0; i < PopupMenuContact->GetItemsCount(); ++i) {
        TMenuItem* it = PopupMenuContact->GetItem(i);
        if (it->GetName() == lName) return it;
        if (TMenuItem* found = find(*it)) return found;
    }
    return nullptr;
}

// Runs as the menu is about to open, so the items fit the selection and settings of that moment.
void TFrameContacts::TreeViewContactContextPopup(TObject*, float, float, bool&) {
    UpdateContextMenu();
}

// Gathers the selection and the settings, lets ContactMenuFor decide on the general items, then
// settles the favourites items and the checked priority. The results of FindMenuItem are used
// without a null test, so each name here must be one that BuildContextMenu gives.
void TFrameContacts::UpdateContextMenu() {
    Guarded(this, u"UpdateContextMenu", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        TContactMenuInput in;
        in.Selected = FrameContactList->IsSelectedContacts();
        in.Available = FrameContactList->HasAvailableContacts();
        in.RemovableFromMyContacts = ContactLogic().IsContactInMyContacts(list.GetSelectedContacts(true, false, true));
        in.AllowPopups = dao->GetAllowPopups();
        in.AllowTextChats = dao->GetAllowTextChats();
        in.AllowFileTransfer = dao->GetAllowFileTransfer();
        in.AllowConferenceInvites = dao->GetAllowConferenceInvites();
        const TContactMenuItems m = ContactMenuFor(in);
        FindMenuItem(u"MenuItemSendaNewMessage")->SetVisible(m.SendMessage);
        FindMenuItem(u"MenuItemStartaNewChat")->SetVisible(m.StartChat);
        FindMenuItem(u"MenuItemInviteToMeetingRoom")->SetVisible(m.Invite);
        FindMenuItem(u"MenuItemFileTransfer")->SetVisible(m.SendFile);
        FindMenuItem(u"MenuItemManage")->SetVisible(m.Priority);
        FindMenuItem(u"MenuItemRemoveFromMyContacts")->SetVisible(m.RemoveFromMyContacts);
        TMenuItem* add = FindMenuItem(u"MenuItemAddToFavorite");
        TMenuItem* remove = FindMenuItem(u"MenuItemDeleteFromFavorite");
        std::vector<TSharedBaseContact*> selected;
        // Groups are collected as well as contacts, from both trees, because the analysis has to
        // see the whole selection.
        for (TvxColoredTreeView* tree : {list.TreeViewContact, list.TreeViewFavorite})
            for (int i = 0; i < tree->GetSelectionCount(); ++i)
                if (auto* entry = dynamic_cast<TSharedBaseContact*>(tree->GetSelection(i)->GetTagObject()))
                    selected.push_back(entry);
        const TSelectionAnalysis a = AnalyzeSelection(selected);
        // The present state of both items goes in with the analysis, and all four answers are
        // written back below.
        const TFavoriteItems f = AnalyzeFavoritesMenu(a, {add->GetVisible(), add->GetEnabled()},
                                                      {remove->GetVisible(), remove->GetEnabled()});
        add->SetVisible(f.Add.Visible);
        add->SetEnabled(f.Add.Enabled);
        remove->SetVisible(f.Remove.Visible);
        remove->SetEnabled(f.Remove.Enabled);
        // This can only switch Priority on. If ContactMenuFor said no and the favourites analysis
        // says yes, the item shows; if the analysis says no, the earlier answer stands.
        if (f.Priority) FindMenuItem(u"MenuItemManage")->SetVisible(true);
        // The options object is first pointed at the contact and then asked for the alert level,
        // so the two calls must stay in this order. Without a contact from the analysis or without
        // the options, the check mark stays where it was.
        if (a.Contact && ContactLogic().FOidXtraData) {
            ContactLogic().FOidXtraData->SetOid(a.Contact->GetID());
            const int32_t item = PriorityItemOfAlertLevel(ContactLogic().FOidXtraData->GetAlertLevel());
            FindMenuItem(cPriorityItems[item])->SetIsChecked(true);
        }
    });
}

// When FModalAnswer is set it is given the form and supplies the result, and no modal loop is run
// here. All forms of this page go through this method, so one function can answer them all.
TModalResult TFrameContacts::ShowModalForm(TForm& lForm) {
    lForm.SetPosition(TFormPosition::MainFormCenter);
    return FModalAnswer ? FModalAnswer(lForm) : lForm.ShowModal();
}

// Opens the form for the ids of the selected contacts. Without the per-contact options, or with no
// ids, nothing is shown. The form is modal and is freed when this method ends.
void TFrameContacts::ShowCustomBehaviorForm() {
    Guarded(this, u"ShowCustomBehaviorForm", [&] {
        TXMLOidXtraData* xtra = ContactLogic().FOidXtraData;
        std::vector<TSharedBaseContact*> selected =
            FrameContactList->FrameSharedContactList->GetSelectedContacts(false, false, false);
        std::unique_ptr<std::vector<TGUID>> guids = ContactLogic().GetSelectedGuidList(&selected);
        if (!xtra || !guids || guids->empty()) return;
        auto form = std::make_unique<TFormCustomBehavior>(this, *xtra, *guids);
        ShowModalForm(*form);
    });
}

// Only contacts that pass ValidateAndFillRemoveContacts are offered, and nothing opens when none
// is left. The removal runs in the form's finish handler and not after ShowModalForm, because it
// works on the list that the form hands back.
void TFrameContacts::ShowConfirmationForRemoveContact(const std::vector<TSharedBaseContact*>& lSelected) {
    Guarded(this, u"ShowConfirmationForRemoveContact", [&] {
        std::vector<TSharedContact*> contacts;
        if (!ContactLogic().ValidateAndFillRemoveContacts(lSelected, contacts) || contacts.empty()) return;
        auto form = std::make_unique<TFormConfirmActionForContacts>(
            this, contacts, TLanguage::TranslateText(u"Confirm delete"),
            TLanguage::TranslateText(u"Are you sure you want to remove the selected contacts from your list?"));
        form->OnFinishConfirm = [this](TObject*, const std::vector<TSharedContact*>& lList) {
            Guarded(this, u"OnFinishConfirmRemoveContact", [&] {
                std::vector<TGUID> guids;
                // The ids are taken before anything is removed, so the last step needs only ids
                // and no longer the contact objects. The favourites go first, then the contacts
                // leave My Contacts.
                TLQContact::FillGuidListFromContact(lList, guids);
                for (TSharedContact* c : lList)
                    FrameContactList->FrameSharedContactList->OnDeleteContactFromFavorite(c);
                ContactLogic().RemoveFromMyContacts(guids);
            });
        };
        ShowModalForm(*form);
    });
}

// Gives the form's modal result. An empty list opens no form and gives 0, which the caller does
// not take for mrOk, so no file is sent.
TModalResult TFrameContacts::ShowConfirmationForFileTransfer(const std::vector<TSharedContact*>& lContacts) {
    return Guarded(this, u"ShowConfirmationForFileTransfer", TModalResult(0), [&] {
        if (lContacts.empty()) return TModalResult(0);
        auto form = std::make_unique<TFormConfirmActionForContacts>(
            this, lContacts, TLanguage::TranslateText(u"Do you want to send a file?"),
            TLanguage::TranslateText(u"You have selected the following contacts from your") + u"\n" +
                TLanguage::TranslateText(u"contact list and you are about to send a file."));
        return ShowModalForm(*form);
    });
}

// Goes through validation, an optional confirmation and the choice of a file; stopping at any of
// them sends nothing. The group flag is read from the selection at the start, before validation
// turns groups and contacts into a plain list of contacts.
void TFrameContacts::MenuItemFileTransferClick() {
    Guarded(this, u"MenuItemFileTransferClick", [&] {
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        const bool group = list.IsGroupSelected();
        const std::vector<TSharedBaseContact*> selected = list.GetSelectedContacts(true, true, false);
        std::vector<TSharedContact*> validated;
        bool hasGroup = false;
        if (!LQChatLogic().ValidateAndFill(selected, validated, hasGroup) || validated.empty()) return;
        // The confirmation opens only if the message logic asks for it with this group flag.
        // Otherwise the second half of the test is not run and the file dialog comes straight
        // away.
        if (MessageLogic().IsShowContactConfirmOfFileTransfer(group) &&
            ShowConfirmationForFileTransfer(validated) != mrOk)
            return;
        // The ids are copied before the file dialog opens. A tree rebuild while it is open could
        // free the contact entries, and the transfer afterwards needs the ids alone.
        std::vector<TGUID> guids;
        TLQContact::FillGuidListFromContact(validated, guids);
        TOpenDialog dialog(nullptr);
        dialog.Options = {ofHideReadOnly, ofFileMustExist, ofEnableSizing};
        // The setting is cut down to its folder part, so the dialog opens where it points.
        // Cancelling, or an empty file name, ends the action.
        dialog.InitialDir = ExtractFilePath(GetActiveSettingsDao()->GetLoadFromFolder());
        if (!dialog.Execute() || dialog.FileName.empty()) return;
        MessageLogic().StartFileTransfer(&guids, dialog.FileName);
    });
}

// ---------------------------------------------------------------- the presence notice

void TFrameContacts::ShowContactNotificationUI(TStatusData* lData) {
    Guarded(this, u"ShowContactNotificationUI", [&] {
        if (!lData) return;
        auto message = std::make_unique<TvxDisplayMessage>();
        message->SetMessageType(dmtPopup);
        TBitmap picture;
        // Must come before the icon type is chosen, because that choice depends on whether the
        // bitmap is still empty.
        ContactPicture(lData->fPicture, lData->fCN, picture);
        // The contact's picture or its initials; the information icon only when neither could be drawn.
        message->SetIconType(picture.IsEmpty() ? ditInformation : ditBitmap);
        message->SetBitmap(&picture);
        message->SetShowAsRound(true);
        message->SetBitmapScale(0.5f);
        message->SetHeader(PresenceNoticeHeader(lData->fCN, lData->fState, lData->fUIState));
        message->SetDuration(lData->FDisplayDuration);
        // The notice frees itself when its window goes.
        message.release()->Show(true);
    });
}
