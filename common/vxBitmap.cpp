/*
 * Keeps a 32-bit bitmap as an info header (FInfo) and a block of four-byte pixels without row
 * padding (FPixels), and copies, recolours, scales and compresses it. AllocateBitmap sets up both
 * parts and FreeBitmap drops both; methods that change pixels in place get at them through Map and
 * do nothing when it reports that there are none. Both StretchBlt methods and StretchRawBitmap
 * choose between a plain row copy and one integer bilinear scaler. The free functions at the end
 * convert between pixels and a grid of 10000 units and work on pixel rows owned by the caller.
 */
#include "common/vxBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/vxCommonZLib.h"
#include "common/vxLog.h"

namespace {

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The top byte is widened to unsigned before its shift, since shifting a set high bit into the
// sign of an int is not a valid way to build the value.
uint32_t GetLE32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bilinear scaler over pixels of Bpp bytes. Rectangles are 16.16 fixed point, positions 32.32; horizontal
// weights have 16-bit and vertical weights 8-bit precision. Source samples are clamped to the source, so a
// rectangle reaching outside it replicates the edge instead of reading past the buffer.
// Only destination pixels inside the clip (cx0, cy0)-(cx1, cy1) are written; the clip lies inside the destination.
// Each source row is first scaled across (kept for the destination rows after it), then two such rows are blended
// into a destination row; with SSE2 both passes run on 16-bit lanes with the same integer sums as the plain loops.
template <int Bpp>
void ScaleBilinear(uint8_t* dst, int dstPitch, int dstW, int dstH, int64_t d0x, int64_t d0y, int64_t d1x, int64_t d1y,
                   int64_t s0x, int64_t s0y, int64_t s1x, int64_t s1y, const uint8_t* src, int srcPitch, int W, int H,
                   int cx0, int cy0, int cx1, int cy1) {
    // An empty destination would divide by zero in the step, and an empty source has no edge pixel
    // to repeat.
    if (d1x == d0x || d1y == d0y || W <= 0 || H <= 0) return;
    // Source pixels per destination pixel in 32.32. Scaling 4 columns to 8 gives 0.5, stored as
    // 0x80000000.
    const int64_t stepX = ((s1x - s0x) * (int64_t(1) << 32)) / (d1x - d0x);
    const int64_t stepY = ((s1y - s0y) * (int64_t(1) << 32)) / (d1y - d0y);
    // Source position under the centre of the first destination pixel. For a rectangle on whole
    // pixels the centre lies 0x8000, half a pixel, inside the edge, so half a step is added: 0.25
    // in the 4 to 8 example.
    int64_t posX0 = s0x * 65536 + stepX * ((0x8000 - d0x) & 0xFFFF) / 65536;
    int64_t posY = s0y * 65536 + stepY * ((0x8000 - d0y) & 0xFFFF) / 65536;
    // A destination pixel belongs to the rectangle by its centre, hence the rounding by half a
    // pixel before the fraction is cut off.
    int x0 = static_cast<int>((d0x + 0x8000) >> 16), x1 = static_cast<int>((d1x + 0x8000) >> 16);
    int y0 = static_cast<int>((d0y + 0x8000) >> 16), y1 = static_cast<int>((d1y + 0x8000) >> 16);
    cx0 = std::max(cx0, 0);
    cy0 = std::max(cy0, 0);
    if (x0 < cx0) {
        // Columns cut off on the left still advance the source position. A clipped drawing
        // therefore yields the same pixels as the matching part of an unclipped one.
        posX0 += stepX * (cx0 - x0);
        x0 = cx0;
    }
    if (y0 < cy0) {
        posY += stepY * (cy0 - y0);
        y0 = cy0;
    }
    x1 = std::min({x1, dstW, cx1});
    y1 = std::min({y1, dstH, cy1});
    if (x1 <= x0 || y1 <= y0) return;
    // Half a source pixel is taken off because sample k has its centre at k + 0.5. Afterwards the
    // whole part is the index of the left sample and the fraction is the weight of the right one.
    // In the 4 to 8 example the positions run -0.25, 0.25, 0.75, so the first column repeats the
    // edge and the second has weight 0x4000.
    posX0 -= int64_t(0x80000000);
    posY -= int64_t(0x80000000);
    const int n = x1 - x0;
    // Per destination column: the byte offset of its left source sample and the right one's weight, the same for
    // every row. Columns left of the first or right of the last source column repeat that edge pixel; as the
    // position moves one way, those lie before and after the run [inner0, inner1) that blends two samples.
    std::vector<int32_t> colOffset(static_cast<size_t>(n));
    std::vector<uint16_t> colWeight(static_cast<size_t>(n) * 4); // four copies: one per 16-bit lane of a pixel
    // From this position on there is no right neighbour. Inner columns stay below it, so reading
    // the sample after colOffset remains within the source row.
    const int64_t lastCol = int64_t(W - 1) << 32;
    int inner0 = n, inner1 = n;
    {
        int64_t pos = posX0;
        for (int i = 0; i < n; ++i, pos += stepX) {
            const bool inner = pos >= 0 && pos < lastCol;
            if (inner && inner0 == n) inner0 = i;
            if (!inner && inner0 != n && inner1 == n) inner1 = i;
            const int x = pos < 0 ? 0 : pos >= lastCol ? W - 1 : static_cast<int>(pos >> 32);
            const uint16_t w = inner ? static_cast<uint16_t>((pos & 0xFFFFFFFF) >> 16) : 0;
            colOffset[size_t(i)] = x * Bpp;
            for (int c = 0; c < 4; ++c)
                colWeight[size_t(i) * 4 + c] = w;
        }
        // No column blends, for example with a source one pixel wide. The run is made empty at the
        // start, which leaves all columns to the last loop of resample.
        if (inner0 == n) inner0 = inner1 = 0;
    }
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(size_t(n) * Bpp), std::vector<uint8_t>(size_t(n) * Bpp)};
    // -1 matches no source row, so the first call of need fills both buffers.
    int rowOf[2] = {-1, -1};
    // Scales one source row across into out, which receives n pixels. The edge columns before and
    // after the inner run go through the plain loop, where weight 0 copies the pixel without
    // touching a right neighbour.
    auto resample = [&](int srcRow, uint8_t* out) {
        const uint8_t* s = src + int64_t(srcRow) * srcPitch;
        auto plain = [&](int i) {
            uint8_t* o = out + i * Bpp;
            const uint8_t* a = s + colOffset[size_t(i)];
            const int w = colWeight[size_t(i) * 4];
            if (w == 0) {
                std::memcpy(o, a, Bpp);
                return;
            }
            for (int c = 0; c < Bpp; ++c)
                o[c] = static_cast<uint8_t>(a[c] + (((a[c + Bpp] - a[c]) * w) >> 16));
        };
        for (int i = 0; i < inner0; ++i)
            plain(i);
        int i = inner0;
#if defined(__SSE2__)
        if constexpr (Bpp == 4) {
            // a + floor((b - a) * w / 2^16) with w read as a signed 16-bit number: the high half of the signed
            // product lacks (b - a) exactly where w >= 2^15, which the sign mask of w adds back.
            const __m128i zero = _mm_setzero_si128();
            // Blends columns k and k + 1 at once. Each 8-byte load fetches a left pixel together
            // with its right neighbour, and the unpacking then gathers both left pixels in a and
            // both right ones in b. The weight load takes eight values, the four copies for each
            // of the two columns.
            auto two = [&](int k) {
                const __m128i p0 = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + colOffset[size_t(k)])), zero);
                const __m128i p1 = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + colOffset[size_t(k) + 1])), zero);
                const __m128i a = _mm_unpacklo_epi64(p0, p1), b = _mm_unpackhi_epi64(p0, p1);
                const __m128i d = _mm_sub_epi16(b, a);
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&colWeight[size_t(k) * 4]));
                const __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(d, w), _mm_and_si128(d, _mm_srai_epi16(w, 15)));
                return _mm_add_epi16(a, hi);
            };
            // Four columns make one 16-byte store. The loop must stop at inner1, because the
            // vector code always reads a right neighbour; what is left over goes to the plain
            // loop.
            for (; i + 4 <= inner1; i += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(two(i), two(i + 2)));
        }
