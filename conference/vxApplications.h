// The applications the share-source dialog offers: the installed ones from the desktop's menu entries and the
// running ones from the window manager's client list, and the state of the engine's launch checks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"

class TvxTimer;
struct TDesktopEntry;

// The windows the taskbar would show, in the window manager's order.
std::vector<TXClientWindow> ListAppWindows();
// The command line of a menu entry with its program resolved; empty when the entry cannot be started.
std::vector<String> DesktopEntryStartCommand(const TDesktopEntry& lEntry);
// Starts the program and waits up to lTimeoutMs for an application window that was not there before. False
// when it could not start or no window came; the program it started keeps running.
bool RunProgramAndFindNewWindow(const std::vector<String>& lCommand, uint32_t lTimeoutMs, TXClientWindow& lWindow);
// Opens the document with the command registered for its type, then waits up to lTimeoutMs for a visible
// window of the started program (of any new program when the opener gave no process). Answers whether the
// document was opened; lFound whether a window came.
bool OpenDocumentAndFindWindow(const String& lFileName, uint32_t lTimeoutMs, TXClientWindow& lWindow, bool& lFound);

class TvxInstalledApplication {
  public:
    TvxInstalledApplication(const String& lCaption, const String& lPath) : FCaption(lCaption), FPath(lPath) {}
    String FCaption;   // the entry's name as the menu shows it
    String FPath;      // the program file
    String FShellLink; // the full path of the menu entry's file
    String FArgs;      // the entry's arguments after the program, trimmed
};

class TWindowDetails {
  public:
    TWindowDetails(const String& lCaption, uintptr_t lHandle, int32_t lThread)
        : FCaption(lCaption), FHandle(lHandle), FThread(lThread) {}
    String FCaption;
    uintptr_t FHandle = 0;
    // X has no window threads: the process that owns the window stands in for the thread.
    int32_t FThread = 0;
};

class TStartLaunchCheckArg : public TObject {
  public:
    TStartLaunchCheckArg(const String& lPath, int32_t lProcessId) : Path(lPath), ProcessId(lProcessId) {}
    String Path;
    int32_t ProcessId = 0;
};

// Everything here belongs to the main thread; the two lists also have their locks, held only while a list is
// changed or read.
struct TConferenceApplications {
    TConferenceApplications();
    ~TConferenceApplications();

    TCriticalSection FInstalledApplicationsLock;
    // In the order found; captions are unique without regard to letter case.
    std::vector<std::unique_ptr<TvxInstalledApplication>>
        FInstalledApplications VX_GUARDED_BY(FInstalledApplicationsLock);

    TCriticalSection FRunningApplicationsLock;
    std::vector<std::unique_ptr<TWindowDetails>> FRunningApplications VX_GUARDED_BY(FRunningApplicationsLock);

    // One field of entry lIndex under its list's lock; the field's empty value outside the list.
    template <class T> T Installed(int32_t lIndex, T TvxInstalledApplication::*lField) {
        TLockGuard g(FInstalledApplicationsLock);
        return lIndex >= 0 && size_t(lIndex) < FInstalledApplications.size()
                   ? FInstalledApplications[size_t(lIndex)].get()->*lField
                   : T();
    }
    template <class T> T Running(int32_t lIndex, T TWindowDetails::*lField) {
        TLockGuard g(FRunningApplicationsLock);
        return lIndex >= 0 && size_t(lIndex) < FRunningApplications.size()
                   ? FRunningApplications[size_t(lIndex)].get()->*lField
                   : T();
    }

    std::map<String, int32_t> FLaunchedProcess;             // program file -> process of a launch-only start
    std::map<String, String> FLaunchWindowRunningApp;       // share DN -> program file
    std::map<int32_t, String> FLaunchCheckTargetProcessIds; // awaited process -> program file
    // The arguments of queued launch checks until their call takes them (or the engine goes).
    std::vector<std::unique_ptr<TStartLaunchCheckArg>> FPendingLaunchChecks;
    std::unique_ptr<TvxTimer> FLaunchCheckTimer;
    uint32_t FLastLaunchCheckStartTime = 0;
};
