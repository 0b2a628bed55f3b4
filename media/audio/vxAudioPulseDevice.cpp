// The echo canceller's device side on the sound server.
#include "media/audio/vxAudioPulseDevice.h"

std::unique_ptr<TDoDudInstance> CreatePulseDoDudInstance(const TDoDudStrSettingsData&, TDoDudStrWarnings& lWarnings,
                                                         uint16_t& lStatus) {
    lWarnings.NoPlayDevicePresent = true;
    lStatus = cDoDudDeviceError;
    return nullptr;
}