#endif
        for (; i < inner1; ++i)
            plain(i);
        for (; i < n; ++i)
            plain(i);
    };
    // rows[0] holds the upper and rows[1] the lower source row of the current destination row; a row
    // resampled for one destination row is kept for the following ones
    auto need = [&](int upper, int lower) {
        // Moving from source rows 0 and 1 to rows 1 and 2, the old lower row becomes the upper
        // one, so the swap leaves only row 2 to be resampled. The second condition does the same
        // for a position that moves upwards.
        if (rowOf[1] == upper || rowOf[0] == lower) {
            std::swap(rows[0], rows[1]);
            std::swap(rowOf[0], rowOf[1]);
        }
        if (rowOf[0] != upper) {
            resample(upper, rows[0].data());
            rowOf[0] = upper;
        }
        if (rowOf[1] != lower) {
            resample(lower, rows[1].data());
            rowOf[1] = lower;
        }
    };
    const int bytes = n * Bpp;
    for (int y = y0; y < y1; ++y, posY += stepY) {
        // The shift rounds down for negative positions too: -0.25 gives -1, so both rows clamp to
        // 0 and the edge row is copied as it stands.
        const int64_t fl = posY >> 32;
        const int upper = static_cast<int>(std::clamp<int64_t>(fl, 0, H - 1));
        const int lower = static_cast<int>(std::clamp<int64_t>(fl + 1, 0, H - 1));
        const int w8 = static_cast<int>((posY & 0xFFFFFFFF) >> 24);
        uint8_t* d = dst + int64_t(y) * dstPitch + int64_t(x0) * Bpp;
        need(upper, lower);
        if (w8 == 0 || upper == lower) {
            std::memcpy(d, rows[0].data(), size_t(bytes));
            continue;
        }
        // The row nearer the position plus the rounded-up share of the other: base - floor((base - other) * wt
        // / 256), wt at most 128, so every product fits a signed 16-bit lane.
        const uint8_t* base = w8 < 128 ? rows[0].data() : rows[1].data();
        const uint8_t* other = w8 < 128 ? rows[1].data() : rows[0].data();
        const int wt = w8 < 128 ? w8 : 256 - w8;
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), vwt = _mm_set1_epi16(int16_t(wt));
        auto half = [&](__m128i b, __m128i o) {
            return _mm_sub_epi16(b, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, o), vwt), 8));
        };
        // The weight is the same for the whole row, so the blocks need not end on pixel boundaries
        // and this loop serves three-byte pixels as well.
        for (; i + 16 <= bytes; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                             _mm_packus_epi16(half(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(o, zero)),
                                              half(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(o, zero))));
        }
