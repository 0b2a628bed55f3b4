// The combo box reports a change only for a choice confirmed with the mouse.
#include "controls/FMX.vxComboBox.h"

#include <gtest/gtest.h>

#include "common/Shared.XMLFile.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The fixture holds a combo box with three items, the first selected, and counts its change
// reports.
struct VxComboBox : ::testing::Test {
    TForm Form;
    TvxComboBox* Combo = nullptr;
    int Changes = 0;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 300);
        Form.Show();
        Combo = new TvxComboBox(&Form);
        Combo->SetBounds(10, 150, 150, 24);
        Combo->SetParent(&Form);
        Combo->OnChange = [this](TObject*) { ++Changes; };
        for (const char16_t* t : {u"Microphone", u"Headset", u"Webcam"})
            Combo->AddItem(t);
        Combo->SetItemIndex(0);
        // OnChange is already attached when the first item is selected, so the count is cleared
        // before a test starts.
        Changes = 0;
        Form.MakeScreenshot(1);
    }
    // Sends a key press to the form, which hands it to the focused control. KeyDown takes the key
    // and character by reference, hence the local copies.
    void Key(Word AKey) {
        Word k = AKey;
        Char c = 0;
        Form.KeyDown(k, c, {});
    }
};

TEST_F(VxComboBox, BrowsingTheOpenListReportsNothingAndClosingKeepsTheOldChoice) {
    int dropDowns = 0;
    Combo->OnDropDown = [&](TObject*) { ++dropDowns; };
    // Without focus on the combo box the arrow and Escape keys below would not reach it.
    Combo->SetFocus();
    Combo->DropDown();
    ASSERT_TRUE(Combo->GetDroppedDown());
    EXPECT_EQ(dropDowns, 1);
    Key(vkDown);
    Key(vkDown);
    // Two presses of Down move the list's selection from item 0 to item 2, yet the item that
    // counts is still 0.
    EXPECT_EQ(Combo->GetItemIndexInDropDown(), 0);
    Key(vkEscape);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Combo->GetItemIndex(), 0) << "the old choice stays";

    // A click on another item counts once, on the release.
    Combo->DropDown();
    TCustomPopupForm* popup = Combo->GetPopup()->GetPopupForm();
    ASSERT_NE(popup, nullptr);
    popup->MakeScreenshot(1);
    // The list starts 2 below the window's top and its rows are 19 high; 2 + 2 * 19 + 5 = 45 lies
    // 5 into the third row, index 2.
    const float y = 2 + 19 * 2 + 5;
    popup->MouseMove({}, 40, y);
    popup->MouseDown(mbLeft, {ssLeft}, 40, y);
    EXPECT_EQ(Changes, 0) << "not on the press";
    popup->MouseUp(mbLeft, {}, 40, y);
    EXPECT_EQ(Changes, 1);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetItemIndex(), 2);
    // The count rises from 1 to 2 here only if closing the list has put the parked handler back.
    Combo->SetItemIndex(1);
    EXPECT_EQ(Changes, 2) << "the handler is back while closed";
}

TEST_F(VxComboBox, AClickOnAnItemRunsOnItemClickAndStillCloses) {
    TListBoxItem* clicked = nullptr;
    Combo->SetOnItemClick([&](TCustomListBox*, TListBoxItem* Item) { clicked = Item; });
    Combo->DropDown();
    TCustomPopupForm* popup = Combo->GetPopup()->GetPopupForm();
    ASSERT_NE(popup, nullptr);
    popup->MakeScreenshot(1);
    // 2 + 19 + 5 = 26 lies in the second row, index 1.
    const float y = 2 + 19 + 5;
    popup->MouseMove({}, 40, y);
    popup->MouseDown(mbLeft, {ssLeft}, 40, y);
    popup->MouseUp(mbLeft, {}, 40, y);
    EXPECT_EQ(clicked, Combo->GetListItem(1));
    EXPECT_FALSE(Combo->GetDroppedDown());
    // The click handler comes in addition to the change report and does not replace it.
    EXPECT_EQ(Changes, 1);
}

