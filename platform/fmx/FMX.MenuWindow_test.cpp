// Menus in real windows under Xvfb with two monitors side by side and openbox: xdotool's clicks and
// keys open, drive and close them, moving the window closes them (moving another window of the program does
// not), and a pop-up menu opened near a monitor's edge stays on that monitor.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

// The four numbers after a line's prefix ("menu window 1 2 3 4"), from its last occurrence.
std::vector<int> NumbersAfter(const std::string& log, const std::string& prefix) {
    const size_t at = log.rfind(prefix);
    std::vector<int> out;
    if (at == std::string::npos) return out;
    std::istringstream in(log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size()));
    for (int v; in >> v;)
        out.push_back(v);
    return out;
}

size_t Count(const std::string& log, const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++n;
    return n;
}

TEST(FmxMenuWindow, XdotoolDrivesMenusAndAPopupMenuStaysOnItsMonitor) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop", "xrandr"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("2048x768x24")) << x.Log();
    auto run = [&](std::vector<std::string> args) { return vxtest::RunCommand(args, nullptr, 20000); };
    const std::string xrandr = vxtest::FindProgram("xrandr");
    ASSERT_EQ(run({xrandr, "--setmonitor", "LEFT", "1024/270x768/203+0+0", "screen"}), 0);
    ASSERT_EQ(run({xrandr, "--setmonitor", "RIGHT", "1024/270x768/203+1024+0", "none"}), 0);

    ASSERT_TRUE(x.StartWindowManager());

    // The form at x 800 of the left monitor: its left box ends 24 pixels before the monitor's edge.
    vxtest::ChildProcess probe;
    const std::string out = dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_FMX_MENU_PROBE, "800", "100"}, out));
    const std::string wid = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^fmxmenu$"}, 20000);
    ASSERT_FALSE(wid.empty()) << vxtest::ReadFileBytes(out);
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), vxtest::FindProgram("xdotool"));
        return run(args);
    };
    auto log = [&] { return vxtest::ReadFileBytes(out); };
    auto reached = [&](const std::string& line, size_t times = 1) {
        return RunUntil([&] { return Count(log(), line) >= times; }, 20000);
    };
    ASSERT_EQ(xdo({"windowactivate", "--sync", wid}), 0);

    // A right click near the monitor's edge: the menu opens there, inside the left monitor.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "190", "150"}), 0);
    ASSERT_EQ(xdo({"click", "3"}), 0);
    ASSERT_TRUE(reached("menu window")) << log();
    const std::vector<int> at = NumbersAfter(log(), "popup at ");
    const std::vector<int> menu = NumbersAfter(log(), "menu window ");
    ASSERT_EQ(at.size(), 2u) << log();
    ASSERT_EQ(menu.size(), 4u) << log();
    EXPECT_LE(menu[2], 1024) << "kept on the left monitor\n" << log();
    EXPECT_GT(menu[2], 1000) << "moved only as far as needed\n" << log();
    EXPECT_EQ(menu[1], at[1]) << log();
    // Keys: down twice and Enter choose the second item.
    ASSERT_EQ(xdo({"key", "--delay", "50", "Down", "Down", "Return"}), 0);
    ASSERT_TRUE(reached("click Copy")) << log();
    ASSERT_TRUE(reached("popup closed")) << log();

    // Open again, then a click on the other box closes the menu and reaches that box.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "100", "150"}), 0);
    ASSERT_EQ(xdo({"click", "3"}), 0);
    ASSERT_TRUE(reached("menu window", 2)) << log();
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "300", "200"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_TRUE(reached("box click Target")) << log();
    EXPECT_EQ(Count(log(), "popup closed"), 2u) << log();
    EXPECT_EQ(Count(log(), "click Cut") + Count(log(), "click Paste"), 0u) << log();

    // The menu bar: a click opens File below it, Right moves to View, Escape twice leaves the bar.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "12", "12"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_TRUE(reached("open File")) << log();
    ASSERT_EQ(xdo({"key", "Right"}), 0);
    ASSERT_TRUE(reached("open View")) << log();
    const size_t closed = Count(log(), "menus closed");
    ASSERT_EQ(xdo({"key", "--delay", "50", "Escape", "Escape"}), 0);
    // The menus closed: shortcuts work again from the form.
    ASSERT_TRUE(RunUntil([&] { return Count(log(), "menus closed") > closed; }, 20000)) << log();
    // Another window of the program's own that moves while a menu is open (a notice placing itself) leaves
    // the menus open: Right still moves to the next menu. The pointer leaves the bar, so that only the keys
    // choose the menu, and the next click on File is a move for --sync to wait for.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "12", "12"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_TRUE(reached("open File", 2)) << log();
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "300", "200"}), 0);
    const std::string note = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^fmxnote$"}, 20000);
    ASSERT_FALSE(note.empty()) << log();
    ASSERT_TRUE(reached("note at")) << log();
    ASSERT_EQ(xdo({"windowmove", "--sync", note, "1400", "500"}), 0);
    ASSERT_TRUE(reached("note at", 2)) << log();
    ASSERT_EQ(xdo({"key", "Right"}), 0);
    ASSERT_TRUE(reached("open View", 2)) << log();
    const size_t stillOpen = Count(log(), "menus closed");
    ASSERT_EQ(xdo({"key", "--delay", "50", "Escape", "Escape"}), 0);
    ASSERT_TRUE(RunUntil([&] { return Count(log(), "menus closed") > stillOpen; }, 20000)) << log();
    // A menu open while the window manager moves its window closes.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "12", "12"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_TRUE(reached("open File", 3)) << log();
    const size_t open = Count(log(), "menus closed");
    ASSERT_EQ(xdo({"windowmove", "--sync", wid, "500", "300"}), 0);
    ASSERT_TRUE(RunUntil([&] { return Count(log(), "menus closed") > open; }, 20000)) << log();
    ASSERT_EQ(xdo({"key", "ctrl+o"}), 0);
    ASSERT_TRUE(reached("click Open")) << log();
    ASSERT_EQ(xdo({"key", "ctrl+q"}), 0);
    EXPECT_EQ(probe.Wait(20000), 0) << log();
    EXPECT_NE(log().find("end"), std::string::npos) << log();
}

} // namespace
