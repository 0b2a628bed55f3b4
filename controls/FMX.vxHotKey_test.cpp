// The hot-key edit captures what is pressed in it as a user presses it, and settings texts parse back.
#include "controls/FMX.vxHotKey.h"

#include <gtest/gtest.h>

#include "common/vxLanguage.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// These repeat the modifier bits of the implementation, which are local to its source file, so a
// change there must be made here too.
constexpr THotKeyShortCut cShift = 0x2000, cCtrl = 0x4000, cAlt = 0x8000;

// Gives each test a fresh form with a focused hot-key edit. Focus matters because Press sends keys
// to the form and not to the edit itself.
struct HotKeyEdit : ::testing::Test {
    static void SetUpTestSuite() {
        // The GUI must be up before the platform object is made and before a test builds its form.
        fmxtest::InitGui();
        vxPlatform(); // the shortcut texts come from the platform's menu service
    }
    void SetUp() override {
        Form.SetBounds(0, 0, 300, 100);
        // The form is passed as owner and frees the edit, so the fixture never deletes it.
        Edit = new TvxHotKey(&Form);
        Edit->SetParent(&Form);
        Edit->SetBounds(10, 10, 200, 24);
        Edit->SetFocus();
    }
    // The key goes to the window, which hands it to the focused edit.
    void Press(Word lKey, TShiftState lShift, Char lChar = 0) {
        // Form.KeyDown takes references and the edit zeroes them, so copies are passed.
        Word key = lKey;
        Char c = lChar;
        Form.KeyDown(key, c, lShift);
    }
    TForm Form;
    TvxHotKey* Edit = nullptr;
};

// Each case starts from an unrelated hot key and then checks the value, the text and the caret
// after one press. Expected values are the modifier bits joined with the key code: Ctrl+Shift+F5
// is 0x4000 | 0x2000 | 0x74 = 0x6074.
TEST_F(HotKeyEdit, ACombinationWithCtrlOrAltIsTakenAndWhatNeverFormsAHotKeyGivesNone) {
    EXPECT_EQ(Edit->GetText(), u"None");
    const struct {
        const char* What;
        Word Key;
        TShiftState Shift;
        THotKeyShortCut Expected;
    } cases[] = {
        {"A alone", vkA, {}, 0},
        {"Shift+A", vkA, {ssShift}, 0},
        {"Ctrl+A", vkA, {ssCtrl}, THotKeyShortCut(cCtrl | vkA)},
        {"Ctrl+Alt+7", '7', {ssCtrl, ssAlt}, THotKeyShortCut(cCtrl | cAlt | '7')},
        {"Ctrl+Shift+F5", Word(vkF1 + 4), {ssCtrl, ssShift}, THotKeyShortCut(cCtrl | cShift | (vkF1 + 4))},
        {"F5 alone", Word(vkF1 + 4), {}, Word(vkF1 + 4)},
        {"Ctrl+Delete", vkDelete, {ssCtrl}, 0},
        {"Ctrl+Home", vkHome, {ssCtrl}, 0},
        {"Ctrl+numeric-pad 5", Word(vkNumpad0 + 5), {ssCtrl}, 0},
        {"Ctrl+numeric-pad plus", vkAdd, {ssCtrl}, 0},
        {"Ctrl alone", vkControl, {ssCtrl}, 0},
        {"Shift alone", vkShift, {ssShift}, 0},
        {"Ctrl+Backspace", vkBack, {ssCtrl}, 0},
        {"Delete alone", vkDelete, {}, 0},
        {"Ctrl and a key above 127", 0xBA, {ssCtrl}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Edit->SetHotKey(0x1234); // something else first, so each press is seen to set it
        // Only the A presses carry a character; it would show up in the text if the edit let it
        // through.
        Press(c.Key, c.Shift, c.Key == vkA ? u'a' : 0);
        EXPECT_EQ(Edit->GetHotKey(), c.Expected);
        // An expected 0 must show as "None", since SetHotKey puts that word in place of an empty
        // text.
        EXPECT_EQ(Edit->GetText(), c.Expected ? ShortCutToDisplayText(c.Expected) : String(u"None"));
        EXPECT_EQ(Edit->GetSelStart(), int(Edit->GetText().size())) << "the caret stands after the text";
        EXPECT_EQ(Edit->GetSelLength(), 0);
    }
    // The last case of the loop left the edit at "None", so this text can only come from the new
    // press.
    Press(vkA, {ssCtrl}, u'a');
    EXPECT_EQ(Edit->GetText(), u"Ctrl+A") << "the key's character is not typed into the edit";
    EXPECT_EQ(Edit->GetHotKeyTextWin(), u"Ctrl+A");
}

// The table calls the parser directly, then the end of the test goes through the edit's setter. A
// text that names no key must give plain 0, even when valid modifier words came before it.
TEST_F(HotKeyEdit, SettingsTextsParseWithModifierWordsInAnyOrderAndCase) {
    const struct {
        const char16_t* Text;
        THotKeyShortCut Expected;
    } cases[] = {
        {u"Ctrl+Shift+F5", THotKeyShortCut(cCtrl | cShift | (vkF1 + 4))},
        {u"shift+CTRL+f5", THotKeyShortCut(cCtrl | cShift | (vkF1 + 4))},
        {u"Shift+Ctrl+4", THotKeyShortCut(cCtrl | cShift | '4')},
        {u"^A", THotKeyShortCut(cCtrl | vkA)},
        {u"alt+^Shift+r", THotKeyShortCut(cCtrl | cAlt | cShift | 'R')},
        {u"Ctrl+F10", THotKeyShortCut(cCtrl | (vkF1 + 9))},
        {u"Ctrl+Alt+", 0}, // modifier words only
        {u"", 0},
        {u"Ctrl+NoSuchKey", 0},
    };
    for (const auto& c : cases) {
        // Names the failing text in the test output, as the loop shares one expectation.
        SCOPED_TRACE(UTF8Encode(c.Text));
        EXPECT_EQ(HotKeyTextWinToShortCut(c.Text), c.Expected);
    }
    // Through the edit: an empty text clears it.
    Edit->SetHotKeyTextWin(u"Ctrl+Shift+F5");
    EXPECT_EQ(Edit->GetHotKey(), THotKeyShortCut(cCtrl | cShift | (vkF1 + 4)));
    // The text read back equals the one set, so a saved setting survives a load and a save.
    EXPECT_EQ(Edit->GetHotKeyTextWin(), u"Ctrl+Shift+F5");
    EXPECT_EQ(Edit->GetHotKeyTextMac(), ShortCutToDisplayText(Edit->GetHotKey()));
    // The edit still holds Ctrl+Shift+F5 here, so the checks below show that an empty text really
    // replaces it.
    Edit->SetHotKeyTextWin(u"");
    EXPECT_EQ(Edit->GetHotKey(), 0);
    EXPECT_EQ(Edit->GetText(), u"None");
    EXPECT_EQ(Edit->GetHotKeyTextMac(), u"None");
}

} // namespace
