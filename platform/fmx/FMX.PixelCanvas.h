// Painting straight into pixels that someone else owns, and hit tests of paths.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/fmx/FMX.Graphics.h"

// A bitmap over lHeight rows of lPitch bytes at lBits (B, G, R, A bytes a pixel, rows from the top); its canvas
// paints into that memory, which must outlive the bitmap. An opaque picture ignores and sets the alpha byte;
// otherwise the bytes hold straight (not premultiplied) colour. Null when the size is empty.
std::unique_ptr<TBitmap> CreateBitmapOverPixels(uint8_t* lBits, int lWidth, int lHeight, int lPitch, bool lOpaque);

// Whether the filled area of the path holds the point (non-zero winding).
bool PathFillContainsPoint(const TPathData& lPath, const TPointF& lPoint);
// Whether a stroke of that width along the path (round caps and joins) covers the point.
bool PathStrokeCoversPoint(const TPathData& lPath, const TPointF& lPoint, float lWidth);
