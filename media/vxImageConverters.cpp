/*
 * Converts pictures between planar YUV with chroma halved both ways and 24- or 32-bit RGB, copies
 * YUV frames and shrinks images. Fixed-point tables hold what each input component adds to each
 * output, and the plain row routines sum those shares; vector routines work from coefficients of
 * their own. A frame is walked two rows at a time through a set of routine pointers, because one
 * chroma row serves two luma rows, and the leftover row of an odd height goes to a one-row
 * routine. The tables and pointers are shared state, filled once by InitializeImageConverters,
 * which must have run before a conversion.
 */
#include "media/vxImageConverters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// What one Y, U or V value adds to blue, green and red, times 64; a pixel is the sum of three such
// entries.
struct TLanes {
    int16_t B, G, R, A;
};
struct TYuvLanes {
    int16_t Y, U, V;
};

// Fixed-point tables (x64), rounded from the decimal coefficients, halves to even.
TLanes gLuma[256], gU[256], gV[256];
// The offsets 16 and 128 sit in the red table alone, so that adding the three entries counts them
// once.
TYuvLanes gFromR[256], gFromG[256], gFromB[256];

int16_t R16(double v) {
    return static_cast<int16_t>(std::nearbyint(v));
}

// The largest entry is gLuma[255], 239 x 74.496 or about 17805, so each value fits 16 bits. gLuma
// is zero at 16, the black level, and the colour lanes of gU and gV are zero at 128, so a grey
// pixel keeps only its luma share. Y = 235 gives 16315, and 16315 >> 6 = 254.
void BuildTables() {
    for (int i = 0; i < 256; ++i) {
        const int16_t l = R16((i - 16) * 74.496);
        gLuma[i] = {l, l, l, 0};
        const int c = i - 128;
        gU[i] = {R16(c * 129.152), R16(c * -25.024), 0, 16383};
        gV[i] = {0, R16(c * -52.032), R16(c * 102.144), 0};
        gFromR[i] = {R16((0.257 * i + 16) * 64), R16((-0.148 * i + 128) * 64), R16((0.439 * i + 128) * 64)};
        gFromG[i] = {R16(i * 32.256), R16(i * -18.624), R16(i * -23.552)};
        gFromB[i] = {R16(i * 6.272), R16(i * 28.096), R16(i * -4.544)};
    }
}

inline uint8_t Clamp8(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Keeps the sum within 16 bits, as the saturating vector adds do. Y = 255 with U = 255 gives blue
// 17805 + 16402 = 34207, held at 32767; shifted by 6 that is 511, which Clamp8 brings to 255.
inline int Sat16(int v) {
    return std::clamp(v, -32768, 32767);
}

template <int Bpp> inline void PutYuvPixel(uint8_t* o, int y, int u, int v) {
    const TLanes& L = gLuma[y];
    const TLanes& U = gU[u];
    const TLanes& V = gV[v];
    o[0] = Clamp8(Sat16(L.B + U.B + V.B) >> 6);
    o[1] = Clamp8(Sat16(L.G + U.G + V.G) >> 6);
    o[2] = Clamp8(Sat16(L.R + U.R + V.R) >> 6);
    if constexpr (Bpp == 4) o[3] = 255;
}

// Pixels 2k and 2k + 1 share chroma sample k, so an odd width reads one sample more than half of
// it: width 5 uses samples 0, 1 and 2.
template <int Bpp> void YuvToRgbRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x)
        PutYuvPixel<Bpp>(rgb + x * Bpp, y[x], u[x >> 1], v[x >> 1]);
}

template <int Bpp>
void YuvToRgbTwoRowsPlain(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* rgb0,
                          uint8_t* rgb1, int width) {
    YuvToRgbRow<Bpp>(y0, u, v, rgb0, width);
    YuvToRgbRow<Bpp>(y1, u, v, rgb1, width);
}

// White shows the scale: 5218 + 8225 + 1599 = 15042, and 15042 >> 6 = 235. Black leaves only 16 x
// 64 = 1024, which gives 16.
inline uint8_t LumaOf(int r, int g, int b) {
    return Clamp8((gFromR[r].Y + gFromG[g].Y + gFromB[b].Y) >> 6);
}

