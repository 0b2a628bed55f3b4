// A file from Alice to Bob through the local presence server, both programs as users start them on a
// private X display: Alice sends it from Bob's menu on her contacts page and picks it in the open dialog;
// Bob's notifications page offers it and his Download saves it where he chooses in the save dialog, with a
// progress window while it comes. Screenshots go to the artefacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "contacts/program/LQ.ProgramTestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

using namespace lqtest;

namespace {

// Types a path into the file dialog of lPid that has the focus (its name box) and confirms it.
void ChooseInFileDialog(pid_t lPid, const std::string& lDialog, const std::string& lPath, const std::string& lShot) {
    // Typed only once the dialog is drawn: keys before that are lost.
    RunUntil([&] { return RegionDrawn(lDialog, 0, 0, 400, 300, lShot); }, cWaitMs);
    // A click in the name box (the row above the file types at the bottom) gives it the keys.
    const std::array<int, 4> box = SettledGeometry(lDialog);
    ClickAt(lDialog, box[2] / 2, box[3] - 55);
    Tool("xdotool", {"key", "ctrl+a"});
    Tool("xdotool", {"type", "--delay", "20", lPath});
    // The name box's completion list settles before Return confirms the name. On a loaded machine the list
    // can still open as the last keys come, and a Return while it shows only takes the completion: as a user
    // would, Return again while the dialog stays, long enough after the last one that the dialog had time
    // to close.
    Tool("xdotool", {"sleep", "0.5"});
    auto pressed = std::chrono::steady_clock::now();
    Tool("xdotool", {"key", "Return"});
    RunUntil(
        [&] {
            const std::vector<std::string> shown = VisibleWindows(lPid);
            if (std::find(shown.begin(), shown.end(), lDialog) == shown.end()) return true;
            if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(10)) {
                pressed = std::chrono::steady_clock::now();
                Tool("xdotool", {"key", "Return"});
            }
            return false;
        },
        cWaitMs);
}

class LqFileTransfer : public ::testing::Test, protected TAliceAndBob {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import", "convert"})
            VX_REQUIRE_PROGRAM(program);
        // Each in the other's "My Contacts".
        ASSERT_NO_FATAL_FAILURE(StartDisplayAndServer("1280x900x24", true));
    }
    void TearDown() override { Server.Stop(); }
};

// Where the main window's controls stand (window coordinates): the side menu's page buttons, Bob's row on
// the contacts page, and the first notification row's Accept button.
constexpr int cSideMenuX = 49;
constexpr int cNotificationsPageY = 420;
constexpr int cBobRowX = 205, cBobRowY = 225;
constexpr int cAcceptX = 343, cAcceptY = 92;
// "Send File" in the menu that opens at the pointer.
constexpr int cSendFileDX = 40, cSendFileDY = 80;

