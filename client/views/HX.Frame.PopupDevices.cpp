/*
 * Builds the pop-ups for the user's own video, microphone and speaker and for everybody's media,
 * on a common header. UpdateControls copies the logic's state onto the buttons, and their clicks
 * go back to the logic. The two volume frames share a base that keeps slider, mixer device, stored
 * settings and meeting in step: a slider move reaches device and settings at once, while a timer
 * draws the level and about once a second reports a changed volume to the meeting. Flags and the
 * slider's tag keep the frame's own writes from being taken for user input.
 */
#include "client/views/HX.Frame.PopupDevices.h"

#include <cmath>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Media.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.DeviceChoice.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Build.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/HX.View.Layout.h"
#include "media/audio/vxAudioMixerControl.h"

namespace {

constexpr float cHeaderHeight = 30;
constexpr uint32_t cLevelTickMs = 100;
// The device is looked at on every tenth level tick (once a second).
constexpr int32_t cDeviceCheckTicks = 9;
// Used for the number of LEDs, the bar's maximum and the scale given to MeterValue; the three have
// to agree, or a full signal would not fill the bar exactly.
constexpr int32_t cMeterSteps = 32;
constexpr int32_t cMaxVolume = 65535;
constexpr TAlphaColor cMeterColor = 0xFF00A8C1;

// The level timers and refreshes run only in an open meeting of a window that is not closing: the logic's
// singletons are gone once the window closes, and asking one of them then would make it again on an engine
// that is going away.
bool InOpenMeeting() {
    // The order counts: && stops at the first false, so HXLogic() is called only after
    // HasHXLogic() has confirmed that it exists.
    TFormMain* main = FormMain();
    return main && !main->IsClosing() && HasHXLogic() && HXLogic().GetConferenceHasOpened() && HasAttendeeLogic();
}

String MyDN() {
    return AttendeeLogic()->GetMyDN();
}

// Null when no device is stored for that side, so the result has to be tested before use. The
// object belongs to the settings and must not be deleted here.
TXMLAudioDevice* StoredDevice(bool lPlayback) {
    TXMLAudioDeviceData& data = *Settings().GetAudioDeviceData();
    return lPlayback ? data.GetPlayDevice() : data.GetRecordDevice();
}

} // namespace

// ---------------------------------------------------------------- the header

TFramePopupHeader::TFramePopupHeader(TComponent* AOwner, const char16_t* lTitle, float lWidth, float lHeight,
                                     std::optional<TManualTopicType> lTopic)
    : TFrame(AOwner), FTitle(lTitle), FTopic(lTopic) {
    SetSize(lWidth, lHeight);
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top, cHeaderHeight);
    LayoutHeader->GetPadding().SetRect({10, 4, 6, 2});
    ButtonInfo = Make<TvxButton>(this, LayoutHeader, u"ButtonInfo", TAlignLayout::Right);
    ButtonInfo->SetWidth(24);
    ButtonInfo->SetText(u"?");
    // A frame made without a topic has no manual page to open, so its button is hidden.
    ButtonInfo->SetVisible(lTopic.has_value());
    ButtonInfo->OnClick = MakeMethod(this, &TFramePopupHeader::ButtonInfoClick);
    LabelHeader = Make<TvxLabel>(this, LayoutHeader, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->SetStyleLookup(u"LargeLabelStyle");
    LabelHeader->SetText(lTitle);
    LayoutContent = Make<TvxLayout>(this, this, u"LayoutContent", TAlignLayout::Client);
    LayoutContent->GetPadding().SetRect({10, 4, 10, 8});
    // Only the header and an empty content area exist at this point. The derived constructors fill
    // LayoutContent afterwards, so nothing called from here may count on their controls.
    Guarded(this, u"Create", [&] { UILanguage().RegisterComponent(this, false); });
}

TFramePopupHeader::~TFramePopupHeader() {
    Guarded(this, u"Destroy", [&] { UILanguage().UnregisterComponent(this); });
}

