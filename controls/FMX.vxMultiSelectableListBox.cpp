/*
 * Turns mouse presses and check box clicks into a selection, and keeps the selected flags, check
 * boxes and checked flags in step. A press lets the base act first, then applies its own rules to
 * the flags saved beforehand, while FHoldChanges keeps the steps in between from reaching
 * OnChange. A changed flag passes through the item's SetIsSelected, which refreshes its style
 * elements; a user's click on a box travels the other way, from CheckBoxChange to ChangeChecked.
 * The check box belongs to the style, so its pointer is dropped in FreeStyle and looked up again
 * when next needed.
 */
#include "controls/FMX.vxMultiSelectableListBox.h"

#include <algorithm>
#include <vector>

#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Menus.h"

namespace {

// Snapshot by row index, so it can be put back or compared only while the rows keep their places.
std::vector<bool> SelectedFlags(const TCustomListBox& AList) {
    std::vector<bool> flags(size_t(AList.GetCount()));
    for (int i = 0; i < AList.GetCount(); ++i)
        flags[size_t(i)] = AList.GetListItem(i)->GetIsSelected();
    return flags;
}

} // namespace

// ---------------------------------------------------------------- list

TvxMSListBox::TvxMSListBox(TComponent* AOwner) : TListBox(AOwner) {}

TvxMSListBox::~TvxMSListBox() {
    BeginDestruction();
}

void TvxMSListBox::SetShowCheckboxes(bool v) {
    if (v == FShowCheckboxes) return;
    FShowCheckboxes = v;
    RefreshItems();
}

void TvxMSListBox::SetMultiSelect(bool v) {
    MultiSelectStyle = v ? TMultiSelectStyle::Extended : TMultiSelectStyle::None;
}

// Skipping an equal value spares the item a needless pass through UpdateStyleElements.
void TvxMSListBox::SetItemSelected(TListBoxItem* AItem, bool Value) {
    if (AItem && AItem->GetIsSelected() != Value) AItem->SetIsSelected(Value);
}

void TvxMSListBox::RefreshItems() {
    for (int i = 0; i < GetCount(); ++i)
        if (auto* item = dynamic_cast<TvxMSListBoxItem*>(GetListItem(i))) item->UpdateStyleElements();
}

// An item of another list is refused, since the sweep would match none of the rows and clear them
// all. With {1, 3} selected and row 3 given, row 1 is cleared, row 3 is left as it is and the
// current index becomes 3.
void TvxMSListBox::SetItemSingleSelect(TListBoxItem* lItem) {
    if (!lItem || lItem->GetListBox() != this) return;
    BeginUpdate();
    for (int i = 0; i < GetCount(); ++i) {
        TListBoxItem* item = GetListItem(i);
        SetItemSelected(item, item == lItem);
    }
    EndUpdate();
    SetItemIndex(lItem->GetIndex());
}

void TvxMSListBox::ChangeChecked(TListBoxItem* lItem, bool Checked) {
    if (!lItem || lItem->GetListBox() != this) return;
    // Taken before any flag moves, because UpdateStyleElements copies the selection into the
    // checked flag during the steps below.
    const bool wasChecked = lItem->GetIsChecked();
    if (GetMultiSelect()) {
        SetItemSelected(lItem, Checked);
    } else {
        BeginUpdate();
        for (int i = 0; i < GetCount(); ++i) {
            TListBoxItem* item = GetListItem(i);
            // Unchecking makes this false for every row, so the list ends with nothing selected.
            SetItemSelected(item, item == lItem && Checked);
        }
        EndUpdate();
    }
    DoChange();
    // The item's checked flag mirrors its selection and already told OnChangeCheck when it moved.
    if (lItem->GetIsChecked() == wasChecked && OnChangeCheck) OnChangeCheck(lItem);
}

// While held, even the refresh is skipped. Otherwise the rows are refreshed before the base fires
// OnChange, so a handler sees boxes that already match the selection.
void TvxMSListBox::DoChange() {
    if (FHoldChanges) return;
    BeginUpdate();
    RefreshItems();
    EndUpdate();
    TListBox::DoChange();
}

