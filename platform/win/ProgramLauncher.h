// Starting another program with an argument list (never through a shell), as ShellExecute was used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

// The full path of a program found on PATH, or empty.
String FindProgramOnPath(const String& lName);
// Starts lArguments[0] (searched on PATH) with the rest as its arguments, standard input from /dev/null.
// With lWait the call waits for the program and answers whether it exited with 0; otherwise it answers
// whether the program started, and a reaper thread collects it. lError tells why it failed.
bool LaunchProgram(const std::vector<String>& lArguments, bool lWait, String& lError);
// Runs the program (searched on PATH) with the arguments, standard input and error on /dev/null, and collects
// at most lMaxBytes of its standard output. False when it cannot start, does not end within lTimeoutMs (it is
// killed) or exits with another status than 0.
bool RunProgramForOutput(const std::vector<String>& lArguments, uint32_t lTimeoutMs, std::string& lOutput,
                         size_t lMaxBytes = 1 << 20);
// Starts lArguments[0] (a path, or a name searched on PATH) in lFolder (the current folder when empty) and
// does not wait: a reaper thread collects it. lPid is the new process's id.
bool SpawnProgram(const std::vector<String>& lArguments, const String& lFolder, int32_t& lPid, String& lError);
// Runs the program at lExe (a path, no arguments) with lInput on its standard input and standard error on
// /dev/null, and collects at most lMaxBytes of its standard output. False when it cannot start, does not end
// within lTimeoutMs, uses more than lCpuLimitMs of processor time (0: no limit), or lStopped (asked every
// 100 ms) turns true: it is killed then; false as well when it exits with another status than 0.
bool RunProgramWithInput(const String& lExe, const std::string& lInput, uint32_t lTimeoutMs,
                         const std::function<bool()>& lStopped, std::string& lOutput, size_t lMaxBytes = 1 << 20,
                         uint32_t lCpuLimitMs = 0);
