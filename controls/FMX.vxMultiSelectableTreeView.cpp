/*
 * Applies the selection rules of a tree whose parents can follow their children, and sizes rows
 * from the frames they host. SetIsSelected on an item goes to the tree, which sets the flag
 * through ApplyItemSelected and spreads it with PropagateSelection; SetSelectedFlag is the inner
 * step that touches one item. Mouse, arrow key and check box handlers hold OnChange back with
 * FHoldChanges while they work. Before each paint the listed rows in view may receive their frames
 * and take the heights these ask for.
 */
#include "controls/FMX.vxMultiSelectableTreeView.h"

#include <algorithm>

#include "common/vxLog.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Menus.h"

namespace {

// Children can also be row frames or other objects, so whatever is not a tree item is passed over,
// as are items being destroyed. The size is read again at each step because f may change the list.
template <class F> void ForEachChildItem(const TFmxObject* AParent, F&& f) {
    for (size_t i = 0; i < AParent->GetChildren().size(); ++i)
        if (auto* item = dynamic_cast<TTreeViewItem*>(AParent->GetChildren()[i]); item && !item->IsDestroying())
            f(item);
}

// Visits a parent before its children, collapsed branches included.
template <class F> void ForEachItemDeep(const TFmxObject* AParent, F&& f) {
    ForEachChildItem(AParent, [&](TTreeViewItem* item) {
        f(item);
        ForEachItemDeep(item, f);
    });
}

// A collapsed parent counts as having none, so SelectRange treats it like a leaf.
bool HasListedChildren(const TTreeViewItem& AItem) {
    return AItem.GetIsExpanded() && AItem.GetCount() > 0;
}

// BeginUpdate/EndUpdate that an exception cannot leave unbalanced.
class TUpdateScope {
  public:
    explicit TUpdateScope(TControl& AControl) : FControl(AControl) { FControl.BeginUpdate(); }
    ~TUpdateScope() { FControl.EndUpdate(); }
    // A copy would call EndUpdate once more than BeginUpdate.
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

  private:
    TControl& FControl;
};

} // namespace

// ---------------------------------------------------------------- tree

TvxMSTreeView::TvxMSTreeView(TComponent* AOwner) : TTreeView(AOwner) {}

TvxMSTreeView::~TvxMSTreeView() {
    BeginDestruction();
}

void TvxMSTreeView::SetShowCheckboxes(bool v) {
    if (v == FShowCheckboxes) return;
    FShowCheckboxes = v;
    ForEachItemDeep(GetContent(), [](TTreeViewItem* item) {
        if (auto* ms = dynamic_cast<TvxMSTreeViewItem*>(item)) ms->UpdateStyleElements();
    });
}

// Sets one flag without spreading it and tells whether it changed. Asking to select an invisible
// item turns into clearing it.
bool TvxMSTreeView::ApplyItemSelected(TTreeViewItem* AItem, bool Value) {
    // No operation of the tree ever selects an item the user cannot see.
    Value = Value && AItem->GetVisible();
    if (Value == AItem->GetIsSelected()) return false;
    // SetIsSelected of such an item leads back to SetItemSelected and would spread the change from
    // every item touched, so the inner setter is used.
    if (auto* ms = dynamic_cast<TvxMSTreeViewItem*>(AItem))
        ms->SetSelectedFlag(Value);
    else
        AItem->SetIsSelected(Value);
    return true;
}

// Spreads only a real change; callers that must spread regardless call PropagateSelection
// themselves.
void TvxMSTreeView::SetItemSelected(TTreeViewItem* AItem, bool Value) {
    if (AItem && ApplyItemSelected(AItem, Value)) PropagateSelection(AItem);
}

