/*
 * Checks the bitmap class and its free routines against values worked out by hand and, for
 * scaling, against a plain scaler kept here as the reference. Pictures get their pixels through
 * Map or Assign, go through one operation, and are read back as single pixels, as a whole mapped
 * buffer or as the compressed byte array, which also covers the header. The scaling comparison
 * gives both scalers the same repeatable noise and the same earlier destination content, so a
 * stray write shows up as well as a wrong sample. Each test builds its own bitmaps, so the tests
 * do not depend on their order.
 */
#include "common/vxBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/vxCommonZLib.h"

namespace {

// The pattern steps by 7 and wraps at 256: seed 11 gives 11, 18, 25 and so on. As 7 is odd, no
// value repeats within 256 bytes, so a shifted row or swapped channel is noticed. Alpha bytes get
// the pattern too. The assertion leaves only this helper, not the calling test, and it fails for
// an empty bitmap.
void Fill(TvxBitmap& b, uint8_t seed) {
    TBitmapData d;
    ASSERT_TRUE(b.Map(TMapAccess::Write, d));
    for (int i = 0; i < b.BitmapLength(); ++i)
        d.Data[i] = uint8_t(seed + i * 7);
    b.Unmap(d);
}

// Reads B, G, R, A as one little-endian number, so the result is 0xAARRGGBB. The bitmap must not
// be empty, and x and y must lie inside it, as nothing is checked here.
uint32_t PixelAt(TvxBitmap& b, int x, int y) {
    TBitmapData d;
    b.Map(TMapAccess::Read, d);
    uint32_t v;
    std::memcpy(&v, d.Data + y * d.Pitch + x * 4, 4);
    return v;
}

// The scaler as it was before it was vectorised, byte by byte: the scaled pictures must stay the same.
template <int Bpp>
void ReferenceScale(uint8_t* dst, int dstPitch, int dstW, int dstH, const TRect& dr, const uint8_t* src, int srcPitch,
                    int W, int H, const TRect& sr, const TRect& clip) {
    // Rectangle edges become 16.16 fixed point. The destination rectangle must have a width and a
    // height, since the steps below divide by them.
    const int64_t d0x = int64_t(dr.Left) << 16, d0y = int64_t(dr.Top) << 16, d1x = int64_t(dr.Right) << 16,
                  d1y = int64_t(dr.Bottom) << 16;
    const int64_t s0x = int64_t(sr.Left) << 16, s0y = int64_t(sr.Top) << 16, s1x = int64_t(sr.Right) << 16,
                  s1y = int64_t(sr.Bottom) << 16;
    // Source pixels per destination pixel, in 32.32 fixed point: 2 columns stretched to 4 give
    // 0x80000000, half a source pixel a step.
    const int64_t stepX = ((s1x - s0x) * (int64_t(1) << 32)) / (d1x - d0x);
    const int64_t stepY = ((s1y - s0y) * (int64_t(1) << 32)) / (d1y - d0y);
    // The first sample belongs to the centre of the first destination pixel, so half a step is
    // added to the source edge. For 2 to 4 columns that is 0.25.
    int64_t posX0 = s0x * 65536 + stepX * ((0x8000 - d0x) & 0xFFFF) / 65536;
    int64_t posY = s0y * 65536 + stepY * ((0x8000 - d0y) & 0xFFFF) / 65536;
    int x0 = int((d0x + 0x8000) >> 16), x1 = int((d1x + 0x8000) >> 16);
    int y0 = int((d0y + 0x8000) >> 16), y1 = int((d1y + 0x8000) >> 16);
    const int cx0 = std::max(clip.Left, 0), cy0 = std::max(clip.Top, 0);
    // Cutting off leading columns must also move the source position by as many steps; otherwise
    // the clipped picture would start with the rectangle's first column instead of the one that
    // belongs here.
    if (x0 < cx0) {
        posX0 += stepX * (cx0 - x0);
        x0 = cx0;
    }
    if (y0 < cy0) {
        posY += stepY * (cy0 - y0);
        y0 = cy0;
    }
    x1 = std::min({x1, dstW, clip.Right});
    y1 = std::min({y1, dstH, clip.Bottom});
    // Source pixels have their centres at .5, so half a pixel is taken off to make the whole part
    // an index and the fraction a weight. For 2 to 4 columns the positions become -0.25, 0.25,
    // 0.75 and 1.25.
    posX0 -= int64_t(0x80000000);
    posY -= int64_t(0x80000000);
    // From this position on there is no right neighbour to blend with. With a one-column source it
    // is 0, so every position takes the edge pixel.
    const int64_t lastCol = int64_t(W - 1) << 32;
    // Blends one channel horizontally within a row. The limits are those of the whole picture, not
    // of the source rectangle, so a sample near the rectangle's edge may blend in a pixel just
    // outside it.
    auto sample = [&](int row, int i, int c) {
        const uint8_t* s = src + int64_t(row) * srcPitch;
        const int64_t pos = posX0 + stepX * (i - x0);
        if (pos < 0) return int(s[c]);
        if (pos >= lastCol) return int(s[(W - 1) * Bpp + c]);
        const uint8_t* a = s + int(pos >> 32) * Bpp;
        const int w = int((pos & 0xFFFFFFFF) >> 16);
        // The shift rounds down: from 0 to 255 at weight 0x4000 the exact 63.75 becomes 63.
        return int(uint8_t(a[c] + (((a[c + Bpp] - a[c]) * w) >> 16)));
    };
    for (int y = y0; y < y1; ++y, posY += stepY) {
        const int64_t fl = posY >> 32;
        // Both rows are clamped separately, so above the first or below the last row they coincide
        // and the value is taken unblended.
        const int upper = int(std::clamp<int64_t>(fl, 0, H - 1)), lower = int(std::clamp<int64_t>(fl + 1, 0, H - 1));
        // Vertically only the top 8 bits of the fraction count, unlike the 16 bits used
        // horizontally.
        const int w8 = int((posY & 0xFFFFFFFF) >> 24);
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < Bpp; ++c) {
                const int u = sample(upper, x, c), l = sample(lower, x, c);
                // Rounds up, negative numbers included, by relying on the arithmetic right shift:
                // 16320 / 256 = 63.75 gives 64, and -63.75 gives -63. The blend starts from the
                // nearer row, so the direction of rounding is part of the expected bytes.
                const auto ceilDiv256 = [](int n) { return -((-n) >> 8); };
                int v = u;
                if (w8 != 0 && upper != lower)
                    v = w8 < 128 ? u + ceilDiv256((l - u) * w8) : l + ceilDiv256((u - l) * (256 - w8));
                dst[int64_t(y) * dstPitch + int64_t(x) * Bpp + c] = uint8_t(v);
            }
    }
}

