// Cursor shapes of shared screens as they arrive with a presenter's pointer: a shape store keyed by the
// shape's hash, and the pointer cursor a share view keeps for the presenter's pointer.
#pragma once

#include <map>
#include <memory>

#include "common/vxBitmap.h"
#include "platform/rtl/Threads.h"

// One cursor shape: 32-bit pixels with alpha (no bitmap when the shape came without an image).
class TvxCursor : public TObject {
  public:
    // From the wire: lImage is a bitmap's byte form (TvxBitmap::ToByteArray); raises EvxBitmapError when damaged.
    TvxCursor(int32_t lHashCode, const TPoint& lHotSpot, const TBytes& lImage);
    TvxBitmap* GetBitmap() const { return FBitmap.get(); }
    int32_t GetHashCode() const { return FHashCode; }
    const TPoint& GetHotSpot() const { return FHotSpot; }
    TBytes GetBitmapData() const;

  private:
    std::unique_ptr<TvxBitmap> FBitmap;
    int32_t FHashCode = 0;
    TPoint FHotSpot;
};

// A peer can send any number of shapes, and each may be large: the store keeps the shapes used last, at most
// cMaxCursors of them and cMaxCursorBytes of pixels, and drops the one unused for longest beyond that. A shape
// stays valid while someone holds it (a share's pointer keeps its shape after the store dropped it).
// Called from the sessions' dispatch threads and the main thread; FLock guards the dictionary.
class TvxCursors : public TObject {
  public:
    // A presenter's pointer takes a few shapes; 64 leave room for many presenters in one meeting.
    static constexpr size_t cMaxCursors = 64;
    static constexpr size_t cMaxCursorBytes = size_t(16) << 20;

    // The stored shape of the hash (unchanged) or a new one made from the bytes, which becomes current.
    std::shared_ptr<TvxCursor> AddCursor(int32_t lCursorHash, const TBytes& lCursorImage, const TPoint& lCursorHotSpot);
    std::shared_ptr<TvxCursor> GetCursor(int32_t lCursorHash);
    std::shared_ptr<TvxCursor> GetCurrentCursor();
    int32_t Count();

  private:
    struct TEntry {
        std::shared_ptr<TvxCursor> Cursor;
        uint64_t LastUse = 0;
        size_t Bytes = 0;
    };
    // Drops the least recently used shapes (never lKeep) until the store is within its limits.
    void Evict(int32_t lKeep) VX_REQUIRES(FLock);
    TCriticalSection FLock;
    std::map<int32_t, TEntry> FCursors VX_GUARDED_BY(FLock);
    uint64_t FUseCount VX_GUARDED_BY(FLock) = 0;
    size_t FBytes VX_GUARDED_BY(FLock) = 0;
    std::shared_ptr<TvxCursor> FCurrentCursor VX_GUARDED_BY(FLock);
};

// The presenter's last pointer state for one view. It draws nothing into the view's picture (the
// application paints the pointer over it), so Hide has nothing to put back.
class TPointerCursor : public TObject {
  public:
    void Show(TvxBitmap* lTarget, const TPoint& lPoint, std::shared_ptr<TvxCursor> lCursor, bool lMouseDown);
    void Hide(TvxBitmap* lTarget);
    TRect GetBoundaryRect();
    bool GetPointerShowing();

  private:
    TCriticalSection FPointerLock;
    TPoint FPointer VX_GUARDED_BY(FPointerLock);
    std::shared_ptr<TvxCursor> FPointerCursor VX_GUARDED_BY(FPointerLock);
    bool FPointerDown VX_GUARDED_BY(FPointerLock) = false;
    TRect FPointerBoundaryRect VX_GUARDED_BY(FPointerLock);
    bool FPointerShowing VX_GUARDED_BY(FPointerLock) = false;
};
