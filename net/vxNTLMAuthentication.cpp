// Tokens through the security-package layer; its failures raise with the texts the logs know.
#include "net/vxNTLMAuthentication.h"

#include "common/vxCommonStrUtils.h"

namespace {

// Turns a security package's tokens into Base64 text for a proxy login in two steps.
// CreateNegotiateMessage acquires a credential handle and opens a security context;
// CreateAuthenticateMessage then continues that context with the proxy's challenge, so the calls
// belong in this order on one object. FHaveCredential and FHaveContext record which handles exist,
// and the destructor goes by them. FKerberos, set in the first step, lets both steps do without
// the IsEnabled check.
String Base64Text(const TBytes& b) {
    const TBytes text = Base64EncodeBytes(b);
    return String(text.begin(), text.end());
}

[[noreturn]] void RaiseNotLoaded() {
    throw Exception(u"secur32.dllis not loaded.");
}

} // namespace

bool TvxNTLMAuthentication::IsEnabled() {
    return SspiAvailable();
}

bool TvxNTLMAuthentication::HasLogonCredentials(const String& lPackage) {
    return SspiHasLogonCredentials(lPackage);
}

TvxNTLMAuthentication::TvxNTLMAuthentication(const String& lUserName, const String& lDomain, const String& lPassword)
    : FUserName(lUserName), FPassword(lPassword), FDomain(lDomain) {}

// The context goes first, because it was built from the credential.
TvxNTLMAuthentication::~TvxNTLMAuthentication() {
    if (FHaveContext) DeleteSecurityContext(FContext);
    if (FHaveCredential) FreeCredentialsHandle(FCredential);
}

String TvxNTLMAuthentication::CreateNegotiateMessage(const String& lPackage) {
    // Kerberos (the logged-on user under Negotiate) needs the system's GSSAPI, not NTLM's digests.
    FKerberos = FUserName.empty() && SameText(lPackage, u"Negotiate");
    if (!FKerberos && !IsEnabled()) RaiseNotLoaded();
    const TSecAuthIdentity identity{FUserName, FDomain, FPassword};
    SECURITY_STATUS status = AcquireCredentialsHandle(lPackage, FUserName.empty() ? nullptr : &identity, FCredential);
    if (status != SEC_E_OK)
        throw Exception(u"SSPI:AcquireCredentialsHandle error: Security Status = " + IntToStr(status));
    // Set after the status check, so that a failed acquisition leaves the destructor no handle to
    // free.
    FHaveCredential = true;
    TBytes token;
    status =
        InitializeSecurityContext(FCredential, nullptr, nullptr, ISC_REQ_ALLOCATE_MEMORY, FContext, token, FTargetName);
    // Recorded before the check below can throw, so the destructor deletes the context even when
    // its token came back empty.
    FHaveContext = status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK;
    // Kerberos may be done with its first token (the proxy need not prove itself).
    const bool done = status == SEC_E_OK && FKerberos;
    if ((status != SEC_I_CONTINUE_NEEDED && !done) || token.empty())
        throw Exception(u"InitializeSecurityContext error: Security Status = " + IntToStr(status));
    return Base64Text(token);
}

String TvxNTLMAuthentication::CreateAuthenticateMessage(const String& lRes) {
    const std::string text = UTF8Encode(lRes);
    const TBytes challenge = Base64DecodeBytes(TBytes(text.begin(), text.end()));
    if (challenge.empty()) throw Exception(u"Failed to decode NTLM Challenge Response.");
    if (!FKerberos && !IsEnabled()) RaiseNotLoaded();
    TBytes token;
    // The context handle is both input and output: the exchange goes on in place.
    const SECURITY_STATUS status =
        InitializeSecurityContext(FCredential, FHaveContext ? &FContext : nullptr, &challenge, ISC_REQ_ALLOCATE_MEMORY,
                                  FContext, token, FTargetName);
    if (status != SEC_E_OK || token.empty())
        throw Exception(u"InitializeSecurityContext error: Security Status = " + IntToStr(status));
    return Base64Text(token);
}
