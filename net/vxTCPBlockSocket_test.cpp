// The CONNECT tunnel against a scripted proxy (exact requests, connections kept or renewed, the order of
// the schemes, the outcomes) and through squid with Basic, Digest and NTLM.
#include "net/vxTCPBlockSocket.h"

#include "common/vxCommonStrUtils.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "net/vxDigestAuthentication.h"
#include "net/vxNTLMAuthentication.h"
#include "net/vxSocketTCP.h"
#include "platform/sspi/Ntlm.h"
#include "platform/sspi/testsupport/FakeGssapi.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/ProxyPeers.h"
#include "testing/TestSupport.h"

namespace {

// Every expected request carries these two headers between Host and the optional
// Proxy-Authorization. The tests compare whole request texts, so order, case and spacing all
// count.
const std::string cBase = "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n";

// Builds the exact text expected on the wire, with the target both in the request line and in
// Host. An empty authorization leaves its header out altogether, which is how a first,
// unauthenticated request looks.
std::string Request(const std::string& target, const std::string& authorization = {}) {
    return "CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\n" + cBase +
           (authorization.empty() ? "" : "Proxy-Authorization: " + authorization + "\r\n") + "\r\n";
}

// A proxy that answers each request with the next scripted answer, closing the connection after those
// marked so; it records every request with the number of the connection it came on.
class TScriptedProxy {
  public:
    struct TAnswer {
        std::string Text;
        bool Close = false;
    };
    struct TSeen {
        // Counted from 1: two requests with the same number came over one kept connection, a
        // higher number means the client connected again.
        int Connection;
        std::string Text;
    };
    // Port 0 lets the system pick a free port, read back by Port(). The socket listens before the
    // thread starts, so a client may connect as soon as the constructor returns.
    explicit TScriptedProxy(std::vector<TAnswer> lAnswers) : FAnswers(std::move(lAnswers)) {
        FListener.Bind(u"127.0.0.1", u"0");
        FListener.Listen();
        FThread = std::thread([this] { Serve(); });
    }
    // The thread uses the members, and destroying a std::thread that is still joinable ends the
    // process, so it is joined here even when a test leaves early.
    ~TScriptedProxy() { Wait(); }
    String Port() const { return IntToStr(FListener.GetLocalSinPort()); }
    // The requests, once the script has run or the client has gone.
    const std::vector<TSeen>& Wait() {
        FListener.CloseSocket();
        // The join is what makes FSeen readable without a lock. A second call, such as the
        // destructor's after a test's own, finds nothing to join and returns the same list.
        if (FThread.joinable()) FThread.join();
        return FSeen;
    }

