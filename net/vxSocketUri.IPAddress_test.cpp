/*
 * Checks the IPv4 and IPv6 text readers, the text forms they are written back to and the address
 * tests built on them. Two tests walk a table in which each row pairs an input with its expected
 * written form, and an empty form means that TryParse must refuse the input. The loops compare
 * text only after a successful parse, and single assertions then cover what text cannot show, such
 * as byte order, prefix length and exceptions. The last test ties the two address classes together
 * through the family, byte access and equality.
 */
#include "net/vxSocketUri.IPAddress.h"

#include <gtest/gtest.h>

TEST(IPAddress, LenientIPv4Forms) {
    const struct {
        String Text;
        String Address; // empty: rejected
    } cases[] = {
        {u"10.1", u"10.0.0.1"},
        {u"16909060", u"1.2.3.4"},
        {u"0x7f.1", u"127.0.0.1"},
        {u"010.0.0.1", u"8.0.0.1"},
        {u"127.0.0.1 ab", u"127.0.0.1"},
        {u"127.0.0.1 x.1f", u"127.0.0.1"},
        {u"1.2.3.256", u"1.2.3.0"}, // the 1 is combined into the third octet: 3 | 1
        {u"1.65536", u"1.1.0.0"},
        {u"127.0.0.1 xy", u""},
        {u"1.2.3.", u""},
        {u"1.2.3.4.5", u""},
        {u"1.256.3.4", u""},
        {u"-1.2.3.4", u""},
        {u"+1.2.3.4", u""},
        {u"1..2", u""},
        {u"0x.1", u""},
        {u"08.1", u""},
        {u"0xg1.1", u""},
        {u"99999999999999999999999", u""}, // beyond 64 bits: refused, not wrapped
        {u"", u""},
    };
    for (const auto& c : cases) {
        TIPAddress a;
        const bool ok = TIPAddress::TryParse(c.Text, a);
        EXPECT_EQ(ok, !c.Address.empty()) << UTF8Encode(c.Text);
        if (ok) {
            EXPECT_EQ(a.GetAddresFamily(), TAddressFamily::InterNetwork);
            EXPECT_EQ(a.ToString(), c.Address) << UTF8Encode(c.Text);
        }
    }
    EXPECT_EQ(TIPAddress::Parse(u"1.2.3.256"), TIPAddress::Parse(u"1.2.3.0"));
    EXPECT_EQ(TIPAddress::Parse(u"10.1.2.3").GetAddressBytes(), (TBytes{10, 1, 2, 3}));
    // The first octet sits in the lowest byte: 10 is 0x0A, then 1, 2 and 3 move up one byte each.
    EXPECT_EQ(TIPAddress::Parse(u"10.1.2.3").GetAddress(), 0x0302010A);
    // A try block is used because the message is checked as well as the exception type.
    try {
        TIPAddress::Parse(u"1.2.3.");
        FAIL() << "no exception";
    } catch (const EArgumentException& E) {
        EXPECT_EQ(E.Message(), u"An invalid IP address was specified.");
    }
}

