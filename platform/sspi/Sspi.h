// A security-package interface in the manner of SSPI for the packages "NTLM" and "Negotiate": credential
// handles, security contexts and their tokens. With explicit credentials both speak NTLM; the logged-on user,
// whose password the system never has, authenticates only by Kerberos (Negotiate) through the system's GSSAPI
// where it is installed and holds his tickets.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

using SECURITY_STATUS = int32_t;
inline constexpr SECURITY_STATUS SEC_E_OK = 0;
inline constexpr SECURITY_STATUS SEC_I_CONTINUE_NEEDED = 0x00090312;
inline constexpr SECURITY_STATUS SEC_E_INVALID_HANDLE = int32_t(0x80090301);
inline constexpr SECURITY_STATUS SEC_E_INTERNAL_ERROR = int32_t(0x80090304);
inline constexpr SECURITY_STATUS SEC_E_SECPKG_NOT_FOUND = int32_t(0x80090305);
inline constexpr SECURITY_STATUS SEC_E_INVALID_TOKEN = int32_t(0x80090308);
inline constexpr SECURITY_STATUS SEC_E_NO_CREDENTIALS = int32_t(0x8009030E);
inline constexpr SECURITY_STATUS SEC_E_OUT_OF_SEQUENCE = int32_t(0x80090310);
inline constexpr uint32_t ISC_REQ_ALLOCATE_MEMORY = 0x100;
inline constexpr uint32_t SECURITY_NATIVE_DREP = 0x10;

struct SecHandle {
    uintptr_t dwLower = 0;
    uintptr_t dwUpper = 0;
};

// SEC_WINNT_AUTH_IDENTITY with the Unicode flag.
struct TSecAuthIdentity {
    String User, Domain, Password;
};

// The packages can be used (OpenSSL provides their digests).
bool SspiAvailable();
// Whether the system holds credentials of the logged-on user for the package: Kerberos tickets for
// "Negotiate", never any for "NTLM".
bool SspiHasLogonCredentials(const String& lPackage);

// Outbound credentials; lIdentity null means those of the logged-on user.
SECURITY_STATUS AcquireCredentialsHandle(const String& lPackage, const TSecAuthIdentity* lIdentity,
                                         SecHandle& lCredential);
// NTLM: the first call (lContext null) makes the negotiate token and answers SEC_I_CONTINUE_NEEDED; the
// second, with the server's challenge as lInput, the authenticate token and SEC_E_OK. Kerberos needs the
// server's name lTargetName ("HTTP/proxy.example.com") and answers SEC_E_OK once its side is done.
SECURITY_STATUS InitializeSecurityContext(const SecHandle& lCredential, const SecHandle* lContext, const TBytes* lInput,
                                          uint32_t lContextReq, SecHandle& lNewContext, TBytes& lOutput,
                                          const String& lTargetName = {});
SECURITY_STATUS FreeCredentialsHandle(SecHandle& lCredential);
SECURITY_STATUS DeleteSecurityContext(SecHandle& lContext);
