// The running processes with their processor times, as the process list of the system gives them: process
// id, module name ("<name>.exe", the form the programs compare with their own) and the user and kernel
// times in 100-ns units, with the system time at which they were read: the list is read one process after
// another, and on a busy machine the reading of one list can take long enough to skew a usage worked out
// against a single time for all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

struct TProcessTimes {
    uint32_t PID = 0;
    String ModuleName;
    int64_t UserTime = 0;
    int64_t KernelTime = 0;
    int64_t SampleTime = 0; // as SystemTimeAsFileTime() gives it
};

// Every process that can be read; one that ends while it is read is left out.
std::vector<TProcessTimes> ListProcessTimes();
// The system time as a UTC file time (100-ns units since 1601-01-01).
int64_t SystemTimeAsFileTime();
// The module name and the id of the calling process.
String OwnModuleName();
uint32_t OwnProcessId();
int32_t LogicalProcessorCount();
