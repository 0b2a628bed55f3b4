// The bitmap codec of shared screens: frame syntax, macroblock analysis, palette blocks and the two-entry cache.
// Encoder and decoder keep the palette, the background slot, the DC predictors and the cache in step; every
// choice the encoder makes is therefore mirrored exactly where the decoder reads it.
#include "share/codec/vxBitmapCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VX_CODEC_AVX2 1
#include <immintrin.h>
#else
#define VX_CODEC_AVX2 0
#endif

namespace {

const uint8_t cPositionSkipLengths[32] = {0, 0, 0, 0, 1, 2, 4, 31, 111, 53, 25, 14, 5, 3, 5, 2,
                                          0, 0, 0, 0, 0, 0, 0, 0,  0,   0,  0,  0,  0, 0, 0, 0};
const uint8_t cPositionSkipValues[256] = {
    0,   1,   2,   3,   4,   16,  32,  5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  17,  18,  19,  20,
    21,  22,  24,  25,  30,  33,  34,  40,  48,  49,  64,  65,  80,  96,  112, 128, 23,  26,  27,  28,  29,  31,
    35,  36,  37,  38,  39,  41,  42,  43,  44,  45,  46,  47,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,
    60,  61,  62,  63,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  81,  82,  83,  84,
    85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,
    108, 109, 110, 111, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 129, 130, 131,
    132, 133, 134, 135, 136, 138, 140, 141, 142, 144, 145, 146, 160, 161, 176, 192, 208, 137, 139, 143, 147, 148,
    149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172,
    173, 174, 175, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 193, 194, 195, 196,
    198, 200, 224, 240, 197, 199, 201, 202, 203, 204, 205, 206, 207, 209, 210, 211, 212, 213, 214, 215, 216, 217,
    218, 219, 220, 221, 222, 223, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 241, 239,
    242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255};
const uint8_t cSize0Lengths[32] = {0, 1, 1, 0, 2, 1, 3, 5, 2, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t cSize0Values[15] = {2, 16, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t cSize1Lengths[32] = {0, 1, 1, 1, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t cSize1Values[8] = {2, 3, 4, 5, 6, 8, 7, 9};

const TvxCodeTable cPaletteTables[3] = {
    {cPositionSkipLengths, cPositionSkipValues, 256, true},
    {cSize0Lengths, cSize0Values, 15, true},
    {cSize1Lengths, cSize1Values, 8, true},
};

constexpr uint32_t cNoColor = 0xFFFFFFFF;
constexpr uint8_t cEmptySlot = 255;
constexpr int cNoBackground = 0x7FFFFFFF; // the first palette block of a frame always names its background
constexpr int cDCTTrialBits = 200;        // cheaper palette blocks are kept without trying the DCT
constexpr uint64_t cEmptyCacheHash = 0x97E20E100E338B6CULL;
constexpr int cFullQuality = 70;
constexpr int cLastSizePositionOfTable0 = 6;
constexpr int cHeaderMinBytes = 7;
constexpr int cPassesMaxRuns = 40; // run starts in a block's first four rows up to which colours are found by passes
constexpr int cPassesGiveUpColors = 4; // passes stop when this many colours leave more than half the block

int BitLength(uint32_t v) {
    return v ? 32 - std::countl_zero(v) : 0;
}

// Baseline x86-64 has no popcount instruction, and std::popcount there calls into libgcc.
inline int PopCount(uint64_t v) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
    return std::popcount(v);
#else
    v -= (v >> 1) & 0x5555555555555555ULL;
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
#endif
}

// The hash only has to tell blocks apart within one encoder. It is the accumulation of XXH3: every 16-byte chunk
// of pixels is mixed with a key of its own (so moving content within the block changes the hash), each 64-bit
// lane multiplies its two halves and also takes the unmixed neighbouring lane (so a zero product loses nothing),
// and the four lanes are folded with full 64 x 64-bit products. Vector lanes do the work of the scalar loop
// exactly, so every path gives the same value.
struct THashKeys {
    uint64_t Chunk[128]; // two per 16-byte chunk
    uint64_t Start[4], Merge[4];
};
constexpr THashKeys MakeHashKeys() {
    THashKeys k{};
    uint64_t x = 0x243F6A8885A308D3ULL; // splitmix64
    const auto next = [&x] {
        uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    for (uint64_t& v : k.Chunk)
        v = next();
    for (uint64_t& v : k.Start)
        v = next();
    for (uint64_t& v : k.Merge)
        v = next();
    return k;
}
constexpr THashKeys cHashKeys = MakeHashKeys();

inline uint64_t Fold(uint64_t a, uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

uint64_t MergeHash(const uint64_t* lAcc) {
    uint64_t h = 1024 * 0x9E3779B185EBCA87ULL;
    h += Fold(lAcc[0] ^ cHashKeys.Merge[0], lAcc[1] ^ cHashKeys.Merge[1]);
    h += Fold(lAcc[2] ^ cHashKeys.Merge[2], lAcc[3] ^ cHashKeys.Merge[3]);
    h ^= h >> 37;
    h *= 0x165667919E3779F9ULL;
    return h ^ (h >> 32);
}

// Chunk i goes to lanes (i & 1) * 2 and (i & 1) * 2 + 1.
uint64_t BlockHashScalar(const uint32_t* w) {
    uint64_t acc[4] = {cHashKeys.Start[0], cHashKeys.Start[1], cHashKeys.Start[2], cHashKeys.Start[3]};
    for (int i = 0; i < 64; ++i) {
        uint64_t v[2];
        std::memcpy(v, w + 4 * i, 16);
        for (int l = 0; l < 2; ++l) {
            const uint64_t mixed = v[l] ^ cHashKeys.Chunk[2 * i + l];
            acc[(i & 1) * 2 + l] += (mixed & 0xFFFFFFFF) * (mixed >> 32) + v[l ^ 1];
        }
    }
    return MergeHash(acc);
}

#if defined(__SSE2__)
uint64_t BlockHashSSE2(const uint32_t* w) {
    __m128i acc[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(cHashKeys.Start)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(cHashKeys.Start + 2))};
    for (int i = 0; i < 64; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * i));
        const __m128i mixed =
            _mm_xor_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cHashKeys.Chunk + 2 * i)));
        const __m128i product = _mm_mul_epu32(mixed, _mm_srli_epi64(mixed, 32));
        acc[i & 1] = _mm_add_epi64(acc[i & 1], _mm_add_epi64(product, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))));
    }
    alignas(16) uint64_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 2), acc[1]);
    return MergeHash(lanes);
}
#endif

#if VX_CODEC_AVX2
__attribute__((target("avx2"))) uint64_t BlockHashAVX2(const uint32_t* w) {
    __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cHashKeys.Start));
    for (int i = 0; i < 64; i += 2) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 4 * i));
        const __m256i mixed =
            _mm256_xor_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cHashKeys.Chunk + 2 * i)));
        const __m256i product = _mm256_mul_epu32(mixed, _mm256_srli_epi64(mixed, 32));
        acc = _mm256_add_epi64(acc, _mm256_add_epi64(product, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))));
    }
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    return MergeHash(lanes);
}
#endif

#if VX_CODEC_AVX2
// BlockHashAVX2 of 16 rows of 16 pixels lPitch bytes apart, which it also stores channel-reduced (as ReduceBlock)
// into lBlock: one pass over the source instead of a copy, a hash and a reduction.
__attribute__((target("avx2"))) uint64_t LoadReducedAVX2(const uint8_t* lSrc, int lPitch, uint32_t* lBlock,
                                                         uint32_t lMask, uint32_t lShift) {
    __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cHashKeys.Start));
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(lMask)), ones = _mm256_set1_epi32(0x010101);
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(lShift));
    for (int y = 0; y < 16; ++y) {
        const auto* row = reinterpret_cast<const __m256i*>(lSrc + static_cast<ptrdiff_t>(y) * lPitch);
        for (int h = 0; h < 2; ++h) {
            const int chunk = y * 4 + h * 2;
            const __m256i v = _mm256_loadu_si256(row + h);
            const __m256i mixed =
                _mm256_xor_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cHashKeys.Chunk + 2 * chunk)));
            const __m256i product = _mm256_mul_epu32(mixed, _mm256_srli_epi64(mixed, 32));
            acc = _mm256_add_epi64(acc, _mm256_add_epi64(product, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))));
            const __m256i top = _mm256_and_si256(_mm256_srli_epi32(v, 7), ones);
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(lBlock + y * 16 + h * 8),
                _mm256_or_si256(_mm256_and_si256(v, mask), _mm256_sub_epi32(_mm256_sll_epi32(top, shift), top)));
        }
    }
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    return MergeHash(lanes);
}
#endif

