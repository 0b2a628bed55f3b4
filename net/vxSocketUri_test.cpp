/*
 * Pins down the exact results of the URI class, exception texts included, in mostly table-driven
 * tests that climb from single escaping steps to whole URIs. A derived struct makes the inner
 * escaping steps callable on bare strings, while the later tests construct URIs and read the parts
 * back through the getters. Parse failures arrive as exceptions, and a small helper turns them
 * into strings so that they can stand in a table beside their inputs. The tests share no state, so
 * they can run in any order.
 */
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

// The data escaper also encodes the characters that structure a URI, which the URI escaper mostly
// leaves: under RFC3986 "a b/c?d" becomes "a%20b%2Fc%3Fd" in the first and "a%20b/c?d" in the
// second. Both encode a percent sign even before two hex digits, so "%41" gives "%2541" and a
// second pass changes the text again.
TEST(UriEscape, EscapersByTable) {
    const struct {
        String Text;
        // The table settles the characters in dispute: parentheses are escaped by both functions
        // under RFC5987, by the data escaper alone under RFC3986 and by neither under RFC2396.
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
        // The input goes into the failure message because the rows of the table share this one
        // source line.
        EXPECT_EQ(TUri::EscapeDataString(c.Text, c.Table), c.Data) << UTF8Encode(c.Text);
        EXPECT_EQ(TUri::EscapeUriString(c.Text, c.Table), c.Uri) << UTF8Encode(c.Text);
    }
}

// The limit is tried from both sides: 32766 characters pass and 32767 raise.
TEST(UriEscape, TooLongTexts) {
    EXPECT_NO_THROW(TUri::EscapeDataString(String(32766, u'a'), RFC3986));
    // EXPECT_THROW would check the type alone; the explicit try reaches the message too, and FAIL
    // covers the case that nothing is thrown.
    try {
        TUri::EscapeUriString(String(32767, u'a'), RFC3986);
        FAIL() << "no exception";
    } catch (const EUriFormatException& E) {
        EXPECT_EQ(E.Message(), u"Uri too long");
    }
}

// Unescaping is lenient: a percent sign without two hex digits stays as text and the rest is still
// decoded. In "%%41" the first percent stands alone and the "%41" after it becomes "A". A plus is
// not turned into a space, and "%u00e9" is read as one UTF-16 unit.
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
    // Unlike the public escapers, which make "%2541" of "%41", this step takes an existing escape
    // as done and encodes the space only.
    EXPECT_EQ(TUriSteps::EscapeString(u"%41 b", false, false, false), u"%41%20b"); // escapes stay
    EXPECT_EQ(TUriSteps::EscapeString(u"a/b?c", true, false, false), u"a%2Fb%3Fc");
    // A path keeps its slashes, while "#" and both kinds of brackets are escaped; the accented
    // letter goes out as its two UTF-8 bytes.
    EXPECT_EQ(TUriSteps::EscapePart(u"a/b#c[d]<é>"), u"a/b%23c%5Bd%5D%3C%C3%A9%3E");
    // The surrogate pair has to be encoded as one code point, hence four bytes; taking each half
    // alone would give two sequences of three.
    EXPECT_EQ(TUriSteps::EscapePart(u"\U0001F600"), u"%F0%9F%98%80");
    // With true, escapes stay where decoding would change the meaning: %3F would start a query and
    // %25 a new escape. %41 is a plain letter and is decoded, and with false all of them are.
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"a%3Fb%25", true), u"a%3Fb%25");
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"%41", true), u"A");
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"a%3Fb%25", false), u"a?b%");
    // In this mode a lone percent sign is escaped itself, so that a later step cannot take it for
    // the start of an escape.
    EXPECT_EQ(TUriSteps::UnescapeSafe(u"100%", true), u"100%25");
    TUriSteps steps;
    EXPECT_EQ(steps.Unescape(u"%41%F0%9F%98%80"), u"A\U0001F600");

    int32_t pos = 0;
    Char low = 0;
    // The position goes in and out: four escapes of three characters move it from 0 to 12. U+1F600
    // needs two UTF-16 units, the high one returned and the low one handed back in the last
    // argument: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give D83D and lower ten
    // 0x200 give DE00.
    EXPECT_EQ(TUriSteps::HexUnescapeMultiByte(u"%F0%9F%98%80", pos, low), Char(0xD83D));
    EXPECT_EQ(low, Char(0xDE00));
    EXPECT_EQ(pos, 12);
    pos = 0;
    // E2 announces three bytes, but 28 is no continuation byte (80 to BF). Just the first escape
    // is consumed then and its byte returned as a character; the position stops at 3, where the
    // caller can go on. The low unit must be reset to 0, as it still holds DE00 from the call
    // before.
    EXPECT_EQ(TUriSteps::HexUnescapeMultiByte(u"%E2%28%A1", pos, low), Char(0xE2));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(pos, 3);
}

