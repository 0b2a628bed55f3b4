/*
 * Builds a narrow settings panel with microphone, speaker and audio setting sections, and keeps
 * its controls in step with the stored settings, the mixer devices and the running conference. A
 * user's device choice waits in a short timer before it is applied. A slider move reaches the
 * mixer and the settings at once, but the conference only after the slider has rested. FVolumeBits
 * remembers which sliders still have to be reported, and FIsChangedBySelf makes the refresh
 * methods ignore the echo of the panel's own report. The speaker list has to be filled before the
 * microphone list, because the latter depends on the speaker count.
 */
#include "client/views/HX.Frame.AudioSetting.h"

#include "client/logic/HX.Configurator.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Media.h"
#include "client/model/HX.SettingsDialog.h"
#include "client/views/HX.DeviceChoice.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxPlatform.h"
#include "media/audio/vxAudioMixerControl.h"

namespace {

// Quiet time after a choice in a device box. A new choice restarts the wait, so stepping quickly
// through several entries applies just the last one.
constexpr uint32_t cDeviceChangeMs = 100;
// Quiet time after the last slider move before the conference is told. Moves that follow each
// other faster than this end in one report.
constexpr uint32_t cVolumeReportMs = 500;
// Refresh period of both meters, which makes ten readings a second.
constexpr uint32_t cLevelMs = 100;
// Flags for FVolumeBits. They are separate bits so that both sliders can wait for the same timer:
// 1 | 2 = 3 means speaker and microphone are both due.
constexpr int32_t cVolumeBitSpeaker = 1, cVolumeBitMicrophone = 2;
constexpr float cFrameWidth = 258;
constexpr TAlphaColor cMeterActive = 0xFF00A8C1;
constexpr const char16_t* cNoSignal = u"No signal detected. Please try a different device.";

// Gives an empty string while there is no attendee logic, so callers can pass the result on
// without a check of their own.
String MyDN() {
    return HasAttendeeLogic() ? AttendeeLogic()->GetMyDN() : String();
}

// Needs settings that already hold audio device data, since the pointer is dereferenced here. The
// play and record entries inside it can be null, and the callers test them.
TXMLAudioDeviceData& AudioData() {
    return *Settings().GetAudioDeviceData();
}

void SetHint(TvxLabel* lLabel, const String& lHint) {
    lLabel->GetHint().SetText(lHint);
    lLabel->GetHint().SetEnable(true);
}

TvxLabel* Caption(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                  float lHeight = 20) {
    auto* l = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    l->SetText(lText);
    l->GetMargins().SetRect({12, 4, 12, 0});
    return l;
}

// Builds a title row and hands its icon back through lImage. An icon is made only if lImage comes
// in null, so the caller's pointer must be initialised before the call; with a non-null pointer
// the row gets no icon.
TvxLabel* Heading(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                  TImage*& lImage) {
    auto* row = Make<TvxLayout>(lOwner, lParent, nullptr, TAlignLayout::Top, 28);
    row->GetMargins().SetRect({12, 8, 12, 0});
    if (lImage == nullptr) {
        lImage = Make<TImage>(lOwner, row, nullptr, TAlignLayout::Left);
        lImage->SetWidth(16);
        lImage->GetMargins().SetRect({0, 6, 6, 6});
    }
    auto* l = Make<TvxLabel>(lOwner, row, lName, TAlignLayout::Client);
    l->SetText(lText);
    TFont f;
    f.Style = TFontStyles{fsBold};
    f.Size = 14;
    l->SetFont(f);
    return l;
}

// The maximum set here is the scale that TimerRecordingStrengthTimer passes to MeterValue. Both
// have to use cMeterScale, or the bar would show the wrong share of its LEDs.
TvxLEDBar* Meter(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* m = Make<TvxLEDBar>(lOwner, lParent, lName, TAlignLayout::Client);
    m->LEDCount = TFrameAudioSetting::cMeterLEDs;
    m->SetMax(TFrameAudioSetting::cMeterScale);
    m->Color = cMeterActive;
    m->GetMargins().SetRect({0, 4, 0, 4});
    return m;
}

} // namespace

