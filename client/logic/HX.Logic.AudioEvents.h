// The controller's handlers of the engine events about the meeting's audio sources, the bridge's call and
// the local user's devices: the audio conference type follows the sources, the views show the matching
// controls, and the devices, volumes and echo and noise switches the meeting reports for the own user are
// stored in the device settings.
#pragma once

#include <functional>
#include <memory>

#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.View.Configurator.h"
#include "common/vxConferenceTypes.h"
#include "conference/vxConferenceEvents.h"
#include "platform/rtl/Classes.h"

class TvxConference;
class TAudioLogic;
class IvxDeviceMessage;
class IViewSettings;

// What these handlers ask of the rest of the controller; an unset hook does nothing.
struct TAudioEventHooks {
    // Starts the voice engine again with the chosen devices.
    std::function<void()> ResetAudio;
    // The dial-in view, opened without the user asking.
    std::function<void()> ShowCallViewAutomatically;
    // The audio-preference view, made through the view factory when missing.
    std::function<void(bool lShow)> ShowAudioPreference;
    // The controller's mark that the voice engine is starting.
    std::function<void(bool lInitializing)> SetAudioInitializing;
    // The set-up wizard's page, when the wizard exists.
    std::function<void()> ConfiguratorAudioStarted;
    // The set-up wizard and the settings dialog while each exists.
    std::function<IViewConfigurator*()> Configurator;
    std::function<IViewSettings*()> SettingsView;
    // Adds the page to the wizard's waiting pages and, once the meeting has opened, starts the wizard timer.
    std::function<void(TConfiguratorPart lPart)> ConfiguratorPageWaiting;
    // The controller's mark that a microphone has been chosen.
    std::function<void(bool lSelected)> SetAudioRecordDeviceSelected;
};

class THXAudioEvents : public TObject {
  public:
    // Null audio logic: AudioLogic().
    explicit THXAudioEvents(TvxConference* lConference, TAudioLogic* lAudio = nullptr);
    // The audio logic outlives these handlers: it must not keep their main view.
    ~THXAudioEvents() override;
    THXAudioEvents(const THXAudioEvents&) = delete;
    THXAudioEvents& operator=(const THXAudioEvents&) = delete;

    // The same views the other meeting handlers get; the audio logic takes the main view from here.
    void Initialize(const TEngineEventViews& lViews);
    void Finalize();
    TAudioEventHooks& Hooks() { return FHooks; }
    void Bind();

    // The voice engine's start, with the device database's messages about the devices it opens.
    void AudioStart(TObject* Sender, const String& lPlaybackId, const String& lCaptureId, bool& lAbort);
    void AudioStarted(TObject* Sender);
    void AudioFailed(TObject* Sender, int32_t lStep);
    void AudioLockup(TObject* Sender);
    // A microphone or speaker came or went while voice ran (the engine already moved voice).
    void AudioDeviceChange(TObject* Sender, TvxDeviceState lDeviceState, const String& lDeviceBefore,
                           const String& lDeviceAfter);
    void ConferenceAudioSources(TObject* Sender, TAudioSources lAudioSources);
    void ConferenceAudioCall(TObject* Sender);
    void ConferenceUserAudioRecordingDevice(TObject* Sender, const String& lUserDN, const String& lDevice,
                                            TAudioRecordingSettings& lSettings);
    void ConferenceUserAudioPlaybackDevice(TObject* Sender, const String& lUserDN, const String& lDevice,
                                           TAudioPlaybackSettings& lSettings);
    void ConferenceUserAudioRecordingVolume(TObject* Sender, const String& lUserDN, int32_t lVolume);
    void ConferenceUserAudioPlaybackVolume(TObject* Sender, const String& lUserDN, int32_t lVolume);
    void ConferenceUserAudioRecordingBoost(TObject* Sender, const String& lUserDN, bool lBoost);
    void ConferenceUserAudioANC(TObject* Sender, const String& lUserDN, bool lANC);
    void ConferenceUserAudioAEC(TObject* Sender, const String& lUserDN, bool lAEC);

  private:
    bool IsSelf(const String& lUserDN) const;
    TAudioLogic& Audio() const;
    // The meeting's type for the own user after a change of sources; lMuteSpeaker tells whether the
    // speaker goes quiet because the user's voice moves to the telephone.
    TAudioConferenceType AudioConferenceTypeFor(TAudioSources lSources, bool& lMuteSpeaker) const;
    void ShowAudioSourceControls(TAudioSources lSources);
    // Shows the message; false when the user declines the device. lOff is the message's switch.
    bool ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage, const std::function<void()>& lOff);

    TvxConference* const FConference;
    TAudioLogic* const FAudio;
    // Main thread only.
    TEngineEventViews FViews;
    TAudioEventHooks FHooks;
};