void TFramePopupHeader::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // Translates from the kept title and not from the label's present text, which may already
        // be in another language.
        LabelHeader->SetText(Tr(FTitle));
        UpdateMessages();
    });
}

// The button comes back without a click handler, which the caller has to attach. Callers pass
// width 0 with Top or Bottom alignment, where the parent sets the width; Left and Right need a
// real one.
TvxButton* TFramePopupHeader::AddButton(TFmxObject* lParent, const char16_t* lName, const char16_t* lText,
                                        TAlignLayout lAlign, float lWidth) {
    auto* button = Make<TvxButton>(this, lParent, lName, lAlign, lWidth, 30);
    button->SetText(lText);
    button->GetMargins().SetRect({2, 3, 2, 3});
    return button;
}

void TFramePopupHeader::ButtonInfoClick(TObject*) {
    Guarded(this, u"ButtonInfoClick", [&] {
        // Tested again although the button is hidden without a topic, because dereferencing an
        // empty optional is undefined.
        if (FTopic) OpenDocument(HelpAddress(ConferenceLogic()->WLOnlineManualURL(), GetHelpTopicURL(*FTopic)));
    });
}

// ---------------------------------------------------------------- my video

TFramePopupMyVideo::TFramePopupMyVideo(TComponent* AOwner)
    : TFramePopupHeader(AOwner, u"My Video", 280, 113, mtMyVideo) {
    SetName(u"FramePopupMyVideo");
    SetVisible(false);
    ButtonDeviceSettings = AddButton(LayoutContent, u"ButtonDeviceSettings", u"Video Settings", TAlignLayout::Top, 0);
    ButtonDeviceSettings->OnClick = [](TObject*) { HXLogic().Commands().ShowVideoSetting(false); };
    LayoutMyVideoButton = Make<TvxLayout>(this, LayoutContent, u"LayoutMyVideoButton", TAlignLayout::Top, 36);
    // The content area is 280 - 10 - 10 = 260 wide. This button takes 126 plus margins of 2 on
    // both sides, 130 in all, and leaves an equal half to Stop.
    ButtonPause = AddButton(LayoutMyVideoButton, u"ButtonPause", u"Pause", TAlignLayout::Left, 126);
    ButtonStop = AddButton(LayoutMyVideoButton, u"ButtonStop", u"Stop", TAlignLayout::Client, 126);
    ButtonPlay = AddButton(LayoutContent, u"ButtonPlay", u"Play", TAlignLayout::Top, 0);
    // Play and the Pause/Stop row are alternatives; UpdateControls shows one and hides the other.
    ButtonPlay->SetVisible(false);
    ButtonPlay->OnClick = [this](TObject*) { Guarded(this, u"ButtonPlayClick", [] { VideoLogic()->PlayMyVideo(); }); };
    ButtonPause->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonPauseClick", [] { VideoLogic()->PauseMyVideo(); });
    };
    ButtonStop->OnClick = [this](TObject*) { Guarded(this, u"ButtonStopClick", [] { VideoLogic()->StopMyVideo(); }); };
}

void TFramePopupMyVideo::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        // Outside an open meeting the buttons keep their last state, since VideoLogic() must not
        // be asked then.
        if (!InOpenMeeting()) return;
        TVideoLogic& video = *VideoLogic();
        const bool enabled = video.IsMyVideoControlEnabled();
        for (TvxButton* b : {ButtonPlay, ButtonPause, ButtonStop})
            b->SetEnabled(enabled);
        const bool playing = video.IsMyVideoStatePlay();
        // Every state other than playing, paused as well as stopped, shows Play alone.
        LayoutMyVideoButton->SetVisible(playing);
        ButtonPlay->SetVisible(!playing);
    });
}

// ---------------------------------------------------------------- volume frames

