// Band-limited sample-rate conversion of 16-bit mono frames, in fixed point.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TvxCustomAudioResampler : public TObject {
  public:
    TvxCustomAudioResampler(int32_t lSrcFrameSize, int32_t lDstFrameSize)
        : FSrcFrameSize(lSrcFrameSize), FDstFrameSize(lDstFrameSize) {}
    int32_t GetSrcFrameSize() const { return FSrcFrameSize; }
    int32_t GetDstFrameSize() const { return FDstFrameSize; }
    double GetDelay() const { return DoGetDelay(); }
    // lSrc holds SrcFrameSize samples; lDst room for MaxOutput() samples. Returns the samples written.
    virtual int32_t Resample(const int16_t* lSrc, int16_t* lDst) = 0;
    int32_t MaxOutput() const { return FDstFrameSize + cOutputSlack; }

    static constexpr int32_t cOutputSlack = 16;

  protected:
    virtual double DoGetDelay() const = 0;
    const int32_t FSrcFrameSize;
    const int32_t FDstFrameSize;
};

class TvxDynamicAudioResampler : public TvxCustomAudioResampler {
  public:
    TvxDynamicAudioResampler(int32_t lSrcFrameSize, int32_t lDstFrameSize);
    int32_t Resample(const int16_t* lSrc, int16_t* lDst) override;
    int32_t GetXOff() const { return FXOff; }

  protected:
    double DoGetDelay() const override;

  private:
    int32_t Filter(int32_t lPos, int32_t lPhase, int lInc) const;

    int32_t FXOff = 0;
    int32_t FXSize = 0;
    std::vector<int16_t> FX; // input history
    int32_t FXP = 0;
    int32_t FXRead = 0;
    int64_t FTime = 0; // Q15 position in input samples
    int64_t FDT = 0;   // Q15 step per output sample
    int64_t FDH = 0;   // Q15 step through the filter table per input sample
    int64_t FDHScl = 0;
    int64_t FLpScl = 0; // Q15 output gain
    bool FUpSample = false;
};

// Always DstFrameSize samples a call: a sample over is carried to the next call.
class TvxPseudoFixedAudioResampler : public TvxDynamicAudioResampler {
  public:
    TvxPseudoFixedAudioResampler(int32_t lSrcFrameSize, int32_t lDstFrameSize);
    int32_t Resample(const int16_t* lSrc, int16_t* lDst) override;

  private:
    std::vector<int16_t> FBuffer;
    int32_t FBufferOffset = 0;
};

// 22050 Hz to 16000 Hz in 20 ms frames.
class TvxAudioResampler22to16 : public TvxPseudoFixedAudioResampler {
  public:
    TvxAudioResampler22to16() : TvxPseudoFixedAudioResampler(441, 320) {}
};

// The filter table: one wing of the windowed low-pass, 4096 entries per zero crossing (tests check it).
const std::vector<int16_t>& ResamplerFilterTable();
double BesselI0(double x);
