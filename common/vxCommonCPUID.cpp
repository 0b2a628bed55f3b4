// Processor identification from the identification leaves, read once.
#include "common/vxCommonCPUID.h"

#include <cstring>

#include "platform/rtl/CpuId.h"

namespace {

// The order is tied to TVendor: entry i stands for the enumeration value i + 1. Every text has 12
// characters, and the trailing blanks count in the comparison.
const char* const cVendorTexts[] = {"AuthenticAMD", "CentaurHauls", "CyrixInstead", "GenuineIntel", "GenuineTMx86",
                                    "NexGenDriven", "RiseRiseRise", "UMC UMC UMC ", "Geode by NSC", "SiS SiS SiS "};

// Pairs a register's bit number with the member to include when that bit is set.
struct TBit {
    int Bit;
    TInstructions Member;
};
const TBit cLeaf1Edx[] = {{0, isFPU},  {4, isTSC},   {8, isCX8},  {15, isCMOV},
                          {23, isMMX}, {24, isFXSR}, {25, isSSE}, {26, isSSE2}};
const TBit cLeaf1Ecx[] = {{0, isSSE3}, {9, isSSSE3}, {11, isSSE5}, {19, isSSE41}, {20, isSSE42}, {13, isCX16}};
const TBit cExtEdx[] = {{29, isX64}, {22, isExMMX}, {30, isEx3DNow}, {31, is3DNow}};

// Cache descriptors of leaf 2 (Intel's table): which size a descriptor sets, and to how many KB.
enum TCacheKind : uint8_t { ckCode, ckData, ckL2, ckL3 };
struct TDescriptor {
    uint8_t Code;
    TCacheKind Kind;
    uint16_t Size;
};
// Codes that are not listed change nothing. 0x49, 0x70 and 0x80 are left out because their meaning
// depends on the processor; ApplyDescriptor decides those itself.
const TDescriptor cDescriptors[] = {
    {0x06, ckCode, 8},   {0x08, ckCode, 16},  {0x09, ckCode, 32},  {0x0A, ckData, 8},   {0x0C, ckData, 16},
    {0x0D, ckData, 16},  {0x0E, ckData, 24},  {0x21, ckL2, 256},   {0x22, ckL3, 512},   {0x23, ckL3, 1024},
    {0x25, ckL3, 2048},  {0x29, ckL3, 4096},  {0x2C, ckData, 32},  {0x30, ckCode, 32},  {0x39, ckL2, 128},
    {0x3A, ckL2, 192},   {0x3B, ckL2, 128},   {0x3C, ckL2, 256},   {0x3D, ckL2, 384},   {0x3E, ckL2, 512},
    {0x41, ckL2, 128},   {0x42, ckL2, 256},   {0x43, ckL2, 512},   {0x44, ckL2, 1024},  {0x45, ckL2, 2048},
    {0x46, ckL3, 4096},  {0x47, ckL3, 8192},  {0x48, ckL2, 3072},  {0x4A, ckL3, 6144},  {0x4B, ckL3, 8192},
    {0x4C, ckL3, 12288}, {0x4D, ckL3, 16384}, {0x4E, ckL2, 6144},  {0x60, ckData, 16},  {0x66, ckData, 8},
    {0x67, ckData, 16},  {0x68, ckData, 32},  {0x78, ckL2, 1024},  {0x79, ckL2, 128},   {0x7A, ckL2, 256},
    {0x7B, ckL2, 512},   {0x7C, ckL2, 1024},  {0x7D, ckL2, 2048},  {0x7F, ckL2, 512},   {0x82, ckL2, 256},
    {0x83, ckL2, 512},   {0x84, ckL2, 1024},  {0x85, ckL2, 2048},  {0x86, ckL2, 512},   {0x87, ckL2, 1024},
    {0xD0, ckL3, 512},   {0xD1, ckL3, 1024},  {0xD2, ckL3, 2048},  {0xD6, ckL3, 1024},  {0xD7, ckL3, 2048},
    {0xD8, ckL3, 4096},  {0xDC, ckL3, 1536},  {0xDD, ckL3, 3072},  {0xDE, ckL3, 6144},  {0xE2, ckL3, 2048},
    {0xE3, ckL3, 4096},  {0xE4, ckL3, 8192},  {0xEA, ckL3, 12288}, {0xEB, ckL3, 18432}, {0xEC, ckL3, 24576},
};

// Overwrites instead of adding up, so the last descriptor of a kind wins.
void SetCache(TCPU& c, TCacheKind kind, uint16_t size) {
    switch (kind) {
    case ckCode:
        c.CodeL1CacheSize = size;
        break;
    case ckData:
        c.DataL1CacheSize = size;
        break;
    case ckL2:
        c.L2CacheSize = size;
        break;
    case ckL3:
        c.L3CacheSize = size;
        break;
    }
}

// Needs Vendor, EffFamily and EffModel to be set already, since some codes are read differently by
// vendor or model.
void ApplyDescriptor(TCPU& c, uint8_t d) {
    const bool cyrixLike = c.Vendor == cvCyrix || c.Vendor == cvNSC;
    // This code means an L3 cache on Intel family 15, model 6, and an L2 cache elsewhere.
    if (d == 0x49) {
        if (c.Vendor == cvIntel && c.EffFamily == 15 && c.EffModel == 6)
            c.L3CacheSize = 4096;
        else
            c.L2CacheSize = 4096;
    } else if (d == 0x70) {
        if (!cyrixLike) c.CodeL1CacheSize = 12;
    } else if (d == 0x80) {
        if (cyrixLike) c.CodeL1CacheSize = c.DataL1CacheSize = 8;
    } else {
        for (const auto& e : cDescriptors)
            if (e.Code == d) SetCache(c, e.Kind, e.Size);
    }
}

void Leaf2(TCPU& c, TCpuIdSource& src) {
    uint32_t r[4];
    src.Query(2, r[0], r[1], r[2], r[3]);
    // The low byte of EAX is the number of times to query the leaf, not a descriptor. The first
    // query already supplies round 0, and the loop stops at 16 rounds whatever the count says.
    int rounds = r[0] & 0xFF;
    for (int round = 0; round < rounds && round < 16; ++round) {
        if (round > 0) src.Query(2, r[0], r[1], r[2], r[3]);
        for (int reg = 0; reg < 4; ++reg) {
            if (r[reg] & 0x80000000u) continue; // the register holds no descriptors
            // Starts at byte 1 in EAX to skip the count. For EAX 0x665B5001 the count is 1 and the
            // codes are 0x50, 0x5B and 0x66; only 0x66 is in the table and sets the L1 data cache
            // to 8 KB.
            for (int b = reg == 0 ? 1 : 0; b < 4; ++b)
                ApplyDescriptor(c, uint8_t(r[reg] >> (8 * b)));
        }
    }
}

// Answers the queries from the running processor. IdentifyCPU sees only the interface, so it works
// the same on any other source.
struct TSystemCpuId : TCpuIdSource {
    bool Available() override { return CpuIdAvailable(); }
    void Query(uint32_t lLeaf, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) override {
        const TCpuIdRegs r = CpuId(lLeaf);
        a = r.EAX, b = r.EBX, c = r.ECX, d = r.EDX;
    }
};

} // namespace

