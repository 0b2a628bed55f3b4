// Shared by the audio tests: tones, WAV files and sox's measurements of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

std::vector<int16_t> Tone(double lFrequency, double lAmplitude, int lRate, int lSamples);
void WriteWav(const std::string& lPath, const std::vector<int16_t>& lSamples, int lRate);
// A WAV file of a steady 440 Hz tone at 16 kHz, to play into a microphone, as long as a test may run (ctest ends
// one at 300 s): on a loaded machine a test's waits before it records may take more than a minute, and a tone
// that ended first leaves nothing but silence to record.
void WriteMicrophoneTone(const std::string& lPath);
std::vector<int16_t> ReadWav(const std::string& lPath);
// sox's "stat" figures of a mono file.
struct TSoxStat {
    double RmsAmplitude = -1;
    double RoughFrequency = -1;
};
TSoxStat SoxStat(const std::string& lPath);
double Rms(const int16_t* lSamples, size_t lCount);
// The longest run of 5 ms windows far below lLevel (a tenth of its RMS), in ms, counted from where the
// sound first reaches that level.
double LongestGapMs(const std::vector<int16_t>& lSamples, int lRate, double lLevel);
// The frequency of the strongest tone between lLowest and lHighest Hz, in steps of lStep Hz. Unlike sox's
// rough frequency, which counts zero crossings, it is not moved by the clicks of a stalled sound server.
double DominantFrequency(const int16_t* lSamples, size_t lCount, int lRate, double lLowest, double lHighest,
                         double lStep = 1);

} // namespace audiotest
