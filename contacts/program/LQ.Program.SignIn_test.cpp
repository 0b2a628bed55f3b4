// The sign-in window of the contact-list program as a user meets it, on a private X display with a window
// manager, against the local presence server: its Help menu opens web pages and the connection settings,
// its connecting state turns an animation until Cancel, which offers a kept network answer for review; the
// main window's own picture, its hover look and the smallest sizes of both windows; the About window from
// either window's Help; the tray icon across a restart of the status area. Screenshots go to the artefacts
// folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/Shared.CommonSettings.h"
#include "common/vxXmlClasses.h"
#include "contacts/program/LQ.ProgramTestSupport.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

using namespace lqtest;

namespace {

// The picture is read back from the test's own folder (another test run may write the same artefact meanwhile);
// the artefacts folder gets a copy.
std::string Screenshot(const vxtest::TempDir& lDir, const std::string& lWindow, const std::string& lFile) {
    const std::string path = lDir.File(lFile);
    Tool("import", {"-window", lWindow, path});
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    std::error_code ignored;
    std::filesystem::copy_file(path, std::string(VX_FMX_ARTEFACTS) + "/" + lFile,
                               std::filesystem::copy_options::overwrite_existing, ignored);
    return path;
}

// How many pixels two pictures of the same size differ in (ImageMagick's count); -1 when it cannot tell.
long DifferingPixels(const std::string& lFirst, const std::string& lSecond) {
    const std::string out = Tool("compare", {"-metric", "AE", lFirst, lSecond, "null:"});
    return out.empty() || !std::isdigit(static_cast<unsigned char>(out[0])) ? -1 : std::atol(out.c_str());
}

// The menu the program dropped down below a window's top left corner (a window of its own).
std::string WaitForMenuBelow(pid_t lPid, const std::array<int, 4>& lOwner, const std::vector<std::string>& lBefore) {
    std::string menu;
    RunUntil(
        [&] {
            for (const std::string& id : VisibleWindows(lPid)) {
                if (std::find(lBefore.begin(), lBefore.end(), id) != lBefore.end()) continue;
                const std::array<int, 4> g = Geometry(id);
                if (std::abs(g[0] - lOwner[0]) < 8 && g[1] > lOwner[1] && g[1] < lOwner[1] + 40) menu = id;
            }
            return !menu.empty();
        },
        cWaitMs);
    return menu;
}

// The desktop's opener replaced by a script that notes what it was given.
struct TFakeOpener {
    std::string Bin, Log;
    explicit TFakeOpener(const vxtest::TempDir& lDir) : Bin(lDir.File("bin")), Log(lDir.File("opened")) {
        std::filesystem::create_directories(Bin);
        const std::string script = Bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << Log << "'\n";
        ::chmod(script.c_str(), 0755);
    }
    std::string Opened() const { return vxtest::ReadFileBytes(Log); }
};

class LqSignIn : public ::testing::Test, protected TProgramHome {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import", "compare"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(X.Start("1280x800x24") && X.StartWindowManager()) << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok && Server.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
        Server.AddAccount({"alice@local", "alice", "Alice", {"bob@local"}, false});
        Server.AddAccount({"bob@local", "bob", "Bob", {"alice@local"}, false});
        ASSERT_GT(Server.StartTLS(), 0);
        const std::string base = "https://127.0.0.1:" + std::to_string(Server.TLSPort()) + "/aps/";
        WriteServerSetting(Dir.File("data"), base);
        std::filesystem::create_directories(Runtime);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
    }
    void TearDown() override { Server.Stop(); }
    // As the run script starts it, with the test's opener first on the path and a runtime folder of its own.
    bool Start(vxtest::ChildProcess& lProcess, const std::vector<std::string>& lArgs) {
        std::vector<std::string> argv{vxtest::FindProgram("env"), "XDG_RUNTIME_DIR=" + Runtime,
                                      "PATH=" + Opener.Bin + ":" + (getenv("PATH") ? getenv("PATH") : "")};
        argv.push_back(VX_LQ_PROGRAM);
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        return lProcess.Start(argv, Dir.File("lq.log"));
    }
    std::string Log() const { return vxtest::ReadFileBytes(Dir.File("lq.log")); }
    // The sign-in window, settled and active.
    std::string SignInWindow(const vxtest::ChildProcess& lProcess) {
        const std::string login = PollForWindow(lProcess.Pid(), "^Quorvane$");
        if (login.empty()) return login;
        Tool("xdotool", {"windowactivate", "--sync", login});
        Place = SettledGeometry(login);
        return login;
    }
    // Help's menu, dropped down with a click on Help in the tool bar.
    std::string OpenHelp(const vxtest::ChildProcess& lProcess, const std::string& lLogin) {
        const std::vector<std::string> before = VisibleWindows(lProcess.Pid());
        Tool("xdotool", {"mousemove", "--window", lLogin, "20", "12", "click", "1"});
        return WaitForMenuBelow(lProcess.Pid(), Place, before);
    }

    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    std::string Runtime = Dir.File("run");
    TFakeOpener Opener{Dir};
    TvxPresenceServer Server;
    std::array<int, 4> Place{};
};

