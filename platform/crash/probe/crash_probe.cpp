// Test program for crash reports: crash_probe <report folder> <segv|abort|throw|fpe|heap> [file to attach]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/crash/CrashReporter.h"
#include "platform/rtl/SysUtils.h"

namespace {
String gAttach;
void AttachProbeFile(std::vector<String>& files) {
    if (!gAttach.empty()) files.push_back(gAttach);
}

__attribute__((noinline, no_sanitize("undefined"))) void FaultingFunctionForTrace(volatile int* p) {
    *p = 42;
}
// Frees a block twice from a second thread: the allocator finds the damage and aborts, holding its lock, as a
// real heap corruption does (a block this large passes by the per-thread cache, and the check is the same in
// every build, where bytes written over the block's bookkeeping may as well end in a fault). The barrier keeps
// the last free from becoming a jump, which would take this function off the stack.
__attribute__((noinline, no_sanitize("undefined"))) void CorruptHeap() {
    void* volatile block = std::malloc(4096);
    std::free(block);
    std::free(block);
    asm volatile("" ::: "memory");
}
} // namespace

// Under AddressSanitizer the corruption ends in abort(), so the report is made as without it.
extern "C" const char* __asan_default_options() {
    return "abort_on_error=1";
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    SetCrashReportOutputPath(FromNativePath(argv[1]));
    if (argc > 3) gAttach = FromNativePath(argv[3]);
    RegisterAttachedFilesHandler(AttachProbeFile);
    CrashReporterActivate();
    const std::string mode = argv[2];
    volatile int* volatile nowhere = nullptr;
    if (mode == "segv") FaultingFunctionForTrace(nowhere);
    if (mode == "abort") std::raise(SIGABRT);
    if (mode == "fpe") std::raise(SIGFPE);
    if (mode == "throw") throw EInvalidOperation(u"probe failure");
    if (mode == "heap") std::thread(CorruptHeap).join();
    return 0;
}
