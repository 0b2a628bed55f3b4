// The pointer and the keyboard as the X server sees them now (not as events reached a window): pointer
// position and buttons, whether a key is down, and which key gives a character on the current layout.
#pragma once

#include <cstdint>
#include <functional>

struct TXPointerState {
    int X = 0, Y = 0;
    bool Left = false, Middle = false, Right = false;
};

// False without a display.
bool QueryXPointer(TXPointerState& State);
// Key is a Windows virtual-key value (mouse buttons included); false without a display or for keys that
// have no X key here.
bool IsXKeyDown(uint16_t VirtualKey);
// Learns of every key going down or up on the display, from the server's events: lChanged runs on a thread of
// the watch's own after each change (never after UnwatchXKeys returns), and while anyone watches IsXKeyDown
// answers from those events without asking the server. 0 without a display or without the XInput 2 extension
// (the caller then asks IsXKeyDown as it needs).
int WatchXKeys(std::function<void()> lChanged);
void UnwatchXKeys(int lId);
// The virtual key that types the character on the current layout, with 1 in the high byte when Shift is
// needed (as the Windows key scan); 0xFFFF when no key types it.
uint16_t XVirtualKeyScan(char16_t Char);

// Input given as if by the user's own devices (the XTest extension), for a participant in remote control:
// the pointer to a screen point, a button (1 left, 2 middle, 3 right) pressed or released where the pointer
// is, and a key by its Windows virtual-key value. False without a display, without XTest, or for a key that
// has no X key here. Events reach the server in the order of the calls.
bool InjectXPointerMove(int X, int Y);
bool InjectXButton(unsigned XButton, bool Down);
bool InjectXKey(uint16_t VirtualKey, bool Down);

// A system-wide hot key: the key with exactly these modifiers (Caps Lock and Num Lock aside) is grabbed on
// the root window, so its presses reach lPressed wherever the focus is. lPressed runs on the hot-key thread,
// never after UngrabXHotKey returns. 0 when there is no display or the key has no X key, or another program
// holds the combination.
int GrabXHotKey(uint16_t VirtualKey, bool Shift, bool Ctrl, bool Alt, std::function<void()> lPressed);
void UngrabXHotKey(int lId);
