// Pointer and keyboard state on X11.
#include "platform/screen/Input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/screen/Composition.h"
#include "platform/screen/XConnection.h"

namespace {

// One connection for the queries, to the display DISPLAY names now; the queries are short round trips. It is
// opened again when DISPLAY names another display, or when its server went away (a server started in its
// place under the same name is a new one), so a process outlives the X servers it met. Under gLock.
std::mutex gLock;
Display* gDisplay = nullptr;
std::string gDisplayName;
std::atomic<bool> gLost{false};

Display* Connection() {
    const char* env = std::getenv("DISPLAY");
    const std::string name = env ? env : "";
    if (gDisplay && (gLost || name != gDisplayName || XServerGone(gDisplay))) {
        CloseXConnection(gDisplay, gLost);
        gDisplay = nullptr;
    }
    if (!gDisplay && HasXDisplay()) {
        gLost = false;
        gDisplay = XOpenDisplay(nullptr);
        if (gDisplay) {
            gDisplayName = name;
            KeepXConnectionOnLoss(gDisplay, &gLost);
        }
    }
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

// ---------------------------------------------------------------- key changes from events

namespace {

// While anyone watches, the keyboard's state is learnt from the server's raw key events (XInput 2, which sends
// them whatever window has the focus or a grab), on a connection and a reader thread of its own: a question
// whether a key is down is then answered without a round trip, and the watchers hear of every change.
class TKeyWatch {
  public:
    int Watch(std::function<void()> lChanged) {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (!Start()) return 0;
        const int id = ++FNextId;
        FWatchers[id] = std::move(lChanged);
        return id;
    }

    // Not under FLock: the reader takes it.
    void Unwatch(int lId) {
        std::thread reader;
        {
            std::lock_guard<std::recursive_mutex> g(FLock); // the reader holds it while a watcher runs
            FWatchers.erase(lId);
            if (!FWatchers.empty() || !FDisplay) return;
            FStop = true;
            Wake();
            reader = std::move(FReader);
        }
        if (reader.joinable() && reader.get_id() != std::this_thread::get_id()) reader.join();
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (!FWatchers.empty() || FReader.joinable()) return; // watched again meanwhile
        Close();
    }

    // -1 when nobody watches (or the display went): the caller asks the server.
    int KeyDown(KeySym a, KeySym b) {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (!FDisplay || FGone) return -1;
        // The key map is read once per connection and kept by Xlib: no round trip here.
        const auto down = [&](KeySym s) {
            const KeyCode c = s ? XKeysymToKeycode(FDisplay, s) : 0;
            return c && (FKeys[c / 8] & (1 << (c % 8)));
        };
        const bool result = down(a) || down(b);
        // A round trip for the key map may have queued events the reader's wait on the connection would miss.
        if (XEventsQueued(FDisplay, QueuedAlready) > 0) Wake();
        return result ? 1 : 0;
    }

  private:
    void Wake() {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = write(FWake, &c, 1);
    }

    // Under FLock. False without a display or without XInput 2.
    bool Start() {
        if (FDisplay && !FGone) return true;
        if (FDisplay) { // the display went: start again on the one DISPLAY names now
            FStop = true;
            Wake();
            if (FReader.joinable()) FReader.join();
            Close();
        }
        if (!HasXDisplay()) return false;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        int event = 0, error = 0, major = 2, minor = 2;
        if (!XQueryExtension(d, "XInputExtension", &FOpcode, &event, &error) ||
            XIQueryVersion(d, &major, &minor) != Success || major < 2) {
            XCloseDisplay(d);
            return false;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
        // Selected first, then read: a change from here on comes as an event after this state.
        XQueryKeymap(d, FKeys.data());
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) < 0) {
            XCloseDisplay(d);
            return false;
        }
        FDisplay = d;
        FWakeRead = wake[0];
        FWake = wake[1];
        FStop = FGone = false;
        FReader = std::thread([this] { Read(); });
        return true;
    }

    // Under FLock, with no reader.
    void Close() {
        if (!FDisplay) return;
        XCloseDisplay(FDisplay);
        FDisplay = nullptr;
        close(FWakeRead);
        close(FWake);
        FWakeRead = FWake = -1;
    }

    void Read() {
        const int xfd = ConnectionNumber(FDisplay);
        for (;;) {
            pollfd fds[2] = {{xfd, POLLIN, 0}, {FWakeRead, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            std::lock_guard<std::recursive_mutex> g(FLock);
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                FGone = true; // the display went; the keys are asked for again
                return;
            }
            if (fds[1].revents & POLLIN) {
                char drain[64];
                [[maybe_unused]] const ssize_t n = read(FWakeRead, drain, sizeof drain);
            }
            if (FStop) return;
            bool changed = false;
            while (XPending(FDisplay)) {
                XEvent e;
                XNextEvent(FDisplay, &e);
                XGenericEventCookie& cookie = e.xcookie;
                if (cookie.type != GenericEvent || cookie.extension != FOpcode || !XGetEventData(FDisplay, &cookie))
                    continue;
                if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
                    const int code = static_cast<const XIRawEvent*>(cookie.data)->detail;
                    if (code > 0 && code < 256) {
                        const char bit = char(1 << (code % 8));
                        char& byte = FKeys[size_t(code / 8)];
                        const char before = byte;
                        byte = cookie.evtype == XI_RawKeyPress ? char(byte | bit) : char(byte & ~bit);
                        changed |= byte != before;
                    }
                }
                XFreeEventData(FDisplay, &cookie);
            }
            if (changed)
                for (auto& [id, changedKeys] : FWatchers)
                    if (changedKeys) changedKeys();
        }
    }

    std::recursive_mutex FLock; // guards everything below and every call on FDisplay
    Display* FDisplay = nullptr;
    int FOpcode = 0;
    int FWakeRead = -1, FWake = -1;
    bool FStop = false, FGone = false;
    std::thread FReader;
    std::array<char, 32> FKeys{}; // one bit per key code, as XQueryKeymap gives them
    std::map<int, std::function<void()>> FWatchers;
    int FNextId = 0;
};

// Never destroyed, as the hot keys: watchers may be process-wide objects that let go during exit.
TKeyWatch& KeyWatch() {
    static TKeyWatch* w = new TKeyWatch;
    return *w;
}

} // namespace

int WatchXKeys(std::function<void()> lChanged) {
    return KeyWatch().Watch(std::move(lChanged));
}

void UnwatchXKeys(int lId) {
    KeyWatch().Unwatch(lId);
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
    if (const int known = KeyWatch().KeyDown(a, b); known >= 0) return known == 1;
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

// ---------------------------------------------------------------- injected input

namespace {

// The connection when its server has XTest. Under gLock.
Display* XTestConnection() {
    Display* d = Connection();
    int event = 0, error = 0, major = 0, minor = 0;
    return d && XTestQueryExtension(d, &event, &error, &major, &minor) ? d : nullptr;
}

// XSync so that an injected event is in the server before the next one is asked for.
bool Done(Display* d, Status lStatus) {
    XSync(d, False);
    return lStatus != 0;
}

} // namespace

bool InjectXPointerMove(int x, int y) {
    std::lock_guard<std::mutex> g(gLock);
    Display* d = XTestConnection();
    return d && Done(d, XTestFakeMotionEvent(d, -1, x, y, CurrentTime));
}

bool InjectXButton(unsigned button, bool down) {
    if (button < 1 || button > 3) return false;
    std::lock_guard<std::mutex> g(gLock);
    Display* d = XTestConnection();
    return d && Done(d, XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime));
}

bool InjectXKey(uint16_t vk, bool down) {
    KeySym a, b;
    KeySymsOf(vk, a, b);
    if (!a) return false;
    std::lock_guard<std::mutex> g(gLock);
    Display* d = XTestConnection();
    const KeyCode code = d ? XKeysymToKeycode(d, a) : 0;
    return code && Done(d, XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime));
}

