/*
 * Settles a picture's file type, a print's page range and a page's raster size by plain
 * calculation; the file type step may also rewrite the caller's name.
 */
#include "client/model/HX.ShareOutput.h"

#include <algorithm>
#include <cmath>

int32_t ShareSaveFileType(String& lName) {
    const String ext = ExtractFileExt(lName);
    if (ext == u".png") return cShareSavePng;
    if (ext == u".jpg") return cShareSaveJpeg;
    if (ext == u".bmp") return cShareSaveBmp;
    lName = ChangeFileExt(lName, u".png");
    return cShareSavePng;
}

TSharePrintRange SharePrintRange(bool lIsLiveShare, bool lRangeChosen, int32_t lFromPage, int32_t lToPage,
                                 int32_t lMaxPage) {
    // Tested first, so a live share ignores a chosen range.
    if (lIsLiveShare) return {1, 1};
    if (lRangeChosen) return {lFromPage, lToPage};
    return {1, std::max(1, lMaxPage)};
}

TSize SharePrintRasterSize(int32_t lPageWidth, int32_t lPageHeight) {
    if (lPageWidth <= 0 || lPageHeight <= 0) return TSize{0, 0};
    if (lPageWidth <= cSharePrintMaxRaster && lPageHeight <= cSharePrintMaxRaster)
        return TSize{lPageWidth, lPageHeight};
    const double f = std::min(double(cSharePrintMaxRaster) / lPageWidth, double(cSharePrintMaxRaster) / lPageHeight);
    // One factor for both sides keeps the proportions: 16384 by 8000 gives 0.5, so 8192 by 4000.
    // The minimum of 1 keeps a very thin page from rounding down to nothing.
    return TSize{std::max(1, int32_t(std::floor(lPageWidth * f))), std::max(1, int32_t(std::floor(lPageHeight * f)))};
}
