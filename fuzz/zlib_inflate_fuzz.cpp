// Feeds arbitrary bytes to the zlib inflater under a small size cap: it either raises its own error or
// answers at most the cap, and the cap is exact (one byte less refuses what fitted). Every input also
// travels through the deflater and back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/vxCommonZLib.h"

namespace {

// Small enough that a bomb in a few hundred bytes reaches it quickly.
constexpr size_t cFuzzCap = 256 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TBytes input = data ? TBytes(data, data + size) : TBytes();
    try {
        const TBytes out = DecompressBytes(input, cFuzzCap);
        if (out.size() > cFuzzCap) abort();
        if (!out.empty()) {
            bool refused = false;
            try {
                (void)DecompressBytes(input, out.size() - 1);
            } catch (const EZDecompressionError&) {
                refused = true;
            }
            if (!refused || DecompressBytes(input, out.size()) != out) abort();
        }
    } catch (const EZDecompressionError&) {
    }
    if (DecompressBytes(CompressBytes(input), size) != input) abort();
    return 0;
}
