// Mixes frames of several talkers into one, scaled by 3/4 and saturated.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

using TvxAudioChannelArray = std::vector<const int16_t*>;

class TvxAudioMixer : public TObject {
  public:
    // lUseBlocks false forces the exact path (tests compare both).
    explicit TvxAudioMixer(int32_t lFrameSize, bool lUseBlocks = true);

    void Mix(const TvxAudioChannelArray& lSource, int32_t lSourceCount, int16_t* lDest);
    bool GetUseMMX() const { return FUseMMX; }
    int32_t GetFrameSize() const { return FFrameSize; }

  private:
    void MixExact(const TvxAudioChannelArray& lSource, int32_t lSourceCount, int16_t* lDest) const;
    void MixBlocks(const TvxAudioChannelArray& lSource, int32_t lSourceCount, int16_t* lDest);

    const int32_t FFrameSize;
    int32_t FMMXFrameSize = 0; // blocks of 16 samples
    bool FUseMMX = false;
    std::vector<int16_t> FTemp1, FTemp2;
};