uint64_t BlockHash(const uint32_t* w) {
#if VX_CODEC_AVX2
    if (vxAVX2CodePaths()) return BlockHashAVX2(w);
#endif
#if defined(__SSE2__)
    if (vxVectorCodePaths()) return BlockHashSSE2(w);
#endif
    return BlockHashScalar(w);
}

// Bit i set where pixel lWord * 64 + i starts a run of equal pixels (pixel 0 always does). One pass of vector
// compares against the block shifted by a pixel replaces a scan per run, which short runs of text made costly.
inline uint64_t RunStartsOfWord(const uint32_t* lBlock, int lWord) {
    uint64_t m = 0;
    const int first = lWord * 64;
#if defined(__SSE2__)
    for (int i = 0; i < 64; i += 4) {
        const int p = first + i;
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lBlock + p));
        // Pixel 0 has no predecessor: its lane compares with a shifted-in zero and is forced on below.
        const __m128i before =
            p == 0 ? _mm_slli_si128(cur, 4) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(lBlock + p - 1));
        const auto ne = ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(cur, before)))) & 15;
        m |= uint64_t{ne} << i;
    }
#else
    for (int i = 0; i < 64; ++i) {
        const int p = first + i;
        m |= uint64_t{p == 0 || lBlock[p] != lBlock[p - 1]} << i;
    }
#endif
    return lWord == 0 ? m | 1 : m;
}

// The index of lColor among the first lHeld of 16 colours, -1 when absent. A block's colours recur run after
// run; comparing with the at most 16 colours at once is cheaper than a hash probe per run.
inline int FindEntry(const uint32_t* lColors, int lHeld, uint32_t lColor) {
    const unsigned held = (1u << lHeld) - 1;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(lColor));
    unsigned m = 0;
    for (int k = 0; k < TvxPalette::cMaxColors; k += 4) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lColors + k));
        m |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(e, c)))) << k;
    }
#else
    unsigned m = 0;
    for (int k = 0; k < TvxPalette::cMaxColors; ++k)
        m |= unsigned{lColors[k] == lColor} << k;
#endif
    m &= held;
    return m ? std::countr_zero(m) : -1;
}

// Whether the block is sure to hold more than 16 colours, judged from its first three rows. Each colour sets the
// bit of a 64-bit set that its hash chooses; more than 16 bits set prove more than 16 colours. The loop has no
// branch and no chain through memory, and noisy content sets far more bits than that; colliding colours only
// make the count low, and the exact walk then decides.
inline bool SureToHoldMoreThan16Colors(const uint32_t* lBlock) {
    uint64_t set = 0;
    for (int i = 0; i < 48; ++i)
        set |= uint64_t{1} << ((lBlock[i] * 0x9E3779B1u) >> 26);
    return PopCount(set) > TvxPalette::cMaxColors;
}

// Run starts of a block, word by word as the scan reaches them: blocks of many colours stop early.
class TRunStarts {
  public:
    // lFirstWord: the run starts of pixels 0..63, already known to the caller.
    TRunStarts(const uint32_t* lBlock, uint64_t lFirstWord) : FBlock(lBlock), FStarts{lFirstWord}, FKnown(1) {}
    // The first run start after p; 256 past the last run.
    int Next(int p) {
        for (++p; p < 256;) {
            const int word = p >> 6;
            while (FKnown <= word) {
                FStarts[FKnown] = RunStartsOfWord(FBlock, FKnown);
                ++FKnown;
            }
            const uint64_t m = FStarts[word] >> (p & 63);
            if (m) return p + std::countr_zero(m);
            p = (word + 1) * 64;
        }
        return 256;
    }

  private:
    const uint32_t* FBlock;
    uint64_t FStarts[4] = {};
    int FKnown;
};

// The mask of the pixels equal to lColor, from row lFirstRow on (the rows above are known to hold none).
inline void EqualPixels(const uint32_t* lBlock, uint32_t lColor, int lFirstRow, uint64_t* lBits) {
    lBits[0] = lBits[1] = lBits[2] = lBits[3] = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(lColor));
    for (int y = lFirstRow; y < 16; ++y) {
        const auto* row = reinterpret_cast<const __m128i*>(lBlock + y * 16);
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(row), c), b = _mm_cmpeq_epi32(_mm_loadu_si128(row + 1), c);
        const __m128i d = _mm_cmpeq_epi32(_mm_loadu_si128(row + 2), c),
                      e = _mm_cmpeq_epi32(_mm_loadu_si128(row + 3), c);
        const auto m =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(d, e))));
        lBits[y >> 2] |= uint64_t{m} << (y & 3) * 16;
    }
#else
    for (int p = lFirstRow * 16; p < 256; ++p)
        lBits[p >> 6] |= uint64_t{lBlock[p] == lColor} << (p & 63);
#endif
}

int PopCount256(const uint64_t* lBits) {
    return PopCount(lBits[0]) + PopCount(lBits[1]) + PopCount(lBits[2]) + PopCount(lBits[3]);
}

int LastBit256(const uint64_t* lBits) {
    for (int w = 3; w >= 0; --w)
        if (lBits[w]) return w * 64 + 63 - std::countl_zero(lBits[w]);
    return -1;
}

// The rectangles of one colour in the order the search finds them, sorted into the four classes.
struct TSubRect {
    uint8_t X, Y, W, H;
};
struct TSubRects {
    TSubRect Items[4][256];
    int Count[4];
};