TEST_F(LqFileTransfer, AliceSendsBobAFileFromHisMenuAndHisDownloadSavesItWhereHeChoosesWithProgress) {
    // Bigger than one read, so the download reports progress on its way.
    const std::string sent = Dir.File("alice/Quarterly report.bin");
    std::string content;
    for (int i = 0; i < 400000; ++i)
        content.push_back(char('a' + i % 26));
    std::ofstream(sent, std::ios::binary) << content;
    std::filesystem::create_directories(Dir.File("bob/Downloads"));

    vxtest::ChildProcess alice, bob;
    ASSERT_TRUE(Start(bob, "bob"));
    const std::string bobMain = PollForWindow(bob.Pid(), "^Quorvane - Bob$");
    ASSERT_FALSE(bobMain.empty()) << Log("bob");
    ASSERT_TRUE(Start(alice, "alice"));
    const std::string main = PollForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log("alice");
    // Side by side: a screenshot of one shows none of the other.
    Tool("xdotool", {"windowmove", "--sync", main, "0", "0"});
    Tool("xdotool", {"windowmove", "--sync", bobMain, "700", "0"});
    // Bob's row comes below Alice's own once his presence reached her.
    EXPECT_TRUE(
        RunUntil([&] { return RegionDrawn(main, 185, cBobRowY - 12, 60, 20, Dir.File("alice-row.png")); }, cWaitMs))
        << Log("alice");
    Screenshot(main, "lq-file-alice-contacts.png");

    // Bob's row: selected, then its menu, whose "Send File" opens the open dialog. The row is selected once the
    // buttons below the list that act on it are enabled (their labels turn dark); a click that came before the
    // list took input is lost, and she clicks again.
    const auto labelsShade = [&] {
        const std::string file = Dir.File("alice-buttons.png");
        Tool("import", {"-window", main, file});
        return std::atof(
            Tool("convert", {file, "-crop", "90x18+110+688", "+repage", "-format", "%[fx:mean]", "info:"}).c_str());
    };
    const double unselected = labelsShade();
    int clicks = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (clicks++ % 20 == 0) ClickAt(main, cBobRowX, cBobRowY);
            return labelsShade() < unselected - 0.01;
        },
        cWaitMs))
        << "Bob's row not selected";
    ASSERT_FALSE(OpenMenu(alice.Pid(), [&] { ClickAt(main, cBobRowX, cBobRowY, 3); }).empty()) << Log("alice");
    // A pop-up window reads back black on its own: the screen shows it, once painted.
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-file-alice-menu.png");
    ClickAt(main, cBobRowX + cSendFileDX, cBobRowY + cSendFileDY);
    const std::string open = PollForWindow(alice.Pid(), "^Open$");
    ASSERT_FALSE(open.empty()) << Log("alice");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(open, "lq-file-open-dialog.png");
    ChooseInFileDialog(alice.Pid(), open, sent, Dir.File("open.png"));
    // The upload went and Bob was told; Alice's program says so.
    const auto requests = [&] {
        std::string list;
        for (const auto& r : Server.Requests())
            if (r.Command != "getcommands") list += r.Method + " " + r.Path + " " + r.Command + "\n";
        return list;
    };
    EXPECT_TRUE(RunUntil([&] { return requests().find("setmessage") != std::string::npos; }, cWaitMs))
        << requests() << Log("alice");
    // "File upload complete" in a task dialog.
    const std::string done = PollForWindow(alice.Pid(), "^Information$");
    ASSERT_FALSE(done.empty()) << requests() << Log("alice");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-file-sent.png");
    // Its Close at the bottom right; it goes.
    const std::array<int, 4> doneBox = SettledGeometry(done);
    ClickAt(done, doneBox[2] - 41, doneBox[3] - 25);
    EXPECT_TRUE(RunUntil([&] { return PollForWindow(alice.Pid(), "^Information$", 200).empty(); }, cWaitMs));

    // Bob's program pops the offer up over his main window: Download, the first of its two buttons at the
    // bottom right.
    const std::string popup = PollForWindow(bob.Pid(), "^Information$");
    ASSERT_FALSE(popup.empty()) << Log("bob");
    const std::array<int, 4> box = SettledGeometry(popup);
    Tool("xdotool", {"sleep", "0.5"});
    // The screen: the pop-up does not read back on its own.
    Screenshot("root", "lq-file-bob-popup.png");
    ClickAt(popup, box[2] - 128, box[3] - 26);
    // The save dialog, the offered name proposed.
    const std::string save = PollForWindow(bob.Pid(), "^Save file to$");
    ASSERT_FALSE(save.empty()) << Log("bob");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(save, "lq-file-save-dialog.png");
    const std::string target = Dir.File("bob/Downloads/report.bin");
    ChooseInFileDialog(bob.Pid(), save, target, Dir.File("save.png"));
    const bool arrived = RunUntil([&] { return vxtest::ReadFileBytes(target) == content; }, cWaitMs);
    if (!arrived) Screenshot("root", "lq-file-not-arrived.png");
    EXPECT_TRUE(arrived) << "the file arrives whole\n" << Log("bob");
    // The progress window came, and hid at the end.
    EXPECT_FALSE(vxtest::WindowIds(Tool("xdotool", {"search", "--all", "--pid", std::to_string(bob.Pid()), "--name",
                                                    "^File download$"}))
                     .empty());
    EXPECT_TRUE(RunUntil([&] { return PollForWindow(bob.Pid(), "^File download$", 200).empty(); }, cWaitMs));

    // The offer stays on his notifications page, whose Download asks again.
    ClickAt(bobMain, cSideMenuX, cNotificationsPageY);
    EXPECT_TRUE(RunUntil([&] { return RegionDrawn(bobMain, 300, 80, 86, 26, Dir.File("bob-row.png")); }, cWaitMs))
        << Log("bob");
    Screenshot(bobMain, "lq-file-bob-offer.png");
    ClickAt(bobMain, cAcceptX, cAcceptY);
    const std::string again = PollForWindow(bob.Pid(), "^Save file to$");
    ASSERT_FALSE(again.empty()) << Log("bob");
    const std::string second = Dir.File("bob/Downloads/again.bin");
    ChooseInFileDialog(bob.Pid(), again, second, Dir.File("again.png"));
    EXPECT_TRUE(RunUntil([&] { return vxtest::ReadFileBytes(second) == content; }, cWaitMs)) << Log("bob");
    Screenshot(bobMain, "lq-file-bob-done.png");
    alice.Stop();
    bob.Stop();
}

} // namespace
