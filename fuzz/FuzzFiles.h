// A folder of the fuzz program's own under the temporary folder, for readers that take only files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Removed with everything in it when the program ends.
struct TFuzzFolder {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("vx-fuzz-" + std::to_string(std::random_device()()));
    TFuzzFolder() { std::filesystem::create_directories(Path); }
    ~TFuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

inline const std::filesystem::path& FuzzFolder() {
    static const TFuzzFolder folder;
    return folder.Path;
}

// Writes the bytes to the file lName of the folder (below a subfolder when the name has one) and answers its path.
inline std::string FuzzFile(const std::string& lName, const uint8_t* lData, size_t lSize) {
    const std::filesystem::path p = FuzzFolder() / lName;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(lData), std::streamsize(lSize));
    return p.string();
}
