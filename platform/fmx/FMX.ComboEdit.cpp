// The combo edit: the one-line edit with the list box of FMX.ListBox in a pop-up of FMX.Popup.
#include "platform/fmx/FMX.ComboEdit.h"

#include <algorithm>

#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/rtl/Threads.h"

// ---------------------------------------------------------------- TComboEditItems

void TComboEditItems::Check(int index, int count) const {
    // The caller passes the limit: the reading and changing methods give the count, Insert gives
    // one more, because inserting at the very end is allowed.
    if (index < 0 || index >= count) throw EListError(Format(u"List index out of bounds (%d)", {index}));
}

int TComboEditItems::GetCount() const {
    // The list box is the only store of the texts; this class keeps no copy that could drift from
    // it.
    return FOwner.FListBox->GetCount();
}

String TComboEditItems::Get(int index) const {
    Check(index, GetCount());
    return FOwner.FListBox->GetListItem(index)->GetText();
}

void TComboEditItems::Put(int index, const String& s) {
    Check(index, GetCount());
    FOwner.FListBox->GetListItem(index)->SetText(s);
    // The edit's text stays as it is, only the match is looked up again: if the current item is
    // renamed, it stops being current unless its new text equals the edit's.
    FOwner.ItemsChanged();
}

void TComboEditItems::Insert(int index, const String& s) {
    Check(index, GetCount() + 1);
    if (index == GetCount()) {
        FOwner.FListBox->AddItem(s);
    } else {
        // The list keeps its items in child order: the texts move down one row from the index.
        std::vector<String> texts;
        for (int i = 0; i < GetCount(); ++i)
            texts.push_back(Get(i));
        // With A, C in the list and B inserted at 1, the texts become A, B, C. The empty item
        // added next brings the list to the same length, and the loop then rewrites each row. The
        // texts must be copied before that, as the rows are overwritten in place.
        texts.insert(texts.begin() + index, s);
        FOwner.FListBox->AddItem({});
        for (int i = 0; i < GetCount(); ++i)
            FOwner.FListBox->GetListItem(i)->SetText(texts[size_t(i)]);
    }
    FOwner.ItemsChanged();
}

void TComboEditItems::Delete(int index) {
    Check(index, GetCount());
    delete FOwner.FListBox->GetListItem(index);
    FOwner.ItemsChanged();
}

void TComboEditItems::Clear() {
    FOwner.FListBox->Clear();
    FOwner.ItemsChanged();
}

// ---------------------------------------------------------------- TComboEdit

TComboEdit::TComboEdit(TComponent* AOwner) : TCustomEdit(AOwner), FItems(std::make_unique<TComboEditItems>(*this)) {
    FPopup = new TPopup(this);
    FPopup->SetStyleLookup(u"combopopupstyle");
    FPopup->SetPlacementTarget(this);
    FPopup->SetPlacement(TPlacement::Bottom);
    FPopup->GetPadding().SetRect({2, 2, 2, 2});
    FPopup->OnClosePopup = [this](TObject*) {
        // A click outside closes the list before the form routes it; on the button it stays closed.
        FClosedByThisPress = true;
        // The queued call may run after the edit is gone, so it holds a weak reference and not the
        // bare pointer. Being queued, it clears the flag only after the press now being handled is
        // through.
        TFmxWeakRef self(this);
        TThread::ForceQueue(nullptr, [self] {
            if (auto* c = static_cast<TComboEdit*>(self.Get())) c->FClosedByThisPress = false;
        });
        if (OnClosePopup) OnClosePopup(this);
    };
    FPopup->SetParent(this);
    FListBox = new TListBox(this);
    FListBox->SetAlign(TAlignLayout::Client);
    FListBox->SetParent(FPopup);
    FListBox->OnChange = [this](TObject*) {
        if (!FSyncing) PickCurrent();
    };
    // Picks the item even if the click did not change the current one, and then closes the list.
    // OnChange alone picks but leaves the list open, which suits moving through it by keys.
    FListBox->OnItemClick = [this](TCustomListBox*, TListBoxItem*) {
        PickCurrent();
        CloseDropDown();
    };
}

TComboEdit::~TComboEdit() {
    // The list and the pop-up go with the children, after this object's own parts: their events must
    // not reach it any more.
    FListBox->OnChange = nullptr;
    FListBox->OnItemClick = nullptr;
    FPopup->OnClosePopup = nullptr;
    BeginDestruction();
}

int TComboEdit::GetItemIndex() const {
    return FListBox->GetItemIndex();
}

void TComboEdit::SetItemIndex(int v) {
    // An index out of range is ignored without an error, unlike in TComboEditItems. −1 is valid:
    // it clears the current item and leaves the text alone.
    if (v < -1 || v >= FListBox->GetCount()) return;
    // FSyncing keeps the list's OnChange from calling PickCurrent, which would set and select the
    // text a second time.
    FSyncing = true;
    FListBox->SetItemIndex(v);
    FSyncing = false;
    if (v >= 0) SetText(FListBox->GetListItem(v)->GetText());
}

