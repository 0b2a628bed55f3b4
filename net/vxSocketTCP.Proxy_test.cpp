// Sessions through real proxies: squid tunnels with each authentication scheme, dante for SOCKS, and the
// proxy a PAC script chooses per target.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "common/vxTestScopes.h"
#include "net/vxNTLMAuthentication.h"
#include "net/vxPacParser.h"
#include "net/vxProxyFromUrl.h"
#include "net/vxSocketTCP.h"
#include "net/vxTCPBlockSocket.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/ProxyPeers.h"
#include "testing/TestSupport.h"

namespace {

// The session's events in the order they came, from whichever thread raised them.
struct TJournal {
    // Guards Events, because sessions add to it while the test thread polls.
    std::mutex Lock;
    std::vector<std::string> Events;
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> g(Lock);
        Events.push_back(e);
    }
    // Hands out a copy, so the caller can look through the events without holding the lock.
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(Lock);
        return Events;
    }
    // Goes through Get, which takes the lock; locking here as well would deadlock, as the mutex is
    // not recursive.
    size_t Size() { return Get().size(); }
};

// A target that completes connections in the kernel's backlog; nothing needs to be said on them.
struct TTarget {
    TTCPBlockSocket Listener;
    TTarget() {
        // Port 0 lets the system choose a free one, which Port reads back.
        Listener.Bind(u"127.0.0.1", u"0");
        Listener.Listen();
    }
    int Port() const { return Listener.GetLocalSinPort(); }
};

// A proxy that answers every request with one fixed answer, on as many connections as it is asked, and
// remembers the request lines.
struct TFixedProxy {
    TTCPBlockSocket Listener;
    std::thread Thread;
    std::mutex Lock;
    // Lines holds the first line of each request and Requests the whole header; both grow
    // together, so equal indexes belong to the same request.
    std::vector<std::string> Lines, Requests;
    explicit TFixedProxy(std::string lAnswer = "HTTP/1.0 403 Forbidden\r\n\r\n", const char16_t* lHost = u"127.0.0.1") {
        Listener.Bind(lHost, u"0");
        Listener.Listen();
        Thread = std::thread([this, answer = std::move(lAnswer)] {
            // Serves one connection at a time and ends when no new one comes for 10 seconds.
            while (Listener.CanRead(10000)) {
                const int h = Listener.Accept();
                if (h < 0) return;
                TTCPBlockSocket c;
                c.SetSocket(h);
                // Stays on the connection after an answer, because a client may follow a 407 with
                // a second request on the same one.
                for (;;) {
                    std::string text;
                    char ch;
                    // Reads byte by byte, so nothing beyond the empty line is taken from the next
                    // request.
                    while (text.find("\r\n\r\n") == std::string::npos && c.RecvBufferEx(&ch, 1, 10000) == 1)
                        text += ch;
                    // Nothing read means that the client closed or stayed silent for 10 seconds. A
                    // request that breaks off halfway is still recorded and answered.
                    if (text.empty()) break;
                    {
                        // Recorded before the answer is sent, so a client that has its answer
                        // finds its request in the lists.
                        std::lock_guard<std::mutex> g(Lock);
                        Lines.push_back(text.substr(0, text.find("\r\n")));
                        Requests.push_back(text);
                    }
                    c.SendBuffer(answer.data(), int(answer.size()));
                }
            }
        });
    }
    ~TFixedProxy() {
        Listener.CloseSocket();
        // The thread uses the members of this object, so it has to end before they are destroyed.
        Thread.join();
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> g(Lock);
        return Lines;
    }
    std::vector<std::string> SeenRequests() {
        std::lock_guard<std::mutex> g(Lock);
        return Requests;
    }
    int Port() const { return Listener.GetLocalSinPort(); }
};

