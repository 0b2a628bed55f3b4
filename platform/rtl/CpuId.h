// The processor identification instruction, where the processor has one.
#pragma once

#include <cstdint>

struct TCpuIdRegs {
    uint32_t EAX = 0, EBX = 0, ECX = 0, EDX = 0;
};

// False on processors without the instruction (everything but x86 here).
bool CpuIdAvailable();
// The registers of leaf lLeaf, sub-leaf 0; all zero without the instruction.
TCpuIdRegs CpuId(uint32_t lLeaf);
