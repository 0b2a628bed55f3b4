/*
 * Connects the vxcodecs H.264 encoder and decoder to the codec framework. The parameter setters
 * fill one settings block, which H264Settings translates for the library both when the settings
 * are validated and when the encoder opens. A frame to encode passes a size and format check, is
 * converted to YUV planes if it is RGB, and then goes to the library. Decoding runs the other way:
 * the decoded planes are either presented as a frame or converted into an RGB bitmap. Both
 * constructors check the parameters first and open the library instance after that.
 */
#include "media/vxH264Codec.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "media/vxImageConverters.h"
#include "platform/codecs/VideoCodecs.h"

namespace {

// Some settings change their sense on the way: deblocking is stored as a disable flag, and the
// packet size is passed on only in packet mode, otherwise as 0. The threads come separately
// because the block holds just the slice count, which can be higher.
vxcodecs::TH264EncoderSettings H264Settings(const TTatvikH264Encoder& s, int lThreads) {
    vxcodecs::TH264EncoderSettings r;
    r.Width = int(s.LumaWidth);
    r.Height = int(s.LumaHeight);
    r.TicksPerSecond = int(s.TicksPerSecond);
    r.TicksPerFrame = int(s.TicksPerFrame);
    r.KeyFrameInterval = int(s.IFrameFreq);
    r.BitRate = int(s.BitRate);
    r.MaxBitRate = int(s.MaxBitRateVBR);
    // Values above 2 become 2, so the cast cannot produce a mode beyond the three in
    // TvxH264RateControlMode.
    r.RateMode = vxcodecs::TH264RateMode(std::min<uint32_t>(s.RateCtrlMode, 2));
    r.QpI = int(s.FixedQpI);
    r.QpP = int(s.FixedQpP);
    r.Profile = int(s.Profile);
    r.Level = int(s.Level);
    r.Threads = lThreads;
    r.Slices = int(s.NumberOfSlices);
    r.Speed = int(s.MipsVsQuality);
    r.Deblocking = s.DeblockDisable == 0;
    r.SceneChangeDetection = s.Scd != 0;
    r.Cabac = s.EntropyCodingMode == ecCABAC;
    r.BFrames = int(s.NumberOfBFrames);
    r.Transform8x8 = s.Transform8x8Mode == tm8x8;
    r.SearchRange = int(s.SearchRange);
    r.MaxPacketSize = s.PacketModeFlag ? int(s.PacketSizeInBytes) : 0;
    return r;
}

// Judges a packet by its first NAL unit alone, whose type is the low five bits of the byte after
// the start code. For 00 00 00 01 67 that is 0x67 & 0x1F = 7, a sequence parameter set, which
// counts as an IDR frame because it introduces one. Short data, a 3-byte start code or another
// unit type gives ftDefaultFrame, so that value means "not known".
TvxVideoFrameType TypeOfNal(const uint8_t* lData, int lSize) {
    if (lSize < 5 || lData[0] != 0 || lData[1] != 0 || lData[2] != 0 || lData[3] != 1) return ftDefaultFrame;
    switch (lData[4] & 0x1F) {
    case 1:
        return ftInterFrame;
    case 5:
    case 7:
        return ftIdrFrame;
    default:
        return ftDefaultFrame;
    }
}

// Turns the picture in the planes by 180 degrees: rows reversed, and each row mirrored.
void Rotate180(uint8_t* lPlane, int lStride, int lWidth, int lHeight) {
    // With an odd height the middle row has no partner and stays put: for 3 rows, rows 0 and 2
    // trade places. The next loop still mirrors it.
    for (int y = 0; y < lHeight / 2; ++y)
        std::swap_ranges(lPlane + int64_t(y) * lStride, lPlane + int64_t(y) * lStride + lWidth,
                         lPlane + int64_t(lHeight - 1 - y) * lStride);
    for (int y = 0; y < lHeight; ++y)
        std::reverse(lPlane + int64_t(y) * lStride, lPlane + int64_t(y) * lStride + lWidth);
}

} // namespace

// ---------------------------------------------------------------- parameters

