// Message peepers: code that watches the window messages the program receives (key messages, as the
// key watcher needs them) before they are handled, once as they come and once translated. A peeper can
// neither change nor drop a message.
#pragma once

#include <map>
#include <vector>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/Rect.h"

enum class TPeepState : uint8_t { Raw, Translated };
using TPeepProc = TDelegate<void(TPeepState lState, uintptr_t lWnd, uint32_t lMsg, uintptr_t lWParam, uintptr_t lLParam,
                                 const TPoint& lPoint)>;

// Message numbers the layer reports, as the Windows messages they stand for.
inline constexpr uint32_t WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
                          WM_SYSKEYUP = 0x0105;

class TFMXApplicationServiceHook {
  public:
    // A peeper is its object and method together; the same one is not added twice. Main thread.
    static void RegisterMessagePeeper(uint32_t lMsg, const TPeepProc& lPeepProc);
    static void UnregisterMessagePeeper(uint32_t lMsg, const TPeepProc& lPeepProc);
    // Whether any peeper listens for the message number (its list exists).
    static bool HasPeepers(uint32_t lMsg);
    // Hands a message to its peepers, in registration order, with the state given.
    static void Peep(TPeepState lState, uintptr_t lWnd, uint32_t lMsg, uintptr_t lWParam, uintptr_t lLParam,
                     const TPoint& lPoint);

  private:
    static std::map<uint32_t, std::vector<TPeepProc>>& Peepers();
};
