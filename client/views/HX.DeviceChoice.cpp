/*
 * Fills the device boxes from the mixer's lists and the video logic, and carries a user's choice
 * back into the stored settings. The fills run inside ByCode, whose mark makes ChooseAudioDevice
 * return at once instead of storing what was only being shown. An entry's tag links the two
 * directions: filling writes the identifier there and choosing reads it back. The mixer is
 * initialized before its device lists are read.
 */
#include "client/views/HX.DeviceChoice.h"

#include <memory>

#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.SettingsDialog.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/rtl/Classes.h"

String SelectedTag(const TvxComboBox* lBox) {
    const TListBoxItem* item = lBox->GetSelected();
    return item ? item->GetTagString() : String();
}

TvxAudioMixerDevice* FindMixerDevice(bool lPlayback, const String& lId) {
    if (lId.empty()) return nullptr;
    TvxAudioMixerDeviceManager& mixer = AudioMixerDeviceManager();
    mixer.InitializeIfNeeded();
    // Starts null because the result of FindDevice is not looked at: an unknown identifier leaves
    // it so.
    TvxAudioMixerDevice* device = nullptr;
    (lPlayback ? mixer.GetPlaybackDevices() : mixer.GetRecordingDevices()).FindDevice(lId, device);
    return device;
}

TvxAudioMixerDevice* StoredMixerDevice(bool lPlayback) {
    const TXMLAudioDeviceData& data = *Settings().GetAudioDeviceData();
    return FindMixerDevice(lPlayback, lPlayback ? data.GetPlayDeviceId() : data.GetRecordDeviceId());
}

bool FillAudioDeviceBox(TvxComboBox& lBox, bool lPlayback, bool lAllowed) {
    TvxAudioMixerDeviceManager& mixer = AudioMixerDeviceManager();
    mixer.InitializeIfNeeded();
    const TXMLAudioDeviceData& data = *Settings().GetAudioDeviceData();
    const String chosen = lPlayback ? data.GetPlayDeviceId() : data.GetRecordDeviceId();
    ByCode(&lBox, [&] {
        lBox.Clear();
        // Stays at -1, no entry selected, when the stored device is absent or not usable, so the
        // box does not present another device as the choice.
        int32_t selected = -1;
        TvxAudioMixerDeviceList& list = lPlayback ? mixer.GetPlaybackDevices() : mixer.GetRecordingDevices();
        for (int32_t i = 0; lAllowed && i < list.GetCount(); ++i) {
            TvxAudioMixerDevice* d = list.GetDevice(i);
            if (!d || !d->GetUsable()) continue;
            TListBoxItem* item = lBox.AddItem(d->GetDisplayName());
            item->SetTagString(d->GetIdentifier());
            // The position in the box, not i: of three devices with the second unusable, the third
            // has i = 2 but is entry 1.
            if (SameText(d->GetIdentifier(), chosen)) selected = lBox.GetCount() - 1;
        }
        lBox.SetItemIndex(selected);
    });
    return lBox.GetCount() > 0;
}

void ShowPlayVolume(TvxTrackBar& lSlider) {
    TXMLAudioDevice* record = Settings().GetAudioDeviceData()->GetPlayDevice();
    if (!record) return;
    TvxAudioMixerDevice* device = StoredMixerDevice(true);
    const int32_t volume = device ? int32_t(device->GetVolume()) : record->GetPlayVolume();
    ByCode(&lSlider, [&] { lSlider.SetValue(float(VolumeSliderValue(volume))); });
}

void ChooseAudioDevice(const TvxComboBox& lBox, bool lPlayback, const std::function<void()>& lShowChoice) {
    if (SetByCode(&lBox) || !lBox.GetSelected()) return;
    const String id = SelectedTag(&lBox);
    TXMLAudioDeviceData& data = *Settings().GetAudioDeviceData();
    if (id == (lPlayback ? data.GetPlayDeviceId() : data.GetRecordDeviceId())) return;
    if (lPlayback) {
        data.SetPlayDeviceId(id);
    } else {
        data.SetRecordDeviceId(id);
        // Finds the microphone through the settings, so the new identifier has to be stored before
        // this.
        if (TvxAudioMixerDevice* device = StoredMixerDevice(false)) device->Select();
    }
    if (TXMLHXSettings* hx = GetHXSettings())
        (lPlayback ? hx->GetAudioPlayDevice() : hx->GetAudioRecordDevice()).SetValue(id);
    // Runs after the choice is stored, so the window's callback already reads the new device from
    // the settings.
    lShowChoice();
    if (HasHXLogic()) HXLogic().Commands().ResetAudio();
    if (lPlayback) {
        HXDevices().SetSelfAudioPlaybackDevice();
    } else {
        HXDevices().SetSelfAudioRecordingDevice();
        if (HasHXLogic()) HXLogic().Commands().SetAudioRecordDeviceSelected(true);
    }
}

bool FillNameBox(TvxComboBox& lBox, const TStringList* lNames, const String* lChosen) {
    bool filled = false;
    ByCode(&lBox, [&] {
        lBox.Clear();
        // Leaves only the lambda: ByCode still takes the mark off, and filled stays false.
        if (!lNames || lNames->GetCount() == 0) return;
        int32_t selected = 0;
        for (int32_t i = 0; i < lNames->GetCount(); ++i) {
            const String name = lNames->Get(i);
            lBox.AddItem(name)->SetTagString(name);
            // Here i is also the entry's position, since no name is skipped.
            if (lChosen && SameText(name, *lChosen)) selected = i;
        }
        lBox.SetItemIndex(selected);
        filled = true;
    });
    return filled;
}

void FillVideoInputBox(TvxComboBox& lBox, const TvxComboBox& lDevices) {
    std::unique_ptr<TStringList> inputs;
    // Without a chosen camera or video logic inputs stays null, which FillNameBox turns into an
    // empty box, disabled below.
    if (lDevices.GetSelected() && VideoLogic()) inputs = VideoLogic()->GetVideoInputs();
    TXMLVideoDevice* record = Settings().GetVideoDeviceData()->GetDevice();
    const String chosen = record ? record->GetInput() : String();
    FillNameBox(lBox, inputs.get(), record ? &chosen : nullptr);
    lBox.SetEnabled(lBox.GetCount() > 0);
}

void ShowAudioBoost(TvxCheckBox& lBox, TvxAudioMixerDevice* lDevice, bool lSpeakers) {
    ByCode(&lBox, [&] {
        const bool available = lDevice && lDevice->GetBoostAvailable();
        lBox.SetEnabled(lSpeakers && available);
        // The tick does not depend on lSpeakers: without speakers the box is disabled but still
        // shows the device's boost.
        lBox.SetIsChecked(available && lDevice->GetBoost());
    });
}
