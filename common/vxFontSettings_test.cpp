/*
 * Checks the nearest-size rule against fixed values and that the two colour forms of a font choice
 * follow each other.
 */
#include "common/vxFontSettings.h"

#include <gtest/gtest.h>

TEST(FontSettings, SizesSnapToTheNearestTableEntryWithMidpointsGoingUp) {
    // 13, 15, 32 and 42 are exact midpoints and go up, while 31 and 41 lie one below a midpoint
    // and go down; 1 and 100 fall outside the table and take its ends.
    const struct {
        int32_t Value, Index, Size;
    } cases[] = {{14, 5, 14},  {15, 6, 16},  {13, 5, 14},  {100, 14, 48}, {1, 0, 8}, {10, 2, 10},
                 {32, 13, 36}, {31, 12, 28}, {42, 14, 48}, {41, 13, 36},  {8, 0, 8}, {48, 14, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(TFontSettings::IndexOfFontSize(c.Value), c.Index);
        EXPECT_EQ(TFontSettings::NearestFontSize(c.Value), c.Size);
    }
    EXPECT_EQ(TFontSettings::GetFontSizeByIndex(-1), 12);
    EXPECT_EQ(TFontSettings::GetFontSizeByIndex(15), 12);
    EXPECT_EQ(TFontSettings::GetFontSizeByIndex(13), 36);
}

TEST(FontSettings, ColoursAndStyles) {
    TFontSettings font;
    EXPECT_EQ(font.GetAlphaColor(), 0xFF000000u);
    EXPECT_FLOAT_EQ(font.GetSize(), 12);
    font.SetRGBColor(0x0000FF);
    EXPECT_EQ(font.GetAlphaColor(), 0xFF0000FFu);
    font.SetAlphaColor(0x80FFFF00);
    EXPECT_EQ(font.GetRGBColor(), 0xFFFF00);
    TFontSettings styled(14, 0x80102030, true, false, true, false);
    EXPECT_EQ(styled.GetFontStyles(), (TFontStyles{fsBold, fsUnderline}));
    // The alpha 80 is dropped.
    EXPECT_EQ(styled.GetRGBColor(), 0x102030);
}
