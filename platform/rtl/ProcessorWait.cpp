#include "platform/rtl/ProcessorWait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

TSystemThreadId CurrentSystemThreadId() {
    return TSystemThreadId(syscall(SYS_gettid));
}

int64_t ThreadProcessorWaitNs(TSystemThreadId lThread) {
    if (lThread <= 0) return 0;
    // Time on a processor, time waiting for one, periods run.
    std::ifstream stat("/proc/self/task/" + std::to_string(lThread) + "/schedstat");
    int64_t ran = 0, waited = 0;
    return stat >> ran >> waited ? waited : 0;
}
