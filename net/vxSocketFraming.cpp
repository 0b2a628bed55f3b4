// Chunk framing of the session byte stream.
#include "net/vxSocketFraming.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define VX_HASH_X86 1
#endif

#include "common/vxLog.h"
#include "net/vxSocketCommon.h"

namespace {

constexpr uint8_t cTerminator[3] = {'E', 'O', 'S'};
constexpr int64_t cSlowWriteNs = 5000000; // a write that blocks this long shows what the line can take
constexpr int32_t cPeakSeconds = 3;
// A payload at least this long is written from the command instead of being copied into the stage.
constexpr size_t cMinFromCommand = 1024;

inline uint16_t Load16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

inline void Store16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// First "EOS" starting in [from, size), or size when there is none.
size_t FindTerminator(const uint8_t* data, size_t from, size_t size) {
    while (size >= 3 && from <= size - 3) {
        const void* hit = std::memchr(data + from, 'E', size - 2 - from);
        if (!hit) return size;
        const size_t e = size_t(static_cast<const uint8_t*>(hit) - data);
        if (data[e + 1] == 'O' && data[e + 2] == 'S') return e;
        from = e + 1;
    }
    return size;
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct TSizePrefix {
    bool Present = false; // the payload starts with a size prefix
    bool Corrupt = false; // ... announcing an impossible total
    int32_t Total = 0;
    int32_t Length = 0; // bytes of the prefix
};

TSizePrefix ReadSizePrefix(const uint8_t* p, int32_t n) {
    TSizePrefix r;
    if (n < 3 || p[0] != 0x0A || p[1] != 0x20) return r;
    const int32_t w = p[2];
    if (w >= 5 || n < w + 3) return r;
    uint32_t total = 0;
    for (int32_t i = 0; i < w; ++i)
        total |= uint32_t(p[3 + i]) << (8 * i);
    r.Present = true;
    r.Total = int32_t(total);
    r.Length = w + 3;
    r.Corrupt = r.Total < 0 || r.Total >= cMaxPrefixedCommand || r.Total < n - r.Length;
    return r;
}

} // namespace

// ---------------------------------------------------------------- checksum
//
// The state is 64 bits seen as two 32-bit lanes: each 8-byte block is lane-added, then mixed by a lane
// add of the state shifted left by 10 and an XOR of that shifted right by 6. A packed 32-bit add is
// exactly the lane add, so the vector forms are the same arithmetic in one instruction each. One buffer
// is one serial chain (about five instructions of latency per block); many buffers run chains side by
// side, two to a 128-bit register, four to a 256-bit one.

namespace {

constexpr size_t cLanes = 8;         // chains run together by the many-buffer forms
constexpr size_t cMinLaneBlocks = 4; // shorter buffers are not worth a lane

// Adds the two 32-bit lanes separately, without carry between them.
inline uint64_t LaneSum(uint64_t a, uint64_t b) {
    const uint64_t lo = (a & 0xFFFFFFFFu) + (b & 0xFFFFFFFFu);
    const uint64_t hi = (a >> 32) + (b >> 32);
    return (lo & 0xFFFFFFFFu) | (hi << 32);
}

inline uint64_t Mix(uint64_t s, uint64_t block) {
    s = LaneSum(s, block);
    const uint64_t t = LaneSum(s, s << 10);
    return t ^ (t >> 6);
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The zero-padded tail block and the final mix.
uint32_t Finish(uint64_t s, const uint8_t* lTail, size_t lTailSize) {
    if (lTailSize) {
        uint8_t tail[8] = {};
        std::memcpy(tail, lTail, lTailSize);
        s = Mix(s, Load64(tail));
    }
    uint64_t t = LaneSum(s, s << 3);
    s = t ^ (t >> 11);
    t = LaneSum(s, s << 15);
    return uint32_t(t) + uint32_t(t >> 32);
}

uint64_t StepsScalar(uint64_t s, const uint8_t* p, size_t lBlocks) {
    for (size_t i = 0; i < lBlocks; ++i, p += 8)
        s = Mix(s, Load64(p));
    return s;
}

// Runs lBlocks blocks of every lane; lanes without a buffer of their own repeat another lane's.
using TLaneSteps = void (*)(uint64_t* lStates, const uint8_t* const* lPointers, size_t lBlocks);

void LaneStepsScalar(uint64_t* lStates, const uint8_t* const* lPointers, size_t lBlocks) {
    for (size_t l = 0; l < cLanes; ++l)
        lStates[l] = StepsScalar(lStates[l], lPointers[l], lBlocks);
}

#ifdef VX_HASH_X86
inline __m128i MixSSE2(__m128i s, __m128i block) {
    s = _mm_add_epi32(s, block);
    const __m128i t = _mm_add_epi32(s, _mm_slli_epi64(s, 10));
    return _mm_xor_si128(t, _mm_srli_epi64(t, 6));
}

inline __m128i Pair64(const uint8_t* lLow, const uint8_t* lHigh) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lLow)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lHigh)));
}

