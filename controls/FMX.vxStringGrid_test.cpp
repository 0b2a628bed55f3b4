// The grid of column controls: string columns keeping their texts per row, rows added, updated and deleted with
// their tag objects, bold rows, and the join-edit column's width and clicks; and in a real window under Xvfb
// and openbox, its scroll bars dragged and its rows wheeled by xdotool as a user would.
#include "controls/FMX.vxStringGrid.h"

#include <gtest/gtest.h>

#include "controls/probe/ProbeWindowTest.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

struct VxColumnGrid : ::testing::Test {
    TForm Form;
    TvxGrid* Grid = nullptr;
    TvxStringColumn *Name = nullptr, *Done = nullptr;
    TObject A, B, C;
    void SetUp() override {
        fmxtest::InitGui();
        Grid = new TvxGrid(&Form);
        Grid->SetBounds(0, 0, 400, 200);
        Grid->SetParent(&Form);
        Name = new TvxStringColumn(&Form);
        Name->SetParent(Grid);
        Done = new TvxStringColumn(&Form);
        Done->SetParent(Grid);
    }
    std::vector<String> Column(int lCol) const {
        std::vector<String> texts;
        for (int row = 0; row < Grid->GetRowCount(); ++row)
            texts.push_back(Grid->GetCells(lCol, row));
        return texts;
    }
};

TEST_F(VxColumnGrid, RowsKeepTheirTextsAndTagObjectsAndAThirdValueForTwoColumnsIsIgnored) {
    EXPECT_EQ(Grid->AddRow(&A, {String(u"Ann"), true, String(u"ignored")}), 0);
    EXPECT_EQ(Grid->AddRow(&B, {String(u"Ben"), false}), 1);
    EXPECT_EQ(Grid->AddRow(&C, {String(u"Cal"), int32_t(7)}), 2); // a kind no column takes
    EXPECT_EQ(Column(0), (std::vector<String>{u"Ann", u"Ben", u"Cal"}));
    EXPECT_EQ(Column(1), (std::vector<String>{u"True", u"False", u""}));
    EXPECT_TRUE(Grid->GetCellsChecked(1, 0));
    EXPECT_FALSE(Grid->GetCellsChecked(1, 1));
    EXPECT_EQ(Grid->GetCells(2, 0), u"") << "no such column";
    EXPECT_EQ(Grid->GetTagObject(1), &B);
    // The cell controls show the texts.
    auto* cell = dynamic_cast<TvxStringCell*>(Name->CellControlByRow(2));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetText(), u"Cal");

    Grid->UpdateRow(1, &C, {String(u"Bea")});
    EXPECT_EQ(Grid->GetCells(0, 1), u"Bea");
    EXPECT_EQ(Grid->GetTagObject(1), &C);

    // Deleting row 0 of three moves rows 1 and 2 up, texts and tag objects.
    Grid->DeleteRow(0);
    EXPECT_EQ(Column(0), (std::vector<String>{u"Bea", u"Cal"}));
    EXPECT_EQ(Column(1), (std::vector<String>{u"False", u""}));
    EXPECT_EQ(Grid->GetTagObject(0), &C);
    EXPECT_EQ(Grid->GetTagObject(1), &C);
    EXPECT_EQ(Name->CellControlByRow(2), nullptr);
    Grid->DeleteRow(1);
    Grid->DeleteRow(0);
    EXPECT_EQ(Grid->GetRowCount(), 0);
    EXPECT_EQ(Grid->GetTagObject(0), nullptr);
    Grid->DeleteRow(0); // nothing to delete

    Grid->AddRow(&A, {String(u"Dee")});
    Grid->Clear();
    EXPECT_EQ(Grid->GetRowCount(), 0);
    Grid->SetRowCount(1);
    EXPECT_EQ(Grid->GetCells(0, 0), u"") << "cleared texts do not come back";
}

TEST_F(VxColumnGrid, ABoldRowShowsItsTextCellsInBold) {
    Grid->AddRow(nullptr, {String(u"Ann"), String(u"x")});
    Grid->AddRow(nullptr, {String(u"Ben"), String(u"y")});
    Grid->SetBoldRow(1, true);
    const auto bold = [&](TvxStringColumn* c, int row) {
        return dynamic_cast<TvxStringCell*>(c->CellControlByRow(row))->GetFont().Style.Contains(TFontStyle::fsBold);
    };
    EXPECT_TRUE(bold(Name, 1) && bold(Done, 1));
    EXPECT_FALSE(bold(Name, 0));
    Grid->SetBoldRow(1, false);
    EXPECT_FALSE(bold(Name, 1));
}

