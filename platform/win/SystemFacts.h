// Facts about the machine and the process that need the C library or the processor itself: the time-stamp
// counter, memory, disk space, network adapters, process times, the processor a thread runs on.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

// The processor's time-stamp counter; 0 where there is none.
uint64_t SysReadTimeStampCounter();

int SysProcessorCount();
// Physical memory in bytes, and what can be had without swapping.
bool SysGetMemory(uint64_t& lTotal, uint64_t& lAvailable);
// The file system holding lPath: its size and the bytes an unprivileged caller may still use.
bool SysGetDiskSpace(const String& lPath, uint64_t& lTotal, uint64_t& lAvailable);

struct TSysAdapterAddress {
    String Name;    // interface name
    String Address; // hardware address as "aa:bb:cc:dd:ee:ff"
    bool HasIP;     // an IPv4 or IPv6 address is configured on it
};
// Every interface with a 6-byte hardware address, loopback excluded, in the system's order.
std::vector<TSysAdapterAddress> SysGetAdapterAddresses();

// CPU time of the whole process in 100-ns units.
bool SysGetProcessTimes(uint64_t& lKernel, uint64_t& lUser);
// Index of the logical processor running the caller, or -1.
int SysGetCurrentProcessor();

// Kernel release ("6.1.0-18-amd64") and machine ("x86_64").
String SysKernelRelease();
String SysMachine();

// The host name (the first label, as a NetBIOS name would be) and the login name of the process's user.
String SysHostName();
String SysLoginName();

// The executable of a process (its /proc link); empty when it has ended or belongs to another user.
String SysProcessImagePath(uint32_t lProcessId);
// Whether the process exists and has not ended (a zombie counts as ended).
bool SysIsProcessRunning(uint32_t lProcessId);
uint32_t SysCurrentProcessId();