uint64_t StepsSSE2(uint64_t s, const uint8_t* p, size_t lBlocks) {
    __m128i v = _mm_cvtsi64_si128(int64_t(s));
    for (size_t i = 0; i < lBlocks; ++i, p += 8)
        v = MixSSE2(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return uint64_t(_mm_cvtsi128_si64(v));
}

void LaneStepsSSE2(uint64_t* lStates, const uint8_t* const* lPointers, size_t lBlocks) {
    const uint8_t* p[cLanes];
    std::memcpy(p, lPointers, sizeof p);
    __m128i v[cLanes / 2];
    for (size_t k = 0; k < cLanes / 2; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lStates + 2 * k));
    for (size_t i = 0; i < lBlocks * 8; i += 8)
        for (size_t k = 0; k < cLanes / 2; ++k)
            v[k] = MixSSE2(v[k], Pair64(p[2 * k] + i, p[2 * k + 1] + i));
    for (size_t k = 0; k < cLanes / 2; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lStates + 2 * k), v[k]);
}

__attribute__((target("avx2"))) inline __m256i MixAVX2(__m256i s, __m256i block) {
    s = _mm256_add_epi32(s, block);
    const __m256i t = _mm256_add_epi32(s, _mm256_slli_epi64(s, 10));
    return _mm256_xor_si256(t, _mm256_srli_epi64(t, 6));
}

// Four blocks of four lanes: four 32-byte loads, one a lane, turned by a 4x4 transpose of 64-bit elements
// into four registers of the lanes' blocks side by side.
__attribute__((target("avx2"))) inline __m256i MixFourAVX2(__m256i s, const uint8_t* const* p, size_t i) {
    const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[0] + i));
    const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[1] + i));
    const __m256i l2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[2] + i));
    const __m256i l3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[3] + i));
    const __m256i t0 = _mm256_unpacklo_epi64(l0, l1), t1 = _mm256_unpackhi_epi64(l0, l1);
    const __m256i t2 = _mm256_unpacklo_epi64(l2, l3), t3 = _mm256_unpackhi_epi64(l2, l3);
    s = MixAVX2(s, _mm256_permute2x128_si256(t0, t2, 0x20));
    s = MixAVX2(s, _mm256_permute2x128_si256(t1, t3, 0x20));
    s = MixAVX2(s, _mm256_permute2x128_si256(t0, t2, 0x31));
    return MixAVX2(s, _mm256_permute2x128_si256(t1, t3, 0x31));
}

__attribute__((target("avx2"))) void LaneStepsAVX2(uint64_t* lStates, const uint8_t* const* lPointers, size_t lBlocks) {
    const uint8_t* p[cLanes];
    std::memcpy(p, lPointers, sizeof p);
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lStates));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lStates + 4));
    size_t i = 0;
    for (; i + 32 <= lBlocks * 8; i += 32) {
        a = MixFourAVX2(a, p, i);
        b = MixFourAVX2(b, p + 4, i);
    }
    for (; i < lBlocks * 8; i += 8) {
        a = MixAVX2(a, _mm256_set_m128i(Pair64(p[2] + i, p[3] + i), Pair64(p[0] + i, p[1] + i)));
        b = MixAVX2(b, _mm256_set_m128i(Pair64(p[6] + i, p[7] + i), Pair64(p[4] + i, p[5] + i)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lStates), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lStates + 4), b);
}
#endif

