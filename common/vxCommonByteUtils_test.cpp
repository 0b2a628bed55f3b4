/*
 * Pins down the exact results of the byte builder, the byte-array routines, the UTF-8 check and
 * the log text, using GoogleTest. The tests build their own inputs, so none depends on the outcome
 * of another. Where many edge cases share one call, they sit in a local table that a loop runs
 * through, and the failure message names the case. Calls that are expected to log an exception run
 * while an ExpectLoggedExceptions object is in scope.
 */
#include "common/vxCommonByteUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/rtl/Classes.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

TBytes Fill(size_t n, Byte value) {
    // The parentheses matter: with braces the two arguments would be taken as a list of elements,
    // not as a count and a value.
    return TBytes(n, value);
}

// Growth is counted from the shortfall, not by doubling. 257 bytes against a capacity of 256 lack
// one, which costs one full step of 256 and gives 512.
TEST(Builder, GrowsInWholeSteps) {
    TvxByteArrayBuilder b;
    EXPECT_EQ(b.GetCapacity(), 256);
    b.Append(Fill(257, 1));
    EXPECT_EQ(b.GetCapacity(), 512);
    EXPECT_EQ(b.GetLength(), 257);

    TvxByteArrayBuilder small(0, 10);
    small.Append(Byte(7));
    EXPECT_EQ(small.GetCapacity(), 10);
    small.Append(Fill(25, 2)); // 26 needed: two more steps
    EXPECT_EQ(small.GetCapacity(), 30);

    TvxByteArrayBuilder clamped(-5, 0); // capacity 0, delta 1
    clamped.Append({1, 2, 3});
    EXPECT_EQ(clamped.GetCapacity(), 3);
    EXPECT_EQ(clamped.ToByteArray(), (TBytes{1, 2, 3}));
}

// Append checks the slice as a whole and does not clip it: index 3 with length 5 ends at 8, past
// the size 7, so not even the four available bytes are added.
TEST(Builder, SliceOutsideArrayAppendsNothing) {
    const TBytes seven{0, 1, 2, 3, 4, 5, 6};
    struct {
        int32_t Index, Length;
        TBytes Expected;
    } const cases[] = {
        {3, 5, {}}, {3, 4, {3, 4, 5, 6}}, {6, 1, {6}}, {7, 1, {}}, {-1, 2, {}}, {0, 0, {}}, {2, -1, {}},
    };
    for (const auto& c : cases) {
        TvxByteArrayBuilder b;
        b.Append(seven, c.Index, c.Length);
        EXPECT_EQ(b.ToByteArray(), c.Expected) << c.Index << "," << c.Length;
    }
}

TEST(Builder, DeleteResetAndClear) {
    TvxByteArrayBuilder b(4, 4);
    // Ten elements lack six against a capacity of 4; rounded up that is two steps of 4, hence 12.
    b.Append(Fill(10, 9));
    ASSERT_EQ(b.GetCapacity(), 12);
    b.Delete(0, b.GetLength() - 1); // keeps the capacity
    EXPECT_EQ(b.GetLength(), 1);
    EXPECT_EQ(b.GetCapacity(), 12);
    // One element is left, so nine more make ten and still fit into 12. The following Delete
    // covers the whole length and therefore takes the path through Clear.
    b.Append(Fill(9, 9));
    b.Delete(0, b.GetLength()); // everything: back to the initial capacity
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(b.GetCapacity(), 4);

    b.Append({1, 2, 3, 4, 5});
    b.Delete(1, 100); // cut to the tail
    EXPECT_EQ(b.ToByteArray(), TBytes{1});
    // The content is 1, 2, 3, 4 here; deleting two from index 1 moves the 4 down behind the 1.
    b.Append({2, 3, 4});
    b.Delete(1, 2);
    EXPECT_EQ(b.ToByteArray(), (TBytes{1, 4}));
    b.Delete(2, 1);  // index at the length
    b.Delete(-1, 1); // negative index
    b.Delete(0, 0);
    EXPECT_EQ(b.ToByteArray(), (TBytes{1, 4}));

    // 22 elements against a capacity of 8 need four more steps of 4, so grown is 24. Reset must
    // keep that, while Clear returns to the initial 4.
    b.Append(Fill(20, 0));
    const int32_t grown = b.GetCapacity();
    b.Reset();
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(b.GetCapacity(), grown);
    b.Clear();
    EXPECT_EQ(b.GetCapacity(), 4);
    EXPECT_TRUE(b.ToByteArray().empty());
}

