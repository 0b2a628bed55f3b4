/*
 * Checks the send rate and the HTTP header, query and language helpers against exact results,
 * without opening a socket. The rate tests run on a clock that stands still until a test moves it,
 * which fixes the records that merge and those that fall inside the window. Each test builds its
 * own objects, so none depends on another having run.
 */
#include "net/vxSocketCommon.h"

#include <gtest/gtest.h>

namespace {

// A send rate on a clock that the test moves.
class TTestSendRate : public TSendRate {
  public:
    // Starts above zero because a time stamp of 0 marks an unused record.
    int64_t NowMs = 1000;

  protected:
    int64_t TimeStamp() const override { return NowMs * 1000000; }
};

} // namespace

TEST(SendRate, MergesOneCommandWithin500ms) {
    TTestSendRate rate;
    for (int i = 0; i < 3; ++i)
        rate.Add(7, 100);
    EXPECT_EQ(rate.GetBps(3, 0), 800);
    EXPECT_EQ(rate.GetBps(3, 7), 800);
    rate.Add(8, 100);
    EXPECT_EQ(rate.GetBps(1, 8), 800);
    // Both commands count: 8 * (300 + 100) bits in one second.
    EXPECT_EQ(rate.GetBps(1, 0), 3200);
    rate.Add(0x8008, 10); // the last-chunk bit is not part of the command
    EXPECT_EQ(rate.GetBps(1, 8), 880);
    rate.NowMs += 500; // 500 ms later a new record starts
    rate.Add(8, 1);
    rate.NowMs += 1;
    EXPECT_EQ(rate.GetBps(1, 8), 888);
    EXPECT_THROW(rate.GetBps(0, 0), EZeroDivide);
}

TEST(SendRate, WindowAndRing) {
    TTestSendRate rate;
    rate.Add(7, 1000);
    rate.NowMs += 2500;
    rate.Add(8, 500);
    EXPECT_EQ(rate.GetBps(2, 0), 2000); // the older record is outside two seconds
    EXPECT_EQ(rate.GetBps(3, 0), 4000); // 8 * 1500 / 3
    EXPECT_EQ(rate.GetBps(7, 0), 1714); // 12000 / 7 = 1714.29

    TTestSendRate ring;
    // Alternating commands keep neighbours from merging though the clock stands still, so 129 adds
    // need 129 records. The last one overwrites the slot of the 1000000-byte record.
    for (int i = 0; i < 129; ++i)
        ring.Add(uint16_t(100 + i % 2), i == 0 ? 1000000 : 1);
    EXPECT_EQ(ring.GetBps(1, 0), 8 * 127); // the first record is gone and the oldest left is not counted
    // rounding halves to even
    TTestSendRate half;
    half.Add(1, 1);
    EXPECT_EQ(half.GetBps(16, 0), 0); // 0.5
    // Another command gets its own record; 3 bytes are 24 bits, and 24 / 16 = 1.5 rounds to the
    // even 2.
    half.Add(2, 2);
    EXPECT_EQ(half.GetBps(16, 0), 2); // 1.5
}

TEST(HTTPHeaderFields, ParseAndQuery) {
    THTTPHeaderFields f;
    // The byte order mark is skipped, the indented line continues Host, the line without a colon
    // is dropped, and the empty line ends the headers before After.
    f.Parse(u"\uFEFFGET / HTTP/1.1\r\nHost: a\r\n b\r\nX-Two: 1\r\nx-two:2\r\nbad line\r\n\r\nAfter: no\r\n");
    EXPECT_EQ(f.StatusLine, u"GET / HTTP/1.1");
    ASSERT_EQ(f.Lines.size(), 3u);
    EXPECT_EQ(f.GetValue(u"host"), u"a b");
    EXPECT_EQ(f.Count(u"X-TWO:"), 2);
    EXPECT_EQ(f.GetValue(u"x-two", 1), u"2");
    EXPECT_EQ(f.GetValue(u"After"), u"");
    EXPECT_EQ(THTTPHeaderFields::Create(u"Content-Type:", u"text/plain").ToString(), u"Content-Type: text/plain\r\n");
    EXPECT_TRUE(THTTPHeaderFields::Create(u"", u"x").Lines.empty());
    const auto g =
        THTTPHeaderFields::Create(TStringDynArray{u"A:", u"1", u"", u"skip", u"B", u"2"}, u"HTTP/1.1 200 OK");
    EXPECT_EQ(g.ToString(), u"A: 1\r\nB: 2\r\n");
    EXPECT_EQ(g.StatusLine, u"HTTP/1.1 200 OK");
}

TEST(HTTPHeaderFields, HeaderValue) {
    EXPECT_EQ(vxHTTPHeaderValue(u"Content-Length: 12", u"content-length:"), u"12");
    // The longer name Content-Type2 must not match; a space before the colon, a folded line and a
    // bare LF are accepted.
    const String h = u"Content-Type2: no\r\nContent-Type : text/html;\r\n\tcharset=utf-8\nX: y";
    EXPECT_EQ(vxHTTPHeaderValue(h, u"Content-Type"), u"text/html; charset=utf-8");
    EXPECT_EQ(vxHTTPHeaderValue(h, u"x :"), u"y");
    EXPECT_EQ(vxHTTPHeaderValue(h, u"Missing"), u"");
}

TEST(HTTPQuery, NameValues) {
    const auto list = vxHTTPQueryNameValues(u"?a=1&b=x%20y+z");
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->Get(0), u"a=1");
    EXPECT_EQ(list->Get(1), u"b=x y z");
    EXPECT_TRUE(vxHTTPQueryNameExists(u"?a=1&b=x%20y+z", u"b"));
    EXPECT_FALSE(vxHTTPQueryNameExists(u"?a=1&b=x%20y+z", u"x"));
    EXPECT_TRUE(vxHTTPQueryNameExists(u"flag&a=1", u"flag"));
    EXPECT_EQ(vxHTTPQueryNameValues(u"")->GetCount(), 0);
    // The empty piece between the two "&" is kept as an entry.
    EXPECT_EQ(vxHTTPQueryNameValues(u"a&&b")->GetCount(), 3);
    EXPECT_EQ(vxHTTPEncodeHeaderFieldParam(u"Grüße 1.txt"), u"Gr%C3%BC%C3%9Fe%201.txt");
}

TEST(HTTPLanguages, OrderedByWeight) {
    EXPECT_EQ(vxHTTPLanguages(u"de;q=0.5, en-US, fr;q=0.8, EN-us"), (TStringDynArray{u"en-US", u"fr", u"de"}));
    // A weight of 0 sorts last instead of removing the language, a semicolon inside quotes belongs
    // to the name, and the empty entry is skipped.
    EXPECT_EQ(vxHTTPLanguages(u"a;q=0, \"b;x\";Q=0.9, , c"), (TStringDynArray{u"c", u"b;x", u"a"}));
    EXPECT_TRUE(vxHTTPLanguages(u"").empty());
    // Digits after the third decimal are cut, not rounded, and values above 1 are not capped.
    const std::pair<String, int32_t> q[] = {{u"0.8", 800},    {u"1", 1000}, {u"0.123", 123},
                                            {u"1.000", 1000}, {u"2", 2000}, {u"", 0},
                                            {u".5", 500},     {u"x", 0},    {u"0.1239", 123}};
    for (const auto& [text, value] : q)
        EXPECT_EQ(ParseQValue(text), value) << UTF8Encode(text);
}
