// Where the application chooser puts its tiles of running applications and their window pictures, worked
// out without widgets.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Rect.h"

inline constexpr int32_t cApplicationTileHeight = 190;

struct TApplicationTileGrid {
    int32_t Width = 0; // the usable width: the box's client width less 20
    int32_t Columns = 1;
    int32_t TileWidth = 0;
};
TApplicationTileGrid ApplicationTileGrid(float lClientWidth);
// The top-left corner of tile lIndex.
TPoint ApplicationTilePosition(const TApplicationTileGrid& lGrid, int32_t lIndex);

// The window picture of a tile whose top-left corner is at (lX, lY) in window coordinates: at most 120 on its
// longer side, keeping the source's proportions, centred in the tile's 120-high picture band 21 below its top.
TRect ApplicationThumbnailBounds(int32_t lSourceWidth, int32_t lSourceHeight, int32_t lTileWidth, float lX, float lY);

// The part of the picture inside the visible band [lBandTop, lBandBottom): the destination cut to the band and
// the source rows that match it.
struct TApplicationThumbnailClip {
    TRect Destination;
    TRect Source;
    bool Visible = false;
};
TApplicationThumbnailClip ClipApplicationThumbnail(const TRect& lDestination, int32_t lSourceWidth,
                                                   int32_t lSourceHeight, int32_t lBandTop, int32_t lBandBottom);
