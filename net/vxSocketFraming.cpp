// Chunk framing of the session byte stream.
#include "net/vxSocketFraming.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "common/vxLog.h"
#include "net/vxSocketCommon.h"

namespace {

constexpr uint8_t cTerminator[3] = {'E', 'O', 'S'};
constexpr int64_t cSlowWriteNs = 5000000; // a write that blocks this long shows what the line can take
constexpr int32_t cPeakSeconds = 3;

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

inline uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline uint16_t Load16(const uint8_t *p) {
    return uint16_t(p[0] | (p[1] << 8));
}

inline void Store16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// First "EOS" starting in [from, size), or size when there is none.
size_t FindTerminator(const uint8_t *data, size_t from, size_t size) {
    while (size >= 3 && from <= size - 3) {
        const void *hit = std::memchr(data + from, 'E', size - 2 - from);
        if (!hit) return size;
        const size_t e = size_t(static_cast<const uint8_t *>(hit) - data);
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

TSizePrefix ReadSizePrefix(const uint8_t *p, int32_t n) {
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

uint32_t HashBuffer64(const void *lBuffer, size_t lSize) {
    const uint8_t *p = static_cast<const uint8_t *>(lBuffer);
    uint64_t s = 0;
    size_t i = 0;
    for (; i + 8 <= lSize; i += 8)
        s = Mix(s, Load64(p + i));
    if (i < lSize) {
        uint8_t tail[8] = {};
        std::memcpy(tail, p + i, lSize - i);
        s = Mix(s, Load64(tail));
    }
    uint64_t t = LaneSum(s, s << 3);
    s = t ^ (t >> 11);
    t = LaneSum(s, s << 15);
    return uint32_t(t) + uint32_t(t >> 32);
}

// ---------------------------------------------------------------- writer

TTCPFrameWriter::TTCPFrameWriter(TSendRate *lSendRate) : FSendRate(lSendRate) {}

void TTCPFrameWriter::SendCommand(uint16_t lCommand, const TBytes &lData, bool lPriority) {
    SendCommand(lCommand, lData.data(), lData.size(), lPriority);
}

void TTCPFrameWriter::SendCommand(uint16_t lCommand, const uint8_t *lData, size_t lSize, bool lPriority) {
    const uint16_t id = lCommand & 0x7FFF;
    size_t pos = 0;
    size_t eos = 0; // next "EOS" at or after pos; lSize when there is none
    bool eosKnown = false;
    do {
        size_t free = cMaxChunk - FSendCount - FChunkLength;
        if (free < cMaxChunk / 2) free = cMaxChunk;
        const size_t room = free - cChunkOverhead;
        if (!eosKnown || (eos < pos && eos != lSize)) {
            eos = FindTerminator(lData, pos, lSize);
            eosKnown = true;
        }
        size_t count;
        bool last = false;
        // The payload never holds "EOS": a chunk ends right after its "E".
        if (eos < lSize && room >= eos - pos + 1)
            count = eos - pos + 1;
        else if (room < lSize - pos)
            count = room;
        else {
            count = lSize - pos;
            last = true;
        }
        const uint16_t field = last ? uint16_t(id | cLastChunk) : id;
        pos += BuildChunk(field, lData, lSize, pos, count, !last && pos == 0);
        if (!lPriority && OnTakePriority) {
            uint16_t pid;
            TBytes pdata;
            while (OnTakePriority(pid, pdata)) {
                SendCommand(pid, pdata, true);
                pdata.clear();
            }
        }
    } while (pos < lSize && !Terminated());
}

size_t TTCPFrameWriter::BuildChunk(uint16_t lField, const uint8_t *lData, size_t lSize, size_t lPos, size_t lCount,
                                   bool lFirst) {
    if (FChunkLength > 0) {
        if (FSendCount + FChunkLength + lCount + cChunkOverhead > cMaxChunk) {
            Flush();
        } else {
            std::memcpy(FSendBuffer + FSendCount, FChunkBuffer, FChunkLength);
            FSendCount += FChunkLength;
            FChunkLength = 0;
        }
    } else if (FSendCount > 0 && FSendCount + lCount + cChunkOverhead > cMaxChunk) {
        Flush();
    }
    uint8_t *chunk = FChunkBuffer;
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
    if (copied) std::memcpy(chunk + n, lData + lPos, copied);
    n += copied;
    Store16(chunk + 2, uint16_t(HashBuffer64(chunk + 4, n - 4)));
    std::memcpy(chunk + n, cTerminator, 3);
    n += 3;
    if (OnChunkBuilt) OnChunkBuilt();
    if (FSendCount == 0) {
        FChunkLength = n;
    } else if (FSendCount + n > cMaxChunk) {
        Flush();
        FChunkLength = n;
    } else {
        std::memcpy(FSendBuffer + FSendCount, chunk, n);
        FSendCount += n;
    }
    if (FSendRate) FSendRate->Add(lField, int32_t(n));
    return copied;
}

void TTCPFrameWriter::Flush() {
    if (FSendCount > 0) WriteBytes(FSendBuffer, FSendCount);
    FSendCount = 0;
    if (FChunkLength > 0) WriteBytes(FChunkBuffer, FChunkLength);
    FChunkLength = 0;
}

void TTCPFrameWriter::WriteBytes(const uint8_t *lData, size_t lSize) {
    if (!OnWrite) return;
    const int64_t started = NowNs();
    while (lSize > 0) {
        const int64_t written = OnWrite(lData, lSize);
        if (written <= 0) break; // the reader side notices the broken connection
        lData += written;
        lSize -= size_t(written);
        if (Terminated()) break;
    }
    if (NowNs() - started > cSlowWriteNs && FSendRate && OnPeakBps) OnPeakBps(FSendRate->GetBps(cPeakSeconds, 0));
}

// ---------------------------------------------------------------- reader

TTCPFrameReader::TChunkData::TChunkData(uint16_t lCommand, bool lCorrupted, int32_t lSize, const uint8_t *lPByte)
    : Command(lCommand), Corrupted(lCorrupted), Index(-1) {
    if (!lCorrupted) CreateBytes(lPByte, lSize, Data, Corrupted, Index);
}

void TTCPFrameReader::TChunkData::CreateBytes(const uint8_t *lPByte, int32_t lSize, TBytes &lBytes, bool &lCorrupted,
                                              int32_t &lIndex) {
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

void TTCPFrameReader::TChunkData::Append(const uint8_t *lPByte, int32_t lSize, bool lCorrupted) {
    if (lCorrupted) Corrupted = true;
    if (Corrupted || lSize <= 0) return;
    if (Index == -1) {
        Data.insert(Data.end(), lPByte, lPByte + lSize);
    } else if (size_t(Index) + size_t(lSize) > Data.size()) {
        Corrupted = true;
    } else {
        std::memcpy(Data.data() + Index, lPByte, size_t(lSize));
        Index += lSize;
    }
}

TTCPFrameReader::TTCPFrameReader() : FBuffer(new uint8_t[cReceiveBufferSize]) {}

size_t TTCPFrameReader::ReceiveRoom() const {
    return std::min(cReceiveBufferSize - FFill, cMaxReceive);
}

void TTCPFrameReader::Received(size_t lCount) {
    FFill += std::min(lCount, cReceiveBufferSize - FFill);
    DoDispatching();
}

void TTCPFrameReader::DoDispatching() {
    const uint8_t *buf = FBuffer.get();
    size_t start = 0;
    try {
        for (;;) {
            const size_t e = FindTerminator(buf, std::max(start + 4, FSearchFrom), FFill);
            if (e >= FFill) break;
            FSearchFrom = 0;
            const uint16_t field = Load16(buf + start);
            const uint16_t check = Load16(buf + start + 2);
            const uint8_t *payload = buf + start + 4;
            const int32_t n = int32_t(e - start - 4);
            const bool corrupt = uint16_t(HashBuffer64(payload, size_t(n))) != check;
            // Consumed before it is handled: a handler that fails must not see the chunk again.
            start = e + 3;
            HandleChunk(field, payload, n, corrupt);
        }
    } catch (const std::exception &E) {
        LogMethodException(this, E, u"DoDispatching");
    }
    if (start > 0) {
        std::memmove(FBuffer.get(), buf + start, FFill - start);
        FFill -= start;
    }
    // A terminator may already have begun in the last two bytes.
    FSearchFrom = FFill > 2 ? FFill - 2 : 0;
}

size_t TTCPFrameReader::FindPending(uint16_t lCommand) const {
    for (size_t i = FPending.size(); i-- > 0;)
        if (FPending[i]->Command == lCommand) return i;
    return FPending.size();
}

void TTCPFrameReader::RemovePending(size_t lIndex) {
    FPendingBytes -= FPending[lIndex]->Data.size();
    FPending.erase(FPending.begin() + ptrdiff_t(lIndex));
}

void TTCPFrameReader::Account(TChunkData &lData, size_t lOldSize) {
    FPendingBytes = FPendingBytes - lOldSize + lData.Data.size();
    if (!lData.Corrupted && FPendingBytes <= cMaxPendingBytes) return;
    // Beyond the bound the command is given up: it is reported as corrupt when its last chunk comes.
    lData.Corrupted = true;
    FPendingBytes -= lData.Data.size();
    TBytes().swap(lData.Data);
}

void TTCPFrameReader::AddChunk(uint16_t lField, const uint8_t *lPayload, int32_t lSize, bool lCorrupt) {
    const size_t i = FindPending(lField);
    if (i < FPending.size()) {
        TChunkData &d = *FPending[i];
        const size_t old = d.Data.size();
        if (!d.Corrupted && d.Index == -1 && FPendingBytes + size_t(lSize) > cMaxPendingBytes) lCorrupt = true;
        d.Append(lPayload, lSize, lCorrupt);
        Account(d, old);
        return;
    }
    const TSizePrefix prefix = ReadSizePrefix(lPayload, lSize);
    const size_t announced = prefix.Present && !prefix.Corrupt ? size_t(prefix.Total) : size_t(lSize);
    if (FPendingBytes + announced > cMaxPendingBytes) lCorrupt = true;
    FPending.push_back(std::make_unique<TChunkData>(lField, lCorrupt, lSize, lPayload));
    Account(*FPending.back(), 0);
}

void TTCPFrameReader::HandleChunk(uint16_t lField, const uint8_t *lPayload, int32_t lSize, bool lCorrupt) {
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
        TChunkData &d = *FPending[i];
        if (d.Corrupted) corrupt = true;
        if (!corrupt) {
            const size_t old = d.Data.size();
            d.Append(lPayload, lSize, false);
            Account(d, old);
            corrupt = d.Corrupted;
            expected = d.Index;
        }
        if (!corrupt) {
            FPendingBytes -= d.Data.size();
            bytes = std::move(d.Data);
            d.Data.clear();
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

void TTCPFrameReader::Complete(uint16_t lCommand, TBytes &&lBytes, bool lCorrupt) {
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
