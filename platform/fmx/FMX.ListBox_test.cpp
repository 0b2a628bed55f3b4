// List box and combo box on an offscreen form with the default style, driven by synthesised input.
#include "platform/fmx/FMX.ListBox.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

using TCountingItem = fmxtest::TStyleCounting<TListBoxItem>;
int& gStyledRows = TCountingItem::StyledCount;

struct FmxListBox : fmxtest::TFormTest {
    TListBox* List = nullptr;
    int Changes = 0;
    void SetUp() override {
        fmxtest::InitGui();
        gStyledRows = 0;
        Form.SetBounds(0, 0, 300, 300);
        List = new TListBox(&Form);
        List->SetBounds(10, 10, 200, 100);
        List->SetParent(&Form);
        List->OnChange = [this](TObject*) { ++Changes; };
    }
    TListBoxItem* Add(const String& AText, float AHeight = 19) {
        auto* item = new TCountingItem(&Form);
        item->SetText(AText);
        item->SetHeight(AHeight);
        item->SetParent(List);
        return item;
    }
    std::vector<int> SelectedIndexes() const {
        std::vector<int> r;
        for (int i = 0; i < List->GetCount(); ++i)
            if (List->GetListItem(i)->GetIsSelected()) r.push_back(i);
        return r;
    }
};

TEST_F(FmxListBox, RowsStackAtTheirMeasuredHeightsAndHitTestsFollowThem) {
    TListBoxItem* a = Add(u"a", 20);
    TListBoxItem* b = Add(u"b", 40);
    TListBoxItem* c = Add(u"c", 25);
    Paint();
    EXPECT_FLOAT_EQ(b->GetPosition().GetY(), 20);
    EXPECT_FLOAT_EQ(c->GetPosition().GetY(), 60);
    // Local points of the list box: rows end exclusively, the empty space below holds nothing.
    struct Probe {
        float y;
        TListBoxItem* item;
    };
    for (const Probe& p : std::vector<Probe>{{0, a}, {19.9f, a}, {20, b}, {59, b}, {60, c}, {84.5f, c}, {86, nullptr}})
        EXPECT_EQ(List->ItemByPoint(50, p.y), p.item) << p.y;
    EXPECT_EQ(List->ItemByPoint(-1, 5), nullptr);

    // A row that measures itself taller pushes the rows below it down; a hidden row gives its room back.
    b->SetHeight(64);
    EXPECT_FLOAT_EQ(c->GetPosition().GetY(), 84);
    EXPECT_EQ(List->ItemByPoint(50, 83), b);
    a->SetVisible(false);
    EXPECT_FLOAT_EQ(b->GetPosition().GetY(), 0);
    EXPECT_EQ(List->ItemByPoint(50, 0), b);
    EXPECT_EQ(c->GetIndex(), 2);

    // Scrolled, hits and the visible range follow the viewport.
    for (int i = 0; i < 10; ++i)
        Add(u"more");
    List->SetViewportPosition({0, 40});
    EXPECT_EQ(List->ItemByPoint(50, 0), b);
    EXPECT_EQ(List->ItemByPoint(50, 24), c);
    // The viewport shows 40 to 140: b (0–64), c (64–89) and the rows at 89, 108 and 127.
    EXPECT_EQ(List->FirstVisibleIndex(), 1);
    EXPECT_EQ(List->LastVisibleIndex(), 5);
}

