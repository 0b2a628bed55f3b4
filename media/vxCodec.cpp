/*
 * Holds the shared ground of the codecs: errors with an optional code, the picture buffer, default
 * encoder settings and base steps of decoders and muxers. A TvxVideoFrame owns its memory, borrows
 * the caller's or goes through a TvxBitmap; Map gives one kind of view of all three and Unmap ends
 * it. A negative FLineSize means that the top row lies last in memory. CreateFrame sets up the
 * bitmap that the bitmap form of DecodeFrame hands out.
 */
#include "media/vxCodec.h"

#include <cstdlib>

namespace {

String CodecText(const String& lMessage, int lErrorCode) {
    return lErrorCode == 0 ? lMessage : Format(u"%s (code %d)", {lMessage, lErrorCode});
}

} // namespace

// The return address is taken here, in the constructor itself, so that the exception points at the
// code that raised it; a helper function would report this constructor instead.
EvxCodecError::EvxCodecError(const String& lMessage, int lErrorCode)
    : Exception(CodecText(lMessage, lErrorCode), __builtin_extract_return_addr(__builtin_return_address(0))),
      FErrorCode(lErrorCode) {}

EvxCodecError::EvxCodecError(const String& lMessage, TFormatArgs lArgs, int lErrorCode)
    : Exception(CodecText(Format(lMessage, lArgs), lErrorCode),
                __builtin_extract_return_addr(__builtin_return_address(0))),
      FErrorCode(lErrorCode) {}

EvxCodecError::EvxCodecError(const String& lMessage, int lErrorCode, const void* lAddress)
    : Exception(CodecText(lMessage, lErrorCode), lAddress), FErrorCode(lErrorCode) {}

// ---------------------------------------------------------------- video frame

TvxVideoFrame::TvxVideoFrame(int lWidth, int lHeight, TvxVideoColorFormat lColorFormat)
    : FWidth(lWidth), FHeight(lHeight), FColorFormat(lColorFormat), FYStride(lWidth) {
    const int w = lWidth, h = lHeight;
    switch (lColorFormat) {
    case cfRgb24:
    case cfRgb32: {
        const int bpp = lColorFormat == cfRgb24 ? 3 : 4;
        // Rows are packed here: a cfRgb24 row of 5 pixels takes 15 bytes, but 16 where Reset or a
        // bitmap pads it.
        FLineSize = -bpp * w;
        FFrameSize = bpp * w * h;
        break;
    }
    case cfYuv420:
    case cfYuv12:
        FLineSize = w;
        FFrameSize = w * h * 12 / 8;
        FUStride = FVStride = w / 2;
        break;
    case cfYuYv:
    case cfUyvy:
        FLineSize = 2 * w;
        FFrameSize = 2 * w * h;
        break;
    default:
        throw EvxCodecError(u"Unsupported color format");
    }
    if (w <= 0 || h <= 0) throw EvxCodecError(u"Invalid video frame size");
    FData = static_cast<uint8_t*>(std::calloc(size_t(FFrameSize) + (IsPlanar(lColorFormat) ? w : 0), 1));
    if (!FData) throw EOutOfMemory(u"Out of memory");
    FOwnsData = true;
    FImageStart = FYStart = FData;
    if (IsRgb(lColorFormat)) {
        // For 4 x 3 in cfRgb32 FLineSize is -16 and the start is FData + 32, from where adding
        // FLineSize row by row walks back to FData.
        FImageStart = FYStart = FData + int64_t(-FLineSize) * (h - 1);
    } else if (IsPlanar(lColorFormat)) {
        // For 320 x 240 the U plane starts at 76800 and the V plane 19200 bytes later, at 96000.
        FUStart = FData + w * h;
        FVStart = FUStart + (w / 2) * (h / 2);
    }
}

