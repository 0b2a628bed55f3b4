/*
 * Draws a scrolling cell grid and a family of value displays: pie, needle gauge, LED bar, number
 * and multi-channel scope. The grid keeps texts, pictures, objects, font styles and selection
 * sparsely by column and row, so a cell without an entry shows defaults; painting and mouse hits
 * share one mapping between rows and scroll position. The value displays share a base that holds
 * the value within its range and turns it into a fraction, which the pie, needle and LED bar draw
 * from. Setters store the new state and ask for a repaint, and the drawing reads that state
 * afresh. The scope also keeps a history per channel, filled by its callers or by its own timer.
 */
#include "platform/fmx/FMX.TMSControls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/rtl/Threads.h"

// ---------------------------------------------------------------- grid

TTMSFMXGrid::TTMSFMXGrid(TComponent* AOwner) : TTMSFMXBaseControl(AOwner) {
    SetSize(320, 240);
    SetClipChildren(true);
}

void TTMSFMXGrid::SetColumnCount(int v) {
    FColumnCount = std::max(0, v);
    Repaint();
}

void TTMSFMXGrid::SetRowCount(int v) {
    FRowCount = std::max(0, v);
    // Rows that went keep neither text nor objects nor selection.
    std::erase_if(FCells, [&](const auto& c) { return c.first.second >= FRowCount; });
    // Only the pointers go; the grid does not own these objects and deletes none of them.
    std::erase_if(FObjects, [&](const auto& c) { return c.first.second >= FRowCount; });
    std::erase_if(FBitmaps, [&](const auto& c) { return c.first.second >= FRowCount; });
    std::erase_if(FFontStyles, [&](const auto& c) { return c.first.second >= FRowCount; });
    std::erase_if(FSelected, [&](const auto& c) { return c.second >= FRowCount; });
    // Must follow the new row count, since GetMaxTopRow works from it; with fewer rows the old
    // scroll position may lie past the end.
    FTopRow = std::clamp(FTopRow, 0, GetMaxTopRow());
    Repaint();
}

float TTMSFMXGrid::GetColumnWidths(int Col) const {
    const auto i = FColumnWidths.find(Col);
    return i == FColumnWidths.end() ? DefaultColumnWidth : i->second;
}

// A width of zero, which negative values become, hides the column: Paint skips it and XYToCell
// can't hit it. There is no upper check on Col, so widths can be set before the columns exist.
void TTMSFMXGrid::SetColumnWidths(int Col, float v) {
    if (Col < 0) return;
    FColumnWidths[Col] = std::max(0.0f, v);
    Repaint();
}

// Adds up the widths of the columns to the left, so the cost grows with Col, and hidden columns
// add nothing.
float TTMSFMXGrid::GetColumnLeft(int Col) const {
    float x = 0;
    for (int i = 0; i < Col; ++i)
        x += GetColumnWidths(i);
    return x;
}

void TTMSFMXGrid::SetHeaderVisible(bool v) {
    FHeaderVisible = v;
    Repaint();
}

void TTMSFMXGrid::SetHeaderHeight(float v) {
    FHeaderHeight = v;
    Repaint();
}

String TTMSFMXGrid::GetColumnHeader(int Col) const {
    const auto i = FHeaders.find(Col);
    return i == FHeaders.end() ? String() : i->second;
}

// Unlike the cell setters, this takes a column outside the grid, so headers can be set before the
// column count.
void TTMSFMXGrid::SetColumnHeader(int Col, const String& v) {
    FHeaders[Col] = v;
    Repaint();
}

String TTMSFMXGrid::GetCells(int Col, int Row) const {
    const auto i = FCells.find({Col, Row});
    return i == FCells.end() ? String() : i->second;
}

void TTMSFMXGrid::SetCells(int Col, int Row, const String& v) {
    if (!InGrid(Col, Row)) return;
    FCells[{Col, Row}] = v;
    Repaint();
}

TObject* TTMSFMXGrid::GetObjects(int Col, int Row) const {
    const auto i = FObjects.find({Col, Row});
    return i == FObjects.end() ? nullptr : i->second;
}

void TTMSFMXGrid::SetObjects(int Col, int Row, TObject* v) {
    if (InGrid(Col, Row)) FObjects[{Col, Row}] = v;
}

