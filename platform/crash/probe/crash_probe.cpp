// Test program for crash reports: crash_probe <report folder> <segv|abort|throw|fpe> [file to attach]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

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
} // namespace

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
    return 0;
}
