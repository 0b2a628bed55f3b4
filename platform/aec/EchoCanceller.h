// Echo cancellation and noise reduction of 16 kHz mono voice in 20 ms frames.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/SysUtils.h"

enum class TAecBackend : uint8_t { None, WebRtc, Speex };

inline constexpr int cAecRate = 16000;
inline constexpr int cAecFrame = 320; // 20 ms
// The libraries are loaded by these names at their first use.
inline constexpr const char16_t* cWebRtcLibraryName = u"libwebrtc_audio_processing.so.1";
inline constexpr const char16_t* cSpeexLibraryName = u"libspeexdsp.so.1";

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
    // Digital silence from the microphone (muted at the device, or a device that records nothing) that the
    // processing has settled on is not run through it: it would change nothing and come out silent. Off,
    // every frame runs, as a reference for the frames that follow.
    void SetSkipSettledSilence(bool v) { FSkipSettledSilence = v; }

  protected:
    bool FSkipSettledSilence = true;
};

// nullptr when the back-end's library is missing or it cannot start.
std::unique_ptr<TEchoCanceller> CreateEchoCanceller(TAecBackend lBackend);
// The file a back-end is loaded from; another name is loaded at the back-end's next use (cancellers made
// before keep theirs).
String GetAecLibraryName(TAecBackend lBackend);
void SetAecLibraryName(TAecBackend lBackend, const String& lName);
