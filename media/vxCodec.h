// The abstract encoders, decoders and muxers every codec wrapper derives from, their parameter objects, the
// video frame that carries pictures between capture, conversion and the codecs, and the codec exception.
// A codec is set up from its parameter object once, at construction; it keeps but does not own the
// parameters, so the creator frees the codec first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/vxBitmap.h"
#include "platform/rtl/SysUtils.h"

enum TvxVideoColorFormat : uint8_t {
    cfRgb12 = 0,
    cfRgb16 = 1,
    cfRgb24 = 2,
    cfRgb32 = 3,
    cfRgb15 = 4,
    cfYuv420 = 5,
    cfYuYv = 6,
    cfYuv12 = 7,
    cfUyvy = 8
};

enum TvxVideoFrameType : uint8_t { ftIdrFrame = 0, ftIntraFrame = 1, ftInterFrame = 2, ftDefaultFrame = 3 };

enum TvxMuxerTrackType : uint8_t { mtAudio = 1, mtVideo = 2 };

class EvxCodecError : public Exception {
  public:
    // The text is lMessage when the code is 0, else "<lMessage> (code <lErrorCode>)".
    [[gnu::noinline]] explicit EvxCodecError(const String& lMessage, int lErrorCode = 0);
    [[gnu::noinline]] EvxCodecError(const String& lMessage, TFormatArgs lArgs, int lErrorCode);
    int ErrorCode() const { return FErrorCode; }

  protected:
    EvxCodecError(const String& lMessage, int lErrorCode, const void* lAddress);

  private:
    int FErrorCode = 0;
};

class EvxMuxerError : public EvxCodecError {
  public:
    using EvxCodecError::EvxCodecError;
};

struct TvxVideoFrameData {
    uint8_t* Data = nullptr;
    uint8_t* ImageStart = nullptr;
    uint8_t* YStart = nullptr;
    uint8_t* UStart = nullptr;
    uint8_t* VStart = nullptr;
    int RGBPitch = 0;
};

class TvxVideoFrame : public TObject {
  public:
    TvxVideoFrame(int lWidth, int lHeight, TvxVideoColorFormat lColorFormat);
    explicit TvxVideoFrame(TvxBitmap* lBitmap);
    TvxVideoFrame(int lWidth, int lHeight, uint8_t* lY, uint8_t* lU, uint8_t* lV, int lYStride, int lUStride,
                  int lVStride, TvxVideoColorFormat lColorFormat);
    TvxVideoFrame(int lWidth, int lHeight, uint8_t* lData, TvxVideoColorFormat lColorFormat);
    TvxVideoFrame(int lWidth, int lHeight, TvxVideoColorFormat lColorFormat, bool lIsUpsideDown);
    TvxVideoFrame(const TvxVideoFrame&) = delete;
    TvxVideoFrame& operator=(const TvxVideoFrame&) = delete;
    ~TvxVideoFrame() override { FreeData(); }

    void Reset(int lWidth, int lHeight, uint8_t* lY, uint8_t* lU, uint8_t* lV, int lYStride, int lUStride, int lVStride,
               TvxVideoColorFormat lColorFormat);
    void Reset(int lWidth, int lHeight, uint8_t* lData, TvxVideoColorFormat lColorFormat);
    void Reset(int lWidth, int lHeight, int lStride, uint8_t* lData, TvxVideoColorFormat lColorFormat);

    bool Map(TMapAccess lAccess, TvxVideoFrameData& lData);
    void Unmap(TvxVideoFrameData& lData);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TvxVideoColorFormat ColorFormat() const { return FColorFormat; }
    int LineSize() const { return FLineSize; }
    int FrameSize() const { return FFrameSize; }
    int YStride() const { return FYStride; }
    int UStride() const { return FUStride; }
    int VStride() const { return FVStride; }

  private:
    void FreeData();
    static bool IsRgb(TvxVideoColorFormat f) { return f == cfRgb24 || f == cfRgb32; }
    static bool IsPlanar(TvxVideoColorFormat f) { return f == cfYuv420 || f == cfYuv12; }

