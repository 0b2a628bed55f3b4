// The contact-list program's main menu as a user reaches it, on a private X display with a window manager,
// against the local presence server: the Meetings menu's invitations. Screenshots go to the artefacts folder.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "contacts/program/LQ.ProgramTestSupport.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

using namespace lqtest;

namespace {

// The menus' rows as the menu windows draw them: 24 high below a padding of 4.
constexpr int cMenuRowX = 40, cFirstMenuRowY = 4 + 12, cMenuRowStep = 24;
// The bar's Contacts item, the second after My Account.
constexpr int cContactsBarX = 110, cBarY = 12;

// The contact list's view switches, picture view first, in the main window.
constexpr int cPictureSwitchX = 116, cRegularSwitchX = 140, cSwitchY = 104;

// Whether a switch of the window shows the colour of the view shown.
bool ShowsChosenView(const std::string& lWindow, int lX, int lY, const std::string& lFile) {
    Tool("import", {"-window", lWindow, lFile});
    const std::string share =
        Tool("convert",
             {lFile, "-crop", "20x20+" + std::to_string(lX - 10) + "+" + std::to_string(lY - 10), "+repage", "-fill",
              "black", "+opaque", "#1E88E5", "-fill", "white", "-opaque", "#1E88E5", "-format", "%[fx:mean]", "info:"});
    return std::atof(share.c_str()) > 0.02;
}

// A number that a tool's output gives after lKey.
int NumberAfter(const std::string& lOutput, const std::string& lKey) {
    const size_t at = lOutput.find(lKey);
    return at == std::string::npos ? -1 : std::atoi(lOutput.c_str() + at + lKey.size());
}

// A click into a menu window: the window manager never activates a pop-up, so it is not raised first.
void ClickMenu(const std::string& lMenu, int lX, int lY) {
    Tool("xdotool", {"mousemove", "--window", lMenu, std::to_string(lX), std::to_string(lY), "click", "1"});
}

class LqMenusProgram : public ::testing::Test, protected TProgramHome {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import", "xclip"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(X.Start("1280x800x24") && X.StartWindowManager()) << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok && Presence.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
        Presence.AddAccount({"alice@local", "alice", "Alice", {}, false});
        // The host the own meeting room's link names; nothing needs to answer there.
        Presence.SetMeetingServer("127.0.0.1:9");
        ASSERT_GT(Presence.StartTLS(), 0);
        const std::string base = "https://127.0.0.1:" + std::to_string(Presence.TLSPort()) + "/aps/";
        WriteServerSetting(Dir.File("data"), base);
    }
    void TearDown() override { Presence.Stop(); }
    std::string Log() const { return vxtest::ReadFileBytes(Dir.File("alice.log")); }
    // The menu window that opened since lBefore with its top within lBand of lTop.
    std::string MenuAt(pid_t lPid, const std::vector<std::string>& lBefore, int lTop, int lBand) {
        std::string menu;
        RunUntil(
            [&] {
                for (const std::string& id : NewWindows(lPid, lBefore))
                    if (const std::array<int, 4> g = Geometry(id); g[1] >= lTop && g[1] < lTop + lBand) menu = id;
                return !menu.empty();
            },
            cWaitMs);
        return menu;
    }
    bool Sent(const std::string& lCommand) const {
        for (const auto& r : Presence.Requests())
            if (r.Command == lCommand) return true;
        return false;
    }

    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    TvxPresenceServer Presence;
};

