// Bit streams of the bitmap codec: 32-bit little-endian words filled from the most significant bit, and the
// canonical Huffman coders whose code values are assigned longest code first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A code table: entry L of the length table counts the codes of L bits; the values list the symbols in code order.
struct TvxCodeTable {
    const uint8_t* Lengths; // 32 entries
    const void* Values;     // uint8_t or uint16_t entries, one per code
    int NumCodes;
    bool ValuesAreBytes;
};

class TvxBitWriter {
  public:
    explicit TvxBitWriter(int lInitialBufferSize);

    void Reset();
    void WriteBit(uint32_t lValue) {
        if (FFreeBits == 0) StoreWord();
        FCurrent = (FCurrent << 1) | (lValue & 1);
        --FFreeBits;
    }
    // Inline: the palette and DCT coders call it once per symbol.
    void WriteBits(uint32_t lValue, int lCount) {
        if (lCount <= 0) return;
        if (lCount > 32) lCount = 32;
        const uint64_t v = lValue & ((uint64_t{1} << lCount) - 1);
        if (FFreeBits == 0) StoreWord();
        if (lCount <= FFreeBits) {
            FCurrent = (FCurrent << lCount) | v;
            FFreeBits -= lCount;
            return;
        }
        const int rest = lCount - FFreeBits;
        FCurrent = (FCurrent << FFreeBits) | (v >> rest);
        StoreWord();
        FCurrent = v & ((uint64_t{1} << rest) - 1);
        FFreeBits = 32 - rest;
    }
    void Flush();
    int BytesWritten() const;

    // A second coding attempt of one macroblock starts from the saved state; Backup keeps the first attempt's
    // words so that Restore can bring it back after the second one was tried.
    void SaveState();
    void RestoreState();
    int BitsWrittenSinceSaveState() const;
    void Backup();
    void Restore();

    const uint8_t* Buffer() const { return reinterpret_cast<const uint8_t*>(FBuffer.data()); }
    int BufferSize() const { return static_cast<int>(FBuffer.size() * 4); }

  private:
    void StoreWord();
    void GrowBuffer();

    std::vector<uint32_t> FBuffer; // always one word longer than the stored ones, so Backup may copy the open word
    size_t FBufferInc;             // in words
    size_t FBufPtr = 0;
    int FFreeBits = 32;
    uint64_t FCurrent = 0; // right-aligned bits of the open word
    uint64_t FSavedCurrent = 0;
    int FSavedFreeBits = 32;
    size_t FSavedBufPtr = 0;
    std::vector<uint32_t> FBackup;
    size_t FBackupSize = 0; // in words
    uint64_t FBackupCurrent = 0;
    int FBackupFreeBits = 32;
};

// The decoder's reader. Bits past the end of the input read as 0, so damaged or short input can never make it
// read outside the buffer; Overrun tells the caller that it has consumed such bits.
class TvxBitBuffer {
  public:
    void InitBitBuffer(const uint8_t* lBuffer, size_t lSize);
    void ResetBitBuffer();

    uint32_t PeekBits(int lCount) {
        if (FBits < lCount) Refill();
        return lCount == 0 ? 0 : static_cast<uint32_t>(FAcc >> (64 - lCount));
    }
    void SkipBits(int lCount) {
        if (lCount <= 0) return;
        if (FBits < lCount) Refill();
        FAcc <<= lCount;
        FBits -= lCount;
        FConsumed += lCount;
    }
    uint32_t ReadBits(int lCount) {
        const uint32_t v = PeekBits(lCount);
        SkipBits(lCount);
        return v;
    }
    uint32_t ReadBit() { return ReadBits(1); }
    bool Overrun() const { return FConsumed > FSizeBits; }
    size_t BufferSize() const { return FSize; }

  private:
    void Refill();

    const uint8_t* FBuffer = nullptr;
    size_t FSize = 0;
    size_t FWordCount = 0; // whole or partial words in the input
    size_t FNextWord = 0;
    uint64_t FAcc = 0; // unread bits, left-aligned
    int FBits = 0;     // valid bits in FAcc (at most 64)
    uint64_t FConsumed = 0;
    uint64_t FSizeBits = 0;
};

class TvxHuffmanEncoder {
  public:
    TvxHuffmanEncoder(TvxBitWriter* lBitWriter, const uint8_t* lLengthTable);
    void SetBitWriter(TvxBitWriter* lBitWriter) { FBitWriter = lBitWriter; }
    void Encode(int lSymbolIndex) { FBitWriter->WriteBits(FHuffmanCodes[lSymbolIndex], FBitCounts[lSymbolIndex]); }
    int NumCodes() const { return FNumCodes; }
    uint32_t Code(int lSymbolIndex) const { return FHuffmanCodes[lSymbolIndex]; }
    int BitCount(int lSymbolIndex) const { return FBitCounts[lSymbolIndex]; }

  private:
    TvxBitWriter* FBitWriter;
    std::vector<uint32_t> FHuffmanCodes;
    std::vector<uint8_t> FBitCounts;
    int FNumCodes = 0;
};

class TvxHuffmanDecoder {
  public:
    static constexpr int cLookupBits = 10;

    TvxHuffmanDecoder(TvxBitBuffer* lBitBuffer, const TvxCodeTable& lTable);
    uint32_t Decode() {
        const uint32_t e = FLookup[FBitBuffer->PeekBits(cLookupBits)];
        if (e & 0xFF) {
            FBitBuffer->SkipBits(static_cast<int>(e & 0xFF));
            return e >> 8;
        }
        return DecodeSlow();
    }

  private:
    uint32_t DecodeSlow();
    uint32_t Value(int lRank) const;

    TvxBitBuffer* FBitBuffer;
    uint32_t FFirstCode[33] = {};
    uint16_t FNumIdx[33] = {};
    const void* FValues;
    bool FValuesAreBytes;
    int FNumCodes;
    int FMaxBitCount = 0;
    std::vector<uint32_t> FLookup; // next cLookupBits bits -> symbol value << 8 | code length (0: longer code)
};

// Canonical code values: first[L] is the value of the first code of length L, longest codes smallest.
void vxCanonicalFirstCodes(const uint8_t* lLengthTable, uint32_t lFirst[33]);
