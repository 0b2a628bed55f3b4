// MPEG-4 Part 2 Simple Profile behind the codec framework. The coder works on planar YUV 4:2:0 pictures
// whose sides are multiples of 16: the encoder pads (black) and converts, so callers hand in any frame of
// the configured size; the decoder waits for a key picture before it starts.
#pragma once

#include <memory>

#include "media/vxCodec.h"

namespace vxcodecs {
// Forward declarations are enough here because the classes below hold these coders through
// unique_ptr. Deleting one needs the full type, so the destructors of the encoder and decoder are
// declared here and must be defined where both types are complete.
class TMpeg4Encoder;
class TVideoDecoder;
} // namespace vxcodecs

enum class TvxMPEG4SPFrameOrientation { foMpeg4SpClockwise0, foMpeg4SpFlipVert };
// This enum and the next one are unscoped, so the setters below can store their values in uint32_t
// settings without a cast. Turning them into enum classes would break those assignments.
enum TvxMPEG4SPRateControlMode { sqMpeg4SpCbr = 0, sqMpeg4SpConstantQ = 1 };
enum TvxMPEG4SPSpeedVsQuality { sqMpeg4SpHighestSpeed = 0, sqMpeg4SpMediumQuality = 1, sqMpeg4SpHighestQuality = 2 };

// Plain numbers for the coder. LumaWidth and LumaHeight are the padded sides, not the picture's: a
// 100x75 picture is held as 112x80. PacketSize counts for MaxPacketSize() just when PacketMode is
// non-zero.
struct TMpeg4SpEncoder {
    uint32_t LumaWidth = 0, LumaHeight = 0, FrameRate = 0, BitRate = 0, IntraFreq = 0, Level = 0, MipsVsQuality = 0,
             TicksPerSecond = 0, ResyncMarkerDisable = 0, HeaderExtensionCode = 0, RateControlMode = 0, QScale = 0,
             PacketMode = 0, PacketSize = 0;
};

class TvxMpeg4SpVideoEncoderParams : public TvxVideoEncoderParams {
  public:
    TvxMpeg4SpVideoEncoderParams();

    int GetNumThreads() const override { return 0; }
    void SetNumThreads(int) override {}
    int GetProfile() const override { return 0; }
    void SetProfile(int) override {}
    int GetLevel() const override { return int(FSettings.Level); }
    void SetLevel(int lValue) override { FSettings.Level = uint32_t(lValue); }
    bool Check(bool lAdjustProfileLevel) override;
    void SetDefaults() override;

    int GetWidth() const override { return FImageWidth; }
    // Keeps the picture's own width for GetWidth() and puts the next multiple of 16 in the
    // settings, so 100 reads back as 100 while LumaWidth becomes 112.
    void SetWidth(int lValue) override;
    int GetHeight() const override { return FImageHeight; }
    void SetHeight(int lValue) override;
    TvxVideoColorFormat GetSrcColorFormat() const override { return FSrcColorFormat; }
    void SetSrcColorFormat(TvxVideoColorFormat lValue) override;
    double GetFrameRate() const override { return FSettings.FrameRate; }
    // The rate is stored as a whole number held between 5 and 30: 5.4 becomes 5, 29.6 becomes 30,
    // and 3 and 60 land on the two limits.
    void SetFrameRate(double lValue) override;
    int GetKeyFrameInterval() const override { return int(FSettings.IntraFreq); }
    // Zero and negative intervals become 1 before the cast, which would otherwise turn -1 into a
    // huge unsigned number.
    void SetKeyFrameInterval(int lValue) override { FSettings.IntraFreq = uint32_t(std::max(lValue, 1)); }
    // Simple Profile has no B pictures, so the interval is fixed at 0 and the setter drops its
    // value.
    int GetBFrameInterval() const override { return 0; }
    void SetBFrameInterval(int) override {}
    int GetMotionSearchRange() const override { return 0; }
    void SetMotionSearchRange(int) override {}

