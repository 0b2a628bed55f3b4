// The processes of the system: their executables, their times, whether one still runs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Classes.h"

struct TSystemProcessInfo {
    uint32_t ProcessId = 0;
    String ModuleName;
    int64_t UserTime = 0;   // 100 ns units
    int64_t KernelTime = 0; // 100 ns units
};

String GetProcessImagePath(uint32_t lProcessId); // empty when unknown
String GetProcessFileName(uint32_t lProcessId);
void GetRunningProcessNames(TStrings& lList);
std::vector<TSystemProcessInfo> GetSystemProcesses();
// False for an ended process (a zombie included) and for one that cannot be seen.
bool IsProcessRunning(uint32_t lProcessId);
