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
// Overwrites the bookkeeping in front of a block and frees it, from a second thread: the allocator finds
// the damage and aborts, possibly holding its lock, as a real heap corruption does.
__attribute__((noinline, no_sanitize("address", "undefined"))) void CorruptHeap() {
    auto* block = static_cast<volatile unsigned char*>(std::malloc(4096));
    for (int i = 1; i <= 16; ++i)
        block[-i] = 0xA5;
    std::free(const_cast<unsigned char*>(block));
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
