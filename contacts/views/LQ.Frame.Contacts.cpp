#include "contacts/views/LQ.Frame.Contacts.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.ContactTree.h"
#include "contacts/views/LQ.View.Pages.h"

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
    FrameContactList->FOnSelectionChange = [this] { SelectionChanged(); };
    FrameContactList->FrameSharedContactList->TreeViewContact->OnChange = [this](TObject*) { SelectionChanged(); };
    FrameContactList->FrameSharedContactList->TreeViewFavorite->OnChange = [this](TObject*) { SelectionChanged(); };
    UpdateFooterButtons();
}

TFrameContacts::~TFrameContacts() {
    Bind(nullptr);
}

TvxButton* TFrameContacts::MakeFooterButton(const char16_t* lName, const char16_t* lCaption, const char16_t* lHint) {
    auto* button = new TvxButton(this);
    button->SetName(lName);
    button->SetAlign(TAlignLayout::Left);
    button->SetWidth(lName == String(u"ButtonInviteToMyMeeting") ? 165 : lName == String(u"ButtonNewChat") ? 90 : 105);
    button->GetMargins().SetRight(6);
    button->SetText(TLanguage::TranslateText(lCaption));
    button->GetHint().SetText(TLanguage::TranslateText(lHint));
    button->SetParent(LayoutFooter);
    return button;
}

void TFrameContacts::Bind(TOIDs* lOIDs) {
    if (FOIDs) {
        FOIDs->FOnRefreshTree = {};
        FOIDs->FOnUpdateTreeNodesForOid = {};
        FOIDs->FOnClearTreeViewContact = {};
        FOIDs->FOnClearTreeViewFavorite = {};
        FOIDs->SetViewContacts(nullptr);
    }
    FOIDs = lOIDs;
    if (!FOIDs) return;
    FOIDs->SetViewContacts(this);
    FOIDs->FOnRefreshTree = [this](TObject*) {
        FrameContactList->RefreshTree();
        FrameContactList->RefreshFavorites();
    };
    FOIDs->FOnUpdateTreeNodesForOid = MakeMethod(this, &TFrameContacts::OnUpdateTreeNodesForOid);
    FOIDs->FOnClearTreeViewContact = [this](TObject*) { FrameContactList->ClearTreeViewContact(); };
    FOIDs->FOnClearTreeViewFavorite = [this](TObject*) { FrameContactList->ClearTreeViewFavorite(); };
}

void TFrameContacts::OnUpdateTreeNodesForOid(TObject*, TBaseOid* lOid, bool& Result) {
    Result = Guarded(this, u"UpdateTreeNodesForOid", false, [&] {
        if (!lOid) return false;
        // A record's nodes follow its presence, subscription and groups: the tree is built again, which keeps
        // the offline, filter and invisible-member rules in one place.
        FrameContactList->FrameSharedContactList->SaveFavoriteSelections();
        FrameContactList->RefreshTree();
        FrameContactList->RefreshFavorites();
        return lOid->FOidType == otAccount || lOid->FOidType == otSelf;
    });
}

void TFrameContacts::SelectionChanged() {
    UpdateFooterButtons();
    if (FOnUpdateContactControls) FOnUpdateContactControls();
}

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

void TFrameContacts::RemoveFavorites() {
    Guarded(this, u"RemoveFavorites", [&] {
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        for (TvxColoredTreeView* tree : {list.TreeViewContact, list.TreeViewFavorite}) {
            std::vector<TSharedContact*> chosen;
            for (int i = 0; i < tree->GetSelectionCount(); ++i)
                if (auto* contact = dynamic_cast<TSharedContact*>(tree->GetSelection(i)->GetTagObject()))
                    chosen.push_back(contact);
            for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
                list.OnDeleteContactFromFavorite(*it);
                if (tree == list.TreeViewContact) (*it)->FRegisteredFavorite = false;
            }
        }
        list.RepaintFavorites();
        SelectionChanged();
    });
}

void TFrameContacts::ButtonInviteToMyMeetingClick(TObject*) {
    Guarded(this, u"ButtonInviteToMyMeetingClick", [&] {
        const TContactSelection contacts =
            FrameContactList->FrameSharedContactList->GetSelectedContacts(true, false, false);
        if (LQPageHooks().ShowConfirmationForMeeting) LQPageHooks().ShowConfirmationForMeeting(contacts);
    });
}

void TFrameContacts::ButtonNewChatClick(TObject*) {
    Guarded(this, u"ButtonNewChatClick", [&] {
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        const TContactSelection contacts = list.GetSelectedContacts(true, true, false);
        if (LQPageHooks().ShowConfirmationForChat)
            LQPageHooks().ShowConfirmationForChat(contacts, list.IsGroupSelected());
    });
}

void TFrameContacts::ButtonSendMessageClick(TObject*) {
    Guarded(this, u"ButtonSendMessageClick", [&] {
        TFrameSharedContactList& list = *FrameContactList->FrameSharedContactList;
        const TContactSelection contacts = list.GetSelectedContacts(false, false, false);
        if (LQPageHooks().ShowConfirmationForMessage)
            LQPageHooks().ShowConfirmationForMessage(contacts, list.IsGroupSelected());
    });
}
