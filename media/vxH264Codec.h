// H.264 behind the codec framework: Baseline, Annex B with 4-byte start codes, low latency. The encoder
// picks the level from the picture size, rate and bit rate; the decoder gives YUV 4:2:0 or 32-bit RGB.
#pragma once

#include <memory>

#include "media/vxCodec.h"

namespace vxcodecs {
// Declared only, so users of this header do not need the library's. The classes holding them by
// unique_ptr therefore define their destructors in the source file.
class TH264Encoder;
class TVideoDecoder;
} // namespace vxcodecs

// Applied while RGB input is converted; YUV input goes to the encoder as it is. foFlipVertical
// reverses the order of the rows, foRotate180 also mirrors each row.
enum class TvxH264FrameOrientation { foNormal, foRotate180, foFlipVertical };
// These numbers are cast straight to the library's rate mode, so they must keep matching it.
enum TvxH264RateControlMode { rcConstantBitrate = 0, rcVariableBitrate = 1, rcConstantQuality = 2 };
enum TvxH264SpeedVsQuality { sqHighestQuality = 0, sqHighQuality = 1, sqMediumQuality = 2, sqHighestSpeed = 3 };
// ecCABAC needs a profile above Baseline; Check moves 66 to 77 when it has to adjust.
enum TvxH264EntropyCodingMode { ecCAVLC = 0, ecCABAC = 1 };
enum TvxH264MotionVectorResolution { mvFullPixel = 0, mvHalfPixel = 1, mvQuarterPixel = 2 };
enum TvxH264TransformMode { tm4x4 = 0, tm8x8 = 1 };

// The encoder's parameter block, one field per setting.
struct TTatvikH264Encoder {
    // The fields are unsigned and the int setters cast into them, so a negative value has to be
    // clamped first or it turns into a huge one. Frame duration is TicksPerFrame / TicksPerSecond;
    // SetFrameRate keeps both in step with FrameRateX1000.
    uint32_t LumaWidth = 0, LumaHeight = 0, IFrameFreq = 0, BitRate = 0, MaxBitRateVBR = 0, FrameRateX1000 = 0,
             TicksPerSecond = 0, Profile = 0, Level = 0, MipsVsQuality = 0, DeblockDisable = 0, SearchRange = 0,
             Scd = 0, RateCtrlMode = 0, FixedQpI = 0, FixedQpP = 0, EntropyCodingMode = 0, Field = 0,
             NumberOfSlices = 0, MvResln = 0, NPassEnc = 0, NumberOfBFrames = 0, Transform8x8Mode = 0, AspectRatio = 0,
             TicksPerFrame = 0, PacketModeFlag = 0, PacketSizeInBytes = 0;
};

// Set size, frame rate and modes first, then build the encoder, which copies the settings when it
// opens. Setters here do not validate combinations; that is left to Check.
class TvxH264VideoEncoderParams : public TvxVideoEncoderParams {
  public:
    TvxH264VideoEncoderParams();

    // Reports the slice count, which is at least 2: after SetNumThreads(1) this returns 2 while
    // EncoderThreads returns 1.
    int GetNumThreads() const override { return int(FSettings.NumberOfSlices); }
    void SetNumThreads(int lValue) override;
    int GetProfile() const override { return int(FSettings.Profile); }
    void SetProfile(int lValue) override { FSettings.Profile = uint32_t(lValue); }
    int GetLevel() const override { return int(FSettings.Level); }
    void SetLevel(int lValue) override { FSettings.Level = uint32_t(lValue); }
    bool Check(bool lAdjustProfileLevel) override;
    void SetDefaults() override;

    int GetWidth() const override { return int(FSettings.LumaWidth); }
    // Must not be negative, as the cast would wrap it. The bit rate does not follow a new size by
    // itself; call SetDefaultBitrate afterwards to rescale it.
    void SetWidth(int lValue) override { FSettings.LumaWidth = uint32_t(lValue); }
    int GetHeight() const override { return int(FSettings.LumaHeight); }
    void SetHeight(int lValue) override { FSettings.LumaHeight = uint32_t(lValue); }
    TvxVideoColorFormat GetSrcColorFormat() const override { return FSrcColorFormat; }
    void SetSrcColorFormat(TvxVideoColorFormat lValue) override { FSrcColorFormat = lValue; }
    double GetFrameRate() const override { return FSettings.FrameRateX1000 / 1000.0; }
    void SetFrameRate(double lValue) override;
    int GetKeyFrameInterval() const override { return int(FSettings.IFrameFreq); }
    // At least 1, which makes every frame a key frame.
    void SetKeyFrameInterval(int lValue) override { FSettings.IFrameFreq = uint32_t(std::max(lValue, 1)); }
    int GetBFrameInterval() const override { return int(FSettings.NumberOfBFrames); }
    // Limited to 0 to 2. Anything above 0 is outside Baseline, so Check may raise the profile.
    void SetBFrameInterval(int lValue) override { FSettings.NumberOfBFrames = uint32_t(std::clamp(lValue, 0, 2)); }
    int GetMotionSearchRange() const override { return int(FSettings.SearchRange); }
    void SetMotionSearchRange(int lValue) override { FSettings.SearchRange = uint32_t(std::max(lValue, 0)); }

    // Overwrites both the bit rate and its maximum, so explicit values must be set after this
    // call.
    void SetDefaultBitrate();

