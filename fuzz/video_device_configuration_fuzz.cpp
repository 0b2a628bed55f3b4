// Feeds arbitrary bytes to the reader of a camera's video format file (.xvf), as the configuration server
// or the format folder gives it. A file that loads must hold only what the reader knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "conference/vxVideoDeviceConfiguration.h"
#include "fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0; // the largest file the dialog writes
    const std::string file = FuzzFile("format.xvf", data, size);
    TvxVideoDeviceConfiguration configuration(true);
    if (!configuration.LoadFromFile(UTF8Decode(file))) {
        if (!configuration.Formats().empty() || !configuration.GetDisplayName().empty()) abort();
        return 0;
    }
    if (configuration.Formats().size() > size) abort();
    return 0;
}
