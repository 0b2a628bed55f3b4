// The own audio devices in the meeting: which the device database allows, what the server is told of them
// (1110), and microphones and speakers that come and go while voice runs.
#include <algorithm>

#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxDeviceDatabase.h"
#include "media/audio/vxAudioMixerControl.h"
#include "media/audio/vxAudioVoIP.h"

namespace {

constexpr uint16_t cCmdAudioDevicesSelf = 1110;
enum : int32_t {
    cUserAudioANC = 1201,
    cUserAudioAEC = 1202,
    cUserRecordingDevices = 1210,
    cUserRecordingDevice = 1211,
    cUserRecordingVolume = 1213,
    cUserRecordingBoost = 1214,
    cUserPlaybackDevices = 1215,
    cUserPlaybackDevice = 1216,
    cUserPlaybackVolume = 1217,
    cDeviceIdentifier = 1220,
    cDeviceDescription = 1221,
    cDeviceController = 1222,
    cDeviceType = 1223,
    cDeviceBoostAvailable = 1224,
};
// A device the database does not know shares the scale of the selection values, here 2, while an
// excluded one gets 9999, so that SortByPriority keeps the two apart.
constexpr int32_t cUnknownDevicePriority = 2;
constexpr int32_t cExcludedDevicePriority = 9999;

// Packs one device as a nested record. The caller adds each record under the same list identifier,
// so the list is that field repeated. Only recording devices are asked for boost.
TBytes DeviceRecord(TvxAudioMixerDevice& lDevice, bool lWithBoost) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cDeviceIdentifier, lDevice.GetIdentifier());
    w.SetUnicodeString(cDeviceDescription, lDevice.GetDescription());
    w.SetUnicodeString(cDeviceController, lDevice.GetController());
    w.SetInteger(cDeviceType, lDevice.GetDeviceType());
    if (lWithBoost) w.SetBoolean(cDeviceBoostAvailable, lDevice.GetBoostAvailable());
    return w.ToByteArray();
}

// Gives null for an empty identifier, which stands for no device chosen, as well as for one that
// is not in the list.
TvxAudioMixerDevice* Find(TvxAudioMixerDeviceList& lList, const String& lId) {
    TvxAudioMixerDevice* d = nullptr;
    return !lId.empty() && lList.FindDevice(lId, d) ? d : nullptr;
}

// Copies the identifiers, so the snapshot still holds the old devices after Initialize has
// refreshed the list.
std::vector<String> Identifiers(TvxAudioMixerDeviceList& lList) {
    std::vector<String> ids;
    for (const auto& d : lList)
        ids.push_back(d->GetIdentifier());
    return ids;
}

// The first usable device, of those not listed in lBefore when it is given.
String FirstUsable(TvxAudioMixerDeviceList& lList, const std::vector<String>* lBefore = nullptr) {
    // The list's own order decides, so ValidateAudioDevices has to sort it first. With A and B in
    // lBefore and a list of C (excluded), A, D, the answer is D; without lBefore it is A. An empty
    // result means no device qualifies.
    for (const auto& d : lList) {
        if (!d->GetUsable()) continue;
        const String id = d->GetIdentifier();
        if (!lBefore || std::none_of(lBefore->begin(), lBefore->end(), [&](const String& b) { return b == id; }))
            return id;
    }
    return {};
}

} // namespace

// Has to follow each Initialize of the device manager and come before FirstUsable, which relies on
// both the usable flag and the order set here.
void TvxConference::ValidateAudioDevices() {
    Guarded(this, u"ValidateAudioDevices", [&] {
        TLockGuard g(FDeviceDatabaseLock);
        auto& m = AudioMixerDeviceManager();
        for (TvxAudioMixerDeviceList* list : {&m.GetRecordingDevices(), &m.GetPlaybackDevices()}) {
            for (const auto& d : *list) {
                const auto info = FDeviceDatabase->GetDeviceInfo(dtAudio, d->GetIdentifier(), 0);
                const bool excluded = info && info->GetSelection() == dsExclude;
                d->SetUsable(!excluded);
                // No database entry gives priority 2 and a usable device; dsExclude gives 9999 and
                // an unusable one; any other selection is its own priority.
                d->SetPriority(!info      ? cUnknownDevicePriority
                               : excluded ? cExcludedDevicePriority
                                          : int32_t(info->GetSelection()));
            }
            list->SortByPriority();
        }
    });
}

// Excluded devices are left out of the lists. The chosen identifiers are sent even when empty, but
// volume and boost only when the chosen device is found in its list.
void TvxConference::OutAudioDevicesSelf() {
    Guarded(this, u"OutAudioDevicesSelf", [&] {
        auto& m = AudioMixerDeviceManager();
        TvxExtensibleStringSetter w;
        for (const auto& d : m.GetRecordingDevices())
            if (d->GetUsable()) w.SetByteArray(cUserRecordingDevices, DeviceRecord(*d, true));
        w.SetUnicodeString(cUserRecordingDevice, FAudioSourceDeviceId);
        if (TvxAudioMixerDevice* d = Find(m.GetRecordingDevices(), FAudioSourceDeviceId)) {
            w.SetInteger(cUserRecordingVolume, d->GetVolume());
            if (d->GetBoostAvailable()) w.SetBoolean(cUserRecordingBoost, d->GetBoost());
        }
        for (const auto& d : m.GetPlaybackDevices())
            if (d->GetUsable()) w.SetByteArray(cUserPlaybackDevices, DeviceRecord(*d, false));
        w.SetUnicodeString(cUserPlaybackDevice, FAudioDestinationDeviceId);
        if (TvxAudioMixerDevice* d = Find(m.GetPlaybackDevices(), FAudioDestinationDeviceId))
            w.SetInteger(cUserPlaybackVolume, d->GetVolume());
        w.SetBoolean(cUserAudioAEC, FAudioProcessingOptions.Contains(apoAcousticEchoCancellation));
        w.SetBoolean(cUserAudioANC, FAudioProcessingOptions.Contains(apoAdaptiveNoiseCancellation));
        OutData(w.ToByteArray(), cCmdAudioDevicesSelf, tcpData);
    });
}

