/*
 * Shows the host's contacts in two trees that share one area: one grouped, one flat for the
 * favorites. SetContactLists and SetFavoriteList make the nodes and keep them in FContactCells and
 * FFavoriteCells, but put none into a tree. FillPresenceTree, SearchContactList and
 * RepaintFavorites then choose the nodes to show; ArrangeCells collects them and ArrangeTree sorts
 * and parents them. Filtering therefore moves nodes without rebuilding them, and a hidden node
 * lives on in its cell list. The host takes part through events, which ask it for lists and tell
 * it of changes.
 */
#include "client/views/shared/Shared.Frame.ContactList.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "client/views/shared/Shared.ContactListRules.h"
#include "client/views/shared/Shared.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxPictures.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// The picture of a view switch, 16 x 16 (32 x 32 at scale 2), from the icon theme: rows with a bullet for the
// picture view, plain rows for the regular view; blue while the view is chosen.
TFixedMultiResBitmap ViewPicture(bool lRegular, bool lChosen) {
    const char16_t* icon = lRegular ? u"view-list-symbolic" : u"view-list-bullet-symbolic";
    TFixedMultiResBitmap pictures;
    for (const int scale : {1, 2}) {
        TBitmap b;
        // A scale that can't be drawn is left out of the set, so the result may hold one picture
        // or none.
        if (DrawPicture({icon, icon, nullptr, lChosen ? 0xFF1E88E5 : 0xFF8C8C8C}, 16, 16, float(scale), b))
            pictures.Add(float(scale), b);
    }
    return pictures;
}

// Gives null for a null node and for a tag of another class, so callers can pass on whatever a
// tree returns.
TSharedBaseContact* TagOf(const TTreeViewItem* lNode) {
    return lNode ? dynamic_cast<TSharedBaseContact*>(lNode->GetTagObject()) : nullptr;
}

// Null for a group's node as well, since its tag is a TSharedContactGroup; the loops over
// selections and cells use this to pass over groups.
TSharedContact* ContactOf(const TTreeViewItem* lNode) {
    return dynamic_cast<TSharedContact*>(TagOf(lNode));
}

// The items directly under a tree or an item, in order.
std::vector<TTreeViewItem*> ItemsOf(TFmxObject& lParent) {
    // The result is a copy of the child list. Callers take rows out of their parent while looping,
    // which would shift the indexes of the live list.
    std::vector<TTreeViewItem*> items;
    if (auto* tree = dynamic_cast<TCustomTreeView*>(&lParent))
        for (int i = 0; i < tree->GetCount(); ++i)
            items.push_back(tree->GetItem(i));
    else if (auto* item = dynamic_cast<TTreeViewItem*>(&lParent))
        for (int i = 0; i < item->GetCount(); ++i)
            items.push_back(item->GetItem(i));
    return items;
}

// A comparison that throws is logged and counts as "not before". If it throws both ways round, the
// two rows count as equal and the stable sort keeps their order.
bool NodeBefore(TTreeViewItem* a, TTreeViewItem* b) {
    try {
        return CompareContactEntries(TagOf(a), TagOf(b)) < 0;
    } catch (const std::exception& e) {
        LogRoutineException(e, u"SortCompare");
        return false;
    }
}

// Puts the tree's rows in the given order (sorted here), each top-level row with its children. A row
// leaving a tree costs a walk over the tree's listed rows: so every top-level row leaves at once, its
// children are arranged while it is out of the tree, and the rows come back in order. Nothing moves when
// the tree already stands so.
void ArrangeTree(TCustomTreeView& lTree, std::vector<TTreeViewItem*> lTops,
                 std::map<TTreeViewItem*, std::vector<TTreeViewItem*>> lChildren) {
    // The arguments are taken by value, so sorting leaves the caller's lists alone. Entries that
    // compare equal stay in the order of the cells they came from.
    std::stable_sort(lTops.begin(), lTops.end(), NodeBefore);
    for (auto& entry : lChildren)
        std::stable_sort(entry.second.begin(), entry.second.end(), NodeBefore);
    // A top-level row without an entry, such as a favorite, is treated as having no children.
    const auto wantedChildren = [&](TTreeViewItem* lTop) {
        auto it = lChildren.find(lTop);
        return it == lChildren.end() ? std::vector<TTreeViewItem*>() : it->second;
    };
    // Compares the top level first, then each row's children, and stops at the first difference.
    // With tops A and B unchanged but one contact gone from A, the top level matches, A's children
    // don't, and the tree is arranged anew.
    bool same = ItemsOf(lTree) == lTops;
    for (size_t i = 0; same && i < lTops.size(); ++i)
        same = ItemsOf(*lTops[i]) == wantedChildren(lTops[i]);
    if (same) return;
    // Takes out rows that are no longer wanted too. They aren't in lTops, so the loop below
    // doesn't bring them back, and only the cell list still holds them.
    for (TTreeViewItem* top : ItemsOf(lTree))
        top->SetParent(nullptr);
    for (TTreeViewItem* top : lTops) {
        const std::vector<TTreeViewItem*> children = wantedChildren(top);
        // A group whose children already stand right keeps them. Otherwise they all leave and the
        // wanted ones return in order; a child that was filtered out stays without a parent.
        if (ItemsOf(*top) != children) {
            for (TTreeViewItem* child : ItemsOf(*top))
                child->SetParent(nullptr);
            for (TTreeViewItem* child : children)
                child->SetParent(top);
        }
        top->SetParent(&lTree);
        // Runs for each top-level row that comes back. When nothing had to move, the early return
        // above leaves the rows as they were.
        if (auto* node = dynamic_cast<TvxTreeViewItem*>(top)) node->Expand(true);
    }
    lTree.Realign();
}

// A 24 x 24 picture switch of the list's view: its picture tells whether its view is the one shown.
TvxImageCheckbox* MakeViewSwitch(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, bool lRegular) {
    auto* box = Make<TvxImageCheckbox>(lOwner, lParent, lName, TAlignLayout::Left, 24);
    box->SetHeight(24);
    box->SetImageAlign(TAlignLayout::Client);
    // Both sets are drawn once here, blue for the checked state and grey for the unchecked one, so
    // changing the view later needs no drawing.
    const TFixedMultiResBitmap chosen = ViewPicture(lRegular, true), other = ViewPicture(lRegular, false);
    box->SetSelectedBitmaps(&chosen);
    box->SetNotSelectedBitmaps(&other);
    return box;
}

} // namespace

