// The anchor the frame benchmarks print their times against: copying a picture's pixels once with memcpy,
// measured in the same run, so a ratio to it moves less with the machine's load than the time alone.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxbench {

// The best of 50 copies of a lWidth x lHeight picture of 32-bit pixels, in seconds.
inline double MemcpyPictureSeconds(int lWidth, int lHeight) {
    std::vector<uint32_t> from(size_t(lWidth) * size_t(lHeight), 0xFF336699u), to(from.size());
    double best = 1;
    for (int i = 0; i < 50; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace vxbench