TFrameAudioSetting::TFrameAudioSetting(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameAudioSetting");
    SetWidth(cFrameWidth);
    FlowLayoutAudioSettings = Make<TvxFlowLayout>(this, this, u"FlowLayoutAudioSettings", TAlignLayout::None);
    // Fixed first: a flow layout that is not takes the width of its (still missing) rows.
    FlowLayoutAudioSettings->SetFixedWidth(true);
    FlowLayoutAudioSettings->SetWidth(cFrameWidth);
    BuildMicrophone();
    BuildSpeaker();
    BuildMyAudioSetting();
    // Connected only after the three sections exist, so building them does not resize the frame
    // step by step. The direct call below makes up for the resizes that went unheard.
    FlowLayoutAudioSettings->OnResize = MakeMethod(this, &TFrameAudioSetting::FlowLayoutResize);
    // The rows above sized the flow already: the frame takes that size now, as later changes give it theirs.
    FlowLayoutResize(nullptr);
    // Stays off until a slider is moved; TrackBarVolumeChange starts it.
    FTimerVolumeUpdate.SetEnabled(false);
    FTimerVolumeUpdate.SetInterval(cVolumeReportMs);
    FTimerVolumeUpdate.OnTimer = MakeMethod(this, &TFrameAudioSetting::TimerVolumeUpdateTimer);
    for (TvxTimer* t : {&FTimerPlayDevice, &FTimerRecordDevice}) {
        t->SetEnabled(false);
        t->SetInterval(cDeviceChangeMs);
    }
    // Switched off before the change is applied, which makes the repeating timer fire once per
    // choice.
    FTimerPlayDevice.OnTimer = [this](TObject*) {
        FTimerPlayDevice.SetEnabled(false);
        ChangePlayDevice();
    };
    FTimerRecordDevice.OnTimer = [this](TObject*) {
        FTimerRecordDevice.SetEnabled(false);
        ChangeRecordDevice();
    };
    // This timer starts running at once, unlike the other three. Its handler turns the meters off
    // again when nobody can see them.
    FTimerRecordingStrength.SetInterval(cLevelMs);
    FTimerRecordingStrength.OnTimer = MakeMethod(this, &TFrameAudioSetting::TimerRecordingStrengthTimer);
    FTimerRecordingStrength.SetEnabled(true);
    EventDispatcher()->RegisterEvent(cEventConfiguratorSoundEnded,
                                     MakeMethod(this, &TFrameAudioSetting::OnFreeSampleAudioChannel));
    UILanguage().RegisterComponent(this, false);
}

// Stops the timers first so that no handler runs on a half-destroyed frame. A device choice or
// conference report still waiting is dropped; a moved volume has by then already gone to the
// settings and the mixer device.
TFrameAudioSetting::~TFrameAudioSetting() {
    FTimerRecordingStrength.SetEnabled(false);
    FTimerVolumeUpdate.SetEnabled(false);
    FTimerPlayDevice.SetEnabled(false);
    FTimerRecordDevice.SetEnabled(false);
    // The dispatcher can be gone before this frame is, hence the test. The handler has to be the
    // same method that the constructor registered, or the dispatcher would keep a call into a
    // deleted frame.
    if (HasEventDispatcher())
        EventDispatcher()->UnRegisterEvent(cEventConfiguratorSoundEnded,
                                           MakeMethod(this, &TFrameAudioSetting::OnFreeSampleAudioChannel));
    UILanguage().UnregisterComponent(this);
}

