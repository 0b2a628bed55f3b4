/*
 * Fills the shared contact list control with the contact model's groups and favourites, and turns
 * its events into calls on the logic objects and the page hooks. The tree's nodes carry pointers
 * to group and contact objects owned here, so a list is detached from the control, or exchanged
 * there, before its objects are freed. A rebuild replaces the whole tree and then restores the
 * expanded groups and the selection. Records on show are marked, so that the model can warn the
 * page before it frees one. The filter text stays in this frame; the expanded state and the
 * offline setting are stored outside it.
 */
#include "contacts/views/LQ.Frame.ContactList.h"

#include <algorithm>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.ContactTree.h"
#include "contacts/views/LQ.View.Pages.h"

// The one set of hooks is made on the first call and lives until the program ends, so the code
// that sets a hook and the code that calls it meet in the same object. A hook can be unset, and
// the two pages here test each one before they call it.
TLQPageHooks& LQPageHooks() {
    static TLQPageHooks hooks;
    return hooks;
}

namespace {

// Gives null for a null node, for a node without a tag and for a tag of another class, so one test
// by the caller covers all three cases.
TSharedBaseContact* TagOf(const TTreeViewItem* lNode) {
    return lNode ? dynamic_cast<TSharedBaseContact*>(lNode->GetTagObject()) : nullptr;
}

} // namespace

// Sets up the control and its handlers but fills nothing: the trees stay empty until RefreshTree
// and RefreshFavorites run. The favourites list exists from the start as an empty list.
TFrameContactList::TFrameContactList(TComponent* AOwner)
    : TFrame(AOwner), FFavoriteList(std::make_unique<TvxLockableObjectList<TSharedContact>>()) {
    SetName(u"FrameContactList");
    FrameSharedContactList = new TFrameSharedContactList(this);
    FrameSharedContactList->SetAlign(TAlignLayout::Client);
    FrameSharedContactList->SetParent(this);
    TFrameSharedContactList& list = *FrameSharedContactList;
    // The first frame made becomes the logic's view and a later one leaves it in place. The
    // destructor matches this: it clears the pointer only when it still names this frame.
    if (!ContactLogic().FViewContactList) ContactLogic().FViewContactList = this;
    list.SetHideOfflineContacts(ApplicationSettingLogic().GetHideOfflineContacts());
    list.SetIsFavoriteEditable(true);
    list.SetIsListCheckable(false);
    list.OnChangeHideOfflineContact = MakeMethod(this, &TFrameContactList::OnChangeHideOfflineContacts);
    list.OnContactContainCheck = MakeMethod(this, &TFrameContactList::OnContactContainCheck);
    list.OnRefreshTree = MakeMethod(this, &TFrameContactList::OnRefreshTree);
    list.OnChangeExpandState = MakeMethod(this, &TFrameContactList::OnChangeExpandState);
    list.OnChangeFavorite = MakeMethod(this, &TFrameContactList::OnChangeFavorite);
    list.OnShowFavorite = MakeMethod(this, &TFrameContactList::OnShowFavorite);
    list.DoSearchContacts = MakeMethod(this, &TFrameContactList::DoSearchContacts);
    list.OnChangeContactListDisplayType = MakeMethod(this, &TFrameContactList::ChangeContactListDisplayType);
    // Rows are chosen by selection here, not by ticking.
    list.TreeViewContact->SetShowCheckboxes(false);
    list.TreeViewFavorite->SetShowCheckboxes(false);
    list.TreeViewContact->OnMouseUp = MakeMethod(this, &TFrameContactList::TreeViewContactMouseUp);
    list.TreeViewContact->OnDblClick = MakeMethod(this, &TFrameContactList::TreeListOidsDblClick);
    list.TreeViewFavorite->OnDblClick = MakeMethod(this, &TFrameContactList::TreeListOidsDblClick);
    UILanguage().RegisterComponent(this, true);
}