// Takes the item's present flag as the starting point. Say a parent has children A and B and only
// A is selected: selecting B selects the parent as well, and clearing A afterwards clears the
// parent but leaves B selected. Siblings are read on the way up, not changed.
void TvxMSTreeView::PropagateSelection(TTreeViewItem* AItem) {
    if (!FSelectFill || !AItem) return;
    // Down: every descendant takes its parent's resulting flag.
    const auto fillDown = [this](TTreeViewItem* AParent, const auto& self) -> void {
        ForEachChildItem(AParent, [&](TTreeViewItem* child) {
            // Reads the parent's flag after it was applied, so an invisible child stays unselected
            // and passes that on to its own descendants.
            ApplyItemSelected(child, AParent->GetIsSelected());
            self(child, self);
        });
    };
    fillDown(AItem, fillDown);
    // Up: a parent is selected exactly when none of its visible children is unselected.
    for (TTreeViewItem* n = AItem; TTreeViewItem* p = n->GetParentItem(); n = p) {
        bool all = true;
        ForEachChildItem(p, [&](TTreeViewItem* child) {
            if (child->GetVisible() && !child->GetIsSelected()) all = false;
        });
        // An invisible n does not count against its parent. The loop then continues from p, so
        // each ancestor is judged by flags already brought up to date.
        ApplyItemSelected(p, (n->GetIsSelected() || !n->GetVisible()) && all);
    }
}

// Needs no propagation, since every item ends up with the same flag.
void TvxMSTreeView::UnselectAll() {
    ForEachItemDeep(GetContent(), [this](TTreeViewItem* item) { ApplyItemSelected(item, false); });
}

// The clearing comes first, because with SelectFill the selection that follows may also set
// descendants and ancestors. DoChange is called even if nothing moved; callers that compare before
// and after hold it back.
void TvxMSTreeView::SetItemSingleSelect(TTreeViewItem* lItem) {
    if (!lItem || lItem->GetTreeView() != this) return;
    UnselectAll();
    SetItemSelected(lItem, true);
    SetCurrentItem(lItem);
    DoChange();
}

// Adds to the selection, so a caller that wants the range alone clears first. An item inside a
// collapsed branch has a negative global index and cannot be an end. The ends may come in either
// order: 5 and 2 give rows 2 to 5.
void TvxMSTreeView::SelectRange(TTreeViewItem* A, TTreeViewItem* B) {
    if (!A || !B || A->GetGlobalIndex() < 0 || B->GetGlobalIndex() < 0) return;
    const int from = std::min(A->GetGlobalIndex(), B->GetGlobalIndex());
    const int to = std::max(A->GetGlobalIndex(), B->GetGlobalIndex());
    std::vector<TTreeViewItem*> range;
    for (int i = from; i <= to; ++i)
        range.push_back(ItemByGlobalIndex(i));
    // Suppose an expanded parent has children a and b and the range stops at a. Taking the parent
    // too would fill down and select b; skipping it selects a alone and leaves the parent
    // unselected.
    TUpdateScope update(*this);
    // With SelectFill a parent follows its listed children; a collapsed one is selected with its members.
    for (TTreeViewItem* item : range)
        if (!FSelectFill || !HasListedChildren(*item)) SetItemSelected(item, true);
    Repaint();
}

// For an item within a collapsed folder this gives the nearest ancestor that still has a row.
TTreeViewItem* TvxMSTreeView::ListedSelfOrAncestor(TTreeViewItem* AItem) const {
    for (TTreeViewItem* p = AItem; p; p = p->GetParentItem())
        if (p->GetGlobalIndex() >= 0) return p;
    return nullptr;
}

// The row a Shift range starts from: the current item or its listed ancestor, else the first
// top-level item, and null for an empty tree.
TTreeViewItem* TvxMSTreeView::ShiftAnchor() const {
    if (TTreeViewItem* listed = ListedSelfOrAncestor(GetSelected())) return listed;
    return GetCount() > 0 ? GetItem(0) : nullptr;
}

// Holds items along with flags in tree order, so comparing two snapshots also notices items that
// were added, removed or moved.
std::vector<std::pair<TTreeViewItem*, bool>> TvxMSTreeView::AllFlags() const {
    std::vector<std::pair<TTreeViewItem*, bool>> flags;
    ForEachItemDeep(GetContent(), [&](TTreeViewItem* item) { flags.emplace_back(item, item->GetIsSelected()); });
    return flags;
}

