/*
 * Extends the multi-select tree with node insertion, enumeration and queries by position. The
 * queries and EnumerateTree share one pre-order walk over the tree's content and compute their
 * answers afresh on each call, so no counts or lists need to be kept in step. Insertion works by
 * setting a node's parent, which appends the node. Removals from the content and from within an
 * item meet in NodeRemoving, which raises OnDeleteion.
 */
#include "controls/FMX.vxTreeView.h"

namespace {

// Calls f for each item before its descendants and returns false as soon as f does, which ends the
// walk at every level. Children that are not items, or are being destroyed, are skipped with all
// that lies beneath them. An f that returns true must leave the item alive, because its children
// are read next.
template <class F> bool ForEachPreOrder(const TFmxObject* AParent, F&& f) {
    for (size_t i = 0; i < AParent->GetChildren().size(); ++i)
        if (auto* item = dynamic_cast<TTreeViewItem*>(AParent->GetChildren()[i]); item && !item->IsDestroying())
            if (!f(item) || !ForEachPreOrder(item, f)) return false;
    return true;
}

// The next item after AItem among its parent's items.
TTreeViewItem* NextItemOf(const TTreeViewItem* AItem) {
    const TFmxObject* parent = AItem->GetParent();
    if (!parent) return nullptr;
    bool past = false;
    for (TFmxObject* o : parent->GetChildren()) {
        auto* item = dynamic_cast<TTreeViewItem*>(o);
        if (!item || item->IsDestroying()) continue;
        if (past) return item;
        // Set after the test above, so AItem itself is never the answer. If AItem is being
        // destroyed it is skipped, past stays false and the result is null.
        past = item == AItem;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- tree

TvxTreeView::TvxTreeView(TComponent* AOwner) : TvxMSTreeView(AOwner) {
    SetStyleLookup(u"treeviewstyle");
}

TvxTreeView::~TvxTreeView() {
    // Called while this class's members and overrides still exist; from the base destructor a
    // virtual call would no longer reach them.
    BeginDestruction();
}

int TvxTreeView::GetSelectionCount() const {
    int n = 0;
    ForEachPreOrder(GetContent(), [&](TTreeViewItem* item) {
        n += item->GetIsSelected() ? 1 : 0;
        return true;
    });
    return n;
}

int TvxTreeView::GetCheckedCount() const {
    int n = 0;
    ForEachPreOrder(GetContent(), [&](TTreeViewItem* item) {
        n += item->GetIsChecked() ? 1 : 0;
        return true;
    });
    return n;
}

TTreeViewItem* TvxTreeView::GetFocusedNode() const {
    TTreeViewItem* r = nullptr;
    ForEachPreOrder(GetContent(), [&](TTreeViewItem* item) {
        if (item->GetIsFocused()) r = item;
        return !r;
    });
    return r;
}

int TvxTreeView::GetTotalNodeCount() const {
    int n = 0;
    ForEachPreOrder(GetContent(), [&](TTreeViewItem* item) {
        // Top-level items have no parent item and add nothing: one root with two children gives 2.
        n += item->GetParentItem() ? 1 : 0;
        return true;
    });
    return n;
}

TvxTreeViewItem* TvxTreeView::CreateNode() {
    return new TvxTreeViewItem(nullptr);
}

TvxTreeViewItem* TvxTreeView::AddNode(TvxTreeViewItem* ANode, TvxTreeViewItem* ARelative, TObject* aTagObject,
                                      TTreeListNodeAttachMode AttachMode) {
    if (!ANode) {
        ANode = CreateNode();
        ANode->SetTagObject(aTagObject);
    }
    // The fallback for the cases below: no relative, or tlamAdd beside a top-level one. aTagObject
    // is used only for a node created here; a node passed in keeps its own.
    TFmxObject* parent = this;
    if (AttachMode == tlamAddChild && ARelative)
        parent = ARelative;
    else if (AttachMode == tlamAdd && ARelative && ARelative->GetParentItem())
        parent = ARelative->GetParentItem();
    ANode->SetParent(parent);
    return ANode;
}

void TvxTreeView::EnumerateTree(TEnumerateNodeEvent OnEnumerateNode, void* lData, bool OnlySelected) {
    if (!OnEnumerateNode) return;
    ForEachPreOrder(GetContent(), [&](TTreeViewItem* item) {
        // The children of a skipped node are still visited.
        if (OnlySelected && !item->GetIsSelected()) return true;
        bool stop = false;
        OnEnumerateNode(this, item, lData, stop);
        return !stop;
    });
}

TTreeViewItem* TvxTreeView::GetSelection(int Index) const {
    TTreeViewItem* r = nullptr;
    ForEachPreOrder(GetContent(), [&](TTreeViewItem* item) {
        // Index goes down only at selected items. With A and C selected, Index 1 becomes 0 at A
        // and matches at C. A negative Index matches nothing.
        if (item->GetIsSelected() && Index-- == 0) r = item;
        return !r;
    });
    return r;
}

TvxTreeViewItem* TvxTreeView::GetChecked(int Index) const {
    TvxTreeViewItem* r = nullptr;
    ForEachPreOrder(GetContent(), [&](TTreeViewItem* item) {
        if (item->GetIsChecked() && Index-- == 0) r = dynamic_cast<TvxTreeViewItem*>(item);
        // Stops by the counter, not by the result: after the match Index is -1. A match that is
        // not a TvxTreeViewItem therefore gives null, not the next checked node.
        return Index >= 0;
    });
    return r;
}

TTreeViewItem* TvxTreeView::GetNextSibling(TTreeViewItem* TreeItem) const {
    return TreeItem ? NextItemOf(TreeItem) : nullptr;
}

// Reached from ContentBeforeRemoveObject for top-level nodes and from DoRemoveObject of an item
// for nested ones. While the tree itself is being destroyed, the event stays silent.
void TvxTreeView::NodeRemoving(TFmxObject* AObject) {
    if (!IsDestroying() && OnDeleteion && dynamic_cast<TTreeViewItem*>(AObject))
        OnDeleteion(this, static_cast<TTreeViewItem*>(AObject));
}

void TvxTreeView::ContentBeforeRemoveObject(TFmxObject* AObject) {
    NodeRemoving(AObject);
    TvxMSTreeView::ContentBeforeRemoveObject(AObject);
}

void TvxTreeView::MouseMove(TShiftState Shift, float X, float Y) {
    // Only moves over a row reach the base (and OnMouseMove).
    if (ItemByPoint(X, Y)) TvxMSTreeView::MouseMove(Shift, X, Y);
}

// ---------------------------------------------------------------- item

TvxTreeViewItem::TvxTreeViewItem(TComponent* AOwner) : TvxMSTreeViewItem(AOwner) {
    if (GetStyleLookup().empty()) SetStyleLookup(u"treeviewitemstyle");
    SetIsExpanded(false);
}

TvxTreeViewItem::~TvxTreeViewItem() {
    BeginDestruction();
}

void TvxTreeViewItem::SetShowCheckBox(bool v) {
    if (v == FShowCheckBox) return;
    FShowCheckBox = v;
    UpdateStyleElements();
}

// Null also when the next sibling is an item of another class; the search does not go on past it.
TvxTreeViewItem* TvxTreeViewItem::GetNextSibling() const {
    return dynamic_cast<TvxTreeViewItem*>(NextItemOf(this));
}

void TvxTreeViewItem::Delete() {
    // The node must have been created with new, and neither it nor a pointer to it may be used
    // afterwards.
    delete this;
}

void TvxTreeViewItem::InternalInsert(TTreeViewItem* aNewNode) {
    if (!aNewNode || aNewNode == this) return;
    // The parent item is asked first, because a nested node belongs to a tree too and would
    // otherwise send the new node to the top level. With neither parent nor tree, nothing happens.
    if (TTreeViewItem* parent = GetParentItem())
        aNewNode->SetParent(parent);
    else if (TCustomTreeView* tree = GetTreeView())
        aNewNode->SetParent(tree);
}

void TvxTreeViewItem::SetLastChild(TTreeViewItem* aNewNode) {
    // The IsChild test refuses a node that has this one beneath it, since that would close a loop
    // of parents.
    if (aNewNode && aNewNode != this && !aNewNode->IsChild(this)) aNewNode->SetParent(this);
}

void TvxTreeViewItem::SetExpanded(bool Value, bool Recurse) {
    // A node without children keeps its state, so expanding a whole branch leaves its leaves
    // untouched.
    if (GetCount() > 0) SetIsExpanded(Value);
    if (!Recurse) return;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* child = dynamic_cast<TvxTreeViewItem*>(GetItem(i))) child->SetExpanded(Value, true);
}

void TvxTreeViewItem::ToggleExpanded() {
    // The base switches first, so OnExpand receives the new state.
    TvxMSTreeViewItem::ToggleExpanded();
    if (OnExpand) OnExpand(this, GetIsExpanded());
}

void TvxTreeViewItem::DoRemoveObject(TFmxObject* AObject) {
    // Told before the base removes the object, so the handler still finds the node in its place.
    if (auto* tree = dynamic_cast<TvxTreeView*>(GetTreeView())) tree->NodeRemoving(AObject);
    TvxMSTreeViewItem::DoRemoveObject(AObject);
}
