// Rings of 16-bit samples: a plain one for one thread and a locked one between a producer and a consumer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Threads.h"

class TvxAudioBuffer : public TObject {
  public:
    explicit TvxAudioBuffer(int32_t lBufferSizeInSamples);

    int32_t GetBufferSizeInSamples() const { return FBufferSizeInSamples; }
    virtual int32_t GetSampleCount();
    virtual void Clear();
    // Appends min(lSamples, capacity) samples; when they do not fit, the oldest held samples give way.
    virtual int32_t Write(const int16_t* lSource, int32_t lSamples);
    // Takes the oldest min(lSamples, held) samples.
    virtual int32_t Read(int16_t* lDest, int32_t lSamples);
    // Copies min(lSamples, held - lFrom) samples from the lFrom-th oldest held one on, and keeps them.
    virtual int32_t Peek(int16_t* lDest, int32_t lFrom, int32_t lSamples);

  private:
    std::vector<int16_t> FBuffer;
    const int32_t FBufferSizeInSamples;
    int32_t FSampleCount = 0;
    int32_t FReadOffset = 0;
    int32_t FWriteOffset = 0;
};

// Written by a capture thread and read by its consumer: every operation runs under FLock.
class TvxThreadSafeAudioBuffer : public TvxAudioBuffer {
  public:
    explicit TvxThreadSafeAudioBuffer(int32_t lBufferSizeInSamples) : TvxAudioBuffer(lBufferSizeInSamples) {}

    int32_t GetSampleCount() override;
    void Clear() override;
    int32_t Write(const int16_t* lSource, int32_t lSamples) override;
    int32_t Read(int16_t* lDest, int32_t lSamples) override;
    int32_t Peek(int16_t* lDest, int32_t lFrom, int32_t lSamples) override;

  private:
    TCriticalSection FLock; // guards the ring of the base class
};