// The group and favourite lists are members and are freed as soon as this body ends, while the
// shared frame is a component of this one and goes later, with the base class. Without the two
// detaching calls it would hold dangling pointers in between.
TFrameContactList::~TFrameContactList() {
    UILanguage().UnregisterComponent(this);
    if (ContactLogic().FViewContactList == this) ContactLogic().FViewContactList = nullptr;
    // The shared frame's nodes point at the groups: they go first.
    FrameSharedContactList->SetContactLists(nullptr);
    FrameSharedContactList->SetFavoriteList(nullptr);
}

void TFrameContactList::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // The group cells keep the name they were made with; the groups' own names follow the language.
        TvxColoredTreeView& tree = *FrameSharedContactList->TreeViewContact;
        // Only a top row whose tag is a group, whose row holds a group cell and whose node type is
        // ntMyContacts gets a new caption. The user's own groups keep the names they have in the
        // model.
        for (int i = 0; i < tree.GetCount(); ++i) {
            TTreeViewItem* node = tree.GetItem(i);
            auto* group = dynamic_cast<TLQContactGroup*>(node->GetTagObject());
            auto* item = dynamic_cast<TvxMSTreeViewItem*>(node);
            auto* cell = item ? dynamic_cast<TFrameSharedContactGroupListItem*>(item->GetInnerFrame()) : nullptr;
            if (group && cell && group->GetNodeData()->FNodeType == ntMyContacts)
                cell->SetGroupName(group->GetDisplayName());
        }
    });
}

// ---------------------------------------------------------------- the selection

bool TFrameContactList::GetSelectedOids(std::vector<TGUID>& lOids) {
    // Ids are added behind whatever lOids already holds, and the result is true whenever the list
    // ends up non-empty. Selected groups are passed over. A contact selected in both the contact
    // tree and the favourites is added twice.
    return Guarded(this, u"GetSelectedOids", false, [&] {
        for (TvxColoredTreeView* tree :
             {FrameSharedContactList->TreeViewContact, FrameSharedContactList->TreeViewFavorite})
            for (int i = 0; i < tree->GetSelectionCount(); ++i)
                if (auto* contact = dynamic_cast<TSharedContact*>(TagOf(tree->GetSelection(i))))
                    lOids.push_back(contact->GetID());
        return !lOids.empty();
    });
}

// A selected group row counts too, so true here does not mean that GetSelectedOids will find a
// contact.
bool TFrameContactList::IsSelectedContacts() {
    return FrameSharedContactList->TreeViewContact->GetSelectionCount() > 0 ||
           FrameSharedContactList->TreeViewFavorite->GetSelectionCount() > 0;
}

bool TFrameContactList::HasAvailableContacts() {
    return Guarded(this, u"HasAvailableContacts", false, [&] {
        std::vector<TSharedBaseContact*> selected = FrameSharedContactList->GetSelectedContacts(true, false, false);
        return ContactLogic().HasAvailableContacts(&selected);
    });
}

// Makes a plain click select one row, or a group with its members, and drops the selection in both
// trees first. With Shift or Ctrl held it leaves the selection as the tree itself made it,
// otherwise a multiple selection could not be built up. Clicking a group of three contacts selects
// four rows.
void TFrameContactList::OnClickTreeViewItem(TTreeViewItem* lItem, TShiftState Shift) {
    Guarded(this, u"OnClickTreeViewItem", [&] {
        if (!TagOf(lItem) || Shift.Contains(ssShift) || Shift.Contains(ssCtrl)) return;
        TvxColoredTreeView& contacts = *FrameSharedContactList->TreeViewContact;
        FrameSharedContactList->TreeViewFavorite->UnselectAll();
        contacts.UnselectAll();
        contacts.SetItemSelected(lItem, true);
        if (dynamic_cast<TSharedContactGroup*>(TagOf(lItem)))
            for (int i = 0; i < lItem->GetCount(); ++i)
                contacts.SetItemSelected(lItem->GetItem(i), true);
    });
}

