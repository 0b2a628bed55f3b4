/*
 * Does the chooser's pixel arithmetic with plain functions that keep no state. The grid gives the
 * tile width and corners, these place each picture in its tile, and the clip then cuts that
 * picture to the visible band.
 */
#include "client/model/HX.ApplicationTiles.h"

#include <algorithm>
#include <cmath>

TApplicationTileGrid ApplicationTileGrid(float lClientWidth) {
    TApplicationTileGrid g;
    g.Width = int32_t(lClientWidth) - 20;
    // At least one column, since the count is a divisor here and in ApplicationTilePosition. A
    // client width of 700 gives 680 / 160 = 4 columns of 170.
    g.Columns = std::max(1, g.Width / 160);
    g.TileWidth = g.Width / g.Columns;
    return g;
}

TPoint ApplicationTilePosition(const TApplicationTileGrid& lGrid, int32_t lIndex) {
    return {lGrid.TileWidth * (lIndex % lGrid.Columns), cApplicationTileHeight * (lIndex / lGrid.Columns)};
}

TRect ApplicationThumbnailBounds(int32_t lSourceWidth, int32_t lSourceHeight, int32_t lTileWidth, float lX, float lY) {
    if (lSourceWidth <= 0 || lSourceHeight <= 0) return {};
    if (lSourceWidth < lSourceHeight) {
        const int32_t tw = int32_t(float(lSourceWidth) / float(lSourceHeight) * 120);
        const int32_t left = int32_t(float(lTileWidth - tw) / 2 + lX), top = int32_t(lY + 21);
        return {left, top, left + tw, top + 120};
    }
    // The wide side is fixed at 120, so 1920 x 1080 gives 67.5, cut to 67.
    const int32_t th = int32_t(float(lSourceHeight) / float(lSourceWidth) * 120);
    const int32_t left = int32_t(float(lTileWidth - 120) / 2 + lX);
    const int32_t top = int32_t(float(120 - th) / 2 + lY + 21);
    return {left, top, left + 120, top + th};
}

TApplicationThumbnailClip ClipApplicationThumbnail(const TRect& lDestination, int32_t lSourceWidth,
                                                   int32_t lSourceHeight, int32_t lBandTop, int32_t lBandBottom) {
    TApplicationThumbnailClip c{lDestination, {0, 0, lSourceWidth, lSourceHeight}, false};
    const int32_t h = lDestination.Bottom - lDestination.Top;
    if (h <= 0) return c;
    if (c.Destination.Top < lBandTop) {
        // Both cuts are shares of the uncut height: 30 of 120 hidden skips 150 of 600 source rows.
        const double cut = double(lBandTop - lDestination.Top) / h;
        c.Destination.Top = lBandTop;
        c.Source.Top = int32_t(std::lround(lSourceHeight * cut));
    }
    if (c.Destination.Bottom > lBandBottom) {
        const double cut = double(lDestination.Bottom - lBandBottom) / h;
        c.Destination.Bottom = lBandBottom;
        c.Source.Bottom = lSourceHeight - int32_t(std::lround(lSourceHeight * cut));
    }
    // A picture wholly outside the band ends with its top below its bottom.
    c.Visible = c.Destination.Bottom > c.Destination.Top && c.Source.Bottom > c.Source.Top;
    return c;
}