#endif
        for (; i < bytes; ++i)
            d[i] = static_cast<uint8_t>(base[i] - (((base[i] - other[i]) * wt) >> 8));
    }
}

// Adapts whole-pixel rectangles and pitches counted in pixels to the scaler's 16.16 coordinates
// and byte pitches. Without a clip the whole destination may be written; a clip reaching outside
// it is cut back by the scaler.
void Scale32(uint8_t* dst, int dstPitchPx, int dstW, int dstH, const TRect& d, const uint8_t* src, int srcPitchPx,
             int W, int H, const TRect& s, const TRect* clip = nullptr) {
    const TRect c = clip ? *clip : Rect(0, 0, dstW, dstH);
    ScaleBilinear<4>(dst, dstPitchPx * 4, dstW, dstH, int64_t(d.Left) << 16, int64_t(d.Top) << 16,
                     int64_t(d.Right) << 16, int64_t(d.Bottom) << 16, int64_t(s.Left) << 16, int64_t(s.Top) << 16,
                     int64_t(s.Right) << 16, int64_t(s.Bottom) << 16, src, srcPitchPx * 4, W, H, c.Left, c.Top, c.Right,
                     c.Bottom);
}

// Rounds a row of three-byte pixels up to a multiple of four bytes: 5 pixels take 15 bytes and get
// a pitch of 16.
int Pitch24(int w) {
    return (w * 3 + 3) / 4 * 4;
}

// Copies row by row without any bounds test, so the caller must have fitted both rectangles into
// their buffers. Source and destination rows must not overlap, as memcpy requires.
void CopyRect(uint8_t* dst, int dstPitch, int dstX, int dstY, const uint8_t* src, int srcPitch, int srcX, int srcY,
              int w, int h, int bpp) {
    for (int i = 0; i < h; ++i)
        std::memcpy(dst + int64_t(dstY + i) * dstPitch + dstX * bpp, src + int64_t(srcY + i) * srcPitch + srcX * bpp,
                    size_t(w) * bpp);
}

// Zero or negative sizes are not caught here; callers that go on to copy test for them separately.
// The sums are plain int additions.
bool RectInside(int x, int y, int w, int h, int W, int H) {
    return x >= 0 && x < W && y >= 0 && y < H && x + w <= W && y + h <= H;
}

} // namespace

TvxBitmap::TvxBitmap(int lWidth, int lHeight) {
    AllocateBitmap(lWidth, lHeight);
}

// Reads a signed number, as the height field may be negative. The header must exist, which is why
// both Assign methods test FInfo for being empty first.
int TvxBitmap::HeaderField(int lOffset) const {
    return static_cast<int32_t>(GetLE32(FInfo.data() + lOffset));
}

// Builds a fresh header and zeroed pixels, that is black with alpha 0. The header keeps the height
// with its sign while FHeight is its absolute value: 3 by -2 stores -2, but has two rows and 24
// bytes. A negative width leaves a header without pixels.
void TvxBitmap::AllocateBitmap(int lWidth, int lHeight) {
    FInfo.assign(cInfoSize, 0);
    PutLE32(FInfo.data(), cHeaderSize);
    PutLE32(FInfo.data() + 4, static_cast<uint32_t>(lWidth));
    PutLE32(FInfo.data() + 8, static_cast<uint32_t>(lHeight));
    // One plane and 32 bits per pixel, the low bytes of two 16-bit header fields.
    FInfo[12] = 1;
    FInfo[14] = 32;
    FWidth = std::max(lWidth, 0);
    FHeight = std::abs(lHeight);
    FPixels.assign(size_t(FWidth) * FHeight * 4, 0);
    FBitmapLength = FWidth > 0 ? FWidth * 4 * FHeight : 0;
}