inline void ChromaOf(int r, int g, int b, uint8_t* u, uint8_t* v) {
    *u = Clamp8((gFromR[r].U + gFromG[g].U + gFromB[b].U) >> 6);
    *v = Clamp8((gFromR[r].V + gFromG[g].V + gFromB[b].V) >> 6);
}

// Bytes of one pixel are B, G, R (and A).
template <int Bpp>
void RgbToYuvTwoRowsPlain(const uint8_t* p0, const uint8_t* p1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                          int width) {
    for (int x = 0; x < width; ++x) {
        const uint8_t* a = p0 + x * Bpp;
        const uint8_t* b = p1 + x * Bpp;
        y0[x] = LumaOf(a[2], a[1], a[0]);
        y1[x] = LumaOf(b[2], b[1], b[0]);
    }
    int x = 0;
    // Colours are averaged before conversion, so a block needs one chroma calculation; the
    // division drops the fraction. The bound x + 1 < width keeps the read of the right neighbour,
    // a[c + Bpp], within the row.
    for (; x + 1 < width; x += 2) {
        const uint8_t* a = p0 + x * Bpp;
        const uint8_t* b = p1 + x * Bpp;
        int s[3];
        for (int c = 0; c < 3; ++c)
            s[c] = (a[c] + a[c + Bpp] + b[c] + b[c + Bpp]) / 4;
        ChromaOf(s[2], s[1], s[0], u + x / 2, v + x / 2);
    }
    if (x < width) { // odd last column: its two pixels
        const uint8_t* a = p0 + x * Bpp;
        const uint8_t* b = p1 + x * Bpp;
        ChromaOf((a[2] + b[2]) / 2, (a[1] + b[1]) / 2, (a[0] + b[0]) / 2, u + x / 2, v + x / 2);
    }
}

// Serves the last row of an odd height, which has no row below it: chroma comes from two
// neighbours in the row, or from the single last pixel of an odd width.
template <int Bpp> void RgbToYuvOneRow(const uint8_t* p, uint8_t* y, uint8_t* u, uint8_t* v, int width) {
    for (int x = 0; x < width; ++x)
        y[x] = LumaOf(p[x * Bpp + 2], p[x * Bpp + 1], p[x * Bpp]);
    int x = 0;
    for (; x + 1 < width; x += 2) {
        const uint8_t* a = p + x * Bpp;
        ChromaOf((a[2] + a[2 + Bpp]) / 2, (a[1] + a[1 + Bpp]) / 2, (a[0] + a[Bpp]) / 2, u + x / 2, v + x / 2);
    }
    if (x < width) ChromaOf(p[x * Bpp + 2], p[x * Bpp + 1], p[x * Bpp], u + x / 2, v + x / 2);
}

