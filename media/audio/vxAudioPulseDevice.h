// The echo canceller's device side on the sound server: capture, cancel, play.
#pragma once

#include <memory>

#include "media/audio/vxAudioBdSoundDevice.h"

std::unique_ptr<TDoDudInstance> CreatePulseDoDudInstance(const TDoDudStrSettingsData& lSettings,
                                                         TDoDudStrWarnings& lWarnings, uint16_t& lStatus);