bool TvxMSTreeView::OnExpander(TTreeViewItem* AItem, float X, float Y) const {
    if (AItem->GetCount() == 0) return false;
    const TPointF abs = LocalToAbsolute({X, Y});
    // The style's button is tested in its own coordinates. If it is absent or hidden, the strip
    // one indent wide at the item's left edge stands in: with an indent of 20, X = 19 hits and X =
    // 20 does not.
    if (auto* button = dynamic_cast<TControl*>(AItem->FindStyleResource(u"button")); button && button->GetVisible()) {
        const TPointF b = button->AbsoluteToLocal(abs);
        return button->PointInObjectLocal(b.X, b.Y);
    }
    const TPointF p = AItem->AbsoluteToLocal(abs);
    return p.X >= 0 && p.X < GetIndent();
}

void TvxMSTreeView::DoChange() {
    if (!FHoldChanges) TTreeView::DoChange();
}

void TvxMSTreeView::SetSelected(TTreeViewItem* AItem) {
    if (AItem && AItem->GetTreeView() != this) return;
    // Without multi-select the old flags go before the current item changes, so two items do not
    // stay selected.
    if (!MultiSelect && AItem != GetSelected()) UnselectAll();
    TTreeView::SetSelected(AItem);
    if (AItem) {
        TUpdateScope update(*this);
        // Runs even if the item's flag did not change, so descendants and ancestors agree with it
        // under SelectFill.
        PropagateSelection(AItem);
    }
}

// Order matters: settle the anchor, save the flags, let the base act, put the flags back, then
// apply the rule for the keys held. With multi-select, row 2 current and SelectFill off, Shift on
// row 5 selects exactly 2 to 5, while Ctrl+Shift adds 2 to 5 to what was selected; both keep row 2
// current.
void TvxMSTreeView::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (GetCount() == 0) {
        TTreeView::MouseDown(Button, Shift, X, Y);
        return;
    }
    // The style's expander takes its own click: the row's selection stays.
    if (TTreeViewItem* hit = ItemByPoint(X, Y); Button == mbLeft && hit && OnExpander(hit, X, Y)) {
        SetFocus();
        if (auto* ms = dynamic_cast<TvxMSTreeViewItem*>(hit))
            ms->ToggleExpanded();
        else
            hit->SetIsExpanded(!hit->GetIsExpanded());
        return;
    }
    TTreeViewItem* anchor = ShiftAnchor();
    // A current item hidden in a collapsed branch gives way to its listed ancestor. If there is no
    // current item, none is set here, although the anchor is then the first item.
    if (GetSelected() && GetSelected() != anchor) SetCurrentItem(anchor);
    TTreeViewItem* const before = GetSelected();
    const auto saved = AllFlags();
    FHoldChanges = true;
    TTreeView::MouseDown(Button, Shift, X, Y);
    TTreeViewItem* clicked = ItemByPoint(X, Y);
    if (!clicked) {
        UnselectAll();
    } else if (Button == mbLeft) {
        TUpdateScope update(*this);
        // Undo the base's own choice; the rules below decide.
        bool wasSelected = clicked->GetIsSelected();
        // Uses the inner setter so that each flag returns exactly as saved; going through
        // SetIsSelected would let SelectFill alter items already restored. The clicked item's old
        // flag is picked up on the way for the Ctrl toggle.
        for (const auto& [item, flag] : saved) {
            if (item == clicked) wasSelected = flag;
            if (auto* ms = dynamic_cast<TvxMSTreeViewItem*>(item))
                ms->SetSelectedFlag(flag);
            else
                item->SetIsSelected(flag);
        }
        SetCurrentItem(before);
        const bool shift = Shift.Contains(ssShift);
        const bool ctrl = Shift.Contains(ssCtrl);
        // Without multi-select the modifier keys make no difference.
        if (!MultiSelect || (!shift && !ctrl)) {
            SetItemSingleSelect(clicked);
        } else if (shift && !ctrl) {
            UnselectAll();
            SelectRange(anchor, clicked);
            // The current item stays at the anchor, so a further Shift click measures its range
            // from the same row.
            SetCurrentItem(anchor);
        } else if (ctrl && !shift) {
            SetItemSelected(clicked, !wasSelected);
            // An item that was toggled off does not become current; the earlier one remains.
            if (clicked->GetIsSelected()) SetCurrentItem(clicked);
        } else {
            // Nothing is cleared first, so the range joins the restored selection.
            SelectRange(anchor, clicked);
            SetCurrentItem(anchor);
        }
    }
    FHoldChanges = false;
    // One report for the whole press, and none if both the flags and the current item ended as
    // they were.
    if (AllFlags() != saved || GetSelected() != before) DoChange();
    Repaint();
}