// The rectangle search for one colour. Painting a found rectangle with the background only ever removes pixels
// of its own colour, so each colour can be searched on its own 16 row masks, in the same order and with the
// same result as a search over the whole block.
void FindSubRects(const uint64_t* lBits, TSubRects& lOut) {
    uint32_t rows[16];
    for (int y = 0; y < 16; ++y)
        rows[y] = static_cast<uint32_t>(lBits[y >> 2] >> (y & 3) * 16) & 0xFFFF;
    lOut.Count[0] = lOut.Count[1] = lOut.Count[2] = lOut.Count[3] = 0;
    for (int y = 0; y < 16; ++y)
        while (rows[y]) {
            const int x = std::countr_zero(rows[y]);
            // The rows down from y while column x keeps the colour; the narrowest of their runs from x is where
            // all of them still have it.
            int count = 0;
            uint32_t common = 0xFFFF;
            for (int j = y; j < 16 && (rows[j] >> x & 1); ++j, ++count)
                common &= rows[j];
            const int length0 = std::countr_zero(~(rows[y] >> x)), minWidth = std::countr_zero(~(common >> x));
            int w = minWidth, h = count;
            // Otherwise the first row's run is the narrowest and the second candidate cannot be larger.
            if (minWidth < length0) {
                const uint32_t span0 = ((1u << length0) - 1) << x;
                int rowsB = 1;
                while (rowsB < count && (rows[y + rowsB] & span0) == span0)
                    ++rowsB;
                if (length0 * rowsB > w * h) {
                    w = length0;
                    h = rowsB;
                }
            }
            const uint32_t span = ((1u << w) - 1) << x;
            for (int j = y; j < y + h; ++j)
                rows[j] &= ~span;
            const int cls = w > 1 ? (h > 1 ? 0 : 1) : (h > 1 ? 2 : 3);
            lOut.Items[cls][lOut.Count[cls]++] = TSubRect{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                                          static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
        }
}

// The palette coder's codes by value, each as code << 8 | length: the position skip code by skip count and the
// two size codes by size (a size a table cannot hold never reaches it: past position 6 at most 9 fit).
struct TSubRectCodes {
    uint32_t Skip[256];
    uint32_t Size[2][17];
};

TSubRectCodes MakeSubRectCodes() {
    TSubRectCodes t{};
    const auto fill = [](const TvxCodeTable& lTable, uint32_t* lCodes, int lValues) {
        const TvxHuffmanEncoder coder(nullptr, lTable.Lengths);
        const auto* values = static_cast<const uint8_t*>(lTable.Values);
        for (int s = 0; s < lTable.NumCodes; ++s)
            if (values[s] < lValues) lCodes[values[s]] = coder.Code(s) << 8 | static_cast<uint32_t>(coder.BitCount(s));
    };
    fill(cPaletteTables[0], t.Skip, 256);
    fill(cPaletteTables[1], t.Size[0], 17);
    fill(cPaletteTables[2], t.Size[1], 17);
    return t;
}

const TSubRectCodes& SubRectCodes() {
    static const TSubRectCodes codes = MakeSubRectCodes();
    return codes;
}

// Bits gathered and handed to the writer at most 32 at a time: a palette block has many short fields.
class TBitBatch {
  public:
    explicit TBitBatch(TvxBitWriter& lWriter) : FWriter(lWriter) {}
    void Put(uint32_t lBits, int lCount) {
        if (FCount + lCount > 32) Flush();
        FBits = FBits << lCount | (lBits & ((uint64_t{1} << lCount) - 1));
        FCount += lCount;
    }
    void Flush() {
        if (FCount > 0) FWriter.WriteBits(static_cast<uint32_t>(FBits), FCount);
        FBits = 0;
        FCount = 0;
    }

  private:
    TvxBitWriter& FWriter;
    uint64_t FBits = 0;
    int FCount = 0;
};

uint32_t MeanColor(const uint32_t* lBlock) {
    uint32_t r = 0, g = 0, b = 0;
    for (int i = 0; i < 256; ++i) {
        r += (lBlock[i] >> 16) & 0xFF;
        g += (lBlock[i] >> 8) & 0xFF;
        b += lBlock[i] & 0xFF;
    }
    return (r / 256) << 16 | (g / 256) << 8 | (b / 256);
}

// The positions of one block that sub-rectangles have covered, shared by all slots and classes of the block.
class TCoverage {
  public:
    explicit TCoverage(uint64_t* lBits, bool lClear = true) : FBits(lBits) {
        if (lClear) FBits[0] = FBits[1] = FBits[2] = FBits[3] = 0;
    }
    bool Free(int p) const { return !(FBits[p >> 6] >> (p & 63) & 1); }
    // First free position at or after p; 256 when there is none.
    int FirstFree(int p) const {
        while (p < 256) {
            const uint64_t freeBits = ~FBits[p >> 6] >> (p & 63);
            if (freeBits) return p + std::countr_zero(freeBits);
            p = (p | 63) + 1;
        }
        return 256;
    }
    // Free positions in [from, to).
    int CountFree(int from, int to) const {
        int n = 0;
        for (int p = from; p < to;) {
            const int word = p >> 6, end = std::min(to, (word + 1) * 64);
            uint64_t m = ~FBits[word] >> (p & 63);
            if (end - p < 64) m &= (uint64_t{1} << (end - p)) - 1;
            n += PopCount(m);
            p = end;
        }
        return n;
    }
    // The lCount-th free position after p (p itself when lCount is 0); 255 when there are fewer.
    int NthFreeAfter(int p, int lCount) const {
        if (lCount <= 0) return p;
        for (int q = p + 1; q < 256;) {
            const int word = q >> 6;
            uint64_t m = ~FBits[word] >> (q & 63) << (q & 63);
            const int n = PopCount(m);
            if (n >= lCount) {
                while (--lCount > 0)
                    m &= m - 1;
                return word * 64 + std::countr_zero(m);
            }
            lCount -= n;
            q = (word + 1) * 64;
        }
        return 255;
    }
    // A word holds four rows: the rectangle's row repeated four times, cut to the rows it spans in each word,
    // covers it with one store per word instead of one per row.
    void Cover(int x, int y, int w, int h) {
        const uint64_t rows = (((uint64_t{1} << w) - 1) << x) * 0x0001000100010001ULL;
        const auto ones = [](int n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; };
        for (int k = y >> 2; k <= (y + h - 1) >> 2; ++k) {
            const int from = std::max(y - 4 * k, 0) * 16, to = std::min(y + h - 4 * k, 4) * 16;
            FBits[k] |= rows & ones(to) & ~ones(from);
        }
    }

  private:
    uint64_t* FBits;
};

void SymbolTable(const TvxCodeTable& lTable, uint8_t* lSymbols) {
    const auto* values = static_cast<const uint8_t*>(lTable.Values);
    for (int s = 0; s < lTable.NumCodes; ++s)
        lSymbols[values[s]] = static_cast<uint8_t>(s);
}

TRect ClampRect(const TRect& r, int lWidth, int lHeight) {
    return TRect{std::clamp(r.Left, 0, lWidth), std::clamp(r.Top, 0, lHeight), std::clamp(r.Right, 0, lWidth),
                 std::clamp(r.Bottom, 0, lHeight)};
}

// Smallest rectangle holding the top-left corners of the macroblocks a frame touched, widened by a macroblock.
struct TTouched {
    int Left = 0x7FFFFFFF, Top = 0x7FFFFFFF, Right = -1, Bottom = -1;
    void Add(int x, int y) {
        Left = std::min(Left, x);
        Top = std::min(Top, y);
        Right = std::max(Right, x);
        Bottom = std::max(Bottom, y);
    }
    TRect Result(const TRect& lNone) const { return Right < 0 ? lNone : TRect{Left, Top, Right + 16, Bottom + 16}; }
};

} // namespace

int QualityToDctQuality(TBitmapQuality lQuality) {
    return lQuality * 6 / 10 + 30;
}
TBitsPerChannel QualityToBitsPerChannel(TBitmapQuality lQuality) {
    return lQuality >= 30 ? 7 : 6;
}
const TvxCodeTable& vxPaletteCodeTable(int lIndex) {
    return cPaletteTables[lIndex];
}

uint32_t vxReduceChannels(uint32_t lColor, TBitsPerChannel lBits) {
    const uint32_t shift = 8 - static_cast<uint32_t>(lBits), add = (1u << shift) - 1;
    const uint32_t keep = (0xFFu << shift) & 0xFF, mask = keep | keep << 8 | keep << 16;
    return (lColor & mask) | ((lColor & 0x808080) >> 7) * add;
}

// ---- palette

TvxPalette::TvxPalette() {
    std::memset(FHashIndex, cEmptySlot, sizeof(FHashIndex));
    std::memset(FHashKey, 0, sizeof(FHashKey));
    std::fill(std::begin(Entries), std::end(Entries), cNoColor);
}

void TvxPalette::Reset() {
    // Only the slots of held colours and the used overflow slots can be occupied; clearing just those keeps the
    // per-macroblock reset cheap.
    for (uint32_t c : Entries)
        if (c != cNoColor) FHashIndex[HashOf(c)] = cEmptySlot;
    if (FHashOverflowCount > cHashSlots) std::memset(FHashIndex + cHashSlots, cEmptySlot, cOverflowSlots);
    FHashOverflowCount = cHashSlots;
    FCount = 0;
    std::fill(std::begin(Entries), std::end(Entries), cNoColor);
}

void TvxPalette::Assign(const TvxPalette& lSource) {
    Reset();
    for (int i = 0; i < cMaxColors; ++i)
        if (lSource.Entries[i] != cNoColor) ReplaceColor(i, lSource.Entries[i]);
    FCount = lSource.FCount;
}

int TvxPalette::FindSlot(uint32_t lColor) const {
    const int h = HashOf(lColor);
    if (FHashIndex[h] == cEmptySlot) return -1;
    if (FHashKey[h] == lColor) return h;
    for (int s = cHashSlots; s < FHashOverflowCount; ++s)
        if (FHashKey[s] == lColor) return s;
    return -1;
}

int TvxPalette::LookupColor(uint32_t lColor) const {
    const int s = FindSlot(lColor);
    return s < 0 ? -1 : FHashIndex[s];
}

int TvxPalette::AddColor(uint32_t lColor) {
    const int s = FindSlot(lColor);
    if (s >= 0) return FHashIndex[s];
    if (FCount >= cMaxColors) return -1;
    const int index = FCount++;
    ReplaceColor(index, lColor);
    return index;
}