void TComboEdit::PickCurrent() {
    if (TListBoxItem* item = FListBox->GetSelected()) {
        SetText(item->GetText());
        SelectAll();
    }
}

void TComboEdit::ItemsChanged() {
    TextChanged(false); // the current item follows the text
}

// Makes the first item whose text equals the edit's the current one, or none if there is no match.
// Of several items with equal texts the first one wins. The list pointer is tested because it
// stays null until the constructor has created the list.
void TComboEdit::TextChanged(bool AByUser) {
    if (FListBox && !FSyncing) {
        const String t = GetText();
        int found = -1;
        for (int i = 0; i < FListBox->GetCount() && found < 0; ++i)
            if (FListBox->GetListItem(i)->GetText() == t) found = i;
        if (found != FListBox->GetItemIndex()) {
            FSyncing = true;
            FListBox->SetItemIndex(found);
            FSyncing = false;
        }
    }
    TCustomEdit::TextChanged(AByUser);
}

bool TComboEdit::GetDroppedDown() const {
    return FPopup->GetIsOpen();
}

void TComboEdit::DropDown() {
    if (GetDroppedDown()) {
        CloseDropDown();
        return;
    }
    if (!GetScene()) return;
    // The OnPopup handler may fill the list or even free this edit. Hence the weak reference, and
    // hence the count is tested only after the handler; an empty list does not open.
    TFmxWeakRef self(this);
    if (OnPopup) OnPopup(this);
    if (!self.Get() || FListBox->GetCount() == 0) return;
    const TRectF pad = FPopup->GetPadding().GetRect();
    // As wide as the edit, and high enough for the rows plus the pop-up's own padding, which is 2
    // + 2 = 4 as the constructor sets it.
    FPopup->SetSize(GetWidth(), FListBox->DropDownHeight(DropDownCount) + pad.Top + pad.Bottom);
    FPopup->Popup();
    if (TListBoxItem* current = FListBox->GetSelected()) FListBox->ScrollToItem(current);
}

void TComboEdit::CloseDropDown() {
    FPopup->ClosePopup();
}

void TComboEdit::SetNewScene(IScene* AScene) {
    // Closed while the edit still belongs to the old scene, before the base class switches to the
    // new one.
    if (AScene != GetScene() && FPopup) CloseDropDown();
    TCustomEdit::SetNewScene(AScene);
}

bool TComboEdit::OnButton(float X, float Y) const {
    auto* b = dynamic_cast<TControl*>(FindStyleResource(u"button"));
    // A style without a button, or with a hidden one, has nowhere to press: the click is then an
    // ordinary one in the edit.
    if (!b || !b->GetVisible()) return false;
    // X and Y are relative to the edit while the button tests in its own coordinates, so the point
    // goes through absolute ones.
    const TPointF p = b->AbsoluteToLocal(LocalToAbsolute({X, Y}));
    return b->PointInObjectLocal(p.X, p.Y);
}

void TComboEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (Button == mbLeft && OnButton(X, Y)) {
        // If this same press has just closed the list, opening is skipped once. The flag is then
        // cleared, so the next press opens it. A press on the button never reaches the base edit.
        if (!FClosedByThisPress) DropDown();
        FClosedByThisPress = false;
        return;
    }
    FClosedByThisPress = false;
    TCustomEdit::MouseDown(Button, Shift, X, Y);
}

void TComboEdit::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // With the list open it gets the keys first. An event with Key 0 carries only a character and
    // goes on to the edit, so typing still works.
    if (GetDroppedDown() && Key != 0) {
        switch (Key) {
        case vkEscape:
        case vkReturn:
            // Return takes the current item and Escape only closes. Both are consumed, so nothing
            // after this handles them again.
            if (Key == vkReturn) PickCurrent();
            CloseDropDown();
            Key = 0;
            KeyChar = 0;
            return;
        case vkUp:
        case vkDown:
        case vkPrior:
        case vkNext:
            // The list moves its own current item, and its OnChange then puts that text into the
            // edit through PickCurrent.
            FListBox->KeyDown(Key, KeyChar, Shift);
            Key = 0;
            return;
        default:
            break;
        }
    }
    TCustomEdit::KeyDown(Key, KeyChar, Shift);
}

bool TComboEdit::HandleKey(Word Key, TShiftState Shift) {
    // vkF1 + 3 is F4; like Alt+Down it opens or closes the list.
    if ((Key == vkDown && Shift.Contains(ssAlt)) || (Key == vkF1 + 3 && Shift.Empty())) {
        DropDown();
        return true;
    }
    if ((Key == vkUp || Key == vkDown) && Shift.Empty() && FListBox->GetCount() > 0) {
        const int last = FListBox->GetCount() - 1;
        const int at = GetItemIndex();
        // Steps without opening the list and without wrapping. With no current item, Up and Down
        // both go to item 0; in a list of three, Down on index 2 gives min(2, 3) = 2 and stays
        // there.
        SetItemIndex(Key == vkUp ? std::max(0, at < 0 ? 0 : at - 1) : std::min(last, at + 1));
        return true;
    }
    return TCustomEdit::HandleKey(Key, Shift);
}