void TvxBitmap::FreeBitmap() {
    FBitmapLength = 0;
    FPixels.clear();
    // clear alone would keep the capacity, so the vector is also asked to give its memory back.
    FPixels.shrink_to_fit();
    FInfo.clear();
    FWidth = FHeight = 0;
}

// The access mode makes no difference here: the caller gets a pointer straight into FPixels, good
// until the pixels are reallocated or freed. A bitmap with a header but no pixels fails like one
// that was never allocated. The pitch is exactly four bytes per pixel, which lets other methods
// walk the pixels as one run of FBitmapLength bytes.
bool TvxBitmap::Map(TMapAccess, TBitmapData& Data) {
    if (FInfo.empty() || FPixels.empty()) {
        Data = TBitmapData{};
        return false;
    }
    Data.Data = FPixels.data();
    Data.Pitch = FWidth * 4;
    Data.Width = FWidth;
    Data.Height = FHeight;
    return true;
}

// Reads what ToByteArray writes: compressed bytes holding the header followed by the pixels. The
// caller owns the result. Empty input, or input that decompresses to nothing, gives a bitmap
// without pixels rather than null; data shorter than its header promises raises EvxBitmapError.
TvxBitmap* TvxBitmap::CreateFromByteArray(const TBytes& lData) {
    auto result = std::make_unique<TvxBitmap>();
    if (lData.empty()) return result.release();
    const TBytes raw = DecompressBytes(lData);
    if (raw.empty()) return result.release();
    if (raw.size() < size_t(cInfoSize)) throw EvxBitmapError(u"Bitmap data too short");
    const int32_t w = static_cast<int32_t>(GetLE32(raw.data() + 4));
    const int32_t h = static_cast<int32_t>(GetLE32(raw.data() + 8));
    // reject sizes the data cannot hold before allocating anything for them
    const int64_t need = int64_t(std::max(w, 0)) * 4 * std::abs(int64_t(h));
    // INT32_MIN has no positive counterpart in an int, so AllocateBitmap could not take its
    // absolute value. Bytes beyond the needed ones are accepted and ignored.
    if (w < 0 || h == INT32_MIN || int64_t(raw.size()) - cInfoSize < need)
        throw EvxBitmapError(u"Bitmap data too short");
    // Only width and height are taken from the data; the other header fields are set anew. The
    // sign of the height survives the round trip.
    result->AllocateBitmap(w, h);
    if (result->FBitmapLength > 0)
        std::memcpy(result->FPixels.data(), raw.data() + cInfoSize, size_t(result->FBitmapLength));
    return result.release();
}

// Packs the complete header before the pixels so that CreateFromByteArray can restore the size.
// Without pixels the result is empty, which that method turns back into an empty bitmap.
TBytes TvxBitmap::ToByteArray() {
    TBitmapData d;
    if (!Map(TMapAccess::Read, d)) return {};
    TBytes raw(FInfo);
    raw.insert(raw.end(), FPixels.begin(), FPixels.begin() + FBitmapLength);
    Unmap(d);
    return CompressBytes(raw);
}

// Storage is reused when the size already matches, so repeated assignments of equally sized
// pictures do not allocate. The copy is limited to the shorter of both pixel blocks.
void TvxBitmap::Assign(const TvxBitmap& lSource) {
    if (FInfo.empty() || HeaderField(4) != lSource.Width() || HeaderField(8) != lSource.Height()) {
        FreeBitmap();
        AllocateBitmap(lSource.Width(), lSource.Height());
    }
    std::memcpy(FPixels.data(), lSource.FPixels.data(), size_t(std::min(FBitmapLength, lSource.FBitmapLength)));
}

// Takes unpadded 32-bit pixels, recognised by bytes per pixel: 80 bytes for 5 by 4 give 4 and are
// accepted, 60 give 3 and are not. With a rejected format a bitmap of another size is freed and
// stays empty, while one of the same size keeps its old pixels.
void TvxBitmap::Assign(const TBytes& lRawData, int lWidth, int lHeight) {
    const int64_t pixels = int64_t(lWidth) * lHeight;
    const int bpp = pixels > 0 ? static_cast<int>(int64_t(lRawData.size()) / pixels) : 0;
    if (FInfo.empty() || HeaderField(4) != lWidth || HeaderField(8) != lHeight) {
        FreeBitmap();
        if (bpp == 4) AllocateBitmap(lWidth, lHeight);
    }
    TBitmapData d;
    if (bpp != 4 || !Map(TMapAccess::Write, d)) return;
    CopyRect(d.Data, d.Pitch, 0, 0, lRawData.data(), lWidth * 4, 0, 0, std::min(lWidth, FWidth),
             std::min(std::abs(lHeight), FHeight), 4);
}