void TFrameAudioSetting::BuildMicrophone() {
    LayoutMic = Make<TvxLayout>(this, FlowLayoutAudioSettings, u"LayoutMic", TAlignLayout::None, 196);
    LayoutMic->SetWidth(cFrameWidth);
    Heading(this, LayoutMic, u"LabelMicTitle", Tr(u"Microphone"), ImageMic);
    LabelMicDevice = Caption(this, LayoutMic, u"LabelMicDevice", Tr(u"Selected Device"));
    SetHint(LabelMicDevice, Tr(u"To select another audio input or recording device on your computer, choose an item "
                               u"from the list of recording devices."));
    auto* row = Make<TvxLayout>(this, LayoutMic, nullptr, TAlignLayout::Top, 24);
    row->GetMargins().SetRect({12, 2, 12, 0});
    // The fixed label sits at the right and the box fills the rest. With the label showing, the
    // box gets 258 - 12 - 12 - 90 = 144 at most.
    LabelMicNotConnected = Make<TvxLabel>(this, row, u"LabelMicNotConnected", TAlignLayout::Right);
    LabelMicNotConnected->SetWidth(90);
    LabelMicNotConnected->SetText(Tr(u"Not Connected"));
    LabelMicNotConnected->SetFontColor(0xFFD00000);
    ComboBoxAudioRecordDevice = Make<TvxComboBox>(this, row, u"ComboBoxAudioRecordDevice", TAlignLayout::Client);
    LabelAudioRecording = Caption(this, LayoutMic, u"LabelAudioRecording", Tr(u"Volume"));
    SetHint(LabelAudioRecording,
            Tr(u"The recording volume slider determines the recording input level for your voice from the sound card "
               u"or audio device. If the level is too low, you may need to enable the dB Boost."));
    TrackBarAudioRecordVolume = Make<TvxTrackBar>(this, LayoutMic, u"TrackBarAudioRecordVolume", TAlignLayout::Top, 20);
    TrackBarAudioRecordVolume->GetMargins().SetRect({12, 2, 12, 0});
    TrackBarAudioRecordVolume->SetMin(0);
    // The slider uses the same scale as the stored volume and the mixer device, so values pass
    // between them without conversion.
    TrackBarAudioRecordVolume->SetMax(float(cMaxDeviceVolume));
    auto* meterRow = Make<TvxLayout>(this, LayoutMic, nullptr, TAlignLayout::Top, 30);
    meterRow->GetMargins().SetRect({12, 4, 12, 0});
    // The meter and the "no signal" label fill the same row. UpdateRecordDevices shows one and
    // hides the other, so they must be switched together.
    LevelRecordingStrength = Meter(this, meterRow, u"LevelRecordingStrength");
    LabelRecordingStrength = Make<TvxLabel>(this, meterRow, u"LabelRecordingStrength", TAlignLayout::Client);
    LabelRecordingStrength->SetWordWrap(true);
    LabelRecordingStrength->SetText(Tr(cNoSignal));
    LabelRecordingStrength->SetVisible(false);
    CheckBoxAudioBoost = Make<TvxCheckBox>(this, LayoutMic, u"CheckBoxAudioBoost", TAlignLayout::Top, 22);
    CheckBoxAudioBoost->GetMargins().SetRect({12, 4, 12, 0});
    CheckBoxAudioBoost->SetText(Tr(u"dB Boost"));
    CheckBoxAudioBoost->GetHint().SetText(
        Tr(u"Some audio devices are equipped with a feature called dB Boost which amplifies the audio input level. On "
           u"some audio devices it may be necessary to select this checkbox in order for your voice to be picked up."));
    CheckBoxAudioBoost->GetHint().SetEnable(true);
    // Filling the box from code also raises OnChange; SetByCode filters that out, so only a user's
    // choice starts the timer.
    ComboBoxAudioRecordDevice->OnChange = [this](TObject*) {
        if (SetByCode(ComboBoxAudioRecordDevice)) return;
        // Off and on again restarts the interval from zero, which is what turns a series of quick
        // choices into one change.
        FTimerRecordDevice.SetEnabled(false);
        FTimerRecordDevice.SetEnabled(true);
    };
    TrackBarAudioRecordVolume->OnChange = [this](TObject*) { TrackBarVolumeChange(false); };
    CheckBoxAudioBoost->OnChange = MakeMethod(this, &TFrameAudioSetting::CheckBoxAudioBoostChange);
}

