// Every key going down or up in the program's own windows, with its character and modifier state, reported to
// registered listeners (the share windows pass the keys of a controlled screen on). The key hook is the
// application's peeper of the key messages; it exists while listeners do.
#pragma once

#include <cstdint>
#include <map>

#include "controls/FMX.vxApplicationServices.h"
#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/Delegates.h"

class TvxKeyWatcher : public TObject {
  public:
    enum class TKeyEventType : uint8_t { Down, Up };
    using TListener =
        TDelegate<void(TKeyEventType lEventType, bool lIsIMEOn, Word lKeyCode, Char lKeyChar, TShiftState lShift)>;

    // A listener is its object and method together; the same one is not added twice. Main thread.
    static void AddListener(const TListener& lListener);
    static void RemoveListener(const TListener& lListener);
    // Every listener in registration order.
    static void CallListener(TKeyEventType lEventType, bool lIsIMEOn, Word lKeyCode, Char lKeyChar, TShiftState lShift);
    static TKeyEventType StateToKeyEventType(bool lIsDown) { return lIsDown ? TKeyEventType::Down : TKeyEventType::Up; }
};

// Turns the key messages of the forms' windows into key events: a key's character is the one it typed, and its
// key-up carries the character its key-down had.
class TApplicationKeyHook : public TObject {
  public:
    TApplicationKeyHook();
    ~TApplicationKeyHook() override;
    TApplicationKeyHook(const TApplicationKeyHook&) = delete;
    TApplicationKeyHook& operator=(const TApplicationKeyHook&) = delete;

  private:
    void Peep(TPeepState lState, uintptr_t lWnd, uint32_t lMsg, uintptr_t lWParam, uintptr_t lLParam,
              const TPoint& lPoint);
    void Report(bool lDown, bool lIsIMEOn, Word lKey, Char lChar, TShiftState lShift);
    void FlushPending();
    void Hold(Word lKey, TShiftState lShift, bool lIsIMEOn);

    Word FRawKey = 0;
    std::map<Word, Char> FDownedChars;
    // A key-down waits for the character message that follows it within the same key message.
    bool FPending = false;
    Word FPendingKey = 0;
    TShiftState FPendingShift;
    bool FPendingIME = false;
};