// The selection is settled first and the page told afterwards, so that its buttons are worked out
// from the final state. Other mouse buttons are ignored, which keeps a multiple selection intact
// when the context menu is opened.
void TFrameContactList::TreeViewContactMouseUp(TObject*, TMouseButton Button, TShiftState Shift, float, float) {
    if (Button != mbLeft) return;
    OnClickTreeViewItem(FrameSharedContactList->TreeViewContact->GetSelected(), Shift);
    if (FOnSelectionChange) FOnSelectionChange();
}

// Searches each group row and then its members, from the top, and stops at the first match. A
// contact that sits in two groups is therefore selected under the upper one only. The selection
// already there is not cleared, and false means that no row has the id.
bool TFrameContactList::SelectNodeWithOid(const TGUID& lOid) {
    return Guarded(this, u"SelectNodeWithOid", false, [&] {
        TvxColoredTreeView& tree = *FrameSharedContactList->TreeViewContact;
        for (int g = 0; g < tree.GetCount(); ++g) {
            TTreeViewItem* top = tree.GetItem(g);
            for (TTreeViewItem* node : {top}) {
                if (TagOf(node) && TagOf(node)->GetID() == lOid) {
                    tree.SetItemSelected(node, true);
                    return true;
                }
                for (int i = 0; i < node->GetCount(); ++i)
                    if (TagOf(node->GetItem(i)) && TagOf(node->GetItem(i))->GetID() == lOid) {
                        tree.SetItemSelected(node->GetItem(i), true);
                        return true;
                    }
            }
        }
        return false;
    });
}

// True means that the update was passed on, not that a row with this id was found.
bool TFrameContactList::UpdateNodes(const TGUID& lOid) {
    return Guarded(this, u"UpdateNodes", false, [&] {
        FrameSharedContactList->UpdateContact(lOid);
        return true;
    });
}

// ---------------------------------------------------------------- building the trees

namespace {

// A node as the selection remembers it across a rebuild: its record and the group it sits under.
using TNodeKey = std::pair<TGUID, TGUID>;

// The node must have a contact tag, which the callers test first. The group is part of the key
// because one contact can have a row under several groups. A top row has no parent and gets a
// default TGUID in the second place.
TNodeKey KeyOf(const TTreeViewItem* lNode) {
    TSharedBaseContact* parent = TagOf(lNode->GetParentItem());
    return {TagOf(lNode)->GetID(), parent ? parent->GetID() : TGUID()};
}

} // namespace

