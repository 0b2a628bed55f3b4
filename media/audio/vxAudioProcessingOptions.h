// The voice engine's processing switches, shared by the engine and the conference engine that sets them.
#pragma once

#include <cstdint>

#include "platform/rtl/TSet.h"

// Bit n = ordinal n: echo cancellation 1, noise reduction 2, voice activity 4, callback mode 8.
enum TvxAudioProcessingOption : uint8_t {
    apoAcousticEchoCancellation,
    apoAdaptiveNoiseCancellation,
    apoVoiceActivityDetection,
    apoDoDUDCallback,
};
using TvxAudioProcessingOptions = TSet<TvxAudioProcessingOption>;
inline constexpr TvxAudioProcessingOptions cDefaultProcessingOptions{
    apoAcousticEchoCancellation, apoAdaptiveNoiseCancellation, apoVoiceActivityDetection};
