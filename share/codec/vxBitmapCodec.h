// The bitmap codec of shared screens: frames of 16 x 16 macroblocks, each unchanged, taken from a two-entry
// cache of its position, coded losslessly with a small palette or coded as a DCT block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"
#include "share/codec/vxBitStream.h"
#include "share/codec/vxDCTCoder.h"

using TBitmapQuality = int;  // 1..100
using TBitsPerChannel = int; // 1..8

constexpr int cMaxClipRects = 16;
constexpr int cBitstreamVersion = 3;

struct TvxBitmapHeader {
    int Version = 0;
    TRect ClipRects[cMaxClipRects] = {};
    int ClipRectCount = 0;
    TBitmapQuality Quality = 0;
    bool KeyFrame = false;
};

int QualityToDctQuality(TBitmapQuality lQuality);
TBitsPerChannel QualityToBitsPerChannel(TBitmapQuality lQuality);
// The palette coder's code tables, for the tests.
const TvxCodeTable& vxPaletteCodeTable(int lIndex); // 0 position skip, 1 sizes at 0..6, 2 sizes at 7..15

// Colour hash of at most 16 colours, by palette index.
class TvxPalette {
  public:
    static constexpr int cMaxColors = 16;
    static constexpr int cHashSlots = 4096;
    static constexpr int cOverflowSlots = 16;

    TvxPalette();
    void Reset();
    void Assign(const TvxPalette& lSource);
    int AddColor(uint32_t lColor);
    int LookupColor(uint32_t lColor) const;
    void ReplaceColor(int lIndex, uint32_t lColor);
    int Count() const { return FCount; }

    uint32_t Entries[cMaxColors];

  private:
    static int HashOf(uint32_t c) { return static_cast<int>((c ^ (c >> 17)) & (cHashSlots - 1)); }
    int FindSlot(uint32_t lColor) const;

    uint8_t FHashIndex[cHashSlots + cOverflowSlots];
    uint32_t FHashKey[cHashSlots + cOverflowSlots];
    int FHashOverflowCount = cHashSlots;
    int FCount = 0;
};

// Reduces every channel to lBits bits, rounding the low bits of the upper half up so 255 stays 255.
uint32_t vxReduceChannels(uint32_t lColor, TBitsPerChannel lBits);

// Neither class holds a lock: each user owns its encoder or decoder and serialises its calls.
class TvxBitmapEncoder : public TObject {
  public:
    explicit TvxBitmapEncoder(bool lUseCache);
    ~TvxBitmapEncoder() override;

    void InitEncoder(int lWidth, int lHeight, int lBitDepth);
    void SetQuality(int lValue);
    TBitmapQuality GetQuality() const { return FQuality; }
    void SetClippingRects(const TRect* lRects, int lCount);
    // Rows are lPitch bytes apart in memory order; 0 means the packed pitch of the source depth rounded up to
    // four bytes. Returns the frame length, or 0 when no macroblock changed and the frame is not a key frame.
    int Encode(const void* lBitmap, bool lIntraframe, int lPitch = 0);
    int EncodeAlpha(const void* lBitmap, int lPitch = 0);

    const uint8_t* GetOutput() const { return FBitWriter ? FBitWriter->Buffer() : nullptr; }
    int GetOutputSize() const { return FBitWriter ? FBitWriter->BufferSize() : 0; }
    int ClipRectCount() const { return FClipRectCount; }
    const TRect& ClipRect(int lIndex) const { return FClipRects[lIndex]; }

  private:
    using TBlock = uint32_t[256];

    void CheckReady(const void* lBitmap) const;
    void FillBlock(const uint8_t* lBitmap, int lPitch, int lX, int lY);
    // Fills the block, channel-reduced, and returns the hash of its pixels as they were before the reduction.
    uint64_t LoadMacroblock(const uint8_t* lBitmap, int lPitch, int lX, int lY);
    void StartFrame(bool lIntraframe);
    void WriteHeader();
    void EncodeMacroblock(int lX, int lY, uint64_t lHash);
    // The block is already reduced; lHash is that of its pixels before. Returns the colour count (17: more than
    // 16); lCoded false: nothing more to code.
    int AnalyzeMacroblock(int lX, int lY, uint64_t lHash, bool& lCoded);
    void ReduceBlock();
    int CountColors();
    int CountColorsByRuns(uint32_t* lColors, int* lCounts, uint64_t lFirstStarts);
    int CountColorsByPasses(uint32_t* lColors, int* lCounts);
    void WritePaletteUpdate();
    void EncodePaletteBlock();
    void WriteColor(uint32_t lColor);
    void SetChannelParameters(TBitsPerChannel lBits);

