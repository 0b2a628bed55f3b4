// The chat panel's print and save dialogs under Xvfb with openbox, opened and answered with xdotool as a
// user would: while either dialog is open the annotation over a share is suspended, and it is resumed once
// the dialog is answered (here with Escape).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

class ChatDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(Display.Start("1024x768x24")) << Display.Log();
        ASSERT_TRUE(Display.StartWindowManager());
        ASSERT_TRUE(Probe.Start({VX_VIEWS_CHAT_PROBE, Dir.File("stop")}, Out));
        ASSERT_TRUE(RunUntil([&] { return Log().find("ready") != std::string::npos; }, 20000)) << Log();
    }
    void TearDown() override {
        { std::ofstream(Dir.File("stop")).put('x'); }
        EXPECT_EQ(Probe.Wait(20000), 0) << Log();
    }
    std::string Log() const { return vxtest::ReadFileBytes(Out); }
    int Count(const std::string& lLine) const {
        std::istringstream lines(Log());
        int n = 0;
        for (std::string l; std::getline(lines, l);)
            n += l == lLine;
        return n;
    }
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), vxtest::FindProgram("xdotool"));
        EXPECT_EQ(vxtest::RunCommand(args, nullptr, 20000), 0) << args[1];
    }
    // The visible window whose title is lTitle; empty when none came within 20 s.
    std::string Window(const std::string& lTitle) {
        std::string id;
        RunUntil(
            [&] {
                std::string output;
                if (vxtest::RunCommand(
                        {vxtest::FindProgram("xdotool"), "search", "--onlyvisible", "--name", "^" + lTitle + "$"},
                        &output, 20000) == 0)
                    id = output.substr(0, output.find('\n'));
                return !id.empty();
            },
            20000);
        return id;
    }
    // Clicks the panel's button named lButton ("print", "save") where the probe said it is.
    void ClickButton(const std::string& lButton) {
        const std::string log = Log();
        std::istringstream in(log.substr(log.find(lButton + " ") + lButton.size() + 1));
        int x = 0, y = 0;
        in >> x >> y;
        Xdo({"windowactivate", "--sync", Window("vxchatpanel")});
        Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        Xdo({"click", "1"});
    }

    vxtest::TempDir Dir;
    vxtest::XDisplay Display{Dir};
    vxtest::ChildProcess Probe;
    const std::string Out = Dir.File("probe.out");
};

} // namespace

TEST_F(ChatDialogs, TheAnnotationIsSuspendedWhileThePrintOrSaveDialogIsOpen) {
    const struct {
        const char* Button;
        const char* Title;
    } cases[] = {{"save", "Save chat"}, {"print", "Print"}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        ++round;
        ClickButton(c.Button);
        const std::string dialog = Window(c.Title);
        ASSERT_FALSE(dialog.empty()) << "no dialog " << c.Title << "\n" << Log();
        EXPECT_EQ(Count("annotation off"), round);
        EXPECT_EQ(Count("annotation on"), round - 1) << "resumed while the dialog is open";
        if (!vxtest::FindProgram("import").empty()) {
            const std::string dir = VX_FMX_ARTEFACTS;
            vxtest::RunCommand({"mkdir", "-p", dir});
            vxtest::RunCommand({"import", "-window", "root", dir + "/chat-dialog-" + c.Button + ".png"});
        }
        Xdo({"windowactivate", "--sync", dialog});
        Xdo({"key", "Escape"});
        EXPECT_TRUE(RunUntil([&] { return Count("annotation on") == round; }, 20000)) << Log();
        EXPECT_EQ(Count("annotation off"), round);
    }
}
