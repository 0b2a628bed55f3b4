// A real window under Xvfb with openbox: xdotool's mouse and keys (through XTEST) reach the tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

std::string Output(const std::string& file) {
    return vxtest::ReadFileBytes(file);
}

// Each test has its own display with a window manager.
class FmxWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("Xvfb");
        VX_REQUIRE_PROGRAM("openbox");
        VX_REQUIRE_PROGRAM("xdotool");
        ASSERT_TRUE(FDisplay.Start("1024x768x24")) << FDisplay.Log();
        ASSERT_TRUE(FDisplay.StartWindowManager());
    }
    vxtest::TempDir Dir;

  private:
    vxtest::XDisplay FDisplay{Dir};
};

TEST_F(FmxWindow, XdotoolMouseAndKeysReachTheControls) {
    VX_REQUIRE_PROGRAM("xprop");
    vxtest::ChildProcess probe;
    const std::string out = Dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_FMX_WINDOW_PROBE}, out));
    const std::string wid = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^fmxprobe$"}, 20000);
    ASSERT_FALSE(wid.empty()) << Output(out);
    const std::string toolId = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^fmxtool$"}, 20000);
    ASSERT_FALSE(toolId.empty());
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

// Files dragged from another program's window (a Qt program, as a file manager would be) over the XDND
// protocol: the control under the pointer decides, and only one that takes them gets the drop.
TEST_F(FmxWindow, FilesDraggedFromAnotherProgramReachOnlyTheControlThatTakesThem) {
    const std::string png = Dir.File("shot.png"), text = Dir.File("notes.txt");
    std::ofstream(png) << "png";
    std::ofstream(text) << "text";

    vxtest::ChildProcess probe;
    const std::string out = Dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_FMX_WINDOW_PROBE}, out));
    auto search = [&](const std::string& lTitle) {
        return vxtest::WaitForWindowId({"--onlyvisible", "--name", lTitle}, 20000);
    };
    const std::string wid = search("^fmxprobe$");
    ASSERT_FALSE(wid.empty()) << Output(out);
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), vxtest::FindProgram("xdotool"));
        return vxtest::RunCommand(args, nullptr, 20000);
    };
    // One drag per source program: pressed on its window, moved over the probe's point, released once the
    // probe's control was asked; answers what the source learnt of the drop, once the probe logged
    // lDropped when that is given.
    auto drag = [&](const std::vector<std::string>& lFiles, int lX, int lY, const std::string& lAsked,
                    const std::string& lDropped) {
        const std::string sourceOut = Dir.File("source.out");
        std::remove(sourceOut.c_str());
        std::vector<std::string> argv{VX_FMX_DRAG_SOURCE};
        argv.insert(argv.end(), lFiles.begin(), lFiles.end());
        vxtest::ChildProcess source;
        if (!source.Start(argv, sourceOut)) return std::string("not started");
        const std::string sid = search("^fmxdragsource$");
        const size_t asked = Output(out).size();
        xdo({"mousemove", "--window", sid, "--sync", "50", "50"});
        xdo({"mousedown", "1"});
        if (!RunUntil([&] { return Output(sourceOut).find("dragging") != std::string::npos; }, 20000))
            return "no drag: " + Output(sourceOut);
        // A few steps on the way, as a hand moves. Only the last reaches the right box, so the question from
        // there means the source holds the final point before the button is let go. The drag may take the
        // pointer only after the first moves went by: the hand goes the way again until the box is asked.
        const auto moveOver = [&] {
            for (const int step : {1, 2, 4})
                xdo({"mousemove", "--window", wid, "--sync", std::to_string(lX * step / 4), std::to_string(lY)});
        };
        bool reached = lAsked.empty();
        for (int attempt = 0; attempt < 10 && !reached; ++attempt) {
            moveOver();
            reached = RunUntil([&] { return Output(out).find(lAsked, asked) != std::string::npos; }, 2000);
        }
        if (lAsked.empty()) moveOver();
        xdo({"mouseup", "1"});
        RunUntil(
            [&] {
                const std::string o = Output(sourceOut);
                return o.find("dropped") != std::string::npos || o.find("ignored") != std::string::npos;
            },
            20000);
        const bool dropped =
            lDropped.empty() || RunUntil([&] { return Output(out).find(lDropped, asked) != std::string::npos; }, 20000);
        return (reached ? "" : "never asked: ") + std::string(dropped ? "" : "no drop: ") + Output(sourceOut);
    };

    // A picture among the files: the right box takes them all and says where.
    // What the source learnt, when the probe was asked and logged what it should have.
    const auto ended = [](const std::string& lResult, const std::string& lOutcome) {
        return !lResult.starts_with("never asked") && !lResult.starts_with("no drop") &&
               lResult.find("dragging\n" + lOutcome) != std::string::npos;
    };
    std::string r = drag({png, text}, 300, 100, "over Right 2", "drop Right 100 100 shot.png,notes.txt");
    EXPECT_TRUE(ended(r, "dropped copy")) << r << Output(out);
    // Only a text file: refused, no drop.
    r = drag({text}, 300, 100, "over Right 0", "");
    EXPECT_TRUE(ended(r, "ignored")) << r << Output(out);
    // The left box has no drag handler: nothing is taken there.
    r = drag({png}, 100, 100, "", "");
    EXPECT_TRUE(ended(r, "ignored")) << r << Output(out);
    const std::string log = Output(out);
    EXPECT_EQ(log.find("drop Right", log.find("drop Right") + 1), std::string::npos) << "one drop only:\n" << log;
    EXPECT_EQ(log.find("drop Left"), std::string::npos) << log;
}

// A modal form over another, closed and freed while it still has the keyboard (before the display says the focus
// left it): the program keeps no window on the display beyond those of the forms that live. A window left
// behind would take the display's events into a freed one.
TEST_F(FmxWindow, AModalFormFreedWhileItHasTheKeyboardLeavesNoWindowBehind) {
    vxtest::ChildProcess probe;
    const std::string out = Dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_FMX_MODAL_PROBE}, out));
    ASSERT_TRUE(RunUntil([&] { return Output(out).find("freed ") != std::string::npos; }, 20000)) << Output(out);
    unsigned long long mainId = 0, outerId = 0;
    ASSERT_EQ(std::sscanf(Output(out).c_str() + Output(out).find("freed "), "freed %llu %llu", &mainId, &outerId), 2);
    // What the program has on the display once the freed form's window went; the X server lists every window
    // that names the program's process, shown or not.
    std::string windows;
    const auto onlyTheLiving = [&] {
        vxtest::RunCommand({vxtest::FindProgram("xdotool"), "search", "--pid", std::to_string(probe.Pid())}, &windows,
                           20000);
        std::istringstream lines(windows);
        size_t living = 0, others = 0;
        for (std::string id; std::getline(lines, id);)
            ++(id == std::to_string(mainId) || id == std::to_string(outerId) ? living : others);
        return living == 2 && others == 0;
    };
    EXPECT_TRUE(RunUntil(onlyTheLiving, 5000))
        << "the main form's " << mainId << " and the outer's " << outerId << ", and left behind:\n"
        << windows << Output(out);
    EXPECT_EQ(probe.Wait(0), -1) << "the program still runs";
    probe.Stop();
}

} // namespace
