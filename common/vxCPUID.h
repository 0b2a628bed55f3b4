// Processor identification: vendor, effective family and model, instruction features and brand string,
// read once per process from the identification instruction.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

enum TVendor : uint8_t {
    cvUnknown,
    cvAMD,
    cvCentaur,
    cvCyrix,
    cvIntel,
    cvTransmeta,
    cvNexGen,
    cvRise,
    cvUMC,
    cvNSC,
    cvSiS
};

enum TInstructions : uint8_t {
    isFPU,
    isTSC,
    isCX8,
    isSEP,
    isCMOV,
    isMMX,
    isFXSR,
    isSSE,
    isSSE2,
    isSSE3,
    isSSSE3,
    isSSE4A,
    isSSE41,
    isSSE42,
    isSSE5,
    isMONITOR,
    isCX16,
    isX64,
    isExMMX,
    isEx3DNow,
    is3DNow
};
using TInstructionSupport = TSet<TInstructions>;

struct TCPURecord {
    TVendor Vendor = cvUnknown;
    uint8_t EffFamily = 0;
    uint8_t EffModel = 0;
    TInstructionSupport InstructionSupport;
    String ProcessorBrand; // empty when the processor has none
};

bool IsCPUIDSupported();
void GetCPUIDInfo(uint32_t lLeaf, uint32_t& lEAX, uint32_t& lEBX, uint32_t& lECX, uint32_t& lEDX);

// The process-wide record, read on first use.
const TCPURecord& TCPU();

// Decoding, apart from the instruction so that other processors' answers can be checked.
TVendor CPUVendorFromText(const std::string& lVendor12);
void CPUFamilyModel(uint32_t lLeaf1EAX, uint8_t& lFamily, uint8_t& lModel);
TInstructionSupport CPUFeatures(uint32_t lLeaf1ECX, uint32_t lLeaf1EDX, uint32_t lExtECX, uint32_t lExtEDX);
