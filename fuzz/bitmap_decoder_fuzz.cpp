// Decodes arbitrary bytes as frames and alpha planes of the bitmap codec into a picture of exactly its size, so
// AddressSanitizer sees any read past the input or write past the picture. The first three bytes choose the
// picture size and the decoder's settings; the rest is the frame, decoded twice so that the predictors, the
// palette and the cache carry damaged state into the second pass.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "share/codec/vxBitmapCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int width = 1 + data[0] % 97, height = 1 + data[1] % 67;
    const bool cache = data[2] & 1, alpha = data[2] & 2;
    const uint8_t* frame = data + 3;
    const int frameSize = static_cast<int>(size - 3);
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height, 0xFF000000u);
    TvxBitmapDecoder decoder(cache);
    decoder.InitDecoder(width, height, 0);
    for (int pass = 0; pass < 2; ++pass) {
        try {
            if (alpha && pass == 1)
                decoder.DecodeAlpha(frame, frameSize, picture.data());
            else
                decoder.Decode(frame, frameSize, picture.data());
        } catch (const Exception&) {
            // a version the decoder does not know
        }
        const TRect& r = decoder.GetInvalidateRect();
        if (r.Left < 0 || r.Top < 0) abort();
    }
    try {
        TvxBitmapDecoder::DecodeHeader(frame, frameSize);
    } catch (const Exception&) {
    }
    return 0;
}
