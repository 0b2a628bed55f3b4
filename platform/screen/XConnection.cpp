#include "platform/screen/XConnection.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>

namespace {

std::mutex gLock;
std::multimap<Display*, std::atomic<bool>*> gKept; // under gLock
XIOErrorHandler gOldHandler = nullptr;

bool Kept(Display* d) {
    std::lock_guard<std::mutex> g(gLock);
    return gKept.count(d) != 0;
}

// Xlib's own handler reports and ends the process; for a kept connection the request just fails.
int OnIOError(Display* d) {
    if (Kept(d)) return 0;
    return gOldHandler ? gOldHandler(d) : 0;
}

void OnIOErrorExit(Display* d, void*) {
    std::lock_guard<std::mutex> g(gLock);
    const auto [from, to] = gKept.equal_range(d);
    for (auto it = from; it != to; ++it)
        *it->second = true;
}

} // namespace

void KeepXConnectionOnLoss(_XDisplay* lDisplay, std::atomic<bool>* lLost) {
    if (!lDisplay) return;
    static std::once_flag installed;
    std::call_once(installed, [] { gOldHandler = XSetIOErrorHandler(OnIOError); });
    {
        std::lock_guard<std::mutex> g(gLock);
        gKept.emplace(lDisplay, lLost);
    }
    XSetIOErrorExitHandler(lDisplay, OnIOErrorExit, nullptr);
}

void ForgetXConnection(_XDisplay* lDisplay) {
    std::lock_guard<std::mutex> g(gLock);
    const auto it = gKept.find(lDisplay);
    if (it != gKept.end()) gKept.erase(it);
}
