/*
 * Checks H.264 settings against the level limits, codes I420 pictures to H.264 with x264 and to
 * MPEG-4 Part 2 with libavcodec, and decodes both formats with libavcodec. Each codec object needs
 * a successful Open first; coding and decoding calls made without one report failure or no
 * picture. Pictures and coded bytes are handed out as pointers into memory the object or its
 * library holds, so callers must use or copy them before the next call on that object. All
 * decoders and encoders here are set up for low delay, with little or nothing held back between
 * calls.
 */
#include "platform/codecs/VideoCodecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <x264.h>
}

namespace vxcodecs {

namespace {

// Pictures larger than this are refused before the decoder allocates for them (a damaged or hostile
// header can claim any size).
constexpr int cMaxDecodePixels = 4096 * 2304;

} // namespace

// Each row holds the level times ten, macroblocks per second, macroblocks per picture and kbit/s,
// the limits ValidateH264Settings compares with.
const std::vector<TH264LevelLimit>& H264LevelLimits() {
    static const std::vector<TH264LevelLimit> cLimits = {
        {10, 1485, 99, 64},        {11, 3000, 396, 192},        {12, 6000, 396, 384},        {13, 11880, 396, 768},
        {20, 11880, 396, 2000},    {21, 19800, 792, 4000},      {22, 20250, 1620, 4000},     {30, 40500, 1620, 10000},
        {31, 108000, 3600, 14000}, {32, 216000, 5120, 20000},   {40, 245760, 8192, 20000},   {41, 245760, 8192, 50000},
        {42, 522240, 8704, 50000}, {50, 589824, 22080, 135000}, {51, 983040, 36864, 240000},
    };
    return cLimits;
}

// Sides must be even because 4:2:0 chroma has half the luma's width and height. Profile 66 is
// refused with B pictures, CABAC or the 8x8 transform, which baseline does not have.
bool ValidateH264Settings(const TH264EncoderSettings& s) {
    if (s.Width <= 0 || s.Height <= 0 || (s.Width & 1) || (s.Height & 1) || s.Width > 4096 || s.Height > 4096)
        return false;
    if (s.TicksPerSecond <= 0 || s.TicksPerFrame <= 0 || s.KeyFrameInterval < 1) return false;
    if (s.Profile != 66 && s.Profile != 77 && s.Profile != 100) return false;
    if (s.Profile == 66 && (s.BFrames > 0 || s.Cabac || s.Transform8x8)) return false;
    if (s.RateMode != TH264RateMode::ConstantQuality && s.BitRate <= 0) return false;
    if (s.RateMode == TH264RateMode::ConstantQuality && (s.QpI < 0 || s.QpI > 51 || s.QpP < 0 || s.QpP > 51))
        return false;
    const TH264LevelLimit* level = nullptr;
    for (const auto& l : H264LevelLimits())
        if (l.LevelIdc == s.Level) level = &l;
    // A level that is not in the table is refused, not rounded to a neighbour.
    if (!level) return false;
    // Partly filled macroblocks count in full: 1920x1080 gives 120 x 68 = 8160. At 30 pictures a
    // second that is 244800 per second, within level 40's 245760; at 60 it is 489600 and needs
    // level 42.
    const int64_t mbs = int64_t((s.Width + 15) / 16) * ((s.Height + 15) / 16);
    const double mbps = std::ceil(double(mbs) * s.TicksPerSecond / s.TicksPerFrame);
    // Stays 0 with constant quality, so the bit rate test then passes at every level.
    int64_t kbps = 0;
    if (s.RateMode == TH264RateMode::ConstantBitrate)
        kbps = (int64_t(s.BitRate) + 999) / 1000;
    else if (s.RateMode == TH264RateMode::VariableBitrate)
        kbps = (int64_t(std::max(s.BitRate, s.MaxBitRate)) + 999) / 1000;
    return mbs <= level->MaxFS && mbps <= level->MaxMBPS && kbps <= level->MaxBRkbs;
}

// ---------------------------------------------------------------- H.264 encoder (x264)

struct TH264Encoder::TImpl {
    x264_t* Encoder = nullptr;
    ~TImpl() {
        if (Encoder) x264_encoder_close(Encoder);
    }
};

TH264Encoder::TH264Encoder() : FImpl(std::make_unique<TImpl>()) {}
TH264Encoder::~TH264Encoder() = default;

// The order matters: the preset fills all parameters, the settings then override single ones, and
// the profile is applied last to restrict the result.
bool TH264Encoder::Open(const TH264EncoderSettings& s) {
    static const char* const cPresets[] = {"medium", "faster", "veryfast", "ultrafast"};
    x264_param_t p;
    // Speed 0 to 3 picks the preset from slowest to fastest; values outside are clamped. The
    // zerolatency tuning turns off the look-ahead that would hold pictures back.
    if (x264_param_default_preset(&p, cPresets[std::clamp(s.Speed, 0, 3)], "zerolatency") < 0) return false;
    p.i_log_level = X264_LOG_NONE;
    p.i_width = s.Width;
    p.i_height = s.Height;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = uint32_t(s.TicksPerSecond);
    p.i_fps_den = uint32_t(s.TicksPerFrame);
    // The time base is the inverse of the picture rate, so lPts in Encode counts pictures. With
    // 90000 ticks per second and 3000 per frame, one step is 1/30 second.
    p.i_timebase_num = p.i_fps_den;
    p.i_timebase_den = p.i_fps_num;
    // Rate control goes by the fixed picture rate above and not by the time stamps.
    p.b_vfr_input = 0;
    p.i_keyint_max = s.KeyFrameInterval;
    p.i_keyint_min = s.KeyFrameInterval;
    // 0 turns scene cut detection off, so no extra key pictures come from it.
    p.i_scenecut_threshold = s.SceneChangeDetection ? 40 : 0;
    p.b_repeat_headers = 1; // every key picture starts with SPS and PPS: receivers may join at any one
    p.b_annexb = 1;
    p.i_bframe = s.BFrames;
    p.b_cabac = s.Cabac;
    p.analyse.b_transform_8x8 = s.Transform8x8;
    p.b_deblocking_filter = s.Deblocking;
    p.analyse.i_me_range = std::max(s.SearchRange, 4);
    p.i_threads = std::max(s.Threads, 1);
    // Several threads share the slices of one picture. Frame threads would instead delay the
    // output by some pictures.
    p.b_sliced_threads = p.i_threads > 1;
    p.i_slice_count = std::max(s.Slices, 1);
    p.i_level_idc = s.Level;
    p.i_slice_max_size = s.MaxPacketSize;
    switch (s.RateMode) {
    case TH264RateMode::ConstantQuality:
        p.rc.i_rc_method = X264_RC_CQP;
        p.rc.i_qp_constant = s.QpP;
        p.rc.f_ip_factor = float(std::pow(2.0, (s.QpP - s.QpI) / 6.0));
        break;
    case TH264RateMode::ConstantBitrate:
        p.rc.i_rc_method = X264_RC_ABR;
        // x264 counts in kbit/s; the floor of 1 keeps a rate below 1000 bit/s from becoming 0.
        p.rc.i_bitrate = std::max(s.BitRate / 1000, 1);
        p.rc.i_vbv_max_bitrate = p.rc.i_bitrate;
        // A buffer as large as one second at the maximum rate bounds how far single pictures may
        // swing around it.
        p.rc.i_vbv_buffer_size = p.rc.i_bitrate;
        break;
    case TH264RateMode::VariableBitrate:
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = std::max(s.BitRate / 1000, 1);
        // The peak is never set below the average, even when MaxBitRate is 0 or too small.
        p.rc.i_vbv_max_bitrate = std::max(s.MaxBitRate / 1000, p.rc.i_bitrate);
        p.rc.i_vbv_buffer_size = p.rc.i_vbv_max_bitrate;
        break;
    }
    const char* profile = s.Profile == 66 ? "baseline" : s.Profile == 77 ? "main" : "high";
    if (x264_param_apply_profile(&p, profile) < 0) return false;
    FImpl->Encoder = x264_encoder_open(&p);
    if (!FImpl->Encoder) return false;
    x264_nal_t* nals = nullptr;
    int count = 0;
    // The parameter sets are fetched once here, so they are known before the first picture. The
    // NAL memory belongs to x264, so they are copied; other units, such as SEI, are left out.
    if (x264_encoder_headers(FImpl->Encoder, &nals, &count) < 0) return false;
    FParameterSets.clear();
    for (int i = 0; i < count; ++i)
        if (nals[i].i_type == NAL_SPS || nals[i].i_type == NAL_PPS)
            FParameterSets.emplace_back(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    // Exactly one SPS and one PPS are expected; anything else counts as a failed Open.
    return FParameterSets.size() == 2;
}

// True with lSize 0 means the picture was taken but nothing came out yet. The output lies in
// x264's memory and lasts until the next call on the encoder.
bool TH264Encoder::Encode(const uint8_t* lY, const uint8_t* lU, const uint8_t* lV, int lLumaStride, int lChromaStride,
                          bool lForceKey, int64_t lPts, const uint8_t*& lOutput, int& lSize) {
    lOutput = nullptr;
    lSize = 0;
    if (!FImpl->Encoder) return false;
    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    in.img.plane[0] = const_cast<uint8_t*>(lY);
    in.img.plane[1] = const_cast<uint8_t*>(lU);
    in.img.plane[2] = const_cast<uint8_t*>(lV);
    in.img.i_stride[0] = lLumaStride;
    in.img.i_stride[1] = in.img.i_stride[2] = lChromaStride;
    in.i_pts = lPts;
    // AUTO leaves the picture type to x264, which still places key pictures by the interval set in
    // Open.
    in.i_type = lForceKey ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int size = x264_encoder_encode(FImpl->Encoder, &nals, &count, &in, &out);
    if (size < 0) return false;
    // nals is read only when bytes came out, as there may be no unit at all otherwise.
    if (size > 0) {
        lOutput = nals[0].p_payload; // the NAL units of one picture lie one after the other
        lSize = size;
    }
    return true;
}

// ---------------------------------------------------------------- decoders (libavcodec)

struct TVideoDecoder::TImpl {
    TVideoCodecKind Kind;
    AVCodecContext* Context = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    std::vector<uint8_t> Input; // the packet with the zeroed padding the decoder may read past its end

    ~TImpl() {
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        avcodec_free_context(&Context);
    }
};

TVideoDecoder::TVideoDecoder(TVideoCodecKind lKind) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Kind = lKind;
}

TVideoDecoder::~TVideoDecoder() = default;

// The limits and flags must be set before avcodec_open2, which reads them. Objects from a failed
// Open are released by TImpl's destructor.
bool TVideoDecoder::Open() {
    const AVCodec* codec =
        avcodec_find_decoder(FImpl->Kind == TVideoCodecKind::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    FImpl->Context = avcodec_alloc_context3(codec);
    FImpl->Packet = av_packet_alloc();
    FImpl->Frame = av_frame_alloc();
    if (!FImpl->Context || !FImpl->Packet || !FImpl->Frame) return false;
    // More threads could make the decoder work on several frames at once and hold pictures back.
    FImpl->Context->thread_count = 1;
    FImpl->Context->flags |= AV_CODEC_FLAG_LOW_DELAY; // a picture as soon as its packet is in
    // Makes the decoder report errors instead of hiding them, so Decode can answer Damaged.
    FImpl->Context->err_recognition = AV_EF_EXPLODE;
    // 4096x2160 is 8847360 pixels and passes; 4096x4096 is 16777216 and is refused.
    FImpl->Context->max_pixels = cMaxDecodePixels;
    av_log_set_level(AV_LOG_QUIET);
    return avcodec_open2(FImpl->Context, codec, nullptr) == 0;
}

// Takes one packet and gives at most one picture. FPicture points into Frame, whose planes last
// until the next Decode or Flush.
TDecodeResult TVideoDecoder::Decode(const uint8_t* lData, int lSize) {
    // Cleared first, so a call without a picture leaves no pointers from the one before.
    FPicture = TDecodedPicture{};
    if (!FImpl->Context || !lData || lSize <= 0) return TDecodeResult::NoPicture;
    // The caller's data has no padding, so it is copied and extended by zeros; the packet's size
    // stays lSize, without them.
    FImpl->Input.assign(lData, lData + lSize);
    FImpl->Input.resize(size_t(lSize) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(FImpl->Packet);
    FImpl->Packet->data = FImpl->Input.data();
    FImpl->Packet->size = lSize;
    int ret = avcodec_send_packet(FImpl->Context, FImpl->Packet);
    // Must be tested before the general error check, as it is negative too and would come out as
    // Damaged.
    if (ret == AVERROR_PATCHWELCOME) return TDecodeResult::Unsupported;
    if (ret < 0 && ret != AVERROR(EAGAIN)) return TDecodeResult::Damaged;
    bool got = false;
    while (!got) {
        ret = avcodec_receive_frame(FImpl->Context, FImpl->Frame);
        // The decoder needs more input or has ended; neither is an error, and the answer becomes
        // NoPicture.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret == AVERROR_PATCHWELCOME) return TDecodeResult::Unsupported;
        if (ret < 0) return TDecodeResult::Damaged;
        got = true;
    }
    if (!got) return TDecodeResult::NoPicture;
    const AVFrame* f = FImpl->Frame;
    FPicture.Width = f->width;
    FPicture.Height = f->height;
    // Both formats have the same plane layout; the J one differs only in its full value range. For
    // other formats the pointers are still filled, so callers must check this flag first.
    FPicture.Planar420 = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
    FPicture.Y = f->data[0];
    FPicture.U = f->data[1];
    FPicture.V = f->data[2];
    FPicture.YStride = f->linesize[0];
    FPicture.UStride = f->linesize[1];
    FPicture.VStride = f->linesize[2];
    return TDecodeResult::Picture;
}

// Empties the decoder and answers whether it still held a picture; the pictures themselves are
// dropped. Planes from an earlier Decode must not be used afterwards.
bool TVideoDecoder::Flush() {
    if (!FImpl->Context) return false;
    // A null packet starts draining: the decoder gives out what it holds and takes no further
    // input.
    avcodec_send_packet(FImpl->Context, nullptr);
    bool any = false;
    // The bound of 64 ends the loop even if the decoder keeps giving frames.
    for (int i = 0; i < 64 && avcodec_receive_frame(FImpl->Context, FImpl->Frame) == 0; ++i)
        any = true;
    // Leaves the draining state; without it the decoder would refuse later packets.
    avcodec_flush_buffers(FImpl->Context);
    return any;
}

int TVideoDecoder::Width() const {
    return FImpl->Context ? FImpl->Context->width : 0;
}

int TVideoDecoder::Height() const {
    return FImpl->Context ? FImpl->Context->height : 0;
}

int TVideoDecoder::FrameRateNum() const {
    return FImpl->Context ? FImpl->Context->framerate.num : 0;
}

// 0 before Open, so callers must check it before dividing.
int TVideoDecoder::FrameRateDen() const {
    return FImpl->Context ? FImpl->Context->framerate.den : 0;
}

// ---------------------------------------------------------------- MPEG-4 Part 2 encoder (libavcodec)

struct TMpeg4Encoder::TImpl {
    AVCodecContext* Context = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    // The coded picture is copied here, so the pointer from Encode outlives the packet and lasts
    // until a later Encode replaces it.
    std::vector<uint8_t> Output;
    int QScale = 7;
    bool ConstantQuality = true;
    int64_t Pts = 0;

    ~TImpl() {
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        avcodec_free_context(&Context);
    }
};

TMpeg4Encoder::TMpeg4Encoder() : FImpl(std::make_unique<TImpl>()) {}
TMpeg4Encoder::~TMpeg4Encoder() = default;

bool TMpeg4Encoder::Open(const TMpeg4EncoderSettings& s) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec || s.Width <= 0 || s.Height <= 0 || s.FrameRate <= 0) return false;
    // Stored in FImpl at once, so the destructor frees it when a later step fails.
    AVCodecContext* c = FImpl->Context = avcodec_alloc_context3(codec);
    FImpl->Packet = av_packet_alloc();
    FImpl->Frame = av_frame_alloc();
    if (!c || !FImpl->Packet || !FImpl->Frame) return false;
    c->width = s.Width;
    c->height = s.Height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, which is why Encode raises Pts by 1 each time.
    c->time_base = AVRational{1, s.FrameRate};
    c->framerate = AVRational{s.FrameRate, 1};
    c->gop_size = std::max(s.IntraInterval, 1);
    // Without B pictures there is no reordering, so a picture need not wait for a later one.
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->profile = FF_PROFILE_MPEG4_SIMPLE;
    c->level = s.Level;
    c->mb_decision = s.Speed >= 2 ? FF_MB_DECISION_RD : FF_MB_DECISION_SIMPLE;
    FImpl->ConstantQuality = s.ConstantQuality;
    // 31 is the largest quantiser the format can carry in its five bits.
    FImpl->QScale = std::clamp(s.QScale, 2, 31);
    if (s.ConstantQuality) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // libavcodec wants quality in lambda units, so the quantiser is scaled; it has effect only
        // with the QSCALE flag.
        c->global_quality = FF_QP2LAMBDA * FImpl->QScale;
    } else {
        c->bit_rate = s.BitRate;
        c->rc_max_rate = s.BitRate;
        // One second of bits, but at least 8000. libavcodec refuses a maximum rate without a
        // buffer size.
        c->rc_buffer_size = std::max(s.BitRate, 8000);
    }
    av_log_set_level(AV_LOG_QUIET);
    AVDictionary* options = nullptr;
    if (s.MaxPacketSize > 0)
        av_dict_set_int(&options, "ps", s.MaxPacketSize, 0); // video packets of about this many bytes
    const bool opened = avcodec_open2(c, codec, &options) == 0;
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    return opened;
}