TFontStyles TTMSFMXGrid::GetFontStyles(int Col, int Row) const {
    const auto i = FFontStyles.find({Col, Row});
    return i == FFontStyles.end() ? TFontStyles() : i->second;
}

void TTMSFMXGrid::SetFontStyles(int Col, int Row, TFontStyles v) {
    if (!InGrid(Col, Row)) return;
    // No entry already reads back as the empty style, so plain cells take no room in the map.
    if (v.Empty())
        FFontStyles.erase({Col, Row});
    else
        FFontStyles[{Col, Row}] = v;
    Repaint();
}

// The pointer is the grid's own copy and lasts only until SetBitmaps changes this cell or
// SetRowCount removes its row.
const TBitmap* TTMSFMXGrid::GetBitmaps(int Col, int Row) const {
    const auto i = FBitmaps.find({Col, Row});
    return i == FBitmaps.end() ? nullptr : i->second.get();
}

void TTMSFMXGrid::SetBitmaps(int Col, int Row, const TBitmap* v) {
    if (!InGrid(Col, Row)) return;
    // The grid stores a copy, so the caller keeps its bitmap and may change or free it. Null or an
    // empty bitmap removes the cell's picture.
    if (v && !v->IsEmpty())
        FBitmaps[{Col, Row}] = std::make_unique<TBitmap>(*v);
    else
        FBitmaps.erase({Col, Row});
    Repaint();
}

TRectF TTMSFMXGrid::GetBitmapRect(int Col, int Row) const {
    const TBitmap* b = GetBitmaps(Col, Row);
    if (!b) return {};
    const float side = std::max(0.0f, DefaultRowHeight - 8);
    // Shrinks to fit with the proportions kept, but never enlarges. With a row height of 24, side
    // is 16; a 32 by 16 picture gets scale 0.5 and is drawn 16 by 8, 4 from the column's left edge
    // and 8 below the row's top.
    const float scale = std::min({1.0f, side / float(b->GetWidth()), side / float(b->GetHeight())});
    const float w = std::round(float(b->GetWidth()) * scale), h = std::round(float(b->GetHeight()) * scale);
    const float x = GetColumnLeft(Col) + 4;
    const float y = GetHeaderHeight() + RowTop(Row) + std::round((DefaultRowHeight - h) / 2);
    return {x, y, x + w, y + h};
}

// The result is measured from below the header. Fixed rows stay put and the others move up by
// FTopRow: with FixedRows 1 and FTopRow 3, rows 1 to 3 are hidden and row 4 lands at one row
// height, right under the fixed row. Hidden rows get a negative top, by which Paint knows to skip
// them.
float TTMSFMXGrid::RowTop(int Row) const {
    if (Row < FixedRows) return float(Row) * DefaultRowHeight;
    if (Row < FixedRows + FTopRow) return -DefaultRowHeight; // scrolled out above
    return float(Row - FTopRow) * DefaultRowHeight;
}

int TTMSFMXGrid::GetMaxTopRow() const {
    const float area = GetHeight() - GetHeaderHeight() - float(FixedRows) * DefaultRowHeight;
    // Counts only rows that fit whole, so that the last row can be scrolled fully into view. An
    // area of 100 with rows of 24 shows 4; of 10 rows with 1 fixed, the furthest top row is then
    // 5. An area below zero counts as no rows.
    const int shown = DefaultRowHeight > 0 ? std::max(0, int(area / DefaultRowHeight)) : 0;
    return std::max(0, FRowCount - FixedRows - shown);
}

void TTMSFMXGrid::SetTopRow(int v) {
    const int top = std::clamp(v, 0, GetMaxTopRow());
    if (top == FTopRow) return;
    FTopRow = top;
    Repaint();
}

// The inherited handling goes first and may claim the event. When all rows fit, Handled stays
// false; otherwise each event moves three rows whatever the size of WheelDelta, a negative one
// towards the end, and counts as handled even at the limit.
void TTMSFMXGrid::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TTMSFMXBaseControl::MouseWheel(Shift, WheelDelta, Handled);
    if (Handled || WheelDelta == 0 || GetMaxTopRow() == 0) return;
    SetTopRow(FTopRow + (WheelDelta < 0 ? 3 : -3));
    Handled = true;
}

void TTMSFMXGrid::Resize() {
    TTMSFMXBaseControl::Resize();
    SetTopRow(FTopRow); // a taller grid shows more rows and may scroll less
}

