/*
 * Computes the picture placement, zoom filter, preset values and bit-rate lists of media sharing
 * from the arguments alone, with no state kept between calls. For each list, one function maps a
 * rate to a row, one maps the row back to a rate and one builds the texts, so all three must keep
 * the same order and count. Rates and rows outside a list land on its first or last entry.
 */
#include "client/model/HX.MediaSharePicture.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

TMediaPicturePlace MediaPicturePlace(int32_t lVideoWidth, int32_t lVideoHeight, float lClientWidth, float lClientHeight,
                                     int32_t lZoom) {
    TMediaPicturePlace p;
    // Without a picture size the place stays all zero, and the divisions below never see a zero
    // divisor.
    if (lVideoWidth <= 0 || lVideoHeight <= 0) return p;
    if (lZoom == -1) {
        const float sx = lClientWidth / float(lVideoWidth), sy = lClientHeight / float(lVideoHeight);
        // The smaller scale keeps both sides inside the area: 360 x 640 in 1000 x 700 uses 700 /
        // 640, giving 393 x 700 once the fraction is cut.
        const float scale = std::min(sx, sy);
        p.Width = int32_t(float(lVideoWidth) * scale);
        p.Height = int32_t(scale * float(lVideoHeight));
    } else if (lZoom == -2) {
        // As wide as the area; the height scrolls.
        p.ScrollBars = true;
        p.Width = int32_t(lClientWidth);
        // The product is taken in 64 bits because width times height can exceed 32 bits before the
        // division brings it down.
        p.Height = int32_t(int64_t(p.Width) * lVideoHeight / lVideoWidth);
    } else {
        p.ScrollBars = true;
        p.Width = int32_t(int64_t(lVideoWidth) * lZoom / 100);
        p.Height = int32_t(int64_t(lZoom) * lVideoHeight / 100);
    }
    // Half of the spare room goes before the picture. A picture larger than the area would get a
    // negative offset, so it starts at 0.
    p.X = std::max(0.0f, (lClientWidth - float(p.Width)) / 2);
    p.Y = std::max(0.0f, (lClientHeight - float(p.Height)) / 2);
    return p;
}

bool MediaZoomFitsScreen(int32_t lPercent, int32_t lVideoWidth, int32_t lVideoHeight, int32_t lScreenWidth,
                         int32_t lScreenHeight) {
    if (lPercent <= 100) return true;
    return int64_t(lVideoWidth) * lPercent / 100 <= lScreenWidth &&
           int64_t(lVideoHeight) * lPercent / 100 <= lScreenHeight;
}

void ApplyMediaQualityPreset(int lPreset, TConferenceMediaTranscodeParams& lParams) {
    switch (lPreset) {
    case 0:
        lParams.VideoBitrate = 256000;
        lParams.VideoFrameRateTransform = vftHalfRate;
        lParams.AudioBitrate = 32000;
        break;
    case 1:
        lParams.VideoBitrate = 512000;
        lParams.VideoFrameRateTransform = vftOriginal;
        lParams.AudioBitrate = 48000;
        break;
    case 2:
        lParams.VideoBitrate = 1000000;
        lParams.VideoFrameRateTransform = vftOriginal;
        lParams.AudioBitrate = 64000;
        break;
    default:
        break;
    }
}

int MediaVideoBitrateIndex(int32_t lBitrate) {
    // Row k - 1 stands for k * 250000 and ends half a step higher: 374999 is still row 0, 375000
    // is row 1.
    for (int k = 1; k <= cMediaVideoBitrateCount; ++k)
        if (int64_t(lBitrate) < int64_t(k) * 250000 + 125000) return k - 1;
    return cMediaVideoBitrateCount - 1;
}

int32_t MediaVideoBitrateOfIndex(int lIndex) {
    return (std::clamp(lIndex, 0, cMediaVideoBitrateCount - 1) + 1) * 250000;
}

int MediaAudioBitrateIndex(int32_t lBitrate) {
    // The limits lie midway between neighbouring rates, such as 40000 between 32000 and 48000.
    if (lBitrate <= 39999) return 0;
    if (lBitrate <= 55999) return 1;
    if (lBitrate > 79999) return 3;
    return 2;
}

int32_t MediaAudioBitrateOfIndex(int lIndex) {
    static constexpr int32_t rates[] = {32000, 48000, 64000, 96000};
    return rates[std::clamp(lIndex, 0, 3)];
}

std::vector<String> MediaVideoBitrateItems(const String& lKbps, const String lRemarks[3]) {
    std::vector<String> items;
    for (int i = 1; i <= cMediaVideoBitrateCount; ++i) {
        String s = IntToStr(i * 250) + u" " + lKbps;
        // The remarks sit on the rows the presets fall into: 256000 gives row 0, 512000 row 1 and
        // 1000000 row 3, which is i == 4.
        if (i == 1) s += u" (" + lRemarks[0] + u")";
        if (i == 2) s += u" (" + lRemarks[1] + u")";
        if (i == 4) s += u" (" + lRemarks[2] + u")";
        items.push_back(s);
    }
    return items;
}

std::vector<String> MediaAudioBitrateItems(const String& lKbps, const String lRemarks[3]) {
    std::vector<String> items;
    const int rates[] = {32, 48, 64, 96};
    for (int i = 0; i < 4; ++i) {
        String s = IntToStr(rates[i]) + u" " + lKbps;
        if (i < 3) s += u" (" + lRemarks[i] + u")";
        items.push_back(s);
    }
    return items;
}
