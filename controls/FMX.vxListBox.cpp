/*
 * Answers questions about the selection by walking the items on each call, with no count or list
 * stored here, and passes keys to the base only while they are enabled.
 */
#include "controls/FMX.vxListBox.h"

#include <vector>

TvxListBox::TvxListBox(TComponent* AOwner) : TvxMSListBox(AOwner) {
    SetStyleLookup(u"listboxstyle");
}

int TvxListBox::GetSelectionCount() const {
    int n = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (GetListItem(i)->GetIsSelected()) ++n;
    return n;
}

TListBoxItem* TvxListBox::GetSelections(int Index) const {
    // Index counts down at each selected item: with items 1 and 4 selected, Index 1 drops to 0 at
    // item 1 and item 4 is returned. A negative Index ends the loop at once.
    for (int i = 0; i < GetCount() && Index >= 0; ++i)
        if (TListBoxItem* item = GetListItem(i); item->GetIsSelected() && Index-- == 0) return item;
    return nullptr;
}

void TvxListBox::DeleteSelection() {
    // Gathered first, since deleting during the walk would shift the items still to be visited.
    std::vector<TListBoxItem*> selected;
    for (int i = 0; i < GetCount(); ++i)
        if (GetListItem(i)->GetIsSelected()) selected.push_back(GetListItem(i));
    BeginUpdate();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        delete *it;
    EndUpdate();
}

void TvxListBox::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (FKeyEnabled) TvxMSListBox::KeyDown(Key, KeyChar, Shift);
}

void TvxListBox::KeyUp(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (FKeyEnabled) TvxMSListBox::KeyUp(Key, KeyChar, Shift);
}

TvxListBoxItem::TvxListBoxItem(TComponent* AOwner) : TvxMSListBoxItem(AOwner) {
    if (GetStyleLookup().empty()) SetStyleLookup(u"listboxitemstyle");
}