// Rebuilds in a fixed order: remember the selection as ids, build new groups from the model, hand
// them to the control, then restore the expanded state and the selection. Ids are remembered
// rather than nodes, because the nodes and their tagged objects are replaced on the way.
void TFrameContactList::RefreshTree() {
    Guarded(this, u"OnRefreshTree", [&] {
        TOIDs* oids = GetOIDs();
        // The selection outlives the rebuild that a presence change makes.
        std::vector<TNodeKey> selected;
        {
            TvxColoredTreeView& tree = *FrameSharedContactList->TreeViewContact;
            for (int i = 0; i < tree.GetSelectionCount(); ++i)
                if (TagOf(tree.GetSelection(i))) selected.push_back(KeyOf(tree.GetSelection(i)));
        }
        // The old groups are kept alive in this local until the function ends. The tree's nodes
        // still point at them until FillPresenceTree has put in the new ones, so freeing them here
        // would leave those pointers dangling.
        std::vector<std::unique_ptr<TLQContactGroup>> old = std::move(FGroups);
        FGroups.clear();
        FGroupPointers.clear();
        // Without a model or the user's own record no groups are built, and the steps below then
        // fill the tree from an empty list.
        if (oids && oids->GetSelfTOID()) {
            TContactTreeOptions options;
            options.HideOfflineContacts = FrameSharedContactList->GetHideOfflineContacts();
            options.ShowInvisibleGroupMembers = GetActiveSettingsDao()->GetShowInvisibleGroupMembers();
            options.Filter = FFilter;
            FGroups = BuildContactTree(*oids, options);
        }
        for (auto& group : FGroups)
            FGroupPointers.push_back(group.get());
        // This has to follow the change of FGroups, since the marks are worked out from the groups
        // now held there.
        MarkShownRecords();
        TvxColoredTreeView& tree = *FrameSharedContactList->TreeViewContact;
        tree.BeginUpdate();
        FrameSharedContactList->SetContactLists(&FGroupPointers);
        FrameSharedContactList->FillPresenceTree();
        // The stored expanded state of the user's groups; "My Contacts" stays open.
        for (int i = 0; i < tree.GetCount(); ++i) {
            TTreeViewItem* node = tree.GetItem(i);
            auto* group = dynamic_cast<TLQContactGroup*>(TagOf(node));
            // Without the per-contact options there is no stored state: the groups stay open.
            if (group && group->GetNodeData()->FNodeType == ntGroup && ContactLogic().FOidXtraData)
                node->SetIsExpanded(ContactLogic().IsGroupExpanded(group->GetID()));
        }
        // For example, contact C sits in groups A and B and only its row under A was selected. The
        // remembered key is (C, A), so the new row under A is selected again and the one under B,
        // with the key (C, B), is not. A key whose row has gone, by a filter for instance, is
        // simply not found.
        for (int i = 0; i < tree.GetCount(); ++i) {
            TTreeViewItem* top = tree.GetItem(i);
            const auto reselect = [&](TTreeViewItem* lNode) {
                if (TagOf(lNode) && std::find(selected.begin(), selected.end(), KeyOf(lNode)) != selected.end())
                    tree.SetItemSelected(lNode, true);
            };
            reselect(top);
            for (int k = 0; k < top->GetCount(); ++k)
                reselect(top->GetItem(k));
        }
        tree.EndUpdate();
    });
}

// Builds the new favourites completely before the control sees them. The contacts are released
// from their unique pointers into the new list one by one, so the local vector no longer frees
// them.
void TFrameContactList::RefreshFavorites() {
    Guarded(this, u"RefreshFavorites", [&] {
        std::vector<std::unique_ptr<TSharedContact>> favorites;
        TLQContact::GetFavoriteContactList(favorites, FrameSharedContactList->GetHideOfflineContacts(), false);
        auto list = std::make_unique<TvxLockableObjectList<TSharedContact>>();
        for (auto& contact : favorites)
            list->Add(contact.release());
        // The control is moved to the new list first; the assignment after it frees the old one.
        // The other way round the control would point at a freed list for a moment.
        FrameSharedContactList->SetFavoriteList(list.get());
        FFavoriteList = std::move(list);
        MarkShownRecords();
        FrameSharedContactList->RepaintFavorites();
    });
}

// The control lets go first, then the plain pointers are dropped, then the groups themselves are
// freed. The marks are renewed last, so that records of the removed groups no longer count as
// shown unless a favourite still shows them.
void TFrameContactList::ClearTreeViewContact() {
    Guarded(this, u"ClearTreeViewContact", [&] {
        FrameSharedContactList->SetContactLists(nullptr);
        FGroupPointers.clear();
        FGroups.clear();
        MarkShownRecords();
    });
}

void TFrameContactList::MarkShownRecords() {
    // A record the tree shows carries a mark, so that the model tells the page before it frees the record
    // (the tree's entries point at it).
    TOIDs* oids = GetOIDs();
    const auto* all = oids ? oids->GetOidsMap() : nullptr;
    if (!all) return;
    // All marks are wiped before any is set, because a record can be shown in a group and among
    // the favourites. Clearing group by group could take away a mark that the other list still
    // needs.
    for (const auto& [id, record] : *all)
        record->FUINode = nullptr;
    for (auto& group : FGroups) {
        // A group object may have no record behind it, so the pointer is tested before the mark is
        // set; its contacts are marked in any case.
        if (TBaseOid* record = group->GetNodeData()->FOid) record->FUINode = FrameSharedContactList;
        for (TSharedContact* contact : group->GetContacts())
            if (auto* c = dynamic_cast<TLQContact*>(contact); c && c->GetNodeData()->FOid)
                c->GetNodeData()->FOid->FUINode = FrameSharedContactList;
    }
    if (FFavoriteList)
        for (TSharedContact* contact : *FFavoriteList)
            if (auto* c = dynamic_cast<TLQContact*>(contact); c && c->GetNodeData()->FOid)
                c->GetNodeData()->FOid->FUINode = FrameSharedContactList;
}

