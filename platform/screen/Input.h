// The pointer and the keyboard as the X server sees them now (not as events reached a window): pointer
// position and buttons, whether a key is down, and which key gives a character on the current layout.
#pragma once

#include <cstdint>

struct TXPointerState {
    int X = 0, Y = 0;
    bool Left = false, Middle = false, Right = false;
};

// False without a display.
bool QueryXPointer(TXPointerState& State);
// Key is a Windows virtual-key value (mouse buttons included); false without a display or for keys that
// have no X key here.
bool IsXKeyDown(uint16_t VirtualKey);
// The virtual key that types the character on the current layout, with 1 in the high byte when Shift is
// needed (as the Windows key scan); 0xFFFF when no key types it.
uint16_t XVirtualKeyScan(char16_t Char);
