// The common body of the video decoders' fuzz targets: packets are separated by the marker FF FE, so one
// corpus file holds a stream of several, decoded into both kinds of picture the client asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/vxCodec.h"

template <class TDecoder, class TParams> int FuzzVideoPackets(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    for (TvxVideoColorFormat format : {cfYuv420, cfRgb32}) {
        TParams params;
        params.DstColorFormat = format;
        TDecoder decoder(params);
        size_t start = 0;
        for (size_t i = 0; i <= size; ++i) {
            if (i < size && !(i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE)) continue;
            TvxVideoFrame* frame = nullptr;
            try {
                decoder.DecodeFrame(data + start, int(i - start), frame);
            } catch (const EvxCodecError&) {
            } catch (const EInvalidOperation&) {
            }
            start = i + 2;
            ++i;
        }
    }
    return 0;
}