    TvxH264FrameOrientation FrameOrientation = TvxH264FrameOrientation::foNormal;
    TvxH264RateControlMode RateControlMode() const { return TvxH264RateControlMode(FSettings.RateCtrlMode); }
    void SetRateControlMode(TvxH264RateControlMode v) { FSettings.RateCtrlMode = v; }
    uint32_t Bitrate() const { return FSettings.BitRate; }
    // 0 asks Check to fill in the default, which replaces the maximum as well.
    void SetBitrate(uint32_t v) { FSettings.BitRate = v; }
    uint32_t MaxBitrate() const { return FSettings.MaxBitRateVBR; }
    void SetMaxBitrate(uint32_t v) { FSettings.MaxBitRateVBR = v; }
    void SetFixedQp(uint32_t lI, uint32_t lP) {
        FSettings.FixedQpI = lI;
        FSettings.FixedQpP = lP;
    }
    void SetSpeedVsQuality(TvxH264SpeedVsQuality v) { FSettings.MipsVsQuality = v; }
    // Stored inverted, because the field is a disable flag.
    void SetDeblocking(bool v) { FSettings.DeblockDisable = !v; }
    void SetSceneChangeDetection(bool v) { FSettings.Scd = v; }
    void SetEntropyCodingMode(TvxH264EntropyCodingMode v) { FSettings.EntropyCodingMode = v; }
    void SetMotionVectorResolution(TvxH264MotionVectorResolution v) { FSettings.MvResln = v; }
    void SetTransformMode(TvxH264TransformMode v) { FSettings.Transform8x8Mode = v; }
    // 0 turns packet mode off, and the encoder is then given no packet limit.
    void SetMaxPacketSize(int v) {
        FSettings.PacketSizeInBytes = uint32_t(std::max(v, 0));
        FSettings.PacketModeFlag = v != 0;
    }
    const TTatvikH264Encoder& Settings() const { return FSettings; }
    // The encoder's threads: NumThreads as set (0: half the cores), at least one.
    int EncoderThreads() const { return FThreads; }

  private:
    bool Validate() const;

    TTatvikH264Encoder FSettings;
    // Kept outside the settings block because NumberOfSlices is raised to 2 and can no longer tell
    // the requested thread count.
    int FThreads = 1;
    TvxVideoColorFormat FSrcColorFormat = cfYuv420;
};

// Opens in its constructor and throws there on bad settings, so an existing object is ready to
// encode. Input frames must match the parameters' size and color format exactly.
class TvxH264VideoEncoder : public TvxVideoEncoder {
  public:
    explicit TvxH264VideoEncoder(TvxH264VideoEncoderParams& lParams);
    ~TvxH264VideoEncoder() override;
    using TvxVideoEncoder::EncodeFrame;
    TvxVideoFrameType EncodeFrame(const TvxVideoFrame& lFrame, TvxVideoFrameType lFrameType, const uint8_t*& lOutput,
                                  int& lSize) override;
    // SPS and PPS for an MP4 track: each as a 2-byte big-endian length and the unit without start code.
    TBytes GetMP4DecoderInfo() const;

  protected:
    void Initialize(TvxBaseCodecParams& lParams) override;

  private:
    // Not owned, yet read for every frame, so it must outlive the encoder. A new FrameOrientation
    // takes effect with the next RGB frame, while a changed size makes frames of the old size
    // fail.
    TvxH264VideoEncoderParams* FParams = nullptr;
    std::unique_ptr<vxcodecs::TH264Encoder> FEncoder;
    std::unique_ptr<TvxVideoFrame> FYuvFrame; // for 32-bit RGB input
    // Passed to the library with each frame and advanced after a success.
    int FFrameNum = 0;
};

class TvxH264VideoDecoderParams : public TvxVideoDecoderParams {
  public:
    // Replaces the base default of YUV 4:2:0; callers that want the planes must set cfYuv420
    // before building the decoder.
    TvxH264VideoDecoderParams() { DstColorFormat = cfRgb32; }
    int GetNumThreads() const override { return 0; }
    void SetNumThreads(int) override {}
    // Accepts everything; the output format is checked in the decoder's Initialize instead.
    bool Check(bool) override { return true; }
    void SetDefaults() override {}
};

class TvxH264VideoDecoderHeader : public TvxVideoDecoderHeader {};

// Takes one packet at a time and keeps a single output frame, rebuilt when the stream's picture
// size changes.
class TvxH264VideoDecoder : public TvxVideoDecoder {
  public:
    explicit TvxH264VideoDecoder(TvxH264VideoDecoderParams& lParams);
    ~TvxH264VideoDecoder() override;
    using TvxVideoDecoder::DecodeFrame;
    bool DecodeFrame(const uint8_t* lData, int lSize, TvxVideoFrame*& lFrame) override;

    // The frame rate a stream header gives: time_scale / (2 num_units_in_tick), 0 outside 0.1 .. 100.
    static double StreamFrameRate(int64_t lTimeScale, int64_t lUnitsInTick);

  protected:
    void Initialize(TvxBaseCodecParams& lParams) override;
    // Reached through Setup in this class's constructor, when the override is already in force.
    std::unique_ptr<TvxVideoDecoderHeader> CreateHeader() override {
        return std::make_unique<TvxH264VideoDecoderHeader>();
    }

  private:
    // Not owned; DstColorFormat is read again for each picture, so it must stay unchanged while
    // the decoder lives.
    TvxH264VideoDecoderParams* FParams = nullptr;
    std::unique_ptr<vxcodecs::TVideoDecoder> FDecoder;
};