  private:
    void Serve() {
        // The position in the script outlives a connection: a client that connects again gets the
        // next answer, not the first one.
        size_t next = 0;
        for (int connection = 1; next < FAnswers.size(); ++connection) {
            // A client that never connects ends the thread after 10 seconds instead of blocking
            // the join for good.
            if (!FListener.CanRead(10000)) return;
            const int h = FListener.Accept();
            if (h < 0) return;
            TTCPBlockSocket c;
            c.SetSocket(h);
            while (next < FAnswers.size()) {
                std::string text;
                char ch;
                // Reads byte by byte up to the empty line, so nothing sent after the request is
                // taken from the stream. A close or 10 seconds without data ends the loop as well;
                // what had arrived by then still counts as a request unless it is empty.
                while (text.find("\r\n\r\n") == std::string::npos && c.RecvBufferEx(&ch, 1, 10000) == 1)
                    text += ch;
                if (text.empty()) break; // the client closed this connection
                FSeen.push_back({connection, text});
                const TAnswer& a = FAnswers[next++];
                // The text may be empty: the answer {"", true} sends nothing and drops the
                // connection, which plays a proxy that goes away without answering.
                c.SendBuffer(a.Text.data(), int(a.Text.size()));
                if (a.Close) break;
            }
        }
        // Keep the last connection open until the client is done with it.
    }
    TTCPBlockSocket FListener;
    std::vector<TAnswer> FAnswers;
    std::vector<TSeen> FSeen; // the proxy's thread until Wait
    std::thread FThread;
};

// Without a user and password the tunnel has no configured credentials, so it can pass a 407 only
// by other means, such as the logged-on user's tickets.
void UseProxy(TvxTCPBlockSocket& s, const TScriptedProxy& p, const String& user = {}, const String& pass = {}) {
    s.HTTPTunnelIP = u"127.0.0.1";
    s.HTTPTunnelPort = p.Port();
    s.HTTPTunnelUser = user;
    s.HTTPTunnelPass = pass;
    s.HTTPTunnelTimeout = 10000;
}

// It ends with the empty line, so whatever a test appends to it already belongs to the tunnelled
// stream.
const std::string c200 = "HTTP/1.0 200 Connection established\r\n\r\n";

// Cuts out the header's value from behind the key up to the end of its line; empty when the
// request has no such header.
std::string AuthorizationOf(const std::string& request) {
    const std::string key = "Proxy-Authorization: ";
    const size_t at = request.find(key);
    if (at == std::string::npos) return {};
    return request.substr(at + key.size(), request.find("\r\n", at) - at - key.size());
}

TBytes FromBase64(const std::string& s) {
    return Base64DecodeBytes(TBytes(s.begin(), s.end()));
}

std::string ToBase64(const TBytes& b) {
    const TBytes t = Base64EncodeBytes(b);
    return std::string(t.begin(), t.end());
}

// A field (0..5: LM, NT, domain, user, workstation, key) of an authenticate message, as text.
String NtlmField(const TBytes& m, int index) {
    // The field descriptors follow the 8-byte signature and the 4-byte message type, 8 bytes each,
    // with the length at 0 and the offset at 4. Index 3, the user, is thus read at 12 + 3 * 8 =
    // 36. The access through at() makes a message that is too short throw instead of reading past
    // its end.
    const size_t at = 12 + size_t(index) * 8;
    const size_t length = m.at(at) | m.at(at + 1) << 8, offset = m.at(at + 4) | m.at(at + 5) << 8;
    String s;
    // The text is UTF-16, low byte first: length 2 at offset 64 takes bytes 64 and 65 as one
    // character. A length of 0 gives an empty string.
    for (size_t i = offset; i + 1 < offset + length; i += 2)
        s += char16_t(m.at(i) | m.at(i + 1) << 8);
    return s;
}

// The challenge of the published NTLM test vectors.
TBytes NtlmChallenge() {
    const uint8_t b[] = {0x4e, 0x54, 0x4c, 0x4d, 0x53, 0x53, 0x50, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x0c,
                         0x00, 0x38, 0x00, 0x00, 0x00, 0x33, 0x82, 0x8a, 0xe2, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                         0xcd, 0xef, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x24, 0x00, 0x44,
                         0x00, 0x00, 0x00, 0x06, 0x00, 0x70, 0x17, 0x00, 0x00, 0x00, 0x0f, 0x53, 0x00, 0x65, 0x00,
                         0x72, 0x00, 0x76, 0x00, 0x65, 0x00, 0x72, 0x00, 0x02, 0x00, 0x0c, 0x00, 0x44, 0x00, 0x6f,
                         0x00, 0x6d, 0x00, 0x61, 0x00, 0x69, 0x00, 0x6e, 0x00, 0x01, 0x00, 0x0c, 0x00, 0x53, 0x00,
                         0x65, 0x00, 0x72, 0x00, 0x76, 0x00, 0x65, 0x00, 0x72, 0x00, 0x00, 0x00, 0x00, 0x00};
    return TBytes(std::begin(b), std::end(b));
}

// Left open on purpose: each user adds its challenge headers, the body's length where it matters,
// and the empty line that ends the headers.
const std::string c407KeepAlive = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Connection: keep-alive\r\n";

} // namespace