// A notice that cannot be handled now stays pending, so the next tick tries again.
void TvxConference::OnTimerDeviceChange(TObject*) {
    // The ticks rest while no notice waits; the notice that comes wakes them. The state is read after the
    // rest, so that a notice that comes meanwhile wakes the timer.
    FDeviceChangeTimer->Rest();
    TvxDeviceState state = FAudioDeviceState.load();
    if (state == dsNormal) return;
    FAudioDeviceWake(); // a notice waits: the ticks go on until it is handled
    {
        // The lock covers only this check and is released before the handlers, which take
        // FAudioLock themselves. Without a voice engine the notice stays pending.
        TLockGuard g(FAudioLock);
        if (!FAudioVoIP) return;
    }
    // An exception skips the exchange below, so the state keeps its notice and the next tick
    // repeats the whole handling.
    try {
        if (state == dsAdded)
            AudioDevicesAdded();
        else
            AudioDevicesRemoved();
        FAudioDeviceState.compare_exchange_strong(state, dsNormal); // a newer notice waits for the next tick
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"OnTimerDeviceChange");
    }
}

// Finds new devices by comparing identifiers from before and after Initialize. A new usable device
// takes over even while the chosen one is still present. When a microphone and a speaker arrive
// together, audio is reset and the application told once for each.
void TvxConference::AudioDevicesAdded() {
    auto& m = AudioMixerDeviceManager();
    const std::vector<String> recordingBefore = Identifiers(m.GetRecordingDevices());
    const std::vector<String> playbackBefore = Identifiers(m.GetPlaybackDevices());
    m.Initialize();
    ValidateAudioDevices();
    // The old identifier is saved and the new one stored before ResetAudio; the application hears
    // of the change only after the reset.
    const auto change = [&](String& lChosen, const String& lNew) {
        const String previous = lChosen;
        lChosen = lNew;
        ResetAudio();
        if (OnAudioDeviceChange) OnAudioDeviceChange(this, dsAdded, previous, lNew);
    };
    const String recording = FirstUsable(m.GetRecordingDevices(), &recordingBefore);
    if (!recording.empty())
        change(FAudioSourceDeviceId, recording);
    else if (!recordingBefore.empty() && m.GetRecordingDevices().GetCount() == 0)
        change(FAudioSourceDeviceId, {});
    const String playback = FirstUsable(m.GetPlaybackDevices(), &playbackBefore);
    if (!playback.empty())
        change(FAudioDestinationDeviceId, playback);
    else if (m.GetPlaybackDevices().GetCount() == 0) {
        // With no playback device left at all, voice is stopped instead of reset.
        TLockGuard g(FAudioLock);
        if (FAudioVoIP) {
            FAudioVoIP->Stop();
            FAudioVoIP->SetPlaybackDeviceID({});
        }
    }
}

// Refreshes the lists, then lets the microphone and the speaker each follow what is left. Unlike
// AudioDevicesAdded, it keeps a chosen device that is still there.
void TvxConference::AudioDevicesRemoved() {
    auto& m = AudioMixerDeviceManager();
    m.Initialize();
    ValidateAudioDevices();
    bool tell = false;
    // The chosen device stayed, is replaced by the first usable one, or there is none left.
    const auto follow = [&](TvxAudioMixerDeviceList& lList, String& lChosen) {
        if (lList.GetCount() > 0 && Find(lList, lChosen)) {
            tell = true;
            return;
        }
        const String previous = lChosen;
        lChosen = FirstUsable(lList);
        if (lChosen.empty()) tell = true;
        // The lambda serves both lists and tells them apart by address. Losing the last usable
        // speaker stops voice; losing the last microphone only resets it, as voice can run for
        // listening alone.
        const bool playback = &lList == &m.GetPlaybackDevices();
        if (playback && lChosen.empty()) {
            TLockGuard g(FAudioLock);
            if (FAudioVoIP) {
                FAudioVoIP->Stop();
                FAudioVoIP->SetPlaybackDeviceID({});
            }
        } else {
            ResetAudio();
        }
        // If MicA goes and MicB replaces it, the application gets MicA and MicB; if no usable
        // device is left, both identifiers are empty.
        if (OnAudioDeviceChange) OnAudioDeviceChange(this, dsRemoved, lChosen.empty() ? lChosen : previous, lChosen);
    };
    follow(m.GetRecordingDevices(), FAudioSourceDeviceId);
    follow(m.GetPlaybackDevices(), FAudioDestinationDeviceId);
    // Sent once, after both choices are settled, so one message carries the final microphone and
    // speaker. It goes out when either device stayed or has no replacement.
    if (tell) OutAudioDevicesSelf();
}