// The middle of a menu item: items are 24 high below the menu's padding of 4, a separator 9.
constexpr int cMenuPadding = 4, cMenuItemHeight = 24, cMenuSeparatorHeight = 9;
int MenuItemY(int lIndex, bool lAfterSeparator) {
    return cMenuPadding + lIndex * cMenuItemHeight + (lAfterSeparator ? cMenuSeparatorHeight : 0) + cMenuItemHeight / 2;
}

TEST_F(LqSignIn, HelpOpensTheManualTheTroubleshootingPageAndTheConnectionSettingsWhichItsCloseBoxEnds) {
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, {"USERNAME=alice@local"}));
    const std::string login = SignInWindow(alice);
    ASSERT_FALSE(login.empty()) << Log();
    // Made smaller by the user, the window stops at its smallest size.
    Tool("xdotool", {"windowsize", "--sync", login, "200", "200"});
    const std::array<int, 4> small = SettledGeometry(login);
    EXPECT_EQ(small[2], 483);
    EXPECT_EQ(small[3], 649);
    Tool("xdotool", {"windowsize", "--sync", login, "483", "680"});
    Place = SettledGeometry(login);

    std::string menu = OpenHelp(alice, login);
    ASSERT_FALSE(menu.empty()) << "the Help menu drops down below the tool bar\n" << Log();
    Screenshot(Dir, "root", "lq-sign-in-help.png");
    // "Troubleshooting", the last item: the troubleshooting topic of the online manual.
    Tool("xdotool", {"mousemove", "--window", menu, "40", std::to_string(MenuItemY(5, true)), "click", "1"});
    EXPECT_TRUE(RunUntil(
        [&] { return Opener.Opened().find("topicId=t-luf155h4ejwrdqf5t3c0id07ur") != std::string::npos; }, cWaitMs))
        << Opener.Opened() << Log();

    // "Online Manual", the third: the manual's start page.
    menu = OpenHelp(alice, login);
    ASSERT_FALSE(menu.empty()) << Log();
    const size_t opened = Opener.Opened().size();
    Tool("xdotool", {"mousemove", "--window", menu, "40", std::to_string(MenuItemY(2, false)), "click", "1"});
    EXPECT_TRUE(RunUntil([&] { return Opener.Opened().size() > opened; }, cWaitMs)) << Log();
    EXPECT_NE(Opener.Opened().substr(opened).find("https://"), std::string::npos) << Opener.Opened();
    EXPECT_EQ(Opener.Opened().substr(opened).find("topicId"), std::string::npos) << Opener.Opened();

    // "Settings...": the connection settings; its close box ends it, the sign-in window stays.
    menu = OpenHelp(alice, login);
    ASSERT_FALSE(menu.empty()) << Log();
    Tool("xdotool", {"mousemove", "--window", menu, "40", std::to_string(MenuItemY(4, true)), "click", "1"});
    const std::string settings = PollForWindow(alice.Pid(), "^Connection Settings$");
    ASSERT_FALSE(settings.empty()) << Log();
    Screenshot(Dir, settings, "lq-connection-settings.png");
    // The key goes to the window that has the keyboard: the window manager may make the dialog the active
    // window a moment before the focus, left on the sign-in window by the closing menu, follows. As a user
    // would, the test brings the dialog to the front until it has the keyboard, then presses the key.
    const auto focused = [] {
        const std::vector<std::string> ids = vxtest::WindowIds(Tool("xdotool", {"getwindowfocus"}));
        return ids.empty() ? std::string() : ids.front();
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            if (focused() == settings) return true;
            Tool("xdotool", {"windowactivate", "--sync", settings});
            return focused() == settings;
        },
        cWaitMs))
        << "the keyboard is on " << focused() << ", the dialog is " << settings << "\n"
        << Log();
    Tool("xdotool", {"key", "--window", settings, "alt+F4"});
    EXPECT_TRUE(RunUntil(
        [&] {
            return vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--name", "^Connection Settings$"}))
                .empty();
        },
        cWaitMs));
    EXPECT_EQ(alice.Wait(0), -1) << "the program still runs";
    EXPECT_FALSE(PollForWindow(alice.Pid(), "^Quorvane$").empty());
    alice.Stop();
}

// More pixels than the connecting ring's dots cover.
constexpr long cRingPixels = 5000;

