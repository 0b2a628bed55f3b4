// The local user's chosen audio and video devices handed to the conference engine, and another attendee's
// devices read or changed remotely (a host sees and sets an attendee's microphone, speaker, camera,
// volumes and echo and noise handling). Every call goes straight to the engine.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"

class TvxConference;
class TConferenceUserAudioDevices;

class TDevices : public TObject {
  public:
    // Null: the data module's engine at each call.
    explicit TDevices(TvxConference* lConference = nullptr);

    // The local selection of the device settings, for the own DN.
    void SetSelfAudioRecordingDevice();
    void SetSelfAudioPlaybackDevice();
    void SetSelfVideoDevice();
    void SetSelfAudioRecordingBoost(bool lIsBoost);

    // With the local selection, and with a given device.
    void SetUserAudioRecordingDevice(const String& lUserDN);
    void SetUserAudioPlaybackDevice(const String& lUserDN);
    void SetUserVideoDevice(const String& lUserDN);
    void SetUserAudioRecordingDevice(const String& lUserDN, const String& lDevice);
    void SetUserAudioPlaybackDevice(const String& lUserDN, const String& lDevice);
    void SetUserVideoDevice(const String& lUserDN, const String& lDevice);

    void SetUserAudioRecordingVolume(const String& lUserDN, int32_t lVolume);
    void SetUserAudioPlaybackVolume(const String& lUserDN, int32_t lVolume);
    void SetUserAudioRecordingBoost(const String& lUserDN, bool lBoost);
    // These two let an engine failure reach the caller.
    void SetUserAudioAEC(const String& lUserDN, bool lEnable);
    void SetUserAudioANC(const String& lUserDN, bool lEnable);
    void SetUserVideoInput(const String& lUserDN, const String& lInput);
    // The own camera restarts; another attendee is asked to refresh.
    void SetUserVideoRefresh(const String& lUserDN);
    void SetVideoDevice(const String& lDevice, bool lTryAgain);
    void SetVideoInput(const String& lInput);

    // The readings let an engine failure reach the caller. The lists are the engine's.
    TConferenceUserAudioDevices* GetUserAudioRecordingDevices(const String& lUserDN);
    TConferenceUserAudioDevices* GetUserAudioPlayBackDevices(const String& lUserDN);
    String GetUserAudioRecordingDevice(const String& lUserDN);
    String GetUserAudioPlayBackDevice(const String& lUserDN);
    int32_t GetUserAudioRecordingVolume(const String& lUserDN);
    int32_t GetUserAudioPlayBackVolume(const String& lUserDN);
    bool GetUserAudioRecordingBoost(const String& lUserDN);
    String GetUserVideoDevice(const String& lUserDN);
    std::unique_ptr<TStringList> GetUserVideoDevices(const String& lUserDN);
    String GetUserVideoInput(const String& lUserDN);
    std::unique_ptr<TStringList> GetUserVideoInputs(const String& lUserDN);

    bool AudioMuteMySpeakerEnabled();
    bool AudioUnMuteMySpeakerEnabled();

  private:
    TvxConference& Engine() const;
    String SelfDN() const;

    TvxConference* const FConference;
};

// The controller's one, kept for the process, on the data module's engine.
TDevices& HXDevices();

// Loads the cached device database into the data module's engine and lets the device settings ask it for
// each device's defaults. A cache file that cannot be read is logged and leaves the database empty until
// the server sends one.
void LoadDeviceDatabase();
