/*
 * Writes a small bitmap in each image type and asks the external identify program what format and
 * size really reached the disk. The first test pairs types with names whose extension matches,
 * differs or is absent, while the second covers input for which the creator must answer false.
 */
#include "common/desktop/vxFileCreator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/TestSupport.h"

namespace {

// When identify fails, its output comes back behind "error: ", so the comparison in the test shows
// the reason.
std::string Identify(const std::string& lFile) {
    std::string out;
    if (vxtest::RunCommand({"identify", "-format", "%m %wx%h", lFile}, &out) != 0) return "error: " + out;
    return out;
}

TEST(FileCreator, ImageFormatFollowsTheTypeWhateverTheName) {
    VX_REQUIRE_PROGRAM("identify");
    vxtest::TempDir dir;
    TvxBitmap bitmap(5, 4);
    TBitmapData d;
    ASSERT_TRUE(bitmap.Map(TMapAccess::Write, d));
    // One flat run of 20 pixels works because rows carry no padding: the pitch is 5 * 4 = 20
    // bytes.
    for (int i = 0; i < 5 * 4; ++i)
        std::memcpy(d.Data + 4 * i, "\x99\x66\x33\xff", 4);
    bitmap.Unmap(d);
    struct {
        TvxFileCreator::TImageFileType Type;
        const char* Name;
        const char* Format;
    } cases[] = {
        {TvxFileCreator::Png, "shot.png", "PNG"},  {TvxFileCreator::Png, "shot.img", "PNG"},
        {TvxFileCreator::Png, "SHOT.PNG", "PNG"},  {TvxFileCreator::Jpg, "shot.jpg", "JPEG"},
        {TvxFileCreator::Jpg, "noext", "JPEG"},    {TvxFileCreator::Bmp, "shot.bmp", "BMP3"},
        {TvxFileCreator::Bmp, "shot.png", "BMP3"}, // replaces the PNG written above
    };
    for (const auto& c : cases) {
        const std::string file = dir.File(c.Name);
        EXPECT_TRUE(TvxFileCreator::CreateFromBitmap(&bitmap, UTF8Decode(file), c.Type)) << c.Name;
        EXPECT_EQ(Identify(file), std::string(c.Format) + " 5x4") << c.Name;
    }
}

TEST(FileCreator, NothingIsWrittenForNoBitmapOrAnUnknownType) {
    vxtest::TempDir dir;
    TvxBitmap bitmap(2, 2);
    const String file = UTF8Decode(dir.File("x.png"));
    EXPECT_FALSE(TvxFileCreator::CreateFromBitmap(nullptr, file, TvxFileCreator::Png));
    // 3 is one past Jpg, the last type.
    EXPECT_FALSE(TvxFileCreator::CreateFromBitmap(&bitmap, file, TvxFileCreator::TImageFileType(3)));
    TvxBitmap empty;
    EXPECT_FALSE(TvxFileCreator::CreateFromBitmap(&empty, file, TvxFileCreator::Png));
    EXPECT_FALSE(FileExists(file));
    // The .img extension differs from the type's, so this takes the way through a temporary file
    // and fails on the copy.
    EXPECT_FALSE(
        TvxFileCreator::CreateFromBitmap(&bitmap, UTF8Decode(dir.File("no/such/dir/x.img")), TvxFileCreator::Png));
}

} // namespace
