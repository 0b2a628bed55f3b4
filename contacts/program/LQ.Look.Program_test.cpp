// Every window Alice reaches from the contact-list program's menus, opened with the keyboard on a private
// display of 1280 x 800 logical pixels at scale 1 and 2: the program's own layout report (VX_LAYOUT_REPORT)
// finds nothing in any of them, and their pictures are kept in the artefacts folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "contacts/program/LQ.ProgramTestSupport.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

using namespace lqtest;

namespace {

// A window reached from the menu bar: F10 takes the bar's first title (My Account), Right moves along it,
// Return opens the menu; then the keys that choose the row (Down from the top, Up from the bottom; disabled
// rows and separators are passed over).
struct TMenuWindow {
    const char* Name;
    int Title; // My Account, Contacts, Meetings, Chat, Message, Help
    std::vector<std::string> Keys;
};

const TMenuWindow cMenuWindows[] = {
    {"account-settings", 0, {"Down", "Down", "Return"}},
    {"add-contacts", 1, {"Up", "Return"}},
    {"invite-by-mail", 2, {"Down", "Down", "Right", "Down", "Down", "Return"}},
    {"invite-online-contacts", 2, {"Down", "Down", "Right", "Up", "Return"}},
    {"new-chat", 3, {"Down", "Return"}},
    {"message-templates", 4, {"Up", "Return"}},
    {"settings", 5, {"Down", "Return"}},
    {"about", 5, {"Up", "Up", "Up", "Return"}},
};

std::string Lines(const std::string& lText, bool lProblems) {
    std::istringstream in(lText);
    std::string line, out;
    while (std::getline(in, line))
        if ((line.rfind("  ", 0) == 0) == lProblems) out += line + "\n";
    return out;
}

class LqWindowsLook : public ::testing::TestWithParam<int>, protected TProgramHome {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        const int scale = GetParam();
        ASSERT_TRUE(X.Start(std::to_string(1280 * scale) + "x" + std::to_string(800 * scale) + "x24") &&
                    X.StartWindowManager())
            << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok && Presence.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
        Presence.AddAccount({"alice@local", "alice", "Alice", {}, false});
        Presence.SetMeetingServer("127.0.0.1:9");
        ASSERT_GT(Presence.StartTLS(), 0);
        WriteServerSetting(Dir.File("data"), "https://127.0.0.1:" + std::to_string(Presence.TLSPort()) + "/aps/");
    }
    void TearDown() override { Presence.Stop(); }
    std::string Log() const { return vxtest::ReadFileBytes(Dir.File("alice.log")); }
    std::string Report() const { return vxtest::ReadFileBytes(Dir.File("layout.txt")); }

    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    vxtest::ScopedEnv Layout{"VX_LAYOUT_REPORT", Dir.File("layout.txt")};
    vxtest::ScopedEnv Scale{"QT_SCALE_FACTOR", std::to_string(GetParam())};
    TvxPresenceServer Presence;
};

TEST_P(LqWindowsLook, EveryWindowOfTheMenusPassesTheLayoutCheck) {
    const std::string scale = std::to_string(GetParam()) + "x";
    vxtest::ChildProcess alice;
    const std::string main = StartAlice(alice, Dir.File("alice.log"));
    ASSERT_FALSE(main.empty()) << Log();
    ASSERT_TRUE(RunUntil([&] { return Report().find("checked") != std::string::npos; }, cWaitMs)) << Log();
    Screenshot(main, "lq-look-main-" + scale + ".png");

    std::vector<std::string> opened;
    for (const TMenuWindow& w : cMenuWindows) {
        SCOPED_TRACE(w.Name);
        Tool("xdotool", {"windowactivate", "--sync", main});
        const std::vector<std::string> before = VisibleWindows(alice.Pid());
        std::vector<std::string> keys{"key", "--delay", "100", "F10"};
        for (int i = 0; i < w.Title; ++i)
            keys.push_back("Right");
        keys.push_back("Return");
        Tool("xdotool", keys);
        // The menu's window shows before its keys go.
        ASSERT_FALSE(NewWindows(alice.Pid(), before).empty());
        for (const std::string& key : w.Keys) {
            // A sub-menu opens beside its row: its keys go once it shows.
            if (key == "Right") {
                const std::vector<std::string> open = VisibleWindows(alice.Pid());
                Tool("xdotool", {"key", key});
                ASSERT_FALSE(NewWindows(alice.Pid(), open).empty());
                continue;
            }
            Tool("xdotool", {"key", "--delay", "100", key});
        }
        // The menus close and the window shows: the new window with a caption (menus and pop-ups have none).
        std::string window;
        ASSERT_TRUE(RunUntil(
            [&] {
                window.clear();
                for (const std::string& id : NewWindows(alice.Pid(), before))
                    if (Tool("xdotool", {"getwindowname", id}).size() > 1) window = id;
                return !window.empty();
            },
            cWaitMs));
        SettledGeometry(window);
        const std::string name = Tool("xdotool", {"getwindowname", window});
        // Over the main window and with the keyboard, so that its picture shows it and Escape reaches it.
        EXPECT_TRUE(RunUntil([&] { return Tool("xdotool", {"getactivewindow"}) == window + "\n"; }, cWaitMs)) << name;
        opened.push_back(name);
        // Checked in the program once it stayed painted: the report names its caption and its window (the same
        // caption may have been checked in a window before; until this one is painted its picture shows what lies
        // behind it).
        const std::string caption = name.substr(0, name.find('\n'));
        EXPECT_TRUE(RunUntil(
            [&] { return Report().find("\"" + caption + "\" in window " + window + "\n") != std::string::npos; },
            cWaitMs))
            << caption;
        Screenshot(window, std::string("lq-look-") + w.Name + "-" + scale + ".png");
        Tool("xdotool", {"windowactivate", "--sync", window});
        Tool("xdotool", {"key", "Escape"});
        const auto closed = [&] {
            const std::vector<std::string> now = VisibleWindows(alice.Pid());
            return std::find(now.begin(), now.end(), window) == now.end();
        };
        if (!RunUntil(closed, 5000)) Tool("xdotool", {"key", "alt+F4"});
        ASSERT_TRUE(RunUntil(closed, cWaitMs)) << caption << " stays open";
    }
    EXPECT_EQ(opened.size(), std::size(cMenuWindows));
    EXPECT_EQ(Lines(Report(), true), "") << Lines(Report(), false);
    alice.Stop();
}

INSTANTIATE_TEST_SUITE_P(Scales, LqWindowsLook, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return "Scale" + std::to_string(i.param); });

} // namespace
