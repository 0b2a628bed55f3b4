/*
 * Checks the tile geometry with small worked cases: the grid and its corners, the fitted pictures,
 * and the clip at each end of the band. The expected values are worked out by hand, so a change of
 * margin, tile size or rounding shows up here.
 */
#include "client/model/HX.ApplicationTiles.h"

#include <gtest/gtest.h>

TEST(ApplicationTiles, TilesFillColumnsOf160OrMoreAndRowsOf190) {
    // 542 less 20 is 522, which holds 3 whole columns of 160, each widened to 174.
    const TApplicationTileGrid g = ApplicationTileGrid(542);
    EXPECT_EQ(g.Width, 522);
    EXPECT_EQ(g.Columns, 3);
    EXPECT_EQ(g.TileWidth, 174);
    const TPoint expected[] = {{0, 0}, {174, 0}, {348, 0}, {0, 190}, {174, 190}, {348, 190}, {0, 380}};
    for (int i = 0; i < 7; ++i) {
        const TPoint p = ApplicationTilePosition(g, i);
        EXPECT_EQ(p.X, expected[i].X) << i;
        EXPECT_EQ(p.Y, expected[i].Y) << i;
    }
    // Narrower than one column: still one, as wide as the usable width.
    const TApplicationTileGrid narrow = ApplicationTileGrid(150);
    EXPECT_EQ(narrow.Columns, 1);
    EXPECT_EQ(narrow.TileWidth, 130);
    // With one column the index is the row, so tile 2 starts at 2 * 190.
    EXPECT_EQ(ApplicationTilePosition(narrow, 2).Y, 380);
}

TEST(ApplicationTiles, WindowPicturesKeepTheirProportionsInsideTheBand) {
    // Wide: 120 x 67, centred vertically in the band.
    const TRect wide = ApplicationThumbnailBounds(1920, 1080, 174, 10, 100);
    EXPECT_EQ(wide.Right - wide.Left, 120);
    EXPECT_EQ(wide.Bottom - wide.Top, 67);
    // 26.5 is half of the 53 left over from 120 - 67.
    EXPECT_EQ(wide.Top, int32_t(100 + 21 + 26.5f));
    EXPECT_EQ(wide.Left, int32_t((174 - 120) / 2.0f + 10));
    // Tall: 90 x 120 at the band's top.
    const TRect tall = ApplicationThumbnailBounds(600, 800, 174, 10, 100);
    EXPECT_EQ(tall.Right - tall.Left, 90);
    EXPECT_EQ(tall.Bottom - tall.Top, 120);
    EXPECT_EQ(tall.Top, 121);
}

TEST(ApplicationTiles, APictureHalfScrolledOutShowsTheMatchingHalfOfItsSource) {
    const TRect dest{10, 100, 100, 220}; // 120 high
    const TApplicationThumbnailClip top = ClipApplicationThumbnail(dest, 600, 800, 160, 1000);
    EXPECT_TRUE(top.Visible);
    EXPECT_EQ(top.Destination.Top, 160);
    // 60 of 120 are hidden, so half of the 800 source rows are skipped.
    EXPECT_EQ(top.Source.Top, 400);
    EXPECT_EQ(top.Source.Bottom, 800);
    const TApplicationThumbnailClip bottom = ClipApplicationThumbnail(dest, 600, 800, 0, 160);
    EXPECT_EQ(bottom.Destination.Bottom, 160);
    EXPECT_EQ(bottom.Source.Top, 0);
    EXPECT_EQ(bottom.Source.Bottom, 400);
    // The band starts at 300, below the picture's end at 220.
    EXPECT_FALSE(ClipApplicationThumbnail(dest, 600, 800, 300, 400).Visible);
}