void TvxPalette::ReplaceColor(int lIndex, uint32_t lColor) {
    if (lIndex < 0 || lIndex >= cMaxColors) return;
    const uint32_t old = Entries[lIndex];
    if (old != cNoColor) {
        const int s = FindSlot(old);
        if (s >= 0 && s < cHashSlots) {
            int moved = -1;
            for (int o = cHashSlots; o < FHashOverflowCount && moved < 0; ++o)
                if (HashOf(FHashKey[o]) == s) moved = o;
            if (moved < 0) {
                FHashIndex[s] = cEmptySlot;
            } else {
                FHashIndex[s] = FHashIndex[moved];
                FHashKey[s] = FHashKey[moved];
                const int last = --FHashOverflowCount;
                FHashIndex[moved] = FHashIndex[last];
                FHashKey[moved] = FHashKey[last];
                FHashIndex[last] = cEmptySlot;
            }
        } else if (s >= cHashSlots) {
            const int last = --FHashOverflowCount;
            FHashIndex[s] = FHashIndex[last];
            FHashKey[s] = FHashKey[last];
            FHashIndex[last] = cEmptySlot;
        }
    }
    Entries[lIndex] = lColor;
    if (lColor == cNoColor) return;
    const int h = HashOf(lColor);
    const int slot = FHashIndex[h] == cEmptySlot ? h : FHashOverflowCount++;
    FHashIndex[slot] = static_cast<uint8_t>(lIndex);
    FHashKey[slot] = lColor;
}

// ---- encoder

TvxBitmapEncoder::TvxBitmapEncoder(bool lUseCache) : FUseCache(lUseCache) {
    FSubRectPosErrorEncoder = std::make_unique<TvxHuffmanEncoder>(nullptr, cPositionSkipLengths);
    FSubRectSize0Encoder = std::make_unique<TvxHuffmanEncoder>(nullptr, cSize0Lengths);
    FSubRectSize1Encoder = std::make_unique<TvxHuffmanEncoder>(nullptr, cSize1Lengths);
    SymbolTable(cPaletteTables[0], FSubRectPosErrorSymbols);
    SymbolTable(cPaletteTables[1], FSubRectSize0Symbols);
    SymbolTable(cPaletteTables[2], FSubRectSize1Symbols);
    SetChannelParameters(QualityToBitsPerChannel(FQuality));
}

TvxBitmapEncoder::~TvxBitmapEncoder() = default;

void TvxBitmapEncoder::SetChannelParameters(TBitsPerChannel lBits) {
    FBitsPerChannel = lBits;
    FChannelShift = 8 - static_cast<uint32_t>(lBits);
    FChannelAdd = (1u << FChannelShift) - 1;
    const uint32_t keep = (0xFFu << FChannelShift) & 0xFF;
    FChannelMask = keep | keep << 8 | keep << 16;
}

void TvxBitmapEncoder::InitEncoder(int lWidth, int lHeight, int lBitDepth) {
    const int height = std::abs(lHeight), bpp = lBitDepth / 8;
    if (FInitialized && lWidth == FOrigWidth && height == FOrigHeight && bpp == FOrigBytesPerPixel &&
        lBitDepth % 8 == 0)
        return;
    FDCTWriter.reset();
    if (lBitDepth != 16 && lBitDepth != 24 && lBitDepth != 32) {
        FInitialized = false; // the old DCT writer is gone: encoding now would be meaningless
        throw EInvalidOperation(u"Source bitmap must be 16-, 24- or 32-bit");
    }
    const int oldColumns = FMBColumns, oldRows = FMBRows;
    FOrigWidth = std::max(lWidth, 0);
    FOrigHeight = height;
    FOrigBytesPerPixel = bpp;
    FOrigPitch = (FOrigWidth * bpp + 3) / 4 * 4;
    FWidth = (FOrigWidth + 15) / 16 * 16;
    FHeight = (FOrigHeight + 15) / 16 * 16;
    FMBColumns = FWidth / 16;
    FMBRows = FHeight / 16;
    FClipRects[0] = TRect{0, 0, FWidth, FHeight};
    FClipRectCount = 1;
    SetQuality(cFullQuality);
    FBitWriter = std::make_unique<TvxBitWriter>(FWidth * FHeight * 2 / 8);
    FSubRectPosErrorEncoder->SetBitWriter(FBitWriter.get());
    FSubRectSize0Encoder->SetBitWriter(FBitWriter.get());
    FSubRectSize1Encoder->SetBitWriter(FBitWriter.get());
    FDCTWriter = std::make_unique<TvxDCTWriter>(FBitWriter.get(), FWidth, FHeight);
    const size_t positions = static_cast<size_t>(FMBColumns) * FMBRows;
    if (FUseCache) {
        FMBCache.assign(positions * 2, cEmptyCacheHash);
        FMBCacheIndex.assign(positions, 0);
    }
    std::vector<uint64_t> hashes(positions, 0);
    for (int r = 0; r < std::min(oldRows, FMBRows); ++r)
        for (int c = 0; c < std::min(oldColumns, FMBColumns); ++c)
            hashes[static_cast<size_t>(r) * FMBColumns + c] = FBlockHashes[static_cast<size_t>(r) * oldColumns + c];
    FBlockHashes = std::move(hashes);
    FInitialized = true;
}

void TvxBitmapEncoder::SetQuality(int lValue) {
    FQuality = std::clamp(lValue, 1, 100);
    SetChannelParameters(QualityToBitsPerChannel(FQuality));
}

void TvxBitmapEncoder::SetClippingRects(const TRect* lRects, int lCount) {
    lCount = std::clamp(lCount, 0, cMaxClipRects);
    for (int i = 0; i < lCount; ++i) {
        const TRect& r = lRects[i];
        const auto down = [](int v) { return v >= 0 ? v / 16 * 16 : -((-v + 15) / 16 * 16); };
        const auto up = [&](int v) { return -down(-v); };
        TRect c = ClampRect(TRect{down(r.Left), down(r.Top), up(r.Right), up(r.Bottom)}, FWidth, FHeight);
        // The header carries a width and a height, which cannot be negative.
        c.Right = std::max(c.Right, c.Left);
        c.Bottom = std::max(c.Bottom, c.Top);
        FClipRects[i] = c;
    }
    // The stream cannot say "no rectangle"; an empty one codes nothing.
    if (lCount == 0) FClipRects[lCount++] = TRect{};
    FClipRectCount = lCount;
}

void TvxBitmapEncoder::CheckReady(const void* lBitmap) const {
    if (!FInitialized) throw EInvalidOperation(u"Bitmap encoder has not been initialized");
    if (!lBitmap) throw EInvalidOperation(u"Bitmap encoder initialized without bitmap");
}

uint64_t TvxBitmapEncoder::LoadMacroblock(const uint8_t* lBitmap, int lPitch, int lX, int lY) {
    // The rows of the macroblock after next: sixteen rows far apart in memory are more streams than the
    // hardware prefetcher follows.
    if (lX + 48 <= FOrigWidth)
        for (int r = 0; r < 16 && lY + r < FOrigHeight; ++r)
            __builtin_prefetch(lBitmap + static_cast<ptrdiff_t>(lY + r) * lPitch + (lX + 32) * FOrigBytesPerPixel);
#if VX_CODEC_AVX2
    if (FOrigBytesPerPixel == 4 && lX + 16 <= FOrigWidth && lY + 16 <= FOrigHeight && vxAVX2CodePaths())
        return LoadReducedAVX2(lBitmap + static_cast<ptrdiff_t>(lY) * lPitch + lX * 4, lPitch, FBlock, FChannelMask,
                               FChannelShift);
#endif
    FillBlock(lBitmap, lPitch, lX, lY);
    const uint64_t hash = BlockHash(FBlock);
    ReduceBlock();
    return hash;
}

void TvxBitmapEncoder::FillBlock(const uint8_t* lBitmap, int lPitch, int lX, int lY) {
    const int cols = std::clamp(FOrigWidth - lX, 0, 16);
    for (int r = 0; r < 16; ++r) {
        uint32_t* dst = FBlock + r * 16;
        if (lY + r >= FOrigHeight) {
            std::memset(dst, 0, 64);
            continue;
        }
        const uint8_t* src = lBitmap + static_cast<ptrdiff_t>(lY + r) * lPitch + lX * FOrigBytesPerPixel;
        switch (FOrigBytesPerPixel) {
        case 4:
            if (cols == 16)
                std::memcpy(dst, src, 64); // a fixed size the compiler turns into a few vector moves
            else
                std::memcpy(dst, src, static_cast<size_t>(cols) * 4);
            break;
        case 3:
            for (int c = 0; c < cols; ++c)
                dst[c] = uint32_t{src[3 * c]} | uint32_t{src[3 * c + 1]} << 8 | uint32_t{src[3 * c + 2]} << 16;
            break;
        default:
            for (int c = 0; c < cols; ++c) {
                const uint32_t v = uint32_t{src[2 * c]} | uint32_t{src[2 * c + 1]} << 8;
                dst[c] = ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
            }
        }
        if (cols < 16) std::memset(dst + cols, 0, static_cast<size_t>(16 - cols) * 4);
    }
}

