// Pictures through the toolkit: an image file decodes into the bitmap's rows, garbage is refused.
#include "common/desktop/vxBitmap.Desktop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/desktop/vxFileCreator.h"
#include "common/vxCommonSystem.h"
#include "platform/rtl/Classes.h"
#include "testing/TestSupport.h"

namespace {

// Exercises decoding and the copy to the toolkit's bitmap from outside. The first test fills a
// small picture, writes it as a PNG, decodes that file and compares the bytes; the second feeds in
// text and an empty bitmap.
TEST(DesktopBitmap, APngWrittenAndDecodedAgainKeepsEveryPixel) {
    vxtest::TempDir dir;
    TvxBitmap source(3, 2);
    TBitmapData d;
    ASSERT_TRUE(source.Map(TMapAccess::Write, d));
    // The index runs through both rows as one block, which fits a pitch of 12 bytes; the final
    // comparison of 24 bytes counts on the same.
    for (int i = 0; i < 6; ++i) {
        // Pixels differ from each other, so a swapped row or channel shows: the last one is 200,
        // 250, 35.
        const uint8_t px[4] = {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i * 7), 0xFF}; // B, G, R, A
        std::memcpy(d.Data + 4 * i, px, 4);
    }
    source.Unmap(d);
    const String file = UTF8Decode(dir.File("p.png"));
    ASSERT_TRUE(TvxFileCreator::CreateFromBitmap(&source, file, TvxFileCreator::Png));

    TBytesStream stream(ReadFileBytes(file));
    stream.SetPosition(0);
    std::unique_ptr<TvxBitmap> back(TvxBitmap::CreateFromStream(stream));
    ASSERT_EQ(3, back->Width());
    ASSERT_EQ(2, back->Height());
    TBitmapData a, b;
    ASSERT_TRUE(source.Map(TMapAccess::Read, a));
    ASSERT_TRUE(back->Map(TMapAccess::Read, b));
    EXPECT_EQ(0, std::memcmp(a.Data, b.Data, 3 * 2 * 4));
}

TEST(DesktopBitmap, DataThatIsNoImageRaises) {
    TBytesStream stream(TBytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    stream.SetPosition(0);
    EXPECT_THROW(std::unique_ptr<TvxBitmap>(TvxBitmap::CreateFromStream(stream)), EvxBitmapError);
    TBitmap target;
    EXPECT_FALSE(CopyToToolkitBitmap(TvxBitmap(), target));
    EXPECT_TRUE(target.IsEmpty());
}

} // namespace
