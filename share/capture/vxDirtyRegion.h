// The changed parts of one captured frame: a y-x banded region of at most cMaxRects rectangles that falls
// back to its bounding rectangle when a union would need more, so the encoder never gets more clip rectangles
// than a frame can carry.
#pragma once

#include <cstdint>

#include "platform/rtl/Rect.h"

class TvxDirtyRegion {
  public:
    static constexpr int cMaxRects = 16;
    // GetRects marks a rectangle it merged into another by this Left; callers skip such entries.
    static constexpr int32_t cMarked = 2147483647;

    void Clear();
    void Add(const TRect& R);
    // The rectangles after stacked pairs were merged; marked ones stay in the count.
    void GetRects(const TRect*& lRects, int& lCount);
    // The banded rectangles as the last union left them.
    const TRect* Rects() const { return FRects; }
    int Count() const { return FNumRects; }
    const TRect& GetBounds() const { return FExtents; }
    bool GetHasCollapsed() const { return FHasCollapsed; }

  private:
    // Appends to the output buffer, first collapsing it to its extents when it is full.
    void Append(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void MergeRect(const TRect& r, int32_t y1, int32_t y2);
    void CollapseToExtents();
    int Coalesce(int lPrevStart, int lCurStart);
    void UnionOverlap(const TRect* r1, const TRect* r1End, const TRect* r2, const TRect* r2End, int32_t y1, int32_t y2);
    void NonOverlap(const TRect* r, const TRect* rEnd, int32_t y1, int32_t y2);
    void Union(const TRect* lRects1, int lCount1, const TRect* lRects2, int lCount2);

    TRect FRects1[cMaxRects] = {};
    TRect FRects2[cMaxRects] = {};
    TRect* FRects = FRects1;
    int FNumRects = 0;
    TRect FExtents;
    bool FHasCollapsed = false;
    // The union's output while it is being built.
    TRect* FOut = nullptr;
    int FOutCount = 0;
    int FCollapses = 0;
};
