// The icon and the common buttons of a task dialog: what the logic asks for and the dialogs show.
#pragma once

#include <cstdint>

#include "platform/rtl/TSet.h"

enum TvxTaskIconType : uint8_t { itNone, itInformation, itWarning, itError, itConfirmation, itShield };
enum TvxTaskButtonEx : uint8_t {
    tbOK,
    tbYes,
    tbYesToAll,
    tbNo,
    tbNoToAll,
    tbCancel,
    tbAbort,
    tbRetry,
    tbIgnore,
    tbAll,
    tbHelp,
    tbClose,
    tbNone
};
// A set of tbOK .. tbClose, 16 bits (bit n = button n).
using TvxTaskButtons = TSet<TvxTaskButtonEx>;
