// Chunk framing of the session's byte stream.
#include "net/vxSocketTCPFraming.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Cuts commands into checksummed chunks for sending and rebuilds commands from the received byte
// stream. SendCommand chooses where to cut a payload, BuildChunk frames the cut and packs it into
// FSend or FChunk, and Flush hands both to OnWrite. In the other direction Received extends the
// filled part of FBuffer and Parse splits it at terminators, gathering commands of several chunks
// in FPending until Complete reports them. Both directions rely on FindEOS and TCPHashBuffer64, so
// a change to either affects both ends. SendCommand leaves its last chunk buffered, so a Flush has
// to follow.
constexpr uint8_t cTerminator[3] = {0x45, 0x4F, 0x53};  // "EOS"
constexpr int cHeader = 4;
constexpr int cOverhead = 7;  // header and terminator
constexpr int cPrefix = 7;    // 0x0A 0x20 width length
constexpr uint32_t cNoPrefixLength = 0x534F45;  // its prefix would spell "EOS"

// Lane sums add the two 32-bit halves separately; bit 31 of each lane is summed without its carry.
constexpr uint64_t cLaneTop = 0x8000000080000000ULL;
// Keeps a carry out of the low half from reaching the high half: with low halves 0xFFFFFFFF and 1,
// the masked sum gives 0x80000000 and the xor clears that bit, leaving 0.
inline uint64_t LaneSum(uint64_t a, uint64_t b) { return ((a & ~cLaneTop) + (b & ~cLaneTop)) ^ ((a ^ b) & cLaneTop); }

[[maybe_unused]] inline uint64_t Step(uint64_t s, uint64_t b) {
    s = LaneSum(s, b);
    const uint64_t t = LaneSum(s, s << 10);
    // The shifts run over all 64 bits, so bits do cross between the halves here although the sums
    // keep them apart.
    return t ^ (t >> 6);
}

const uint8_t* FindEOS(const uint8_t* from, const uint8_t* end) {
    // memchr skips ahead far faster than a general substring search.
    while (end - from >= 3) {
        // Leaving the last two bytes out of the search guarantees that e[1] and e[2] lie before
        // end.
        const auto* e = static_cast<const uint8_t*>(std::memchr(from, cTerminator[0], size_t(end - from - 2)));
        if (!e) return nullptr;
        if (e[1] == cTerminator[1] && e[2] == cTerminator[2]) return e;
        // Moves on by one byte only, so that in "EEOS" the second 0x45 is still tried as a start.
        from = e + 1;
    }
    return nullptr;
}

void PutWord(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

// Mixes the data in 8-byte groups, the last one padded with zeros, then folds the 64-bit state to
// 32 bits. An empty input touches no memory and gives 0, so lData may be null when lSize is 0.
uint32_t TCPHashBuffer64(const uint8_t* lData, size_t lSize) {
    uint64_t tail = 0;
    const size_t full = lSize & ~size_t(7);
    if (full < lSize) std::memcpy(&tail, lData + full, lSize - full);
    uint64_t s;
#if defined(__SSE2__)
    // Both lanes in one register: 32-bit adds, 64-bit shifts, as the checksum defines them.
    __m128i v = _mm_setzero_si128();
    auto step = [&v](__m128i b) {
        v = _mm_add_epi32(v, b);
        const __m128i t = _mm_add_epi32(v, _mm_slli_epi64(v, 10));
        v = _mm_xor_si128(t, _mm_srli_epi64(t, 6));
    };
    for (size_t i = 0; i < full; i += 8) step(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lData + i)));
    // A partial group goes through the same step as a full one, in both branches, so that the two
    // builds give the same checksum.
    if (full < lSize) step(_mm_cvtsi64_si128(int64_t(tail)));
    s = uint64_t(_mm_cvtsi128_si64(v));
#else
    s = 0;
    for (size_t i = 0; i < full; i += 8) {
        uint64_t b;
        std::memcpy(&b, lData + i, 8);  // little-endian host
        s = Step(s, b);
    }
    if (full < lSize) s = Step(s, tail);
#endif
    uint64_t t = LaneSum(s, s << 3);
    s = t ^ (t >> 11);
    t = LaneSum(s, s << 15);
    return uint32_t(t) + uint32_t(t >> 32);
}

// ---------------------------------------------------------------- writer

void TTCPChunkWriter::Flush() {
    // FSend goes out first because a chunk still held in FChunk was built after everything in
    // FSend.
    if (FSendLength > 0 && OnWrite) OnWrite(FSend, FSendLength);
    if (FChunkLength > 0 && OnWrite) OnWrite(FChunk, FChunkLength);
    FSendLength = 0;
    FChunkLength = 0;
}

