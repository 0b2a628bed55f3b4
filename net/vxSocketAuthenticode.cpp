// The name rules and the order of checks over the verifier of platform/tls.
#include "net/vxSocketAuthenticode.h"

#include <algorithm>

#include "common/vxLog.h"
#include "platform/tls/CodeSignature.h"

namespace {

// A name passes when some entry occurs anywhere inside it, so "Class 3" accepts "Test Code Signing
// Class 3 CA". No case folding is done here. Empty entries are skipped, and an empty list accepts
// nobody.
bool IssuerAccepted(const String& lName, const std::vector<String>& lIssuers) {
    return std::any_of(lIssuers.begin(), lIssuers.end(),
                       [&](const String& a) { return !a.empty() && Pos(a, lName) > 0; });
}

// Here the whole name must match once both sides are lowered: "TEST MAKER, INC." accepts "Test
// Maker, Inc.", "Test Maker. Inc." does not. Skipping empty entries keeps a blank item from
// matching a certificate without a common name.
bool SubjectAccepted(const String& lName, const std::vector<String>& lSubjects) {
    const String lower = AnsiLowerCase(lName);
    return std::any_of(lSubjects.begin(), lSubjects.end(),
                       [&](const String& a) { return !a.empty() && AnsiLowerCase(a) == lower; });
}

bool SignerAccepted(TCodeSignatureVerifier& lVerifier, int lIndex, const std::vector<String>& lIssuers,
                    const std::vector<String>& lSubjects, const TvxCodeSigningTrust& lTrust) {
    TCodeSignCertificate cert;
    // cert is filled before its names are read, and && stops at the first refusal, so
    // ValidateSigner runs only when all the names passed. An empty SignerName refuses everybody.
    return lVerifier.SignerCertificate(lIndex, cert) && IssuerAccepted(cert.IssuerCommonName, lIssuers) &&
           SubjectAccepted(cert.SubjectCommonName, lSubjects) && !lTrust.SignerName.empty() &&
           AnsiSameText(cert.SubjectName, lTrust.SignerName) && lVerifier.ValidateSigner(lIndex);
}

// Signatures in order: one whose issuer passes the list is verified; the first that verifies ends the
// search and counts when its signer is accepted; the last failure's code is kept.
int CheckSignatures(TCodeSignatureVerifier& lVerifier, const std::vector<String>& lIssuers,
                    const std::vector<String>& lSubjects, const TvxCodeSigningTrust& lTrust, int& lResult) {
    for (int i = 0; i < lVerifier.GetSignatureCount(); ++i) {
        const std::vector<String> names = lVerifier.SignatureIssuerCommonNames(i);
        // Only the first name counts, and the empty test guards names[0]. A skipped signature
        // leaves lResult as it was.
        if (names.empty() || !IssuerAccepted(names[0], lIssuers)) continue;
        const int code = lVerifier.VerifySignature(i);
        // lResult is never 0: it starts as -1 and takes only nonzero codes, so a refused signer
        // cannot turn into a pass.
        if (code == 0) return SignerAccepted(lVerifier, i, lIssuers, lSubjects, lTrust) ? 0 : lResult;
        lResult = code;
    }
    return lResult;
}

} // namespace

int vxVerifyAuthenticode(const String& FileName, const std::vector<String>& Issuers,
                         const std::vector<String>& Subjects, const TvxCodeSigningTrust& Trust) {
    int result = -1;
    GuardedRoutine(u"vxVerifyAuthenticode", [&] {
        TCodeSignatureVerifier verifier(Trust.TrustBundle);
        verifier.SetCheckTime(Trust.CheckTime);
        if (const int code = verifier.Open(FileName)) {
            result = code;
            return;
        }
        result = CheckSignatures(verifier, Issuers, Subjects, Trust, result);
    });
    return result;
}

int vxVerifyDetachedSignature(const String& FileName, const String& SignatureFile, const std::vector<String>& Issuers,
                              const std::vector<String>& Subjects, const TvxCodeSigningTrust& Trust) {
    int result = -1;
    GuardedRoutine(u"vxVerifyDetachedSignature", [&] {
        TCodeSignatureVerifier verifier(Trust.TrustBundle);
        verifier.SetCheckTime(Trust.CheckTime);
        // A nonzero code from opening the pair ends the check before the name lists are used.
        if (const int code = verifier.OpenDetached(FileName, SignatureFile)) {
            result = code;
            return;
        }
        result = CheckSignatures(verifier, Issuers, Subjects, Trust, result);
    });
    return result;
}
