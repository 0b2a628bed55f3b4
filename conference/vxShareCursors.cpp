#include "conference/vxShareCursors.h"

#include "common/vxLog.h"

TvxCursor::TvxCursor(int32_t lHashCode, const TPoint& lHotSpot, const TBytes& lImage)
    : FHashCode(lHashCode), FHotSpot(lHotSpot) {
    if (!lImage.empty()) FBitmap.reset(TvxBitmap::CreateFromByteArray(lImage));
}

TBytes TvxCursor::GetBitmapData() const {
    return FBitmap ? FBitmap->ToByteArray() : TBytes{};
}

TvxCursor* TvxCursors::AddCursor(int32_t lCursorHash, const TBytes& lCursorImage, const TPoint& lCursorHotSpot) {
    TLockGuard g(FLock);
    auto& slot = FCursors[lCursorHash];
    if (slot) return slot.get();
    try {
        slot = std::make_unique<TvxCursor>(lCursorHash, lCursorHotSpot, lCursorImage);
    } catch (...) {
        FCursors.erase(lCursorHash);
        throw;
    }
    FCurrentCursor = slot.get();
    return FCurrentCursor;
}

TvxCursor* TvxCursors::GetCursor(int32_t lCursorHash) {
    TLockGuard g(FLock);
    const auto it = FCursors.find(lCursorHash);
    return it == FCursors.end() ? nullptr : it->second.get();
}

TvxCursor* TvxCursors::GetCurrentCursor() {
    TLockGuard g(FLock);
    return FCurrentCursor;
}

int32_t TvxCursors::Count() {
    TLockGuard g(FLock);
    return int32_t(FCursors.size());
}

void TPointerCursor::Show(TvxBitmap*, const TPoint& lPoint, TvxCursor* lCursor, bool lMouseDown) {
    Guarded(this, u"Show", [&] {
        TLockGuard g(FPointerLock);
        FPointer = lPoint;
        FPointerCursor = lCursor;
        FPointerDown = lMouseDown;
    });
}

void TPointerCursor::Hide(TvxBitmap*) {
    Guarded(this, u"Hide", [&] {
        TLockGuard g(FPointerLock);
        FPointerShowing = false;
    });
}

TRect TPointerCursor::GetBoundaryRect() {
    return Guarded(this, u"GetBoundaryRect", TRect{}, [&] {
        TLockGuard g(FPointerLock);
        return FPointerBoundaryRect;
    });
}

bool TPointerCursor::GetPointerShowing() {
    TLockGuard g(FPointerLock);
    return FPointerShowing;
}