// Returns how many bytes of lData went into the chunk, which is cPrefix fewer than lCount when the
// prefix needs their room; the caller has to advance by this result. A chunk built while FSend is
// empty stays in FChunk until the next call or Flush, otherwise it is appended to FSend.
int TTCPChunkWriter::BuildChunk(uint16_t lField, const TBytes& lData, int lPos, int lCount, bool lFirst) {
    if (FChunkLength > 0) {
        if (FSendLength + FChunkLength + lCount + cOverhead > cBufferSize) {
            Flush();
        } else {
            // FChunk is about to be overwritten, so the chunk waiting there moves to FSend first.
            std::memcpy(FSend + FSendLength, FChunk, size_t(FChunkLength));
            FSendLength += FChunkLength;
            FChunkLength = 0;
        }
    } else if (FSendLength > 0 && FSendLength + lCount + cOverhead > cBufferSize) {
        Flush();
    }
    PutWord(FChunk, lField);
    int length = cHeader;
    int consumed = lCount;
    const uint32_t total = uint32_t(lData.size());
    // The prefix announces the whole command's size so the reader can allocate once. It is left
    // out when the first cut is no longer than the prefix itself, and the reader then gathers the
    // command piece by piece.
    if (lFirst && lCount > cPrefix && total != cNoPrefixLength) {
        const uint8_t prefix[cPrefix] = {0x0A, 0x20, 0x04, uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16),
                                         uint8_t(total >> 24)};
        std::memcpy(FChunk + length, prefix, cPrefix);
        length += cPrefix;
        // With an empty buffer and lCount 4089, the prefix would make 4103 bytes, so only 4082
        // data bytes are taken and the chunk is exactly 4096.
        if (FSendLength + lCount + cPrefix + cOverhead > cBufferSize) consumed = lCount - cPrefix;
    }
    if (consumed > 0) std::memcpy(FChunk + length, lData.data() + lPos, size_t(consumed));
    length += consumed;
    // The checksum covers the prefix and the data but not the header, so it can only be taken once
    // both are in place.
    PutWord(FChunk + 2, uint16_t(TCPHashBuffer64(FChunk + cHeader, size_t(length - cHeader))));
    std::memcpy(FChunk + length, cTerminator, 3);
    length += 3;
    FChunkLength = length;
    if (FSendLength > 0) {
        if (FSendLength + FChunkLength > cBufferSize) {
            // Flush sends the waiting chunk too; keep this one back until the buffer is out.
            const int keep = FChunkLength;
            FChunkLength = 0;
            Flush();
            FChunkLength = keep;
        } else {
            std::memcpy(FSend + FSendLength, FChunk, size_t(FChunkLength));
            FSendLength += FChunkLength;
            FChunkLength = 0;
        }
    }
    if (OnChunk) OnChunk(lField, length);
    return consumed;
}

// Sends at least one chunk even for an empty command, because the reader needs a chunk with the
// top bit set to complete it. The top bit of lCommand is masked off, as it marks the last chunk.
void TTCPChunkWriter::SendCommand(uint16_t lCommand, const TBytes& lData, bool lPriority) {
    const int size = int(lData.size());
    int pos = 0;
    int e = -2;  // the next "EOS" at or after pos: -2 not searched yet, -1 none left
    do {
        int free = cBufferSize - FSendLength - FChunkLength;
        // When less than half the buffer is free, the cut is sized for an empty one. With 3000
        // bytes waiting, a remainder of 100 still fits behind them, while one of 2000 makes
        // BuildChunk flush first.
        if (free < cBufferSize / 2) free = cBufferSize;
        const int room = free - cOverhead;
        const int remaining = size - pos;
        const uint8_t* base = lData.data();
        // The position found stays valid until pos passes it, which saves searching the rest of
        // the payload again for every chunk.
        if (e == -2 || (e >= 0 && e < pos)) {
            const uint8_t* eos = size > 0 ? FindEOS(base + pos, base + size) : nullptr;
            e = eos ? int(eos - base) : -1;
        }
        int consumed;
        if (e >= 0 && room >= e - pos + 1) {
            // Cuts just after the first terminator byte, so no payload holds the full sequence. At
            // least two bytes remain after such a cut, so a last chunk still follows.
            consumed = BuildChunk(lCommand & 0x7FFF, lData, pos, e - pos + 1, pos == 0);
        } else if (room < remaining) {
            consumed = BuildChunk(lCommand & 0x7FFF, lData, pos, room, pos == 0);
        } else {
            // The last chunk passes false for lFirst, so a command that fits in one chunk carries
            // no size prefix.
            consumed = BuildChunk(uint16_t((lCommand & 0x7FFF) | 0x8000), lData, pos, remaining, false);
        }
        pos += consumed;
        // Waiting priority commands go out whole between two chunks of an ordinary one. The nested
        // call passes true, so it does not ask for further priority commands itself.
        if (!lPriority && OnNextPriority) {
            while (TTCPCommandPtr p = OnNextPriority()) {
                SendCommand(p->GetCommand(), p->GetData(), true);
                if (Terminated()) break;
            }
        }
    } while (pos < size && !Terminated());
}

// ---------------------------------------------------------------- reader