struct THashImpl {
    uint64_t (*Steps)(uint64_t s, const uint8_t* p, size_t lBlocks);
    TLaneSteps LaneSteps;
};

THashImpl Impl(THashForm lForm) {
#ifdef VX_HASH_X86
    if (lForm == hfAVX2) return {StepsSSE2, LaneStepsAVX2}; // one chain gains nothing from wider registers
    if (lForm == hfSSE2) return {StepsSSE2, LaneStepsSSE2};
#endif
    return {StepsScalar, LaneStepsScalar};
}

uint32_t HashOne(const THashImpl& lImpl, const uint8_t* p, size_t n) {
    const size_t blocks = n / 8;
    return Finish(lImpl.Steps(0, p, blocks), p + blocks * 8, n % 8);
}

// Keeps up to eight chains busy: each lane takes the next buffer when its own is done, and the last few
// buffers finish one by one once too few remain to fill two lanes.
void HashMany(const THashImpl& lImpl, size_t lCount, const uint8_t* const* lBuffers, const size_t* lSizes,
              uint32_t* lHashes) {
    size_t owner[cLanes];           // buffer index of each lane, lCount when idle
    const uint8_t* pointer[cLanes]; // next block of each lane
    size_t left[cLanes];            // full blocks still to run
    uint64_t state[cLanes] = {};
    size_t next = 0, active = 0;
    auto takeNext = [&](size_t l) {
        owner[l] = lCount;
        while (next < lCount) {
            const size_t i = next++;
            if (lSizes[i] / 8 < cMinLaneBlocks) {
                lHashes[i] = HashOne(lImpl, lBuffers[i], lSizes[i]);
                continue;
            }
            owner[l] = i;
            pointer[l] = lBuffers[i];
            left[l] = lSizes[i] / 8;
            state[l] = 0;
            ++active;
            return;
        }
    };
    for (size_t l = 0; l < cLanes; ++l)
        takeNext(l);
    while (active >= 2) {
        size_t steps = SIZE_MAX, busy = 0;
        for (size_t l = 0; l < cLanes; ++l)
            if (owner[l] < lCount) {
                steps = std::min(steps, left[l]);
                busy = l;
            }
        const uint8_t* lanePointers[cLanes];
        for (size_t l = 0; l < cLanes; ++l)
            lanePointers[l] = owner[l] < lCount ? pointer[l] : pointer[busy];
        lImpl.LaneSteps(state, lanePointers, steps);
        for (size_t l = 0; l < cLanes; ++l) {
            if (owner[l] >= lCount) continue;
            pointer[l] += steps * 8;
            if ((left[l] -= steps) > 0) continue;
            const size_t i = owner[l];
            lHashes[i] = Finish(state[l], pointer[l], lSizes[i] % 8);
            --active;
            takeNext(l);
        }
    }
    for (size_t l = 0; l < cLanes; ++l)
        if (owner[l] < lCount) {
            const size_t i = owner[l];
            lHashes[i] = Finish(lImpl.Steps(state[l], pointer[l], left[l]), pointer[l] + left[l] * 8, lSizes[i] % 8);
        }
}

THashForm DetectHashForm() {
#ifdef VX_HASH_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? hfAVX2 : hfSSE2;
#else
    return hfScalar;
#endif
}

} // namespace

bool HashFormAvailable(THashForm lForm) {
    return lForm <= BestHashForm();
}

THashForm BestHashForm() {
    static const THashForm form = DetectHashForm();
    return form;
}

uint32_t HashBuffer64(THashForm lForm, const void* lBuffer, size_t lSize) {
    return HashOne(Impl(lForm), static_cast<const uint8_t*>(lBuffer), lSize);
}

void HashBuffers64(THashForm lForm, size_t lCount, const uint8_t* const* lBuffers, const size_t* lSizes,
                   uint32_t* lHashes) {
    HashMany(Impl(lForm), lCount, lBuffers, lSizes, lHashes);
}

uint32_t HashBuffer64(const void* lBuffer, size_t lSize) {
    return HashBuffer64(BestHashForm(), lBuffer, lSize);
}

