// For the fuzz targets that lay out text or draw: Qt's offscreen application with the tests' pinned fonts,
// started once on the thread that runs the inputs. Include it from the target's one source file.
#pragma once

#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"

// fontconfig keeps the fallback fonts it looked up for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

inline void StartOffscreenFuzz() {
    static const bool started = [] {
        InitMainThread();
        InitOffscreenApplication(VX_FUZZ_FONTS_CONF);
        return true;
    }();
    (void)started;
}
