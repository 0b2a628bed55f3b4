/*
 * Answers the voice engine's audio events by updating the views, the stored device settings, the
 * system mixer and the audio logic. Bind attaches the handlers to the engine, and Initialize
 * supplies the views they talk to. A start sets the device ids, may ask the user about a device,
 * and raises a progress message that the started or failed event takes down. A change of audio
 * sources is turned into one conference type, which is stored before the controls are adapted.
 * Events about an attendee's device, volume or filters count only when they concern the local
 * user.
 */
#include "client/logic/HX.Logic.AudioEvents.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.Settings.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "media/audio/vxAudioMixerControl.h"

namespace {

// Gives null when the list has no device with this id, so callers test the result before touching
// volume or boost.
TvxAudioMixerDevice* MixerDevice(TvxAudioMixerDeviceList& lList, const String& lId) {
    TvxAudioMixerDevice* device = nullptr;
    return lList.FindDevice(lId, device) ? device : nullptr;
}

// The device data must exist before any handler runs, because the pointer is dereferenced here and
// callers get a plain reference.
TXMLAudioDeviceData& AudioDevices() {
    return *Settings().GetAudioDeviceData();
}

// The voice engine's own stop, which needs no message about the devices.
constexpr int32_t cAudioFailedStopped = 3002;

// The stored settings of the play (false) or record (true) device; the file serves one device at a time, so
// each use fetches it again.
TXMLAudioDevice* StoredDevice(bool lRecord) {
    return lRecord ? AudioDevices().GetRecordDevice() : AudioDevices().GetPlayDevice();
}

} // namespace

// lAudio may be null, in which case Audio() falls back to the shared logic. lConference has no
// such fallback and must be valid before Bind or any event.
THXAudioEvents::THXAudioEvents(TvxConference* lConference, TAudioLogic* lAudio)
    : FConference(lConference), FAudio(lAudio) {}

THXAudioEvents::~THXAudioEvents() {
    // Clears the main view only while it is still the one set here, so a view that someone else
    // has set since then survives. After Finalize the first test already fails and the audio logic
    // is not touched.
    if (FViews.Main && Audio().GetMainView() == FViews.Main) Audio().SetMainView(nullptr);
}

TAudioLogic& THXAudioEvents::Audio() const {
    // Resolved at each call, so the shared logic is not created merely by constructing this
    // object.
    return FAudio ? *FAudio : *AudioLogic();
}

void THXAudioEvents::Initialize(const TEngineEventViews& lViews) {
    FViews = lViews;
    Audio().SetMainView(lViews.Main);
}

void THXAudioEvents::Finalize() {
    // The engine's events stay bound after this. Handlers that still run find no views and skip
    // their view calls, while settings and hooks go on working.
    FViews = TEngineEventViews();
    Audio().SetMainView(nullptr);
}

void THXAudioEvents::Bind() {
    // The slots refer to this object, so it has to live as long as the engine can raise events.
    TvxConference& e = *FConference;
    e.OnAudioStart = MakeMethod(this, &THXAudioEvents::AudioStart);
    e.OnAudioStarted = MakeMethod(this, &THXAudioEvents::AudioStarted);
    e.OnAudioFailed = MakeMethod(this, &THXAudioEvents::AudioFailed);
    e.OnAudioLockup = MakeMethod(this, &THXAudioEvents::AudioLockup);
    e.OnAudioDeviceChange = MakeMethod(this, &THXAudioEvents::AudioDeviceChange);
    e.OnConferenceAudioSources = MakeMethod(this, &THXAudioEvents::ConferenceAudioSources);
    e.OnConferenceAudioCall = MakeMethod(this, &THXAudioEvents::ConferenceAudioCall);
    e.OnUserAudioRecordingDevice = MakeMethod(this, &THXAudioEvents::ConferenceUserAudioRecordingDevice);
    e.OnUserAudioPlaybackDevice = MakeMethod(this, &THXAudioEvents::ConferenceUserAudioPlaybackDevice);
    e.OnUserAudioRecordingVolume = MakeMethod(this, &THXAudioEvents::ConferenceUserAudioRecordingVolume);
    e.OnUserAudioPlaybackVolume = MakeMethod(this, &THXAudioEvents::ConferenceUserAudioPlaybackVolume);
    e.OnUserAudioRecordingBoost = MakeMethod(this, &THXAudioEvents::ConferenceUserAudioRecordingBoost);
    e.OnUserAudioANC = MakeMethod(this, &THXAudioEvents::ConferenceUserAudioANC);
    e.OnUserAudioAEC = MakeMethod(this, &THXAudioEvents::ConferenceUserAudioAEC);
}