void HashBuffers64(size_t lCount, const uint8_t* const* lBuffers, const size_t* lSizes, uint32_t* lHashes) {
    HashBuffers64(BestHashForm(), lCount, lBuffers, lSizes, lHashes);
}

// ---------------------------------------------------------------- writer

TTCPFrameWriter::TTCPFrameWriter(TSendRate* lSendRate, size_t lStageLimit, size_t lWholeLimit)
    : FSendRate(lSendRate), FStageLimit(lStageLimit), FWholeLimit(std::max(lStageLimit, lWholeLimit)),
      FStage(new uint8_t[FWholeLimit + 2 * cMaxChunk]) {
    FPendingSums.reserve(FWholeLimit / 64 + 8);
}

void TTCPFrameWriter::SendCommand(uint16_t lCommand, const TBytes& lData, bool lPriority) {
    SendCommand(lCommand, lData.data(), lData.size(), lPriority);
}

void TTCPFrameWriter::SendCommand(uint16_t lCommand, const uint8_t* lData, size_t lSize, bool lPriority,
                                  bool lContinued) {
    SendFrom(lCommand, lData, lSize, lPriority, lContinued);
}

void TTCPFrameWriter::SendCommandAndFlush(uint16_t lCommand, const uint8_t* lData, size_t lSize, bool lPriority,
                                          bool lContinued) {
    FWhole = true;
    try {
        SendFrom(lCommand, lData, lSize, lPriority, lContinued);
    } catch (...) {
        FWhole = false;
        throw;
    }
    FWhole = false;
    Flush();
}

size_t TTCPFrameWriter::TrySendCommand(uint16_t lCommand, const uint8_t* lData, size_t lSize) {
    FTrying = FWhole = true;
    FStalled = false;
    FFailed = false;
    const size_t done = SendFrom(lCommand, lData, lSize, false, false);
    FWhole = false;
    Flush();
    FTrying = FStalled = false;
    return FFailed ? lSize : done;
}

size_t TTCPFrameWriter::SendFrom(uint16_t lCommand, const uint8_t* lData, size_t lSize, bool lPriority,
                                 bool lContinued) {
    const uint16_t id = lCommand & 0x7FFF;
    struct TDepth {
        int& Depth;
        ~TDepth() { --Depth; }
    } depth{++FDepth};
    const bool whole = FWhole && FDepth == 1;
    size_t pos = 0;
    // The search for "EOS" looks only as far as the next chunk can reach, just before that chunk is copied,
    // so that the bytes are read from memory once for both.
    constexpr size_t cNone = SIZE_MAX;
    size_t eos = cNone; // the first "EOS" at or after pos, once found
    size_t clean = 0;   // no "EOS" starts before this offset, from pos on
    do {
        size_t free = cMaxChunk - FSendCount - FChunkLength;
        if (free < cMaxChunk / 2) free = cMaxChunk;
        const size_t room = free - cChunkOverhead;
        if (eos == cNone || eos < pos) {
            eos = cNone;
            const size_t from = std::max(pos, clean);
            const size_t limit = std::min(lSize, pos + room + 2); // a terminator starting in the chunk's room
            const size_t e = FindTerminator(lData, from, limit);
            if (e < limit)
                eos = e;
            else
                clean = std::max(from, limit > 2 ? limit - 2 : 0);
        }
        size_t count;
        bool last = false;
        // The payload never holds "EOS": a chunk ends right after its "E".
        if (eos != cNone && room >= eos - pos + 1)
            count = eos - pos + 1;
        else if (room < lSize - pos)
            count = room;
        else {
            count = lSize - pos;
            last = true;
        }
        const uint16_t field = last ? uint16_t(id | cLastChunk) : id;
        const bool later = pos > 0 || lContinued;
        pos += BuildChunk(field, lData, lSize, pos, count, !last && !later, !last && later);
        if (!lPriority && OnTakePriority && !FStalled) {
            uint16_t pid;
            TBytes pdata;
            while (OnTakePriority(pid, pdata)) {
                SendCommand(pid, pdata, true);
                pdata.clear();
            }
        }
        // A stalled try builds no further chunk of its command; priority commands taken are built whole.
    } while (pos < lSize && !Terminated() && !(FStalled && !lPriority));
    CountSent();
    // A send that flushes writes its last chunk with the others: a second, small write would cost the peer a
    // second read.
    if (whole) {
        FDue += FSendCount + FChunkLength;
        FSendCount = 0;
        FChunkLength = 0;
    }
    ReleaseCommand();
    return pos;
}

