// The viewer's collections, nullable rectangle, text runs, base64 and character tests.
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TBytes Bytes(const char* s) {
    return TBytes(s, s + std::strlen(s));
}

// Add appends even when the key exists, while AddOrSetValue replaces the value in place; look-ups
// return the first match. With width added twice, TryGetValue therefore gives 1px.
TEST(VxHtmlText, DictionariesKeepFirstPairAndCompareKeysAsAsked) {
    TvxSimpleStringDictionary props;
    props.AddOrSetValue(u"color", u"red");
    props.AddOrSetValue(u"color", u"blue");
    EXPECT_EQ(props.Count(), 1);
    EXPECT_EQ(props.Values(0), u"blue");
    props.Add(u"width", u"1px");
    props.Add(u"width", u"2px");
    String v = u"stale";
    EXPECT_TRUE(props.TryGetValue(u"width", v));
    EXPECT_EQ(v, u"1px");
    // A failed TryGetValue writes its result too: v held 1px and comes back empty, so a caller
    // cannot keep a default in it.
    EXPECT_FALSE(props.TryGetValue(u"Color", v));
    EXPECT_EQ(v, u"");

    TvxSimpleCIStringDictionary attrs;
    attrs.Add(u"href", u"x.html");
    EXPECT_TRUE(attrs.ContainsKey(u"HREF"));
    EXPECT_EQ(attrs.IndexOf(u"Href"), 0);
    EXPECT_EQ(attrs.GetFirstValueOrDefault(), u"x.html");
    EXPECT_EQ(TvxSimpleCIStringDictionary().GetFirstValueOrDefault(u"none"), u"none");
}

// A tag of thousands of attributes (or a rule of thousands of declarations) is read in linear time: past a
// handful of keys each look-up compares a key or two, still ignoring case and keeping the first of equal keys.
struct TCountedSameText {
    // Static because the dictionary makes its own comparer, out of the test's reach; a member
    // count could not be read back.
    static inline size_t Calls = 0;
    bool operator()(const String& a, const String& b) const {
        ++Calls;
        return SameText(a, b);
    }
};

TEST(VxHtmlText, LargeDictionariesFindKeysWithoutSearchingAndKeepTheirRules) {
    TvxSimpleDictionary<String, String, TCountedSameText, TvxSameTextHash> attrs;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i)
        attrs.AddOrSetValue(u"a" + IntToStr(i), IntToStr(i));
    // Differs from a7 only in case, so it replaces that value; the Add after it appends a second
    // a8, which is why the count is n + 1.
    attrs.AddOrSetValue(u"A7", u"seven");
    attrs.Add(u"a8", u"second eight");
    EXPECT_EQ(attrs.Count(), n + 1);
    // Searching from the front would cost about n * n / 2 calls, 200 million here, against this
    // limit of 200000. Checked before the look-ups below, so it covers just the inserts.
    EXPECT_LT(TCountedSameText::Calls, size_t(10 * n));
    String v;
    EXPECT_TRUE(attrs.TryGetValue(u"a7", v));
    EXPECT_EQ(v, u"seven");
    EXPECT_TRUE(attrs.TryGetValue(u"A8", v));
    EXPECT_EQ(v, u"8") << "the first of two equal keys is the one found";
    EXPECT_FALSE(attrs.ContainsKey(u"a20000"));
    EXPECT_EQ(attrs.IndexOf(u"A19999"), n - 1);
    // Clear has to drop the hash entries with the pairs: a leftover one could still find a7 or
    // give x a wrong position.
    attrs.Clear();
    EXPECT_FALSE(attrs.ContainsKey(u"a7"));
    attrs.Add(u"x", u"1");
    EXPECT_EQ(attrs.IndexOf(u"X"), 0);
}

struct TCounted {
    // The counter is held by reference, so it must outlive each object; the test declares it ahead
    // of the list, which is destroyed first.
    explicit TCounted(int& alive) : FAlive(alive) { ++FAlive; }
    ~TCounted() { --FAlive; }
    int& FAlive;
};

TEST(VxHtmlText, ObjectListFreesOnDeleteNotOnExtract) {
    int alive = 0;
    TvxSimpleObjectList<TCounted> list;
    list.Add(std::make_unique<TCounted>(alive));
    list.Add(std::make_unique<TCounted>(alive));
    list.Add(std::make_unique<TCounted>(alive));
    TCounted* second = list[1];
    list.Delete(0);
    EXPECT_EQ(alive, 2);
    // Extract hands ownership to the caller, so the count stays 2; a second Extract of the same
    // pointer finds nothing and returns null.
    std::unique_ptr<TCounted> out = list.Extract(second);
    EXPECT_EQ(out.get(), second);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(list.Extract(second), nullptr);
    // Destroys the third object alone, the one left in the list; the extracted one lives on in
    // out, so 1 remains.
    list.Clear();
    EXPECT_EQ(alive, 1);
}

TEST(VxHtmlText, SimpleListInsertDeleteAndSearch) {
    TvxSimpleList<int> list;
    list.AddRange({1, 3});
    list.Insert(1, 2);
    EXPECT_EQ(list.IndexOf(3), 2);
    list.Delete(0);
    EXPECT_EQ(list.First(), 2);
    EXPECT_EQ(list.Last(), 3);
    EXPECT_FALSE(list.Contains(1));
}