// How many sign-ins (connect requests) the server has taken in.
size_t Connects(const TvxPresenceServer& lServer) {
    size_t n = 0;
    for (const auto& r : lServer.Requests())
        if (r.Command == "connect") ++n;
    return n;
}

TEST_F(LqSignIn, ConnectingTurnsTheAnimationUntilCancelWhichOffersAKeptNetworkAnswerOnlyWhenThereIsOne) {
    // The server is out of service: the program keeps trying, connecting, until the user cancels. It tries about
    // every second, and each try may be sent more than once; a slow machine must not see the faults run out
    // (the program would sign in and hide the sign-in window under the test's clicks).
    constexpr int cOutOfServiceAnswers = 20000;
    for (int i = 0; i < cOutOfServiceAnswers; ++i)
        Server.AddFault({"connect", TvxPresenceServer::TFaultKind::Status, 503});
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, {"USERNAME=alice@local"}));
    const std::string login = SignInWindow(alice);
    ASSERT_FALSE(login.empty()) << Log();
    Tool("xdotool", {"key", "--window", login, "Tab"});
    Tool("xdotool", {"type", "--delay", "30", "alice"});
    Tool("xdotool", {"key", "Return"});
    ASSERT_TRUE(RunUntil([&] { return Connects(Server) >= 1; }, cWaitMs)) << Log();

    // While it connects, the ring turns: two looks a moment apart differ in a few of its dots (not in the
    // thousands of pixels of a change of state, or of the error bar that each new try hides and shows).
    const auto turning = [&](const std::string& lName) {
        const std::string first = Screenshot(Dir, login, lName + "-1.png");
        Tool("xdotool", {"sleep", "0.4"});
        const long changed = DifferingPixels(first, Screenshot(Dir, login, lName + "-2.png"));
        return changed > 0 && changed < cRingPixels;
    };
    EXPECT_TRUE(RunUntil([&] { return turning("lq-connecting"); }, cWaitMs));
    Screenshot(Dir, login, "lq-connecting.png");

    // Cancel (below the animation) brings the input back and, with no kept answer, asks nothing.
    const std::vector<std::string> before = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", login, "241", "399", "click", "1"});
    Tool("xdotool", {"sleep", "1"});
    Screenshot(Dir, login, "lq-cancelled.png");
    EXPECT_EQ(VisibleWindows(alice.Pid()), before);
    const size_t tries = Connects(Server);

    // With a kept answer in the program's private folder, Cancel offers it; Yes opens it.
    const std::string kept = Runtime + "/vx/lq/response.html";
    std::ofstream(kept) << "<html><body>proxy says no</body></html>";
    Tool("xdotool", {"mousemove", "--window", login, "240", "235", "click", "1"});
    Tool("xdotool", {"key", "Return"});
    ASSERT_TRUE(RunUntil([&] { return Connects(Server) > tries; }, cWaitMs)) << Log();
    EXPECT_TRUE(RunUntil([&] { return turning("lq-connecting-again"); }, cWaitMs));
    const std::vector<std::string> connecting = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", login, "241", "399", "click", "1"});
    std::vector<std::string> dialog;
    ASSERT_TRUE(RunUntil(
        [&] {
            dialog.clear();
            for (const std::string& id : VisibleWindows(alice.Pid()))
                if (std::find(connecting.begin(), connecting.end(), id) == connecting.end()) dialog.push_back(id);
            return !dialog.empty();
        },
        cWaitMs))
        << Tool("xwininfo", {"-root", "-tree"}) << "\nexit " << alice.Wait(0) << "\n"
        << vxtest::ReadFileBytes(Dir.File("data/Halvern/Quorvane/lq.log"));
    Tool("xdotool", {"windowactivate", "--sync", dialog.front()});
    Screenshot(Dir, dialog.front(), "lq-review-answer.png");
    // "Yes", the first of the two buttons at the dialog's bottom right.
    const std::array<int, 4> box = SettledGeometry(dialog.front());
    Tool("xdotool", {"mousemove", "--window", dialog.front(), std::to_string(box[2] - 160), std::to_string(box[3] - 26),
                     "click", "1"});
    EXPECT_TRUE(RunUntil([&] { return Opener.Opened().find(kept) != std::string::npos; }, cWaitMs))
        << Opener.Opened() << Log();
    alice.Stop();
}

// A pixel of a picture as "r,g,b".
std::string Pixel(const std::string& lFile, int lX, int lY) {
    std::string out =
        Tool("convert", {lFile, "-format",
                         "%[fx:int(255*p{" + std::to_string(lX) + "," + std::to_string(lY) + "}.r)],%[fx:int(255*p{" +
                             std::to_string(lX) + "," + std::to_string(lY) + "}.g)],%[fx:int(255*p{" +
                             std::to_string(lX) + "," + std::to_string(lY) + "}.b)]",
                         "info:"});
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
        out.pop_back();
    return out;
}

