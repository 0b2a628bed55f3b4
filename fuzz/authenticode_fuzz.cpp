// Feeds arbitrary bytes to the PE reader and the Authenticode verifier as a downloaded setup program:
// headers, the certificate table, the signature data with its nested signatures and time stamps. Nothing
// may read past the bytes, and a file that opens must answer every question about its signatures.
#include <cstddef>
#include <cstdint>

#include "fuzz/CodeSignatureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No trust bundle: the chain checks run and fail, as they do for a foreign signer.
    TCodeSignatureVerifier verifier(u"");
    if (verifier.OpenBytes(data ? TBytes(data, data + size) : TBytes()) != 0) return 0;
    AskEverySignature(verifier);
    return 0;
}
