/*
 * Turns a grid's mouse events into events about cells. Positions become cells through CellAt,
 * which first takes off the header band's height; DblClick is given no position, so it uses the
 * one MouseDown stored.
 */
#include "controls/FMX.vxTMSGrid.h"

TTMSFMXGridCell TvxTMSGrid::CellAt(const TPointF& ALocal) const {
    return XYToCell(ALocal.X, ALocal.Y - GetHeaderHeight());
}

void TvxTMSGrid::SelectRow(int Index) {
    if (GetCellObject(0, Index) && Index >= 0) SelectCell(0, Index);
}

void TvxTMSGrid::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    FCursorPos = {X, Y};
    TTMSFMXGrid::MouseDown(Button, Shift, X, Y);
}

void TvxTMSGrid::DblClick() {
    TTMSFMXGrid::DblClick();
    const TTMSFMXGridCell c = CellAt(FCursorPos);
    if (GetCellObject(c.Col, c.Row) && c.Col >= 0 && c.Row >= 0 && OnCellDblClick) OnCellDblClick(this, c.Col, c.Row);
}

bool TvxTMSGrid::ShowContextMenu(const TPointF& AScreenPosition) {
    const TTMSFMXGridCell c = CellAt(ScreenToLocal(AScreenPosition));
    bool handled = false;
    const bool normalCol = c.Col >= FixedColumns && c.Col < GetColumnCount() - FixedRightColumns;
    const bool normalRow = c.Row >= FixedRows && c.Row < GetRowCount() - FixedFooterRows;
    // With 4 rows, 1 of them fixed and no footer, rows 1 to 3 pass.
    if (GetCellObject(c.Col, c.Row) && normalCol && normalRow) {
        if (!IsRowSelected(c.Row)) {
            // SelectCell adds to the selection, so the old one must go first.
            ClearSelection();
            SelectCell(c.Col, c.Row);
        }
        if (OnContextPopup) OnContextPopup(this, AScreenPosition.X, AScreenPosition.Y, handled);
    }
    return handled || TTMSFMXGrid::ShowContextMenu(AScreenPosition);
}