TEST_F(FmxListBox, ClicksAndKeysChangeTheSelectionOncePerChange) {
    for (int i = 0; i < 6; ++i)
        Add(String(1, char16_t(u'a' + i)));
    int itemClicks = 0;
    List->OnItemClick = [&](TCustomListBox*, TListBoxItem* AItem) { itemClicks += AItem->GetIndex() == 1; };
    Paint();
    Click(50, 10 + 19 + 5); // item 1
    EXPECT_EQ(List->GetItemIndex(), 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(itemClicks, 1);
    Click(50, 10 + 19 + 5); // the same item: no change
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(List->GetIsFocused());

    Key(vkDown);
    EXPECT_EQ(List->GetItemIndex(), 2);
    Key(vkEnd);
    EXPECT_EQ(List->GetItemIndex(), 5);
    EXPECT_GT(List->GetViewportPosition().Y, 0); // scrolled to show it
    Key(vkDown);                                 // already last
    Key(vkHome);
    EXPECT_EQ(List->GetItemIndex(), 0);
    EXPECT_EQ(Changes, 4);
    EXPECT_EQ(SelectedIndexes(), std::vector<int>{0});

    // Disabled rows are stepped over.
    List->GetListItem(1)->SetEnabled(false);
    Key(vkDown);
    EXPECT_EQ(List->GetItemIndex(), 2);

    // Setting the index from code reports as well, once.
    List->SetItemIndex(4);
    List->SetItemIndex(4);
    EXPECT_EQ(Changes, 6);
}

TEST_F(FmxListBox, ExtendedSelectionWithShiftAndCtrl) {
    for (int i = 0; i < 6; ++i)
        Add(u"row");
    List->SetHeight(200);
    List->MultiSelectStyle = TMultiSelectStyle::Extended;
    Paint();
    auto rowY = [](int i) { return 10 + 19.0f * float(i) + 5; };
    Click(50, rowY(1));
    Click(50, rowY(4), {ssShift});
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(List->GetItemIndex(), 4);
    Click(50, rowY(2), {ssCtrl});
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(List->GetItemIndex(), 2);
    EXPECT_EQ(Changes, 3);
    // Shift with the arrows extends from the anchor (the Ctrl-clicked row).
    Key(vkDown, {ssShift});
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{2, 3}));
    Click(50, rowY(0));
    EXPECT_EQ(SelectedIndexes(), std::vector<int>{0});

    // Without multi-select a Shift click selects one row.
    List->MultiSelectStyle = TMultiSelectStyle::None;
    Click(50, rowY(3), {ssShift});
    EXPECT_EQ(SelectedIndexes(), std::vector<int>{3});

    // The default multi-select style toggles on plain clicks.
    List->MultiSelectStyle = TMultiSelectStyle::Default;
    Click(50, rowY(5));
    Click(50, rowY(3));
    EXPECT_EQ(SelectedIndexes(), std::vector<int>{5});

    // Check marks report through the list, once per change, with the item as sender.
    std::vector<int> checked;
    List->OnChangeCheck = [&](TObject* Sender) { checked.push_back(static_cast<TListBoxItem*>(Sender)->GetIndex()); };
    List->GetListItem(2)->SetIsChecked(true);
    List->GetListItem(2)->SetIsChecked(true);
    List->GetListItem(2)->SetIsChecked(false);
    EXPECT_EQ(checked, (std::vector<int>{2, 2}));
}

TEST_F(FmxListBox, AThousandRowsBuildOnlyTheRowsInView) {
    List->BeginUpdate();
    for (int i = 0; i < 1000; ++i)
        Add(u"row " + IntToStr(i));
    List->EndUpdate();
    Paint();
    // 100 pixels show six rows; the style is built for those only.
    EXPECT_GE(gStyledRows, 5);
    EXPECT_LE(gStyledRows, 8);
    EXPECT_FLOAT_EQ(List->GetContentBounds().Bottom, 19000);

    Form.MouseMove({}, 50, 50);
    for (int i = 0; i < 20; ++i) {
        bool handled = false;
        Form.MouseWheel({}, -120, handled);
    }
    Paint();
    Key(vkEnd); // keys need the focus
    Click(50, 20);
    Key(vkEnd);
    Paint();
    EXPECT_EQ(List->GetItemIndex(), 999);
    EXPECT_EQ(List->LastVisibleIndex(), 999);
    EXPECT_EQ(List->ItemByPoint(50, 95), List->GetListItem(999));
    EXPECT_LT(gStyledRows, 60);
    Form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("listbox_scrolled.png")));

    // Removing the current row leaves no current row.
    delete List->GetListItem(999);
    EXPECT_EQ(List->GetItemIndex(), -1);
    EXPECT_EQ(List->GetCount(), 999);
    Paint();
    List->Clear();
    EXPECT_EQ(List->GetCount(), 0);
    EXPECT_EQ(List->ItemByPoint(50, 5), nullptr);
}