class ProxySession : public ::testing::Test {
  protected:
    void TearDown() override {
        for (TvxTCPSession* s : FOpen)
            s->Close();
        FOpen.clear();
        // The sessions' handlers write to the journals, so the sessions must be gone before the
        // fixture is.
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 15000));
        // The cache outlives a test, so a script's result must not reach the next one.
        ResetProxyFromUrlCache();
        // A PAC script loads the process-wide engine; the next test finds none loaded, as this one did.
        TvxPacParser::FreeDLL();
    }
    TvxTCPSession* NewSession(TJournal& j) {
        auto* s = new TvxTCPSession(tcpData); // freed by the clean-up thread after Close
        // The handlers keep a reference to the journal, so it has to outlive the session; that is
        // why the fixture owns the journals.
        s->OnTCPConnect = [&j](TObject*) { j.Add("connect"); };
        s->OnTCPError = [&j](TObject*, int32_t e) { j.Add("error " + std::to_string(e)); };
        s->OnProxyUnauthorized = [&j](TObject*) { j.Add("unauthorized"); };
        FOpen.push_back(s);
        return s;
    }
    // Connects through the proxy and answers the events up to the first connect or error.
    std::vector<std::string> ConnectThrough(TProxyTypes type, int proxyPort, const String& user, const String& password,
                                            int targetPort) {
        // The vector holds pointers, so a journal keeps its address when later ones are added.
        TJournal& j = *FJournals.emplace_back(std::make_unique<TJournal>());
        TvxTCPSession* s = NewSession(j);
        s->SetProxyType(type);
        s->SetProxyAddress(u"127.0.0.1");
        s->SetProxyPort(proxyPort);
        s->SetProxyUser(user);
        s->SetProxyPassword(password);
        s->Connect(u"127.0.0.1", targetPort);
        EXPECT_TRUE(WaitForEnd(j, 60000));
        return j.Get();
    }
    // Waits for the event that ends a connect: a refusal is raised before the error that follows it.
    static bool WaitForEnd(TJournal& j, int ms) {
        return RunUntil(
            [&] {
                const auto e = j.Get();
                // Looks at the last event alone: after "unauthorized" the wait goes on, and the
                // "error 10091" behind it ends it. The rfind from position 0 tests for a prefix,
                // so any error code will do.
                return !e.empty() && (e.back() == "connect" || e.back().rfind("error", 0) == 0);
            },
            ms);
    }
    std::vector<std::unique_ptr<TJournal>> FJournals; // first: it outlives the sessions' last calls
    std::vector<TvxTCPSession*> FOpen;
};

using TEvents = std::vector<std::string>;

} // namespace

TEST_F(ProxySession, SquidTunnelWithEachScheme) {
    VX_REQUIRE_PROGRAM("squid");
    struct TCase {
        vxtest::SquidPeer::TMode Mode;
        const char16_t* User;
        const char16_t* Password;
        TEvents Expected;
    };
    // A refused login raises two events, and the comparison checks their order as well.
    const TEvents connected = {"connect"}, refused = {"unauthorized", "error 10091"};
    const std::pair<vxtest::SquidPeer::TMode, std::vector<TCase>> servers[] = {
        {vxtest::SquidPeer::None, {{vxtest::SquidPeer::None, u"", u"", connected}}},
        {vxtest::SquidPeer::Basic,
         {{vxtest::SquidPeer::Basic, u"alice", u"s3cret", connected},
          {vxtest::SquidPeer::Basic, u"alice", u"wrong", refused},
          {vxtest::SquidPeer::Basic, u"", u"", refused}}},
        {vxtest::SquidPeer::Digest,
         {{vxtest::SquidPeer::Digest, u"alice", u"s3cret", connected},
          {vxtest::SquidPeer::Digest, u"alice", u"s3cret", connected}, // the next nc under a new nonce
          {vxtest::SquidPeer::Digest, u"alice", u"wrong", refused}}},
        {vxtest::SquidPeer::Ntlm, {{vxtest::SquidPeer::Ntlm, u"TESTDOM\\alice", u"anything", connected}}},
    };
    TTarget target;
    for (const auto& [mode, cases] : servers) {
        // Leaves out the NTLM server where the scheme is not available; the other servers are
        // still tested.
        if (mode == vxtest::SquidPeer::Ntlm && !TvxNTLMAuthentication::IsEnabled()) continue;
        vxtest::SquidPeer squid(mode);
        ASSERT_TRUE(squid.Start()) << "squid did not start";
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(int(mode)) + " " + UTF8Encode(c.User) + ":" + UTF8Encode(c.Password));
            EXPECT_EQ(ConnectThrough(ptTunnel, squid.Port(), c.User, c.Password, target.Port()), c.Expected);
        }
        if (mode == vxtest::SquidPeer::Basic || mode == vxtest::SquidPeer::Digest) {
            // A connect event alone would also come from a direct connection. The proxy's log
            // shows that the tunnel went through squid under the user's name.
            EXPECT_TRUE(squid.Logged("CONNECT 127.0.0.1:" + std::to_string(target.Port()) + " alice"))
                << squid.AccessLog();
        }
    }
}