void TvxMSTreeView::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TTreeView::MouseUp(Button, Shift, X, Y);
    if (Button == mbRight) ShowContextMenu(LocalToScreen({X, Y}));
}

// An arrow key leaves the item it arrives at as the single choice, whatever Shift or Ctrl say.
// Other keys, and arrows without a current item, are left to the base.
void TvxMSTreeView::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    const bool arrow = Key == vkLeft || Key == vkUp || Key == vkRight || Key == vkDown;
    if (!arrow || !GetSelected()) {
        TTreeView::KeyDown(Key, KeyChar, Shift);
        return;
    }
    const auto saved = AllFlags();
    TTreeViewItem* const before = GetSelected();
    FHoldChanges = true;
    UnselectAll();
    // The base should move from a row that is listed, so a current item in a collapsed branch is
    // first replaced by its nearest listed ancestor.
    if (GetSelected()->GetGlobalIndex() < 0)
        if (TTreeViewItem* listed = ListedSelfOrAncestor(GetSelected())) SetCurrentItem(listed);
    TTreeView::KeyDown(Key, KeyChar, Shift);
    if (GetSelected()) SetItemSingleSelect(GetSelected());
    FHoldChanges = false;
    // If the key ends on the same item with the same flags, no change is reported.
    if (AllFlags() != saved || GetSelected() != before) DoChange();
}

void TvxMSTreeView::ChangeChecked(TTreeViewItem* lItem, bool Checked) {
    if (!lItem || lItem->GetTreeView() != this) return;
    const bool wasChecked = lItem->GetIsChecked();
    FHoldChanges = true;
    if (MultiSelect) {
        // Spreads even if the flag was already right, unlike SetItemSelected.
        ApplyItemSelected(lItem, Checked);
        PropagateSelection(lItem);
    } else {
        TUpdateScope update(*this);
        if (Checked)
            SetItemSingleSelect(lItem);
        else
            UnselectAll();
    }
    // The hold ends before DoChange below, which would otherwise be swallowed.
    FHoldChanges = false;
    Repaint();
    DoChange();
    // UpdateStyleElements of a tree item sets the box but not the item's checked flag, so the
    // event is raised here unless that flag moved during the steps above.
    if (lItem->GetIsChecked() == wasChecked && OnChangeCheck) OnChangeCheck(lItem);
}

// Empty space skips OnContextPopup but still offers the pop-up menu. On an unselected row that row
// becomes the single choice first; a selected row keeps the selection as it is.
bool TvxMSTreeView::ShowContextMenu(const TPointF& AScreenPosition) {
    const TPointF p = ScreenToLocal(AScreenPosition);
    TTreeViewItem* item = ItemByPoint(p.X, p.Y);
    bool handled = false;
    if (item) {
        if (!item->GetIsSelected()) {
            {
                TUpdateScope update(*this);
                SetItemSingleSelect(item);
            }
            Repaint();
        }
        if (OnContextPopup) OnContextPopup(this, AScreenPosition.X, AScreenPosition.Y, handled);
    }
    return handled || ShowPopupMenu(AScreenPosition);
}

bool TvxMSTreeView::ShowPopupMenu(const TPointF& AScreenPosition) {
    if (!FPopupMenu) return false;
    FPopupMenu->PopupComponent = this;
    FPopupMenu->Popup(AScreenPosition.X, AScreenPosition.Y);
    return true;
}

