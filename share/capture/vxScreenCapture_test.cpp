#include "share/capture/vxScreenCapture.h"

#include <gtest/gtest.h>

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
    for (int i = 0; i < 9; ++i, p = TvxScreenGrabber::NextPhase(p))
        phases.push_back(p);
    EXPECT_EQ(phases, (std::vector<int>{0, 3, 6, 1, 4, 7, 2, 5, 0}));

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

uint32_t PixelAt(TvxScreenGrabber& g, int x, int y) {
    TBitmapData d;
    g.MapBitmap(TMapAccess::Read, d);
    return reinterpret_cast<const uint32_t*>(d.Data + size_t(y) * d.Pitch)[x] & 0xFFFFFF;
}

bool Inside(const TRect& a, const TRect& b) {
    return b.Left <= a.Left && b.Top <= a.Top && a.Right <= b.Right && a.Bottom <= b.Bottom;
}

class ScreenGrabberOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("Xvfb");
        VX_REQUIRE_PROGRAM("xdotool");
        ASSERT_TRUE(Display.Start("640x480x24")) << Display.Log();
    }
    int Run(const std::vector<std::string>& argv) { return vxtest::RunCommand(argv); }
    // Frames until one of the dirty rectangles holds lExpected (the window's area, aligned); at most 40.
    bool DirtyCovers(TvxScreenGrabber& g, const TRect& lExpected) {
        const TRect want = TvxScreenGrabber::AlignToMacroblocks(lExpected);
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
        EXPECT_EQ(g.GetChangeDetection(), mode);
        vxtest::TXColourWindow w(40, 40, 100, 80, 0xFF0000);
        ASSERT_EQ(g.Initialize(TRect{0, 0, 640, 480}, TSize{640, 480}), irSizeChanged);
        const TRect* all;
        g.CaptureEntireArea(all);
        EXPECT_EQ(*all, (TRect{0, 0, 640, 480}));
        EXPECT_EQ(PixelAt(g, 50, 50), 0xFF0000u);

        ASSERT_EQ(Run({"xdotool", "windowmove", w.Id(), "300", "200"}), 0);
        EXPECT_TRUE(DirtyCovers(g, TRect{300, 200, 400, 280}));
        EXPECT_EQ(PixelAt(g, 350, 250), 0xFF0000u);

        ASSERT_EQ(Run({"xdotool", "windowsize", w.Id(), "200", "150"}), 0);
        EXPECT_TRUE(DirtyCovers(g, TRect{300, 200, 500, 350}));
        EXPECT_EQ(PixelAt(g, 480, 330), 0xFF0000u);
    }
}

TEST_F(ScreenGrabberOnX, SharesOfAPartAreRelativeAndAreasOffTheScreenAreBlack) {
    vxtest::TXColourWindow w(0, 0, 640, 480, 0x00FF00);
    TvxScreenGrabber g;
    g.SetComposited(false);
    // Half of it lies right of the screen.
    ASSERT_EQ(g.Initialize(TRect{600, 100, 680, 164}, TSize{80, 64}), irSizeChanged);
    EXPECT_EQ(g.Initialize(TRect{600, 100, 680, 164}, TSize{80, 64}), irSizeUnchanged);
    const TRect* all;
    g.CaptureEntireArea(all);
    EXPECT_EQ(*all, (TRect{0, 0, 80, 64}));
    EXPECT_EQ(PixelAt(g, 10, 10), 0x00FF00u);
    EXPECT_EQ(PixelAt(g, 50, 10), 0u);

    // Composited, every frame is the whole share.
    g.SetComposited(true);
    int count = 0;
    g.CaptureDirtyArea(all, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(all[0], (TRect{0, 0, 80, 64}));
}

TEST_F(ScreenGrabberOnX, AScaledShareCapturesIntoTheSmallerImage) {
    vxtest::TXColourWindow left(0, 0, 320, 480, 0x0000FF), right(320, 0, 320, 480, 0xFFFF00);
    TvxScreenGrabber g;
    g.SetComposited(false);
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

TEST(ScreenGrabberWithoutX, SaysWhyItCannotCapture) {
    vxtest::ScopedEnv noDisplay("DISPLAY", ":99999");
    TvxScreenGrabber g;
    EXPECT_FALSE(g.Ready());
    EXPECT_EQ(g.ErrorText(), u"Unable to share the screen. There is no X display to capture.");
}

} // namespace