// Uses try and catch instead of EXPECT_THROW where the message text is part of what is checked.
TEST(Builder, ElementAccessOutsideUsedPartFails) {
    TvxByteArrayBuilder b;
    b.Append({10, 20});
    b.SetElements(1, 21);
    EXPECT_EQ(b.GetElements(1), 21);
    for (int32_t index : {-1, 2, 255}) { // 255 lies inside the capacity but outside the used part
        try {
            b.GetElements(index);
            ADD_FAILURE() << index;
        } catch (const ERangeError& E) {
            EXPECT_EQ(E.Message(), Format(u"List index out of bounds (%d)", {index}));
        }
    }
    EXPECT_THROW(b.SetElements(2, 0), ERangeError);
    try {
        (void)b.ToString();
        ADD_FAILURE();
    } catch (const EInvalidOperation& E) {
        EXPECT_EQ(E.Message(), u"Use TvxByteArrayBuilder.ToByteArray instead of ToString");
    }
}

// The buffer is full, so the append has to grow it and the vector moves its elements. A source
// pointer into the old buffer would then dangle; AppendBuffer keeps its offset and rebuilds the
// pointer after growing.
TEST(Builder, AppendOwnContentWhileGrowing) {
    TvxCustomBuilder<Byte> b(4, 4);
    b.Append({1, 2, 3, 4});
    b.AppendBuffer(b.GetBuffer(), 4);
    EXPECT_EQ(b.ToArray(), (TBytes{1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(Builder, TextLineBreaksAndChaining) {
    TvxByteArrayBuilder b;
    // The argument type picks the overload: a literal is encoded as text, a single Char gives one
    // byte (0x0141 becomes 0x41), and the Byte cast adds the zero as it is.
    b.Append(u"A\u20AC\u0142").Append(u'\u0141').Append(Byte(0)).AppendLn();
    // Windows-1252: the euro sign is 0x80, l-stroke has no byte and becomes '?', a character gives its low byte
    EXPECT_EQ(b.ToByteArray(), (TBytes{'A', 0x80, '?', 0x41, 0, 13, 10}));

    b.Reset();
    b.SetLineBreak(lbLF);
    b.AppendLn();
    EXPECT_EQ(b.ToByteArray(), TBytes{10});
    // There is no Reset here, so the 10 from the previous step remains in front. Changing the line
    // break affects later appends only.
    b.SetLineBreak(lbCR);
    b.AppendLn(u"x").AppendLn(Byte(1)).AppendLn(TBytes{2, 3}).AppendLn({4});
    b.AppendFormatLn(u"%d-%s", {42, u"z"});
    {
        vxtest::ExpectLoggedExceptions badFormat(u"TvxByteArrayBuilder.AppendFormat", 1);
        b.AppendFormat(u"%d", {u"not a number"}); // a bad format appends nothing
    }
    // The 4 after the third break is a raw byte from the list, while '4' and '2' are the formatted
    // text of 42.
    EXPECT_EQ(b.ToByteArray(), (TBytes{10, 'x', 13, 1, 13, 2, 3, 13, 4, 13, '4', '2', '-', 'z', 13}));
}

TEST(ByteRoutines, CopyDeleteAppendAndConcat) {
    const TBytes a{1, 2, 3, 4, 5};
    EXPECT_EQ(CopyBytes(a, 1, 2), (TBytes{2, 3}));
    EXPECT_EQ(CopyBytes(a, 3, cAllBytes), (TBytes{4, 5}));
    // An index at or beyond the end gives an empty result, and so does a negative one; it is not
    // moved up to 0.
    EXPECT_TRUE(CopyBytes(a, 5, 1).empty());
    EXPECT_TRUE(CopyBytes(a, 6, 1).empty());
    EXPECT_TRUE(CopyBytes(a, -1, 3).empty());

    struct {
        int32_t Index, Count;
        TBytes Expected;
    } const deletes[] = {
        {1, 2, {1, 4, 5}},       {3, 10, {1, 2, 3}},      {0, 5, {}},
        {6, 1, {1, 2, 3, 4, 5}}, {5, 1, {1, 2, 3, 4, 5}}, {1, INT32_MAX, {1}},
    };
    for (const auto& d : deletes) {
        TBytes x = a;
        DeleteBytes(x, d.Index, d.Count);
        EXPECT_EQ(x, d.Expected) << d.Index << "," << d.Count;
    }

    EXPECT_EQ(AppendBytesRange({9}, a, 3, 10), (TBytes{9, 4, 5}));
    EXPECT_EQ(AppendBytesRange({9}, a, 5, 1), TBytes{9});
    EXPECT_EQ(AppendBytesRange({9}, a, -1, 1), TBytes{9});
    EXPECT_EQ(AppendBuffer({9}, nullptr, 2), (TBytes{9, 0, 0}));
    EXPECT_EQ(BufferToBytes(a.data() + 3, 2), (TBytes{4, 5}));
    EXPECT_EQ(ConcatByteArrays({{1}, {}, {2, 3}}), (TBytes{1, 2, 3}));
    EXPECT_EQ(ConcatBytes({1}, {2}), (TBytes{1, 2}));
    EXPECT_EQ(PrependByte(0, {1}), (TBytes{0, 1}));
    EXPECT_EQ(AppendByte({1}, 2), (TBytes{1, 2}));
    EXPECT_EQ(ArrayToBytes({7, 8}), (TBytes{7, 8}));
    EXPECT_EQ(ByteToBytes(7), TBytes{7});
    EXPECT_EQ(CRLFBytes(), (TBytes{13, 10}));
    // Compares addresses: repeated calls must return a reference to the same object.
    EXPECT_EQ(&CRLFBytes(), &CRLFBytes());
    EXPECT_EQ(CRBytes(), TBytes{13});
    EXPECT_EQ(LFBytes(), TBytes{10});
}

// The result is the difference of the first unequal bytes, or of the lengths when one array is a
// prefix of the other. Bytes count as unsigned: 2 - 200 is -198.
TEST(ByteRoutines, CompareBytes) {
    EXPECT_EQ(CompareBytes({1, 5}, {1, 2}), 3);
    EXPECT_EQ(CompareBytes({1, 2}, {1, 200}), -198);
    EXPECT_EQ(CompareBytes({1, 2, 3}, {1}), 2);
    EXPECT_EQ(CompareBytes({}, {1, 2}), -2);
    EXPECT_EQ(CompareBytes({4}, {4}), 0);
    EXPECT_TRUE(BytesEqual({}, {}));
    EXPECT_FALSE(BytesEqual({1}, {1, 0}));
}

TEST(ByteRoutines, IndexOfAtRangeEdges) {
    const TBytes a{0, 1, 2, 3, 1, 2, 3};
    EXPECT_EQ(IndexOfBytes({1, 2}, a), 1);
    // The search starts at 2, yet the result is the position in the whole array, 4, not the
    // distance from the start.
    EXPECT_EQ(IndexOfBytes({1, 2}, a, 2), 4);
    EXPECT_EQ(IndexOfBytes({2, 3}, a, 4, 3), 5);        // ends exactly at the range's end
    EXPECT_EQ(IndexOfBytes({1, 2, 3, 4}, a, 4, 3), -1); // one byte longer than the range
    EXPECT_EQ(IndexOfBytes({2, 3}, a, 1, 2), -1);       // would cross the range's end
    // An empty pattern is reported as absent, not as a match at the start.
    EXPECT_EQ(IndexOfBytes({}, a), -1);
    EXPECT_EQ(IndexOfBytes({0}, a, -1), -1);
    EXPECT_EQ(IndexOfBytes({3}, a, 6, INT32_MAX), 6); // no overflow at the largest count
    EXPECT_EQ(IndexOfBuffer({3, 1}, a), 3);
    EXPECT_EQ(IndexOfByte(3, a, 4), 6);
    EXPECT_EQ(IndexOfByte(3, a, 4, 2), -1);
    EXPECT_EQ(IndexOfByte(9, a), -1);
}

TEST(Utf8, ValidityTable) {
    // The overlong rows are paired with the smallest value each length may carry: C2 80 is U+0080
    // and E0 A0 80 is U+0800. Sequences of five and six bytes are accepted under the same rule.
    struct {
        TBytes Bytes;
        int32_t ValidLength;
    } const cases[] = {
        {{}, 0},
        {{'a', 'b'}, 2},
        {{0xC0, 0x80}, 0}, // overlong NUL
        {{0xC1, 0xBF}, 0}, // overlong two-byte
        {{0xC2, 0x80}, 2},
        {{0xE2, 0x82, 0xAC}, 3}, // euro sign
        {{0xE0, 0x80, 0x80}, 0}, // overlong three-byte
        {{0xE0, 0xA0, 0x80}, 3},
        {{0xED, 0xA0, 0x80}, 3}, // a surrogate is accepted
        {{0xF0, 0x80, 0x80, 0x80}, 0},
        {{0xF0, 0x9F, 0x98, 0x80}, 4},
        {{0xF4, 0x90, 0x80, 0x80}, 4}, // above U+10FFFF is accepted
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 5},
        {{0xF8, 0x80, 0x80, 0x80, 0x80}, 0},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 6},
        {{0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}, 0},
        {{0xFE}, 0},
        {{0xFF}, 0},
        {{0x80}, 0},
        {{'a', 0xE2, 0x82}, 1},       // cut by the end
        {{'a', 0xC3, 0x28, 'b'}, 1},  // bad continuation
        {{0xC3, 0xA9, 0xBF, 'x'}, 2}, // stray continuation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ValidLength(c.Bytes), c.ValidLength) << int(&c - cases);
        // A range is valid exactly when its valid prefix covers all of it, which makes the empty
        // array valid.
        EXPECT_EQ(IsValidUtf8(c.Bytes), c.ValidLength == int32_t(c.Bytes.size()));
    }
    const TBytes euro{'x', 0xE2, 0x82, 0xAC, 'y'};
    EXPECT_EQ(Utf8ValidLength(euro, 1, 2), 0); // the range cuts the sequence
    EXPECT_EQ(Utf8ValidLength(euro, 1, 3), 3);
    // Index -1 with count 3 ends at 2, leaving 'x' and a cut lead byte, so only one byte is valid.
    EXPECT_EQ(Utf8ValidLength(euro, -1, 3), 1); // the range is 0 to Index + Count
    EXPECT_TRUE(IsValidUtf8(euro, 2, 0));
    // A start beyond the end leaves an empty range, which counts as valid.
    EXPECT_TRUE(IsValidUtf8(euro, 9, 3));
}

TEST(LogText, DumpOfSeventeenBytes) {
    const String row1 = u"41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41|AAAAAAAAAAAAAAAA\r\n";
    // The hex column is 47 characters wide (16 pairs and 15 blanks), so after one pair 45 blanks
    // follow. The dump must be forced, since 17 letters A are valid UTF-8.
    const String row2 = u"41" + String(45, u' ') + u"|A\r\n";
    EXPECT_EQ(BytesToLogTextAll(Fill(17, 65), true), u"== Binary Data ==\r\n" + row1 + row2 + u"====\r\n");
}

TEST(LogText, TextOrDump) {
    EXPECT_EQ(BytesToLogTextAll(UTF8Bytes(u"h\u00E9llo")), u"h\u00E9llo");
    EXPECT_EQ(BytesToLogText(UTF8Bytes(u"hello"), 1, 3), u"ell");
    EXPECT_EQ(BytesToLogTextAll({}), u"");
    // An empty range gives empty text, without header or footer.
    EXPECT_EQ(BytesToLogText({1, 2}, 2, 5), u"");
    // The byte FF makes this invalid UTF-8, so the dump appears without being forced; bytes with
    // no printable form show as dots.
    EXPECT_EQ(BytesToLogTextAll({0x00, 0x7F, 0xFF}, false, u"[", u"]"), u"[00 7F FF" + String(39, u' ') + u"|...\r\n]");
    // Well formed but not decodable to UTF-16: the decoder's message, then the dump.
    EXPECT_EQ(BytesToLogTextAll({0xED, 0xA0, 0x80}),
              u"== Encoding Error: No mapping for the Unicode character exists in the target multi-byte code "
              u"page ==\r\n== Binary Data ==\r\nED A0 80" +
                  String(39, u' ') + u"|...\r\n====\r\n");
}

TEST(ByteRoutines, WriteBytesToFileReplacesReadOnlyFile) {
    vxtest::TempDir dir;
    const String name = dir.UPath() + u"out.bin";
    ASSERT_TRUE(WriteBytesToFile(name, {1, 2, 3}));
    // Mode 0444 leaves read permission only, and the next write must still replace the file. The
    // single byte read back shows that nothing of the longer old content remains.
    ASSERT_EQ(::chmod(ToNativePath(name).c_str(), 0444), 0);
    ASSERT_TRUE(WriteBytesToFile(name, {4}));
    TFileStream f(name, fmOpenRead);
    EXPECT_EQ(f.ReadAllBytes(), TBytes{4});
    // The directory is never created, so the file cannot be either; the call has to log once and
    // return false.
    vxtest::ExpectLoggedExceptions cannotCreate(u"WriteBytesToFile", 1);
    EXPECT_FALSE(WriteBytesToFile(dir.UPath() + u"missing/out.bin", {1}));
}

} // namespace
