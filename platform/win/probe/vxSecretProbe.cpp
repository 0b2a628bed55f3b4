// The other process of the secret-service tests: runs on a private session bus with its own keyring.
//   vx_secret_probe store SECTION SETTING SECRET | lookup SECTION SETTING | clear SECTION SETTING
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/win/SecretStore.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const String section = UTF8Decode(argv[2]), setting = UTF8Decode(argv[3]);
    if (!std::strcmp(argv[1], "store") && argc > 4) return SecretServiceStore(section, setting, argv[4]) ? 0 : 1;
    if (!std::strcmp(argv[1], "clear")) return SecretServiceClear(section, setting) ? 0 : 1;
    if (!std::strcmp(argv[1], "lookup")) {
        std::string secret;
        bool found = false;
        if (!SecretServiceLookup(section, setting, secret, found)) return 1;
        std::printf("%s\n", found ? ("found:" + secret).c_str() : "none");
        return 0;
    }
    return 2;
}
