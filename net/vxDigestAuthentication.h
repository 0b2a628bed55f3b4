// HTTP Digest access authentication (RFC 2617: MD5, MD5-sess, qop "auth") for the proxy tunnel: the
// challenge's parameter list, the answer text, and the process-wide registry of nonces that servers hand out.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"

class TAuthParamVal {
  public:
    String Value;    // the usable value: unquoted and unescaped, or an unquoted token in lower case
    String RawValue; // as written, quotes included
};

// The parameters of a challenge ("realm=\"x\", qop=\"auth,auth-int\", stale=false"); names compared
// without regard to case, the first occurrence of a name wins. A bare name (the items of a qop list) has
// no value.
class TAuthParamList {
  public:
    explicit TAuthParamList(const String& Src);
    int Count() const { return int(FItems.size()); }
    const String& GetNames(int Index) const { return FItems[size_t(Index)].Name; }
    int IndexOfName(const String& S) const;
    String GetValues(int Index) const;
    String GetRawValues(int Index) const;
    String GetValueByName(const String& S) const;
    String GetRawValueByName(const String& S) const;

  private:
    struct TItem {
        String Name;
        std::optional<TAuthParamVal> Val;
    };
    std::vector<TItem> FItems;
};

enum TDigestAlgorithm : uint8_t { daNone, daMD5, daMD5Sess };

// The inputs of one response value.
struct TDigestInput {
    TDigestAlgorithm Algorithm = daNone;
    String UserName, Realm, Password, Nonce, CNonce, NC, Qop, Method, Uri;
};

// H(x): the MD5 of the UTF-8 bytes of x as 32 lower-case hexadecimal digits.
String DigestHash(const String& lText);
// The "response" value: HA1 (with MD5-sess over the nonce and cnonce too), HA2 over method and uri, and
// the qop form when Qop is set.
String DigestResponse(const TDigestInput& lInput);
// The text that follows "Proxy-Authorization: Digest " for a challenge (the header value after
// "Digest"); nc comes from the process-wide counter, the cnonce from the system's random source.
String DigestAuthorization(const String& lChallenge, const String& lMethod, const String& lUri, const String& lUserName,
                           const String& lPassword);

// Nonces a server gave out, each until its expiry; one process-wide instance.
class TNonceGenerator {
  public:
    // A new nonce, registered for lExpirationSeconds when that is positive.
    String NewNonce(int lExpirationSeconds);
    void SetNonce(const String& lNonce, int lExpirationSeconds);
    bool Check(const String& lNonce);

  private:
    struct TEntry {
        String Value;
        TDateTime Expiration;
    };
    void RemoveExpired() VX_REQUIRES(FLock);
    TCriticalSection FLock;
    std::vector<TEntry> FNonces VX_GUARDED_BY(FLock);
};

TNonceGenerator& NonceGenerator();
