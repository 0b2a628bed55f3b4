// Pictures from outside the program (a server's logos): decoded only as PNG or JPEG, and refused before
// decoding when larger than a limit.
#pragma once

#include <cstdint>

#include "platform/fmx/FMX.Graphics.h"

// False, with the bitmap unchanged, for anything else or anything larger than lMaxPixels.
bool LoadPictureFromBytes(TBitmap& ABitmap, const TBytes& AData, int64_t lMaxPixels);