const TTMSFMXGridCell* TTMSFMXGrid::GetCellObject(int Col, int Row) const {
    if (!InGrid(Col, Row)) return nullptr;
    // One cell object serves all calls, so the next successful call overwrites what an earlier
    // pointer shows.
    FCellObject = {Col, Row};
    return &FCellObject;
}

// Y counts from below the header, so callers take the header height off first. The row is the
// reverse of RowTop: with FixedRows 1 and FTopRow 3, the second shown row is row 4.
TTMSFMXGridCell TTMSFMXGrid::XYToCell(float X, float Y) const {
    if (X < 0 || Y < 0) return {};
    const int shownRow = int(Y / DefaultRowHeight);
    const int row = shownRow < FixedRows ? shownRow : shownRow + FTopRow;
    int col = -1;
    float left = 0;
    for (int i = 0; i < FColumnCount; ++i) {
        const float w = GetColumnWidths(i);
        // The right edge is excluded, so a point on a border belongs to the column on its right.
        // Past the last column col stays -1.
        if (X >= left && X < left + w) {
            col = i;
            break;
        }
        left += w;
    }
    if (!InGrid(col, row)) return {};
    return {col, row};
}

// Adds to the selection without clearing it; a caller that wants a single cell clears first, as
// MouseDown does. OnSelectionChanged is called last, when the selection and focus are already set,
// and also when the cell was selected before.
void TTMSFMXGrid::SelectCell(int Col, int Row) {
    if (!InGrid(Col, Row)) return;
    FSelected.insert({Col, Row});
    FFocused = {Col, Row};
    Repaint();
    if (OnSelectionChanged) OnSelectionChanged(this);
}

// Leaves FFocused alone and does not call OnSelectionChanged.
void TTMSFMXGrid::ClearSelection() {
    FSelected.clear();
    Repaint();
}

bool TTMSFMXGrid::IsRowSelected(int Row) const {
    // One selected cell is enough to make its row count as selected.
    return std::any_of(FSelected.begin(), FSelected.end(), [&](const auto& c) { return c.second == Row; });
}

bool TTMSFMXGrid::IsCellSelected(int Col, int Row) const {
    return FSelected.count({Col, Row}) > 0;
}

bool TTMSFMXGrid::ShowContextMenu(const TPointF& AScreenPosition) {
    if (!PopupMenu) return false;
    // Set before the menu opens, so that its handlers can find out which control it was opened
    // for.
    PopupMenu->PopupComponent = this;
    PopupMenu->Popup(AScreenPosition.X, AScreenPosition.Y);
    return true;
}

void TTMSFMXGrid::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TTMSFMXBaseControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    const TTMSFMXGridCell c = XYToCell(X, Y - GetHeaderHeight());
    // Leaves before the selection is touched, so a press on a fixed row or a footer row keeps what
    // was selected.
    if (c.Row < FixedRows || c.Row >= FRowCount - FixedFooterRows || c.Col < 0) return;
    // With Ctrl held the new cell joins the selection; without it the cell replaces it.
    if (!Shift.Contains(ssCtrl)) FSelected.clear();
    SelectCell(c.Col, c.Row);
}

void TTMSFMXGrid::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TTMSFMXBaseControl::MouseUp(Button, Shift, X, Y);
    // The forms leave the context menu to the control under a right click.
    if (Button == mbRight) ShowContextMenu(LocalToScreen({X, Y}));
}

