/*
 * Checks the dirty region against pixman's region code, used as an oracle. The same rectangles are
 * added to both: while the result fits, the rectangles must be identical, and after an overflow
 * they must still cover the oracle's region with the same bounds. A last test follows the merging
 * and marking done by GetRects.
 */
#include "share/capture/vxDirtyRegion.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <vector>

namespace {

// Pass it by reference, as Covers does: a copy would run fini twice on the same region data.
struct TPixmanRegion {
    pixman_region32_t R;
    TPixmanRegion() { pixman_region32_init(&R); }
    ~TPixmanRegion() { pixman_region32_fini(&R); }
    void Add(const TRect& r) {
        pixman_region32_union_rect(&R, &R, r.Left, r.Top, unsigned(r.Width()), unsigned(r.Height()));
    }
    std::vector<TRect> Rects() {
        int n = 0;
        // The array belongs to the region and can change with the next union, so the boxes are
        // copied out.
        const pixman_box32_t* b = pixman_region32_rectangles(&R, &n);
        std::vector<TRect> out;
        for (int i = 0; i < n; ++i)
            out.push_back(TRect{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
        return out;
    }
};

// GetRects alters the region, so compare Rects() with the oracle before calling this.
std::vector<TRect> Unmarked(TvxDirtyRegion& lRegion) {
    const TRect* rects;
    int count;
    lRegion.GetRects(rects, count);
    std::vector<TRect> out;
    for (int i = 0; i < count; ++i)
        if (rects[i].Left != TvxDirtyRegion::cMarked) out.push_back(rects[i]);
    return out;
}

// Whether the rectangles cover every pixel of the oracle's region.
bool Covers(const std::vector<TRect>& lRects, TPixmanRegion& lOracle) {
    TPixmanRegion cover, rest;
    for (const TRect& r : lRects)
        cover.Add(r);
    // Subtracting the cover from the oracle must leave nothing. The check goes one way: covering
    // too much passes, which a collapse needs.
    pixman_region32_subtract(&rest.R, &lOracle.R, &cover.R);
    return !pixman_region32_not_empty(&rest.R);
}

// Squares along the diagonal. Grid(16, 20, 10) runs from {0,0,10,10} to {300,300,310,310}; no two
// share a row, so each is a band of its own and the buffer is exactly full.
std::vector<TRect> Grid(int lCount, int lStep, int lSize) {
    std::vector<TRect> out;
    for (int i = 0; i < lCount; ++i)
        out.push_back(TRect{i * lStep, i * lStep, i * lStep + lSize, i * lStep + lSize});
    return out;
}

struct TUnionCase {
    const char* Name;
    std::vector<TRect> Adds;
};

// The last case ends with 11 rectangles in five bands, holding 3, 2, 1, 2 and 3 from top to
// bottom, which is still under the limit of 16.
const std::vector<TUnionCase> cUnionCases = {
    {"one", {{0, 0, 10, 10}}},
    {"inside the first", {{0, 0, 100, 100}, {10, 10, 20, 20}}},
    {"covering all", {{10, 10, 20, 20}, {40, 0, 50, 5}, {0, 0, 64, 64}}},
    {"side by side touch", {{0, 0, 16, 16}, {16, 0, 32, 16}}},
    {"stacked equal spans coalesce", {{0, 0, 16, 16}, {0, 16, 16, 32}, {0, 32, 16, 48}}},
    {"overlapping cross", {{0, 16, 64, 32}, {16, 0, 32, 64}}},
    {"staircase", {{0, 0, 32, 32}, {16, 16, 48, 48}, {32, 32, 64, 64}}},
    {"two columns then a bar", {{0, 0, 16, 64}, {32, 0, 48, 64}, {0, 80, 48, 96}}},
    {"bands split and rejoin", {{0, 0, 64, 16}, {0, 48, 64, 64}, {16, 0, 32, 64}}},
    {"sixteen disjoint", Grid(16, 20, 10)},
    {"grid of windows",
     {{0, 0, 96, 64},
      {128, 0, 224, 64},
      {256, 0, 352, 64},
      {0, 96, 96, 160},
      {128, 96, 224, 160},
      {256, 96, 352, 160},
      {64, 32, 160, 128}}},
};

} // namespace

// Without an overflow the region is exactly the banded union that the X region code (pixman) makes.
TEST(DirtyRegion, UnionMatchesPixmanWhileItFits) {
    for (const TUnionCase& c : cUnionCases) {
        SCOPED_TRACE(c.Name);
        TvxDirtyRegion region;
        TPixmanRegion oracle;
        for (size_t i = 0; i < c.Adds.size(); ++i) {
            region.Add(c.Adds[i]);
            oracle.Add(c.Adds[i]);
            // Add resets the flag on entry, so it has to be checked after each one.
            ASSERT_FALSE(region.GetHasCollapsed());
            ASSERT_EQ(std::vector<TRect>(region.Rects(), region.Rects() + region.Count()), oracle.Rects());
        }
        const pixman_box32_t* e = pixman_region32_extents(&oracle.R);
        EXPECT_EQ(region.GetBounds(), (TRect{e->x1, e->y1, e->x2, e->y2}));
        EXPECT_TRUE(Covers(Unmarked(region), oracle));
    }
}

// An empty Expected skips the exact comparison, and the other checks still run.
struct TCollapseCase {
    const char* Name;
    std::vector<TRect> Adds;
    std::vector<TRect> Expected; // after the last union, before GetRects
};

const std::vector<TCollapseCase> cCollapseCases = {
    // The seventeenth band folds the sixteen into their bounds, and the new rectangle follows.
    {"seventeenth below",
     [] {
         auto v = Grid(16, 20, 10);
         v.push_back({0, 400, 10, 410});
         return v;
     }(),
     {{0, 0, 310, 310}, {0, 400, 10, 410}}},
    // Beside the first rectangle: the collapse happens in the first band.
    {"seventeenth beside the first",
     [] {
         auto v = Grid(16, 20, 10);
         // The first band now takes two entries, so the squares up to {280,280,290,290} fill the
         // buffer and the last square sets off the collapse. That is why the bounds end at 290.
         v.push_back({100, 0, 110, 10});
         return v;
     }(),
     {{0, 0, 290, 290}, {300, 300, 310, 310}}},
    // A bar through every band: the band that overflows folds into the bounds and the bar's tail follows.
    {"a bar through all",
     [] {
         auto v = Grid(16, 20, 10);
         v.push_back({5, 0, 7, 400});
         return v;
     }(),
     {{0, 0, 310, 310}, {5, 310, 7, 400}}},
    // A bar beside every band adds a rectangle to each: the union overflows again and again.
    {"a bar beside all",
     [] {
         auto v = Grid(16, 20, 10);
         v.push_back({400, 0, 405, 400});
         return v;
     }(),
     {}},
};

TEST(DirtyRegion, OverflowCollapsesToTheBoundsAndStillCoversTheUnion) {
    for (const TCollapseCase& c : cCollapseCases) {
        SCOPED_TRACE(c.Name);
        TvxDirtyRegion region;
        TPixmanRegion oracle;
        for (const TRect& r : c.Adds) {
            region.Add(r);
            oracle.Add(r);
            ASSERT_LE(region.Count(), TvxDirtyRegion::cMaxRects);
            // The grid's squares all have different spans, so GetRects marks nothing that the next
            // Add would trip over.
            ASSERT_TRUE(Covers(Unmarked(region), oracle));
        }
        // The flag tells of the last Add only, so the final rectangle of each case has to
        // overflow.
        EXPECT_TRUE(region.GetHasCollapsed());
        if (!c.Expected.empty())
            EXPECT_EQ(std::vector<TRect>(region.Rects(), region.Rects() + region.Count()), c.Expected);
        // Nothing after the second lies inside the first.
        for (int i = 2; i < region.Count(); ++i) {
            const TRect& f = region.Rects()[0];
            const TRect& r = region.Rects()[i];
            EXPECT_FALSE(f.Left <= r.Left && f.Top <= r.Top && r.Right <= f.Right && r.Bottom <= f.Bottom) << i;
        }
        // The bounds must equal the oracle's even though the rectangles now cover more than was
        // added.
        const pixman_box32_t* e = pixman_region32_extents(&oracle.R);
        EXPECT_EQ(region.GetBounds(), (TRect{e->x1, e->y1, e->x2, e->y2}));
    }
}

TEST(DirtyRegion, StackedEqualSpansComeBackAsOneRectangleAndAPlaceholder) {
    TvxDirtyRegion region;
    // Two bands: [0,16] and [32,48] over rows 0..16, then [0,16] alone over 16..32: not coalesced as bands.
    region.Add({0, 0, 16, 16});
    region.Add({32, 0, 48, 16});
    region.Add({0, 16, 16, 32});
    // The upper band has two spans and the lower one has one, so Coalesce leaves them apart.
    // GetRects then joins entries 0 and 2, which are not neighbours in the array.
    ASSERT_EQ(region.Count(), 3);
    const TRect* rects;
    int count;
    region.GetRects(rects, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(rects[0], (TRect{0, 0, 16, 32}));
    EXPECT_EQ(rects[1], (TRect{32, 0, 48, 16}));
    EXPECT_EQ(rects[2].Left, TvxDirtyRegion::cMarked);

    region.Clear();
    EXPECT_EQ(region.Count(), 0);
    EXPECT_EQ(region.GetBounds(), TRect());
}
