/*
 * Encodes and decodes MPEG-4 Part 2 video through the library's encoder and decoder. The encoder
 * parameters keep two sizes, the picture's own and the one padded to multiples of 16 that the
 * encoder works with. The encoder passes planar frames that need no padding straight on and puts
 * the others through FYuvFrame, while the decoder waits for a key picture, crops the result to the
 * wanted size and delivers planes or a converted bitmap. Both keep a pointer to the caller's
 * parameter object, which must therefore outlive them.
 */
#include "media/vxMpeg4SpCodec.h"

#include <cmath>
#include <cstring>

#include "media/vxImageConverters.h"
#include "platform/codecs/VideoCodecs.h"

namespace {

// Rounds up to a multiple of 16: 100 gives 112, while 0 and 16 stay as they are.
int Pad16(int v) {
    return (v + 15) / 16 * 16;
}

// A key picture begins with the visual object sequence start code 00 00 01 B0.
bool IsKeyPicture(const uint8_t* lData, int lSize) {
    return lSize >= 4 && lData[3] == 0xB0;
}

vxcodecs::TMpeg4EncoderSettings Mpeg4Settings(const TMpeg4SpEncoder& s) {
    vxcodecs::TMpeg4EncoderSettings r;
    r.Width = int(s.LumaWidth);
    r.Height = int(s.LumaHeight);
    r.FrameRate = int(s.FrameRate);
    r.BitRate = int(s.BitRate);
    r.IntraInterval = int(s.IntraFreq);
    r.ConstantQuality = s.RateControlMode == sqMpeg4SpConstantQ;
    r.QScale = int(s.QScale);
    r.Speed = int(s.MipsVsQuality);
    r.Level = int(s.Level);
    r.MaxPacketSize = s.PacketMode ? int(s.PacketSize) : 0;
    return r;
}

} // namespace

// ---------------------------------------------------------------- parameters

TvxMpeg4SpVideoEncoderParams::TvxMpeg4SpVideoEncoderParams() {
    Init();
    SetDefaults();
}

// FImageWidth keeps the true width, against which EncodeFrame checks its frames, and the padded
// one goes to the encoder. A negative value pads to 0, which Check refuses.
void TvxMpeg4SpVideoEncoderParams::SetWidth(int lValue) {
    FImageWidth = lValue;
    FSettings.LumaWidth = uint32_t(Pad16(std::max(lValue, 0)));
}

void TvxMpeg4SpVideoEncoderParams::SetHeight(int lValue) {
    FImageHeight = lValue;
    FSettings.LumaHeight = uint32_t(Pad16(std::max(lValue, 0)));
}

void TvxMpeg4SpVideoEncoderParams::SetSrcColorFormat(TvxVideoColorFormat lValue) {
    if (lValue != cfRgb24 && lValue != cfRgb32 && lValue != cfYuv420 && lValue != cfYuv12)
        throw EvxCodecError(u"The Mpeg4Sp encoder only accepts the YUV420 color format");
    FSrcColorFormat = lValue;
}

void TvxMpeg4SpVideoEncoderParams::SetFrameRate(double lValue) {
    // Rounds to a whole rate within 5 to 30: 3.2 becomes 5, 14.7 becomes 15 and 60 becomes 30.
    // Ticks and rate are equal, so a picture lasts one tick.
    int rate = int(std::nearbyint(lValue));
    if (rate < 6)
        rate = 5;
    else if (rate >= 30)
        rate = 30;
    FSettings.FrameRate = FSettings.TicksPerSecond = uint32_t(rate);
}

void TvxMpeg4SpVideoEncoderParams::SetDefaults() {
    FSettings.ResyncMarkerDisable = 1;
    FSettings.HeaderExtensionCode = 0;
    SetLevel(5);
    SetSpeedVsQuality(sqMpeg4SpMediumQuality);
    SetMaxPacketSize(0);
    SetRateControlMode(sqMpeg4SpConstantQ);
    SetQScale(7);
    SetDefaultBitrate();
    Check(true);
}

