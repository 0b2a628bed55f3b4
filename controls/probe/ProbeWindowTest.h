// A probe program's window on a private X display (Xvfb with openbox) for tests that drive it by xdotool:
// the probe is started with a stop file as its argument and its stdout to a log, its window found by its
// title and activated; the stop file ends it at the test's end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

class TProbeWindowTest : public ::testing::Test {
  protected:
    // Skips without the X tools; fails when the probe's window does not show.
    void StartProbe(const char* lProgram, const std::string& lTitle) {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(FX.Start("1024x768x24")) << FX.Log();
        ASSERT_TRUE(FX.StartWindowManager());
        FOut = FDir.File("probe.out");
        FStop = FDir.File("stop");
        ASSERT_TRUE(FProbe.Start({lProgram, FStop}, FOut));
        FWindow = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^" + lTitle + "$"}, 20000);
        ASSERT_FALSE(FWindow.empty()) << Log();
        ASSERT_EQ(Xdo({"windowactivate", "--sync", FWindow}), 0);
    }
    void TearDown() override {
        if (FProbe.Pid() <= 0) return;
        { std::ofstream(FStop).put('x'); }
        EXPECT_EQ(FProbe.Wait(20000), 0) << Log();
    }
    int Xdo(std::vector<std::string> args, std::string* output = nullptr) {
        args.insert(args.begin(), vxtest::FindProgram("xdotool"));
        return vxtest::RunCommand(args, output, 20000);
    }
    // What the probe printed so far.
    std::string Log() const { return vxtest::ReadFileBytes(FOut); }
    // The window (or "root", the whole screen) into the artefacts folder.
    void Screenshot(const std::string& lName, const std::string& lWindow = "root") {
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        EXPECT_EQ(vxtest::RunCommand(
                      {vxtest::FindProgram("import"), "-window", lWindow, std::string(VX_FMX_ARTEFACTS) + "/" + lName},
                      nullptr, 20000),
                  0);
    }

    vxtest::TempDir FDir;
    vxtest::XDisplay FX{FDir};
    vxtest::ChildProcess FProbe;
    std::string FOut, FStop, FWindow;
};
