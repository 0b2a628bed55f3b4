// Bit writer, bit reader and canonical Huffman coders of the bitmap codec.
#include "share/codec/vxBitStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Refill copies whole words from memory but assembles a short last word from its bytes, lowest
// first. The two agree only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the codec stores its words in host order");

namespace {
constexpr int cMinBufferBytes = 64;
} // namespace

// Rounds down to whole words and raises anything below 64 bytes, zero and negative sizes included,
// to 64. FBufferInc is therefore at least 16 and GrowBuffer always makes room.
TvxBitWriter::TvxBitWriter(int lInitialBufferSize) {
    int size = lInitialBufferSize / 4 * 4;
    if (size <= 60) size = cMinBufferBytes;
    FBufferInc = static_cast<size_t>(size) / 4;
    FBuffer.resize(FBufferInc + 1);
    Reset();
}

void TvxBitWriter::Reset() {
    FBufPtr = 0;
    FFreeBits = 32;
    FCurrent = 0;
    // Drops the older save point, which would otherwise lie beyond the new end.
    SaveState();
}

void TvxBitWriter::GrowBuffer() {
    FBuffer.resize(FBuffer.size() + FBufferInc);
}

void TvxBitWriter::StoreWord() {
    FBuffer[FBufPtr++] = static_cast<uint32_t>(FCurrent);
    // Keeps a slot at FBufPtr and one more after it, so the next store needs no check beforehand
    // and Backup may read the slot of the unfinished word.
    if (FBufPtr + 1 >= FBuffer.size()) GrowBuffer();
    FCurrent = 0;
    FFreeBits = 32;
}

void TvxBitWriter::Flush() {
    if (FFreeBits < 32) {
        // Moves the pending bits to the top of the word and pads with zeros: five bits leave 27
        // free and shift by 27. A second call writes nothing.
        FCurrent <<= FFreeBits;
        StoreWord();
    }
}

// An unfinished word counts as four bytes, so the result is the same before and after Flush.
int TvxBitWriter::BytesWritten() const {
    return static_cast<int>(FBufPtr * 4) + (FFreeBits < 32 ? 4 : 0);
}

void TvxBitWriter::SaveState() {
    FSavedCurrent = FCurrent;
    FSavedFreeBits = FFreeBits;
    FSavedBufPtr = FBufPtr;
}

// Only the position goes back; words stored since stay in the buffer until they are overwritten.
void TvxBitWriter::RestoreState() {
    FCurrent = FSavedCurrent;
    FFreeBits = FSavedFreeBits;
    FBufPtr = FSavedBufPtr;
}

int TvxBitWriter::BitsWrittenSinceSaveState() const {
    // Saved with 20 bits free, then 30 bits written: one word further with 22 free, so 32 + 20 -
    // 22 = 30.
    return static_cast<int>((FBufPtr - FSavedBufPtr) * 32) + FSavedFreeBits - FFreeBits;
}

// Keeps what was written since SaveState, so that another attempt can be made after RestoreState
// and this one brought back by Restore. There must be no SaveState in between, as Restore puts the
// words at the saved position.
void TvxBitWriter::Backup() {
    const size_t words = FBufPtr - FSavedBufPtr + 1;
    if (FBackup.size() < words) FBackup.resize(std::max(words, FBuffer.size() + 64));
    std::memcpy(FBackup.data(), FBuffer.data() + FSavedBufPtr, words * 4);
    FBackupSize = words;
    FBackupCurrent = FCurrent;
    FBackupFreeBits = FFreeBits;
}

void TvxBitWriter::Restore() {
    while (FSavedBufPtr + FBackupSize >= FBuffer.size())
        GrowBuffer();
    std::memcpy(FBuffer.data() + FSavedBufPtr, FBackup.data(), FBackupSize * 4);
    // The last word copied is the slot of the unfinished one, whose bits are in FCurrent.
    FBufPtr = FSavedBufPtr + FBackupSize - 1;
    FCurrent = FBackupCurrent;
    FFreeBits = FBackupFreeBits;
}

void TvxBitBuffer::InitBitBuffer(const uint8_t* lBuffer, size_t lSize) {
    // The bytes are not copied, so they must outlive the reading.
    FBuffer = lBuffer;
    FSize = lBuffer ? lSize : 0;
    ResetBitBuffer();
}

void TvxBitBuffer::ResetBitBuffer() {
    FWordCount = (FSize + 3) / 4;
    FNextWord = 0;
    FAcc = 0;
    FBits = 0;
    FConsumed = 0;
    FSizeBits = uint64_t{FSize} * 8;
}

