// Tones, WAV files and sox measurements for the sound tests.
#include "testing/AudioTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "testing/TestSupport.h"

namespace audiotest {

// Sample i is the sine at time i / lRate, scaled so that lAmplitude 1 peaks at 32767, the largest
// int16_t. An amplitude of 0.5 peaks at 16384 (16383.5 rounded). The amplitude must stay within 1
// for the result to fit the type.
std::vector<int16_t> Tone(double lFrequency, double lAmplitude, int lRate, int lSamples) {
    std::vector<int16_t> s(lSamples);
    for (int i = 0; i < lSamples; ++i)
        s[i] = int16_t(std::lround(lAmplitude * 32767 * std::sin(2 * M_PI * lFrequency * i / lRate)));
    return s;
}

void WriteMicrophoneTone(const std::string& lPath) {
    WriteWav(lPath, Tone(440, 0.5, 16000, 16000 * 300), 16000);
}

namespace {
void Put32(std::string& b, uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
}
void Put16(std::string& b, uint16_t v) {
    b.append(reinterpret_cast<const char*>(&v), 2);
}
} // namespace

// Writes the 44-byte header of a 16-bit mono PCM file and the samples after it. The numbers go out
// in the host's byte order, which has to be little-endian, as WAV requires.
void WriteWav(const std::string& lPath, const std::vector<int16_t>& lSamples, int lRate) {
    std::string b = "RIFF";
    const uint32_t data = uint32_t(lSamples.size() * 2);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's head make 36.
    Put32(b, 36 + data);
    b += "WAVEfmt ";
    // Chunk length, PCM, one channel, rate, bytes per second (32000 at 16 kHz), bytes per sample
    // frame, bits per sample.
    Put32(b, 16), Put16(b, 1), Put16(b, 1), Put32(b, lRate), Put32(b, lRate * 2), Put16(b, 2), Put16(b, 16);
    b += "data";
    Put32(b, data);
    b.append(reinterpret_cast<const char*>(lSamples.data()), data);
    std::ofstream(lPath, std::ios::binary) << b;
}

// Walks the chunks from byte 12, behind the RIFF head, because a recorder may put others before
// "data". The format chunk is not looked at, so the caller must know that the samples are 16-bit.
// Without a data chunk the result is empty.
std::vector<int16_t> ReadWav(const std::string& lPath) {
    const std::string b = vxtest::ReadFileBytes(lPath);
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t size;
        std::memcpy(&size, b.data() + pos + 4, 4);
        if (b.compare(pos, 4, "data") == 0) {
            // A recorder that was stopped early can leave a size larger than the file, so the
            // bytes really there set the limit.
            size = std::min<uint32_t>(size, uint32_t(b.size() - pos - 8));
            std::vector<int16_t> s(size / 2);
            if (!s.empty()) std::memcpy(s.data(), b.data() + pos + 8, s.size() * 2); // a recorder that got nothing
            return s;
        }
        pos += 8 + size;
    }
    return {};
}

TSoxStat SoxStat(const std::string& lPath) {
    std::string out;
    vxtest::RunCommand({"sox", lPath, "-n", "remix", "1", "stat"}, &out);
    TSoxStat st;
    // Finds sox's label, whose inner spaces must match exactly, and parses the number after the
    // next colon; a missing label gives -1.
    auto value = [&](const char* key) {
        const size_t p = out.find(key);
        if (p == std::string::npos) return -1.0;
        const size_t colon = out.find(':', p);
        return std::stod(out.substr(colon + 1));
    };
    st.RmsAmplitude = value("RMS     amplitude");
    st.RoughFrequency = value("Rough   frequency");
    return st;
}

// Sums in double, where the squares of long recordings can't overflow as integers would; no
// samples give 0.
double Rms(const int16_t* lSamples, size_t lCount) {
    double s = 0;
    for (size_t i = 0; i < lCount; ++i)
        s += double(lSamples[i]) * lSamples[i];
    return lCount ? std::sqrt(s / lCount) : 0;
}

double LongestGapMs(const std::vector<int16_t>& lSamples, int lRate, double lLevel) {
    // Samples in 5 ms: 80 at 16 kHz. The result relies on this when it multiplies windows by 5.
    const size_t w = size_t(std::max(lRate / 200, 1));
    size_t first = 0;
    // Silence before the sound begins is no gap, so quiet windows at the start are skipped.
    while (first + w < lSamples.size() && Rms(&lSamples[first], w) < lLevel / 10)
        first += w;
    int run = 0, longest = 0;
    for (size_t i = first; i + w <= lSamples.size(); i += w) {
        // With lLevel 8000 a window below 800 is quiet. Twelve such in a row make 60 ms; one
        // louder window starts the count again.
        run = Rms(&lSamples[i], w) < lLevel / 10 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest * 5.0;
}

double DominantFrequency(const int16_t* lSamples, size_t lCount, int lRate, double lLowest, double lHighest,
                         double lStep) {
    // Starting below any real power lets the first candidate win even on silence, so silence
    // answers lLowest. Equal powers keep the lower frequency.
    double best = 0, bestPower = -1;
    for (double f = lLowest; f <= lHighest; f += lStep) {
        // Goertzel's recurrence: the power of one frequency bin over the whole run.
        const double coeff = 2 * std::cos(2 * M_PI * f / lRate);
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < lCount; ++i) {
            const double s0 = lSamples[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Not scaled by lCount, since the powers are only compared with each other over the same
        // samples.
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

} // namespace audiotest