#if defined(__SSE2__)
// 16 pixels of two rows per step with the x64 coefficients applied per pixel; the rest of the row by the
// plain routine. Results can differ from the table path by up to two levels.
void YuvToRgb32TwoRowsSse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* rgb0,
                           uint8_t* rgb1, int width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_set1_epi16(16), c128 = _mm_set1_epi16(128);
    // These are the x64 coefficients rounded to whole numbers, such as 74 for 74.496. Each product
    // fits a signed 16-bit word: 239 x 74 = 17686 and 128 x 129 = 16512.
    const __m128i cY = _mm_set1_epi16(74), cUB = _mm_set1_epi16(129), cUG = _mm_set1_epi16(-25);
    const __m128i cVG = _mm_set1_epi16(-52), cVR = _mm_set1_epi16(102);
    const __m128i alpha = _mm_set1_epi8(-1);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i uu = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(u + x / 2)), zero), c128);
        const __m128i vv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(v + x / 2)), zero), c128);
        const __m128i ub = _mm_mullo_epi16(uu, cUB);
        const __m128i uvg = _mm_adds_epi16(_mm_mullo_epi16(uu, cUG), _mm_mullo_epi16(vv, cVG));
        const __m128i vr = _mm_mullo_epi16(vv, cVR);
        // each chroma term serves two neighbouring pixels
        const __m128i ubLo = _mm_unpacklo_epi16(ub, ub), ubHi = _mm_unpackhi_epi16(ub, ub);
        const __m128i gLo = _mm_unpacklo_epi16(uvg, uvg), gHi = _mm_unpackhi_epi16(uvg, uvg);
        const __m128i vrLo = _mm_unpacklo_epi16(vr, vr), vrHi = _mm_unpackhi_epi16(vr, vr);
        const uint8_t* ys[2] = {y0 + x, y1 + x};
        uint8_t* outs[2] = {rgb0 + x * 4, rgb1 + x * 4};
        for (int r = 0; r < 2; ++r) {
            const __m128i yy = _mm_loadu_si128((const __m128i*)ys[r]);
            const __m128i yLo = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(yy, zero), c16), cY);
            const __m128i yHi = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(yy, zero), c16), cY);
            // The saturating add matters: 17686 + 16383 = 34069 would wrap to a negative word and
            // turn bright blue into 0. Held at 32767 it shifts to 511, and the unsigned pack
            // limits it to 255.
            const __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, ubLo), 6),
                                               _mm_srai_epi16(_mm_adds_epi16(yHi, ubHi), 6));
            const __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, gLo), 6),
                                               _mm_srai_epi16(_mm_adds_epi16(yHi, gHi), 6));
            const __m128i rr = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, vrLo), 6),
                                                _mm_srai_epi16(_mm_adds_epi16(yHi, vrHi), 6));
            // Bytes are paired as B G and R A, then the 16-bit unpacks join the pairs to B G R A,
            // four pixels to a register, so the four stores hold all sixteen in order.
            const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
            const __m128i raLo = _mm_unpacklo_epi8(rr, alpha), raHi = _mm_unpackhi_epi8(rr, alpha);
            __m128i* o = (__m128i*)outs[r];
            _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLo, raLo));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, raLo));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, raHi));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, raHi));
        }
    }
    if (x < width) YuvToRgbTwoRowsPlain<4>(y0 + x, y1 + x, u + x / 2, v + x / 2, rgb0 + x * 4, rgb1 + x * 4, width - x);
}

#if defined(__x86_64__)
// 8 chroma samples, each doubled for its two pixels, as 16 words.
__attribute__((target("avx2"))) inline __m256i DoubledChromaAvx2(const uint8_t* p) {
    // Doubling the bytes before widening keeps the 16 words in pixel order, since the widening
    // crosses the 128-bit lanes.
    const __m128i c = _mm_loadl_epi64((const __m128i*)p);
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(c, c));
}

