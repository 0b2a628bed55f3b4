// The media stream commands a viewer receives (1383-1386): the first byte picks the command, the rest is
// its payload. Headers are read first so that batches are parsed too.
#include <cstddef>
#include <cstdint>

#include "media/files/vxMediaSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const TBytes headers = [] {
        TvxMediaSocketOutput o(1);
        o.SetAudioHeader(48000);
        o.SetVideoHeader(320, 240, 320, 240, 25, 25);
        TBytes h;
        o.OnOutBytes = [&](TObject*, const TBytes& b, uint16_t) { h = b; };
        o.WriteHeaders();
        return h;
    }();
    TvxMediaSocketInput in;
    uint64_t sum = 0;
    in.OnMediaAudioPacketReceived = [&](TObject*, const uint8_t* d, int32_t n, int32_t) {
        for (int32_t i = 0; i < n; ++i)
            sum += d[i];
    };
    in.OnMediaVideoPacketReceived = [&](TObject*, const uint8_t* d, int32_t n, int32_t, bool) {
        for (int32_t i = 0; i < n; ++i)
            sum += d[i];
    };
    in.OnMediaState = [&](TObject*, TvxMediaState s) { sum += s; };
    in.HandleCommand(headers, cMediaHeaders);
    const uint16_t command = uint16_t(cMediaHeaders + data[0] % 4);
    const TBytes payload(data + 1, data + size);
    try {
        in.HandleCommand(payload, command);
    } catch (const EvxTobrelMediaSocketError&) {
    }
    TvxMediaSocketInput::GetStreamIdFromCommand(payload, command);
    return int(sum & 0);
}