size_t TTCPFrameWriter::BuildChunk(uint16_t lField, const uint8_t* lData, size_t lSize, size_t lPos, size_t lCount,
                                   bool lFirst, bool lFromCommand) {
    if (FChunkLength > 0) {
        if (FSendCount + FChunkLength + lCount + cChunkOverhead > cMaxChunk) {
            FlushBuffers();
        } else {
            FSendCount += FChunkLength; // it already lies behind the send buffer's bytes
            FChunkLength = 0;
        }
    } else if (FSendCount > 0 && FSendCount + lCount + cChunkOverhead > cMaxChunk) {
        FlushBuffers();
    }
    const size_t at = FDue + FSendCount;
    uint8_t* chunk = FStage.get() + at;
    Store16(chunk, lField);
    size_t n = 4;
    size_t copied = lCount;
    if (lFirst && lCount > cSizePrefixLength && lSize != cNoPrefixLength) {
        const uint32_t total = uint32_t(lSize);
        const uint8_t prefix[cSizePrefixLength] = {
            0x0A, 0x20, 0x04, uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)};
        std::memcpy(chunk + n, prefix, sizeof(prefix));
        n += sizeof(prefix);
        if (FSendCount + lCount + cSizePrefixLength + cChunkOverhead > cMaxChunk) copied -= cSizePrefixLength;
    }
    const uint8_t* source = nullptr;
    if (lFromCommand && copied >= cMinFromCommand) {
        source = lData + lPos;
        ++FFromCommand;
    } else if (copied) {
        std::memcpy(chunk + n, lData + lPos, copied);
    }
    n += copied;
    FPendingSums.push_back({uint32_t(at + 4), uint32_t(n - 4), source});
    std::memcpy(chunk + n, cTerminator, 3);
    n += 3;
    if (OnChunkBuilt) OnChunkBuilt();
    if (FSendCount == 0) {
        FChunkLength = n;
    } else if (FSendCount + n > cMaxChunk) {
        // The send buffer goes, the new chunk waits where it is.
        FDue += FSendCount;
        FSendCount = 0;
        FChunkLength = n;
        if (FDue >= Limit()) WriteDue();
    } else {
        FSendCount += n;
    }
    if (FUncounted > 0 && FUncountedId != (lField & 0x7FFF)) CountSent();
    FUncountedId = lField & 0x7FFF;
    FUncounted += n;
    return copied;
}

void TTCPFrameWriter::CountSent() {
    if (FSendRate && FUncounted > 0) FSendRate->Add(FUncountedId, int32_t(FUncounted));
    FUncounted = 0;
}

void TTCPFrameWriter::FlushBuffers() {
    FDue += FSendCount + FChunkLength;
    FSendCount = 0;
    FChunkLength = 0;
    if (FDue >= Limit()) WriteDue();
}

void TTCPFrameWriter::Flush() {
    FDue += FSendCount + FChunkLength;
    FSendCount = 0;
    FChunkLength = 0;
    WriteDue();
}