// Puts an empty list in place of the old one, which is freed by the assignment, after the control
// has been detached from it.
void TFrameContactList::ClearTreeViewFavorite() {
    Guarded(this, u"ClearTreeViewFavorite", [&] {
        FrameSharedContactList->SetFavoriteList(nullptr);
        FFavoriteList = std::make_unique<TvxLockableObjectList<TSharedContact>>();
    });
}

// A group row that is hidden is left out together with its members. The members of a visible group
// are listed without a test of their own visibility.
std::vector<std::pair<String, std::vector<String>>> TFrameContactList::GetTreeNames() const {
    std::vector<std::pair<String, std::vector<String>>> names;
    TvxColoredTreeView& tree = *FrameSharedContactList->TreeViewContact;
    for (int i = 0; i < tree.GetCount(); ++i) {
        TTreeViewItem* node = tree.GetItem(i);
        if (!node->GetVisible() || !TagOf(node)) continue;
        std::vector<String> members;
        for (int k = 0; k < node->GetCount(); ++k)
            if (TagOf(node->GetItem(k))) members.push_back(TagOf(node->GetItem(k))->GetDisplayName());
        names.emplace_back(TagOf(node)->GetDisplayName(), std::move(members));
    }
    return names;
}

// ---------------------------------------------------------------- the shared frame's events

void TFrameContactList::OnChangeHideOfflineContacts(TObject*, bool lIsHide) {
    // The setting is stored first. The favourites are read again only while their tree is visible;
    // otherwise OnShowFavorite reads them when they are next shown. Both selections are dropped,
    // hence the call to the page at the end.
    Guarded(this, u"OnChangeHideOfflineContacts", [&] {
        ApplicationSettingLogic().SetHideOfflineContacts(lIsHide);
        FrameSharedContactList->TreeViewContact->UnselectAll();
        if (FrameSharedContactList->TreeViewFavorite->GetVisible()) {
            RefreshFavorites();
            FrameSharedContactList->TreeViewFavorite->UnselectAll();
        }
        if (FOnSelectionChange) FOnSelectionChange();
    });
}

// Lets through only ids that the model knows as an account or a group; every other type, and the
// time without a model, gives false.
bool TFrameContactList::OnContactContainCheck(TObject*, const TGUID& lID) {
    return Guarded(this, u"OnContactContainCheck", false, [&] {
        TOIDs* oids = GetOIDs();
        if (!oids) return false;
        const TOidType type = oids->GetOidType(lID);
        return type == otAccount || type == otGroup;
    });
}

void TFrameContactList::OnRefreshTree(TObject*) {
    RefreshTree();
}

// Stores the state that RefreshTree reads back for the user's groups after a rebuild.
void TFrameContactList::OnChangeExpandState(TObject*, const TGUID& lID, bool lExpanded) {
    Guarded(this, u"OnChangeExpandState", [&] { ContactLogic().SetGroupExpanded(lID, lExpanded); });
}

// Only the account logic is told here; the favourites tree is not touched by this handler.
void TFrameContactList::OnChangeFavorite(TObject*, const TGUID& lID, bool lAdd) {
    Guarded(this, u"OnChangeFavorite", [&] {
        if (lAdd)
            MyAccountLogic().AddFavoriteContact(lID);
        else
            MyAccountLogic().RemoveFavoriteContact(lID);
    });
}

