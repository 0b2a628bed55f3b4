/*
 * Turns the first end signal into a flag for the main loop to poll, and gives a second one its
 * default effect.
 */
#include "platform/win/EndRequests.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t gEndRequested = 0;

void OnEndRequest(int lSignal) {
    if (gEndRequested) {
        ::signal(lSignal, SIG_DFL);
        ::raise(lSignal);
        // The raised signal stays blocked until this handler returns, and only then ends the
        // process.
        return;
    }
    gEndRequested = 1;
}

} // namespace

void WatchEndRequests() {
    struct sigaction action {};
    action.sa_handler = OnEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

bool EndRequested() {
    return gEndRequested != 0;
}