void TvxBitmapEncoder::StartFrame(bool lIntraframe) {
    FFrameHasChanged = lIntraframe;
    FMasterPalette.Reset();
    FBGPaletteIndex = cNoBackground;
    FIntraFrame = lIntraframe;
    FBitsPerColor = 24;
    if (lIntraframe && FUseCache) {
        std::fill(FMBCache.begin(), FMBCache.end(), cEmptyCacheHash);
        std::fill(FMBCacheIndex.begin(), FMBCacheIndex.end(), 0);
    }
    FBitWriter->Reset();
}

void TvxBitmapEncoder::WriteHeader() {
    FBitWriter->WriteBits(cBitstreamVersion, 8);
    FBitWriter->WriteBits(static_cast<uint32_t>(FClipRectCount - 1), 4);
    for (int i = 0; i < FClipRectCount; ++i) {
        const TRect& r = FClipRects[i];
        const uint32_t v[4] = {static_cast<uint32_t>(r.Left / 16), static_cast<uint32_t>(r.Top / 16),
                               static_cast<uint32_t>(r.Width() / 16), static_cast<uint32_t>(r.Height() / 16)};
        const int w = BitLength(std::max({v[0], v[1], v[2], v[3]}));
        FBitWriter->WriteBits(static_cast<uint32_t>(w), 4);
        if (w > 0)
            for (uint32_t x : v)
                FBitWriter->WriteBits(x, w);
    }
    FBitWriter->WriteBits(static_cast<uint32_t>(FQuality), 7);
    FBitWriter->WriteBit(FIntraFrame ? 1 : 0);
}

int TvxBitmapEncoder::Encode(const void* lBitmap, bool lIntraframe, int lPitch) {
    CheckReady(lBitmap);
    StartFrame(lIntraframe);
    WriteHeader();
    FDCTWriter->Initialize(QualityToDctQuality(FQuality));
    const auto* bitmap = static_cast<const uint8_t*>(lBitmap);
    const int pitch = lPitch > 0 ? lPitch : FOrigPitch;
    for (int i = 0; i < FClipRectCount; ++i) {
        const TRect& r = FClipRects[i];
        for (int y = r.Top; y < r.Bottom; y += 16)
            for (int x = r.Left; x < r.Right; x += 16) {
                const uint64_t hash = LoadMacroblock(bitmap, pitch, x, y);
                EncodeMacroblock(x, y, hash);
            }
    }
    FBitWriter->Flush();
    return FFrameHasChanged ? FBitWriter->BytesWritten() : 0;
}

void TvxBitmapEncoder::EncodeMacroblock(int lX, int lY, uint64_t lHash) {
    bool coded = false;
    const int colors = AnalyzeMacroblock(lX, lY, lHash, coded);
    if (!coded) return;
    if (colors > TvxPalette::cMaxColors) {
        FDCTWriter->WriteBlock(FBlock, lX, lY);
        return;
    }
    const int background = FBGPaletteIndex;
    EncodePaletteBlock();
    const int paletteBits = FBitWriter->BitsWrittenSinceSaveState();
    if (paletteBits < cDCTTrialBits) {
        FDCTWriter->UpdateDC(lX, lY, FMeanColor);
        return;
    }
    FBitWriter->Backup();
    FBitWriter->RestoreState();
    FBitWriter->WriteBit(1);
    FDCTWriter->WriteBlock(FBlock, lX, lY);
    if (paletteBits < FBitWriter->BitsWrittenSinceSaveState()) {
        FDCTWriter->UpdateDC(lX, lY, FMeanColor);
        FBitWriter->Restore();
    } else {
        FBGPaletteIndex = background;
        for (int i = FPaletteUndoCount; i-- > 0;)
            FMasterPalette.ReplaceColor(FPaletteUndo[i].Slot, FPaletteUndo[i].Color);
    }
}

int TvxBitmapEncoder::AnalyzeMacroblock(int lX, int lY, uint64_t lHash, bool& lCoded) {
    const uint64_t hash = lHash;
    const size_t pos = static_cast<size_t>(lY / 16) * FMBColumns + lX / 16;
    lCoded = true;
    if (!FIntraFrame) {
        const bool changed = hash != FBlockHashes[pos];
        FBitWriter->WriteBit(changed ? 1 : 0);
        if (!changed) {
            lCoded = false;
            return 0;
        }
        FFrameHasChanged = true;
        if (FUseCache) {
            const int hit = hash == FMBCache[pos * 2] ? 0 : (hash == FMBCache[pos * 2 + 1] ? 1 : -1);
            FBitWriter->WriteBit(hit >= 0 ? 1 : 0);
            if (hit >= 0) {
                FBitWriter->WriteBit(static_cast<uint32_t>(hit));
                FBlockHashes[pos] = hash;
                lCoded = false;
                return 0;
            }
        }
    }
    FBlockHashes[pos] = hash;
    FBitWriter->SaveState();
    if (FUseCache) {
        FMBCache[pos * 2 + FMBCacheIndex[pos]] = hash;
        FMBCacheIndex[pos] ^= 1;
    }
    const int colors = CountColors();
    if (colors > TvxPalette::cMaxColors) {
        FBitWriter->WriteBit(1);
        return colors;
    }
    FBitWriter->WriteBit(0);
    WritePaletteUpdate();
    return colors;
}

void TvxBitmapEncoder::ReduceBlock() {
    // Each channel's top bit times add (2^shift - 1) is that bit shifted up less itself: SSE2 has no 32-bit
    // multiply, and shifts keep the loop a few vector instructions.
    const uint32_t mask = FChannelMask, shift = FChannelShift;
    for (uint32_t& c : FBlock) {
        const uint32_t top = (c >> 7) & 0x010101;
        c = (c & mask) | ((top << shift) - top);
    }
}

int TvxBitmapEncoder::CountColors() {
    FLocalPalette.Reset();
    uint32_t colors[TvxPalette::cMaxColors];
    int counts[TvxPalette::cMaxColors];
    std::fill(std::begin(colors), std::end(colors), cNoColor);
    // Blocks with few runs in their first rows (flat areas, text, frames) take one vector pass per colour; noisy
    // ones, and those that turn out to hold many colours, are walked run by run, which stops at a 17th colour.
    int n = -1;
    const uint64_t firstStarts = RunStartsOfWord(FBlock, 0);
    if (PopCount(firstStarts) <= cPassesMaxRuns)
        n = CountColorsByPasses(colors, counts);
    else if (SureToHoldMoreThan16Colors(FBlock))
        return TvxPalette::cMaxColors + 1;
    if (n < 0) n = CountColorsByRuns(colors, counts, firstStarts);
    if (n > TvxPalette::cMaxColors) return n;
    // Every pixel has one of the colours, so the channel sums follow from the counts.
    uint32_t r = 0, g = 0, b = 0;
    for (int j = 0; j < n; ++j) {
        FLocalPalette.AddColor(colors[j]);
        const auto count = static_cast<uint32_t>(counts[j]);
        r += count * ((colors[j] >> 16) & 0xFF);
        g += count * ((colors[j] >> 8) & 0xFF);
        b += count * (colors[j] & 0xFF);
    }
    FLocalCount = n;
    FMeanColor = (r / 256) << 16 | (g / 256) << 8 | (b / 256);
    return n;
}

int TvxBitmapEncoder::CountColorsByRuns(uint32_t* lColors, int* lCounts, uint64_t lFirstStarts) {
    // Counting whole runs picks the same background as counting pixel by pixel: within a run only its colour's
    // count grows, so it overtakes the leader exactly when its total does.
    int n = 0, best = 0, bestCount = 0;
    uint8_t firstRow[TvxPalette::cMaxColors];
    TRunStarts starts(FBlock, lFirstStarts);
    for (int i = 0; i < 256;) {
        const int end = starts.Next(i);
        int index = FindEntry(lColors, n, FBlock[i]);
        if (index < 0) {
            if (n == TvxPalette::cMaxColors) return TvxPalette::cMaxColors + 1;
            index = n++;
            lColors[index] = FBlock[i];
            lCounts[index] = 0;
            firstRow[index] = static_cast<uint8_t>(i >> 4);
        }
        // Without a branch: in text the leader changes unpredictably.
        const int count = lCounts[index] += end - i;
        const bool leads = count > bestCount;
        bestCount = leads ? count : bestCount;
        best = leads ? index : best;
        i = end;
    }
    // Most blocks walked here have more than 16 colours; the masks of the others are made only now.
    for (int j = 0; j < n; ++j)
        EqualPixels(FBlock, lColors[j], firstRow[j], FColorBits[j]);
    FBGCandidate = best;
    return n;
}

