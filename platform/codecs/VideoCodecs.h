// H.264 and MPEG-4 Part 2 coding over x264 and libavcodec, with plain types only, so the codec wrappers
// above never see a library header. Pictures are planar YUV 4:2:0 with even sides.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vxcodecs {

// One row of ITU-T H.264 Table A-1.
struct TH264LevelLimit {
    int LevelIdc;
    int MaxMBPS;  // macroblocks per second
    int MaxFS;    // macroblocks per picture
    int MaxBRkbs; // kbit/s, Baseline and Main
};
// Levels 1 to 5.1 (level 1b is not among them), in increasing order.
const std::vector<TH264LevelLimit>& H264LevelLimits();

enum class TH264RateMode { ConstantBitrate = 0, VariableBitrate = 1, ConstantQuality = 2 };

struct TH264EncoderSettings {
    int Width = 0;
    int Height = 0;
    int TicksPerSecond = 25000; // frame rate = TicksPerSecond / TicksPerFrame
    int TicksPerFrame = 1000;
    int KeyFrameInterval = 25;
    int BitRate = 0; // bit/s
    int MaxBitRate = 0;
    TH264RateMode RateMode = TH264RateMode::ConstantQuality;
    int QpI = 31;
    int QpP = 32;
    int Profile = 66;
    int Level = 41;
    int Threads = 1; // encoder threads; more than one code the slices of a picture side by side
    int Slices = 1;  // slices per picture
    int Speed = 3;   // 0 highest quality .. 3 highest speed
    bool Deblocking = true;
    bool SceneChangeDetection = false;
    bool Cabac = false;
    int BFrames = 0;
    bool Transform8x8 = false;
    int SearchRange = 16;
    int MaxPacketSize = 0; // 0: no slice size limit
};

// Whether the encoder accepts the settings: sizes, rate, profile tools, and a level that the picture size,
// macroblock rate and bit rate fit.
bool ValidateH264Settings(const TH264EncoderSettings& lSettings);

// Baseline-style low-latency H.264 as an Annex B stream with 4-byte start codes; every key picture carries
// the sequence and picture parameter sets first.
class TH264Encoder {
  public:
    TH264Encoder();
    ~TH264Encoder();
    bool Open(const TH264EncoderSettings& lSettings);
    // The parameter sets, each with its start code.
    const std::vector<std::vector<uint8_t>>& ParameterSets() const { return FParameterSets; }
    // Codes one picture; answers the bytes (valid until the next call), nullptr and 0 on failure.
    bool Encode(const uint8_t* lY, const uint8_t* lU, const uint8_t* lV, int lLumaStride, int lChromaStride,
                bool lForceKey, int64_t lPts, const uint8_t*& lOutput, int& lSize);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::vector<std::vector<uint8_t>> FParameterSets;
};

enum class TVideoCodecKind { H264, Mpeg4Part2 };

enum class TDecodeResult {
    Picture,     // a picture was completed
    NoPicture,   // the packet was taken, no picture yet
    Damaged,     // the decoder refused the data
    Unsupported, // a stream feature the decoder does not implement
};

struct TDecodedPicture {
    int Width = 0;
    int Height = 0;
    const uint8_t* Y = nullptr;
    const uint8_t* U = nullptr;
    const uint8_t* V = nullptr;
    int YStride = 0;
    int UStride = 0;
    int VStride = 0;
    bool Planar420 = false; // a picture in any other layout cannot be handed on
};

class TVideoDecoder {
  public:
    explicit TVideoDecoder(TVideoCodecKind lKind);
    ~TVideoDecoder();
    bool Open();
    TDecodeResult Decode(const uint8_t* lData, int lSize);
    // Stream information once known: size and the timing of the sequence header (0 when absent).
    int Width() const;
    int Height() const;
    // The stream's frame rate as a fraction (0/0 when the stream does not say).
    int FrameRateNum() const;
    int FrameRateDen() const;
    const TDecodedPicture& Picture() const { return FPicture; }
    // Drains pictures still held; false when there are none.
    bool Flush();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TDecodedPicture FPicture;
};

struct TMpeg4EncoderSettings {
    int Width = 0; // multiples of 16
    int Height = 0;
    int FrameRate = 25;
    int BitRate = 0;
    int IntraInterval = 25;
    bool ConstantQuality = true;
    int QScale = 7; // 2..31
    int Speed = 1;  // 0 highest speed .. 2 highest quality
    int Level = 5;
    int MaxPacketSize = 0;
};

// MPEG-4 Part 2 Simple Profile; every intra picture starts with the visual object sequence header.
class TMpeg4Encoder {
  public:
    TMpeg4Encoder();
    ~TMpeg4Encoder();
    bool Open(const TMpeg4EncoderSettings& lSettings);
    bool Encode(const uint8_t* lY, const uint8_t* lU, const uint8_t* lV, int lLumaStride, int lChromaStride,
                bool lForceIntra, const uint8_t*& lOutput, int& lSize, bool& lIntra);
    bool SetBitrate(int lBitRate);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace vxcodecs