TEST_F(LqSignIn, TheOwnPictureIsACircleThatLightsUnderThePointerAndSignsInAgainAfterTheStoresWereReloaded) {
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, {"USERNAME=alice@local", "PASSWORD=alice"}));
    std::string main = PollForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log();
    Tool("xdotool", {"windowactivate", "--sync", main});
    SettledGeometry(main);
    // The picture (40 x 40 below the menu bar, in the side menu's top) is the drawn default, Alice's initial on
    // the colour her name gives, inside its inscribed circle; its corners show the side menu.
    const int cx = 49, cy = 65;
    // The main window is mapped before it has painted over the sign-in window it replaces, and a window
    // capture without a compositor reads the screen: wait for the picture.
    std::string shot;
    const auto pictureShown = [&](const char* lFile) {
        return RunUntil(
            [&] {
                shot = Screenshot(Dir, main, lFile);
                return Pixel(shot, cx, cy) == "142,36,170";
            },
            cWaitMs);
    };
    EXPECT_TRUE(pictureShown("lq-own-picture.png")) << Pixel(shot, cx, cy);
    EXPECT_EQ(Pixel(shot, cx - 18, cy - 18), Pixel(shot, 8, 34)) << "outside the circle";
    EXPECT_NE(Pixel(shot, cx + 10, cy + 16), "0,0,0") << "the state picture at its corner";

    // Under the pointer the picture's area lights up; it goes dark again once the pointer left it.
    Tool("xdotool", {"mousemove", "--window", main, std::to_string(cx), std::to_string(cy)});
    EXPECT_TRUE(RunUntil(
        [&] { return Pixel(Screenshot(Dir, main, "lq-own-picture-hover.png"), 8, 34) == "191,233,239"; }, cWaitMs));
    Tool("xdotool", {"mousemove", "--window", main, "300", "300"});
    EXPECT_TRUE(RunUntil(
        [&] { return Pixel(Screenshot(Dir, main, "lq-own-picture-left.png"), 8, 34) != "191,233,239"; }, cWaitMs));

    // A click opens the own-account balloon: while it is open the picture's area stays marked, the pointer
    // elsewhere or not; a click back into the window closes the balloon and the mark goes.
    const std::string cMarked = "0,168,193";
    const std::vector<std::string> before = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", main, std::to_string(cx), std::to_string(cy), "click", "1"});
    const std::vector<std::string> balloon = NewWindows(alice.Pid(), before);
    ASSERT_FALSE(balloon.empty()) << "the balloon opens";
    Tool("xdotool", {"mousemove", "--window", main, "300", "300"});
    EXPECT_TRUE(RunUntil([&] { return Pixel(Screenshot(Dir, main, "lq-own-picture-balloon.png"), 8, 34) == cMarked; },
                         cWaitMs));
    Screenshot(Dir, "root", "lq-own-account-balloon.png");
    Tool("xdotool", {"click", "1"});
    const auto balloonShown = [&] {
        for (const std::string& id : VisibleWindows(alice.Pid()))
            if (std::find(balloon.begin(), balloon.end(), id) != balloon.end()) return true;
        return false;
    };
    EXPECT_TRUE(RunUntil([&] { return !balloonShown(); }, cWaitMs)) << "the balloon closes";
    EXPECT_TRUE(RunUntil(
        [&] {
            const std::string pixel = Pixel(Screenshot(Dir, main, "lq-own-picture-balloon-closed.png"), 8, 34);
            return pixel != cMarked && pixel != "191,233,239";
        },
        cWaitMs));

    // Made smaller by the user, the window stops at its smallest size.
    Tool("xdotool", {"windowsize", "--sync", main, "200", "200"});
    const std::array<int, 4> small = SettledGeometry(main);
    EXPECT_EQ(small[2], 512);
    EXPECT_EQ(small[3], 649);

    // Logout: the account's stores are written and read again; the next sign-in finds Alice's entries and
    // shows her picture again (not the black of the signed-out window).
    Tool("xdotool", {"mousemove", "--window", main, "49", std::to_string(small[3] - 30), "click", "1"});
    const std::string login = PollForWindow(alice.Pid(), "^Quorvane$");
    ASSERT_FALSE(login.empty()) << Log();
    EXPECT_NE(vxtest::ReadFileBytes(Dir.File("data/Halvern/Quorvane/lq_accounts.xml")).find("alice@local"),
              std::string::npos);
    Tool("xdotool", {"windowactivate", "--sync", login});
    Screenshot(Dir, login, "lq-signed-out.png");
    Tool("xdotool", {"mousemove", "--window", login, "240", "235", "click", "1"});
    Tool("xdotool", {"key", "Return"});
    main = PollForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log();
    Tool("xdotool", {"windowactivate", "--sync", main});
    SettledGeometry(main);
    EXPECT_TRUE(pictureShown("lq-own-picture-again.png")) << Pixel(shot, cx, cy);
    alice.Stop();
}

