// TConfigurator: the set-up wizard's logic. It plays the built-in speech sample through a custom playback
// channel of the voice engine so that the user can test the loudspeaker, and answers which wizard pages apply.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "client/logic/HX.View.Configurator.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class TCustomVoIPChannel;

// The sample: headless 16-bit little-endian mono PCM at the voice engine's rate, built into the program.
TBytes LoadSampleAudioResource();

class TConfigurator : public TObject {
  public:
    // One voice frame: 320 samples, 20 ms.
    static constexpr int32_t cFrameBytes = 640;

    // lConference: the engine whose voice plays the sample (null: the data module's).
    explicit TConfigurator(TvxConference* lConference = nullptr);
    ~TConfigurator() override;
    TConfigurator(const TConfigurator&) = delete;
    TConfigurator& operator=(const TConfigurator&) = delete;

    // Rewinds; loads the sample on first use.
    void LoadSampleAudio();
    // Tests hand a sample of their own.
    void SetSampleAudio(TBytes lSample);
    void StartAudioPlayback();
    void StopAudioPlayback();
    bool GetSamplePlaying() const { return FSamplePlaying; }
    // 1-based, as the frame supply counts.
    int32_t GetSampleAudioPos() const;
    bool HasChannel() const;

    static bool VoIPIsAvailable(TConfiguratorParts lParts) { return lParts.Contains(cpVoIP); }
    static bool VideoSettingsIsAvailable(TConfiguratorParts lParts) { return lParts.Contains(cpCamera); }
    static bool PhoneSettingIsAvailable(TConfiguratorParts lParts) { return lParts.Contains(cpPhone); }
    bool IsVoIPtoPSTN() const;
    bool ChangeAudioSettingIsAvailable() const { return IsVoIPtoPSTN(); }

    // The voice engine's playback thread: fills one 640-byte frame from the looping sample.
    void SampleAudioGetFrame(TObject* Sender, int16_t* lFrame);
    // The voice engine freed a channel.
    void SampleAudioChannelDestroy(TObject* Sender);

  private:
    TvxConference* Engine() const;

    TvxConference* const FConference;
    mutable TCriticalSection FSampleAudioChannelLock;
    // Written once before playback starts, read by the playback thread.
    TBytes FSampleAudio VX_GUARDED_BY(FSampleAudioChannelLock);
    TCustomVoIPChannel* FSampleAudioChannel VX_GUARDED_BY(FSampleAudioChannelLock) = nullptr;
    int32_t FSampleAudioPos VX_GUARDED_BY(FSampleAudioChannelLock) = 1;
    // Main thread.
    bool FSamplePlaying = false;
    bool FPlaybackMuted = false;
    // Lets a channel end that is reported after this object went find nothing.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};
