// Drawing on a share as a user does, under Xvfb and openbox: Ada and Bob meet on the local meeting server and
// both view Bob's document; Ada opens annotation over her view with its Annotate button, draws with the mouse,
// and Bob's view and Bob's saved PDF show the line; in select mode a click where nothing is drawn reaches Ada's
// view beneath the overlay, one on the line does not; Undo on Ada's tool bar takes the line off Bob's view.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "common/vxBitmap.h"
#include "conference/vxDocumentTestPdf.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/screen/WindowShape.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "testing/XWindows.h"

namespace {

// The page: 360 x 270 points, shown at 96 dpi as 480 x 360, a blue square in its top-left corner.
const std::string cPage = "%%MediaBox 0 0 360 270\n0 0 1 rg 0 250 20 20 re f\n";

struct TRgb {
    int R = 128, G = 128, B = 128; // neither dark nor white: a pixel that could not be read
    bool Dark() const { return R < 90 && G < 90 && B < 90; }
    bool White() const { return R > 240 && G > 240 && B > 240; }
};

// A PNG read back through the toolkit.
class TPicture {
  public:
    explicit TPicture(const std::string& lFile) {
        TFileStream stream(UTF8Decode(lFile), fmOpenRead);
        FBitmap.reset(TvxBitmap::CreateFromStream(stream));
    }
    bool Ok() const { return FBitmap != nullptr; }
    TRgb At(int lX, int lY) {
        TBitmapData d;
        if (!FBitmap || !FBitmap->Map(TMapAccess::Read, d) || lX < 0 || lY < 0 || lX >= d.Width || lY >= d.Height)
            return {};
        // The decoder keeps the file's rows from the top.
        const uint8_t* p = d.Data + size_t(lY) * d.Pitch + size_t(lX) * 4;
        TRgb c{p[2], p[1], p[0]};
        FBitmap->Unmap(d);
        return c;
    }

  private:
    std::unique_ptr<TvxBitmap> FBitmap;
};

class AnnotationOverlayWindow : public vxtest::XProbeTest {
  protected:
    static void SetUpTestSuite() { InitOffscreenApplication(VX_FMX_FONTS_CONF); }
    void SetUp() override {
        for (const char* program : cTools)
            VX_REQUIRE_PROGRAM(program);
        VX_REQUIRE_PROGRAM("mutool");
        VX_REQUIRE_PROGRAM("pdftoppm");
        vxtest::MakePdf(Dir, {cPage}, "doc.pdf");
        ASSERT_TRUE(Display.Start("1280x1024x24", 172)) << Display.Log();
        ASSERT_TRUE(Display.StartWindowManager());
        ASSERT_TRUE(
            Probe.Start({VX_ANNOTATION_PROBE, Dir.File("stop"), Dir.File("doc.pdf"), Dir.File("saved.pdf")}, Out));
        ASSERT_TRUE(LogHas("ready")) << Log();
        ViewA = RectOf("view-a");
        ViewB = RectOf("view-b");
        // The views have their windows then, which the window manager may not have shown yet: a click before
        // that reaches nothing.
        for (const auto& shown : {std::pair{"Share view A", ViewA}, std::pair{"Share view B", ViewB}}) {
            const std::string id = Window(shown.first);
            ASSERT_TRUE(RunUntil(
                [&] {
                    const vxtest::TWindowGeometry g = Geometry(id);
                    return g.X == shown.second.Left && g.Y == shown.second.Top;
                },
                20000))
                << shown.first;
        }
    }
    TRect RectOf(const std::string& lName) {
        std::istringstream in(Log().substr(Log().find(lName + " ") + lName.size() + 1));
        int x = 0, y = 0, w = 0, h = 0;
        in >> x >> y >> w >> h;
        return TRect{x, y, x + w, y + h};
    }
    void ClickAt(int lX, int lY) {
        MouseTo(lX, lY);
        Xdo({"click", "1"});
    }
    // The centre of the tool bar's button of that place in its column.
    void ClickTool(int lIndex) {
        const vxtest::TWindowGeometry g = Geometry(Window("Annotation Tools"));
        ClickAt(g.X + TFormAnnotationTool::cWidth / 2, g.Y + 24 + lIndex * 30 + 14);
    }
    // The probe's windows that are mapped now.
    std::vector<std::string> ProbeWindows() {
        std::string output;
        vxtest::RunCommand(
            {vxtest::FindProgram("xdotool"), "search", "--onlyvisible", "--pid", std::to_string(Probe.Pid())}, &output,
            20000);
        return vxtest::WindowIds(output);
    }
    TPicture Shot(const std::string& lName) { return TPicture(Screenshot(VX_ANNOT_ARTEFACTS, lName)); }
    // Points of the drawn line, in view pixels.
    static constexpr int cLine[][2] = {{150, 125}, {200, 150}, {250, 175}};

