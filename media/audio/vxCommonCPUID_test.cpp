/*
 * Checks the helpers beneath the audio code: processor identification, aligned memory, loading of
 * shared libraries and the process list. Identification runs on a table of made-up CPUID answers,
 * so its result does not depend on the machine. The other tests use the real system and need
 * Linux, an installed libopus.so.0 and a test program named vx_audio_test. No state is shared
 * between the tests, so they can run in any order.
 */
#include "common/vxCommonCPUID.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include "media/audio/vxCommonLibraryAccessor.h"
#include "media/audio/vxCommonProcesses.h"
#include "media/audio/vxMMX.h"
#include "testing/TestSupport.h"

namespace {
// Leaves given as a table, so identification can be checked for processors this machine is not.
struct TFakeCpuId : TCpuIdSource {
    std::map<uint32_t, std::array<uint32_t, 4>> Leaves;
    bool Available() override { return true; }
    void Query(uint32_t l, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) override {
        // A leaf missing from the table answers with four zeros and is not added to it.
        const auto r = Leaves.count(l) ? Leaves[l] : std::array<uint32_t, 4>{};
        a = r[0], b = r[1], c = r[2], d = r[3];
    }
};
uint32_t Text4(const char* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}
} // namespace

TEST(CPUID, IdentifiesFromTheLeaves) {
    TFakeCpuId f;
    // The vendor text is spread over EBX, EDX and ECX in that order. The table is in the order
    // EAX, EBX, ECX, EDX, so "ntel" stands before "ineI".
    f.Leaves[0] = {2, Text4("Genu"), Text4("ntel"), Text4("ineI")};
    // family 6, extended model 9, model 14; FPU, MMX, SSE, SSE2, SEP; SSE3, SSSE3, MONITOR
    f.Leaves[1] = {0x000906EA, 0, (1u << 0) | (1u << 9) | (1u << 3),
                   (1u << 0) | (1u << 23) | (1u << 25) | (1u << 26) | (1u << 11)};
    f.Leaves[2] = {0x00000001 | (0x2C << 8), 0, 0, 0x80000000u}; // one round: 32 KB L1 data; EDX holds none
    f.Leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
    f.Leaves[0x80000001u] = {0, 0, 0, 1u << 29};
    // The three parts join to "  Test CPU  ", followed by zeros from here and the two missing
    // leaves. The brand is expected without the outer spaces.
    f.Leaves[0x80000002u] = {Text4("  Te"), Text4("st C"), Text4("PU  "), 0};
    const TCPU c = IdentifyCPU(f);
    EXPECT_EQ(cvIntel, c.Vendor);
    EXPECT_EQ(6, c.EffFamily);
    // The extended model is placed above the basic one: 9 << 4 | 0xE = 0x9E.
    EXPECT_EQ(0x9E, c.EffModel);
    EXPECT_EQ(0xE, c.EffModelBasic);
    for (auto i : {isFPU, isMMX, isSSE, isSSE2, isSEP, isSSE3, isSSSE3, isMONITOR, isX64})
        EXPECT_TRUE(c.InstructionSupport.Contains(i)) << int(i);
    EXPECT_FALSE(c.InstructionSupport.Contains(isSSE42));
    EXPECT_EQ(32, c.DataL1CacheSize);
    EXPECT_EQ(u"Test CPU", c.ProcessorBrand);
    // Early Pentium Pro: SEP reported but not there.
    f.Leaves[1] = {0x00000612, 0, 0, 1u << 11};
    EXPECT_FALSE(IdentifyCPU(f).InstructionSupport.Contains(isSEP));
}

TEST(CPUID, VendorTexts) {
    EXPECT_EQ(cvAMD, VendorFromText("AuthenticAMD"));
    EXPECT_EQ(cvSiS, VendorFromText("SiS SiS SiS "));
    EXPECT_EQ(cvUnknown, VendorFromText("SomethingNew"));
}

TEST(CPUID, ThisMachine) {
#if defined(__x86_64__)
    EXPECT_TRUE(IsMMXSupported());
    EXPECT_TRUE(CPU().InstructionSupport.Contains(isSSE2));
    EXPECT_FALSE(CPU().ProcessorBrand.empty());
#endif
}

TEST(AlignedMemory, KeepsFullAddresses) {
    // The blocks grow by a byte each round, so that different sizes and addresses are tried.
    for (int round = 0; round < 64; ++round) {
        void* p8 = nullptr;
        void* p64 = nullptr;
        void* raw8 = AllocAligned8(p8, 100 + round);
        void* raw64 = AllocAligned64(p64, 1000 + round);
        ASSERT_NE(nullptr, p8);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p8) % 8);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p64) % 64);
        void* stored = nullptr;
        // The address of the raw block is kept in the bytes just before the aligned one. It must
        // be stored whole, as FreeAligned64 is given only the aligned pointer.
        std::memcpy(&stored, static_cast<char*>(p64) - sizeof(void*), sizeof(void*));
        EXPECT_EQ(raw64, stored);           // all 64 bits of the address
        std::memset(p8, 0xAB, 100 + round); // AddressSanitizer checks the block is big enough
        std::memset(p64, 0xCD, 1000 + round);
        (void)raw8;
        FreeAligned8(p8);
        FreeAligned64(p64);
        EXPECT_EQ(nullptr, p8);
        EXPECT_EQ(nullptr, p64);
    }
    EXPECT_NO_THROW(CheckMMXTablesAligned());
}

TEST(LibraryAccessor, LoadsAndFetches) {
    EXPECT_EQ(nullptr, CreateLibraryAccessor(u"libvx-no-such-library.so"));
    auto lib = CreateLibraryAccessor(u"libopus.so.0");
    ASSERT_NE(nullptr, lib);
    void* p = nullptr;
    lib->FetchProc(p, "opus_get_version_string");
    EXPECT_NE(nullptr, p);
    // With the library loaded, a missing function overwrites the earlier address with nullptr.
    lib->FetchProc(p, "no_such_function");
    EXPECT_EQ(nullptr, p);
    TLibraryAccessor unloaded;
    // Starts as a real address, since a nullptr could not show whether FetchProc had written to
    // it.
    void* kept = &unloaded;
    unloaded.FetchProc(kept, "opus_get_version_string");
    EXPECT_EQ(&unloaded, kept); // unchanged when not loaded
}

TEST(Processes, ListsAndTellsRunning) {
    const uint32_t self = uint32_t(getpid());
    EXPECT_TRUE(IsProcessRunning(self));
    EXPECT_EQ(u"vx_audio_test", GetProcessFileName(self));
    TStringList names;
    GetRunningProcessNames(names);
    EXPECT_GE(names.IndexOf(u"vx_audio_test"), 0);
    bool found = false;
    // These names come from the stat line, where Linux keeps at most 15 characters. The 13 of
    // vx_audio_test fit.
    for (const auto& p : GetSystemProcesses())
        found = found || (p.ProcessId == self && p.ModuleName == u"vx_audio_test");
    EXPECT_TRUE(found);

    vxtest::ChildProcess child;
    ASSERT_TRUE(child.Start({"true"}));
    const uint32_t pid = uint32_t(child.Pid());
    ASSERT_EQ(0, child.Wait(10000)); // reaped: gone
    EXPECT_FALSE(IsProcessRunning(pid));
    EXPECT_FALSE(IsProcessRunning(0));
    // Far above the highest process id that Linux gives out, so no such process can exist.
    EXPECT_TRUE(GetProcessImagePath(0x7FFFFFF0).empty());
}
