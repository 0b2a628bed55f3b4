// Pointer and keyboard state on X11.
#include "platform/screen/Input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <mutex>

#include "platform/screen/Composition.h"

namespace {

// One connection for the queries, opened on first use; the queries are short round trips.
std::mutex gLock;
Display* gDisplay = nullptr;

Display* Connection() {
    if (!gDisplay && HasXDisplay()) gDisplay = XOpenDisplay(nullptr);
    return gDisplay;
}

// Virtual keys without a character of their own, and the X keys they stand for (left and right).
constexpr struct {
    uint16_t Vk;
    KeySym A, B;
} cKeys[] = {
    {0x08, XK_BackSpace, 0},
    {0x09, XK_Tab, 0},
    {0x0D, XK_Return, XK_KP_Enter},
    {0x10, XK_Shift_L, XK_Shift_R},
    {0x11, XK_Control_L, XK_Control_R},
    {0x12, XK_Alt_L, XK_Alt_R},
    {0x13, XK_Pause, 0},
    {0x14, XK_Caps_Lock, 0},
    {0x1B, XK_Escape, 0},
    {0x20, XK_space, 0},
    {0x21, XK_Prior, 0},
    {0x22, XK_Next, 0},
    {0x23, XK_End, 0},
    {0x24, XK_Home, 0},
    {0x25, XK_Left, 0},
    {0x26, XK_Up, 0},
    {0x27, XK_Right, 0},
    {0x28, XK_Down, 0},
    {0x2C, XK_Print, 0},
    {0x2D, XK_Insert, 0},
    {0x2E, XK_Delete, 0},
    {0x5B, XK_Super_L, 0},
    {0x5C, XK_Super_R, 0},
    {0x5D, XK_Menu, 0},
    {0x6A, XK_KP_Multiply, 0},
    {0x6B, XK_KP_Add, 0},
    {0x6D, XK_KP_Subtract, 0},
    {0x6E, XK_KP_Decimal, 0},
    {0x6F, XK_KP_Divide, 0},
    {0x90, XK_Num_Lock, 0},
    {0x91, XK_Scroll_Lock, 0},
    {0xA0, XK_Shift_L, 0},
    {0xA1, XK_Shift_R, 0},
    {0xA2, XK_Control_L, 0},
    {0xA3, XK_Control_R, 0},
    {0xA4, XK_Alt_L, 0},
    {0xA5, XK_Alt_R, 0},
    {0xBA, XK_semicolon, 0},
    {0xBB, XK_equal, 0},
    {0xBC, XK_comma, 0},
    {0xBD, XK_minus, 0},
    {0xBE, XK_period, 0},
    {0xBF, XK_slash, 0},
    {0xC0, XK_grave, 0},
    {0xDB, XK_bracketleft, 0},
    {0xDC, XK_backslash, 0},
    {0xDD, XK_bracketright, 0},
    {0xDE, XK_apostrophe, 0},
};

void KeySymsOf(uint16_t vk, KeySym& a, KeySym& b) {
    a = b = 0;
    if ((vk >= '0' && vk <= '9'))
        a = KeySym(XK_0 + (vk - '0'));
    else if (vk >= 'A' && vk <= 'Z')
        a = KeySym(XK_a + (vk - 'A'));
    else if (vk >= 0x60 && vk <= 0x69)
        a = KeySym(XK_KP_0 + (vk - 0x60));
    else if (vk >= 0x70 && vk <= 0x87)
        a = KeySym(XK_F1 + (vk - 0x70));
    else
        for (const auto& k : cKeys)
            if (k.Vk == vk) {
                a = k.A;
                b = k.B;
                return;
            }
}

// The virtual key of an unshifted key symbol (the US names of the punctuation keys).
uint16_t VkOfKeySym(KeySym s) {
    if (s >= XK_0 && s <= XK_9) return uint16_t('0' + (s - XK_0));
    if (s >= XK_a && s <= XK_z) return uint16_t('A' + (s - XK_a));
    for (const auto& k : cKeys)
        if (k.A == s && k.Vk >= 0xBA) return k.Vk;
    if (s == XK_space) return 0x20;
    return 0;
}

bool KeyDownIn(Display* d, const char keys[32], KeySym s) {
    if (!s) return false;
    const KeyCode c = XKeysymToKeycode(d, s);
    return c && (keys[c / 8] & (1 << (c % 8)));
}

} // namespace

bool QueryXPointer(TXPointerState& st) {
    st = {};
    std::lock_guard<std::mutex> g(gLock);
    Display* d = Connection();
    if (!d) return false;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    st.X = rx;
    st.Y = ry;
    st.Left = mask & Button1Mask;
    st.Middle = mask & Button2Mask;
    st.Right = mask & Button3Mask;
    return true;
}

bool IsXKeyDown(uint16_t vk) {
    if (vk == 0x01 || vk == 0x02 || vk == 0x04) {
        TXPointerState st;
        if (!QueryXPointer(st)) return false;
        return vk == 0x01 ? st.Left : vk == 0x02 ? st.Right : st.Middle;
    }
    KeySym a, b;
    KeySymsOf(vk, a, b);
    if (!a) return false;
    std::lock_guard<std::mutex> g(gLock);
    Display* d = Connection();
    if (!d) return false;
    char keys[32];
    XQueryKeymap(d, keys);
    return KeyDownIn(d, keys, a) || KeyDownIn(d, keys, b);
}

uint16_t XVirtualKeyScan(char16_t ch) {
    std::lock_guard<std::mutex> g(gLock);
    Display* d = Connection();
    if (!d || ch < 0x20 || ch > 0x7E) return 0xFFFF; // Latin-1 key symbols equal their characters
    const KeyCode code = XKeysymToKeycode(d, KeySym(ch));
    if (!code) return 0xFFFF;
    const KeySym plain = XkbKeycodeToKeysym(d, code, 0, 0);
    const bool shifted = plain != KeySym(ch) && XkbKeycodeToKeysym(d, code, 0, 1) == KeySym(ch);
    const uint16_t vk = VkOfKeySym(plain);
    if (!vk) return 0xFFFF;
    return uint16_t(vk | (shifted ? 0x100 : 0));
}
