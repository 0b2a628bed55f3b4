// A spectrum level meter of the last 1024 samples: 64 bands with peak marks and a waveform, drawn into a
// 257 × 128 picture of 32-bit pixels (0xAARRGGBB).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

struct TvxLevelPicture {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Pixels; // rows top-down
    void Init(int32_t lWidth, int32_t lHeight, uint32_t lFill);
    uint32_t& At(int32_t x, int32_t y) { return Pixels[size_t(y) * Width + x]; }
    uint32_t Get(int32_t x, int32_t y) const { return Pixels[size_t(y) * Width + x]; }
};

class TvxAudioVisualizer : public TObject {
  public:
    static constexpr int32_t cBands = 64;
    static constexpr int32_t cSize = 1024;
    static constexpr uint32_t cFill = 0xFF000000; // the empty picture

    explicit TvxAudioVisualizer(int32_t lSampleRate);
    void AddSound(const int16_t* lBuffer, int32_t lSamples);
    void Update();
    void Update(uint64_t lNowMs); // with the time given, for tests
    const TvxLevelPicture& GetBitmap() const { return FBitmap; }
    // The analysis alone: each band's level now (may be negative).
    std::array<int32_t, cBands> AnalyseLevels();
    int32_t GetShownLevel(int32_t lBand) const { return FEq[lBand]; }
    int32_t GetPeakMark(int32_t lBand) const { return FHighs[lBand]; }
    double GetBandEdge(int32_t i) const { return FIndex[i]; }

  private:
    double Bin(double lHz) const { return lHz * cSize / FSampleRate; }
    void Draw();

    const int32_t FSampleRate;
    std::array<int16_t, cSize> FSound{};
    int32_t FSoundPtr = 0;
    std::array<uint16_t, cSize> FReversedBits{};
    std::array<float, cSize> FOutFFT{}, FOutImag{};
    std::array<int32_t, cBands> FEq{}, FHighs{};
    std::array<uint64_t, cBands> FEqTimes{}, FHighTimes{};
    std::array<double, cBands + 2> FIndex{};
    TvxLevelPicture FBitmap, FBar, FBarBackground;
};
