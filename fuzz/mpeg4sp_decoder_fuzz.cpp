// Received MPEG-4 Simple Profile video packets: the decoder raises on damage and never reads out of bounds;
// a key picture (00 00 01 B0) must come first.
#include "fuzz/VideoPacketFuzz.h"
#include "media/vxMpeg4SpCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzVideoPackets<TvxMpeg4SpVideoDecoder, TvxMpeg4SpVideoDecoderParams>(data, size);
}
