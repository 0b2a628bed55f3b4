/*
 * Lets the user see and change one attendee's microphone, speaker, volumes, boost and mute state
 * in a popup. Initialize names the attendee and loads the device lists; UpdateControls then copies
 * the current state into the controls. Changes made by the user are gathered in FAudioChanges and
 * sent together by TimerUpdate, while mute and unmute go out at once. FSendAudioChanges is off
 * while code fills the controls, so that their change events are not sent back as the user's
 * wishes. For the user's own devices the sliders also drive the local mixer and the stored
 * settings directly.
 */
#include "client/views/HX.Frame.PopupAuduioSettings.h"

#include <cmath>

#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/views/HX.DeviceChoice.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ComboBoxDevice.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxParticipants.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/rtl/Values.h"

namespace {

// How long changes are gathered before they are sent. Each slider movement starts the wait afresh.
constexpr uint32_t cBatchMs = 100;
// Whole volumes up to this value are exact in a float, so they pass through the track bar
// unchanged.
constexpr float cMaxVolume = 65535;
constexpr float cItemHeight = 34;

TvxLabel* Header(TComponent* lOwner, TFmxObject* lParent, const char16_t* lText) {
    auto* header = Make<TvxLabel>(lOwner, lParent, nullptr, TAlignLayout::Top, 24);
    header->SetStyleLookup(u"LargeLabelStyle");
    header->SetText(lText);
    return header;
}

// The range is set here, before the caller attaches OnChange, so setting it cannot look like a
// volume change.
TvxTrackBarIndicator* VolumeBar(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* bar = Make<TvxTrackBarIndicator>(lOwner, lParent, lName, TAlignLayout::Top, 24);
    bar->SetMin(0);
    bar->SetMax(cMaxVolume);
    return bar;
}

// The combo entry whose tag string equals the identifier, ignoring case; else the first; -1 when empty.
int IndexOf(TvxComboBox& lCombo, const String& lIdentifier) {
    for (int i = 0; i < lCombo.GetCount(); ++i)
        if (SameText(lCombo.GetListItem(i)->GetTagString(), lIdentifier)) return i;
    return lCombo.GetCount() > 0 ? 0 : -1;
}

// Used both to compare and to send, so a slider at 1200.4 counts as 1200 in either place.
int32_t Rounded(const TTrackBar& lTrackBar) {
    return int32_t(std::lround(lTrackBar.GetValue()));
}

} // namespace

TFramePopupAudioSettings::TFramePopupAudioSettings(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetWidth(300);
        SetHeight(330);
        BuildControls();
        TimerUpdate.SetInterval(cBatchMs);
        // The timer rests until Changed has something to send.
        TimerUpdate.SetEnabled(false);
        TimerUpdate.OnTimer = MakeMethod(this, &TFramePopupAudioSettings::TimerUpdateTimer);
        UILanguage().RegisterComponent(this, true);
    });
}

TFramePopupAudioSettings::~TFramePopupAudioSettings() {
    Guarded(this, u"Destroy", [&] {
        // The timer is stopped and queued device changes are withdrawn first, since both would
        // call into a frame that is being destroyed.
        TimerUpdate.SetEnabled(false);
        TvxNotificationCenter::RemoveNotifications(
            false, MakeMethod(this, &TFramePopupAudioSettings::SetRecordingDeviceOnNotificaiton));
        TvxNotificationCenter::RemoveNotifications(
            false, MakeMethod(this, &TFramePopupAudioSettings::SetOutputDeviceOnNotificaiton));
        UILanguage().UnregisterComponent(this);
    });
}