// The same seed gives the same bytes on every run, so a failure can be repeated. The top byte is
// taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> Noise(size_t lBytes, uint32_t lSeed) {
    std::vector<uint8_t> v(lBytes);
    for (auto& b : v) {
        lSeed = lSeed * 1664525u + 1013904223u;
        b = uint8_t(lSeed >> 24);
    }
    return v;
}

} // namespace

TEST(TvxBitmap, EmptyBitmapRefusesEverything) {
    TvxBitmap b;
    TBitmapData d;
    // A non-null pointer goes in, so the check below proves that a refused Map resets it.
    d.Data = reinterpret_cast<uint8_t*>(&d);
    EXPECT_FALSE(b.Map(TMapAccess::Read, d));
    EXPECT_EQ(d.Data, nullptr);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.ToByteArray().empty());
    b.Clear();
    b.FlipVertical();
    b.MakeOpaque();
    EXPECT_EQ(b.FastAverage(), 0u);
}

TEST(TvxBitmap, ByteArrayRoundTripKeepsTheSignedHeaderHeight) {
    TvxBitmap b(3, -5);
    EXPECT_EQ(b.Height(), 5);
    EXPECT_EQ(b.HeaderHeight(), -5);
    Fill(b, 11);
    const TBytes bytes = b.ToByteArray();
    const TBytes raw = DecompressBytes(bytes);
    // 44 bytes of header and colour entry, then 60 bytes of pixels: 104 in all.
    ASSERT_EQ(raw.size(), 44u + 3 * 4 * 5);
    EXPECT_EQ(raw[0], 40);
    EXPECT_EQ(raw[8], 0xFB); // -5 little-endian
    EXPECT_EQ(raw[14], 32);
    std::unique_ptr<TvxBitmap> back(TvxBitmap::CreateFromByteArray(bytes));
    EXPECT_EQ(back->Width(), 3);
    EXPECT_EQ(back->HeaderHeight(), -5);
    ASSERT_EQ(back->BitmapLength(), b.BitmapLength());
    // Comparing the compressed form covers header and pixels at once; it relies on equal input
    // compressing to equal bytes.
    EXPECT_EQ(back->ToByteArray(), bytes);
}

