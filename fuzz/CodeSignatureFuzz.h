// For the fuzz targets of code signatures: every question a signature that opened must answer.
#pragma once

#include "platform/tls/CodeSignature.h"

inline void AskEverySignature(TCodeSignatureVerifier& lVerifier) {
    for (int i = 0; i < lVerifier.GetSignatureCount(); ++i) {
        (void)lVerifier.SignatureIssuerCommonNames(i);
        (void)lVerifier.SignatureTime(i);
        if (lVerifier.VerifySignature(i) != 0) continue;
        TCodeSignCertificate cert;
        (void)lVerifier.SignerCertificate(i, cert);
        (void)lVerifier.ValidateSigner(i);
    }
}
