/*
 * Pins the bytes of the tagged payload that the setter builds and the getter reads. An entry
 * starts with two little-endian bytes: the id in the low 13 bits, the number N of length bytes in
 * the next two, and a top bit for a true Boolean. N length bytes and the value follow; N = 0
 * without the top bit stands for a zero or empty value. Setter tests compare the bytes from Write
 * with literal ones from Hex or read them back, while getter tests mostly feed hand-made payloads,
 * some cut short or with false lengths.
 */
#include "common/vxExtensibleStrings.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

TBytes Hex(std::initializer_list<int> bytes) {
    TBytes b;
    for (int x : bytes)
        b.push_back(uint8_t(x));
    return b;
}

TBytes Write(const std::function<void(TvxExtensibleStringSetter&)>& fill) {
    TvxExtensibleStringSetter w;
    fill(w);
    return w.ToByteArray();
}

TGUID SampleGuid() {
    TGUID g;
    g.D1 = 0x01020304;
    g.D2 = 0x0506;
    g.D3 = 0x0708;
    for (int i = 0; i < 8; ++i)
        g.D4[i] = uint8_t(0x10 + i);
    return g;
}

} // namespace

TEST(ExtensibleStringSetter, WorkedExamples) {
    // The length 300 needs two length bytes and 70000 three. The fill patterns do not repeat
    // within 256 bytes, because 7 and 13 are odd.
    TBytes bytes300(300), bytes70000(70000);
    for (size_t i = 0; i < bytes300.size(); ++i)
        bytes300[i] = uint8_t(i * 7);
    for (size_t i = 0; i < bytes70000.size(); ++i)
        bytes70000[i] = uint8_t(i * 13);
    // Id 600 is 0x0258; one length byte adds 0x2000, so the header is 0x2258, stored as 58 22.
    // Integer 300 then adds the length 02 and the value 2C 01, low byte first. A rectangle holds
    // four coordinates of equal width: 640 needs two bytes, so the zeros take two as well.
    struct Case {
        const char* Name;
        std::function<void(TvxExtensibleStringSetter&)> Fill;
        TBytes Expected;
    } cases[] = {
        {"int 300", [](auto& w) { w.SetInteger(600, 300); }, Hex({0x58, 0x22, 0x02, 0x2C, 0x01})},
        {"int -1", [](auto& w) { w.SetInteger(602, -1); }, Hex({0x5A, 0x22, 0x01, 0xFF})},
        {"int 0", [](auto& w) { w.SetInteger(600, 0); }, Hex({0x58, 0x02})},
        {"int 70000", [](auto& w) { w.SetInteger(100, 70000); }, Hex({0x64, 0x20, 0x03, 0x70, 0x11, 0x01})},
        {"bool", [](auto& w) { w.SetBoolean(7, true); }, Hex({0x07, 0x80})},
        {"text", [](auto& w) { w.SetUnicodeString(601, u"abc"); },
         Hex({0x59, 0x22, 0x06, 0xEF, 0xBB, 0xBF, 0x61, 0x62, 0x63})},
        {"real 0.5", [](auto& w) { w.SetReal(7, 0.5); }, Hex({0x07, 0x20, 0x04, 0x00, 0x00, 0x00, 0x3F})},
        {"real 0.1", [](auto& w) { w.SetReal(7, 0.1); },
         Hex({0x07, 0x20, 0x08, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F})},
        // Just above the largest single, yet within the tolerance of it: still a single.
        {"real above max single", [](auto& w) { w.SetReal(7, 3.4028234663852894e+38); },
         Hex({0x07, 0x20, 0x04, 0xFF, 0xFF, 0x7F, 0x7F})},
        {"real below -max single", [](auto& w) { w.SetReal(7, -3.4028234663852894e+38); },
         Hex({0x07, 0x20, 0x04, 0xFF, 0xFF, 0x7F, 0xFF})},
        {"real beyond single", [](auto& w) { w.SetReal(7, 3.5e+38); },
         Hex({0x07, 0x20, 0x08, 0x7B, 0xCD, 0xD3, 0xC4, 0xF8, 0x74, 0xF0, 0x47})},
        {"rect 640x480", [](auto& w) { w.SetRect(5, Rect(0, 0, 640, 480)); },
         Hex({0x05, 0x20, 0x08, 0x00, 0x00, 0x00, 0x00, 0x80, 0x02, 0xE0, 0x01})},
        {"rect negative", [](auto& w) { w.SetRect(5, Rect(-10, -5, 100, 20)); },
         Hex({0x05, 0x20, 0x04, 0xF6, 0xFB, 0x64, 0x14})},
        {"300 bytes", [&](auto& w) { w.SetByteArray(3171, bytes300); },
         [&] {
             TBytes b = Hex({0x63, 0x4C, 0x2C, 0x01});
             b.insert(b.end(), bytes300.begin(), bytes300.end());
             return b;
         }()},
        {"70000 bytes", [&](auto& w) { w.SetByteArray(8111, bytes70000.data(), int32_t(bytes70000.size())); },
         [&] {
             // 8111 is 0x1FAF, which reaches the top bit of the 13-bit id; N = 3 adds 0x6000 and
             // gives 0x7FAF. The length 70000 is 0x011170.
             TBytes b = Hex({0xAF, 0x7F, 0x70, 0x11, 0x01});
             b.insert(b.end(), bytes70000.begin(), bytes70000.end());
             return b;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Write(c.Fill), c.Expected) << c.Name;
}

// The values sit on both sides of the signed width limits: 127 fits one byte, but 128 needs two,
// because a single 0x80 would read back as -128.
TEST(ExtensibleStringSetter, IntegerWidthEdgesReadBackSignExtended) {
    const struct {
        int32_t Value;
        int Width;
    } cases[] = {{1, 1},        {-128, 1},    {127, 1},      {-129, 2},      {128, 2},
                 {-32768, 2},   {32767, 2},   {32768, 3},    {-32769, 3},    {8388607, 3},
                 {-8388608, 3}, {8388608, 4}, {-8388609, 4}, {INT32_MAX, 4}, {INT32_MIN, 4}};
    for (const auto& c : cases) {
        const TBytes b = Write([&](auto& w) { w.SetInteger(9, c.Value); });
        ASSERT_EQ(b.size(), size_t(3 + c.Width)) << c.Value;
        EXPECT_EQ(b[2], c.Width) << c.Value;
        TvxExtensibleStringGetter r(b);
        // The getter has to spread the sign bit of the stored bytes: -129 is stored as 7F FF and
        // must not come back as 65407.
        EXPECT_EQ(r.GetInteger(9), c.Value);
        // the rectangle takes the same width for its largest absolute coordinate
        const TBytes rb = Write([&](auto& w) { w.SetRect(9, Rect(c.Value, 0, 0, 1)); });
        // A negative limit such as -128 fits one byte, but its absolute value 128 needs two, so
        // the rectangle goes one byte wider. For INT32_MIN the cap of 4 applies, as a 32-bit
        // coordinate has no wider form.
        const int rectWidth = c.Value == INT32_MIN || c.Value == -128 || c.Value == -32768 || c.Value == -8388608
                                  ? std::min(c.Width + 1, 4)
                                  : c.Width;
        EXPECT_EQ(rb.size(), size_t(3 + 4 * rectWidth)) << c.Value;
        EXPECT_EQ(TvxExtensibleStringGetter(rb).GetRect(9), Rect(c.Value, 0, 0, 1)) << c.Value;
    }
}

TEST(ExtensibleStringSetter, ZeroOfEveryKindIsTheBareHeader) {
    const TBytes bare = Hex({0x2A, 0x00});
    // A null pointer with length 5 belongs here too: without data the stated length is ignored.
    const std::function<void(TvxExtensibleStringSetter&)> zeros[] = {
        [](auto& w) { w.SetBoolean(42, false); },
        [](auto& w) { w.SetInteger(42, 0); },
        [](auto& w) { w.SetReal(42, 0.0); },
        [](auto& w) { w.SetUnicodeString(42, u""); },
        [](auto& w) { w.SetWideString(42, u""); },
        [](auto& w) { w.SetByteArray(42, TBytes{}); },
        [](auto& w) { w.SetByteArray(42, nullptr, 5); },
        [](auto& w) { w.SetRect(42, TRect{}); },
    };
    for (const auto& z : zeros)
        EXPECT_EQ(Write(z), bare);

    // The bare header does not record a kind, so the reader called decides which zero comes back,
    // while GetTypeExist still tells a stored zero from a missing id.
    TvxExtensibleStringGetter r(bare);
    EXPECT_TRUE(r.GetTypeExist(42));
    EXPECT_FALSE(r.GetBoolean(42));
    EXPECT_EQ(r.GetInteger(42), 0);
    EXPECT_EQ(r.GetReal(42), 0.0);
    EXPECT_EQ(r.GetSingle(42), 0.0f);
    EXPECT_EQ(r.GetDateTime(42), TDateTime());
    EXPECT_TRUE(r.GetGUID(42).IsEmpty());
    EXPECT_EQ(r.GetRect(42), TRect{});
    EXPECT_EQ(r.GetUnicodeString(42), u"");
    EXPECT_EQ(r.GetUnicodeStringOrWideString(42), u"");
    EXPECT_EQ(r.GetWideString(42), u"");
    EXPECT_TRUE(r.GetByteArray(42).empty());

    // the fixed-width kinds always write their width
    EXPECT_EQ(Write([](auto& w) { w.SetSingle(1, 0); }), Hex({0x01, 0x20, 0x04, 0, 0, 0, 0}));
    EXPECT_EQ(Write([](auto& w) { w.SetDateTime(1, TDateTime()); }), Hex({0x01, 0x20, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ExtensibleStringSetter, EveryKindRoundTrips) {
    const TGUID g = SampleGuid();
    const TBytes b = Write([&](auto& w) {
        w.SetBoolean(1, true);
        w.SetReal(2, 0.5);
        w.SetReal(3, 0.1);
        w.SetReal(4, 1E-13);
        // This one must go as a double: -123456.789 has no exact single and is compared for
        // equality below. 2.25 and 45000.75 are exact in binary.
        w.SetReal(5, -123456.789);
        w.SetSingle(6, 2.25f);
        w.SetDateTime(7, TDateTime(45000.75));
        w.SetGUID(8, g);
        w.SetUnicodeString(9, u"Grüße \U0001F600");
        w.SetWideString(10, u"wide ü");
        w.SetByteArray(11, Hex({1, 2, 3}));
    });
    TvxExtensibleStringGetter r(b);
    int32_t size, pos;
    ASSERT_TRUE(r.FindEntry(4, size, pos));
    EXPECT_EQ(size, 4); // tiny values go as a single
    ASSERT_TRUE(r.FindEntry(3, size, pos));
    EXPECT_EQ(size, 8);
    EXPECT_TRUE(r.GetBoolean(1));
    EXPECT_EQ(r.GetReal(2), 0.5);
    EXPECT_EQ(r.GetReal(3), 0.1);
    EXPECT_NEAR(r.GetReal(4), 1E-13, 1E-20);
    EXPECT_EQ(r.GetReal(5), -123456.789);
    EXPECT_EQ(r.GetSingle(6), 2.25f);
    EXPECT_EQ(r.GetDateTime(7), TDateTime(45000.75));
    EXPECT_EQ(r.GetGUID(8), g);
    EXPECT_EQ(r.GetUnicodeString(9), u"Grüße \U0001F600");
    EXPECT_EQ(r.GetUnicodeStringOrWideString(9), u"Grüße \U0001F600");
    EXPECT_EQ(r.GetWideString(10), u"wide ü");
    // Entry 10 has no UTF-8 mark, so this reader takes its bytes as UTF-16, whereas entry 9 is
    // recognised by the mark.
    EXPECT_EQ(r.GetUnicodeStringOrWideString(10), u"wide ü");
    EXPECT_EQ(r.GetByteArray(11), Hex({1, 2, 3}));
    EXPECT_EQ(r.GetByteArrayEx(11, 2), Hex({1, 2, 3, 0, 0}));
    // GUID memory layout: Data1..3 little-endian, Data4 as it stands
    ASSERT_TRUE(r.FindEntry(8, size, pos));
    // pos counts from the start of the payload. D1 is 0x01020304, so its low byte comes first; D4
    // begins after 4 + 2 + 2 bytes.
    EXPECT_EQ(TBytes(b.begin() + pos, b.begin() + pos + 4), Hex({4, 3, 2, 1}));
    EXPECT_EQ(b[size_t(pos) + 8], 0x10);
}

TEST(ExtensibleStringSetter, LengthFieldWidthSwitches) {
    // One length byte reaches 255 and two reach 65535. The total is two header bytes, N length
    // bytes and the value, so 2 + 2 + 256 = 260 for the second case.
    const struct {
        size_t Length;
        int N;
    } cases[] = {{255, 1}, {256, 2}, {65535, 2}, {65536, 3}};
    for (const auto& c : cases) {
        const TBytes value(c.Length, 0xAB);
        const TBytes b = Write([&](auto& w) { w.SetByteArray(3, value); });
        ASSERT_EQ(b.size(), 2 + size_t(c.N) + c.Length);
        EXPECT_EQ((b[1] >> 5) & 3, c.N) << c.Length;
        EXPECT_EQ(TvxExtensibleStringGetter(b).GetByteArray(3), value);
    }
}

TEST(ExtensibleStringGetter, TextsWithoutMarkAreAnsi) {
    // Bytes E9 and 80 read as é and € in Windows code pages such as 1252; in Latin-1, 80 would be
    // a control character.
    TvxExtensibleStringGetter r(Hex({0x01, 0x20, 0x03, 'a', 0xE9, 0x80,  // ANSI "aé€"
                                     0x02, 0x20, 0x03, 0xEF, 0xBB, 0xBF, // the mark alone
                                     0x03, 0x20, 0x04, 'h', 0, 'i', 0}));
    EXPECT_EQ(r.GetUnicodeString(1), u"aé€");
    EXPECT_EQ(r.GetUnicodeString(2), u"");
    EXPECT_EQ(r.GetUnicodeStringOrWideString(2), u"");
    EXPECT_EQ(r.GetUnicodeStringOrWideString(3), u"hi");
    String s = u"old";
    EXPECT_TRUE(r.TryGetUnicodeString(1, s));
    EXPECT_EQ(s, u"aé€");
}

TEST(ExtensibleStringGetter, RepeatedAndUnknownIds) {
    const TBytes b = Write([](auto& w) {
        w.SetInteger(5, 10);
        w.SetUnicodeString(4000, u"unknown");
        w.SetInteger(5, 20);
        w.SetBoolean(6, true);
        w.SetInteger(5, 30);
    });
    TvxExtensibleStringGetter r(b);
    EXPECT_EQ(r.GetTypeCount(5), 3);
    // Without an index the first entry wins; with one, entries of the id count from 0 in payload
    // order, and an index outside 0 to 2 gives the missing value 0.
    EXPECT_EQ(r.GetInteger(5), 10);
    EXPECT_EQ(r.GetInteger(5, 0), 10);
    EXPECT_EQ(r.GetInteger(5, 1), 20);
    EXPECT_EQ(r.GetInteger(5, 2), 30);
    EXPECT_EQ(r.GetInteger(5, 3), 0);
    EXPECT_EQ(r.GetInteger(5, -1), 0);
    int32_t v = 0;
    EXPECT_TRUE(r.TryGetInteger(5, v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(r.GetBoolean(6));
    EXPECT_TRUE(r.GetBoolean(5)); // an entry with a length reads as True
    EXPECT_FALSE(r.GetTypeExist(7));
}

TEST(ExtensibleStringGetter, TryFormsOnMissingIds) {
    TvxExtensibleStringGetter r(Hex({0x01, 0x20, 0x01, 0x05}));
    int32_t i = 77;
    double d = 1.5;
    bool b = true;
    TGUID g = SampleGuid();
    String s = u"keep?";
    TBytes bytes = Hex({9});
    // A failed read of a number, Boolean or GUID leaves the caller's variable as it was, so a
    // default set beforehand survives.
    EXPECT_FALSE(r.TryGetInteger(2, i));
    EXPECT_FALSE(r.TryGetReal(2, d));
    EXPECT_FALSE(r.TryGetBoolean(2, b));
    EXPECT_FALSE(r.TryGetGUID(2, g));
    EXPECT_FALSE(r.TryGetUnicodeString(2, s));
    EXPECT_FALSE(r.TryGetByteArray(2, bytes));
    EXPECT_EQ(i, 77);
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(g, SampleGuid());
    EXPECT_EQ(s, u""); // texts and byte arrays are cleared first
    EXPECT_TRUE(bytes.empty());
    // present but too short for the kind: the kind's zero
    EXPECT_TRUE(r.TryGetGUID(1, g));
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_TRUE(r.TryGetReal(1, d));
    EXPECT_EQ(d, 0.0);
}

TEST(ExtensibleStringGetter, SameArrayIsNotIndexedAgain) {
    auto data = std::make_shared<TBytes>(Hex({0x05, 0x20, 0x01, 0x2A}));
    TvxExtensibleStringGetter r;
    r.Initialize(data);
    (*data)[0] = 0x06; // the id changes in place behind the reader's back
    r.Initialize(data);
    // Id 5 still answers although the byte now says 6, because the same pointer keeps the old
    // index. Code that edits an array in place has to pass a new one to get it indexed.
    EXPECT_EQ(r.GetInteger(5), 42);
    EXPECT_FALSE(r.GetTypeExist(6));
    r.Initialize(std::make_shared<const TBytes>(*data)); // equal bytes, another array
    EXPECT_EQ(r.GetInteger(6), 42);
    EXPECT_FALSE(r.GetTypeExist(5));
    r.Initialize(TBytes{});
    EXPECT_FALSE(r.GetTypeExist(6));
}

TEST(ExtensibleStringGetter, ByteArrayExAndStreams) {
    TvxExtensibleStringGetter r(Hex({0x01, 0x20, 0x03, 7, 8, 9, 0x02, 0x00}));
    // Padding is added to a present entry even when it is empty, so id 2 gives two zeros; the
    // missing id 3 gives an empty array without padding.
    EXPECT_EQ(r.GetByteArrayEx(1, 2), Hex({7, 8, 9, 0, 0}));
    EXPECT_EQ(r.GetByteArrayEx(2, 2), Hex({0, 0}));
    EXPECT_TRUE(r.GetByteArrayEx(3, 2).empty());

    TMemoryStream stream;
    stream.WriteBuffer("ab", 2);
    r.GetStream(1, stream);
    // The three value bytes follow the two already there, and the position is back at the start of
    // the new part, ready for reading.
    EXPECT_EQ(stream.GetPosition(), 2);
    EXPECT_EQ(stream.GetSize(), 5);
    r.GetStream(3, stream); // missing: untouched
    EXPECT_EQ(stream.GetSize(), 5);
    const auto own = r.GetStream(1);
    EXPECT_EQ(own->GetPosition(), 0);
    EXPECT_EQ(own->GetSize(), 3);
    EXPECT_EQ(r.GetStream(9)->GetSize(), 0);
}

// Every payload sits in an array of its exact size, so the sanitizer sees any read beyond it.
TEST(ExtensibleStringGetter, TruncatedOrLyingPayloadsStayInside) {
    // The third case ends after the first of its two length bytes; the lying entry claims 0xFFFF
    // bytes and brings one. Entries before the break stay readable, the broken one is dropped as a
    // whole, and IsComplete turns false.
    const struct {
        const char* Name;
        TBytes Payload;
        int32_t GoodInteger; // value of id 1 that must still be read, 0 when there is none
    } cases[] = {
        {"one header byte", Hex({0x01}), 0},
        {"length field missing", Hex({0x01, 0x20}), 0},
        {"two-byte length cut", Hex({0x01, 0x40, 0x05}), 0},
        {"value runs past the end", Hex({0x01, 0x20, 0x05, 0x01}), 0},
        {"huge 3-byte length", Hex({0x01, 0x60, 0xFF, 0xFF, 0xFF, 0x01}), 0},
        {"good entry then a lying one", Hex({0x01, 0x20, 0x01, 0x11, 0x02, 0x40, 0xFF, 0xFF, 0x00}), 0x11},
        {"good entry then half a header", Hex({0x01, 0x20, 0x01, 0x11, 0x02}), 0x11},
    };
    for (const auto& c : cases) {
        TvxExtensibleStringGetter r(c.Payload);
        EXPECT_EQ(r.GetInteger(1), c.GoodInteger) << c.Name;
        EXPECT_EQ(r.GetTypeCount(2), 0) << c.Name;
        EXPECT_TRUE(r.GetByteArray(2).empty()) << c.Name;
        EXPECT_EQ(r.GetUnicodeString(2), u"") << c.Name;
        EXPECT_FALSE(r.IsComplete()) << c.Name;
    }
    EXPECT_TRUE(TvxExtensibleStringGetter(Hex({0x01, 0x20, 0x01, 0x11})).IsComplete());
    EXPECT_TRUE(TvxExtensibleStringGetter(TBytes{}).IsComplete());
    // kinds read from entries shorter than their width answer the missing value
    TvxExtensibleStringGetter r(Hex({0x01, 0x20, 0x03, 1, 2, 3, 0x02, 0x00}));
    // Three bytes are too few for a single, a double, a GUID or four coordinates; id 2 has no
    // value bytes.
    for (int32_t id : {1, 2}) {
        EXPECT_EQ(r.GetSingle(id), 0.0f);
        EXPECT_EQ(r.GetDateTime(id), TDateTime());
        EXPECT_EQ(r.GetReal(id), 0.0);
        EXPECT_TRUE(r.GetGUID(id).IsEmpty());
        EXPECT_EQ(r.GetRect(id), TRect{});
    }
    // Integers may be three bytes wide, so the same entry does form a value, low byte first: 01 02
    // 03 gives 0x030201.
    EXPECT_EQ(r.GetInteger(1), 0x030201);
}

TEST(ExtensibleStringSetter, ReuseAfterReset) {
    TvxExtensibleStringSetter w;
    w.SetInteger(1, 5);
    // Drops the entry of id 1; otherwise its four bytes would stand before those of id 2.
    w.Reset();
    w.SetInteger(2, 6);
    EXPECT_EQ(w.ToByteArray(), Hex({0x02, 0x20, 0x01, 0x06}));
}
