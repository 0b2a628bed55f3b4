/*
 * Checks the text helpers against literal values: Base64 in both directions, the string builder
 * and its pool, file masks, byte sizes, version pairs, splitting, file-name cleaning and
 * whitespace decoding. The larger tests loop over a local table of inputs and expected results, so
 * a new case is usually one more row. The two builder tests instead depend on the order of their
 * steps, because each check sees the text, capacity or pool state left by the calls before it.
 * Many rows fix what callers get for empty, malformed or overflowing input.
 */
#include "common/vxCommonStrUtils.h"

#include <gtest/gtest.h>

namespace {

// Copies up to the terminating zero and leaves that out, so a literal with an embedded zero byte
// would be cut short there.
TBytes B(const char* s) {
    return TBytes(s, s + std::char_traits<char>::length(s));
}

// The vectors pass through each possible tail: one byte left over gives two characters and "==",
// two bytes give three characters and "=", none gives no padding.
TEST(Base64, EncodeRfcVectors) {
    const char* const vectors[][2] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Base64EncodeBytes(B(v[0])), B(v[1])) << v[0];
        EXPECT_EQ(Base64DecodeBytes(B(v[1])), B(v[0])) << v[1];
    }
    // 256 is 85 * 3 + 1, so this round trip covers each byte value and also ends in a one-byte
    // tail.
    TBytes all(256);
    for (int k = 0; k < 256; ++k)
        all[size_t(k)] = Byte(k);
    EXPECT_EQ(Base64DecodeBytes(Base64EncodeBytes(all)), all);
    // The bits 111110 111111 1111(00) are 62, 63 and 60, which reaches both non-alphanumeric
    // characters of the alphabet.
    EXPECT_EQ(Base64EncodeBytes({0xFB, 0xFF}), B("+/8="));
}

