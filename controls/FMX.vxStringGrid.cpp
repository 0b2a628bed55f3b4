/*
 * Adds, updates, deletes and clears rows in two kinds of grid, and sorts and finds them in the
 * first. TvxStringGrid keeps everything in its base grid's cells, so rows move by copying cells,
 * and a row's tag object is column 0's object. TvxGrid holds column controls as children: string
 * columns store the texts, one control per row shows them, and tag objects sit on column 0's
 * controls. Its SetRowCount must therefore run before a new row is written. Scrolling ends in
 * DoRealign, which clamps the offset, places the columns and sets the bars, while FAligning keeps
 * the bars' change events from re-entering it.
 */
#include "controls/FMX.vxStringGrid.h"

#include <algorithm>
#include <memory>

#include "platform/fmx/FMX.Forms.h"

void DeleteGridRow(TTMSFMXGrid& lGrid, int lRow) {
    if (lRow < 0 || lRow >= lGrid.GetRowCount()) return;
    const int last = lGrid.GetRowCount() - 1;
    // Copies upwards from lRow, so each row is read before it is overwritten. Deleting row 1 of 4:
    // row 1 takes row 2, row 2 takes row 3, then the count drops to 3. For the last row nothing is
    // copied.
    for (int col = 0; col < lGrid.GetColumnCount(); ++col)
        for (int row = lRow; row < last; ++row) {
            lGrid.SetCells(col, row, lGrid.GetCells(col, row + 1));
            lGrid.SetObjects(col, row, lGrid.GetObjects(col, row + 1));
            lGrid.SetBitmaps(col, row, lGrid.GetBitmaps(col, row + 1));
            lGrid.SetFontStyles(col, row, lGrid.GetFontStyles(col, row + 1));
        }
    lGrid.SetRowCount(last);
}

