// The count badge, the grid of the tabular dialogs and the gauges.
#include "controls/FMX.vxTMSBadge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controls/FMX.vxInstrumentation.h"
#include "controls/FMX.vxTMSGrid.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Text measured as 8 × 14 pixels a character, whatever the fonts installed.
class TFixedBadge : public TvxTMSBadge {
  public:
    using TvxTMSBadge::TvxTMSBadge;

  protected:
    TSizeF MeasureText(const TText& AText) const override { return {8.0f * float(AText.GetText().size()), 14}; }
};

struct VxBadge : fmxtest::TFormTest {
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 200);
    }
};

TEST_F(VxBadge, OneCharacterStaysRoundAndLongerTextsStretchIt) {
    auto* badge = new TFixedBadge(&Form);
    badge->SetParent(&Form);
    badge->ApplyStyleLookup();
    ASSERT_NE(badge->GetTextObject(), nullptr);
    ASSERT_NE(badge->GetContent(), nullptr);
    EXPECT_FLOAT_EQ(badge->GetWidth(), 10); // empty: as made
    struct {
        const char16_t* Text;
        float Width, Height;
    } const cases[] = {{u"7", 14, 14}, {u"123", 29, 14}, {u"", 29, 14}, {u"9", 14, 14}};
    for (const auto& c : cases) {
        badge->SetText(c.Text);
        EXPECT_FLOAT_EQ(badge->GetWidth(), c.Width) << UTF8Encode(c.Text);
        EXPECT_FLOAT_EQ(badge->GetHeight(), c.Height) << UTF8Encode(c.Text);
        EXPECT_EQ(badge->GetTextObject()->GetText(), c.Text);
    }
    // The text object's margins count; without AutoSize the size stays.
    badge->GetTextObject()->GetMargins().SetRect({3, 1, 3, 1});
    badge->SetAutoSize(false);
    badge->SetText(u"1234");
    EXPECT_FLOAT_EQ(badge->GetWidth(), 14);
    badge->SetAutoSize(true);
    EXPECT_FLOAT_EQ(badge->GetWidth(), 3 + 32 + 3 + 5);
    EXPECT_FLOAT_EQ(badge->GetHeight(), 16);
    EXPECT_EQ(badge->GetVersion(), u"1.5.0.0");
}

TEST_F(VxBadge, TheRealTextTakesTheStylesFont) {
    auto* badge = new TvxTMSBadge(&Form);
    badge->SetParent(&Form);
    badge->SetText(u"12");
    Paint();
    TText probe;
    probe.SetFont(badge->GetTextObject()->GetFont());
    probe.SetText(u"12");
    const TSizeF size = probe.TextSize();
    EXPECT_FLOAT_EQ(badge->GetHeight(), std::max(10.0f, std::ceil(size.Height)));
    EXPECT_FLOAT_EQ(badge->GetWidth(), std::max(badge->GetHeight(), std::ceil(size.Width) + 5));
}

// A menu that only counts how often it was asked to show.
class TCountingMenu : public TPopupMenu {
  public:
    using TPopupMenu::TPopupMenu;
    int Shown = 0;
    void Popup(float, float) override { ++Shown; }
};