// With multi-select, rows {1} selected and row 1 current, Shift on row 4 gives {1, 2, 3, 4} and
// leaves 1 current. Ctrl on row 2 then gives {1, 3, 4} with 2 current, and Ctrl+Shift on row 5
// adds 2 to 5. A right press on a row enters neither branch below; ShowContextMenu settles the
// selection on release.
void TvxMSListBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (!FSelectable) return;
    // Read before the base runs, because the base's own step may move the current index.
    const int anchor = GetItemIndex();
    const std::vector<bool> saved = SelectedFlags(*this);
    // The base's own selection step must not be reported: only the outcome of the click is.
    FHoldChanges = true;
    TListBox::MouseDown(Button, Shift, X, Y);
    TListBoxItem* clicked = ItemByPoint(X, Y);
    const bool shift = Shift.Contains(ssShift);
    const bool ctrl = Shift.Contains(ssCtrl);
    // Undoes the base's step, flags first and current item last. The size check covers a list that
    // has grown since the snapshot.
    const auto restore = [&] {
        for (int i = 0; i < GetCount() && size_t(i) < saved.size(); ++i)
            SetItemSelected(GetListItem(i), saved[size_t(i)]);
        SetCurrentItem(GetListItem(anchor));
    };
    if (!clicked) {
        ClearSelection();
    } else if (Button == mbLeft) {
        BeginUpdate();
        if (!shift && !ctrl) {
            SetItemSingleSelect(clicked);
        } else if (shift && !ctrl) {
            // Without multi-select the base's choice stands, as for a plain click.
            if (GetMultiSelect()) {
                restore();
                if (anchor >= 0) SelectRange(GetListItem(anchor), clicked);
            }
        } else if (ctrl && !shift) {
            restore();
            // Toggles against the flag from before the press, not the one the base left behind.
            SetItemSelected(clicked, !saved[size_t(clicked->GetIndex())]);
            SetCurrentItem(clicked);
        } else {
            restore();
            // Either end may be the lower one. With no current row the anchor is −1, so the loop
            // starts at 0 and a click on row 2 adds rows 0 to 2.
            const int from = std::min(anchor, clicked->GetIndex());
            const int to = std::max(anchor, clicked->GetIndex());
            for (int i = std::max(0, from); i <= to; ++i)
                SetItemSelected(GetListItem(i), true);
        }
        EndUpdate();
    }
    FHoldChanges = false;
    // Compares the outcome with the state before the press, so a click that ends where it began
    // reports nothing.
    if (SelectedFlags(*this) != saved || GetItemIndex() != anchor) DoChange();
    Repaint();
}

void TvxMSListBox::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    // The base may move the current item on release; the one chosen by the press is put back.
    TListBoxItem* current = GetSelected();
    TListBox::MouseUp(Button, Shift, X, Y);
    if (current && GetSelected() != current) SetCurrentItem(current);
    if (Button == mbRight && FSelectable) ShowContextMenu(LocalToScreen({X, Y}));
}

bool TvxMSListBox::ShowContextMenu(const TPointF& AScreenPosition) {
    const TPointF p = ScreenToLocal(AScreenPosition);
    TListBoxItem* item = ItemByPoint(p.X, p.Y);
    if (!item) return false;
    // A row that is already selected keeps the whole selection, so the menu can apply to several
    // rows: with {1, 2}, a right click on 2 keeps both, while one on 4 leaves {4}.
    if (!item->GetIsSelected()) SetItemSingleSelect(item);
    Repaint();
    bool handled = false;
    if (OnContextPopup) OnContextPopup(this, AScreenPosition.X, AScreenPosition.Y, handled);
    return handled || ShowPopupMenu(AScreenPosition);
}

bool TvxMSListBox::ShowPopupMenu(const TPointF& AScreenPosition) {
    if (!FPopupMenu) return false;
    // Set before the menu opens, so that its handlers can tell which control it was opened for.
    FPopupMenu->PopupComponent = this;
    FPopupMenu->Popup(AScreenPosition.X, AScreenPosition.Y);
    return true;
}