TFrameSharedContactList::TFrameSharedContactList(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameSharedContactList");
    SetSize(446, 612);
    GetFrameSharedImageList();

    PanelHeader = Make<TRectangle>(this, this, u"PanelHeader", TAlignLayout::Top, 40);
    PanelHeader->SetFill(TBrush(TBrushKind::Solid, 0xFFF0F0F0));
    PanelHeader->SetStroke(TStrokeBrush(TBrushKind::None, 0xFFF0F0F0));
    PanelHeader->GetPadding().SetRect({8, 7, 8, 7});
    EditSearchList = Make<TvxEdit>(this, PanelHeader, u"EditSearchList", TAlignLayout::Right, 178);
    EditSearchList->SetStyleLookup(u"editstyletexthint");
    EditSearchList->OnChangeTracking = MakeMethod(this, &TFrameSharedContactList::EditSearchListChange);
    EditSearchList->OnEnter = MakeMethod(this, &TFrameSharedContactList::EditSearchListEnter);
    EditSearchList->OnExit = MakeMethod(this, &TFrameSharedContactList::EditSearchListExit);
    // The picture and the label lie inside the edit box and act as its hint. Their hit test is off
    // so that a click on them reaches the edit, whose OnEnter then hides them.
    ImageSearch = Make<TImage>(this, EditSearchList, u"ImageSearch", TAlignLayout::Right, 16);
    ImageSearch->SetHitTest(false);
    SetListPictures(*ImageSearch, {u"ImageSearch", u"edit-find-symbolic", nullptr, 0xFF8C8C8C}, 16, 16);
    LabelFilterList = Make<TvxLabel>(this, EditSearchList, u"LabelFilterList", TAlignLayout::Client);
    LabelFilterList->SetHitTest(false);
    LabelFilterList->GetMargins().SetLeft(6);
    LabelFilterList->SetFontColor(0xFF8C8C8C);
    LabelFilterList->SetText(Tr(cFilterHint));

    LayoutListOption = Make<TvxLayout>(this, this, u"LayoutListOption", TAlignLayout::Top, 22);
    ButtonContactList = Make<TvxButton>(this, LayoutListOption, u"ButtonContactList", TAlignLayout::Left, 223);
    ButtonContactList->SetText(Tr(u"All Contacts"));
    ButtonContactList->StaysPressed = true;
    ButtonContactList->OnClick = MakeMethod(this, &TFrameSharedContactList::ButtonContactListClick);
    ButtonFavoriteList = Make<TvxButton>(this, LayoutListOption, u"ButtonFavoriteList", TAlignLayout::Client);
    ButtonFavoriteList->SetText(Tr(u"Favorites"));
    ButtonFavoriteList->StaysPressed = true;
    ButtonFavoriteList->OnClick = MakeMethod(this, &TFrameSharedContactList::ButtonFavoriteListClick);
    // Keeps the two tabs equally wide: the first gets half and the second, aligned to Client,
    // fills the rest. At the frame's initial width of 446 that is 223 each.
    LayoutListOption->OnResize = [this](TObject*) { ButtonContactList->SetWidth(LayoutListOption->GetWidth() / 2); };

    RectangleTabs = Make<TRectangle>(this, this, u"RectangleTabs", TAlignLayout::Top, 32);
    RectangleTabs->SetFill(TBrush(TBrushKind::Solid, TAlphaColors::White));
    RectangleTabs->SetStroke(TStrokeBrush(TBrushKind::None, TAlphaColors::White));
    RectangleTabs->GetPadding().SetRect({6, 4, 6, 4});
    CheckboxImageList = MakeViewSwitch(this, RectangleTabs, u"CheckboxImageList", false);
    CheckboxImageList->GetHint().SetText(Tr(u"Picture View"));
    CheckboxImageList->OnChange = MakeMethod(this, &TFrameSharedContactList::CheckboxImageListChange);
    CheckboxSimpleList = MakeViewSwitch(this, RectangleTabs, u"CheckboxSimpleList", true);
    CheckboxSimpleList->GetHint().SetText(Tr(u"Regular View"));
    CheckboxSimpleList->OnChange = MakeMethod(this, &TFrameSharedContactList::CheckboxSimpleListChange);
    CheckBoxHideOfflineContacts =
        Make<TvxCheckBox>(this, RectangleTabs, u"CheckBoxHideOfflineContacts", TAlignLayout::Right, 130);
    CheckBoxHideOfflineContacts->SetText(Tr(u"Hide Offline Contacts"));
    CheckBoxHideOfflineContacts->GetHint().SetText(Tr(u"If this function is ON and highlighted in blue, the offline "
                                                      u"contacts do not appear in the contact list"));
    // Checked before OnChange is assigned, so setting the initial state doesn't run the handler.
    CheckBoxHideOfflineContacts->SetIsChecked(true);
    CheckBoxHideOfflineContacts->OnChange =
        MakeMethod(this, &TFrameSharedContactList::CheckBoxHideOfflineContactsChange);
    LineBorder = Make<TLine>(this, this, u"LineBorder", TAlignLayout::Top, 1);
    LineBorder->SetStroke(TStrokeBrush(TBrushKind::Solid, 0xFFB9B9B9));

    // Loops over the addresses of the two members, so that both trees are created and assigned
    // with the same settings. Both are aligned to Client and overlap; ShowContactList and
    // ShowFavoriteList keep just one of them visible.
    for (TvxColoredTreeView** tree : {&TreeViewContact, &TreeViewFavorite}) {
        *tree = Make<TvxColoredTreeView>(
            this, this, tree == &TreeViewContact ? u"TreeViewContact" : u"TreeViewFavorite", TAlignLayout::Client);
        (*tree)->MultiSelect = true;
        (*tree)->SetShowCheckboxes(true);
    }
    TreeViewContact->OnMouseDown = MakeMethod(this, &TFrameSharedContactList::TreeViewContactMouseDown);
    TreeViewFavorite->OnMouseDown = MakeMethod(this, &TFrameSharedContactList::TreeViewFavoriteMouseDown);
    TreeViewContact->OnMouseLeave = MakeMethod(this, &TFrameSharedContactList::TreeViewMouseLeave);
    TreeViewFavorite->OnMouseLeave = MakeMethod(this, &TFrameSharedContactList::TreeViewMouseLeave);

    PopupHint = new TPopup(this);
    PopupHint->SetName(u"PopupHint");
    PopupHint->SetSize(240, 89);
    PopupHint->SetPlacement(TPlacement::Bottom);
    PopupHint->SetParent(this);
    MemoMessage = new TMemo(this);
    MemoMessage->SetName(u"MemoMessage");
    MemoMessage->SetAlign(TAlignLayout::Client);
    MemoMessage->SetReadOnly(true);
    MemoMessage->SetWordWrap(true);
    // Lets the pointer pass through the text of the pop-up.
    MemoMessage->SetHitTest(false);
    MemoMessage->SetParent(PopupHint);

    // Only checks the right box and queues the hit-test change; FDisplayType isn't assigned by
    // this call.
    ShowDisplayType(ctImage);
    // Needs both trees and both tab buttons to exist. The host can't have set OnListChange yet, so
    // nobody is told of this first switch.
    ShowContactList();
    RegisterGdiPlusEditTextControls({EditSearchList, MemoMessage});
    UILanguage().RegisterComponent(this, false);
}