TFramePopupVolume::TFramePopupVolume(TComponent* AOwner, bool lPlayback, const char16_t* lTitle, float lHeight,
                                     TManualTopicType lTopic)
    : TFramePopupHeader(AOwner, lTitle, 248, lHeight, lTopic), FPlayback(lPlayback) {
    FTimer.SetInterval(cLevelTickMs);
    FTimer.OnTimer = MakeMethod(this, &TFramePopupVolume::TimerTimer);
}

TFramePopupVolume::~TFramePopupVolume() {
    // Stopped before the base destructors take the frame apart, so that no later tick runs on it.
    FTimer.SetEnabled(false);
}

// Called by the derived constructors, which attach the mute handlers afterwards: ButtonMute and
// ButtonUnmute do not exist until this has run.
void TFramePopupVolume::BuildVolumeControls(const char16_t* lVolumeText) {
    auto* row = Make<TvxLayout>(this, LayoutContent, u"LayoutVolumeTitle", TAlignLayout::Top, 36);
    LabelVolume = Make<TvxLabel>(this, row, u"LabelVolume", TAlignLayout::Client);
    LabelVolume->SetText(lVolumeText);
    ButtonUnmute = AddButton(row, u"ButtonUnmute", u"Unmute", TAlignLayout::Right, 80);
    ButtonUnmute->SetVisible(false);
    ButtonMute = AddButton(row, u"ButtonMute", u"Mute", TAlignLayout::Right, 80);
    TrackBarVolume = Make<TvxTrackBar>(this, LayoutContent, u"TrackBarVolume", TAlignLayout::Top, 24);
    TrackBarVolume->SetMin(0);
    // The slider uses the device's own numbers, 0 to 65535, so volumes pass between them without
    // scaling.
    TrackBarVolume->SetMax(cMaxVolume);
    // Attached after the range is set, so that setting the range cannot be taken for a move by the
    // user.
    TrackBarVolume->OnChange = MakeMethod(this, &TFramePopupVolume::TrackBarVolumeChange);
    auto* meterRow = Make<TvxLayout>(this, LayoutContent, u"LayoutMeter", TAlignLayout::Top, 34);
    LEDMeterVolume = Make<TvxLEDBar>(this, meterRow, u"LEDMeterVolume", TAlignLayout::Client);
    // The row is 34 high; 12 above and 12 below leave a bar of 10.
    LEDMeterVolume->GetMargins().SetRect({0, 12, 0, 12});
    LEDMeterVolume->LEDCount = cMeterSteps;
    LEDMeterVolume->SetMax(cMeterSteps);
    LEDMeterVolume->Color = cMeterColor;
    // Shares the meter's place in the row; UpdateDeviceSettings shows one of the two at a time.
    LabelNoSignal = Make<TvxLabel>(this, meterRow, u"LabelNoSignal", TAlignLayout::Client);
    LabelNoSignal->SetWordWrap(true);
    LabelNoSignal->SetText(u"No signal detected. Please try a different device.");
    LabelNoSignal->SetVisible(false);
    ButtonDeviceSettings =
        AddButton(LayoutContent, u"ButtonDeviceSettings", u"Audio Settings", TAlignLayout::Bottom, 0);
    ButtonDeviceSettings->OnClick = MakeMethod(this, &TFramePopupVolume::ButtonDeviceSettingsClick);
    // Started last, because a tick writes to the meter and reads the slider, and both have to
    // exist by then.
    FTimer.SetEnabled(true);
}

TvxAudioMixerDevice* TFramePopupVolume::StoredMixerDevice() {
    // The leading :: picks the free function; without it the name would mean this method, which
    // takes no argument.
    return ::StoredMixerDevice(FPlayback);
}

// Finds the device the engine is using now, by its id, whereas StoredMixerDevice goes by the saved
// selection. The result can be null, and the timer then skips the volume comparison.
TvxAudioMixerDevice* TFramePopupVolume::EngineMixerDevice() {
    TDataModuleConference* module = DataModuleConference();
    if (!module) return nullptr;
    TvxConference& engine = module->GetConference();
    return FindMixerDevice(FPlayback,
                           FPlayback ? engine.GetAudioDestinationDeviceId() : engine.GetAudioSourceDeviceId());
}

