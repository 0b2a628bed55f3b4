// Object windows: message targets in place of hidden windows. A window belongs to the thread that
// allocated it; messages posted or sent to it run its method on that thread from the thread's queue,
// sent ones before posted ones. HWND_BROADCAST reaches every object window of the process, which is how
// announcements received from other processes are handed out.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/Types.h"

using HWND = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr HWND HWND_BROADCAST = 0xFFFF;
inline constexpr uint32_t WM_USER = 0x0400;

struct TMessage {
    uint32_t Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
    // A block that travels with a posted message; it is freed with the message, delivered or not.
    std::shared_ptr<void> Data;
};

using TWndMethod = TDelegate<void(TMessage& Message)>;

// The window is bound to the calling thread, which must serve its queue (ProcessMessages, RunUntil, a
// TThreadEx wait). Without a method, messages get the default handling (nothing, result 0).
HWND AllocateObjectWindow(const TWndMethod& Method);
// On the owner thread; messages still queued for the window are dropped.
void DeallocateObjectWindow(HWND Wnd);
bool IsWindow(HWND Wnd);

// Any thread. False when the window does not exist.
bool PostMessage(HWND Wnd, uint32_t Msg, WPARAM W, LPARAM L, std::shared_ptr<void> Data = nullptr);
// Any thread; runs at once on the owner thread. An exception of the method is raised again here.
// 0 when the window does not exist or its thread has ended.
LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM W, LPARAM L);

// The same number for the same name (ignoring case) for the life of the process, from 0xC000 up.
uint32_t RegisterWindowMessage(const String& Name);