TVendor VendorFromText(const std::string& lVendor) {
    for (size_t i = 0; i < std::size(cVendorTexts); ++i)
        if (lVendor == cVendorTexts[i]) return static_cast<TVendor>(i + 1);
    return cvUnknown;
}

// The order of the steps matters: the vendor comes first, then family and model from leaf 1,
// because the cache steps depend on them. Leaves are read only after the reported maximum shows
// that they exist.
TCPU IdentifyCPU(TCpuIdSource& src) {
    TCPU c;
    if (!src.Available()) {
        c.InstructionSupport.Include(isFPU); // every processor this builds for has a floating-point unit
        return c;
    }
    uint32_t a, b, cx, d;
    src.Query(0, a, b, cx, d);
    const uint32_t maxLeaf = a;
    char vendor[12];
    // The vendor text lies in EBX, EDX, ECX, in that order: "Auth", "enti", "cAMD".
    std::memcpy(vendor, &b, 4), std::memcpy(vendor + 4, &d, 4), std::memcpy(vendor + 8, &cx, 4);
    c.Vendor = VendorFromText(std::string(vendor, 12));
    if (maxLeaf >= 1) {
        src.Query(1, a, b, cx, d);
        c.Signature = a;
        // Signature 0x000306A9 gives family 6 + 0 = 6, basic model 10 and full model 3 * 16 + 10 =
        // 58.
        c.EffFamily = uint8_t(((a >> 8) & 0xF) + ((a >> 20) & 0xFF));
        c.EffModelBasic = uint8_t((a >> 4) & 0xF);
        c.EffModel = uint8_t(((a >> 16) & 0xF) * 16 + c.EffModelBasic);
        for (const auto& bit : cLeaf1Edx)
            if (d & (1u << bit.Bit)) c.InstructionSupport.Include(bit.Member);
        for (const auto& bit : cLeaf1Ecx)
            if (cx & (1u << bit.Bit)) c.InstructionSupport.Include(bit.Member);
        // Early Pentium Pro models report SEP without supporting it.
        if ((d & (1u << 11)) && !(c.Vendor == cvIntel && (c.Signature & 0x0FFF3FFF) < 0x633))
            c.InstructionSupport.Include(isSEP);
        if (c.Vendor == cvIntel && (cx & (1u << 3))) c.InstructionSupport.Include(isMONITOR);
    }
    if (maxLeaf > 1) Leaf2(c, src);
    // Extended leaves have their own maximum. If the answer is not above 0x80000000, all the
    // extended steps below are skipped.
    src.Query(0x80000000u, a, b, cx, d);
    const uint32_t maxExt = a;
    if (maxExt > 0x80000000u) {
        src.Query(0x80000001u, a, b, cx, d);
        for (const auto& bit : cExtEdx)
            if (d & (1u << bit.Bit)) c.InstructionSupport.Include(bit.Member);
        if (cx & (1u << 6)) c.InstructionSupport.Include(isSSE4A);
    }
    if (maxExt > 0x80000003u) {
        std::string brand;
        // Three leaves of 16 bytes make up the 48-character brand text, which is cut at its first
        // NUL below, or kept whole if it has none.
        for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
            uint32_t r[4];
            src.Query(leaf, r[0], r[1], r[2], r[3]);
            brand.append(reinterpret_cast<const char*>(r), 16);
        }
        brand.resize(strnlen(brand.c_str(), brand.size()));
        c.ProcessorBrand = Trim(AnsiDecode(brand));
    }
    // A maximum above 0x80000005 guarantees that 0x80000006 can be read too. The values here
    // replace those from leaf 2; Cyrix and Intel keep the leaf 2 sizes.
    if (maxExt > 0x80000005u && c.Vendor != cvCyrix && c.Vendor != cvIntel) {
        src.Query(0x80000005u, a, b, cx, d);
        c.CodeL1CacheSize = uint16_t(d >> 24);
        c.DataL1CacheSize = uint16_t(cx >> 24);
        // The L2 size is normally the upper half of ECX in KB: 0x02006140 gives 0x0200, or 512.
        // AMD signature 0x630 gets a fixed 64, and two Centaur models carry the size in the top
        // byte only.
        src.Query(0x80000006u, a, b, cx, d);
        if (c.Vendor == cvAMD && (c.Signature & 0xFFF) == 0x630)
            c.L2CacheSize = 64;
        else if (c.Vendor == cvCentaur && c.EffFamily == 6 && (c.EffModel == 7 || c.EffModel == 8))
            c.L2CacheSize = uint16_t(cx >> 24);
        else
            c.L2CacheSize = uint16_t(cx >> 16);
    }
    return c;
}

const TCPU& CPU() {
    // A local static is initialised once, on the first call, even when several threads arrive
    // together; later calls return the same object.
    static const TCPU cpu = [] {
        TSystemCpuId src;
        return IdentifyCPU(src);
    }();
    return cpu;
}

bool IsCPUIDSupported() {
    return CpuIdAvailable();
}

// The leaf is passed on without comparing it with the maximum from leaf 0 or 0x80000000, so that
// check is up to the caller.
void GetCPUIDInfo(uint32_t lLeaf, uint32_t& lEAX, uint32_t& lEBX, uint32_t& lECX, uint32_t& lEDX) {
    const TCpuIdRegs r = CpuId(lLeaf);
    lEAX = r.EAX, lEBX = r.EBX, lECX = r.ECX, lEDX = r.EDX;
}