TEST(ProxyAnswer, HeadersByNameAndScheme) {
    TTCPBlockSocket server, client, accepted;
    server.Bind(u"127.0.0.1", u"0");
    server.Listen();
    // One thread is enough, because the system completes the connection from the listen queue
    // before Accept is called.
    client.Connect(u"127.0.0.1", IntToStr(server.GetLocalSinPort()));
    accepted.SetSocket(server.Accept());
    // Mixes what the reader must cope with: names in different case, a scheme that only begins
    // like NTLM, two blanks before a token, a folded header, a line without a colon, and data
    // right behind the empty line.
    const std::string answer = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                               "Proxy-Authenticate: Negotiate\r\n"
                               "proxy-authenticate: NTLMx\r\n"
                               "Proxy-Authenticate: NTLM  TlRMTVNTUAAC\r\n"
                               "X-Folded: one\r\n"
                               "   two\r\n"
                               "no colon here\r\n"
                               "Proxy-Authenticate: Basic realm=\"p\"\r\n\r\nafter";
    accepted.SendBuffer(answer.data(), int(answer.size()));
    THttpResponse r;
    ASSERT_TRUE(r.RecvHeader(client, 5000));
    EXPECT_EQ(r.StatusCode, 407);
    // Four Proxy-Authenticate headers and X-Folded. The folded line joins the header above it and
    // the line without a colon is dropped.
    EXPECT_EQ(r.HeaderCount(), 5);
    String v;
    EXPECT_TRUE(r.HeaderValueByName(u"PROXY-AUTHENTICATE", v, 1));
    EXPECT_EQ(v, u"NTLMx");
    EXPECT_TRUE(r.HeaderValueByName(u"x-folded", v));
    EXPECT_EQ(v, u"one two");
    // The four headers of that name have the numbers 0 to 3, so 4 is the first miss. It must also
    // clear v, which still holds the value found before.
    EXPECT_FALSE(r.HeaderValueByName(u"Proxy-Authenticate", v, 4));
    EXPECT_EQ(v, u"");
    // "NTLMx" is not the scheme NTLM; the token after the scheme is trimmed.
    EXPECT_TRUE(r.HeaderValueByNameAndAuthScheme(u"Proxy-Authenticate", u"ntlm", 0, v));
    EXPECT_EQ(v, u"TlRMTVNTUAAC");
    // A scheme offered without a token is found with an empty rest; only the return value tells it
    // from a scheme that is not offered, as with Digest below.
    EXPECT_TRUE(r.HeaderValueByNameAndAuthScheme(u"Proxy-Authenticate", u"Negotiate", 0, v));
    EXPECT_EQ(v, u"");
    EXPECT_FALSE(r.HeaderValueByNameAndAuthScheme(u"Proxy-Authenticate", u"Digest", 0, v));
    // The reader stops at the empty line: what follows stays in the stream.
    char buf[5];
    EXPECT_EQ(client.RecvBufferEx(buf, 5, 5000), 5);
    EXPECT_EQ(std::string(buf, 5), "after");

    // No HTTP status line, a status that is not a number, and the status zero. The same object is
    // used again, so the 407 read earlier must not survive a failed read.
    for (const std::string bad : {"SSH-2.0-OpenSSH\r\n\r\n", "HTTP/1.1 OK\r\n\r\n", "HTTP/1.1 000 Zero\r\n\r\n"}) {
        accepted.SendBuffer(bad.data(), int(bad.size()));
        EXPECT_FALSE(r.RecvHeader(client, 5000)) << bad;
        EXPECT_EQ(r.StatusCode, 0);
        // The reader may give up before the end of a bad answer. The rest is drained until 50 ms
        // pass without data, or the next case would start in the middle of this text.
        while (client.CanRead(50))
            client.RecvBufferEx(buf, 1, 50);
    }
}

TEST(Tunnel, RequestTextAndTargetForms) {
    struct TCase {
        const char16_t* IP;
        const char16_t* Port;
        const char* Target;
    };
    // An IPv6 address gets brackets, so that its colons can't be taken for the port's; a service
    // name becomes its number; a host name goes to the proxy as it is.
    const TCase cases[] = {
        {u"127.0.0.1", u"443", "127.0.0.1:443"},
        {u"::1", u"https", "[::1]:443"},
        {u"media.test", u"8080", "media.test:8080"},
    };
    for (const TCase& c : cases) {
        // The greeting is sent in one piece with the answer, so a reader that took more than the
        // headers would swallow its beginning.
        TScriptedProxy proxy({{c200 + "hello"}});
        TvxTCPBlockSocket s;
        UseProxy(s, proxy);
        s.Connect(c.IP, c.Port);
        ASSERT_EQ(s.GetLastError(), 0) << c.Target;
        EXPECT_TRUE(s.HTTPTunnel);
        EXPECT_EQ(s.LastStatusCode, 200);
        char buf[5];
        EXPECT_EQ(s.RecvBufferEx(buf, 5, 5000), 5);
        EXPECT_EQ(std::string(buf, 5), "hello"); // the tunnel's stream starts right after the answer
        const auto& seen = proxy.Wait();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Text, Request(c.Target));
        // The socket keeps the target in the form it was sent: the address with its brackets, the
        // port as a number.
        EXPECT_EQ(UTF8Encode(s.HTTPTunnelRemoteIP + u":" + s.HTTPTunnelRemotePort), c.Target);
    }
}

