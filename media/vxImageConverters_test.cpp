/*
 * Holds the plain, SSE2 and active slot sets against known colours and against one another, and
 * checks the copy and the reduction of pictures. The fixture runs InitializeImageConverters before
 * each test, ahead of any use of the active set. Comparisons between sets go through
 * ConvertYuvRgbFrameWith, which takes the set as an argument; ConvertYuvRgbFrame serves where only
 * the result counts. Pictures are tightly packed vectors, so a stride equals the row's width.
 */
#include "media/vxImageConverters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Chroma dimensions are rounded up, so an odd picture has a sample for its last column and row: 37
// x 23 gets 19 x 12 chroma samples. V takes its size from U, which works because U is declared,
// and so initialized, before it.
struct TYuv {
    int W, H;
    std::vector<uint8_t> Y, U, V;
    TYuv(int w, int h, uint8_t y, uint8_t u, uint8_t v)
        : W(w), H(h), Y(size_t(w) * h, y), U(size_t((w + 1) / 2) * ((h + 1) / 2), u), V(U.size(), v) {}
    int CS() const { return (W + 1) / 2; }
};

std::vector<uint8_t> ToRgb32(const TImageConverterSlots& slots, TYuv& f) {
    std::vector<uint8_t> rgb(size_t(f.W) * f.H * 4);
    ConvertYuvRgbFrameWith(slots, cKindYuv, cKindRgb32, rgb.data(), f.W * 4, f.Y.data(), f.U.data(), f.V.data(), f.W,
                           f.CS(), f.W, f.H, false);
    return rgb;
}

// Walks the length of a, so b must be at least as long. The bytes become int before the
// subtraction, so 3 - 5 gives -2 and not a wrapped 254.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

} // namespace

class ImageConverters : public ::testing::Test {
  protected:
    void SetUp() override { InitializeImageConverters(); }
};

TEST_F(ImageConverters, BlackAndWhitePointsOnBothPaths) {
    // 32 pixels wide, so the fast path converts whole groups
    struct {
        uint8_t Y, U, V;
        int Plain, Fast; // level of B (and G, R for grey)
    } cases[] = {{16, 128, 128, 0, 0}, {235, 128, 128, 254, 253}};
    for (auto c : cases) {
        TYuv f(32, 2, c.Y, c.U, c.V);
        const auto plain = ToRgb32(PlainImageConverters(), f);
        const auto fast = ToRgb32(ActiveImageConverters(), f);
        EXPECT_EQ(plain[0], c.Plain);
        EXPECT_EQ(plain[2], c.Plain);
        EXPECT_EQ(plain[3], 255);
        // Where the processor offers nothing faster, the active slot is the plain routine and
        // gives 254 for white, so the level of 253 is expected only when the two pointers differ.
        if (ActiveImageConverters().YuvToRgb32TwoRows != PlainImageConverters().YuvToRgb32TwoRows) {
            EXPECT_EQ(fast[0], c.Fast);
        }
    }
    TYuv blue(32, 2, 255, 255, 128); // the 16-bit sum saturates
    EXPECT_EQ(ToRgb32(PlainImageConverters(), blue)[0], 255);
    EXPECT_EQ(ToRgb32(ActiveImageConverters(), blue)[0], 255);
}

TEST_F(ImageConverters, FastPathsStayWithinTwoLevelsOfThePlainOnes) {
    // The fixed seed repeats the same pictures on every run. The sizes cover an even picture, an
    // odd width with an odd height, a lone row, which has no partner for a two-row routine, and a
    // picture of three pixels a side.
    std::mt19937 rnd(7);
    for (auto [w, h] : {std::pair{64, 32}, {37, 23}, {17, 1}, {3, 3}}) {
        TYuv f(w, h, 0, 0, 0);
        for (auto* p : {&f.Y, &f.U, &f.V})
            for (auto& b : *p)
                b = uint8_t(16 + rnd() % 220);
        EXPECT_LE(MaxDifference(ToRgb32(PlainImageConverters(), f), ToRgb32(ActiveImageConverters(), f)), 2)
            << w << "x" << h;
        // the wider routines do the SSE2 arithmetic, byte for byte
        EXPECT_EQ(ToRgb32(Sse2ImageConverters(), f), ToRgb32(ActiveImageConverters(), f)) << w << "x" << h;
        std::vector<uint8_t> rgb(size_t(w) * h * 4);
        for (auto& b : rgb)
            b = uint8_t(rnd());
        TYuv a(w, h, 0, 0, 0), b(w, h, 0, 0, 0);
        ConvertYuvRgbFrameWith(PlainImageConverters(), cKindRgb32, 0, rgb.data(), w * 4, a.Y.data(), a.U.data(),
                               a.V.data(), w, a.CS(), w, h, false);
        ConvertYuvRgbFrameWith(ActiveImageConverters(), cKindRgb32, 0, rgb.data(), w * 4, b.Y.data(), b.U.data(),
                               b.V.data(), w, b.CS(), w, h, false);
        EXPECT_LE(MaxDifference(a.Y, b.Y), 2) << w << "x" << h;
        EXPECT_LE(MaxDifference(a.U, b.U), 2) << w << "x" << h;
        EXPECT_LE(MaxDifference(a.V, b.V), 2) << w << "x" << h;
    }
}

