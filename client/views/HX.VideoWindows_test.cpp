// The floating video windows under Xvfb with openbox, driven by xdotool as a user: Float All from the
// layout menu cascades three always-on-top windows by 20 pixels, a window moved by its title bar and
// released over the area docks at the gap under the pointer (or first into an empty area; the docking sign
// shows over the area while every tile floats), and one released
// outside stays floating; in tabs a tile dragged out of its tab floats.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "testing/XWindows.h"

namespace {

class VideoWindows : public vxtest::XProbeTest {
  protected:
    void SetUp() override {
        for (const char* program : cTools)
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(StartProbe(VX_VIEWS_VIDEO_PROBE)) << Log();
        ASSERT_TRUE(LogHas("ready")) << Log();
    }
    // The last state line the probe printed.
    std::string State() {
        const std::string log = Log();
        const size_t at = log.rfind("state ");
        return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
    }
    // The docking sign's last change the probe printed.
    std::string LastSign() {
        const std::string log = Log();
        const size_t at = log.rfind("docking-sign ");
        return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
    }
    bool StateIs(const std::string& lState) {
        return RunUntil([&] { return State() == lState; }, 20000);
    }
    // The four numbers after the last line that starts with lKey.
    std::vector<int> Numbers(const std::string& lKey) {
        const std::string log = Log();
        std::istringstream in(log.substr(log.rfind(lKey + " ") + lKey.size() + 1));
        std::vector<int> v(4);
        for (int& n : v)
            in >> n;
        return v;
    }
    void Screenshot(const std::string& name) { XProbeTest::Screenshot(VX_FMX_ARTEFACTS, name); }
    // Drags a window by its title bar and lets go at (X, Y) of the pointer (lBeforeRelease runs there, the
    // button still down).
    void DragWindowTo(const std::string& id, int X, int Y, const std::function<void()>& lBeforeRelease = nullptr) {
        const vxtest::TWindowGeometry g = Geometry(id);
        const int bar = TitleBar(id);
        Xdo({"windowactivate", "--sync", id});
        MouseTo(g.X + g.Width / 2, g.Y - bar / 2);
        Xdo({"mousedown", "1"});
        MouseTo(g.X + g.Width / 2 + 15, g.Y - bar / 2 + 10);
        for (int step = 1; step <= 4; ++step)
            MouseTo(g.X + g.Width / 2 + (X - g.X - g.Width / 2) * step / 4,
                    g.Y - bar / 2 + (Y - g.Y + bar / 2) * step / 4);
        if (lBeforeRelease) lBeforeRelease();
        Xdo({"mouseup", "1"});
    }
};

TEST_F(VideoWindows, FloatAllCascadesThreeWindowsOnTopAndAMoveOverTheAreaDocksAtTheGap) {
    ASSERT_TRUE(StateIs("state order=cn=ada,cn=bob,cn=eve floating=")) << Log();
    const std::vector<int> button = Numbers("button"), area = Numbers("area");
    // The layout menu from its button, then Float All by the keyboard (the sixth item).
    Xdo({"windowactivate", "--sync", Window("vxvideoarea")});
    MouseTo(button[0], button[1]);
    Xdo({"click", "1"});
    for (int i = 0; i < 6; ++i)
        Xdo({"key", "Down"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(StateIs("state order= floating=cn=ada,cn=bob,cn=eve")) << Log();
    Screenshot("video-float-all.png");
    std::vector<vxtest::TWindowGeometry> windows;
    for (const char* dn : {"cn=ada", "cn=bob", "cn=eve"}) {
        const std::string id = Window(dn);
        ASSERT_FALSE(id.empty()) << dn;
        EXPECT_NE(Run("xprop", {"-id", id, "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"), std::string::npos) << dn;
        windows.push_back(Geometry(id));
    }
    for (size_t i = 1; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].X - windows[i - 1].X, 20) << i;
        EXPECT_EQ(windows[i].Y - windows[i - 1].Y, 20) << i;
    }

    // Released outside the area: still floating.
    DragWindowTo(Window("cn=eve"), 1100, 800);
    ASSERT_TRUE(RunUntil([&] { return Geometry(Window("cn=eve")).X > 700; }, 20000));
    EXPECT_EQ(State(), "state order= floating=cn=ada,cn=bob,cn=eve");
    // Released over the empty area: docked, the first tile. While every tile floats, the docking sign fades
    // in over the area and out once the window is let go. A fade-in asked while the last move's fade-out
    // still runs is not begun, so the window is held there as a user's hand does, by a pixel to and fro,
    // until the sign shows.
    const int cx = (area[0] + area[2]) / 2, cy = (area[1] + area[3]) / 2;
    DragWindowTo(Window("cn=bob"), cx, cy, [&] {
        int k = 0;
        EXPECT_TRUE(RunUntil(
            [&] {
                MouseTo(cx + ++k % 2, cy);
                return LastSign() == "docking-sign shown";
            },
            20000))
            << Log();
    });
    ASSERT_TRUE(StateIs("state order=cn=bob floating=cn=ada,cn=eve")) << Log();
    EXPECT_TRUE(RunUntil([&] { return LastSign() == "docking-sign hidden"; }, 20000)) << Log();
    // Released over the tile: docked at the end, after it.
    const std::vector<int> bob = Numbers("rect cn=bob");
    DragWindowTo(Window("cn=ada"), (bob[0] + bob[2]) / 2, (bob[1] + bob[3]) / 2);
    ASSERT_TRUE(StateIs("state order=cn=bob,cn=ada floating=cn=eve")) << Log();
    // Released on the gap between the two: docked between them.
    const std::vector<int> first = Numbers("rect cn=bob"), second = Numbers("rect cn=ada");
    DragWindowTo(Window("cn=eve"), (first[2] + second[0]) / 2, (first[1] + first[3]) / 2);
    ASSERT_TRUE(StateIs("state order=cn=bob,cn=eve,cn=ada floating=")) << Log();
    Screenshot("video-docked-by-move.png");
}

TEST_F(VideoWindows, InTabsATileDraggedOutOfItsTabFloatsAndOneLetGoInsideStays) {
    ASSERT_TRUE(StateIs("state order=cn=ada,cn=bob,cn=eve floating=")) << Log();
    const std::vector<int> button = Numbers("button");
    // Tabs from the layout menu (its second item).
    Xdo({"windowactivate", "--sync", Window("vxvideoarea")});
    MouseTo(button[0], button[1]);
    Xdo({"click", "1"});
    for (int i = 0; i < 2; ++i)
        Xdo({"key", "Down"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(StateIs("state order= floating= tabs=cn=ada,cn=bob,cn=eve")) << Log();
    const std::vector<int> tile = Numbers("tab cn=ada");
    const int x = (tile[0] + tile[2]) / 2, y = (tile[1] + tile[3]) / 2;
    const auto drag = [&](int X, int Y) {
        MouseTo(x, y);
        Xdo({"mousedown", "1"});
        for (int step = 1; step <= 4; ++step)
            MouseTo(x + (X - x) * step / 4, y + (Y - y) * step / 4);
        Xdo({"mouseup", "1"});
    };
    // Let go below the window: it floats there, on top, and the next tab shows.
    drag(x, 800);
    ASSERT_TRUE(StateIs("state order= floating=cn=ada tabs=cn=bob,cn=eve")) << Log();
    const std::string id = Window("cn=ada");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(Run("xprop", {"-id", id, "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"), std::string::npos);
    EXPECT_GT(Geometry(id).Y, 500) << "where it was let go";
    // The next tile let go inside the tabs: it stays.
    Xdo({"windowactivate", "--sync", Window("vxvideoarea")});
    drag(x + 40, y + 30);
    Xdo({"sleep", "0.5"});
    EXPECT_EQ(State(), "state order= floating=cn=ada tabs=cn=bob,cn=eve");
    Screenshot("video-tab-dragged-out.png");
}

} // namespace