// True with lSize 0 means the encoder took the picture but has no packet yet. lIntra is taken from
// the packet, so it also reports key pictures the encoder chose by itself.
bool TMpeg4Encoder::Encode(const uint8_t* lY, const uint8_t* lU, const uint8_t* lV, int lLumaStride, int lChromaStride,
                           bool lForceIntra, const uint8_t*& lOutput, int& lSize, bool& lIntra) {
    lOutput = nullptr;
    lSize = 0;
    lIntra = false;
    AVCodecContext* c = FImpl->Context;
    if (!c) return false;
    AVFrame* f = FImpl->Frame;
    // Resets every field of the reused frame, so format, size, type and quality are set again for
    // each picture.
    av_frame_unref(f);
    f->format = AV_PIX_FMT_YUV420P;
    f->width = c->width;
    f->height = c->height;
    // not reference-counted: the encoder copies the planes it keeps
    f->data[0] = const_cast<uint8_t*>(lY);
    f->data[1] = const_cast<uint8_t*>(lU);
    f->data[2] = const_cast<uint8_t*>(lV);
    f->linesize[0] = lLumaStride;
    f->linesize[1] = f->linesize[2] = lChromaStride;
    f->pts = FImpl->Pts++;
    // NONE lets the encoder choose the type, following the interval from Open.
    f->pict_type = lForceIntra ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (FImpl->ConstantQuality) f->quality = FF_QP2LAMBDA * FImpl->QScale;
    int ret = avcodec_send_frame(c, f);
    // Done before the result is checked, so the caller's planes are let go on failure as well.
    for (int i = 0; i < 4; ++i) // clear the pointers so unref does not see them as ours
        f->data[i] = nullptr;
    if (ret < 0) return false;
    ret = avcodec_receive_packet(c, FImpl->Packet);
    if (ret == AVERROR(EAGAIN)) return true;
    if (ret < 0) return false;
    FImpl->Output.assign(FImpl->Packet->data, FImpl->Packet->data + FImpl->Packet->size);
    lIntra = (FImpl->Packet->flags & AV_PKT_FLAG_KEY) != 0;
    // Releases the packet's data, so it has to follow the copy into Output.
    av_packet_unref(FImpl->Packet);
    lOutput = FImpl->Output.data();
    lSize = int(FImpl->Output.size());
    return true;
}

// Usable between pictures without a new Open. The buffer size stays as Open set it: opened at
// 512000 and lowered to 256000, it holds two seconds instead of one.
bool TMpeg4Encoder::SetBitrate(int lBitRate) {
    AVCodecContext* c = FImpl->Context;
    if (!c || lBitRate <= 0) return false;
    // the rate control reads these for every picture
    c->bit_rate = lBitRate;
    c->rc_max_rate = lBitRate;
    return true;
}

} // namespace vxcodecs