TvxVideoFrame::TvxVideoFrame(TvxBitmap* lBitmap) {
    if (!lBitmap || (lBitmap->BitCount() != 24 && lBitmap->BitCount() != 32))
        throw EvxCodecError(u"Bitmap must be 24 or 32 bits per pixel");
    FBitmap = lBitmap;
    FWidth = lBitmap->Width();
    FHeight = lBitmap->RealHeight();
    FColorFormat = lBitmap->BitCount() == 24 ? cfRgb24 : cfRgb32;
    FLineSize = FColorFormat == cfRgb24 ? (3 * FWidth + 3) / 4 * 4 : 4 * FWidth;
    FFrameSize = FLineSize * FHeight;
    FYStride = FWidth;
    // A positive header height marks a bottom-up bitmap. The sign changes only after FFrameSize is
    // worked out, which keeps the size positive.
    if (lBitmap->HeaderHeight() > 0) FLineSize = -FLineSize;
}

TvxVideoFrame::TvxVideoFrame(int lWidth, int lHeight, uint8_t* lY, uint8_t* lU, uint8_t* lV, int lYStride, int lUStride,
                             int lVStride, TvxVideoColorFormat lColorFormat) {
    Reset(lWidth, lHeight, lY, lU, lV, lYStride, lUStride, lVStride, lColorFormat);
}

TvxVideoFrame::TvxVideoFrame(int lWidth, int lHeight, uint8_t* lData, TvxVideoColorFormat lColorFormat) {
    Reset(lWidth, lHeight, lData, lColorFormat);
}

TvxVideoFrame::TvxVideoFrame(int lWidth, int lHeight, TvxVideoColorFormat lColorFormat, bool lIsUpsideDown)
    : FWidth(lWidth), FHeight(lHeight), FColorFormat(lColorFormat), FYStride(lWidth) {
    if (!IsRgb(lColorFormat)) throw EvxCodecError(u"Invalid color format");
    const int bpp = lColorFormat == cfRgb24 ? 3 : 4;
    FFrameSize = lWidth * lHeight * bpp;
    FData = static_cast<uint8_t*>(std::calloc(size_t(std::max(FFrameSize, 1)), 1));
    FOwnsData = true;
    FLineSize = lWidth * bpp;
    FImageStart = FYStart = FData;
    if (lIsUpsideDown) {
        FImageStart = FYStart = FData + int64_t(FLineSize) * (lHeight - 1);
        FLineSize = -FLineSize;
    }
}

// Frees only memory the frame allocated itself; borrowed memory is just let go, so its owner must
// release it.
void TvxVideoFrame::FreeData() {
    if (FOwnsData) std::free(FData);
    FData = nullptr;
    FOwnsData = false;
}

void TvxVideoFrame::Reset(int lWidth, int lHeight, uint8_t* lY, uint8_t* lU, uint8_t* lV, int lYStride, int lUStride,
                          int lVStride, TvxVideoColorFormat lColorFormat) {
    // Refused before anything is freed, so a wrong format leaves the frame as it was.
    if (!IsPlanar(lColorFormat)) throw EvxCodecError(u"Invalid color format");
    FreeData();
    FBitmap = nullptr;
    FWidth = lWidth;
    FHeight = lHeight;
    FColorFormat = lColorFormat;
    FData = FImageStart = FYStart = lY;
    FUStart = lU;
    FVStart = lV;
    FYStride = lYStride;
    FUStride = lUStride;
    FVStride = lVStride;
    FLineSize = lYStride;
    // The strides count, not the width: 320 x 240 with strides 384, 192 and 192 gives 92160 +
    // 46080 = 138240.
    FFrameSize = lHeight * lYStride + (lHeight / 2) * (lUStride + lVStride);
}

void TvxVideoFrame::Reset(int lWidth, int lHeight, uint8_t* lData, TvxVideoColorFormat lColorFormat) {
    if (!IsRgb(lColorFormat)) throw EvxCodecError(u"Invalid color format");
    FreeData();
    FBitmap = nullptr;
    FWidth = lWidth;
    FHeight = lHeight;
    FColorFormat = lColorFormat;
    FLineSize = lColorFormat == cfRgb24 ? (3 * lWidth + 3) / 4 * 4 : 4 * lWidth;
    FFrameSize = FLineSize * lHeight;
    FData = FImageStart = FYStart = lData;
    FUStart = FVStart = nullptr;
    FYStride = lWidth;
}

