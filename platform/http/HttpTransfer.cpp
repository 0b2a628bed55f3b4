// The exchange on libcurl. Every option is set again for each exchange on a reset handle, which keeps its
// live connections, so a request thread talks to its server over one kept-alive connection.
#include "platform/http/HttpTransfer.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Runs HTTP requests one at a time on a libcurl easy handle and reports failures in WinHTTP's
// numbering. Perform resets the handle, turns the header text into a curl list, has SetOptions
// fill in the options and then blocks in curl_easy_perform. Meanwhile curl calls OnHeader, OnWrite
// and OnProgress with the TImpl as their self pointer; they pass data to the caller's functions
// and leave the header text and two flags in TImpl, from which Perform builds the result. ErrorOf
// and CertificateError translate the codes of curl and OpenSSL. The CA file path is shared by all
// sessions and read under a mutex while an exchange is set up.
struct TErrorName {
    int32_t Code;
    const char16_t* Name;
};

// WinHTTP's names of the codes that its client can report.
constexpr TErrorName cErrorNames[] = {
    {12001, u"ERROR_WINHTTP_OUT_OF_HANDLES"},
    {12002, u"ERROR_WINHTTP_TIMEOUT"},
    {12004, u"ERROR_WINHTTP_INTERNAL_ERROR"},
    {12005, u"ERROR_WINHTTP_INVALID_URL"},
    {12006, u"ERROR_WINHTTP_UNRECOGNIZED_SCHEME"},
    {12007, u"ERROR_WINHTTP_NAME_NOT_RESOLVED"},
    {12009, u"ERROR_WINHTTP_INVALID_OPTION"},
    {12011, u"ERROR_WINHTTP_OPTION_NOT_SETTABLE"},
    {12012, u"ERROR_WINHTTP_SHUTDOWN"},
    {12015, u"ERROR_WINHTTP_LOGIN_FAILURE"},
    {12017, u"ERROR_WINHTTP_OPERATION_CANCELLED"},
    {12018, u"ERROR_WINHTTP_INCORRECT_HANDLE_TYPE"},
    {12019, u"ERROR_WINHTTP_INCORRECT_HANDLE_STATE"},
    {12029, u"ERROR_WINHTTP_CANNOT_CONNECT"},
    {12030, u"ERROR_WINHTTP_CONNECTION_ERROR"},
    {12032, u"ERROR_WINHTTP_RESEND_REQUEST"},
    {12037, u"ERROR_WINHTTP_SECURE_CERT_DATE_INVALID"},
    {12038, u"ERROR_WINHTTP_SECURE_CERT_CN_INVALID"},
    {12044, u"ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED"},
    {12045, u"ERROR_WINHTTP_SECURE_INVALID_CA"},
    {12057, u"ERROR_WINHTTP_SECURE_CERT_REV_FAILED"},
    {12100, u"ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN"},
    {12101, u"ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND"},
    {12102, u"ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND"},
    {12103, u"ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN"},
    {12150, u"ERROR_WINHTTP_HEADER_NOT_FOUND"},
    {12152, u"ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
    {12153, u"ERROR_WINHTTP_INVALID_HEADER"},
    {12154, u"ERROR_WINHTTP_INVALID_QUERY_REQUEST"},
    {12155, u"ERROR_WINHTTP_HEADER_ALREADY_EXISTS"},
    {12156, u"ERROR_WINHTTP_REDIRECT_FAILED"},
    {12157, u"ERROR_WINHTTP_SECURE_CHANNEL_ERROR"},
    {12166, u"ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT"},
    {12167, u"ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT"},
    {12169, u"ERROR_WINHTTP_SECURE_INVALID_CERT"},
    {12170, u"ERROR_WINHTTP_SECURE_CERT_REVOKED"},
    {12172, u"ERROR_WINHTTP_NOT_INITIALIZED"},
    {12175, u"ERROR_WINHTTP_SECURE_FAILURE"},
    {12178, u"ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR"},
    {12179, u"ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE"},
    {12180, u"ERROR_WINHTTP_AUTODETECTION_FAILED"},
    {12181, u"ERROR_WINHTTP_HEADER_COUNT_EXCEEDED"},
    {12182, u"ERROR_WINHTTP_HEADER_SIZE_OVERFLOW"},
    {12183, u"ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW"},
    {12184, u"ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW"},
    {12185, u"ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY"},
    {12186, u"ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_TO_PRIVATE_KEY"},
};

// A certificate that failed verification, by OpenSSL's reason; curl checks the host name itself after the
// chain verified, so a failure with a good chain is a name that does not match.
int32_t CertificateError(long lVerifyResult) {
    switch (lVerifyResult) {
    case X509_V_OK:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return ERROR_WINHTTP_SECURE_CERT_DATE_INVALID;
    // These reasons have in common that the chain does not end at a root in the trust store: a
    // self-signed certificate, an unknown root or a missing issuer.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return ERROR_WINHTTP_SECURE_INVALID_CA;
    case X509_V_ERR_CERT_REVOKED:
        return ERROR_WINHTTP_SECURE_CERT_REVOKED;
    // Other reasons, a wrong key usage for example, share the general number 12175.
    default:
        return ERROR_WINHTTP_SECURE_FAILURE;
    }
}

// Needs the handle beside the code, because two cases ask it for details of the finished transfer.
// Call it before the handle starts another transfer.
int32_t ErrorOf(CURLcode lCode, CURL* lCurl) {
    switch (lCode) {
    case CURLE_OK:
        return 0;
    // curl gives this code both for the request's own URL and for a redirect's target. The
    // redirect count tells them apart: 0 yields 12006, 1 or more yields 12156.
    case CURLE_UNSUPPORTED_PROTOCOL: {
        long redirects = 0;
        curl_easy_getinfo(lCurl, CURLINFO_REDIRECT_COUNT, &redirects);
        // a redirect to a scheme that is not allowed (https to http)
        return redirects > 0 ? ERROR_WINHTTP_REDIRECT_FAILED : ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    }
    case CURLE_URL_MALFORMAT:
        return ERROR_WINHTTP_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_WINHTTP_TIMEOUT;
    // Arises when OnProgress returns 1, that is, when the caller's Cancelled answered true.
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_WINHTTP_OPERATION_CANCELLED;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_WINHTTP_REDIRECT_FAILED;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return ERROR_WINHTTP_CONNECTION_ERROR;
    // The code only says that verification failed; OpenSSL's reason is stored in the handle and
    // selects the number.
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = X509_V_OK;
        curl_easy_getinfo(lCurl, CURLINFO_SSL_VERIFYRESULT, &verify);
        return CertificateError(verify);
    }
    case CURLE_SSL_CLIENTCERT:
        return ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED;
    // Handshake, cipher, key and certificate file problems share one number; Perform keeps curl's
    // more exact wording in ErrorText.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return ERROR_WINHTTP_SECURE_FAILURE;
    // Covers the codes without a case of their own. A write error caused by OnData's false does
    // not get here, since Perform counts it as a normal end.
    default:
        return ERROR_WINHTTP_INTERNAL_ERROR;
    }
}