// A stride of 0 means that the source rows are packed like this bitmap's. The source comes without
// a length, so it must hold FHeight rows at that stride.
void TvxBitmap::CopyAndMakeOpaque(const void* lSource, bool lFlipVertical, int lStride) {
    TBitmapData d;
    if (!lSource || !Map(TMapAccess::Write, d)) return;
    int stride = lStride == 0 ? d.Pitch : lStride;
    auto src = static_cast<const uint8_t*>(lSource);
    if (lFlipVertical) {
        // Starting at the last source row with a negated stride reads the rows upwards, so the
        // copy routine needs no flip of its own.
        src += int64_t(stride) * (FHeight - 1);
        stride = -stride;
    }
    CopyPixelsOpaque(src, d.Data, stride, d.Pitch, FWidth, FHeight);
}

// The source must have this bitmap's size and no row padding, as both are walked with one index.
// Alpha is copied unchanged.
void TvxBitmap::CopyAndSwapRB(const void* lSource) {
    TBitmapData d;
    if (!lSource || !Map(TMapAccess::Write, d)) return;
    auto s = static_cast<const uint8_t*>(lSource);
    for (int i = 0; i < FBitmapLength; i += 4) {
        d.Data[i] = s[i + 2];
        d.Data[i + 1] = s[i + 1];
        d.Data[i + 2] = s[i];
        d.Data[i + 3] = s[i + 3];
    }
}

// Rotates each pixel by one byte: source bytes 0, 1, 2, 3 are stored in the order 1, 2, 3, 0, so a
// leading alpha byte ends up last. Flipping changes only the destination row; source rows are read
// in order and must be unpadded.
void TvxBitmap::CopyAndShiftMostBytetoBottomByte(const void* lSource, bool lFlipVertical) {
    TBitmapData d;
    if (!lSource || !Map(TMapAccess::Write, d)) return;
    auto s = static_cast<const uint8_t*>(lSource);
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t* sr = s + int64_t(y) * FWidth * 4;
        uint8_t* dr = d.Data + int64_t(lFlipVertical ? FHeight - 1 - y : y) * d.Pitch;
        for (int x = 0; x < FWidth * 4; x += 4) {
            dr[x] = sr[x + 1];
            dr[x + 1] = sr[x + 2];
            dr[x + 2] = sr[x + 3];
            dr[x + 3] = sr[x];
        }
    }
}

void TvxBitmap::MakeOpaque() {
    TBitmapData d;
    if (Map(TMapAccess::ReadWrite, d)) MakePixelsOpaque(d.Data, d.Pitch, FWidth, FHeight);
}

void TvxBitmap::SwapRB() {
    TBitmapData d;
    if (!Map(TMapAccess::ReadWrite, d)) return;
    for (int i = 0; i < FBitmapLength; i += 4)
        std::swap(d.Data[i], d.Data[i + 2]);
}

void TvxBitmap::SwapRBAndMakeOpaque() {
    TBitmapData d;
    if (!Map(TMapAccess::ReadWrite, d)) return;
    for (int i = 0; i < FBitmapLength; i += 4) {
        std::swap(d.Data[i], d.Data[i + 2]);
        d.Data[i + 3] = 255;
    }
}

void TvxBitmap::FlipVertical() {
    TBitmapData d;
    if (!Map(TMapAccess::ReadWrite, d)) return;
    // Rows are read from a full copy, because from the middle on the source rows have already been
    // overwritten. The height in the header keeps its sign.
    const TBytes copy(FPixels);
    for (int y = 0; y < FHeight; ++y)
        std::memcpy(d.Data + int64_t(FHeight - 1 - y) * d.Pitch, copy.data() + int64_t(y) * d.Pitch, size_t(d.Pitch));
}

void TvxBitmap::Clear() {
    TBitmapData d;
    if (!Map(TMapAccess::Write, d)) return;
    // Opaque black, unlike the zeroed pixels of a new bitmap, whose alpha is 0.
    for (int i = 0; i < FBitmapLength; i += 4)
        PutLE32(d.Data + i, 0xFF000000u);
}

void TvxBitmap::Transform(TvxTransformMode lMode) {
    TBitmapData d;
    if (lMode == TvxTransformMode::tmNone || !Map(TMapAccess::ReadWrite, d)) return;
    for (int i = 0; i < FBitmapLength; i += 4) {
        uint8_t* p = d.Data + i;
        // Green alone stands for the brightness, which spares a weighted sum of the three
        // channels. It is read before the channels are overwritten.
        const uint8_t g = p[1];
        switch (lMode) {
        case TvxTransformMode::tmFastGrayscale:
            p[0] = p[1] = p[2] = g;
            break;
        case TvxTransformMode::tmFastLightGrayscale:
            // Squeezes the range into 128 to 255: green 100 becomes 128 + 50 = 178.
            p[0] = p[1] = p[2] = uint8_t(128 + (g >> 1));
            break;
        default:
            // The remaining mode lightens each channel by itself and so keeps the hue: 0 becomes
            // 128 and 255 stays 255.
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(128 + (p[c] >> 1));
            break;
        }
        p[3] = 255;
    }
}

