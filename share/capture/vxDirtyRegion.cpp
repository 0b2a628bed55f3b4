// The union is the band walk of the X sample server's region code (miRegionOp with the union's band
// functions and the coalescing of equal bands), writing into a fixed buffer of cMaxRects.
#include "share/capture/vxDirtyRegion.h"

#include <algorithm>

namespace {

// Shared edges count as inside, so a rectangle contains its equal.
bool Contains(const TRect& a, const TRect& b) {
    return a.Left <= b.Left && a.Top <= b.Top && a.Right >= b.Right && a.Bottom >= b.Bottom;
}

// The rectangles of a band share one Top and lie next to each other. The range must not be empty,
// because the first Top is read before the end is checked.
const TRect* BandEnd(const TRect* r, const TRect* rEnd) {
    const int32_t top = r->Top;
    while (r != rEnd && r->Top == top)
        ++r;
    return r;
}

} // namespace

// FCollapses may keep its value, since Union only compares it before and after writing a band.
void TvxDirtyRegion::Clear() {
    FNumRects = 0;
    FRects = FRects1;
    FExtents = TRect();
    FHasCollapsed = false;
}

// Folds only what has been written so far. The union then goes on appending behind this rectangle,
// so later output may lie inside it.
void TvxDirtyRegion::CollapseToExtents() {
    TRect e = FOut[0];
    for (int i = 1; i < FOutCount; ++i) {
        e.Left = std::min(e.Left, FOut[i].Left);
        e.Top = std::min(e.Top, FOut[i].Top);
        e.Right = std::max(e.Right, FOut[i].Right);
        e.Bottom = std::max(e.Bottom, FOut[i].Bottom);
    }
    FOut[0] = e;
    FOutCount = 1;
    FHasCollapsed = true;
    ++FCollapses;
}

void TvxDirtyRegion::Append(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (FOutCount == cMaxRects) CollapseToExtents();
    FOut[FOutCount++] = TRect{x1, y1, x2, y2};
}

// Expects rectangles in ascending Left. Touching spans join as well as overlapping ones: [0,16)
// followed by [16,32) becomes [0,32).
void TvxDirtyRegion::MergeRect(const TRect& r, int32_t y1, int32_t y2) {
    if (FOutCount != 0) {
        TRect& last = FOut[FOutCount - 1];
        if (last.Top == y1 && last.Bottom == y2 && last.Right >= r.Left) {
            last.Right = std::max(last.Right, r.Right);
            return;
        }
    }
    Append(r.Left, y1, r.Right, y2);
}

// Takes whichever input starts further left, which gives MergeRect the ascending order it needs.
void TvxDirtyRegion::UnionOverlap(const TRect* r1, const TRect* r1End, const TRect* r2, const TRect* r2End, int32_t y1,
                                  int32_t y2) {
    while (r1 != r1End && r2 != r2End)
        MergeRect(r1->Left < r2->Left ? *r1++ : *r2++, y1, y2);
    while (r1 != r1End)
        MergeRect(*r1++, y1, y2);
    while (r2 != r2End)
        MergeRect(*r2++, y1, y2);
}

void TvxDirtyRegion::NonOverlap(const TRect* r, const TRect* rEnd, int32_t y1, int32_t y2) {
    for (; r != rEnd; ++r)
        Append(r->Left, y1, r->Right, y2);
}

// Merges the band at lCurStart (the last one written) into the band before it when both have the same x spans
// and touch; answers where the band to compare with next starts.
int TvxDirtyRegion::Coalesce(int lPrevStart, int lCurStart) {
    const int prevCount = lCurStart - lPrevStart;
    const int curCount = FOutCount - lCurStart;
    // For the first band the starts are -1 and 0, which looks like a previous band of one
    // rectangle; the negative check keeps it from being read.
    if (prevCount != curCount || curCount == 0 || lPrevStart < 0) return lCurStart;
    TRect* prev = FOut + lPrevStart;
    TRect* cur = FOut + lCurStart;
    if (prev->Bottom != cur->Top) return lCurStart;
    for (int i = 0; i < curCount; ++i)
        if (prev[i].Left != cur[i].Left || prev[i].Right != cur[i].Right || prev[i].Top != prev[0].Top)
            return lCurStart;
    for (int i = 0; i < curCount; ++i)
        prev[i].Bottom = cur[i].Bottom;
    FOutCount -= curCount;
    return lPrevStart;
}