int TvxBitmapEncoder::CountColorsByPasses(uint32_t* lColors, int* lCounts) {
    uint64_t left[4] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    int n = 0;
    for (int word = 0; word < 4;) {
        if (!left[word]) {
            ++word;
            continue;
        }
        // The first pixel left has the next colour in raster order.
        if (n == TvxPalette::cMaxColors) return TvxPalette::cMaxColors + 1;
        if (n >= cPassesGiveUpColors && PopCount256(left) > 128) return -1;
        const int p = word * 64 + std::countr_zero(left[word]);
        uint64_t* bits = FColorBits[n];
        EqualPixels(FBlock, FBlock[p], p >> 4, bits);
        for (int w = word; w < 4; ++w)
            left[w] &= ~bits[w];
        lColors[n] = FBlock[p];
        lCounts[n++] = PopCount256(bits);
    }
    // The most frequent colour; of equal counts the one that reached it first, which is the one whose last pixel
    // comes first.
    int best = 0;
    for (int j = 1; j < n; ++j)
        if (lCounts[j] > lCounts[best] ||
            (lCounts[j] == lCounts[best] && LastBit256(FColorBits[j]) < LastBit256(FColorBits[best])))
            best = j;
    FBGCandidate = best;
    return n;
}

void TvxBitmapEncoder::WriteColor(uint32_t lColor) {
    if (FBitsPerChannel >= 8) {
        FBitWriter->WriteBits(lColor, FBitsPerColor);
        return;
    }
    for (int shift = 0; shift <= 16; shift += 8)
        FBitWriter->WriteBits(((lColor >> shift) & 0xFF) >> FChannelShift, FBitsPerChannel);
}

void TvxBitmapEncoder::WritePaletteUpdate() {
    bool used[TvxPalette::cMaxColors] = {};
    int fresh[TvxPalette::cMaxColors], freshCount = 0;
    for (int j = 0; j < FLocalCount; ++j) {
        const int m = FMasterPalette.LookupColor(FLocalPalette.Entries[j]);
        FLocalToMaster[j] = m;
        if (m >= 0)
            used[m] = true;
        else
            fresh[freshCount++] = j;
    }
    FBitWriter->WriteBits(static_cast<uint32_t>(freshCount), 5);
    FPaletteUndoCount = 0;
    int running = 0;
    for (int f = 0; f < freshCount; ++f) {
        while (running < TvxPalette::cMaxColors - 1 && used[running])
            ++running;
        const int j = fresh[f];
        FBitWriter->WriteBits(static_cast<uint32_t>(running), 4);
        WriteColor(FLocalPalette.Entries[j]);
        FPaletteUndo[FPaletteUndoCount++] = TSlotUndo{running, FMasterPalette.Entries[running]};
        FMasterPalette.ReplaceColor(running, FLocalPalette.Entries[j]);
        FLocalToMaster[j] = running;
        ++running;
    }
}

void TvxBitmapEncoder::EncodePaletteBlock() {
    const int candidate = FLocalToMaster[FBGCandidate];
    const bool detailed = FLocalCount > 1;
    TBitBatch out(*FBitWriter);
    if (candidate != FBGPaletteIndex) {
        out.Put(detailed ? 1 : 0, 3);
        out.Put(static_cast<uint32_t>(candidate), 4);
        FBGPaletteIndex = candidate;
    } else {
        out.Put(1, detailed ? 1 : 2);
    }
    FBGColor = FMasterPalette.Entries[candidate];
    if (!detailed) {
        out.Flush();
        return;
    }

    int slotToLocal[TvxPalette::cMaxColors];
    std::fill(std::begin(slotToLocal), std::end(slotToLocal), -1);
    for (int j = 0; j < FLocalCount; ++j)
        slotToLocal[FLocalToMaster[j]] = j;
    uint64_t covered[4];
    TCoverage coverage(covered);
    TSubRects rects;
    const TSubRectCodes& codes = SubRectCodes();
    for (int slot = 0; slot < TvxPalette::cMaxColors; ++slot) {
        if (slot == FBGPaletteIndex) continue;
        const int j = slotToLocal[slot];
        if (j < 0 || j == FBGCandidate) {
            out.Put(0, 1);
            continue;
        }
        out.Put(1, 1);
        FindSubRects(FColorBits[j], rects);
        for (int cls = 0; cls < 4; ++cls) {
            int p = coverage.FirstFree(0);
            for (int k = 0; k < rects.Count[cls]; ++k) {
                const TSubRect& it = rects.Items[cls][k];
                const int d = it.Y * 16 + it.X;
                // The item's 0 bit, position and sizes in one field: at most 1 + 15 + 8 + 8 bits.
                const uint32_t skip = codes.Skip[coverage.CountFree(p, d)];
                uint32_t bits = skip >> 8;
                int count = 1 + static_cast<int>(skip & 0xFF);
                const auto append = [&](uint32_t lCode) {
                    const int n = static_cast<int>(lCode & 0xFF);
                    bits = bits << n | lCode >> 8;
                    count += n;
                };
                if (cls <= 1) append(codes.Size[it.X > cLastSizePositionOfTable0][it.W]);
                if (cls == 0 || cls == 2) append(codes.Size[it.Y > cLastSizePositionOfTable0][it.H]);
                out.Put(bits, count);
                coverage.Cover(it.X, it.Y, it.W, it.H);
                p = coverage.FirstFree(d + it.W);
            }
            out.Put(1, 1);
        }
    }
    out.Flush();
}

int TvxBitmapEncoder::EncodeAlpha(const void* lBitmap, int lPitch) {
    CheckReady(lBitmap);
    if (FOrigBytesPerPixel != 4) throw EInvalidOperation(u"Bitmap does not contain an alpha channel");
    const bool useCache = FUseCache;
    FUseCache = false;
    SetChannelParameters(8);
    StartFrame(true);
    FBitsPerColor = 8;
    const auto* bitmap = static_cast<const uint8_t*>(lBitmap);
    const int pitch = lPitch > 0 ? lPitch : FOrigPitch;
    const TRect& r = FClipRects[0];
    for (int y = r.Top; y < r.Bottom; y += 16)
        for (int x = r.Left; x < r.Right; x += 16) {
            FillBlock(bitmap, pitch, x, y);
            for (uint32_t& c : FBlock)
                c = c >> 28;
            const uint64_t hash = BlockHash(FBlock);
            ReduceBlock();
            bool coded = false;
            AnalyzeMacroblock(x, y, hash, coded);
            EncodePaletteBlock();
        }
    FBitWriter->Flush();
    FUseCache = useCache;
    SetChannelParameters(QualityToBitsPerChannel(FQuality));
    FBitsPerColor = 24;
    return FBitWriter->BytesWritten();
}

// ---- decoder

void TvxBitmapDecoder::TvxMBCache::Init(int lWidth, int lHeight) {
    FMBWidth = (lWidth + 15) / 16;
    FMBHeight = (lHeight + 15) / 16;
    const size_t positions = static_cast<size_t>(FMBWidth) * FMBHeight;
    FCache.assign(positions * 2 * 256, 0x07E0);
    FIndex.assign(positions, 0);
}

void TvxBitmapDecoder::TvxMBCache::ResetIndices() {
    std::fill(FIndex.begin(), FIndex.end(), 0);
}

void TvxBitmapDecoder::TvxMBCache::Add(int lCol, int lRow, const uint32_t* lSrc, int lPitch) {
    if (lCol >= FMBWidth || lRow >= FMBHeight) return;
    const size_t pos = static_cast<size_t>(lRow) * FMBWidth + lCol;
    uint16_t* dst = FCache.data() + (pos * 2 + FIndex[pos]) * 256;
    FIndex[pos] ^= 1;
#if defined(__SSE2__)
    if (vxVectorCodePaths()) {
        // Four pixels to 5-6-5 in 32-bit lanes; sign-extending each lane's 16 bits lets the signed pack keep them.
        // The entries are read frames later at the earliest: stores past the processor's caches leave those to
        // the picture (Decode fences them).
        const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x07E0), blue = _mm_set1_epi32(0x001F);
        const auto pack = [&](const uint32_t* p) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i v = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), red), _mm_and_si128(_mm_srli_epi32(c, 5), green)),
                _mm_and_si128(_mm_srli_epi32(c, 3), blue));
            return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        };
        for (int y = 0; y < 16; ++y, lSrc += lPitch)
            for (int x = 0; x < 16; x += 8)
                _mm_stream_si128(reinterpret_cast<__m128i*>(dst + y * 16 + x),
                                 _mm_packs_epi32(pack(lSrc + x), pack(lSrc + x + 4)));
        return;
    }
