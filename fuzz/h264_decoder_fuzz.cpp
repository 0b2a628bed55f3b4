// Received H.264 video packets: the decoder raises on damage and never reads or writes out of bounds.
#include "fuzz/VideoPacketFuzz.h"
#include "media/vxH264Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzVideoPackets<TvxH264VideoDecoder, TvxH264VideoDecoderParams>(data, size);
}