void TFramePopupAudioSettings::BuildControls() {
    Rectangle = Make<TvxRectangle>(this, this, u"Rectangle", TAlignLayout::Client);
    Rectangle->GetPadding().SetRect({10, 6, 10, 8});
    Rectangle->SetFillColor(TAlphaColors::White);
    Rectangle->SetStrokeColor(0xFFC8C8C8);
    new TShadowEffect(Rectangle);

    Header(this, Rectangle, u"Microphone");
    LabelDeviceMic = Make<TvxLabel>(this, Rectangle, u"LabelDeviceMic", TAlignLayout::Top, 20);
    LabelDeviceMic->SetText(u"Selected Device");
    ComboBoxDeviceMic = Make<TvxComboBox>(this, Rectangle, u"ComboBoxDeviceMic", TAlignLayout::Top, 36);
    ComboBoxDeviceMic->OnChange = MakeMethod(this, &TFramePopupAudioSettings::ComboBoxDeviceMicChange);
    // Lies inside the combo box and fills it; ShowSection makes it visible when the list has no
    // device.
    LabelMicNotConnected = Make<TvxLabel>(this, ComboBoxDeviceMic, u"LabelMicNotConnected", TAlignLayout::Client);
    LabelMicNotConnected->GetMargins().SetLeft(8);
    LabelMicNotConnected->SetText(u"Not Connected");
    LabelVolumeMic = Make<TvxLabel>(this, Rectangle, u"LabelVolumeMic", TAlignLayout::Top, 20);
    LabelVolumeMic->SetText(u"Volume");
    TrackBarMic = VolumeBar(this, Rectangle, u"TrackBarMic");
    TrackBarMic->OnChange = MakeMethod(this, &TFramePopupAudioSettings::TrackBarMicChange);
    auto* row = Make<TvxLayout>(this, Rectangle, u"LayoutMicButtons", TAlignLayout::Top, 28);
    CheckBoxBoost = Make<TvxCheckBox>(this, row, u"CheckBoxBoost", TAlignLayout::Left);
    CheckBoxBoost->SetWidth(100);
    CheckBoxBoost->SetText(u"dB Boost");
    CheckBoxBoost->OnChange = MakeMethod(this, &TFramePopupAudioSettings::CheckBoxBoostChange);
    ButtonUnmute = Make<TvxButton>(this, row, u"ButtonUnmute", TAlignLayout::Right);
    ButtonUnmute->SetWidth(80);
    ButtonUnmute->SetText(u"Unmute");
    ButtonUnmute->OnClick = MakeMethod(this, &TFramePopupAudioSettings::ButtonUnmuteClick);
    ButtonMute = Make<TvxButton>(this, row, u"ButtonMute", TAlignLayout::Right);
    ButtonMute->SetWidth(80);
    ButtonMute->SetText(u"Mute");
    ButtonMute->OnClick = MakeMethod(this, &TFramePopupAudioSettings::ButtonMuteClick);

    Header(this, Rectangle, u"Speaker")->GetMargins().SetTop(8);
    LabelDeviceSpeaker = Make<TvxLabel>(this, Rectangle, u"LabelDeviceSpeaker", TAlignLayout::Top, 20);
    LabelDeviceSpeaker->SetText(u"Selected Device");
    ComboBoxDeviceSpeaker = Make<TvxComboBox>(this, Rectangle, u"ComboBoxDeviceSpeaker", TAlignLayout::Top, 36);
    ComboBoxDeviceSpeaker->OnChange = MakeMethod(this, &TFramePopupAudioSettings::ComboBoxDeviceSpeakerChange);
    LabelSpeakerNotConnected =
        Make<TvxLabel>(this, ComboBoxDeviceSpeaker, u"LabelSpeakerNotConnected", TAlignLayout::Client);
    LabelSpeakerNotConnected->GetMargins().SetLeft(8);
    LabelSpeakerNotConnected->SetText(u"Not Connected");
    LabelVolumeSpeaker = Make<TvxLabel>(this, Rectangle, u"LabelVolumeSpeaker", TAlignLayout::Top, 20);
    LabelVolumeSpeaker->SetText(u"Volume");
    TrackBarSpeaker = VolumeBar(this, Rectangle, u"TrackBarSpeaker");
    TrackBarSpeaker->OnChange = MakeMethod(this, &TFramePopupAudioSettings::TrackBarSpeakerChange);
}

void TFramePopupAudioSettings::Initialize(const String& lUserDN) {
    Guarded(this, u"Initialize", [&] {
        if (FIsChangedBySelf) return;
        // Loading the lists and values fires change events; with sending off, they are not taken
        // for the new attendee's changes.
        FSendAudioChanges = false;
        FUserDN = lUserDN;
        ReloadAudioSettings();
        FSendAudioChanges = true;
    });
}

// Puts one entry per device into the combo and keeps in its tags what is needed later: the
// identifier, which IndexOf searches and the timer sends, and 1 or 0 for whether boost is
// available. A null list adds nothing, and the section then shows as not connected.
void TFramePopupAudioSettings::FillDevices(TvxComboBox& lCombo, TConferenceUserAudioDevices* lDevices) {
    if (!lDevices) return;
    for (int32_t i = 0; i < lDevices->Count(); ++i) {
        const TConferenceUserAudioDevice& device = *lDevices->GetItem(i);
        TListBoxItem* item = lCombo.AddItem(device.GetDescription());
        item->SetTagString(device.GetIdentifier());
        item->SetTagFloat(device.GetBoostAvailable() ? 1 : 0);
        item->SetHeight(cItemHeight);
        // Owned by the list item, so it goes when the item does.
        auto* drawing = new TFrameComboBoxDevice(item);
        drawing->SetAlign(TAlignLayout::Client);
        drawing->SetParent(item);
        drawing->DrawAudioDevice(device.GetDescription(), device.GetController(), device.GetDeviceType());
    }
}

