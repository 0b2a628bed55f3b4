// Rows stacked top to bottom without overlap, as the list box and the tree view lay them out: the
// searches both make over them. Rows are given by index through callables, so each view keeps its
// own storage of rows and positions.
#pragma once

#include <cstddef>

// The first of ACount rows whose bottom lies below Y; ACount when none does.
template <class FBottom> size_t FirstRowBelow(size_t ACount, float Y, FBottom ARowBottom) {
    size_t lo = 0, hi = ACount;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (ARowBottom(mid) <= Y)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Rows [First, Last] meet a band of the content; Last < First when none does.
struct TRowSpan {
    int First = 0;
    int Last = -1;
};

// The rows that the band [ATop, ABottom) of the content (the viewport) shows.
template <class FTop, class FBottom>
TRowSpan RowsInBand(size_t ACount, float ATop, float ABottom, FTop ARowTop, FBottom ARowBottom) {
    const size_t first = FirstRowBelow(ACount, ATop, ARowBottom);
    size_t end = first;
    while (end < ACount && ARowTop(end) < ABottom)
        ++end;
    return {int(first), int(end) - 1};
}
