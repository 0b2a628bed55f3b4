// Feeds arbitrary text, as the value of a proxy's "Proxy-Authenticate: Digest ..." header, to the
// challenge's parameter list and to the answer built from it; the answer always carries a response
// digest of 32 hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/vxDigestAuthentication.h"

namespace {

void Query(const TAuthParamList& params) {
    for (int i = 0; i < params.Count(); ++i) {
        if (params.GetNames(i).empty() || params.IndexOfName(params.GetNames(i)) != i) abort();
        (void)params.GetValues(i);
        (void)params.GetRawValues(i);
    }
    for (const char16_t* name : {u"realm", u"nonce", u"qop", u"algorithm", u"opaque", u"stale"}) {
        (void)params.GetValueByName(name);
        (void)params.GetRawValueByName(name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const String challenge = UTF8Decode(std::string(reinterpret_cast<const char*>(data), data ? size : 0));
    Query(TAuthParamList(challenge));
    const String answer = DigestAuthorization(challenge, u"CONNECT", u"host.example:443", u"user", u"secret");
    const TAuthParamList parsed(answer);
    const String response = parsed.GetValueByName(u"response");
    if (response.size() != 32) abort();
    for (Char c : response)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) abort();
    return 0;
}