// The 3 x 3 picture has 2 x 2 chroma samples. U[0] covers the four black pixels of rows 0 and 1,
// while index CS() + 1 = 3 is the last sample and sees only the white pixel at column 2, row 2.
TEST_F(ImageConverters, RgbToYuvOfKnownColoursOddSizesAndFlip) {
    // 3 x 3: the last column and the last row take their chroma from their own pixels
    const int w = 3, h = 3;
    std::vector<uint8_t> rgb(size_t(w) * h * 4, 0);
    for (int x = 0; x < w; ++x) { // bottom row white, the rest black
        uint8_t* p = &rgb[(2 * w + x) * 4];
        p[0] = p[1] = p[2] = 255;
    }
    TYuv f(w, h, 0, 0, 0);
    ConvertYuvRgbFrame(cKindRgb32, 0, rgb.data(), w * 4, f.Y.data(), f.U.data(), f.V.data(), w, f.CS(), w, h, false);
    EXPECT_EQ(f.Y[0], 16);
    EXPECT_EQ(f.Y[2 * w], 235);
    EXPECT_EQ(f.U[0], 128);
    EXPECT_NEAR(f.V[f.CS() + 1], 128, 1); // white, from the odd last pixel alone
    ConvertYuvRgbFrame(cKindRgb32, 0, rgb.data(), w * 4, f.Y.data(), f.U.data(), f.V.data(), w, f.CS(), w, h, true);
    EXPECT_EQ(f.Y[0], 235); // the last RGB row became luma row 0
    EXPECT_EQ(f.Y[2 * w], 16);
    // a pure red 2 x 2 block
    std::vector<uint8_t> red = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // The bytes lie in the order B, G, R, alpha, so 0, 0, 255, 255 is opaque red; BT.601 puts it
    // at about Y 81.5, U 90.2 and V 240, hence the tolerance of one.
    TYuv r(2, 2, 0, 0, 0);
    ConvertYuvRgbFrame(cKindRgb32, 0, red.data(), 8, r.Y.data(), r.U.data(), r.V.data(), 2, 1, 2, 2, false);
    EXPECT_NEAR(r.Y[0], 82, 1);
    EXPECT_NEAR(r.U[0], 90, 1);
    EXPECT_NEAR(r.V[0], 240, 1);
}

TEST_F(ImageConverters, UnknownKindsDoNothing) {
    TYuv f(4, 2, 100, 100, 100);
    std::vector<uint8_t> rgb(4 * 2 * 4, 42);
    ConvertYuvRgbFrame(cKindYuv, 1, rgb.data(), 16, f.Y.data(), f.U.data(), f.V.data(), 4, 2, 4, 2, false);
    ConvertYuvRgbFrame(9, cKindRgb32, rgb.data(), 16, f.Y.data(), f.U.data(), f.V.data(), 4, 2, 4, 2, false);
    EXPECT_EQ(rgb, std::vector<uint8_t>(4 * 2 * 4, 42));
    std::vector<uint8_t> out(64, 5);
    DownsizeImage(cKindRgb32, TDownSizeFactor::dsFactor1, rgb.data(), 4, 2, out.data(), 0, 0);
    DownsizeImage(4, TDownSizeFactor::dsFactor2, rgb.data(), 4, 2, out.data(), 0, 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 5));
}

TEST_F(ImageConverters, CopyYuvFrameFillsMissingChromaWithGreyAndFlips) {
    TYuv src(4, 4, 0, 0, 0), dst(4, 4, 0, 0, 0);
    for (int i = 0; i < 16; ++i)
        src.Y[i] = uint8_t(i);
    CopyYuvFrame(src.Y.data(), nullptr, nullptr, 4, 2, dst.Y.data(), dst.U.data(), dst.V.data(), 4, 2, 4, 4, true);
    EXPECT_EQ(dst.U, std::vector<uint8_t>(4, 128));
    EXPECT_EQ(dst.V, std::vector<uint8_t>(4, 128));
    EXPECT_EQ(dst.Y[0], 12); // source row 3 first
    EXPECT_EQ(dst.Y[12], 0);
}

TEST_F(ImageConverters, DownsizeSizesAndMeans) {
    // 642 x 482 planar, quartered: luma 160 x 120 (multiples of 4), chroma 80 x 60
    const int w = 642, h = 482;
    std::vector<uint8_t> src(size_t(w) * h + 2 * size_t(w / 2) * (h / 2), 0);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i % 3 == 0 ? 200 : 10);
    const int ow = 160, oh = 120;
    // The frame takes 160 x 120 + 2 x 80 x 60 = 28800 bytes and 16 guard bytes follow. Source
    // samples are 10 or 200, so no mean can reach the filler 0xEE (238), and a changed byte proves
    // a write.
    std::vector<uint8_t> dst(size_t(ow) * oh + 2 * size_t(ow / 2) * (oh / 2) + 16, 0xEE);
    DownsizeImage(cKindYuv, TDownSizeFactor::dsFactor4, src.data(), w, h, dst.data(), 0, 0);
    EXPECT_NE(dst[dst.size() - 17], 0xEE); // the last chroma sample is written
    EXPECT_EQ(dst[dst.size() - 16], 0xEE); // nothing past the output frame
    // 32-bit halving: the truncated mean of each 2 x 2 block, alpha included; rows rounded down to even
    uint8_t px[32] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 14, 24, 34, 44};
    uint8_t out[8] = {};
    DownsizeImage(cKindRgb32, TDownSizeFactor::dsFactor2, px, 2, 4, out, 0, 0);
    // Blue is (10 + 11 + 12 + 14) / 4 = 11.75, cut to 11, and alpha (40 + 41 + 42 + 44) / 4 =
    // 41.75, cut to 41.
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[3], 41);
    uint8_t untouched[4] = {9, 9, 9, 9};
    // Halving two rows leaves one, which rounds down to zero rows, so the target must stay as it
    // was.
    DownsizeImage(cKindRgb32, TDownSizeFactor::dsFactor2, px, 2, 2, untouched, 0, 0); // one row: none
    EXPECT_EQ(untouched[0], 9);
}