// The written form replaces the longest run of zero groups, so 1:0:0:2:0:0:0:3 shortens the run of
// three and keeps the run of two.
TEST(IPAddress, IPv6AcceptAndReject) {
    const struct {
        String Text;
        String Written; // empty: rejected
    } cases[] = {
        {u"[::1]", u"::1"},
        {u"::", u"::"},
        {u"1::", u"1::"},
        {u"::ffff:1.2.3.4", u"::ffff:1.2.3.4"},
        {u"1:2:3:4:5:6:7:8", u"1:2:3:4:5:6:7:8"},
        {u"fe80::1%4", u"fe80::1%4"},
        {u"2001:db8::/32", u"2001:db8::"},
        {u"1:0:0:2:0:0:0:3", u"1:0:0:2::3"},
        {u"::1.2.3.4", u"::1.2.3.4"},
        {u"0:0:0:0:0:0:0:0", u"::"},
        {u"ABCD:EF01::", u"abcd:ef01::"},
        {u"1:2:3:4:5:6:7:8:9", u""},
        {u"1::2::3", u""},
        {u"1:2:3:4:5:6:7:", u""},
        {u"::12345", u""},
        {u"::1.2.3.4.5", u""},
        {u"0:0:1::1.2.3.4", u""},
        {u"1:::2", u""},
        {u":1:2:3:4:5:6:7", u""},
        {u"::/129", u""},
        {u"1:2:3:4:5:6:7:8::", u""},
        {u"g::", u""},
        {u"1", u""},
    };
    for (const auto& c : cases) {
        TIPv6Address a;
        const bool ok = TIPv6Address::TryParse(c.Text, a);
        EXPECT_EQ(ok, !c.Written.empty()) << UTF8Encode(c.Text);
        if (ok) {
            EXPECT_EQ(a.ToString(), c.Written) << UTF8Encode(c.Text);
        }
    }
    // ToString leaves the prefix length out, so it has to be read back through its getter.
    TIPv6Address a = TIPv6Address::Parse(u"2001:db8::/32");
    EXPECT_EQ(a.GetPrefixLength(), 32);
    EXPECT_EQ(TIPv6Address::Parse(u"fe80::1%4").GetScopeId(), 4);
    EXPECT_EQ(TIPv6Address::Parse(u"::1").ToString(true), u"0000:0000:0000:0000:0000:0000:0000:0001");
    EXPECT_TRUE(TIPv6Address::Parse(u"::1.2.3.4").IsIPv4Compatible());
    EXPECT_TRUE(TIPv6Address::Parse(u"::ffff:1.2.3.4").IsIPv4Mapped());
    EXPECT_THROW(TIPv6Address::Parse(u"x"), EArgumentException);
    EXPECT_THROW(TIPv6Address(TIPv6Numbers{}, 129), EArgumentOutOfRangeException);
}

TEST(IPAddress, FamiliesAndTests) {
    TIPAddress v6;
    ASSERT_TRUE(TIPAddress::TryParse(u"::1", v6));
    EXPECT_EQ(v6.GetAddresFamily(), TAddressFamily::InterNetworkV6);
    EXPECT_EQ(v6.ToString(), u"::1");
    EXPECT_TRUE(TIPAddress::IsLoopback(v6));
    EXPECT_TRUE(TIPAddress::IsLoopback(TIPAddress::Parse(u"127.9.9.9")));
    EXPECT_FALSE(TIPAddress::IsLoopback(TIPAddress::Parse(u"128.0.0.1")));
    EXPECT_EQ(v6, TIPAddress::IPv6Loopback());
    // The families differ, so the IPv6 and IPv4 loopback addresses are unequal.
    EXPECT_FALSE(v6.Equals(&TIPAddress::Loopback()));
    // The bytes come in network order, which puts the 1 of "::1" last; building an address from
    // them must give the same one back.
    const TBytes bytes = v6.GetAddressBytes();
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[15], 1);
    EXPECT_EQ(TIPAddress(bytes), v6);
    EXPECT_THROW(v6.GetAddress(), EInvalidOperation);
    EXPECT_THROW(TIPAddress::Loopback().GetScopeId(), EInvalidOperation);
    EXPECT_THROW(TIPAddress(TBytes{1, 2, 3}), EArgumentException);
    EXPECT_TRUE(TIPAddress::Parse(u"fe80::1").GetIsIPv6LinkLocal());
    EXPECT_TRUE(TIPAddress::Parse(u"fec0::1").GetIsIPv6SiteLocal());
    EXPECT_TRUE(TIPAddress::Parse(u"ff02::1").GetIsIPv6Multicast());
    EXPECT_FALSE(TIPAddress::Loopback().GetIsIPv6Multicast());
    EXPECT_EQ(TIPAddress::Parse(u"fe80::1%7").ToString(), u"fe80::1%7");
    EXPECT_EQ(TIPAddress::HostToNetworkOrder(int32_t(0x01020304)), int32_t(0x04030201));
    EXPECT_EQ(TIPAddress::NetworkToHostOrder(int16_t(0x0102)), int16_t(0x0201));
    // The IPv6 loopback test of the address class looks at word 7 and words 0 to 5 only.
    EXPECT_TRUE(TIPv6Address::IsLoopback(TIPv6Address::Parse(u"::ffff:127.0.0.1")));
    // Word 7 is 1 here as in "::1", but word 0 is not zero.
    EXPECT_FALSE(TIPv6Address::IsLoopback(TIPv6Address::Parse(u"1::1")));
}