void TFrameAudioSetting::BuildSpeaker() {
    LayoutSpeaker = Make<TvxLayout>(this, FlowLayoutAudioSettings, u"LayoutSpeaker", TAlignLayout::None, 170);
    LayoutSpeaker->SetWidth(cFrameWidth);
    auto* titleRow = Make<TvxLayout>(this, LayoutSpeaker, nullptr, TAlignLayout::Top, 28);
    titleRow->GetMargins().SetRect({12, 8, 12, 0});
    // The title row is put together here because the Test button shares it, and Heading has no
    // place for a button.
    ButtonTest = Make<TvxButton>(this, titleRow, u"ButtonTest", TAlignLayout::Right);
    ButtonTest->SetWidth(70);
    ButtonTest->SetText(Tr(u"Test"));
    ImageSpeaker = Make<TImage>(this, titleRow, nullptr, TAlignLayout::Left);
    ImageSpeaker->SetWidth(16);
    ImageSpeaker->GetMargins().SetRect({0, 6, 6, 6});
    auto* title = Make<TvxLabel>(this, titleRow, u"LabelSpeakerTitle", TAlignLayout::Client);
    title->SetText(Tr(u"Speaker"));
    TFont f;
    f.Style = TFontStyles{fsBold};
    f.Size = 14;
    title->SetFont(f);
    LabelSpeakerDevice = Caption(this, LayoutSpeaker, u"LabelSpeakerDevice", Tr(u"Selected Device"));
    SetHint(LabelSpeakerDevice, Tr(u"Select the playback device you want to use on your computer."));
    auto* row = Make<TvxLayout>(this, LayoutSpeaker, nullptr, TAlignLayout::Top, 24);
    row->GetMargins().SetRect({12, 2, 12, 0});
    LabelSpeakerNotConnected = Make<TvxLabel>(this, row, u"LabelSpeakerNotConnected", TAlignLayout::Right);
    LabelSpeakerNotConnected->SetWidth(90);
    LabelSpeakerNotConnected->SetText(Tr(u"Not Connected"));
    LabelSpeakerNotConnected->SetFontColor(0xFFD00000);
    ComboBoxAudioPlayDevice = Make<TvxComboBox>(this, row, u"ComboBoxAudioPlayDevice", TAlignLayout::Client);
    LabelAudioPlay = Caption(this, LayoutSpeaker, u"LabelAudioPlay", Tr(u"Volume"));
    SetHint(LabelAudioPlay, Tr(u"This slider sets the base volume for audio playback. You can also access this slider "
                               u"from the Audio tab or Attendee list."));
    auto* meterRow = Make<TvxLayout>(this, LayoutSpeaker, nullptr, TAlignLayout::Top, 30);
    meterRow->GetMargins().SetRect({12, 4, 12, 0});
    // Shares its row with the label below in the same way as the microphone meter;
    // UpdatePlayDevices shows one of the two.
    LevelPlaybackStrength = Meter(this, meterRow, u"LevelPlaybackStrength");
    LabelPlaybackStrength = Make<TvxLabel>(this, meterRow, u"LabelPlaybackStrength", TAlignLayout::Client);
    LabelPlaybackStrength->SetWordWrap(true);
    LabelPlaybackStrength->SetText(Tr(cNoSignal));
    LabelPlaybackStrength->SetVisible(false);
    TrackBarAudioPlayVolume = Make<TvxTrackBar>(this, LayoutSpeaker, u"TrackBarAudioPlayVolume", TAlignLayout::Top, 20);
    TrackBarAudioPlayVolume->GetMargins().SetRect({12, 2, 12, 0});
    TrackBarAudioPlayVolume->SetMin(0);
    TrackBarAudioPlayVolume->SetMax(float(cMaxDeviceVolume));
    ComboBoxAudioPlayDevice->OnChange = [this](TObject*) {
        if (SetByCode(ComboBoxAudioPlayDevice)) return;
        FTimerPlayDevice.SetEnabled(false);
        FTimerPlayDevice.SetEnabled(true);
    };
    TrackBarAudioPlayVolume->OnChange = [this](TObject*) { TrackBarVolumeChange(true); };
    ButtonTest->OnClick = MakeMethod(this, &TFrameAudioSetting::ButtonTestClick);
}

void TFrameAudioSetting::BuildMyAudioSetting() {
    LayoutMyAudioSetting =
        Make<TvxLayout>(this, FlowLayoutAudioSettings, u"LayoutMyAudioSetting", TAlignLayout::None, 70);
    LayoutMyAudioSetting->SetWidth(cFrameWidth);
    // Heading makes an icon whenever it gets a null pointer, so this section receives one too and
    // hides it right away. The local pointer may go out of scope because the frame is passed as
    // the icon's owner.
    TImage* none = nullptr;
    Heading(this, LayoutMyAudioSetting, u"LabelMyAudioSettingTitle", Tr(u"Audio Setting"), none);
    none->SetVisible(false);
    ButtonChangeAudioSetting =
        Make<TvxButton>(this, LayoutMyAudioSetting, u"ButtonChangeAudioSetting", TAlignLayout::Top, 26);
    ButtonChangeAudioSetting->GetMargins().SetRect({12, 4, 60, 0});
    ButtonChangeAudioSetting->SetText(Tr(u"Change Audio Setting"));
}