struct FmxComboBox : FmxListBox {
    TComboBox* Combo = nullptr;
    void SetUp() override {
        FmxListBox::SetUp();
        Form.Show();
        Combo = new TComboBox(&Form);
        Combo->SetBounds(10, 150, 150, 24);
        Combo->SetParent(&Form);
        Combo->OnChange = [this](TObject*) { ++Changes; };
        for (const char16_t* t : {u"one", u"two", u"three"})
            Combo->AddItem(t);
    }
};

// The wheel over the closed box steps through the items and stops at the ends; a handler that takes the turn
// first, a disabled box and an open list leave the choice alone.
TEST_F(FmxComboBox, TheWheelOverTheClosedBoxStepsThroughTheItems) {
    Combo->SetItemIndex(0);
    Changes = 0;
    Paint();
    Form.MouseMove({}, 50, 160);
    const auto turn = [&](int lDelta) {
        bool handled = false;
        Form.MouseWheel({}, lDelta, handled);
        return handled;
    };
    const struct {
        int Delta, Index, Changes;
    } steps[] = {{-120, 1, 1}, {-120, 2, 2}, {-120, 2, 2}, {120, 1, 3}, {120, 0, 4}, {120, 0, 4}};
    for (const auto& s : steps) {
        EXPECT_TRUE(turn(s.Delta));
        EXPECT_EQ(Combo->GetItemIndex(), s.Index) << s.Delta;
        EXPECT_EQ(Changes, s.Changes);
    }
    Combo->OnMouseWheel = [](TObject*, TShiftState, int, bool& lHandled) { lHandled = true; };
    turn(-120);
    EXPECT_EQ(Combo->GetItemIndex(), 0) << "taken by the handler";
    Combo->OnMouseWheel = nullptr;
    Combo->SetEnabled(false);
    turn(-120);
    EXPECT_EQ(Combo->GetItemIndex(), 0) << "disabled";
    Combo->SetEnabled(true);
    Click(50, 160);
    ASSERT_TRUE(Combo->GetDroppedDown());
    Form.MouseMove({}, 50, 160);
    turn(-120);
    EXPECT_EQ(Combo->GetItemIndex(), 0) << "the open list scrolls instead";
}

TEST_F(FmxComboBox, TheListDropsDownBelowAndAClickChoosesOnce) {
    int closes = 0;
    Combo->OnClosePopup = [&](TObject*) { ++closes; };
    Paint();
    Click(50, 160);
    ASSERT_TRUE(Combo->GetDroppedDown());
    TCustomPopupForm* popup = Combo->GetPopup()->GetPopupForm();
    EXPECT_EQ(popup->GetTop(), int(Combo->LocalToScreen({0, 24}).Y));
    EXPECT_EQ(popup->GetWidth(), 150);
    EXPECT_EQ(popup->GetHeight(), 3 * 19 + 4);
    popup->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("combobox_list.png")));
    // Rows are 19 high inside a 2-pixel frame: the third row.
    const float y = 2 + 19 * 2 + 5;
    popup->MouseMove({}, 40, y);
    popup->MouseDown(mbLeft, {ssLeft}, 40, y);
    popup->MouseUp(mbLeft, {}, 40, y);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetItemIndex(), 2);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(closes, 1);
    // The face shows the chosen item's text: dark pixels on its light surface.
    auto shot = Form.MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("combobox.png")));
    int dark = 0;
    for (int x = 14; x < 120; ++x)
        for (int y = 152; y < 172; ++y)
            dark += ((shot->GetPixel(x, y) >> 16) & 0xFF) < 100;
    EXPECT_GT(dark, 20);

    // The focus stays on the face: keys move the choice there, open or closed; Return and Escape close.
    EXPECT_TRUE(Combo->GetIsFocused());
    Key(vkUp);
    EXPECT_EQ(Combo->GetItemIndex(), 1);
    Key(vkDown, {ssAlt});
    ASSERT_TRUE(Combo->GetDroppedDown());
    Key(vkUp);
    EXPECT_EQ(Combo->GetItemIndex(), 0);
    Key(vkReturn);
    EXPECT_FALSE(Combo->GetDroppedDown());
    Combo->DropDown();
    Key(vkEscape);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(Changes, 3);

    // A click elsewhere on the form closes the list and is not taken as a choice.
    Combo->DropDown();
    Click(250, 250);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Changes, 3);
    // Freed while open, nothing dangles.
    Combo->DropDown();
    delete Combo;
    Paint();
}

} // namespace
