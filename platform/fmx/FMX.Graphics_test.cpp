// Painting offscreen: opacity, clipping, rotation and z-order at scene scale 1 and 2 checked by pixel
// probes (the PNGs are kept under the build folder); dirty rectangles; text measuring.
#include "platform/fmx/FMX.Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.QtInterop.h"
#include "platform/fmx/FMX.TestSupport.h"

using fmxtest::TBox;

namespace {

// The fixture keeps no state between tests, so they can run in any order or one at a time.
class FmxPaint : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the first test of the suite, also when a filter picks a
    // single test. Qt needs its application object before fonts can be used, so the setup can't
    // wait for a test body.
    static void SetUpTestSuite() { fmxtest::InitGui(); }
};

// One expected colour at one point. The position is multiplied by the scene scale before the pixel
// is read, so one table serves both scales.
struct TProbe {
    float X, Y; // device-independent pixels
    TAlphaColor Expect;
    const char* What;
};

// Compares channel by channel, alpha included, so a transparent pixel doesn't pass for an opaque
// one of the same colour. The tolerance absorbs rounding in blends: half of 255 is 127.5 and may
// come out as 127 or 128.
bool Near(TAlphaColor a, TAlphaColor b, int tol) {
    return std::abs(RedOf(a) - RedOf(b)) <= tol && std::abs(GreenOf(a) - GreenOf(b)) <= tol &&
           std::abs(BlueOf(a) - BlueOf(b)) <= tol && std::abs(AlphaOf(a) - AlphaOf(b)) <= tol;
}

// The video scaler as it was before it ran on 16-bit lanes (two source rows blended byte by byte into one,
// then each output pixel blended from two of its pixels), for the part (lLeft, lTop, lW x lH) of a picture
// scaled to lFullW x lFullH: a drawn picture must stay the same.
std::vector<uint32_t> ReferenceScaled(const std::vector<uint32_t>& lPixels, int lWidth, int lHeight,
                                      const TRectF& lSource, int lFullW, int lFullH, int lLeft, int lTop, int lW,
                                      int lH) {
    // Source pixels per output pixel, taken from the full output size and not from the part asked
    // for. A clipped part therefore samples the same places as the whole picture would; lLeft and
    // lTop only shift where it starts.
    const double sx = lSource.Width() / lFullW, sy = lSource.Height() / lFullH;
    // Distance to the second pixel of a blend. It is 0 for a picture of one column or one row,
    // which keeps the neighbour's index inside the picture.
    const int right = lWidth < 2 ? 0 : 1, below = lHeight < 2 ? 0 : 1;
    // Blends two pixels with a weight of 0 to 256 for the second one and cuts the fraction off.
    // The result is opaque whatever the source's fourth byte holds, as that byte is unused in raw
    // pictures.
    const auto mix = [](uint32_t a, uint32_t b, uint32_t w) {
        uint32_t r = 0xFF000000u;
        for (int shift : {0, 8, 16})
            r |= ((((a >> shift) & 0xFF) * (256 - w) + ((b >> shift) & 0xFF) * w) >> 8) << shift;
        return r;
    };
    std::vector<uint32_t> out(size_t(lW) * lH);
    for (int y = 0; y < lH; ++y) {
        // Pixel centres are mapped onto pixel centres, hence the two halves. The clamp is to the
        // whole picture and not to lSource, so samples at the edge of a part may blend in a row
        // just outside it.
        const double fy = std::clamp(lSource.Top + (lTop + y + 0.5) * sy - 0.5, 0.0, double(lHeight - 1));
        // The upper row stops one short of the last, so that the row below exists. With 36 rows,
        // fy = 35 gives iy = 34 and a weight of 256, which is the last row alone.
        const int iy = std::min(int(fy), lHeight - 1 - below);
        const uint32_t wy = below ? uint32_t(std::lround((fy - iy) * 256)) : 0;
        for (int x = 0; x < lW; ++x) {
            // For example, 64 columns shrunk to 38 give sx = 1.684. Output column 0 then samples
            // at 0.5 * 1.684 - 0.5 = 0.342, so ix = 0 and wx = 88: 168 parts of column 0 and 88
            // parts of column 1.
            const double fx = std::clamp(lSource.Left + (lLeft + x + 0.5) * sx - 0.5, 0.0, double(lWidth - 1));
            const int ix = std::min(int(fx), lWidth - 1 - right);
            const uint32_t wx = right ? uint32_t(std::lround((fx - ix) * 256)) : 0;
            // Column c blended between the two rows. The rows are blended first and the columns
            // after, and each step cuts its fraction off, so swapping the order could change the
            // lowest bits that the tests compare.
            const auto at = [&](int c) {
                const uint32_t t = lPixels[size_t(iy) * lWidth + c], b = lPixels[size_t(iy + below) * lWidth + c];
                // A shortcut with the same result: at weight 0 the formula multiplies by 256 and
                // shifts it away again.
                if (wy == 0) return t;
                uint32_t r = 0;
                for (int shift : {0, 8, 16, 24})
                    r |= ((((t >> shift) & 0xFF) * (256 - wy) + ((b >> shift) & 0xFF) * wy) >> 8) << shift;
                return r;
            };
            out[size_t(y) * lW + x] = mix(at(ix), at(ix + right), wx);
        }
    }
    return out;
}