// Sorts indexes first, then takes a snapshot of the rows in the new order, then writes it back.
// The grid must stay untouched until the sort is done, because lLess compares rows by their
// current indexes. With lFirstRow 1 and texts c, a, b in rows 1 to 3, order becomes 2, 3, 1.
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
        // A copy of the picture, since the cell it came from may be rewritten before this one is
        // put back.
        std::unique_ptr<TBitmap> Bitmap;
        TFontStyles Styles;
    };
    std::vector<std::vector<TCell>> rows;
    std::vector<int> selected;
    for (int row : order) {
        // rows does not hold this row yet, so its size is the row's new offset. With order 2, 3, 1
        // from row 1 on, a selected row 3 is noted as 1 + 1 = 2.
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
            // The selection still marks the old positions. ClearSelection drops the rows above
            // lFirstRow too, so those are noted first and selected again. If no sorted row is
            // selected, none of this runs.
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

// Writes from column 0 for as many values as there are columns. With fewer values than columns,
// the remaining cells keep their texts. The callers make sure that lRow exists.
void TvxStringGrid::WriteValues(int lRow, const std::vector<String>& lValues) {
    const int n = std::min(int(lValues.size()), GetColumnCount());
    for (int col = 0; col < n; ++col)
        SetCells(col, lRow, lValues[size_t(col)]);
}

int TvxStringGrid::AddRow(TObject* lObject, const std::vector<String>& lValues) {
    const int row = GetRowCount();
    // The row has to exist before its cells and its tag object can be written.
    SetRowCount(row + 1);
    WriteValues(row, lValues);
    PutTagObject(row, lObject);
    return row;
}

int TvxStringGrid::UpdateRow(int lRowIndex, TObject* lObject, const std::vector<String>& lValues) {
    if (lRowIndex < 0 || lRowIndex >= GetRowCount()) return -1;
    WriteValues(lRowIndex, lValues);
    // The tag object is replaced even by null, whereas cells without a value keep their text.
    PutTagObject(lRowIndex, lObject);
    return lRowIndex;
}

void TvxStringGrid::DeleteRow(int Row) {
    if (Row < 0 || Row >= GetRowCount()) return;
    // Called before anything moves, so the handler can still read the row's cells and its tag
    // object at this index.
    if (OnDeletion) OnDeletion(this, Row);
    BeginUpdate();
    DeleteGridRow(*this, Row);
    EndUpdate();
}

// Searches from the top. A null argument finds the first row that carries no object.
int TvxStringGrid::FindObject(const TObject* lTagObject) const {
    for (int row = 0; row < GetRowCount(); ++row)
        if (GetTagObject(row) == lTagObject) return row;
    return -1;
}

// Empties the texts while the rows still exist. OnDeletion is not raised for them.
void TvxStringGrid::Clear() {
    for (int row = 0; row < GetRowCount(); ++row)
        for (int col = 0; col < GetColumnCount(); ++col)
            SetCells(col, row, {});
    SetRowCount(0);
}

// ---------------------------------------------------------------- the grid of column controls

TvxColumn::TvxColumn(TComponent* AOwner) : TControl(AOwner) {
    SetWidth(100);
    // Mouse input passes through the column, so the wheel reaches the grid behind it.
    SetHitTest(false);
}

// Goes by the parent, not the owner: a column belongs to a grid once it is placed in it.
TvxGrid* TvxColumn::GetGrid() const {
    return dynamic_cast<TvxGrid*>(GetParent());
}

TControl* TvxColumn::CellControlByRow(int Row) const {
    if (!GetGrid() || Row < 0 || Row >= int(FCellControls.size())) return nullptr;
    return FCellControls[size_t(Row)];
}

TControl* TvxColumn::CreateCellControl() {
    return new TControl(this);
}

// Works at the end only, so the rows that remain keep their controls with text, font and tag
// object. Going from 5 rows to 3 frees controls 4 and 3. To remove a row from the middle, the
// caller first has to move the contents up, as TvxGrid::DeleteRow does.
void TvxColumn::SyncRows(int lRowCount, float lRowHeight) {
    FRowHeight = lRowHeight;
    while (int(FCellControls.size()) > lRowCount) {
        delete FCellControls.back();
        FCellControls.pop_back();
    }
    while (int(FCellControls.size()) < lRowCount) {
        TControl* cell = CreateCellControl();
        cell->SetParent(this);
        FCellControls.push_back(cell);
    }
    // Needed even when the count is unchanged, because the row height may have changed.
    Resize();
}

// Row n starts at n times the row height, so row 3 at height 24 is at 72.
void TvxColumn::Resize() {
    TControl::Resize();
    for (size_t row = 0; row < FCellControls.size(); ++row)
        FCellControls[row]->SetBounds(0, float(row) * FRowHeight, GetWidth(), FRowHeight);
}

TvxStringCell::TvxStringCell(TComponent* AOwner) : TvxLabel(AOwner) {
    // A font of the cell's own, so that the row's style shows rather than the style's.
    SetFont(GetFont());
    SetHitTest(false);
}

// Fits the list to the grid's row count before handing it out: new rows get empty texts, surplus
// ones at the end are dropped. Without a grid the list stays as it is. A reference to an element
// does not survive a later change of the row count.
std::vector<String>& TvxStringColumn::Cells() {
    if (const TvxGrid* grid = GetGrid(); grid && int(FCells.size()) != grid->GetRowCount())
        FCells.resize(size_t(grid->GetRowCount()));
    return FCells;
}

// SetCells and SetBoldRow look for this type of cell and pass over other controls.
TControl* TvxStringColumn::CreateCellControl() {
    return new TvxStringCell(this);
}

namespace {
// The scroll boxes' thin bars, and their step for a wheel notch.
constexpr float cGridBarSize = 10;
// Two rows at the default row height of 24.
constexpr float cGridWheelStep = 48;
} // namespace

TvxGrid::TvxGrid(TComponent* AOwner) : TvxLayout(AOwner) {
    // Scrolled columns start at negative positions and can be taller than the view, so they must
    // be cut off at the grid's edges.
    SetClipChildren(true);
    // The wheel over any cell reaches the grid.
    SetHitTest(true);
    FHScroll = new TSmallScrollBar(nullptr);
    FVScroll = new TSmallScrollBar(nullptr);
    FVScroll->SetOrientation(TOrientation::Vertical);
    for (TScrollBar* bar : {FHScroll, FVScroll}) {
        bar->SetStyleLookup(u"smallscrollbarstyle");
        bar->SetStored(false);
        bar->SetVisible(false);
        bar->SmallChange = RowHeight;
        bar->SetParent(this);
    }
    FHScroll->SetHeight(cGridBarSize);
    FVScroll->SetWidth(cGridBarSize);
    // Each bar changes its own axis and passes the other one on unchanged.
    FHScroll->OnChange = [this](TObject*) { SetScrollPosition({FHScroll->GetValue(), FScroll.Y}); };
    FVScroll->OnChange = [this](TObject*) { SetScrollPosition({FScroll.X, FVScroll->GetValue()}); };
}

// P may lie outside the content, as DoRealign clamps it.
void TvxGrid::SetScrollPosition(const TPointF& P) {
    // The bars report the values the realignment gives them.
    if (FAligning || (P.X == FScroll.X && P.Y == FScroll.Y)) return;
    FScroll = P;
    Realign();
}

// One notch is a WheelDelta of 120. A notch down, -120, gives d = 48 and moves the content up.
void TvxGrid::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TvxLayout::MouseWheel(Shift, WheelDelta, Handled);
    if (Handled) return;
    const bool sideways = Shift.Contains(ssShift) || !FVScroll->GetVisible();
    // With the chosen bar hidden, Handled stays false and the wheel is left to others.
    if (!(sideways ? FHScroll : FVScroll)->GetVisible()) return;
    const float d = -float(WheelDelta) / 120 * cGridWheelStep;
    SetScrollPosition(sideways ? TPointF{FScroll.X + d, FScroll.Y} : TPointF{FScroll.X, FScroll.Y + d});
    // Set even when the offset was already at its limit, so the wheel does not pass on at the end
    // of the rows.
    Handled = true;
}

