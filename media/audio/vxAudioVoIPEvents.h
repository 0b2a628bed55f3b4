// The voice engine's callbacks that its owner hands in, apart from the engine itself.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Delegates.h"

class TObject;

using TvxAudioChannelIDArray = std::vector<int32_t>;
// The proxy engine's playback: every talker's frame of one period, with the talkers' ids.
using TvxAudioProxyPlaybackEvent =
    TDelegate<void(TObject* Sender, const std::vector<std::vector<int16_t>>& lAudioChannels,
                   const TvxAudioChannelIDArray& lChannelIDs, int32_t lCount, bool lMuteAll)>;
