// The CONNECT tunnel: one request, then, while the proxy answers 407, the authentication exchanges it
// offers in a fixed order (NTLM or Negotiate as the logged-on user; with a configured user NTLM or
// Negotiate, Digest, Basic), each on a connection kept alive or opened again.
#include "net/vxTCPBlockSocket.h"

#include "common/vxCommonStrUtils.h"

#include <algorithm>

#include "net/vxDigestAuthentication.h"
#include "net/vxNTLMAuthentication.h"

namespace {

// Limits on what a proxy can make us read: a header line, the header lines of one answer, and the body
// of a 407 that is read off a kept-alive connection (a longer one is cheaper to drop with the connection).
constexpr size_t cMaxHeaderLine = 16 * 1024;
constexpr int cMaxHeaderLines = 256;
constexpr int64_t cMaxDrainedBody = 1024 * 1024;
constexpr int cDrainBlock = 4096;

const String cProxyAuthenticate = u"Proxy-Authenticate";

// Control characters count as blanks too, so a tab separates fields just as a space does.
bool IsBlank(Char c) {
    return c <= u' ';
}

// The -1 for any other character also serves as the end mark when a chunk size is read.
int HexDigit(Char c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Bytes up to LF within the time-out, LF and a CR before it removed; false on a socket error, a time-out
// or an over-long line.
bool RecvLine(TTCPBlockSocket& lSocket, int lTimeoutMs, String& lLine) {
    // The bytes are collected first and decoded as a whole, since a UTF-8 character may span
    // several of them.
    std::string bytes;
    for (;;) {
        char c;
        int err = 0;
        // One byte at a time, so that nothing behind the LF is taken: a body or the tunnel's own
        // data may follow, and later reads have to find it.
        if (lSocket.RecvBufferEx(&c, 1, lTimeoutMs, &err) != 1) return false;
        if (c == '\n') break;
        // Tested before the byte is added, so a line of exactly 16384 bytes still passes if LF
        // comes next.
        if (bytes.size() >= cMaxHeaderLine) return false;
        bytes += c;
    }
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    lLine = UTF8Decode(bytes);
    return true;
}

// Reads and drops lCount bytes.
bool Discard(TTCPBlockSocket& lSocket, int64_t lCount, int lTimeoutMs) {
    char buf[cDrainBlock];
    while (lCount > 0) {
        // Asks for no more than is left of the count, as the bytes after it belong to the next
        // answer.
        const int n = lSocket.RecvBufferEx(buf, int(std::min<int64_t>(lCount, cDrainBlock)), lTimeoutMs);
        if (n <= 0) return false;
        lCount -= n;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- THttpResponse

void THttpResponse::Clear() {
    FHeaders.clear();
    StatusCode = 0;
}

// StatusCode is set only once the empty line that ends the header has arrived. An answer broken
// off earlier leaves it 0, which the tunnel takes for no answer.
bool THttpResponse::RecvHeader(TTCPBlockSocket& lSocket, int lTimeoutMs) {
    Clear();
    String line;
    if (!RecvLine(lSocket, lTimeoutMs, line) || !StartsStr(u"HTTP/", line)) return false;
    size_t i = 0;
    while (i < line.size() && !IsBlank(line[i]))
        ++i;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    int status = 0;
    // Nine digits at most keep the number below 1,000,000,000 and so within an int.
    for (int digits = 0; i < line.size() && line[i] >= u'0' && line[i] <= u'9' && digits < 9; ++i, ++digits)
        status = status * 10 + (line[i] - u'0');
    if (status == 0) return false;
    for (int lines = 0; lines < cMaxHeaderLines; ++lines) {
        if (!RecvLine(lSocket, lTimeoutMs, line)) return false;
        if (line.empty()) {
            StatusCode = status;
            return true;
        }
        // A line that starts with a blank continues the header before it and is joined to its
        // value by one space.
        if (IsBlank(line[0]) && !FHeaders.empty()) {
            FHeaders.back().second.Value += u" " + Trim(line);
            continue;
        }
        const size_t colon = line.find(u':');
        // A line without a colon is skipped and does not spoil the answer. The first colon alone
        // separates name and value, so "Host: a:80" keeps "a:80" as its value.
        if (colon == String::npos) continue;
        FHeaders.push_back({Trim(line.substr(0, colon)), {Trim(line.substr(colon + 1))}});
    }
    return false;
}

bool THttpResponse::HeaderValueByName(const String& lName, String& lValue, int lNum) const {
    // lNum counts from 0 and goes down only on a matching name, because the && stops before it
    // otherwise. With 1 the second header of that name is returned.
    for (const auto& [name, header] : FHeaders)
        if (SameText(name, lName) && lNum-- == 0) {
            lValue = header.Value;
            return true;
        }
    lValue.clear();
    return false;
}

bool THttpResponse::HeaderValueByNameAndAuthScheme(const String& lName, const String& lScheme, int lNum,
                                                   String& lValue) const {
    for (const auto& [name, header] : FHeaders) {
        const String& v = header.Value;
        if (!SameText(name, lName) || v.size() < lScheme.size() || !SameText(v.substr(0, lScheme.size()), lScheme))
            continue;
        // The scheme must end at a blank or at the end of the value, so a longer word that merely
        // begins with it does not match. A bare "NTLM" is found with an empty rest; the result,
        // not the text, tells whether a scheme is offered.
        if (v.size() > lScheme.size() && !IsBlank(v[lScheme.size()])) continue;
        if (lNum-- == 0) {
            lValue = Trim(v.substr(lScheme.size()));
            return true;
        }
    }
    lValue.clear();
    return false;
}

// ---------------------------------------------------------------- the tunnel

class TvxTCPBlockSocket::TTunnel {
  public:
    TTunnel(TvxTCPBlockSocket& lSocket, const String& lTarget) : FSocket(lSocket), FTarget(lTarget) {
        // The empty line that ends the request is still missing here, because Send may have to put
        // a Proxy-Authorization line before it.
        FRequest = u"CONNECT " + lTarget + u" HTTP/1.0\r\nHost: " + lTarget +
                   u"\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n";
    }

    // The first request carries no credentials, since the 407 has to tell which schemes the proxy
    // takes. Finish runs after every ordinary outcome and turns it into the state of the socket.
    void Run() {
        if (Open() && Send({})) {
            if (!FResponse.RecvHeader(FSocket, FSocket.HTTPTunnelTimeout))
                FSocket.SetLastError(cTunnelNoAnswer, u"The proxy sent no HTTP answer");
            else if (FResponse.StatusCode == 407)
                Authenticate();
        }
        Finish();
    }

  private:
    bool Unauthorized() const { return FResponse.StatusCode == 407; }
    // Looks at the latest answer, so the outcome may change from one exchange to the next.
    bool Offered(const String& lScheme) const {
        String v;
        return FResponse.HeaderValueByNameAndAuthScheme(cProxyAuthenticate, lScheme, 0, v);
    }

    // Each exchange answers false on a socket error, which ends the whole connect.
    void Authenticate() {
        if (!LogonExchange()) return;
        const String& user = FSocket.HTTPTunnelUser;
        if (user.empty()) return;
        // The status is looked at again before each further scheme: once an exchange has opened
        // the tunnel or lost the answer, it is no longer 407 and the rest is passed over.
        if (Unauthorized() && TvxNTLMAuthentication::IsEnabled()) {
            String name = user, domain;
            // "DOM\joe" and "joe@DOM" both give the name "joe" and the domain "DOM"; the backslash
            // wins if both signs occur. Digest and Basic use the configured user unsplit.
            if (const size_t slash = user.find(u'\\'); slash != String::npos) {
                domain = user.substr(0, slash);
                name = user.substr(slash + 1);
            } else if (const size_t at = user.find(u'@'); at != String::npos) {
                name = user.substr(0, at);
                domain = user.substr(at + 1);
            }
            if (!SecurityPackageExchange(name, domain, FSocket.HTTPTunnelPass)) return;
        }
        if (Unauthorized() && Offered(u"Digest") && !DigestExchange()) return;
        if (Unauthorized() && Offered(u"Basic")) BasicExchange();
    }

    // As the logged-on user: NTLM where the system has his credentials (never here), else Kerberos under
    // Negotiate where his tickets are at hand, with a ticket for the proxy's host.
    bool LogonExchange() {
        if (Offered(u"NTLM") && TvxNTLMAuthentication::IsEnabled() && TvxNTLMAuthentication::HasLogonCredentials())
            return SecurityPackageExchange({}, {}, {});
        if (Offered(u"Negotiate") && TvxNTLMAuthentication::HasLogonCredentials(u"Negotiate"))
            return SecurityPackageExchange({}, {}, {}, u"Negotiate", u"Negotiate");
        // No exchange is no error: true lets the configured user have a turn.
        return true;
    }

    // With credentials: NTLM when the proxy offers it, else Negotiate, which carries the same NTLM tokens.
    bool SecurityPackageExchange(const String& lUser, const String& lDomain, const String& lPassword,
                                 String lScheme = {}, const String& lPackage = u"NTLM") {
        const String scheme = !lScheme.empty()        ? lScheme
                              : Offered(u"NTLM")      ? u"NTLM"
                              : Offered(u"Negotiate") ? u"Negotiate"
                                                      : u"";
        if (scheme.empty() || !Unauthorized()) return true;
        if (!Prepare()) return false;
        TvxNTLMAuthentication auth(lUser, lDomain, lPassword);
        // The ticket is asked for by service name, made from the configured proxy: "proxy.lan"
        // gives "HTTP/proxy.lan".
        if (lPackage == u"Negotiate") auth.SetTargetName(u"HTTP/" + FSocket.HTTPTunnelIP);
        String token = auth.CreateNegotiateMessage(lPackage);
        if (token.empty()) return Record(cTunnelNoToken);
        if (!Send(scheme + u" " + token)) return false;
        // True in spite of the lost answer: Receive has recorded it, and the status 0 keeps the
        // other schemes from being tried.
        if (!Receive()) return true;
        String challenge;
        // A second 407 with a value for the same scheme carries the proxy's challenge. The same
        // auth object has to answer it, as it made the first message.
        if (Unauthorized() && FResponse.HeaderValueByNameAndAuthScheme(cProxyAuthenticate, scheme, 0, challenge)) {
            token = auth.CreateAuthenticateMessage(challenge);
            if (token.empty()) return Record(cTunnelNoToken);
            if (!Prepare() || !Send(scheme + u" " + token)) return false;
            Receive();
        }
        return true;
    }

    bool DigestExchange() {
        if (!Prepare()) return false;
        String challenge;
        // Still readable after Prepare, which drops the body or the connection but leaves the
        // parsed header alone.
        FResponse.HeaderValueByNameAndAuthScheme(cProxyAuthenticate, u"Digest", 0, challenge);
        const String answer =
            DigestAuthorization(challenge, u"CONNECT", FTarget, FSocket.HTTPTunnelUser, FSocket.HTTPTunnelPass);
        if (answer.empty()) return Record(cTunnelNoToken);
        if (!Send(u"Digest " + answer)) return false;
        Receive();
        return true;
    }

    bool BasicExchange() {
        if (!Prepare()) return false;
        // The user and password, joined by a colon, are encoded as UTF-8 and then Base64: "joe"
        // with "pw" is sent as "am9lOnB3".
        const std::string pair = UTF8Encode(FSocket.HTTPTunnelUser + u":" + FSocket.HTTPTunnelPass);
        const TBytes credentials = Base64EncodeBytes(TBytes(pair.begin(), pair.end()));
        if (!Send(u"Basic " + String(credentials.begin(), credentials.end()))) return false;
        Receive();
        return true;
    }

    // Answers true so that the next scheme can be tried. The code is used only if no later
    // exchange gets the tunnel opened.
    bool Record(int lError) {
        FRecorded = lError;
        return true;
    }

    bool Open() {
        FSocket.DirectConnect(FSocket.HTTPTunnelIP, FSocket.HTTPTunnelPort);
        return FSocket.GetLastError() == 0;
    }

    bool Send(const String& lAuthorization) {
        String request = FRequest;
        if (!lAuthorization.empty()) request += u"Proxy-Authorization: " + lAuthorization + u"\r\n";
        const std::string bytes = UTF8Encode(request + u"\r\n");
        if (FSocket.SendBuffer(bytes.data(), int(bytes.size())) == int(bytes.size())) return true;
        // A short send may leave no error code; one is set here because Finish and the caller
        // judge by it.
        if (!FSocket.GetLastError()) FSocket.SetLastError(WSAECONNRESET);
        return false;
    }

    // Reads the next answer; one that cannot be read is recorded, and its status 0 ends the exchanges.
    bool Receive() {
        if (FResponse.RecvHeader(FSocket, FSocket.HTTPTunnelTimeout)) return true;
        // The socket's own error is cleared so that Finish, which gives it precedence, reports the
        // recorded code instead.
        FSocket.SetLastError(0);
        FRecorded = cTunnelNoAnswer;
        return false;
    }

    // Makes the proxy connection ready for the next request: the 407's body read off a kept-alive
    // connection, else a new connection.
    bool Prepare() {
        // The body is read only if the connection stays open. If draining fails halfway, the rest
        // would be taken for the next answer, so the connection is replaced.
        if (KeepAlive() && DrainBody()) return true;
        FSocket.CloseSocket();
        return Open();
    }

    bool KeepAlive() const {
        String v;
        // Connection counts only where Proxy-Connection is absent; with neither, the value is
        // empty and a new connection is made.
        if (!FResponse.HeaderValueByName(u"Proxy-Connection", v)) FResponse.HeaderValueByName(u"Connection", v);
        return UpperCase(v) == u"KEEP-ALIVE";
    }

    bool DrainBody() {
        const int timeout = FSocket.HTTPTunnelTimeout;
        String v;
        if (FResponse.HeaderValueByName(u"Content-Length", v)) {
            // A length that is no number becomes -1 and fails the range check, which leads to a
            // new connection.
            const int64_t length = StrToInt64Def(Trim(v), -1);
            return length >= 0 && length <= cMaxDrainedBody && Discard(FSocket, length, timeout);
        }
        if (FResponse.HeaderValueByName(u"Transfer-Encoding", v) && LowerCase(v) == u"chunked") {
            int64_t total = 0;
            for (;;) {
                String line;
                if (!RecvLine(FSocket, timeout, line)) return false;
                int64_t size = 0;
                // Reading stops at the first character that is no hex digit, so a chunk extension
                // is ignored: "1A;x=1" gives 1 * 16 + 10 = 26.
                for (size_t i = 0; i < line.size() && HexDigit(line[i]) >= 0; ++i) {
                    size = size * 16 + HexDigit(line[i]);
                    // Checked after each digit, so a long row of digits is refused before it can
                    // overflow.
                    if (size > cMaxDrainedBody) return false;
                }
                if (size == 0) break;
                total += size;
                // The two extra bytes are the CR LF that follows the data of each chunk.
                if (total > cMaxDrainedBody || !Discard(FSocket, size + 2, timeout)) return false;
            }
            // The trailer lines up to the empty one.
            for (int lines = 0; lines < cMaxHeaderLines; ++lines) {
                String line;
                if (!RecvLine(FSocket, timeout, line)) return false;
                if (line.empty()) return true;
            }
            return false;
        }
        char buf[cDrainBlock];
        // Without a length or chunks nothing marks the end, so only what has already arrived is
        // read, without waiting.
        for (int64_t total = 0; FSocket.CanRead(0) && total <= cMaxDrainedBody;) {
            const int n = FSocket.RecvBuffer(buf, sizeof buf);
            if (n <= 0) return false;
            total += n;
        }
        return true;
    }

    void Finish() {
        const int status = FResponse.StatusCode;
        FSocket.LastStatusCode = status;
        // An error already set by the socket is kept; the status is judged only if there is none.
        if (FSocket.GetLastError() == 0) {
            FSocket.HTTPTunnel = status == 200;
            if (!FSocket.HTTPTunnel)
                FSocket.SetLastError(FRecorded ? FRecorded : cTunnelRefused,
                                     Format(u"The proxy did not open the tunnel (status %d)", {status}));
        }
        // Split at the last colon, since an IPv6 address contains others: "[::1]:443" gives
        // "[::1]" and "443".
        FSocket.HTTPTunnelRemoteIP = FTarget.substr(0, FTarget.rfind(u':'));
        FSocket.HTTPTunnelRemotePort = FTarget.substr(FTarget.rfind(u':') + 1);
        if (FSocket.GetLastError()) FSocket.CloseSocket();
    }

    TvxTCPBlockSocket& FSocket;
    const String FTarget;
    String FRequest;
    THttpResponse FResponse;
    // 0 as long as no exchange has failed, afterwards the latest reason.
    int FRecorded = 0;
};

void TvxTCPBlockSocket::Connect(const String& IP, const String& Port) {
    // A SOCKS proxy takes precedence, and without a tunnel port there is no HTTP proxy to ask;
    // both cases take the inherited way.
    if (!SocksIP.empty() || HTTPTunnelPort.empty()) {
        TTCPBlockSocket::Connect(IP, Port);
        return;
    }
    // Reset before anything can fail, so that the result of an earlier connect is not taken for
    // this one's.
    HTTPTunnel = false;
    LastStatusCode = 0;
    // CONNECT names the port as a number, so a service name is resolved here, before the proxy is
    // contacted.
    const int port = ResolvePortNumber(Port);
    if (port < 0) {
        CloseSocket();
        SetLastError(WSAEINVAL, u"Unknown port " + Port);
        return;
    }
    // A bare IPv6 address needs brackets to set its colons apart from the port's: "::1" becomes
    // "[::1]:443". One already in brackets is left as it is.
    const bool ipv6 = IP.find(u':') != String::npos && !StartsStr(u"[", IP);
    try {
        TTunnel(*this, (ipv6 ? u"[" + IP + u"]" : IP) + u":" + IntToStr(port)).Run();
    } catch (...) {
        // The security packages raise; the half-authenticated proxy connection goes with the attempt.
        CloseSocket();
        throw;
    }
}
