// What the media-share window and its settings dialog show, worked out without widgets: where the picture
// sits at a zoom, which zoom entries fit the screen, the quality presets and the bit-rate lists' choices.
#pragma once

#include <cstdint>
#include <vector>

#include "conference/vxMediaShares.h"
#include "platform/rtl/Classes.h"

// The picture's place in the share area: fit in view (zoom -1), fit to width (-2) or a percentage.
struct TMediaPicturePlace {
    float X = 0, Y = 0;
    int32_t Width = 0, Height = 0;
    bool ScrollBars = false;
};
TMediaPicturePlace MediaPicturePlace(int32_t lVideoWidth, int32_t lVideoHeight, float lClientWidth, float lClientHeight,
                                     int32_t lZoom);

// Whether the zoom entry of lPercent stays in the list for a picture of this size on this screen: entries up
// to 100 % always do, larger ones only while the picture at that size fits the screen.
bool MediaZoomFitsScreen(int32_t lPercent, int32_t lVideoWidth, int32_t lVideoHeight, int32_t lScreenWidth,
                         int32_t lScreenHeight);

// The quality list's entries: 0 low, 1 medium, 2 high (3, custom, asks the settings dialog). The resolution
// reduction stays as it is.
void ApplyMediaQualityPreset(int lPreset, TConferenceMediaTranscodeParams& lParams);

// The settings dialog's lists: ten video rates of 250 kbps steps and four audio rates.
constexpr int cMediaVideoBitrateCount = 10;
int MediaVideoBitrateIndex(int32_t lBitrate);
int32_t MediaVideoBitrateOfIndex(int lIndex);
int MediaAudioBitrateIndex(int32_t lBitrate);
int32_t MediaAudioBitrateOfIndex(int lIndex);
// The entries' texts in English; lKbps and the remarks are given translated by the caller.
std::vector<String> MediaVideoBitrateItems(const String& lKbps, const String lRemarks[3]);
std::vector<String> MediaAudioBitrateItems(const String& lKbps, const String lRemarks[3]);