// The tag value 1 marks a write by the program: OnChange runs while the value is being set, sees
// the 1 and returns. The tag must go back to 0, or the user's own moves would be ignored from then
// on. A float holds whole numbers up to 65535 exactly, so the volume survives the conversion.
void TFramePopupVolume::SetSliderWithoutFeedback(int32_t lVolume) {
    TrackBarVolume->SetTagFloat(1);
    TrackBarVolume->SetValue(float(lVolume));
    TrackBarVolume->SetTagFloat(0);
}

// Takes the volume the device reports, not the one asked for, and brings slider and settings into
// line with it. The settings are written only when the number differs, and only on this frame's
// side, play or record.
void TFramePopupVolume::ReadVolumeFromDevice(TvxAudioMixerDevice& lDevice) {
    const int32_t volume = lDevice.GetVolume();
    SetSliderWithoutFeedback(volume);
    if (TXMLAudioDevice* stored = StoredDevice(FPlayback)) {
        if (FPlayback && stored->GetPlayVolume() != volume) stored->SetPlayVolume(volume);
        if (!FPlayback && stored->GetRecordVolume() != volume) stored->SetRecordVolume(volume);
    }
}

bool TFramePopupVolume::IsMuted() {
    return FPlayback ? AudioLogic()->IsMyAudioSpeakerMuted() : AudioLogic()->IsMyAudioMuted();
}

void TFramePopupVolume::UpdateDeviceSettings() {
    Guarded(this, FPlayback ? u"UpdatePlayDeviceSettings" : u"UpdateRecordDeviceSettings", [&] {
        // Set while the timer reports a volume to the meeting; a refresh set off by that report
        // would only show the frame its own change.
        if (FIsChangedBySelf) return;
        TvxAudioMixerDevice* mixer = StoredMixerDevice();
        TXMLAudioDevice* stored = StoredDevice(FPlayback);
        if (stored) {
            int32_t volume;
            // The two sides rank their sources differently. The speaker shows the mixer's volume
            // and falls back on the stored one. The microphone shows the stored volume and asks
            // the mixer only when that is negative: stored 20000 with the mixer at 50000 shows
            // 20000, while stored -1 shows 50000.
            if (FPlayback) {
                volume = mixer ? int32_t(mixer->GetVolume()) : stored->GetPlayVolume();
            } else {
                volume = stored->GetRecordVolume();
                if (volume < 0) volume = mixer ? int32_t(mixer->GetVolume()) : cMaxVolume;
            }
            // Catches a negative stored speaker volume with no mixer device to ask: -1 becomes
            // 65535, the top of the slider.
            SetSliderWithoutFeedback(volume < 0 ? cMaxVolume : volume);
        }
        LabelVolume->SetEnabled(stored != nullptr);
        TrackBarVolume->SetEnabled(stored != nullptr);
        LEDMeterVolume->SetVisible(stored != nullptr);
        // The text therefore appears when no device is stored, not when the level is merely zero.
        // The slider is then disabled and keeps its last position.
        LabelNoSignal->SetVisible(stored == nullptr);
        // The mixer device may be null here, so an implementation of ShowBoost has to cope with
        // that.
        ShowBoost(mixer);
    });
}