// The scroll bars are children as well and are left out here, so a column's index counts columns
// only, whatever their kind.
std::vector<TvxColumn*> TvxGrid::Columns() const {
    std::vector<TvxColumn*> columns;
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (auto* c = dynamic_cast<TvxColumn*>(GetChild(i))) columns.push_back(c);
    return columns;
}

void TvxGrid::SetRowCount(int v) {
    // Set before the loop because Cells() reads the new count from the grid.
    FRowCount = std::max(0, v);
    for (TvxColumn* c : Columns()) {
        c->SyncRows(FRowCount, RowHeight);
        // Called for its resizing. Going from 3 rows to 1 and back to 3 must give empty texts in
        // rows 1 and 2; without the trim here the old ones could return.
        if (auto* s = dynamic_cast<TvxStringColumn*>(c)) s->Cells();
    }
    Realign();
}

void TvxGrid::DoRealign() {
    TvxLayout::DoRealign();
    // Placing the columns and bars below can ask for another realignment, which has to stop here.
    if (FAligning || IsDestroying()) return;
    FAligning = true;
    const std::vector<TvxColumn*> columns = Columns();
    float contentWidth = 0;
    for (const TvxColumn* c : columns)
        contentWidth += c->GetWidth();
    const float contentHeight = float(FRowCount) * RowHeight;
    // Two rounds: one bar narrows the view and may call for the other.
    bool showH = false, showV = false;
    // Content of 315 by 480 in a grid of 320 by 200: round one finds the width sufficient and
    // shows the right bar, round two has 310 left and shows the bottom bar too. The half unit
    // keeps rounding from raising a bar.
    for (int round = 0; round < 2; ++round) {
        showH = contentWidth > GetWidth() - (showV ? cGridBarSize : 0) + 0.5f;
        showV = contentHeight > GetHeight() - (showH ? cGridBarSize : 0) + 0.5f;
    }
    const float viewWidth = std::max(0.0f, GetWidth() - (showV ? cGridBarSize : 0));
    const float viewHeight = std::max(0.0f, GetHeight() - (showH ? cGridBarSize : 0));
    // Content 450 wide in a view of 310 scrolls to 140 at most. This also pulls the offset back
    // when rows go or the grid grows. The inner max keeps the upper limit from falling below 0.
    FScroll = {std::clamp(FScroll.X, 0.0f, std::max(0.0f, contentWidth - viewWidth)),
               std::clamp(FScroll.Y, 0.0f, std::max(0.0f, contentHeight - viewHeight))};
    // At offset 140, three columns of 150 start at -140, 10 and 160, and the last one ends at 310.
    float x = -FScroll.X;
    for (TvxColumn* c : columns) {
        c->SetBounds(x, -FScroll.Y, c->GetWidth(), std::max(viewHeight, contentHeight));
        x += c->GetWidth();
    }
    FHScroll->SetVisible(showH);
    FVScroll->SetVisible(showV);
    FHScroll->SetBounds(0, GetHeight() - cGridBarSize, viewWidth, cGridBarSize);
    FVScroll->SetBounds(GetWidth() - cGridBarSize, 0, cGridBarSize, viewHeight);
    // Maximum and viewport size come before the value, so that the value is set against the new
    // range.
    FHScroll->SetMax(std::max(contentWidth, viewWidth));
    FHScroll->SetViewportSize(viewWidth);
    FHScroll->SetValue(FScroll.X);
    FVScroll->SetMax(std::max(contentHeight, viewHeight));
    FVScroll->SetViewportSize(viewHeight);
    FVScroll->SetValue(FScroll.Y);
    // Above the columns, whenever columns came after them.
    FHScroll->BringToFront();
    FVScroll->BringToFront();
    // Cleared last, since setting the bars' values above can raise OnChange, which
    // SetScrollPosition ignores while this is true.
    FAligning = false;
}