// Whether a window sits inside trayer's status area (its "panel" window is among its first ancestors).
bool InStatusArea(const std::string& lWindow) {
    std::string id = lWindow;
    for (int level = 0; level < 3 && !id.empty(); ++level) {
        const std::string tree = Tool("xwininfo", {"-tree", "-id", id});
        const size_t at = tree.find("Parent window id: ");
        if (at == std::string::npos) return false;
        const size_t end = tree.find('\n', at);
        const std::string line = tree.substr(at, end - at);
        if (line.find("\"panel\"") != std::string::npos) return true;
        const size_t hex = line.find("0x");
        id = hex == std::string::npos ? std::string() : line.substr(hex, line.find(' ', hex) - hex);
    }
    return false;
}

TEST_F(LqSignIn, TheTrayIconComesBackWhenTheStatusAreaRestartsAndLogoutAndExitFromItsMenuEndsTheProgram) {
    VX_REQUIRE_PROGRAM("trayer");
    VX_REQUIRE_PROGRAM("xwininfo");
    const std::vector<std::string> trayer{vxtest::FindProgram("trayer"),
                                          "--edge",
                                          "bottom",
                                          "--align",
                                          "right",
                                          "--widthtype",
                                          "request",
                                          "--height",
                                          "24",
                                          "--SetDockType",
                                          "true",
                                          "--SetPartialStrut",
                                          "true"};
    vxtest::ChildProcess tray;
    ASSERT_TRUE(tray.Start(trayer, Dir.File("trayer.log")));
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, {"USERNAME=alice@local"}));
    const std::string login = SignInWindow(alice);
    ASSERT_FALSE(login.empty()) << Log();
    // The program's icon in the status area at the screen's bottom.
    const auto iconShown = [&](std::string& lIcon) {
        lIcon.clear();
        for (const std::string& id : VisibleWindows(alice.Pid()))
            if (const auto g = Geometry(id); id != login && g[2] > 0 && g[2] <= 64 && g[3] <= 64 && g[1] > 700)
                lIcon = id;
        return !lIcon.empty();
    };
    std::string icon;
    ASSERT_TRUE(RunUntil([&] { return iconShown(icon); }, cWaitMs)) << Log();
    ASSERT_TRUE(InStatusArea(icon));

    // The desktop's status area ends and a new one starts: the icon is put into the new one.
    tray.Stop();
    ASSERT_TRUE(RunUntil([&] { return !InStatusArea(icon); }, cWaitMs)) << "the icon left with its status area";
    vxtest::ChildProcess again;
    ASSERT_TRUE(again.Start(trayer, Dir.File("trayer-again.log")));
    ASSERT_TRUE(RunUntil([&] { return iconShown(icon) && InStatusArea(icon); }, cWaitMs)) << Log();

    // The tray icon's menu opens above the status area; "Logout and Exit", its last item, ends the program.
    const std::vector<std::string> asking = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", icon, "5", "5", "click", "3"});
    std::string trayMenu;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), asking))
                if (Geometry(id)[3] > 3 * cMenuItemHeight) trayMenu = id;
            return !trayMenu.empty();
        },
        cWaitMs))
        << Log();
    const std::array<int, 4> place = SettledGeometry(trayMenu);
    Screenshot(Dir, "root", "lq-tray-logout.png");
    EXPECT_LE(place[1] + place[3], Geometry(icon)[1]) << "the menu stands above the status area";
    Tool("xdotool", {"mousemove", "--window", trayMenu, "40", std::to_string(MenuItemY(2, true)), "click", "1"});
    EXPECT_EQ(alice.Wait(cWaitMs), 0) << Log();
    again.Stop();
}

// The middle of the close box at the right end of the window's title bar, on the screen: the title bar is the
// frame's top, and the box stands its own height's half from the frame's right edge.
std::array<int, 2> CloseBox(const std::string& lWindow) {
    const std::string info = Tool("xwininfo", {"-id", lWindow});
    const auto field = [&](const char* lName) {
        const size_t at = info.find(lName);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(lName));
    };
    const int left = field("Absolute upper-left X:"), top = field("Absolute upper-left Y:"), width = field("Width:");
    // left, right, top, bottom
    const std::string extents = Tool("xprop", {"-id", lWindow, "_NET_FRAME_EXTENTS"});
    std::array<int, 4> frame{};
    if (const size_t eq = extents.find('='); eq != std::string::npos)
        std::sscanf(extents.c_str() + eq + 1, "%d, %d, %d, %d", &frame[0], &frame[1], &frame[2], &frame[3]);
    return {left + width + frame[1] - frame[2] / 2 - 2, top - frame[2] / 2};
}