TEST(TvxBitmap, ByteArrayShorterThanItsHeaderIsRefused) {
    TBytes raw(44, 0);
    raw[0] = 40;
    raw[4] = 100; // 100 x 100 pixels claimed, none present
    raw[8] = 100;
    EXPECT_THROW(TvxBitmap::CreateFromByteArray(CompressBytes(raw)), EvxBitmapError);
    // Ten bytes do not even hold the header. An empty array, in contrast, is valid and gives an
    // empty bitmap.
    EXPECT_THROW(TvxBitmap::CreateFromByteArray(CompressBytes(TBytes(10, 0))), EvxBitmapError);
    std::unique_ptr<TvxBitmap> empty(TvxBitmap::CreateFromByteArray({}));
    EXPECT_EQ(empty->Width(), 0);
}

TEST(TvxBitmap, AssignReallocatesOnlyForAnotherSize) {
    TvxBitmap src(4, 3), dst(4, 3);
    Fill(src, 1);
    TBitmapData d;
    dst.Map(TMapAccess::Read, d);
    uint8_t* before = d.Data;
    dst.Assign(src);
    dst.Map(TMapAccess::Read, d);
    // The same address shows that the pixel buffer was kept and only its content replaced.
    EXPECT_EQ(d.Data, before);
    EXPECT_EQ(dst.ToByteArray(), src.ToByteArray());
    TvxBitmap other(2, 2);
    other.Assign(src);
    EXPECT_EQ(other.Width(), 4);
    EXPECT_EQ(other.Height(), 3);
}

TEST(TvxBitmap, EqualSizeStretchCopiesBytesExactly) {
    TvxBitmap src(5, 4), dst(5, 4);
    Fill(src, 3);
    // False here means that nothing was scaled, not that the copy failed; the bytes compared next
    // prove the copy.
    EXPECT_FALSE(dst.StretchBlt(0, 0, 5, 4, &src, 0, 0, 5, 4));
    EXPECT_EQ(dst.ToByteArray(), src.ToByteArray());
    // a part of the picture moves row by row, alpha included
    TvxBitmap part(5, 4);
    part.Clear();
    EXPECT_FALSE(part.StretchBlt(1, 1, 2, 2, &src, 2, 1, 2, 2));
    EXPECT_EQ(PixelAt(part, 1, 1), PixelAt(src, 2, 1));
    EXPECT_EQ(PixelAt(part, 2, 2), PixelAt(src, 3, 2));
    // Clear leaves opaque black, and the partial copy must not touch pixels outside its rectangle.
    EXPECT_EQ(PixelAt(part, 0, 0), 0xFF000000u);
}

TEST(TvxBitmap, ScalingTwoByTwoToFourByFourReplicatesTheEdges) {
    TvxBitmap src(2, 2), dst(4, 4);
    const uint32_t px[4] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    TBitmapData d;
    src.Map(TMapAccess::Write, d);
    std::memcpy(d.Data, px, 16);
    EXPECT_TRUE(dst.StretchBlt(0, 0, 4, 4, &src, 0, 0, 2, 2));
    EXPECT_EQ(PixelAt(dst, 0, 0), px[0]);
    EXPECT_EQ(PixelAt(dst, 3, 0), px[1]);
    EXPECT_EQ(PixelAt(dst, 0, 3), px[2]);
    EXPECT_EQ(PixelAt(dst, 3, 3), px[3]);
    // inner pixels: a quarter and three quarters of the way (horizontal weight 0x4000 of 0x10000)
    EXPECT_EQ(PixelAt(dst, 1, 0), 0xFF00003Fu);
    EXPECT_EQ(PixelAt(dst, 2, 0), 0xFF0000BFu);
    // This pixel mixes all four corners. Red comes only from the far corner: 63 after the
    // horizontal blend, then 16 after the vertical one.
    const uint32_t mid = PixelAt(dst, 1, 1);
    EXPECT_GT(mid & 0xFF, 0u);
    EXPECT_GT((mid >> 8) & 0xFF, 0u);
    EXPECT_GT((mid >> 16) & 0xFF, 0u);
}