// A group cut short still yields its whole bytes: two characters carry 12 bits and give one byte,
// three carry 18 and give two, a single one carries only 6 and gives none.
TEST(Base64, DecodingStopsAtForeignCharacter) {
    const struct {
        const char* Text;
        const char* Bytes;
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
    for (const auto& c : cases)
        EXPECT_EQ(Base64DecodeBytes(B(c.Text)), B(c.Bytes)) << c.Text;

    // 76 characters, then a line break: only the first 57 bytes come back
    TBytes data(100);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = Byte(k * 7);
    TBytes text = Base64EncodeBytes(data);
    // 100 bytes encode to 136 characters, so the break lands inside the text and on a group
    // border: 76 characters are 19 groups, and 19 * 3 = 57 bytes.
    text.insert(text.begin() + 76, {13, 10});
    EXPECT_EQ(Base64DecodeBytes(text), TBytes(data.begin(), data.begin() + 57));
}

TEST(StrUtils, BomAndTextToIntDef) {
    EXPECT_EQ(Utf8BomBytes(), (TBytes{0xEF, 0xBB, 0xBF}));
    // Compares addresses, not contents: both calls must return the same array.
    EXPECT_EQ(&Utf8BomBytes(), &Utf8BomBytes());
    // The default passed below is -1, so a row with that value means the text was rejected. The
    // last row exceeds the 32-bit range and must give the default, not a wrapped number.
    const struct {
        const char16_t* Text;
        int32_t Value;
    } cases[] = {{u"12", 12},  {u"-7", -7}, {u"+3", 3},   {u"$1F", 31},        {u"0x10", 16},
                 {u"12a", -1}, {u"", -1},   {u"abc", -1}, {u"99999999999", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TextToIntDef(c.Text, -1), c.Value) << int(c.Value);
}

TEST(StringBuilder, AppendAccessAndCapacity) {
    TvxStringBuilder b;
    EXPECT_EQ(b.GetCapacity(), 256);
    EXPECT_EQ(b.ToString(), u"");
    // Index 2 with length 1 takes "z". The other two ranges reach past the end or start before it,
    // and add nothing at all instead of a clipped part.
    b.Append(u"abc").Append(u'd').Append(u"xyz", 2, 1).Append(u"xyz", 2, 2).Append(u"xyz", -1, 1);
    EXPECT_EQ(b.ToString(), u"abcdz");
    b.AppendChars(u"12345", 2).AppendChars(nullptr, 3).AppendChars(u"9", 0);
    b.AppendLn().AppendLn(u"L").AppendFormatLn(u"%d%%", {5}).AppendFormat(u"%s", {u"\u00E9"});
    EXPECT_EQ(b.ToString(), u"abcdz12\r\nL\r\n5%\r\n\u00E9");
    EXPECT_EQ(b.ToUtf8String(), "abcdz12\r\nL\r\n5%\r\n\xC3\xA9");
    b.SetChars(0, u'A');
    EXPECT_EQ(b.GetChars(0), u'A');
    // The length itself is the first invalid index, although the buffer has room there: the check
    // goes by the characters in use, not by the capacity.
    for (int32_t index : {-1, b.GetLength()}) {
        try {
            // Must throw; if it returns, the next line records the failure together with the
            // index.
            b.GetChars(index);
            ADD_FAILURE() << index;
        } catch (const ERangeError& E) {
            EXPECT_EQ(E.Message(), u"Character index out of range");
        }
    }
    // 17 characters are in use, so 317 are needed and one step of 256 is enough. Reset then keeps
    // the 512, while Clear goes back to the starting capacity.
    b.Append(String(300, u'x'));
    EXPECT_EQ(b.GetCapacity(), 512);
    b.Reset();
    EXPECT_EQ(b.GetCapacity(), 512);
    b.Clear();
    EXPECT_EQ(b.GetCapacity(), 256);

    // With a zero step there is nothing to round up to, so the buffer must grow to exactly the two
    // characters needed.
    TvxStringBuilder small(0, 0);
    small.Append(u"ab");
    EXPECT_EQ(small.GetCapacity(), 2);
}

// The released builder comes back as the same object but emptied, and while it is held a further
// Acquire must give a different one. The final count is for the whole pool, so a builder still
// held elsewhere in the process would fail it.
TEST(StringBuilder, PoolHandsOutEmptyBuilders) {
    TvxStringBuilder* first = TvxStringBuilderPool::Acquire();
    first->Append(u"left over");
    TvxStringBuilderPool::Release(first);
    TvxStringBuilder* again = TvxStringBuilderPool::Acquire();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetLength(), 0);
    TvxStringBuilder* second = TvxStringBuilderPool::Acquire();
    EXPECT_NE(second, first);
    TvxStringBuilderPool::Release(second);
    TvxStringBuilderPool::Release(again);
    EXPECT_EQ(TvxStringBuilderPool::AcquiredCount(), 0);
}

// The long row of "a" has a mask with many stars whose last letter never occurs, which is costly
// for a matcher that tries every split. The final rows are malformed sets: unclosed, empty or with
// a reversed range. "abc[" is false even though the name is used up before the bracket.
TEST(StrUtils, MatchesFileMask) {
    const struct {
        const char16_t* Name;
        const char16_t* Mask;
        bool Matches;
    } cases[] = {
        {u"report.TXT", u"*.txt", true},
        {u"report.txt", u"*.doc", false},
        {u"a.b.c", u"*.c", true},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"abc", u"*", true},
        {u"", u"*", true},
        {u"", u"?", false},
        {u"abc", u"abc*", true},
        {u"file1.log", u"file[0-9].log", true},
        {u"fileX.log", u"file[0-9].log", false},
        {u"fileX.log", u"file[!0-9].log", true},
        {u"File.Log", u"f[ai]le.*", true},
        {u"xay", u"x[abc]y", true},
        {u"x-y", u"x[a-]y", true},
        {u"\u00C9T\u00C9.txt", u"\u00E9t\u00E9.*", true}, // case ignored beyond ASCII
        {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*a*c", false},
        {u"abc", u"a[bc", false},
        {u"abc", u"a[]c", false},
        {u"abc", u"a[z-a]c", false},
        {u"abc", u"abc[", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Matches) << int(&c - cases);
}

// The unit is chosen before rounding: 1048575 is still below 1 MB and prints as 1024.00 KB. TB is
// the last unit, so 2^64 / 2^40 gives 16777216 of them.
TEST(StrUtils, FormatByteSize) {
    const struct {
        UInt64 Count;
        const char16_t* Text;
    } cases[] = {
        {0, u"0 Bytes"},
        {1023, u"1023 Bytes"},
        {1024, u"1.00 KB"},
        {1536, u"1.50 KB"},
        {1048575, u"1024.00 KB"},
        {1048576, u"1.00 MB"},
        {UInt64(5) << 30, u"5.00 GB"},
        {UInt64(1) << 40, u"1.00 TB"},
        {UINT64_MAX, u"16777216.00 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.Count), c.Text) << c.Count;
}

TEST(StrUtils, VersionPairs) {
    EXPECT_EQ(FormatVersionPair(7, 12), u"7.12");
    const struct {
        const char16_t* Text;
        int32_t Major, Minor;
    } cases[] = {
        {u"7", 7, 0}, {u"7.x", 7, 0}, {u"7.3.9", 7, 3}, {u"x.4", 1, 4}, {u"", 1, 0}, {u".", 1, 0}, {u"10.20", 10, 20},
    };
    for (const auto& c : cases) {
        // No row expects -5, so an output that was left unset shows up.
        int32_t major = -5, minor = -5;
        // The minor default comes before the major one: here 0 and 1, which is why "x.4" gives 1
        // and 4.
        SplitVersionPair(c.Text, major, minor, 0, 1);
        EXPECT_EQ(major, c.Major) << int(&c - cases);
        EXPECT_EQ(minor, c.Minor) << int(&c - cases);
    }
}

TEST(StrUtils, ArraysListsAndFileNames) {
    // No separator still means one part, so empty text gives one empty string and not an empty
    // array.
    EXPECT_EQ(SplitByChar(u"", u','), TStringDynArray{u""});
    EXPECT_EQ(SplitByChar(u",a,,b,", u','), (TStringDynArray{u"", u"a", u"", u"b", u""}));
    // A lone CR stays in its line; only the one before a LF belongs to the break.
    EXPECT_EQ(SplitByLineFeed(u"a\r\nb\n\r\nc\rd\r\n"), (TStringDynArray{u"a", u"b", u"", u"c\rd", u""}));
    EXPECT_EQ(SplitByLineFeed(u""), TStringDynArray{u""});
    const TStringDynArray names{u"Alpha", u"beta", u"\u00C4"};
    EXPECT_EQ(IndexOfText(u"BETA", names, false), 1);
    EXPECT_EQ(IndexOfText(u"BETA", names, true), -1);
    EXPECT_EQ(IndexOfText(u"\u00E4", names, false), -1); // only a to z ignore case
    TStringDynArray grown;
    AppendToStringArray(grown, u"x");
    EXPECT_EQ(grown, TStringDynArray{u"x"});

    EXPECT_EQ(SanitizeFileName(u"/tmp/a:b/c<d>|\"?*\\.txt"), u"/tmp/a:b/c_d______.txt");
    // The path ends in a slash, so its file-name part is empty and the "?" in the folder stays.
    EXPECT_EQ(SanitizeFileName(u"/tmp/a?b/"), u"/tmp/a?b/");
    EXPECT_EQ(SanitizeFileName(u"C:\\x\\y.doc"), u"C__x_y.doc"); // a Windows path is all file name here
    // This variant knows no folders, so the slash is replaced as well.
    EXPECT_EQ(SanitizeFileNameChars(u"a/b:c"), u"a_b_c");
    EXPECT_EQ(KeepAlphanumeric(u"Az 09_-.\u00E9!"), u"Az 09_");

    const auto list = TextToStringList(u"a;b\r\nc;;d", u";");
    EXPECT_EQ(list->ToStringArray(), (TStringDynArray{u"a", u"b", u"c", u"", u"d"}));
    EXPECT_EQ(StringListToText(*list, u", "), u"a, b, c, , d");
    // Unlike SplitByChar, empty text gives a list without lines.
    EXPECT_EQ(TextToStringList(u"", u";")->GetCount(), 0);
}

// A run keeps one character: two tabs and a blank leave a tab. In the long escape row "\x4g" stops
// at the first non-hex character, "\U0001F600" keeps only its low 16 bits, and the unknown "\z"
// gives the letter itself. An unclosed quote runs to the end of the text.
TEST(StrUtils, NormalizeWhitespace) {
    const struct {
        const char16_t* Text;
        const char16_t* Result;
    } cases[] = {
        {u"  a  b\t\t c  ", u"a b\tc"},
        {u"\"a  b\"", u"a  b"},
        {u"x \"a  b\" y", u"x a  b y"},
        {u"\"\" x", u" x"}, // a blank after a closing quote is kept
        {u"\"tab\\there\"", u"tab\there"},
        {u"\"\\\"q\\\\\"", u"\"q\\"},
        {u"\"\\x41\\x4g\\u20AC\\U0001F600\\N\\_\\L\\P\\e\\z\"", u"A\u0004g\u20AC\uF600\u0085\u00A0\u2028\u2029\u001Bz"},
        {u"a\\tb", u"a\\tb"}, // outside quotes a backslash is plain
        {u"\"open  quote", u"open  quote"},
        {u"\"end\\\"", u"end\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeWhitespace(c.Text), String(c.Result)) << int(&c - cases);
    // The explicit length is needed because the expected text contains a zero character.
    EXPECT_EQ(NormalizeWhitespace(u"\"a\\0b\""), String(u"a\0b", 3));
}

TEST(StrUtils, SplitQuotedString) {
    const String text = u"a, \"b,c\" , d";
    EXPECT_EQ(vxSplitQuotedString(text, u',', false), (TStringDynArray{u"a", u"\"b,c\"", u"d"}));
    EXPECT_EQ(vxSplitQuotedString(text, u',', true), (TStringDynArray{u"a", u"b,c", u"d"}));
    // The last part keeps its delimiters and is only trimmed.
    EXPECT_EQ(vxSplitQuotedString(text, u',', 2, false), (TStringDynArray{u"a", u"\"b,c\" , d"}));
    // Empty text gives no parts, yet a trailing delimiter in the next check does add an empty one.
    EXPECT_EQ(vxSplitQuotedString(u"", u',', false), TStringDynArray{});
    EXPECT_EQ(vxSplitQuotedString(u"a,", u',', false), (TStringDynArray{u"a", u""}));
    EXPECT_EQ(vxSplitQuotedString(u",", u',', false), (TStringDynArray{u"", u""}));
    // an escaped quote inside quotes does not close them; a doubled backslash escapes nothing further
    EXPECT_EQ(vxSplitQuotedString(u"\"x\\\",y\",z", u',', false), (TStringDynArray{u"\"x\\\",y\"", u"z"}));
    // The two backslashes form a pair, so the quote after them closes and the comma splits.
    EXPECT_EQ(vxSplitQuotedString(u"\"x\\\\\",y", u',', false), (TStringDynArray{u"\"x\\\\\"", u"y"}));
    EXPECT_EQ(vxSplitQuotedString(u"realm=\"a b\", nonce=\"n\"", u',', true),
              (TStringDynArray{u"realm=a b", u"nonce=n"}));
    // Splitting comes before trimming, so two adjacent blanks enclose an empty part even when the
    // blank is the delimiter.
    EXPECT_EQ(vxSplitQuotedString(u"1 2  3", u' ', false), (TStringDynArray{u"1", u"2", u"", u"3"}));
}

} // namespace