bool THXAudioEvents::IsSelf(const String& lUserDN) const {
    // The own DN is read from the engine at each comparison, not remembered, so a DN that changes
    // is followed.
    return lUserDN == FConference->GetDN();
}

// ---------------------------------------------------------------- the voice engine's start

bool THXAudioEvents::ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage,
                                       const std::function<void()>& lOff) {
    // No message or no main view counts as accepted, so a start is not aborted merely because
    // nobody could be asked.
    if (!lMessage || !FViews.Main) return true;
    bool doNotShowAgain = false;
    const bool accepted = FViews.Main->ShowDeviceMessage(lMessage, doNotShowAgain);
    // The choice not to see the message again is kept whether the user accepted or refused.
    if (doNotShowAgain) lOff();
    return accepted;
}

void THXAudioEvents::AudioStart(TObject*, const String& lPlaybackId, const String& lCaptureId, bool& lAbort) {
    Guarded(this, u"AudioStart", [&] {
        // Both ids are set before StoredDevice is called, because its getters take no id and
        // depend on what the device data currently holds.
        AudioDevices().SetPlayDeviceId(lPlaybackId);
        AudioDevices().SetRecordDeviceId(lCaptureId);
        // Playback is asked about first, then recording. A refused playback device ends the start,
        // so the recording question never appears.
        for (const bool record : {false, true}) {
            TXMLAudioDevice* stored = StoredDevice(record);
            // The question is only for a device that has a stored entry, is not yet marked as used
            // and still has its select message switched on.
            if (!stored || stored->GetUsed() || !stored->GetShowSelectMessage()) continue;
            const std::shared_ptr<TvxDeviceInfo> info =
                FConference->GetDeviceInfo(dtAudio, record ? lCaptureId : lPlaybackId);
            if (!info) continue;
            const bool accepted = ShowDeviceMessage(info->GetMessageOnSelect(), [&] {
                if (TXMLAudioDevice* again = StoredDevice(record)) again->SetShowSelectMessage(false);
            });
            if (!accepted) {
                // Leaves before the initializing flag and the progress message are set, so a
                // refused start has nothing to undo. lAbort is only ever raised here, never reset
                // to false.
                lAbort = true;
                return;
            }
        }
        // From here the start counts as running. AudioStarted or AudioFailed must follow to clear
        // the flag and hide the message.
        if (FHooks.SetAudioInitializing) FHooks.SetAudioInitializing(true);
        if (FViews.Notification) FViews.Notification->ShowMessage(cMessageStartingAudio, String(), true, true, 0);
    });
}

void THXAudioEvents::AudioStarted(TObject*) {
    Guarded(this, u"AudioStarted", [&] {
        if (FHooks.ConfiguratorAudioStarted) FHooks.ConfiguratorAudioStarted();
        if (FHooks.SetAudioInitializing) FHooks.SetAudioInitializing(false);
        if (FViews.Notification) FViews.Notification->HideMessage();
    });
}

