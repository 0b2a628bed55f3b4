// Within the display layer: connections that outlive their X server. Xlib ends the process when a server
// goes away under a connection; one kept here fails its requests instead, and tells so through lLost.
#pragma once

#include <atomic>

struct _XDisplay;

// From after XOpenDisplay until after XCloseDisplay; lLost (which must outlive the connection) turns true on
// the first request that finds the server gone.
void KeepXConnectionOnLoss(_XDisplay* lDisplay, std::atomic<bool>* lLost);
// Whether the server closed the connection; asks nothing of it (a request on a lost connection leaves Xlib's
// lock in disorder).
bool XServerGone(_XDisplay* lDisplay);
// Closes a kept connection. One whose server is gone is not spoken to: its socket is closed and the rest is
// parked for the life of the process.
void CloseXConnection(_XDisplay* lDisplay, bool lLost);
