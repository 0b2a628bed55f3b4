// The tool-bar pop-ups of the own devices: camera, microphone and speaker, and the meeting-wide controls of
// everyone's video and audio. The microphone and speaker frames keep the volume in step three ways (the
// system mixer, the stored audio settings and the meeting) without feeding a change back to where it came
// from, and show the voice engine's level. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "client/logic/HX.View.AllDevices.h"
#include "client/logic/HX.View.MyMic.h"
#include "client/logic/HX.View.MySpeaker.h"
#include "client/logic/HX.View.MyVideo.h"
#include "common/Shared.DataFolder.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxInstrumentation.h"
#include "platform/rtl/Threads.h"

class TvxAudioMixerDevice;

// The header every tool-bar pop-up has: the title and the help button that opens the frame's manual page.
class TFramePopupHeader : public TFrame, public IvxGetText {
  public:
    TFramePopupHeader(TComponent* AOwner, const char16_t* lTitle, float lWidth, float lHeight,
                      std::optional<TManualTopicType> lTopic);
    ~TFramePopupHeader() override;
    TFramePopupHeader(const TFramePopupHeader&) = delete;
    TFramePopupHeader& operator=(const TFramePopupHeader&) = delete;
    void OnChangeLanguage(TObject* Sender) override;

    TvxLayout* LayoutHeader = nullptr;
    TvxButton* ButtonInfo = nullptr;
    TvxLabel* LabelHeader = nullptr;
    // The frame's content below the header.
    TvxLayout* LayoutContent = nullptr;

  protected:
    // Re-applies the texts set in code (at creation and on a language change).
    virtual void UpdateMessages() {}
    TvxButton* AddButton(TFmxObject* lParent, const char16_t* lName, const char16_t* lText, TAlignLayout lAlign,
                         float lWidth);

  private:
    void ButtonInfoClick(TObject* Sender);
    const char16_t* FTitle;
    std::optional<TManualTopicType> FTopic;
};

class TFramePopupMyVideo : public TFramePopupHeader, public IViewMyVideo {
  public:
    explicit TFramePopupMyVideo(TComponent* AOwner);
    void UpdateControls() override;

    TvxButton* ButtonDeviceSettings = nullptr;
    TvxLayout* LayoutMyVideoButton = nullptr;
    TvxButton* ButtonPause = nullptr;
    TvxButton* ButtonStop = nullptr;
    TvxButton* ButtonPlay = nullptr;
};

// What the microphone and the speaker frames share: the volume slider kept in step with the mixer device, the
// stored settings and the meeting, the level meter and the 100 ms timer.
class TFramePopupVolume : public TFramePopupHeader {
  public:
    ~TFramePopupVolume() override;

    // Shows the stored device's volume (without sending it anywhere) and which controls apply.
    void UpdateDeviceSettings();
    TTimer& GetTimer() { return FTimer; }
    // The level timer runs while the pop-up shows (it stops itself once hidden for a while).
    void StartMeter() {
        FHiddenTicks = 0;
        FTimer.SetEnabled(true);
    }
    bool GetIsChangedBySelf() const { return FIsChangedBySelf; }

    TvxLabel* LabelVolume = nullptr;
    TvxButton* ButtonMute = nullptr;
    TvxButton* ButtonUnmute = nullptr;
    TvxTrackBar* TrackBarVolume = nullptr;
    TvxLabel* LabelNoSignal = nullptr;
    TvxLEDBar* LEDMeterVolume = nullptr;
    TvxButton* ButtonDeviceSettings = nullptr;

  protected:
    TFramePopupVolume(TComponent* AOwner, bool lPlayback, const char16_t* lTitle, float lHeight,
                      TManualTopicType lTopic);
    void BuildVolumeControls(const char16_t* lVolumeText);
    // The stored device's mixer device (by the stored identifier) or the one the engine uses now.
    TvxAudioMixerDevice* StoredMixerDevice();
    TvxAudioMixerDevice* EngineMixerDevice();
    void SetSliderWithoutFeedback(int32_t lVolume);
    // The slider and the stored volume from the device.
    void ReadVolumeFromDevice(TvxAudioMixerDevice& lDevice);
    bool IsMuted();
    virtual void AfterDeviceCheck(TvxAudioMixerDevice*) {}
    virtual void ShowBoost(TvxAudioMixerDevice*) {}

    const bool FPlayback;
    bool FVolumeChanged = false;
    int32_t FAudioStatusCounter = 0;
    bool FIsChangedBySelf = false;

  private:
    void TrackBarVolumeChange(TObject* Sender);
    void TimerTimer(TObject* Sender);
    void ButtonDeviceSettingsClick(TObject* Sender);
    TTimer FTimer;
    static constexpr int cHiddenTicksToStop = 10;
    int FHiddenTicks = 0;
};

class TFramePopupMyMic : public TFramePopupVolume, public IViewMyMic {
  public:
    explicit TFramePopupMyMic(TComponent* AOwner);
    void UpdateControls() override;
    void UpdateRecordDeviceSettings() { UpdateDeviceSettings(); }

    TvxCheckBox* CheckBoxDbBoost = nullptr;

  protected:
    void AfterDeviceCheck(TvxAudioMixerDevice* lDevice) override;
    void ShowBoost(TvxAudioMixerDevice* lDevice) override;

  private:
    void CheckBoxDbBoostChange(TObject* Sender);
    bool FSettingBoost = false;
};

class TFramePopupMySpeaker : public TFramePopupVolume, public IViewMySpeaker {
  public:
    explicit TFramePopupMySpeaker(TComponent* AOwner);
    void UpdateControls() override;
    void UpdatePlayDeviceSettings() { UpdateDeviceSettings(); }
};

class TFramePopupAllDevice : public TFramePopupHeader, public IViewAllDevices {
  public:
    explicit TFramePopupAllDevice(TComponent* AOwner);
    void UpdateControls() override;

    TvxLayout* LayoutAudio = nullptr;
    TvxButton* ButtonAudioMute = nullptr;
    TvxButton* ButtonAudioUnmute = nullptr;
    TvxLayout* LayoutVideo = nullptr;
    TvxButton* ButtonVideoPlay = nullptr;
    TvxButton* ButtonVideoPause = nullptr;
    TvxButton* ButtonVideoStop = nullptr;
};