// Descends to the leaves and lets each one recompute its ancestors, so after the last leaf the
// parents reflect their children. The walk stops at an invisible item, which is cleared.
void TvxMSTreeView::RefreshFromChildSide(TTreeViewItem* AItem) {
    if (!AItem->GetVisible())
        SetItemSelected(AItem, false);
    else if (AItem->GetCount() == 0)
        PropagateSelection(AItem);
    else
        ForEachChildItem(AItem, [this](TTreeViewItem* child) { RefreshFromChildSide(child); });
}

void TvxMSTreeView::RefreshItemSelectedFromChildSide() {
    Guarded(this, u"RefreshItemSelectedFromChildSide", [&] {
        TUpdateScope update(*this);
        if (GetCount() == 0) {
            UnselectAll();
            // Leaves the lambda only; the update scope still closes.
            return;
        }
        ForEachChildItem(GetContent(), [this](TTreeViewItem* item) { RefreshFromChildSide(item); });
    });
}

// A negative answer from the base, meaning no row, becomes 0.
int TvxMSTreeView::FirstVisibleItemIndex() const {
    return std::max(0, FirstVisibleGlobalIndex());
}

int TvxMSTreeView::LastVisibleItemIndex() const {
    const int last = LastVisibleGlobalIndex();
    // Without an answer from the base the last listed row is used. An empty tree yields 0 here,
    // which is not a valid row, so callers check the row count first.
    return last >= 0 ? last : std::max(0, GetGlobalCount() - 1);
}

// Three steps: note the rows in view, let OnReadySetFrame supply frames and ask these for their
// heights, then apply the heights together. The base runs last and so prepares the paint with the
// new sizes.
void TvxMSTreeView::PrepareForPaint() {
    if (GetGlobalCount() > 0) {
        std::vector<TWeak<TTreeViewItem>> rows;
        for (int i = FirstVisibleItemIndex(), last = LastVisibleItemIndex(); i <= last; ++i)
            rows.emplace_back(ItemByGlobalIndex(i));
        std::vector<std::pair<TvxMSTreeViewItem*, float>> heights;
        for (const TWeak<TTreeViewItem>& row : rows) {
            // The handler may free rows of the tree.
            auto* item = dynamic_cast<TvxMSTreeViewItem*>(row.Get());
            if (!item) continue;
            if (item->OnReadySetFrame) item->OnReadySetFrame(item);
            // The handler may have freed this very row, so the weak reference is asked again
            // before item is used.
            if (!row.Get()) continue;
            if (TvxMSCell* frame = item->GetInnerFrame()) {
                const float h = frame->GetNewCellHeight();
                // Rows that already fit are left out, so a paint without changes starts no update.
                // A row 40 high whose frame asks for 64 is noted here.
                if (h != item->GetHeight()) heights.emplace_back(item, h);
            }
        }
        if (!heights.empty()) {
            TUpdateScope update(*this);
            for (const auto& [item, h] : heights)
                item->SetHeight(h);
        }
    }
    TTreeView::PrepareForPaint();
}

// ---------------------------------------------------------------- item

TvxMSTreeViewItem::TvxMSTreeViewItem(TComponent* AOwner) : TTreeViewItem(AOwner) {}

TvxMSTreeViewItem::~TvxMSTreeViewItem() {
    // The frame goes with the item's children.
    FFrame = nullptr;
    BeginDestruction();
}

// The item's height is not touched here; PrepareForPaint takes it from the frame once the row is
// in view.
void TvxMSTreeViewItem::SetFrame(TvxMSCell* AFrame) {
    if (AFrame == FFrame) return;
    FFrame = AFrame;
    if (!AFrame) return;
    // The design height, before the frame takes the item's size.
    AFrame->TvxMSCell::GetNewCellHeight();
    AFrame->SetAlign(TAlignLayout::Client);
    AFrame->SetParent(this);
    UpdateStyleElements();
}

