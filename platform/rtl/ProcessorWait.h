// The scheduler's account of a thread's waits for a processor, which tell a loaded machine's delays apart from
// the thread's own.
#pragma once

#include <cstdint>

// A thread as the system's scheduler knows it (0: none).
using TSystemThreadId = int64_t;
TSystemThreadId CurrentSystemThreadId();
// How long in all, in nanoseconds, that thread of this process was kept waiting for a processor while it was
// ready to run. A wait is counted once the thread runs again. 0 where the system does not tell, or once the
// thread has ended.
int64_t ThreadProcessorWaitNs(TSystemThreadId lThread);
