// The program's list selection rules, check boxes that mirror them and row frames that size their items,
// on an offscreen form with the default style, driven by synthesised input.
#include "controls/FMX.vxMultiSelectableListBox.h"

#include <gtest/gtest.h>

#include "controls/FMX.vxListBox.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// A list that records the pop-up menus it would show.
class TRecordingList : public TvxListBox {
  public:
    using TvxListBox::TvxListBox;
    int Menus = 0;

  protected:
    bool ShowPopupMenu(const TPointF&) override {
        ++Menus;
        return true;
    }
};

// A row frame whose content needs a height the test chooses.
class TSizedCell : public TvxMSCell {
  public:
    explicit TSizedCell(float AHeight) {
        SetHeight(AHeight);
        Needed = AHeight;
    }
    float Needed;
    float GetNewCellHeight() override { return Needed; }
};

struct VxMSListBox : fmxtest::TFormTest {
    TRecordingList* List = nullptr;
    int Changes = 0;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 300);
        List = new TRecordingList(&Form);
        List->SetBounds(10, 10, 200, 200);
        List->SetParent(&Form);
        List->OnChange = [this](TObject*) { ++Changes; };
        for (int i = 0; i < 6; ++i) {
            auto* item = new TvxListBoxItem(&Form);
            item->SetText(IntToStr(i));
            item->SetParent(List);
        }
        Paint();
    }
    TvxMSListBoxItem* Item(int i) const { return static_cast<TvxMSListBoxItem*>(List->GetListItem(i)); }
    static float RowY(int i) { return 10 + 19.0f * float(i) + 5; }
    std::vector<int> Selected() const {
        std::vector<int> r;
        for (int i = 0; i < List->GetCount(); ++i)
            if (List->GetListItem(i)->GetIsSelected()) r.push_back(i);
        return r;
    }
    void RightClick(float X, float Y) {
        Form.MouseMove({}, X, Y);
        Form.MouseDown(mbRight, {ssRight}, X, Y);
        Form.MouseUp(mbRight, {}, X, Y);
    }
};

struct TClickStep {
    int Row;
    TShiftState Shift;
    std::vector<int> Selected;
    int Current;
};

TEST_F(VxMSListBox, ShiftCtrlAndCtrlShiftClicksFollowTheSelectionTable) {
    const TShiftState plain{}, shift{ssShift}, ctrl{ssCtrl}, both{ssShift, ssCtrl};
    const struct {
        bool MultiSelect;
        std::vector<TClickStep> Steps;
    } cases[] = {
        {true,
         {{4, shift, {1, 2, 3, 4}, 1},
          {2, ctrl, {1, 3, 4}, 2},
          {5, both, {1, 2, 3, 4, 5}, 2},
          {0, plain, {0}, 0},
          {0, ctrl, {}, 0}}},
        // Without multi-select Shift is the base's plain click; Ctrl still toggles.
        {false, {{4, shift, {4}, 4}, {4, ctrl, {}, 4}, {2, plain, {2}, 2}}},
    };
    for (const auto& c : cases) {
        List->SetMultiSelect(c.MultiSelect);
        List->SetItemIndex(1);
        for (const TClickStep& step : c.Steps) {
            Changes = 0;
            Click(50, RowY(step.Row), step.Shift);
            EXPECT_EQ(Selected(), step.Selected) << "multi " << c.MultiSelect << " row " << step.Row;
            EXPECT_EQ(List->GetItemIndex(), step.Current) << "row " << step.Row;
            EXPECT_EQ(Changes, 1) << "one report per click, row " << step.Row;
        }
    }

    // Empty space clears the selection; a list that is not selectable ignores every press.
    List->SetMultiSelect(true);
    Click(50, RowY(1));
    Click(50, RowY(8));
    EXPECT_EQ(Selected(), std::vector<int>{});
    List->SetSelectable(false);
    Changes = 0;
    Click(50, RowY(3));
    Click(50, RowY(4), shift);
    EXPECT_EQ(Selected(), std::vector<int>{});
    EXPECT_EQ(Changes, 0);
}