    TRect ViewA, ViewB;
};

TEST_F(AnnotationOverlayWindow, ALineDrawnOnOneOverlayReachesTheOthersViewAndPdfAndUndoTakesItBack) {
    // Once both views have painted, Bob's page is white where the line will go.
    ASSERT_TRUE(RunUntil(
        [&] {
            TPicture before = Shot("overlay-0-before.png");
            for (const auto& p : cLine)
                if (!before.At(ViewB.Left + p[0], ViewB.Top + p[1]).White()) return false;
            return before.At(ViewA.Left + 150, ViewA.Top + 125).White();
        },
        20000));

    // Annotate opens the overlay over Ada's view and the tool bar, in pen mode.
    ClickAt(ViewA.Left + 64, ViewA.Bottom + 16);
    ASSERT_TRUE(LogHas("overlay open " + std::to_string(ViewA.Left) + " " + std::to_string(ViewA.Top) + " 480 360"))
        << Log();
    MouseTo(ViewA.Left + 100, ViewA.Top + 100);
    Xdo({"mousedown", "1"});
    for (int i = 1; i <= 20; ++i)
        MouseTo(ViewA.Left + 100 + i * 10, ViewA.Top + 100 + i * 5);
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(LogHas("b-shapes 1")) << Log();
    ASSERT_TRUE(RunUntil(
        [&] {
            TPicture after = Shot("overlay-1-drawn.png");
            for (const auto& p : cLine)
                if (!after.At(ViewB.Left + p[0], ViewB.Top + p[1]).Dark()) return false;
            return true;
        },
        20000))
        << "the line shows in Bob's view";
    TPicture drawn = Shot("overlay-1-drawn.png");
    for (const auto& p : cLine)
        EXPECT_TRUE(drawn.At(ViewA.Left + p[0], ViewA.Top + p[1]).Dark()) << "and on Ada's overlay";
    EXPECT_TRUE(drawn.At(ViewB.Left + 150, ViewB.Top + 200).White()) << "nowhere else";

    // Bob saves the document: the line is in its page.
    ClickAt(ViewB.Left + 64, ViewB.Bottom + 16);
    ASSERT_TRUE(LogHas("saved")) << Log();
    ASSERT_EQ(
        vxtest::RunCommand({"pdftoppm", "-r", "96", "-png", "-singlefile", Dir.File("saved.pdf"), Dir.File("saved")}),
        0);
    TPicture saved(Dir.File("saved.png"));
    ASSERT_TRUE(saved.Ok());
    for (const auto& p : cLine)
        EXPECT_TRUE(saved.At(p[0], p[1]).Dark()) << p[0] << "," << p[1];
    EXPECT_TRUE(saved.At(150, 200).White());

    // In select mode a click where nothing is drawn reaches Ada's view beneath; one on the line stays on the
    // overlay (it selects the line).
    ClickTool(0);
    ASSERT_TRUE(LogHas("action 3")) << Log();
    const size_t mark = Log().size();
    ClickAt(ViewA.Left + 360, ViewA.Top + 290);
    EXPECT_TRUE(LogHas("clicked-view-a 360 290", mark)) << Log();
    const size_t mark2 = Log().size();
    ClickAt(ViewA.Left + 200, ViewA.Top + 150);
    ClickAt(ViewA.Left + 20, ViewA.Top + 300);
    ASSERT_TRUE(LogHas("clicked-view-a 20 300", mark2)) << Log();
    EXPECT_EQ(Log().find("clicked-view-a 200 150", mark2), std::string::npos) << Log();

    // Undo on Ada's tool bar: the line leaves Bob's view.
    ClickTool(9);
    ASSERT_TRUE(LogHas("b-shapes 0", mark2)) << Log();
    ASSERT_TRUE(RunUntil(
        [&] {
            TPicture undone = Shot("overlay-2-undone.png");
            for (const auto& p : cLine)
                if (!undone.At(ViewB.Left + p[0], ViewB.Top + p[1]).White()) return false;
            return true;
        },
        20000));
    // The tool bar is moved by its header.
    const std::string toolsId = Window("Annotation Tools");
    const vxtest::TWindowGeometry from = Geometry(toolsId);
    MouseTo(from.X + 20, from.Y + 10);
    Xdo({"mousedown", "1"});
    for (int i = 1; i <= 10; ++i)
        MouseTo(from.X + 20, from.Y + 10 + i * 30);
    Xdo({"mouseup", "1"});
    vxtest::TWindowGeometry to;
    EXPECT_TRUE(RunUntil(
        [&] {
            to = Geometry(toolsId);
            return to.Y >= from.Y + 250;
        },
        20000))
        << from.Y << " -> " << to.Y;
    ClickAt(to.X + TFormAnnotationTool::cWidth / 2, to.Y + 24 + 11 * 30 + 14);
    EXPECT_TRUE(LogHas("overlay closed")) << Log();
}

TEST_F(AnnotationOverlayWindow, AnotherParticipantsPointerFollowsTheirMouseAndLetsClicksThrough) {
    ClickAt(ViewA.Left + 64, ViewA.Bottom + 16);
    ASSERT_TRUE(LogHas("overlay open")) << Log();
    // Pointers, then "Hand Pointer", the first item of the menu below the button, once the menu is up: a
    // click before it is mapped lands on the overlay beneath.
    const size_t shown = ProbeWindows().size();
    ClickTool(5);
    ASSERT_TRUE(RunUntil([&] { return ProbeWindows().size() > shown; }, 20000)) << "no pointer menu";
    const vxtest::TWindowGeometry tools = Geometry(Window("Annotation Tools"));
    ClickAt(tools.X + 50, tools.Y + 24 + 5 * 30 + 28 + 15);
    for (int i = 0; i < 10; ++i)
        MouseTo(ViewA.Left + 160 + i * 4, ViewA.Top + 250 + i * 2);
    // Moves closer than the interval to the last one sent are not sent: the mouse rests at (200, 270) and
    // (200, 271), one virtual point for Bob, until one goes out.
    int k = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            MouseTo(ViewA.Left + 200, ViewA.Top + 270 + (k++ % 2));
            return Log().find("b-pointer 199 270") != std::string::npos;
        },
        20000))
        << Log();
    const std::string id = Window("Annotation pointer");
    // The hand's hot spot (12, 2) lies on the point, once the window manager has moved the window there.
    vxtest::TWindowGeometry g = Geometry(id);
    EXPECT_TRUE(RunUntil(
        [&] {
            g = Geometry(id);
            return g.X == ViewB.Left + 199 - 12 && g.Y == ViewB.Top + 270 - 2;
        },
        20000))
        << g.X << ", " << g.Y << " for " << ViewB.Left + 199 - 12 << ", " << ViewB.Top + 270 - 2;
    EXPECT_EQ(g.Height, 28) << "the 56-pixel sheet shown at half size";
    Screenshot(VX_ANNOT_ARTEFACTS, "overlay-3-pointer.png");
    // A click on the pointer reaches Bob's view beneath it: neither the window nor the window manager's frame
    // around it takes input (the click moves the mouse off Ada's view, which hides her pointer, and a frame
    // that lingers a moment must not take the click either).
    const uint32_t pointer = uint32_t(std::stoul(id));
    uint32_t frame = 0;
    EXPECT_TRUE(XWindowShapeRects(pointer, TXShapeKind::Input).empty());
    EXPECT_TRUE(RunUntil([&] { return XWindowFramed(pointer, frame); }, 20000));
    EXPECT_TRUE(RunUntil([&] { return XWindowShapeRects(frame, TXShapeKind::Input).empty(); }, 20000))
        << "the frame takes the clicks";
    ClickAt(g.X + 10, g.Y + 12);
    EXPECT_TRUE(LogHas("clicked-view-b 197 280")) << Log();

    // The overlay follows Ada's view when she moves its window.
    const std::string viewA = Window("Share view A");
    Xdo({"windowmove", "--sync", viewA, "200", "150"});
    const std::string overlay = Window("Annotation");
    vxtest::TWindowGeometry moved, over;
    EXPECT_TRUE(RunUntil(
        [&] {
            moved = Geometry(viewA);
            over = Geometry(overlay);
            return moved.X != ViewA.Left && over.X == moved.X && over.Y == moved.Y;
        },
        20000))
        << moved.X << "," << moved.Y << " overlay " << over.X << "," << over.Y;
    EXPECT_EQ(over.Width, 480);
    EXPECT_EQ(over.Height, 360);
}