TEST(TvxBitmap, OutOfRangeSourcesAreRefused) {
    TvxBitmap src(4, 4), dst(8, 8);
    Fill(src, 9);
    // the bitmap overload draws through its general path and reports no scaling
    EXPECT_FALSE(dst.StretchBlt(0, 0, 8, 8, &src, 2, 2, 4, 4));
    EXPECT_FALSE(dst.StretchBlt(0, 0, 8, 8, &src, 0, 0, 1, 4));
    TBytes raw(4 * 4 * 4, 7);
    // In turn: reaching past the right and bottom edges, a source one column wide, a negative left
    // edge, and a bottom edge at row 5 of 4.
    for (auto [x, y, w, h] : {std::tuple{2, 2, 4, 4}, {0, 0, 1, 4}, {-1, 0, 2, 2}, {0, 3, 2, 2}}) {
        try {
            dst.StretchBlt(0, 0, 8, 8, raw, 4, 4, x, y, w, h);
            ADD_FAILURE() << "accepted " << x << "," << y << " " << w << "x" << h;
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message(), u"TvxBitmap.StretchBlt not implemented yet for this format.");
        }
    }
    // 48 bytes are three per pixel for a 4 x 4 picture. This is answered with false, while the bad
    // rectangles above raise an exception.
    EXPECT_FALSE(dst.StretchBlt(0, 0, 8, 8, TBytes(4 * 4 * 3), 4, 4, 0, 0, 4, 4)); // 24-bit refused
    EXPECT_TRUE(dst.StretchBlt(0, 0, 8, 8, raw, 4, 4, 0, 0, 4, 4));
    EXPECT_EQ(PixelAt(dst, 5, 5), 0x07070707u);
}

TEST(TvxBitmap, RawScalerChecksItsRectangles) {
    uint8_t src[4 * 4 * 4] = {}, dst[8 * 8 * 4] = {};
    EXPECT_FALSE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 8, 8), src, 4, 4, Rect(0, 0, 5, 4), 32));
    EXPECT_FALSE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 8, 8), nullptr, 4, 4, Rect(0, 0, 4, 4), 32));
    EXPECT_TRUE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 8, 8), src, 4, 4, Rect(0, 0, 4, 4), 32));
    // The sizes match, so the pixels are copied and the result is false, the same answer as for a
    // refused call.
    EXPECT_FALSE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 4, 4), src, 4, 4, Rect(0, 0, 4, 4), 32)); // a copy
}

