// Two paths as on the wire's senders: the exact sum scaled by 3/4, and the block path that scales each
// source first and adds in groups with 16-bit saturation (what the packed instructions computed).
#include "media/audio/vxAudioMixer.h"

#include <algorithm>
#include <cstring>

#include "media/audio/vxMMX.h"

namespace {

const int32_t cBlock = 16;
const int32_t cMaxBlockSources = 12;
const int32_t cScaleQ15 = 24576; // 0.75

inline int16_t Saturate(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}
// The high half of the product, doubled: x × 0.75 as the packed multiply gave it.
inline int16_t Scale(int16_t x) {
    return Saturate(((int32_t(x) * cScaleQ15) >> 16) * 2);
}

// Group sizes by source count for 5 to 12 sources.
struct TGroups {
    int Count;
    int Size[3];
};
const TGroups cGroups[cMaxBlockSources + 1] = {
    {0, {}},     {1, {1}},    {1, {2}},       {1, {3}},       {1, {4}},       {2, {3, 2}},    {2, {3, 3}},
    {2, {4, 3}}, {2, {4, 4}}, {3, {3, 3, 3}}, {3, {4, 3, 3}}, {3, {4, 4, 3}}, {3, {4, 4, 4}},
};

} // namespace

TvxAudioMixer::TvxAudioMixer(int32_t lFrameSize, bool lUseBlocks) : FFrameSize(lFrameSize) {
    FUseMMX = lUseBlocks && IsMMXSupported() && lFrameSize > 0 && lFrameSize % cBlock == 0;
    if (FUseMMX) {
        FMMXFrameSize = lFrameSize / cBlock;
        FTemp1.resize(lFrameSize);
        FTemp2.resize(lFrameSize);
    }
}

void TvxAudioMixer::Mix(const TvxAudioChannelArray& lSource, int32_t lSourceCount, int16_t* lDest) {
    lSourceCount = std::clamp<int32_t>(lSourceCount, 0, int32_t(lSource.size()));
    if (FUseMMX && lSourceCount <= cMaxBlockSources)
        MixBlocks(lSource, lSourceCount, lDest);
    else
        MixExact(lSource, lSourceCount, lDest);
}

void TvxAudioMixer::MixExact(const TvxAudioChannelArray& lSource, int32_t lSourceCount, int16_t* lDest) const {
    for (int32_t i = 0; i < FFrameSize; ++i) {
        int64_t s = 0;
        for (int32_t c = 0; c < lSourceCount; ++c)
            s += lSource[c][i];
        lDest[i] = static_cast<int16_t>(std::clamp<int64_t>(s * 3 / 4, -32768, 32767));
    }
}

void TvxAudioMixer::MixBlocks(const TvxAudioChannelArray& lSource, int32_t lSourceCount, int16_t* lDest) {
    if (lSourceCount == 0) {
        std::memset(lDest, 0, FFrameSize * sizeof(int16_t));
        return;
    }
    if (lSourceCount == 1) {
        std::memmove(lDest, lSource[0], FFrameSize * sizeof(int16_t));
        return;
    }
    const TGroups& g = cGroups[lSourceCount];
    std::fill(FTemp2.begin(), FTemp2.end(), int16_t(0));
    int first = 0;
    for (int gi = 0; gi < g.Count; ++gi) {
        for (int32_t i = 0; i < FFrameSize; ++i) {
            int16_t sum = Scale(lSource[first][i]);
            for (int c = 1; c < g.Size[gi]; ++c)
                sum = Saturate(sum + Scale(lSource[first + c][i]));
            FTemp1[i] = sum;
        }
        for (int32_t i = 0; i < FFrameSize; ++i)
            FTemp2[i] = gi == 0 ? FTemp1[i] : Saturate(FTemp2[i] + FTemp1[i]);
        first += g.Size[gi];
    }
    std::memcpy(lDest, FTemp2.data(), FFrameSize * sizeof(int16_t));
}