    int FWidth = 0;
    int FHeight = 0;
    TvxVideoColorFormat FColorFormat = cfYuv420;
    int FLineSize = 0;
    int FFrameSize = 0;
    uint8_t* FData = nullptr;
    uint8_t* FImageStart = nullptr;
    uint8_t* FYStart = nullptr;
    uint8_t* FUStart = nullptr;
    uint8_t* FVStart = nullptr;
    int FYStride = 0;
    int FUStride = 0;
    int FVStride = 0;
    bool FOwnsData = false;
    TvxBitmap* FBitmap = nullptr; // not owned
    TBitmapData FBitmapData;
};

class TvxBaseCodecParams : public TObject {
  public:
    virtual int GetNumThreads() const = 0;
    virtual void SetNumThreads(int lValue) = 0;
    virtual int GetProfile() const = 0;
    virtual void SetProfile(int lValue) = 0;
    virtual int GetLevel() const = 0;
    virtual void SetLevel(int lValue) = 0;
    virtual bool Check(bool lAdjustProfileLevel) = 0;
    virtual void SetDefaults() = 0;

  protected:
    // Subclasses call Init after their own members exist, since it goes through the virtual setters.
    void Init() { SetNumThreads(0); }
};

class TvxVideoEncoderParams : public TvxBaseCodecParams {
  public:
    virtual int GetWidth() const = 0;
    virtual void SetWidth(int lValue) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetHeight(int lValue) = 0;
    virtual TvxVideoColorFormat GetSrcColorFormat() const = 0;
    virtual void SetSrcColorFormat(TvxVideoColorFormat lValue) = 0;
    virtual double GetFrameRate() const = 0;
    virtual void SetFrameRate(double lValue) = 0;
    virtual int GetKeyFrameInterval() const = 0;
    virtual void SetKeyFrameInterval(int lValue) = 0;
    virtual int GetBFrameInterval() const = 0;
    virtual void SetBFrameInterval(int lValue) = 0;
    virtual int GetMotionSearchRange() const = 0;
    virtual void SetMotionSearchRange(int lValue) = 0;

  protected:
    void Init();
};

class TvxVideoDecoderParams : public TvxBaseCodecParams {
  public:
    TvxVideoColorFormat DstColorFormat = cfYuv420;
    int GetProfile() const override { return 0; }
    void SetProfile(int) override {}
    int GetLevel() const override { return 0; }
    void SetLevel(int) override {}
};

class TvxAudioEncoderParams : public TvxBaseCodecParams {
  public:
    virtual int GetSampleFrequency() const = 0;
    virtual void SetSampleFrequency(int lValue) = 0;
    virtual int GetChannelCount() const = 0;
    virtual void SetChannelCount(int lValue) = 0;
    virtual int GetBitrate() const = 0;
    virtual void SetBitrate(int lValue) = 0;

    int GetNumThreads() const override { return 1; }
    void SetNumThreads(int) override {}
    int GetProfile() const override { return 0; }
    void SetProfile(int) override {}
    int GetLevel() const override { return 0; }
    void SetLevel(int) override {}
    bool Check(bool) override { return true; }
    void SetDefaults() override { SetBitrate(GetSampleFrequency() * GetChannelCount() * 3 / 2); }

  protected:
    void Init();
};

class TvxBaseCodec : public TObject {
  protected:
    // Checks the parameters (adjusting profile and level) and raises "Invalid codec parameters" before any
    // library instance exists; subclass constructors then call Initialize themselves.
    static void CheckParams(TvxBaseCodecParams& lParams);
    virtual void Initialize(TvxBaseCodecParams& lParams) = 0;
};

class TvxVideoEncoder : public TvxBaseCodec {
  public:
    // lOutput points into the encoder's own buffer, valid until the next call.
    virtual TvxVideoFrameType EncodeFrame(const TvxVideoFrame& lFrame, TvxVideoFrameType lFrameType,
                                          const uint8_t*& lOutput, int& lSize) = 0;
    TvxVideoFrameType EncodeFrame(const TvxVideoFrame& lFrame, const uint8_t*& lOutput, int& lSize) {
        return EncodeFrame(lFrame, ftDefaultFrame, lOutput, lSize);
    }
};

class TvxVideoDecoderHeader : public TObject {
  public:
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    double FrameRate() const { return FFrameRate; }

  protected:
    friend class TvxH264VideoDecoder;
    friend class TvxMpeg4SpVideoDecoder;
    int FWidth = 0;
    int FHeight = 0;
    double FFrameRate = 0;
};