void TTCPFrameWriter::WriteDue() {
    CountSent();
    if (FDue == 0) {
        if (!FBacklog.empty() && !FTrying) WritePieces(nullptr, 0);
        return;
    }
    uint8_t* stage = FStage.get();
    // Every chunk built so far is complete, also one already waiting behind the due bytes.
    const size_t count = FPendingSums.size();
    constexpr size_t cBatch = 64;
    const uint8_t* payloads[cBatch];
    size_t sizes[cBatch];
    uint32_t sums[cBatch];
    for (size_t done = 0; done < count;) {
        const size_t k = std::min(cBatch, count - done);
        for (size_t i = 0; i < k; ++i) {
            const TPendingSum& p = FPendingSums[done + i];
            payloads[i] = p.Source ? p.Source : stage + p.Offset;
            sizes[i] = p.Length;
        }
        HashBuffers64(k, payloads, sizes, sums);
        for (size_t i = 0; i < k; ++i)
            Store16(stage + FPendingSums[done + i].Offset - 2, uint16_t(sums[i]));
        done += k;
    }
    // Payloads left in the command go out from there; those of the bytes that stay are copied into their room.
    FPieces.clear();
    size_t from = 0;
    for (const TPendingSum& p : FPendingSums) {
        if (!p.Source) continue;
        if (p.Offset >= FDue) {
            std::memcpy(stage + p.Offset, p.Source, p.Length);
            continue;
        }
        if (p.Offset > from) FPieces.push_back({stage + from, p.Offset - from});
        FPieces.push_back({p.Source, p.Length});
        from = p.Offset + p.Length;
    }
    if (FDue > from) FPieces.push_back({stage + from, FDue - from});
    FPendingSums.clear();
    FFromCommand = 0;
    WritePieces(FPieces.data(), FPieces.size());
    const size_t rest = FSendCount + FChunkLength;
    if (rest) std::memmove(stage, stage + FDue, rest);
    FDue = 0;
}

void TTCPFrameWriter::ReleaseCommand() {
    if (FFromCommand == 0) return;
    if (FDue > 0) {
        WriteDue();
        return;
    }
    for (const TPendingSum& p : FPendingSums)
        if (p.Source) std::memcpy(FStage.get() + p.Offset, p.Source, p.Length);
    for (TPendingSum& p : FPendingSums)
        p.Source = nullptr;
    FFromCommand = 0;
}

namespace {
// Moves the pieces on by lWritten bytes.
void Consume(TWritePiece*& lPieces, size_t& lCount, size_t lWritten) {
    for (size_t n = lWritten; n > 0 && lCount > 0;) {
        const size_t step = std::min(n, lPieces->Size);
        lPieces->Data += step;
        lPieces->Size -= step;
        n -= step;
        if (lPieces->Size == 0) {
            ++lPieces;
            --lCount;
        }
    }
}
} // namespace

bool TTCPFrameWriter::WriteAll(TWritePiece* lPieces, size_t lCount) {
    while (lCount > 0) {
        const int64_t written = OnWritePieces ? OnWritePieces(lPieces, lCount) : OnWrite(lPieces->Data, lPieces->Size);
        if (written <= 0) return false; // the reader side notices the broken connection
        Consume(lPieces, lCount, size_t(written));
        if (Terminated()) return false;
    }
    return true;
}

void TTCPFrameWriter::WritePieces(TWritePiece* lPieces, size_t lCount) {
    if (FTrying) {
        TryWritePieces(lPieces, lCount);
        return;
    }
    if (!OnWrite && !OnWritePieces) return;
    const int64_t started = NowNs();
    bool written = true;
    if (!FBacklog.empty()) {
        TWritePiece backlog{FBacklog.data(), FBacklog.size()};
        written = WriteAll(&backlog, 1);
        FBacklog.clear();
    }
    if (written) WriteAll(lPieces, lCount);
    if (NowNs() - started > cSlowWriteNs && FSendRate && OnPeakBps) OnPeakBps(FSendRate->GetBps(cPeakSeconds, 0));
}

void TTCPFrameWriter::TryWritePieces(TWritePiece* lPieces, size_t lCount) {
    if (FFailed) return;
    while (lCount > 0 && FBacklog.empty() && OnTryWritePieces) {
        const int64_t written = OnTryWritePieces(lPieces, lCount);
        if (written < 0) {
            FStalled = FFailed = true; // dropped, as a failed write that waits drops it
            return;
        }
        if (written == 0) break;
        Consume(lPieces, lCount, size_t(written));
    }
    if (lCount == 0) return;
    FStalled = true;
    for (size_t i = 0; i < lCount; ++i)
        FBacklog.insert(FBacklog.end(), lPieces[i].Data, lPieces[i].Data + lPieces[i].Size);
}

// ---------------------------------------------------------------- reader