// The user's own move: the device follows at once; the meeting hears of it on the next device check.
void TFramePopupVolume::TrackBarVolumeChange(TObject*) {
    Guarded(this, u"TrackBarVolumeChange", [&] {
        if (TrackBarVolume->GetTagFloat() == 1) return;
        if (TvxAudioMixerDevice* device = StoredMixerDevice()) {
            device->SetVolume(int32_t(TrackBarVolume->GetValue()));
            // The device may settle on another value than the one set, so it is read back. The
            // slider write inside is tagged and does not call this handler again.
            ReadVolumeFromDevice(*device);
        }
        // Each move restarts the count, so a drag leads to one report, on the tenth counted tick
        // after the last move, and not to a stream of them.
        FAudioStatusCounter = 0;
        // Needed because device and settings already agree after the read-back: the timer's
        // comparison alone would find no difference and the meeting would not hear of the move.
        FVolumeChanged = true;
    });
}

void TFramePopupVolume::TimerTimer(TObject*) {
    Guarded(this, FPlayback ? u"TimerPlaybackStrengthTimer" : u"TimerRecordStrengthTimer", [&] {
        // A meter nobody sees wakes nobody: hidden for a second (longer than a pop-up takes to show), it stops
        // until the pop-up starts it again as it opens (UpdateControls).
        if (const TCommonCustomForm* form = TvxPlatform::GetParentForm(this);
            !form || !form->GetVisible() || !ParentedVisible()) {
            if (++FHiddenTicks >= cHiddenTicksToStop) FTimer.SetEnabled(false);
            // Leaves before the device check, so a move made just before hiding stays marked in
            // FVolumeChanged until the next check.
            return;
        }
        FHiddenTicks = 0;
        if (!InOpenMeeting()) return;
        TAudioLogic& audio = *AudioLogic();
        const int32_t strength = FPlayback ? audio.GetMyPlaybackSignalStrength() : audio.GetMyRecordSignalStrength();
        LEDMeterVolume->SetValue(MeterValue(strength, IsMuted(), cMeterSteps));
        if (++FAudioStatusCounter <= cDeviceCheckTicks) return;
        FAudioStatusCounter = 0;
        TvxAudioMixerDevice* device = EngineMixerDevice();
        if (device) {
            TXMLAudioDevice* stored = StoredDevice(FPlayback);
            // Notices a volume changed outside this frame: with 40000 stored and the device now at
            // 30000, the new value is taken over and reported. With nothing stored there is
            // nothing to compare, and only a move by the user leads to a report.
            const bool differs = stored && int32_t(device->GetVolume()) !=
                                               (FPlayback ? stored->GetPlayVolume() : stored->GetRecordVolume());
            if (differs || FVolumeChanged) {
                ReadVolumeFromDevice(*device);
                // What the logic sends back meanwhile is this frame's own change: it is not shown again.
                FIsChangedBySelf = true;
                Guarded(this, u"ConferenceUserAudioChange", [&] {
                    if (TDataModuleConference* module = DataModuleConference())
                        module->GetEngineEvents().ConferenceUserAudioChange(nullptr, MyDN());
                    // The slider was set from the device a moment ago in ReadVolumeFromDevice, so
                    // this is the device's volume and not an older slider position.
                    const int32_t volume = int32_t(TrackBarVolume->GetValue());
                    if (FPlayback)
                        HXDevices().SetUserAudioPlaybackVolume(MyDN(), volume);
                    else
                        HXDevices().SetUserAudioRecordingVolume(MyDN(), volume);
                });
                FIsChangedBySelf = false;
            }
        }
        // Cleared even when no device was found, so the mark does not carry over to a later check.
        FVolumeChanged = false;
        AfterDeviceCheck(device);
    });
}

void TFramePopupVolume::ButtonDeviceSettingsClick(TObject*) {
    Guarded(this, u"ButtonDeviceSettingsClick", [] { HXLogic().Commands().ShowAudioSetting(); });
}

// ---------------------------------------------------------------- my microphone