// Fits the frame around the flow layout plus its own padding, cut down to whole units: a flow
// height of 436.6 with padding 4 and 4 gives 444.6, so the frame becomes 444 high. The sender is
// ignored, which lets the constructor call it with null.
void TFrameAudioSetting::FlowLayoutResize(TObject*) {
    const TBounds& p = GetPadding();
    SetSize(float(int32_t(FlowLayoutAudioSettings->GetWidth() + p.GetLeft() + p.GetRight())),
            float(int32_t(FlowLayoutAudioSettings->GetHeight() + p.GetTop() + p.GetBottom())));
}

// The button caption depends on whether the sample is playing, so a plain translation of its text
// is not enough. Without the logic object nothing can be playing and it reads "Test".
void TFrameAudioSetting::OnChangeLanguage(TObject*) {
    ButtonTest->SetText(HasHXLogic() && HXLogic().Commands().GetConfigurator().GetSamplePlaying() ? Tr(u"Stop")
                                                                                                  : Tr(u"Test"));
}

// Leaves the picture as it is when there is no image list.
void TFrameAudioSetting::ShowDeviceImage(TImage* lImage, bool lFound) {
    if (TFrameImageList* images = GetFrameImageList())
        images->AssignTo(lFound ? u"ImageDeviceFound" : u"ImageDeviceNotfound", *lImage);
}

// ---------------------------------------------------------------- lists and settings

void TFrameAudioSetting::UpdatePlayDevices() {
    Guarded(this, u"UpdatePlayDevices", [&] {
        // TimerVolumeUpdateTimer sets this flag while it announces the panel's own volume. A
        // refresh in that moment would overwrite controls the user may still be moving.
        if (FIsChangedBySelf) return;
        // The result decides the state of the whole section: with a device the controls, meter and
        // Test button are usable, without one the two warning labels take over.
        const bool any = FillAudioDeviceBox(*ComboBoxAudioPlayDevice, true);
        for (TControl* c : std::initializer_list<TControl*>{LabelSpeakerDevice, ComboBoxAudioPlayDevice, LabelAudioPlay,
                                                            TrackBarAudioPlayVolume})
            c->SetEnabled(any);
        LabelSpeakerNotConnected->SetVisible(!any);
        LevelPlaybackStrength->SetVisible(any);
        // The meter timer shuts itself down when neither meter is visible, so a device that turns
        // up has to start it again.
        if (any) SetMetersRunning(true);
        LabelPlaybackStrength->SetVisible(!any);
        ShowDeviceImage(ImageSpeaker, any);
        ButtonTest->SetEnabled(any);
    });
}

void TFrameAudioSetting::UpdatePlayDeviceSettings() {
    Guarded(this, u"UpdatePlayDeviceSettings", [&] {
        if (!FIsChangedBySelf) ShowPlayVolume(*TrackBarAudioPlayVolume);
    });
}

// Reads the speaker box for its count, so UpdatePlayDevices has to run first; with an outdated
// count the microphone list would be filled or left empty wrongly.
void TFrameAudioSetting::UpdateRecordDevices() {
    Guarded(this, u"UpdateRecordDevices", [&] {
        if (FIsChangedBySelf) return;
        // Without a speaker the microphone list stays empty.
        const bool any = FillAudioDeviceBox(*ComboBoxAudioRecordDevice, false, ComboBoxAudioPlayDevice->GetCount() > 0);
        for (TControl* c : std::initializer_list<TControl*>{LabelMicDevice, ComboBoxAudioRecordDevice,
                                                            LabelAudioRecording, TrackBarAudioRecordVolume})
            c->SetEnabled(any);
        LabelMicNotConnected->SetVisible(!any);
        LevelRecordingStrength->SetVisible(any);
        if (any) SetMetersRunning(true);
        LabelRecordingStrength->SetVisible(!any);
        ShowDeviceImage(ImageMic, any);
    });
}

