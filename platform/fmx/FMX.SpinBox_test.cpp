// The spin box and the combo edit on an offscreen form with the default style.
#include "platform/fmx/FMX.SpinBox.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.ComboEdit.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The fixed form size lets the tests click at plain coordinates.
struct FmxSpinEdits : fmxtest::TFormTest {
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 400, 300);
    }
};

// One spin box goes through all the steps, so each expectation builds on the value the step before
// left.
TEST_F(FmxSpinEdits, SpinBoxStepsByButtonsKeysAndWheelWithinItsRange) {
    auto* spin = new TSpinBox(&Form);
    spin->SetBounds(10, 10, 120, 26);
    spin->SetParent(&Form);
    spin->SetMax(5);
    int changes = 0;
    spin->OnChange = [&](TObject*) { ++changes; };
    // The buttons are looked up in the style, so the form is painted once before the first click.
    Form.MakeScreenshot(1);
    // The box spans x from 10 to 130, so 125 falls on its right end and 14 on its left.
    Click(125, 20); // plus, at the right end
    Click(125, 20);
    EXPECT_EQ(spin->GetValue(), 2);
    EXPECT_EQ(spin->GetText(), u"2");
    EXPECT_TRUE(spin->GetIsFocused());
    Click(14, 20); // minus, at the left end
    EXPECT_EQ(spin->GetValue(), 1);
    // Four of the eight presses lead from 1 to 5; the other four change nothing.
    for (int i = 0; i < 8; ++i)
        Key(vkUp);
    EXPECT_EQ(spin->GetValue(), 5) << "Max holds";
    bool handled = false;
    Form.MouseWheel({}, -120, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(spin->GetValue(), 4);
    // Two plus clicks, one minus click, four effective keys and one wheel notch make 8.
    EXPECT_EQ(changes, 8) << "once per change of the value, none at the limit";

    // Typed text counts once confirmed; letters never get in; out of range is brought back.
    spin->SelectAll();
    // The filter drops the x, and the value stays 4 until Return confirms the text.
    Type(u"3x");
    EXPECT_EQ(spin->GetText(), u"3");
    EXPECT_EQ(spin->GetValue(), 4);
    Key(vkReturn);
    EXPECT_EQ(spin->GetValue(), 3);
    spin->SelectAll();
    // The minus sign passes the filter, the text parses, and the clamp to Min turns -7 into 0.
    Type(u"-7");
    Key(vkReturn);
    EXPECT_EQ(spin->GetValue(), 0);
    EXPECT_EQ(spin->GetText(), u"0");
    spin->SelectAll();
    // A lone minus passes the filter too but does not parse, so the text is written back from the
    // value.
    Type(u"-");
    Key(vkReturn);
    EXPECT_EQ(spin->GetText(), u"0") << "a text that is no number shows the value again";

    // The decimals come first, since SetValue rounds to them: 1.234 becomes 1.23, and a step of
    // 0.25 gives 1.48.
    spin->SetDecimalDigits(2);
    spin->Increment = 0.25;
    spin->SetValue(1.234);
    EXPECT_EQ(spin->GetText(), u"1.23");
    spin->ValueInc();
    EXPECT_DOUBLE_EQ(spin->GetValue(), 1.48);
    Form.MakeScreenshot(2)->SaveToFile(UTF8Decode(fmxtest::Artefact("spinbox-2x.png")));
}

// Adds a shown form and a combo edit with three items. Changes counts from before the items are
// added, so the tests also rely on filling the list raising no change.
struct FmxComboEdit : FmxSpinEdits {
    TComboEdit* Combo = nullptr;
    int Changes = 0;
    void SetUp() override {
        FmxSpinEdits::SetUp();
        Form.Show();
        Combo = new TComboEdit(&Form);
        Combo->SetBounds(10, 150, 150, 24);
        Combo->SetParent(&Form);
        Combo->OnChange = [this](TObject*) { ++Changes; };
        for (const char16_t* t : {u"alice@example.com", u"bob@example.com", u"carol@example.com"})
            Combo->GetItems().Add(t);
        Form.MakeScreenshot(1);
    }
    void TearDown() override { Form.Hide(); }
};

// Follows one combo through mouse and keys; the current item carries over from step to step.
TEST_F(FmxComboEdit, TheButtonDropsTheListAndAPickFillsTheEdit) {
    int popups = 0;
    // Choosing item 1 in the handler gives the text and the single change expected below, before
    // any row is picked.
    Combo->OnPopup = [&](TObject*) {
        ++popups;
        // A handler may fill an empty edit before the list shows (the login form's rule).
        if (Combo->GetText().empty()) Combo->SetItemIndex(1);
    };
    // The combo spans x from 10 to 160, so 150 is on the button.
    Click(150, 160); // the button at the right end
    ASSERT_TRUE(Combo->GetDroppedDown());
    Form.MakeScreenshot(2)->SaveToFile(UTF8Decode(fmxtest::Artefact("comboedit-2x.png")));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Combo->GetText(), u"bob@example.com");
    EXPECT_EQ(Changes, 1);
    TCustomPopupForm* popup = Combo->GetPopup()->GetPopupForm();
    EXPECT_EQ(popup->GetWidth(), 150);
    popup->MakeScreenshot(1);
    // 2 + 38 + 5 = 45: past a 2 pixel offset and two rows of 19, then 5 pixels into the third.
    const float y = 2 + 19 * 2 + 5; // the third row
    popup->MouseMove({}, 40, y);
    popup->MouseDown(mbLeft, {ssLeft}, 40, y);
    popup->MouseUp(mbLeft, {}, 40, y);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetText(), u"carol@example.com");
    EXPECT_EQ(Combo->GetItemIndex(), 2);
    EXPECT_EQ(Changes, 2);
    EXPECT_TRUE(Combo->GetIsFocused());

    // Keys: Up and Down step through the items, Alt+Down opens, Return takes the row, Escape closes.
    Key(vkUp);
    EXPECT_EQ(Combo->GetText(), u"bob@example.com");
    Key(vkDown, {ssAlt});
    ASSERT_TRUE(Combo->GetDroppedDown());
    // In the open list Up only moves the row; the text follows when Return takes it.
    Key(vkUp);
    Key(vkReturn);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetText(), u"alice@example.com");
    Combo->DropDown();
    Key(vkEscape);
    EXPECT_FALSE(Combo->GetDroppedDown());
    // A click elsewhere closes it without a choice.
    Combo->DropDown();
    // This point lies outside the combo, which ends at x 160 and y 174.
    Click(300, 250);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetText(), u"alice@example.com");
}