TFrameSharedContactList::~TFrameSharedContactList() {
    UILanguage().UnregisterComponent(this);
    // Cleared up front, so ClearCells below finds no current node and has no pop-up to close; the
    // pop-up is closed directly here.
    FCurrentTreeViewItem = nullptr;
    PopupHint->ClosePopup();
    // A hit-test change queued by ShowDisplayType may still be waiting, and it would otherwise run
    // on a freed frame.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFrameSharedContactList::ApplyDisplayHitTest));
    // The cells go before ClearAll: they free the nodes and detach them first, so the trees no
    // longer hold a node that a cell still points to.
    ClearCells(FContactCells);
    ClearCells(FFavoriteCells);
    TreeViewContact->ClearAll();
    TreeViewFavorite->ClearAll();
}

// Used for contact and favorite nodes alike. Group nodes don't get these handlers, because they
// have no information to pop up; MakeGroupNode gives them OnGroupItemMouseMove instead.
void TFrameSharedContactList::BindPointer(TvxColoredTreeViewItem& lNode) {
    lNode.OnMouseEnter = MakeMethod(this, &TFrameSharedContactList::OnItemMouseEnter);
    lNode.OnMouseMove = MakeMethod(this, &TFrameSharedContactList::OnItemMouseMove);
    lNode.OnMouseLeave = MakeMethod(this, &TFrameSharedContactList::OnItemMouseLeave);
}

void TFrameSharedContactList::ClearCells(TCells& lCells) {
    // If the node under the pointer is about to be freed, the pop-up closes and the pointer to it
    // is cleared. Later mouse events compare against that pointer and ShowUserInformation reads
    // through it, so it must not outlive the node.
    for (auto& cell : lCells)
        if (cell.first == FCurrentTreeViewItem) {
            CloseUserInformation();
            FCurrentTreeViewItem = nullptr;
        }
    // Every node leaves its parent first, so that freeing a group frees none of its contacts' nodes twice;
    // nodes taken out of the trees are the frame's too.
    for (auto& cell : lCells)
        cell.first->SetParent(nullptr);
    for (auto& cell : lCells)
        delete cell.first;
    lCells.clear();
}

// ---------------------------------------------------------------- taking the lists

void TFrameSharedContactList::SetFavoriteList(TvxLockableObjectList<TSharedContact>* lList) {
    // Keeps the host's pointer and not a copy, so the list has to stay alive until another one is
    // set or ShowContactList drops it. A null list just empties the tree. The new nodes show up
    // only after the tree is arranged, for instance by RepaintFavorites.
    Guarded(this, u"SetFavoriteList", [&] {
        FFavoriteList = lList;
        ApplyFavoriteToContactLists();
        ClearCells(FFavoriteCells);
        TreeViewFavorite->ClearAll();
        if (!lList) return;
        lList->Lock();
        for (TSharedContact* contact : *lList)
            MakeFavoriteNode(contact);
        lList->Unlock();
    });
}

void TFrameSharedContactList::SetContactLists(std::vector<TSharedContactGroup*>* lLists) {
    // As with the favorites, the host's pointer is kept and null leaves the tree empty. Nothing is
    // visible until FillPresenceTree or SearchContactList arranges the nodes.
    Guarded(this, u"SetContactLists", [&] {
        FContactLists = lLists;
        // The favorite marks are set on the contacts before their rows are built from them.
        ApplyFavoriteToContactLists();
        ClearCells(FContactCells);
        TreeViewContact->ClearAll();
        if (!lLists) return;
        for (TSharedContactGroup* group : *lLists) {
            // Should this yield the null fallback, the group's contacts get no group node, and
            // ArrangeCells then lists them at the top level.
            TvxColoredTreeViewItem* groupNode = MakeGroupNode(group);
            auto& contacts = group->GetContacts();
            contacts.Lock();
            // A contact that is in two groups gets a node in each, so one ID can occur in several
            // cells. Code that looks for an ID in FContactCells therefore goes through the whole
            // list.
            for (TSharedContact* contact : contacts)
                MakeContactNode(contact, groupNode);
            contacts.Unlock();
        }
    });
}

void TFrameSharedContactList::ApplyFavoriteToContactLists() {
    // Both setters call this, and the marking is done once both lists are known, whichever comes
    // second. With one list missing, the marks stay as they are.
    if (!FFavoriteList || !FContactLists) return;
    for (TSharedContactGroup* group : *FContactLists) {
        auto& contacts = group->GetContacts();
        contacts.Lock();
        for (TSharedContact* contact : contacts)
            contact->FRegisteredFavorite = FFavoriteList->Contains(contact);
        contacts.Unlock();
    }
}

