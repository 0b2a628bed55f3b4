// Grids with row operations. TvxStringGrid: a grid of text cells whose rows are added and updated from a list
// of values, deleted with the rows below moving up, found by the object each row carries (kept with column 0).
// TvxGrid: a grid of column controls whose string columns keep their own cell texts (TvxStringColumn with
// TvxStringCell), with the same row operations, and a column of two link-like labels per row, a "join" and an
// "edit" action (TvxJoinEditColumn with TvxJoinEditCell). Main thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <variant>
#include <vector>

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/fmx/FMX.TMSControls.h"

// Deletes a row of any grid of this kind: the rows below move up with their texts, objects, pictures and
// text styles, and the row count shrinks by one.
void DeleteGridRow(TTMSFMXGrid& lGrid, int lRow);
// Orders the rows from lFirstRow on (the rows above stay) by lLess on their current indexes; equal rows keep
// their order.
void SortGridRows(TTMSFMXGrid& lGrid, int lFirstRow, const std::function<bool(int lRowA, int lRowB)>& lLess);

using TDeletionEvent = TDelegate<void(TObject* Sender, int Row)>;

class TvxStringGrid : public TTMSFMXGrid {
  public:
    explicit TvxStringGrid(TComponent* AOwner = nullptr);

    // A new row at the end; value i goes to column i, values beyond the last column are ignored.
    int AddRow(TObject* lObject, const std::vector<String>& lValues);
    // Rewrites a row from column 0 on; answers the row, or −1 when there is no such row.
    int UpdateRow(int lRowIndex, TObject* lObject, const std::vector<String>& lValues);
    // The rows below move up (texts and objects); OnDeletion is told first.
    void DeleteRow(int Row);
    // The first row carrying the object, −1 when none does.
    int FindObject(const TObject* lTagObject) const;
    // Every cell emptied and no row left.
    void Clear();
    TObject* GetTagObject(int Index) const { return GetObjects(0, Index); }
    void PutTagObject(int Index, TObject* Item) { SetObjects(0, Index, Item); }

    TDeletionEvent OnDeletion;

  private:
    void WriteValues(int lRow, const std::vector<String>& lValues);
};

class TvxGrid;

// A value AddRow and UpdateRow write: text, a check (its text form in a string column), or a kind no column
// takes (skipped).
using TvxGridValue = std::variant<String, bool, int32_t>;

// A column of a TvxGrid: one cell control per row, stacked from the top, as wide as the column.
class TvxColumn : public TControl {
  public:
    explicit TvxColumn(TComponent* AOwner = nullptr);
    // The row's cell control; null without a grid or beyond its rows.
    TControl* CellControlByRow(int Row) const;
    TvxGrid* GetGrid() const;

  protected:
    friend class TvxGrid;
    virtual TControl* CreateCellControl();
    virtual void ClearColumn() {}
    // Makes one cell control per row (new ones at the end, the last ones freed) and places them.
    void SyncRows(int lRowCount, float lRowHeight);
    void Resize() override;

  private:
    std::vector<TControl*> FCellControls; // owned through the column's children
    float FRowHeight = 24;
};

// A text cell: its font style is the row's own (SetBoldRow), not the style's.
class TvxStringCell : public TvxLabel {
  public:
    explicit TvxStringCell(TComponent* AOwner = nullptr);
};

class TvxStringColumn : public TvxColumn {
  public:
    using TvxColumn::TvxColumn;
    // The texts, one per row, fitted to the grid's row count whenever they are read or written.
    std::vector<String>& Cells();

  protected:
    TControl* CreateCellControl() override;
    void ClearColumn() override { FCells.clear(); }

  private:
    std::vector<String> FCells;
};

// The columns side by side; when they are wider or their rows taller than the grid, a scroll bar at the
// bottom or the right moves them under the view, as does the wheel (with Shift, or with no rows to
// scroll, sideways).
class TvxGrid : public TvxLayout {
  public:
    float RowHeight = 24;

    explicit TvxGrid(TComponent* AOwner = nullptr);
    int GetRowCount() const { return FRowCount; }
    void SetRowCount(int v);
    // The columns in their order (the grid's children that are columns).
    std::vector<TvxColumn*> Columns() const;

    // A string column's text; any other column reads empty and takes no write.
    String GetCells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const String& Value);
    bool GetCellsChecked(int ACol, int ARow) const;
    void SetCellsChecked(int ACol, int ARow, bool Value);
    // The row's text cells in bold, or plain.
    void SetBoldRow(int Index, bool Value);
    // A new last row: value i goes to column i (not to a join-edit column); the tag object goes with it.
    int AddRow(TObject* lObject, std::initializer_list<TvxGridValue> lValues);
    void UpdateRow(int ARow, TObject* lObject, std::initializer_list<TvxGridValue> lValues);
    // The rows below move up one, with their texts and tag objects.
    void DeleteRow(int Row);
    void Clear();
    // Kept on column 0's cell control of the row; null when the row has none.
    TObject* GetTagObject(int Index) const;
    void PutTagObject(int Index, TObject* Item);
    void UpdateSelection() {}
    TScrollBar& GetHScrollBar() const { return *FHScroll; }
    TScrollBar& GetVScrollBar() const { return *FVScroll; }
    // The content's point shown at the view's top left.
    TPointF GetScrollPosition() const { return FScroll; }
    void SetScrollPosition(const TPointF& P);
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;

  protected:
    void DoRealign() override;

  private:
    void WriteValues(int ARow, std::initializer_list<TvxGridValue> lValues);
    TvxStringColumn* StringColumn(int ACol) const;
    int FRowCount = 0;
    TScrollBar* FHScroll;
    TScrollBar* FVScroll;
    TPointF FScroll;
    bool FAligning = false;
};

// Two link-like labels side by side: the join action and the edit action.
class TvxJoinEdit : public TStyledControl {
  public:
    explicit TvxJoinEdit(TComponent* AOwner = nullptr);
    String GetJoinText() const;
    void SetJoinText(const String& v);
    String GetEditText() const;
    void SetEditText(const String& v);
    TvxLabel& GetLabelJoin() { return *FLabelJoin; }
    TvxLabel& GetLabelEdit() { return *FLabelEdit; }
    TNotifyEvent OnJoinClick, OnEditClick;

  protected:
    void ApplyStyle() override;

  private:
    TText* StyleText(const char16_t* lName) const;
    TvxLabel* FLabelJoin;
    TvxLabel* FLabelEdit;
    String FJoinText, FEditText;
};

class TvxJoinEditCell : public TvxJoinEdit {
  public:
    using TvxJoinEdit::TvxJoinEdit;
};

class TvxJoinEditColumn : public TvxColumn {
  public:
    TvxJoinEditColumn(TComponent* AOwner, const String& lEditText, const String& lJoinText);
    const String& GetJoinText() const { return FJoinText; }
    void SetJoinText(const String& v);
    const String& GetEditText() const { return FEditText; }
    void SetEditText(const String& v);
    // As wide as both texts and 16, measured in the owning form's font; nothing without an owning form.
    void UpdateWidth();
    TNotifyEvent OnJoinClick, OnEditClick;

  protected:
    TControl* CreateCellControl() override;

  private:
    String FJoinText, FEditText;
};
