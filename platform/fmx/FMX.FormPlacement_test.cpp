// Where a dialog centred on the main form or on its owner stands on a real X server with a window
// manager: over that form, shown plainly or modally.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

// A window's client area on the screen as xdotool reads it: left, top, width, height.
std::array<int, 4> Geometry(const std::string& lWindow) {
    std::string out;
    vxtest::RunCommand({vxtest::FindProgram("xdotool"), "getwindowgeometry", "--shell", lWindow}, &out, 20000);
    std::array<int, 4> g{-1, -1, -1, -1};
    const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (size_t k = 0; k < 4; ++k)
        if (const size_t at = out.find(std::string("\n") + keys[k]); at != std::string::npos)
            g[k] = std::atoi(out.c_str() + at + 1 + std::strlen(keys[k]));
    return g;
}

TEST(FmxFormPlacement, ADialogCentredOnTheMainFormOrItsOwnerOpensOverIt) {
    for (const char* program : {"Xvfb", "openbox", "xdotool"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("1280x800x24")) << x.Log();
    ASSERT_TRUE(x.StartWindowManager());
    for (const char* how : {"main", "owner", "modal"}) {
        SCOPED_TRACE(how);
        vxtest::ChildProcess probe;
        const std::string out = dir.File(std::string(how) + ".out");
        ASSERT_TRUE(probe.Start({VX_FMX_PLACEMENT_PROBE, how, "700", "300"}, out));
        const std::string owner = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^fmxowner$"}, 20000);
        const std::string dialog = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^fmxdialog$"}, 20000);
        ASSERT_FALSE(owner.empty() || dialog.empty()) << vxtest::ReadFileBytes(out);
        // The window manager may still move a new window once after it is mapped.
        std::array<int, 4> o{}, d{};
        EXPECT_TRUE(RunUntil(
            [&] {
                o = Geometry(owner), d = Geometry(dialog);
                return std::abs(o[0] + o[2] / 2 - (d[0] + d[2] / 2)) <= 2 &&
                       std::abs(o[1] + o[3] / 2 - (d[1] + d[3] / 2)) <= 2;
            },
            5000))
            << "owner " << o[0] << "," << o[1] << " " << o[2] << "x" << o[3] << "; dialog " << d[0] << "," << d[1]
            << " " << d[2] << "x" << d[3] << "\n"
            << vxtest::ReadFileBytes(out);
        probe.Stop();
    }
}

} // namespace