// The rate grows with the square root of the padded area: 320 x 240 at 10 pictures a second gives
// 277.128 x 300, cut to 83138. The setters of size and frame rate do not work it out again.
void TvxMpeg4SpVideoEncoderParams::SetDefaultBitrate() {
    FSettings.BitRate =
        uint32_t(std::trunc(std::sqrt(double(FSettings.LumaWidth) * FSettings.LumaHeight) * 30 * FSettings.FrameRate));
}

// A bit rate of 0, which the default comes to while a dimension is 0, is worked out anew here. The
// limits apply to the padded size: a width of 2040 becomes 2048 and passes, 2049 becomes 2064 and
// fails. The argument is not used.
bool TvxMpeg4SpVideoEncoderParams::Check(bool) {
    if (FSettings.BitRate == 0) SetDefaultBitrate();
    const TMpeg4SpEncoder& s = FSettings;
    return s.LumaWidth > 0 && s.LumaHeight > 0 && s.LumaWidth <= 2048 && s.LumaHeight <= 2048 && s.FrameRate > 0 &&
           s.IntraFreq >= 1 && s.QScale >= 2 && s.QScale <= 31 &&
           (s.RateControlMode == sqMpeg4SpConstantQ || s.BitRate > 0);
}

// ---------------------------------------------------------------- encoder

TvxMpeg4SpVideoEncoder::TvxMpeg4SpVideoEncoder(TvxMpeg4SpVideoEncoderParams& lParams) {
    CheckParams(lParams);
    Initialize(lParams);
}

TvxMpeg4SpVideoEncoder::~TvxMpeg4SpVideoEncoder() = default;

void TvxMpeg4SpVideoEncoder::Initialize(TvxBaseCodecParams& lParams) {
    FParams = &static_cast<TvxMpeg4SpVideoEncoderParams&>(lParams);
    const TMpeg4SpEncoder& s = FParams->Settings();
    const TvxVideoColorFormat src = FParams->GetSrcColorFormat();
    // An intermediate frame is needed for any other format and for a size that is not a multiple
    // of 16, as the encoder reads the padded size.
    if (src != cfYuv420 || int(s.LumaWidth) != FParams->GetWidth() || int(s.LumaHeight) != FParams->GetHeight()) {
        FYuvFrame = std::make_unique<TvxVideoFrame>(int(s.LumaWidth), int(s.LumaHeight), cfYuv420);
        TvxVideoFrameData d;
        FYuvFrame->Map(TMapAccess::Write, d);
        const int luma = FYuvFrame->Width() * FYuvFrame->Height();
        // Filled once: EncodeFrame converts only the true width and height, so the padding, 12
        // columns for a width of 100, stays black in later pictures. The chroma fill covers both
        // planes, luma / 4 bytes each, and relies on V following U directly.
        std::memset(d.YStart, 16, size_t(luma)); // black
        std::memset(d.UStart, 128, size_t(luma / 2));
    }
    FEncoder = std::make_unique<vxcodecs::TMpeg4Encoder>();
    if (!FEncoder->Open(Mpeg4Settings(s))) {
        FEncoder.reset();
        throw EvxCodecError(u"Error creating Mpeg4Sp Encoder");
    }
}

void TvxMpeg4SpVideoEncoder::ChangeBitrate(uint32_t lNewBitrate) {
    if (!FEncoder) return;
    FParams->SetBitrate(lNewBitrate);
    if (!FEncoder->SetBitrate(int(lNewBitrate))) throw EvxCodecError(u"Error : Bitrate Change.");
}

// The request stays set until a picture has been encoded, so it outlives a skipped or failed one.
void TvxMpeg4SpVideoEncoder::RequestIntraFrame() {
    if (!FEncoder) return;
    FIntraRequested = true;
    FFrameNum = 0;
}

