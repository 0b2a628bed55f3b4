#include "common/vxBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/vxCommonZLib.h"

namespace {

void Fill(TvxBitmap& b, uint8_t seed) {
    TBitmapData d;
    ASSERT_TRUE(b.Map(TMapAccess::Write, d));
    for (int i = 0; i < b.BitmapLength(); ++i)
        d.Data[i] = uint8_t(seed + i * 7);
    b.Unmap(d);
}

uint32_t PixelAt(TvxBitmap& b, int x, int y) {
    TBitmapData d;
    b.Map(TMapAccess::Read, d);
    uint32_t v;
    std::memcpy(&v, d.Data + y * d.Pitch + x * 4, 4);
    return v;
}

} // namespace

TEST(TvxBitmap, EmptyBitmapRefusesEverything) {
    TvxBitmap b;
    TBitmapData d;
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
    ASSERT_EQ(raw.size(), 44u + 3 * 4 * 5);
    EXPECT_EQ(raw[0], 40);
    EXPECT_EQ(raw[8], 0xFB); // -5 little-endian
    EXPECT_EQ(raw[14], 32);
    std::unique_ptr<TvxBitmap> back(TvxBitmap::CreateFromByteArray(bytes));
    EXPECT_EQ(back->Width(), 3);
    EXPECT_EQ(back->HeaderHeight(), -5);
    ASSERT_EQ(back->BitmapLength(), b.BitmapLength());
    EXPECT_EQ(back->ToByteArray(), bytes);
}

TEST(TvxBitmap, ByteArrayShorterThanItsHeaderIsRefused) {
    TBytes raw(44, 0);
    raw[0] = 40;
    raw[4] = 100; // 100 x 100 pixels claimed, none present
    raw[8] = 100;
    EXPECT_THROW(TvxBitmap::CreateFromByteArray(CompressBytes(raw)), EvxBitmapError);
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
    EXPECT_FALSE(dst.StretchBlt(0, 0, 5, 4, &src, 0, 0, 5, 4));
    EXPECT_EQ(dst.ToByteArray(), src.ToByteArray());
    // a part of the picture moves row by row, alpha included
    TvxBitmap part(5, 4);
    part.Clear();
    EXPECT_FALSE(part.StretchBlt(1, 1, 2, 2, &src, 2, 1, 2, 2));
    EXPECT_EQ(PixelAt(part, 1, 1), PixelAt(src, 2, 1));
    EXPECT_EQ(PixelAt(part, 2, 2), PixelAt(src, 3, 2));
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
    for (auto [x, y, w, h] : {std::tuple{2, 2, 4, 4}, {0, 0, 1, 4}, {-1, 0, 2, 2}, {0, 3, 2, 2}}) {
        try {
            dst.StretchBlt(0, 0, 8, 8, raw, 4, 4, x, y, w, h);
            ADD_FAILURE() << "accepted " << x << "," << y << " " << w << "x" << h;
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message(), u"TvxBitmap.StretchBlt not implemented yet for this format.");
        }
    }
    EXPECT_FALSE(dst.StretchBlt(0, 0, 8, 8, TBytes(4 * 4 * 3), 4, 4, 0, 0, 4, 4)); // 24-bit refused
    EXPECT_TRUE(dst.StretchBlt(0, 0, 8, 8, raw, 4, 4, 0, 0, 4, 4));
    EXPECT_EQ(PixelAt(dst, 5, 5), 0x07070707u);
}

TEST(TvxBitmap, RawScalerChecksItsRectangles) {
    uint8_t src[4 * 4 * 4] = {}, dst[8 * 8 * 4] = {};
    EXPECT_FALSE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 8, 8), src, 4, 4, Rect(0, 0, 5, 4), 32));
    EXPECT_FALSE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 8, 8), nullptr, 4, 4, Rect(0, 0, 4, 4), 32));
    EXPECT_TRUE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 8, 8), src, 4, 4, Rect(0, 0, 4, 4), 32));
    EXPECT_FALSE(StretchRawBitmap(dst, 8, 8, Rect(0, 0, 4, 4), src, 4, 4, Rect(0, 0, 4, 4), 32)); // a copy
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
    EXPECT_EQ(b.FastAverage(), 0x001E140Au);
    b.SwapRB();
    EXPECT_EQ(PixelAt(b, 0, 0), 0xFF0A141Eu);
    b.Transform(TvxTransformMode::tmFastGrayscale);
    EXPECT_EQ(PixelAt(b, 5, 0), 0xFF141414u);
    b.Transform(TvxTransformMode::tmFastLightGrayscale);
    EXPECT_EQ(PixelAt(b, 5, 0), 0xFF8A8A8Au);
    const uint32_t argb[2] = {0x44332211u, 0x88776655u};
    TvxBitmap r(2, 1);
    r.CopyAndShiftMostBytetoBottomByte(argb, false);
    EXPECT_EQ(PixelAt(r, 0, 0), 0x11443322u);
}

TEST(TvxBitmap, WorldCoordinatesAndColourDistance) {
    EXPECT_EQ(GetPointToWorldCoordinates({50, 25}, 200, 100), (TPoint{2500, 2500}));
    EXPECT_EQ(GetPointToWorldCoordinates({50, 25}, 0, 100), (TPoint{0, 2500}));
    EXPECT_EQ(GetWorldCoordinatesToPoint({2500, 2500}, 200, 100), (TPoint{50, 25}));
    EXPECT_EQ(GetRectToWorldCoordinates(Rect(0, 0, 100, 50), 200, 100), Rect(0, 0, 5000, 5000));
    EXPECT_EQ(ColorDistance(0xAA302010u, 0x55332211u), 6);
}

// One pixel a row, its four bytes alike: the rows as a column of values.
TEST(TvxBitmap, DeinterlaceRebuildsTheOtherFieldFromItsNeighbours) {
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
    TvxBitmap empty;
    empty.Deinterlace(false);
}
