/*
 * Pins down the observable rules of the runtime layer: formatting, text encodings, number parsing,
 * string helpers, paths, lists, streams, exceptions and dates. Where many inputs share one rule, a
 * table is looped over and the failing input is printed as UTF-8. Other tests check single calls,
 * often in pairs that show where two similar routines differ. Error cases check the exception type
 * and, in places, the exact message text, so rewording a message breaks them. The tests share no
 * state and can run in any order.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

TEST(Format, ClassLibraryRules) {
    // Several rows fix less obvious rules: the sign does not count towards the digits of %.4d, %x
    // shows -1 as 32 bits, and %1:s picks an argument by its zero-based index. 1.005 gives 1.00
    // because the nearest double lies just below it, and a result rounded to zero loses its minus
    // sign.
    struct {
        const char16_t* fmt;
        std::initializer_list<TVarRec> args;
        const char16_t* expected;
    } cases[] = {
        {u"%d|%5d|%-5d|%.4d", {7, 42, 42, -5}, u"7|   42|42   |-0005"},
        {u"%x|%.4x|%x", {255, 10, -1}, u"FF|000A|FFFFFFFF"},
        {u"%s and %s", {u"a", String(u"b")}, u"a and b"},
        {u"%.2s|%%", {u"abc"}, u"ab|%"},
        {u"%1:s %0:s", {u"x", u"y"}, u"y x"},
        {u"%f|%.1f|%.0f|%.2f", {1.005, 2.25, 2.5, -0.001}, u"1.00|2.3|3|0.00"}, // half away from zero
        {u"%g|%g|%g", {0.1, 100.0, 1e20}, u"0.1|100|1E20"},
        {u"%n", {1234567.891}, u"1,234,567.89"},
        {u"%e", {1.0}, u"1.00000000000000E+000"},
        {u"%u", {-1}, u"4294967295"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Format(c.fmt, c.args), c.expected) << UTF8Encode(c.fmt);
}

TEST(Format, BadFormatsRaise) {
    // The three refusals are an argument of the wrong type, too few arguments and an unknown
    // conversion letter.
    EXPECT_THROW(Format(u"%d", {u"text"}), EConvertError);
    EXPECT_THROW(Format(u"%s %s", {u"one"}), EConvertError);
    EXPECT_THROW(Format(u"%k", {1}), EConvertError);
    try {
        Format(u"%d", {});
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Format '%d' invalid or incompatible with argument");
    }
}

TEST(Format, PointerIsUpperHexOfPointerWidth) {
    // Sixteen digits assume 64-bit pointers.
    EXPECT_EQ(Format(u"%p", {reinterpret_cast<const void*>(0xABCDEF)}), u"0000000000ABCDEF");
}

TEST(Text, Utf8RoundTripAndReplacement) {
    // The four characters take one, two, three and four bytes in UTF-8, so every branch of the
    // encoder and decoder runs.
    const String s = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(UTF8Encode(s), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(UTF8Decode(UTF8Encode(s)), s);
    EXPECT_EQ(UTF8Decode("\xC0\x80x"), u"\uFFFDx");   // overlong
    EXPECT_EQ(UTF8Decode("\xED\xA0\x80"), u"\uFFFD"); // encoded surrogate
    EXPECT_EQ(UTF8Encode(String(1, Char(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, Windows1252) {
    // The euro sign goes through the table, U+00E9 is copied as it is, and the Chinese character
    // has no byte and becomes '?'.
    EXPECT_EQ(AnsiEncode(u"\u20ac\u00e9\u4e2d"), std::string("\x80\xE9?"));
    EXPECT_EQ(AnsiDecode("\x80\x9F\xFF"), u"\u20ac\u0178\u00ff");
}

TEST(Numbers, IntegerConversion) {
    // Leading blanks are accepted, trailing ones are not. Hexadecimal input may use all 32 bits,
    // so $FFFFFFFF is -1, while decimal 2147483648 is one past the largest value and fails.
    struct {
        const char16_t* text;
        bool ok;
        int32_t value;
    } cases[] = {{u"12", true, 12},   {u"  -7", true, -7},       {u"$FF", true, 255},
                 {u"0x10", true, 16}, {u"2147483648", false, 0}, {u"-2147483648", true, INT32_MIN},
                 {u"12 ", false, 0},  {u"", false, 0},           {u"$FFFFFFFF", true, -1},
                 {u"1e3", false, 0}};
    for (auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << UTF8Encode(c.text);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    EXPECT_EQ(StrToIntDef(u"x", 9), 9);
    try {
        StrToInt(u"abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'abc' is not a valid integer value");
    }
}

TEST(Numbers, FloatsUseTheGivenSeparator) {
    TFormatSettings de;
    de.DecimalSeparator = u',';
    EXPECT_EQ(FloatToStr(1.5, de), u"1,5");
    EXPECT_EQ(FloatToStr(1.5), u"1.5");
    double v;
    EXPECT_TRUE(TryStrToFloat(u"2,25", v, de));
    EXPECT_EQ(v, 2.25);
    // The given separator replaces the dot, it does not join it.
    EXPECT_FALSE(TryStrToFloat(u"2.25", v, de));
    EXPECT_FALSE(TryStrToFloat(u"inf", v));
    EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 2), u"1234.50");
    EXPECT_EQ(FloatToStr(0.000001), u"1E-6");
}

TEST(Strings, ClassLibraryHelpers) {
    EXPECT_EQ(Trim(u"\t a b \r\n"), u"a b");
    EXPECT_EQ(Pos(u"b", u"abcb"), 2);
    EXPECT_EQ(Pos(u"b", u"abcb", 3), 4);
    EXPECT_EQ(Copy(u"hello", 2, 3), u"ell");
    EXPECT_EQ(Copy(u"hello", 4, 100), u"lo");
    EXPECT_EQ(StringReplace(u"aXbxc", u"x", u"-", rfReplaceAll | rfIgnoreCase), u"a-b-c");
    // With no flags the search respects case, so it passes over X and replaces the x.
    EXPECT_EQ(StringReplace(u"aXbxc", u"x", u"-", 0), u"aXb-c");
    EXPECT_TRUE(SameText(u"Hello", u"hELLO"));
    // SameText folds ASCII letters only; AnsiSameText on the next line uses Unicode case folding
    // and finds the two equal.
    EXPECT_FALSE(SameText(u"\u00e9", u"\u00c9"));
    EXPECT_TRUE(AnsiSameText(u"\u00e9", u"\u00c9"));
    EXPECT_EQ(AnsiUpperCase(u"stra\u00dfe"), u"STRASSE");
    EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
    EXPECT_EQ(AnsiDequotedStr(u"'it''s'", u'\''), u"it's");
    EXPECT_EQ(SafeCutLength(u"a\U0001F600", 2), 1u);
}

TEST(Strings, PathsAndGuids) {
    EXPECT_EQ(ExtractFileName(u"/a/b/c.txt"), u"c.txt");
    EXPECT_EQ(ExtractFilePath(u"/a/b/c.txt"), u"/a/b/");
    // A dot in a directory name does not start an extension.
    EXPECT_EQ(ExtractFileExt(u"/a.b/c"), u"");
    EXPECT_EQ(ChangeFileExt(u"/a/c.txt", u".log"), u"/a/c.log");
    TGUID g = TGUID::NewGuid();
    EXPECT_EQ(StringToGUID(GUIDToString(g)), g);
    // 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(GUIDToString(g).size(), 38u);
    EXPECT_NE(TGUID::NewGuid(), g);
}

TEST(StringList, DelimitedTextAndSorting) {
    TStringList l;
    // Blanks around a quoted item are dropped, a doubled quote inside it becomes one, and the
    // trailing comma produces a fourth, empty item.
    l.SetCommaText(u"a, \"b c\" ,\"d\"\"e\",");
    ASSERT_EQ(l.GetCount(), 4);
    EXPECT_EQ(l[1], u"b c");
    EXPECT_EQ(l[2], u"d\"e");
    EXPECT_EQ(l[3], u"");
    EXPECT_EQ(l.GetCommaText(), u"a,\"b c\",\"d\"\"e\",");
    l.SetText(u"x=1\r\ny=2\nz");
    // The name lookup ignores case. GetText then ends every line with CR LF, whatever line ends
    // came in.
    EXPECT_EQ(l.GetValue(u"Y"), u"2");
    EXPECT_EQ(l.GetText(), u"x=1\r\ny=2\r\nz\r\n");
    l.SetSorted(true);
    l.SetDuplicates(dupError);
    EXPECT_THROW(l.Add(u"x=1"), EStringListError);
    // A sorted list refuses a caller's choice of position.
    EXPECT_THROW(l.Insert(0, u"q"), EStringListError);
    try {
        l.Get(10);
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), u"List index out of bounds (10)");
    }
}

TEST(Streams, MemoryAndFile) {
    TMemoryStream m;
    m.WriteBuffer("abcdef", 6);
    m.SetPosition(2);
    char b[3] = {};
    m.ReadBuffer(b, 2);
    EXPECT_EQ(std::string(b), "cd");
    // The position is now 4, so only 2 of the 6 bytes remain and a request for 3 must raise.
    EXPECT_THROW(m.ReadBuffer(b, 3), EReadError);
    EXPECT_THROW(TFileStream(u"/nonexistent/dir/x", fmOpenRead), EFOpenError);
}

TEST(Exceptions, CarryClassNameAndRaiseAddress) {
    try {
        throw EInvalidOperation(u"nope");
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), u"EInvalidOperation");
        EXPECT_NE(e.RaiseAddress(), nullptr);
        EXPECT_STREQ(e.what(), "nope");
    }
}

TEST(DateTime, EncodeDecodeAndFormat) {
    TDateTime d = EncodeDateTime(1994, 11, 6, 8, 49, 37, 250);
    int y, m, dd, h, mi, s, ms;
    DecodeDateTime(d, y, m, dd, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, m, dd, h, mi, s, ms}), std::vector<int>({1994, 11, 6, 8, 49, 37, 250}));
    EXPECT_EQ(DayOfWeek(d), 1); // Sunday
    EXPECT_EQ(EncodeDate(1899, 12, 30), TDateTime());
    // Day 0 is 1899-12-30, and earlier dates count down from it.
    EXPECT_EQ(EncodeDate(1601, 1, 1), TDateTime(-109205));
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", d), u"1994-11-06 08:49:37.250");
    // Directly after an hour, mm means minutes; in the date pattern above it means the month and
    // nn the minutes.
    EXPECT_EQ(FormatDateTime(u"h:mm:ss AMPM", d), u"8:49:37 AM");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 15, 19, 5, 0, 0)), u"12/15/2026 7:05:00 PM");
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(784111777)), 784111777);
    EXPECT_THROW(EncodeDate(2021, 2, 29), EConvertError);
    // before 1899-12-30 the time of day is the fraction's magnitude
    DecodeDateTime(TDateTime(-1.25), y, m, dd, h, mi, s, ms);
    // Day -1 is 1899-12-29 and 0.25 of a day is 6 hours. Rounding down to -2 would wrongly give
    // 18:00 on the 28th.
    EXPECT_EQ(std::vector<int>({y, m, dd, h}), std::vector<int>({1899, 12, 29, 6}));
}