TvxH264VideoEncoderParams::TvxH264VideoEncoderParams() {
    // Init comes first because SetDefaults derives the bit rate from the frame rate that Init
    // sets. The virtual setters work here since FSettings is already constructed.
    Init();
    SetDefaults();
}

void TvxH264VideoEncoderParams::SetNumThreads(int lValue) {
    // hardware_concurrency may return 0, and one core halves to 0 as well; the lower bounds below
    // then give 2 slices and 1 thread. With 8 cores the result is 4 of each.
    if (lValue == 0) lValue = int(std::thread::hardware_concurrency() / 2);
    FSettings.NumberOfSlices = uint32_t(std::max(lValue, 2));
    // The picture keeps its two slices at least; the threads are the ones asked for.
    FThreads = std::max(lValue, 1);
}

void TvxH264VideoEncoderParams::SetFrameRate(double lValue) {
    // Rounding to thousandths lets an inexact 29.97 match the integer case 29970.
    FSettings.FrameRateX1000 = uint32_t(std::nearbyint(lValue * 1000));
    // The NTSC rates are really fractions over 1001, so they get exact ticks: 29.97 becomes 30000
    // / 1001. Other rates use 1000 ticks per frame, so 25 becomes 25000 / 1000.
    switch (FSettings.FrameRateX1000) {
    case 14985:
        FSettings.TicksPerSecond = 15000;
        break;
    case 29970:
        FSettings.TicksPerSecond = 30000;
        break;
    case 59940:
        FSettings.TicksPerSecond = 60000;
        break;
    default:
        FSettings.TicksPerSecond = FSettings.FrameRateX1000;
        FSettings.TicksPerFrame = 1000;
        return;
    }
    FSettings.TicksPerFrame = 1001;
}

// Resets the coding options but keeps picture size, frame rate, key frame interval, B-frames and
// search range as they were set.
void TvxH264VideoEncoderParams::SetDefaults() {
    SetProfile(66);
    SetLevel(41);
    SetRateControlMode(rcConstantQuality);
    SetFixedQp(31, 32);
    SetSpeedVsQuality(sqHighestSpeed);
    SetDeblocking(true);
    SetSceneChangeDetection(false);
    SetEntropyCodingMode(ecCAVLC);
    SetMotionVectorResolution(mvFullPixel);
    SetTransformMode(tm4x4);
    FSettings.Field = 0;
    FSettings.NPassEnc = 0;
    FSettings.AspectRatio = 2;
    // Has to follow the size and frame rate settings, since it computes from their current values.
    SetDefaultBitrate();
    // The result is dropped; the encoder's constructor checks the parameters again before it opens
    // anything.
    Check(true);
}

void TvxH264VideoEncoderParams::SetDefaultBitrate() {
    // A quarter bit per pixel: 640 x 480 at 25 frames gives 640 * 0.25 * 480 * 25 = 1920000 bits
    // per second, with a maximum of 2880000. The floor of 32000 also covers a size that is still
    // 0.
    const double b = std::trunc(FSettings.LumaWidth * 0.25 * FSettings.LumaHeight * FSettings.FrameRateX1000 / 1000);
    FSettings.BitRate = b > 32000 ? uint32_t(b) : 32000;
    FSettings.MaxBitRateVBR = FSettings.BitRate * 3 / 2;
}

bool TvxH264VideoEncoderParams::Validate() const {
    return vxcodecs::ValidateH264Settings(H264Settings(FSettings, FThreads));
}

