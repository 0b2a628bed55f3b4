/*
 * Keeps window handles grouped by thread id and finds which of a thread's windows is highest in
 * the X stacking order. Registration and removal edit one process-wide map under its lock. The
 * topmost query copies the thread's list through GetHWNDs, then walks the stacking order with that
 * lock released.
 */
#include "share/live/vxWindowZOrderChecker.h"

#include <algorithm>
#include <map>

#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"

namespace {

struct TLists {
    TCriticalSection Lock;
    std::map<uint32_t, std::vector<uintptr_t>> Windows VX_GUARDED_BY(Lock);
};

// Never destroyed: shares may let their windows go at program exit.
TLists& Lists() {
    static auto* lists = new TLists;
    return *lists;
}

} // namespace

void TWindowZOrderChecker::RegisterHWND(uint32_t lThreadID, uintptr_t lHWND) {
    TLists& l = Lists();
    TLockGuard g(l.Lock);
    std::vector<uintptr_t>& list = l.Windows[lThreadID];
    // A handle registered twice is stored once, so a single UnregisterHWND removes it.
    if (std::find(list.begin(), list.end(), lHWND) == list.end()) list.push_back(lHWND);
    // Sorting makes front() the numerically smallest handle, whatever the registration order.
    std::sort(list.begin(), list.end());
}

void TWindowZOrderChecker::UnregisterHWND(uint32_t lThreadID, uintptr_t lHWND) {
    TLists& l = Lists();
    TLockGuard g(l.Lock);
    const auto it = l.Windows.find(lThreadID);
    if (it == l.Windows.end()) return;
    std::erase(it->second, lHWND);
    // Erasing the emptied entry stops the map from growing with threads that have no windows left.
    if (it->second.empty()) l.Windows.erase(it);
}

std::vector<uintptr_t> TWindowZOrderChecker::GetHWNDs(uint32_t lThreadID) {
    TLists& l = Lists();
    TLockGuard g(l.Lock);
    const auto it = l.Windows.find(lThreadID);
    return it == l.Windows.end() ? std::vector<uintptr_t>{} : it->second;
}

uintptr_t TWindowZOrderChecker::GetMostTopHWND(uint32_t lThreadID) {
    return GetMostTopHWND(lThreadID, {});
}

uintptr_t TWindowZOrderChecker::GetMostTopHWND(uint32_t lThreadID, const std::vector<uintptr_t>& lExtraHWNDList) {
    const std::vector<uintptr_t> list = GetHWNDs(lThreadID);
    // Extra windows alone give no answer: the thread needs a registered one.
    if (list.empty()) return 0;
    if (list.size() == 1 && lExtraHWNDList.empty()) return list.front();
    // The stacking order from the bottom up; the walk starts at the list's first window.
    const std::vector<uint32_t> stacking = XTopLevelWindows();
    const auto start = std::find(stacking.begin(), stacking.end(), uint32_t(list.front()));
    uintptr_t answer = list.front();
    if (start == stacking.end()) return answer;
    // Later entries are higher, so the last match wins: list {5, 9}, extra {7} and stacking {9, 5,
    // 7, 3} give 7.
    for (auto it = start + 1; it != stacking.end(); ++it)
        if (std::find(list.begin(), list.end(), uintptr_t(*it)) != list.end() ||
            std::find(lExtraHWNDList.begin(), lExtraHWNDList.end(), uintptr_t(*it)) != lExtraHWNDList.end())
            answer = *it;
    return answer;
}
