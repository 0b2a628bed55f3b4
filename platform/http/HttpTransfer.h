// One HTTP connection of a request thread on libcurl: the session with its proxy, reused for every exchange,
// and the exchange itself. Failures are reported as WinHTTP error numbers, the program's own codes, which
// its logs and error texts know.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/SysUtils.h"

inline constexpr int32_t ERROR_WINHTTP_TIMEOUT = 12002;
inline constexpr int32_t ERROR_WINHTTP_INTERNAL_ERROR = 12004;
inline constexpr int32_t ERROR_WINHTTP_INVALID_URL = 12005;
inline constexpr int32_t ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
inline constexpr int32_t ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
inline constexpr int32_t ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
inline constexpr int32_t ERROR_WINHTTP_CANNOT_CONNECT = 12029;
inline constexpr int32_t ERROR_WINHTTP_CONNECTION_ERROR = 12030;
inline constexpr int32_t ERROR_WINHTTP_SECURE_CERT_DATE_INVALID = 12037;
inline constexpr int32_t ERROR_WINHTTP_SECURE_CERT_CN_INVALID = 12038;
inline constexpr int32_t ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED = 12044;
inline constexpr int32_t ERROR_WINHTTP_SECURE_INVALID_CA = 12045;
inline constexpr int32_t ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr int32_t ERROR_WINHTTP_REDIRECT_FAILED = 12156;
inline constexpr int32_t ERROR_WINHTTP_SECURE_CHANNEL_ERROR = 12157;
inline constexpr int32_t ERROR_WINHTTP_SECURE_CERT_REVOKED = 12170;
inline constexpr int32_t ERROR_WINHTTP_SECURE_FAILURE = 12175;
inline constexpr int32_t ERROR_WINHTTP_HEADER_SIZE_OVERFLOW = 12182;

// WinHTTP's authentication scheme bits.
inline constexpr uint32_t cAuthSchemeBasic = 1;
inline constexpr uint32_t cAuthSchemeNTLM = 2;
inline constexpr uint32_t cAuthSchemePassport = 4;
inline constexpr uint32_t cAuthSchemeDigest = 8;
inline constexpr uint32_t cAuthSchemeNegotiate = 16;

// The name WinHTTP's header gives to the code ("ERROR_WINHTTP_TIMEOUT"), or empty for other codes.
String WinHttpErrorName(int32_t lCode);

// How a session reaches servers: directly, through an HTTP proxy (GET for http, CONNECT for https),
// through a SOCKS proxy, or as the environment says (http_proxy, https_proxy, no_proxy, with
// credentials in the proxy's URL).
enum class THttpProxyAccess : uint8_t { Direct, Named, Socks4, Socks5, Environment };

struct THttpSessionOptions {
    String UserAgent;
    THttpProxyAccess Access = THttpProxyAccess::Direct;
    String ProxyHost; // with Named, Socks4 and Socks5
    int32_t ProxyPort = 0;
};

struct THttpExchange {
    String Url; // absolute http or https URL
    String Verb;
    const TBytes* Body = nullptr; // sent when not null (also when empty)
    String HeaderLines;           // each ended by CR LF
    bool FollowRedirects = true;
    int32_t TimeoutSeconds = 0; // connect, send and receive stalls; 0 = no limit
    String ProxyUser, ProxyPassword;
    String ServerUser, ServerPassword; // Basic from the first attempt when both are set
    // A challenge-response scheme for the server instead (WinHTTP's bits): cAuthSchemeNegotiate with the
    // user's own Kerberos credentials through GSSAPI (user and password unused), cAuthSchemeNTLM or
    // cAuthSchemeDigest with ServerUser and ServerPassword. Never Basic. 0: none of these.
    uint32_t ServerAuthScheme = 0;
    // Called with each piece of the body as it arrives; false ends the read (not an error).
    std::function<bool(const uint8_t* lData, size_t lLength)> OnData;
    // Called when a response's header block is complete (again for each followed redirect).
    std::function<void(const String& lHeader)> OnHeader;
    // Polled while the exchange runs; true cancels it (ERROR_WINHTTP_OPERATION_CANCELLED).
    std::function<bool()> Cancelled;
};

struct THttpExchangeResult {
    int32_t StatusCode = 0;
    String Header;         // status line and header lines of the final response, each ended by CR LF
    int32_t ErrorCode = 0; // WinHTTP number; 0 = none
    String ErrorText;      // the transfer's own words for the failure ("SSL certificate problem: ..."); may be empty
    // The body was read at least in part: the whole of it, or up to an interruption or a failure.
    bool BodyRead = false;
    bool Interrupted = false; // OnData answered false
};

// The trust store of HTTPS exchanges: empty = the system's. For tests with their own CA.
void SetHttpCAFile(const String& lPath);

class THttpSession {
  public:
    explicit THttpSession(const THttpSessionOptions& lOptions);
    ~THttpSession();
    THttpSession(const THttpSession&) = delete;
    THttpSession& operator=(const THttpSession&) = delete;

    // Runs one exchange on the session's connections (kept alive between exchanges).
    // OnData and Cancelled run on the calling thread.
    THttpExchangeResult Perform(const THttpExchange& lExchange);

  private:
    struct TImpl;
    const std::unique_ptr<TImpl> FImpl;
};