TvxColoredTreeViewItem* TFrameSharedContactList::MakeGroupNode(TSharedContactGroup* lGroup) {
    return Guarded(this, u"MakeGroupNode", static_cast<TvxColoredTreeViewItem*>(nullptr), [&] {
        auto* node = new TvxColoredTreeViewItem(this);
        node->SetStyleLookup(u"vxcoloredtreeviewitemparentstyle");
        node->SetHitTest(false);
        node->SetTagObject(lGroup);
        node->SetFrame(new TFrameSharedContactGroupListItem(node, lGroup, lGroup->GetDisplayName()));
        node->OnMouseMove = MakeMethod(this, &TFrameSharedContactList::OnGroupItemMouseMove);
        node->SetIsExpanded(true);
        // A null second member together with a group as tag is how ArrangeCells recognizes a
        // group's cell.
        FContactCells.push_back({node, nullptr});
        return node;
    });
}

TvxColoredTreeViewItem* TFrameSharedContactList::MakeContactNode(TSharedContact* lContact,
                                                                 TvxColoredTreeViewItem* lGroupNode) {
    return Guarded(this, u"MakeContactNode", static_cast<TvxColoredTreeViewItem*>(nullptr), [&] {
        auto* node = new TvxColoredTreeViewItem(this);
        node->SetStyleLookup(u"vxcoloredtreeviewitemstyle");
        node->SetTagObject(lContact);
        auto* row = new TFrameSharedContactListItem(node, lContact, false, true);
        row->OnAddFavorite = MakeMethod(this, &TFrameSharedContactList::OnAddContactToFavorite);
        row->OnDeleteFavorite = MakeMethod(this, &TFrameSharedContactList::OnDeleteContactFromFavorite);
        // The row asks for the view each time through this callback and has no copy to keep in
        // step. It captures the frame, which is sound because the frame's destructor frees the
        // nodes.
        row->SetGetDisplayType([this] { return FDisplayType; });
        node->SetFrame(row);
        BindPointer(*node);
        // The group is remembered in the cell, since the node has no parent yet and loses it again
        // whenever a filter hides it.
        FContactCells.push_back({node, lGroupNode});
        return node;
    });
}

TvxColoredTreeViewItem* TFrameSharedContactList::MakeFavoriteNode(TSharedContact* lContact) {
    return Guarded(this, u"MakeFavoriteNode", static_cast<TvxColoredTreeViewItem*>(nullptr), [&] {
        auto* node = new TvxColoredTreeViewItem(this);
        node->SetTagObject(lContact);
        // Whether a favorite can be checked or edited is read when its node is made, so
        // FListCheckable and FFavoriteEditable should be set before the list is.
        node->SetShowCheckBox(FListCheckable);
        auto* row = new TFrameSharedContactListItem(node, lContact, FFavoriteEditable, FListCheckable);
        row->OnAddFavorite = MakeMethod(this, &TFrameSharedContactList::OnAddContactToFavorite);
        row->OnDeleteFavorite = MakeMethod(this, &TFrameSharedContactList::OnDeleteContactFromFavorite);
        row->SetGetDisplayType([this] { return FDisplayType; });
        node->SetFrame(row);
        BindPointer(*node);
        FFavoriteCells.push_back({node, nullptr});
        return node;
    });
}

// ---------------------------------------------------------------- placing the nodes

void TFrameSharedContactList::ArrangeCells(TvxColoredTreeView& lTree, TCells& lCells, bool lFlat,
                                           const std::function<bool(TSharedContact&)>& lKeep, bool lDropEmptyGroups) {
    // Sorts the cells into top-level rows and children per group. Say group A holds one online and
    // one offline contact and group B an offline one, and lKeep rejects offline contacts: tops is
    // A, B, with one child for A and none for B. With lDropEmptyGroups B goes too, and only A with
    // its one contact reaches ArrangeTree.
    std::vector<TTreeViewItem*> tops;
    std::map<TTreeViewItem*, std::vector<TTreeViewItem*>> children;
    for (auto& [node, group] : lCells) {
        TSharedBaseContact* tag = TagOf(node);
        if (!lFlat && !group && dynamic_cast<TSharedContactGroup*>(tag)) {
            tops.push_back(node);
            // Looks idle, but operator[] creates an empty entry. Without it a group that has lost
            // all its contacts couldn't be told from a contact at the top level, and would not be
            // dropped below.
            children[node];
            continue;
        }
        auto* contact = dynamic_cast<TSharedContact*>(tag);
        // In a flat list a group's cell ends here, as its tag is no contact.
        if (!contact || !lKeep(*contact)) continue;
        if (lFlat || !group)
            tops.push_back(node);
        else
            children[group].push_back(node);
    }
    if (lDropEmptyGroups)
        std::erase_if(tops, [&](TTreeViewItem* t) {
            auto it = children.find(t);
            // Only rows with an entry, that is groups, can be dropped; a contact at the top level
            // has none and stays.
            return it != children.end() && it->second.empty();
        });
    ArrangeTree(lTree, tops, children);
}

void TFrameSharedContactList::FillPresenceTree() {
    // Without lists the tree is left alone.
    if (!FContactLists) return;
    TreeViewContact->BeginUpdate();
    Guarded(this, u"FillPresenceTree", [&] {
        // Looks only at presence and ignores the filter text, so it is meant for an empty filter
        // box; SearchContactList applies both conditions.
        ArrangeCells(
            *TreeViewContact, FContactCells, false,
            [&](TSharedContact& c) { return !(FHideOfflineContacts && c.GetState() == scsOffline); }, FHideEmptyGroups);
    });
    // Stands outside the guarded lambda together with BeginUpdate, so a return added inside that
    // lambda can't skip it.
    TreeViewContact->EndUpdate();
}

void TFrameSharedContactList::SearchContactList(const String& lText, bool lIsFavorite) {
    TvxColoredTreeView& tree = lIsFavorite ? *TreeViewFavorite : *TreeViewContact;
    TCells& cells = lIsFavorite ? FFavoriteCells : FContactCells;
    tree.BeginUpdate();
    Guarded(this, u"SearchContactList", [&] {
        // Emptied before the nodes move, so a contact that the filter hides can't stay in the
        // selection and turn up in GetSelectedContacts.
        tree.UnselectAll();
        ArrangeCells(
            tree, cells, lIsFavorite,
            [&](TSharedContact& c) { return ContactStaysListed(c, lText, FHideOfflineContacts); },
            !lIsFavorite && FHideEmptyGroups);
    });
    tree.EndUpdate();
}

