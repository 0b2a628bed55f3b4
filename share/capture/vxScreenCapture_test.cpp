/*
 * Runs the screen capture and the grabber built on it against a private X server: real coloured
 * windows are placed, moved, resized or closed, and single pixels are then read back from the
 * mapped image. The fixture starts the server before each test body, and the body creates its own
 * windows and grabber or capture. A test first initializes the share, then captures, and only then
 * reads pixels, because the image changes only when something is captured into it. Screen changes
 * made by outside tools are awaited by capturing repeatedly. The phase arithmetic and the error
 * text for a lacking display are checked without the fixture.
 */
#include "share/capture/vxScreenCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/rtl/Threads.h"
#include "platform/screen/Capture.h"
#include "platform/screen/testsupport/XTestWindows.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

TEST(ScreenGrabber, PhasesWalkTheCellDiagonalAndRectanglesAlignToMacroblocks) {
    int p = 0;
    std::vector<int> phases;
    // Nine values are taken from eight phases: the last must be 0 again, which shows that each
    // phase comes up exactly once before the walk repeats.
    for (int i = 0; i < 9; ++i, p = TvxScreenGrabber::NextPhase(p))
        phases.push_back(p);
    EXPECT_EQ(phases, (std::vector<int>{0, 3, 6, 1, 4, 7, 2, 5, 0}));

    // The last case guards the rounding below zero: -3 must go down to -16 and -20 to -32, while
    // plain integer division would pull them up to 0 and -16.
    const struct {
        TRect In, Out;
    } cases[] = {
        {{0, 0, 16, 16}, {0, 0, 16, 16}},
        {{1, 1, 2, 2}, {0, 0, 16, 16}},
        {{15, 17, 33, 47}, {0, 16, 48, 48}},
        {{-3, -20, 5, 5}, {-16, -32, 16, 16}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TvxScreenGrabber::AlignToMacroblocks(c.In), c.Out);
}

// Takes image coordinates, not screen ones, and reads what the last capture left there. Pitch
// counts bytes, so the row is found before the cast to 32-bit pixels. The mask drops the top byte,
// which carries no colour. Nothing checks x and y, so they must lie within the image.
uint32_t PixelAt(TvxScreenGrabber& g, int x, int y) {
    TBitmapData d;
    g.MapBitmap(TMapAccess::Read, d);
    return reinterpret_cast<const uint32_t*>(d.Data + size_t(y) * d.Pitch)[x] & 0xFFFFFF;
}

// Edges may coincide, so a rectangle is inside itself.
bool Inside(const TRect& a, const TRect& b) {
    return b.Left <= a.Left && b.Top <= a.Top && a.Right <= b.Right && a.Bottom <= b.Bottom;
}

class ScreenGrabberOnX : public ::testing::Test {
  protected:
    // A fatal failure here keeps gtest from running the test body, so the tests can rely on a
    // running server.
    void SetUp() override {
        VX_REQUIRE_PROGRAM("Xvfb");
        VX_REQUIRE_PROGRAM("xdotool");
        ASSERT_TRUE(Display.Start("640x480x24")) << Display.Log();
    }
    int Run(const std::vector<std::string>& argv) { return vxtest::RunCommand(argv); }
    // Frames until one of the dirty rectangles holds lExpected (the window's area, aligned); at most 40.
    bool DirtyCovers(TvxScreenGrabber& g, const TRect& lExpected) {
        // Reported areas are whole macroblocks, so the wanted one is widened likewise: {300, 200,
        // 400, 280} becomes {288, 192, 400, 288}.
        const TRect want = TvxScreenGrabber::AlignToMacroblocks(lExpected);
        // One rectangle of one frame must hold the whole area. Parts found in different frames do
        // not add up, since each try looks only at its own frame's list.
        return RunUntil(
            [&] {
                const TRect* rects;
                int count;
                g.CaptureDirtyArea(rects, count);
                for (int i = 0; i < count; ++i)
                    if (Inside(want, rects[i])) return true;
                return false;
            },
            10000);
    }
    // Must stay above Display, which is built from it and has to be destroyed before it.
    vxtest::TempDir Dir;
    vxtest::XDisplay Display{Dir};
};

TEST_F(ScreenGrabberOnX, AMovedOrResizedWindowIsADirtyRectangleThatCoversIt) {
    for (TvxChangeDetection mode : {TvxChangeDetection::Damage, TvxChangeDetection::Sampling}) {
        SCOPED_TRACE(mode == TvxChangeDetection::Damage ? "damage" : "sampling");
        TvxScreenGrabber g;
        ASSERT_TRUE(g.Ready()) << UTF8Encode(g.ErrorText());
        g.SetComposited(false);
        g.SetChangeDetection(mode);
        // SetChangeDetection falls back to sampling where the display keeps no record of changes.
        // Without this check the damage round could pass while testing sampling twice.
        EXPECT_EQ(g.GetChangeDetection(), mode);
        vxtest::TXColourWindow w(40, 40, 100, 80, 0xFF0000);
        ASSERT_EQ(g.Initialize(TRect{0, 0, 640, 480}, TSize{640, 480}), irSizeChanged);
        const TRect* all;
        g.CaptureEntireArea(all);
        EXPECT_EQ(*all, (TRect{0, 0, 640, 480}));
        EXPECT_EQ(PixelAt(g, 50, 50), 0xFF0000u);

        ASSERT_EQ(Run({"xdotool", "windowmove", w.Id(), "300", "200"}), 0);
        // This wait also does the capturing, so it has to come before the pixel is read.
        EXPECT_TRUE(DirtyCovers(g, TRect{300, 200, 400, 280}));
        EXPECT_EQ(PixelAt(g, 350, 250), 0xFF0000u);

        ASSERT_EQ(Run({"xdotool", "windowsize", w.Id(), "200", "150"}), 0);
        EXPECT_TRUE(DirtyCovers(g, TRect{300, 200, 500, 350}));
        // The window ended at (400, 280) before the resize, so red at (480, 330) can only come
        // from the newly gained part.
        EXPECT_EQ(PixelAt(g, 480, 330), 0xFF0000u);
    }
}

TEST_F(ScreenGrabberOnX, SharesOfAPartAreRelativeAndAreasOffTheScreenAreBlack) {
    vxtest::TXColourWindow w(0, 0, 640, 480, 0x00FF00);
    TvxScreenGrabber g;
    g.SetComposited(false);
    // Half of it lies right of the screen.
    ASSERT_EQ(g.Initialize(TRect{600, 100, 680, 164}, TSize{80, 64}), irSizeChanged);
    // The same rectangle and size again must be recognised as no change.
    EXPECT_EQ(g.Initialize(TRect{600, 100, 680, 164}, TSize{80, 64}), irSizeUnchanged);
    const TRect* all;
    g.CaptureEntireArea(all);
    EXPECT_EQ(*all, (TRect{0, 0, 80, 64}));
    EXPECT_EQ(PixelAt(g, 10, 10), 0x00FF00u);
    // Image column 50 is screen column 650, past the last one at 639; column 10 above is screen
    // column 610, still on the green window.
    EXPECT_EQ(PixelAt(g, 50, 10), 0u);

    // Composited, every frame is the whole share.
    g.SetComposited(true);
    int count = 0;
    g.CaptureDirtyArea(all, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(all[0], (TRect{0, 0, 80, 64}));
}

// A part of the share lands at its own place in the image, whether its rows span the share (the server
// writes them into the image itself) or not (copied), and the rest of the image stays as it was.
TEST_F(ScreenGrabberOnX, APartCapturedLandsAtItsPlaceInTheImage) {
    vxtest::TXColourWindow w(100, 100, 200, 50, 0xFF0000);
    TvxScreenCapture c;
    ASSERT_TRUE(c.Ready());
    c.SetScreenBounds(TRect{100, 50, 300, 150});
    const auto pixel = [&](int x, int y) {
        TBitmapData d;
        c.MapBitmap(TMapAccess::Read, d);
        return reinterpret_cast<const uint32_t*>(d.Data + size_t(y) * d.Pitch)[x] & 0xFFFFFF;
    };
    // The window fills image rows 50 to 99. The first part covers rows 60 to 79, so row 70 turns
    // red while row 90 stays black although the window is there. The second covers columns 40 to
    // 79 of rows 80 to 89, so column 50 turns red and column 20 does not. The image is kept
    // between the cases.
    const struct {
        const char* Name;
        TRect Part;            // on the screen
        TPoint Red, Untouched; // in the image
    } cases[] = {
        {"whole rows", TRect{100, 110, 300, 130}, TPoint{150, 70}, TPoint{150, 90}},
        {"part of rows", TRect{140, 130, 180, 140}, TPoint{50, 85}, TPoint{20, 85}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        c.Capture(k.Part);
        EXPECT_EQ(pixel(k.Red.X, k.Red.Y), 0xFF0000u);
        EXPECT_EQ(pixel(k.Untouched.X, k.Untouched.Y), 0u);
    }
    EXPECT_EQ(pixel(10, 10), 0u) << "above the parts";

    // A smaller share in the memory of the larger one: rows of its own width.
    c.SetScreenBounds(TRect{150, 110, 250, 140});
    // The last pixel of the new 100 x 30 image. It shows the window at (249, 139), so black here
    // means that new bounds clear what the earlier parts left in the image.
    EXPECT_EQ(pixel(99, 29), 0u) << "black until captured";
    c.Capture();
    EXPECT_EQ(pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(pixel(99, 29), 0xFF0000u);
}

TEST_F(ScreenGrabberOnX, AScaledShareCapturesIntoTheSmallerImage) {
    vxtest::TXColourWindow left(0, 0, 320, 480, 0x0000FF), right(320, 0, 320, 480, 0xFFFF00);
    TvxScreenGrabber g;
    g.SetComposited(false);
    // Both sides shrink to 0.7, so the border between the windows moves from column 320 to 224,
    // and the pixels read at columns 100 and 300 lie on either side of it.
    ASSERT_EQ(g.Initialize(TRect{0, 0, 640, 480}, TSize{448, 336}), irSizeChanged);
    const TRect* all;
    g.CaptureEntireArea(all);
    EXPECT_EQ(*all, (TRect{0, 0, 448, 336}));
    EXPECT_EQ(PixelAt(g, 100, 100), 0x0000FFu);
    EXPECT_EQ(PixelAt(g, 300, 100), 0xFFFF00u);
    const auto clone = g.CloneBitmap();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->Width(), 448);
}

TEST_F(ScreenGrabberOnX, ListedWindowsAreBlankedOutExceptWhereAWindowAboveCoversThem) {
    VX_REQUIRE_PROGRAM("xprop");
    auto listed = std::make_unique<vxtest::TXColourWindow>(40, 40, 200, 120, 0xFF0000);
    vxtest::TXColourWindow above(150, 80, 160, 160, 0x0000FF); // made later: on top
    // Sets the property as a 32-bit cardinal. Passing 0 withdraws both requests, so every case
    // replaces what the one before it asked for.
    const auto ask = [&](const std::string& lId, int lValue) {
        const std::string name = TvxScreenGrabber::cNonCaptureProperty;
        return Run({"xprop", "-id", lId, "-f", name, "32c", "-set", name, std::to_string(lValue)});
    };
    TvxScreenGrabber g;
    g.SetComposited(false);
    ASSERT_EQ(g.Initialize(TRect{0, 0, 640, 480}, TSize{640, 480}), irSizeChanged);
    TvxScreenGrabber::RegisterNonShareWindow(listed->Window());
    // Registering a window twice must leave a single entry.
    TvxScreenGrabber::RegisterNonShareWindow(listed->Window());
    EXPECT_EQ(TvxScreenGrabber::NonShareWindows().size(), 1u);

    const uint32_t grey = 0x808080, white = 0xFFFFFF, red = 0xFF0000, blue = 0x0000FF;
    const struct {
        const char* Case;
        int ListedAsks, AboveAsks;
        bool BlankOut;
        uint32_t Inside, Edge, Covered;
    } cases[] = {
        {"blanked, the window above kept", 0, 0, true, grey, white, blue},
        {"the window above asks to be left out", 0, 1, true, grey, white, grey},
        {"blanking off for the share", 0, 0, false, red, red, blue},
        {"the listed window asks to be blanked whatever", 2, 0, false, grey, white, grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        ASSERT_EQ(ask(listed->Id(), c.ListedAsks), 0);
        ASSERT_EQ(ask(above.Id(), c.AboveAsks), 0);
        g.SetBlankOutNonShareWindows(c.BlankOut);
        const TRect* all;
        g.CaptureEntireArea(all);
        // The listed window spans (40, 40) to (240, 160) and the upper one (150, 80) to (310,
        // 240). The points are, in turn, inside the listed window alone, on its left edge, in the
        // overlap, in the upper window alone and outside both. The last two never change, as
        // blanking must not spill over the listed window's bounds.
        EXPECT_EQ(PixelAt(g, 60, 100), c.Inside);
        EXPECT_EQ(PixelAt(g, 40, 100), c.Edge);
        EXPECT_EQ(PixelAt(g, 200, 150), c.Covered);
        EXPECT_EQ(PixelAt(g, 280, 200), blue);
        EXPECT_EQ(PixelAt(g, 20, 20), 0u);
    }
    // Dirty-area frames are blanked too; a listed window that is gone leaves the list.
    g.SetBlankOutNonShareWindows(true);
    // The last case left the value 2, which would blank the window whatever the share's setting
    // is.
    ASSERT_EQ(ask(listed->Id(), 0), 0);
    ASSERT_EQ(Run({"xdotool", "windowmove", listed->Id(), "300", "300"}), 0);
    EXPECT_TRUE(DirtyCovers(g, TRect{300, 300, 500, 420}));
    EXPECT_EQ(PixelAt(g, 320, 400), grey);
    listed->Close();
    const TRect* all;
    EXPECT_TRUE(RunUntil(
        [&] {
            g.CaptureEntireArea(all);
            return TvxScreenGrabber::NonShareWindows().empty();
        },
        20000));
}

TEST_F(ScreenGrabberOnX, TheCaretIsCapturedOnEveryFrameAndWhereItWasWhenItMoved) {
    TvxScreenGrabber g;
    g.SetComposited(false);
    g.SetChangeDetection(TvxChangeDetection::Damage);
    ASSERT_EQ(g.Initialize(TRect{0, 0, 640, 480}, TSize{640, 480}), irSizeChanged);
    TPoint caret{0, 0};
    // The source reads the local variable by reference, so assigning to caret moves it for the
    // next frame.
    g.SetCaretSource([&](TPoint& p) {
        p = caret;
        return true;
    });
    const auto frame = [&] {
        const TRect* rects;
        int count;
        g.CaptureDirtyArea(rects, count);
        // Copied because the pointer leads to the grabber's own array, which a later frame may
        // fill anew. Sorting by Top makes the comparison independent of the order in which areas
        // are reported.
        std::vector<TRect> out(rects, rects + count);
        std::sort(out.begin(), out.end(), [](const TRect& a, const TRect& b) { return a.Top < b.Top; });
        return out;
    };
    const TRect* all;
    g.CaptureEntireArea(all); // what the display reported before is taken here; nothing draws afterwards
    const TRect first{96, 48, 112, 96}, second{288, 192, 320, 240}; // 8 x 32 at (100,50) and (300,200), aligned
    EXPECT_EQ(frame(), std::vector<TRect>{});                       // (0,0): no caret
    caret = TPoint{100, 50};
    EXPECT_EQ(frame(), std::vector<TRect>{first});
    EXPECT_EQ(frame(), std::vector<TRect>{first}); // still there: every frame
    caret = TPoint{300, 200};
    // The old place is captured once more, or the image would keep showing a caret there.
    EXPECT_EQ(frame(), (std::vector<TRect>{first, second}));
    EXPECT_EQ(frame(), std::vector<TRect>{second});
    // The source still reports a caret, so the flag alone has to silence it, including the place
    // it was last seen.
    g.SetCaptureCaret(false);
    EXPECT_EQ(frame(), std::vector<TRect>{});
}

TEST(ScreenGrabberWithoutX, SaysWhyItCannotCapture) {
    // Has to come before the grabber, which looks for its display when it is built.
    vxtest::ScopedEnv noDisplay("DISPLAY", ":99999");
    TvxScreenGrabber g;
    EXPECT_FALSE(g.Ready());
    EXPECT_EQ(g.ErrorText(), u"Unable to share the screen. There is no X display to capture.");
}

} // namespace
