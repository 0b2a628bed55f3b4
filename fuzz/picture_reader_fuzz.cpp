// Feeds arbitrary bytes to the toolkit's picture reader, as pictures from peers and servers reach it
// (contacts' pictures, message pictures, logos). A picture that loads writes out as PNG and reads back to the
// same size and opaque pixels (others go through premultiplied alpha).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/OffscreenFuzz.h"
#include "platform/fmx/FMX.Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOffscreenFuzz();
    if (size > 1 << 18) return 0;
    TBytesStream in(TBytes(data, data + size));
    TBitmap picture;
    if (!picture.LoadFromStream(in) || picture.IsEmpty()) return 0;
    TMemoryStream png;
    if (!picture.SaveToStream(png)) abort();
    png.SetPosition(0);
    TBitmap back;
    if (!back.LoadFromStream(png) || back.GetWidth() != picture.GetWidth() || back.GetHeight() != picture.GetHeight())
        abort();
    for (int y = 0; y < picture.GetHeight(); y += 7)
        for (int x = 0; x < picture.GetWidth(); x += 7)
            if (picture.GetPixel(x, y) >> 24 == 0xFF && back.GetPixel(x, y) != picture.GetPixel(x, y)) abort();
    return 0;
}
