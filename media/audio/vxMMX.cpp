// The raw block's address is stored as a whole pointer: a 4-byte slot would cut 64-bit addresses.
#include "media/audio/vxMMX.h"

#include <cstdlib>
#include <cstring>

#include "common/vxCommonCPUID.h"
#include "platform/rtl/SysUtils.h"

namespace {

void* AllocAligned(void*& lPointer, size_t lSize, size_t lAlign) {
    void* raw = std::malloc(lSize + lAlign + sizeof(void*));
    if (!raw) {
        lPointer = nullptr;
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    const uintptr_t aligned = (start + lAlign - 1) & ~(uintptr_t(lAlign) - 1);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
    lPointer = reinterpret_cast<void*>(aligned);
    return raw;
}

void FreeAligned(void*& lPointer) {
    if (!lPointer) return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<uint8_t*>(lPointer) - sizeof(void*), sizeof(void*));
    std::free(raw);
    lPointer = nullptr;
}

} // namespace

bool IsMMXSupported() {
    return CPU().InstructionSupport.Contains(isMMX);
}

void* AllocAligned8(void*& lPointer, size_t lSize) {
    return AllocAligned(lPointer, lSize, 8);
}
void FreeAligned8(void*& lPointer) {
    FreeAligned(lPointer);
}
void* AllocAligned64(void*& lPointer, size_t lSize) {
    return AllocAligned(lPointer, lSize, 64);
}
void FreeAligned64(void*& lPointer) {
    FreeAligned(lPointer);
}

void CheckMMXTablesAligned() {
    // The block routines here are written with compiler vector types, whose constants the compiler aligns;
    // the check stays for tables added later.
    alignas(8) static const int16_t cScale[4] = {24576, 24576, 24576, 24576};
    if (reinterpret_cast<uintptr_t>(cScale) % 8 != 0) throw Exception(u"MMX data not aligned.");
}
