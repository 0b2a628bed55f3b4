/*
 * Checks shortcut texts and system-wide hot keys, partly in memory and partly against a private X
 * display. The text cases call the formatter directly, and the identifier test calls HotKeyMessage
 * itself, so neither needs a display. The other two start a display before a hot key registers,
 * type with xdotool and count the calls of the handler. A typed press reaches the handler through
 * the main thread's queue, so those tests wait for the count with RunUntil instead of reading it
 * straight after the key.
 */
#include "common/vxHotKey.h"

#include <gtest/gtest.h>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

TEST(HotKeyText, ModifierWordsInTheirOrderAndKeyNames) {
    // 116 gives F5 because 116 - 111 = 5, and 135 gives F24, the last function key; 101 gives Num5
    // because 101 - 96 = 5.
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
    // ASSERT_EQ leaves just this lambda: a failed xdotool marks the test as failed, but the test's
    // body runs on.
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

        // Register runs from an object's own setters, so this one does not take the combination
        // over when hotKey gives it up below.
        TvxSystemWideHotKey same;
        same.SetHotKey(0x4000 | 0x8000 | 'K');
        EXPECT_FALSE(same.GetRegistered()); // the combination is held

        hotKey.SetEnabled(false);
        EXPECT_FALSE(hotKey.GetRegistered());
        key("ctrl+alt+k");
        // Enabling registers Ctrl+Alt+K again; the next line releases that and registers Shift+F7
        // (118 - 111 = 7).
        hotKey.SetEnabled(true);
        hotKey.SetHotKey(0x2000 | 118); // Shift+F7
        ASSERT_TRUE(hotKey.GetRegistered());
        key("shift+F7");
        ASSERT_TRUE(RunUntil([&] { return pressed == 2; }, 10000));
        EXPECT_FALSE(RunUntil([&] { return pressed > 2; }, 300)); // the other keys never came
        key("shift+F7"); // the hot key goes before this press's queued event runs
    }
    // The queued press holds just the identifier, and both hot keys and their receiver are gone by
    // now, so the count stays at 2.
    EXPECT_FALSE(RunUntil([&] { return pressed > 2; }, 300));
}

namespace {

TEST(SystemWideHotKey, IdentifiersFollowOnAndTheLastOneTakesItsReceiverWithIt) {
    uint32_t first = 0, serial = 0;
    {
        TvxSystemWideHotKey a, b;
        first = a.GetID();
        EXPECT_EQ(b.GetID(), first + 1);
        ASSERT_NE(TvxSystemWideHotKey::GetNotifyWindow(), nullptr);
        serial = TvxSystemWideHotKey::GetNotifyWindow()->GetSerial();
        // A press of one identifier raises only its hot key.
        int pressedA = 0, pressedB = 0;
        a.OnHotKeyPressed = [&](TObject* lSender) {
            EXPECT_EQ(lSender, &a);
            ++pressedA;
        };
        b.OnHotKeyPressed = [&](TObject*) { ++pressedB; };
        TvxSystemWideHotKey::GetNotifyWindow()->HotKeyMessage(b.GetID());
        EXPECT_EQ(pressedA, 0);
        EXPECT_EQ(pressedB, 1);
    }
    // Holds only while no other hot key exists in the process, since they share one receiver.
    EXPECT_EQ(TvxSystemWideHotKey::GetNotifyWindow(), nullptr);
    TvxSystemWideHotKey c;
    EXPECT_EQ(c.GetID(), first + 2);
    ASSERT_NE(TvxSystemWideHotKey::GetNotifyWindow(), nullptr);
    // The serial is compared and not the address, because a new receiver may be allocated where
    // the old one was.
    EXPECT_NE(TvxSystemWideHotKey::GetNotifyWindow()->GetSerial(), serial) << "a new receiver";
}

TEST(SystemWideHotKey, APressWhileAnotherProgramHasTheFocusRaisesItOnce) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("xdotool");
    VX_REQUIRE_PROGRAM("xlogo");
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("640x480x24", 175)) << x.Log();
    vxtest::ChildProcess logo;
    ASSERT_TRUE(logo.Start({vxtest::FindProgram("xlogo"), "-geometry", "200x200+10+10"}));
    std::string id;
    // xlogo needs time to show its window, so the search is repeated until it prints an
    // identifier.
    ASSERT_TRUE(RunUntil(
        [&] {
            return vxtest::RunCommand({"xdotool", "search", "--onlyvisible", "--class", "xlogo"}, &id, 5000) == 0 &&
                   !id.empty();
        },
        20000));
    // The search prints one window per line; the first is enough.
    id = id.substr(0, id.find('\n'));
    ASSERT_EQ(0, vxtest::RunCommand({"xdotool", "windowfocus", "--sync", id}));
    std::string focused;
    ASSERT_EQ(0, vxtest::RunCommand({"xdotool", "getwindowfocus"}, &focused));
    EXPECT_EQ(focused.substr(0, focused.find('\n')), id) << "xlogo has the focus";

    int pressed = 0;
    TvxSystemWideHotKey hotKey;
    hotKey.OnHotKeyPressed = [&](TObject*) { ++pressed; };
    hotKey.SetHotKey(0x4000 | 0x2000 | 118); // Ctrl+Shift+F7
    ASSERT_TRUE(hotKey.GetRegistered());
    ASSERT_EQ(0, vxtest::RunCommand({"xdotool", "key", "ctrl+shift+F7"}));
    ASSERT_TRUE(RunUntil([&] { return pressed == 1; }, 10000));
    EXPECT_FALSE(RunUntil([&] { return pressed > 1; }, 300)) << "one press, one event";
    logo.Stop();
}

} // namespace