// Settings that already validate are left alone, so profile and level change only when the first
// validation fails and the caller allows it. A bit rate of 0 is filled in either way.
bool TvxH264VideoEncoderParams::Check(bool lAdjustProfileLevel) {
    if (FSettings.BitRate == 0) SetDefaultBitrate();
    const bool valid = Validate();
    if (valid || !lAdjustProfileLevel) return valid;
    // Baseline (66) permits neither B-frames nor CABAC, so either one moves the profile to Main
    // (77).
    if (FSettings.Profile == 66 && (FSettings.NumberOfBFrames > 0 || FSettings.EntropyCodingMode == ecCABAC))
        FSettings.Profile = 77;
    // Picture size in macroblocks, with partial ones counted whole: 1920 x 1080 gives 120 * 68 =
    // 8160. At 25 frames per second, m is then 204000 macroblocks per second.
    const int64_t n = int64_t((FSettings.LumaWidth + 15) / 16) * ((FSettings.LumaHeight + 15) / 16);
    const int64_t m = int64_t(std::ceil(double(n) * FSettings.FrameRateX1000 / 1000));
    // Stays 0 for constant quality, so the bit rate does not influence the level in that mode.
    int64_t r = 0;
    if (FSettings.RateCtrlMode == rcConstantBitrate)
        r = int64_t(std::ceil(FSettings.BitRate / 1000.0));
    else if (FSettings.RateCtrlMode == rcVariableBitrate)
        r = int64_t(std::ceil(std::max(FSettings.BitRate, FSettings.MaxBitRateVBR) / 1000.0));
    for (const auto& row : vxcodecs::H264LevelLimits())
        if (row.MaxFS >= n && row.MaxMBPS >= m && row.MaxBRkbs >= r) {
            // The first row that holds all three values decides, but the level is only ever
            // raised: a row of 40 leaves a set level of 41 in place. If no row fits, the level
            // stays and the validation below gives the verdict.
            FSettings.Level = std::max<uint32_t>(uint32_t(row.LevelIdc), FSettings.Level);
            break;
        }
    return Validate();
}

// ---------------------------------------------------------------- encoder

TvxH264VideoEncoder::TvxH264VideoEncoder(TvxH264VideoEncoderParams& lParams) {
    // May change profile and level in the caller's object, so it has to run before Initialize
    // copies the settings to the library.
    CheckParams(lParams);
    Initialize(lParams);
}

// Defined here, where TH264Encoder is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TvxH264VideoEncoder::~TvxH264VideoEncoder() = default;

void TvxH264VideoEncoder::Initialize(TvxBaseCodecParams& lParams) {
    FParams = &static_cast<TvxH264VideoEncoderParams&>(lParams);
    const TvxVideoColorFormat src = FParams->GetSrcColorFormat();
    if (src != cfYuv420 && src != cfRgb32) throw EvxCodecError(u"Error creating H.264 Encoder");
    // The library takes YUV planes, so RGB input gets one conversion frame that is reused for
    // every picture.
    if (src == cfRgb32) FYuvFrame = std::make_unique<TvxVideoFrame>(FParams->GetWidth(), FParams->GetHeight(), cfYuv12);
    FEncoder = std::make_unique<vxcodecs::TH264Encoder>();
    if (!FEncoder->Open(H264Settings(FParams->Settings(), FParams->EncoderThreads()))) {
        FEncoder.reset();
        throw EvxCodecError(u"Error creating H.264 Encoder");
    }
}