TEST(VxHtmlText, NullableRectangle) {
    Nullable<TRectF> empty;
    Nullable<TRectF> held = TRectF{1, 2, 3, 4};
    EXPECT_TRUE(empty == Nullable<TRectF>(nullptr));
    EXPECT_FALSE(empty == held);
    EXPECT_TRUE(held == Nullable<TRectF>(TRectF{1, 2, 3, 4}));
    EXPECT_EQ(empty.GetValueOrDefault(), TRectF{});
    EXPECT_EQ(empty.GetValueOrDefault(TRectF{5, 5, 6, 6}), (TRectF{5, 5, 6, 6}));
    EXPECT_EQ(static_cast<TRectF>(held), (TRectF{1, 2, 3, 4}));
    // Gives a real non-null address: the pointer constructor takes null as no value and throws for
    // this one.
    const int somewhere = 0;
    EXPECT_FALSE(Nullable<TRectF>(static_cast<const void*>(nullptr)).HasValue());
    EXPECT_THROW(Nullable<TRectF>(static_cast<const void*>(&somewhere)), EInvalidOperation);
    try {
        (void)static_cast<TRectF>(empty);
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"Invalid operation, Nullable type has no value.");
    }
}

TEST(VxHtmlText, SubStringRuns) {
    const TvxSubString run(u"say \u00a0 hello", 3, 3);
    EXPECT_TRUE(run.IsWhitespace());
    EXPECT_EQ(run.CutSubstring(), u" \u00a0 ");
    const TvxSubString word(u"say hello", 4, 5);
    EXPECT_FALSE(word.IsEmptyOrWhitespace());
    EXPECT_EQ(word[1], u'e');
    EXPECT_EQ(word.Substring(1, 3), u"ell");
    // Runs made from one shared source point into it.
    const auto source = std::make_shared<const String>(u"<b>bold</b> text");
    const TvxSubString bold(source, 3, 4), tail(source, 11, 5);
    EXPECT_EQ(bold.CutSubstring(), u"bold");
    EXPECT_EQ(tail.CutSubstring(), u" text");
    EXPECT_EQ(&bold.FullString(), &tail.FullString());
    // A run without characters is empty but not whitespace: IsWhitespace needs at least one
    // character, IsEmptyOrWhitespace does not.
    const TvxSubString none;
    EXPECT_FALSE(none.HasText());
    EXPECT_TRUE(none.IsEmptyOrWhitespace());
    EXPECT_FALSE(none.IsWhitespace());
    EXPECT_EQ(none.CutSubstring(), u"");
}

TEST(VxHtmlText, Base64) {
    EXPECT_EQ(EncodeBase64Bytes(Bytes("abc")), Bytes("YWJj"));
    EXPECT_EQ(DecodeBase64Bytes(Bytes("YWJj")), Bytes("abc"));
    // Two leftover bytes give three characters and one =, a single one gives two characters and
    // ==.
    EXPECT_EQ(EncodeBase64Bytes(Bytes("ab")), Bytes("YWI="));
    EXPECT_EQ(EncodeBase64Bytes(Bytes("a")), Bytes("YQ=="));
    EXPECT_EQ(EncodeBase64Bytes({}), TBytes{});
    EXPECT_EQ(DecodeBase64Bytes(Bytes("YWJjYQ==")), Bytes("abca"));
    EXPECT_EQ(DecodeBase64Bytes(Bytes("YWJjYWI=")), Bytes("abcab"));
    // A stray character ends the text with the whole bytes before it.
    EXPECT_EQ(DecodeBase64Bytes(Bytes("YWJj*YWJj")), Bytes("abc"));
    // The lone Y carries 6 bits, too few for a byte, so it is dropped.
    EXPECT_EQ(DecodeBase64Bytes(Bytes("YWJjY\n")), Bytes("abc"));
    const TBytes all = [] {
        TBytes b;
        for (int i = 0; i < 256; ++i)
            b.push_back(uint8_t(i));
        return b;
    }();
    // 256 bytes are 85 groups of three and one left over, so the round trip covers padding as well
    // as each byte value.
    EXPECT_EQ(DecodeBase64Bytes(EncodeBase64Bytes(all)), all);
}

TEST(VxHtmlText, WordsAndCharacters) {
    EXPECT_TRUE(SubTextEquals(u"<a HREF=x>", 3, 4, u"href"));
    EXPECT_FALSE(SubTextEquals(u"<a HREF=x>", 3, 3, u"href"));
    // A span running past the end of the text is no match.
    EXPECT_FALSE(SubTextEquals(u"ab", 1, 4, u"bcde"));
    int start = 0, length = 0;
    NextWordSpan(u"  one two", 0, start, length);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
    NextWordSpan(u"one   ", 3, start, length);
    EXPECT_EQ(start, -1);
    EXPECT_TRUE(IsCjkCharacter(u'\u4e00'));
    EXPECT_TRUE(IsCjkCharacter(u'\ufa2d'));
    EXPECT_FALSE(IsCjkCharacter(u'\ufa2e'));
    EXPECT_TRUE(IsDigitChar(u'F', true));
    EXPECT_FALSE(IsDigitChar(u'F', false));
    EXPECT_EQ(DigitValue(u'c'), 12);
    // A character that is no digit gives 0 as well, so DigitValue alone cannot tell z from 0;
    // IsDigitChar has to be asked first.
    EXPECT_EQ(DigitValue(u'z'), 0);
    EXPECT_EQ(LargerSize({1, 5}, {3, 2}), (TSizeF{3, 5}));
}

} // namespace
