/*
 * Keeps cursor shapes by hash in a least-recently-used store, and the last pointer state of a view
 * under a lock of its own. A hit renews the shape's use number and leaves the current shape alone;
 * a miss builds the shape, makes it current and evicts old ones, all in one hold of FLock.
 */
#include "conference/vxShareCursors.h"

#include "common/vxLog.h"

#include <algorithm>

TvxCursor::TvxCursor(int32_t lHashCode, const TPoint& lHotSpot, const TBytes& lImage)
    : FHashCode(lHashCode), FHotSpot(lHotSpot) {
    if (!lImage.empty()) FBitmap.reset(TvxBitmap::CreateFromByteArray(lImage));
}

TBytes TvxCursor::GetBitmapData() const {
    return FBitmap ? FBitmap->ToByteArray() : TBytes{};
}

std::shared_ptr<TvxCursor> TvxCursors::AddCursor(int32_t lCursorHash, const TBytes& lCursorImage,
                                                 const TPoint& lCursorHotSpot) {
    TLockGuard g(FLock);
    if (const auto it = FCursors.find(lCursorHash); it != FCursors.end()) {
        it->second.LastUse = ++FUseCount;
        return it->second.Cursor;
    }
    // Built before the map is touched, so an image that raises leaves the store unchanged.
    auto cursor = std::make_shared<TvxCursor>(lCursorHash, lCursorHotSpot, lCursorImage);
    const TvxBitmap* bitmap = cursor->GetBitmap();
    // Four bytes a pixel: a 32 x 32 shape counts 4096. Negative sides count as 0.
    const size_t bytes = bitmap ? size_t(std::max(bitmap->Width(), 0)) * size_t(std::max(bitmap->Height(), 0)) * 4 : 0;
    FCursors[lCursorHash] = TEntry{cursor, ++FUseCount, bytes};
    FBytes += bytes;
    FCurrentCursor = cursor;
    Evict(lCursorHash);
    return cursor;
}

void TvxCursors::Evict(int32_t lKeep) {
    // One shape always stays, even if it alone exceeds the byte limit. With two or more there is
    // always one besides lKeep, so the search below finds an entry.
    while (FCursors.size() > 1 && (FCursors.size() > cMaxCursors || FBytes > cMaxCursorBytes)) {
        auto oldest = FCursors.end();
        for (auto it = FCursors.begin(); it != FCursors.end(); ++it)
            if (it->first != lKeep && (oldest == FCursors.end() || it->second.LastUse < oldest->second.LastUse))
                oldest = it;
        FBytes -= oldest->second.Bytes;
        // A dropped shape must not stay current, or the store would keep its pixels alive
        // uncounted.
        if (FCurrentCursor == oldest->second.Cursor) FCurrentCursor.reset();
        FCursors.erase(oldest);
    }
}

std::shared_ptr<TvxCursor> TvxCursors::GetCursor(int32_t lCursorHash) {
    TLockGuard g(FLock);
    const auto it = FCursors.find(lCursorHash);
    if (it == FCursors.end()) return nullptr;
    it->second.LastUse = ++FUseCount;
    return it->second.Cursor;
}

std::shared_ptr<TvxCursor> TvxCursors::GetCurrentCursor() {
    TLockGuard g(FLock);
    return FCurrentCursor;
}

int32_t TvxCursors::Count() {
    TLockGuard g(FLock);
    return int32_t(FCursors.size());
}

void TPointerCursor::Show(TvxBitmap*, const TPoint& lPoint, std::shared_ptr<TvxCursor> lCursor, bool lMouseDown) {
    Guarded(this, u"Show", [&] {
        TLockGuard g(FPointerLock);
        FPointer = lPoint;
        FPointerCursor = std::move(lCursor);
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
