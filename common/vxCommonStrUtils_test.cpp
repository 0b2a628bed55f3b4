#include "common/vxCommonStrUtils.h"

#include <gtest/gtest.h>

namespace {

TBytes B(const char *s) {
    return TBytes(s, s + std::char_traits<char>::length(s));
}

TEST(Base64, EncodeRfcVectors) {
    const char *const vectors[][2] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &v : vectors) {
        EXPECT_EQ(Base64EncodeBytes(B(v[0])), B(v[1])) << v[0];
        EXPECT_EQ(Base64DecodeBytes(B(v[1])), B(v[0])) << v[1];
    }
    TBytes all(256);
    for (int k = 0; k < 256; ++k)
        all[size_t(k)] = Byte(k);
    EXPECT_EQ(Base64DecodeBytes(Base64EncodeBytes(all)), all);
    EXPECT_EQ(Base64EncodeBytes({0xFB, 0xFF}), B("+/8="));
}

TEST(Base64, DecodingStopsAtForeignCharacter) {
    const struct {
        const char *Text;
        const char *Bytes;
    } cases[] = {
        {"Zm9v\r\nYmFy", "foo"}, // a line break ends the decoding
        {"Zm9vY", "foo"},        // a lone character in a group gives nothing
        {"Zm9vYm", "foob"},
        {"Zm9vYmF", "foob"
                    "a"},
        {"Zm9v=mFy", "foo"},       // "=" first in a group
        {"Zm9vY=Fy", "foo"},       // second
        {"Zm9vYm=y", "foob"},      // third: one byte
        {"Zm9vYmE=Zm9v", "fooba"}, // fourth: two bytes, then nothing more
        {" Zm9v", ""},
        {"Zm-v", "f"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Base64DecodeBytes(B(c.Text)), B(c.Bytes)) << c.Text;

    // 76 characters, then a line break: only the first 57 bytes come back
    TBytes data(100);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = Byte(k * 7);
    TBytes text = Base64EncodeBytes(data);
    text.insert(text.begin() + 76, {13, 10});
    EXPECT_EQ(Base64DecodeBytes(text), TBytes(data.begin(), data.begin() + 57));
}

TEST(StrUtils, BomAndTextToIntDef) {
    EXPECT_EQ(Utf8BomBytes(), (TBytes{0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(&Utf8BomBytes(), &Utf8BomBytes());
    const struct {
        const char16_t *Text;
        int32_t Value;
    } cases[] = {{u"12", 12},  {u"-7", -7}, {u"+3", 3},   {u"$1F", 31},        {u"0x10", 16},
                 {u"12a", -1}, {u"", -1},   {u"abc", -1}, {u"99999999999", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(TextToIntDef(c.Text, -1), c.Value) << int(c.Value);
}

} // namespace