void THXAudioEvents::AudioFailed(TObject*, int32_t lStep) {
    Guarded(this, u"AudioFailed", [&] {
        // The progress state is cleared before the step is looked at, so a stop with 3002 also
        // ends it, though it shows no device message.
        if (FHooks.SetAudioInitializing) FHooks.SetAudioInitializing(false);
        if (FViews.Notification) FViews.Notification->HideMessage();
        if (lStep == cAudioFailedStopped) return;
        // Unlike at the start, the answer to the message is ignored and the loop goes on, so one
        // failure can bring up a message for playback and another for recording.
        for (const bool record : {false, true}) {
            TXMLAudioDevice* stored = StoredDevice(record);
            if (!stored || !stored->GetShowFailMessage()) continue;
            // The event names no device, so the ids last put into the device data are used.
            const String id = record ? AudioDevices().GetRecordDeviceId() : AudioDevices().GetPlayDeviceId();
            const std::shared_ptr<TvxDeviceInfo> info = FConference->GetDeviceInfo(dtAudio, id, lStep);
            if (!info) continue;
            ShowDeviceMessage(info->GetMessageOnFail(), [&] {
                if (TXMLAudioDevice* again = StoredDevice(record)) again->SetShowFailMessage(false);
            });
        }
    });
}

void THXAudioEvents::AudioLockup(TObject*) {
    Guarded(this, u"AudioLockup", [&] {
        if (FViews.Main) FViews.Main->VoIPAudioLockup();
    });
}

void THXAudioEvents::AudioDeviceChange(TObject*, TvxDeviceState, const String& lDeviceBefore,
                                       const String& lDeviceAfter) {
    Guarded(this, u"AudioDeviceChange", [&] {
        const TVCSConferenceData& data = FConference->GetData();
        // Device changes matter only while the meeting has audio and VoIP is among its sources;
        // otherwise wizard, settings and main view are left alone.
        if (!data.GetFeatures().FAudio || !data.GetAudioSources().Contains(asVoIP)) return;
        // The hook itself may be unset, or may return null when there is no wizard; both cases
        // skip the update. The settings view below is handled the same way.
        if (IViewConfigurator* wizard = FHooks.Configurator ? FHooks.Configurator() : nullptr)
            wizard->UpdateAudioDevices();
        if (IViewSettings* settings = FHooks.SettingsView ? FHooks.SettingsView() : nullptr)
            settings->UpdateAudioDevices();
        if (FViews.Main) FViews.Main->ReloadAudioSettings(String());
        // The device is gone and none took its place: the wizard offers to choose another.
        if (lDeviceBefore == lDeviceAfter && FHooks.ConfiguratorPageWaiting) FHooks.ConfiguratorPageWaiting(cpVoIP);
        // Asks the audio logic afresh instead of judging by lDeviceAfter, so the flag reflects the
        // recording device that exists now.
        if (FHooks.SetAudioRecordDeviceSelected)
            FHooks.SetAudioRecordDeviceSelected(Audio().IsExistingMyRecordingDevice());
    });
}

// ---------------------------------------------------------------- audio sources and the bridge's call

TAudioConferenceType THXAudioEvents::AudioConferenceTypeFor(TAudioSources lSources, bool& lMuteSpeaker) const {
    // Set first because most of the returns below leave it alone; the caller may rely on false
    // unless the bridge is chosen beside VoIP.
    lMuteSpeaker = false;
    // The comparisons are for the exact set, not for membership: {asVoIP} gives actVoIP, but
    // {asVoIP, asPhone} does not match here.
    if (lSources == TAudioSources{asVoIP}) return actVoIP;
    if (lSources == TAudioSources{asCallProvider}) return actCallProvider;
    if (lSources == TAudioSources{asPhone}) return actNone;
    // Remaining mixtures, such as {asVoIP, asPhone}, and the empty set keep the type already
    // stored. Only VoIP together with the bridge goes on to the choice below.
    if (lSources != TAudioSources{asVoIP, asCallProvider}) return FConference->GetData().GetAudioConferenceType();
    const TAudioConferenceType held = FConference->GetUserAudioConferenceType(FConference->GetDN());
    // A type the local user already has wins over the settings, so a change of sources does not
    // move them from one kind of audio to the other.
    if (held != actNone) {
        lMuteSpeaker = held == actCallProvider;
        return held;
    }
    TXMLHXSettings* hx = GetHXSettings();
    // VoIP needs settings, available audio and the enable switch. If one is missing, the result is
    // actCallProvider with the speaker to be muted.
    if (hx && Audio().IsAudioAvailable() && hx->GetAudioEnable().GetValue()) return actVoIP;
    lMuteSpeaker = true;
    return actCallProvider;
}

