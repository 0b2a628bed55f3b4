// The audio pop-up of the attendee menu: an attendee's microphone and speaker, their volumes, the
// microphone boost and mute. Changes wait 100 ms after the last one and then go to the engine together;
// filling the controls sends nothing. Main thread only.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTrackBarIndicator.h"
#include "platform/rtl/Threads.h"

// The kinds of change that can be pending, held as a set: ten moves of the speaker slider leave a
// single acPlaybackVolume. An entry says what changed but not to which value, so the value has to
// be read when the change is sent.
enum TAudioChange : uint8_t {
    acPlaybackDevice,
    acPlaybackVolume,
    acRecordingDevice,
    acRecordingVolume,
    acRecordingBoost
};
using TAudioChanges = TSet<TAudioChange>;

class TvxAudioMixerDevice;
class TConferenceUserAudioDevices;
class TValue;

class TFramePopupAudioSettings : public TFrame, public IvxGetText {
  public:
    explicit TFramePopupAudioSettings(TComponent* AOwner);
    ~TFramePopupAudioSettings() override;
    // A copy would hold the same raw control pointers as the first frame, so copying is ruled out.
    TFramePopupAudioSettings(const TFramePopupAudioSettings&) = delete;
    TFramePopupAudioSettings& operator=(const TFramePopupAudioSettings&) = delete;

    // Does nothing, so a change of language does not renew this frame's texts through this call.
    void OnChangeLanguage(TObject*) override {}
    void Initialize(const String& lUserDN);
    void ReloadAudioSettings();
    void UpdateControls();
    // Returns a copy, so the caller's set does not follow later changes.
    TAudioChanges GetAudioChanges() const { return FAudioChanges; }
    const String& GetUserDN() const { return FUserDN; }

    TvxRectangle* Rectangle = nullptr;
    TvxComboBox* ComboBoxDeviceMic = nullptr;
    TvxLabel* LabelMicNotConnected = nullptr;
    TvxLabel* LabelDeviceMic = nullptr;
    TvxLabel* LabelVolumeMic = nullptr;
    TvxTrackBarIndicator* TrackBarMic = nullptr;
    TvxCheckBox* CheckBoxBoost = nullptr;
    TvxButton* ButtonMute = nullptr;
    TvxButton* ButtonUnmute = nullptr;
    TvxComboBox* ComboBoxDeviceSpeaker = nullptr;
    TvxLabel* LabelSpeakerNotConnected = nullptr;
    TvxLabel* LabelDeviceSpeaker = nullptr;
    TvxLabel* LabelVolumeSpeaker = nullptr;
    TvxTrackBarIndicator* TrackBarSpeaker = nullptr;
    // Held by value, unlike the controls, so it lives exactly as long as the frame.
    TTimer TimerUpdate;

  private:
    void BuildControls();
    void FillDevices(TvxComboBox& lCombo, TConferenceUserAudioDevices* lDevices);
    // Serves the microphone and the speaker alike: each has a combo box, a volume label, a track
    // bar and a not-connected label. They are taken by reference, so they must exist before the
    // call.
    void ShowSection(bool lConnected, TvxComboBox& lCombo, TvxLabel& lVolume, TTrackBar& lTrack,
                     TvxLabel& lNotConnected);
    void SwitchMuteButton();
    void UpdateRecordingDeviceControls();
    void SetVolumeToTrackbar(TTrackBar& lTrackBar, int32_t lVolume);
    void Changed(TAudioChange lChange);
    bool IsSelf();
    // The mixer's device of the stored selection; null when none is stored or it is not there.
    TvxAudioMixerDevice* MixerDevice(bool lPlayback);
    void UpdateVolume(bool lPlayback, TvxAudioMixerDevice& lDevice);
    void TrackBarChange(bool lPlayback, TTrackBar& lTrackBar, TAudioChange lChange);

    void ButtonMuteClick(TObject* Sender);
    void ButtonUnmuteClick(TObject* Sender);
    void CheckBoxBoostChange(TObject* Sender);
    void ComboBoxDeviceMicChange(TObject* Sender);
    void ComboBoxDeviceSpeakerChange(TObject* Sender);
    void SetRecordingDeviceOnNotificaiton(const TValue& lParam);
    void SetOutputDeviceOnNotificaiton(const TValue& lParam);
    void TrackBarMicChange(TObject* Sender);
    void TrackBarSpeakerChange(TObject* Sender);
    void TimerUpdateTimer(TObject* Sender);

    String FUserDN;
    TAudioChanges FAudioChanges;
    bool FSendAudioChanges = true;
    bool FIsChangedBySelf = false;
    // Separate from FIsSetOutputDeviceDoing, so that a microphone being set does not mark the
    // speaker as busy.
    bool FIsSetRecordingDeviceDoing = false;
    bool FIsSetOutputDeviceDoing = false;
};
