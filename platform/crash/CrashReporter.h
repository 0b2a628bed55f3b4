// The crash reporter: a text report with a stack trace for fatal signals, unhandled exceptions and
// general errors handed to it by the program, written to its output folder.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// Adds the paths of files to attach to the report being made. Not called for fatal signals: the dying
// process may hold the allocator's lock, so those reports carry the raw and the symbolised trace only.
using TCrashAttachedFilesHandler = void (*)(std::vector<String>& lAttachedFiles);

// The reporter is part of every program that links this library.
bool IsCrashReporterInstalled();
// True once the program body has called CrashReporterActivate.
bool IsCrashReporterActive();
// Installs the handlers of fatal signals (SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS) and of std::terminate.
// Symbols of a fatal-signal report are added by vx_crash_symbols, looked for beside the program.
void CrashReporterActivate();

// Makes a report of a general error with lText as its message and tells the user on stderr in one line;
// answers the report's path (empty when it could not be written).
String StandardEurekaError(const String& lText);

// Folder for reports, with or without a trailing '/'; empty restores the temporary folder.
void SetCrashReportOutputPath(const String& lFolder);
String GetCrashReportOutputPath();

void RegisterAttachedFilesHandler(TCrashAttachedFilesHandler lHandler);
void UnregisterAttachedFilesHandler(TCrashAttachedFilesHandler lHandler);

// Called, in the order registered, after a general error's report was written (never for fatal signals),
// on the thread that handed the error: the report's text and the error's message.
using TCrashReportHandler = void (*)(const String& lReportText, const String& lMessage);
void RegisterReportHandler(TCrashReportHandler lHandler);
void UnregisterReportHandler(TCrashReportHandler lHandler);