__attribute__((target("avx2"))) inline __m256i ChannelAvx2(__m256i yTerm, __m256i cTerm) {
    // The caller merges two channels into one word, so each result must lie in 0..255 with a zero
    // high byte.
    const __m256i v = _mm256_srai_epi16(_mm256_adds_epi16(yTerm, cTerm), 6);
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// The SSE2 routine's arithmetic on its 16 pixels of two rows per step in 16-word registers, byte for byte; the
// clamp to 0..255 is done in 16 bits (as the SSE2 pack saturates) because the wide pack works within lanes.
__attribute__((target("avx2"))) void YuvToRgb32TwoRowsAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                           const uint8_t* v, uint8_t* rgb0, uint8_t* rgb1, int width) {
    const __m256i c16 = _mm256_set1_epi16(16), c128 = _mm256_set1_epi16(128);
    const __m256i cY = _mm256_set1_epi16(74), cUB = _mm256_set1_epi16(129), cUG = _mm256_set1_epi16(-25);
    const __m256i cVG = _mm256_set1_epi16(-52), cVR = _mm256_set1_epi16(102);
    // -256 is 0xFF00, an alpha of 255 already in the high byte of each word, above the red value.
    const __m256i alpha = _mm256_set1_epi16(-256);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i uu = _mm256_sub_epi16(DoubledChromaAvx2(u + x / 2), c128);
        const __m256i vv = _mm256_sub_epi16(DoubledChromaAvx2(v + x / 2), c128);
        const __m256i ub = _mm256_mullo_epi16(uu, cUB);
        const __m256i uvg = _mm256_adds_epi16(_mm256_mullo_epi16(uu, cUG), _mm256_mullo_epi16(vv, cVG));
        const __m256i vr = _mm256_mullo_epi16(vv, cVR);
        const uint8_t* ys[2] = {y0 + x, y1 + x};
        uint8_t* outs[2] = {rgb0 + x * 4, rgb1 + x * 4};
        for (int r = 0; r < 2; ++r) {
            const __m256i yy = _mm256_mullo_epi16(
                _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)ys[r])), c16), cY);
            const __m256i bg = _mm256_or_si256(ChannelAvx2(yy, ub), _mm256_slli_epi16(ChannelAvx2(yy, uvg), 8));
            const __m256i ra = _mm256_or_si256(ChannelAvx2(yy, vr), alpha);
            // within each lane: pixels 0-3 and 8-11 in the low words, 4-7 and 12-15 in the high ones
            const __m256i pLo = _mm256_unpacklo_epi16(bg, ra), pHi = _mm256_unpackhi_epi16(bg, ra);
            __m256i* o = (__m256i*)outs[r];
            // 0x20 joins the low lanes, pixels 0-7, and 0x31 the high lanes, pixels 8-15; stored
            // without this, the pixels would come out as 0-3, 8-11, 4-7, 12-15.
            _mm256_storeu_si256(o, _mm256_permute2x128_si256(pLo, pHi, 0x20));
            _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(pLo, pHi, 0x31));
        }
    }
    if (x < width) YuvToRgbTwoRowsPlain<4>(y0 + x, y1 + x, u + x / 2, v + x / 2, rgb0 + x * 4, rgb1 + x * 4, width - x);
}
#endif

// Four pixels of two rows per step: Y = ((401 B + 2064 G + 1053 R) shr 12) + 16, chroma from the sums of the
// 2 x 2 block shifted by 14. Results can differ from the table path by a level.
void Rgb32ToYuvTwoRowsSse2(const uint8_t* p0, const uint8_t* p1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                           int width) {
    const __m128i zero = _mm_setzero_si128();
    // The coefficients are times 4096, with 0 for the alpha byte, which therefore has no effect.
    // White gives 255 x 3518 = 897090; shifted by 12 that is 219, and adding 16 makes 235, the
    // same as LumaOf.
    const __m128i cY = _mm_setr_epi16(401, 2064, 1053, 0, 401, 2064, 1053, 0);
    // The coefficients of cU, and likewise of cV, add up to 0, so a grey block gives exactly 128
    // after the offset.
    const __m128i cU = _mm_setr_epi16(1798, -1192, -606, 0, 1798, -1192, -606, 0);
    const __m128i cV = _mm_setr_epi16(-291, -1507, 1798, 0, -291, -1507, 1798, 0);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_loadu_si128((const __m128i*)(p0 + x * 4));
        const __m128i b = _mm_loadu_si128((const __m128i*)(p1 + x * 4));
        const __m128i aLo = _mm_unpacklo_epi8(a, zero), aHi = _mm_unpackhi_epi8(a, zero);
        const __m128i bLo = _mm_unpacklo_epi8(b, zero), bHi = _mm_unpackhi_epi8(b, zero);
        // luma: madd gives (401B + 2064G, 1053R) per pixel; add the pair
        auto luma = [&](__m128i lo, __m128i hi) {
            const __m128i ml = _mm_madd_epi16(lo, cY), mh = _mm_madd_epi16(hi, cY);
            // ml = [p0a p0b p1a p1b]; sum pairs
            const __m128i s0 = _mm_add_epi32(_mm_shuffle_epi32(ml, 0x88), _mm_shuffle_epi32(ml, 0xDD));
            const __m128i s1 = _mm_add_epi32(_mm_shuffle_epi32(mh, 0x88), _mm_shuffle_epi32(mh, 0xDD));
            const __m128i s = _mm_unpacklo_epi64(s0, s1); // four pixels
            return _mm_add_epi32(_mm_srai_epi32(s, 12), _mm_set1_epi32(16));
        };
        const __m128i la = luma(aLo, aHi), lb = luma(bLo, bHi);
        const __m128i l16 = _mm_packs_epi32(la, lb);
        alignas(16) uint8_t ly[16];
        _mm_store_si128((__m128i*)ly, _mm_packus_epi16(l16, l16));
        // Bytes 0-3 belong to the first row and 4-7 to the second; copying four bytes apiece keeps
        // the write inside the row when x + 4 == width.
        std::memcpy(y0 + x, ly, 4);
        std::memcpy(y1 + x, ly + 4, 4);
        // the 2 x 2 block sums of B, G, R: lanes 0..3 for block 0, 4..7 for block 1
        const __m128i sumLo = _mm_add_epi16(aLo, bLo), sumHi = _mm_add_epi16(aHi, bHi);
        // The unpacks put pixels 0 and 2 in one register and 1 and 3 in the other, so the add sums
        // each horizontal pair. Four bytes sum to at most 1020, which fits a word.
        const __m128i blocks = _mm_add_epi16(_mm_unpacklo_epi64(sumLo, sumHi), _mm_unpackhi_epi64(sumLo, sumHi));
        auto chroma = [&](__m128i coef, uint8_t* out) {
            const __m128i m = _mm_madd_epi16(blocks, coef);
            const __m128i s = _mm_add_epi32(m, _mm_shuffle_epi32(m, 0xB1)); // lanes 0 and 2 hold the sums
            alignas(16) int32_t r[4];
            // The shift of 14 is 12 bits for the coefficients and 2 for the sum of four pixels. A
            // blue block gives 1020 x 1798 = 1833960, which shifts to 111, so U is 239.
            _mm_store_si128((__m128i*)r, _mm_srai_epi32(s, 14));
            out[0] = Clamp8(r[0] + 128);
            out[1] = Clamp8(r[2] + 128);
        };
        chroma(cU, u + x / 2);
        chroma(cV, v + x / 2);
    }
    if (x < width) RgbToYuvTwoRowsPlain<4>(p0 + x * 4, p1 + x * 4, y0 + x, y1 + x, u + x / 2, v + x / 2, width - x);
}
#endif