void THXAudioEvents::ShowAudioSourceControls(TAudioSources lSources) {
    // With {asVoIP} the phone controls go, with {asCallProvider} the VoIP controls go, and with
    // both neither is hidden. An empty set, or a meeting without audio, drops to the end, where
    // the audio and microphone controls are hidden.
    if (FConference->GetData().GetFeatures().FAudio && !lSources.Empty()) {
        if (!lSources.Contains(asVoIP) && FViews.Attendees) FViews.Attendees->HideVoIPControls();
        if (lSources.Contains(asPhone)) {
            if (FHooks.ShowCallViewAutomatically) FHooks.ShowCallViewAutomatically();
        } else if (!lSources.Contains(asCallProvider) && FViews.Attendees) {
            FViews.Attendees->HidePhoneControls();
        }
        if (FViews.Main) FViews.Main->UpdateAudioSourceControls();
        return;
    }
    if (FViews.Main) FViews.Main->HideAudioControls();
    if (FViews.Attendees) FViews.Attendees->HideMicControls();
}

void THXAudioEvents::ConferenceAudioSources(TObject*, TAudioSources lAudioSources) {
    Guarded(this, u"ConferenceAudioSources", [&] {
        bool muteSpeaker = false;
        const TAudioConferenceType type = AudioConferenceTypeFor(lAudioSources, muteSpeaker);
        // Stored first, so that the reset and the controls that follow already find the new type.
        FConference->GetData().SetAudioConferenceType(type);
        TXMLHXSettings* hx = GetHXSettings();
        // Missing settings count as enabled here, but not in AudioConferenceTypeFor. With VoIP and
        // bridge offered, no type held and no settings, the user gets actCallProvider, a reset and
        // a muted speaker. With settings that disable audio the type is the same, but reset and
        // mute are left out.
        if (!hx || hx->GetAudioEnable().GetValue()) {
            if (FHooks.ResetAudio) FHooks.ResetAudio();
            // Follows the reset, so the mute acts on the state the reset leaves behind.
            if (muteSpeaker) Audio().MuteMyAudioSpeaker();
        }
        // No voice object runs yet to be put in phone-conference mode.
        ShowAudioSourceControls(lAudioSources);
    });
}

void THXAudioEvents::ConferenceAudioCall(TObject*) {
    Guarded(this, u"ConferenceAudioCall", [&] {
        const TVCSConferenceData& data = FConference->GetData();
        if (data.GetCallProvider() != cpIntercall) return;
        // A created context leads to the choice of audio. In other states the call view opens only
        // once a conference code is there; without one nothing happens.
        if (data.IntercallData.State == isContextCreated) {
            if (FHooks.ShowAudioPreference) FHooks.ShowAudioPreference(true);
        } else if (!data.IntercallData.ConferenceCode.empty()) {
            if (FHooks.ShowCallViewAutomatically) FHooks.ShowCallViewAutomatically();
        }
    });
}

// ---------------------------------------------------------------- the own devices

void THXAudioEvents::ConferenceUserAudioRecordingDevice(TObject*, const String& lUserDN, const String& lDevice,
                                                        TAudioRecordingSettings& lSettings) {
    Guarded(this, u"ConferenceUserAudioRecordingDevice", [&] {
        // An empty device id is ignored, so it cannot overwrite the remembered device.
        if (!IsSelf(lUserDN) || lDevice.empty()) return;
        if (TXMLHXSettings* hx = GetHXSettings()) hx->GetAudioRecordDevice().SetValue(lDevice);
        AudioDevices().SetRecordDeviceId(lDevice);
        // lSettings is filled for the engine: volume and boost come from the mixer, AEC and ANC
        // from the stored entry. Where either is not found, its fields keep the values they came
        // in with.
        if (TvxAudioMixerDevice* mixer = MixerDevice(AudioMixerDeviceManager().GetRecordingDevices(), lDevice)) {
            lSettings.Volume = mixer->GetVolume();
            lSettings.Boost = mixer->GetBoost();
        }
        // Fetched after SetRecordDeviceId above, so that the filters belong to the new device and
        // not to the previous one.
        if (TXMLAudioDevice* stored = AudioDevices().GetRecordDevice()) {
            lSettings.AEC = stored->GetAEC();
            lSettings.ANC = stored->GetANC();
        }
    });
}