TEST_F(VxMSListBox, CheckBoxesMirrorTheSelectionAndAClickOnOneAppliesIt) {
    std::vector<int> itemChanges(6), checkChanges(6);
    for (int i = 0; i < 6; ++i)
        Item(i)->OnChange = [&itemChanges, i](TObject*) { ++itemChanges[size_t(i)]; };
    List->OnChangeCheck = [&](TObject* AItem) {
        ++checkChanges[size_t(static_cast<TListBoxItem*>(AItem)->GetIndex())];
    };
    List->SetMultiSelect(true);
    List->SetShowCheckboxes(true);
    Paint();
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(Item(i)->GetCheckBox(), nullptr) << i;
        EXPECT_TRUE(Item(i)->GetCheckBox()->GetVisible());
    }

    Click(100, RowY(1));
    EXPECT_TRUE(Item(1)->GetCheckBox()->GetIsChecked());
    // A click on row 3's box adds row 3 alone.
    const float boxX = 10 + 1 + 4 + 11;
    Click(boxX, RowY(3));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(Item(3)->GetCheckBox()->GetIsChecked());
    EXPECT_EQ(checkChanges[3], 1);
    Click(boxX, RowY(3));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(checkChanges[3], 2);

    // Without multi-select a checked box leaves its row the only selected one.
    List->SetMultiSelect(false);
    Click(boxX, RowY(4));
    EXPECT_EQ(Selected(), std::vector<int>{4});
    EXPECT_FALSE(Item(1)->GetCheckBox()->GetIsChecked());

    // Once per real change of an item, whatever the path, and never for a new style.
    EXPECT_EQ(itemChanges, (std::vector<int>{0, 2, 0, 2, 1, 0}));
    Item(4)->NeedStyleLookup();
    Paint();
    EXPECT_EQ(itemChanges[4], 1);
    ASSERT_NE(Item(4)->GetCheckBox(), nullptr);
    EXPECT_TRUE(Item(4)->GetCheckBox()->GetIsChecked());

    List->SetShowCheckboxes(false);
    EXPECT_FALSE(Item(4)->GetCheckBox()->GetVisible());
}

TEST_F(VxMSListBox, ARowFrameSizesItsItemAndSitsBesideTheCheckBox) {
    auto* cell = new TSizedCell(40);
    Item(1)->SetFrame(cell);
    EXPECT_FLOAT_EQ(Item(1)->GetHeight(), 40);
    cell->Needed = 64;
    Paint();
    EXPECT_FLOAT_EQ(Item(1)->GetHeight(), 64);
    EXPECT_FLOAT_EQ(Item(2)->GetPosition().GetY(), 19 + 64);
    EXPECT_FLOAT_EQ(cell->GetCellHeight(), 64);

    List->SetShowCheckboxes(true);
    Paint();
    EXPECT_FLOAT_EQ(cell->GetPadding().GetLeft(), 22);
    List->SetShowCheckboxes(false);
    EXPECT_FLOAT_EQ(cell->GetPadding().GetLeft(), 0);

    // A row frame's own click handler selects its row alone.
    List->SetMultiSelect(true);
    Click(100, RowY(0));
    Click(100, RowY(3) + 64 - 19, {ssCtrl});
    cell->SelectOwnerItem();
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(List->GetItemIndex(), 1);

    // The frame goes with its item.
    TFmxWeakRef frame(cell);
    delete Item(1);
    EXPECT_EQ(frame.Get(), nullptr);
}

TEST_F(VxMSListBox, ARightClickSelectsItsRowAndEmptySpaceShowsNoMenu) {
    int popups = 0;
    bool handle = false;
    List->OnContextPopup = [&](TObject*, float, float, bool& Handled) {
        ++popups;
        Handled = handle;
    };
    List->SetMultiSelect(true);
    Click(50, RowY(1));
    Click(50, RowY(2), {ssCtrl});
    // On a selected row the selection stays.
    RightClick(50, RowY(2));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(List->Menus, 1);
    // On another row that row alone; a handled request shows no menu.
    handle = true;
    RightClick(50, RowY(4));
    EXPECT_EQ(Selected(), std::vector<int>{4});
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(List->Menus, 1);
    // Empty space: the press clears the selection (as any press there does) and no menu shows.
    RightClick(50, RowY(9));
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(List->Menus, 1);
    EXPECT_EQ(Selected(), std::vector<int>{});
}

TEST_F(VxMSListBox, SelectionQueriesDeletionAndSwitchedOffKeys) {
    List->SetMultiSelect(true);
    Click(50, RowY(1));
    Click(50, RowY(3), {ssCtrl});
    Click(50, RowY(4), {ssCtrl});
    EXPECT_EQ(List->GetSelectionCount(), 3);
    EXPECT_EQ(List->GetSelections(1), List->GetListItem(3));
    EXPECT_EQ(List->GetSelections(3), nullptr);
    EXPECT_EQ(List->GetSelections(-1), nullptr);

    List->SetFocus();
    List->SetKeyEnabled(false);
    Key(vkDown);
    EXPECT_EQ(List->GetSelectionCount(), 3);
    List->SetKeyEnabled(true);

    List->DeleteSelection();
    ASSERT_EQ(List->GetCount(), 3);
    EXPECT_EQ(List->GetListItem(1)->GetText(), u"2");
    EXPECT_EQ(List->GetListItem(2)->GetText(), u"5");
    EXPECT_EQ(List->GetSelectionCount(), 0);
    EXPECT_EQ(List->GetItemIndex(), -1);
}

} // namespace