// The current item is found by comparing the whole text with the items, so a text one letter short
// or one letter long has none.
TEST_F(FmxComboEdit, TypingAnItemsTextMakesItCurrentAndItemsEditAsAList) {
    Click(40, 160); // into the text, not the button
    EXPECT_FALSE(Combo->GetDroppedDown());
    ASSERT_TRUE(Combo->GetIsFocused());
    Type(u"bob@example.co");
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    Type(u"m");
    EXPECT_EQ(Combo->GetItemIndex(), 1);
    Type(u"x");
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    EXPECT_EQ(Changes, 0) << "typing changes nothing until confirmed";

    TStrings& items = Combo->GetItems();
    // The new item equals the text already typed, so it becomes current at once without any
    // typing; deleting it leaves the text with no match again.
    items.Insert(0, u"bob@example.comx");
    EXPECT_EQ(Combo->GetItemIndex(), 0) << "the current item follows the text";
    items.Delete(0);
    EXPECT_EQ(items.GetCount(), 3);
    EXPECT_EQ(items[0], u"alice@example.com");
    EXPECT_EQ(Combo->GetItemIndex(), -1);
    items.Clear();
    EXPECT_EQ(items.GetCount(), 0);
    // With no items DropDown must leave the list closed.
    Combo->DropDown();
    EXPECT_FALSE(Combo->GetDroppedDown()) << "no list to show";
}

} // namespace