const TImageConverterSlots cPlain = {YuvToRgbTwoRowsPlain<4>, YuvToRgbTwoRowsPlain<3>, RgbToYuvTwoRowsPlain<4>,
                                     RgbToYuvTwoRowsPlain<3>};
TImageConverterSlots gActive = cPlain;
TImageConverterSlots gSse2 = cPlain;
std::once_flag gInitOnce;

// The constructor fills the tables and slots during static initialisation. The object has to stand
// below the slots and the once flag, since objects of one file are initialised in the order they
// are defined.
struct TAutoInit {
    TAutoInit() { InitializeImageConverters(); }
} gAutoInit;

// Each output sample is the mean of four samples, the fraction dropped. At factor 4 these are only
// 4 of the block's 16, at offsets 0 and 2 both ways. With 3 bytes a pixel, x = 1 and c = 0 then
// give i = 12 and j = 18.
void DownsizePlane(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int outW, int outH, int f, int bpp) {
    const int d = f / 2; // the second sample of a 4 x 4 block is two samples on; of a 2 x 2 block, one
    for (int y = 0; y < outH; ++y) {
        const uint8_t* r0 = src + int64_t(y) * f * srcPitch;
        const uint8_t* r1 = r0 + int64_t(d) * srcPitch;
        uint8_t* o = dst + int64_t(y) * dstPitch;
        for (int x = 0; x < outW; ++x)
            for (int c = 0; c < bpp; ++c) {
                const int i = x * f * bpp + c, j = i + d * bpp;
                o[x * bpp + c] = static_cast<uint8_t>((r0[i] + r0[j] + r1[i] + r1[j]) / 4);
            }
    }
}

} // namespace