// Estimates the mean colour from 211 evenly spaced pixels, so the cost does not grow with the
// size. The answer has red in bits 16 to 23, green in 8 to 15 and blue lowest, with a zero top
// byte. 0 stands both for black and for no bitmap.
uint32_t TvxBitmap::FastAverage() {
    TBitmapData d;
    if (!Map(TMapAccess::Read, d)) return 0;
    constexpr int cSamples = 211;
    // Dividing before multiplying by 4 keeps each sample on the first byte of a pixel: 640 by 480
    // gives 307200 / 211 = 1455 pixels, or 5820 bytes. Below 211 pixels the step is 0 and only the
    // first pixel counts.
    const int64_t step = int64_t(FWidth) * FHeight / cSamples * 4;
    uint32_t sum[3] = {0, 0, 0};
    for (int i = 0; i < cSamples; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += d.Data[step * i + c];
    uint32_t avg[3];
    for (int c = 0; c < 3; ++c)
        avg[c] = std::min<uint32_t>(sum[c] / cSamples, 255);
    return (avg[2] << 16) | (avg[1] << 8) | avg[0];
}

namespace {

uint8_t ClampByte(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

} // namespace

// A rebuilt line is the rounded average of the kept lines around it plus a quarter of its own detail against the
// rebuilt field's lines two above and two below (old values: the field as it was captured). Every byte of a row,
// alpha included, is treated alike.
void TvxBitmap::Deinterlace(bool lBottomFieldFirst) {
    TBitmapData d;
    if (!Map(TMapAccess::ReadWrite, d)) return;
    const int rows = RealHeight();
    if (rows < 2) {
        Unmap(d);
        return;
    }
    const size_t bytes = size_t(d.Width) * 4;
    // Counts lines from the top, or from the bottom when the bottom field comes first, so one loop
    // serves both orders. Even steps are the kept lines, odd steps the rebuilt ones.
    auto line = [&](int lStep) {
        return d.Data + size_t(lBottomFieldFirst ? rows - 1 - lStep : lStep) * size_t(d.Pitch);
    };
    // The old value of the rebuilt line two above; the first rebuilt line stands in for its own.
    std::vector<uint8_t> above(line(1), line(1) + bytes);
    std::vector<uint8_t> own(bytes);
    const int fullSteps = rows / 2 - 1;
    for (int s = 0; s < fullSteps; ++s) {
        uint8_t* r = line(2 * s + 1);
        const uint8_t* c = line(2 * s);
        const uint8_t* dn = line(2 * s + 2);
        const uint8_t* e = line(2 * s + 3);
        // The captured values are saved before the line is overwritten, because the next step
        // needs them as its line two above.
        std::copy_n(r, bytes, own.data());
        for (size_t i = 0; i < bytes; ++i) {
            const int detail = (own[i] - ((above[i] + e[i] + 1) >> 1)) / 4;
            r[i] = ClampByte(((c[i] + dn[i] + 1) >> 1) + detail);
        }
        // Hands the saved values to the next step and recycles the other buffer without copying.
        above.swap(own);
    }
    // The last rebuilt line has no kept line below it and no rebuilt one two below.
    const int last = 2 * (rows / 2) - 1;
    uint8_t* r = line(last);
    const uint8_t* c = line(last - 1);
    for (size_t i = 0; i < bytes; ++i) {
        // The line's own value replaces the missing neighbour below. With only two rows, above is
        // this very line, so the detail is 0 and the kept line is simply repeated.
        const int detail = (r[i] - ((r[i] + above[i] + 1) >> 1)) / 4;
        r[i] = ClampByte(c[i] + detail);
    }
    Unmap(d);
}

// True tells that the picture was resized on the regular path, not that drawing succeeded: an
// unscaled copy and the general path also answer false after drawing.
bool TvxBitmap::StretchBlt(int lDstX, int lDstY, int lDstW, int lDstH, const TvxBitmap* lSrc, int lSrcX, int lSrcY,
                           int lSrcW, int lSrcH) {
    TBitmapData s, d;
    // Map is not a const method, but the source is only read through it.
    if (!lSrc || !const_cast<TvxBitmap*>(lSrc)->Map(TMapAccess::Read, s)) return false;
    const bool whole = lDstX == 0 && lDstY == 0 && lDstW == FWidth && lDstH == FHeight;
    if (!Map(whole ? TMapAccess::Write : TMapAccess::ReadWrite, d)) return false;
    if (s.Width == 0 || s.Height == 0 || lSrcW == 0 || lSrcH == 0 || lDstW == 0 || lDstH == 0) return false;
    const TRect dr = Rect(lDstX, lDstY, lDstX + lDstW, lDstY + lDstH);
    const TRect sr = Rect(lSrcX, lSrcY, lSrcX + lSrcW, lSrcY + lSrcH);
    if (!RectInside(lSrcX, lSrcY, lSrcW, lSrcH, s.Width, s.Height) || s.Width < 2 || lSrcW < 2 || lSrcH < 2) {
        // the general drawing path: the scaler clamps its samples to the source
        Scale32(d.Data, FWidth, FWidth, FHeight, dr, s.Data, s.Width, s.Width, s.Height, sr);
        return false;
    }
    if (lSrcW == lDstW && lSrcH == lDstH) {
        // A copy that overhangs the destination goes to the scaler for its clipping. At equal
        // sizes each position falls exactly on a sample, so the pixels still come through
        // unchanged.
        if (!RectInside(lDstX, lDstY, lDstW, lDstH, FWidth, FHeight)) {
            Scale32(d.Data, FWidth, FWidth, FHeight, dr, s.Data, s.Width, s.Width, s.Height, sr);
            return false;
        }
        CopyRect(d.Data, d.Pitch, lDstX, lDstY, s.Data, s.Pitch, lSrcX, lSrcY, lSrcW, lSrcH, 4);
        return false;
    }
    Scale32(d.Data, FWidth, FWidth, FHeight, dr, s.Data, s.Width, s.Width, s.Height, sr);
    return true;
}

// Same job for raw unpadded pixels, with two differences: a source rectangle that is too small or
// reaches outside raises an exception, and drawing can be limited to a clip. The result tells
// whether the sizes differ, so a plain copy gives false.
bool TvxBitmap::StretchBlt(int lDstX, int lDstY, int lDstW, int lDstH, const TBytes& lSrcRawBitmap, int lBitmapWidth,
                           int lBitmapHeight, int lSrcX, int lSrcY, int lSrcW, int lSrcH, const TRect* lClip) {
    if (lSrcRawBitmap.empty() || lBitmapWidth <= 0 || lBitmapHeight <= 0 || lSrcW == 0 || lSrcH == 0 || lDstW == 0 ||
        lDstH == 0)
        return false;
    // Bytes per pixel are rounded down before the conversion to bits, so a few surplus bytes do
    // not matter.
    const int64_t bits = int64_t(lSrcRawBitmap.size()) / (int64_t(lBitmapWidth) * lBitmapHeight) * 8;
    if (bits != 32) return false;
    TBitmapData d;
    if (!Map(TMapAccess::ReadWrite, d)) return false;
    if (!RectInside(lSrcX, lSrcY, lSrcW, lSrcH, lBitmapWidth, lBitmapHeight) || lBitmapWidth < 2 || lSrcW < 2 ||
        lSrcH < 2)
        throw EInvalidOperation(u"TvxBitmap.StretchBlt not implemented yet for this format.");
    const TRect dr = Rect(lDstX, lDstY, lDstX + lDstW, lDstY + lDstH);
    const TRect sr = Rect(lSrcX, lSrcY, lSrcX + lSrcW, lSrcY + lSrcH);
    // A clip rules out the direct copy, since CopyRect writes its whole rectangle.
    if (!lClip && lSrcW == lDstW && lSrcH == lDstH && RectInside(lDstX, lDstY, lDstW, lDstH, FWidth, FHeight)) {
        CopyRect(d.Data, d.Pitch, lDstX, lDstY, lSrcRawBitmap.data(), lBitmapWidth * 4, lSrcX, lSrcY, lSrcW, lSrcH, 4);
        return false;
    }
    Scale32(d.Data, FWidth, FWidth, FHeight, dr, lSrcRawBitmap.data(), lBitmapWidth, lBitmapWidth, lBitmapHeight, sr,
            lClip);
    return lSrcW != lDstW || lSrcH != lDstH;
}

// True only when pixels were scaled; an equally sized copy answers false just as rejected input
// does. The source rectangle must lie inside the source, whereas a scaled destination may overhang
// and is clipped.
bool StretchRawBitmap(void* Dst, int DstWidth, int DstHeight, const TRect& DstRect, const void* Src, int SrcWidth,
                      int SrcHeight, const TRect& SrcRect, int BitCount) {
    if (!Src || !Dst || DstWidth <= 0 || DstHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0 || SrcRect.Width() <= 0 ||
        SrcRect.Height() <= 0)
        return false;
    if (!RectInside(SrcRect.Left, SrcRect.Top, SrcRect.Width(), SrcRect.Height(), SrcWidth, SrcHeight) ||
        SrcRect.Width() < 2 || SrcWidth < 2 || SrcHeight < 2)
        return false;
    auto dst = static_cast<uint8_t*>(Dst);
    auto src = static_cast<const uint8_t*>(Src);
    if (DstRect.Width() == SrcRect.Width() && DstRect.Height() == SrcRect.Height()) {
        if (BitCount != 32 && BitCount != 24) return false;
        const int bpp = BitCount / 8;
        if (!RectInside(DstRect.Left, DstRect.Top, DstRect.Width(), DstRect.Height(), DstWidth, DstHeight))
            return false;
        CopyRect(dst, DstWidth * bpp, DstRect.Left, DstRect.Top, src, SrcWidth * bpp, SrcRect.Left, SrcRect.Top,
                 SrcRect.Width(), SrcRect.Height(), bpp);
        return false;
    }
    if (BitCount == 32) {
        Scale32(dst, DstWidth, DstWidth, DstHeight, DstRect, src, SrcWidth, SrcWidth, SrcHeight, SrcRect);
    } else if (BitCount == 24) {
        ScaleBilinear<3>(dst, Pitch24(DstWidth), DstWidth, DstHeight, int64_t(DstRect.Left) << 16,
                         int64_t(DstRect.Top) << 16, int64_t(DstRect.Right) << 16, int64_t(DstRect.Bottom) << 16,
                         int64_t(SrcRect.Left) << 16, int64_t(SrcRect.Top) << 16, int64_t(SrcRect.Right) << 16,
                         int64_t(SrcRect.Bottom) << 16, src, Pitch24(SrcWidth), SrcWidth, SrcHeight, 0, 0, DstWidth,
                         DstHeight);
    } else {
        return false;
    }
    return true;
}

// Maps a pixel position to a grid of 10000 units across the given size, so that it can be applied
// to a picture of another size: 320 of 640 gives 5000. A size of zero or less gives 0 instead of a
// division by zero.
TPoint GetPointToWorldCoordinates(TPoint Point, int Width, int Height) {
    TPoint r;
    return GuardedRoutine(u"GetPointToWorldCoordinates", r, [&] {
        r.X = Width > 0 ? static_cast<int32_t>(std::nearbyint(static_cast<long double>(Point.X) / Width * 10000)) : 0;
        r.Y = Height > 0 ? static_cast<int32_t>(std::nearbyint(static_cast<long double>(Point.Y) / Height * 10000)) : 0;
        return r;
    });
}

// The reverse mapping: 5000 on a width of 640 gives 320. Rounding to the nearest number matters
// for the way back, as pixel 1 of 3 becomes 3333, which returns as 0.9999 and must end up as 1.
TPoint GetWorldCoordinatesToPoint(TPoint Point, int Width, int Height) {
    TPoint r;
    return GuardedRoutine(u"GetWorldCoordinatesToPoint", r, [&] {
        r.X = static_cast<int32_t>(std::nearbyint(static_cast<long double>(Width) / 10000 * Point.X));
        r.Y = static_cast<int32_t>(std::nearbyint(static_cast<long double>(Height) / 10000 * Point.Y));
        return r;
    });
}

// Converts the corners rather than a corner and a size, so two rectangles that share an edge still
// share it after rounding.
TRect GetRectToWorldCoordinates(const TRect& R, int Width, int Height) {
    const TPoint a = GetPointToWorldCoordinates({R.Left, R.Top}, Width, Height);
    const TPoint b = GetPointToWorldCoordinates({R.Right, R.Bottom}, Width, Height);
    return Rect(a.X, a.Y, b.X, b.Y);
}

TRect GetWorldCoordinatesToRect(const TRect& R, int Width, int Height) {
    const TPoint a = GetWorldCoordinatesToPoint({R.Left, R.Top}, Width, Height);
    const TPoint b = GetWorldCoordinatesToPoint({R.Right, R.Bottom}, Width, Height);
    return Rect(a.X, a.Y, b.X, b.Y);
}

// Adds up the differences of the three low bytes and ignores the top one, giving 0 to 765. For
// 0x102030 and 0x0F2233 it is 1 + 2 + 3 = 6.
int ColorDistance(uint32_t A, uint32_t B) {
    int sum = 0;
    for (int s = 0; s < 24; s += 8)
        sum += std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF));
    return sum;
}

// Touches only the fourth byte of each pixel within Width; bytes between the end of a row and the
// pitch stay as they are.
void MakePixelsOpaque(void* Data, int Pitch, int Width, int Rows) {
    if (!Data || Width <= 0 || Rows <= 0) return;
    for (int y = 0; y < Rows; ++y) {
        uint8_t* r = static_cast<uint8_t*>(Data) + int64_t(y) * Pitch;
        for (int x = 0; x < Width; ++x)
            r[x * 4 + 3] = 255;
    }
}

// The pitches are signed: CopyAndMakeOpaque passes a negative source pitch, with Src at the last
// row, to turn the picture over.
void CopyPixelsOpaque(const void* Src, void* Dst, int SrcPitch, int DstPitch, int Width, int Rows) {
    if (!Src || !Dst || Width <= 0 || Rows <= 0) return;
    for (int y = 0; y < Rows; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(Src) + int64_t(y) * SrcPitch;
        uint8_t* d = static_cast<uint8_t*>(Dst) + int64_t(y) * DstPitch;
        std::memcpy(d, s, size_t(Width) * 4);
        for (int x = 0; x < Width; ++x)
            d[x * 4 + 3] = 255;
    }
}