TEST_F(ProxySession, SocksThroughDante) {
    VX_REQUIRE_PROGRAM("danted");
    vxtest::DantePeer dante(false);
    ASSERT_TRUE(dante.Start()) << "danted did not start";
    TTarget target;
    // Both protocol versions use the same server without a user name, and the connect must be the
    // sole event.
    for (TProxyTypes type : {ptSOCKS5, ptSOCKS4})
        EXPECT_EQ(ConnectThrough(type, dante.Port(), u"", u"", target.Port()), TEvents{"connect"}) << int(type);
}

TEST_F(ProxySession, PacScriptChoosesTheProxyByTargetUrl) {
    // Both refuse every tunnel with their default 403, so the connect fails either way and the
    // recorded request lines tell which proxy was chosen.
    TFixedProxy forHttps, forOtherPorts;
    vxtest::TempDir dir;
    const int otherPort = vxtest::FreePort();
    // The temporary stream closes at the end of this statement, so the script is complete before a
    // session loads it.
    std::ofstream(dir.File("proxy.pac")) << "function FindProxyForURL(url, host) {\n"
                                         << "  if (url == 'https://127.0.0.1') return 'PROXY 127.0.0.1:"
                                         << forHttps.Port() << "';\n"
                                         << "  if (url == 'http://127.0.0.1:" << otherPort
                                         << "') return 'PROXY 127.0.0.1:" << forOtherPorts.Port() << "; DIRECT';\n"
                                         << "  return 'DIRECT';\n}\n";
    // The script compares whole URLs: port 443 is expected as https without a port, the other one
    // as http with its port.
    for (int port : {443, otherPort}) {
        TJournal& j = *FJournals.emplace_back(std::make_unique<TJournal>());
        TvxTCPSession* s = NewSession(j);
        s->SetProxyAutoConfigUrl(u"file://" + UTF8Decode(dir.File("proxy.pac")));
        s->Connect(u"127.0.0.1", port);
        ASSERT_TRUE(WaitForEnd(j, 30000));
        // For the other port the script also offers DIRECT, but nothing was set up to listen
        // there; one error is raised for the whole connect.
        EXPECT_EQ(j.Get(), TEvents{"error 10091"});
    }
    // The exact lists also show that neither proxy was asked for the other's target.
    EXPECT_EQ(forHttps.Seen(), std::vector<std::string>{"CONNECT 127.0.0.1:443 HTTP/1.0"});
    EXPECT_EQ(forOtherPorts.Seen(),
              std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(otherPort) + " HTTP/1.0"});
}

// A proxy that a PAC script names gets the configured credentials only once the user gave them for it.
TEST_F(ProxySession, CredentialsGoOnlyToTheProxyTheyAreFor) {
    TFixedProxy stranger("HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                         "Proxy-Connection: keep-alive\r\nContent-Length: 0\r\n\r\n",
                         u"127.0.0.2");
    vxtest::TempDir dir;
    std::ofstream(dir.File("proxy.pac")) << "function FindProxyForURL(url, host) { return 'PROXY 127.0.0.2:"
                                         << stranger.Port() << "'; }\n";
    for (const char16_t* credentialsHost : {u"", u"127.0.0.2"}) {
        SCOPED_TRACE(UTF8Encode(credentialsHost));
        TJournal& j = *FJournals.emplace_back(std::make_unique<TJournal>());
        TvxTCPSession* s = NewSession(j);
        s->SetProxyType(ptTunnel);
        s->SetProxyAddress(u"127.0.0.1");
        // A free port, where nothing was set up to listen: the requests counted below must come by
        // way of the script's proxy.
        s->SetProxyPort(vxtest::FreePort());
        s->SetProxyUser(u"alice");
        s->SetProxyPassword(u"s3cret");
        s->SetProxyCredentialsHost(credentialsHost);
        s->SetProxyAutoConfigUrl(u"file://" + UTF8Decode(dir.File("proxy.pac")));
        s->Connect(u"127.0.0.1", 443);
        ASSERT_TRUE(WaitForEnd(j, 30000));
        // The events are the same for both sessions, because this proxy refuses every login; the
        // recorded requests make the difference.
        EXPECT_EQ(j.Get(), (TEvents{"unauthorized", "error 10091"}));
    }
    const auto requests = stranger.SeenRequests();
    // The first session had nothing to answer the 407 with; the second answered it with Basic.
    ASSERT_EQ(requests.size(), 3u);
    // Request 0 is the first session's single try, request 1 the second session's opening one;
    // neither may carry credentials before the proxy has asked for them.
    for (int i : {0, 1})
        EXPECT_EQ(requests[i].find("Proxy-Authorization"), std::string::npos) << requests[i];
    EXPECT_NE(requests[2].find("Proxy-Authorization: Basic YWxpY2U6czNjcmV0"), std::string::npos) << requests[2];
}