// ---------------------------------------------------------------- item

TvxMSListBoxItem::TvxMSListBoxItem(TComponent* AOwner) : TListBoxItem(AOwner) {}

TvxMSListBoxItem::~TvxMSListBoxItem() {
    // The frame goes with the item's children.
    FFrame = nullptr;
    BeginDestruction();
}

void TvxMSListBoxItem::SetFrame(TvxMSCell* AFrame) {
    if (AFrame == FFrame) return;
    FFrame = AFrame;
    if (!AFrame) return;
    // The design height, before the frame takes the item's size.
    AFrame->TvxMSCell::GetNewCellHeight();
    AFrame->SetAlign(TAlignLayout::Client);
    // Read before SetParent, because client alignment would then replace the frame's own height
    // with the item's. A frame with no applied height (−1) and a height of 40 makes the item 40
    // high.
    SetHeight(AFrame->GetCellHeight() > 0 ? AFrame->GetCellHeight() : AFrame->GetHeight());
    AFrame->SetParent(this);
    UpdateStyleElements();
}

void TvxMSListBoxItem::ApplyCellHeight(float lHeight) {
    if (GetListBox()) SetHeight(lHeight);
}

void TvxMSListBoxItem::SetIsSelected(bool v) {
    TListBoxItem::SetIsSelected(v);
    UpdateStyleElements();
}

void TvxMSListBoxItem::UpdateStyleElements() {
    if (IsDestroying()) return;
    if (auto* list = dynamic_cast<TvxMSListBox*>(GetListBox())) {
        if (list->GetShowCheckboxes() && !FCheck) {
            FCheck = dynamic_cast<TCheckBox*>(FindStyleResource(u"check"));
            if (FCheck) {
                // The state is copied before the handler is attached, so this first assignment
                // does not come back as a user's click.
                FCheck->SetIsChecked(GetIsChecked());
                FCheck->OnChange = MakeMethod(this, &TvxMSListBoxItem::CheckBoxChange);
                FCheck->SetVisible(true);
            }
        }
        if (FCheck) FCheck->SetVisible(list->GetShowCheckboxes());
    }
    if (FFrame) {
        const bool checkShown = FCheck && FCheck->GetVisible();
        FFrame->GetPadding().SetLeft(
            checkShown ? FCheck->GetWidth() + FCheck->GetPadding().GetLeft() + FCheck->GetPadding().GetRight() : 0);
    }
    // This may fire CheckBoxChange, which returns at once because box and selection now agree.
    if (FCheck) FCheck->SetIsChecked(GetIsSelected());
    SetIsChecked(GetIsSelected());
    if (GetIsSelected() != FPreviousSelected) {
        // Stored before the event, so a handler that leads back here does not fire it a second
        // time for the same change.
        FPreviousSelected = GetIsSelected();
        DoChange();
    }
}

void TvxMSListBoxItem::ApplyStyle() {
    TListBoxItem::ApplyStyle();
    // A new style is no change of the selection.
    FPreviousSelected = GetIsSelected();
    UpdateStyleElements();
}

void TvxMSListBoxItem::FreeStyle() {
    // The handler and pointer go before the base releases the style that holds the box.
    if (FCheck) FCheck->OnChange = nullptr;
    FCheck = nullptr;
    TListBoxItem::FreeStyle();
}

void TvxMSListBoxItem::DoRemoveObject(TFmxObject* AObject) {
    if (AObject == FFrame) FFrame = nullptr;
    TListBoxItem::DoRemoveObject(AObject);
}

void TvxMSListBoxItem::DoChange() {
    if (OnChange) OnChange(this);
}

void TvxMSListBoxItem::CheckBoxChange(TObject*) {
    // Tells a user's click from the echo of UpdateStyleElements: only a box that differs from the
    // selection is passed on.
    if (!FCheck || FCheck->GetIsChecked() == GetIsSelected()) return;
    if (auto* list = dynamic_cast<TvxMSListBox*>(GetListBox())) list->ChangeChecked(this, FCheck->GetIsChecked());
}