TFramePopupMyMic::TFramePopupMyMic(TComponent* AOwner)
    : TFramePopupVolume(AOwner, false, u"My Microphone", 209, mtMyMic) {
    SetName(u"FramePopupMyMic");
    SetVisible(false);
    BuildVolumeControls(u"Volume :");
    CheckBoxDbBoost = Make<TvxCheckBox>(this, LayoutContent, u"CheckBoxDbBoost", TAlignLayout::Bottom, 24);
    CheckBoxDbBoost->SetText(u"dB Boost");
    CheckBoxDbBoost->OnChange = MakeMethod(this, &TFramePopupMyMic::CheckBoxDbBoostChange);
    ButtonMute->OnClick = [this](TObject*) { Guarded(this, u"ButtonMuteClick", [] { AudioLogic()->MuteMyAudio(); }); };
    ButtonUnmute->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonUnmuteClick", [] { AudioLogic()->UnmuteMyAudio(); });
    };
}

void TFramePopupMyMic::UpdateControls() {
    // Comes before the meeting test, so the meter's timer is started again even when the rest
    // returns early; it may have stopped itself while the pop-up was hidden.
    StartMeter();
    Guarded(this, u"UpdateControls", [&] {
        if (!InOpenMeeting()) return;
        if (FIsChangedBySelf) return;
        TAudioLogic& audio = *AudioLogic();
        const bool enabled = audio.IsMyAudioControlEnabled();
        ButtonMute->SetEnabled(enabled);
        ButtonUnmute->SetEnabled(enabled);
        // Muted and unmuted are asked as two questions, not one and its opposite, so both buttons
        // are hidden if neither answer is yes.
        ButtonMute->SetVisible(audio.IsMyAudioUnmuted());
        ButtonUnmute->SetVisible(audio.IsMyAudioMuted());
    });
}

// Setting the check box fires its OnChange, and FSettingBoost tells that handler to ignore it.
// With a null device, or one without boost, the box ends up unchecked and disabled; the && chain
// keeps the null from being dereferenced.
void TFramePopupMyMic::ShowBoost(TvxAudioMixerDevice* lDevice) {
    FSettingBoost = true;
    CheckBoxDbBoost->SetEnabled(lDevice && lDevice->GetBoostAvailable());
    CheckBoxDbBoost->SetIsChecked(lDevice && lDevice->GetBoostAvailable() && lDevice->GetBoost());
    FSettingBoost = false;
}

void TFramePopupMyMic::AfterDeviceCheck(TvxAudioMixerDevice* lDevice) {
    // Picks up a boost switched elsewhere, and redraws only when the box disagrees with the
    // device. With no device the box stays as it is.
    if (lDevice && lDevice->GetBoost() != CheckBoxDbBoost->GetIsChecked()) ShowBoost(lDevice);
}

void TFramePopupMyMic::CheckBoxDbBoostChange(TObject*) {
    Guarded(this, u"CheckBoxDbBoostChange", [&] {
        if (FSettingBoost) return;
        const bool boost = CheckBoxDbBoost->GetIsChecked();
        // The choice goes to the settings, the device and the meeting in turn. A missing stored
        // entry or device skips only its own step; the meeting is told in either case.
        if (TXMLAudioDevice* stored = StoredDevice(false)) stored->SetRecordBoost(boost);
        if (TvxAudioMixerDevice* device = StoredMixerDevice()) device->SetBoost(boost);
        HXDevices().SetUserAudioRecordingBoost(MyDN(), boost);
    });
}

// ---------------------------------------------------------------- my speaker

TFramePopupMySpeaker::TFramePopupMySpeaker(TComponent* AOwner)
    : TFramePopupVolume(AOwner, true, u"My Speaker", 186, mtMySpeaker) {
    SetName(u"FramePopupMySpeaker");
    SetVisible(false);
    // Has to come first, as it creates the two buttons whose handlers are attached below.
    BuildVolumeControls(u"Volume : ");
    ButtonMute->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonMuteClick", [] { AudioLogic()->MuteMyAudioSpeaker(); });
    };
    ButtonUnmute->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonUnmuteClick", [] { AudioLogic()->UnmuteMyAudioSpeaker(); });
    };
}