TvxVideoFrameType TvxMpeg4SpVideoEncoder::EncodeFrame(const TvxVideoFrame& lFrame, TvxVideoFrameType lFrameType,
                                                      const uint8_t*& lOutput, int& lSize) {
    bool skip = false;
    return EncodeFrame(lFrame, lFrameType, lOutput, lSize, skip);
}

// With lSkip set nothing is encoded: the output stays empty, the frame still counts and
// ftInterFrame is returned. The caller's lSkip is only read, never set.
TvxVideoFrameType TvxMpeg4SpVideoEncoder::EncodeFrame(const TvxVideoFrame& lFrame, TvxVideoFrameType lFrameType,
                                                      const uint8_t*& lOutput, int& lSize, bool& lSkip) {
    lOutput = nullptr;
    lSize = 0;
    if (!FEncoder) throw EvxCodecError(u"Error encoding Mpeg4Sp frame: encoder not initialized");
    if (lFrame.Width() != FParams->GetWidth() || lFrame.Height() != FParams->GetHeight())
        throw EvxCodecError(u"Error encoding Mpeg4Sp frame: video dimensions do not match");
    if (lFrame.ColorFormat() != FParams->GetSrcColorFormat())
        throw EvxCodecError(u"Error encoding Mpeg4Sp frame: color format does not match");
    if (lFrameType == ftIntraFrame) RequestIntraFrame();
    auto& frame = const_cast<TvxVideoFrame&>(lFrame);
    TvxVideoFrameData d;
    if (!frame.Map(TMapAccess::Read, d)) return ftDefaultFrame;
    const bool flip = FParams->FrameOrientation == TvxMPEG4SPFrameOrientation::foMpeg4SpFlipVert;
    const int w = lFrame.Width(), h = lFrame.Height();
    const uint8_t *y = d.YStart, *u = d.UStart, *v = d.VStart;
    int ys = lFrame.YStride(), cs = lFrame.UStride();
    if (FYuvFrame) {
        TvxVideoFrameData o;
        FYuvFrame->Map(TMapAccess::Write, o);
        if (lFrame.ColorFormat() == cfYuv420 || lFrame.ColorFormat() == cfYuv12)
            CopyYuvFrame(d.YStart, d.UStart, d.VStart, lFrame.YStride(), lFrame.UStride(), o.YStart, o.UStart, o.VStart,
                         FYuvFrame->YStride(), FYuvFrame->UStride(), w, h, flip);
        else
            ConvertYuvRgbFrame(lFrame.ColorFormat() == cfRgb24 ? cKindRgb24 : cKindRgb32, 0, d.ImageStart,
                               lFrame.LineSize(), o.YStart, o.UStart, o.VStart, FYuvFrame->YStride(),
                               FYuvFrame->UStride(), w, h, flip);
        y = o.YStart;
        u = o.UStart;
        v = o.VStart;
        ys = FYuvFrame->YStride();
        cs = FYuvFrame->UStride();
    }
    bool intra = false;
    bool ok = true;
    if (!lSkip) {
        ok = FEncoder->Encode(y, u, v, ys, cs, FIntraRequested, lOutput, lSize, intra);
        if (ok) FIntraRequested = false;
    }
    // In the direct case y, u and v point into the caller's frame, so the mapping has to last
    // until Encode is done; it is released before a failure is thrown.
    frame.Unmap(d);
    if (!ok) throw EvxCodecError(u"Error encoding MPEG4SP frame");
    ++FFrameNum;
    return intra && !lSkip ? ftIntraFrame : ftInterFrame;
}

// ---------------------------------------------------------------- decoder

TvxMpeg4SpVideoDecoder::TvxMpeg4SpVideoDecoder(TvxMpeg4SpVideoDecoderParams& lParams) {
    CheckParams(lParams);
    Initialize(lParams);
    Setup();
}

TvxMpeg4SpVideoDecoder::~TvxMpeg4SpVideoDecoder() = default;

