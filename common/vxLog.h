// The exception logger and the program's text log: every caught exception is reported here.
#pragma once

#include <cstdint>
#include <exception>
#include <typeinfo>

#include "platform/rtl/SysUtils.h"

// Called from inside a catch block: Obj is the object whose method caught E (may be null).
void LogMethodException(const TObject* Obj, const std::exception& E, const String& MethodName,
                        const TBytes& ExtraData = {});
// For class (static) methods: Cls is the class's type (may be null).
void LogClassMethodException(const std::type_info* Cls, const std::exception& E, const String& MethodName,
                             const TBytes& ExtraData = {});
// For plain routines.
void LogRoutineException(const std::exception& E, const String& RoutineName);
// The error rule of a guarded method: an exception of the runtime family or the standard library is
// logged with the object and the method's name, and the caller gets the neutral result.
//   int TFoo::GetCount() { return Guarded(this, u"GetCount", 0, [&] { return CountItems(); }); }
template <typename R, typename F> R Guarded(const TObject* lObject, const char16_t* lMethod, R lNeutral, F&& lBody) {
    try {
        return lBody();
    } catch (const std::exception& E) {
        LogMethodException(lObject, E, lMethod);
        return lNeutral;
    }
}
template <typename F> void Guarded(const TObject* lObject, const char16_t* lMethod, F&& lBody) {
    try {
        lBody();
    } catch (const std::exception& E) {
        LogMethodException(lObject, E, lMethod);
    }
}
// The same rule for plain routines.
template <typename R, typename F> R GuardedRoutine(const char16_t* lRoutine, R lNeutral, F&& lBody) {
    try {
        return lBody();
    } catch (const std::exception& E) {
        LogRoutineException(E, lRoutine);
        return lNeutral;
    }
}
template <typename F> void GuardedRoutine(const char16_t* lRoutine, F&& lBody) {
    try {
        lBody();
    } catch (const std::exception& E) {
        LogRoutineException(E, lRoutine);
    }
}
// Appends one line to the log file. Past cMaxLogBytes the file becomes "<name>.log.1" (replacing the one
// before) and a new file starts.
void WriteLogLine(const String& Text, bool NoReport = false);
inline constexpr int64_t cMaxLogBytes = 4 * 1024 * 1024;
// A program's rule for what no log line may hold (passwords in the URLs it logs): applied to every line.
using TLogLineFilter = String (*)(const String& lText);
void SetLogLineFilter(TLogLineFilter lFilter);
String GetLogFolder();
void SetLogFolder(const String& Folder);
// A trace hook; does nothing.
inline void DebugTrace(const String&) {}
String GetProgramVersionText();
String GetTempFolder();

// The program file's version information. A program body states its version with
// VX_PROGRAM_VERSION(1, 0, 0, 0) at namespace scope; a program without it has no version and writes no log.
struct TvxProgramVersion {
    uint16_t Major, Minor, Release, Build;
};
#define VX_PROGRAM_VERSION(major, minor, release, build)                                                               \
    extern "C" const TvxProgramVersion vxProgramVersionResource = {major, minor, release, build}
