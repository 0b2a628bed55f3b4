// Within the display layer: connections that outlive their X server. Xlib ends the process when a server
// goes away under a connection; one kept here fails its requests instead, and tells so through lLost.
#pragma once

#include <atomic>

struct _XDisplay;

// From after XOpenDisplay until after XCloseDisplay; lLost (which must outlive the connection) turns true on
// the first request that finds the server gone.
void KeepXConnectionOnLoss(_XDisplay* lDisplay, std::atomic<bool>* lLost);
void ForgetXConnection(_XDisplay* lDisplay);