void TFramePopupAudioSettings::ShowSection(bool lConnected, TvxComboBox& lCombo, TvxLabel& lVolume, TTrackBar& lTrack,
                                           TvxLabel& lNotConnected) {
    lCombo.SetEnabled(lConnected);
    lVolume.SetEnabled(lConnected);
    lTrack.SetEnabled(lConnected);
    lNotConnected.SetVisible(!lConnected);
}

// Refills both lists, then lets UpdateControls select the entries. The lists must come first,
// because the selection and the mute buttons depend on what they hold.
void TFramePopupAudioSettings::ReloadAudioSettings() {
    Guarded(this, u"ReloadAudioSettings", [&] {
        if (FIsChangedBySelf) return;
        ComboBoxDeviceMic->Clear();
        ComboBoxDeviceSpeaker->Clear();
        FillDevices(*ComboBoxDeviceSpeaker, HXDevices().GetUserAudioPlayBackDevices(FUserDN));
        const bool speakers = ComboBoxDeviceSpeaker->GetCount() > 0;
        ShowSection(speakers, *ComboBoxDeviceSpeaker, *LabelVolumeSpeaker, *TrackBarSpeaker, *LabelSpeakerNotConnected);
        // Without a speaker the attendee cannot take part in the audio, so the microphone shows none either.
        if (speakers) FillDevices(*ComboBoxDeviceMic, HXDevices().GetUserAudioRecordingDevices(FUserDN));
        ShowSection(ComboBoxDeviceMic->GetCount() > 0, *ComboBoxDeviceMic, *LabelVolumeMic, *TrackBarMic,
                    *LabelMicNotConnected);
        UpdateControls();
    });
}

// Offers Mute to an unmuted attendee and Unmute to a muted one. Either works only if the audio may
// be controlled and the microphone list has an entry, so that list has to be filled before this
// runs.
void TFramePopupAudioSettings::SwitchMuteButton() {
    Guarded(this, u"SwitchMuteButton", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        const bool enabled = AudioLogic()->IsAudioControlEnabled(FUserDN) && ComboBoxDeviceMic->GetCount() > 0;
        ButtonMute->SetVisible(a.IsUserAudioStateUnmuted(FUserDN));
        ButtonUnmute->SetVisible(a.IsUserAudioStateMuted(FUserDN));
        ButtonMute->SetEnabled(enabled);
        ButtonUnmute->SetEnabled(enabled);
        // The attendee is neither muted nor unmuted; a disabled Unmute button keeps the place from
        // being empty.
        if (!ButtonMute->GetVisible() && !ButtonUnmute->GetVisible()) {
            ButtonUnmute->SetVisible(true);
            ButtonUnmute->SetEnabled(false);
        }
    });
}

void TFramePopupAudioSettings::UpdateControls() {
    Guarded(this, u"UpdateAudioSettings", [&] {
        if (FIsChangedBySelf) return;
        SwitchMuteButton();
        // The earlier value is put back at the end instead of plain true, because Initialize gets
        // here with sending already off and needs it to stay off.
        const bool sending = FSendAudioChanges;
        FSendAudioChanges = false;
        TDevices& devices = HXDevices();
        ComboBoxDeviceSpeaker->SetItemIndex(
            IndexOf(*ComboBoxDeviceSpeaker, devices.GetUserAudioPlayBackDevice(FUserDN)));
        SetVolumeToTrackbar(*TrackBarSpeaker, devices.GetUserAudioPlayBackVolume(FUserDN));
        ComboBoxDeviceMic->SetItemIndex(IndexOf(*ComboBoxDeviceMic, devices.GetUserAudioRecordingDevice(FUserDN)));
        // Has to follow the microphone selection above, since it reads boost availability from the
        // selected entry.
        UpdateRecordingDeviceControls();
        SetVolumeToTrackbar(*TrackBarMic, devices.GetUserAudioRecordingVolume(FUserDN));
        FSendAudioChanges = sending;
    });
}