TEST(Tunnel, ConnectionKeptOrRenewedAfter407) {
    const std::string basic = "Proxy-Authenticate: Basic realm=\"p\"\r\n";
    struct TCase {
        const char* Name;
        std::string Answer;
        int SecondConnection;
    };
    // Without a keep-alive header the connection counts as finished, even for HTTP/1.1 with a
    // length of 0. Where it is kept, the body must be read away first: the 11 bytes of "Denied
    // here" would otherwise stand before the next status line.
    const TCase cases[] = {
        {"no connection header", "HTTP/1.1 407 Auth\r\n" + basic + "Content-Length: 0\r\n\r\n", 2},
        {"Proxy-Connection close", "HTTP/1.1 407 Auth\r\nProxy-Connection: close\r\n" + basic + "\r\n", 2},
        {"keep-alive with a length", c407KeepAlive + basic + "Content-Length: 11\r\n\r\nDenied here", 1},
        {"Connection keep-alive, chunked",
         "HTTP/1.1 407 Auth\r\nConnection: Keep-Alive\r\n" + basic +
             "Transfer-Encoding: chunked\r\n\r\n5\r\nDenie\r\nA;ext=1\r\nd 1234567\r\n0\r\nX-Trailer: t\r\n\r\n",
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The proxy closes its side in just the cases that expect a second connection. In the
        // others it goes on reading, so a client that reconnected needlessly would show up with
        // connection number 2.
        TScriptedProxy proxy({{c.Answer, c.SecondConnection == 2}, {c200}});
        TvxTCPBlockSocket s;
        UseProxy(s, proxy, u"alice", u"s3cret");
        s.Connect(u"127.0.0.1", u"443");
        EXPECT_EQ(s.GetLastError(), 0);
        EXPECT_TRUE(s.HTTPTunnel);
        const auto& seen = proxy.Wait();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].Connection, c.SecondConnection);
        EXPECT_EQ(seen[1].Text, Request("127.0.0.1:443", "Basic YWxpY2U6czNjcmV0"));
    }
}

