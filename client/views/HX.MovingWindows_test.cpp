// The floating windows under Xvfb with openbox, driven by xdotool as a user: a window dragged by its
// title bar reports one start, its moves and one end, a border resize reports no move, a size limit
// becomes the window's size hints, and tiles are dragged with a snapshot that vanishes or slides back.
#include <gtest/gtest.h>

#include "testing/XWindows.h"

namespace {

using TGeometry = vxtest::TWindowGeometry;

class MovingWindows : public vxtest::XProbeTest {
  protected:
    void SetUp() override {
        for (const char* program : cTools)
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(StartProbe(VX_VIEWS_MOVING_PROBE)) << Log();
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    void Screenshot(const std::string& name) { XProbeTest::Screenshot(VX_FMX_ARTEFACTS, name); }
};

TEST_F(MovingWindows, DraggedByTheTitleBarOneStartItsMovesAndOneEndAndABorderResizeMovesNothing) {
    const std::string id = Window("vxfloating");
    ASSERT_FALSE(id.empty()) << Log();
    Xdo({"windowactivate", "--sync", id});
    // Mapping and placing the window can move it before the drag (a loaded machine reports that late), and
    // such a move is the window manager's, with its own start and end: the drag is read after it has ended,
    // and the title bar is looked for where the window is then.
    size_t mark = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            const std::string before = Log();
            if (Count(before, "movestart") != Count(before, "moveend")) return false;
            RunUntil([] { return false; }, 400); // longer than a move's quiet end
            if (Log() != before) return false;
            mark = before.size();
            return true;
        },
        20000))
        << Log();
    const TGeometry g = Geometry(id);
    const std::vector<int> frame = FrameExtents(id);
    ASSERT_EQ(frame.size(), 4u);
    ASSERT_GT(frame[2], 4) << "a title bar";
    MouseTo(g.X + 150, g.Y - frame[2] / 2);
    Xdo({"mousedown", "1"});
    // Past openbox's drag threshold: this motion begins its move, the next ones move the frame.
    MouseTo(g.X + 150 + 10, g.Y - frame[2] / 2 + 5);
    for (int step = 1; step <= 5; ++step) {
        MouseTo(g.X + 150 + 20 * step, g.Y - frame[2] / 2 + 10 * step);
        // Each step is reported before the next, so that no two fold into one.
        const std::string at = std::to_string(g.X + 20 * step) + " " + std::to_string(g.Y + 10 * step);
        ASSERT_TRUE(LogHas("move " + at, mark)) << at << "\n" << Log();
    }
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(LogHas("moveend", mark)) << Log();
    std::string log = Log().substr(mark);
    const TGeometry moved = Geometry(id);
    EXPECT_EQ(moved.X, g.X + 100);
    EXPECT_EQ(moved.Y, g.Y + 50);
    EXPECT_EQ(Count(log, "movestart"), 1) << log;
    EXPECT_EQ(Count(log, "moveend"), 1) << log;
    EXPECT_EQ(Count(log, "move "), 5) << "one per step:\n" << log;
    EXPECT_LT(log.find("movestart"), log.find("move "));
    EXPECT_NE(log.find("moveend " + std::to_string(moved.X) + " " + std::to_string(moved.Y)), std::string::npos)
        << "the end reports where the window is:\n"
        << log;
    EXPECT_NE(log.find("sample"), std::string::npos) << "moved far enough to be sampled";
    Screenshot("moving-floating.png");

    // The bottom border, pulled down: the window grows and does not move.
    mark += log.size();
    const int bottom = moved.Y + moved.Height + std::max(frame[3], 1) / 2;
    MouseTo(moved.X + moved.Width / 2, bottom);
    Xdo({"mousedown", "1"});
    for (int step = 1; step <= 3; ++step)
        MouseTo(moved.X + moved.Width / 2, bottom + 15 * step);
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(RunUntil([&] { return Geometry(id).Height >= moved.Height + 40; }, 20000)) << Log();
    ASSERT_TRUE(LogHas("sample", mark)) << "the new size is sampled:\n" << Log();
    log = Log();
    EXPECT_EQ(log.find("move", mark), std::string::npos) << log.substr(mark);
}

