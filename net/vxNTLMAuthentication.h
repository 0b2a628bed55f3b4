// NTLM and Negotiate tokens for the proxy tunnel, from the security packages: one object per exchange.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/sspi/Sspi.h"

class TvxNTLMAuthentication : public TObject {
  public:
    // The security packages can be used.
    static bool IsEnabled();
    // The system holds credentials of the logged-on user that the package could send.
    static bool HasLogonCredentials(const String& lPackage = u"NTLM");

    // An empty user name means the credentials of the logged-on user.
    TvxNTLMAuthentication(const String& lUserName, const String& lDomain, const String& lPassword);
    ~TvxNTLMAuthentication() override;
    TvxNTLMAuthentication(const TvxNTLMAuthentication&) = delete;
    TvxNTLMAuthentication& operator=(const TvxNTLMAuthentication&) = delete;

    // The server's name, "HTTP/host": Kerberos asks a ticket for it.
    void SetTargetName(const String& lTargetName) { FTargetName = lTargetName; }
    // The first token as Base64 text.
    String CreateNegotiateMessage(const String& lPackage);
    // The answer to the proxy's Base64 challenge, as Base64 text.
    String CreateAuthenticateMessage(const String& lRes);

  private:
    String FUserName, FPassword, FDomain, FTargetName;
    SecHandle FCredential;
    SecHandle FContext;
    bool FHaveCredential = false;
    bool FHaveContext = false;
    bool FKerberos = false;
};
