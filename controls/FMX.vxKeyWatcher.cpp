#include "controls/FMX.vxKeyWatcher.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/vxLog.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/rtl/Threads.h"

namespace {

// The key code an input method reports while it composes.
constexpr Word cIMEProcessKey = 229;
constexpr uint32_t cKeyMessages[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR};

std::vector<TvxKeyWatcher::TListener>& Listeners() {
    static std::vector<TvxKeyWatcher::TListener> listeners;
    return listeners;
}

// While listeners exist: the key messages are peeped only while somebody listens.
std::unique_ptr<TApplicationKeyHook>& TheHook() {
    static std::unique_ptr<TApplicationKeyHook> hook;
    return hook;
}

} // namespace

void TvxKeyWatcher::AddListener(const TListener& lListener) {
    auto& list = Listeners();
    if (std::find(list.begin(), list.end(), lListener) == list.end()) list.push_back(lListener);
    if (!TheHook()) TheHook() = std::make_unique<TApplicationKeyHook>();
}

void TvxKeyWatcher::RemoveListener(const TListener& lListener) {
    auto& list = Listeners();
    list.erase(std::remove(list.begin(), list.end(), lListener), list.end());
    if (list.empty()) TheHook().reset();
}

void TvxKeyWatcher::CallListener(TKeyEventType lEventType, bool lIsIMEOn, Word lKeyCode, Char lKeyChar,
                                 TShiftState lShift) {
    const std::vector<TListener> list = Listeners(); // a listener may remove itself
    for (const auto& l : list)
        l(lEventType, lIsIMEOn, lKeyCode, lKeyChar, lShift);
}

TApplicationKeyHook::TApplicationKeyHook() {
    for (uint32_t msg : cKeyMessages)
        TFMXApplicationServiceHook::RegisterMessagePeeper(msg, MakeMethod(this, &TApplicationKeyHook::Peep));
}

TApplicationKeyHook::~TApplicationKeyHook() {
    for (uint32_t msg : cKeyMessages)
        TFMXApplicationServiceHook::UnregisterMessagePeeper(msg, MakeMethod(this, &TApplicationKeyHook::Peep));
}

void TApplicationKeyHook::Peep(TPeepState lState, uintptr_t, uint32_t lMsg, uintptr_t lWParam, uintptr_t,
                               const TPoint&) {
    GuardedRoutine(u"TApplicationKeyHook.Peep", [&] {
        if (lMsg == WM_CHAR) {
            // The character the pending key-down typed.
            if (FPending) {
                FPending = false;
                Report(true, FPendingIME, FPendingKey, Char(lWParam), FPendingShift);
            }
            return;
        }
        const Word key = Word(lWParam);
        // The translated twin of the input method's key belongs to the key-down waiting for its character.
        if (!(lState == TPeepState::Translated && key == cIMEProcessKey)) FlushPending();
        const bool down = lMsg == WM_KEYDOWN || lMsg == WM_SYSKEYDOWN;
        TShiftState shift;
        if (vxPlatform().IsKeyDown(16)) shift.Include(ssShift);
        if (vxPlatform().IsKeyDown(17)) shift.Include(ssCtrl);
        if (lMsg == WM_SYSKEYDOWN || lMsg == WM_SYSKEYUP) shift.Include(ssAlt);
        if (lState == TPeepState::Raw) {
            FRawKey = key;
            // What an input method composed: the platform knows no key of its own for it, so it comes as the
            // input method's key with the composed character.
            if (key == cIMEProcessKey) {
                if (down)
                    Hold(key, shift, true);
                else
                    Report(false, true, key, 0, shift);
            }
            return;
        }
        if (key == cIMEProcessKey) return;
        const Word reported = key == 0 ? FRawKey : key;
        if (!down) {
            Report(false, false, reported, 0, shift);
            return;
        }
        Hold(reported, shift, false);
    });
}

// Held until the character message of the same key arrives, or until the main loop runs on.
void TApplicationKeyHook::Hold(Word lKey, TShiftState lShift, bool lIsIMEOn) {
    FPending = true;
    FPendingKey = lKey;
    FPendingShift = lShift;
    FPendingIME = lIsIMEOn;
    TThread::ForceQueue(nullptr, [] {
        if (TheHook()) TheHook()->FlushPending();
    });
}

void TApplicationKeyHook::FlushPending() {
    if (!FPending) return;
    FPending = false;
    Report(true, FPendingIME, FPendingKey, 0, FPendingShift);
}

void TApplicationKeyHook::Report(bool lDown, bool lIsIMEOn, Word lKey, Char lChar, TShiftState lShift) {
    if (lDown)
        FDownedChars[lKey] = lChar;
    else if (const auto it = FDownedChars.find(lKey); it != FDownedChars.end()) {
        lChar = it->second;
        FDownedChars.erase(it);
    }
    TvxKeyWatcher::CallListener(TvxKeyWatcher::StateToKeyEventType(lDown), lIsIMEOn, lKey, lChar, lShift);
}
