// Runs a fuzz target over every file of the folders (or files) given, for the corpus regression tests.
// "-timeout=N" fails the run when one input takes longer than N seconds, as libFuzzer's own flag does.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    size_t runs = 0, slow = 0;
    double limit = 0;
    auto runFile = [&](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (limit > 0 && took.count() > limit) {
            std::printf("%s took %.1f s, more than the %.0f s an input may take\n", p.c_str(), took.count(), limit);
            ++slow;
        }
        ++runs;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-timeout=", 0) == 0) {
            limit = std::atof(arg.c_str() + 9);
            continue;
        }
        std::filesystem::path p(arg);
        if (std::filesystem::is_directory(p)) {
            for (auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) runFile(e.path());
        } else if (std::filesystem::exists(p)) {
            runFile(p);
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("%zu passed, %zu failed\n", runs + 1 - slow, slow);
    return slow ? 1 : 0;
}
