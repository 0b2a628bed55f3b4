// The bitmap's decoding of image files, through the toolkit's image readers.
#include "common/desktop/vxBitmap.Desktop.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.SystemClipboard.h"

// Carries pictures between TvxBitmap and the toolkit's TBitmap, in both directions, as BGRA rows.
// Decoding runs through a temporary TBitmap and a pixel buffer into a new TvxBitmap, which the
// caller must delete. The way back maps the bitmap for reading and passes its rows on.
TvxBitmap* TvxBitmap::CreateFromStream(TStream& lStream) {
    TBitmap decoded;
    std::vector<uint8_t> pixels;
    int pitch = 0;
    if (!decoded.LoadFromStream(lStream) || !BitmapPixelsBGRA(decoded, pixels, pitch))
        throw EvxBitmapError(u"The image cannot be decoded");
    auto result = std::make_unique<TvxBitmap>(decoded.GetWidth(), decoded.GetHeight());
    TBitmapData d;
    if (result->Map(TMapAccess::Write, d)) {
        // The two pitches can differ, so rows go over one at a time, and just Width x 4 bytes of
        // each, 12 for a width of 3.
        for (int y = 0; y < d.Height; ++y)
            std::copy_n(pixels.data() + size_t(y) * pitch, size_t(d.Width) * 4, d.Data + size_t(y) * d.Pitch);
        result->Unmap(d);
    }
    return result.release();
}

bool CopyToToolkitBitmap(const TvxBitmap& lSource, TBitmap& lTarget) {
    // Mapping for reading leaves the picture as it is.
    auto& source = const_cast<TvxBitmap&>(lSource);
    TBitmapData d;
    if (!source.Map(TMapAccess::Read, d) || d.Width <= 0 || d.Height <= 0) {
        SetBitmapPixelsBGRA(lTarget, nullptr, 0, 0, 0);
        return false;
    }
    SetBitmapPixelsBGRA(lTarget, d.Data, d.Width, d.Height, d.Pitch);
    source.Unmap(d);
    return true;
}
