// The loader's signer settings and checks.
#include "loader/Loader.SetupSigner.h"

#include <algorithm>

#include "platform/tls/CodeSignature.h"

namespace {

const char16_t* const cTrustBundleName = u"codesign-roots.pem";

} // namespace

TLoaderSignerSettings DefaultSignerSettings() {
    TLoaderSignerSettings s;
    s.Issuers = {u"Vx Code Signing Class 3", u"Vx Software Publishers Class 3"};
    s.Subjects = {u"Vx Systems, Inc.", u"Vx Systems. Inc."};
    // ExtractFilePath keeps the trailing separator, so the bundle's name is appended as it is and
    // the file is looked for beside the running program.
    s.Trust.TrustBundle = ExtractFilePath(ParamStr(0)) + cTrustBundleName;
    // The company name has a comma of its own. The doubled backslash puts "\," into the text, so
    // that this comma belongs to the name and does not end the CN or O part.
    s.Trust.SignerName = u"CN=Vx Systems\\, Inc.,O=Vx Systems\\, Inc.,C=US";
    return s;
}

int CheckSetupSigner(const TLoaderSignerSettings& lSettings, const String& FileName) {
    return vxVerifyAuthenticode(FileName, lSettings.Issuers, lSettings.Subjects, lSettings.Trust);
}

int CheckSetupPayload(const TLoaderSignerSettings& lSettings, const String& FileName, const String& SignatureFile) {
    return vxVerifyDetachedSignature(FileName, SignatureFile, lSettings.Issuers, lSettings.Subjects, lSettings.Trust);
}

String ExplainSetupPayload(const TLoaderSignerSettings& lSettings, const String& FileName, const String& SignatureFile,
                           int Code) {
    switch (Code) {
    case 0:
        return {};
    case cCodeSignReadError:
        return u"The setup's signature cannot be read";
    case cCodeSignBadSignatureData:
        return u"The setup's signature is damaged";
    case cCodeSignDigestMismatch:
    case cCodeSignSignatureInvalid:
        return u"The signature was made for other bytes than this setup";
    default:
        break;
    }
    if (Code != -1) return u"The setup's signature is refused";
    // No accepted, verified signer: look again, step by step, for the one that failed.
    TCodeSignatureVerifier verifier(lSettings.Trust.TrustBundle);
    verifier.SetCheckTime(lSettings.Trust.CheckTime);
    if (verifier.OpenDetached(FileName, SignatureFile) != 0 || verifier.GetSignatureCount() == 0)
        return u"The setup is not signed";
    const std::vector<String> issuers = verifier.SignatureIssuerCommonNames(0);
    TCodeSignCertificate cert;
    if (verifier.VerifySignature(0) != 0 || !verifier.SignerCertificate(0, cert))
        return u"The setup's signature is refused";
    // Only the first signature's first issuer name is looked at, and containing an accepted text
    // is enough: "Vx Code Signing Class 3 CA" passes for "Vx Code Signing Class 3". Pos counts
    // from 1 and gives 0 for no match.
    const bool issuerOk = !issuers.empty() && std::any_of(lSettings.Issuers.begin(), lSettings.Issuers.end(),
                                                          [&](const String& a) { return Pos(a, issuers[0]) > 0; });
    // Unlike the issuer, the subject has to match as a whole name; only the case may differ.
    const bool subjectOk = std::any_of(lSettings.Subjects.begin(), lSettings.Subjects.end(), [&](const String& a) {
        return AnsiLowerCase(a) == AnsiLowerCase(cert.SubjectCommonName);
    });
    if (!issuerOk || !subjectOk || !AnsiSameText(cert.SubjectName, lSettings.Trust.SignerName))
        return u"The setup is signed by \"" + cert.SubjectName + u"\", not by the maker";
    // The signature verifies and the names match by now, so the certificate itself is what is left
    // to name as the cause.
    if (!verifier.ValidateSigner(0)) return u"The signing certificate is refused: " + verifier.GetValidationError();
    return u"The setup's signature is refused";
}