struct VxGrid : VxBadge {
    TvxTMSGrid* Grid = nullptr;
    TCountingMenu* Menu = nullptr;
    std::vector<std::pair<int, int>> DblClicks;
    int Popups = 0;
    bool Handle = false;
    void SetUp() override {
        VxBadge::SetUp();
        Grid = new TvxTMSGrid(&Form);
        Grid->SetBounds(0, 0, 300, 200);
        Grid->SetParent(&Form);
        Grid->SetColumnCount(3);
        Grid->SetRowCount(4);
        Grid->FixedRows = 1; // column titles in the first row, below the header band
        Menu = new TCountingMenu(&Form);
        Grid->PopupMenu = Menu;
        Grid->OnCellDblClick = [this](TObject*, int c, int r) { DblClicks.push_back({c, r}); };
        Grid->OnContextPopup = [this](TObject*, float, float, bool& handled) {
            ++Popups;
            handled = Handle;
        };
    }
    // The middle of a cell, in form coordinates.
    TPointF At(int Col, int Row) const {
        return {Grid->DefaultColumnWidth * (float(Col) + 0.5f),
                Grid->GetHeaderHeight() + Grid->DefaultRowHeight * (float(Row) + 0.5f)};
    }
    void RightClick(const TPointF& P) {
        Form.MouseMove({}, P.X, P.Y);
        Form.MouseDown(mbRight, {ssRight}, P.X, P.Y);
        Form.MouseUp(mbRight, {}, P.X, P.Y);
    }
    void DoubleClick(const TPointF& P) {
        Form.MouseMove({}, P.X, P.Y);
        Form.MouseDown(mbLeft, {ssLeft}, P.X, P.Y);
        Form.MouseUp(mbLeft, {}, P.X, P.Y);
        Form.MouseDown(mbLeft, {ssLeft, ssDouble}, P.X, P.Y);
        Form.MouseUp(mbLeft, {}, P.X, P.Y);
    }
};

TEST_F(VxGrid, ARightClickSelectsAnUnselectedDataRowFirstAndTheHeaderOnlyShowsTheMenu) {
    Grid->SelectRow(1);
    RightClick(At(2, 3));
    EXPECT_TRUE(Grid->IsRowSelected(3));
    EXPECT_FALSE(Grid->IsRowSelected(1));
    EXPECT_EQ(Popups, 1);
    EXPECT_EQ(Menu->Shown, 1);

    // A right click in a selected row keeps the selection as it is.
    Grid->SelectCell(0, 2);
    RightClick(At(1, 2));
    EXPECT_TRUE(Grid->IsRowSelected(2));
    EXPECT_TRUE(Grid->IsRowSelected(3));
    EXPECT_EQ(Popups, 2);

    // The header band and the fixed row show the menu without asking and without changing the selection.
    RightClick({10, 5});
    RightClick(At(0, 0));
    EXPECT_EQ(Popups, 2);
    EXPECT_EQ(Menu->Shown, 4);
    EXPECT_TRUE(Grid->IsRowSelected(2));
    EXPECT_TRUE(Grid->IsRowSelected(3));

    // A handled request leaves the menu closed.
    Handle = true;
    RightClick(At(1, 1));
    EXPECT_EQ(Popups, 3);
    EXPECT_EQ(Menu->Shown, 4);
}

