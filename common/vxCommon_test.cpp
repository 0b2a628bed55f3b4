/*
 * Tests GUID texts, random identifiers, colour parsing and the conversion to ANSI buffers. GUID
 * and colour cases use fixed inputs with exact results, while the random generators are judged by
 * length, alphabet and the absence of repeats over many draws.
 */
#include "common/vxCommon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// The fields have leading zeros and mixed digits, so lost padding or swapped bytes show up in the
// text. The first two bytes of D4 form the fourth group, 8C0D, and the other six the last group.
TGUID SampleGuid() {
    TGUID g;
    g.D1 = 0x0123ABCD;
    g.D2 = 0x00EF;
    g.D3 = 0x4A5B;
    const uint8_t d4[8] = {0x8C, 0x0D, 0x01, 0x02, 0xA3, 0xB4, 0xC5, 0x06};
    std::memcpy(g.D4, d4, 8);
    return g;
}

TEST(Guid, TextForms) {
    const TGUID g = SampleGuid();
    EXPECT_EQ(GuidToStringFormat(g, 0), u"{0123ABCD-00EF-4A5B-8C0D-0102A3B4C506}");
    EXPECT_EQ(GuidToStringFormat(g, 1), u"0123ABCD-00EF-4A5B-8C0D-0102A3B4C506");
    EXPECT_EQ(GuidToStringFormat(g, 2), u"0123ABCD00EF4A5B8C0D0102A3B4C506");
    // An unknown form number falls back to the braced form.
    EXPECT_EQ(GuidToStringFormat(g, 7), GuidToStringFormat(g, 0));
    EXPECT_EQ(GuidToStringFormat(TGUID::Empty(), 1), u"00000000-0000-0000-0000-000000000000");

    for (int form : {0, 1, 2})
        EXPECT_EQ(TextToGuidEx(GuidToStringFormat(g, form)), g) << form;
    EXPECT_EQ(TextToGuidEx(u"0123abcd00ef4a5b8c0d0102a3b4c506"), g);
    EXPECT_EQ(TextToGuid(u"{0123abcd-00ef-4a5b-8c0d-0102a3b4c506}"), g);
    const char16_t* const bad[] = {
        u"{0123ABCD-00EF-4A5B-8C0D-0102A3B4C5G6}", // a G
        u"0123ABCD00EF4A5B8C0D0102A3B4C5-6",       // 32 characters, not all digits
        u"0123ABCD-00EF-4A5B-8C0D-0102A3B4C50",    // 35
        u"(0123ABCD-00EF-4A5B-8C0D-0102A3B4C506)", u"{0123ABCD-00EF-4A5B-8C0D+0102A3B4C506}", u"",
    };
    for (const char16_t* text : bad) {
        // Unreadable text gives the empty GUID rather than an exception, so callers have to test
        // for it. The pointer difference prints the index of the failing entry.
        EXPECT_TRUE(TextToGuidEx(text).IsEmpty()) << int(&text - bad);
        EXPECT_FALSE(IsValidGuidText(text)) << int(&text - bad);
    }
    EXPECT_TRUE(IsValidGuidText(u"0123abcd-00ef-4a5b-8c0d-0102a3b4c506"));
    EXPECT_FALSE(IsValidGuidText(u"0123ABCD00EF4A5B8C0D0102A3B4C506")); // the compact form is read, not valid
}

TEST(Guid, NewTexts) {
    const String text = NewGuidText();
    EXPECT_TRUE(IsValidGuidText(text));
    // 36 characters plus the two braces.
    EXPECT_EQ(text.size(), 38u);
    EXPECT_FALSE(TextToGuidEx(text).IsEmpty());
    const String compact = NewCompactGuidString();
    ASSERT_EQ(compact.size(), 32u);
    for (Char c : compact)
        EXPECT_TRUE(IsAsciiDigit(c) || (c >= u'a' && c <= u'f'));
    EXPECT_NE(NewCompactGuidString(), compact);
    // Length 0 asks for the full form, 32 upper-case hexadecimal digits, whereas the compact GUID
    // above uses lower case.
    const String id = NewRandomIdText(0);
    ASSERT_EQ(id.size(), 32u);
    for (Char c : id)
        EXPECT_TRUE(IsAsciiDigit(c) || (c >= u'A' && c <= u'F'));
}

