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

// The store owns its shapes and never evicts one, so a shape it handed out stays valid while it lives.
// Called from the sessions' dispatch threads and the main thread; FLock guards the dictionary.
class TvxCursors : public TObject {
  public:
    // The stored shape of the hash (unchanged) or a new one made from the bytes, which becomes current.
    TvxCursor* AddCursor(int32_t lCursorHash, const TBytes& lCursorImage, const TPoint& lCursorHotSpot);
    TvxCursor* GetCursor(int32_t lCursorHash);
    TvxCursor* GetCurrentCursor();
    int32_t Count();

  private:
    TCriticalSection FLock;
    std::map<int32_t, std::unique_ptr<TvxCursor>> FCursors VX_GUARDED_BY(FLock);
    TvxCursor* FCurrentCursor VX_GUARDED_BY(FLock) = nullptr; // not owned
};

// The presenter's last pointer state for one view. It draws nothing into the view's picture (the
// application paints the pointer over it), so Hide has nothing to put back.
class TPointerCursor : public TObject {
  public:
    void Show(TvxBitmap* lTarget, const TPoint& lPoint, TvxCursor* lCursor, bool lMouseDown);
    void Hide(TvxBitmap* lTarget);
    TRect GetBoundaryRect();
    bool GetPointerShowing();

  private:
    TCriticalSection FPointerLock;
    TPoint FPointer VX_GUARDED_BY(FPointerLock);
    TvxCursor* FPointerCursor VX_GUARDED_BY(FPointerLock) = nullptr; // not owned
    bool FPointerDown VX_GUARDED_BY(FPointerLock) = false;
    TRect FPointerBoundaryRect VX_GUARDED_BY(FPointerLock);
    bool FPointerShowing VX_GUARDED_BY(FPointerLock) = false;
};
