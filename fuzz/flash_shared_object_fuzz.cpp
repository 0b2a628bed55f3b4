// Feeds arbitrary bytes to the loader's reader of Flash local shared objects (AMF0), as a web page could
// leave one in the user's Flash folder. A join URL it finds is one of the service's, with a query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzFiles.h"
#include "loader/Loader.Sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    FuzzFile("flash/site/join.sol", data, size);
    TvxFlashSharedObject reader("", (FuzzFolder() / "flash").string());
    const std::string url = reader.GetUrl("join.sol");
    if (!url.empty() && url.find('?') == std::string::npos) abort();
    return 0;
}
