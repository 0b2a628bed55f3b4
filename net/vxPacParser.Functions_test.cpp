/*
 * Checks the text parsers that the PAC helper functions rest on, and the machine address. Most
 * tests feed short literal texts to one function and compare the verdict and, where it is true,
 * the value. Refused inputs stand beside accepted ones to pin down the borders: group counts,
 * value ranges and trailing characters.
 */
#include "net/vxPacParser.Functions.h"

#include <gtest/gtest.h>

TEST(PacAddressTexts, IPv6Words) {
    const struct {
        const char16_t* Text;
        bool Valid;
        uint16_t Words[8];
    } cases[] = {
        {u"2001:db8::1", true, {0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}},
        {u"::1", true, {0, 0, 0, 0, 0, 0, 0, 1}},
        {u"::", true, {}},
        {u" [FE80::1]", true, {0xfe80, 0, 0, 0, 0, 0, 0, 1}},
        {u"2001:db8::", true, {0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}},
        {u"::ffff:1.2.3.4", true, {0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}},
        {u"1:2:3:4:5:6:7:8", true, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"2001:db8::/32", true, {0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}},
        {u"1:2:3:4:5:6:7:1.2.3.4", false, {}}, // the IPv4 tail would need a ninth group
        {u"::ffff:1.2.3.256", false, {}},
        {u"::a1.2.3.4", false, {}},
        {u"12345::1", false, {}},
        {u"1:2:3", false, {}}, // no gap to widen
        {u"1.2.3.4", false, {}},
        {u"fe80", false, {}},
        {u"", false, {}},
    };
    for (const auto& c : cases) {
        uint16_t words[8] = {};
        // A wrong verdict ends the test here, so the words below are compared only when the parser
        // agreed that the text is valid.
        ASSERT_EQ(ParseIPv6Words(c.Text, words), c.Valid) << UTF8Encode(c.Text);
        for (int i = 0; c.Valid && i < 8; ++i)
            EXPECT_EQ(words[i], c.Words[i]) << UTF8Encode(c.Text) << " group " << i;
    }
}

TEST(PacAddressTexts, IPv4Octets) {
    uint8_t o[4];
    ASSERT_TRUE(ParseIPv4Octets(u"10.0.0.0/8", o));
    EXPECT_EQ(o[0], 10);
    for (const char16_t* bad : {u"10.0.0", u"10.0.0.256", u"10..0.1", u"a.b.c.d", u"99999999999.0.0.1"})
        EXPECT_FALSE(ParseIPv4Octets(bad, o)) << UTF8Encode(bad);
}

TEST(PacAddressTexts, IPv6Prefixes) {
    EXPECT_TRUE(IsInIPv6Prefix(u"2001:db8:ffff::1", u"2001:db8::/32"));
    EXPECT_TRUE(IsInIPv6Prefix(u"2001:db8:8000::", u"2001:db8:8000::/33"));
    // The length 33 ends inside the third group, where only the top bit counts: 7fff has it clear
    // and 8000 has it set.
    EXPECT_FALSE(IsInIPv6Prefix(u"2001:db8:7fff::", u"2001:db8:8000::/33"));
    EXPECT_TRUE(IsInIPv6Prefix(u"::1", u"::1"));
    EXPECT_FALSE(IsInIPv6Prefix(u"::2", u"::1"));
    EXPECT_TRUE(IsInIPv6Prefix(u"1::", u"::/0"));
    // A /0 prefix compares no bits, yet both texts must still parse.
    EXPECT_FALSE(IsInIPv6Prefix(u"1::", u"nothing/0"));
}

TEST(PacAddressTexts, EngineIntegerConversion) {
    int32_t v = 0;
    EXPECT_TRUE(PacTextToInt32(u"17", v));
    EXPECT_EQ(v, 17);
    EXPECT_TRUE(PacTextToInt32(u"8.6", v));
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(PacTextToInt32(u"0x10", v));
    EXPECT_EQ(v, 16);
    for (const char16_t* bad : {u"9x", u"", u"99999999999", u"1e400"})
        EXPECT_FALSE(PacTextToInt32(bad, v)) << UTF8Encode(bad);
}

TEST(PacNames, MachineAddressWithoutOverride) {
    EXPECT_EQ(PacMyIpAddress(u"192.0.2.1"), u"192.0.2.1");
    // Holds on a machine without a network too, because the function falls back to 127.0.0.1.
    EXPECT_FALSE(PacMyIpAddress({}).empty());
}
