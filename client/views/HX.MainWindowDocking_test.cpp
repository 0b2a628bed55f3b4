// The main window's layout under Xvfb with openbox, driven by xdotool as a user: F11 takes the window into
// and out of full screen, a key held is down for the window, drags of the video area by its header light and drop on
// the dock zones (never for a short drag nor for the layout shown), and the floating video window takes the client
// rectangle the layout manager asks for, minimises when asked for a place far off, and when the user closes it the
// window goes back from the share-only arrangement to the classic layout it came from. A size that reaches the
// window before the window manager answered its request for full screen leaves the request standing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

struct TBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int X() const { return (Left + Right) / 2; }
    int Y() const { return (Top + Bottom) / 2; }
};

class MainWindowDocking : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(Display.Start("1280x1024x24", 120)) << Display.Log();
        if (WithWindowManager()) {
            WriteWindowManagerConfig();
            ASSERT_TRUE(Display.StartWindowManager());
        }
        { std::ofstream(Dir.File("cmd")); }
        ASSERT_TRUE(Probe.Start({VX_VIEWS_MAIN_PROBE, Dir.File("stop"), Dir.File("cmd")}, Out));
        ASSERT_TRUE(LogHas("ready")) << Log();
        Window = Value("window");
        ASSERT_FALSE(Window.empty()) << Log();
    }
    void TearDown() override {
        { std::ofstream(Dir.File("stop")).put('x'); }
        EXPECT_EQ(Probe.Wait(30000), 0) << Log();
    }
    virtual bool WithWindowManager() const { return true; }
    // The window manager's usual settings, and Alt+Shift+F for its own full-screen switch.
    void WriteWindowManagerConfig() {
        std::string rc = vxtest::ReadFileBytes("/etc/xdg/openbox/rc.xml");
        const size_t at = rc.find("<keyboard>");
        if (at == std::string::npos) return;
        rc.insert(at + std::strlen("<keyboard>"),
                  "<keybind key=\"A-S-f\"><action name=\"ToggleFullscreen\"/></keybind>");
        Run("mkdir", {"-p", Dir.File("config/openbox")});
        std::ofstream(Dir.File("config/openbox/rc.xml")) << rc;
    }
    std::string Log() const { return vxtest::ReadFileBytes(Out); }
    bool LogHas(const std::string& line) {
        return RunUntil([&] { return Log().find(line) != std::string::npos; }, 60000);
    }
    // The rest of the last line that starts with lKey and a blank.
    std::string Value(const std::string& lKey) {
        const std::string log = "\n" + Log();
        const size_t at = log.rfind("\n" + lKey + " ");
        if (at == std::string::npos) return {};
        const size_t from = at + lKey.size() + 2;
        return log.substr(from, log.find('\n', from) - from);
    }
    TBox Box(const std::string& lKey) {
        std::istringstream in(Value(lKey));
        TBox b;
        in >> b.Left >> b.Top >> b.Right >> b.Bottom;
        return b;
    }
    std::string State() { return Value("state"); }
    bool StateHas(const std::string& lPart) {
        return RunUntil([&] { return State().find(lPart) != std::string::npos; }, 30000);
    }
    void Command(const std::string& lLine) { std::ofstream(Dir.File("cmd"), std::ios::app) << lLine << "\n"; }
    std::string Run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), vxtest::FindProgram(program));
        std::string output;
        EXPECT_EQ(vxtest::RunCommand(args, &output, 20000), 0) << program << " " << args[1];
        return output;
    }
    void Xdo(std::vector<std::string> args) { Run("xdotool", std::move(args)); }
    void MouseTo(int X, int Y) { Xdo({"mousemove", "--sync", std::to_string(X), std::to_string(Y)}); }
    // Presses on the video area's header, moves through the points and lets go at the last; the first point
    // lies past the drag's start threshold. Each move waits until the window has followed it, as a user's
    // hand follows the dragged picture: a busy window finds the moves queued together and takes only the
    // last one, and it would see the drag start and end at the drop point, a drag of no length.
    void Drag(const std::vector<std::pair<int, int>>& lPath) {
        const TBox header = Box("header");
        const std::string drag = std::to_string(Drops());
        Xdo({"windowactivate", "--sync", Window});
        MouseTo(header.X(), header.Y());
        Xdo({"mousedown", "1"});
        for (const auto& [x, y] : lPath) {
            MouseTo(x, y);
            const std::string seen = drag + " " + std::to_string(x) + " " + std::to_string(y);
            EXPECT_TRUE(RunUntil([&] { return Value("drag") == seen; }, 30000))
                << "the drag's move to " << x << "," << y << " never reached the window: " << Log();
        }
        Xdo({"mouseup", "1"});
    }
    void Screenshot(const std::string& name) {
        const std::string dir = VX_FMX_ARTEFACTS;
        Run("mkdir", {"-p", dir});
        Run("import", {"-window", "root", dir + "/" + name});
    }
    int Drops() { return std::atoi(State().substr(State().find("drops=") + 6).c_str()); }
    // A drag of the video area as Drag does, waiting until the window has taken its drop.
    void DragAndWait(const std::vector<std::pair<int, int>>& lPath) {
        const int before = Drops();
        Drag(lPath);
        EXPECT_TRUE(RunUntil([&] { return Drops() == before + 1; }, 30000)) << Log();
    }
    // Forgets the bars lit so far, once the probe has.
    void Reset() {
        Command("reset");
        EXPECT_TRUE(RunUntil([&] { return State().find("lit=0000") != std::string::npos; }, 30000)) << Log();
    }
    char Lit(int lZone) { return State()[State().find("lit=") + 4 + lZone]; }

    vxtest::TempDir Dir;
    vxtest::ScopedEnv Home{"HOME", Dir.Path()};
    vxtest::ScopedEnv Config{"XDG_CONFIG_HOME", Dir.File("config")};
    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    vxtest::XDisplay Display{Dir};
    vxtest::ChildProcess Probe;
    const std::string Out = Dir.File("probe.out");
    std::string Window;
};