// The signed-in window's close question is open when the user picks "Logout and Exit" from the tray icon's
// menu: the question goes and the program ends without an answer to it.
TEST_F(LqSignIn, LogoutAndExitFromTheTrayEndsTheProgramUnderAnOpenQuestion) {
    VX_REQUIRE_PROGRAM("trayer");
    VX_REQUIRE_PROGRAM("xwininfo");
    vxtest::ChildProcess tray;
    ASSERT_TRUE(tray.Start({vxtest::FindProgram("trayer"), "--edge", "bottom", "--align", "right", "--widthtype",
                            "request", "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true"},
                           Dir.File("trayer.log")));
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, {"USERNAME=alice@local", "PASSWORD=alice"}));
    const std::string main = PollForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log();
    std::string icon;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : VisibleWindows(alice.Pid()))
                if (const auto g = Geometry(id); id != main && g[2] > 0 && g[2] <= 64 && g[3] <= 64 && g[1] > 700)
                    icon = id;
            return !icon.empty() && InStatusArea(icon);
        },
        cWaitMs))
        << Log();

    // Closing the window by the close box of its title bar asks whether to log out or to go to the tray.
    // Clicked, not closed by the window manager's Alt+F4: under load openbox now and then kept the keyboard
    // grabbed after that binding, and the pointer's clicks that followed never reached the program.
    Tool("xdotool", {"windowactivate", "--sync", main});
    SettledGeometry(main);
    const std::vector<std::string> beforeQuestion = VisibleWindows(alice.Pid());
    const std::array<int, 2> closeBox = CloseBox(main);
    Tool("xdotool", {"mousemove", "--sync", std::to_string(closeBox[0]), std::to_string(closeBox[1]), "click", "1"});
    std::string question;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), beforeQuestion))
                if (Geometry(id)[2] > 200) question = id;
            return !question.empty();
        },
        cWaitMs))
        << Log();
    SettledGeometry(question);
    Screenshot(Dir, "root", "lq-tray-exit-question.png");

    const std::vector<std::string> beforeMenu = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", icon, "5", "5", "click", "3"});
    std::string trayMenu;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), beforeMenu))
                if (Geometry(id)[3] > 6 * cMenuItemHeight) trayMenu = id;
            return !trayMenu.empty();
        },
        cWaitMs))
        << "the tray's menu opens under the question" << Log();
    SettledGeometry(trayMenu);
    Screenshot(Dir, "root", "lq-tray-exit-menu.png");
    // "Logout and Exit" comes after six items and two separators.
    const int y = cMenuPadding + 6 * cMenuItemHeight + 2 * cMenuSeparatorHeight + cMenuItemHeight / 2;
    Tool("xdotool", {"mousemove", "--window", trayMenu, "40", std::to_string(y), "click", "1"});
    EXPECT_EQ(alice.Wait(cWaitMs), 0) << Log();
}

// A window's centre, from its geometry.
std::array<int, 2> Centre(const std::array<int, 4>& lGeometry) {
    return {lGeometry[0] + lGeometry[2] / 2, lGeometry[1] + lGeometry[3] / 2};
}

// The program's window that came since lBefore with a caption (the window manager's frames around it have
// none), waiting for it; empty when none came.
std::string NewCaptionedWindow(pid_t lPid, const std::vector<std::string>& lBefore, std::string* lCaption = nullptr) {
    std::string found;
    RunUntil(
        [&] {
            for (const std::string& id : NewWindows(lPid, lBefore))
                if (std::string name = Tool("xdotool", {"getwindowname", id}); name.size() > 1) {
                    found = id;
                    if (lCaption) *lCaption = name.substr(0, name.size() - 1);
                }
            return !found.empty();
        },
        cWaitMs);
    return found;
}

bool Gone(const std::string& lWindow, pid_t lPid) {
    return RunUntil(
        [&] {
            const std::vector<std::string> now = VisibleWindows(lPid);
            return std::find(now.begin(), now.end(), lWindow) == now.end();
        },
        cWaitMs);
}

// The About window of the conference client, 400 x 300: the site and the notices links one above the other at
// its bottom left, Close at its bottom right.
constexpr int cAboutWidth = 400, cAboutHeight = 300;
constexpr int cAboutSiteY = 258, cAboutNoticesY = 275, cAboutCloseX = 350, cAboutCloseY = 268;
// The legal notices' Close, at the bottom right of their 571 x 310.
constexpr int cNoticesCloseX = 515, cNoticesCloseY = 283;
// The main menu's Help: Settings..., -, Online Manual, Troubleshooting, -, About Quorvane.
constexpr int cMainHelpX = 384, cMainHelpAboutY = 4 + 3 * 24 + 2 * 9 + 12;