TvxVideoFrameType TvxH264VideoEncoder::EncodeFrame(const TvxVideoFrame& lFrame, TvxVideoFrameType lFrameType,
                                                   const uint8_t*& lOutput, int& lSize) {
    // Cleared first, so the caller sees no stale output when an exception or a failed Map ends the
    // call early.
    lOutput = nullptr;
    lSize = 0;
    if (!FParams || !FEncoder) throw EvxCodecError(u"Error encoding H.264 frame: encoder not initialized");
    if (lFrame.Width() != FParams->GetWidth() || lFrame.Height() != FParams->GetHeight())
        throw EvxCodecError(u"Error encoding H.264 frame: video dimensions do not match");
    if (lFrame.ColorFormat() != FParams->GetSrcColorFormat())
        throw EvxCodecError(u"Error encoding H.264 frame: color format does not match");
    // Map and Unmap are not const, although the frame is mapped for reading only.
    auto& frame = const_cast<TvxVideoFrame&>(lFrame);
    TvxVideoFrameData d;
    // An unmappable frame is no exception: the caller gets ftDefaultFrame with a size of 0 and
    // must check for that.
    if (!frame.Map(TMapAccess::Read, d)) return ftDefaultFrame;
    const int w = lFrame.Width(), h = lFrame.Height();
    const uint8_t *y = d.YStart, *u = d.UStart, *v = d.VStart;
    // One chroma stride serves both planes, so U and V of an input frame must share the same
    // stride.
    int ys = lFrame.YStride(), cs = lFrame.UStride();
    if (FYuvFrame) {
        TvxVideoFrameData o;
        FYuvFrame->Map(TMapAccess::Write, o);
        const bool flip = FParams->FrameOrientation == TvxH264FrameOrientation::foFlipVertical;
        // A bottom-up RGB frame has a negative line size and ImageStart at its top row, so the two
        // must be passed together.
        ConvertYuvRgbFrame(cKindRgb32, 0, d.ImageStart, lFrame.LineSize(), o.YStart, o.UStart, o.VStart,
                           FYuvFrame->YStride(), FYuvFrame->UStride(), w, h, flip);
        if (FParams->FrameOrientation == TvxH264FrameOrientation::foRotate180) {
            Rotate180(o.YStart, FYuvFrame->YStride(), w, h);
            Rotate180(o.UStart, FYuvFrame->UStride(), w / 2, h / 2);
            Rotate180(o.VStart, FYuvFrame->VStride(), w / 2, h / 2);
        }
        y = o.YStart;
        u = o.UStart;
        v = o.VStart;
        ys = FYuvFrame->YStride();
        cs = FYuvFrame->UStride();
    }
    // An intra request is treated like an IDR request; both ask for a key frame.
    const bool key = lFrameType == ftIdrFrame || lFrameType == ftIntraFrame;
    const bool ok = FEncoder->Encode(y, u, v, ys, cs, key, FFrameNum, lOutput, lSize);
    // Comes before the error check so that the frame is released on failure too.
    frame.Unmap(d);
    if (!ok) throw EvxCodecError(u"Error encoding H.264 frame");
    // Counts successful frames only, so a failed one does not leave a gap in the numbering.
    ++FFrameNum;
    return TypeOfNal(lOutput, lSize);
}

TBytes TvxH264VideoEncoder::GetMP4DecoderInfo() const {
    TBytes info;
    if (!FEncoder) return info;
    for (const auto& unit : FEncoder->ParameterSets()) {
        // Skips the zeros and the 1 of a start code of either length. A 14-byte unit with a 4-byte
        // start code leaves 10 bytes, stored after the length 00 0A. Two length bytes limit a unit
        // to 65535 bytes.
        size_t skip = 0;
        while (skip < unit.size() && unit[skip] == 0)
            ++skip;
        if (skip < unit.size() && unit[skip] == 1) ++skip;
        const size_t n = unit.size() - skip;
        info.push_back(uint8_t(n >> 8));
        info.push_back(uint8_t(n));
        info.insert(info.end(), unit.begin() + int64_t(skip), unit.end());
    }
    return info;
}

// ---------------------------------------------------------------- decoder

TvxH264VideoDecoder::TvxH264VideoDecoder(TvxH264VideoDecoderParams& lParams) {
    CheckParams(lParams);
    Initialize(lParams);
    // DecodeFrame writes to the header that Setup creates, so no packet may be decoded before
    // this.
    Setup();
}

TvxH264VideoDecoder::~TvxH264VideoDecoder() {
    if (FDecoder) FDecoder->Flush();
}

void TvxH264VideoDecoder::Initialize(TvxBaseCodecParams& lParams) {
    FParams = &static_cast<TvxH264VideoDecoderParams&>(lParams);
    const TvxVideoColorFormat f = FParams->DstColorFormat;
    if (f != cfRgb24 && f != cfRgb32 && f != cfYuv420)
        throw EvxCodecError(u"H.264 decoder currently only works with YUV4:2:0, RGB24 or RGB32 formats");
    FDecoder = std::make_unique<vxcodecs::TVideoDecoder>(vxcodecs::TVideoCodecKind::H264);
    if (!FDecoder->Open()) {
        FDecoder.reset();
        throw EvxCodecError(u"Cannot create H.264 video decoder");
    }
}

