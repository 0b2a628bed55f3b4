// A real window under Xvfb with openbox: xdotool's mouse and keys (through XTEST) reach the tree.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

std::string Output(const std::string& file) {
    return vxtest::ReadFileBytes(file);
}

TEST(FmxWindow, XdotoolMouseAndKeysReachTheControls) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("openbox");
    VX_REQUIRE_PROGRAM("xdotool");
    VX_REQUIRE_PROGRAM("xprop");
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("1024x768x24")) << x.Log();

    ASSERT_TRUE(x.StartWindowManager());

    vxtest::ChildProcess probe;
    const std::string out = dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_FMX_WINDOW_PROBE}, out));
    std::string wid;
    ASSERT_EQ(
        vxtest::RunCommand(
            {vxtest::FindProgram("xdotool"), "search", "--sync", "--onlyvisible", "--name", "^fmxprobe$"}, &wid, 20000),
        0)
        << Output(out);
    wid = wid.substr(0, wid.find('\n'));
    std::string toolId;
    ASSERT_EQ(
        vxtest::RunCommand({vxtest::FindProgram("xdotool"), "search", "--sync", "--onlyvisible", "--name", "^fmxtool$"},
                           &toolId, 20000),
        0);
    toolId = toolId.substr(0, toolId.find('\n'));
    std::string props;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("xprop"), "-id", toolId, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE"},
                                 &props, 20000),
              0);
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << props;
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), vxtest::FindProgram("xdotool"));
        return vxtest::RunCommand(args, nullptr, 20000);
    };
    ASSERT_EQ(xdo({"windowactivate", "--sync", wid}), 0);
    // Left box: press and release at (50, 60); then over to the right box and a click there; then keys.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "50", "60"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "300", "100"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_TRUE(RunUntil([&] { return Output(out).find("click Right") != std::string::npos; }, 20000)) << Output(out);
    ASSERT_EQ(xdo({"type", "--delay", "20", "aB"}), 0);
    ASSERT_EQ(xdo({"key", "Escape"}), 0);
    EXPECT_EQ(probe.Wait(20000), 0) << Output(out);

    const std::string log = Output(out);
    for (const char* line :
         {"enter Left", "down Left 0 50 60", "up Left 0 50 60", "click Left", "leave Left", "enter Right",
          "down Right 0 100 100", "click Right", "key Right 65 97 0", "key Right 66 66 1", "key Right 27 0 0", "end"})
        EXPECT_NE(log.find(line), std::string::npos) << "missing \"" << line << "\" in:\n" << log;
    // The left box took the focus when pressed and the right one when pressed after it.
    EXPECT_LT(log.find("click Left"), log.find("enter Right"));
    EXPECT_EQ(log.find("activate Tool"), std::string::npos) << "shown without activation";
}

} // namespace