TEST_F(MovingWindows, ASizeLimitBecomesTheWindowsMinimumSize) {
    const std::string id = Window("vxlimits");
    ASSERT_FALSE(id.empty()) << Log();
    const std::string hints = Run("xprop", {"-id", id, "WM_NORMAL_HINTS"});
    EXPECT_NE(hints.find("minimum size: 1000 by 145"), std::string::npos) << hints;
    Xdo({"windowsize", id, "800", "100"});
    ASSERT_TRUE(RunUntil(
        [&] {
            const TGeometry g = Geometry(id);
            return g.Width == 1000 && g.Height == 145;
        },
        20000))
        << Geometry(id).Width << " x " << Geometry(id).Height;
}

TEST_F(MovingWindows, TilesAreDraggedWithASnapshotThatVanishesSlidesBackOrClosesWithTheTile) {
    const std::string id = Window("vxdraghost");
    ASSERT_FALSE(id.empty()) << Log();
    const TGeometry g = Geometry(id);
    Xdo({"windowactivate", "--sync", id});
    const int px = g.X + 50, py = g.Y + 60; // 30, 30 inside the tile
    int starts = 0;
    auto drag = [&](int dx, int dy) {
        MouseTo(px, py);
        Xdo({"mousedown", "1"});
        MouseTo(px + 10, py);
        MouseTo(px + 10, py + 1);
        // A program that is slow to read its events gets the moves still queued as one, at the last place:
        // the drag must have started here before the mouse goes on.
        ++starts;
        EXPECT_TRUE(RunUntil([&] { return Count(Log(), "dragstart") >= starts; }, 20000)) << Log();
        for (int step = 1; step <= 4; ++step)
            MouseTo(px + 10 + dx * step / 4, py + 1 + dy * step / 4);
    };

    // 10 pixels start nothing; 10.05 (10 across, 1 down) start the drag there.
    drag(200, 150);
    ASSERT_TRUE(LogHas("drag " + std::to_string(px + 210) + " " + std::to_string(py + 151))) << Log();
    std::string log = Log();
    EXPECT_NE(log.find("dragstart " + std::to_string(px + 10) + " " + std::to_string(py + 1)), std::string::npos)
        << log;
    const std::string snapshot = Window("Form1");
    EXPECT_FALSE(snapshot.empty()) << "the snapshot window shows";
    // It shows under the mouse with the tile's size. The window system may report its size and its place
    // later, and each at its own time: the wait is for both.
    TGeometry s;
    RunUntil(
        [&] {
            s = Geometry(snapshot);
            return s.X == px + 210 - 30 && s.Y == py + 151 - 30 && s.Width == 120 + 6;
        },
        20000);
    EXPECT_EQ(s.X, px + 210 - 30) << "keeps the press offset";
    EXPECT_EQ(s.Y, py + 151 - 30);
    EXPECT_EQ(s.Width, 120 + 6) << "and a ring around";
    Screenshot("moving-drag-snapshot.png");
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(LogHas("vanished")) << Log();
    EXPECT_EQ(Count(Log(), "dragend"), 1);

    // The second drop slides back to the tile.
    drag(100, 100);
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(LogHas("tile ")) << Log();
    log = Log();
    EXPECT_NE(log.find("dragend return"), std::string::npos) << log;
    const TGeometry tile{g.X + 20, g.Y + 30};
    EXPECT_NE(log.find("slid " + std::to_string(tile.X) + " " + std::to_string(tile.Y)), std::string::npos) << log;
    EXPECT_NE(log.find("tile " + std::to_string(tile.X) + " " + std::to_string(tile.Y)), std::string::npos) << log;

    // Removed from the manager while dragged: the snapshot closes and no drag end comes.
    drag(50, 50);
    Xdo({"key", "r"});
    ASSERT_TRUE(LogHas("snapshot closed")) << Log();
    Xdo({"mouseup", "1"});
    MouseTo(px, py);
    EXPECT_EQ(Count(Log(), "dragend"), 2) << Log();
    EXPECT_EQ(Count(Log(), "dragstart"), 3) << Log();
}

} // namespace
