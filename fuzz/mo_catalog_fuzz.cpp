// Feeds arbitrary bytes to the .mo catalogue parser: a damaged catalogue must be refused or read within its
// bounds, never crash or read past its end.
#include <cstddef>
#include <cstdint>

#include "platform/gettext/Gettext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> messages;
    std::string charset;
    ParseMoCatalog(TBytes(data, data + size), messages, charset);
    return 0;
}
