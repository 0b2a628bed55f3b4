// Invariant: the FSampleCount samples from FReadOffset on (wrapping) are the oldest held ones, in order.
#include "media/audio/vxAudioBuffer.h"

#include <algorithm>
#include <cstring>

// A negative size becomes an empty ring. With capacity 0 the other methods clamp their count to 0
// or return early, so no remainder by zero is ever taken.
TvxAudioBuffer::TvxAudioBuffer(int32_t lBufferSizeInSamples)
    : FBuffer(std::max(lBufferSizeInSamples, 0)), FBufferSizeInSamples(std::max(lBufferSizeInSamples, 0)) {}

int32_t TvxAudioBuffer::GetSampleCount() {
    return FSampleCount;
}

void TvxAudioBuffer::Clear() {
    FSampleCount = FReadOffset = FWriteOffset = 0;
    std::fill(FBuffer.begin(), FBuffer.end(), int16_t(0));
}

int32_t TvxAudioBuffer::Write(const int16_t* lSource, int32_t lSamples) {
    // Beyond the capacity only the first samples of lSource are taken: 10 samples into a ring of 8
    // store the first 8 and return 8.
    const int32_t n = std::clamp(lSamples, 0, FBufferSizeInSamples);
    for (int32_t done = 0; done < n;) {
        // Each copy stops at the physical end of FBuffer, so two passes suffice: capacity 8, write
        // offset 6 and 5 samples copy 2, then 3, and leave the offset at 3.
        const int32_t part = std::min(n - done, FBufferSizeInSamples - FWriteOffset);
        std::memcpy(&FBuffer[FWriteOffset], lSource + done, part * sizeof(int16_t));
        done += part;
        FWriteOffset = (FWriteOffset + part) % FBufferSizeInSamples;
    }
    // Has to be worked out before the next line caps the count, which would hide the overflow.
    const bool overflow = FSampleCount + n > FBufferSizeInSamples;
    FSampleCount = std::min(FSampleCount + n, FBufferSizeInSamples);
    // The overwritten samples were the oldest: reading now starts with the oldest sample still held, which
    // sits where the next write goes. Leaving the read offset behind would hand out new before old.
    if (overflow) FReadOffset = FWriteOffset;
    return n;
}

int32_t TvxAudioBuffer::Read(int16_t* lDest, int32_t lSamples) {
    const int32_t n = std::clamp(lSamples, 0, FSampleCount);
    for (int32_t done = 0; done < n;) {
        const int32_t part = std::min(n - done, FBufferSizeInSamples - FReadOffset);
        std::memcpy(lDest + done, &FBuffer[FReadOffset], part * sizeof(int16_t));
        done += part;
        FReadOffset = (FReadOffset + part) % FBufferSizeInSamples;
    }
    FSampleCount -= n;
    return n;
}

int32_t TvxAudioBuffer::Peek(int16_t* lDest, int32_t lFrom, int32_t lSamples) {
    // Also keeps the upper bound of the clamp below positive.
    if (lFrom < 0 || lFrom >= FSampleCount) return 0;
    const int32_t n = std::clamp(lSamples, 0, FSampleCount - lFrom);
    // A local cursor walks the ring, so FReadOffset and FSampleCount stay as they were.
    int32_t at = (FReadOffset + lFrom) % FBufferSizeInSamples;
    for (int32_t done = 0; done < n;) {
        const int32_t part = std::min(n - done, FBufferSizeInSamples - at);
        std::memcpy(lDest + done, &FBuffer[at], part * sizeof(int16_t));
        done += part;
        at = (at + part) % FBufferSizeInSamples;
    }
    return n;
}

int32_t TvxThreadSafeAudioBuffer::GetSampleCount() {
    // The lock covers one call only. Between a count and a following Read or Write the other
    // thread may change the ring, so rely on the returned count.
    TLockGuard g(FLock);
    return TvxAudioBuffer::GetSampleCount();
}

void TvxThreadSafeAudioBuffer::Clear() {
    TLockGuard g(FLock);
    TvxAudioBuffer::Clear();
}

int32_t TvxThreadSafeAudioBuffer::Write(const int16_t* lSource, int32_t lSamples) {
    TLockGuard g(FLock);
    return TvxAudioBuffer::Write(lSource, lSamples);
}

int32_t TvxThreadSafeAudioBuffer::Read(int16_t* lDest, int32_t lSamples) {
    TLockGuard g(FLock);
    return TvxAudioBuffer::Read(lDest, lSamples);
}

int32_t TvxThreadSafeAudioBuffer::Peek(int16_t* lDest, int32_t lFrom, int32_t lSamples) {
    TLockGuard g(FLock);
    return TvxAudioBuffer::Peek(lDest, lFrom, lSamples);
}
