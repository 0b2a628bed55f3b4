// Feeds arbitrary bytes to the verifier of a setup's detached CMS signature: the first byte gives the
// payload's length, the payload follows, the rest is the signature (DER or PEM). Nothing may read past
// either, and a signature that opens must answer every question about it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/CodeSignatureFuzz.h"
#include "fuzz/FuzzFiles.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t payload = std::min<size_t>(data[0], size - 1);
    const std::string payloadFile = FuzzFile("payload", data + 1, payload);
    const std::string signatureFile = FuzzFile("payload.sig", data + 1 + payload, size - 1 - payload);
    TCodeSignatureVerifier verifier(u"");
    if (verifier.OpenDetached(UTF8Decode(payloadFile), UTF8Decode(signatureFile)) != 0) return 0;
    AskEverySignature(verifier);
    return 0;
}