// Filters both trees although one is hidden, so the other tab already matches the text when the
// user switches to it.
void TFrameSharedContactList::FilterContacts(const String& lText) {
    SearchContactList(lText, false);
    SearchContactList(lText, true);
}

void TFrameSharedContactList::RepaintFavorites() {
    // ShowContactList drops the list, so while the contacts are shown this does nothing unless the
    // host has set a list again.
    if (!FFavoriteList) return;
    // With a filter text the search does the arranging. It clears the selection, so the saved
    // favorites aren't selected again on this path.
    if (!FEditSearchEmpty && !GetSearchText().empty()) {
        SearchContactList(GetSearchText(), true);
        return;
    }
    TreeViewFavorite->BeginUpdate();
    Guarded(this, u"RepaintFavorites", [&] {
        ArrangeCells(
            *TreeViewFavorite, FFavoriteCells, true,
            [&](TSharedContact& c) { return !(FHideOfflineContacts && c.GetState() == scsOffline); }, false);
        // Selects exactly the rows whose IDs SaveFavoriteSelections stored. With X stored and X
        // and Y listed, X becomes selected and Y is unselected even if the user had just chosen
        // it.
        for (TTreeViewItem* item : ItemsOf(*TreeViewFavorite)) {
            TSharedContact* contact = ContactOf(item);
            const bool was = contact && std::find(FOldSelectedFavoriteIDs.begin(), FOldSelectedFavoriteIDs.end(),
                                                  contact->GetID()) != FOldSelectedFavoriteIDs.end();
            TreeViewFavorite->SetItemSelected(item, was);
        }
    });
    TreeViewFavorite->EndUpdate();
}

void TFrameSharedContactList::SortList(TvxColoredTreeView& lTreeView) {
    Guarded(this, u"SortList", [&] {
        // Takes the rows as they now stand in the tree, so only their order can change; hidden
        // nodes stay hidden. Useful after a change that affects the comparison but not the filter.
        std::vector<TTreeViewItem*> tops = ItemsOf(lTreeView);
        std::map<TTreeViewItem*, std::vector<TTreeViewItem*>> children;
        for (TTreeViewItem* top : tops)
            children[top] = ItemsOf(*top);
        ArrangeTree(lTreeView, tops, children);
    });
}

void TFrameSharedContactList::RefreshSelection(TvxColoredTreeView& lTree) {
    lTree.RefreshItemSelectedFromChildSide();
    lTree.Realign();
}

// ---------------------------------------------------------------- selection

std::vector<TSharedBaseContact*>&
TFrameSharedContactList::GetSelectedContacts(bool lExcludeMyOid, bool lExcludeOfflineOids, bool lExcludeOidsInGroup) {
    // The result is a reference to a member that each call empties and refills, so a caller who
    // needs it longer has to copy it.
    FSelectedContacts.clear();
    Guarded(this, u"GetSelectedContacts", [&] {
        // Favorites come first. A contact selected in both trees is listed twice.
        for (TvxColoredTreeView* tree : {TreeViewFavorite, TreeViewContact})
            for (int i = 0; i < tree->GetSelectionCount(); ++i) {
                TSharedContact* contact = ContactOf(tree->GetSelection(i));
                // Groups are selectable entries without a contact and are skipped; IsGroupSelected
                // tells whether there are any.
                if (!contact) continue;
                if (lExcludeMyOid && contact->IsSelf()) continue;
                if (lExcludeOfflineOids && contact->GetState() == scsOffline) continue;
                // Leaves only contacts with FIsMyContact set.
                if (lExcludeOidsInGroup && !contact->FIsMyContact) continue;
                FSelectedContacts.push_back(contact);
            }
    });
    return FSelectedContacts;
}

bool TFrameSharedContactList::IsGroupSelected() const {
    for (TvxColoredTreeView* tree : {TreeViewFavorite, TreeViewContact})
        for (int i = 0; i < tree->GetSelectionCount(); ++i)
            if (dynamic_cast<TSharedContactGroup*>(TagOf(tree->GetSelection(i)))) return true;
    return false;
}

void TFrameSharedContactList::OnClickTreeViewItem(TObject*) {
    if (OnChangeTreeViewSelection) OnChangeTreeViewSelection(this);
}

void TFrameSharedContactList::TreeViewContactMouseDown(TObject*, TMouseButton, TShiftState Shift, float, float) {
    Guarded(this, u"TreeViewContactMouseDown", [&] {
        // A plain press starts a new selection, so the other tree's is dropped. With Shift or Ctrl
        // it stays and the selection can span both trees, which is why GetSelectedContacts reads
        // both.
        if (!Shift.Contains(ssShift) && !Shift.Contains(ssCtrl)) TreeViewFavorite->UnselectAll();
    });
}

void TFrameSharedContactList::TreeViewFavoriteMouseDown(TObject*, TMouseButton, TShiftState Shift, float, float) {
    Guarded(this, u"TreeViewFavoriteMouseDown", [&] {
        // The counterpart of TreeViewContactMouseDown, with the trees exchanged.
        if (!Shift.Contains(ssShift) && !Shift.Contains(ssCtrl)) TreeViewContact->UnselectAll();
    });
}

// Stores IDs and not nodes, because SetFavoriteList frees the nodes and makes new ones. It has to
// run before the list is replaced for RepaintFavorites to restore the current selection.
void TFrameSharedContactList::SaveFavoriteSelections() {
    FOldSelectedFavoriteIDs.clear();
    for (int i = 0; i < TreeViewFavorite->GetSelectionCount(); ++i)
        if (TSharedContact* contact = ContactOf(TreeViewFavorite->GetSelection(i)))
            FOldSelectedFavoriteIDs.push_back(contact->GetID());
}

// ---------------------------------------------------------------- favourites

