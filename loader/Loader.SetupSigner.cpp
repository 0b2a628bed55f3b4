// The loader's signer settings and checks.
#include "loader/Loader.SetupSigner.h"

namespace {

const char16_t* const cTrustBundleName = u"codesign-roots.pem";

} // namespace

TLoaderSignerSettings DefaultSignerSettings() {
    TLoaderSignerSettings s;
    s.Issuers = {u"Vx Code Signing Class 3", u"Vx Software Publishers Class 3"};
    s.Subjects = {u"Vx Systems, Inc.", u"Vx Systems. Inc."};
    s.Trust.TrustBundle = ExtractFilePath(ParamStr(0)) + cTrustBundleName;
    s.Trust.SignerName = u"CN=Vx Systems\\, Inc.,O=Vx Systems\\, Inc.,C=US";
    return s;
}

int CheckSetupSigner(const TLoaderSignerSettings& lSettings, const String& FileName) {
    return vxVerifyAuthenticode(FileName, lSettings.Issuers, lSettings.Subjects, lSettings.Trust);
}

int CheckSetupPayload(const TLoaderSignerSettings& lSettings, const String& FileName, const String& SignatureFile) {
    return vxVerifyDetachedSignature(FileName, SignatureFile, lSettings.Issuers, lSettings.Subjects, lSettings.Trust);
}