void THXAudioEvents::ConferenceUserAudioPlaybackDevice(TObject*, const String& lUserDN, const String& lDevice,
                                                       TAudioPlaybackSettings& lSettings) {
    Guarded(this, u"ConferenceUserAudioPlaybackDevice", [&] {
        if (!IsSelf(lUserDN) || lDevice.empty()) return;
        if (TXMLHXSettings* hx = GetHXSettings()) hx->GetAudioPlayDevice().SetValue(lDevice);
        AudioDevices().SetPlayDeviceId(lDevice);
        // Playback takes only the volume from the mixer; if the device is not listed there,
        // lSettings stays as passed in.
        if (TvxAudioMixerDevice* mixer = MixerDevice(AudioMixerDeviceManager().GetPlaybackDevices(), lDevice))
            lSettings.Volume = mixer->GetVolume();
    });
}

void THXAudioEvents::ConferenceUserAudioRecordingVolume(TObject*, const String& lUserDN, int32_t lVolume) {
    Guarded(this, u"ConferenceUserAudioRecordingVolume", [&] {
        if (!IsSelf(lUserDN)) return;
        // The volume goes to the stored entry and to the mixer. ConferenceUserAudioRecordingDevice
        // reads it back from the mixer, so writing the stored entry alone would not carry it to
        // the next selection.
        if (TXMLAudioDevice* stored = AudioDevices().GetRecordDevice()) stored->SetRecordVolume(lVolume);
        const String id = AudioDevices().GetRecordDeviceId();
        if (TvxAudioMixerDevice* mixer = MixerDevice(AudioMixerDeviceManager().GetRecordingDevices(), id))
            mixer->SetVolume(lVolume);
    });
}

void THXAudioEvents::ConferenceUserAudioPlaybackVolume(TObject*, const String& lUserDN, int32_t lVolume) {
    Guarded(this, u"ConferenceUserAudioPlaybackVolume", [&] {
        if (!IsSelf(lUserDN)) return;
        if (TXMLAudioDevice* stored = AudioDevices().GetPlayDevice()) stored->SetPlayVolume(lVolume);
        // The event carries only a DN and a volume, so the mixer device is found through the
        // current playback id.
        const String id = AudioDevices().GetPlayDeviceId();
        if (TvxAudioMixerDevice* mixer = MixerDevice(AudioMixerDeviceManager().GetPlaybackDevices(), id))
            mixer->SetVolume(lVolume);
    });
}

void THXAudioEvents::ConferenceUserAudioRecordingBoost(TObject*, const String& lUserDN, bool lBoost) {
    Guarded(this, u"ConferenceUserAudioRecordingBoost", [&] {
        if (!IsSelf(lUserDN)) return;
        if (TXMLAudioDevice* stored = AudioDevices().GetRecordDevice()) stored->SetRecordBoost(lBoost);
    });
}

void THXAudioEvents::ConferenceUserAudioANC(TObject*, const String& lUserDN, bool lANC) {
    Guarded(this, u"ConferenceUserAudioANC", [&] {
        if (!IsSelf(lUserDN)) return;
        // Kept in the stored entry, from which ConferenceUserAudioRecordingDevice hands it back to
        // the engine when the device is selected again; AEC works the same way.
        if (TXMLAudioDevice* stored = AudioDevices().GetRecordDevice()) stored->SetANC(lANC);
    });
}

void THXAudioEvents::ConferenceUserAudioAEC(TObject*, const String& lUserDN, bool lAEC) {
    Guarded(this, u"ConferenceUserAudioAEC", [&] {
        if (!IsSelf(lUserDN)) return;
        if (TXMLAudioDevice* stored = AudioDevices().GetRecordDevice()) stored->SetAEC(lAEC);
    });
}