void TTMSFMXGrid::Paint() {
    TCanvas& c = *GetCanvas();
    const float opacity = GetAbsoluteOpacity();
    c.Fill = TBrush(TBrushKind::Solid, TAlphaColors::White);
    c.FillRect(GetLocalRect(), opacity);
    c.Stroke = TStrokeBrush(TBrushKind::Solid, 0xFFD0D7DE);
    const float top = GetHeaderHeight();
    float x = 0;
    // The step adds the width of the column just handled before col moves on, and it also runs
    // after the continue below, so x stays right past hidden columns.
    for (int col = 0; col < FColumnCount; x += GetColumnWidths(col), ++col) {
        const float width = GetColumnWidths(col);
        if (width <= 0) continue;
        if (x > GetWidth()) break;
        if (FHeaderVisible) {
            const TRectF r{x, 0, x + width, top};
            c.Fill = TBrush(TBrushKind::Solid, 0xFFF6F8FA);
            c.FillRect(r, opacity);
            c.DrawRect(r, opacity);
            c.Fill = TBrush(TBrushKind::Solid, 0xFF1F2328);
            c.FillText({r.Left + 4, r.Top, r.Right - 4, r.Bottom}, GetColumnHeader(col), false, opacity, {},
                       TTextAlign::Leading);
        }
        for (int row = 0; row < FRowCount; ++row) {
            const float y = top + RowTop(row);
            // Scrolled-out rows lie above the header's lower edge. This skips rather than stops,
            // because the visible rows come after them.
            if (y < top) continue;
            // Tops of visible rows only grow, so the first one below the control ends the column.
            if (y > GetHeight()) break;
            const TRectF r{x, y, x + width, y + DefaultRowHeight};
            const bool fixed = row < FixedRows || col < FixedColumns || row >= FRowCount - FixedFooterRows ||
                               col >= FColumnCount - FixedRightColumns;
            // Selection colour wins over the fixed-cell colour. Footer rows are only shaded as
            // fixed; they scroll with the rest, since RowTop holds just the top ones in place.
            const TAlphaColor back = IsCellSelected(col, row) ? 0xFFDDF4FF : fixed ? 0xFFF6F8FA : TAlphaColors::White;
            c.Fill = TBrush(TBrushKind::Solid, back);
            c.FillRect(r, opacity);
            c.DrawRect(r, opacity);
            float textLeft = r.Left + 4;
            if (const TBitmap* b = GetBitmaps(col, row)) {
                const TRectF at = GetBitmapRect(col, row);
                c.DrawBitmap(*b, {0, 0, float(b->GetWidth()), float(b->GetHeight())}, at, opacity);
                textLeft = at.Right + 4;
            }
            c.Fill = TBrush(TBrushKind::Solid, 0xFF1F2328);
            // The canvas font is shared, so the cell's style is put back after its text; otherwise
            // it would carry over to the next column's header.
            const TFontStyles plain = c.Font.Style;
            c.Font.Style = GetFontStyles(col, row);
            c.FillText({textLeft, r.Top, r.Right - 4, r.Bottom}, GetCells(col, row), false, opacity, {},
                       TTextAlign::Leading);
            c.Font.Style = plain;
        }
    }
    // Where the shown rows lie among all: a thumb at the right edge while there are more than fit.
    if (const int most = GetMaxTopRow(); most > 0) {
        const float track = GetHeight() - top, rows = float(FRowCount - FixedRows);
        const float shown = rows - float(most);
        // The thumb takes the shown share of the track and starts at the scrolled share. With 20
        // scrollable rows, 5 shown and a track of 200, it is 50 high and at top row 15 starts at
        // 150, reaching the end exactly. When the minimum height of 12 applies, FillRect's lower
        // edge is cut to the control.
        const float thumbTop = top + track * float(FTopRow) / rows, thumbHeight = std::max(12.0f, track * shown / rows);
        c.Fill = TBrush(TBrushKind::Solid, 0xFFA0A7AE);
        c.FillRect({GetWidth() - 6, thumbTop, GetWidth() - 2, std::min(GetHeight(), thumbTop + thumbHeight)}, opacity);
    }
}

// ---------------------------------------------------------------- gauges

void TTMSFMXValueControl::SetMin(double v) {
    FMin = v;
    // Pulls the value into the new range: at value 10, raising the minimum from 0 to 20 moves it
    // to 20.
    SetValue(FValue);
    Repaint(); // the same value may be another share of the range
}

void TTMSFMXValueControl::SetMax(double v) {
    FMax = v;
    SetValue(FValue);
    Repaint();
}

void TTMSFMXValueControl::SetValue(double v) {
    // The limits are sorted because std::clamp needs them in order, while the minimum may exceed
    // the maximum, for instance between two setter calls.
    const double value = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
    // A meter told the same level every tick paints nothing new.
    if (value == FValue) return;
    FValue = value;
    Repaint();
}

double TTMSFMXValueControl::GetFraction() const {
    // Equal limits give 0 instead of a division by zero. A reversed range works too: from 100 down
    // to 0, the value 25 gives 0.75.
    return FMax == FMin ? 0 : (FValue - FMin) / (FMax - FMin);
}