#endif
    for (int y = 0; y < 16; ++y, lSrc += lPitch)
        for (int x = 0; x < 16; ++x) {
            const uint32_t c = lSrc[x];
            dst[y * 16 + x] = static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
        }
}

void TvxBitmapDecoder::TvxMBCache::AddFlat(int lCol, int lRow, uint32_t lColor) {
    if (lCol >= FMBWidth || lRow >= FMBHeight) return;
    const size_t pos = static_cast<size_t>(lRow) * FMBWidth + lCol;
    uint16_t* dst = FCache.data() + (pos * 2 + FIndex[pos]) * 256;
    FIndex[pos] ^= 1;
    const uint32_t c = lColor;
    std::fill(dst, dst + 256, static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31)));
}

void TvxBitmapDecoder::TvxMBCache::Get(int lCol, int lRow, int lEntry, uint32_t* lDst, int lPitch) const {
    if (lCol >= FMBWidth || lRow >= FMBHeight) return;
    const size_t pos = static_cast<size_t>(lRow) * FMBWidth + lCol;
    const uint16_t* src = FCache.data() + (pos * 2 + (lEntry & 1)) * 256;
#if defined(__SSE2__)
    if (vxVectorCodePaths()) {
        // Each channel's low bits are all ones, so or-ing them in equals the additions of the scalar form.
        const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi32(static_cast<int>(0xFF070307u));
        const __m128i red = _mm_set1_epi32(0xF80000), green = _mm_set1_epi32(0xFC00), blue = _mm_set1_epi32(0xF8);
        const auto expand = [&](__m128i v) {
            return _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 8), red), _mm_and_si128(_mm_slli_epi32(v, 5), green)),
                _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 3), blue), low));
        };
        for (int y = 0; y < 16; ++y, lDst += lPitch)
            for (int x = 0; x < 16; x += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + y * 16 + x));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lDst + x), expand(_mm_unpacklo_epi16(v, zero)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lDst + x + 4), expand(_mm_unpackhi_epi16(v, zero)));
            }
        return;
    }
#endif
    for (int y = 0; y < 16; ++y, lDst += lPitch)
        for (int x = 0; x < 16; ++x) {
            const uint32_t v = src[y * 16 + x];
            lDst[x] = 0xFF000000u + ((v >> 11) * 8 + 7) * 65536 + (((v >> 5) & 63) * 4 + 3) * 256 + ((v & 31) * 8 + 7);
        }
}

TvxBitmapDecoder::TvxBitmapDecoder(bool lUseCache) : FUseCache(lUseCache) {
    FSubRectPosErrorDecoder = std::make_unique<TvxHuffmanDecoder>(&FBitBuffer, cPaletteTables[0]);
    FSubRectSize0Decoder = std::make_unique<TvxHuffmanDecoder>(&FBitBuffer, cPaletteTables[1]);
    FSubRectSize1Decoder = std::make_unique<TvxHuffmanDecoder>(&FBitBuffer, cPaletteTables[2]);
    std::fill(std::begin(FPalette), std::end(FPalette), 0xFF000000u);
    SetChannelParameters(7);
}

TvxBitmapDecoder::TvxBitmapDecoder(const String& lHostID, bool lUseCache) : TvxBitmapDecoder(lUseCache) {
    if (!lHostID.empty()) throw Exception(u"Invalid construction of TvxBitmapDecoder");
}

TvxBitmapDecoder::~TvxBitmapDecoder() = default;

void TvxBitmapDecoder::InitDecoder(int lWidth, int lHeight, int lPitch) {
    lWidth = std::max(lWidth, 0);
    lHeight = std::abs(lHeight);
    // Rows that overlap would let a row run past the end of the caller's picture.
    const int pitch = std::max(lPitch > 0 ? lPitch : lWidth, lWidth);
    if (FInitialized && lWidth == FWidth && lHeight == FHeight) {
        FPitch = pitch;
        return;
    }
    if (FUseCache) {
        if (!FMBCache) FMBCache = std::make_unique<TvxMBCache>();
        FMBCache->Init(lWidth, lHeight);
    }
    FDCTReader.reset();
    FQuality = -1;
    FWidth = lWidth;
    FHeight = lHeight;
    FPitch = pitch;
    FClipRects[0] = TRect{0, 0, FWidth, FHeight};
    FClipRectCount = 1;
    FInitialized = true;
}

void TvxBitmapDecoder::CheckInitialized() const {
    if (!FInitialized) throw EInvalidOperation(u"Bitmap decoder has not been initialized");
}

void TvxBitmapDecoder::SetChannelParameters(TBitsPerChannel lBits) {
    FBitsPerChannel = lBits;
    FChannelShift = 8 - static_cast<uint32_t>(lBits);
    FChannelAdd = (1u << FChannelShift) - 1;
}

bool TvxBitmapDecoder::ReadHeader(TvxBitBuffer& lBits, TvxBitmapHeader& lHeader) {
    lHeader.Version = static_cast<int>(lBits.ReadBits(8));
    if (lHeader.Version > cBitstreamVersion) throw Exception(u"Invalid bitstream version");
    if (lHeader.Version == 1) {
        int v[4];
        for (int& x : v)
            x = static_cast<int>(lBits.ReadBits(10)) * 16;
        lHeader.ClipRects[0] = TRect{v[0], v[1], v[2], v[3]};
        lHeader.ClipRectCount = 1;
    } else {
        lHeader.ClipRectCount = static_cast<int>(lBits.ReadBits(4)) + 1;
        for (int i = 0; i < lHeader.ClipRectCount; ++i) {
            const int w = static_cast<int>(lBits.ReadBits(4));
            if (w == 0) {
                lHeader.ClipRects[i] = TRect{};
                continue;
            }
            int v[4];
            for (int& x : v)
                x = static_cast<int>(lBits.ReadBits(w)) * 16;
            lHeader.ClipRects[i] = TRect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
        }
    }
    lHeader.Quality = static_cast<int>(lBits.ReadBits(7));
    lHeader.KeyFrame = lBits.ReadBit() != 0;
    return !lBits.Overrun();
}

TvxBitmapHeader TvxBitmapDecoder::DecodeHeader(const void* lInput, int lInputSize) {
    TvxBitmapHeader header;
    if (!lInput || lInputSize < cHeaderMinBytes) return header;
    TvxBitBuffer bits;
    bits.InitBitBuffer(static_cast<const uint8_t*>(lInput), static_cast<size_t>(lInputSize));
    ReadHeader(bits, header);
    return header;
}

uint32_t TvxBitmapDecoder::ReadColor() {
    if (FBitsPerChannel >= 8) return FBitBuffer.ReadBits(FBitsPerColor) + 0xFF000000u;
    uint32_t color = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t v = FBitBuffer.ReadBits(FBitsPerChannel) << FChannelShift;
        if (v > 127) v |= FChannelAdd;
        color |= v << shift;
    }
    return color;
}

uint32_t TvxBitmapDecoder::DecodePaletteBlock(uint32_t* lDst, bool& lFlat) {
    const int n = static_cast<int>(FBitBuffer.ReadBits(5));
    for (int i = 0; i < n; ++i) {
        const int slot = static_cast<int>(FBitBuffer.ReadBits(4));
        FPalette[slot] = ReadColor();
    }
    bool detailed;
    if (FBitBuffer.ReadBit()) {
        detailed = true;
    } else if (FBitBuffer.ReadBit()) {
        detailed = false;
    } else {
        detailed = FBitBuffer.ReadBit() != 0;
        FBGPaletteIndex = static_cast<int>(FBitBuffer.ReadBits(4));
    }
    FBGColor = FPalette[FBGPaletteIndex];
    lFlat = !detailed;
    if (lFlat) return FBGColor & 0x00FFFFFFu; // MeanColor of 256 equal pixels
    std::fill(lDst, lDst + 256, FBGColor);
    if (FVersion <= 2 && FBitBuffer.ReadBit()) {
        const int count = static_cast<int>(FBitBuffer.ReadBits(4)) + 1;
        int slots[16];
        for (int i = 0; i < count; ++i)
            slots[i] = static_cast<int>(FBitBuffer.ReadBits(4));
        const int bits = BitLength(static_cast<uint32_t>(count));
        for (int p = 0; p < 256; ++p)
            lDst[p] = FPalette[slots[std::min(static_cast<int>(FBitBuffer.ReadBits(bits)), count - 1)]];
    } else {
        TCoverage coverage(FCovered);
        for (int slot = 0; slot < 16 && !FDamaged; ++slot)
            if (slot != FBGPaletteIndex && FBitBuffer.ReadBit()) FDamaged = !DecodeSubRects(lDst, slot);
    }
    return MeanColor(lDst);
}

