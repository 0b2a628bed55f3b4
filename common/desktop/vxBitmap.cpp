// Mapping copies the pixels once into straight BGRA rows, the layout of a 32-bit device-independent bitmap.
#include "common/desktop/vxBitmap.h"

#include "platform/fmx/FMX.SystemClipboard.h"

// Wraps a toolkit bitmap, or none, and lends out its pixels for reading. Map fills a buffer the
// wrapper owns and points the caller's record into it, so that pointer holds until Unmap or the
// next Map.
TvxBitmap::TvxBitmap() = default;

TvxBitmap::TvxBitmap(std::unique_ptr<TBitmap> lBitmap) : FWrappedBitmap(std::move(lBitmap)) {}

TvxBitmap::~TvxBitmap() = default;

std::unique_ptr<TvxBitmap> TvxBitmap::CreateFromStream(TStream& lStream) {
    auto bitmap = std::make_unique<TBitmap>();
    if (!bitmap->LoadFromStream(lStream)) throw EConvertError(u"Unsupported image format");
    return std::make_unique<TvxBitmap>(std::move(bitmap));
}

int32_t TvxBitmap::GetWidth() const {
    return FWrappedBitmap ? FWrappedBitmap->GetWidth() : 0;
}

int32_t TvxBitmap::GetHeight() const {
    return FWrappedBitmap ? FWrappedBitmap->GetHeight() : 0;
}

bool TvxBitmap::Map(TMapData& lData) {
    // Resetting first means a failed call leaves a null pointer and zero sizes, not values from an
    // earlier mapping.
    lData = TMapData();
    int pitch = 0;
    if (!FWrappedBitmap || FWrappedBitmap->IsEmpty() || !BitmapPixelsBGRA(*FWrappedBitmap, FMapped, pitch))
        return false;
    lData.Data = FMapped.data();
    lData.Pitch = pitch;
    lData.Width = GetWidth();
    lData.Height = GetHeight();
    return true;
}

void TvxBitmap::Unmap(TMapData& lData) {
    lData = TMapData();
    FMapped.clear();
    // Clearing alone keeps the capacity, so this asks for the memory back.
    FMapped.shrink_to_fit();
}