TEST(Tunnel, Outcomes) {
    struct TCase {
        const char* Name;
        std::vector<TScriptedProxy::TAnswer> Answers;
        const char16_t* User;
        int Error;
        int Status;
    };
    const std::string basic407 = c407KeepAlive + "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n";
    // The error tells whether the proxy answered at all, the status what it said last. A second
    // 407 to the same Basic credentials ends the attempt, and a connection dropped after a 407
    // reports status 0, not the 407 before it.
    const TCase cases[] = {
        {"no status line", {{"hello\r\n\r\n"}}, u"", cTunnelNoAnswer, 0},
        {"forbidden", {{"HTTP/1.1 403 Forbidden\r\n\r\n"}}, u"", cTunnelRefused, 403},
        {"407 and no user", {{basic407}}, u"", cTunnelRefused, 407},
        {"wrong password", {{basic407}, {basic407}}, u"alice", cTunnelRefused, 407},
        {"no answer to the credentials", {{basic407}, {"", true}}, u"alice", cTunnelNoAnswer, 0},
        {"a scheme nobody speaks",
         {{c407KeepAlive + "Proxy-Authenticate: Kerberos\r\n\r\n"}},
         u"alice",
         cTunnelRefused,
         407},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedProxy proxy(c.Answers);
        TvxTCPBlockSocket s;
        UseProxy(s, proxy, c.User, u"pw");
        s.Connect(u"127.0.0.1", u"443");
        EXPECT_EQ(s.GetLastError(), c.Error);
        EXPECT_EQ(s.LastStatusCode, c.Status);
        EXPECT_FALSE(s.HTTPTunnel);
        // A failed tunnel leaves no open socket behind, even where the proxy had kept the
        // connection alive.
        EXPECT_EQ(s.GetSocket(), -1);
    }
    // With no proxy behind the port, the socket layer's own error comes through instead of one of
    // the tunnel's codes, and no status was ever received.
    TvxTCPBlockSocket s;
    s.HTTPTunnelIP = u"127.0.0.1";
    s.HTTPTunnelPort = IntToStr(vxtest::FreePort());
    s.Connect(u"127.0.0.1", u"443");
    EXPECT_EQ(s.GetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(s.LastStatusCode, 0);
}

TEST(Tunnel, SchemesInTheirOrderWithTheDomainSplit) {
    if (!TvxNTLMAuthentication::IsEnabled()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is missing";
    const std::string challenge = "Proxy-Authenticate: NTLM " + ToBase64(NtlmChallenge()) + "\r\n";
    const std::string digest = "Proxy-Authenticate: Digest realm=\"p\", nonce=\"n1\", qop=\"auth\"\r\n";
    const std::string basic = "Proxy-Authenticate: Basic realm=\"p\"\r\n";
    // The length of 0 lets the client go on over the same connection without waiting for a body.
    const std::string end = "Content-Length: 0\r\n\r\n";
    struct TCase {
        const char16_t* User;
        const char16_t* NtlmUser;
        const char16_t* NtlmDomain;
        const char* BasicCredentials; // base64 of the whole user name, ":" and "pw"
    };
    // Both ways to write a domain give NTLM the user u and the domain D; a name without either
    // separator goes with an empty domain.
    const TCase cases[] = {
        {u"D\\u", u"u", u"D", "RFx1OnB3"},
        {u"u@D", u"u", u"D", "dUBEOnB3"},
        {u"plain", u"plain", u"", "cGxhaW46cHc="},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.User));
        // Each 407 moves the client on: the full offer starts NTLM, the challenge draws its second
        // message, the refusal that offers only Digest and Basic leads to Digest, and the last one
        // leaves Basic.
        TScriptedProxy proxy({
            {c407KeepAlive + "Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n" + digest + basic + end},
            {c407KeepAlive + challenge + end},
            {c407KeepAlive + digest + basic + end},
            {c407KeepAlive + basic + end},
            {c200},
        });
        TvxTCPBlockSocket s;
        UseProxy(s, proxy, c.User, u"pw");
        s.Connect(u"127.0.0.1", u"443");
        EXPECT_EQ(s.GetLastError(), 0);
        const auto& seen = proxy.Wait();
        // The plain request, two for NTLM, one for Digest and one for Basic. All must share a
        // connection, since NTLM's messages belong to the connection they are exchanged on.
        ASSERT_EQ(seen.size(), 5u);
        for (const auto& r : seen)
            EXPECT_EQ(r.Connection, 1);
        // NTLM before Negotiate; the negotiate message first, then the answer to the challenge.
        const std::string negotiate = AuthorizationOf(seen[1].Text);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix; the 5 below skips "NTLM " to reach the token.
        ASSERT_EQ(negotiate.rfind("NTLM ", 0), 0u) << negotiate;
        EXPECT_EQ(FromBase64(negotiate.substr(5)), NtlmNegotiateMessage());
        const std::string authenticate = AuthorizationOf(seen[2].Text);
        ASSERT_EQ(authenticate.rfind("NTLM ", 0), 0u) << authenticate;
        const TBytes type3 = FromBase64(authenticate.substr(5));
        EXPECT_EQ(NtlmField(type3, 3), c.NtlmUser);
        EXPECT_EQ(NtlmField(type3, 2), c.NtlmDomain);
        // Digest and Basic take the user name as configured.
        const TAuthParamList digestAnswer(UTF8Decode(AuthorizationOf(seen[3].Text).substr(7)));
        EXPECT_EQ(digestAnswer.GetValueByName(u"username"), c.User);
        EXPECT_EQ(AuthorizationOf(seen[4].Text), std::string("Basic ") + c.BasicCredentials);
    }
}