TEST(UriEscape, HexRoutines) {
    EXPECT_EQ(TUri::HexEscape(u' '), u"%20");
    EXPECT_EQ(TUri::HexEscape(Char(0xFF)), u"%FF");
    // An escape holds one byte in two hex digits, so 0xFF is the largest character that fits.
    EXPECT_THROW(TUri::HexEscape(Char(0x100)), EArgumentOutOfRangeException);
    EXPECT_EQ(TUri::FromHex(u'b'), 11);
    EXPECT_THROW(TUri::FromHex(u'g'), EArgumentException);
    EXPECT_TRUE(TUri::IsHexEncoding(u"x%4a", 1));
    // The text ends after one digit, so the check has to notice the end before it looks for the
    // second.
    EXPECT_FALSE(TUri::IsHexEncoding(u"x%4", 1));
    int32_t i = 1;
    // An escape moves the index by three, from 1 to 4; any other character is returned as it is
    // and moves it by one, from 4 to 5. That is the length of the text, so the third call is out
    // of range.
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

namespace {

// An empty result means that the text was accepted, so a row that expects a message also fails
// when nothing is thrown. Exceptions of other types are not caught and fail the test.
String ParseError(const String& text, TUriKind kind = TUriKind::Absolute) {
    try {
        TUri u(text, kind);
        return {};
    } catch (const EUriFormatException& E) {
        return E.Message();
    }
}

} // namespace

// The rows show what normalisation does: the host is lower-cased, "/a/./b/../c" shrinks to "/a/c",
// an IPv6 address is written out in eight full groups, and DOS and UNC paths become file URIs.
TEST(Uri, ComponentsOfAbsoluteUris) {
    const struct {
        String Text, Scheme, Host;
        int32_t Port, ExplicitPort;
        // Authority leaves out the user info and a default port. Str is the display form and
        // decodes what Path and Query keep escaped: the query "?q=a%20b" is printed as "?q=a b".
        String Path, Query, Fragment, Authority, Str;
    } cases[] = {
        {u"http://MyHost:8080/a/./b/../c?x=1#f", u"http", u"myhost", 8080, 8080, u"/a/c", u"?x=1", u"#f",
         u"myhost:8080", u"http://myhost:8080/a/c?x=1#f"},
        {u"https://host", u"https", u"host", 443, -1, u"/", u"", u"", u"host", u"https://host/"},
        {u"urn:isbn:123", u"urn", u"", -1, -1, u"isbn:123", u"", u"", u"", u"urn:isbn:123"},
        {u"c:\\dir\\file.txt", u"file", u"", -1, -1, u"c:/dir/file.txt", u"", u"", u"", u"file:///c:/dir/file.txt"},
        {u"\\\\server\\share\\x", u"file", u"server", -1, -1, u"/share/x", u"", u"", u"server",
         u"file://server/share/x"},
        {u"file:///c:/x", u"file", u"", -1, -1, u"c:/x", u"", u"", u"", u"file:///c:/x"},
        {u"file:///home/u/a.txt", u"file", u"", -1, -1, u"/home/u/a.txt", u"", u"", u"", u"file:///home/u/a.txt"},
        {u"http://[::1]:81/", u"http", u"[0000:0000:0000:0000:0000:0000:0000:0001]", 81, 81, u"/", u"", u"",
         u"[0000:0000:0000:0000:0000:0000:0000:0001]:81", u"http://[0000:0000:0000:0000:0000:0000:0000:0001]:81/"},
        {u"http://[::1]/", u"http", u"[0000:0000:0000:0000:0000:0000:0000:0001]", 80, -1, u"/", u"", u"",
         u"[0000:0000:0000:0000:0000:0000:0000:0001]", u"http://[0000:0000:0000:0000:0000:0000:0000:0001]/"},
        {u"http://host/a?b#c#d", u"http", u"host", 80, -1, u"/a", u"?b", u"#c%23d", u"host", u"http://host/a?b#c%23d"},
        {u"http://u:p@Host:80//a b/../%41", u"http", u"host", 80, 80, u"/%41", u"", u"", u"host", u"http://u:p@host/A"},
        {u"mailto:joe@Example.COM", u"mailto", u"example.com", 25, -1, u"", u"", u"", u"example.com",
         u"mailto:joe@example.com"},
        {u"  http://h/x?q=a%20b  ", u"http", u"h", 80, -1, u"/x", u"?q=a%20b", u"", u"h", u"http://h/x?q=a b"},
    };
    for (const auto& c : cases) {
        // Names the row in the failure of any check below, which the line number alone cannot do.
        SCOPED_TRACE(UTF8Encode(c.Text));
        const TUri u(c.Text);
        EXPECT_EQ(u.GetScheme(), c.Scheme);
        EXPECT_EQ(u.GetHost(), c.Host);
        EXPECT_EQ(u.GetPort(), c.Port);
        EXPECT_EQ(u.GetExplicitPort(), c.ExplicitPort);
        EXPECT_EQ(u.GetAbsolutePath(), c.Path);
        EXPECT_EQ(u.GetQuery(), c.Query);
        EXPECT_EQ(u.GetFragment(), c.Fragment);
        EXPECT_EQ(u.GetAuthority(), c.Authority);
        EXPECT_EQ(u.ToString(), c.Str);
        // The original text survives normalisation, with the capitals of the host and the blanks
        // around the last row.
        EXPECT_EQ(u.GetOriginalString(), c.Text);
    }
    EXPECT_TRUE(TUri(u"https://host").GetIsDefaultPort());
    EXPECT_EQ(TUri(u"urn:isbn:123").GetLeftPart(TUriPartial::Scheme), u"urn:");
    // The local path leads back from the file URI to the system's own notation, with backslashes
    // and, for a UNC path, the server in front.
    EXPECT_EQ(TUri(u"c:\\dir\\file.txt").GetLocalPath(), u"c:\\dir\\file.txt");
    EXPECT_EQ(TUri(u"\\\\server\\share\\x").GetLocalPath(), u"\\\\server\\share\\x");
    EXPECT_TRUE(TUri(u"\\\\server\\share\\x").GetIsUnc());
    EXPECT_TRUE(TUri(u"http://[::1]:81/").GetIsLoopback());
    EXPECT_TRUE(TUri(u"http://LocalHost/").GetIsLoopback());
    EXPECT_TRUE(TUri(u"http://127.0.0.1/").GetIsLoopback());
    EXPECT_FALSE(TUri(u"http://127.0.0.2/").GetIsLoopback());
    EXPECT_FALSE(TUri(u"http://example.com/").GetIsLoopback());
    EXPECT_EQ(TUri(u"http://h:81/a?b#c").GetLeftPart(TUriPartial::Authority), u"http://h:81");
    EXPECT_EQ(TUri(u"http://h:81/a?b#c").GetAbsoluteUri(), u"http://h:81/a?b#c");
    EXPECT_EQ(TUri(u"http://h/a b").GetPathAndQuery(), u"/a%20b");
    EXPECT_EQ(TUri(u"http://1.2.3.4/").GetHostNameType(), TUriHostNameType::IPv4);
    EXPECT_EQ(TUri(u"http://a.b-c/").GetHostNameType(), TUriHostNameType::Dns);
    EXPECT_EQ(TUri(u"http://[::1]/").GetHostNameType(), TUriHostNameType::IPv6);
    EXPECT_EQ(TUri(u"file:///c:/x").GetHostNameType(), TUriHostNameType::Basic);
}

// The kind decides along with the text: an empty text or "/x" is an error under Absolute, yet both
// pass as RelativeOrAbsolute in the test of relative URIs below.
TEST(Uri, ParseErrors) {
    const struct {
        String Text;
        TUriKind Kind;
        String Error;
    } cases[] = {
        {u"http:/x", TUriKind::Absolute, u"Invalid URI: The Authority/Host could not be parsed."},
        {u"http:", TUriKind::Absolute, u"Invalid URI: The Authority/Host could not be parsed."},
        {u"http:///x", TUriKind::Absolute, u"Invalid URI: The hostname could not be parsed"},
        {u"http://host:99999/", TUriKind::Absolute, u"Invalid URI: Invalid port number"},
        {u"http://host:-1/", TUriKind::Absolute, u"Invalid URI: Invalid port number"},
        {u"http://host:/", TUriKind::Absolute, u"Invalid URI: The hostname could not be parsed. (host:)"},
        {u"http://h st/", TUriKind::Absolute, u"Invalid URI: The hostname could not be parsed. (h st)"},
        {u"http://[1::2::3]/", TUriKind::Absolute, u"Invalid URI: The hostname could not be parsed. ([1::2::3])"},
        {u"c:file", TUriKind::Absolute, u"Relative file path is not allowed."},
        {u"a", TUriKind::RelativeOrAbsolute, u"Absolute URI is too short"},
        {u"", TUriKind::Absolute, u"Absolute URI is too short"},
        {u":x", TUriKind::RelativeOrAbsolute, u"Invalid URI: The format of the URI could not be determined."},
        {u"1:x", TUriKind::RelativeOrAbsolute, u"URI scheme must start with a letter."},
        {u"1a:x", TUriKind::RelativeOrAbsolute,
         u"URI scheme must start with a letter and must consist of one of alphabet, digits, \"+\", \"-\" or \".\" "
         u"character."},
        {u"http://h/", TUriKind::Relative, u"Absolute URI when we expected a relative one"},
        {u"/x", TUriKind::Absolute, u"Invalid URI: The format of the URI could not be determined."},
        {u"urn:x", TUriKind::Relative,
         u"Invalid URI: The format of the URI could not be determined because the parameter represents an absolute "
         u"URI."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(c.Text, c.Kind), c.Error) << UTF8Encode(c.Text);
    // The constructor without a kind words the same failure differently: it appends the text after
    // a colon.
    try {
        TUri u(u"/x");
        FAIL() << "no exception";
    } catch (const EUriFormatException& E) {
        EXPECT_EQ(E.Message(), u"Invalid URI: The format of the URI could not be determined: /x");
    }
    std::unique_ptr<TUri> u;
    // The port exceeds 65535. TryCreate reports this by its result instead of an exception, and
    // the pointer stays null.
    EXPECT_FALSE(TUri::TryCreate(u"http://host:99999/", TUriKind::Absolute, u));
    EXPECT_EQ(u, nullptr);
    EXPECT_FALSE(TUri::TryCreate(u"/x", TUriKind::Absolute, u));
    // A kind outside the accepted ones is the caller's mistake and not a malformed URI, so it
    // raises where a bad text would answer false.
    EXPECT_THROW(TUri::IsWellFormedUriString(u"x", TUriKind(7)), EArgumentException);
}

TEST(Uri, RelativeUrisAndTryCreate) {
    const TUri empty(u"", TUriKind::RelativeOrAbsolute);
    EXPECT_FALSE(empty.GetIsAbsoluteUri());
    const TUri rel(u"/x y", TUriKind::RelativeOrAbsolute);
    EXPECT_FALSE(rel.GetIsAbsoluteUri());
    EXPECT_EQ(rel.ToString(), u"/x y");
    try {
        // A relative URI has no host, and asking for it raises rather than returning an empty
        // string.
        rel.GetHost();
        FAIL() << "no exception";
    } catch (const EInvalidOperation& E) {
        EXPECT_EQ(E.Message(), u"This operation is not supported for a relative URI.");
    }
    std::unique_ptr<TUri> u;
    ASSERT_TRUE(TUri::TryCreate(u"http://Host/a b", TUriKind::Absolute, u));
    // The two routes give different parts for one text: TryCreate keeps "Host" and "/a b", while
    // the constructor gives "host" and "/a%20b". Code that compares parts must not mix them.
    EXPECT_EQ(u->GetHost(), u"Host");
    EXPECT_EQ(u->GetAbsolutePath(), u"/a b");
    EXPECT_EQ(TUri(u"http://Host/a b").GetHost(), u"host");
    EXPECT_EQ(TUri(u"http://Host/a b").GetAbsolutePath(), u"/a%20b");
    EXPECT_TRUE(TUri::IsWellFormedUriString(u"http://h/a%20b", TUriKind::Absolute));
    EXPECT_FALSE(TUri::IsWellFormedUriString(u"http://h/a b", TUriKind::Absolute));
    EXPECT_FALSE(TUri::IsWellFormedUriString(u"http://h/", TUriKind::Relative));
}

TEST(Uri, EqualityHashAndComponents) {
    // The two differ in the case of scheme and host, the default port and the fragment, none of
    // which counts for equality. The hash has to ignore the same things, since equal URIs must
    // hash alike.
    const TUri a(u"HTTP://Host:80/p?q#x"), b(u"http://host/p?q#y");
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_TRUE(a.Equals(u"http://HOST/p?q"));
    EXPECT_FALSE(a.Equals(u"http://host/P?q"));
    // The string is parsed as an absolute URI before the comparison, so a relative one raises
    // instead of comparing as unequal.
    EXPECT_THROW(a.Equals(u"/relative"), EUriFormatException);
    using C = TUriComponent;
    const TUri u(u"http://user@h:8080/a%20b?q=1#frag");
    // A component asked for alone comes without its delimiters: no "://", no colon before the
    // port, no slash before the path, no "#". They appear once several are joined.
    EXPECT_EQ(u.GetComponents({C::Scheme}, TUriFormat::UriEscaped), u"http");
    EXPECT_EQ(u.GetComponents({C::Port}, TUriFormat::UriEscaped), u"8080");
    EXPECT_EQ(u.GetComponents({C::Path}, TUriFormat::Unescaped), u"a b");
    EXPECT_EQ(u.GetComponents({C::Fragment}, TUriFormat::UriEscaped), u"frag");
    EXPECT_EQ(u.GetComponents({C::Scheme, C::Host, C::Port}, TUriFormat::UriEscaped), u"http://h:8080");
    EXPECT_EQ(
        u.GetComponents({C::Scheme, C::UserInfo, C::Host, C::StrongPort, C::Path, C::Query}, TUriFormat::UriEscaped),
        u"http://user@h:8080/a%20b?q=1");
    // Port is empty when it is the scheme's default, while StrongPort gives the number even then.
    EXPECT_EQ(TUri(u"http://h/").GetComponents({C::Port}, TUriFormat::UriEscaped), u"");
    EXPECT_EQ(TUri(u"http://h/").GetComponents({C::StrongPort}, TUriFormat::UriEscaped), u"80");
    EXPECT_THROW(u.GetComponents({C::Host}, TUriFormat(9)), EArgumentOutOfRangeException);
    EXPECT_EQ(TUri::Compare(&a, &b, {C::Host, C::Path}, TUriFormat::Unescaped, false, loInvariantLocale), 0);
    // A null URI sorts before an existing one.
    EXPECT_LT(TUri::Compare(nullptr, &b, {C::Host}, TUriFormat::Unescaped, false, loInvariantLocale), 0);
    // The double slash collapses, "." disappears, "c" and ".." cancel out and the final slash
    // stays.
    EXPECT_EQ(TUri::ReduceUriPath(u"/a//b/./c/../d/"), u"/a/b/d/");
    // Backslashes count as slashes. The first ".." removes "a"; the second finds nothing left to
    // remove and is dropped at the root.
    EXPECT_EQ(TUri::ReduceUriPath(u"\\a\\..\\.."), u"/");
}

TEST(Uri, Resolution) {
    // The last segment "c" is dropped before a relative path is joined on, so "d" gives "/a/b/d"
    // and "../d" gives "/a/d". An empty reference or a bare fragment keeps the whole path.
    // "//other/x" takes over just the scheme, and "http:d" counts as relative because its scheme
    // is the base's.
    const TUri base(u"http://h/a/b/c");
    const struct {
        String Relative, Host, Path, Query, Fragment;
    } cases[] = {
        {u"d", u"h", u"/a/b/d", u"", u""},         {u"../d", u"h", u"/a/d", u"", u""},
        {u"./", u"h", u"/a/b/", u"", u""},         {u"..", u"h", u"/a/", u"", u""},
        {u"../../../d", u"h", u"/../d", u"", u""}, {u"/x/y", u"h", u"/x/y", u"", u""},
        {u"//other/x", u"other", u"/x", u"", u""}, {u"//other/x?q#f", u"other", u"/x", u"?q", u"#f"},
        {u"?q", u"h", u"/a/b/", u"?q", u""},       {u"#f", u"h", u"/a/b/c", u"", u"#f"},
        {u"", u"h", u"/a/b/c", u"", u""},          {u"http:d", u"h", u"/a/b/d", u"", u""},
        {u"http://x/y", u"x", u"/y", u"", u""},    {u"d e?x y", u"h", u"/a/b/d%20e", u"?x%20y", u""},
        {u"x./y", u"h", u"/a/b/x./y", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Relative));
        const TUri r(&base, c.Relative);
        EXPECT_EQ(r.GetHost(), c.Host);
        EXPECT_EQ(r.GetAbsolutePath(), c.Path);
        EXPECT_EQ(r.GetQuery(), c.Query);
        EXPECT_EQ(r.GetFragment(), c.Fragment);
    }
    const TUri mail(&base, u"mailto:z@h");
    EXPECT_EQ(mail.GetScheme(), u"mailto");
    // The original string of a resolved URI is the combined text, not the reference that was
    // passed in.
    EXPECT_EQ(TUri(&base, u"d").GetOriginalString(), u"http://h/a/b/d");
    const TUri userBase(u"http://user@h/a");
    // User info belongs to the authority, so a reference that brings its own host must not inherit
    // the base's user.
    EXPECT_EQ(TUri(&userBase, u"//other/x").GetUserInfo(), u"");
    // The casts give the null pointers a type and so select the overload under test.
    EXPECT_THROW(TUri(static_cast<const TUri*>(nullptr), u"d"), EArgumentException);
    EXPECT_THROW(TUri(&base, static_cast<const TUri*>(nullptr)), EArgumentException);
    std::unique_ptr<TUri> u;
    EXPECT_FALSE(TUri::TryCreate(&base, u"http://h:99999/", u));
    EXPECT_TRUE(TUri::TryCreate(&base, u"e", u));
    EXPECT_EQ(u->GetAbsolutePath(), u"/a/b/e");
}

TEST(Uri, SegmentsRelativeFormsAndBases) {
    // Segments keep their trailing slash, so that joining them gives the path back.
    EXPECT_EQ(TUri(u"http://h/a/b").GetSegments(), (TStringDynArray{u"/", u"a/", u"b"}));
    EXPECT_EQ(TUri(u"http://h/a/b/").GetSegments(), (TStringDynArray{u"/", u"a/", u"b/"}));
    EXPECT_EQ(TUri(u"file:///c:/a/b").GetSegments(), (TStringDynArray{u"c:", u"/", u"a/", u"b"}));

    const TUri from(u"http://h/a/b/c"), to(u"http://h/a/x/y?q#f");
    // The way starts from the directory of the first URI, "/a/b/": one level up, then "x/y".
    // MakeRelativeUri keeps the target's query and fragment, MakeRelative drops them.
    const auto rel = from.MakeRelativeUri(&to);
    EXPECT_FALSE(rel->GetIsAbsoluteUri());
    EXPECT_EQ(rel->ToString(), u"../x/y?q#f");
    EXPECT_EQ(from.MakeRelative(to), u"../x/y");
    const TUri dir(u"http://h/a/b/");
    EXPECT_EQ(dir.MakeRelativeUri(std::make_unique<TUri>(u"http://h/a/c").get())->ToString(), u"c");
    const TUri other(u"https://h/a/c");
    // No relative reference can change the scheme, so the result is the absolute target itself.
    const auto copy = dir.MakeRelativeUri(&other);
    EXPECT_TRUE(copy->GetIsAbsoluteUri());
    EXPECT_EQ(copy->ToString(), u"https://h/a/c");
    EXPECT_EQ(dir.MakeRelative(other), u"https://h/a/c");
    EXPECT_EQ(dir.MakeRelative(dir), u"");
    EXPECT_THROW(dir.MakeRelativeUri(nullptr), EArgumentException);

    const TUri b(u"http://h/a/");
    // The host is compared without regard to case, and the path must lie below "/a/"; another port
    // makes it another server.
    EXPECT_TRUE(b.IsBaseOf(TUri(u"http://H/A/b/c")));
    EXPECT_FALSE(b.IsBaseOf(TUri(u"http://h/b/")));
    EXPECT_FALSE(b.IsBaseOf(TUri(u"http://h:81/a/b")));
}
