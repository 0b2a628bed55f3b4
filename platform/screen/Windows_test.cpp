#include "platform/screen/Windows.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