TEST_F(MainWindowDocking, F11SwitchesFullScreenAndTheMenuFollowsAndAHeldKeyIsDown) {
    // The key state the hot keys are polled by: down while xdotool holds it.
    ASSERT_TRUE(StateHas("shift=0")) << Log();
    Xdo({"keydown", "shift"});
    EXPECT_TRUE(StateHas("shift=1")) << Log();
    Xdo({"keyup", "shift"});
    EXPECT_TRUE(StateHas("shift=0")) << Log();

    Xdo({"windowactivate", "--sync", Window});
    Xdo({"key", "F11"});
    ASSERT_TRUE(StateHas("fullscreen=1 checked=1")) << Log();
    ASSERT_TRUE(RunUntil(
        [&] {
            return Run("xprop", {"-id", Window, "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
        },
        20000));
    Screenshot("main-full-screen.png");
    Xdo({"windowactivate", "--sync", Window});
    Xdo({"key", "F11"});
    ASSERT_TRUE(StateHas("fullscreen=0 checked=0")) << Log();
    EXPECT_TRUE(RunUntil(
        [&] {
            return Run("xprop", {"-id", Window, "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") == std::string::npos;
        },
        20000));
}

TEST_F(MainWindowDocking, TheWindowManagersOwnFullScreenSwitchIsFollowedByTheWindow) {
    if (vxtest::ReadFileBytes("/etc/xdg/openbox/rc.xml").find("<keyboard>") == std::string::npos)
        GTEST_SKIP() << "no openbox configuration to extend";
    const auto wmFullScreen = [&] {
        return Run("xprop", {"-id", Window, "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    };
    Xdo({"windowactivate", "--sync", Window});
    Xdo({"key", "alt+shift+f"});
    ASSERT_TRUE(RunUntil(wmFullScreen, 20000));
    EXPECT_TRUE(StateHas("fullscreen=1 checked=1")) << Log();
    Xdo({"windowactivate", "--sync", Window});
    Xdo({"key", "alt+shift+f"});
    ASSERT_TRUE(RunUntil([&] { return !wmFullScreen(); }, 20000));
    EXPECT_TRUE(StateHas("fullscreen=0 checked=0")) << Log();
    // The window's own switch afterwards is not taken back by the window manager's report of it.
    Xdo({"windowactivate", "--sync", Window});
    Xdo({"key", "F11"});
    ASSERT_TRUE(RunUntil(wmFullScreen, 20000));
    EXPECT_TRUE(StateHas("fullscreen=1 checked=1")) << Log();
    Xdo({"windowactivate", "--sync", Window});
    Xdo({"key", "F11"});
    EXPECT_TRUE(StateHas("fullscreen=0 checked=0")) << Log();
    EXPECT_TRUE(RunUntil([&] { return !wmFullScreen(); }, 20000));
}

// No window manager answers the window's requests here, so every size that reaches the window comes before
// the answer to its request for full screen, as a size left from the window manager's own switch just before
// may on a busy machine.
class MainWindowWithoutWindowManager : public MainWindowDocking {
  protected:
    bool WithWindowManager() const override { return false; }
};

TEST_F(MainWindowWithoutWindowManager, ASizeThatComesBeforeTheAnswerToF11LeavesTheWindowInFullScreen) {
    Xdo({"windowfocus", "--sync", Window});
    Xdo({"key", "F11"});
    ASSERT_TRUE(StateHas("fullscreen=1 checked=1")) << Log();
    Xdo({"windowsize", "--sync", Window, "900", "600"});
    // The window takes the size and its full-screen check in one step: once the width shows, both are done.
    ASSERT_TRUE(StateHas("width=900")) << Log();
    EXPECT_NE(State().find("fullscreen=1 checked=1"), std::string::npos) << Log();
    Xdo({"windowfocus", "--sync", Window});
    Xdo({"key", "F11"});
    EXPECT_TRUE(StateHas("fullscreen=0 checked=0")) << Log();
}

TEST_F(MainWindowDocking, DragsOfTheVideoAreaDockOnlyPastThirtyPixelsAndNeverIntoTheLayoutShown) {
    Command("layout 0");
    ASSERT_TRUE(StateHas("layout=0 floating=0")) << Log();
    Reset();
    TBox header = Box("header");
    // 25 pixels along the top zone: no bar lights and nothing docks.
    DragAndWait({{header.X() + 12, header.Y()}, {header.X() + 25, header.Y()}});
    EXPECT_NE(State().find("layout=0 floating=0"), std::string::npos) << Log();
    EXPECT_EQ(Lit(0), '0') << State();
    // Layout 1 shows the videos at the left: its left zone never lights, and a drop there docks nothing.
    const TBox left = Box("zone left");
    DragAndWait({{header.X(), header.Y() + 120}, {left.X(), left.Y() + 60}, {left.X(), left.Y()}});
    EXPECT_NE(State().find("layout=0 floating=0"), std::string::npos) << Log();
    EXPECT_EQ(Lit(1), '0') << "the left bar lit: " << State();

    // Classic: the videos above the side menu, whose top zone never lights.
    Command("layout 6");
    ASSERT_TRUE(StateHas("layout=6 floating=0")) << Log();
    // The side menu opens animated: the places are read once it stands.
    ASSERT_TRUE(StateHas("settled=1")) << Log();
    Reset();
    header = Box("header");
    const TBox side = Box("zone side");
    DragAndWait({{header.X(), header.Y() + 150}, {side.X(), side.Y() + 80}, {side.X(), side.Y()}});
    EXPECT_NE(State().find("layout=6 floating=0"), std::string::npos) << Log();
    EXPECT_EQ(Lit(3), '0') << "the side bar lit: " << State();
    // The main container's top zone lights and takes the drop: Layout 3.
    const TBox top = Box("zone top");
    DragAndWait({{header.X() + 40, header.Y() + 120}, {top.X(), top.Y() + 80}, {top.X(), top.Y()}});
    ASSERT_TRUE(StateHas("layout=2 floating=0")) << Log();
    EXPECT_EQ(Lit(0), '1') << State();
    Screenshot("main-docked-top.png");
}

TEST_F(MainWindowDocking, TheFloatingVideoWindowTakesItsClientRectangleMinimisesFarOffAndClosingGoesBackToClassic) {
    Command("layout 6");
    ASSERT_TRUE(StateHas("layout=6 floating=0")) << Log();
    // The side menu opens animated: the places are read once it stands.
    ASSERT_TRUE(StateHas("settled=1")) << Log();
    Command("float 300 200 620 440");
    ASSERT_TRUE(StateHas("layout=4 floating=1 minimized=0")) << Log();
    EXPECT_NE(State().find("menu=400"), std::string::npos) << State();
    const std::string floating = Value("floatwin");
    ASSERT_FALSE(floating.empty());
    // The client area where it was asked for, whatever frame the window manager drew around it. The window
    // is mapped first and placed by the window manager after it: under load it may still stand where it was
    // created when the state arrives.
    int x = -1, y = -1, w = -1, h = -1;
    RunUntil(
        [&] {
            std::istringstream info(Run("xwininfo", {"-id", floating}));
            const std::pair<const char*, int*> keys[] = {
                {"Absolute upper-left X:", &x}, {"Absolute upper-left Y:", &y}, {"Width:", &w}, {"Height:", &h}};
            for (std::string line; std::getline(info, line);)
                for (const auto& [key, value] : keys)
                    if (const auto at = line.find(key); at != std::string::npos)
                        *value = std::atoi(line.c_str() + at + std::strlen(key));
            return x == 300 && y == 200 && w == 320 && h == 240;
        },
        20000);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    Screenshot("main-videos-floating.png");

    Command("float -20000 -20000 -19680 -19760");
    ASSERT_TRUE(StateHas("floating=1 minimized=1")) << Log();
    EXPECT_TRUE(RunUntil(
        [&] {
            return Run("xprop", {"-id", floating, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
        },
        20000));
    Command("float 300 200 620 440");
    ASSERT_TRUE(StateHas("floating=1 minimized=0")) << Log();
    // Shown again once the window manager has taken it out of the hidden state; keys reach it only then.
    EXPECT_TRUE(RunUntil(
        [&] {
            return Run("xprop", {"-id", floating, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN") == std::string::npos;
        },
        20000));

    // The user closes the floating window: back to classic.
    Xdo({"windowactivate", "--sync", floating});
    Xdo({"key", "alt+F4"});
    ASSERT_TRUE(StateHas("layout=6 floating=0")) << Log();
}

} // namespace
