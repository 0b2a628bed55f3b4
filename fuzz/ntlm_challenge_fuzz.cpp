// Feeds arbitrary bytes to the NTLM challenge reader, raw and as the Base64 text of a proxy's
// "Proxy-Authenticate: NTLM ..." header through the security package; every challenge it accepts must
// give an authenticate message whose fields lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/vxNTLMAuthentication.h"
#include "platform/sspi/Ntlm.h"

namespace {

uint32_t Get32(const TBytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The six field descriptors of an authenticate message (length, room, offset) point into it.
void CheckAuthenticate(const TBytes& m) {
    if (m.size() < 64) abort();
    for (size_t d = 12; d < 60; d += 8) {
        const uint32_t length = uint32_t(m[d] | m[d + 1] << 8), offset = Get32(m, d + 4);
        if (offset > m.size() || length > m.size() - offset) abort();
    }
}

void Raw(const TBytes& message) {
    TNtlmChallenge challenge;
    if (!ParseNtlmChallenge(message, challenge) || !NtlmDigestsAvailable()) return;
    const TNtlmCredentials credentials{u"user", u"DOMAIN", u"secret"};
    TNtlmClientValues values;
    values.Workstation = u"HOST";
    try {
        CheckAuthenticate(NtlmAuthenticateMessage(credentials, challenge, values));
    } catch (const Exception&) {
        // a field the message cannot carry
    }
}

void Header(const uint8_t* data, size_t size) {
    if (!TvxNTLMAuthentication::IsEnabled()) return;
    try {
        TvxNTLMAuthentication auth(u"user", u"DOMAIN", u"secret");
        if (auth.CreateNegotiateMessage(u"NTLM").empty()) abort();
        (void)auth.CreateAuthenticateMessage(UTF8Decode(std::string(reinterpret_cast<const char*>(data), size)));
    } catch (const Exception&) {
        // a challenge the package refused
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Raw(data ? TBytes(data, data + size) : TBytes());
    Header(data, size);
    return 0;
}
