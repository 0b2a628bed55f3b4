// Registered messages posted to every top-level window of the desktop, in their Linux form: every process
// of this user that listens has a datagram socket in the private announce folder; a broadcast is sent to
// each of them and handed out there to all object windows (HWND_BROADCAST) under the local number of the
// registered message.
#pragma once

#include "platform/rtl/MessageWindows.h"

// Any thread. Reaches this process's windows too, directly (its own receiver is not woken for it). Answers whether the
// message was valid (a name of 1 to 255 bytes in UTF-8).
bool BroadcastRegisteredMessage(const String& lName, WPARAM lWParam, LPARAM lLParam);
// Starts this process's receiver once; later calls do nothing. Announcements are accepted only from
// processes of this user.
void ListenForBroadcasts();
// Whether this process's receiver runs.
bool IsListeningForBroadcasts();
