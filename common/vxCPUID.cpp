// The processor record is read once; the decoding routines are pure so that tests can feed other
// processors' answers.
#include "common/vxCPUID.h"

#include <cstring>

#include "platform/win/SystemFacts.h"

// Turns the answers of the CPUID instruction into one TCPURecord. The first call of TCPU runs
// ReadCPU, and later calls return the same constant record. ReadCPU first checks that the
// instruction exists, then queries leaves through GetCPUIDInfo and hands the raw registers to the
// decoders for vendor, family, model and features. The highest leaf of a range has to be read
// first, because it decides which others may be queried.
bool IsCPUIDSupported() {
    return SysIsCPUIDAvailable();
}

void GetCPUIDInfo(uint32_t lLeaf, uint32_t& lEAX, uint32_t& lEBX, uint32_t& lECX, uint32_t& lEDX) {
    SysCPUID(lLeaf, lEAX, lEBX, lECX, lEDX);
}

// The match is exact, so letter case and padding count: the cvUMC text ends in a space. An
// unlisted text gives cvUnknown.
TVendor CPUVendorFromText(const std::string& lVendor12) {
    static const struct {
        const char* Text;
        TVendor Vendor;
    } cVendors[] = {{"AuthenticAMD", cvAMD},    {"CentaurHauls", cvCentaur},   {"CyrixInstead", cvCyrix},
                    {"GenuineIntel", cvIntel},  {"GenuineTMx86", cvTransmeta}, {"TransmetaCPU", cvTransmeta},
                    {"NexGenDriven", cvNexGen}, {"RiseRiseRise", cvRise},      {"UMC UMC UMC ", cvUMC},
                    {"Geode by NSC", cvNSC},    {"SiS SiS SiS ", cvSiS}};
    for (const auto& v : cVendors)
        if (lVendor12 == v.Text) return v.Vendor;
    return cvUnknown;
}

// 0x000306A9 has base family 6, base model 0xA and extended model 3, giving family 6 and model
// 0x3A. 0x00800F12 has base family 0xF and extended family 8, giving family 0x17 and model 1.
void CPUFamilyModel(uint32_t lLeaf1EAX, uint8_t& lFamily, uint8_t& lModel) {
    const uint32_t family = (lLeaf1EAX >> 8) & 0xF;
    const uint32_t model = (lLeaf1EAX >> 4) & 0xF;
    // The extended fields count only where the base ones ran out.
    lFamily = uint8_t(family == 0xF ? family + ((lLeaf1EAX >> 20) & 0xFF) : family);
    lModel = uint8_t(family == 0x6 || family == 0xF ? model + (((lLeaf1EAX >> 16) & 0xF) << 4) : model);
}

TInstructionSupport CPUFeatures(uint32_t lLeaf1ECX, uint32_t lLeaf1EDX, uint32_t lExtECX, uint32_t lExtEDX) {
    struct TBit {
        const uint32_t* Reg;
        int Bit;
        TInstructions Feature;
    };
    // Reg points at this call's parameters, so the table cannot be made static.
    const TBit cBits[] = {
        {&lLeaf1EDX, 0, isFPU},   {&lLeaf1EDX, 4, isTSC},    {&lLeaf1EDX, 8, isCX8},     {&lLeaf1EDX, 11, isSEP},
        {&lLeaf1EDX, 15, isCMOV}, {&lLeaf1EDX, 23, isMMX},   {&lLeaf1EDX, 24, isFXSR},   {&lLeaf1EDX, 25, isSSE},
        {&lLeaf1EDX, 26, isSSE2}, {&lLeaf1ECX, 0, isSSE3},   {&lLeaf1ECX, 3, isMONITOR}, {&lLeaf1ECX, 9, isSSSE3},
        {&lLeaf1ECX, 13, isCX16}, {&lLeaf1ECX, 19, isSSE41}, {&lLeaf1ECX, 20, isSSE42},  {&lExtECX, 6, isSSE4A},
        {&lExtECX, 11, isSSE5},   {&lExtEDX, 22, isExMMX},   {&lExtEDX, 29, isX64},      {&lExtEDX, 30, isEx3DNow},
        {&lExtEDX, 31, is3DNow},
    };
    TInstructionSupport result;
    for (const TBit& b : cBits)
        if ((*b.Reg >> b.Bit) & 1) result.Include(b.Feature);
    return result;
}

static TCPURecord ReadCPU() {
    TCPURecord cpu;
    if (!IsCPUIDSupported()) return cpu;
    uint32_t a, b, c, d;
    GetCPUIDInfo(0, a, b, c, d);
    const uint32_t maxLeaf = a;
    char vendor[12];
    // The vendor text runs through EBX, EDX, ECX, not in register order.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    cpu.Vendor = CPUVendorFromText(std::string(vendor, 12));
    // Leaves that are not offered stay zero, so CPUFeatures finds no bits in them.
    uint32_t ecx1 = 0, edx1 = 0, extEcx = 0, extEdx = 0;
    if (maxLeaf >= 1) {
        GetCPUIDInfo(1, a, b, ecx1, edx1);
        CPUFamilyModel(a, cpu.EffFamily, cpu.EffModel);
    }
    GetCPUIDInfo(0x80000000u, a, b, c, d);
    const uint32_t maxExt = a;
    if (maxExt >= 0x80000001u) GetCPUIDInfo(0x80000001u, a, b, extEcx, extEdx);
    cpu.InstructionSupport = CPUFeatures(ecx1, edx1, extEcx, extEdx);
    if (maxExt >= 0x80000004u) {
        // Three leaves of 16 bytes fill 48; the last byte stays zero and ends the text.
        char brand[49] = {};
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t r[4];
            GetCPUIDInfo(0x80000002u + i, r[0], r[1], r[2], r[3]);
            std::memcpy(brand + i * 16, r, 16);
        }
        cpu.ProcessorBrand = Trim(UTF8Decode(brand));
    }
    return cpu;
}

const TCPURecord& TCPU() {
    // A local static is initialised once, even when threads arrive together.
    static const TCPURecord cCPU = ReadCPU();
    return cCPU;
}
