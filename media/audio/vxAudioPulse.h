// Capture from the sound server: a recording device, or in loopback mode what a playback device plays,
// converted to 16000 Hz mono.
#pragma once

#include <memory>
#include <vector>

#include "media/audio/vxAudio.h"

class TPaCaptureStream;

enum TERole : uint8_t { eConsole, eMultimedia, eCommunications };

// The conversion of one packet of float frames to 16 kHz mono: trunc(x × 32767), the first two channels
// averaged, and a nearest-preceding-sample rate change whose position carries into the next packet.
void ConvertTo16kMono(const float* lFrames, size_t lFrameCount, int lChannels, double lRateFactor, double& lRateIndex,
                      std::vector<int16_t>& lOut);

class TvxPulseIn : public TvxAudioCaptureThread {
  public:
    TvxPulseIn();
    ~TvxPulseIn() override;
    bool Open() override;
    void Close() override;
    TvxAudioDeviceList* GetAudioDevices() override;
    static TvxAudioDeviceList* EnumAudioDevices();
    // The echo canceller's default recording device identifier.
    static String GetDefaultDeviceId();
    bool GetLoopback() const { return FLoopback; }
    void SetLoopback(bool v) { FLoopback = v; }
    TERole GetDeviceRole() const { return FDeviceRole; }
    void SetDeviceRole(TERole v) { FDeviceRole = v; }
    bool GetIsRequestedFormat() const { return FIsRequestedFormat; }
    double GetRateFactor() const { return FRateFactor; }

  protected:
    bool PauseDevice() override;
    bool ResumeDevice() override;
    String ThreadName() const override { return u"PulseIn Capture Thread"; }

  private:
    void HandleData(const float* lFrames, size_t lFrameCount);

    std::unique_ptr<TPaCaptureStream> FStream;
    // Set by Open before FOpened, then used on the stream's thread only (which waits for FOpened).
    bool FIsRequestedFormat = false;
    double FRateFactor = 1;
    double FRateIndex = 0;
    int FChannels = 1;
    std::vector<int16_t> FConverted;
    bool FLoopback = false;
    TERole FDeviceRole = eConsole;
};

// True when the sound server answers; decided on the first call and kept.
bool IsPulseAvailable();