TEST_F(VxGrid, ADoubleClickReportsItsCellButNotOnTheHeaderOrOutsideTheCells) {
    DoubleClick(At(1, 2));
    DoubleClick({10, 5});    // the header band
    DoubleClick({250, 150}); // beyond the last column
    DoubleClick(At(0, 0));   // a fixed row is still a cell
    EXPECT_EQ(DblClicks, (std::vector<std::pair<int, int>>{{1, 2}, {0, 0}}));
    Grid->SetHeaderVisible(false);
    DoubleClick({10, 5});
    EXPECT_EQ(DblClicks.back(), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(DblClicks.size(), 3u);
}

TEST_F(VxGrid, RowObjectsLiveInTheFirstColumnAndOnlyRealRowsAreSelected) {
    TObject a, b;
    Grid->PutTagObject(1, &a);
    Grid->PutTagObject(3, &b);
    Grid->PutTagObject(9, &b); // no such row
    EXPECT_EQ(Grid->GetTagObject(1), &a);
    EXPECT_EQ(Grid->GetObjects(0, 3), &b);
    EXPECT_EQ(Grid->GetTagObject(2), nullptr);
    EXPECT_EQ(Grid->GetTagObject(9), nullptr);
    Grid->SelectRow(-1);
    Grid->SelectRow(4);
    EXPECT_EQ(Grid->GetFocusedCell(), TTMSFMXGridCell{});
    Grid->SelectRow(3);
    EXPECT_EQ(Grid->GetFocusedCell(), (TTMSFMXGridCell{0, 3}));
    // Rows that go take their objects with them.
    Grid->SetRowCount(2);
    Grid->SetRowCount(4);
    EXPECT_EQ(Grid->GetTagObject(3), nullptr);
    EXPECT_FALSE(Grid->IsRowSelected(3));
}

// More rows than fit scroll under the fixed title row by the wheel, three a notch, no further than the last
// row; a click lands on the row shown there, and fewer rows scroll back.
TEST_F(VxGrid, RowsBeyondTheBottomScrollByTheWheelUnderTheFixedRow) {
    Grid->SetRowCount(21); // the title row and 20 rows; 200 high below a 24-high header band shows 6 of them
    for (int row = 1; row < 21; ++row)
        Grid->SetCells(0, row, IntToStr(row));
    EXPECT_EQ(Grid->GetMaxTopRow(), 14);
    bool handled = false;
    Grid->MouseWheel({}, -120, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Grid->GetTopRow(), 3);
    // The title row stays; the first row below it is now row 4.
    EXPECT_EQ(Grid->XYToCell(10, Grid->DefaultRowHeight * 0.5f).Row, 0);
    EXPECT_EQ(Grid->XYToCell(10, Grid->DefaultRowHeight * 1.5f).Row, 4);
    Grid->MouseDown(mbLeft, {ssLeft}, At(0, 1).X, At(0, 1).Y);
    EXPECT_EQ(Grid->GetFocusedCell(), (TTMSFMXGridCell{0, 4}));
    for (int i = 0; i < 10; ++i) {
        handled = false;
        Grid->MouseWheel({}, -120, handled);
    }
    EXPECT_EQ(Grid->GetTopRow(), 14) << "the last row at the bottom";
    Form.MakeScreenshot(1);
    Grid->SetRowCount(5);
    EXPECT_EQ(Grid->GetTopRow(), 0);
    handled = false;
    Grid->MouseWheel({}, -120, handled);
    EXPECT_FALSE(handled) << "nothing to scroll";
}

TEST_F(VxBadge, GaugesKeepTheirValueInRangeAndPaint) {
    auto* gauge = new TvxCircularGauge(&Form);
    gauge->SetBounds(0, 0, 100, 100);
    gauge->SetParent(&Form);
    auto* scope = new TvxScope(&Form);
    scope->SetBounds(100, 0, 100, 50);
    scope->SetParent(&Form);
    scope->Capacity = 3;
    for (double v : {10.0, 20.0, 30.0, 40.0})
        scope->AddValue(v);
    EXPECT_EQ(scope->GetValues(), (std::vector<double>{20, 30, 40}));
    gauge->SetValue(150);
    EXPECT_DOUBLE_EQ(gauge->GetValue(), 100);
    gauge->SetMax(50);
    EXPECT_DOUBLE_EQ(gauge->GetFraction(), 1);
    gauge->SetValue(25);
    auto* pie = new TvxPieShape(&Form);
    pie->SetBounds(200, 0, 50, 50);
    pie->SetParent(&Form);
    pie->SetValue(50);
    auto* bar = new TvxLEDBar(&Form);
    bar->SetBounds(0, 110, 100, 10);
    bar->SetParent(&Form);
    bar->SetValue(30);
    auto* meter = new TvxLEDMeter(&Form);
    meter->SetBounds(0, 130, 100, 20);
    meter->SetParent(&Form);
    meter->SetValue(42);
    auto shot = Form.MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("gauges.png")));
    auto* text = dynamic_cast<TText*>(gauge->FindStyleResource(u"text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), u"25");
    // Three of ten LEDs are lit: the fourth is grey, the third blue.
    EXPECT_EQ(shot->GetPixel(25, 115), bar->Color);
    EXPECT_NE(shot->GetPixel(35, 115), bar->Color);
    // A meter told the level it shows asks for no painting; another level or range does.
    Form.WindowPainted();
    bar->SetValue(30);
    EXPECT_TRUE(Form.GetUpdateRect().IsEmpty());
    bar->SetValue(40);
    EXPECT_FALSE(Form.GetUpdateRect().IsEmpty());
    Form.WindowPainted();
    bar->SetMax(200);
    EXPECT_FALSE(Form.GetUpdateRect().IsEmpty()) << "the same value, another share";
}

} // namespace