// Many codes made at once all differ and cover their alphabets: a generator reseeded from the clock
// would repeat itself within one clock tick.
TEST(RandomCodes, ShapesAndSystemRandomSource) {
    // With 26 * 10^9 possible ids, 2000 draws collide by chance less than once in ten thousand
    // runs, so a repeat points to the generator. 2000 draws also make it practically certain that
    // each allowed letter turns up.
    std::set<String> ids, codes;
    std::set<Char> firstLetters, codeLetters;
    for (int k = 0; k < 2000; ++k) {
        const String id = NewRandomIdText(10);
        ASSERT_EQ(id.size(), 10u);
        ASSERT_TRUE(id[0] >= u'A' && id[0] <= u'Z');
        for (size_t p = 1; p < id.size(); ++p)
            ASSERT_TRUE(IsAsciiDigit(id[p]));
        ids.insert(id);
        firstLetters.insert(id[0]);

        const String code = NewAccessCodeText();
        ASSERT_EQ(code.size(), 22u);
        for (size_t p = 0; p < 2; ++p) {
            ASSERT_EQ(String(u"IOUV").find(code[p]), String::npos);
            ASSERT_TRUE(code[p] >= u'A' && code[p] <= u'Z');
            codeLetters.insert(code[p]);
        }
        for (size_t p = 2; p < code.size(); ++p)
            ASSERT_TRUE(IsAsciiDigit(code[p]));
        codes.insert(code);
    }
    EXPECT_EQ(ids.size(), 2000u);
    EXPECT_EQ(codes.size(), 2000u);
    EXPECT_EQ(firstLetters.size(), 26u);
    // 26 letters without I, O, U and V.
    EXPECT_EQ(codeLetters.size(), 22u);

    const String four = NewRandomIdText(4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_TRUE(four[0] >= u'A' && four[0] <= u'Z');
    EXPECT_EQ(NewRandomIdText(1).size(), 1u);
}

// Alpha is a percentage scaled to 255 and rounded down: 50 gives 127 (0x7F) and 99 gives 252
// (0xFC), while -1 counts as opaque. The Windows value has red in the lowest byte, so 123456
// becomes 0x563412. Plain digits are decimal, making "255" blue, and text that is not a number
// gives black.
TEST(Colors, ColorTexts) {
    const struct {
        const char16_t* Text;
        int32_t Alpha;
        uint32_t AlphaColor;
        int32_t WindowsColor;
    } cases[] = {
        {u"#FF0000", 100, 0xFFFF0000, 0x0000FF},
        {u"#FF0000", 50, 0x7FFF0000, 0x0000FF},
        {u"#123456", 0, 0x00123456, 0x563412},
        {u"x00FF00", -1, 0xFF00FF00, 0x00FF00},
        {u"$0000FF", 99, 0xFC0000FF, 0xFF0000},
        {u"#FF123456", 100, 0xFF123456, 0x563412}, // only 24 bits count
        {u"255", 100, 0xFF0000FF, 0xFF0000},
        {u"red", 100, 0xFF000000, 0},
        {u"", 100, 0xFF000000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorTextToAlphaColor(c.Text, c.Alpha), c.AlphaColor) << int(&c - cases);
        EXPECT_EQ(ColorTextToInteger(c.Text), c.WindowsColor) << int(&c - cases);
    }
}

TEST(AnsiBuffers, RoundTripAndLifetime) {
    TMarshaller m;
    char* first = StringToAnsiPChar(m, u"caf\u00E9 \u20AC \u0142");
    char* second = StringToAnsiPChar(m, String(1000, u'x')); // must not move the first buffer
    // The bytes are Windows-1252, where the euro sign is 0x80. The Polish letter has no place
    // there and becomes '?', so the way back cannot restore it.
    EXPECT_STREQ(first, "caf\xE9 \x80 ?");
    EXPECT_EQ(std::strlen(second), 1000u);
    EXPECT_EQ(AnsiPCharToString(first), u"caf\u00E9 \u20AC ?");
    EXPECT_EQ(AnsiPCharToString(nullptr), u"");
    EXPECT_STREQ(StringToAnsiPChar(m, u""), "");
}

} // namespace
