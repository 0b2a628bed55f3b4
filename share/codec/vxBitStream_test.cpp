// Bit writer and reader layout, rewinding, and the canonical codes with every code table of the codec.
#include "share/codec/vxBitStream.h"

#include <gtest/gtest.h>

#include <map>

#include "share/codec/vxBitmapCodec.h"
#include "share/codec/vxDCTCoder.h"

namespace {

// Copies BytesWritten bytes, not BufferSize, which also counts room not yet used. Call it after
// Flush, since bits of an open word are still outside the buffer.
std::vector<uint8_t> Bytes(const TvxBitWriter& w) {
    return std::vector<uint8_t>(w.Buffer(), w.Buffer() + w.BytesWritten());
}

TEST(TvxBitWriter, WordsAreLittleEndianAndFilledFromTheTop) {
    TvxBitWriter w(0);
    // Three bits go to the top of the word, giving 0xA0000000, so the byte that holds them comes
    // last in memory.
    w.WriteBits(5, 3); // 101
    w.Flush();
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xA0}));

    w.Reset();
    // Exactly one full word: WriteBit stores a full word only when the next bit arrives, so
    // BytesWritten has to count it while it is pending, and Flush must not add a second one.
    for (int i = 0; i < 32; ++i)
        w.WriteBit(i & 1);
    EXPECT_EQ(w.BytesWritten(), 4);
    w.Flush();
    EXPECT_EQ(w.BytesWritten(), 4);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55}));

    w.Reset();
    // A count of 0 returns before anything is touched, whatever the value holds.
    w.WriteBits(0x7, 0);
    EXPECT_EQ(w.BytesWritten(), 0);
    w.WriteBits(0xFFFF, 4); // masked to four bits
    w.WriteBits(0, 4);
    w.Flush();
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xF0}));
}

TEST(TvxBitWriter, ValuesStraddlingWordsAndGrowthReadBackUnchanged) {
    TvxBitWriter w(64);
    std::vector<std::pair<uint32_t, int>> written;
    uint32_t seed = 7;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The top five bits of the seed give 0 to 31, so lengths run from 1 to 32. Even at one bit
        // each, 5000 values take 625 bytes, well past the requested 64.
        const int n = 1 + static_cast<int>(seed >> 27);
        // Shifting a 32-bit one by 32 is undefined, so the full-width mask is spelled out.
        const uint32_t v = (seed * 2654435761u) & (n == 32 ? 0xFFFFFFFFu : (1u << n) - 1);
        w.WriteBits(v, n);
        written.emplace_back(v, n);
    }
    w.Flush();
    TvxBitBuffer r;
    r.InitBitBuffer(w.Buffer(), static_cast<size_t>(w.BytesWritten()));
    for (auto [v, n] : written)
        ASSERT_EQ(r.ReadBits(n), v) << n;
    EXPECT_FALSE(r.Overrun());
}

TEST(TvxBitWriter, BackupAndRestoreBringBackTheFirstAttempt) {
    TvxBitWriter w(64);
    w.WriteBits(0x5, 3);
    // The save point lies inside a word, with three bits already in it that both attempts must
    // keep.
    w.SaveState();
    for (int i = 0; i < 250; ++i)
        w.WriteBit(i % 3 == 0);
    EXPECT_EQ(w.BitsWrittenSinceSaveState(), 250);
    w.Backup();
    w.RestoreState();
    EXPECT_EQ(w.BitsWrittenSinceSaveState(), 0);
    // The second attempt is longer than the first and of other content, so it overwrites every
    // word of the first one. The first ended at bit 253, seven full words and 29 bits of an open
    // one, so Restore must bring back both parts.
    for (int i = 0; i < 300; ++i)
        w.WriteBit(1);
    w.Restore();
    EXPECT_EQ(w.BitsWrittenSinceSaveState(), 250);
    // Six bits after bit 253 cross into the ninth word, which shows that writing resumes at the
    // right bit; 259 bits round up to 36 bytes.
    w.WriteBits(0x2A, 6);
    w.Flush();

    TvxBitBuffer r;
    r.InitBitBuffer(w.Buffer(), static_cast<size_t>(w.BytesWritten()));
    EXPECT_EQ(r.ReadBits(3), 5u);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(r.ReadBit(), i % 3 == 0 ? 1u : 0u) << i;
    EXPECT_EQ(r.ReadBits(6), 0x2Au);
    EXPECT_EQ(w.BytesWritten(), (3 + 250 + 6 + 31) / 32 * 4);
}

