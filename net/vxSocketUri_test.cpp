#include "net/vxSocketUri.h"

#include <gtest/gtest.h>

namespace {

// Reaches the URI's own normalisation steps.
struct TUriSteps : TUri {
    using TUri::EscapePart;
    using TUri::EscapeString;
    using TUri::HexUnescapeMultiByte;
    using TUri::Unescape;
    using TUri::UnescapeSafe;
};

} // namespace

TEST(UriEscape, EscapersByTable) {
    const struct {
        String Text;
        TUriEscape Table;
        String Data; // EscapeDataString
        String Uri;  // EscapeUriString
    } cases[] = {
        {u"a b/c?d", RFC3986, u"a%20b%2Fc%3Fd", u"a%20b/c?d"},
        {u"Grüße", RFC3986, u"Gr%C3%BC%C3%9Fe", u"Gr%C3%BC%C3%9Fe"},
        {u"%41", RFC3986, u"%2541", u"%2541"},
        {u"file name.txt", RFC5987, u"file%20name.txt", u"file%20name.txt"},
        {u"(1)", RFC5987, u"%281%29", u"%281%29"},
        {u"(1)", RFC3986, u"%281%29", u"(1)"},
        {u"(1)", RFC2396, u"(1)", u"(1)"},
        {u"a#b[c]", RFC3986, u"a%23b%5Bc%5D", u"a#b%5Bc%5D"},
        {u"x!#$&+^`|~y", RFC5987, u"x!#$&+^`|~y", u"x!#$&+^`|~y"},
        {u"plain-._~", RFC3986, u"plain-._~", u"plain-._~"},
        {u"", RFC3986, u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUri::EscapeDataString(c.Text, c.Table), c.Data) << UTF8Encode(c.Text);
        EXPECT_EQ(TUri::EscapeUriString(c.Text, c.Table), c.Uri) << UTF8Encode(c.Text);
    }
}

TEST(UriEscape, TooLongTexts) {
    EXPECT_NO_THROW(TUri::EscapeDataString(String(32766, u'a'), RFC3986));
    try {
        TUri::EscapeUriString(String(32767, u'a'), RFC3986);
        FAIL() << "no exception";
    } catch (const EUriFormatException& E) {
        EXPECT_EQ(E.Message(), u"Uri too long");
    }
}

TEST(UriEscape, UnescapeDataString) {
    const std::pair<String, String> cases[] = {
        {u"a+b", u"a+b"},        {u"%C3%A9", u"é"},    {u"%u00e9", u"é"},
        {u"%zz", u"%zz"},        {u"100%", u"100%"},   {u"%%41", u"%A"},
        {u"%C3%A9%zz", u"é%zz"}, {u"plain", u"plain"}, {u"%F0%9F%98%80", u"\U0001F600"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TUri::UnescapeDataString(in), out) << UTF8Encode(in);
}

TEST(UriEscape, NormalisationSteps) {
    EXPECT_EQ(TUriSteps::EscapeString(u"%41 b", false, false, false), u"%41%20b"); // escapes stay
    EXPECT_EQ(TUriSteps::EscapeString(u"a/b?c", true, false, false), u"a%2Fb%3Fc");
    EXPECT_EQ(TUriSteps::EscapePart(u"a/b#c[d]<é>"), u"a/b%23c%5Bd%5D%3C%C3%A9%3E");
    EXPECT_EQ(TUriSteps::EscapePart(u"\U0001F600"), u"%F0%9F%98%80");
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"a%3Fb%25", true), u"a%3Fb%25");
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"%41", true), u"A");
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"a%3Fb%25", false), u"a?b%");
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"100%", true), u"100%25");
    TUriSteps steps;
    EXPECT_EQ(steps.Unescape(u"%41%F0%9F%98%80"), u"A\U0001F600");

    int32_t pos = 0;
    Char low = 0;
    EXPECT_EQ(TUriSteps::HexUnescapeMultiByte(u"%F0%9F%98%80", pos, low), Char(0xD83D));
    EXPECT_EQ(low, Char(0xDE00));
    EXPECT_EQ(pos, 12);
    pos = 0;
    EXPECT_EQ(TUriSteps::HexUnescapeMultiByte(u"%E2%28%A1", pos, low), Char(0xE2));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(pos, 3);
}

TEST(UriEscape, HexRoutines) {
    EXPECT_EQ(TUri::HexEscape(u' '), u"%20");
    EXPECT_EQ(TUri::HexEscape(Char(0xFF)), u"%FF");
    EXPECT_THROW(TUri::HexEscape(Char(0x100)), EArgumentOutOfRangeException);
    EXPECT_EQ(TUri::FromHex(u'b'), 11);
    EXPECT_THROW(TUri::FromHex(u'g'), EArgumentException);
    EXPECT_TRUE(TUri::IsHexEncoding(u"x%4a", 1));
    EXPECT_FALSE(TUri::IsHexEncoding(u"x%4", 1));
    int32_t i = 1;
    EXPECT_EQ(TUri::HexUnescape(u"x%41y", i), u'A');
    EXPECT_EQ(i, 4);
    EXPECT_EQ(TUri::HexUnescape(u"x%41y", i), u'y');
    EXPECT_EQ(i, 5);
    try {
        TUri::HexUnescape(u"x%41y", i);
        FAIL() << "no exception";
    } catch (const EArgumentOutOfRangeException& E) {
        EXPECT_EQ(E.Message(), u"Index of out range");
    }
}