void TFrameContactList::OnShowFavorite(TObject*) {
    Guarded(this, u"OnShowFavorite", [&] {
        // The selection must be saved before the refresh, which replaces the contact objects that
        // the selected rows point at.
        FrameSharedContactList->SaveFavoriteSelections();
        RefreshFavorites();
    });
}

// The two trees filter differently. The contact tree is rebuilt from the model with FFilter, which
// is kept so that later rebuilds apply the same text; the favourites are searched by the shared
// frame in the rows they already have.
void TFrameContactList::DoSearchContacts(TObject*, const String& lText) {
    Guarded(this, u"DoSearchContacts", [&] {
        FFilter = lText;
        RefreshTree();
        TvxColoredTreeView& favorites = *FrameSharedContactList->TreeViewFavorite;
        favorites.BeginUpdate();
        FrameSharedContactList->SearchContactList(lText, true);
        favorites.EndUpdate();
    });
}

// Passes the choice to the main window's view instead of applying it here. Without the logic
// object or its main view nothing happens.
void TFrameContactList::ChangeContactListDisplayType(TObject*, bool lIsRegularView) {
    Guarded(this, u"OnChangeContactListDisplayType", [&] {
        if (TLQLogic* logic = LQLogic(); logic && logic->FViewMain)
            logic->FViewMain->SetContactListDisplayType(lIsRegularView);
    });
}

void TFrameContactList::SetContactListDisplayType(bool lIsRegularView) {
    FrameSharedContactList->SetDisplaytype(lIsRegularView ? ctSimple : ctImage);
}

void TFrameContactList::SetContactListModeVisible(bool lVisible) {
    FrameSharedContactList->CheckboxSimpleList->SetVisible(lVisible);
    FrameSharedContactList->CheckboxImageList->SetVisible(lVisible);
}

void TFrameContactList::SetTextToEditSearch(const String& lText) {
    Guarded(this, u"SetTextToEditSearch", [&] {
        TFrameSharedContactList& list = *FrameSharedContactList;
        if (TLQLogic* logic = LQLogic()) logic->FEditSearchEmpty = lText.empty();
        // The text filters as typing does; leaving the box then gives it the hint style, and without a text
        // the italic hint with its picture, so that the next entry into the box clears the hint again.
        list.EditSearchList->SetText(lText);
        list.EditSearchListExit(this);
        if (lText.empty()) list.LabelFilterList->SetText(TLanguage::TranslateText(u"Filter list"));
    });
}

// ---------------------------------------------------------------- double click

void TFrameContactList::TreeListOidsDblClick(TObject*) {
    ActionDblClickContactsExecute();
}

// Opens the confirmation that fits the default message type: popup message, chat or meeting. An
// empty selection or an unset hook ends it quietly, and any other type does nothing. The selection
// flags match those of the contacts page's Send Message and Start Chat buttons, so a double click
// and a button act on the same contacts.
void TFrameContactList::ActionDblClickContactsExecute() {
    Guarded(this, u"ActionDblClickContactsExecute", [&] {
        TFrameSharedContactList& list = *FrameSharedContactList;
        TLQPageHooks& hooks = LQPageHooks();
        const bool group = list.IsGroupSelected();
        switch (GetActiveSettingsDao()->GetEffectiveDefaultMessageType()) {
        case dmtPopupMessage: {
            const TContactSelection contacts = list.GetSelectedContacts(false, false, false);
            if (!contacts.empty() && hooks.ShowConfirmationForMessage)
                hooks.ShowConfirmationForMessage(contacts, group);
            break;
        }
        case dmtChatMessage: {
            const TContactSelection contacts = list.GetSelectedContacts(true, true, false);
            if (!contacts.empty() && hooks.ShowConfirmationForChat) hooks.ShowConfirmationForChat(contacts, group);
            break;
        }
        case dmtMeeting: {
            const TContactSelection contacts = list.GetSelectedContacts(true, true, false);
            if (!contacts.empty() && hooks.ShowConfirmationForMeeting) hooks.ShowConfirmationForMeeting(contacts);
            break;
        }
        default:
            break;
        }
    });
}
