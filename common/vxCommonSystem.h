// System and version helpers: version texts and their comparison, system facts, temporary file names, files
// read and written whole, window queries (neutral: this library reaches no display) and thread helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/vxLog.h"
#include "platform/rtl/Threads.h"

enum TvxIntegrityLevel : uint8_t { ilUnknown, ilLow, ilMedium, ilHigh, ilSystem };

// Version texts (the program's own version text is GetProgramVersionText of the logger).
int CompareVersionText(const String& A, const String& B);
int GetVersionBuild(const String& Text);
String GetLegalCopyright(bool Normalize);
// The program's copyright text, which the program body sets in place of a version resource.
void SetProgramLegalCopyright(const String& Text);

// System facts.
String vxGetWindowsDescription(uint32_t Platform, uint32_t Major, uint32_t Minor);
int GetServicePackMajor();
bool IsWindowsVistaOrLater();
bool IsWow64();
TvxIntegrityLevel GetProcessIntegrityLevel();
bool IsUserAdmin();
float GetMonitorDpiScale();
int64_t QueryWMIInteger(const String& Property, const String& ClassName);
String vxQueryWMI(const String& Query, const String& Property);
bool SetWindowAnimation(bool Enabled);

// Folders and files.
String GetWindowsFolder();
String GetTempFileNameFor(const String& FileName);
int64_t GetDiskFreeSpace64(const String& Path);
int64_t GetFileSize64(const String& FileName);
// Times are Windows file times: 100-ns units since 1601-01-01 UTC.
bool GetFileTimes(const String& FileName, int64_t& Size, int64_t& LastWriteTime);
bool GetFileTimesEx(const String& FileName, int64_t& Size, int64_t& CreationTime, int64_t& LastWriteTime,
                    int64_t& LastAccessTime);
TBytes ReadFileBytes(const String& FileName);
void WriteFileBytes(const String& FileName, const TBytes& Bytes);
String ReadTextFile(const String& FileName);
String ReadTextFileWithTimeout(const String& FileName, uint32_t TimeoutMs);
enum TvxTextEncoding : uint8_t { teNone, teUTF8, teUnicode, teBigEndianUnicode };
void WriteTextFile(const String& FileName, const String& Text, TvxTextEncoding Encoding = teNone);
// A 16-bit PCM wave file played once on the default playback device; returns at once. Anything else,
// or no sound server, plays nothing.
void PlaySoundFile(const String& FileName);

// Windows and threads. Window handles are the screen layer's; here the queries answer neutrally (no window,
// empty texts), so that programs without a display, the loader among them, link no display library.
using TvxWindowHandle = uintptr_t;
String GetWindowCaption(TvxWindowHandle Window);
String GetWindowClassName(TvxWindowHandle Window);
bool IsAppWindow(TvxWindowHandle Window);
std::vector<int32_t> EnumerateTopLevelWindows();
TvxWindowHandle FindProcessMainWindow(uint32_t ProcessId);
struct TvxRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
bool GetVisibleWindowRect(TvxWindowHandle Window, TvxRect& Rect);
bool ForceForegroundWindow(TvxWindowHandle Window);
// Where the window queries above and GetMonitorDpiScale get their answers once a display library is
// linked: the control library installs its own at start; without one they stay neutral.
class IvxWindowSystem {
  public:
    virtual ~IvxWindowSystem() = default;
    virtual float MonitorDpiScale() = 0;
    virtual std::vector<int32_t> TopLevelWindows() = 0;
    virtual bool VisibleWindowRect(TvxWindowHandle Window, TvxRect& Rect) = 0;
    virtual String WindowCaption(TvxWindowHandle Window) = 0;
    virtual String WindowClassName(TvxWindowHandle Window) = 0;
};
void SetWindowSystem(std::shared_ptr<IvxWindowSystem> System);
bool WaitForCriticalSection(TCriticalSection* Section, uint32_t TimeoutMs);
// Names the calling thread (ThreadId 0) for debuggers and process lists; IsMainThread is the runtime's.
void NameThreadForDebugging(const String& Name, uint64_t ThreadId = 0);
