// The HTTP client against real peers on loopback: nginx (plain and TLS with a test CA), squid with Basic
// authentication for 407, and raw sockets for servers that stall or break off.
#include "net/vxHTTP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/vxCommonByteUtils.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxPacParser.h"
#include "net/vxProxyFromUrl.h"
#include "net/vxSocketTCP.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/DateUtils.h"
#include "testing/ProxyPeers.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"

namespace {

using namespace std::string_literals;

String U(const std::string& s) {
    return UTF8Decode(s);
}
std::string S(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The test CA and its "localhost" certificate (SAN DNS:localhost, IP:127.0.0.1), as nginx's files.
bool MakeCertificates(const vxtest::TempDir& dir) {
    const vxtest::TTestPki& pki = vxtest::TestPki();
    if (!pki.Ok) return false;
    for (const char* name : {"ca.crt", "server.crt", "server.key"})
        WriteFile(dir.File(name), vxtest::ReadFileBytes(pki.File(name)));
    return true;
}

// nginx on two loopback ports (plain and TLS) serving a small fixture.
struct TNginx {
    vxtest::TempDir Dir;
    vxtest::ChildProcess Process;
    int Port = 0, TlsPort = 0;
    std::string Big; // www/big.bin

    bool Start() {
        const std::string d = Dir.Path();
        if (!MakeCertificates(Dir)) return false;
        for (const char* sub : {"/www", "/www/private", "/www/chunked", "/tmp"})
            mkdir((d + sub).c_str(), 0700);
        WriteFile(d + "/www/index.html", "index page\n");
        WriteFile(d + "/www/private/index.html", "secret page\n");
        WriteFile(d + "/www/chunked/page.html", std::string(70000, 'c'));
        Big.resize(3 * 1024 * 1024 + 17);
        for (size_t i = 0; i < Big.size(); ++i)
            Big[i] = static_cast<char>((i * 7919) >> 3);
        WriteFile(d + "/www/big.bin", Big);
        std::string passwd;
        vxtest::RunCommand({"openssl", "passwd", "-apr1", "s3cret"}, &passwd);
        WriteFile(d + "/htpasswd", "alice:" + passwd);
        Port = vxtest::FreePort();
        TlsPort = vxtest::FreePort();
        const std::string conf = "daemon off; user root; worker_processes 1; pid " + d +
                                 "/nginx.pid;\n"
                                 "error_log " +
                                 d +
                                 "/error.log info; events { worker_connections 64; }\n"
                                 "http { include /etc/nginx/mime.types; access_log " +
                                 d +
                                 "/access.log;\n"
                                 "client_body_temp_path " +
                                 d + "/tmp/body; proxy_temp_path " + d +
                                 "/tmp/proxy;\n"
                                 "fastcgi_temp_path " +
                                 d + "/tmp/fastcgi; uwsgi_temp_path " + d +
                                 "/tmp/uwsgi;\n"
                                 "scgi_temp_path " +
                                 d +
                                 "/tmp/scgi;\n"
                                 "server { listen 127.0.0.1:" +
                                 std::to_string(Port) +
                                 ";\n"
                                 "listen 127.0.0.1:" +
                                 std::to_string(TlsPort) +
                                 " ssl; server_name localhost;\n"
                                 "ssl_certificate " +
                                 d + "/server.crt; ssl_certificate_key " + d +
                                 "/server.key;\n"
                                 "root " +
                                 d +
                                 "/www;\n"
                                 "location = /redirect { return 302 /index.html; }\n"
                                 "location = /to-plain { return 302 http://127.0.0.1:" +
                                 std::to_string(Port) +
                                 "/index.html; }\n"
                                 "location = /empty { return 204; }\n"
                                 "location = /cookie { add_header Set-Cookie \"sid=abc123\"; return 200 \"ok\"; }\n"
                                 "location /chunked/ { ssi on; }\n"
                                 "location /private/ { auth_basic \"test realm\"; auth_basic_user_file " +
                                 d +
                                 "/htpasswd; }\n"
                                 "} }\n";
        WriteFile(d + "/nginx.conf", conf);
        return Process.Start({"nginx", "-e", d + "/error.log", "-c", d + "/nginx.conf"}, d + "/stderr") &&
               vxtest::WaitPort(Port) && vxtest::WaitPort(TlsPort);
    }
    String Url(const std::string& path) const { return U("http://127.0.0.1:" + std::to_string(Port) + path); }
    String TlsUrl(const std::string& path) const { return U("https://localhost:" + std::to_string(TlsPort) + path); }
};

// squid asking for Basic credentials (alice / s3cret).
struct TSquid {
    vxtest::TempDir Dir;
    vxtest::ChildProcess Process;
    std::string Name;
    int Port = 0;

    bool Start() {
        const std::string d = Dir.Path();
        if (vxtest::RunCommand({"htpasswd", "-bc", d + "/passwd", "alice", "s3cret"}) != 0) return false;
        Port = vxtest::FreePort();
        Name = "sqa7" + std::to_string(getpid()) + std::to_string(Port);
        WriteFile(d + "/squid.conf", "http_port 127.0.0.1:" + std::to_string(Port) +
                                         "\nvisible_hostname localhost\npid_filename " + d + "/squid.pid\ncache_log " +
                                         d + "/cache.log\naccess_log stdio:" + d +
                                         "/access.log\n"
                                         "cache_store_log none\ncoredump_dir " +
                                         d +
                                         "\ncache deny all\n"
                                         "shutdown_lifetime 0 seconds\npinger_enable off\n"
                                         "dns_nameservers 127.0.0.1\n"
                                         "auth_param basic program /usr/lib/squid/basic_ncsa_auth " +
                                         d +
                                         "/passwd\n"
                                         "auth_param basic realm testproxy\n"
                                         "acl authed proxy_auth REQUIRED\nhttp_access allow localhost authed\n"
                                         "http_access deny all\n");
        vxtest::RunCommand({"chown", "-R", "proxy:proxy", d});
        return Process.Start({"squid", "-N", "-n", Name, "-f", d + "/squid.conf"}, d + "/stderr") &&
               vxtest::WaitPort(Port, 30000);
    }
    ~TSquid() {
        Process.Stop();
        for (const char* seg : {"metadata", "queues", "readers"})
            unlink(("/dev/shm/" + Name + "-cf__" + seg + ".shm").c_str());
    }
};

// A listening socket that never accepts: connections complete in the kernel and then hear nothing.
struct TSilentServer {
    int Fd = -1, Port = 0;
    TSilentServer() {
        Fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(Fd, 8);
        getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~TSilentServer() { close(Fd); }
};

// Answers one connection with fixed bytes, then closes it.
struct TOneShotServer {
    TSilentServer Listener;
    std::thread Thread;
    explicit TOneShotServer(std::string lAnswer) {
        Thread = std::thread([this, answer = std::move(lAnswer)] {
            const int c = accept(Listener.Fd, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            (void)!read(c, buf, sizeof buf);
            (void)!write(c, answer.data(), answer.size());
            close(c);
        });
    }
    ~TOneShotServer() { Thread.join(); }
};

// A proxy on 127.0.0.2 that asks every request for Basic credentials and keeps the requests it got.
struct TAskingProxy {
    int Fd = -1, Port = 0;
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::vector<std::string> Requests;
    std::thread Thread;
    TAskingProxy() {
        Fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000002);
        socklen_t len = sizeof a;
        bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(Fd, 8);
        getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        Thread = std::thread([this] {
            while (!Stop) {
                pollfd p{Fd, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                const int c = accept(Fd, nullptr, nullptr);
                if (c < 0) return;
                std::string text;
                char ch;
                while (text.find("\r\n\r\n") == std::string::npos && read(c, &ch, 1) == 1)
                    text += ch;
                {
                    std::lock_guard<std::mutex> g(Lock);
                    Requests.push_back(text);
                }
                const std::string answer = "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                                           "Content-Length: 0\r\nConnection: close\r\n\r\n";
                (void)!write(c, answer.data(), answer.size());
                close(c);
            }
        });
    }
    ~TAskingProxy() {
        Stop = true;
        Thread.join();
        close(Fd);
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> g(Lock);
        return Requests;
    }
};

TNginx* gNginx = nullptr;

class HTTPClient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (vxtest::FindProgram("nginx").empty() || vxtest::FindProgram("openssl").empty()) return;
        gNginx = new TNginx;
        if (!gNginx->Start()) {
            delete gNginx;
            gNginx = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete gNginx;
        gNginx = nullptr;
    }
    void SetUp() override {
        VX_REQUIRE_PROGRAM("nginx");
        VX_REQUIRE_PROGRAM("openssl");
        ASSERT_NE(gNginx, nullptr) << "nginx did not start";
    }
    void TearDown() override {
        // A PAC script loads the process-wide engine; the next test finds none loaded, as this one did.
        ResetProxyFromUrlCache();
        TvxPacParser::FreeDLL();
    }
    TNginx& Nginx() { return *gNginx; }
    TvxHTTP FHTTP;
};

// Collects what the asynchronous events of one request deliver, from the request thread.
struct TAsyncProbe {
    std::mutex Lock;
    std::atomic<int> Responses{0};
    int32_t Status = -1;
    TBytes Content;
    void OnResponse(TObject* Sender) {
        std::lock_guard<std::mutex> g(Lock);
        auto& r = static_cast<THTTPRequest*>(Sender)->GetResponse();
        Status = r.GetStatusCode();
        Content = r.GetContent();
        ++Responses;
    }
};

TEST_F(HTTPClient, StatusHeadersAndBodies) {
    struct TCase {
        const char* Path;
        bool Follow;
        int32_t Status;
        const char* Body;       // null: not compared
        const char* HeaderPart; // must be in the header block
    };
    const TCase cases[] = {
        {"/index.html", true, 200, "index page\n", "Content-Length: 11\r\n"},
        {"/empty", true, 204, "", "HTTP/1.1 204"},
        {"/redirect", true, 200, "index page\n", "HTTP/1.1 200"},
        {"/redirect", false, 302, nullptr, "Location: http://127.0.0.1:"},
        {"/private/", true, 401, nullptr, "WWW-Authenticate: Basic realm=\"test realm\""},
        {"/missing", true, 404, nullptr, "HTTP/1.1 404"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        THTTPResponse r;
        r.SetFollowRedirects(c.Follow);
        FHTTP.Get(Nginx().Url(c.Path), 15, r);
        EXPECT_EQ(r.GetStatusCode(), c.Status);
        EXPECT_EQ(r.GetErrorCode(), 0);
        EXPECT_EQ(r.GetUrl(), Nginx().Url(c.Path));
        if (c.Body) {
            EXPECT_EQ(S(r.GetContent()), c.Body);
        }
        EXPECT_NE(UTF8Encode(r.GetHeader()).find(c.HeaderPart), std::string::npos) << UTF8Encode(r.GetHeader());
        EXPECT_EQ(UTF8Encode(r.GetHeader()).rfind("HTTP/1.1", 0), 0u); // the final response's block alone
        EXPECT_EQ(r.GetContentLength(), c.Body ? std::strlen(c.Body) : r.GetContent().size());
    }
    // server credentials go along from the first attempt
    FHTTP.SetUsername(u"alice");
    FHTTP.SetPassword(u"s3cret");
    THTTPResponse r;
    FHTTP.Get(Nginx().Url("/private/"), 15, r);
    EXPECT_EQ(r.GetStatusCode(), 200);
    EXPECT_EQ(S(r.GetContent()), "secret page\n");
}

TEST_F(HTTPClient, LargeBodyWithProgressAndInterrupt) {
    std::vector<int32_t> percents;
    THTTPResponse r;
    FHTTP.Get(Nginx().Url("/big.bin"), 60, r, [&](TObject*, int32_t lPercent, bool&) { percents.push_back(lPercent); });
    ASSERT_EQ(r.GetStatusCode(), 200);
    EXPECT_EQ(S(r.GetContent()), Nginx().Big);
    EXPECT_EQ(r.GetContentLength(), Nginx().Big.size());
    ASSERT_GE(percents.size(), 3u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);

    // Interrupt after the first read: its bytes are the content, the status stays.
    THTTPResponse cut;
    int calls = 0;
    FHTTP.Get(Nginx().Url("/big.bin"), 60, cut, [&](TObject*, int32_t, bool& lInterrupt) {
        ++calls;
        lInterrupt = true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cut.GetStatusCode(), 200);
    EXPECT_EQ(cut.GetErrorCode(), 0);
    ASSERT_GT(cut.GetContent().size(), 0u);
    EXPECT_LT(cut.GetContent().size(), Nginx().Big.size());
    EXPECT_EQ(S(cut.GetContent()), Nginx().Big.substr(0, cut.GetContent().size()));
}

TEST_F(HTTPClient, ChunkedBodyGivesChunkEventsEndingWithAnEmptyLastOne) {
    TAsyncProbe probe;
    std::mutex lock;
    std::vector<std::pair<size_t, bool>> chunks; // size, last
    std::atomic<int> progress{0};
    const TBytes userData = {1, 2, 3};
    TBytes seenUserData;
    FHTTP.Get(
        Nginx().Url("/chunked/page.html"), 15, MakeMethod(&probe, &TAsyncProbe::OnResponse),
        [&](TObject*, int32_t, bool&) { ++progress; },
        [&](TObject* Sender, const TBytes& lData, bool lLast, bool&) {
            std::lock_guard<std::mutex> g(lock);
            chunks.emplace_back(lData.size(), lLast);
            seenUserData = static_cast<THTTPRequest*>(Sender)->GetUserData();
        },
        {}, userData);
    ASSERT_TRUE(RunUntil([&] { return probe.Responses == 1; }, 30000));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(probe.Status, 200);
    EXPECT_EQ(S(probe.Content), std::string(70000, 'c'));
    EXPECT_EQ(progress, 0); // no Content-Length, no percentages
    ASSERT_GE(chunks.size(), 2u);
    size_t total = 0;
    for (size_t i = 0; i + 1 < chunks.size(); ++i) {
        EXPECT_FALSE(chunks[i].second);
        total += chunks[i].first;
    }
    EXPECT_EQ(total, 70000u);
    EXPECT_EQ(chunks.back(), std::make_pair(size_t(0), true));
    EXPECT_EQ(seenUserData, userData);
    // a copy went to the queue too
    auto queued = FHTTP.GetResponses().Read();
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->GetStatusCode(), 200);
}

// An answer longer than its client takes ends when it passes the limit, with or without a length (chunked),
// and leaves no content and no status: it is never taken for a whole answer.
TEST_F(HTTPClient, AnAnswerPastTheClientsLimitEndsThereAndKeepsNothing) {
    EXPECT_EQ(FHTTP.GetMaxContentBytes(), cDefaultMaxHTTPContentBytes);
    const struct {
        const char* Path;
        int64_t Limit;
    } cases[] = {{"/big.bin", 1024 * 1024}, {"/chunked/page.html", 40000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        FHTTP.SetMaxContentBytes(c.Limit);
        THTTPResponse r;
        FHTTP.Get(Nginx().Url(c.Path), 60, r);
        EXPECT_EQ(r.GetStatusCode(), 0);
        EXPECT_EQ(r.GetErrorCode(), cHTTPErrorContentTooLarge);
        EXPECT_NE(r.GetErrorMsg().find(IntToStr(c.Limit)), String::npos) << UTF8Encode(r.GetErrorMsg());
        EXPECT_TRUE(r.GetContent().empty());
        // At the limit the answer is whole.
        FHTTP.SetMaxContentBytes(c.Limit * 4);
        THTTPResponse whole;
        FHTTP.Get(Nginx().Url(c.Path), 60, whole);
        EXPECT_EQ(whole.GetStatusCode(), 200);
        EXPECT_EQ(whole.GetErrorCode(), 0);
    }
    // A request's own limit (a file of a listed size) stands for the client's, larger or smaller.
    for (const int64_t own : {int64_t(4) << 20, int64_t(1000)}) {
        SCOPED_TRACE(own);
        FHTTP.SetMaxContentBytes(own == 1000 ? int64_t(64) << 20 : 1000);
        TAsyncProbe probe;
        FHTTP.Get(Nginx().Url("/big.bin"), 60, MakeMethod(&probe, &TAsyncProbe::OnResponse), {}, {}, {}, {}, own);
        ASSERT_TRUE(RunUntil([&] { return probe.Responses == 1; }, 30000));
        std::lock_guard<std::mutex> g(probe.Lock);
        EXPECT_EQ(probe.Status, own == 1000 ? 0 : 200);
        EXPECT_EQ(probe.Content.size(), own == 1000 ? 0u : Nginx().Big.size());
    }
    while (FHTTP.GetResponses().Read()) {
    }
}

TEST_F(HTTPClient, EmptyBodyGivesOneLastChunk) {
    std::vector<std::pair<size_t, bool>> chunks;
    TAsyncProbe probe;
    FHTTP.Get(Nginx().Url("/empty"), 15, MakeMethod(&probe, &TAsyncProbe::OnResponse), nullptr,
              [&](TObject*, const TBytes& lData, bool lLast, bool&) { chunks.emplace_back(lData.size(), lLast); }, {},
              {});
    ASSERT_TRUE(RunUntil([&] { return probe.Responses == 1; }, 30000));
    std::lock_guard<std::mutex> g(probe.Lock);
    EXPECT_EQ(probe.Status, 204);
    EXPECT_EQ(chunks, (std::vector<std::pair<size_t, bool>>{{0, true}}));
}

TEST_F(HTTPClient, PostSendsTheContentTypeLine) {
    THTTPResponse r;
    FHTTP.Post(Nginx().Url("/index.html"), 15, r, u"", TBytes{'a', 'b'}, u"X-Test: 1\r\n");
    EXPECT_EQ(r.GetRequestHeader(), u"X-Test: 1\r\nContent-Type: \r\n");
    EXPECT_EQ(r.GetMethod(), httpPost);
    EXPECT_EQ(r.GetStatusCode(), 405); // nginx serves no POST to files: but it answered
    THTTPResponse d;
    FHTTP.Delete(Nginx().Url("/index.html"), 15, d);
    EXPECT_EQ(d.GetRequestHeader(), u"");
    EXPECT_EQ(d.GetStatusCode(), 405);
}

TEST_F(HTTPClient, ErrorCodesAndNames) {
    // closed port
    THTTPResponse closed;
    FHTTP.Get(U("http://127.0.0.1:" + std::to_string(vxtest::FreePort()) + "/"), 60, closed);
    EXPECT_EQ(closed.GetStatusCode(), 0);
    EXPECT_EQ(closed.GetErrorCode(), 12029);
    EXPECT_EQ(closed.GetErrorMsg(), u"ERROR_WINHTTP_CANNOT_CONNECT");
    // a server that never answers
    TSilentServer silent;
    THTTPResponse timeout;
    FHTTP.Get(U("http://127.0.0.1:" + std::to_string(silent.Port) + "/"), 1, timeout);
    EXPECT_EQ(timeout.GetStatusCode(), 0);
    EXPECT_EQ(timeout.GetErrorCode(), 12002);
    EXPECT_EQ(timeout.GetErrorMsg(), u"ERROR_WINHTTP_TIMEOUT");
    // a certificate of an untrusted CA
    THTTPResponse untrusted;
    FHTTP.Get(Nginx().TlsUrl("/index.html"), 15, untrusted);
    EXPECT_EQ(untrusted.GetStatusCode(), 0);
    EXPECT_EQ(untrusted.GetErrorCode(), 12045);
    EXPECT_EQ(untrusted.GetErrorMsg(), u"ERROR_WINHTTP_SECURE_INVALID_CA");
    EXPECT_EQ(WinHttpErrorName(12175), u"ERROR_WINHTTP_SECURE_FAILURE");
    EXPECT_EQ(WinHttpErrorName(12003), u"");
    // not a URL: nothing is sent, nothing is set
    THTTPResponse bad;
    FHTTP.Get(u"not a url", 15, bad);
    EXPECT_EQ(bad.GetStatusCode(), 0);
    EXPECT_EQ(bad.GetErrorCode(), 0);
}

TEST_F(HTTPClient, HttpsWithTheTrustedCAAndNoWayBackToHttp) {
    SetHttpCAFile(U(Nginx().Dir.File("ca.crt")));
    THTTPResponse r;
    FHTTP.Get(Nginx().TlsUrl("/index.html"), 15, r);
    EXPECT_EQ(r.GetStatusCode(), 200);
    EXPECT_EQ(S(r.GetContent()), "index page\n");
    THTTPResponse down;
    FHTTP.Get(Nginx().TlsUrl("/to-plain"), 15, down);
    EXPECT_EQ(down.GetStatusCode(), 302);
    EXPECT_EQ(down.GetErrorMsg(), u"ERROR_WINHTTP_REDIRECT_FAILED");
    EXPECT_NE(down.GetHeader().find(u"Location: http://127.0.0.1:"), String::npos);
    SetHttpCAFile(u"");
}

TEST(HTTPClientRaw, StatusStoredOnlyAfterASuccessfulRead) {
    // headers, then the connection ends before the promised body
    TOneShotServer early("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    TvxHTTP http;
    THTTPResponse r;
    http.Get(U("http://127.0.0.1:" + std::to_string(early.Listener.Port) + "/"), 15, r);
    EXPECT_EQ(r.GetStatusCode(), 0);
    EXPECT_EQ(r.GetErrorCode(), 0);
    // a body cut off after some bytes keeps them and the status, and says it was cut
    TOneShotServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    THTTPResponse c;
    http.Get(U("http://127.0.0.1:" + std::to_string(cut.Listener.Port) + "/"), 15, c);
    EXPECT_EQ(c.GetStatusCode(), 200);
    EXPECT_EQ(S(c.GetContent()), "abc");
    EXPECT_EQ(c.GetErrorCode(), 12030);
}

TEST(HTTPClientRaw, WaitingHandlerAbortsASynchronousCall) {
    TSilentServer silent;
    TvxHTTP http;
    std::atomic<int> calls{0};
    http.SetOnHTTPWaiting([&](TObject*, bool& lAbort) { lAbort = ++calls >= 2; });
    THTTPResponse r;
    r.SetStatusCode(999);
    http.Get(U("http://127.0.0.1:" + std::to_string(silent.Port) + "/"), 0, r);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r.GetStatusCode(), 0);
    // the thread still runs its exchange: it is not handed out again meanwhile
    const THTTPRequestRef first = http.GetRequests().GetItem(0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->GetLocked());
    EXPECT_TRUE(first->GetSending());
    EXPECT_NE(http.GetRequests().Find(U("http://127.0.0.1:" + std::to_string(silent.Port) + "/")), first);
}

TEST(HTTPPool, ReuseByHostAndPortAndRetirement) {
    TvxHTTP http;
    THTTPRequests& pool = http.GetRequests();
    TDateTime now = EncodeDateTime(2026, 1, 1, 10, 0, 0, 0);
    std::mutex clockLock;
    pool.SetClock([&] {
        std::lock_guard<std::mutex> g(clockLock);
        return now;
    });
    const THTTPRequestRef a = pool.Find(u"http://127.0.0.1:8080/a");
    const THTTPRequestRef b = pool.Find(u"http://127.0.0.1:8080/b");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b); // a is still held
    a->SetLocked(false);
    b->SetLocked(false);
    EXPECT_EQ(pool.Find(u"http://127.0.0.1:8080/c"), a); // the first idle one in pool order
    a->SetLocked(false);
    EXPECT_EQ(HTTPTarget(u"https://example.org/x"), u"example.org:443");
    EXPECT_EQ(HTTPTarget(u"http://example.org:443/y"), u"example.org:443");
    EXPECT_EQ(HTTPTarget(u"http://example.org/"), u"example.org:80");
    EXPECT_EQ(HTTPTarget(u"example.org/x"), u""); // not an absolute URI
    const THTTPRequestRef s = pool.Find(u"https://example.org/x");
    s->SetLocked(false);
    EXPECT_EQ(pool.Find(u"http://example.org:443/y"), s);
    s->SetLocked(false);
    EXPECT_EQ(pool.GetCount(), 3);

    // a, b and s were last handed out at 10:00:00
    const auto poolHas = [&](const THTTPRequestRef& r) {
        for (int32_t i = 0; i < pool.GetCount(); ++i)
            if (pool.GetItem(i) == r) return true;
        return false;
    };
    {
        std::lock_guard<std::mutex> g(clockLock);
        now = EncodeDateTime(2026, 1, 1, 10, 9, 59, 999);
    }
    pool.Find(u"http://other:1/")->SetLocked(false);
    EXPECT_TRUE(poolHas(a) && poolHas(b) && poolHas(s));
    {
        std::lock_guard<std::mutex> g(clockLock);
        now = EncodeDateTime(2026, 1, 1, 10, 10, 0, 0);
    }
    pool.Find(u"http://other:2/")->SetLocked(false);
    EXPECT_FALSE(poolHas(a) || poolHas(b) || poolHas(s));
    EXPECT_EQ(pool.GetCount(), 2);
}

TEST(HTTPResponses, QueueReadItemsAndBound) {
    THTTPResponses q;
    EXPECT_EQ(q.Read(), nullptr);
    EXPECT_EQ(q.GetItem(0), nullptr);
    for (int i = 0; i < THTTPResponses::cMaxQueued + 5; ++i) {
        auto r = std::make_unique<THTTPResponse>();
        r->SetStatusCode(i);
        q.Add(std::move(r));
    }
    EXPECT_EQ(q.GetCount(), THTTPResponses::cMaxQueued);
    EXPECT_EQ(q.GetItem(q.GetCount()), nullptr);
    EXPECT_EQ(q.GetItem(0)->GetStatusCode(), 5); // the oldest were dropped
    EXPECT_EQ(q.Read()->GetStatusCode(), 5);
    EXPECT_EQ(q.GetCount(), THTTPResponses::cMaxQueued - 1);
}

TEST(HTTPResponseRecord, DefaultsClearAndLevels) {
    THTTPResponse r;
    EXPECT_TRUE(r.GetUseProxy());
    EXPECT_TRUE(r.GetFollowRedirects());
    EXPECT_EQ(r.GetLogBodyMax(), 32768);
    EXPECT_EQ(r.GetLogBodyMin(), 1024);
    EXPECT_TRUE(r.GetLogging());
    EXPECT_FALSE(r.GetSetReqLogLevel());
    r.SetMethod(httpPatch);
    r.SetStatusCode(200);
    r.SetLogAll(true);
    EXPECT_TRUE(r.GetLogAll() && r.GetSetReqLogLevel() && r.GetSetResLogLevel());
    r.Clear();
    EXPECT_EQ(r.GetMethod(), httpPatch); // kept
    EXPECT_EQ(r.GetStatusCode(), 0);
    EXPECT_FALSE(r.GetSetResLogLevel());
    r.SetReqLogLevel(hlNone);
    r.SetResLogLevel(hlNone);
    EXPECT_FALSE(r.GetLogging());
}

TEST(HTTPLog, TextFormatWithRedactions) {
    THTTPResponse r;
    r.SetOnLog([](TObject*, const String&) {});
    r.SetMethod(httpPost);
    r.SetUrl(u"https://bob:hunter2@meet.example/join?room=7&pwd=1234&Password=x#f");
    r.SetRequestHeader(u"Authorization: Basic YWxpY2U6czNjcmV0\r\nCookie: sid=1\r\nContent-Type: application/json\r\n");
    r.SetRequestContent(TBytes{'{', '}'});
    r.SetHeader(u"HTTP/1.1 200 OK\r\nSet-Cookie: sid=2\r\nContent-Length: 2\r\n\r\n");
    r.SetContent(TBytes{'o', 'k'});
    r.SetErrorCode(12002);
    r.SetErrorMsg(u"ERROR_WINHTTP_TIMEOUT");
    EXPECT_EQ(BuildHTTPLogText(r), u"POST https://bob:***@meet.example/join?room=7&pwd=***&Password=***#f\r\n"
                                   u"Authorization:\r\nCookie:\r\nContent-Type: application/json\r\n"
                                   u"\r\n{}\r\n"
                                   u"\r\n"
                                   u"HTTP/1.1 200 OK\r\nSet-Cookie:\r\nContent-Length: 2\r\n"
                                   u"\r\nErrorCode = 12002\r\nErrorMsg = ERROR_WINHTTP_TIMEOUT\r\n"
                                   u"\r\nok\r\n");
    r.SetLogLevel(hlHeader);
    EXPECT_EQ(BuildHTTPLogText(r), u"POST https://bob:***@meet.example/join?room=7&pwd=***&Password=***#f\r\n"
                                   u"Authorization:\r\nCookie:\r\nContent-Type: application/json\r\n"
                                   u"== <2 bytes> ==\r\n"
                                   u"\r\n"
                                   u"HTTP/1.1 200 OK\r\nSet-Cookie:\r\nContent-Length: 2\r\n"
                                   u"\r\nErrorCode = 12002\r\nErrorMsg = ERROR_WINHTTP_TIMEOUT\r\n"
                                   u"== <2 bytes> ==\r\n");
    r.SetOnLog(nullptr);
    EXPECT_EQ(BuildHTTPLogText(r), u"");
}

TEST(HTTPLog, EveryPasswordOfAJoinLinkIsRedacted) {
    const struct {
        const char16_t* Url;
        const char16_t* Logged;
    } cases[] = {
        {u"https://h.example/join?dn=m1&ruid=s%20cret&ports=443", u"https://h.example/join?dn=m1&ruid=***&ports=443"},
        {u"https://h.example/join?PW=1&pw=2&password=3", u"https://h.example/join?PW=***&pw=***&password=***"},
        {u"https://h.example/join?pwd=1&passwd=2&token=3", u"https://h.example/join?pwd=***&passwd=***&token=***"},
        // Names that merely contain the short ones stay.
        {u"https://h.example/join?userid=7&pwx=1&druid=2", u"https://h.example/join?userid=7&pwx=1&druid=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8Encode(RedactUrlForLog(c.Url)), UTF8Encode(c.Logged));
}

TEST(HTTPLog, BodyCutAt1024Of32768) {
    std::string json = "{\"a\":\"" + std::string(40000 - 8, 'x') + "\"}";
    json[1022] = '\xC3'; // "é" straddles the cut: the cut ends before it
    json[1023] = '\xA9';
    json[1024] = '\xC3';
    json[1025] = '\xA9';
    const TBytes body(json.begin(), json.end());
    const String text = CreateBodyStringForLog(body, u"Content-Type: application/json\r\n", 1024, 32768, hlHeaderBody);
    EXPECT_EQ(UTF8Encode(text), json.substr(0, 1024));
    const String cutInside = CreateBodyStringForLog(TBytes(body.begin() + 1, body.end()),
                                                    u"Content-Type: application/json\r\n", 1024, 32768, hlHeaderBody);
    EXPECT_EQ(UTF8Encode(cutInside), json.substr(1, 1023)); // ends on the character boundary
    const String proto =
        CreateBodyStringForLog(body, u"Content-Type: application/x-protobuf\r\n", 1024, 32768, hlHeaderBody);
    EXPECT_EQ(proto.rfind(u"== Binary Data ==\r\n", 0), 0u);
    EXPECT_NE(proto.find(u"== <38976 more bytes> ==\r\n"), String::npos);
    EXPECT_EQ(UTF8Encode(CreateBodyStringForLog(body, u"", 1024, 32768, hlAll)), json); // hlAll: whole
    EXPECT_TRUE(IsBinaryContentType(u"application/protobuf"));
    EXPECT_FALSE(IsBinaryContentType(u"text/protobuf"));
}

TEST_F(HTTPClient, LogOfARealExchangeRedactsTheCookie) {
    std::mutex lock;
    String logged;
    THTTPResponse r;
    r.SetOnLog([&](TObject*, const String& lText) {
        std::lock_guard<std::mutex> g(lock);
        logged = lText;
    });
    FHTTP.Get(Nginx().Url("/cookie?token=abc"), 15, r, u"Authorization: Bearer xyz\r\n");
    ASSERT_EQ(r.GetStatusCode(), 200);
    ASSERT_TRUE(RunUntil(
        [&] {
            std::lock_guard<std::mutex> g(lock);
            return !logged.empty();
        },
        10000));
    std::lock_guard<std::mutex> g(lock);
    const std::string text = UTF8Encode(logged);
    EXPECT_EQ(text.rfind("GET http://127.0.0.1:" + std::to_string(Nginx().Port) + "/cookie?token=***\r\n", 0), 0u);
    EXPECT_NE(text.find("Authorization:\r\n"), std::string::npos);
    EXPECT_NE(text.find("Set-Cookie:\r\n"), std::string::npos);
    EXPECT_EQ(text.find("abc"), std::string::npos);
    EXPECT_EQ(text.find("xyz"), std::string::npos);
}

// A SOCKS proxy carries the requests; one that does not answer fails them instead of letting them go direct.
TEST_F(HTTPClient, SocksProxyCarriesTheRequests) {
    VX_REQUIRE_PROGRAM("danted");
    vxtest::DantePeer dante(false);
    ASSERT_TRUE(dante.Start()) << "danted did not start";
    const int silent = vxtest::FreePort();
    struct TCase {
        TProxyTypes Type;
        int Port;
        int32_t Status;
    } const cases[] = {{ptSOCKS5, dante.Port(), 200}, {ptSOCKS4, dante.Port(), 200}, {ptSOCKS5, silent, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Type) + " " + std::to_string(c.Port));
        FHTTP.SetProxyType(c.Type);
        FHTTP.SetProxyAddress(u"127.0.0.1");
        FHTTP.SetProxyPort(c.Port);
        THTTPResponse r;
        FHTTP.Get(Nginx().Url("/index.html"), 15, r);
        EXPECT_EQ(r.GetStatusCode(), c.Status);
        if (c.Status == 200) {
            EXPECT_EQ(S(r.GetContent()), "index page\n");
        }
    }
}

// A proxy that a PAC script names gets the configured credentials only once the user answered its question.
TEST_F(HTTPClient, ProxyCredentialsGoOnlyToTheProxyTheyAreFor) {
    TAskingProxy stranger;
    vxtest::TempDir dir;
    std::ofstream(dir.File("proxy.pac")) << "function FindProxyForURL(url, host) { return 'PROXY 127.0.0.2:"
                                         << stranger.Port << "'; }\n";
    FHTTP.SetProxyType(ptTunnel);
    FHTTP.SetProxyAddress(u"127.0.0.1");
    FHTTP.SetProxyPort(vxtest::FreePort());
    FHTTP.SetProxyUser(u"alice");
    FHTTP.SetProxyPassword(u"s3cret");
    FHTTP.SetProxyAutoConfigUrl(u"file://" + UTF8Decode(dir.File("proxy.pac")));
    THTTPResponse refused;
    FHTTP.Get(Nginx().Url("/index.html"), 15, refused);
    EXPECT_EQ(refused.GetStatusCode(), 407);
    const size_t first = stranger.Seen().size();
    ASSERT_GT(first, 0u);
    for (const std::string& r : stranger.Seen())
        EXPECT_EQ(r.find("Proxy-Authorization"), std::string::npos) << r;

    int asked = 0;
    FHTTP.SetOnHTTPUnauthorized([&](TObject*, bool& lAbort) { lAbort = ++asked > 1; });
    THTTPResponse answered;
    FHTTP.Get(Nginx().Url("/index.html"), 15, answered);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(FHTTP.GetProxyCredentialsHost(), u"127.0.0.2");
    const auto seen = stranger.Seen();
    bool sent = false;
    for (size_t i = first; i < seen.size(); ++i)
        sent = sent || seen[i].find("Proxy-Authorization: Basic YWxpY2U6czNjcmV0") != std::string::npos;
    EXPECT_TRUE(sent);
    FHTTP.SetOnHTTPUnauthorized({});
    ResetProxyFromUrlCache();
}

class HTTPProxy : public HTTPClient {
  protected:
    void SetUp() override {
        HTTPClient::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        VX_REQUIRE_PROGRAM("squid");
        VX_REQUIRE_PROGRAM("htpasswd");
        ASSERT_TRUE(FSquid.Start()) << "squid did not start";
        FHTTP.SetProxyType(ptTunnel);
        FHTTP.SetProxyAddress(u"127.0.0.1");
        FHTTP.SetProxyPort(FSquid.Port);
    }
    TSquid FSquid;
};

TEST_F(HTTPProxy, UnauthorizedAsksOnTheMainThreadAndRepeatsUntilAborted) {
    // asynchronous: the handler supplies credentials on its second call; the request is repeated meanwhile
    std::atomic<int> asked{0};
    std::atomic<bool> offMain{false};
    FHTTP.SetOnHTTPUnauthorized([&](TObject*, bool& lAbort) {
        if (!IsMainThread()) offMain = true;
        if (++asked == 2) {
            FHTTP.SetProxyUser(u"alice");
            FHTTP.SetProxyPassword(u"s3cret");
        }
        lAbort = false;
    });
    TAsyncProbe probe;
    FHTTP.Get(Nginx().Url("/index.html"), 15, MakeMethod(&probe, &TAsyncProbe::OnResponse), nullptr);
    ASSERT_TRUE(RunUntil([&] { return probe.Responses == 1; }, 60000));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(offMain);
    EXPECT_EQ(FHTTP.GetRequests().GetCount(), 1); // repeated on the same thread
    {
        std::lock_guard<std::mutex> g(probe.Lock);
        EXPECT_EQ(probe.Status, 200);
        EXPECT_EQ(S(probe.Content), "index page\n");
    }
    EXPECT_EQ(FHTTP.GetResponses().GetCount(), 1);
}

TEST_F(HTTPProxy, AbortedRequestsDeliverNothingOrTheir407) {
    std::atomic<int> asked{0};
    FHTTP.SetOnHTTPUnauthorized([&](TObject*, bool& lAbort) {
        ++asked;
        lAbort = true;
    });
    TAsyncProbe probe;
    FHTTP.Get(Nginx().Url("/index.html"), 15, MakeMethod(&probe, &TAsyncProbe::OnResponse), nullptr);
    ASSERT_TRUE(RunUntil([&] { return asked == 1; }, 60000));
    // the thread becomes idle again without a delivery
    const THTTPRequestRef thread = FHTTP.GetRequests().GetItem(0);
    ASSERT_TRUE(RunUntil([&] { return !thread->GetLocked() && thread->GetState() == rsIdle; }, 10000));
    EXPECT_EQ(probe.Responses, 0);
    EXPECT_EQ(FHTTP.GetResponses().GetCount(), 0);

    THTTPResponse r;
    FHTTP.Get(Nginx().Url("/index.html"), 15, r);
    EXPECT_EQ(r.GetStatusCode(), 407);
    EXPECT_TRUE(r.GetAbort());
    EXPECT_NE(r.GetHeader().find(u"Proxy-Authenticate: Basic"), String::npos);

    // without a handler the 407 is an ordinary answer
    FHTTP.SetOnHTTPUnauthorized(nullptr);
    THTTPResponse plain;
    FHTTP.Get(Nginx().Url("/index.html"), 15, plain);
    EXPECT_EQ(plain.GetStatusCode(), 407);
    EXPECT_FALSE(plain.GetAbort());
}

TEST_F(HTTPProxy, ProxyChangesEndThePoolAndUseProxyFalseGoesDirect) {
    FHTTP.SetProxyUser(u"alice");
    FHTTP.SetProxyPassword(u"s3cret");
    THTTPResponse viaProxy;
    FHTTP.Get(Nginx().Url("/index.html"), 15, viaProxy);
    EXPECT_EQ(viaProxy.GetStatusCode(), 200); // squid lets only alice through
    ASSERT_EQ(FHTTP.GetRequests().GetCount(), 1);
    EXPECT_TRUE(FHTTP.GetRequests().GetItem(0)->GetSessionProxied());

    FHTTP.SetAutoProxy(true);
    FHTTP.SetProxyAddress(u"10.0.0.1"); // ignored while AutoProxy is on, but the pool still goes
    EXPECT_EQ(FHTTP.GetProxyAddress(), u"");
    EXPECT_EQ(FHTTP.GetRequests().GetCount(), 0);
    FHTTP.SetAutoProxy(false);
    FHTTP.SetProxyType(ptTunnel);
    FHTTP.SetProxyAddress(u"127.0.0.1");
    FHTTP.SetProxyPort(FSquid.Port);

    THTTPResponse direct;
    direct.SetUseProxy(false);
    FHTTP.Get(Nginx().Url("/index.html"), 15, direct);
    EXPECT_EQ(direct.GetStatusCode(), 200);
    EXPECT_FALSE(FHTTP.GetRequests().GetItem(0)->GetSessionProxied());
    // the thread keeps its direct session for later requests that may use a proxy
    THTTPResponse later;
    FHTTP.Get(Nginx().Url("/index.html"), 15, later);
    EXPECT_EQ(later.GetStatusCode(), 200);
    EXPECT_EQ(FHTTP.GetRequests().GetCount(), 1);
    EXPECT_FALSE(FHTTP.GetRequests().GetItem(0)->GetSessionProxied());
}

} // namespace

TEST(HTTPLogText, UrlsInALogLineLoseTheirSecrets) {
    struct TCase {
        const char16_t* Line;
        const char16_t* Logged;
    } const cases[] = {
        {u"Join (http://host/join?dn=m1&password=top&x=1) failed",
         u"Join (http://host/join?dn=m1&password=***&x=1) failed"},
        {u"proxy http://alice:s3cret@p1:3128 and https://h/?token=abc",
         u"proxy http://alice:***@p1:3128 and https://h/?token=***"},
        {u"no url here: a://", u"no url here: a://"},
        {u"://odd", u"://odd"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RedactUrlsInText(c.Line), c.Logged);
}
