// Received MPEG-4 Simple Profile video packets: the decoder raises on damage and never reads out of bounds.
// Packets are separated by the marker FF FE; a key picture (00 00 01 B0) must come first.
#include <cstddef>
#include <cstdint>

#include "media/vxMpeg4SpCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    for (TvxVideoColorFormat format : {cfYuv420, cfRgb32}) {
        TvxMpeg4SpVideoDecoderParams params;
        params.DstColorFormat = format;
        TvxMpeg4SpVideoDecoder decoder(params);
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