// Boost can be ticked only if the selected microphone offers it; with no selection, or a device
// without boost, the box is cleared and disabled whatever the attendee's stored state. Setting the
// tick fires CheckBoxBoostChange, so sending is held off meanwhile.
void TFramePopupAudioSettings::UpdateRecordingDeviceControls() {
    Guarded(this, u"UpdateRecordingDeviceControls", [&] {
        const bool sending = FSendAudioChanges;
        FSendAudioChanges = false;
        const TListBoxItem* mic = ComboBoxDeviceMic->GetSelected();
        const bool boost = mic && mic->GetTagFloat() == 1;
        CheckBoxBoost->SetEnabled(boost);
        CheckBoxBoost->SetIsChecked(boost && HXDevices().GetUserAudioRecordingBoost(FUserDN));
        FSendAudioChanges = sending;
    });
}

// Moves a slider from code. The tag is 1 during the move, and TrackBarChange returns at once when
// it sees that. FSendAudioChanges alone would not do: it holds back the sending, but not the write
// to the user's own mixer device. A slider that already rounds to the volume is left where it is.
void TFramePopupAudioSettings::SetVolumeToTrackbar(TTrackBar& lTrackBar, int32_t lVolume) {
    Guarded(this, u"SetVolumeToTrackbar", [&] {
        if (Rounded(lTrackBar) == lVolume) return;
        lTrackBar.SetTagFloat(1);
        lTrackBar.SetValue(float(lVolume));
        lTrackBar.SetTagFloat(0);
    });
}

// Notes which kind of value changed, not the value itself; the timer reads the control when it
// fires. Ten steps of one slider therefore leave a single entry and send only the last position.
void TFramePopupAudioSettings::Changed(TAudioChange lChange) {
    Guarded(this, u"Changed", [&] {
        if (!FSendAudioChanges) return;
        FAudioChanges.Include(lChange);
        TimerUpdate.SetEnabled(true);
    });
}

// Before Initialize has named an attendee the identifier is empty, which counts as nobody.
bool TFramePopupAudioSettings::IsSelf() {
    return !FUserDN.empty() && AttendeeLogic()->IsSelf(FUserDN);
}

TvxAudioMixerDevice* TFramePopupAudioSettings::MixerDevice(bool lPlayback) {
    return StoredMixerDevice(lPlayback);
}

// Takes the volume the device really has and carries it to the slider and the stored device entry.
// The entry is written only when its value differs, and skipped when there is none.
void TFramePopupAudioSettings::UpdateVolume(bool lPlayback, TvxAudioMixerDevice& lDevice) {
    Guarded(this, lPlayback ? u"UpdatePlayVolume" : u"UpdateRecordVolume", [&] {
        const int32_t volume = lDevice.GetVolume();
        SetVolumeToTrackbar(lPlayback ? static_cast<TTrackBar&>(*TrackBarSpeaker) : *TrackBarMic, volume);
        TXMLAudioDeviceData& stored = *Settings().GetAudioDeviceData();
        if (TXMLAudioDevice* entry = lPlayback ? stored.GetPlayDevice() : stored.GetRecordDevice()) {
            if (lPlayback && entry->GetPlayVolume() != volume) entry->SetPlayVolume(volume);
            if (!lPlayback && entry->GetRecordVolume() != volume) entry->SetRecordVolume(volume);
        }
    });
}

// Handles a movement of either slider. For the user's own device the volume is set and then read
// back through UpdateVolume, so the slider ends on what the device accepted; the tag check above
// all stops that correction from coming round again.
void TFramePopupAudioSettings::TrackBarChange(bool lPlayback, TTrackBar& lTrackBar, TAudioChange lChange) {
    if (lTrackBar.GetTagFloat() == 1) return;
    // The own device follows the slider at once; what goes to the meeting waits for the slider to rest.
    if (IsSelf())
        if (TvxAudioMixerDevice* device = MixerDevice(lPlayback)) {
            device->SetVolume(Rounded(lTrackBar));
            UpdateVolume(lPlayback, *device);
        }
    // Stopping the timer before Changed starts it again restarts the interval: with movements at
    // 0, 60 and 120 ms, the volume is sent at about 220 ms, not at 100.
    TimerUpdate.SetEnabled(false);
    Changed(lChange);
}

void TFramePopupAudioSettings::TrackBarMicChange(TObject*) {
    Guarded(this, u"TrackBarMicChange", [&] { TrackBarChange(false, *TrackBarMic, acRecordingVolume); });
}

void TFramePopupAudioSettings::TrackBarSpeakerChange(TObject*) {
    Guarded(this, u"TrackBarSpeakerChange", [&] { TrackBarChange(true, *TrackBarSpeaker, acPlaybackVolume); });
}

void TFramePopupAudioSettings::CheckBoxBoostChange(TObject*) {
    Guarded(this, u"CheckBoxBoostChange", [&] { Changed(acRecordingBoost); });
}