// Goes through the tree so that SelectFill and the rule on invisible items apply. The tree returns
// through SetSelectedFlag, which ends the round trip.
void TvxMSTreeViewItem::SetIsSelected(bool Value) {
    if (auto* tree = dynamic_cast<TvxMSTreeView*>(GetTreeView()))
        tree->SetItemSelected(this, Value);
    else
        SetSelectedFlag(Value);
}

// Does not spread to other items, which is why the tree uses it for its own steps.
void TvxMSTreeViewItem::SetSelectedFlag(bool Value) {
    TTreeViewItem::SetIsSelected(Value);
    UpdateStyleElements();
}

void TvxMSTreeViewItem::UpdateStyleElements() {
    if (IsDestroying()) return;
    // Looked up on every call, unlike the check box, which is kept until the style is freed.
    FButton = dynamic_cast<TControl*>(FindStyleResource(u"button"));
    auto* tree = dynamic_cast<TvxMSTreeView*>(GetTreeView());
    const bool showCheck = tree && tree->GetShowCheckboxes() && CanShowCheckBox();
    if (showCheck && !FCheck) {
        FCheck = dynamic_cast<TCheckBox*>(FindStyleResource(u"check"));
        if (FCheck) {
            // State first, handler second, so the assignment is not taken for a click.
            FCheck->SetIsChecked(GetIsChecked());
            FCheck->OnChange = MakeMethod(this, &TvxMSTreeViewItem::CheckBoxChange);
        }
    }
    if (FCheck) FCheck->SetVisible(showCheck);
    if (FFrame) {
        const auto room = [](TControl& c) {
            return c.GetWidth() + c.GetPadding().GetLeft() + c.GetPadding().GetRight() + c.GetMargins().GetLeft() +
                   c.GetMargins().GetRight();
        };
        // The button's room counts even while it is hidden, the check box's only while it shows. A
        // button 16 wide without padding or margins and a visible box 18 wide with margins of 2 on
        // each side give 16 + 22 = 38.
        float left = FButton ? room(*FButton) : 0;
        if (FCheck && FCheck->GetVisible()) left += room(*FCheck);
        FFrame->GetPadding().SetLeft(left);
    }
    // The echo ends in CheckBoxChange, which finds box and selection equal.
    if (FCheck) FCheck->SetIsChecked(GetIsSelected());
    if (GetIsSelected() != FPreviousSelected) {
        // Updated before the event, so a handler that leads back here does not report the same
        // change again.
        FPreviousSelected = GetIsSelected();
        DoChange();
    }
}

void TvxMSTreeViewItem::ToggleExpanded() {
    SetIsExpanded(!GetIsExpanded());
}

void TvxMSTreeViewItem::ApplyStyle() {
    TTreeViewItem::ApplyStyle();
    // A new style is no change of the selection.
    FPreviousSelected = GetIsSelected();
    UpdateStyleElements();
}

void TvxMSTreeViewItem::FreeStyle() {
    // Both pointers lead into the style the base is about to release, so they are cleared first.
    if (FCheck) FCheck->OnChange = nullptr;
    FCheck = nullptr;
    FButton = nullptr;
    TTreeViewItem::FreeStyle();
}

void TvxMSTreeViewItem::DoRemoveObject(TFmxObject* AObject) {
    // A frame that is taken out or deleted elsewhere must not be asked for its height at the next
    // paint.
    if (AObject == FFrame) FFrame = nullptr;
    TTreeViewItem::DoRemoveObject(AObject);
}

void TvxMSTreeViewItem::CheckBoxChange(TObject*) {
    // Passes on a box that differs from the selection, which is a user's click, and ignores the
    // echo of UpdateStyleElements.
    if (!FCheck || FCheck->GetIsChecked() == GetIsSelected()) return;
    if (auto* tree = dynamic_cast<TvxMSTreeView*>(GetTreeView())) tree->ChangeChecked(this, FCheck->GetIsChecked());
}

void TvxMSTreeViewItem::DoChange() {
    if (OnChange) OnChange(this);
}