void TvxDirtyRegion::Union(const TRect* r1, int n1, const TRect* r2, int n2) {
    const TRect* const r1End = r1 + n1;
    const TRect* const r2End = r2 + n2;
    int prevBand = -1;
    int curBand;
    // After a collapse the bands written before it are gone: coalescing starts afresh behind the one rectangle.
    const auto written = [&](int lCurBand, int lCollapsesBefore) {
        if (FOutCount == lCurBand) return;
        if (lCollapsesBefore != FCollapses) {
            prevBand = -1;
            return;
        }
        prevBand = Coalesce(prevBand, lCurBand);
    };
    int32_t ybot = std::min(r1->Top, r2->Top);
    while (r1 != r1End && r2 != r2End) {
        const TRect* r1BandEnd = BandEnd(r1, r1End);
        const TRect* r2BandEnd = BandEnd(r2, r2End);
        // The part of the band that starts higher, above the other band, is copied as it is.
        const auto above = [&](const TRect* r, const TRect* rBandEnd, const TRect* other) {
            // ybot is where the last strip ended, so the part of a band already written is not
            // written again.
            const int32_t top = std::max(r->Top, ybot);
            const int32_t bot = std::min(r->Bottom, other->Top);
            if (top == bot) return;
            curBand = FOutCount;
            const int collapsed = FCollapses;
            NonOverlap(r, rBandEnd, top, bot);
            written(curBand, collapsed);
        };
        int32_t ytop = r1->Top;
        if (r1->Top < r2->Top) {
            above(r1, r1BandEnd, r2);
            ytop = r2->Top;
        } else if (r2->Top < r1->Top) {
            above(r2, r2BandEnd, r1);
        }
        ybot = std::min(r1->Bottom, r2->Bottom);
        if (ybot > ytop) {
            curBand = FOutCount;
            const int collapsed = FCollapses;
            UnionOverlap(r1, r1BandEnd, r2, r2BandEnd, ytop, ybot);
            written(curBand, collapsed);
        }
        // A band is left only when its rows are used up. Otherwise it stays current and its
        // remainder starts at ybot; both sides move on when they end together.
        if (r1->Bottom == ybot) r1 = r1BandEnd;
        if (r2->Bottom == ybot) r2 = r2BandEnd;
    }
    // At most one side still has bands here, and the first of them may have been partly written,
    // hence the maximum with ybot.
    for (const TRect* const* rest : {&r1, &r2}) {
        const TRect* r = *rest;
        const TRect* const rEnd = rest == &r1 ? r1End : r2End;
        while (r != rEnd) {
            const TRect* bandEnd = BandEnd(r, rEnd);
            curBand = FOutCount;
            const int collapsed = FCollapses;
            NonOverlap(r, bandEnd, std::max(r->Top, ybot), r->Bottom);
            written(curBand, collapsed);
            r = bandEnd;
        }
    }
}

void TvxDirtyRegion::Add(const TRect& R) {
    FHasCollapsed = false;
    if (R.IsEmpty()) return; // adds nothing; an empty rectangle would break the banding
    if (FNumRects == 0 || Contains(R, FExtents)) {
        FRects = FRects1;
        FRects[0] = R;
        FNumRects = 1;
        FExtents = R;
        return;
    }
    if (FNumRects == 1 && Contains(FRects[0], R)) return;
    // Union reads the current rectangles while it writes, so the output goes to the buffer not in
    // use.
    FOut = FRects == FRects1 ? FRects2 : FRects1;
    FOutCount = 0;
    Union(FRects, FNumRects, &R, 1);
    // Walking from the back keeps the indexes still to be visited valid when an entry is erased.
    // Only entries from index 2 on are tested against the bounding rectangle.
    if (FHasCollapsed)
        for (int i = FOutCount - 1; i >= 2; --i)
            if (Contains(FOut[0], FOut[i])) {
                std::copy(FOut + i + 1, FOut + FOutCount, FOut + i);
                --FOutCount;
            }
    FRects = FOut;
    FNumRects = FOutCount;
    // Built from the added rectangles rather than the output, so the bounds stay exact after a
    // collapse.
    FExtents.Left = std::min(FExtents.Left, R.Left);
    FExtents.Top = std::min(FExtents.Top, R.Top);
    FExtents.Right = std::max(FExtents.Right, R.Right);
    FExtents.Bottom = std::max(FExtents.Bottom, R.Bottom);
}

// Call it after the last Add: it changes the rectangles in place, and a later union would take a
// mark for a coordinate.
void TvxDirtyRegion::GetRects(const TRect*& lRects, int& lCount) {
    for (int i = 0; i < FNumRects; ++i) {
        if (FRects[i].Left == cMarked) continue;
        for (int j = i + 1; j < FNumRects; ++j) {
            if (FRects[j].Left == cMarked) continue;
            if (FRects[i].Left == FRects[j].Left && FRects[i].Right == FRects[j].Right &&
                FRects[i].Bottom == FRects[j].Top) {
                // The grown rectangle is compared with the ones that follow, so rows 0..16, 16..32
                // and 32..48 of one span become 0..48 in a single pass.
                FRects[i].Bottom = FRects[j].Bottom;
                FRects[j].Left = cMarked;
            }
        }
    }
    lRects = FRects;
    lCount = FNumRects;
}