    // Works from the padded sides and the stored frame rate, so set the size and rate first. A
    // later change of either calls for another call here.
    void SetDefaultBitrate();
    void SetRateControlMode(TvxMPEG4SPRateControlMode v) { FSettings.RateControlMode = v; }
    int QScale() const { return int(FSettings.QScale); }
    // The clamp comes before the unsigned cast, so 1 gives 2 and 40 gives 31.
    void SetQScale(int v) { FSettings.QScale = uint32_t(std::clamp(v, 2, 31)); }
    uint32_t Bitrate() const { return FSettings.BitRate; }
    void SetBitrate(uint32_t v) { FSettings.BitRate = v; }
    void SetSpeedVsQuality(TvxMPEG4SPSpeedVsQuality v) { FSettings.MipsVsQuality = v; }
    int MaxPacketSize() const { return FSettings.PacketMode ? int(FSettings.PacketSize) : 0; }
    // Zero switches packets off, and MaxPacketSize() then reads 0. A value of 500 sets the mode to
    // 1 and the size to 500.
    void SetMaxPacketSize(int v) {
        FSettings.PacketMode = v != 0;
        FSettings.PacketSize = uint32_t(std::max(v, 0));
    }
    const TMpeg4SpEncoder& Settings() const { return FSettings; }

    TvxMPEG4SPFrameOrientation FrameOrientation = TvxMPEG4SPFrameOrientation::foMpeg4SpClockwise0;

  private:
    TMpeg4SpEncoder FSettings;
    TvxVideoColorFormat FSrcColorFormat = cfYuv420;
    int FImageWidth = 0;
    int FImageHeight = 0;
};

class TvxMpeg4SpVideoEncoder : public TvxVideoEncoder {
  public:
    explicit TvxMpeg4SpVideoEncoder(TvxMpeg4SpVideoEncoderParams& lParams);
    ~TvxMpeg4SpVideoEncoder() override;
    using TvxVideoEncoder::EncodeFrame;
    // The using line above keeps the base class overloads visible. Without it the two overloads
    // here would hide the three-argument form that the tests call.
    TvxVideoFrameType EncodeFrame(const TvxVideoFrame& lFrame, TvxVideoFrameType lFrameType, const uint8_t*& lOutput,
                                  int& lSize) override;
    // With lSkip the picture is dropped (nothing coded) and counted as an inter picture.
    TvxVideoFrameType EncodeFrame(const TvxVideoFrame& lFrame, TvxVideoFrameType lFrameType, const uint8_t*& lOutput,
                                  int& lSize, bool& lSkip);
    void ChangeBitrate(uint32_t lNewBitrate);
    void RequestIntraFrame();

  protected:
    void Initialize(TvxBaseCodecParams& lParams) override;

  private:
    TvxMpeg4SpVideoEncoderParams* FParams = nullptr;
    std::unique_ptr<vxcodecs::TMpeg4Encoder> FEncoder;
    std::unique_ptr<TvxVideoFrame> FYuvFrame; // padded picture, when the input cannot be coded as it is
    uint32_t FFrameNum = 0;
    bool FIntraRequested = false;
};

class TvxMpeg4SpVideoDecoderParams : public TvxVideoDecoderParams {
  public:
    // A virtual call made in a constructor reaches this class's SetDefaults, even when a further
    // derived class overrides it.
    TvxMpeg4SpVideoDecoderParams() { SetDefaults(); }
    int GetNumThreads() const override { return 0; }
    void SetNumThreads(int) override {}
    bool Check(bool) override { return true; }
    // Resets just the four fields declared here; inherited settings such as DstColorFormat keep
    // their values.
    void SetDefaults() override {
        ImageWidth = ImageHeight = 0;
        Deblocking = FlipVertical = false;
    }
    int ImageWidth = 0; // 0: the stream's size
    int ImageHeight = 0;
    bool Deblocking = false;
    bool FlipVertical = false;
};

class TvxMpeg4SpVideoDecoderHeader : public TvxVideoDecoderHeader {};

class TvxMpeg4SpVideoDecoder : public TvxVideoDecoder {
  public:
    explicit TvxMpeg4SpVideoDecoder(TvxMpeg4SpVideoDecoderParams& lParams);
    ~TvxMpeg4SpVideoDecoder() override;
    using TvxVideoDecoder::DecodeFrame;
    // Returns false for an inter picture that comes before the first key picture, and
    // LastFrameType() then stays ftDefaultFrame. Damaged data may raise EvxCodecError, so callers
    // need to handle both outcomes.
    bool DecodeFrame(const uint8_t* lData, int lSize, TvxVideoFrame*& lFrame) override;

  protected:
    void Initialize(TvxBaseCodecParams& lParams) override;
    std::unique_ptr<TvxVideoDecoderHeader> CreateHeader() override {
        return std::make_unique<TvxMpeg4SpVideoDecoderHeader>();
    }

  private:
    TvxMpeg4SpVideoDecoderParams* FParams = nullptr;
    std::unique_ptr<vxcodecs::TVideoDecoder> FDecoder; // created by the first key picture
};
