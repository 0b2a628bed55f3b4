// The few controls of the third-party control pack that the program subclasses, written here from what
// the program needs of them: a styled base control, a grid of text cells with a header and row objects,
// and the gauges of the bandwidth and network dialogs.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.StdCtrls.h"

// The base of the pack's styled controls.
class TTMSFMXBaseControl : public TStyledControl {
  public:
    using TStyledControl::TStyledControl;
};

// ---------------------------------------------------------------- grid

// A cell position; −1 in either index is no cell.
struct TTMSFMXGridCell {
    int Col = -1;
    int Row = -1;
    bool operator==(const TTMSFMXGridCell&) const = default;
};

// Cells of ColumnCount × RowCount below an optional header band of column captions. The first FixedRows
// rows and FixedColumns columns (and the last FixedRightColumns / FixedFooterRows) are fixed: they do
// not take the selection. Rows have one height; each column has its own width (DefaultColumnWidth until
// set; a column of width 0 is hidden). A cell may hold a bitmap, drawn at the cell's left before its text.
class TTMSFMXGrid : public TTMSFMXBaseControl {
  public:
    explicit TTMSFMXGrid(TComponent* AOwner = nullptr);
    int GetColumnCount() const { return FColumnCount; }
    void SetColumnCount(int v);
    int GetRowCount() const { return FRowCount; }
    void SetRowCount(int v);
    int FixedRows = 0;
    int FixedColumns = 0;
    int FixedRightColumns = 0;
    int FixedFooterRows = 0;
    float DefaultColumnWidth = 64;
    float GetColumnWidths(int Col) const;
    void SetColumnWidths(int Col, float v);
    // The left edge of a column in the cell area.
    float GetColumnLeft(int Col) const;
    float DefaultRowHeight = 24;
    bool GetHeaderVisible() const { return FHeaderVisible; }
    void SetHeaderVisible(bool v);
    float GetHeaderHeight() const { return FHeaderVisible ? FHeaderHeight : 0; }
    void SetHeaderHeight(float v);
    String GetColumnHeader(int Col) const;
    void SetColumnHeader(int Col, const String& v);

    String GetCells(int Col, int Row) const;
    void SetCells(int Col, int Row, const String& v);
    // An object kept with the cell (not owned).
    TObject* GetObjects(int Col, int Row) const;
    void SetObjects(int Col, int Row, TObject* v);
    // The grid keeps its own copy of the bitmap; null or an empty bitmap removes it.
    const TBitmap* GetBitmaps(int Col, int Row) const;
    void SetBitmaps(int Col, int Row, const TBitmap* v);
    // The text style of one cell (plain unless set).
    TFontStyles GetFontStyles(int Col, int Row) const;
    void SetFontStyles(int Col, int Row, TFontStyles v);
    // Where the cell's bitmap is drawn in the control (right of a 4 px margin, at most the row's height
    // less 4 px margins, keeping its shape), or an empty rectangle when the cell holds none.
    TRectF GetBitmapRect(int Col, int Row) const;
    // The cell shown there, or null outside the grid.
    const TTMSFMXGridCell* GetCellObject(int Col, int Row) const;

    // The cell under a point of the cell area (the control's coordinates less the header band).
    TTMSFMXGridCell XYToCell(float X, float Y) const;
    // Rows below the fixed ones scroll: the first of them shown, and the most that can be scrolled.
    int GetTopRow() const { return FTopRow; }
    void SetTopRow(int v);
    int GetMaxTopRow() const;
    void SelectCell(int Col, int Row);
    void ClearSelection();
    bool IsRowSelected(int Row) const;
    bool IsCellSelected(int Col, int Row) const;
    TTMSFMXGridCell GetFocusedCell() const { return FFocused; }
    TNotifyEvent OnSelectionChanged;

    // Shown by a right click on the grid.
    TPopupMenu* PopupMenu = nullptr;
    bool ShowContextMenu(const TPointF& AScreenPosition) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    // Three rows a notch.
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;

  protected:
    void Paint() override;
    void Resize() override;

