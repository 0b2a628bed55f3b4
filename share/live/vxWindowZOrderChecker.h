// Which of several windows of one program lies in front: the process-wide lists of the windows that the live
// shares registered, one list for each program (on X a program's windows have no thread of their own: the
// process stands for it), answered from the window manager's stacking order. Any thread.
#pragma once

#include <cstdint>
#include <vector>

class TWindowZOrderChecker {
  public:
    TWindowZOrderChecker() = delete;
    // Adds the window to the program's list unless it is there; the list is kept sorted by window id.
    static void RegisterHWND(uint32_t lThreadID, uintptr_t lHWND);
    // Removes it; a list that becomes empty goes.
    static void UnregisterHWND(uint32_t lThreadID, uintptr_t lHWND);
    // The highest in the stacking order of the program's windows and of lExtraHWNDList, from the list's first
    // window (the lowest id) up: that window itself when nothing of either list lies above it. 0 when the
    // program has no windows listed; with one window and no extra ones, that window.
    static uintptr_t GetMostTopHWND(uint32_t lThreadID);
    static uintptr_t GetMostTopHWND(uint32_t lThreadID, const std::vector<uintptr_t>& lExtraHWNDList);
    // The windows listed for the program, in order.
    static std::vector<uintptr_t> GetHWNDs(uint32_t lThreadID);
};
