// A grid of text cells with row operations: rows added and updated from a list of values, deleted with the
// rows below moving up, found by the object each row carries (kept with column 0).
#pragma once

#include <functional>
#include <vector>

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
