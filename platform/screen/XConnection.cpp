#include "platform/screen/XConnection.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

std::mutex gLock;
std::multimap<Display*, std::atomic<bool>*> gKept; // under gLock
XIOErrorHandler gOldHandler = nullptr;
// Never destroyed, so the parked connections stay reachable to the end. Under gLock.
std::vector<Display*>* gParked = new std::vector<Display*>;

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

// The server's end of the socket is closed even while events it sent earlier still wait to be read.
bool XServerGone(_XDisplay* lDisplay) {
    pollfd p{ConnectionNumber(lDisplay), POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void CloseXConnection(_XDisplay* lDisplay, bool lLost) {
    if (!lDisplay) return;
    const bool gone = lLost || XServerGone(lDisplay);
    if (!gone) XCloseDisplay(lDisplay);
    std::lock_guard<std::mutex> g(gLock);
    const auto it = gKept.find(lDisplay);
    if (it != gKept.end()) gKept.erase(it);
    if (gone) {
        close(ConnectionNumber(lDisplay));
        gParked->push_back(lDisplay);
    }
}