bool TvxBitmapDecoder::DecodeSubRects(uint32_t* lDst, int lSlot) {
    TCoverage coverage(FCovered, false);
    const uint32_t color = FPalette[lSlot];
    for (int cls = 0; cls < 4; ++cls) {
        int p = std::min(coverage.FirstFree(0), 255);
        // A real block has at most 256 items; past the end of the input the reader yields zeros forever.
        for (int items = 0; !FBitBuffer.ReadBit(); ++items) {
            if (items >= 256 || FBitBuffer.Overrun()) return false;
            const int d = coverage.NthFreeAfter(p, static_cast<int>(FSubRectPosErrorDecoder->Decode()));
            const int x = d & 15, y = d >> 4;
            int w = 1, h = 1;
            if (cls <= 1)
                w = static_cast<int>(
                    (x <= cLastSizePositionOfTable0 ? FSubRectSize0Decoder : FSubRectSize1Decoder)->Decode());
            if (cls == 0 || cls == 2)
                h = static_cast<int>(
                    (y <= cLastSizePositionOfTable0 ? FSubRectSize0Decoder : FSubRectSize1Decoder)->Decode());
            w = std::clamp(w, 1, 16 - x);
            h = std::clamp(h, 1, 16 - y);
            coverage.Cover(x, y, w, h);
            for (int j = y; j < y + h; ++j)
                std::fill(lDst + j * 16 + x, lDst + j * 16 + x + w, color);
            p = std::min(coverage.FirstFree(d + w), 255);
        }
    }
    return true;
}

void TvxBitmapDecoder::CopyBlock(const uint32_t* lBlock, uint32_t* lOutput, int lX, int lY) const {
    const int cols = std::min(16, FWidth - lX), rows = std::min(16, FHeight - lY);
    for (int r = 0; r < rows; ++r)
        std::memcpy(lOutput + static_cast<ptrdiff_t>(lY + r) * FPitch + lX, lBlock + r * 16,
                    static_cast<size_t>(cols) * 4);
}

void TvxBitmapDecoder::FillBlock(uint32_t lColor, uint32_t* lOutput, int lX, int lY) const {
    const int cols = std::min(16, FWidth - lX), rows = std::min(16, FHeight - lY);
    for (int r = 0; r < rows; ++r) {
        uint32_t* row = lOutput + static_cast<ptrdiff_t>(lY + r) * FPitch + lX;
        std::fill(row, row + cols, lColor);
    }
}

void TvxBitmapDecoder::Decode(const void* lInput, int lInputSize, uint32_t* lOutput) {
    CheckInitialized();
    if (!lInput || lInputSize <= 0) {
        FInvalidateRect = TRect{};
        return;
    }
    FBitBuffer.InitBitBuffer(static_cast<const uint8_t*>(lInput), static_cast<size_t>(lInputSize));
    TvxBitmapHeader header;
    ReadHeader(FBitBuffer, header);
    FVersion = header.Version;
    FClipRectCount = header.ClipRectCount;
    std::copy(std::begin(header.ClipRects), std::end(header.ClipRects), FClipRects);
    SetChannelParameters(QualityToBitsPerChannel(header.Quality));
    FBitsPerColor = 24;
    if (header.KeyFrame) {
        if (FMBCache) FMBCache->ResetIndices();
        FDecoding = true;
    }
    if (!FDCTReader) FDCTReader = std::make_unique<TvxDCTReader>(&FBitBuffer, FWidth, FHeight);
    FDCTReader->Initialize(QualityToDctQuality(header.Quality));
    FQuality = header.Quality;
    FDCTReader->SetBitstreamVersion(FVersion);
    if (!FDecoding || !lOutput) return;

    FDamaged = false;
    TTouched touched;
    const bool useCache = FUseCache && FMBCache;
    for (int i = 0; i < FClipRectCount && !FDamaged; ++i) {
        const TRect r = ClampRect(FClipRects[i], FWidth, FHeight);
        for (int y = r.Top; y < r.Bottom && !FDamaged; y += 16)
            for (int x = r.Left; x < r.Right; x += 16) {
                if (FBitBuffer.Overrun()) {
                    FDamaged = true;
                    break;
                }
                if (!header.KeyFrame && !FBitBuffer.ReadBit()) continue;
                touched.Add(x, y);
                const bool inside = x + 16 <= FWidth && y + 16 <= FHeight;
                uint32_t* target = inside ? lOutput + static_cast<ptrdiff_t>(y) * FPitch + x : FBlock;
                const int pitch = inside ? FPitch : 16;
                if (!header.KeyFrame && useCache && FBitBuffer.ReadBit()) {
                    FMBCache->Get(x / 16, y / 16, static_cast<int>(FBitBuffer.ReadBit()), target, pitch);
                } else if (FBitBuffer.ReadBit()) {
                    if (!FDCTReader->ReadBlock(target, x, pitch, y)) {
                        FDamaged = true;
                        break;
                    }
                    if (useCache) FMBCache->Add(x / 16, y / 16, target, pitch);
                } else {
                    bool flat = false;
                    const uint32_t mean = DecodePaletteBlock(FBlock, flat);
                    if (FDamaged) break;
                    if (flat) {
                        if (useCache) FMBCache->AddFlat(x / 16, y / 16, FBGColor);
                        FDCTReader->UpdateDC(x, y, mean);
                        FillBlock(FBGColor, lOutput, x, y);
                        continue;
                    }
                    if (useCache) FMBCache->Add(x / 16, y / 16, FBlock, 16);
                    FDCTReader->UpdateDC(x, y, mean);
                    if (inside) CopyBlock(FBlock, lOutput, x, y);
                }
                if (!inside) CopyBlock(FBlock, lOutput, x, y);
            }
    }
#if defined(__SSE2__)
    _mm_sfence(); // the cache's streaming stores are visible to whichever thread decodes the next frame
#endif
    FInvalidateRect = touched.Result(FClipRects[0]);
}

void TvxBitmapDecoder::DecodeAlpha(const void* lInput, int lInputSize, uint32_t* lOutput) {
    CheckInitialized();
    if (!lInput || lInputSize <= 0 || !lOutput) {
        FInvalidateRect = TRect{};
        return;
    }
    FBitBuffer.InitBitBuffer(static_cast<const uint8_t*>(lInput), static_cast<size_t>(lInputSize));
    const int version = FVersion;
    FVersion = cBitstreamVersion; // the plane has no header and always has the current syntax
    SetChannelParameters(8);
    FBitsPerColor = 8;
    FDamaged = false;
    TTouched touched;
    const TRect r = ClampRect(FClipRects[0], FWidth, FHeight);
    for (int y = r.Top; y < r.Bottom && !FDamaged; y += 16)
        for (int x = r.Left; x < r.Right && !FDamaged; x += 16) {
            if (FBitBuffer.Overrun()) break;
            touched.Add(x, y);
            FBitBuffer.ReadBit();
            bool flat = false;
            DecodePaletteBlock(FBlock, flat);
            if (flat) std::fill(std::begin(FBlock), std::end(FBlock), FBGColor);
            const int cols = std::min(16, FWidth - x), rows = std::min(16, FHeight - y);
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < cols; ++i) {
                    const uint32_t level = std::min<uint32_t>(FBlock[j * 16 + i] & 0xFF, 15);
                    const uint32_t alpha = level * 16 + (level >= 8 ? 15 : 0);
                    uint32_t& px = lOutput[static_cast<ptrdiff_t>(y + j) * FPitch + x + i];
                    px = (px & 0x00FFFFFF) | alpha << 24;
                }
        }
    FVersion = version;
    SetChannelParameters(QualityToBitsPerChannel(FQuality < 0 ? 70 : FQuality));
    FBitsPerColor = 24;
    FInvalidateRect = touched.Result(FClipRects[0]);
}
