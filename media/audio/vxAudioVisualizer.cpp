// The bands are spaced logarithmically from 60 Hz, and a tilt lowers the low bands so that speech, whose
// energy sits there, does not fill the whole meter.
#include "media/audio/vxAudioVisualizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>

namespace {
// A value stays put for the hold time, then falls by one for each step of its age.
const uint64_t cLevelHoldMs = 100, cLevelStepMs = 75;
const uint64_t cMarkHoldMs = 1000, cMarkStepMs = 500;
const uint32_t cLineColour = 0xFF004242, cWaveColour = 0xFF408080, cMarkColour = 0xFFFFFFFF;
const double cLowCut = 80; // Hz: below is hum, not voice

uint32_t Blend(uint32_t a, uint32_t b, double t) {
    // Mixes each colour channel separately with rounding; alpha is always set to opaque.
    auto ch = [&](int s) { return uint32_t(std::lround(((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t)) << s; };
    return 0xFF000000 | ch(16) | ch(8) | ch(0);
}
} // namespace

void TvxLevelPicture::Init(int32_t lWidth, int32_t lHeight, uint32_t lFill) {
    Width = lWidth;
    Height = lHeight;
    Pixels.assign(size_t(lWidth) * lHeight, lFill);
}

TvxAudioVisualizer::TvxAudioVisualizer(int32_t lSampleRate) : FSampleRate(std::max(lSampleRate, 1)) {
    // 112 steps multiply the spacing by 512. Subtracting b^48 makes the first edge exactly 60 Hz:
    // at 16000 Hz that is bin 3.84, and edge 64 lands near bin 501, just under the Nyquist bin
    // 512.
    const double b = std::pow(512.0, 1.0 / 112);
    for (int i = 0; i <= cBands; ++i)
        FIndex[i] = std::pow(b, i + 48) - std::pow(b, 48) + Bin(60);
    // One edge beyond the bands, because the last band also sums the interval above its own edge.
    FIndex[cBands + 1] = Bin(FSampleRate / 2.0);
    for (int i = 0; i < cSize; ++i) {
        int r = 0;
        // Ten bits because 1024 is 2^10: index 1 maps to 512, index 3 to 768.
        for (int bit = 0; bit < 10; ++bit)
            r |= ((i >> bit) & 1) << (9 - bit);
        FReversedBits[i] = uint16_t(r);
    }
    FBitmap.Init(257, 128, cFill);
    FBar.Init(3, 128, cFill);
    for (int y = 0; y < 128; ++y) {
        const double t = y / 127.0; // red at the top, yellow in the middle, green at the bottom
        const uint32_t c = t < 0.5 ? Blend(0xFFFF0000, 0xFFFFFF00, t * 2) : Blend(0xFFFFFF00, 0xFF00FF00, t * 2 - 1);
        for (int x = 0; x < 3; ++x)
            FBar.At(x, y) = c;
    }
    FBarBackground.Init(4, 128, cFill);
    for (int y = 0; y < 128; y += 2)
        for (int x = 0; x < 4; ++x)
            FBarBackground.At(x, y) = cLineColour;
}

void TvxAudioVisualizer::AddSound(const int16_t* lBuffer, int32_t lSamples) {
    int32_t n = std::max(lSamples, 0);
    const int32_t first = std::min(n, cSize - FSoundPtr);
    std::copy(lBuffer, lBuffer + first, FSound.begin() + FSoundPtr);
    FSoundPtr += first;
    if (FSoundPtr == cSize && n > first) { // one wrap per call; the rest is dropped
        const int32_t second = std::min(n - first, cSize);
        std::copy(lBuffer + first, lBuffer + first + second, FSound.begin());
        FSoundPtr = second;
    }
    // When a block ends exactly at the buffer's end the pointer equals cSize, and this brings it
    // back to 0.
    FSoundPtr %= cSize;
}

std::array<int32_t, TvxAudioVisualizer::cBands> TvxAudioVisualizer::AnalyseLevels() {
    // Radix-2 FFT in single precision, inputs in bit-reversed order.
    std::vector<std::complex<float>> x(cSize);
    // The ring is read from slot 0, not from its oldest sample. Rotating the input changes only
    // the phases, and the levels use magnitudes alone.
    for (int i = 0; i < cSize; ++i)
        x[FReversedBits[i]] = std::complex<float>(FSound[i] / 32768.0f, 0);
    // Each pass joins pairs of half-length transforms in place, doubling the length until one of
    // 1024 remains.
    for (int len = 2; len <= cSize; len <<= 1) {
        const std::complex<float> w = std::polar(1.0f, float(-2 * M_PI / len));
        for (int i = 0; i < cSize; i += len) {
            std::complex<float> wk = 1;
            for (int k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = x[i + k], v = x[i + k + len / 2] * wk;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
    std::array<double, cSize> mag{};
    for (int i = 0; i < cSize; ++i) {
        FOutFFT[i] = x[i].real();
        FOutImag[i] = x[i].imag();
        mag[i] = std::sqrt(double(FOutFFT[i]) * FOutFFT[i] + double(FOutImag[i]) * FOutImag[i]);
    }
    const int k = int(Bin(cLowCut));
    for (int i = 1; i <= k; ++i)
        mag[i] = 0;
    // The bin just above the cut is kept in proportion. At 16000 Hz a bin is 15.625 Hz wide and k
    // is 5, so bin 6 at 93.75 Hz is scaled by 13.75 / 15.625 = 0.88.
    mag[k + 1] *= ((k + 1) * double(FSampleRate) / cSize - cLowCut) / (double(FSampleRate) / cSize);
    auto part = [&](double lo, double hi) {
        double s = 0;
        for (int i = int(lo); i <= int(hi) && i < cSize; ++i) {
            double w = std::min(hi, i + 1.0) - std::max(lo, double(i));
            if (w <= 0) w = 1;
            s += 0.25 * w * w / (hi - lo) * mag[i];
        }
        return s;
    };
    std::array<int32_t, cBands> levels{};
    for (int j = 1; j <= cBands; ++j) {
        // A band covers the intervals on both sides of its edge, so neighbouring bands share one
        // and a tone between them shows in both.
        const double e = part(FIndex[j - 1], FIndex[j]) + part(FIndex[j], FIndex[j + 1]);
        // Zero for band 64 and 2.25 - 1 = 1.25 for band 1, which lowers the lowest band by 160
        // levels.
        const double tilt = std::pow(2.25, double((64 - j) * (64 - j)) / (63.0 * 63.0)) - 1;
        // Silence would give the logarithm of zero, so it counts as 0. Without tilt, a sum of 5
        // gives log10(10) = 1 and reaches the full height of 128.
        const double l = 128 * ((e > 0 ? std::log10(2 * e) : 0) - tilt);
        levels[j - 1] = std::min(int32_t(std::trunc(l)), 128);
    }
    return levels;
}

void TvxAudioVisualizer::Update() {
    Update(uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count()));
}

void TvxAudioVisualizer::Update(uint64_t lNowMs) {
    const auto levels = AnalyseLevels();
    auto decay = [&](int32_t& v, uint64_t stamp, uint64_t hold, uint64_t step) {
        // The subtraction is unsigned, so the times passed in must not run backwards. Decay leaves
        // the stamp alone, so the drop grows with age: 2 at 150 ms, then 3 at 225 ms.
        const uint64_t age = lNowMs - stamp;
        if (age > hold) v = std::max<int32_t>(0, v - int32_t(age / step));
    };
    for (int j = 0; j < cBands; ++j) {
        // An equal level also renews the stamp, so a steady sound holds its bar. Rises come before
        // decay, so a value set in this call has age 0 and is not lowered at once.
        if (levels[j] >= FEq[j]) {
            FEq[j] = std::max(levels[j], 0);
            FEqTimes[j] = lNowMs;
        }
        if (FEq[j] > FHighs[j]) {
            FHighs[j] = FEq[j];
            FHighTimes[j] = lNowMs;
        }
        decay(FEq[j], FEqTimes[j], cLevelHoldMs, cLevelStepMs);
        decay(FHighs[j], FHighTimes[j], cMarkHoldMs, cMarkStepMs);
    }
    Draw();
}

void TvxAudioVisualizer::Draw() {
    for (int i = 0; i < cBands; ++i) {
        // Column 0 stays free; band 63 starts at 253 and its four columns end at 256, the last of
        // the picture.
        const int x0 = 1 + 4 * i;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 4 && x0 + x < FBitmap.Width; ++x)
                FBitmap.At(x0 + x, y) = FBarBackground.Get(x, y);
        if (FEq[i] > 0)
            for (int y = 128 - FEq[i]; y < 128; ++y)
                for (int x = 0; x < 3; ++x)
                    FBitmap.At(x0 + x, y) = FBar.Get(x, y);
        // A mark of 0 would fall on row 128, below the picture, so it rests on the bottom row.
        const int my = std::clamp(128 - FHighs[i], 0, 127);
        for (int x = 1; x <= 2; ++x)
            FBitmap.At(x0 + x, my) = cMarkColour;
    }
    // Starts 257 samples behind the write position. The second modulo handles negatives: a pointer
    // of 0 gives -257, then 767, which the next line rounds down to 764.
    int start = ((FSoundPtr - 257) % cSize + cSize) % cSize;
    start -= start % 4;
    for (int x = 1; x <= 256; ++x) {
        int idx = start + x - 1;
        if (idx >= cSize - 3) idx -= cSize - 3; // wraps before index 1021
        int32_t sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += FSound[(idx + k) % cSize];
        // Four samples sum to between -131072 and 131068, so the offset and shift map them to rows
        // 0 to 127. Silence lies on row 64, and positive samples go downwards.
        const int y = std::clamp((sum + 131072) >> 11, 0, 127);
        FBitmap.At(x, y) = cWaveColour;
    }
}