TEST_F(AnnotationOverlayWindow, TheRightClickMenuCopiesPastesAndDeletesAll) {
    ClickAt(ViewA.Left + 64, ViewA.Bottom + 16);
    ASSERT_TRUE(LogHas("overlay open")) << Log();
    MouseTo(ViewA.Left + 100, ViewA.Top + 100);
    Xdo({"mousedown", "1"});
    for (int i = 1; i <= 20; ++i)
        MouseTo(ViewA.Left + 100 + i * 10, ViewA.Top + 100 + i * 5);
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(LogHas("b-shapes 1")) << Log();
    ClickTool(0);
    ASSERT_TRUE(LogHas("action 3")) << Log();
    // The line is selected and copied (the clipboard offers the annotation format), a copy is pasted that Bob
    // gets too, and everything is deleted.
    const size_t mark3 = Log().size();
    const int x = ViewA.Left + 200, y = ViewA.Top + 150;
    ClickAt(x, y); // selects the line
    const auto menuItem = [&](int lOffsetY) {
        MouseTo(x, y);
        Xdo({"click", "3"});
        // The menu's window opens with its top-left at the click point; its items below it: Copy, Paste, Undo,
        // Redo, Delete Selection, Delete All.
        // The menu's window opens with its top-left at the click point; its items lie below it: Copy, Paste,
        // Undo, Redo, Delete Selection, Delete All. The server is asked at most five times a second: a busier
        // poll holds the window manager back for seconds. (A closed menu's window stays in the tree, so only
        // its first opening is waited for; the effects below show each choice.)
        const std::string at = "  +" + std::to_string(x) + "+" + std::to_string(y);
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        EXPECT_TRUE(RunUntil(
            [&] {
                if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(200)) return false;
                last = std::chrono::steady_clock::now();
                return Run("xwininfo", {"-root", "-tree"}).find(at) != std::string::npos;
            },
            20000));
        ClickAt(x + 50, y + lOffsetY);
    };
    menuItem(16);
    std::string targets;
    EXPECT_TRUE(RunUntil(
        [&] {
            vxtest::RunCommand({vxtest::FindProgram("xclip"), "-o", "-selection", "clipboard", "-t", "TARGETS"},
                               &targets, 5000);
            return targets.find("QuorvaneAnnotations") != std::string::npos;
        },
        20000))
        << targets;
    menuItem(40);
    EXPECT_TRUE(LogHas("b-shapes 2", mark3)) << Log();
    menuItem(154);
    EXPECT_TRUE(LogHas("b-shapes 0", mark3)) << Log();
}

} // namespace
