#include "common/vxHotKey.h"

#include <gtest/gtest.h>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

TEST(HotKeyText, ModifierWordsInTheirOrderAndKeyNames) {
    const struct {
        THotKeyShortCut ShortCut;
        const char16_t* Text;
    } cases[] = {
        {0, u""},
        {0x4000, u""}, // modifiers without a key
        {'A', u"A"},
        {0x4000 | 0x8000 | 0x2000 | 0x1000 | 'K', u"Ctrl+Alt+Shift+Cmd+K"},
        {0x2000 | 0x4000 | 116, u"Ctrl+Shift+F5"},
        {135, u"F24"},
        {13, u"↵"},
        {37, u"←"},
        {101, u"Num5"},
        {111, u"Num/"},
        {106, u"Num*"},
        {220, u"\\"},
        {144, u"⌧"},
        {32, u"␠"}, // the space's picture
        {1, u"␁"},
        {0x8000 | '7', u"Alt+7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Text, ShortCutToHotKeyTextWin(c.ShortCut)) << c.ShortCut;
}

// Presses typed with xdotool on a private display reach the hot key wherever the focus is.
TEST(SystemWideHotKey, PressesOfTheRegisteredCombinationOnly) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("xdotool");
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("640x480x24", 170)) << x.Log();
    int pressed = 0;
    const auto key = [&](const char* lKeys) { ASSERT_EQ(0, vxtest::RunCommand({"xdotool", "key", lKeys})); };
    {
        TvxSystemWideHotKey hotKey;
        hotKey.OnHotKeyPressed = [&](TObject*) { ++pressed; };
        EXPECT_FALSE(hotKey.GetRegistered()); // nothing to register yet
        hotKey.SetHotKey(0x4000 | 0x8000 | 'K');
        ASSERT_TRUE(hotKey.GetRegistered());
        key("ctrl+alt+k");
        ASSERT_TRUE(RunUntil([&] { return pressed == 1; }, 10000));
        key("ctrl+k"); // other modifiers: not ours
        key("ctrl+alt+j");

        TvxSystemWideHotKey same;
        same.SetHotKey(0x4000 | 0x8000 | 'K');
        EXPECT_FALSE(same.GetRegistered()); // the combination is held

        hotKey.SetEnabled(false);
        EXPECT_FALSE(hotKey.GetRegistered());
        key("ctrl+alt+k");
        hotKey.SetEnabled(true);
        hotKey.SetHotKey(0x2000 | 118); // Shift+F7
        ASSERT_TRUE(hotKey.GetRegistered());
        key("shift+F7");
        ASSERT_TRUE(RunUntil([&] { return pressed == 2; }, 10000));
        EXPECT_FALSE(RunUntil([&] { return pressed > 2; }, 300)); // the other keys never came
        key("shift+F7"); // the hot key goes before this press's queued event runs
    }
    EXPECT_FALSE(RunUntil([&] { return pressed > 2; }, 300));
}
