// The floating windows on a real X display with a window manager: pop-ups, balloons and corner pop-ups
// stay out of the task bar and above other windows, and a balloon without a compositor is shaped like
// its callout.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

TEST(FloatingWindows, StayOutOfTheTaskBarAboveTheOthersAndBalloonsTakeTheirShape) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("1024x768x24")) << x.Log();
    ASSERT_TRUE(x.StartWindowManager());
    vxtest::ChildProcess probe;
    const std::string out = dir.File("probe.out");
    const std::string stop = dir.File("stop");
    ASSERT_TRUE(probe.Start({VX_CONTROLS_POPUP_PROBE, stop}, out));
    auto tool = [](const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), vxtest::FindProgram(name));
        std::string output;
        EXPECT_EQ(vxtest::RunCommand(args, &output, 20000), 0) << name;
        return output;
    };
    for (const char* title : {"vxpopup", "vxballoon", "vxcornerpopup"}) {
        const std::string id =
            vxtest::WaitForWindowId({"--onlyvisible", "--name", std::string("^") + title + "$"}, 20000);
        ASSERT_FALSE(id.empty()) << title << "\n" << vxtest::ReadFileBytes(out);
        const std::string state = tool("xprop", {"-id", id, "_NET_WM_STATE"});
        EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << title << ": " << state;
        EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << title << ": " << state;
        const std::string shape = tool("xwininfo", {"-shape", "-id", id});
        if (std::string(title) == "vxballoon")
            EXPECT_NE(shape.find("Window shape extents"), std::string::npos) << shape;
        else
            EXPECT_NE(shape.find("No window shape defined"), std::string::npos) << title << ": " << shape;
    }
    { std::ofstream(stop).put('x'); }
    EXPECT_EQ(probe.Wait(20000), 0) << vxtest::ReadFileBytes(out);
}

} // namespace