TEST(TvxBitBuffer, BitsPastTheEndReadAsZero) {
    const uint8_t data[4] = {0x05, 0x00, 0x00, 0x00}; // the word's last three bits are 101
    TvxBitBuffer r;
    r.InitBitBuffer(data, 4);
    r.SkipBits(29);
    EXPECT_EQ(r.PeekBits(10), 0x280u); // 101 followed by seven zero bits from past the end
    // Peeking consumes nothing: 29 of 32 bits are used here, and only the read below takes the
    // count to 39.
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(r.ReadBits(10), 0x280u);
    EXPECT_TRUE(r.Overrun());

    // A short final word is padded with zero bytes, not read past the input.
    const uint8_t odd[2] = {0x34, 0x12};
    r.InitBitBuffer(odd, 2);
    EXPECT_EQ(r.ReadBits(32), 0x00001234u);
}

TEST(TvxHuffman, CanonicalCodesGiveLongestCodesTheSmallestValues) {
    // One code of 1 bit, one of 2 and two of 3. Starting from 000 and 001, the next shorter code
    // is (0 + 2) / 2 = 01, then (1 + 1) / 2 = 1.
    const uint8_t lengths[32] = {0, 1, 1, 2};
    const uint8_t values[4] = {10, 11, 12, 13};
    TvxBitWriter w(64);
    TvxHuffmanEncoder enc(&w, lengths);
    const std::pair<uint32_t, int> expected[4] = {{0x1, 1}, {0x1, 2}, {0x0, 3}, {0x1, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(enc.Code(i), expected[i].first);
        EXPECT_EQ(enc.BitCount(i), expected[i].second);
    }
    // Encode takes the index of a code, while Decode returns the value listed at that index, so
    // index 3 comes back as 13.
    for (int i : {3, 0, 2, 1, 1})
        enc.Encode(i);
    w.Flush();
    TvxBitBuffer r;
    r.InitBitBuffer(w.Buffer(), static_cast<size_t>(w.BytesWritten()));
    TvxHuffmanDecoder dec(&r, TvxCodeTable{lengths, values, 4, true});
    for (int i : {3, 0, 2, 1, 1})
        EXPECT_EQ(dec.Decode(), values[i]);
}

struct TNamedTable {
    const char* Name;
    TvxCodeTable Table;
};

std::vector<TNamedTable> AllTables() {
    std::vector<TNamedTable> t = {{"position skip", vxPaletteCodeTable(0)},
                                  {"size 0..6", vxPaletteCodeTable(1)},
                                  {"size 7..15", vxPaletteCodeTable(2)}};
    const char* names[3][2] = {{"AC low Y", "AC low C"}, {"AC middle Y", "AC middle C"}, {"AC high Y", "AC high C"}};
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 2; ++c)
            t.push_back({names[b][c], vxACCodeTable(static_cast<TvxDCTBand>(b), c == 1)});
    return t;
}

