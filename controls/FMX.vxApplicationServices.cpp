#include "controls/FMX.vxApplicationServices.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/FMX.Platform.Services.h"

namespace {
constexpr uintptr_t cKeyUpFlag = uintptr_t(1) << 31; // the transition bit of a key message

// Key messages of the forms' windows as the messages they stand for: the message as it comes, then as
// translated (a typed character adds its character message).
void WatchKeys(uintptr_t wnd, bool down, Word key, char16_t ch, TShiftState shift) {
    const bool alt = shift.Contains(ssAlt);
    const uint32_t msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    const TPointF m = MouseService() ? MouseService()->GetMousePos() : TPointF();
    const TPoint pt{int32_t(std::lround(m.X)), int32_t(std::lround(m.Y))};
    const uintptr_t lParam = down ? 0 : cKeyUpFlag;
    if (key) {
        TFMXApplicationServiceHook::Peep(TPeepState::Raw, wnd, msg, key, lParam, pt);
        TFMXApplicationServiceHook::Peep(TPeepState::Translated, wnd, msg, key, lParam, pt);
    }
    if (down && ch) TFMXApplicationServiceHook::Peep(TPeepState::Translated, wnd, WM_CHAR, ch, 0, pt);
}
} // namespace

// Never destroyed: a peeper kept in a static of its own unregisters at program exit, perhaps after this
// table would have gone.
std::map<uint32_t, std::vector<TPeepProc>>& TFMXApplicationServiceHook::Peepers() {
    static auto* peepers = new std::map<uint32_t, std::vector<TPeepProc>>;
    return *peepers;
}

void TFMXApplicationServiceHook::RegisterMessagePeeper(uint32_t lMsg, const TPeepProc& lPeepProc) {
    if (Peepers().empty()) SetKeyMessageWatcher(WatchKeys);
    auto& list = Peepers()[lMsg];
    if (std::find(list.begin(), list.end(), lPeepProc) == list.end()) list.push_back(lPeepProc);
}

void TFMXApplicationServiceHook::UnregisterMessagePeeper(uint32_t lMsg, const TPeepProc& lPeepProc) {
    const auto it = Peepers().find(lMsg);
    if (it == Peepers().end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), lPeepProc), list.end());
    if (list.empty()) Peepers().erase(it);
    if (Peepers().empty()) SetKeyMessageWatcher(nullptr);
}

bool TFMXApplicationServiceHook::HasPeepers(uint32_t lMsg) {
    return Peepers().count(lMsg) != 0;
}

void TFMXApplicationServiceHook::Peep(TPeepState lState, uintptr_t lWnd, uint32_t lMsg, uintptr_t lWParam,
                                      uintptr_t lLParam, const TPoint& lPoint) {
    const auto it = Peepers().find(lMsg);
    if (it == Peepers().end()) return;
    const std::vector<TPeepProc> list = it->second; // a peeper may unregister itself
    for (const auto& p : list)
        p(lState, lWnd, lMsg, lWParam, lLParam, lPoint);
}