void TTMSFMXPieShape::Paint() {
    TCanvas& c = *GetCanvas();
    const TRectF r = GetLocalRect();
    const TPointF centre{r.Width() / 2, r.Height() / 2};
    const float radius = std::min(r.Width(), r.Height()) / 2;
    TPathData slice;
    slice.MoveTo(centre);
    // A full circle takes 64 segments and a smaller slice its share; at least one, since the loop
    // divides by steps.
    const int steps = std::max(1, int(std::ceil(GetFraction() * 64)));
    for (int i = 0; i <= steps; ++i) {
        // Starts at twelve o'clock and runs clockwise, as y grows downwards. A fraction of 0.25
        // takes 16 steps and ends at angle 0, three o'clock.
        const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * GetFraction() * i / steps;
        slice.LineTo({centre.X + radius * float(std::cos(a)), centre.Y + radius * float(std::sin(a))});
    }
    slice.ClosePath();
    c.Fill = TBrush(TBrushKind::Solid, Color);
    if (GetFraction() > 0) c.FillPath(slice, GetAbsoluteOpacity());
}

void TTMSFMXCircularGauge::ApplyStyle() {
    TTMSFMXValueControl::ApplyStyle();
    if (auto* t = dynamic_cast<TText*>(FindStyleResource(u"text"))) t->SetText(FloatToStrF(GetValue(), ffFixed, 15, 0));
}

void TTMSFMXCircularGauge::AfterPaint() {
    // SetValue only asks for a repaint, so the style's number is brought up to date here. A style
    // without a text element simply shows none.
    if (auto* t = dynamic_cast<TText*>(FindStyleResource(u"text"))) t->SetText(FloatToStrF(GetValue(), ffFixed, 15, 0));
    TCanvas& c = *GetCanvas();
    const TPointF centre{GetWidth() / 2, GetHeight() / 2};
    const float radius = std::min(GetWidth(), GetHeight()) / 2 - 4;
    // The needle sweeps 270 degrees, from bottom left to bottom right.
    const double a = std::numbers::pi * (0.75 + 1.5 * GetFraction());
    c.Stroke = TStrokeBrush(TBrushKind::Solid, Color);
    c.Stroke.Thickness = 2;
    c.DrawLine(centre, {centre.X + radius * float(std::cos(a)), centre.Y + radius * float(std::sin(a))},
               GetAbsoluteOpacity());
}

int TTMSFMXLEDBar::LitCount() const {
    // Rounds to the nearest LED: 0.26 of 10 lights 3. A count below one is taken as one, as in
    // Paint.
    return int(std::round(GetFraction() * std::max(1, LEDCount)));
}

void TTMSFMXLEDBar::ResetPeak() {
    // The mark is gone until the next SetValue raises it again to at least the lit count.
    FPeak = 0;
    Repaint();
}

void TTMSFMXLEDBar::SetValue(double v) {
    TTMSFMXValueControl::SetValue(v);
    // Comes after the base call, so that LitCount sees the clamped new value. The peak only rises
    // here.
    FPeak = std::max(FPeak, LitCount());
}

void TTMSFMXLEDBar::Paint() {
    TCanvas& c = *GetCanvas();
    const int n = std::max(1, LEDCount);
    const int lit = LitCount();
    const float w = GetWidth() / float(n);
    for (int i = 0; i < n; ++i) {
        // FPeak is a count, so its LED has index FPeak - 1, and it is marked only above the lit
        // ones. With 3 lit and a peak of 7, LEDs 0 to 2 are drawn in full and LED 6 at half
        // opacity.
        const bool peak = i == FPeak - 1 && FPeak > lit;
        c.Fill = TBrush(TBrushKind::Solid, i < lit || peak ? Color : 0xFFD0D7DE);
        c.FillRect({float(i) * w + 1, 0, float(i + 1) * w - 1, GetHeight()}, GetAbsoluteOpacity() * (peak ? 0.5f : 1));
    }
}

void TTMSFMXLEDMeter::Paint() {
    TCanvas& c = *GetCanvas();
    c.Fill = TBrush(TBrushKind::Solid, Color);
    c.FillText(GetLocalRect(), FloatToStrF(GetValue(), ffFixed, 15, std::max(0, Decimals)), false, GetAbsoluteOpacity(),
               {}, TTextAlign::Trailing);
}

TTMSFMXScope::TTMSFMXScope(TComponent* AOwner) : TTMSFMXValueControl(AOwner) {}

TTMSFMXScope::~TTMSFMXScope() = default;