void TFrameAudioSetting::UpdateRecordDeviceSettings() {
    Guarded(this, u"UpdateRecordDeviceSettings", [&] {
        if (FIsChangedBySelf) return;
        const bool speakers = ComboBoxAudioPlayDevice->GetCount() > 0;
        TvxAudioMixerDevice* device = StoredMixerDevice(false);
        // Without a stored record entry the slider keeps its position, while the boost box below
        // is still refreshed.
        if (TXMLAudioDevice* record = AudioData().GetRecordDevice()) {
            int32_t volume = record->GetRecordVolume();
            // A negative stored volume counts as not set. With -1 stored and the mixer device at
            // 40 the slider shows 40; with no device it goes to the maximum. A stored 0 is a real
            // value and stays 0.
            if (volume < 0) volume = device ? int32_t(device->GetVolume()) : cMaxDeviceVolume;
            // Marks the change as made by code, so TrackBarVolumeChange does not store it and
            // report it as a user's move.
            ByCode(TrackBarAudioRecordVolume, [&] { TrackBarAudioRecordVolume->SetValue(float(volume)); });
        }
        ShowAudioBoost(*CheckBoxAudioBoost, device, speakers);
    });
}

void TFrameAudioSetting::ChangePlayDevice() {
    Guarded(this, u"ChangePlayDevice",
            [&] { ChooseAudioDevice(*ComboBoxAudioPlayDevice, true, [&] { UpdatePlayDeviceSettings(); }); });
}

void TFrameAudioSetting::ChangeRecordDevice() {
    Guarded(this, u"ChangeRecordDevice", [&] {
        ChooseAudioDevice(*ComboBoxAudioRecordDevice, false, [&] {
            // Clears the level of the previous device, which would otherwise stand until the next
            // meter tick.
            LevelRecordingStrength->SetValue(0);
            UpdateRecordDeviceSettings();
        });
    });
}

// Brings a user's click to the stored settings, the mixer device and the recording boost of the
// device layer. Unlike the volume it takes effect without a delay. A missing record entry or mixer
// device is skipped and the remaining targets still get the value.
void TFrameAudioSetting::CheckBoxAudioBoostChange(TObject*) {
    Guarded(this, u"CheckBoxAudioBoostChange", [&] {
        if (SetByCode(CheckBoxAudioBoost)) return;
        const bool boost = CheckBoxAudioBoost->GetIsChecked();
        if (TXMLAudioDevice* record = AudioData().GetRecordDevice()) record->SetRecordBoost(boost);
        if (TvxAudioMixerDevice* device = StoredMixerDevice(false)) device->SetBoost(boost);
        HXDevices().SetSelfAudioRecordingBoost(boost);
    });
}

// Serves both sliders. The mixer device and the settings follow each move at once, so the user
// hears the effect while dragging; the conference is left to the timer. The position is cut to a
// whole number, so 57.8 is stored as 57.
void TFrameAudioSetting::TrackBarVolumeChange(bool lPlayback) {
    Guarded(this, lPlayback ? u"TrackBarAudioPlayVolumeChange" : u"TrackBarAudioRecordVolumeChange", [&] {
        TvxTrackBar* track = lPlayback ? TrackBarAudioPlayVolume : TrackBarAudioRecordVolume;
        if (SetByCode(track)) return;
        const int32_t volume = int32_t(track->GetValue());
        if (TvxAudioMixerDevice* device = StoredMixerDevice(lPlayback)) device->SetVolume(volume);
        if (TXMLAudioDevice* record = lPlayback ? AudioData().GetPlayDevice() : AudioData().GetRecordDevice()) {
            if (lPlayback)
                record->SetPlayVolume(volume);
            else
                record->SetRecordVolume(volume);
        }
        // Added to the bits already waiting, not assigned: moving the microphone slider within the
        // wait for the speaker restarts the timer but keeps the speaker's report due.
        FVolumeBits |= lPlayback ? cVolumeBitSpeaker : cVolumeBitMicrophone;
        FTimerVolumeUpdate.SetEnabled(false);
        FTimerVolumeUpdate.SetEnabled(true);
    });
}