// The desktop's proxy is not used for the hosts its bypass list names.
TEST_F(ProxySession, BypassListSendsItsHostsDirect) {
    TFixedProxy proxy;
    TTarget target;
    vxtest::TempDir home;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    for (const char* bypass : {"", "localhost,127.0.0.0/8"}) {
        SCOPED_TRACE(bypass);
        // An empty home folder and fixed variables keep the settings of the machine's user out of
        // the test. The scope ends with each round.
        vxtest::EnvScope env{{"HOME", home.Path().c_str()}, {"http_proxy", proxyUrl.c_str()}, {"no_proxy", bypass}};
        // Unset, because any of these could name another proxy or bypass list than the two
        // variables above.
        for (const char* v : {"https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
            env.Set(v, nullptr);
        // The settings are kept across sessions, so they are dropped after each change of the
        // environment.
        TvxTCPSession::ResetProxySettings();
        TJournal& j = *FJournals.emplace_back(std::make_unique<TJournal>());
        TvxTCPSession* s = NewSession(j);
        s->SetAutoProxy(true);
        s->Connect(u"127.0.0.1", target.Port());
        ASSERT_TRUE(WaitForEnd(j, 30000));
        EXPECT_EQ(j.Get(), TEvents{*bypass ? "connect" : "error 10091"});
    }
    // The environment is restored by now; this drops what was read from the test's variables.
    TvxTCPSession::ResetProxySettings();
    // One request for two connects: the bypassed session never asked the proxy.
    EXPECT_EQ(proxy.Seen().size(), 1u);
}

// The session keeps why it failed in words the user can act on.
TEST_F(ProxySession, ConnectFailureSaysWhy) {
    VX_REQUIRE_PROGRAM("danted");
    vxtest::DantePeer dante(true);
    ASSERT_TRUE(dante.Start()) << "danted did not start";
    TFixedProxy squidLike("HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n");
    TTarget target;
    struct TCase {
        TProxyTypes Type;
        int Port;
        std::string Failure;
    } const cases[] = {
        {ptTunnel, squidLike.Port(), "The proxy 127.0.0.1 refused the login"},
        {ptSOCKS5, dante.Port(), "SOCKS5 proxy: user name or password rejected"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Failure);
        // Checks the last event alone, as a refused login may be reported before the error.
        EXPECT_EQ(ConnectThrough(c.Type, c.Port, u"socksuser", u"wrong", target.Port()).back().rfind("error", 0), 0u);
        // ConnectThrough added its session at the end of FOpen, and it stays open until the
        // tear-down, so its failure text can still be read.
        EXPECT_EQ(UTF8Encode(FOpen.back()->GetConnectFailure()), c.Failure);
    }
}

TEST_F(ProxySession, SecurityPackageFailureIsLoggedAndRaisesNoEvent) {
    if (!TvxNTLMAuthentication::IsEnabled()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is missing";
    // The proxy asks for NTLM but answers the negotiate message without a challenge.
    TFixedProxy proxy("HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\nProxy-Connection: keep-alive\r\n"
                      "Content-Length: 0\r\n\r\n");
    // Set up before the connect, so that the exception is already being watched for when it is
    // logged.
    vxtest::ExpectLoggedExceptions logged(u"DoConnect", 1);
    TJournal& j = *FJournals.emplace_back(std::make_unique<TJournal>());
    TvxTCPSession* s = NewSession(j);
    s->SetProxyType(ptTunnel);
    s->SetProxyAddress(u"127.0.0.1");
    s->SetProxyPort(proxy.Port());
    s->SetProxyUser(u"u");
    s->Connect(u"127.0.0.1", 443);
    // Waits for the log entry, because no session event will mark the end of this connect.
    ASSERT_TRUE(RunUntil([&] { return logged.Count() == 1; }, 30000));
    // Allows 200 ms for a late event. The message is evaluated only on failure, so front is not
    // called on an empty list.
    EXPECT_FALSE(RunUntil([&] { return j.Size() > 0; }, 200)) << j.Get().front();
    EXPECT_FALSE(s->GetConnected());
    // The first request drew the 407 and the second carried the negotiate message; after the same
    // answer again the session gave up.
    EXPECT_EQ(proxy.Seen().size(), 2u);
}
