// The time since the user's last keyboard or mouse input on the X display, from the X screen-saver
// extension (bound at run time, so programs that never ask load no X library).
#pragma once

#include <cstdint>

// False without a display, the extension or its library.
bool GetUserIdleMilliseconds(uint64_t& lMilliseconds);
