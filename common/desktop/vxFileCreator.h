// Saves a bitmap as a BMP, PNG or JPEG file under any file name.
#pragma once

#include <cstdint>

#include "common/vxBitmap.h"
#include "platform/fmx/FMX.Graphics.h"

class TvxFMXFileCreator {
  public:
    enum TImageFileType : uint8_t { Bmp = 0, Png = 1, Jpg = 2 };
    // False for no bitmap, a type out of range or a file that was not written; never raises.
    static bool CreateFromBitmap(const TBitmap* lBitmap, const String& lOutFileName, TImageFileType lOutFileType);
};

class TvxFileCreator {
  public:
    enum TImageFileType : uint8_t { Bmp = 0, Png = 1, Jpg = 2 };
    static bool CreateFromBitmap(const TvxBitmap* lBitmap, const String& lOutFileName, TImageFileType lOutFileType);
};