TEST(TvxHuffman, EveryCodeTableIsCompletePrefixFreeAndRoundTrips) {
    for (const auto& [name, table] : AllTables()) {
        SCOPED_TRACE(name);
        uint64_t kraft = 0;
        int count = 0;
        for (int l = 1; l < 32; ++l) {
            // A code of l bits covers 2^(32-l) of the 2^32 possible words, so a complete code sums
            // to exactly 2^32, which needs 64 bits. For sizes 7..15: 1/2 + 1/4 + 1/8 + 3/32 + 2/64
            // = 1.
            kraft += uint64_t{table.Lengths[l]} << (32 - l);
            count += table.Lengths[l];
        }
        EXPECT_EQ(kraft, uint64_t{1} << 32) << "incomplete or over-full";
        EXPECT_EQ(count, table.NumCodes);

        TvxBitWriter w(64);
        TvxHuffmanEncoder enc(&w, table.Lengths);
        // Must stop here on a mismatch, because Encode below indexes the code arrays up to
        // table.NumCodes without a check.
        ASSERT_EQ(enc.NumCodes(), table.NumCodes);
        // Prefix-free: no code is the start of another.
        for (int i = 0; i < enc.NumCodes(); ++i)
            for (int j = 0; j < enc.NumCodes(); ++j) {
                // A longer code cannot be the start of a shorter one. Equal lengths are still
                // compared, which catches duplicate codes.
                if (i == j || enc.BitCount(i) > enc.BitCount(j)) continue;
                ASSERT_NE(enc.Code(j) >> (enc.BitCount(j) - enc.BitCount(i)), enc.Code(i)) << i << " " << j;
            }
        std::map<uint32_t, int> seen;
        for (int i = 0; i < table.NumCodes; ++i) {
            const uint32_t v = table.ValuesAreBytes ? static_cast<const uint8_t*>(table.Values)[i]
                                                    : static_cast<const uint16_t*>(table.Values)[i];
            EXPECT_TRUE(seen.emplace(v, i).second) << "value " << v << " listed twice";
            enc.Encode(i);
        }
        w.Flush();
        TvxBitBuffer r;
        r.InitBitBuffer(w.Buffer(), static_cast<size_t>(w.BytesWritten()));
        TvxHuffmanDecoder dec(&r, table);
        // Codes come shortest first. The position skip table reaches 15 bits, so its last ones
        // exceed the 10-bit lookup and go through DecodeSlow.
        for (int i = 0; i < table.NumCodes; ++i) {
            const uint32_t v = table.ValuesAreBytes ? static_cast<const uint8_t*>(table.Values)[i]
                                                    : static_cast<const uint16_t*>(table.Values)[i];
            ASSERT_EQ(dec.Decode(), v) << i;
        }
    }
}

TEST(TvxHuffman, KnownCodesOfThePaletteTables) {
    TvxBitWriter w(64);
    TvxHuffmanEncoder skip(&w, vxPaletteCodeTable(0).Lengths);
    // The only 4-bit code, with none shorter, gets the largest value: all ones.
    EXPECT_EQ(skip.Code(0), 0xFu); // skip value 0 is listed first
    EXPECT_EQ(skip.BitCount(0), 4);
    for (int t : {1, 2}) {
        TvxHuffmanEncoder size(&w, vxPaletteCodeTable(t).Lengths);
        // Size 1 is in neither table, as the rectangle's class already implies it; size 2 gets the
        // one-bit code.
        EXPECT_EQ(static_cast<const uint8_t*>(vxPaletteCodeTable(t).Values)[0], 2);
        EXPECT_EQ(size.Code(0), 1u);
        EXPECT_EQ(size.BitCount(0), 1);
    }
    // Every AC table has end of block (0/0) and escape (1/0).
    for (int b = 0; b < 3; ++b)
        for (bool c : {false, true}) {
            const TvxCodeTable& t = vxACCodeTable(static_cast<TvxDCTBand>(b), c);
            // AC values are 16 bits wide; 0x100 would not fit the byte form.
            const auto* v = static_cast<const uint16_t*>(t.Values);
            EXPECT_NE(std::find(v, v + t.NumCodes, 0x000), v + t.NumCodes);
            EXPECT_NE(std::find(v, v + t.NumCodes, 0x100), v + t.NumCodes);
        }
}

} // namespace