// Odd sizes both ways, 200 %, shrinking, rectangles reaching out of the destination or the source, clips and
// 24-bit rows with padding: every byte as the plain scaler made it.
TEST(TvxBitmap, ScalingGivesThePlainScalersBytes) {
    struct TCase {
        int SrcW, SrcH, DstW, DstH;
        TRect Dst, Src, Clip;
    };
    // Larger than any destination below, so it clips nothing.
    const TRect none{0, 0, 1 << 20, 1 << 20};
    const TCase cases[] = {
        {17, 13, 34, 26, {0, 0, 34, 26}, {0, 0, 17, 13}, none},       // 200 %
        {37, 23, 31, 19, {0, 0, 31, 19}, {0, 0, 37, 23}, none},       // shrunk to fit
        {7, 5, 23, 17, {0, 0, 23, 17}, {0, 0, 7, 5}, none},           // odd upscale
        {2, 2, 9, 3, {0, 0, 9, 3}, {0, 0, 2, 2}, none},               // two columns only
        {21, 11, 40, 30, {-3, -2, 45, 31}, {0, 0, 21, 11}, none},     // out of the destination
        {9, 8, 30, 30, {2, 1, 29, 28}, {3, 2, 8, 7}, {5, 4, 22, 19}}, // a part, clipped
        {64, 9, 1, 5, {0, 0, 1, 5}, {1, 0, 63, 9}, none},             // one column
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.SrcW << "x" << c.SrcH << " to " << c.DstW << "x" << c.DstH);
        const std::vector<uint8_t> src = Noise(size_t(c.SrcW) * c.SrcH * 4, uint32_t(c.SrcW * 31 + c.DstW));
        // The destination starts as noise rather than zeros, so pixels outside the rectangle or
        // the clip are checked for staying as they were.
        const std::vector<uint8_t> before = Noise(size_t(c.DstW) * c.DstH * 4, 5);
        TvxBitmap dst(c.DstW, c.DstH);
        dst.Assign(TBytes(before.begin(), before.end()), c.DstW, c.DstH);
        const TRect clip = c.Clip;
        dst.StretchBlt(c.Dst.Left, c.Dst.Top, c.Dst.Width(), c.Dst.Height(), TBytes(src.begin(), src.end()), c.SrcW,
                       c.SrcH, c.Src.Left, c.Src.Top, c.Src.Width(), c.Src.Height(), &clip);
        std::vector<uint8_t> want = before;
        ReferenceScale<4>(want.data(), c.DstW * 4, c.DstW, c.DstH, c.Dst, src.data(), c.SrcW * 4, c.SrcW, c.SrcH, c.Src,
                          c.Clip);
        TBitmapData d;
        ASSERT_TRUE(dst.Map(TMapAccess::Read, d));
        EXPECT_EQ(std::vector<uint8_t>(d.Data, d.Data + want.size()), want);

        // 24 bits a pixel, rows padded to four bytes, through the raw scaler (no clip there)
        if (c.Src.Left < 0 || c.Src.Top < 0 || c.Src.Right > c.SrcW || c.Src.Bottom > c.SrcH) continue;
        // Rounds the row up to a multiple of four bytes: 17 pixels take 51 bytes and get a pitch
        // of 52.
        const int sp = (c.SrcW * 3 + 3) / 4 * 4, dp = (c.DstW * 3 + 3) / 4 * 4;
        const std::vector<uint8_t> src24 = Noise(size_t(sp) * c.SrcH, 77);
        // Both buffers start alike and are compared in full, so the scaler must leave the padding
        // bytes alone. A refused call would show up here too, as the result of the call is not
        // looked at.
        std::vector<uint8_t> got24 = Noise(size_t(dp) * c.DstH, 6), want24 = got24;
        StretchRawBitmap(got24.data(), c.DstW, c.DstH, c.Dst, src24.data(), c.SrcW, c.SrcH, c.Src, 24);
        ReferenceScale<3>(want24.data(), dp, c.DstW, c.DstH, c.Dst, src24.data(), sp, c.SrcW, c.SrcH, c.Src, none);
        EXPECT_EQ(got24, want24);
    }
    // A source rectangle reaching out of the source: the bitmap overload clamps its samples to the edge.
    const std::vector<uint8_t> src = Noise(7 * 5 * 4, 3);
    TvxBitmap from(7, 5), to(19, 13);
    from.Assign(TBytes(src.begin(), src.end()), 7, 5);
    // Left -2 with width 9 and top -1 with height 8 end at 7 and 7, the rectangle handed to the
    // reference scaler.
    to.StretchBlt(0, 0, 19, 13, &from, -2, -1, 9, 8);
    std::vector<uint8_t> want(19 * 13 * 4, 0);
    ReferenceScale<4>(want.data(), 19 * 4, 19, 13, {0, 0, 19, 13}, src.data(), 7 * 4, 7, 5, {-2, -1, 7, 7}, none);
    TBitmapData d;
    ASSERT_TRUE(to.Map(TMapAccess::Read, d));
    EXPECT_EQ(std::vector<uint8_t>(d.Data, d.Data + want.size()), want);
}

