// The signer check of downloaded setup programs: an Authenticode signature (or a detached CMS signature
// over a payload) that verifies, made by the maker as known by its accepted names and its full subject
// name, through an authority of the code-signing trust bundle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

// Where a signer must chain to and who it must be beyond the name lists.
struct TvxCodeSigningTrust {
    String TrustBundle; // PEM file of the code-signing authorities (not the TLS roots)
    // The signer's whole subject (RFC 2253, compared ignoring case): a look-alike certificate from another
    // authority of the bundle whose common names pass the lists still fails here.
    String SignerName;
    int64_t CheckTime = 0; // seconds since 1970 the certificates are checked at; 0 is now
};

// 0 when the file passed; else the verifier's code from opening it, the code of the last signature that
// failed to verify, or -1 when no accepted, verified signer was found. An issuer common name is accepted
// when it contains one of Issuers, a subject common name when it equals one of Subjects ignoring case.
int vxVerifyAuthenticode(const String& FileName, const std::vector<String>& Issuers,
                         const std::vector<String>& Subjects, const TvxCodeSigningTrust& Trust);
// The same rules for a payload signed by a detached CMS signature in SignatureFile.
int vxVerifyDetachedSignature(const String& FileName, const String& SignatureFile, const std::vector<String>& Issuers,
                              const std::vector<String>& Subjects, const TvxCodeSigningTrust& Trust);
