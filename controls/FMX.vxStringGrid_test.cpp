// The grid of column controls: string columns keeping their texts per row, rows added, updated and deleted with
// their tag objects, bold rows, and the join-edit column's width and clicks.
#include "controls/FMX.vxStringGrid.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TestSupport.h"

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

} // namespace