TEST_F(LqMenusProgram, AliceCopiesHerRoomsLinkFromTheMeetingsMenuAndABalloonSaysSo) {
    vxtest::ChildProcess alice;
    ASSERT_TRUE(alice.Start({VX_LQ_PROGRAM, "USERNAME=alice@local", "PASSWORD=alice"}, Dir.File("alice.log")));
    const std::string main = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log();
    // The room's link is known once its definition was taken: the program asks for the regions after that.
    ASSERT_TRUE(RunUntil([&] { return Sent("getregions"); }, cWaitMs)) << Log();
    Tool("xdotool", {"windowactivate", "--sync", main});
    const std::array<int, 4> place = SettledGeometry(main);

    // Contacts opens below the bar; the arrow key moves on to Meetings beside it.
    std::vector<std::string> before = VisibleWindows(alice.Pid());
    ClickAt(main, cContactsBarX, cBarY);
    const std::string contacts = MenuAt(alice.Pid(), before, place[1], 40);
    ASSERT_FALSE(contacts.empty()) << "the Contacts menu opens below its bar item";
    before = VisibleWindows(alice.Pid());
    Tool("xdotool", {"key", "Right"});
    const std::string meetings = MenuAt(alice.Pid(), before, place[1], 40);
    ASSERT_FALSE(meetings.empty()) << "the Meetings menu opens below its bar item";
    const std::array<int, 4> meetingsPlace = SettledGeometry(meetings);
    EXPECT_GT(meetingsPlace[0], Geometry(contacts)[0]) << "Meetings stands right of Contacts";

    // "Invite to My Meeting Room by", the second row, opens its menu beside it; "Copy Link" is its third row.
    before = VisibleWindows(alice.Pid());
    ClickMenu(meetings, cMenuRowX, cFirstMenuRowY + cMenuRowStep);
    const std::string inviteBy = MenuAt(alice.Pid(), before, meetingsPlace[1], 80);
    ASSERT_FALSE(inviteBy.empty()) << "the invitation kinds open beside their row";
    // A pop-up window reads back black on its own: the screen shows it.
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-meetings-menu.png");
    before = VisibleWindows(alice.Pid());
    ClickMenu(inviteBy, cMenuRowX, cFirstMenuRowY + 2 * cMenuRowStep);

    // The clipboard holds the room's link and a balloon tells so.
    std::string copied;
    EXPECT_TRUE(RunUntil(
        [&] {
            copied = Tool("xclip", {"-o", "-selection", "clipboard"}, 5000);
            return copied.find("join?dn=room-alice%40local") != std::string::npos;
        },
        cWaitMs))
        << copied;
    const std::vector<std::string> shown = NewWindows(alice.Pid(), before);
    ASSERT_FALSE(shown.empty()) << "the balloon";
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-meetings-link-copied.png");
    alice.Stop();
}

TEST_F(LqMenusProgram, AliceChoosesTheRegularViewByItsSwitchAndTheContactsMenuTicksIt) {
    vxtest::ChildProcess alice;
    const std::string main = StartAlice(alice, Dir.File("alice.log"));
    ASSERT_FALSE(main.empty()) << Log();
    // The whole window, its frame too, stays on the 800 high screen.
    const std::string info = Tool("xwininfo", {"-id", main});
    const std::string extents = Tool("xprop", {"-id", main, "_NET_FRAME_EXTENTS"});
    const size_t bottomAt = extents.rfind(',');
    ASSERT_NE(bottomAt, std::string::npos) << extents;
    EXPECT_LE(NumberAfter(info, "Absolute upper-left Y:") + NumberAfter(info, "Height:") +
                  std::atoi(extents.c_str() + bottomAt + 1),
              800)
        << info << extents;

    const auto shown = [&](bool lRegular) {
        return RunUntil(
            [&] {
                return ShowsChosenView(main, cRegularSwitchX, cSwitchY, Dir.File("view.png")) == lRegular &&
                       ShowsChosenView(main, cPictureSwitchX, cSwitchY, Dir.File("view.png")) == !lRegular;
            },
            cWaitMs);
    };
    EXPECT_TRUE(shown(false)) << "the picture view at first";
    ClickAt(main, cRegularSwitchX, cSwitchY);
    EXPECT_TRUE(shown(true)) << "the regular view after a click on its switch";
    Screenshot(main, "lq-contacts-regular-view.png");

    // The Contacts menu has it ticked; its first row, "Picture View", goes back.
    const std::vector<std::string> before = VisibleWindows(alice.Pid());
    ClickAt(main, cContactsBarX, cBarY);
    const std::string contacts = MenuAt(alice.Pid(), before, Geometry(main)[1], 40);
    ASSERT_FALSE(contacts.empty()) << "the Contacts menu opens";
    // A pop-up window reads back black on its own: the screen shows it, once painted.
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-contacts-menu-regular-view.png");
    ClickMenu(contacts, cMenuRowX, cFirstMenuRowY);
    EXPECT_TRUE(shown(false)) << "the picture view again from the menu";
    alice.Stop();
}

} // namespace
