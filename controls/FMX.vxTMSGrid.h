// The grid of the tabular dialogs: a double click on a cell and a right click on a data row report the
// cell; column 0 of each row keeps the row's object.
#pragma once

#include "platform/fmx/FMX.TMSControls.h"

using TContextPopupEvent = TDelegate<void(TObject* Sender, float X, float Y, bool& Handled)>;
using TCellDblClickEvent = TDelegate<void(TObject* Sender, int ACol, int ARow)>;

class TvxTMSGrid : public TTMSFMXGrid {
  public:
    using TTMSFMXGrid::TTMSFMXGrid;
    String GetDefaultStyleLookupName() const override { return u"TMSFMXGridstyle"; }
    // The object of the row (column 0), or null.
    TObject* GetTagObject(int Index) const { return GetObjects(0, Index); }
    void PutTagObject(int Index, TObject* Item) { SetObjects(0, Index, Item); }
    // Selects the row's first cell when the row exists.
    void SelectRow(int Index);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;
    // A right click on a data row selects it (unless it is selected already) and asks OnContextPopup;
    // unless that handled it, the grid's menu shows.
    bool ShowContextMenu(const TPointF& AScreenPosition) override;

    TContextPopupEvent OnContextPopup;
    TCellDblClickEvent OnCellDblClick;

  private:
    TTMSFMXGridCell CellAt(const TPointF& ALocal) const;
    TPointF FCursorPos;
};