// Lets one thread change the path while request threads are setting up their exchanges.
std::mutex gCAFileLock;
std::string gCAFile; // guarded by gCAFileLock

// curl's global setup has to be finished before the first handle is created. call_once makes
// sessions that are constructed at the same moment wait for it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl reads "Name:" as "do not send Name"; "Name;" sends it with an empty value.
std::string HeaderLineForCurl(const std::string& lLine) {
    std::string line = lLine;
    // Blanks go first, so that "X-Empty: " ends in its colon and becomes "X-Empty;", while
    // "Accept: text/html" passes unchanged.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (!line.empty() && line.back() == ':') line.back() = ';';
    return line;
}

// Compares the start of each line without regard to case and then demands a colon right after the
// name, so "expect: x" matches "Expect" but "Expect-CT: x" does not.
bool HasHeader(const std::string& lLines, const char* lName) {
    const size_t n = std::strlen(lName);
    for (size_t start = 0; start < lLines.size();) {
        size_t end = lLines.find('\n', start);
        if (end == std::string::npos) end = lLines.size();
        // The length test comes first: it keeps the colon's index inside the line, so a short last
        // line is not read past its end.
        if (end - start > n && strncasecmp(lLines.c_str() + start, lName, n) == 0 && lLines[start + n] == ':')
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// Scans the table from the top; a code without an entry, 0 included, gives an empty string.
String WinHttpErrorName(int32_t lCode) {
    for (const TErrorName& e : cErrorNames)
        if (e.Code == lCode) return e.Name;
    return {};
}

// Takes effect with the next exchange that any session sets up; one already running keeps the path
// curl was given.
void SetHttpCAFile(const String& lPath) {
    std::lock_guard<std::mutex> g(gCAFileLock);
    gCAFile = UTF8Encode(lPath);
}

// Owns the curl handle and serves as the callbacks' context. Its exchange fields are not locked,
// so a session can run only one exchange at a time.
struct THttpSession::TImpl {
    CURL* Curl = nullptr;
    THttpSessionOptions Options;

    // State of the running exchange, touched only by the thread inside Perform.
    const THttpExchange* Exchange = nullptr;
    // Raw bytes of the current response's header block, decoded only as a whole.
    std::string Header;
    // After a failure, tells Perform whether a part of the body had arrived.
    bool GotData = false;
    // Separates the caller's own stop from a genuine write error, as curl reports the same code
    // for both.
    bool Interrupted = false;

    // curl calls this once for each complete header line. In a redirect, "HTTP/1.1 302" starts a
    // block and the later "HTTP/1.1 200" clears it, so Perform finds the 200's lines.
    static size_t OnHeader(char* lData, size_t lSize, size_t lCount, void* lSelf) {
        auto& self = *static_cast<TImpl*>(lSelf);
        const size_t n = lSize * lCount;
        // Each response of the exchange (1xx, followed redirects, the proxy's CONNECT answer) starts anew:
        // the block is the final response's.
        if (n >= 5 && std::memcmp(lData, "HTTP/", 5) == 0) self.Header.clear();
        // Appending after the clearing keeps the status line as the block's first line.
        self.Header.append(lData, n);
        // A line holding nothing but its line end closes the block, as CR LF (2 bytes) or a bare
        // LF (1 byte). It has been appended already, so the caller's text includes it.
        if ((n == 2 && lData[0] == '\r') || (n == 1 && lData[0] == '\n'))
            if (self.Exchange->OnHeader) self.Exchange->OnHeader(UTF8Decode(self.Header));
        // Any count other than the one received would make curl abort the transfer.
        return n;
    }

    static size_t OnWrite(char* lData, size_t lSize, size_t lCount, void* lSelf) {
        auto& self = *static_cast<TImpl*>(lSelf);
        const size_t n = lSize * lCount;
        if (n == 0) return 0;
        // Set before the caller is asked, so data counts as received even when OnData then refuses
        // it. Without an OnData the body is read and dropped.
        self.GotData = true;
        if (self.Exchange->OnData && !self.Exchange->OnData(reinterpret_cast<const uint8_t*>(lData), n)) {
            self.Interrupted = true;
            return 0; // curl ends the transfer with a write error
        }
        return n;
    }

    // curl calls this repeatedly, also while no data moves, so a cancellation is noticed during a
    // stall. A nonzero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    static int OnProgress(void* lSelf, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& self = *static_cast<TImpl*>(lSelf);
        return self.Exchange->Cancelled && self.Exchange->Cancelled() ? 1 : 0;
    }

    // Expects a freshly reset handle: options not set here have curl's defaults, so no branch has
    // to undo what an earlier exchange chose. curl copies the strings but keeps mere pointers to
    // the header list and the body, which must both outlive the transfer.
    void SetOptions(const THttpExchange& x, curl_slist* lHeaders, const std::string& lUrl, const std::string& lVerb,
                    std::string& lStorage) {
        curl_easy_setopt(Curl, CURLOPT_URL, lUrl.c_str());
        curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(Curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(Curl, CURLOPT_USERAGENT, UTF8Encode(Options.UserAgent).c_str());
        // The session's proxy; an empty proxy also keeps curl from taking one from the environment.
        if (Options.Access == THttpProxyAccess::Environment) {
            // curl reads the proxy variables itself; a proxy that asks may take any scheme.
            curl_easy_setopt(Curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        } else if (Options.Access != THttpProxyAccess::Direct) {
            const char* scheme = Options.Access == THttpProxyAccess::Socks4   ? "socks4://"
                                 : Options.Access == THttpProxyAccess::Socks5 ? "socks5://"
                                                                              : "http://";
            lStorage = scheme + UTF8Encode(Options.ProxyHost) + ":" + std::to_string(Options.ProxyPort);
            curl_easy_setopt(Curl, CURLOPT_PROXY, lStorage.c_str());
            if (Options.Access == THttpProxyAccess::Named) curl_easy_setopt(Curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
            if (!x.ProxyUser.empty()) curl_easy_setopt(Curl, CURLOPT_PROXYUSERNAME, UTF8Encode(x.ProxyUser).c_str());
            if (!x.ProxyPassword.empty())
                curl_easy_setopt(Curl, CURLOPT_PROXYPASSWORD, UTF8Encode(x.ProxyPassword).c_str());
        } else {
            curl_easy_setopt(Curl, CURLOPT_PROXY, "");
        }
        // The scheme is compared as a whole value, so the caller passes a single bit, not a
        // combination.
        if (x.ServerAuthScheme == cAuthSchemeNegotiate) {
            curl_easy_setopt(Curl, CURLOPT_HTTPAUTH, CURLAUTH_NEGOTIATE);
            // curl offers Negotiate only with a user set; GSSAPI takes the user's own credentials.
            curl_easy_setopt(Curl, CURLOPT_USERPWD, ":");
        } else if (x.ServerAuthScheme == cAuthSchemeNTLM || x.ServerAuthScheme == cAuthSchemeDigest) {
            curl_easy_setopt(Curl, CURLOPT_HTTPAUTH,
                             x.ServerAuthScheme == cAuthSchemeNTLM ? CURLAUTH_NTLM : CURLAUTH_DIGEST);
            curl_easy_setopt(Curl, CURLOPT_USERNAME, UTF8Encode(x.ServerUser).c_str());
            curl_easy_setopt(Curl, CURLOPT_PASSWORD, UTF8Encode(x.ServerPassword).c_str());
        } else if (!x.ServerUser.empty() && !x.ServerPassword.empty()) {
            // With Basic as the one permitted scheme, curl sends the credentials at once instead
            // of waiting for a 401.
            curl_easy_setopt(Curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(Curl, CURLOPT_USERNAME, UTF8Encode(x.ServerUser).c_str());
            curl_easy_setopt(Curl, CURLOPT_PASSWORD, UTF8Encode(x.ServerPassword).c_str());
        }
        if (x.TimeoutSeconds > 0) {
            // Seconds become milliseconds, 30 giving 30000; the cast comes before the
            // multiplication, which is therefore done in long.
            curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(x.TimeoutSeconds) * 1000L);
            // send and receive: a stall of that long (no byte moved) ends the exchange
            curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            // There is no limit on the total time: with 30, a download may run for hours as long
            // as it moves, but 30 seconds below one byte per second end it with 12002.
            curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(x.TimeoutSeconds));
        }
        // Redirects never lead from https to http.
        curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, x.FollowRedirects ? 1L : 0L);
        // An eleventh redirect ends the exchange with CURLE_TOO_MANY_REDIRECTS, which ErrorOf
        // turns into 12156.
        curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR,
                         lUrl.compare(0, 8, "https://") == 0 ? "https" : "http,https");
        {
            // The lock is held until curl has copied the path, so a concurrent SetHttpCAFile
            // cannot change the string during the copy.
            std::lock_guard<std::mutex> g(gCAFileLock);
            if (!gCAFile.empty()) curl_easy_setopt(Curl, CURLOPT_CAINFO, gCAFile.c_str());
        }
        if (x.Body) {
            curl_easy_setopt(Curl, CURLOPT_POST, 1L);
            // An empty body is passed as "", because its data pointer may be null, and on null
            // curl would ask a read callback for the body. The bytes are not copied, so the
            // caller's Body must stay unchanged until Perform returns.
            curl_easy_setopt(Curl, CURLOPT_POSTFIELDS, x.Body->empty() ? "" : (const char*)x.Body->data());
            // The explicit size lets a body contain zero bytes; without it curl would measure the
            // body as a C string.
            curl_easy_setopt(Curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.Body->size()));
        } else {
            curl_easy_setopt(Curl, CURLOPT_HTTPGET, 1L);
        }
        // Replaces just the verb in the request line. A PUT with a body is thus handled like a
        // POST, a DELETE without one like a GET.
        if (lVerb != "GET" && lVerb != "POST") curl_easy_setopt(Curl, CURLOPT_CUSTOMREQUEST, lVerb.c_str());
        curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, lHeaders);
        curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(Curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &OnWrite);
        curl_easy_setopt(Curl, CURLOPT_WRITEDATA, this);
        // Progress reporting is off by default; without this line OnProgress, and with it
        // Cancelled, would not be called.
        curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, this);
    }
};

