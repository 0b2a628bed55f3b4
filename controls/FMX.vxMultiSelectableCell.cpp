/*
 * Provides the frame shown inside a list or tree row: it passes its height on to a list item when
 * painting is prepared, and hands a selection to the list or tree that owns the row.
 */
#include "controls/FMX.vxMultiSelectableCell.h"

#include "controls/FMX.vxMultiSelectableListBox.h"
#include "controls/FMX.vxMultiSelectableTreeView.h"

TvxMSCell::TvxMSCell(TComponent* AOwner) : TFrame(AOwner) {}

// A negative FOriginalHeight means not read yet; the first call keeps the frame's height, and
// later resizing does not change it.
float TvxMSCell::GetNewCellHeight() {
    // Row frames set their design height in their own constructors, after this one has run.
    if (FOriginalHeight < 0) FOriginalHeight = GetHeight();
    return FOriginalHeight;
}

void TvxMSCell::SetCellHeight(float h) {
    FOriginalHeight = h;
    if (auto* listItem = dynamic_cast<TvxMSListBoxItem*>(GetParent())) {
        listItem->ApplyCellHeight(h);
        // Takes the height the item really has after the call, which may differ from h.
        FCellHeight = listItem->GetHeight();
        return;
    }
    FCellHeight = h;
}

void TvxMSCell::PrepareForPaint() {
    TFrame::PrepareForPaint();
    const float h = GetNewCellHeight();
    // Painting is prepared often, so the height is set only when it differs.
    if (h != FCellHeight) SetCellHeight(h);
}

// A frame without such a parent, or a row outside a matching list or tree, selects nothing.
void TvxMSCell::SelectOwnerItem() {
    if (auto* listItem = dynamic_cast<TvxMSListBoxItem*>(GetParent())) {
        if (auto* list = dynamic_cast<TvxMSListBox*>(listItem->GetListBox())) list->SetItemSingleSelect(listItem);
    } else if (auto* treeItem = dynamic_cast<TvxMSTreeViewItem*>(GetParent())) {
        if (auto* tree = dynamic_cast<TvxMSTreeView*>(treeItem->GetTreeView())) tree->SetItemSingleSelect(treeItem);
    }
}