void TvxVideoFrame::Reset(int lWidth, int lHeight, int lStride, uint8_t* lData, TvxVideoColorFormat lColorFormat) {
    Reset(lWidth, lHeight, lData, lColorFormat);
    // Only a larger stride is taken: a cfRgb24 row of 5 pixels has 16, so 20 replaces it and 15
    // does not.
    if (lStride > FLineSize) FLineSize = lStride;
}

bool TvxVideoFrame::Map(TMapAccess lAccess, TvxVideoFrameData& lData) {
    lData = TvxVideoFrameData{};
    if (FBitmap) {
        if (!FBitmap->Map(lAccess, FBitmapData)) return false;
        lData.Data = FBitmapData.Data;
        lData.ImageStart = lData.YStart = FLineSize < 0 ? lData.Data + int64_t(-FLineSize) * (FHeight - 1) : lData.Data;
        lData.RGBPitch = FBitmapData.Pitch;
        return true;
    }
    if (!FData) return false;
    lData.Data = FData;
    lData.ImageStart = FImageStart;
    lData.YStart = FYStart;
    lData.UStart = FUStart;
    lData.VStart = FVStart;
    // The pitch has no sign, so a caller learns the row direction from ImageStart lying after
    // Data.
    lData.RGBPitch = IsRgb(FColorFormat) ? std::abs(FLineSize) : 0;
    return true;
}

void TvxVideoFrame::Unmap(TvxVideoFrameData& lData) {
    if (FBitmap) FBitmap->Unmap(FBitmapData);
    lData = TvxVideoFrameData{};
}

// ---------------------------------------------------------------- parameters and codecs

void TvxVideoEncoderParams::Init() {
    TvxBaseCodecParams::Init();
    SetSrcColorFormat(cfYuv420);
    SetFrameRate(25.0);
    SetKeyFrameInterval(25);
    SetBFrameInterval(0);
    SetMotionSearchRange(16);
}

void TvxAudioEncoderParams::Init() {
    TvxBaseCodecParams::Init();
    SetSampleFrequency(16000);
    SetChannelCount(1);
    // Rate and channel count are in place before the defaults are chosen.
    SetDefaults();
}

void TvxBaseCodec::CheckParams(TvxBaseCodecParams& lParams) {
    if (!lParams.Check(true)) throw EvxCodecError(u"Invalid codec parameters");
}

bool TvxVideoDecoder::DecodeFrame(const uint8_t* lData, int lSize, TvxBitmap*& lBitmap) {
    TvxVideoFrame* frame = nullptr;
    // CreateFrame makes FBitmap only for cfRgb32, so with a YUV format this gives false even when
    // the picture was decoded. The bitmap stays the decoder's.
    lBitmap = DecodeFrame(lData, lSize, frame) ? FBitmap.get() : nullptr;
    return lBitmap != nullptr;
}

void TvxVideoDecoder::CreateFrame(int lWidth, int lHeight, TvxVideoColorFormat lColorFormat) {
    // The frame goes first, as it may point to the bitmap. Both are gone before the format is
    // checked, so a refused cfRgb24 leaves neither.
    FFrame.reset();
    FBitmap.reset();
    if (lColorFormat == cfRgb24) throw EInvalidOperation(u"FMX Video Frames must but 32-bit RGB");
    if (lColorFormat == cfRgb32) {
        FBitmap = std::make_unique<TvxBitmap>(lWidth, lHeight);
        FFrame = std::make_unique<TvxVideoFrame>(FBitmap.get());
    } else {
        FFrame = std::make_unique<TvxVideoFrame>(lWidth, std::abs(lHeight), lColorFormat);
    }
}

// ---------------------------------------------------------------- muxers

TvxMuxerTrack* TvxMuxer::AddTrack(TvxMuxerTrackType lTrackType) {
    FTracks.push_back(CreateTrack(lTrackType));
    // The list owns the track; the pointer stays good when the list grows, as only the owning
    // pointers move.
    return FTracks.back().get();
}