THttpSession::THttpSession(const THttpSessionOptions& lOptions) : FImpl(std::make_unique<TImpl>()) {
    GlobalInit();
    FImpl->Options = lOptions;
    FImpl->Curl = curl_easy_init();
    // The destructor does not run after this throw; the TImpl is released as an already
    // constructed member.
    if (!FImpl->Curl) throw Exception(u"Unable to create an HTTP session");
}

// Also closes the connections that the handle kept alive between exchanges.
THttpSession::~THttpSession() {
    curl_easy_cleanup(FImpl->Curl);
}

// Blocks until the exchange has ended. A failed transfer is described in the result's ErrorCode
// and ErrorText rather than thrown.
THttpExchangeResult THttpSession::Perform(const THttpExchange& lExchange) {
    TImpl& s = *FImpl;
    THttpExchangeResult result;
    curl_easy_reset(s.Curl);
    s.Exchange = &lExchange;
    s.Header.clear();
    s.GotData = false;
    s.Interrupted = false;

    const std::string lines = UTF8Encode(lExchange.HeaderLines);
    curl_slist* headers = nullptr;
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty lines are skipped, and so is a line with a CR left inside, which could be taken
        // for a line break in the request. "A: 1" CR LF "B: 2" CR LF gives two list entries.
        if (!line.empty() && line.find('\r') == std::string::npos)
            headers = curl_slist_append(headers, HeaderLineForCurl(line).c_str());
        start = end + 1;
    }
    // WinHTTP sends bodies at once, without waiting for "100 Continue".
    if (!HasHeader(lines, "Expect")) headers = curl_slist_append(headers, "Expect:");

    const std::string url = UTF8Encode(lExchange.Url);
    const std::string verb = UTF8Encode(lExchange.Verb);
    std::string storage;
    s.SetOptions(lExchange, headers, url, verb, storage);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(s.Curl, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode code = curl_easy_perform(s.Curl);
    // The buffer is a local array, so curl must let go of it before this function returns; the
    // text itself is still read below.
    curl_easy_setopt(s.Curl, CURLOPT_ERRORBUFFER, nullptr);
    // Possible only after the transfer, as curl used the list in place. The pointer left in the
    // handle goes with the reset that starts the next Perform.
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(s.Curl, CURLINFO_RESPONSE_CODE, &status);
    long connectStatus = 0;
    curl_easy_getinfo(s.Curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    result.Header = UTF8Decode(s.Header);
    result.Interrupted = s.Interrupted;
    // Status 0 means that the server itself gave no answer. With a proxy's 407 the result has
    // StatusCode 407 and no ErrorCode, although curl reported a failure; a tunnel that was opened
    // has a status below 300.
    if (status == 0 && connectStatus >= 300) {
        // The proxy refused the tunnel (407 and the like): its answer is the response.
        result.StatusCode = static_cast<int32_t>(connectStatus);
        result.BodyRead = true;
        s.Exchange = nullptr;
        return result;
    }
    // Set for failures too: when a connection breaks in the middle of a body, the result can hold
    // status 200 together with an ErrorCode.
    result.StatusCode = static_cast<int32_t>(status);
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && s.Interrupted)) {
        result.BodyRead = true;
    } else {
        result.ErrorCode = ErrorOf(code, s.Curl);
        // curl does not fill the buffer for every failure; its general text for the code then
        // stands in.
        result.ErrorText = UTF8Decode(errorText[0] ? errorText : curl_easy_strerror(code));
        // A redirect that may not be followed leaves the redirect itself as the answer.
        result.BodyRead = s.GotData || result.ErrorCode == ERROR_WINHTTP_REDIRECT_FAILED;
    }
    // The exchange belongs to the caller and may be gone after the return.
    s.Exchange = nullptr;
    return result;
}
