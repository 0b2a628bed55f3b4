// A file from Alice to Bob through the local presence server, both programs as users start them on a
// private X display: Alice sends it from Bob's menu on her contacts page and picks it in the open dialog;
// Bob's notifications page offers it and his Download saves it where he chooses in the save dialog, with a
// progress window while it comes. Screenshots go to the artefacts folder.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

namespace {

constexpr int cWaitMs = 120000; // a sanitised program starts slowly on a loaded machine

std::string Tool(const std::string& lName, std::vector<std::string> lArgs, int lTimeoutMs = 30000) {
    lArgs.insert(lArgs.begin(), vxtest::FindProgram(lName));
    std::string output;
    vxtest::RunCommand(lArgs, &output, lTimeoutMs);
    return output;
}

// A visible window of the process with that caption, waiting for it; empty when none came.
std::string WaitForWindow(pid_t lPid, const std::string& lName, int lWaitMs = cWaitMs) {
    std::string id;
    RunUntil(
        [&] {
            const std::vector<std::string> ids = vxtest::WindowIds(
                Tool("xdotool", {"search", "--onlyvisible", "--all", "--pid", std::to_string(lPid), "--name", lName}));
            if (!ids.empty()) id = ids.front();
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return !id.empty();
        },
        lWaitMs);
    return id;
}

void Screenshot(const std::string& lWindow, const std::string& lFile) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", lWindow, std::string(VX_FMX_ARTEFACTS) + "/" + lFile});
}

void ClickAt(const std::string& lWindow, int lX, int lY, int lButton = 1) {
    Tool("xdotool", {"windowactivate", "--sync", lWindow});
    Tool("xdotool", {"mousemove", "--window", lWindow, std::to_string(lX), std::to_string(lY)});
    Tool("xdotool", {"click", std::to_string(lButton)});
}

// Whether a part of the window shows more than one plain colour (something is drawn there).
bool RegionDrawn(const std::string& lWindow, int lX, int lY, int lWidth, int lHeight, const std::string& lFile) {
    Tool("import", {"-window", lWindow, lFile});
    const std::string deviation = Tool("convert", {lFile, "-crop",
                                                   std::to_string(lWidth) + "x" + std::to_string(lHeight) + "+" +
                                                       std::to_string(lX) + "+" + std::to_string(lY),
                                                   "+repage", "-format", "%[fx:standard_deviation]", "info:"});
    return std::atof(deviation.c_str()) > 0.01;
}

// The window's place on the screen as xdotool reads it: left, top, width, height.
std::array<int, 4> Geometry(const std::string& lWindow) {
    const std::string out = Tool("xdotool", {"getwindowgeometry", "--shell", lWindow});
    std::array<int, 4> g{-1, -1, -1, -1};
    const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (size_t k = 0; k < 4; ++k)
        if (const size_t at = out.find(std::string("\n") + keys[k]); at != std::string::npos)
            g[k] = std::atoi(out.c_str() + at + 1 + std::strlen(keys[k]));
        else if (out.rfind(keys[k], 0) == 0)
            g[k] = std::atoi(out.c_str() + std::strlen(keys[k]));
    return g;
}

// Its geometry once two looks agree (the window manager places a new window after it is mapped).
std::array<int, 4> SettledGeometry(const std::string& lWindow) {
    std::array<int, 4> last = Geometry(lWindow), now = last;
    RunUntil(
        [&] {
            Tool("xdotool", {"sleep", "0.2"});
            now = Geometry(lWindow);
            const bool same = now == last;
            last = now;
            return same;
        },
        cWaitMs);
    return now;
}

// Types a path into the file dialog that has the focus (its name box) and confirms it.
void ChooseInFileDialog(const std::string& lDialog, const std::string& lPath, const std::string& lShot) {
    // Typed only once the dialog is drawn: keys before that are lost.
    RunUntil([&] { return RegionDrawn(lDialog, 0, 0, 400, 300, lShot); }, cWaitMs);
    // A click in the name box (the row above the file types at the bottom) gives it the keys.
    const std::array<int, 4> box = SettledGeometry(lDialog);
    ClickAt(lDialog, box[2] / 2, box[3] - 55);
    Tool("xdotool", {"key", "ctrl+a"});
    Tool("xdotool", {"type", "--delay", "20", lPath});
    // The name box's completion list settles before Return confirms the name.
    Tool("xdotool", {"sleep", "0.5"});
    Tool("xdotool", {"key", "Return"});
}

class LqFileTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import", "convert"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(X.Start("1280x900x24") && X.StartWindowManager()) << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok && Server.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
        Server.AddAccount({"alice@local", "alice", "Alice", {"bob@local"}, false});
        Server.AddAccount({"bob@local", "bob", "Bob", {"alice@local"}, false});
        // Each in the other's "My Contacts".
        Server.LinkAccounts("alice@local", "bob@local");
        ASSERT_GT(Server.StartTLS(), 0);
        const std::string base = "https://127.0.0.1:" + std::to_string(Server.TLSPort()) + "/aps/";
        for (const char* user : {"alice", "bob"}) {
            std::filesystem::create_directories(Dir.File(std::string(user) + "/data/Halvern/Quorvane"));
            std::filesystem::create_directories(Dir.File(std::string(user) + "/run"));
            std::filesystem::permissions(Dir.File(std::string(user) + "/run"), std::filesystem::perms::owner_all);
            std::ofstream(Dir.File(std::string(user) + "/data/Halvern/Quorvane/quorvane.ini"))
                << "[Server]\nname=" << base << "\n";
        }
    }
    void TearDown() override { Server.Stop(); }
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lUser) {
        return lProcess.Start({vxtest::FindProgram("env"), "XDG_DATA_HOME=" + Dir.File(lUser + "/data"),
                               "XDG_RUNTIME_DIR=" + Dir.File(lUser + "/run"), VX_LQ_PROGRAM,
                               "USERNAME=" + lUser + "@local", "PASSWORD=" + lUser},
                              Dir.File(lUser + ".log"));
    }
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }

    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    vxtest::ScopedEnv Home{"HOME", Dir.Path()};
    vxtest::ScopedEnv Config{"XDG_CONFIG_HOME", Dir.File("config")};
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
    TvxPresenceServer Server;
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
    const std::string bobMain = WaitForWindow(bob.Pid(), "^Quorvane - Bob$");
    ASSERT_FALSE(bobMain.empty()) << Log("bob");
    ASSERT_TRUE(Start(alice, "alice"));
    const std::string main = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log("alice");
    // Side by side: a screenshot of one shows none of the other.
    Tool("xdotool", {"windowmove", "--sync", main, "0", "0"});
    Tool("xdotool", {"windowmove", "--sync", bobMain, "700", "0"});
    // Bob's row comes below Alice's own once his presence reached her.
    EXPECT_TRUE(
        RunUntil([&] { return RegionDrawn(main, 185, cBobRowY - 12, 60, 20, Dir.File("alice-row.png")); }, cWaitMs))
        << Log("alice");
    Screenshot(main, "lq-file-alice-contacts.png");

    // Bob's row: selected, then its menu, whose "Send File" opens the open dialog.
    ClickAt(main, cBobRowX, cBobRowY);
    ClickAt(main, cBobRowX, cBobRowY, 3);
    Tool("xdotool", {"sleep", "0.7"});
    Screenshot("root", "lq-file-alice-menu.png");
    ClickAt(main, cBobRowX + cSendFileDX, cBobRowY + cSendFileDY);
    const std::string open = WaitForWindow(alice.Pid(), "^Open$");
    ASSERT_FALSE(open.empty()) << Log("alice");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(open, "lq-file-open-dialog.png");
    ChooseInFileDialog(open, sent, Dir.File("open.png"));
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
    const std::string done = WaitForWindow(alice.Pid(), "^Information$");
    ASSERT_FALSE(done.empty()) << requests() << Log("alice");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-file-sent.png");
    // Its Close at the bottom right; it goes.
    const std::array<int, 4> doneBox = SettledGeometry(done);
    ClickAt(done, doneBox[2] - 41, doneBox[3] - 25);
    EXPECT_TRUE(RunUntil([&] { return WaitForWindow(alice.Pid(), "^Information$", 200).empty(); }, cWaitMs));

    // Bob's program pops the offer up over his main window: Download, the first of its two buttons at the
    // bottom right.
    const std::string popup = WaitForWindow(bob.Pid(), "^Information$");
    ASSERT_FALSE(popup.empty()) << Log("bob");
    const std::array<int, 4> box = SettledGeometry(popup);
    Tool("xdotool", {"sleep", "0.5"});
    // The screen: the pop-up does not read back on its own.
    Screenshot("root", "lq-file-bob-popup.png");
    ClickAt(popup, box[2] - 128, box[3] - 26);
    // The save dialog, the offered name proposed.
    const std::string save = WaitForWindow(bob.Pid(), "^Save file to$");
    ASSERT_FALSE(save.empty()) << Log("bob");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(save, "lq-file-save-dialog.png");
    const std::string target = Dir.File("bob/Downloads/report.bin");
    ChooseInFileDialog(save, target, Dir.File("save.png"));
    const bool arrived = RunUntil([&] { return vxtest::ReadFileBytes(target) == content; }, cWaitMs);
    if (!arrived) Screenshot("root", "lq-file-not-arrived.png");
    EXPECT_TRUE(arrived) << "the file arrives whole\n" << Log("bob");
    // The progress window came, and hid at the end.
    EXPECT_FALSE(vxtest::WindowIds(Tool("xdotool", {"search", "--all", "--pid", std::to_string(bob.Pid()), "--name",
                                                    "^File download$"}))
                     .empty());
    EXPECT_TRUE(RunUntil([&] { return WaitForWindow(bob.Pid(), "^File download$", 200).empty(); }, cWaitMs));

    // The offer stays on his notifications page, whose Download asks again.
    ClickAt(bobMain, cSideMenuX, cNotificationsPageY);
    EXPECT_TRUE(RunUntil([&] { return RegionDrawn(bobMain, 300, 80, 86, 26, Dir.File("bob-row.png")); }, cWaitMs))
        << Log("bob");
    Screenshot(bobMain, "lq-file-bob-offer.png");
    ClickAt(bobMain, cAcceptX, cAcceptY);
    const std::string again = WaitForWindow(bob.Pid(), "^Save file to$");
    ASSERT_FALSE(again.empty()) << Log("bob");
    const std::string second = Dir.File("bob/Downloads/again.bin");
    ChooseInFileDialog(again, second, Dir.File("again.png"));
    EXPECT_TRUE(RunUntil([&] { return vxtest::ReadFileBytes(second) == content; }, cWaitMs)) << Log("bob");
    Screenshot(bobMain, "lq-file-bob-done.png");
    alice.Stop();
    bob.Stop();
}

} // namespace