TEST(Tunnel, NegotiateCarriesNtlmTokens) {
    if (!TvxNTLMAuthentication::IsEnabled()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is missing";
    // Negotiate is the only scheme offered, so the client can't choose plain NTLM and must send
    // the same raw messages under the other name.
    TScriptedProxy proxy({
        {c407KeepAlive + "Proxy-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n"},
        {c407KeepAlive + "Proxy-Authenticate: Negotiate " + ToBase64(NtlmChallenge()) +
         "\r\nContent-Length: 0\r\n\r\n"},
        {c200},
    });
    TvxTCPBlockSocket s;
    UseProxy(s, proxy, u"D\\u", u"pw");
    s.Connect(u"127.0.0.1", u"443");
    EXPECT_EQ(s.GetLastError(), 0);
    const auto& seen = proxy.Wait();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(AuthorizationOf(seen[1].Text), "Negotiate " + ToBase64(NtlmNegotiateMessage()));
    const std::string authenticate = AuthorizationOf(seen[2].Text);
    ASSERT_EQ(authenticate.rfind("Negotiate ", 0), 0u);
    // The 10 skips "Negotiate ". The user arrives without its domain, so the name is split here
    // just as under NTLM.
    EXPECT_EQ(NtlmField(FromBase64(authenticate.substr(10)), 3), u"u");
}

// The logged-on user's Kerberos tickets, under Negotiate, before any configured credentials; without tickets
// the configured user's NTLM tokens go under Negotiate as before.
TEST(Tunnel, NegotiateSpeaksKerberosForTheLoggedOnUser) {
    const std::string offer = c407KeepAlive + "Proxy-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n";
    const std::string answer = "spnego-answer";
    {
        // Each block has its own fake, so the tickets and recorded state of one can't reach the
        // other. It is declared first and so outlives the proxy and the socket that work with it.
        vxtest::TFakeGssapi gss;
        TScriptedProxy proxy({
            {offer},
            {c407KeepAlive + "Proxy-Authenticate: Negotiate " + ToBase64(TBytes(answer.begin(), answer.end())) +
             "\r\nContent-Length: 0\r\n\r\n"},
            {c200},
        });
        TvxTCPBlockSocket s;
        // No user is configured, so the tunnel can open only with the logged-on user's tickets.
        UseProxy(s, proxy);
        s.Connect(u"127.0.0.1", u"443");
        EXPECT_EQ(s.GetLastError(), 0);
        const auto& seen = proxy.Wait();
        ASSERT_EQ(seen.size(), 3u);
        const std::string initial = "spnego-initial", final = "spnego-final";
        EXPECT_EQ(AuthorizationOf(seen[1].Text), "Negotiate " + ToBase64(TBytes(initial.begin(), initial.end())));
        EXPECT_EQ(AuthorizationOf(seen[2].Text), "Negotiate " + ToBase64(TBytes(final.begin(), final.end())));
        EXPECT_EQ(gss.State().LastTarget, "HTTP@127.0.0.1"); // a ticket for the proxy's host
        // The proxy's token must reach the library decoded from base64; the second request then
        // carries what the library made of it.
        EXPECT_EQ(gss.State().LastInput, answer);
        // Checked while the socket still exists: Connect itself has to give everything back, not
        // the socket's destructor.
        EXPECT_EQ(gss.State().Outstanding(), 0);
    }
    // Placed between the blocks because only the second needs NTLM; the Kerberos part has already
    // been checked by then.
    if (!TvxNTLMAuthentication::IsEnabled()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is missing";
    {
        vxtest::TFakeGssapi gss;
        // Set before Connect, so the first attempt at a ticket fails and the configured user's
        // NTLM message goes out in its place.
        gss.State().NoTickets = true;
        TScriptedProxy proxy({
            {offer},
            {c407KeepAlive + "Proxy-Authenticate: Negotiate " + ToBase64(NtlmChallenge()) +
             "\r\nContent-Length: 0\r\n\r\n"},
            {c200},
        });
        TvxTCPBlockSocket s;
        UseProxy(s, proxy, u"D\\u", u"pw");
        s.Connect(u"127.0.0.1", u"443");
        EXPECT_EQ(s.GetLastError(), 0);
        const auto& seen = proxy.Wait();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(AuthorizationOf(seen[1].Text), "Negotiate " + ToBase64(NtlmNegotiateMessage()));
    }
}

TEST(Tunnel, ChallengeThatCannotBeDecodedEndsTheConnectWithAnError) {
    if (!TvxNTLMAuthentication::IsEnabled()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is missing";
    // The second 407 follows the client's first NTLM message but brings no token, so there is no
    // challenge to decode.
    TScriptedProxy proxy({
        {c407KeepAlive + "Proxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"},
        {c407KeepAlive + "Proxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"},
    });
    TvxTCPBlockSocket s;
    UseProxy(s, proxy, u"u", u"pw");
    // This failure leaves Connect as an exception, not through GetLastError, so callers need a
    // handler besides their check of the error code.
    try {
        s.Connect(u"127.0.0.1", u"443");
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Failed to decode NTLM Challenge Response.");
    }
}