TEST_F(VxColumnGrid, AJoinEditColumnIsAsWideAsItsTextsAndRelaysItsCellsClicks) {
    auto* actions = new TvxJoinEditColumn(&Form, u"Edit", u"Join");
    actions->SetParent(Grid);
    const float width = actions->GetWidth();
    EXPECT_GT(width, 16);
    actions->SetJoinText(u"Join the meeting now");
    EXPECT_GT(actions->GetWidth(), width);
    // Values never go to a join-edit column.
    Grid->AddRow(&A, {String(u"Ann"), String(u"x"), String(u"not for the actions")});
    auto* cell = dynamic_cast<TvxJoinEditCell*>(actions->CellControlByRow(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetJoinText(), u"Join the meeting now");
    EXPECT_EQ(cell->GetEditText(), u"Edit");
    std::vector<std::string> clicks;
    actions->OnJoinClick = [&](TObject*) { clicks.push_back("join"); };
    actions->OnEditClick = [&](TObject*) { clicks.push_back("edit"); };
    cell->GetLabelEdit().Click();
    cell->GetLabelJoin().Click();
    EXPECT_EQ(clicks, (std::vector<std::string>{"edit", "join"}));
    // Without an owning form there is nothing to measure with.
    TvxJoinEditColumn loose(nullptr, u"Edit", u"Join");
    EXPECT_EQ(loose.GetWidth(), 100);
}

// The probe's last "state" line, its fields by name ("hbar" is "visible,x,y,w,h,thumb x,y,w,h").
struct TGridState {
    std::string Text;
    std::string Field(const std::string& lKey) const {
        const size_t at = Text.find(" " + lKey + "=");
        if (at == std::string::npos) return {};
        const size_t start = at + lKey.size() + 2;
        return Text.substr(start, Text.find(' ', start) - start);
    }
    std::vector<int> Numbers(const std::string& lKey) const {
        std::vector<int> out;
        std::string f = Field(lKey);
        for (size_t i = 0; i < f.size();) {
            size_t used = 0;
            out.push_back(std::stoi(f.substr(i), &used));
            i += used + 1;
        }
        return out;
    }
    int Number(const std::string& lKey, size_t lIndex = 0) const {
        const std::vector<int> n = Numbers(lKey);
        return lIndex < n.size() ? n[lIndex] : -1;
    }
};

class VxColumnGridWindow : public TProbeWindowTest {
  protected:
    void SetUp() override { StartProbe(VX_CONTROLS_COLUMN_GRID_PROBE, "vxcolumngrid"); }
    TGridState State() const {
        const std::string log = vxtest::ReadFileBytes(FOut);
        const size_t at = log.rfind("state ");
        return {at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at)};
    }
    TGridState WaitFor(const std::function<bool(const TGridState&)>& lCondition, const char* lWhat) {
        TGridState s;
        const bool met = RunUntil(
            [&] {
                s = State();
                return !s.Text.empty() && lCondition(s);
            },
            20000);
        EXPECT_TRUE(met) << lWhat << "\n" << s.Text;
        return s;
    }
};

// Three columns of 150 in a 320-wide window: a bar at the bottom, its thumb dragged to the end brings the
// last column's right edge into view; 20 rows of 24 in 200: a bar at the right, and the wheel scrolls the
// rows; a window wide enough for the columns has no bottom bar and shows them from the first again.
TEST_F(VxColumnGridWindow, ColumnsWiderThanTheWindowScrollByTheBottomBarAndRowsByTheWheel) {
    TGridState s = WaitFor([](const TGridState& t) { return t.Number("client") == 320; }, "first state");
    ASSERT_EQ(s.Number("hbar"), 1) << "three columns of 150 do not fit in 320: " << s.Text;
    ASSERT_EQ(s.Number("vbar"), 1) << s.Text;
    EXPECT_GT(s.Number("lastright"), s.Number("gridright")) << s.Text;
    Screenshot("column-grid-start.png", FWindow);

    // The thumb, grabbed at its middle and dragged past the bar's right end.
    const int thumbX = s.Number("hbar", 5) + s.Number("hbar", 7) / 2,
              thumbY = s.Number("hbar", 6) + s.Number("hbar", 8) / 2;
    const int barRight = s.Number("hbar", 1) + s.Number("hbar", 3);
    ASSERT_EQ(Xdo({"mousemove", "--sync", std::to_string(thumbX), std::to_string(thumbY)}), 0);
    ASSERT_EQ(Xdo({"mousedown", "1"}), 0);
    for (int x = thumbX + 20; x <= barRight + 40; x += 20)
        ASSERT_EQ(Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(thumbY)}), 0);
    ASSERT_EQ(Xdo({"mouseup", "1"}), 0);
    // The view less the right bar's 10 shows the last column's right edge at its own.
    s = WaitFor([](const TGridState& t) { return t.Number("lastright") == t.Number("gridright") - 10; },
                "the last column's end in view");
    EXPECT_EQ(s.Number("scroll"), 450 - 310) << s.Text;
    EXPECT_EQ(s.Number("scroll", 1), 0) << s.Text;
    Screenshot("column-grid-scrolled-right.png", FWindow);

    // Three notches down over the rows.
    ASSERT_EQ(Xdo({"mousemove", "--sync", std::to_string(s.Number("hbar", 1) + 100),
                   std::to_string(s.Number("hbar", 2) - 100)}),
              0);
    ASSERT_EQ(Xdo({"click", "--repeat", "3", "5"}), 0);
    s = WaitFor([](const TGridState& t) { return t.Number("scroll", 1) > 0; }, "rows scrolled");
    EXPECT_EQ(s.Number("scroll"), 140) << "the wheel moves the rows only: " << s.Text;
    Screenshot("column-grid-scrolled-down.png", FWindow);

    ASSERT_EQ(Xdo({"windowsize", "--sync", FWindow, "520", "200"}), 0);
    s = WaitFor([](const TGridState& t) { return t.Number("client") == 520; }, "widened");
    EXPECT_EQ(s.Number("hbar"), 0) << s.Text;
    EXPECT_EQ(s.Number("scroll"), 0) << s.Text;
}

} // namespace
