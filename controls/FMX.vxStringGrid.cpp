#include "controls/FMX.vxStringGrid.h"

#include <algorithm>
#include <memory>

void DeleteGridRow(TTMSFMXGrid& lGrid, int lRow) {
    if (lRow < 0 || lRow >= lGrid.GetRowCount()) return;
    const int last = lGrid.GetRowCount() - 1;
    for (int col = 0; col < lGrid.GetColumnCount(); ++col)
        for (int row = lRow; row < last; ++row) {
            lGrid.SetCells(col, row, lGrid.GetCells(col, row + 1));
            lGrid.SetObjects(col, row, lGrid.GetObjects(col, row + 1));
            lGrid.SetBitmaps(col, row, lGrid.GetBitmaps(col, row + 1));
            lGrid.SetFontStyles(col, row, lGrid.GetFontStyles(col, row + 1));
        }
    lGrid.SetRowCount(last);
}

void SortGridRows(TTMSFMXGrid& lGrid, int lFirstRow, const std::function<bool(int lRowA, int lRowB)>& lLess) {
    const int count = lGrid.GetRowCount();
    if (lFirstRow < 0 || count - lFirstRow < 2) return;
    std::vector<int> order;
    for (int row = lFirstRow; row < count; ++row)
        order.push_back(row);
    std::stable_sort(order.begin(), order.end(), lLess);
    struct TCell {
        String Text;
        TObject* Object;
        std::unique_ptr<TBitmap> Bitmap;
        TFontStyles Styles;
    };
    std::vector<std::vector<TCell>> rows;
    std::vector<int> selected;
    for (int row : order) {
        if (lGrid.IsRowSelected(row)) selected.push_back(lFirstRow + int(rows.size()));
        std::vector<TCell> cells;
        for (int col = 0; col < lGrid.GetColumnCount(); ++col) {
            const TBitmap* b = lGrid.GetBitmaps(col, row);
            cells.push_back({lGrid.GetCells(col, row), lGrid.GetObjects(col, row),
                             b ? std::make_unique<TBitmap>(*b) : nullptr, lGrid.GetFontStyles(col, row)});
        }
        rows.push_back(std::move(cells));
    }
    for (size_t i = 0; i < rows.size(); ++i)
        for (int col = 0; col < lGrid.GetColumnCount(); ++col) {
            const int row = lFirstRow + int(i);
            TCell& c = rows[i][size_t(col)];
            lGrid.SetCells(col, row, c.Text);
            lGrid.SetObjects(col, row, c.Object);
            lGrid.SetBitmaps(col, row, c.Bitmap.get());
            lGrid.SetFontStyles(col, row, c.Styles);
        }
    // The selection stays with its rows.
    for (int row = lFirstRow; row < count; ++row)
        if (lGrid.IsRowSelected(row)) {
            std::vector<int> keep;
            for (int r = 0; r < lFirstRow; ++r)
                if (lGrid.IsRowSelected(r)) keep.push_back(r);
            lGrid.ClearSelection();
            for (int r : keep)
                lGrid.SelectCell(0, r);
            break;
        }
    for (int row : selected)
        lGrid.SelectCell(0, row);
}

TvxStringGrid::TvxStringGrid(TComponent* AOwner) : TTMSFMXGrid(AOwner) {
    SetRowCount(0);
}

void TvxStringGrid::WriteValues(int lRow, const std::vector<String>& lValues) {
    const int n = std::min(int(lValues.size()), GetColumnCount());
    for (int col = 0; col < n; ++col)
        SetCells(col, lRow, lValues[size_t(col)]);
}

int TvxStringGrid::AddRow(TObject* lObject, const std::vector<String>& lValues) {
    const int row = GetRowCount();
    SetRowCount(row + 1);
    WriteValues(row, lValues);
    PutTagObject(row, lObject);
    return row;
}

int TvxStringGrid::UpdateRow(int lRowIndex, TObject* lObject, const std::vector<String>& lValues) {
    if (lRowIndex < 0 || lRowIndex >= GetRowCount()) return -1;
    WriteValues(lRowIndex, lValues);
    PutTagObject(lRowIndex, lObject);
    return lRowIndex;
}

void TvxStringGrid::DeleteRow(int Row) {
    if (Row < 0 || Row >= GetRowCount()) return;
    if (OnDeletion) OnDeletion(this, Row);
    BeginUpdate();
    DeleteGridRow(*this, Row);
    EndUpdate();
}

int TvxStringGrid::FindObject(const TObject* lTagObject) const {
    for (int row = 0; row < GetRowCount(); ++row)
        if (GetTagObject(row) == lTagObject) return row;
    return -1;
}

void TvxStringGrid::Clear() {
    for (int row = 0; row < GetRowCount(); ++row)
        for (int col = 0; col < GetColumnCount(); ++col)
            SetCells(col, row, {});
    SetRowCount(0);
}