TTCPFrameReader::TChunkData::TChunkData(uint16_t lCommand, bool lCorrupted, int32_t lSize, const uint8_t* lPByte,
                                        TBytes lSpare)
    : Command(lCommand), Data(std::move(lSpare)), Corrupted(lCorrupted), Index(-1) {
    if (lCorrupted) return;
    const TSizePrefix prefix = ReadSizePrefix(lPByte, lSize);
    if (!prefix.Present || prefix.Corrupt) {
        CreateBytes(lPByte, lSize, Data, Corrupted, Index);
        return;
    }
    // Room for the announced length is reserved rather than zero-filled: the command is only handed on
    // once every announced byte has come.
    Total = prefix.Total;
    Data.reserve(size_t(Total));
    Data.assign(lPByte + prefix.Length, lPByte + lSize);
    Index = int32_t(Data.size());
}

void TTCPFrameReader::TChunkData::CreateBytes(const uint8_t* lPByte, int32_t lSize, TBytes& lBytes, bool& lCorrupted,
                                              int32_t& lIndex) {
    lIndex = -1;
    lCorrupted = false;
    lBytes.clear();
    const TSizePrefix prefix = ReadSizePrefix(lPByte, lSize);
    if (prefix.Present && prefix.Corrupt) {
        lCorrupted = true;
        return;
    }
    if (prefix.Present) {
        const int32_t n = lSize - prefix.Length;
        lBytes.assign(size_t(prefix.Total), 0);
        if (n > 0) std::memcpy(lBytes.data(), lPByte + prefix.Length, size_t(n));
        lIndex = n;
        return;
    }
    lBytes.assign(lPByte, lPByte + lSize);
}

void TTCPFrameReader::TChunkData::Append(const uint8_t* lPByte, int32_t lSize, bool lCorrupted) {
    if (lCorrupted) Corrupted = true;
    if (Corrupted || lSize <= 0) return;
    if (Index == -1) {
        Data.insert(Data.end(), lPByte, lPByte + lSize);
    } else if (size_t(Index) + size_t(lSize) > size_t(Total)) {
        Corrupted = true;
    } else {
        Data.insert(Data.end(), lPByte, lPByte + lSize);
        Index += lSize;
    }
}

TTCPFrameReader::TTCPFrameReader() : FBuffer(new uint8_t[cReceiveBufferSize + cMaxReceive]) {}

size_t TTCPFrameReader::ReceiveRoom() const {
    return FFill >= cReceiveBufferSize ? 0 : cMaxReceive;
}

void TTCPFrameReader::Received(size_t lCount) {
    FFill += std::min(lCount, ReceiveRoom());
    DoDispatching();
}

void TTCPFrameReader::DoDispatching() {
    // The chunks found are checked together (their checksums run side by side), then handled in order.
    constexpr size_t cBatch = 32;
    const uint8_t* buf = FBuffer.get();
    size_t start = 0;
    for (bool more = true; more;) {
        size_t begins[cBatch], ends[cBatch], sizes[cBatch];
        const uint8_t* payloads[cBatch];
        uint32_t sums[cBatch];
        size_t found = 0;
        for (size_t from = start; found < cBatch; ++found) {
            const size_t e = FindTerminator(buf, std::max(from + 4, FSearchFrom), FFill);
            if (e >= FFill) break;
            FSearchFrom = 0;
            begins[found] = from;
            ends[found] = e;
            payloads[found] = buf + from + 4;
            sizes[found] = e - from - 4;
            from = e + 3;
        }
        more = found == cBatch;
        HashBuffers64(found, payloads, sizes, sums);
        for (size_t i = 0; i < found; ++i) {
            const uint16_t field = Load16(buf + begins[i]);
            const bool corrupt = uint16_t(sums[i]) != Load16(buf + begins[i] + 2);
            // Consumed before it is handled: a handler that fails must not see the chunk again, and the
            // chunks after it in this read are still handled.
            start = ends[i] + 3;
            Guarded(this, u"DoDispatching", [&] { HandleChunk(field, payloads[i], int32_t(sizes[i]), corrupt); });
        }
    }
    if (start > 0) {
        std::memmove(FBuffer.get(), buf + start, FFill - start);
        FFill -= start;
    }
    // Every byte left has been searched; a terminator may only have begun in the last two.
    FSearchFrom = FFill > 2 ? FFill - 2 : 0;
}

size_t TTCPFrameReader::FindPending(uint16_t lCommand) const {
    for (size_t i = FPending.size(); i-- > 0;)
        if (FPending[i]->Command == lCommand) return i;
    return FPending.size();
}