// Smoothly scaled video pictures, shrunk and enlarged at odd sizes, from a part of the source and cut by a
// clip: every pixel as the plain scaler gave it.
TEST_F(FmxPaint, ScaledRawPicturesKeepThePlainScalersPixels) {
    // Source is in picture pixels, Dest and Clip in target pixels. Dest and Clip need whole
    // numbers, because the expected area is worked out with int().
    struct TCase {
        int Width, Height;
        TRectF Source, Dest, Clip;
    };
    const TCase cases[] = {
        {64, 36, {0, 0, 64, 36}, {3, 2, 41, 24}, {0, 0, 100, 100}}, // shrunk, as tiles are
        {7, 5, {0, 0, 7, 5}, {1, 1, 24, 18}, {0, 0, 100, 100}},     // enlarged: output rows repeat
        {33, 17, {4, 2, 29, 15}, {0, 0, 57, 31}, {5, 3, 50, 20}},   // a part of the source, clipped
        {2, 9, {0, 0, 2, 9}, {10, 0, 13, 40}, {0, 0, 100, 100}},    // two columns only
        {50, 1, {0, 0, 50, 1}, {0, 50, 77, 53}, {0, 0, 100, 100}},  // one row
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " to " << c.Dest.Width() << "x"
                                        << c.Dest.Height());
        std::vector<uint32_t> pixels(size_t(c.Width) * c.Height);
        // A fixed seed per picture size gives the same noise on every run. Neighbouring pixels
        // differ strongly, so a sample taken from the wrong place or with a wrong weight shows up.
        // The multiplication wraps at 32 bits, which is well defined for unsigned values.
        uint32_t seed = uint32_t(c.Width * 131 + c.Height);
        for (uint32_t& px : pixels) {
            seed = seed * 1664525u + 1013904223u;
            px = seed;
        }
        TBitmap target(100, 100);
        TCanvas& canvas = target.Canvas();
        ASSERT_TRUE(canvas.BeginScene());
        // An opaque black ground, so that pixels beside the picture have a known colour for the
        // checks after the loop.
        canvas.Clear(TAlphaColors::Black);
        canvas.IntersectClipRect(c.Clip);
        canvas.DrawRawBitmap(reinterpret_cast<const uint8_t*>(pixels.data()), c.Width, c.Height, c.Width * 4, c.Source,
                             c.Dest, 1, false);
        canvas.EndScene();
        // The visible part is where Dest and Clip overlap. In the third case that is left 5, top
        // 3, 45 wide and 17 high, out of a picture 57 x 31.
        const int left = int(std::max(c.Dest.Left, c.Clip.Left)), top = int(std::max(c.Dest.Top, c.Clip.Top));
        const int w = int(std::min(c.Dest.Right, c.Clip.Right)) - left;
        const int h = int(std::min(c.Dest.Bottom, c.Clip.Bottom)) - top;
        // The reference gets the full output size for its scale and the visible part as an offset
        // from the picture's own corner, not from the target's.
        const std::vector<uint32_t> want =
            ReferenceScaled(pixels, c.Width, c.Height, c.Source, int(c.Dest.Width()), int(c.Dest.Height()),
                            left - int(c.Dest.Left), top - int(c.Dest.Top), w, h);
        // Every wrong pixel is counted, but the first three alone are printed, so a broken scaler
        // doesn't flood the log. The count goes up only after a mismatch, since && stops at an
        // equal pixel.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (target.GetPixel(left + x, top + y) != want[size_t(y) * w + x] && ++wrong <= 3)
                    ADD_FAILURE() << "at " << left + x << "," << top + y << ": " << std::hex
                                  << target.GetPixel(left + x, top + y) << " not " << want[size_t(y) * w + x];
        EXPECT_EQ(wrong, 0);
        // The check is skipped when the picture touches the target's edge: GetPixel answers Null
        // outside the bitmap, which is not the black ground.
        if (left > 0) EXPECT_EQ(target.GetPixel(left - 1, top), TAlphaColors::Black) << "left of the picture";
        if (top + h < 100) EXPECT_EQ(target.GetPixel(left, top + h), TAlphaColors::Black) << "below the picture";
    }
}