    bool FUseCache;
    int FWidth = 0, FHeight = 0, FOrigWidth = 0, FOrigHeight = 0, FOrigPitch = 0, FOrigBytesPerPixel = 0;
    TRect FClipRects[cMaxClipRects] = {};
    int FClipRectCount = 0;
    TBitmapQuality FQuality = 70;
    std::unique_ptr<TvxBitWriter> FBitWriter;
    std::unique_ptr<TvxDCTWriter> FDCTWriter;
    TvxPalette FLocalPalette, FMasterPalette;
    // The master slots a macroblock's palette update replaced, with their former colours: undoing them when the
    // DCT wins the trial restores what a copy of the whole palette would, without copying it for every block.
    struct TSlotUndo {
        int Slot;
        uint32_t Color;
    };
    TSlotUndo FPaletteUndo[TvxPalette::cMaxColors] = {};
    int FPaletteUndoCount = 0;
    int FBGPaletteIndex = 0;
    uint32_t FBGColor = 0;
    TBitsPerChannel FBitsPerChannel = 7;
    int FBitsPerColor = 24;
    uint32_t FChannelMask = 0, FChannelShift = 0, FChannelAdd = 0;
    bool FIntraFrame = false;
    std::unique_ptr<TvxHuffmanEncoder> FSubRectPosErrorEncoder, FSubRectSize0Encoder, FSubRectSize1Encoder;
    uint8_t FSubRectPosErrorSymbols[256] = {}, FSubRectSize0Symbols[17] = {}, FSubRectSize1Symbols[17] = {};
    std::vector<uint64_t> FBlockHashes;
    int FMBColumns = 0, FMBRows = 0;
    alignas(16) TBlock FBlock = {};
    bool FFrameHasChanged = false;
    std::vector<uint64_t> FMBCache; // two hashes per macroblock position
    std::vector<uint8_t> FMBCacheIndex;
    bool FInitialized = false;

    // per-macroblock analysis results
    // Bit p of word p / 64 set where pixel p has the local colour: the rectangle search works on these masks.
    alignas(32) uint64_t FColorBits[TvxPalette::cMaxColors][4] = {};
    int FLocalCount = 0;
    int FBGCandidate = 0; // local index of the most frequent colour
    uint32_t FMeanColor = 0;
    int FLocalToMaster[16] = {};
};

class TvxBitmapDecoder : public TObject {
  public:
    explicit TvxBitmapDecoder(bool lUseCache);
    TvxBitmapDecoder(const String& lHostID, bool lUseCache);
    ~TvxBitmapDecoder() override;

    void InitDecoder(int lWidth, int lHeight, int lPitch = 0);
    // Applies one frame to the 32-bit picture at lOutput (FPitch pixels per row).
    void Decode(const void* lInput, int lInputSize, uint32_t* lOutput);
    void DecodeAlpha(const void* lInput, int lInputSize, uint32_t* lOutput);
    static TvxBitmapHeader DecodeHeader(const void* lInput, int lInputSize);

    const TRect& GetInvalidateRect() const { return FInvalidateRect; }
    bool GetDecoding() const { return FDecoding; }
    const TRect* GetClipRects() const { return FClipRects; }
    int GetClipRectCount() const { return FClipRectCount; }
    int GetVersion() const { return FVersion; }

  private:
    class TvxMBCache {
      public:
        void Init(int lWidth, int lHeight);
        void ResetIndices();
        void Add(int lCol, int lRow, const uint32_t* lSrc, int lPitch);
        void AddFlat(int lCol, int lRow, uint32_t lColor); // Add of a block of one colour
        void Get(int lCol, int lRow, int lEntry, uint32_t* lDst, int lPitch) const;

      private:
        int FMBWidth = 0, FMBHeight = 0;
        std::vector<uint16_t> FCache; // per position two blocks of 256 pixels, 5-6-5
        std::vector<uint8_t> FIndex;
    };

    void CheckInitialized() const;
    static bool ReadHeader(TvxBitBuffer& lBits, TvxBitmapHeader& lHeader);
    void SetChannelParameters(TBitsPerChannel lBits);
    // Returns the mean colour. A block of its background alone (lFlat), as most of a screen's are, is left to
    // the caller to paint: it needs neither the work block nor a sum of its pixels.
    uint32_t DecodePaletteBlock(uint32_t* lDst, bool& lFlat);
    bool DecodeSubRects(uint32_t* lDst, int lSlot);
    uint32_t ReadColor();
    void CopyBlock(const uint32_t* lBlock, uint32_t* lOutput, int lX, int lY) const;
    void FillBlock(uint32_t lColor, uint32_t* lOutput, int lX, int lY) const;

    bool FUseCache;
    int FWidth = 0, FHeight = 0, FPitch = 0;
    TRect FClipRects[cMaxClipRects] = {};
    int FClipRectCount = 0;
    int FQuality = -1;
    TvxBitBuffer FBitBuffer;
    std::unique_ptr<TvxDCTReader> FDCTReader;
    uint32_t FPalette[16];
    int FBGPaletteIndex = 0;
    uint32_t FBGColor = 0;
    bool FDecoding = false;
    TBitsPerChannel FBitsPerChannel = 7;
    int FBitsPerColor = 24;
    uint32_t FChannelShift = 1, FChannelAdd = 1;
    std::unique_ptr<TvxHuffmanDecoder> FSubRectPosErrorDecoder, FSubRectSize0Decoder, FSubRectSize1Decoder;
    TRect FInvalidateRect = {};
    std::unique_ptr<TvxMBCache> FMBCache;
    alignas(16) uint32_t FBlock[256] = {};
    bool FInitialized = false;
    int FVersion = 0;
    bool FDamaged = false;
    uint64_t FCovered[4] = {}; // positions of the palette block being decoded that sub-rectangles covered
};