// The returned index is what AddValue and GetValues take; it holds until ClearChannels.
int TTMSFMXScope::AddChannel(TAlphaColor lColor) {
    FChannels.push_back({lColor, {}});
    return int(FChannels.size()) - 1;
}

void TTMSFMXScope::ClearChannels() {
    FChannels.clear();
    Repaint();
}

void TTMSFMXScope::AddValue(double v) {
    // A scope used with a single curve needs no AddChannel call: channel 0 is made on the first
    // value, in the control's Color.
    if (FChannels.empty()) AddChannel(Color);
    AddValue(0, v);
}

void TTMSFMXScope::AddValue(int lChannel, double v) {
    if (lChannel < 0 || lChannel >= int(FChannels.size())) return;
    auto& values = FChannels[size_t(lChannel)].Values;
    values.push_back(v);
    // Drops the oldest value once the channel is over Capacity; a Capacity of zero or less sets no
    // limit.
    if (Capacity > 0 && int(values.size()) > Capacity) values.erase(values.begin());
    // Channel 0 also drives the control's own value. That one is clamped to the range, while the
    // history keeps v as given.
    if (lChannel == 0) SetValue(v);
    Repaint();
}

const std::vector<double>& TTMSFMXScope::GetValues(int lChannel) const {
    // Gives an unknown channel something lasting to refer to. A reference to a real channel's
    // values must not be kept across AddChannel or ClearChannels, which can move or destroy them.
    static const std::vector<double> none;
    return lChannel >= 0 && lChannel < int(FChannels.size()) ? FChannels[size_t(lChannel)].Values : none;
}

void TTMSFMXScope::Clear() {
    for (auto& ch : FChannels)
        ch.Values.clear();
    Repaint();
}

void TTMSFMXScope::SetInterval(int v) {
    FInterval = std::max(1, v);
    // Without a timer the interval is just remembered, and SetActive applies it when it makes one.
    if (FTimer) FTimer->SetInterval(uint32_t(FInterval));
}

void TTMSFMXScope::SetActive(bool v) {
    FActive = v;
    // The timer is made on first activation and afterwards only switched on and off. Its callback
    // uses this, which works because the scope holds the timer itself.
    if (v && !FTimer) {
        FTimer = std::make_unique<TTimer>();
        FTimer->SetInterval(uint32_t(FInterval));
        FTimer->OnTimer = [this](TObject*) { Sample(); };
    }
    if (FTimer) FTimer->SetEnabled(v);
}

void TTMSFMXScope::Sample() {
    // Goes by index and reads the size again each round, so OnNeedData may add or clear channels;
    // AddValue checks the index once more. Without a handler each channel records 0.
    for (int ch = 0; ch < int(FChannels.size()); ++ch) {
        double value = 0;
        if (OnNeedData) OnNeedData(this, ch, value);
        AddValue(ch, value);
    }
}

void TTMSFMXScope::Paint() {
    TCanvas& c = *GetCanvas();
    if (BackgroundColor) {
        c.Fill = TBrush(TBrushKind::Solid, BackgroundColor);
        c.FillRect(GetLocalRect(), GetAbsoluteOpacity());
    }
    const double span = GetMax() - GetMin();
    // Capacity points span the full width, hence one gap fewer than points; the minimum of 1
    // avoids dividing by zero.
    const float step = GetWidth() / float(std::max(1, Capacity - 1));
    for (const TChannel& ch : FChannels) {
        if (ch.Values.size() < 2) continue;
        TPathData line;
        for (size_t i = 0; i < ch.Values.size(); ++i) {
            // The newest value sits at the right edge and older ones run left. At width 100 and
            // Capacity 11 the step is 10, so three values lie at 80, 90 and 100.
            const float x = GetWidth() - float(ch.Values.size() - 1 - i) * step;
            // Values outside the range are drawn along the edge, and an empty range puts the line
            // at the bottom.
            const double f = span == 0 ? 0 : std::clamp((ch.Values[i] - GetMin()) / span, 0.0, 1.0);
            const TPointF p{x, GetHeight() * float(1 - f)};
            if (i == 0)
                line.MoveTo(p);
            else
                line.LineTo(p);
        }
        c.Stroke = TStrokeBrush(TBrushKind::Solid, ch.Color);
        c.DrawPath(line, GetAbsoluteOpacity());
    }
}
