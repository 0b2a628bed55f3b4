// The processor's identity and instruction-set extensions, read once.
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

struct TCPU {
    TVendor Vendor = cvUnknown;
    uint32_t Signature = 0;
    uint8_t EffFamily = 0, EffModel = 0, EffModelBasic = 0;
    uint16_t CodeL1CacheSize = 0, DataL1CacheSize = 0, L2CacheSize = 0, L3CacheSize = 0; // KB
    TInstructionSupport InstructionSupport;
    String ProcessorBrand;
};

// The identification instruction itself.
bool IsCPUIDSupported();
void GetCPUIDInfo(uint32_t lLeaf, uint32_t& lEAX, uint32_t& lEBX, uint32_t& lECX, uint32_t& lEDX);

// The process-wide record, filled on first use.
const TCPU& CPU();
TVendor VendorFromText(const std::string& lVendor);

// The identification of one processor from its leaves (a function of them, so tests can feed any).
struct TCpuIdSource {
    virtual ~TCpuIdSource() = default;
    virtual bool Available() = 0;
    virtual void Query(uint32_t lLeaf, uint32_t& lEAX, uint32_t& lEBX, uint32_t& lECX, uint32_t& lEDX) = 0;
};
TCPU IdentifyCPU(TCpuIdSource& lSource);
