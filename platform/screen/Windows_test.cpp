#include "platform/screen/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/Threads.h"
#include "platform/screen/testsupport/XTestWindows.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

// What the window manager says of the window's state, read by another program.
bool AboveByXprop(const std::string& lId) {
    std::string out;
    return vxtest::RunCommand({vxtest::FindProgram("xprop"), "-id", lId, "_NET_WM_STATE"}, &out, 20000) == 0 &&
           out.find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

// Keeping another program's window above the others goes through the window manager, which takes it back too.
TEST(XWindows, AWindowIsKeptAboveTheOthersAndLetGoAgain) {
    for (const char* program : {"Xvfb", "openbox", "xprop"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay display(dir);
    ASSERT_TRUE(display.Start("320x240x24")) << display.Log();
    ASSERT_TRUE(display.StartWindowManager());
    vxtest::TXColourWindow window(10, 10, 100, 80, 0x3366CC, true);
    ASSERT_TRUE(RunUntil([&] { return !XClientWindows().empty(); }, 20000));
    EXPECT_FALSE(XWindowAbove(window.Window()));

    ASSERT_TRUE(XSetWindowAbove(window.Window(), true));
    EXPECT_TRUE(RunUntil([&] { return AboveByXprop(window.Id()); }, 20000));
    EXPECT_TRUE(XWindowAbove(window.Window()));
    ASSERT_TRUE(XSetWindowAbove(window.Window(), false));
    EXPECT_TRUE(RunUntil([&] { return !AboveByXprop(window.Id()); }, 20000));
    EXPECT_FALSE(XWindowAbove(window.Window()));

    EXPECT_FALSE(XSetWindowAbove(0, true)) << "no window";
    window.Close();
    EXPECT_FALSE(XSetWindowAbove(window.Window(), true)) << "a window that went";
}

// What another program reads of the window's hints.
std::string HintsByXprop(const std::string& lId) {
    std::string out;
    vxtest::RunCommand({vxtest::FindProgram("xprop"), "-id", lId, "WM_HINTS"}, &out, 20000);
    return out;
}

// A request for attention holds however often it is made, until it is cleared once.
TEST(XWindows, AnUrgencyHintStaysSetUntilItIsClearedOnce) {
    for (const char* program : {"Xvfb", "xprop"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay display(dir);
    ASSERT_TRUE(display.Start("320x240x24")) << display.Log();
    vxtest::TXColourWindow window(10, 10, 100, 80, 0x3366CC, true);
    EXPECT_FALSE(XWindowUrgent(window.Window()));
    const std::string before = HintsByXprop(window.Id());
    ASSERT_TRUE(XSetWindowUrgency(window.Window(), true));
    ASSERT_TRUE(XSetWindowUrgency(window.Window(), true));
    EXPECT_TRUE(XWindowUrgent(window.Window()));
    const std::string urgent = HintsByXprop(window.Id());
    EXPECT_NE(urgent.find("urgency"), std::string::npos) << urgent;
    ASSERT_TRUE(XSetWindowUrgency(window.Window(), false));
    EXPECT_FALSE(XWindowUrgent(window.Window()));
    EXPECT_EQ(HintsByXprop(window.Id()).find("urgency"), std::string::npos) << before;
    EXPECT_FALSE(XSetWindowUrgency(0, true)) << "no window";
}

// Whether lWindow stands above lOther in the window manager's stacking order.
bool StackedAbove(uint32_t lWindow, uint32_t lOther) {
    const std::vector<uint32_t> order = XTopLevelWindows();
    const auto mine = std::find(order.begin(), order.end(), lWindow);
    const auto other = std::find(order.begin(), order.end(), lOther);
    return mine != order.end() && other != order.end() && mine > other;
}

// Two windows kept above the others, as the program's stay-on-top windows and a shared window the user kept
// on top: clicking the other window brings it up over ours, unless ours is kept above it.
TEST(XWindows, AWindowKeptAboveAnotherStaysAboveItWhenTheOtherIsRaised) {
    for (const char* program : {"Xvfb", "openbox"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay display(dir);
    ASSERT_TRUE(display.Start("320x240x24")) << display.Log();
    ASSERT_TRUE(display.StartWindowManager());
    vxtest::TXColourWindow ours(10, 10, 60, 40, 0xCC3333, true), theirs(20, 20, 200, 150, 0x3366CC, true);
    ASSERT_TRUE(RunUntil([&] { return XClientWindows().size() == 2; }, 20000));
    for (uint32_t w : {ours.Window(), theirs.Window()}) {
        ASSERT_TRUE(XSetWindowAbove(w, true));
        ASSERT_TRUE(RunUntil([&] { return XWindowAbove(w); }, 20000));
    }
    const auto raise = [](uint32_t lWindow) {
        ASSERT_TRUE(XActivateWindow(lWindow));
        ASSERT_TRUE(RunUntil([&] { return XActiveWindow() == lWindow; }, 20000));
    };
    raise(ours.Window());
    raise(theirs.Window());
    ASSERT_TRUE(RunUntil([&] { return StackedAbove(theirs.Window(), ours.Window()); }, 20000)) << "unkept";
    {
        TXKeepAbove keep(ours.Window(), theirs.Window());
        EXPECT_TRUE(RunUntil([&] { return StackedAbove(ours.Window(), theirs.Window()); }, 20000));
        EXPECT_EQ(keep.Restacks(), 1u);
        raise(ours.Window());
        raise(theirs.Window());
        EXPECT_TRUE(
            RunUntil([&] { return keep.Restacks() >= 2 && StackedAbove(ours.Window(), theirs.Window()); }, 20000))
            << "the other window is active, ours still above it";
        EXPECT_EQ(XActiveWindow(), theirs.Window());
    }
    raise(ours.Window());
    raise(theirs.Window());
    EXPECT_TRUE(RunUntil([&] { return StackedAbove(theirs.Window(), ours.Window()); }, 20000)) << "let go";

    TXKeepAbove nothing(ours.Window(), 0);
    EXPECT_EQ(nothing.Other(), 0u);
}

} // namespace