TEST_F(LqSignIn, AboutFromEitherWindowsHelpShowsTheProductCentredOnItAndItsLinksOpenTheSiteAndTheNotices) {
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, {"USERNAME=alice@local"}));
    const std::string login = SignInWindow(alice);
    ASSERT_FALSE(login.empty()) << Log();

    // The sign-in window's Help, "About Quorvane" (its first item): the product's window, centred on it.
    std::vector<std::string> before = VisibleWindows(alice.Pid());
    std::string menu = OpenHelp(alice, login);
    ASSERT_FALSE(menu.empty()) << Log();
    // The menu itself has the program's name as its caption until it goes.
    before.push_back(menu);
    Tool("xdotool", {"mousemove", "--window", menu, "40", std::to_string(MenuItemY(0, false)), "click", "1"});
    std::string caption;
    std::string about = NewCaptionedWindow(alice.Pid(), before, &caption);
    ASSERT_FALSE(about.empty()) << Log();
    const std::array<int, 4> place = SettledGeometry(about);
    EXPECT_EQ(caption, "Quorvane");
    EXPECT_EQ(place[2], cAboutWidth);
    EXPECT_EQ(place[3], cAboutHeight);
    for (size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(Centre(place)[k], Centre(Place)[k], 2) << "centred on the sign-in window, " << k;
    Screenshot(Dir, about, "lq-about.png");

    // Its site link opens the service's site; its notices link the legal notices, which Close ends.
    Tool("xdotool", {"mousemove", "--window", about, "40", std::to_string(cAboutSiteY), "click", "1"});
    EXPECT_TRUE(RunUntil([&] { return Opener.Opened() == "https://www.quorvane.com\n"; }, cWaitMs)) << Opener.Opened();
    Tool("xdotool", {"mousemove", "--window", about, "40", std::to_string(cAboutNoticesY), "click", "1"});
    const std::string notices = PollForWindow(alice.Pid(), "^Legal Notices$");
    ASSERT_FALSE(notices.empty()) << Log();
    SettledGeometry(notices);
    Screenshot(Dir, "root", "lq-legal-notices.png");
    Tool("xdotool", {"mousemove", "--window", notices, std::to_string(cNoticesCloseX), std::to_string(cNoticesCloseY),
                     "click", "1"});
    EXPECT_TRUE(Gone(notices, alice.Pid()));
    Tool("xdotool",
         {"mousemove", "--window", about, std::to_string(cAboutCloseX), std::to_string(cAboutCloseY), "click", "1"});
    EXPECT_TRUE(Gone(about, alice.Pid())) << "Close ends the About window";

    // "Check for Updates" answers in a task dialog centred on the sign-in window as well.
    before = VisibleWindows(alice.Pid());
    menu = OpenHelp(alice, login);
    ASSERT_FALSE(menu.empty()) << Log();
    before.push_back(menu);
    Tool("xdotool", {"mousemove", "--window", menu, "40", std::to_string(MenuItemY(1, false)), "click", "1"});
    const std::string dialog = NewCaptionedWindow(alice.Pid(), before);
    ASSERT_FALSE(dialog.empty()) << Log();
    const std::array<int, 4> answer = SettledGeometry(dialog);
    Screenshot(Dir, "root", "lq-up-to-date.png");
    for (size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(Centre(answer)[k], Centre(Place)[k], 2) << "centred on the sign-in window, " << k;
    // Its OK at the bottom right.
    Tool("xdotool", {"mousemove", "--window", dialog, std::to_string(answer[2] - 60), std::to_string(answer[3] - 25),
                     "click", "1"});
    EXPECT_TRUE(Gone(dialog, alice.Pid()));

    // Signed in, the main window's Help has the same item; the window comes centred on the main window.
    Tool("xdotool", {"mousemove", "--window", login, "240", "235", "click", "1"});
    Tool("xdotool", {"type", "--delay", "30", "alice"});
    Tool("xdotool", {"key", "Return"});
    const std::string main = PollForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log();
    Tool("xdotool", {"windowactivate", "--sync", main});
    const std::array<int, 4> mainPlace = SettledGeometry(main);
    before = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", main, std::to_string(cMainHelpX), "12", "click", "1"});
    std::string help;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), before))
                if (Geometry(id)[3] > 5 * cMenuItemHeight) help = id;
            return !help.empty();
        },
        cWaitMs))
        << Log();
    SettledGeometry(help);
    Screenshot(Dir, "root", "lq-main-help.png");
    before = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", help, "40", std::to_string(cMainHelpAboutY), "click", "1"});
    about = NewCaptionedWindow(alice.Pid(), before, &caption);
    ASSERT_FALSE(about.empty()) << Log();
    EXPECT_EQ(caption, "Quorvane");
    const std::array<int, 4> again = SettledGeometry(about);
    for (size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(Centre(again)[k], Centre(mainPlace)[k], 2) << "centred on the main window, " << k;
    Screenshot(Dir, about, "lq-about-signed-in.png");
    Tool("xdotool",
         {"mousemove", "--window", about, std::to_string(cAboutCloseX), std::to_string(cAboutCloseY), "click", "1"});
    EXPECT_TRUE(Gone(about, alice.Pid()));
    EXPECT_EQ(alice.Wait(0), -1) << "the program still runs";
    alice.Stop();
}

