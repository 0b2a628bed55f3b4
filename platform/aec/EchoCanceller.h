// Echo cancellation and noise reduction of 16 kHz mono voice in 20 ms frames.
#pragma once

#include <cstdint>
#include <memory>

enum class TAecBackend : uint8_t { None, WebRtc, Speex };

inline constexpr int cAecRate = 16000;
inline constexpr int cAecFrame = 320; // 20 ms

class TEchoCanceller {
  public:
    virtual ~TEchoCanceller() = default;
    virtual TAecBackend Backend() const = 0;
    // lFar: what the loudspeaker played for this period; lNear: the microphone; lOut: the cleaned frame.
    virtual void Process(const int16_t* lNear, const int16_t* lFar, int16_t* lOut) = 0;
    virtual void SetAecEnabled(bool v) = 0;
    virtual bool GetAecEnabled() const = 0;
    // lLevel 0 (off) .. 4 (strongest).
    virtual void SetNoiseReduction(bool lEnabled, int lLevel) = 0;
    virtual void SetMicControl(bool lEnabled) = 0;
    // The echo path's expected delay in milliseconds.
    virtual void SetDelayMs(int lDelay) = 0;
};

// nullptr when the back-end is not built in or cannot start.
std::unique_ptr<TEchoCanceller> CreateEchoCanceller(TAecBackend lBackend);