// ACol counts all columns. A column of another kind gives null, as does an index out of range.
TvxStringColumn* TvxGrid::StringColumn(int ACol) const {
    const std::vector<TvxColumn*> columns = Columns();
    return ACol >= 0 && ACol < int(columns.size()) ? dynamic_cast<TvxStringColumn*>(columns[size_t(ACol)]) : nullptr;
}

String TvxGrid::GetCells(int ACol, int ARow) const {
    TvxStringColumn* column = StringColumn(ACol);
    if (!column || ARow < 0 || ARow >= FRowCount) return {};
    return column->Cells()[size_t(ARow)];
}

void TvxGrid::SetCells(int ACol, int ARow, const String& Value) {
    TvxStringColumn* column = StringColumn(ACol);
    if (!column || ARow < 0 || ARow >= FRowCount) return;
    // The column's list is what GetCells reads; the cell control, where there is one, gets a copy
    // to show.
    column->Cells()[size_t(ARow)] = Value;
    if (auto* cell = dynamic_cast<TvxStringCell*>(column->CellControlByRow(ARow))) cell->SetText(Value);
}

bool TvxGrid::GetCellsChecked(int ACol, int ARow) const {
    // Case does not matter. Any other text counts as unchecked, including the empty one read from
    // a missing cell.
    return SameText(GetCells(ACol, ARow), u"True");
}

void TvxGrid::SetCellsChecked(int ACol, int ARow, bool Value) {
    SetCells(ACol, ARow, Value ? u"True" : u"False");
}

void TvxGrid::SetBoldRow(int Index, bool Value) {
    for (TvxColumn* c : Columns()) {
        if (!dynamic_cast<TvxStringColumn*>(c)) continue;
        if (auto* cell = dynamic_cast<TvxStringCell*>(c->CellControlByRow(Index))) {
            TFont font = cell->GetFont();
            // Replaces the whole style set, so other styles such as italic are dropped in both
            // cases.
            font.Style = Value ? TFontStyles{TFontStyle::fsBold} : TFontStyles{};
            cell->SetFont(font);
        }
    }
}

