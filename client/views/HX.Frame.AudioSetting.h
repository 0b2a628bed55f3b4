// The set-up wizard's audio frame: microphone and speaker with their lists, volume sliders and level meters,
// the test sound, and the group that leads to the audio preference. Device choices act at once, as on the
// settings dialog's Audio page. Main thread only.
#pragma once

#include <memory>

#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayout.h"
#include "controls/FMX.vxInstrumentation.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameAudioSetting : public TFrame, public IvxGetText {
  public:
    // The meters run from 0 to this at a full-scale signal.
    static constexpr int32_t cMeterScale = 50;
    static constexpr int32_t cMeterLEDs = 32;

    explicit TFrameAudioSetting(TComponent* AOwner);
    ~TFrameAudioSetting() override;
    TFrameAudioSetting(const TFrameAudioSetting&) = delete;
    TFrameAudioSetting& operator=(const TFrameAudioSetting&) = delete;

    void UpdatePlayDevices();
    void UpdatePlayDeviceSettings();
    void UpdateRecordDevices();
    void UpdateRecordDeviceSettings();
    void StopAudioPlayback();
    // The level meters tick while their form shows; a hidden form's meters stop at their next tick.
    void SetMetersRunning(bool lRunning) { FTimerRecordingStrength.SetEnabled(lRunning); }
    void OnChangeLanguage(TObject* Sender) override;

    TvxFlowLayout* FlowLayoutAudioSettings = nullptr;
    TvxLayout* LayoutMic = nullptr;
    TImage* ImageMic = nullptr;
    TvxLabel* LabelMicDevice = nullptr;
    TvxComboBox* ComboBoxAudioRecordDevice = nullptr;
    TvxLabel* LabelMicNotConnected = nullptr;
    TvxLabel* LabelAudioRecording = nullptr;
    TvxTrackBar* TrackBarAudioRecordVolume = nullptr;
    TvxLEDBar* LevelRecordingStrength = nullptr;
    TvxLabel* LabelRecordingStrength = nullptr;
    TvxCheckBox* CheckBoxAudioBoost = nullptr;
    TvxLayout* LayoutSpeaker = nullptr;
    TvxButton* ButtonTest = nullptr;
    TImage* ImageSpeaker = nullptr;
    TvxLabel* LabelSpeakerDevice = nullptr;
    TvxComboBox* ComboBoxAudioPlayDevice = nullptr;
    TvxLabel* LabelSpeakerNotConnected = nullptr;
    TvxLabel* LabelAudioPlay = nullptr;
    TvxTrackBar* TrackBarAudioPlayVolume = nullptr;
    TvxLEDBar* LevelPlaybackStrength = nullptr;
    TvxLabel* LabelPlaybackStrength = nullptr;
    TvxLayout* LayoutMyAudioSetting = nullptr;
    TvxButton* ButtonChangeAudioSetting = nullptr;

    TvxTimer& GetTimerRecordingStrength() { return FTimerRecordingStrength; }

  private:
    void BuildMicrophone();
    void BuildSpeaker();
    void BuildMyAudioSetting();
    void ChangePlayDevice();
    void ChangeRecordDevice();
    void CheckBoxAudioBoostChange(TObject* Sender);
    void TrackBarVolumeChange(bool lPlayback);
    void TimerVolumeUpdateTimer(TObject* Sender);
    void TimerRecordingStrengthTimer(TObject* Sender);
    void ButtonTestClick(TObject* Sender);
    void StartAudioPlayback();
    void OnFreeSampleAudioChannel(TObject* Sender, const String& lDN);
    void FlowLayoutResize(TObject* Sender);
    void ShowDeviceImage(TImage* lImage, bool lFound);

    TvxTimer FTimerVolumeUpdate;
    TvxTimer FTimerRecordingStrength;
    TvxTimer FTimerPlayDevice;
    TvxTimer FTimerRecordDevice;
    int32_t FVolumeBits = 0;
    bool FIsChangedBySelf = false;
};
