// Feeds an arbitrary byte stream to the pipes' message reader in reads of varying size, as another local
// program would send it; and, as a second check, cuts the input into messages, sends them through the
// encoder and reads them back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/NamedPipes.h"

namespace {

// Small, so that announced lengths above it are common and the reader's refusal is exercised.
constexpr uint32_t cFuzzMax = 8192;

void FeedStream(const uint8_t* data, size_t size) {
    TPipeMessageReader reader(cFuzzMax);
    size_t step = size > 0 ? size_t(data[0]) % 29 + 1 : 1;
    for (size_t pos = 0; pos < size;) {
        size_t room = 0;
        uint8_t* space = reader.Space(room);
        if (!space || room == 0) abort(); // an incomplete message always has room
        const size_t n = std::min({step, size - pos, room});
        std::memcpy(space, data + pos, n);
        pos += n;
        if (!reader.Commit(n)) return; // the pipe end would drop the connection here
        if (reader.Capacity() > cFuzzMax + 4096) abort();
        if (reader.HasMessage() && reader.TakeMessage().size() > cFuzzMax) abort();
        step = step * 7 % 1021 + 1;
    }
}

void RoundTrip(const uint8_t* data, size_t size) {
    std::vector<TBytes> messages(1);
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '|')
            messages.emplace_back();
        else
            messages.back().push_back(data[i]);
    TBytes wire;
    for (const TBytes& m : messages) {
        const TBytes e = EncodePipeMessage(nullptr, 0, m.data(), m.size());
        wire.insert(wire.end(), e.begin(), e.end());
    }
    TPipeMessageReader reader(cFuzzMax);
    size_t next = 0;
    for (size_t pos = 0; pos < wire.size();) {
        size_t room = 0;
        uint8_t* space = reader.Space(room);
        const size_t n = std::min(room, wire.size() - pos);
        if (!space || n == 0) abort();
        std::memcpy(space, wire.data() + pos, n);
        pos += n;
        if (!reader.Commit(n)) abort();
        if (reader.HasMessage() && (next >= messages.size() || reader.TakeMessage() != messages[next++])) abort();
    }
    if (next != messages.size()) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FeedStream(data, size);
    if (size <= cFuzzMax) RoundTrip(data, size);
    return 0;
}