void TvxGrid::WriteValues(int ARow, std::initializer_list<TvxGridValue> lValues) {
    const std::vector<TvxColumn*> columns = Columns();
    int col = 0;
    for (const TvxGridValue& v : lValues) {
        if (col >= int(columns.size())) break;
        if (!dynamic_cast<TvxJoinEditColumn*>(columns[size_t(col)])) {
            if (const String* text = std::get_if<String>(&v))
                SetCells(col, ARow, *text);
            else if (const bool* checked = std::get_if<bool>(&v))
                SetCellsChecked(col, ARow, *checked);
        }
        // Advances for skipped values too, so value i stays with column i. An int32_t leaves its
        // cell unchanged, and a value that falls on a join-edit column is passed over.
        ++col;
    }
}

int TvxGrid::AddRow(TObject* lObject, std::initializer_list<TvxGridValue> lValues) {
    const int row = FRowCount;
    // Creates the cell controls on which the texts and the tag object are then put.
    SetRowCount(row + 1);
    WriteValues(row, lValues);
    // With an empty value list the object is not attached.
    if (lValues.size() > 0) PutTagObject(row, lObject);
    return row;
}

void TvxGrid::UpdateRow(int ARow, TObject* lObject, std::initializer_list<TvxGridValue> lValues) {
    if (ARow < 0 || ARow >= FRowCount) return;
    PutTagObject(ARow, lObject);
    WriteValues(ARow, lValues);
}

void TvxGrid::DeleteRow(int Row) {
    if (Row < 0 || Row >= FRowCount) return;
    const std::vector<TvxColumn*> columns = Columns();
    // Texts and tag objects are moved by hand because SetRowCount frees the last row's controls,
    // not those of Row. Deleting row 0 of 3 copies 1 to 0 and 2 to 1, then drops row 2. SetCells
    // updates the shown text along with the stored one.
    for (int row = Row; row < FRowCount - 1; ++row) {
        PutTagObject(row, GetTagObject(row + 1));
        for (int col = 0; col < int(columns.size()); ++col)
            SetCells(col, row, GetCells(col, row + 1));
    }
    // The last row's texts go with it.
    for (TvxColumn* c : columns)
        if (auto* s = dynamic_cast<TvxStringColumn*>(c)) s->Cells().pop_back();
    SetRowCount(FRowCount - 1);
}

void TvxGrid::Clear() {
    // The texts go before the count changes, so rows added later start empty.
    for (TvxColumn* c : Columns())
        c->ClearColumn();
    SetRowCount(0);
}

TObject* TvxGrid::GetTagObject(int Index) const {
    const std::vector<TvxColumn*> columns = Columns();
    TControl* cell = columns.empty() ? nullptr : columns[0]->CellControlByRow(Index);
    return cell ? cell->GetTagObject() : nullptr;
}

// Without a column, or without a control for the row, the object is not kept.
void TvxGrid::PutTagObject(int Index, TObject* Item) {
    const std::vector<TvxColumn*> columns = Columns();
    if (TControl* cell = columns.empty() ? nullptr : columns[0]->CellControlByRow(Index)) cell->SetTagObject(Item);
}

// ---------------------------------------------------------------- the join and edit labels

namespace {

TvxLabel* MakeLinkLabel(TvxJoinEdit* lOwner, const char16_t* lName) {
    auto* label = new TvxLabel(lOwner);
    label->SetName(lName);
    label->SetAutoSize(true);
    label->SetAlign(TAlignLayout::Left);
    // Each TvxJoinEdit creates its labels itself, so they are not to be saved with the form as
    // well.
    label->SetStored(false);
    label->SetCursor(crHandPoint);
    label->SetHitTest(true);
    label->SetFontColor(0xFF0072D2);
    label->SetParent(lOwner);
    return label;
}

float TextWidthIn(const TFont& lFont, const String& lText) {
    // Measuring needs a canvas but no drawing, so the smallest bitmap will do.
    TBitmap scratch(1, 1);
    TCanvas& canvas = scratch.Canvas();
    canvas.Font = lFont;
    return canvas.TextWidth(lText);
}

} // namespace