void TFramePopupAudioSettings::ButtonMuteClick(TObject*) {
    // Goes straight to the audio logic without waiting for the timer. The buttons are not swapped
    // here; SwitchMuteButton does that from the attendee's state.
    Guarded(this, u"ButtonMuteClick", [&] { AudioLogic()->MuteUserAudio(FUserDN); });
}

void TFramePopupAudioSettings::ButtonUnmuteClick(TObject*) {
    Guarded(this, u"ButtonUnmuteClick", [&] { AudioLogic()->UnmuteUserAudio(FUserDN); });
}

void TFramePopupAudioSettings::ComboBoxDeviceMicChange(TObject*) {
    Guarded(this, u"ComboBoxDeviceMicChange", [&] {
        // Selections made by code are ignored, and so is a second change while one is queued. The
        // queued handler and the timer look at the combo when they run, so the latest selection
        // still counts.
        if (!FSendAudioChanges || FIsSetRecordingDeviceDoing) return;
        FIsSetRecordingDeviceDoing = true;
        TvxNotificationCenter::AddNotification(
            MakeMethod(this, &TFramePopupAudioSettings::SetRecordingDeviceOnNotificaiton), TValue());
    });
}

void TFramePopupAudioSettings::ComboBoxDeviceSpeakerChange(TObject*) {
    Guarded(this, u"ComboBoxDeviceSpeakerChange", [&] {
        if (!FSendAudioChanges || FIsSetOutputDeviceDoing) return;
        FIsSetOutputDeviceDoing = true;
        TvxNotificationCenter::AddNotification(
            MakeMethod(this, &TFramePopupAudioSettings::SetOutputDeviceOnNotificaiton), TValue());
    });
}

void TFramePopupAudioSettings::SetRecordingDeviceOnNotificaiton(const TValue&) {
    Guarded(this, u"SetRecordingDeviceOnNotificaiton", [&] {
        // Another microphone may or may not offer boost, so the box is brought into line before
        // the change is noted.
        UpdateRecordingDeviceControls();
        Changed(acRecordingDevice);
        // Cleared last; from here on a new selection can queue the handler again.
        FIsSetRecordingDeviceDoing = false;
    });
}

void TFramePopupAudioSettings::SetOutputDeviceOnNotificaiton(const TValue&) {
    Guarded(this, u"SetOutputDeviceOnNotificaiton", [&] {
        Changed(acPlaybackDevice);
        FIsSetOutputDeviceDoing = false;
    });
}

// Sends what has gathered since the last run. Playback goes before recording, and within each the
// device before its volume. A device change with nothing selected sends nothing.
void TFramePopupAudioSettings::TimerUpdateTimer(TObject*) {
    Guarded(this, u"TimerUpdateTimer", [&] {
        // Makes the timer fire once per batch; the next change starts it again.
        TimerUpdate.SetEnabled(false);
        TDevices& devices = HXDevices();
        const bool self = IsSelf();
        if (FAudioChanges.Contains(acPlaybackDevice))
            if (const TListBoxItem* item = ComboBoxDeviceSpeaker->GetSelected())
                devices.SetUserAudioPlaybackDevice(FUserDN, item->GetTagString());
        if (FAudioChanges.Contains(acPlaybackVolume)) {
            // The own slider is first set to the device's real volume, and only then is its value
            // sent. If the device settled on 29990 after the slider asked for 30000, the meeting
            // gets 29990.
            if (self)
                if (TvxAudioMixerDevice* device = MixerDevice(true)) UpdateVolume(true, *device);
            devices.SetUserAudioPlaybackVolume(FUserDN, Rounded(*TrackBarSpeaker));
        }
        if (FAudioChanges.Contains(acRecordingDevice))
            if (const TListBoxItem* item = ComboBoxDeviceMic->GetSelected())
                devices.SetUserAudioRecordingDevice(FUserDN, item->GetTagString());
        if (FAudioChanges.Contains(acRecordingVolume)) {
            if (self)
                if (TvxAudioMixerDevice* device = MixerDevice(false)) UpdateVolume(false, *device);
            devices.SetUserAudioRecordingVolume(FUserDN, Rounded(*TrackBarMic));
        }
        if (FAudioChanges.Contains(acRecordingBoost))
            devices.SetUserAudioRecordingBoost(FUserDN, CheckBoxBoost->GetIsChecked());
        // Emptied only after every kind has been checked, so the next batch starts with nothing
        // noted.
        FAudioChanges = TAudioChanges();
    });
}
