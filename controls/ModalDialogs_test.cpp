// Modal dialogs in real windows under Xvfb and openbox, clicked with xdotool as a user does: a click on the
// window a dialog blocks brings that dialog back in front and flashes it (also the outer of two nested ones
// once the inner has closed), and once the dialogs are gone the window takes its clicks again.
#include <gtest/gtest.h>

#include "testing/XWindows.h"

namespace {

struct ModalDialogs : vxtest::XProbeTest {
    void SetUp() override {
        for (const char* program : cTools)
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(StartProbe(VX_CONTROLS_MODAL_PROBE)) << Log();
        ASSERT_TRUE(LogHas("ready")) << Log();
    }
    void ClickAt(const std::string& lWindow, int X, int Y) {
        MouseTo(0, 0);
        Xdo({"mousemove", "--window", lWindow, "--sync", std::to_string(X), std::to_string(Y)});
        Xdo({"click", "1"});
    }
    bool Active(const std::string& lWindow) {
        return RunUntil(
            [&] {
                std::string id;
                vxtest::RunCommand({vxtest::FindProgram("xdotool"), "getactivewindow"}, &id, 20000);
                return id.substr(0, id.find('\n')) == lWindow;
            },
            20000);
    }
    size_t Count(const std::string& lLine) {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(lLine); at != std::string::npos; at = log.find(lLine, at + 1))
            ++n;
        return n;
    }
};

TEST_F(ModalDialogs, AClickOnTheBlockedWindowBringsBackAndFlashesTheDialogThatBlocksIt) {
    const std::string main = Window("modalmain");
    Xdo({"windowactivate", "--sync", main});
    // The right box of the main window answers; the left one opens the outer dialog.
    ClickAt(main, 275, 40);
    ASSERT_TRUE(LogHas("main click")) << Log();
    ClickAt(main, 75, 40);
    ASSERT_TRUE(LogHas("shown modalouter")) << Log();
    const std::string outer = Window("modalouter");
    ASSERT_TRUE(Active(outer)) << Log();

    ClickAt(main, 275, 40);
    ASSERT_TRUE(LogHas("flashes 1 1")) << Log();
    EXPECT_TRUE(Active(outer)) << "the dialog is in front again\n" << Log();
    EXPECT_EQ(Run("xprop", {"-id", outer, "WM_HINTS"}).find("urgency"), std::string::npos)
        << "the flash ends with the mark off";

    // A dialog over the dialog: the inner one is what blocks, until it closes.
    ClickAt(outer, 75, 75);
    ASSERT_TRUE(LogHas("shown modalinner")) << Log();
    const std::string inner = Window("modalinner");
    ClickAt(main, 275, 40);
    ASSERT_TRUE(LogHas("flashes 2 2")) << Log();
    EXPECT_TRUE(Active(inner)) << Log();
    ClickAt(inner, 225, 75);
    ASSERT_TRUE(LogHas("closed modalinner")) << Log();
    ClickAt(main, 275, 40);
    ASSERT_TRUE(LogHas("flashes 3 3")) << Log();
    EXPECT_TRUE(Active(outer)) << Log();

    ClickAt(outer, 225, 75);
    ASSERT_TRUE(LogHas("closed modalouter")) << Log();
    ClickAt(main, 275, 40);
    ASSERT_TRUE(RunUntil([&] { return Count("main click") == 2; }, 20000)) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.substr(log.rfind("flashes")).rfind("flashes 3 3", 0), 0u) << "no flash after the dialogs\n" << log;
}

} // namespace
