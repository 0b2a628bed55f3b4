// The deployment's Windows-login page "/sts/wauth.api": the integrated form signs on with the user's own
// Kerberos credentials (Negotiate), the credential form answers the server's challenge with a typed login
// ID and password (never Basic). Both ask over HTTPS the host and port of the given address, nothing else.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

inline constexpr const char16_t* cWindowsLoginPath = u"/sts/wauth.api";

struct TWindowsLoginAnswer {
    int32_t ValidationResult = 0; // 0 accepted, 1 invalid credentials, 2 and 3 refused
    int32_t StatusCode = 0;       // of the last response
    String SAMLToken;
    TGUID DeploymentID;
    String DirectoryServer;
    String AuthorizationGroup;
    int32_t WindowsError = 0; // the HTTP client's error of the last failed exchange
};

// The signed-in user's login name; empty when it cannot be read.
String GetWindowsUserName();
// True when a 200 answer was read (also an incomplete one).
bool QueryWindowsLogin(const String& lURL, TWindowsLoginAnswer& lAnswer);
// True when a 200 answer was read whole and parsed.
bool QueryWindowsLoginWithCredentials(const String& lLoginID, const String& lPassword, const String& lURL,
                                      TWindowsLoginAnswer& lAnswer);
// The first of Negotiate, NTLM, Passport and Digest among the offered schemes (bits); 0 when none.
uint32_t SelectAuthScheme(uint32_t lSupported);
// The schemes a response's WWW-Authenticate lines offer, as bits.
uint32_t OfferedAuthSchemes(const String& lHeader);