void TFramePopupMySpeaker::UpdateControls() {
    StartMeter();
    Guarded(this, u"UpdateControls", [&] {
        if (!InOpenMeeting()) return;
        if (FIsChangedBySelf) return;
        // Here visibility follows whether each action is allowed at the moment, whereas the
        // microphone frame shows its buttons by state and disables them separately.
        ButtonMute->SetVisible(HXDevices().AudioMuteMySpeakerEnabled());
        ButtonUnmute->SetVisible(HXDevices().AudioUnMuteMySpeakerEnabled());
    });
}

// ---------------------------------------------------------------- all devices

TFramePopupAllDevice::TFramePopupAllDevice(TComponent* AOwner)
    : TFramePopupHeader(AOwner, u"All Video/Audio", 280, 285, mtAllVideo) {
    SetName(u"FramePopupAllDevice");
    SetVisible(false);
    LayoutAudio = Make<TvxLayout>(this, LayoutContent, u"LayoutAudio", TAlignLayout::Top, 90);
    Make<TvxLabel>(this, LayoutAudio, u"LabelAllAudio", TAlignLayout::Top, 24)->SetText(u"All Audio");
    ButtonAudioMute = AddButton(LayoutAudio, u"ButtonAudioMute", u"Mute", TAlignLayout::Top, 0);
    ButtonAudioUnmute = AddButton(LayoutAudio, u"ButtonAudioUnmute", u"Unmute", TAlignLayout::Top, 0);
    LayoutVideo = Make<TvxLayout>(this, LayoutContent, u"LayoutVideo", TAlignLayout::Top, 126);
    LayoutVideo->GetMargins().SetTop(8);
    Make<TvxLabel>(this, LayoutVideo, u"LabelAllVideo", TAlignLayout::Top, 24)->SetText(u"All Video");
    ButtonVideoPlay = AddButton(LayoutVideo, u"ButtonVideoPlay", u"Play", TAlignLayout::Top, 0);
    ButtonVideoPause = AddButton(LayoutVideo, u"ButtonVideoPause", u"Pause", TAlignLayout::Top, 0);
    ButtonVideoStop = AddButton(LayoutVideo, u"ButtonVideoStop", u"Stop", TAlignLayout::Top, 0);
    ButtonAudioMute->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonAudioMuteClick", [] { AudioLogic()->MuteAllAudio(); });
    };
    ButtonAudioUnmute->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonAudioUnmuteClick", [] { AudioLogic()->UnmuteAllAudio(); });
    };
    ButtonVideoPlay->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonVideoPlayClick", [] { VideoLogic()->PlayAllVideo(); });
    };
    ButtonVideoPause->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonVideoPauseClick", [] { VideoLogic()->PauseAllVideo(); });
    };
    ButtonVideoStop->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonVideoStopClick", [] { VideoLogic()->StopAllVideo(); });
    };
}

// Unlike the single-user frames, this one leaves opposite buttons visible together and only
// enables or disables them. Each is asked about on its own, so Mute and Unmute can both be usable,
// as when some attendees are muted and others are not.
void TFramePopupAllDevice::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        if (!InOpenMeeting()) return;
        TVideoLogic& video = *VideoLogic();
        TAudioLogic& audio = *AudioLogic();
        // Hides the whole section, heading included, when there is no video; the buttons inside
        // are still brought up to date. The audio section below works the same way.
        LayoutVideo->SetVisible(video.IsVideoAvailable());
        ButtonVideoPlay->SetEnabled(video.IsAllVideoStartEnabled());
        ButtonVideoPause->SetEnabled(video.IsAllVideoPauseEnabled());
        ButtonVideoStop->SetEnabled(video.IsAllVideoStopEnabled());
        LayoutAudio->SetVisible(audio.IsAudioAvailable());
        ButtonAudioMute->SetEnabled(audio.IsAllAudioMuteEnabled());
        ButtonAudioUnmute->SetEnabled(audio.IsAllAudioUnmuteEnabled());
    });
}