void TFrameSharedContactList::ForEachRow(const std::function<void(TFrameSharedContactListItem&)>& lDo) {
    // Goes through the cells and not the trees, so rows hidden by a filter are updated too and are
    // current when they come back. Nodes whose inner frame is no contact row are passed over.
    for (TCells* cells : {&FContactCells, &FFavoriteCells})
        for (auto& cell : *cells)
            if (auto* row = dynamic_cast<TFrameSharedContactListItem*>(cell.first->GetInnerFrame())) lDo(*row);
}

void TFrameSharedContactList::UpdateContact(const TGUID& lID) {
    Guarded(this, u"UpdateContact", [&] {
        // Matches by ID, as the same contact can have rows in both trees. The row is refreshed
        // where it stands; sorting and filtering are left to SortList or the fill methods.
        ForEachRow([&](TFrameSharedContactListItem& row) {
            if (row.GetSharedContactData() && row.GetSharedContactData()->GetID() == lID) row.UpdateContent();
        });
    });
}

void TFrameSharedContactList::OnAddContactToFavorite(TSharedContact* lData) {
    Guarded(this, u"OnAddContactToFavorite", [&] {
        // A contact already marked is ignored, so the host isn't told twice.
        if (!lData || lData->FRegisteredFavorite) return;
        // The host hears of the change first, because UpdateFavorites below asks it for the
        // favorites, which should by then include this contact.
        if (OnChangeFavorite) OnChangeFavorite(this, lData->GetID(), true);
        if (TreeViewFavorite->GetVisible()) {
            TreeViewFavorite->BeginUpdate();
            UpdateFavorites();
            TreeViewFavorite->EndUpdate();
            RefreshSelection(*TreeViewFavorite);
        }
        const TGUID id = lData->GetID();
        // The favorites may hold another object for the same contact, so the mark is set by ID on
        // each matching contact of the grouped tree, and its row is redrawn from it.
        for (auto& cell : FContactCells)
            if (TSharedContact* contact = ContactOf(cell.first); contact && contact->GetID() == id) {
                contact->FRegisteredFavorite = true;
                if (auto* row = dynamic_cast<TFrameSharedContactListItem*>(cell.first->GetInnerFrame()))
                    row->UpdateContent();
            }
    });
}

void TFrameSharedContactList::OnDeleteContactFromFavorite(TSharedContact* lData) {
    Guarded(this, u"OnDeleteContactFromFavorite", [&] {
        // The mirror of adding: only a marked contact can be removed.
        if (!lData || !lData->FRegisteredFavorite) return;
        if (OnChangeFavorite) OnChangeFavorite(this, lData->GetID(), false);
        const TGUID id = lData->GetID();
        for (auto& cell : FContactCells)
            if (TSharedContact* contact = ContactOf(cell.first); contact && contact->GetID() == id) {
                contact->FRegisteredFavorite = false;
                if (auto* row = dynamic_cast<TFrameSharedContactListItem*>(cell.first->GetInnerFrame()))
                    row->UpdateContent();
            }
        // Unlike adding, this asks the host for no new list: the one node is taken out directly.
        RemoveFavorites(lData);
        if (OnListChange) OnListChange(this, TreeViewContact);
    });
}

void TFrameSharedContactList::RemoveFavorites(TSharedContact* lContact) {
    Guarded(this, u"RemoveFavorites", [&] {
        if (!lContact) return;
        const TGUID id = lContact->GetID();
        for (auto it = FFavoriteCells.begin(); it != FFavoriteCells.end(); ++it) {
            TSharedContact* contact = ContactOf(it->first);
            if (!contact || contact->GetID() != id) continue;
            // The host's list gives the contact up without freeing it: it stays the host's.
            if (FFavoriteList && FFavoriteList->Contains(contact)) FFavoriteList->Extract(contact);
            // The node is freed next, so a pop-up placed at it is closed and the pointer to it
            // cleared first.
            if (it->first == FCurrentTreeViewItem) {
                CloseUserInformation();
                FCurrentTreeViewItem = nullptr;
            }
            delete it->first;
            FFavoriteCells.erase(it);
            // Has to leave the loop here, since erase has made the iterator invalid. Only the
            // first cell with this ID is removed.
            return;
        }
    });
}

void TFrameSharedContactList::UpdateFavorites() {
    // Gives the host the chance to call SetFavoriteList before the nodes are arranged. The repaint
    // then depends on the tab button, so the button has to be pressed before this method is
    // called.
    if (OnShowFavorite) OnShowFavorite(this);
    if (ButtonFavoriteList->GetIsPressed()) RepaintFavorites();
}

// ---------------------------------------------------------------- the two trees

void TFrameSharedContactList::ShowContactList() {
    Guarded(this, u"ShowContactList", [&] {
        // From here on RepaintFavorites and ApplyFavoriteToContactLists do nothing until a list is
        // set again. The favorite nodes themselves are kept.
        FFavoriteList = nullptr;
        TreeViewContact->SetVisible(true);
        TreeViewFavorite->SetVisible(false);
        ButtonContactList->SetIsPressed(true);
        // The pressed tab ignores clicks, so it can't be released by a second click; only the
        // other tab changes the state.
        ButtonContactList->SetHitTest(false);
        ButtonFavoriteList->SetIsPressed(false);
        ButtonFavoriteList->SetHitTest(true);
        if (OnListChange) OnListChange(this, TreeViewContact);
    });
}

void TFrameSharedContactList::ShowFavoriteList() {
    Guarded(this, u"ShowFavoriteList", [&] {
        TreeViewContact->SetVisible(false);
        TreeViewFavorite->SetVisible(true);
        // Must come before UpdateFavorites, which repaints only while this button is pressed. In
        // the opposite order the tree would become visible without being arranged.
        ButtonFavoriteList->SetIsPressed(true);
        ButtonFavoriteList->SetHitTest(false);
        ButtonContactList->SetIsPressed(false);
        ButtonContactList->SetHitTest(true);
        TreeViewFavorite->BeginUpdate();
        UpdateFavorites();
        TreeViewFavorite->EndUpdate();
        RefreshSelection(*TreeViewFavorite);
        if (OnListChange) OnListChange(this, TreeViewFavorite);
    });
}

void TFrameSharedContactList::ButtonContactListClick(TObject*) {
    ShowContactList();
}