// Sends the waiting volumes to the conference, speaker first. With both sliders moved FVolumeBits
// is 3; the first pass leaves 2, the second leaves 0.
void TFrameAudioSetting::TimerVolumeUpdateTimer(TObject*) {
    Guarded(this, u"TimerVolumeUpdateTimer", [&] {
        FTimerVolumeUpdate.SetEnabled(false);
        TDataModuleConference* module = DataModuleConference();
        // Without a conference module the bits stay set, so these volumes go out with the report
        // that follows a later slider move.
        if (!module) return;
        for (const bool playback : {true, false}) {
            const int32_t bit = playback ? cVolumeBitSpeaker : cVolumeBitMicrophone;
            if (!(FVolumeBits & bit)) continue;
            FVolumeBits &= ~bit;
            // Up only while the event is raised. It has to come down again afterwards, because the
            // four refresh methods do nothing as long as it is set.
            FIsChangedBySelf = true;
            Guarded(this, u"ConferenceUserAudioChange",
                    [&] { module->GetEngineEvents().ConferenceUserAudioChange(nullptr, MyDN()); });
            FIsChangedBySelf = false;
            // Read at sending time, so the conference gets the slider's latest position, not the
            // one that started the timer.
            const int32_t volume =
                int32_t((playback ? TrackBarAudioPlayVolume : TrackBarAudioRecordVolume)->GetValue());
            if (playback)
                module->GetConference().SetUserAudioPlaybackVolume(MyDN(), volume);
            else
                module->GetConference().SetUserAudioRecordingVolume(MyDN(), volume);
        }
    });
}

// ---------------------------------------------------------------- level meters and the test sound

void TFrameAudioSetting::TimerRecordingStrengthTimer(TObject*) {
    Guarded(this, u"TimerRecordingStrengthTimer", [&] {
        // Meters nobody sees wake nobody: the form starts them again when it shows.
        if (const TCommonCustomForm* form = TvxPlatform::GetParentForm(this); form && !form->GetVisible()) {
            SetMetersRunning(false);
            return;
        }
        // Without a device neither meter shows: the device lists start them again when one comes.
        if (!LevelRecordingStrength->GetVisible() && !LevelPlaybackStrength->GetVisible()) {
            SetMetersRunning(false);
            return;
        }
        // Leaves the timer running, unlike the two cases above, so the meters come alive by
        // themselves once the conference has opened.
        if (!HasHXLogic() || !HXLogic().GetConferenceHasOpened() || !DataModuleConference()) return;
        TAudioLogic& audio = *AudioLogic();
        // The mute state goes into the calculation along with the signal strength, separately for
        // microphone and speaker.
        LevelRecordingStrength->SetValue(
            MeterValue(audio.GetMyRecordSignalStrength(), audio.IsMyAudioMuted(), cMeterScale));
        LevelPlaybackStrength->SetValue(
            MeterValue(audio.GetMyPlaybackSignalStrength(), audio.IsMyAudioSpeakerMuted(), cMeterScale));
    });
}

// One button for both directions. The configurator's playing state decides, not the caption, so a
// caption that lags behind cannot reverse the action.
void TFrameAudioSetting::ButtonTestClick(TObject*) {
    Guarded(this, u"ButtonTestClick", [&] {
        if (!HasHXLogic()) return;
        if (HXLogic().Commands().GetConfigurator().GetSamplePlaying())
            StopAudioPlayback();
        else {
            // The sample is loaded before each start, as playback follows directly.
            HXLogic().Commands().GetConfigurator().LoadSampleAudio();
            StartAudioPlayback();
        }
    });
}

// Needs the logic object to exist; ButtonTestClick checks that before calling. The caption changes
// to "Stop" after the configurator has been told to start.
void TFrameAudioSetting::StartAudioPlayback() {
    Guarded(this, u"StartAudioPlayback", [&] {
        HXLogic().Commands().GetConfigurator().StartAudioPlayback();
        ButtonTest->SetText(Tr(u"Stop"));
    });
}

// The caption is reset first and without conditions, so the button returns to "Test" even when the
// logic object is already gone.
void TFrameAudioSetting::StopAudioPlayback() {
    Guarded(this, u"StopAudioPlayback", [&] {
        ButtonTest->SetText(Tr(u"Test"));
        if (HasHXLogic()) HXLogic().Commands().GetConfigurator().StopAudioPlayback();
    });
}

// Runs when the configurator's sound-ended event arrives and takes the same path as a click on
// "Stop", so the caption does not stay on "Stop" after the sample is over.
void TFrameAudioSetting::OnFreeSampleAudioChannel(TObject*, const String&) {
    Guarded(this, u"OnFreeSampleAudioChannel", [&] { StopAudioPlayback(); });
}
