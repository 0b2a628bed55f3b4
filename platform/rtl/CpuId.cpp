// CPUID through the compiler's wrapper; x86-64 always has it, and its operating systems always enable SSE.
#include "platform/rtl/CpuId.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool CpuIdAvailable() {
#if defined(__x86_64__) || defined(__i386__)
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

TCpuIdRegs CpuId(uint32_t lLeaf) {
    TCpuIdRegs r;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(lLeaf, 0, r.EAX, r.EBX, r.ECX, r.EDX);
#endif
    return r;
}