double TvxH264VideoDecoder::StreamFrameRate(int64_t lTimeScale, int64_t lUnitsInTick) {
    if (lUnitsInTick < 1 || lTimeScale <= 0) return 0;
    // A frame lasts two ticks here: 50 units per second with 1 unit per tick gives 25.
    const double rate = double(lTimeScale) / (2.0 * double(lUnitsInTick));
    return rate <= 0.1 || rate > 100 ? 0 : rate;
}

bool TvxH264VideoDecoder::DecodeFrame(const uint8_t* lData, int lSize, TvxVideoFrame*& lFrame) {
    lFrame = nullptr;
    if (!lData || lSize <= 0) return false;
    const TvxVideoFrameType type = TypeOfNal(lData, lSize);
    // An unrecognised packet keeps the previous type. The type is recorded before decoding, so it
    // changes even if the packet then fails or yields no picture.
    if (type != ftDefaultFrame) FLastFrameType = type;
    const vxcodecs::TDecodeResult r = FDecoder->Decode(lData, lSize);
    if (r == vxcodecs::TDecodeResult::Unsupported) throw EvxCodecError(u"Unsupported H.264 format");
    // Until a first picture has produced a frame, damage or a missing width is reported as a
    // header problem; later damage concerns a single frame.
    if (!FFrame && (r == vxcodecs::TDecodeResult::Damaged || FDecoder->Width() <= 0))
        throw EvxCodecError(u"Error reading H.264 header");
    if (r == vxcodecs::TDecodeResult::Damaged) throw EvxCodecError(u"Error decoding H.264 frame");
    if (r != vxcodecs::TDecodeResult::Picture) return false;
    const vxcodecs::TDecodedPicture& p = FDecoder->Picture();
    if (!p.Planar420) throw EvxCodecError(u"Unsupported H.264 format");
    const TvxVideoColorFormat dst = FParams->DstColorFormat;
    // The header fields, frame rate included, are refreshed only for the first picture and when
    // the size changes.
    if (!FFrame || FHeader->FWidth != p.Width || FHeader->FHeight != p.Height) {
        FHeader->FWidth = p.Width;
        FHeader->FHeight = p.Height;
        // StreamFrameRate halves its first argument, so the numerator is doubled to compensate: 25
        // / 1 goes in as 50 and 1 and comes out as 25.
        const int num = FDecoder->FrameRateNum(), den = FDecoder->FrameRateDen();
        // the decoder reports time_scale / (2 num_units_in_tick) as a fraction
        FHeader->FFrameRate = den > 0 ? StreamFrameRate(int64_t(num) * 2, den) : 0;
        if (dst == cfYuv420)
            FFrame.reset(new TvxVideoFrame(p.Width, p.Height, const_cast<uint8_t*>(p.Y), const_cast<uint8_t*>(p.U),
                                           const_cast<uint8_t*>(p.V), p.YStride, p.UStride, p.VStride, cfYuv420));
        else
            CreateFrame(p.Width, p.Height, dst);
    }
    if (dst == cfYuv420) {
        // Each picture may lie in different decoder memory, so the frame is pointed at the current
        // planes every time.
        FFrame->Reset(p.Width, p.Height, const_cast<uint8_t*>(p.Y), const_cast<uint8_t*>(p.U),
                      const_cast<uint8_t*>(p.V), p.YStride, p.UStride, p.VStride, cfYuv420);
    } else {
        TBitmapData b;
        // If the bitmap cannot be mapped, the picture is dropped and the caller sees the same
        // result as for a packet without one.
        if (!FBitmap->Map(TMapAccess::ReadWrite, b)) return false;
        ConvertYuvRgbFrame(cKindYuv, cKindRgb32, b.Data, b.Pitch, const_cast<uint8_t*>(p.Y), const_cast<uint8_t*>(p.U),
                           const_cast<uint8_t*>(p.V), p.YStride, p.UStride, p.Width, p.Height, false);
        FBitmap->Unmap(b);
    }
    lFrame = FFrame.get();
    return true;
}