// A catalogue of the program's texts for a language, in the user's language folder.
bool WriteCatalogue(const std::string& lDataFolder, const std::string& lLanguage,
                    const std::vector<std::pair<std::string, std::string>>& lTexts) {
    const std::string folder = lDataFolder + "/Languages/" + lLanguage + "/LC_MESSAGES";
    std::filesystem::create_directories(folder);
    std::ofstream po(folder + "/lq.po");
    po << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (const auto& [from, to] : lTexts)
        po << "\nmsgid \"" << from << "\"\nmsgstr \"" << to << "\"\n";
    po.close();
    std::string output;
    return vxtest::RunCommand({vxtest::FindProgram("msgfmt"), "-o", folder + "/lq.mo", folder + "/lq.po"}, &output) ==
           0;
}

TEST_F(LqSignIn, AlicesStoredLanguageAndHotKeyTakeEffectWhenSheSignsIn) {
    VX_REQUIRE_PROGRAM("msgfmt");
    // Alice keeps German and Ctrl+Alt+Q, which shows or hides the main window.
    const std::string data = Dir.File("data/Halvern/Quorvane");
    ASSERT_TRUE(WriteCatalogue(data, "de", {{"Settings", "Einstellungen"}}));
    {
        TvxXmlDocumentEx doc;
        TXMLCommonSettingsData common(&doc);
        common.AddUser(0, u"alice@local");
        common.GetActiveSettings()->GetLanguage().SetValue(u"de");
        common.SaveToFile(UTF8Decode(data + "/Common_settings.xml"));
    }
    {
        TvxXmlDocumentEx doc;
        TXMLLQSettingsData settings(&doc);
        settings.SetXMLFileName(UTF8Decode(data + "/lq_settings.xml"));
        settings.AddUser(0, u"alice@local");
        settings.GetActiveSettings()->GetHotKeyShowLQWin().SetValue(u"Ctrl+Alt+Q");
    }
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, {"USERNAME=alice@local", "PASSWORD=alice"}));
    const std::string main = PollForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log();
    Tool("xdotool", {"windowactivate", "--sync", main});
    SettledGeometry(main);

    // Held down while the window is in front, the hot key hides it; held again, it brings it back. The window
    // shows before the sign-in's last steps, which take the account's hot key: a press meanwhile does nothing,
    // and the user presses again.
    const auto shown = [&] {
        const std::vector<std::string> now = VisibleWindows(alice.Pid());
        return std::find(now.begin(), now.end(), main) != now.end();
    };
    ASSERT_TRUE(RunUntil([&] { return Tool("xdotool", {"getactivewindow"}) == main + "\n"; }, cWaitMs));
    constexpr int cPresses = 5, cPressMs = 5000;
    for (const bool visible : {false, true}) {
        int presses = 0;
        bool done = false;
        while (!done && presses++ < cPresses) {
            Tool("xdotool", {"keydown", "ctrl+alt+q"});
            done = RunUntil([&] { return shown() == visible; }, cPressMs);
            Tool("xdotool", {"keyup", "ctrl+alt+q"});
        }
        EXPECT_TRUE(done) << (visible ? "brought back" : "hidden")
                          << "; active: " << Tool("xdotool", {"getactivewindow"}) << "main: " << main << "\n"
                          << Tool("xprop", {"-id", main, "_NET_WM_STATE", "WM_STATE"});
        ::testing::Test::RecordProperty(visible ? "presses_to_show" : "presses_to_hide", presses);
    }

    // Her language: the settings window's caption from the catalogue.
    Tool("xdotool", {"windowactivate", "--sync", main});
    SettledGeometry(main);
    const std::vector<std::string> before = VisibleWindows(alice.Pid());
    Tool("xdotool", {"mousemove", "--window", main, std::to_string(cMainHelpX), "12", "click", "1"});
    std::string help;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), before))
                if (Geometry(id)[3] > 5 * cMenuItemHeight) help = id;
            return !help.empty();
        },
        cWaitMs))
        << Log();
    Tool("xdotool", {"mousemove", "--window", help, "40", std::to_string(MenuItemY(0, false)), "click", "1"});
    EXPECT_FALSE(PollForWindow(alice.Pid(), "^Einstellungen$").empty()) << Log();
    alice.Stop();
}

} // namespace