void TFrameSharedContactList::ButtonFavoriteListClick(TObject*) {
    ShowFavoriteList();
}

// ---------------------------------------------------------------- offline contacts and the views

void TFrameSharedContactList::SetHideOfflineContacts(bool v) {
    FHideOfflineContacts = v;
    // While this flag is up the box's OnChange returns at once. So a call from code sets the value
    // and the check mark, but tells the host nothing and arranges nothing; the caller has to
    // refill the trees.
    FSettingOfflineSwitch = true;
    CheckBoxHideOfflineContacts->SetIsChecked(v);
    FSettingOfflineSwitch = false;
}

void TFrameSharedContactList::ChangeHideOfflineContacts(bool lPressed) {
    Guarded(this, u"ChangeHideOfflineContacts", [&] {
        if (lPressed == FHideOfflineContacts) return;
        // Set before the host is told and the trees are arranged, since the filters read this
        // field.
        FHideOfflineContacts = lPressed;
        if (OnChangeHideOfflineContact) OnChangeHideOfflineContact(this, lPressed);
        if (GetSearchText().empty()) {
            // A host with an OnRefreshTree handler takes over the refill, and FillPresenceTree
            // isn't called here in that case. With a filter text the handler isn't asked at all,
            // because the existing nodes only need filtering again.
            if (OnRefreshTree)
                OnRefreshTree(this);
            else
                FillPresenceTree();
            if (TreeViewFavorite->GetVisible()) RepaintFavorites();
        } else {
            FilterContacts(GetSearchText());
        }
    });
}

void TFrameSharedContactList::CheckBoxHideOfflineContactsChange(TObject*) {
    Guarded(this, u"CheckBoxHideOfflineContactsChange", [&] {
        if (FSettingOfflineSwitch) return;
        CheckBoxHideOfflineContacts->GetHint().ShowHint(false);
        // The box is disabled while the trees are arranged, which can take the host some time, and
        // then gets its former state back instead of simply being enabled.
        const bool enabled = CheckBoxHideOfflineContacts->GetEnabled();
        CheckBoxHideOfflineContacts->SetEnabled(false);
        if (CheckBoxHideOfflineContacts->GetIsChecked() != FHideOfflineContacts)
            ChangeHideOfflineContacts(CheckBoxHideOfflineContacts->GetIsChecked());
        CheckBoxHideOfflineContacts->SetEnabled(enabled);
    });
}

void TFrameSharedContactList::ShowDisplayType(TContactListDisplayType lType) {
    // Setting the checks fires OnChange on the boxes; the flag makes both handlers return, so they
    // don't call back into SetDisplaytype.
    FChangingDisplayType = true;
    CheckboxImageList->SetIsChecked(lType == ctImage);
    CheckboxSimpleList->SetIsChecked(lType == ctSimple);
    FChangingDisplayType = false;
    // The hit-test change waits for the click that checked the box to end.
    TvxNotificationCenter::AddNotification(MakeMethod(this, &TFrameSharedContactList::ApplyDisplayHitTest),
                                           TValue(int32_t(lType)));
}

// The queued value isn't read: FDisplayType counts at the time this runs. If two changes are
// waiting, both apply the latest view.
void TFrameSharedContactList::ApplyDisplayHitTest(const TValue&) {
    // A checked box ignores the pointer: a view is left only by choosing the other.
    CheckboxImageList->SetHitTest(FDisplayType != ctImage);
    CheckboxSimpleList->SetHitTest(FDisplayType != ctSimple);
}

void TFrameSharedContactList::SetDisplaytype(TContactListDisplayType lDisplayType) {
    Guarded(this, u"SetDisplaytype", [&] {
        if (lDisplayType == FDisplayType) {
            // Choosing the current view only puts the check marks right; neither rows nor host are
            // bothered.
            ShowDisplayType(lDisplayType);
            return;
        }
        // Assigned before the rows are updated, because they get the view from this field through
        // their callback.
        FDisplayType = lDisplayType;
        ShowDisplayType(lDisplayType);
        ForEachRow([](TFrameSharedContactListItem& row) { row.UpdateDisplayType(); });
        TreeViewContact->Realign();
        TreeViewFavorite->Realign();
        // The flag passed is true for the simple view and false for the picture view.
        if (OnChangeContactListDisplayType) OnChangeContactListDisplayType(this, lDisplayType == ctSimple);
    });
}

void TFrameSharedContactList::CheckboxImageListChange(TObject*) {
    if (FChangingDisplayType) return;
    // Checking the box chooses its view. Unchecking it while its view is shown doesn't leave the
    // view: with ctImage shown, the box goes off, and ShowDisplayType puts the check back.
    if (CheckboxImageList->GetIsChecked())
        SetDisplaytype(ctImage);
    else if (FDisplayType == ctImage)
        ShowDisplayType(ctImage); // a view is left only by choosing the other
}

void TFrameSharedContactList::CheckboxSimpleListChange(TObject*) {
    if (FChangingDisplayType) return;
    if (CheckboxSimpleList->GetIsChecked())
        SetDisplaytype(ctSimple);
    else if (FDisplayType == ctSimple)
        ShowDisplayType(ctSimple);
}

void TFrameSharedContactList::ResetScale() {
    ForEachRow([](TFrameSharedContactListItem& row) { row.ResetScale(); });
}

// ---------------------------------------------------------------- the filter box

String TFrameSharedContactList::GetSearchText() const {
    // FEditSearchEmpty means that the hint is showing, and then the filter counts as empty
    // whatever the edit box holds.
    return FEditSearchEmpty ? String() : EditSearchList->GetText();
}

void TFrameSharedContactList::EditSearchListEnter(TObject*) {
    Guarded(this, u"EditSearchListEnter", [&] {
        // Already in typing state, for instance when the user comes back to a text left earlier.
        if (!FEditSearchEmpty) return;
        FEditSearchEmpty = false;
        EditSearchList->SetStyleLookup(u"editstyle");
        TFont normal = EditSearchList->GetFont();
        normal.Style = TFontStyles{};
        EditSearchList->SetFont(normal);
        ImageSearch->SetVisible(false);
        LabelFilterList->SetVisible(false);
    });
}