void TTCPFrameReader::RemovePending(size_t lIndex) {
    FPendingBytes -= FPending[lIndex]->Held();
    FPending.erase(FPending.begin() + ptrdiff_t(lIndex));
}

void TTCPFrameReader::Account(TChunkData& lData, size_t lOldHeld) {
    FPendingBytes = FPendingBytes - lOldHeld + lData.Held();
    if (!lData.Corrupted && FPendingBytes <= cMaxPendingBytes) return;
    // Beyond the bound the command is given up: it is reported as corrupt when its last chunk comes.
    lData.Corrupted = true;
    FPendingBytes -= lData.Held();
    TBytes().swap(lData.Data);
    lData.Total = -1;
}

void TTCPFrameReader::AddChunk(uint16_t lField, const uint8_t* lPayload, int32_t lSize, bool lCorrupt) {
    const size_t i = FindPending(lField);
    if (i < FPending.size()) {
        TChunkData& d = *FPending[i];
        const size_t old = d.Held();
        if (!d.Corrupted && d.Index == -1 && FPendingBytes + size_t(lSize) > cMaxPendingBytes) lCorrupt = true;
        d.Append(lPayload, lSize, lCorrupt);
        Account(d, old);
        return;
    }
    const TSizePrefix prefix = ReadSizePrefix(lPayload, lSize);
    const size_t announced = prefix.Present && !prefix.Corrupt ? size_t(prefix.Total) : size_t(lSize);
    if (FPendingBytes + announced > cMaxPendingBytes) lCorrupt = true;
    TBytes spare = !lCorrupt && OnSpare && prefix.Present && !prefix.Corrupt ? OnSpare(announced) : TBytes();
    FPending.push_back(std::make_unique<TChunkData>(lField, lCorrupt, lSize, lPayload, std::move(spare)));
    Account(*FPending.back(), 0);
}

void TTCPFrameReader::HandleChunk(uint16_t lField, const uint8_t* lPayload, int32_t lSize, bool lCorrupt) {
    if (!(lField & cLastChunk)) {
        AddChunk(lField, lPayload, lSize, lCorrupt);
        return;
    }
    const uint16_t id = lField & 0x7FFF;
    bool corrupt = lCorrupt;
    int32_t expected = 0;
    TBytes bytes;
    const size_t i = FindPending(id);
    if (i < FPending.size()) {
        TChunkData& d = *FPending[i];
        if (d.Corrupted) corrupt = true;
        if (!corrupt) {
            const size_t old = d.Held();
            d.Append(lPayload, lSize, false);
            Account(d, old);
            corrupt = d.Corrupted;
            expected = d.Index < 0 ? -1 : d.Total; // with a size prefix, all announced bytes must have come
        }
        if (!corrupt) {
            FPendingBytes -= d.Held();
            bytes = std::move(d.Data);
            d.Data.clear();
            d.Total = -1;
        }
        RemovePending(i);
    } else if (!corrupt) {
        // A single chunk: a prefix that cannot match its data is refused before anything is allocated.
        const TSizePrefix prefix = ReadSizePrefix(lPayload, lSize);
        if (prefix.Present && prefix.Total != lSize - prefix.Length)
            corrupt = true;
        else
            TChunkData::CreateBytes(lPayload, lSize, bytes, corrupt, expected);
    }
    if (!corrupt && expected >= 0 && bytes.size() != size_t(expected)) corrupt = true;
    Complete(id, std::move(bytes), corrupt);
}

void TTCPFrameReader::Complete(uint16_t lCommand, TBytes&& lBytes, bool lCorrupt) {
    if (lCorrupt) {
        if (OnDataCorrupt) OnDataCorrupt(lCommand);
        return;
    }
    if (lCommand >= 100) {
        if (OnCommand) OnCommand(lCommand, std::move(lBytes));
    } else if (lCommand == 2 || lCommand == 3) {
        if (OnTest) OnTest(lCommand == 2);
    } else if (lCommand == 4) {
        FTestReport.Initialize(std::move(lBytes));
        FRemoteTestBitsPerSecond = FTestReport.GetInteger(100);
    }
    // other session-layer ids are dropped
}
