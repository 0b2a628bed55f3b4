// For tests of forms with grids: what a grid shows, read from a picture of its form painted at scale 1.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controls/FMX.vxTMSGrid.h"

namespace vxtest {

// The left edges of the columns as the header band draws them: the x positions (in the grid) where a
// line two pixels below the band's top leaves the band's fill, one per run of such pixels.
inline std::vector<int> PaintedColumnEdges(const TBitmap& lShot, const TvxTMSGrid& lGrid) {
    const TPointF origin = lGrid.LocalToAbsolute({0, 0});
    const int y = int(origin.Y) + 2;
    std::vector<int> edges;
    bool inEdge = false;
    for (int x = 0; x < int(lGrid.GetWidth()) && int(origin.X) + x < lShot.GetWidth(); ++x) {
        const bool edge = lShot.GetPixel(int(origin.X) + x, y) != 0xFFF6F8FA;
        if (edge && !inEdge) edges.push_back(x);
        inEdge = edge;
    }
    return edges;
}

// The edges the column widths ask for: every visible column's left edge inside the grid, and the last
// one's right edge when the columns end inside it.
inline std::vector<int> ExpectedColumnEdges(const TvxTMSGrid& lGrid) {
    std::vector<int> edges;
    for (int col = 0; col < lGrid.GetColumnCount(); ++col) {
        const float x = lGrid.GetColumnLeft(col);
        if (lGrid.GetColumnWidths(col) > 0 && x < lGrid.GetWidth()) edges.push_back(int(std::floor(x)));
    }
    const float end = lGrid.GetColumnLeft(lGrid.GetColumnCount());
    if (end < lGrid.GetWidth() - 1) edges.push_back(int(std::floor(end)));
    return edges;
}

// The painted column edges are where the widths put them (a line may fall one pixel to the left).
inline void ExpectPaintedColumnWidths(const TBitmap& lShot, const TvxTMSGrid& lGrid) {
    const std::vector<int> painted = PaintedColumnEdges(lShot, lGrid), expected = ExpectedColumnEdges(lGrid);
    ASSERT_EQ(painted.size(), expected.size()) << "one border per visible column";
    for (size_t i = 0; i < painted.size(); ++i)
        EXPECT_NEAR(painted[i], expected[i], 1) << "the left edge of visible column " << i;
}

inline bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

inline bool IsInk(TAlphaColor c) {
    return RedOf(c) < 0x90 && GreenOf(c) < 0x90 && BlueOf(c) < 0x90;
}

// Row lRow's first cell shows its picture at the cell's left, the cell's own background between the cell's
// edge and the picture, and the name's first dark pixels right of the picture.
inline void ExpectPaintedIconLeftOfName(const TBitmap& lShot, const TvxTMSGrid& lGrid, int lRow) {
    const TRectF icon = lGrid.GetBitmapRect(0, lRow);
    ASSERT_FALSE(icon.IsEmpty()) << "row " << lRow << " has a picture";
    const TPointF origin = lGrid.LocalToAbsolute({0, 0});
    const auto at = [&](float x, float y) {
        return lShot.GetPixel(int(std::floor(origin.X + x)), int(std::floor(origin.Y + y)));
    };
    const float cellLeft = lGrid.GetColumnLeft(0), cellRight = cellLeft + lGrid.GetColumnWidths(0);
    const TAlphaColor back = at(cellLeft + 2, icon.Top);
    int margin = 0, picture = 0;
    for (float y = icon.Top; y < icon.Bottom; ++y) {
        for (float x = cellLeft + 2; x < icon.Left; ++x)
            margin += at(x, y) != back;
        for (float x = icon.Left; x < icon.Right; ++x)
            picture += at(x, y) != back;
    }
    EXPECT_EQ(margin, 0) << "row " << lRow << ": only background left of the picture";
    EXPECT_GT(picture, int(icon.Width() * icon.Height()) / 8) << "row " << lRow << ": the picture is painted";
    float firstInk = -1;
    for (float x = icon.Right; x < cellRight && firstInk < 0; ++x)
        for (float y = icon.Top; y < icon.Bottom; ++y)
            if (IsInk(at(x, y))) {
                firstInk = x;
                break;
            }
    EXPECT_GT(firstInk, icon.Right) << "row " << lRow << ": the name begins right of the picture";
    EXPECT_LT(firstInk, icon.Right + 12) << "row " << lRow << ": and close to it";
}

} // namespace vxtest