void TvxBitBuffer::Refill() {
    // Each word enters whole, so the accumulator is topped up only while 32 free bits remain.
    while (FBits <= 32) {
        uint32_t w = 0;
        if (FNextWord < FWordCount) {
            const size_t at = FNextWord * 4;
            if (at + 4 <= FSize)
                std::memcpy(&w, FBuffer + at, 4);
            else
                for (size_t i = at; i < FSize; ++i)
                    w |= uint32_t{FBuffer[i]} << (8 * (i - at));
        }
        ++FNextWord; // past the end the words are zero; the counter cannot wrap in any real use
        // Unread bits sit at the top of the accumulator and the new word goes right below them:
        // with 10 bits held it is shifted by 22, giving 42.
        FAcc |= uint64_t{w} << (32 - FBits);
        FBits += 32;
    }
}

// Works from the longest length to the shortest, so longer codes have the smaller values. With one
// code of length 1, one of 2 and two of 3, the first codes are 1, 1 and 0: the codes are 1, 01,
// 000 and 001. The table must reach index 31.
void vxCanonicalFirstCodes(const uint8_t* lLengthTable, uint32_t lFirst[33]) {
    lFirst[32] = 0;
    lFirst[31] = 0;
    for (int l = 30; l >= 1; --l)
        lFirst[l] = (lFirst[l + 1] + lLengthTable[l + 1]) >> 1;
    lFirst[0] = 0;
}

TvxHuffmanEncoder::TvxHuffmanEncoder(TvxBitWriter* lBitWriter, const uint8_t* lLengthTable) : FBitWriter(lBitWriter) {
    uint32_t first[33];
    vxCanonicalFirstCodes(lLengthTable, first);
    for (int l = 1; l < 32; ++l)
        for (int k = 0; k < lLengthTable[l]; ++k) {
            // Codes are listed by rank, shortest first, the same numbering the decoder uses for
            // its values.
            FHuffmanCodes.push_back(first[l] + static_cast<uint32_t>(k));
            FBitCounts.push_back(static_cast<uint8_t>(l));
        }
    FNumCodes = static_cast<int>(FHuffmanCodes.size());
}

TvxHuffmanDecoder::TvxHuffmanDecoder(TvxBitBuffer* lBitBuffer, const TvxCodeTable& lTable)
    : FBitBuffer(lBitBuffer), FValues(lTable.Values), FValuesAreBytes(lTable.ValuesAreBytes),
      FNumCodes(lTable.NumCodes) {
    vxCanonicalFirstCodes(lTable.Lengths, FFirstCode);
    int count = 0;
    for (int l = 1; l < 32; ++l) {
        // The rank of the first code of this length, which is the number of shorter codes.
        FNumIdx[l] = static_cast<uint16_t>(count);
        count += lTable.Lengths[l];
        if (lTable.Lengths[l]) FMaxBitCount = l;
    }
    FLookup.assign(size_t{1} << cLookupBits, 0);
    int rank = 0;
    for (int l = 1; l <= FMaxBitCount; ++l)
        for (int k = 0; k < lTable.Lengths[l]; ++k, ++rank) {
            if (l > cLookupBits || rank >= FNumCodes) continue;
            const uint32_t code = FFirstCode[l] + static_cast<uint32_t>(k);
            const uint32_t from = code << (cLookupBits - l), n = 1u << (cLookupBits - l);
            // Every index that begins with this code gets its value and length, so a code two bits
            // short of cLookupBits fills four entries. A length is never 0, so an entry of 0 means
            // no short code matches.
            for (uint32_t i = 0; i < n; ++i)
                FLookup[from + i] = Value(rank) << 8 | static_cast<uint32_t>(l);
        }
}

uint32_t TvxHuffmanDecoder::Value(int lRank) const {
    if (lRank < 0 || lRank >= FNumCodes) return 0; // only an incomplete table could get here
    return FValuesAreBytes ? static_cast<const uint8_t*>(FValues)[lRank] : static_cast<const uint16_t*>(FValues)[lRank];
}

uint32_t TvxHuffmanDecoder::DecodeSlow() {
    // A table without any lengths yields its first value and uses up no bits.
    if (FMaxBitCount == 0) return Value(0);
    const uint32_t bits = FBitBuffer->PeekBits(FMaxBitCount);
    for (int l = 1; l <= FMaxBitCount; ++l) {
        const uint32_t v = bits >> (FMaxBitCount - l);
        // The beginning of a longer code is smaller than the first code of that length, so the
        // first length that passes is the right one. In the example above, 001 fails as 0 and 00,
        // then matches at length 3 with rank 2 + 1 = 3.
        if (v >= FFirstCode[l]) {
            FBitBuffer->SkipBits(l);
            return Value(FNumIdx[l] + static_cast<int>(v - FFirstCode[l]));
        }
    }
    FBitBuffer->SkipBits(FMaxBitCount);
    return Value(FNumCodes - 1);
}
