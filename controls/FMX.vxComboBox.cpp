#include "controls/FMX.vxComboBox.h"

TvxComboBox::TvxComboBox(TComponent* AOwner) : TvxFocusExit(AOwner) {
    SetStyleLookup(u"comboboxstyle");
    OnPopup = MakeMethod(this, &TvxComboBox::DoPopup);
    OnClosePopup = MakeMethod(this, &TvxComboBox::DoClosePopup);
    GetListBox()->OnMouseUp = MakeMethod(this, &TvxComboBox::ListMouseUp);
}

void TvxComboBox::DoPopup(TObject*) {
    if (DropDownKind != TDropDownKind::Custom) return;
    FItemIndexInDropDown = GetItemIndex();
    FOldOnChange = OnChange;
    OnChange = nullptr;
    FParked = true;
}

void TvxComboBox::ListMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    if (DropDownKind != TDropDownKind::Custom || !FParked) return;
    if (FOldOnChange && GetItemIndex() != FItemIndexInDropDown) FOldOnChange(this);
    FItemIndexInDropDown = GetItemIndex();
}

void TvxComboBox::DoClosePopup(TObject*) {
    if (DropDownKind != TDropDownKind::Custom || !FParked) return;
    // The old choice goes back before the handler does, so putting it back reports nothing.
    SetItemIndex(FItemIndexInDropDown);
    OnChange = FOldOnChange;
    FOldOnChange = nullptr;
    FParked = false;
    FItemIndexInDropDown = -1;
    Repaint();
}

void TvxComboBox::DropDown() {
    const bool opening = !GetDroppedDown();
    TvxFocusExit::DropDown();
    if (opening && GetDroppedDown() && OnDropDown) OnDropDown(this);
}

void TvxComboBox::PaintContent(TCanvas& ACanvas, const TRectF& AFace) {
    if (DropDownKind != TDropDownKind::Custom || !FParked) {
        TvxFocusExit::PaintContent(ACanvas, AFace);
        return;
    }
    if (FItemIndexInDropDown < 0 || FItemIndexInDropDown >= GetCount()) return;
    TListBoxItem* item = GetListItem(FItemIndexInDropDown);
    ACanvas.Font = item->GetFont();
    ACanvas.Fill = TBrush(TBrushKind::Solid, item->GetFontColor());
    ACanvas.FillText(AFace, item->GetText(), false, GetAbsoluteOpacity(), {}, TTextAlign::Leading);
}
