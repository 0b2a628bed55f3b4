// Runs arbitrary bytes as a proxy auto-configuration script (a download from the network) and asks it for a
// proxy; the first line also goes through the address and pattern readers of the helper functions, the
// proxy-list reader and the Firefox preference reader. The engine's memory limit and time budget bound every
// input: it must end in an answer or an error, never in a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/vxPacParser.Functions.h"
#include "net/vxPacParser.h"
#include "net/vxProxySettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0; // PAC scripts are small; the engine bounds larger ones anyway
    static const bool quiet = [] {
        TvxPacParser::SetErrorPrinter(TvxPacParser::TProcErrorPrinter([](const String&) {}));
        return true;
    }();
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const String line = UTF8Decode(bytes.substr(0, bytes.find('\n')));

    uint8_t octets[4];
    uint16_t words[8];
    (void)ParseIPv4Octets(line, octets);
    (void)ParseIPv6Words(line, words);
    (void)IsInIPv6Prefix(line, line);
    (void)PacSortIpAddressList(line);
    (void)PacShExpMatch(line, line);
    TProxySettings settings;
    settings.ParseProxyList(line);
    (void)TProxySettings::GetPrefValue(u"\"network.proxy.type\"", UTF8Decode(bytes));

    TPacLockGuard lock;
    TvxPacParser::LoadDLL();
    TvxPacParser::CleanUp();
    if (TvxPacParser::Init() && TvxPacParser::ParsePACString(TBytes(bytes.begin(), bytes.end())))
        (void)TvxPacParser::FindProxy(u"http://127.0.0.1/a'b\\c", u"127.0.0.1"); // a literal: no DNS query
    TvxPacParser::CleanUp();
    return 0;
}
