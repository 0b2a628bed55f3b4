// AAC-LC behind the codec framework: 16-bit PCM in blocks of 1024 samples per channel, raw access units out,
// and the two configuration bytes an MP4 track needs.
#pragma once

#include <memory>

#include "media/vxCodec.h"

namespace vxcodecs {
class TAacEncoder;
}

enum TAacOutputFormat : uint32_t { FORMAT_RAW = 0, FORMAT_ADIF = 1, FORMAT_ADTS = 2 };
enum TvxAacContainerFormat : uint8_t { cfRAW = 0, cfADIF = 1, cfADTS = 2 };

// The encoder's parameter block, one 32-bit field per setting.
struct TMpeg4AacEncParams {
    uint32_t NumChannels = 0;
    uint32_t SamplingFreq = 0;
    uint32_t Pns = 0;
    uint32_t Version = 0;
    uint32_t OutputFormat = FORMAT_RAW;
    uint32_t Bitrate = 0;
};

class TvxAacAudioEncoderParams : public TvxAudioEncoderParams {
  public:
    TvxAacAudioEncoderParams();
    int GetSampleFrequency() const override { return int(FParams.SamplingFreq); }
    void SetSampleFrequency(int lValue) override { FParams.SamplingFreq = uint32_t(lValue); }
    int GetChannelCount() const override { return int(FParams.NumChannels); }
    void SetChannelCount(int lValue) override { FParams.NumChannels = uint32_t(lValue); }
    int GetBitrate() const override { return int(FParams.Bitrate); }
    void SetBitrate(int lValue) override { FParams.Bitrate = uint32_t(lValue); }
    TvxAacContainerFormat GetContainerFormat() const { return TvxAacContainerFormat(FParams.OutputFormat); }
    void SetContainerFormat(TvxAacContainerFormat lValue) { FParams.OutputFormat = lValue; }
    const TMpeg4AacEncParams& Params() const { return FParams; }

  private:
    TMpeg4AacEncParams FParams;
};

class TvxAacAudioEncoder : public TvxAudioEncoder {
  public:
    explicit TvxAacAudioEncoder(TvxAacAudioEncoderParams& lParams);
    ~TvxAacAudioEncoder() override;
    // lInput: exactly 1024 samples per channel. The encoder holds back its first block, so the first call
    // gives no bytes (lOutputSize 0); each later one gives the access unit of the block before.
    void EncodeFrame(const void* lInput, int lInputSize, const uint8_t*& lOutput, int& lOutputSize) override;
    // The AudioSpecificConfig for AAC-LC at this rate and channel count; its first byte is the low byte.
    uint16_t GetMP4DecoderInfo() const;
    static uint16_t MP4DecoderInfo(int lSampleFrequency, int lChannelCount);

  protected:
    void Initialize(TvxBaseCodecParams& lParams) override;

  private:
    TvxAacAudioEncoderParams* FParams = nullptr;
    std::unique_ptr<vxcodecs::TAacEncoder> FHandle;
    std::vector<uint8_t> FBuffer;
};