TvxJoinEdit::TvxJoinEdit(TComponent* AOwner) : TStyledControl(AOwner) {
    SetStyleLookup(u"LabelJoinEdit");
    FLabelJoin = MakeLinkLabel(this, u"LabelJoin");
    // The event is looked up at the moment of the click, so a handler may be assigned or replaced
    // later.
    FLabelJoin->OnClick = [this](TObject*) {
        if (OnJoinClick) OnJoinClick(this);
    };
    FLabelEdit = MakeLinkLabel(this, u"LabelEdit");
    FLabelEdit->GetMargins().SetLeft(4);
    FLabelEdit->OnClick = [this](TObject*) {
        if (OnEditClick) OnEditClick(this);
    };
}

// Null until a style with a text of this name is loaded, so callers check the result.
TText* TvxJoinEdit::StyleText(const char16_t* lName) const {
    return dynamic_cast<TText*>(FindStyleResource(lName));
}

// Texts, widths and click handlers have to be set again here, since the style's objects are new
// each time a style is applied. The widths come from the labels.
void TvxJoinEdit::ApplyStyle() {
    TStyledControl::ApplyStyle();
    if (TText* join = StyleText(u"text")) {
        join->SetText(FJoinText);
        join->WordWrap = false;
        join->SetWidth(FLabelJoin->GetWidth());
        join->SetHitTest(true);
        join->OnClick = [this](TObject*) {
            if (OnJoinClick) OnJoinClick(this);
        };
    }
    if (TText* edit = StyleText(u"textedit")) {
        edit->SetText(FEditText);
        edit->WordWrap = false;
        edit->SetWidth(FLabelEdit->GetWidth());
        edit->SetHitTest(true);
        edit->OnClick = [this](TObject*) {
            if (OnEditClick) OnEditClick(this);
        };
    }
}

String TvxJoinEdit::GetJoinText() const {
    const TText* t = StyleText(u"text");
    return t ? t->GetText() : FJoinText;
}

// The field keeps the text for a style applied later; the label and the style's present text are
// updated at once.
void TvxJoinEdit::SetJoinText(const String& v) {
    FJoinText = v;
    FLabelJoin->SetText(v);
    if (TText* t = StyleText(u"text")) t->SetText(v);
}

String TvxJoinEdit::GetEditText() const {
    const TText* t = StyleText(u"textedit");
    return t ? t->GetText() : FEditText;
}

void TvxJoinEdit::SetEditText(const String& v) {
    FEditText = v;
    FLabelEdit->SetText(v);
    if (TText* t = StyleText(u"textedit")) t->SetText(v);
}

TvxJoinEditColumn::TvxJoinEditColumn(TComponent* AOwner, const String& lEditText, const String& lJoinText)
    : TvxColumn(AOwner), FJoinText(lJoinText), FEditText(lEditText) {
    SetClipChildren(true);
    UpdateWidth();
}

void TvxJoinEditColumn::SetJoinText(const String& v) {
    FJoinText = v;
    UpdateWidth();
}

void TvxJoinEditColumn::SetEditText(const String& v) {
    FEditText = v;
    UpdateWidth();
}

void TvxJoinEditColumn::UpdateWidth() {
    // The owner decides only whether to measure: the font is a default TFont. Without an owning
    // form the width stays as it was, 100 from the TvxColumn constructor.
    if (!dynamic_cast<TCommonCustomForm*>(GetOwner())) return;
    const TFont font;
    SetWidth(TextWidthIn(font, FJoinText) + TextWidthIn(font, FEditText) + 16);
}

// A cell takes the column's texts as they are when it is created. A click travels from the label
// to the cell's event and on to the column's, where the handler gets the column as sender, not the
// cell.
TControl* TvxJoinEditColumn::CreateCellControl() {
    auto* cell = new TvxJoinEditCell(this);
    cell->SetWidth(GetWidth());
    const TFont font;
    cell->GetLabelJoin().SetWidth(TextWidthIn(font, FJoinText) + 4);
    cell->GetLabelEdit().SetWidth(TextWidthIn(font, FEditText) + 4);
    cell->SetJoinText(FJoinText);
    cell->SetEditText(FEditText);
    cell->OnJoinClick = [this](TObject*) {
        if (OnJoinClick) OnJoinClick(this);
    };
    cell->OnEditClick = [this](TObject*) {
        if (OnEditClick) OnEditClick(this);
    };
    return cell;
}
