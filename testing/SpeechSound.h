// A speech-like test sound for the voice tests and benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace audiotest {

// A talker at 16 kHz: voiced syllables with a wandering pitch and some breath noise, five a second with
// pauses between. Unlike a steady tone, which discontinuous transmission and noise reduction soon take for
// background, an encoder sends nearly every frame of it and a canceller's far end keeps changing.
inline std::vector<int16_t> Speech(int lSamples) {
    constexpr double cRate = 16000;
    std::vector<int16_t> s(lSamples);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 1);
    double phase = 0;
    for (int i = 0; i < lSamples; ++i) {
        const double t = double(i) / cRate;
        phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / cRate;
        double v = 0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(h * phase) / h;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 2.5 * t));
        s[i] = int16_t(std::clamp((v * 0.4 + noise(rng) * 0.1) * syllable * 9000, -32768.0, 32767.0));
    }
    return s;
}

} // namespace audiotest