void TFrameSharedContactList::EditSearchListExit(TObject*) {
    Guarded(this, u"EditSearchListExit", [&] { SetTextToEditSearch(); });
}

void TFrameSharedContactList::SetTextToEditSearch() {
    TFont font = EditSearchList->GetFont();
    EditSearchList->SetStyleLookup(u"editstyletexthint");
    // A text left in the box keeps FEditSearchEmpty false and the hint hidden, so the filter stays
    // in force after the focus has gone. Only an empty box returns to the italic hint state.
    if (!EditSearchList->GetText().empty()) {
        font.Style = TFontStyles{};
        EditSearchList->SetFont(font);
        return;
    }
    FEditSearchEmpty = true;
    font.Style = TFontStyles{TFontStyle::fsItalic};
    EditSearchList->SetFont(font);
    ImageSearch->SetVisible(true);
    LabelFilterList->SetVisible(true);
}

void TFrameSharedContactList::EditSearchListChange(TObject*) {
    Guarded(this, u"InnerDoSearchContacts", [&] {
        // Text can arrive without the box being entered first. Then FEditSearchEmpty is still set
        // and GetSearchText would return nothing, so the typing state is entered here.
        if (FEditSearchEmpty && !EditSearchList->GetText().empty()) EditSearchListEnter(this);
        // The frame doesn't filter by itself here: the host gets the text and decides, for example
        // by calling FilterContacts.
        if (DoSearchContacts) DoSearchContacts(this, GetSearchText());
        RefreshSelection(*TreeViewContact);
        RefreshSelection(*TreeViewFavorite);
    });
}

// ---------------------------------------------------------------- the information pop-up

namespace {

TvxColoredTreeViewItem* NodeOf(TObject* lSender) {
    return dynamic_cast<TvxColoredTreeViewItem*>(lSender);
}

// Compares the width of the text in the label's own font with the label's width. A text 150 wide
// in a label of 120 is cut short; one of exactly 120 is not.
bool CutShort(const TvxLabel& lLabel) {
    if (lLabel.GetText().empty()) return false;
    TTextLayout layout;
    layout.Text = lLabel.GetText();
    layout.Font = lLabel.GetFont();
    return layout.TextWidth() > lLabel.GetWidth();
}

} // namespace

void TFrameSharedContactList::OnItemMouseEnter(TObject* Sender) {
    Guarded(this, u"OnItemMouseEnter", [&] {
        FCurrentTreeViewItem = NodeOf(Sender);
        ShowUserInformation();
    });
}

void TFrameSharedContactList::OnItemMouseMove(TObject* Sender, TShiftState, float, float) {
    Guarded(this, u"OnItemMouseMove", [&] {
        // Moves arrive constantly, so those over the current node end here. The rest covers a
        // pointer that reaches another node with the pop-up still open: it has to close first, as
        // ShowUserInformation won't replace an open one.
        if (NodeOf(Sender) == FCurrentTreeViewItem) return;
        CloseUserInformation();
        FCurrentTreeViewItem = NodeOf(Sender);
        ShowUserInformation();
    });
}

void TFrameSharedContactList::OnItemMouseLeave(TObject*) {
    // The current node is kept, so further moves over it don't reopen the pop-up; entering a node
    // does.
    Guarded(this, u"OnItemMouseLeave", [&] { CloseUserInformation(); });
}

void TFrameSharedContactList::OnGroupItemMouseMove(TObject* Sender, TShiftState, float, float) {
    Guarded(this, u"OnGroupItemMouseMove", [&] {
        if (NodeOf(Sender) == FCurrentTreeViewItem) return;
        // A group has nothing to show. With the current node forgotten, the next move over a
        // contact counts as a new node and can open the pop-up again.
        FCurrentTreeViewItem = nullptr;
        CloseUserInformation();
    });
}

void TFrameSharedContactList::TreeViewMouseLeave(TObject*) {
    Guarded(this, u"TreeViewMouseLeave", [&] {
        FCurrentTreeViewItem = nullptr;
        FTickCount = 0;
        CloseUserInformation();
    });
}

void TFrameSharedContactList::CloseUserInformation() {
    if (PopupHint->GetIsOpen()) PopupHint->ClosePopup();
}

void TFrameSharedContactList::ShowUserInformation() {
    Guarded(this, u"ShowUserInformation", [&] {
        if (PopupHint->GetIsOpen() || !FCurrentTreeViewItem) return;
        PopupHint->SetPlacementTarget(FCurrentTreeViewItem);
        auto* row = dynamic_cast<TFrameSharedContactListItem*>(FCurrentTreeViewItem->GetInnerFrame());
        TSharedContact* contact = row ? row->GetSharedContactData() : nullptr;
        if (!contact) return;
        const String name = row->LabelName->GetText(), department = row->LabelDepartment->GetText(),
                     message = row->LabelMessage->GetText();
        if (name.empty() && department.empty() && message.empty()) return;
        // The pop-up is for texts the row can't show in full; one label cut short is enough to
        // open it.
        if (!CutShort(*row->LabelName) && !CutShort(*row->LabelDepartment) && !CutShort(*row->LabelMessage)) return;
        // The host can hold the pop-up back, for instance while its context menu is open.
        if (OnCheckContextMenuOpened && OnCheckContextMenuOpened(this)) return;
        // Name, department and message go on separate lines, and empty ones after the name are
        // left out. Ann, Sales and Back at 3 give Ann: then Sales then "Back at 3" in quotes.
        String text = name + u":";
        if (!department.empty()) text += u"\n" + department;
        if (!message.empty()) text += u"\n\"" + message + u"\"";
        MemoMessage->SetText(text);
        TTextLayout layout;
        layout.Text = text;
        layout.Font = MemoMessage->GetFont();
        layout.WordWrap = true;
        // Wraps at the row's width, with a height limit far too large to matter, so that the full
        // height can be measured.
        layout.MaxSize = TSizeF{row->GetWidth(), 1e6f};
        // The height is rounded up, so that no part of a line is lost, and 12 is added around the
        // text: a measured 41.3 gives 42 + 12 = 54.
        PopupHint->SetSize(row->GetWidth(), std::ceil(layout.TextHeight()) + 12);
        PopupHint->Popup();
    });
}
