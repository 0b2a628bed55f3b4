/*
 * Moves a form to index 0 of the screen's form list on the main thread and tells whether that
 * happened.
 */
#include "controls/FMX.vxCommonFMXUtils.h"

#include "platform/rtl/Threads.h"

bool LowerAcitvationPriority(TCommonCustomForm* lForm) {
    if (!lForm) return false;
    bool moved = false;
    auto work = [&] {
        try {
            if (Screen->IndexOfForm(lForm) < 0) return;
            Screen->MoveForm(lForm, 0);
            moved = true;
        } catch (...) {
            // errors only mean the form keeps its place
        }
    };
    if (IsMainThread())
        work();
    else
        TThread::Synchronize(nullptr, work);
    return moved;
}
