// J. O. Smith's band-limited interpolation: the input history FX is read around FTime through one wing of
// a windowed sinc on each side; down-sampling stretches the filter by the rate ratio to cut aliasing.
#include "media/audio/vxAudioResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Filter relies on this being 4096: a Q15 fraction has 32768 steps, eight per entry, so shifting
// it right by 3 gives the table index.
const int32_t cPerCrossing = 4096; // table entries per zero crossing
const int32_t cCrossings = 5;      // zero crossings per wing
const int32_t cTableSize = cPerCrossing * cCrossings;
const double cCutoff = 0.9; // of the Nyquist frequency
const double cKaiserBeta = 6.0;

inline int16_t Saturate(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

} // namespace

double BesselI0(double x) {
    // Power series of the modified Bessel function: term holds (x/2)^k / k!, and its square is
    // what gets added. The loop ends once an addition is too small to matter.
    double sum = 1, term = 1;
    const double half = x / 2;
    for (int k = 1; k < 500; ++k) {
        term *= half / k;
        const double t2 = term * term;
        sum += t2;
        if (t2 < sum * 1e-21) break;
    }
    return sum;
}

const std::vector<int16_t>& ResamplerFilterTable() {
    static const std::vector<int16_t> table = [] {
        std::vector<int16_t> t(cTableSize);
        const double i0Beta = BesselI0(cKaiserBeta);
        for (int32_t i = 0; i < cTableSize; ++i) {
            const double x = M_PI * i / cPerCrossing;
            // sin(cx)/x is 0/0 at the centre, so its limit c is stored directly.
            double c = i == 0 ? cCutoff : std::sin(cCutoff * x) / x;
            // Runs from 0 to exactly 1 at the last entry, so the square root below never sees a
            // negative number.
            const double r = double(i) / (cTableSize - 1);
            c *= BesselI0(cKaiserBeta * std::sqrt(1 - r * r)) / i0Beta;
            t[i] = static_cast<int16_t>(std::nearbyint(c * 32768));
        }
        return t;
    }();
    return table;
}

TvxDynamicAudioResampler::TvxDynamicAudioResampler(int32_t lSrcFrameSize, int32_t lDstFrameSize)
    : TvxCustomAudioResampler(std::max(lSrcFrameSize, 1), std::max(lDstFrameSize, 1)) {
    const double f = double(FDstFrameSize) / FSrcFrameSize;
    FUpSample = FSrcFrameSize <= FDstFrameSize;
    // Reach of a wing in input samples, with a margin. For 441 to 320 it is 6 * 1.378 + 10, cut to
    // 18, while five stretched crossings need about 7.
    FXOff = int32_t(6 * std::max(1.0, 1 / f) + 10);
    FXSize = std::max(2 * FXOff + 10, 4096);
    FX.assign(FXSize + FXOff, 0);
    FXRead = FXP = FXOff;
    FTime = int64_t(FXOff) * 32768;
    FDT = std::llround(std::nearbyint(32768 / f));
    FDH = std::llround(std::nearbyint(std::min(4096.0, 4096 * f) * 32768));
    FDHScl = FDH >> 13;
    // A filter stretched by 1/f sums about 1/f times as many samples, so the result is scaled back
    // by f when down-sampling.
    FLpScl = std::llround(std::nearbyint(std::min(f, 1.0) * 32768));
    // A zero frame first, so that every later call produces about one frame of output.
    const int32_t n = std::max(FSrcFrameSize, FDstFrameSize) + 2;
    std::vector<int16_t> zeros(n), out(std::max(n, MaxOutput()) * 2);
    // With 441 input samples and an offset of 18, this call converts only 459 - 36 = 423 of them
    // and leaves 36 in the history. The next call then has 36 + 441 - 36 = 441 to convert, a whole
    // frame.
    TvxDynamicAudioResampler::Resample(zeros.data(), out.data());
}

double TvxDynamicAudioResampler::DoGetDelay() const {
    return double(FXOff) * FDstFrameSize / FSrcFrameSize;
}