// A picture scaled straight into the target's pixels keeps to the clip of whole-pixel rectangles and holes
// that the canvas holds, a restored state's clip included; a clip of another shape (a hole off whole pixels)
// is left to the painter, and a half-opaque picture is blended.
TEST_F(FmxPaint, PicturesScaledIntoTheTargetKeepToTheClip) {
    const int sw = 48, sh = 30;
    std::vector<uint32_t> pixels(size_t(sw) * sh);
    uint32_t seed = 7;
    for (uint32_t& px : pixels) {
        seed = seed * 1664525u + 1013904223u;
        px = seed | 0xFF000000u;
    }
    const auto* bits = reinterpret_cast<const uint8_t*>(pixels.data());
    const TRectF source(0, 0, sw, sh), dest(0, 0, 100, 100);
    // Scaled once without any clip. Each case then picks its expected pixels from this picture by
    // target position, because a clip must not shift the sampling.
    const std::vector<uint32_t> want = ReferenceScaled(pixels, sw, sh, source, 100, 100, 0, 0, 100, 100);
    // Half-open, as pixels are filled: with a right edge of 90, column 89 is inside and column 90
    // is outside.
    const auto inside = [](int x, int y, const TRectF& r) {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    };
    struct TCase {
        const char* What;
        TRectF Clip, Hole;
        float Opacity;
    };
    const TCase cases[] = {
        {"whole-pixel clip and hole", {10, 10, 90, 90}, {40, 30, 60, 70}, 1},
        {"a hole off whole pixels", {10, 10, 90, 90}, {40.5f, 30.5f, 60.5f, 70.5f}, 1},
        {"half opaque", {10, 10, 90, 90}, {40, 30, 60, 70}, 0.5f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TBitmap target(100, 100);
        TCanvas& canvas = target.Canvas();
        ASSERT_TRUE(canvas.BeginScene());
        canvas.Clear(TAlphaColors::Black);
        // Saved before any clip is set, so that restoring it removes both the clip and the hole.
        TCanvasSaveState* state = canvas.SaveState();
        canvas.IntersectClipRect(c.Clip);
        canvas.ExcludeClipRect(c.Hole);
        canvas.DrawRawBitmap(bits, sw, sh, sw * 4, source, dest, c.Opacity, false);
        canvas.RestoreState(state);
        // The restored state has no clip: this one reaches the corner only the target's edge stops.
        canvas.DrawRawBitmap(bits, sw, sh, sw * 4, source, {0, 0, 5, 5}, 1, false);
        canvas.EndScene();
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                // The second picture, drawn after the restore, covers this corner at another
                // scale, so the large picture's pixels don't apply here.
                if (x < 5 && y < 5) continue;
                // Pixels the fractional edges of the hole cut are the painter's own.
                const TRectF edge(c.Hole.Left - 1, c.Hole.Top - 1, c.Hole.Right + 1, c.Hole.Bottom + 1);
                // Skips a ring around a fractional hole. For edges at 40.5 and 60.5 the columns
                // 40, 41, 60 and 61 are left out, while 42 to 59 are still checked as hole and 39
                // and 62 as picture.
                if (c.Hole.Left != std::floor(c.Hole.Left) && inside(x, y, edge) &&
                    !inside(x, y, {c.Hole.Left + 1, c.Hole.Top + 1, c.Hole.Right - 1, c.Hole.Bottom - 1}))
                    continue;
                const bool drawn = inside(x, y, c.Clip) && !inside(x, y, c.Hole);
                TAlphaColor expect = drawn ? want[size_t(y) * 100 + x] : TAlphaColors::Black;
                const TAlphaColor got = target.GetPixel(x, y);
                // At half opacity over black each channel is halved, so 201 becomes about 100, and
                // alpha stays full because the ground is opaque. The tolerance of 2 covers
                // rounding; at full opacity the match must be exact.
                const bool ok =
                    c.Opacity < 1 && drawn
                        ? Near(got, MakeColor(RedOf(expect) / 2, GreenOf(expect) / 2, BlueOf(expect) / 2, 0xFF), 2)
                        : got == expect;
                if (!ok && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << expect;
            }
        EXPECT_EQ(wrong, 0);
        // The point (2, 2) lies outside the clip that starts at 10, so it can be coloured only if
        // the restore really dropped that clip.
        EXPECT_NE(target.GetPixel(2, 2), TAlphaColors::Black) << "the corner drawn after the restore";
    }
}

// What a control that paints opaquely covers is painted by it alone: the form's background and its parents'
// own painting leave it out (a control that claims it and paints nothing shows the hole), which leaves every
// pixel as painting everything gives it, fractional edges included; under a half-opaque parent or turned,
// nothing is left out.
TEST_F(FmxPaint, OpaqueControlsAreNotPaintedUnder) {
    // At 1.5 even whole coordinates can fall between pixels: the liar's left edge of 55 lands at
    // 82.5. Edges partly covering a pixel are thus tested at both scales.
    for (const float scale : {1.f, 1.5f}) {
        SCOPED_TRACE(scale);
        TForm form;
        form.SetBounds(0, 0, 80, 60);
        form.GetFill().Color = TAlphaColors::White;
        auto* panel = new TBox(&form, u"panel", {0, 0, 80, 60}, TAlphaColors::Gray);
        auto* tile = new TBox(panel, u"tile", {10.5f, 10, 40, 30.5f}, TAlphaColors::Red);
        auto* over = new TBox(panel, u"over", {30, 20, 50, 40}, TAlphaColors::Blue); // half over the tile
        // Its colour is Null, so whatever is left unpainted beneath it stays visible as a
        // transparent hole.
        auto* liar = new TBox(panel, u"liar", {55, 5, 75, 25}, TAlphaColors::Null);
        auto* group = new TBox(panel, u"group", {0, 40, 30, 60}, TAlphaColors::Lime);
        group->SetOpacity(0.5f);
        auto* faint = new TBox(group, u"faint", {5, 5, 15, 15}, TAlphaColors::Null);
        auto* turned = new TBox(panel, u"turned", {50, 45, 70, 55}, TAlphaColors::Null);
        turned->SetRotationAngle(30);
        // Must be taken before the flags are set below: it is the picture with nothing left out,
        // against which the other is compared.
        const std::unique_ptr<TBitmap> everything = form.MakeScreenshot(scale);
        for (TBox* b : {tile, over, liar, faint, turned})
            b->SetPaintsOpaque(true);
        const std::unique_ptr<TBitmap> cut = form.MakeScreenshot(scale);
        // Takes form coordinates and reads the device pixel there. The probes below are the
        // centres of the liar, of faint (its parent's offset added: 0 + 10, 40 + 10) and of the
        // turned box.
        const auto at = [&](const TBitmap& b, float x, float y) { return b.GetPixel(int(x * scale), int(y * scale)); };
        EXPECT_EQ(at(*cut, 65, 15), TAlphaColors::Null) << "nothing painted under the liar";
        EXPECT_EQ(at(*everything, 65, 15), TAlphaColors::Gray);
        EXPECT_EQ(at(*cut, 10, 50), at(*everything, 10, 50)) << "under a half-opaque parent";
        EXPECT_EQ(at(*cut, 60, 50), at(*everything, 60, 50)) << "turned";
        int differ = 0;
        for (int y = 0; y < everything->GetHeight(); ++y)
            for (int x = 0; x < everything->GetWidth(); ++x) {
                // The liar's area differs on purpose, so it is left out of the comparison, with
                // one device pixel around it for edges between pixels. At scale 1.5 this is x from
                // 81.5 to 113.5.
                const bool liars =
                    x >= 55 * scale - 1 && x < 75 * scale + 1 && y >= 5 * scale - 1 && y < 25 * scale + 1;
                if (!liars && cut->GetPixel(x, y) != everything->GetPixel(x, y) && ++differ <= 3)
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << cut->GetPixel(x, y) << " not "
                                  << everything->GetPixel(x, y);
            }
        EXPECT_EQ(differ, 0);
    }
}

// One tree of controls, in which each probe point tells a single rule apart. Creation order is
// z-order, and a child's rectangle is relative to its parent.
TEST_F(FmxPaint, OpacityClipRotationAndZOrderAtBothScales) {
    TForm form;
    form.SetBounds(0, 0, 120, 120);
    form.GetFill().Color = TAlphaColors::White;
    auto* red = new TBox(&form, u"red", {10, 10, 50, 50}, TAlphaColors::Red);
    red->SetOpacity(0.5f);
    new TBox(&form, u"blue", {40, 40, 80, 80}, TAlphaColors::Blue); // later: on top of red
    auto* clip = new TBox(&form, u"clip", {60, 10, 90, 35}, TAlphaColors::White);
    clip->SetClipChildren(true);
    new TBox(clip, u"green", {10, 10, 60, 60}, TAlphaColors::Lime); // absolute (70, 20)-(120, 70), cut at 90, 35
    auto* bar = new TBox(&form, u"bar", {0, 100, 40, 106}, TAlphaColors::Black);
    bar->SetRotationAngle(90); // around (20, 103): now x 17..23, y 83..123
    auto* group = new TBox(&form, u"group", {90, 90, 120, 120}, TAlphaColors::White);
    group->SetOpacity(0.5f);
    new TBox(group, u"inner", {5, 5, 25, 25}, TAlphaColors::Black); // its own 1 x the group's 0.5

    // Half-opaque red over white keeps 255 in red and leaves 127 in the others. The point (75, 60)
    // lies in the blue box and also in the green one before clipping, so blue there proves the
    // cut. The inner box covers 95 to 115, and black at half opacity over white gives 127.
    const TProbe probes[] = {
        {20, 20, MakeColor(255, 127, 127), "red at half opacity over white"},
        {45, 45, TAlphaColors::Blue, "blue above red"},
        {75, 25, TAlphaColors::Lime, "green inside its clipping parent"},
        {95, 25, TAlphaColors::White, "green clipped away"},
        {75, 60, TAlphaColors::Blue, "nor below the parent"},
        {20, 90, TAlphaColors::Black, "rotated bar"},
        {35, 103, TAlphaColors::White, "where the bar was"},
        {105, 105, MakeColor(127, 127, 127), "child of a half-opaque parent"},
        {5, 5, TAlphaColors::White, "background"},
    };
    for (float scale : {1.f, 2.f}) {
        // Each scale writes a file of its own, and the probes read it back, so saving and loading
        // are tested along with the painting.
        const std::string png = fmxtest::Artefact("paint_scale" + std::to_string(int(scale)) + ".png");
        ASSERT_TRUE(RenderFormToPNG(form, scale, png)) << png;
        TBitmap bmp;
        ASSERT_TRUE(bmp.LoadFromFile(UTF8Decode(png)));
        ASSERT_EQ(bmp.GetWidth(), int(120 * scale));
        for (const auto& p : probes) {
            const TAlphaColor got = bmp.GetPixel(int(p.X * scale), int(p.Y * scale));
            EXPECT_TRUE(Near(got, p.Expect, 3)) << p.What << " at scale " << scale << ": " << std::hex << got;
        }
    }
    // No control covers (5, 5), so without the form's own fill the pixel has to stay fully
    // transparent.
    form.SetTransparency(true);
    EXPECT_EQ(AlphaOf(form.MakeScreenshot(1)->GetPixel(5, 5)), 0) << "a transparent form shows only its tree";
    form.SetTransparency(false);
    // The point (45, 45) lies where red (10 to 50) and blue (40 to 80) overlap. With red on top at
    // half opacity, blue shows through as 127.
    red->BringToFront();
    auto shot = form.MakeScreenshot(1);
    EXPECT_TRUE(Near(shot->GetPixel(45, 45), MakeColor(127, 0, 127), 3))
        << "red over blue now: " << std::hex << shot->GetPixel(45, 45);
}

TEST_F(FmxPaint, ChangesInvalidateTheOldAndTheNewPlace) {
    TForm form;
    form.SetBounds(0, 0, 200, 200);
    auto* box = new TBox(&form, u"box", {10, 10, 30, 30});
    form.MakeScreenshot(1); // paints: the box knows where it is on screen
    // Empties the update rectangle, so that what is read next comes from the move alone.
    form.WindowPainted();
    box->SetPosition({100, 100});
    // The box is 20 wide, so it leaves 10 to 30 and arrives at 100 to 120. One rectangle has to
    // reach over both, or the old image would stay on the screen.
    const TRectF dirty = form.GetUpdateRect();
    EXPECT_LE(dirty.Left, 10);
    EXPECT_LE(dirty.Top, 10);
    EXPECT_GE(dirty.Right, 120);
    EXPECT_GE(dirty.Bottom, 120);
    form.WindowPainted();
    auto* other = new TBox(&form, u"other", {150, 0, 160, 10});
    // Adding the box may itself ask for a repaint. Clearing that first leaves the change of
    // opacity as the one thing measured.
    form.WindowPainted();
    other->SetOpacity(0.5f);
    // Two pixels of slack on each side of 150 to 160. A wider rectangle would mean that more than
    // the box gets repainted.
    EXPECT_TRUE(form.GetUpdateRect().Left >= 148 && form.GetUpdateRect().Right <= 162) << "only the box itself";
}

TEST_F(FmxPaint, CanvasShapesStrokesAndBitmaps) {
    TBitmap bmp(100, 60);
    TCanvas& c = bmp.Canvas();
    ASSERT_TRUE(c.BeginScene());
    c.Clear(TAlphaColors::White);
    c.Fill.Kind = TBrushKind::Gradient;
    c.Fill.Gradient.Points = {{TAlphaColors::Black, 0}, {TAlphaColors::White, 1}};
    c.Fill.Gradient.StartPosition = {0, 0};
    // Positions are relative to the filled rectangle, so (0, 0) to (1, 0) runs across its full
    // width; the default would run from top to bottom.
    c.Fill.Gradient.StopPosition = {1, 0};
    c.FillRect({0, 0, 100, 20}, 1);
    c.Stroke.Color = TAlphaColors::Red;
    c.Stroke.Thickness = 4;
    c.Stroke.Dash = TStrokeDash::Dash; // 12 on, 4 off at thickness 4
    c.DrawLine({0, 30}, {100, 30}, 1);
    TBitmap tile(2, 2);
    tile.Clear(TAlphaColors::Blue);
    c.DrawBitmap(tile, {0, 0, 2, 2}, {80, 40, 100, 60}, 0.5f);
    // The clip and the lime fill set below last until the restore, which has to bring the gradient
    // back as well.
    TCanvasSaveState* s = c.SaveState();
    c.IntersectClipRect({0, 40, 10, 60});
    c.Fill = TBrush(TBrushKind::Solid, TAlphaColors::Lime);
    TPathData path;
    // The ellipse is 40 wide but the clip ends at 10, so its centre at (20, 50) must stay
    // unpainted.
    path.AddEllipse({0, 40, 40, 60});
    c.FillPath(path, 1);
    c.RestoreState(s);
    EXPECT_EQ(c.Fill.Kind, TBrushKind::Gradient) << "state restored";
    c.EndScene();

    // Near the ends and not on them: pixel 2 of 100 is about 2.5% along, roughly 6 of 255, hence
    // bounds instead of exact colours.
    EXPECT_LT(RedOf(bmp.GetPixel(2, 10)), 20) << "gradient starts black";
    EXPECT_GT(RedOf(bmp.GetPixel(97, 10)), 235) << "and ends white";
    // The line is 4 thick around y = 30. Counting from x = 0, the first dash covers 0 to 12 and
    // the gap 12 to 16, so 5 is on a dash and 14 in the gap.
    EXPECT_TRUE(Near(bmp.GetPixel(5, 30), TAlphaColors::Red, 3)) << "dash";
    EXPECT_TRUE(Near(bmp.GetPixel(14, 30), TAlphaColors::White, 3)) << "gap";
    EXPECT_TRUE(Near(bmp.GetPixel(90, 50), MakeColor(127, 127, 255), 3)) << "bitmap at half opacity";
    EXPECT_TRUE(Near(bmp.GetPixel(5, 50), TAlphaColors::Lime, 3)) << "path inside the clip";
    EXPECT_TRUE(Near(bmp.GetPixel(20, 50), TAlphaColors::White, 3)) << "path cut by the clip";
    // The bounds include the control points of the curves, so this holds only while none of them
    // lies outside the ellipse's rectangle.
    EXPECT_EQ(path.GetBounds(), TRectF(0, 40, 40, 60));
}

TEST_F(FmxPaint, AnySizeGivesAUsableFont) {
    // Sizes that are not finite fall back to 12 and huge ones stop at 10000, since converting such
    // a float to int is undefined. Half a pixel and negative sizes can't be whole pixel sizes, so
    // they have to end up as a positive point size.
    const struct {
        float Size;
        int Pixels; // -1: a point size
    } cases[] = {
        {12, 12},     {3e38f, 10000}, {float(INFINITY), 12}, {-float(INFINITY), 12}, {std::nanf(""), 12},
        {-1e30f, -1}, {0.5f, -1},
    };
    for (const auto& c : cases) {
        TFont f;
        f.Size = c.Size;
        const QFont q = ToQFont(f);
        // Qt answers -1 for the pixel size of a font that was set in points, which is how the two
        // kinds are told apart.
        EXPECT_EQ(q.pixelSize(), c.Pixels) << c.Size;
        if (c.Pixels < 0) EXPECT_GT(q.pointSizeF(), 0) << c.Size;
    }
}

TEST_F(FmxPaint, TextMeasuresWrapsAndTrims) {
    TBitmap bmp(200, 100);
    TCanvas& c = bmp.Canvas();
    // The folder has to exist before the picture is saved into it further down.
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    ASSERT_TRUE(c.BeginScene());
    // A fixed family, because the width and height limits below are numbers for one known font.
    c.Font.Family = u"DejaVu Sans";
    c.Font.Size = 12;
    const float w = c.TextWidth(u"Hello");
    const float h = c.TextHeight(u"Hello");
    EXPECT_GT(w, 20);
    EXPECT_LT(w, 40);
    EXPECT_GT(h, 10);
    EXPECT_LT(h, 20);
    c.Font.Size = 24;
    EXPECT_NEAR(c.TextWidth(u"Hello"), 2 * w, 1) << "sizes are pixels and scale linearly";
    c.Font.Size = 12;

    // The rectangle goes in as the space available and comes back as the space the text takes.
    // More than 2.5 line heights means at least three lines.
    TRectF r(0, 0, 60, 1000);
    c.MeasureText(r, u"one two three four five", true, {}, TTextAlign::Leading, TTextAlign::Leading);
    EXPECT_LE(r.Width(), 60);
    EXPECT_GT(r.Height(), 2.5f * h) << "wrapped into several lines";

    c.Fill = TBrush(TBrushKind::Solid, TAlphaColors::Black);
    c.FillText({0, 0, 200, 40}, u"Hello", false, 1, {}, TTextAlign::Center, TTextAlign::Center);
    c.EndScene();
    // Counts dark pixels that are also mostly opaque. The bitmap was never filled, and a
    // transparent pixel has a red of 0 too, so without the alpha test the empty ground would count
    // as text.
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            dark += RedOf(bmp.GetPixel(x, y)) < 128 && AlphaOf(bmp.GetPixel(x, y)) > 128;
    EXPECT_GT(dark, 20) << "text was drawn";
    EXPECT_TRUE(bmp.SaveToFile(UTF8Decode(fmxtest::Artefact("text.png"))));
    // The word is under 40 wide in a box of 200, so centred it starts at about 80, far from this
    // point.
    EXPECT_EQ(AlphaOf(bmp.GetPixel(5, 20)), 0) << "centred: nothing at the left edge";

    TTextLayout layout;
    layout.Font.Family = u"DejaVu Sans";
    layout.Text = u"A rather long caption that cannot fit";
    layout.MaxSize = {80, 20};
    // Measured in a second layout whose box keeps its huge default size, so neither wrapping nor
    // trimming applies. It proves that the text really is wider than the 80 allowed.
    const float full = [&] {
        TTextLayout l;
        l.Font = layout.Font;
        l.Text = layout.Text;
        return l.TextWidth();
    }();
    EXPECT_GT(full, 80);
    layout.Trimming = TTextTrimming::Character;
    // Half a pixel of slack for fractional glyph widths. The lower bound that follows makes sure
    // some text is left beside the ellipsis.
    EXPECT_LE(layout.TextWidth(), 80.5f) << "trimmed with an ellipsis";
    EXPECT_GT(layout.TextWidth(), 40);
    // The same layout is used again with changed fields, so the measuring calls must follow the
    // new values. The box also gets taller, to give the wrapped lines room.
    layout.Trimming = TTextTrimming::None;
    layout.WordWrap = true;
    layout.MaxSize = {80, 1000};
    EXPECT_GT(layout.TextHeight(), 2.5f * h) << "wrapped";
    EXPECT_LE(layout.TextWidth(), 80.5f);
}

} // namespace