// The Native drop-down shows copies: hovering highlights a copy only, a press picks, and with
// FireItemEventOnNativeDropDown the release runs the click handler of the combo box's own item.
TEST_F(VxComboBox, NativeRowsHighlightOnHoverPickOnPressAndPassTheClickOn) {
    Combo->DropDownKind = TDropDownKind::Native;
    std::vector<TObject*> itemClicks;
    for (int i = 0; i < Combo->GetCount(); ++i)
        Combo->GetListItem(i)->OnClick = [&](TObject* Sender) { itemClicks.push_back(Sender); };
    // Both settings run on the same combo box, so the second round also shows that a later opening
    // no longer passes clicks on once the option is off.
    for (bool fire : {true, false}) {
        SCOPED_TRACE(fire);
        Combo->SetFireItemEventOnNativeDropDown(fire);
        // The second round starts from the pick of the first, item 2. Selecting item 0 again
        // reports a change, so the counter is cleared after it and not before.
        Combo->SetItemIndex(0);
        Changes = 0;
        itemClicks.clear();
        Combo->DropDown();
        ASSERT_NE(Combo->GetNativePopup(), nullptr);
        TCustomPopupForm* popup = Combo->GetNativePopup()->GetPopupForm();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(Combo->GetPopup()->GetPopupForm(), nullptr) << "the inner list stays closed";
        TListBox* copies = Combo->GetNativeList();
        ASSERT_EQ(copies->GetCount(), 3);
        EXPECT_EQ(copies->GetListItem(2)->GetText(), u"Webcam");
        popup->MakeScreenshot(1);

        // These are the window heights 26 and 45, inside the rows of items 1 and 2.
        const float row1 = 2 + 19 + 5, row2 = 2 + 19 * 2 + 5;
        popup->MouseMove({}, 40, row1);
        EXPECT_EQ(copies->GetItemIndex(), 1) << "hover highlights";
        // Hovering moved the selection in the copies; the combo box's own index must not follow
        // it.
        EXPECT_EQ(Combo->GetItemIndex(), 0);
        EXPECT_EQ(Changes, 0);
        popup->MouseMove({}, 40, row2);
        popup->MouseDown(mbLeft, {ssLeft}, 40, row2);
        EXPECT_EQ(Combo->GetItemIndex(), 2) << "the press picks";
        // The change is reported on the press here, whereas the Custom list waits for the release.
        EXPECT_EQ(Changes, 1);
        // The release has two jobs: it closes the drop-down and, with the option on, runs the
        // click handler of the original item.
        popup->MouseUp(mbLeft, {}, 40, row2);
        EXPECT_FALSE(Combo->GetDroppedDown());
        if (fire)
            EXPECT_EQ(itemClicks, std::vector<TObject*>{Combo->GetListItem(2)});
        else
            EXPECT_TRUE(itemClicks.empty());
    }
}

TEST_F(VxComboBox, AReadOnlySettingOnlyGreysItOut) {
    // The two settings in this test differ only in their sixth argument, the read-only flag.
    TvxXMLBoolean setting(nullptr, true, u"Name", true, true, true, true, false);
    Combo->SetXMLDataObject(&setting);
    EXPECT_TRUE(Combo->GetVisible());
    EXPECT_FALSE(Combo->GetEnabled());
    TvxXMLBoolean writable(nullptr, true, u"Name", true, true, false, true, false);
    // The combo box is still disabled from the first binding. Binding a writable setting must
    // leave it so, because the combo box asks for no re-enabling.
    Combo->SetXMLDataObject(&writable);
    EXPECT_FALSE(Combo->GetEnabled()) << "a writable setting does not re-enable a combo box";
}

} // namespace
