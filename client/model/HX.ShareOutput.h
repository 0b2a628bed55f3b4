// The rules of saving and printing a share that need no window: the file type a chosen name gives, the
// pages a print covers and the size document pages are rasterised at for a printer page.
#pragma once

#include <cstdint>

#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"

// The file types of a saved picture.
inline constexpr int32_t cShareSaveBmp = 0, cShareSavePng = 1, cShareSaveJpeg = 2;
// The longest side of a rasterised page, whatever the printer's resolution.
inline constexpr int32_t cSharePrintMaxRaster = 8192;

// By the name's extension, compared case-sensitively: ".png", ".jpg" and ".bmp" keep theirs; any other
// extension becomes ".png" in lName.
int32_t ShareSaveFileType(String& lName);

// The pages a print covers, 1-based and inclusive.
struct TSharePrintRange {
    int32_t First = 1, Last = 1;
    bool operator==(const TSharePrintRange&) const = default;
};
// A live share prints its one picture; a chosen range is printed as chosen, otherwise every page.
TSharePrintRange SharePrintRange(bool lIsLiveShare, bool lRangeChosen, int32_t lFromPage, int32_t lToPage,
                                 int32_t lMaxPage);
// The picture size a document page is rasterised at for a printer page: the page's, reduced to keep both
// sides within 8192 pixels.
TSize SharePrintRasterSize(int32_t lPageWidth, int32_t lPageHeight);
