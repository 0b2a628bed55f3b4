// What the windows that choose the devices share: the mark on a control set by code, so that its change
// handler ignores the change; the mixer device of a stored choice; the lists of usable sound devices, cameras and
// camera inputs with the stored one selected; and the microphone boost box.
#pragma once

#include "controls/FMX.vxComboBox.h"
#include <functional>

#include "controls/FMX.vxControls.h"

class TStringList;
class TvxAudioMixerDevice;

// A control set by code carries the mark meanwhile; its change handler then does nothing.
template <class C> bool SetByCode(const C* lControl) {
    return lControl->GetTagFloat() == 1;
}
template <class C, class F> void ByCode(C* lControl, F&& lSet) {
    lControl->SetTagFloat(1);
    lSet();
    lControl->SetTagFloat(0);
}

// The tag (a device's identifier) of the box's selected entry; empty with none selected.
String SelectedTag(const TvxComboBox* lBox);

// The mixer's device of that identifier, null for an empty identifier or one the mixer does not know.
TvxAudioMixerDevice* FindMixerDevice(bool lPlayback, const String& lId);
// The mixer's device of the stored speaker or microphone choice.
TvxAudioMixerDevice* StoredMixerDevice(bool lPlayback);

// Fills the box, marked as set by code, with the usable speakers or microphones and selects the stored
// choice; none with lAllowed false. True when the box lists any.
bool FillAudioDeviceBox(TvxComboBox& lBox, bool lPlayback, bool lAllowed = true);

// The stored speaker's volume on the slider, marked as set by code: the mixer device's own, else the stored one.
void ShowPlayVolume(TvxTrackBar& lSlider);

// The speaker or microphone the user chose in the box, unless the box was set by code or it is the stored one:
// stored (a microphone also selected in the mixer), lShowChoice run for the window, then the meeting's sound
// reset and the own device told.
void ChooseAudioDevice(const TvxComboBox& lBox, bool lPlayback, const std::function<void()>& lShowChoice);

// Fills the box, marked as set by code, with the names, each its own tag, and selects the name that is the same text
// as lChosen (the last such), else the first. False, the box left empty, without names.
bool FillNameBox(TvxComboBox& lBox, const TStringList* lNames, const String* lChosen);
// The inputs of the camera chosen in lDevices, the stored input selected; enabled when there are any.
void FillVideoInputBox(TvxComboBox& lBox, const TvxComboBox& lDevices);

// The boost box, marked as set by code: enabled while the device offers a boost and there are speakers,
// ticked while the device's boost is on.
void ShowAudioBoost(TvxCheckBox& lBox, TvxAudioMixerDevice* lDevice, bool lSpeakers);