class TvxVideoDecoder : public TvxBaseCodec {
  public:
    const TvxVideoDecoderHeader& Header() const { return *FHeader; }
    TvxVideoFrameType LastFrameType() const { return FLastFrameType; }

    // True when the packet completed a picture; lFrame is then the decoder's own frame, valid until the
    // next call. Raises EvxCodecError on a stream it cannot decode.
    virtual bool DecodeFrame(const uint8_t* lData, int lSize, TvxVideoFrame*& lFrame) = 0;
    // For decoders set to 32-bit RGB output: the decoded picture as the decoder's own bitmap.
    bool DecodeFrame(const uint8_t* lData, int lSize, TvxBitmap*& lBitmap);

  protected:
    virtual std::unique_ptr<TvxVideoDecoderHeader> CreateHeader() = 0;
    void CreateFrame(int lWidth, int lHeight, TvxVideoColorFormat lColorFormat);
    // Called by subclass constructors once their members exist.
    void Setup() {
        FHeader = CreateHeader();
        FLastFrameType = ftDefaultFrame;
    }

    std::unique_ptr<TvxVideoDecoderHeader> FHeader;
    std::unique_ptr<TvxBitmap> FBitmap;
    std::unique_ptr<TvxVideoFrame> FFrame;
    TvxVideoFrameType FLastFrameType = ftDefaultFrame;
};

class TvxAudioEncoder : public TvxBaseCodec {
  public:
    virtual void EncodeFrame(const void* lInput, int lInputSize, const uint8_t*& lOutput, int& lOutputSize) = 0;
};

// ---------------------------------------------------------------- muxers

struct TvxMuxerAudioStreamInfo {
    int Channels = 0;
    int SampleFrequency = 0;
    uint16_t StreamType = 0;
    const void* DecoderSpecificInfo = nullptr; // not owned
    int DecoderSpecificInfoSize = 0;
};

struct TvxMuxerVideoStreamInfo {
    int Width = 0;
    int Height = 0;
    double Framerate = 0;
    uint16_t StreamType = 0;
    int Profile = 0;
    int Level = 0;
    const void* DecoderSpecificInfo = nullptr; // not owned
    int DecoderSpecificInfoSize = 0;
};

// One packet handed to a muxer; times in seconds from the start of the recording.
struct TvxMuxerMediaData {
    const void* Data = nullptr;
    int Size = 0;
    double DecodeTimeStamp = 0;
    double PresentationTimeStamp = 0;
    TvxVideoFrameType VideoFrameType = ftDefaultFrame;
};

class TvxMuxerTrack : public TObject {
  public:
    explicit TvxMuxerTrack(TvxMuxerTrackType lTrackType) : FTrackType(lTrackType) {}
    TvxMuxerTrackType GetTrackType() const { return FTrackType; }
    // The creator fills the description that fits the kind before the muxer starts.
    TvxMuxerAudioStreamInfo* AudioInfo() { return &FAudioInfo; }
    TvxMuxerVideoStreamInfo* VideoInfo() { return &FVideoInfo; }

  private:
    TvxMuxerTrackType FTrackType;
    TvxMuxerAudioStreamInfo FAudioInfo;
    TvxMuxerVideoStreamInfo FVideoInfo;
};

class TvxMuxer : public TObject {
  public:
    String Title;
    int MuxRate = 1;
    float MaxDelay = 0.7f;

    TvxMuxerTrack* AddTrack(TvxMuxerTrackType lTrackType);
    const std::vector<std::unique_ptr<TvxMuxerTrack>>& Tracks() const { return FTracks; }

    virtual void Start() = 0;
    // lOutput: the bytes produced since the last call, in the muxer's own buffer (valid until the next call).
    virtual void WritePacket(TvxMuxerTrack& lTrack, const TvxMuxerMediaData& lPacket, const uint8_t*& lOutput,
                             int& lOutputSize) = 0;
    virtual void Finish(const uint8_t*& lOutput, int& lOutputSize) = 0;

  protected:
    virtual std::unique_ptr<TvxMuxerTrack> CreateTrack(TvxMuxerTrackType lTrackType) = 0;

  private:
    std::vector<std::unique_ptr<TvxMuxerTrack>> FTracks;
};
