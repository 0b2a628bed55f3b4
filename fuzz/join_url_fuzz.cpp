// Feeds arbitrary text, as a join link from a web page, a mail or the command line, to the join URL
// reader, the command-line search and the restart URL; a text that is no URI ends in the URI's own
// error, and the restart URL keeps every meeting key of the link it was built from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/logic/HX.Logic.StartUp.h"
#include "net/vxSocketUri.h"

namespace {

bool SameKeys(const TJoinUrl& a, const TJoinUrl& b) {
    return a.Address == b.Address && a.Ports == b.Ports && a.AccountDN == b.AccountDN && a.UserCN == b.UserCN &&
           a.UserID == b.UserID && a.NewUser == b.NewUser && a.SSLCipher == b.SSLCipher &&
           a.ConferenceDN == b.ConferenceDN && a.ConferencePassword == b.ConferencePassword &&
           a.StartUpControl == b.StartUpControl && a.StartupAction == b.StartupAction && a.LQHandle == b.LQHandle;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const String text = UTF8Decode(std::string(reinterpret_cast<const char*>(data), data ? size : 0));
    (void)FindUrlArgument({u"/x", u"/URL=" + text, text});
    TJoinUrl join;
    try {
        join = ParseJoinUrl(text);
    } catch (const EUriFormatException&) {
        return 0;
    }
    (void)IsRedirectorHost(join.Address, u"join.");
    if (!join.IsJoin) return 0;
    // The program builds it from the link as the command line gave it, trimmed.
    const String restart = BuildRestartUrl(Trim(text), u"HX Client", u"1.2.3.4", u"/opt/vx app");
    if (!SameKeys(ParseJoinUrl(restart), join)) abort();
    return 0;
}
