/*
 * Holds back a combo box's change reports while its Custom list is open. Opening the list parks
 * OnChange and remembers the item index, a mouse release in the list reports a new choice straight
 * to the parked handler, and closing puts back first the remembered index and then the handler.
 * The Native drop-down parks nothing: mouse events on its rows are routed to this control instead.
 * In both kinds the drop-down window's close handler is borrowed until that window closes.
 */
#include "controls/FMX.vxComboBox.h"

TvxComboBox::TvxComboBox(TComponent* AOwner) : TvxFocusExit(AOwner) {
    SetStyleLookup(u"comboboxstyle");
    OnPopup = MakeMethod(this, &TvxComboBox::DoPopup);
    OnClosePopup = MakeMethod(this, &TvxComboBox::DoClosePopup);
    GetListBox()->OnMouseUp = MakeMethod(this, &TvxComboBox::ListMouseUp);
    // The list's own click handler is kept and run after the user's one; replacing it outright
    // would lose what it does, closing the list included.
    const TCustomListBox::TItemClickEvent close = GetListBox()->OnItemClick;
    GetListBox()->OnItemClick = [this, close](TCustomListBox* Sender, TListBoxItem* Item) {
        // The user's handler may free the combo box, and the list's handler must not run after
        // that.
        TFmxWeakRef self(this);
        if (FOnItemClick) FOnItemClick(Sender, Item);
        if (self.Get() && close) close(Sender, Item);
    };
}

void TvxComboBox::DoPopup(TObject*) {
    if (DropDownKind == TDropDownKind::Native) {
        // Without parking, OnChange stays live, so the press that picks a native row reports at
        // once.
        HookNativeRows();
        return;
    }
    FItemIndexInDropDown = GetItemIndex();
    FOldOnChange = OnChange;
    OnChange = nullptr;
    FParked = true;
}

void TvxComboBox::ListMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    if (DropDownKind != TDropDownKind::Custom || !FParked) return;
    // OnChange is empty while parked, so the kept handler is called directly. With the list opened
    // at item 0, a release on item 2 reports once, and a release on item 0 reports nothing.
    if (FOldOnChange && GetItemIndex() != FItemIndexInDropDown) FOldOnChange(this);
    // The index is read again after the handler has run, so a handler that selects another item
    // has its own choice kept at closing.
    FItemIndexInDropDown = GetItemIndex();
}

void TvxComboBox::DoClosePopup(TObject*) {
    // Without the parked check, a close that has no matching open would select item -1.
    if (DropDownKind != TDropDownKind::Custom || !FParked) return;
    // The old choice goes back before the handler does, so putting it back reports nothing.
    SetItemIndex(FItemIndexInDropDown);
    OnChange = FOldOnChange;
    FOldOnChange = nullptr;
    FParked = false;
    FItemIndexInDropDown = -1;
    Repaint();
}

void TvxComboBox::HookNativeRows() {
    TListBox* list = GetNativeList();
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i) {
        TListBoxItem* row = list->GetListItem(i);
        row->OnMouseMove = MakeMethod(this, &TvxComboBox::DoMouseMove);
        row->OnMouseDown = MakeMethod(this, &TvxComboBox::DoMouseDown);
        if (!FFireItemEventOnNativeDropDown) continue;
        // Each row carries the combo box's item of the same index as its tag, which DoClick reads
        // back. A row beyond the item count gets null and its click does nothing.
        row->SetTagObject(i < GetCount() ? GetListItem(i) : nullptr);
        row->OnClick = MakeMethod(this, &TvxComboBox::DoClick);
    }
}

void TvxComboBox::DoMouseMove(TObject* Sender, TShiftState, float, float) {
    auto* row = dynamic_cast<TListBoxItem*>(Sender);
    if (!row) return;
    TFmxObject* p = row->GetParent();
    // A row's direct parent need not be the list, so the search climbs until it meets one or runs
    // out of parents.
    while (p && !dynamic_cast<TCustomListBox*>(p))
        p = p->GetParent();
    auto* list = static_cast<TCustomListBox*>(p);
    if (!list || list->GetItemIndex() == row->GetIndex()) return;
    // Hovering only highlights: the change that picks an item must not run.
    const TNotifyEvent change = list->OnChange;
    list->OnChange = nullptr;
    list->SetItemIndex(row->GetIndex());
    list->OnChange = change;
}

void TvxComboBox::DoMouseDown(TObject* Sender, TMouseButton, TShiftState, float, float) {
    // Selects in the combo box itself, not in the list of copies, which is what makes the press a
    // real choice.
    if (auto* row = dynamic_cast<TListBoxItem*>(Sender)) SetItemIndex(row->GetIndex());
}

void TvxComboBox::DoClick(TObject* Sender) {
    if (!FFireItemEventOnNativeDropDown) return;
    auto* row = dynamic_cast<TListBoxItem*>(Sender);
    auto* item = row ? dynamic_cast<TListBoxItem*>(row->GetTagObject()) : nullptr;
    if (item && item->OnClick) item->OnClick(item);
}

void TvxComboBox::DropDown() {
    // The inherited DropDown also closes an open list, so the state is noted before the call;
    // OnDropDown runs for a real opening only.
    const bool opening = !GetDroppedDown();
    TFmxWeakRef self(this);
    TvxFocusExit::DropDown();
    // Handlers run during the opening may free the combo box or close the list again. In either
    // case there is nothing to hook or report.
    if (!self.Get() || !opening || !GetDroppedDown()) return;
    // Only the pop-up in use has a window, so the loop hooks whichever of the two is open.
    for (TPopup* popup : {GetPopup(), GetNativePopup()})
        if (popup && popup->GetPopupForm()) HookPopupFormClose(*popup->GetPopupForm());
    if (OnDropDown) OnDropDown(this);
}

void TvxComboBox::HookPopupFormClose(TCustomPopupForm& AForm) {
    FOldPopupFormClose = AForm.OnClose;
    AForm.OnClose = MakeMethod(this, &TvxComboBox::PopupFormClose);
}

void TvxComboBox::PopupFormClose(TObject* Sender, TCloseAction& Action) {
    auto* form = dynamic_cast<TCustomPopupForm*>(Sender);
    if (!form) return;
    // No control keeps focus inside a closed drop-down; the window's own handler still runs.
    form->SetFocused(nullptr);
    const TCloseEvent saved = FOldPopupFormClose;
    // The handler called next may free the window or this combo box, so from here on only locals
    // are used and the window is touched only if it still exists.
    TWeak<TCustomPopupForm> alive(form);
    if (saved) saved(Sender, Action);
    if (alive) alive->OnClose = saved;
}

void TvxComboBox::PaintContent(TCanvas& ACanvas, const TRectF& AFace) {
    if (DropDownKind != TDropDownKind::Custom || !FParked) {
        TvxFocusExit::PaintContent(ACanvas, AFace);
        return;
    }
    // While the list is open the face shows the remembered item, not the one being browsed. With
    // no item chosen the face stays empty.
    if (FItemIndexInDropDown < 0 || FItemIndexInDropDown >= GetCount()) return;
    TListBoxItem* item = GetListItem(FItemIndexInDropDown);
    ACanvas.Font = item->GetFont();
    ACanvas.Fill = TBrush(TBrushKind::Solid, item->GetFontColor());
    ACanvas.FillText(AFace, item->GetText(), false, GetAbsoluteOpacity(), {}, TTextAlign::Leading);
}