// One wing: from x[lPos] stepping by lInc, with the table phase of lPhase (Q15 fraction of an input sample).
int32_t TvxDynamicAudioResampler::Filter(int32_t lPos, int32_t lPhase, int lInc) const {
    const auto& table = ResamplerFilterTable();
    int64_t v = 0;
    if (FUpSample) {
        for (int64_t h = lPhase >> 3; h < cTableSize; h += cPerCrossing, lPos += lInc)
            v += (int64_t(FX[lPos]) * table[h]) >> 15;
    } else {
        // FDHScl has already lost 13 bits, and the shift by 2 removes the rest of the phase's 15,
        // so ho stays in Q15 table entries.
        for (int64_t ho = (int64_t(lPhase) * FDHScl) >> 2; (ho >> 15) < cTableSize; ho += FDH, lPos += lInc)
            v += (int64_t(FX[lPos]) * table[ho >> 15]) >> 15;
    }
    return int32_t(v);
}

int32_t TvxDynamicAudioResampler::Resample(const int16_t* lSrc, int16_t* lDst) {
    const int32_t take = std::min(FSrcFrameSize, FXSize - FXRead);
    std::memcpy(&FX[FXRead], lSrc, take * sizeof(int16_t));
    FXRead += take;
    // Only samples with FXOff neighbours on both sides can be a centre; otherwise a wing would
    // read outside the history.
    const int32_t nx = FXRead - 2 * FXOff;
    int32_t produced = 0;
    if (nx > 0) {
        const int64_t endTime = FTime + int64_t(nx) * 32768;
        const int32_t limit = MaxOutput();
        while (FTime < endTime && produced < limit) {
            const int32_t n = int32_t(FTime >> 15);
            const int32_t phase = int32_t(FTime & 32767);
            const int64_t left = Filter(n, phase, -1);
            // The right wing starts one sample on, at the remaining distance. At phase 0 the left
            // wing begins at entry 0 and the right at 4096, one whole sample away.
            const int64_t right = Filter(n + 1, 32768 - phase, 1);
            lDst[produced++] = Saturate(((left + right) * FLpScl + 16384) >> 15);
            FTime += FDT;
        }
        FTime -= int64_t(nx) * 32768;
        FXP += nx;
    }
    // The last step may overshoot the end by a sample or so. Whole samples are moved from the time
    // into the read position, leaving just the fraction beyond FXOff.
    const int32_t creep = int32_t(FTime >> 15) - FXOff;
    if (creep != 0) {
        FTime -= int64_t(creep) * 32768;
        FXP += creep;
    }
    const int32_t keep = std::max(FXRead + FXOff - FXP, 0);
    // Source and destination can overlap, hence memmove. FXOff samples before the new position are
    // kept for the next left wing.
    std::memmove(FX.data(), FX.data() + (FXP - FXOff), keep * sizeof(int16_t));
    FXRead = keep;
    FXP = FXOff;
    return produced;
}

TvxPseudoFixedAudioResampler::TvxPseudoFixedAudioResampler(int32_t lSrcFrameSize, int32_t lDstFrameSize)
    : TvxDynamicAudioResampler(lSrcFrameSize, lDstFrameSize), FBuffer(MaxOutput() + 1) {}

int32_t TvxPseudoFixedAudioResampler::Resample(const int16_t* lSrc, int16_t* lDst) {
    // Writes behind a sample carried over from the previous call; the buffer has one element more
    // than MaxOutput for it.
    const int32_t produced = TvxDynamicAudioResampler::Resample(lSrc, FBuffer.data() + FBufferOffset);
    const int32_t held = FBufferOffset + produced;
    // A short conversion repeats its last sample rather than hand out stale ones.
    for (int32_t i = held; i < FDstFrameSize; ++i)
        FBuffer[i] = held > 0 ? FBuffer[held - 1] : 0;
    std::memcpy(lDst, FBuffer.data(), FDstFrameSize * sizeof(int16_t));
    if (held > FDstFrameSize) {
        FBuffer[0] = FBuffer[FDstFrameSize];
        FBufferOffset = 1;
    } else {
        FBufferOffset = 0;
    }
    return FDstFrameSize;
}