TEST(TvxBitmap, PixelOperations) {
    TvxBitmap b(211, 1);
    TBitmapData d;
    b.Map(TMapAccess::Write, d);
    for (int i = 0; i < 211; ++i) {
        d.Data[i * 4] = 10;
        d.Data[i * 4 + 1] = 20;
        d.Data[i * 4 + 2] = 30;
        d.Data[i * 4 + 3] = 255;
    }
    // Blue lands in the lowest byte, then green and red; the top byte is 0 although every alpha is
    // 255.
    EXPECT_EQ(b.FastAverage(), 0x001E140Au);
    b.SwapRB();
    EXPECT_EQ(PixelAt(b, 0, 0), 0xFF0A141Eu);
    // The transforms build on each other, so their order matters: 10, 20 and 30 become the grey 20
    // (0x14), and the light mode then starts from that grey and gives 138 (0x8A). Alpha stays 255.
    b.Transform(TvxTransformMode::tmFastGrayscale);
    EXPECT_EQ(PixelAt(b, 5, 0), 0xFF141414u);
    b.Transform(TvxTransformMode::tmFastLightGrayscale);
    EXPECT_EQ(PixelAt(b, 5, 0), 0xFF8A8A8Au);
    const uint32_t argb[2] = {0x44332211u, 0x88776655u};
    TvxBitmap r(2, 1);
    r.CopyAndShiftMostBytetoBottomByte(argb, false);
    // Each pixel is rotated by one byte: the lowest, 0x11, moves to the top and the others go down
    // one place.
    EXPECT_EQ(PixelAt(r, 0, 0), 0x11443322u);
}

TEST(TvxBitmap, WorldCoordinatesAndColourDistance) {
    // World coordinates run to 10000 over the full size: 50 * 10000 / 200 = 2500. A width of zero
    // gives 0 instead of a division by zero.
    EXPECT_EQ(GetPointToWorldCoordinates({50, 25}, 200, 100), (TPoint{2500, 2500}));
    EXPECT_EQ(GetPointToWorldCoordinates({50, 25}, 0, 100), (TPoint{0, 2500}));
    EXPECT_EQ(GetWorldCoordinatesToPoint({2500, 2500}, 200, 100), (TPoint{50, 25}));
    EXPECT_EQ(GetRectToWorldCoordinates(Rect(0, 0, 100, 50), 200, 100), Rect(0, 0, 5000, 5000));
    // The channel differences 3, 2 and 1 add up to 6; the differing alpha bytes do not count.
    EXPECT_EQ(ColorDistance(0xAA302010u, 0x55332211u), 6);
}

// One pixel a row, its four bytes alike: the rows as a column of values.
TEST(TvxBitmap, DeinterlaceRebuildsTheOtherFieldFromItsNeighbours) {
    // The expected rows fit this sum: the mean of the kept neighbours plus (2 * old row - the rows
    // two above and two below) / 8. At the border a missing kept row is replaced by the other
    // neighbour, a missing rebuilt one by the row itself. Row 1 of the first case: (10 + 30) / 2 +
    // (100 - 50 - 90) / 8 = 15. In the saturating case row 1 would be -31 and is held at 0.
    struct TCase {
        const char* Name;
        bool BottomFirst;
        std::vector<uint8_t> Rows, Expected;
    } cases[] = {
        {"top field kept", false, {10, 50, 30, 90}, {10, 15, 30, 35}},
        // the detail terms -2.5 and 2.5 are cut toward zero
        {"bottom field kept", true, {10, 50, 30, 90}, {48, 50, 72, 90}},
        {"saturates at both ends", false, {0, 0, 0, 255}, {0, 0, 0, 31}},
        {"equal rows stay", false, {77, 77, 77, 77, 77}, {77, 77, 77, 77, 77}},
        {"two rows: the second becomes the first", false, {40, 200}, {40, 40}},
        {"one row: nothing to rebuild", false, {40}, {40}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TvxBitmap b(1, int(c.Rows.size()));
        TBitmapData d;
        ASSERT_TRUE(b.Map(TMapAccess::Write, d));
        for (size_t y = 0; y < c.Rows.size(); ++y)
            std::memset(d.Data + y * size_t(d.Pitch), c.Rows[y], 4);
        b.Deinterlace(c.BottomFirst);
        for (size_t y = 0; y < c.Rows.size(); ++y)
            EXPECT_EQ(PixelAt(b, 0, int(y)), 0x01010101u * c.Expected[y]) << "row " << y;
    }
    // An empty bitmap must be accepted without any effect; the test passes if the call returns.
    TvxBitmap empty;
    empty.Deinterlace(false);
}
