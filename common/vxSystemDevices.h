// What the system information report needs to know of the audio and video devices. The media library
// owns the devices; it installs a source here when it starts, and without one the lists are empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum TvxAudioDeviceType : uint8_t {
    adtRemoteNetworkDevice,
    adtSpeakers,
    adtLineLevel,
    adtHeadPhones,
    adtMicrophone,
    adtHeadset,
    adtHandset,
    adtUnknownDigitalPassthrough,
    adtSPDIF,
    adtHDMI,
    adtUnknown
};

struct TvxAudioDeviceFacts {
    String Identifier; // Description + " (" + Controller + ")", or Description alone
    String DisplayName, MixerSourceName, Description, Controller;
    TvxAudioDeviceType DeviceType = adtUnknown;
    bool VolumeAvailable = false;
    int32_t Volume = 0;
    bool BoostAvailable = false, Boost = false, MuteAvailable = false, Mute = false;
};

class IvxSystemDeviceSource {
  public:
    virtual ~IvxSystemDeviceSource() = default;
    // Both lists in the device manager's order, enumerated on first need.
    virtual std::vector<TvxAudioDeviceFacts> PlaybackDevices() = 0;
    virtual std::vector<TvxAudioDeviceFacts> RecordingDevices() = 0;
    // Identifiers of the system's default devices; empty when none matches.
    virtual String DefaultPlaybackDeviceId() = 0;
    virtual String DefaultRecordingDeviceId() = 0;
    // Display names of the video capture devices.
    virtual std::vector<String> VideoDeviceNames() = 0;
};

// Main thread; null removes the source.
void SetSystemDeviceSource(std::shared_ptr<IvxSystemDeviceSource> lSource);
std::shared_ptr<IvxSystemDeviceSource> GetSystemDeviceSource();
