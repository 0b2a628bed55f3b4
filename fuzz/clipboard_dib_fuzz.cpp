// Feeds arbitrary bytes, as the device-independent bitmap another program put on the clipboard, to the
// reader that makes a BMP file of it and to the decoder behind it; a picture that decodes is written back
// as a clipboard bitmap and reads again with the same opaque pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/desktop/vxCommonClipboard.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int64_t cMaxDecodedPixels = int64_t(1) << 22;

std::unique_ptr<TvxBitmap> Decode(const TBytes& lDib) {
    const TBytes file = TvxClipboard::BmpFileFromDib(lDib);
    if (file.empty()) return nullptr;
    if (file.size() != lDib.size() + 14 || file[0] != 'B' || file[1] != 'M') abort();
    // The toolkit's decoder bounds a picture at 256 MB; pictures that large only slow the search down.
    auto field = [&](size_t at) {
        return int64_t(int32_t(lDib[at] | lDib[at + 1] << 8 | lDib[at + 2] << 16 | uint32_t(lDib[at + 3]) << 24));
    };
    if (std::abs(field(4)) * std::abs(field(8)) > cMaxDecodedPixels) return nullptr;
    TBytesStream stream(file);
    stream.SetPosition(0);
    try {
        return std::unique_ptr<TvxBitmap>(TvxBitmap::CreateFromStream(stream));
    } catch (const EvxBitmapError&) {
        return nullptr;
    }
}

bool SamePixels(TvxBitmap& a, TvxBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    TBitmapData da, db;
    if (!a.Map(TMapAccess::Read, da)) return false;
    if (!b.Map(TMapAccess::Read, db)) {
        a.Unmap(da);
        return false;
    }
    // The clipboard's 32-bit form carries no alpha (readers take it as opaque): opaque pixels must match.
    bool same = true;
    for (int y = 0; y < da.Height && same; ++y) {
        const uint8_t* pa = da.Data + size_t(y) * da.Pitch;
        const uint8_t* pb = db.Data + size_t(y) * db.Pitch;
        for (int x = 0; x < da.Width && same; ++x, pa += 4, pb += 4)
            same = pa[3] != 0xFF || std::memcmp(pa, pb, 4) == 0;
    }
    a.Unmap(da);
    b.Unmap(db);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<TvxBitmap> picture = Decode(data ? TBytes(data, data + size) : TBytes());
    if (!picture) return 0;
    if (picture->Width() <= 0 || picture->Height() <= 0) abort();
    if (int64_t(picture->Width()) * picture->Height() > 1 << 20) return 0;
    const std::unique_ptr<TvxBitmap> again = Decode(TvxClipboard::DibFromBitmap(*picture));
    if (!again || !SamePixels(*picture, *again)) abort();
    return 0;
}
