// A stable sort that stays inside its range whatever the comparer answers: the standard sorts assume a strict
// weak order and may walk past the range's start for a comparer that contradicts itself, as callers' may.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// Bottom-up merge sort: every index is bounded by the ends of the runs it merges, so an inconsistent lLess
// gives some permutation of the items, never a read outside them. Equal items keep their order.
template <class T, class Less> void BoundedStableSort(std::vector<T>& lItems, Less lLess) {
    const size_t n = lItems.size();
    if (n < 2) return;
    std::vector<T> merged;
    merged.reserve(n);
    for (size_t width = 1; width < n; width *= 2) {
        merged.clear();
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid;
            while (i < mid && j < hi)
                merged.push_back(std::move(lLess(lItems[j], lItems[i]) ? lItems[j++] : lItems[i++]));
            while (i < mid)
                merged.push_back(std::move(lItems[i++]));
            while (j < hi)
                merged.push_back(std::move(lItems[j++]));
        }
        lItems.swap(merged);
    }
}