  private:
    bool InGrid(int Col, int Row) const { return Col >= 0 && Row >= 0 && Col < FColumnCount && Row < FRowCount; }
    // Where a row is drawn in the cell area, scrolled; below 0 or past the bottom when it is not shown.
    float RowTop(int Row) const;
    int FTopRow = 0;
    int FColumnCount = 5;
    int FRowCount = 5;
    bool FHeaderVisible = true;
    float FHeaderHeight = 24;
    std::map<int, String> FHeaders;
    std::map<std::pair<int, int>, String> FCells;
    std::map<std::pair<int, int>, TObject*> FObjects;
    std::map<std::pair<int, int>, std::unique_ptr<TBitmap>> FBitmaps;
    std::map<std::pair<int, int>, TFontStyles> FFontStyles;
    std::map<int, float> FColumnWidths;
    std::set<std::pair<int, int>> FSelected;
    TTMSFMXGridCell FFocused;
    mutable TTMSFMXGridCell FCellObject;
};

// ---------------------------------------------------------------- gauges

// A value between Min and Max; the gauges differ only in how they show it.
class TTMSFMXValueControl : public TTMSFMXBaseControl {
  public:
    using TTMSFMXBaseControl::TTMSFMXBaseControl;
    double GetMin() const { return FMin; }
    double GetMax() const { return FMax; }
    double GetValue() const { return FValue; }
    void SetMin(double v);
    void SetMax(double v);
    // Kept within Min and Max.
    void SetValue(double v);
    // Where the value lies between Min and Max, from 0 to 1.
    double GetFraction() const;
    TAlphaColor Color = 0xFF2F6FEB;

  private:
    double FMin = 0, FMax = 100, FValue = 0;
};

// A filled pie slice of the value's share of the circle.
class TTMSFMXPieShape : public TTMSFMXValueControl {
  public:
    using TTMSFMXValueControl::TTMSFMXValueControl;

  protected:
    void Paint() override;
};

// A dial over its style's background with a needle at the value and the value as text ("text").
class TTMSFMXCircularGauge : public TTMSFMXValueControl {
  public:
    using TTMSFMXValueControl::TTMSFMXValueControl;
    String GetDefaultStyleLookupName() const override { return u"TMSFMXCircularGaugestyle"; }

  protected:
    void ApplyStyle() override;
    void AfterPaint() override;
};

// A row of LEDs, lit up to the value, with a mark at the highest LED lit since the peak was last reset.
class TTMSFMXLEDBar : public TTMSFMXValueControl {
  public:
    using TTMSFMXValueControl::TTMSFMXValueControl;
    int LEDCount = 10;
    // The LEDs lit now and at the peak.
    int LitCount() const;
    int GetPeak() const { return FPeak; }
    void ResetPeak();
    void SetValue(double v);

  protected:
    void Paint() override;

  private:
    int FPeak = 0;
};

// The value as digits.
class TTMSFMXLEDMeter : public TTMSFMXValueControl {
  public:
    using TTMSFMXValueControl::TTMSFMXValueControl;
    int Decimals = 0;

  protected:
    void Paint() override;
};

class TTimer;

// The last values of each channel, as lines running right to left. While active, the scope asks for one
// value per channel every Interval milliseconds (OnNeedData); values can also be added directly.
class TTMSFMXScope : public TTMSFMXValueControl {
  public:
    explicit TTMSFMXScope(TComponent* AOwner = nullptr);
    ~TTMSFMXScope() override;
    int Capacity = 100;
    TAlphaColor BackgroundColor = 0;

    int AddChannel(TAlphaColor lColor);
    void ClearChannels();
    int GetChannelCount() const { return int(FChannels.size()); }
    TAlphaColor GetChannelColor(int lChannel) const { return FChannels.at(size_t(lChannel)).Color; }
    // Channel 0 (made when there is none).
    void AddValue(double v);
    void AddValue(int lChannel, double v);
    const std::vector<double>& GetValues(int lChannel = 0) const;
    void Clear(); // every channel's values

    int GetInterval() const { return FInterval; }
    void SetInterval(int v);
    bool GetActive() const { return FActive; }
    void SetActive(bool v);
    TDelegate<void(TObject* Sender, int lChannel, double& lValue)> OnNeedData;
    // One round of OnNeedData, as the timer runs it.
    void Sample();

  protected:
    void Paint() override;

  private:
    struct TChannel {
        TAlphaColor Color;
        std::vector<double> Values;
    };
    std::vector<TChannel> FChannels;
    int FInterval = 100;
    bool FActive = false;
    std::unique_ptr<TTimer> FTimer;
};