void InitializeImageConverters() {
    std::call_once(gInitOnce, [] {
        BuildTables();
#if defined(__SSE2__)
        if (__builtin_cpu_supports("sse2")) {
            gActive.YuvToRgb32TwoRows = YuvToRgb32TwoRowsSse2;
            gActive.Rgb32ToYuvTwoRows = Rgb32ToYuvTwoRowsSse2;
            // Copied before the AVX2 routine can replace a slot, so this set stays at SSE2 on
            // newer processors too; without SSE2 it remains the plain set.
            gSse2 = gActive;
        }
#endif
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2")) gActive.YuvToRgb32TwoRows = YuvToRgb32TwoRowsAvx2;
#endif
    });
}

const TImageConverterSlots& PlainImageConverters() {
    return cPlain;
}

const TImageConverterSlots& ActiveImageConverters() {
    return gActive;
}

const TImageConverterSlots& Sse2ImageConverters() {
    return gSse2;
}

// SrcKind chooses the direction: a YUV source writes RGB, an RGB source writes the planes, and
// other kinds write nothing. DstKind is looked at only for a YUV source. A null pointer or an
// empty size returns without a report.
void ConvertYuvRgbFrameWith(const TImageConverterSlots& lSlots, uint8_t SrcKind, uint8_t DstKind, void* RGB,
                            int RGBPitch, void* YPlane, void* UPlane, void* VPlane, int LumaStride, int ChromaStride,
                            int Width, int Height, bool Flip) {
    if (!RGB || !YPlane || !UPlane || !VPlane || Width <= 0 || Height <= 0) return;
    auto rgb = static_cast<uint8_t*>(RGB);
    auto yp = static_cast<uint8_t*>(YPlane);
    auto up = static_cast<uint8_t*>(UPlane);
    auto vp = static_cast<uint8_t*>(VPlane);
    int64_t pitch = RGBPitch;
    if (Flip) {
        // Flipping is done on the RGB side alone, starting at its last row and stepping backwards.
        // With height 4 and pitch 256 the rows begin at 768, 512, 256 and 0.
        rgb += pitch * (Height - 1);
        pitch = -pitch;
    }
    const int pairs = Height / 2;
    if (SrcKind == cKindYuv || SrcKind == cKindYuvAlt) {
        if (DstKind != cKindRgb32 && DstKind != cKindRgb24) return;
        const auto two = DstKind == cKindRgb32 ? lSlots.YuvToRgb32TwoRows : lSlots.YuvToRgb24TwoRows;
        for (int i = 0; i < pairs; ++i, yp += 2 * LumaStride, up += ChromaStride, vp += ChromaStride, rgb += 2 * pitch)
            two(yp, yp + LumaStride, up, vp, rgb, rgb + pitch, Width);
        // The loop leaves the pointers on the last row: for height 5, two pairs move luma by four
        // rows and chroma by two, and the last luma row has a chroma row to itself.
        if (Height & 1) {
            if (DstKind == cKindRgb32)
                YuvToRgbRow<4>(yp, up, vp, rgb, Width);
            else
                YuvToRgbRow<3>(yp, up, vp, rgb, Width);
        }
    } else if (SrcKind == cKindRgb32 || SrcKind == cKindRgb24) {
        const auto two = SrcKind == cKindRgb32 ? lSlots.Rgb32ToYuvTwoRows : lSlots.Rgb24ToYuvTwoRows;
        for (int i = 0; i < pairs; ++i, yp += 2 * LumaStride, up += ChromaStride, vp += ChromaStride, rgb += 2 * pitch)
            two(rgb, rgb + pitch, yp, yp + LumaStride, up, vp, Width);
        if (Height & 1) {
            if (SrcKind == cKindRgb32)
                RgbToYuvOneRow<4>(rgb, yp, up, vp, Width);
            else
                RgbToYuvOneRow<3>(rgb, yp, up, vp, Width);
        }
    }
}

void ConvertYuvRgbFrame(uint8_t SrcKind, uint8_t DstKind, void* RGB, int RGBPitch, void* YPlane, void* UPlane,
                        void* VPlane, int LumaStride, int ChromaStride, int Width, int Height, bool Flip) {
    ConvertYuvRgbFrameWith(gActive, SrcKind, DstKind, RGB, RGBPitch, YPlane, UPlane, VPlane, LumaStride, ChromaStride,
                           Width, Height, Flip);
}

