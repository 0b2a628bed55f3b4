// For tests that drive the windows of a probe program on a private X display with openbox, as a user
// would: the display, the window manager and the probe for the test's life, and the tools that move the
// pointer and read the windows (xdotool, xwininfo, xprop, import).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace vxtest {

struct TWindowGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The probe is started as `probe stop-file` with its output in Out; it ends when the stop file appears.
class XProbeTest : public ::testing::Test {
  protected:
    // The programs these tests need (for VX_REQUIRE_PROGRAM in SetUp).
    static constexpr const char* cTools[] = {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"};

    // From SetUp: true once the display, the window manager and the probe run.
    bool StartProbe(const std::string& lProbe) {
        EXPECT_TRUE(Display.Start("1280x1024x24")) << Display.Log();
        EXPECT_TRUE(Display.StartWindowManager());
        const bool started = Probe.Start({lProbe, Dir.File("stop")}, Out);
        EXPECT_TRUE(started);
        return started && !::testing::Test::HasFailure();
    }
    void TearDown() override {
        if (Probe.Pid() < 0) return;
        { std::ofstream(Dir.File("stop")).put('x'); }
        EXPECT_EQ(Probe.Wait(20000), 0) << Log();
    }

    std::string Log() const { return ReadFileBytes(Out); }
    bool LogHas(const std::string& lLine, size_t lFrom = 0) {
        return RunUntil([&] { return Log().find(lLine, lFrom) != std::string::npos; }, 20000);
    }
    std::string Run(const std::string& lProgram, std::vector<std::string> lArgs) {
        lArgs.insert(lArgs.begin(), FindProgram(lProgram));
        std::string output;
        EXPECT_EQ(RunCommand(lArgs, &output, 20000), 0) << lProgram << " " << lArgs[1];
        return output;
    }
    void Xdo(std::vector<std::string> lArgs) { Run("xdotool", std::move(lArgs)); }
    void MouseTo(int X, int Y) { Xdo({"mousemove", "--sync", std::to_string(X), std::to_string(Y)}); }
    // The visible window of that exact title. xdotool's search fails outright when a window it looks at goes
    // away meanwhile (docking closes floating windows), so it is asked again until the window is there.
    std::string Window(const std::string& lTitle) {
        std::string id;
        RunUntil(
            [&] {
                std::string output;
                if (RunCommand({FindProgram("xdotool"), "search", "--onlyvisible", "--name", "^" + lTitle + "$"},
                               &output, 20000) == 0)
                    id = output.substr(0, output.find('\n'));
                return !id.empty();
            },
            20000);
        EXPECT_FALSE(id.empty()) << "no window " << lTitle;
        return id;
    }
    // The client area where the server has it (xdotool's geometry adds the frame's extents once more).
    TWindowGeometry Geometry(const std::string& lId) {
        std::istringstream lines(Run("xwininfo", {"-id", lId}));
        TWindowGeometry g;
        const std::pair<const char*, int*> keys[] = {{"Absolute upper-left X:", &g.X},
                                                     {"Absolute upper-left Y:", &g.Y},
                                                     {"Width:", &g.Width},
                                                     {"Height:", &g.Height}};
        for (std::string line; std::getline(lines, line);)
            for (const auto& [key, value] : keys)
                if (const auto at = line.find(key); at != std::string::npos)
                    *value = std::atoi(line.c_str() + at + std::strlen(key));
        return g;
    }
    // Left, right, top and bottom of openbox's frame around the window.
    std::vector<int> FrameExtents(const std::string& lId) {
        const std::string p = Run("xprop", {"-id", lId, "_NET_FRAME_EXTENTS"});
        std::vector<int> v;
        for (size_t at = p.find('='); at != std::string::npos && at < p.size(); at = p.find(',', at + 1))
            v.push_back(std::atoi(p.c_str() + at + 1));
        return v;
    }
    int TitleBar(const std::string& lId) {
        const std::vector<int> v = FrameExtents(lId);
        return v.size() == 4 ? v[2] : 0;
    }
    // The whole screen into lFolder/lName, or into $VX_ARTEFACTS_DIR/lName when that is set (copies of a test
    // run at once keep their own pictures); returns the file.
    std::string Screenshot(const std::string& lFolder, const std::string& lName) {
        const char* own = std::getenv("VX_ARTEFACTS_DIR");
        const std::string folder = own && *own ? own : lFolder;
        Run("mkdir", {"-p", folder});
        Run("import", {"-window", "root", folder + "/" + lName});
        return folder + "/" + lName;
    }

    TempDir Dir;
    XDisplay Display{Dir};
    ChildProcess Probe;
    const std::string Out = Dir.File("probe.out");
};

} // namespace vxtest