TBytes TTCPChunkReader::CreateBytes(const uint8_t* lPByte, int lSize, bool& lCorrupted, int32_t& lIndex) {
    lIndex = -1;
    lCorrupted = false;
    TBytes bytes;
    if (lSize >= 3 && lPByte[0] == 0x0A && lPByte[1] == 0x20) {
        const int w = lPByte[2];
        if (w < 5 && lSize >= w + 3) {
            uint32_t value = 0;
            for (int i = 0; i < w; ++i) value |= uint32_t(lPByte[3 + i]) << (8 * i);
            const int64_t total = int32_t(value);
            const int rest = lSize - w - 3;
            // A value of 2^31 or more turns negative in the int32_t cast and is rejected here,
            // before anything is allocated.
            if (total < 0 || total >= cMaxCommand || total < rest) {
                lCorrupted = true;
            } else {
                bytes.assign(size_t(total), 0);
                if (rest > 0) std::memcpy(bytes.data(), lPByte + w + 3, size_t(rest));
                lIndex = rest;
            }
        }
    }
    if (lIndex == -1 && !lCorrupted) bytes.assign(lPByte, lPByte + lSize);
    return bytes;
}

void TTCPChunkReader::TChunkData::Append(const uint8_t* lPByte, int lSize, bool lCorrupted) {
    // Corruption sticks: once set, later chunks of the command add nothing.
    if (lCorrupted) Corrupted = true;
    if (Corrupted) return;
    if (Index == -1) {
        // Without an announced length, a command still may not grow without bound.
        if (int64_t(Data.size()) + lSize >= cMaxCommand) {
            Corrupted = true;
            TBytes().swap(Data);
            return;
        }
        Data.insert(Data.end(), lPByte, lPByte + lSize);
    } else if (int64_t(Index) + lSize > int64_t(Data.size())) {
        Corrupted = true;
    } else {
        if (lSize > 0) std::memcpy(Data.data() + Index, lPByte, size_t(lSize));
        Index += lSize;
    }
}

void TTCPChunkReader::Received(int lCount) {
    FFill += lCount;
    Parse();
}

void TTCPChunkReader::Complete(uint16_t lCommand, TBytes&& lData, bool lCorrupt) {
    if (lCorrupt) {
        if (OnCorrupt) OnCorrupt(lCommand);
    } else if (OnCommand) {
        OnCommand(lCommand, std::move(lData));
    }
}

void TTCPChunkReader::Parse() {
    const uint8_t* buf = FBuffer.data();
    const uint8_t* end = buf + FFill;
    int start = 0;
    bool consumedAny = false;
    for (;;) {
        // The search starts behind the header, since its field and checksum bytes may take any
        // value, including those of the terminator.
        const uint8_t* eos = FindEOS(buf + start + cHeader, end);
        if (!eos) break;
        const int e = int(eos - buf);
        const uint16_t field = uint16_t(buf[start] | (buf[start + 1] << 8));
        const uint16_t sum = uint16_t(buf[start + 2] | (buf[start + 3] << 8));
        const uint8_t* payload = buf + start + cHeader;
        const int n = e - start - cHeader;
        bool corrupt = uint16_t(TCPHashBuffer64(payload, size_t(n))) != sum;
        const uint16_t id = field & 0x7FFF;
        auto pending = FPending.end();
        for (auto it = FPending.rbegin(); it != FPending.rend(); ++it)
            if (it->Command == id) {
                // base() points one past the element the reverse iterator refers to, hence the
                // step back.
                pending = std::prev(it.base());
                break;
            }
        if (!(field & 0x8000)) {
            if (pending != FPending.end()) {
                pending->Append(payload, n, corrupt);
            } else {
                TChunkData d;
                d.Command = id;
                d.Corrupted = corrupt;
                if (!corrupt) d.Data = CreateBytes(payload, n, d.Corrupted, d.Index);
                // A corrupt first chunk is kept as an entry too, so that later chunks find it and
                // the command is reported once, at its last chunk. As entries are added only when
                // none matches, there is at most one per id.
                FPending.push_back(std::move(d));
            }
        } else {
            TBytes data;
            int32_t expected = 0;
            if (pending != FPending.end()) {
                if (pending->Corrupted) corrupt = true;
                if (!corrupt) {
                    pending->Append(payload, n, false);
                    corrupt = pending->Corrupted;
                    data = std::move(pending->Data);
                    expected = pending->Index;
                }
                FPending.erase(pending);
            } else if (!corrupt) {
                data = CreateBytes(payload, n, corrupt, expected);
            }
            // An announced size must be filled exactly; -1 means none was announced and the check
            // does not apply.
            if (!corrupt && expected >= 0 && int64_t(data.size()) != expected) corrupt = true;
            Complete(id, std::move(data), corrupt);
        }
        start = e + 3;
        consumedAny = true;
    }
    if (consumedAny) {
        const int rest = FFill - start;
        // Moves the unfinished chunk to the front, so that Tail() continues it with the next
        // bytes.
        if (rest > 0) std::memmove(FBuffer.data(), buf + start, size_t(rest));
        FFill = rest;
    }
}