// ---------------------------------------------------------------- system-wide hot keys

namespace {

// The grabs live on a connection of their own, read by one thread; requests and the reader take FLock in
// turn, so Xlib never runs on two threads at once. The reader waits for the connection or the wake pipe
// without the lock.
class THotKeys {
  public:
    int Grab(uint16_t vk, bool shift, bool ctrl, bool alt, std::function<void()> pressed) {
        KeySym a, b;
        KeySymsOf(vk, a, b);
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (!a || !Start()) return 0;
        const KeyCode code = XKeysymToKeycode(FDisplay, a);
        if (!code) return 0;
        const unsigned mods = (shift ? ShiftMask : 0) | (ctrl ? ControlMask : 0) | (alt ? Mod1Mask : 0);
        for (const auto& [id, k] : FKeys)
            if (k.Code == code && k.Mods == mods) return 0; // one handler per combination, as the system keeps it
        // Another client's grab of the same combination comes back as BadAccess, after the fact.
        gRefused = false;
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent* e) {
            if (e->error_code == BadAccess) gRefused = true;
            return 0;
        });
        for (unsigned extra : cIgnoredModifiers)
            XGrabKey(FDisplay, code, mods | extra, DefaultRootWindow(FDisplay), False, GrabModeAsync, GrabModeAsync);
        XSync(FDisplay, False);
        XSetErrorHandler(old);
        if (gRefused) {
            Ungrab(code, mods);
            XSync(FDisplay, False);
            return 0; // the caller's StopIfIdle closes an unused connection
        }
        const int id = ++FNextId;
        FKeys[id] = {code, mods, std::move(pressed)};
        Wake();
        return id;
    }

    void Ungrab(int id) {
        std::lock_guard<std::recursive_mutex> g(FLock); // the reader holds it while a handler runs
        const auto it = FKeys.find(id);
        if (it == FKeys.end()) return;
        const auto key = it->second;
        FKeys.erase(it);
        Ungrab(key.Code, key.Mods);
        XSync(FDisplay, False);
        Wake();
    }

  private:
    struct TKey {
        KeyCode Code;
        unsigned Mods;
        std::function<void()> Pressed;
    };
    static constexpr unsigned cIgnoredModifiers[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    static inline std::atomic<bool> gRefused{false};

    // XSync may have queued events the reader's wait on the connection would not see.
    void Wake() {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = write(FWake, &c, 1);
    }

    void Ungrab(KeyCode code, unsigned mods) {
        for (unsigned extra : cIgnoredModifiers)
            XUngrabKey(FDisplay, code, mods | extra, DefaultRootWindow(FDisplay));
    }

    // Under FLock: a connection and its reader while any key is grabbed, so none outlives the display a
    // test started.
    bool Start() {
        if (FDisplay) return true;
        if (!HasXDisplay()) return false;
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) < 0) return false;
        FDisplay = XOpenDisplay(nullptr);
        if (!FDisplay) {
            close(wake[0]);
            close(wake[1]);
            return false;
        }
        FWakeRead = wake[0];
        FWake = wake[1];
        FStop = false;
        FReader = std::thread([this] { Read(); });
        return true;
    }

  public:
    // Not under FLock: the reader takes it.
    void StopIfIdle() {
        std::thread reader;
        {
            std::lock_guard<std::recursive_mutex> g(FLock);
            if (!FDisplay || !FKeys.empty()) return;
            FStop = true;
            Wake();
            reader = std::move(FReader);
        }
        if (reader.joinable() && reader.get_id() != std::this_thread::get_id()) reader.join();
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (!FKeys.empty() || FReader.joinable()) return; // grabbed again meanwhile
        XCloseDisplay(FDisplay);
        FDisplay = nullptr;
        close(FWakeRead);
        close(FWake);
        FWakeRead = FWake = -1;
    }

  private:
    void Read() {
        const int xfd = ConnectionNumber(FDisplay);
        for (;;) {
            pollfd fds[2] = {{xfd, POLLIN, 0}, {FWakeRead, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[0].revents & (POLLHUP | POLLERR)) return; // the display went
            std::lock_guard<std::recursive_mutex> g(FLock);
            if (fds[1].revents & POLLIN) {
                char drain[64];
                [[maybe_unused]] const ssize_t n = read(FWakeRead, drain, sizeof drain);
            }
            if (FStop) return;
            while (XPending(FDisplay)) {
                XEvent e;
                XNextEvent(FDisplay, &e);
                if (e.type != KeyPress) continue;
                const unsigned mods = e.xkey.state & (ShiftMask | ControlMask | Mod1Mask);
                for (auto& [id, k] : FKeys)
                    if (k.Code == e.xkey.keycode && k.Mods == mods && k.Pressed) k.Pressed();
            }
        }
    }

    std::recursive_mutex FLock; // guards everything below and every call on FDisplay
    Display* FDisplay = nullptr;
    int FWakeRead = -1, FWake = -1;
    bool FStop = false;
    std::thread FReader;
    std::map<int, TKey> FKeys;
    int FNextId = 0;
};

// Never destroyed: owners of hot keys (process-wide objects among them) release them during exit.
THotKeys& HotKeys() {
    static THotKeys* h = new THotKeys;
    return *h;
}

} // namespace

int GrabXHotKey(uint16_t vk, bool shift, bool ctrl, bool alt, std::function<void()> pressed) {
    const int id = HotKeys().Grab(vk, shift, ctrl, alt, std::move(pressed));
    if (!id) HotKeys().StopIfIdle();
    return id;
}

void UngrabXHotKey(int id) {
    HotKeys().Ungrab(id);
    HotKeys().StopIfIdle();
}
