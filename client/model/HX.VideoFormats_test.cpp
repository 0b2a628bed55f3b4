// The video format list: versions, the entries a system takes, names kept inside the folder, escaped names.
#include "client/model/HX.VideoFormats.h"

#include <gtest/gtest.h>

namespace {

// Copies the characters without a terminating zero, so the parser sees just the document.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

} // namespace

// Checks parsing, comparison and filtering in the order the list goes through them.
TEST(VideoFormats, VersionsAndWhichEntriesApply) {
    const struct {
        const char16_t* Text;
        int32_t Major, Minor;
    } versions[] = {{u"2.5", 2, 5}, {u"3", 3, 9}, {u"4.1.7", 4, 1}, {u"x.2", 1, 2}, {u"", 1, 9}, {u"6.y", 6, 9}};
    for (const auto& v : versions) {
        // The default 1.9 differs from the texts' numbers where a part is missing or bad, so a
        // kept default is visible: "x.2" gives 1.2 and "6.y" gives 6.9.
        const TFormatVersion got = ParseFormatVersion(v.Text, {1, 9});
        EXPECT_EQ(got.Major, v.Major) << UTF8Encode(v.Text);
        EXPECT_EQ(got.Minor, v.Minor) << UTF8Encode(v.Text);
    }
    EXPECT_TRUE(IsNewerVersion({1, 1}, {1, 0}));
    EXPECT_TRUE(IsNewerVersion({2, 0}, {1, 9}));
    // Equal versions are not newer, which makes the limits of an entry inclusive.
    EXPECT_FALSE(IsNewerVersion({1, 0}, {1, 0}));
    const std::vector<TServerFormat> list = ParseServerFormats(
        Bytes("<?xml version=\"1.0\"?><xvf>"
              "<f filename=\"cam.xvf\" version=\"1.1\" maxwinversion=\"0.0\" captureformat=\"PAL\"/>"
              "<f filename=\"old.xvf\" name=\"Old\" maxwinversion=\"6.1\"/>"
              "<f filename=\"new.xvf\" minwinversion=\"11.0\"/>"
              "<f name=\"no file\"/>"
              "<f filename=\"../x\"/><f filename=\"a/b.xvf\"/><f filename=\"c:\\d.xvf\"/><f filename=\"..\"/>"
              "</xvf>"));
    // Of the eight children three remain; one has no file name and four have names that could lead
    // out of the folder.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, u"cam");
    EXPECT_EQ(list[0].Version, u"1.1");
    EXPECT_EQ(list[0].CaptureFormat, u"PAL");
    EXPECT_EQ(list[1].Version, u"1.0");
    const TFormatVersion running{10, 0};
    EXPECT_TRUE(FormatAppliesTo(list[0], running)) << "maxwinversion 0.0 never excludes";
    EXPECT_FALSE(FormatAppliesTo(list[1], running));
    EXPECT_FALSE(FormatAppliesTo(list[2], running));
    // The entry's minimum is 11.0 itself, so it applies from that version on.
    EXPECT_TRUE(FormatAppliesTo(list[2], {11, 0}));
    // A document cut off inside an attribute gives an empty list and no exception.
    EXPECT_TRUE(ParseServerFormats(Bytes("<xvf><f filename=")).empty());
    EXPECT_TRUE(ParseServerFormats(TBytes(cMaxFormatListBytes + 1, ' ')).empty());
}

TEST(VideoFormats, NamesStayInTheFolderAndAreEscaped) {
    for (const char16_t* bad : {u"", u".", u"..", u"../x", u"a/b", u"a\\b", u"c:x"})
        EXPECT_FALSE(IsPlainFileName(bad)) << UTF8Encode(bad);
    EXPECT_TRUE(IsPlainFileName(u"Cam 12.xvf"));
    // Two leading dots are harmless without a separator; just the exact names "." and ".." are
    // refused.
    EXPECT_TRUE(IsPlainFileName(u"..hidden.xvf"));
    // The accented letter is two bytes in UTF-8 and so becomes two escapes, while "#" and the
    // blanks take one each.
    EXPECT_EQ(EscapeUriComponent(u"Cam #1 \u00e9.xvf"), u"Cam%20%231%20%C3%A9.xvf");
    EXPECT_EQ(EscapeUriComponent(u"a-b_c~d.xvf"), u"a-b_c~d.xvf");
}