void TvxMpeg4SpVideoDecoder::Initialize(TvxBaseCodecParams& lParams) {
    FParams = &static_cast<TvxMpeg4SpVideoDecoderParams&>(lParams);
    FLastFrameType = ftDefaultFrame;
}

bool TvxMpeg4SpVideoDecoder::DecodeFrame(const uint8_t* lData, int lSize, TvxVideoFrame*& lFrame) {
    lFrame = nullptr;
    if (!lData || lSize <= 0) return false;
    const bool key = IsKeyPicture(lData, lSize);
    if (!FDecoder) {
        if (!key) return false; // nothing can be decoded before the first key picture
        // The decoder is stored only once it is open, so after a failure FDecoder is still empty
        // and the next key picture tries again.
        auto decoder = std::make_unique<vxcodecs::TVideoDecoder>(vxcodecs::TVideoCodecKind::Mpeg4Part2);
        if (!decoder->Open()) throw EvxCodecError(u"Cannot create MPEG4SP video decoder");
        FDecoder = std::move(decoder);
    }
    FLastFrameType = key ? ftIntraFrame : ftInterFrame;
    const vxcodecs::TDecodeResult r = FDecoder->Decode(lData, lSize);
    if (r == vxcodecs::TDecodeResult::Damaged || r == vxcodecs::TDecodeResult::Unsupported)
        throw EvxCodecError(u"Error decoding MPEG4SP video frame");
    if (r != vxcodecs::TDecodeResult::Picture) return false;
    const vxcodecs::TDecodedPicture& p = FDecoder->Picture();
    if (p.Width <= 0 || p.Height <= 0) throw EvxCodecError(u"Cannot read MPEG4SP header");
    if (!p.Planar420) throw EvxCodecError(u"Error decoding MPEG4SP video frame");
    // A wanted size can only crop: 100 asked of a 112 wide picture gives 100, 200 gives 112, and 0
    // or less keeps the decoded width. The strides stay the decoder's.
    const int w = FParams->ImageWidth > 0 ? std::min(FParams->ImageWidth, p.Width) : p.Width;
    const int h = FParams->ImageHeight > 0 ? std::min(FParams->ImageHeight, p.Height) : p.Height;
    const TvxVideoColorFormat dst = FParams->DstColorFormat;
    if (!FFrame || FHeader->FWidth != w || FHeader->FHeight != h) {
        FHeader->FWidth = w;
        FHeader->FHeight = h;
        const int num = FDecoder->FrameRateNum(), den = FDecoder->FrameRateDen();
        FHeader->FFrameRate = den > 0 ? double(num) / den : 0;
        if (dst == cfYuv420 || dst == cfYuv12)
            FFrame.reset(new TvxVideoFrame(w, h, const_cast<uint8_t*>(p.Y), const_cast<uint8_t*>(p.U),
                                           const_cast<uint8_t*>(p.V), p.YStride, p.UStride, p.VStride, cfYuv420));
        else
            CreateFrame(w, h, dst);
    }
    if (dst == cfYuv420 || dst == cfYuv12) {
        // The planes are set for every picture, since the block above runs only for a first frame
        // or a new size and this picture's pointers may differ from the last one's.
        FFrame->Reset(w, h, const_cast<uint8_t*>(p.Y), const_cast<uint8_t*>(p.U), const_cast<uint8_t*>(p.V), p.YStride,
                      p.UStride, p.VStride, cfYuv420);
    } else {
        TBitmapData b;
        if (!FBitmap->Map(TMapAccess::Write, b)) return false;
        ConvertYuvRgbFrame(cKindYuv, cKindRgb32, b.Data, b.Pitch, const_cast<uint8_t*>(p.Y), const_cast<uint8_t*>(p.U),
                           const_cast<uint8_t*>(p.V), p.YStride, p.UStride, w, h, FParams->FlipVertical);
        FBitmap->Unmap(b);
    }
    // The frame stays the decoder's: the caller must not delete it, and a change of size can
    // replace it, which leaves earlier pointers dangling.
    lFrame = FFrame.get();
    return true;
}
