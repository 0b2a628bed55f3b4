// Feeds an arbitrary byte stream to the frame reader in reads of varying size; and, as a second
// check, sends the input as one command through the frame writer and reads it back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/vxSocketFraming.h"

namespace {

void FeedStream(const uint8_t* data, size_t size) {
    TTCPFrameReader reader;
    reader.OnCommand = [](uint16_t id, TBytes&& b) {
        if (id < 100 || b.size() >= size_t(cMaxPrefixedCommand) + cMaxPendingBytes) abort();
    };
    reader.OnDataCorrupt = [](uint16_t) {};
    reader.OnTest = [](bool) {};
    size_t step = size > 0 ? size_t(data[0]) * 37 + 1 : 1;
    for (size_t pos = 0; pos < size;) {
        const size_t room = reader.ReceiveRoom();
        if (room == 0) return; // the session would disconnect here
        const size_t n = std::min({step, size - pos, room});
        std::memcpy(reader.ReceiveBuffer(), data + pos, n);
        reader.Received(n);
        pos += n;
        step = step * 5 % 9973 + 1;
        if (reader.GetPendingBytes() > cMaxPendingBytes + cMaxPrefixedCommand) abort();
    }
}

void RoundTrip(const uint8_t* data, size_t size) {
    const uint16_t id = size >= 2 ? uint16_t(100 + (data[0] | data[1] << 8) % 32000) : 100;
    TBytes wire;
    TTCPFrameWriter writer;
    writer.OnWrite = [&](const uint8_t* p, size_t n) {
        wire.insert(wire.end(), p, p + n);
        return int64_t(n);
    };
    writer.SendCommand(id, data, size, false);
    writer.Flush();
    TTCPFrameReader reader;
    int delivered = 0;
    reader.OnCommand = [&](uint16_t got, TBytes&& b) {
        if (got != id || b.size() != size || (size && std::memcmp(b.data(), data, size) != 0)) abort();
        ++delivered;
    };
    reader.OnDataCorrupt = [](uint16_t) { abort(); };
    for (size_t pos = 0; pos < wire.size();) {
        const size_t n = std::min(wire.size() - pos, reader.ReceiveRoom());
        if (n == 0) abort();
        std::memcpy(reader.ReceiveBuffer(), wire.data() + pos, n);
        reader.Received(n);
        pos += n;
    }
    if (delivered != 1) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FeedStream(data, size);
    // Not commands a sender may produce: those whose size prefix would be refused, and those that
    // begin like a size prefix (the protocol keeps entry 10 away from the start of a payload).
    const bool prefixLike = size >= 2 && data[0] == 0x0A && data[1] == 0x20;
    if (size < size_t(cMaxPrefixedCommand) && !prefixLike) RoundTrip(data, size);
    return 0;
}
