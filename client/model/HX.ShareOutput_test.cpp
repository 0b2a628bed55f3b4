/*
 * Checks the save type, page range and raster size with fixed inputs, including the edges where a
 * rule changes over: an extension in capitals, a page count of 0 and a side of exactly 8192.
 */
#include "client/model/HX.ShareOutput.h"

#include <gtest/gtest.h>

TEST(ShareOutput, TheChosenExtensionGivesTheFileTypeAndAnyOtherBecomesPng) {
    const struct {
        const char16_t* Chosen;
        const char16_t* Written;
        int32_t Type;
    } cases[] = {
        {u"photo.JPG", u"photo.png", cShareSavePng}, // case-sensitive: not a JPEG
        {u"a.jpg", u"a.jpg", cShareSaveJpeg},
        {u"a.bmp", u"a.bmp", cShareSaveBmp},
        {u"a.png", u"a.png", cShareSavePng},
        {u"a.pdf", u"a.png", cShareSavePng},
        {u"/tmp/dir.x/noext", u"/tmp/dir.x/noext.png", cShareSavePng},
    };
    for (const auto& c : cases) {
        // A fresh copy, because the call rewrites its argument; both the type and the rewritten
        // name are then compared.
        String name = c.Chosen;
        EXPECT_EQ(ShareSaveFileType(name), c.Type) << UTF8Encode(String(c.Chosen));
        EXPECT_EQ(name, String(c.Written));
    }
}

TEST(ShareOutput, ALiveSharePrintsOnePageAndAChosenRangeItsPages) {
    // The chosen range 2 to 3 must lose to the live share.
    EXPECT_EQ(SharePrintRange(true, true, 2, 3, 3), (TSharePrintRange{1, 1}));
    EXPECT_EQ(SharePrintRange(true, false, 1, 1, 1), (TSharePrintRange{1, 1}));
    EXPECT_EQ(SharePrintRange(false, true, 2, 3, 3), (TSharePrintRange{2, 3}));
    EXPECT_EQ(SharePrintRange(false, false, 2, 3, 3), (TSharePrintRange{1, 3}));
    // A page count of 0 still prints page 1.
    EXPECT_EQ(SharePrintRange(false, false, 1, 1, 0), (TSharePrintRange{1, 1}));
}

TEST(ShareOutput, PagesAreRasterisedAtMost8192PixelsASide) {
    EXPECT_EQ(SharePrintRasterSize(16384, 8000), (TSize{8192, 4000}));
    // The taller side sets the factor here, 8192 / 16384 = 0.5, so the width becomes 4000.
    EXPECT_EQ(SharePrintRasterSize(8000, 16384), (TSize{4000, 8192}));
    EXPECT_EQ(SharePrintRasterSize(8192, 8192), (TSize{8192, 8192}));
    EXPECT_EQ(SharePrintRasterSize(794, 1123), (TSize{794, 1123}));
    EXPECT_EQ(SharePrintRasterSize(0, 100), (TSize{0, 0}));
}