void CopyYuvFrame(const void* SrcY, const void* SrcU, const void* SrcV, int SrcLumaStride, int SrcChromaStride,
                  void* DstY, void* DstU, void* DstV, int DstLumaStride, int DstChromaStride, int Width, int Height,
                  bool Flip) {
    if (!SrcY || !DstY || !DstU || !DstV || Width <= 0 || Height <= 0) return;
    std::vector<uint8_t> grey;
    // With both chroma planes missing the picture is copied as grey, 128 being neutral chroma;
    // with just one missing nothing is written.
    if (!SrcU && !SrcV) {
        grey.assign(size_t(Height) * std::max(DstChromaStride, SrcChromaStride), 128);
        SrcU = SrcV = grey.data();
    }
    if (!SrcU || !SrcV) return;
    auto plane = [&](const void* s, int ss, void* d, int ds, int w, int h, int flipStart) {
        auto src = static_cast<const uint8_t*>(s);
        auto dst = static_cast<uint8_t*>(d);
        int64_t step = ds;
        if (Flip) {
            dst += int64_t(ds) * flipStart;
            step = -step;
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + step * y, src + int64_t(ss) * y, size_t(w));
    };
    plane(SrcY, SrcLumaStride, DstY, DstLumaStride, Width, Height, Height - 1);
    const int cw = Width / 2, ch = Height / 2;
    const int cs = grey.empty() ? SrcChromaStride : 0; // the grey rows are all alike
    plane(SrcU, cs, DstU, DstChromaStride, cw, ch, (Height + 1) / 2 - 1);
    plane(SrcV, cs, DstV, DstChromaStride, cw, ch, (Height + 1) / 2 - 1);
}

void DownsizeImage(uint8_t Kind, TDownSizeFactor Factor, const void* Src, int Width, int Height, void* Dst,
                   int SrcPitch, int DstPitch) {
    if (Factor == TDownSizeFactor::dsFactor1 || !Src || !Dst || Width <= 0 || Height <= 0) return;
    const int f = Factor == TDownSizeFactor::dsFactor2 ? 2 : 4;
    auto src = static_cast<const uint8_t*>(Src);
    auto dst = static_cast<uint8_t*>(Dst);
    if (Kind == cKindYuv || Kind == cKindYuvAlt) {
        // planes lie contiguously: Y, then the two chroma planes of half the sizes
        const int outW = f == 2 ? (Width / 2) & ~1 : (Width / 4) & ~3;
        // Output sizes are rounded down so that the half-size chroma planes have whole dimensions:
        // height 1080 gives 540 at factor 2, while at factor 4 its 270 becomes 268, with 134
        // chroma rows.
        const int outH = f == 2 ? (Height / 2) & ~1 : (Height / 4) & ~3;
        DownsizePlane(src, Width, dst, outW, outW, outH, f, 1);
        const int cw = Width / 2, chh = Height / 2, ocw = outW / 2, och = outH / 2;
        // Rows are packed here, and the pitch arguments play no part for YUV. For 640 x 480 the
        // first chroma plane starts at byte 307200 and the second 76800 bytes later.
        const uint8_t* s1 = src + int64_t(Width) * Height;
        uint8_t* d1 = dst + int64_t(outW) * outH;
        DownsizePlane(s1, cw, d1, ocw, ocw, och, f, 1);
        DownsizePlane(s1 + int64_t(cw) * chh, cw, d1 + int64_t(ocw) * och, ocw, ocw, och, f, 1);
    } else if (Kind == cKindRgb32 || Kind == cKindRgb24) {
        const int bpp = Kind == cKindRgb32 ? 4 : 3;
        const int outW = Width / f;
        const int outH = (Height / f) & ~1;
        // A pitch of 0 stands for rows without padding: 101 pixels of 3 bytes make 303 bytes, not
        // rounded up to a multiple of 4.
        DownsizePlane(src, SrcPitch ? SrcPitch : Width * bpp, dst, DstPitch ? DstPitch : outW * bpp, outW, outH, f,
                      bpp);
    }
}
