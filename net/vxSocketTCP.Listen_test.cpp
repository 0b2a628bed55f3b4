// Listening sessions over real loopback TCP: curl as the HTTP client, raw sockets for the connection rules
// and bad requests, a client session for the framed protocol.
#include "net/vxSocketTCP.Listen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>

#include "testing/TestSupport.h"

namespace {

// Drives a listening session from the client side over loopback and checks the bytes it answers.
// The fixture creates the listener and its handlers, but each test calls StartListening itself, so
// that it can add handlers, files or a certificate first. The handlers record what they see in the
// fixture's containers under FLock, and the tests read those under the same lock. Accepted
// sessions wait in a set until a disconnect or the tear-down closes them, and whichever takes a
// session out of the set closes it.
std::string Str(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

// The search resumes one byte after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Occurrences(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

// A raw loopback connection to the listener.
struct TPeer {
    TTCPBlockSocket Socket;
    // Grows over all reads and is never cleared, so the tests count answers from the start of the
    // connection.
    std::string Received;
    // Set when a read returns zero or less, so a broken connection counts as closed just like an
    // orderly end.
    bool Closed = false;
    explicit TPeer(int port) { Socket.Connect(u"127.0.0.1", IntToStr(port)); }
    bool Send(const std::string& s) {
        return SendAllBytes(Socket, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    // Reads until the condition holds or the peer closes; false on time-out.
    template <class F> bool ReadUntil(F done, int timeoutMs = 10000) {
        char buf[65536];
        // The condition is tested before each read, so text that has already arrived can satisfy
        // it without waiting. The cap on reads ends the loop when a peer keeps sending and the
        // condition never holds.
        for (int reads = 0; reads < 100000 && !done(); ++reads) {
            // The time-out applies to each wait, not to the whole call; a peer that trickles data
            // can keep this going longer.
            if (Closed || !Socket.CanRead(timeoutMs)) return done();
            const int n = Socket.RecvBuffer(buf, sizeof buf);
            if (n <= 0) {
                // Goes round again rather than returning, so that the condition sees Closed; this
                // is what lets ReadUntilClosed succeed.
                Closed = true;
                continue;
            }
            Received.append(buf, size_t(n));
        }
        return done();
    }
    // False when the peer stays open but silent for the default time-out of ReadUntil, so a
    // connection wrongly kept alive fails the test.
    bool ReadUntilClosed() {
        return ReadUntil([this] { return Closed; });
    }
};

class ListenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FPort = vxtest::FreePort();
        FListener = new TvxTCPSession(tcpData); // freed by the clean-up thread after Close
        // The sender is the accepted session, not the listener; from here on the fixture has to
        // close it.
        FListener->OnTCPConnect = [this](TObject* Sender) {
            std::lock_guard<std::mutex> g(FLock);
            FAccepted.insert(static_cast<TvxTCPSession*>(Sender));
            ++FConnects;
        };
        FListener->OnTCPDisconnect = [this](TObject* Sender) { CloseAccepted(static_cast<TvxTCPSession*>(Sender)); };
        FListener->OnTCPSynchronizedDispatch = [this](TObject*, const TBytes& lData, uint16_t lCommand) {
            std::lock_guard<std::mutex> g(FLock);
            FCommands.emplace_back(lCommand, Str(lData));
        };
        // Leaves lResponse untouched, so the answer comes from the static content callback or,
        // failing that, from the default one.
        FListener->OnHTTPRequestEx = [this](TObject*, const String&, const TBytes& lContent,
                                            THTTPResponseHelper* lHelper, const String& lRemoteHost, bool lSSL,
                                            TBytes& lResponse) {
            {
                std::lock_guard<std::mutex> g(FLock);
                FBodies.push_back(Str(lContent));
                FRemoteHosts.insert(lRemoteHost);
            }
            // Serves files of the test folder by their path; anything else falls to the default answer.
            lHelper->SetOnStaticContent([this](THTTPResponseHelper*, const String& lPath, String& lFilePath, String&) {
                // The path brings its own leading slash, so it joins directly onto the folder. A
                // bare "/" would name the folder itself and is left without a file.
                if (lPath.size() > 1) lFilePath = UTF8Decode(FFiles.Path()) + lPath;
            });
        };
    }
    void TearDown() override {
        if (FListener) FListener->Close();
        std::set<TvxTCPSession*> rest;
        {
            std::lock_guard<std::mutex> g(FLock);
            // Emptying the set under the lock makes the tear-down the closer of these sessions: a
            // disconnect that comes later finds nothing to erase in CloseAccepted. The closing
            // happens after the lock is released, so a handler running meanwhile can still take
            // FLock.
            rest.swap(FAccepted);
        }
        for (TvxTCPSession* s : rest)
            s->Close();
        // Sessions are freed on another thread and their handlers point into this fixture, so the
        // fixture must not go away before the count is zero. The count is static, so sessions that
        // a test created itself matter here as well.
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 15000))
            << "sessions not freed: " << TvxTCPSession::SessionThreadCount();
    }
    // Closes a session once: the erase under the lock decides between this handler and the
    // tear-down. FDisconnects therefore leaves out the sessions that the tear-down closed.
    void CloseAccepted(TvxTCPSession* s) {
        {
            std::lock_guard<std::mutex> g(FLock);
            if (!FAccepted.erase(s)) return; // the test's tear-down has it
            ++FDisconnects;
        }
        s->Close();
    }
    // The assertion is fatal to this helper alone; the calling test runs on after a failure here.
    void StartListening() { ASSERT_EQ(FListener->Listen(u"127.0.0.1", FPort), 0); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }
    // curl's output: the response header (-i) and body; --raw keeps the chunk framing.
    std::string Curl(std::vector<std::string> args) {
        // curl's own limit of 20 seconds lies below the 30 seconds given to RunCommand, so a
        // hanging request ends with curl's error message in the output.
        std::vector<std::string> argv = {"curl", "-sS", "-i", "--max-time", "20"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        // Without -f curl exits with 0 for an HTTP error status too, so a 404 passes here and the
        // caller checks the status line.
        EXPECT_EQ(vxtest::RunCommand(argv, &out, 30000), 0) << out;
        return out;
    }
    // The repeating alphabet makes a lost or shifted byte visible when the body is compared.
    void WriteFile(const std::string& name, size_t size) {
        std::ofstream f(FFiles.File(name), std::ios::binary);
        for (size_t i = 0; i < size; ++i)
            f.put(char('a' + i % 26));
    }

    int FPort = 0;
    TvxTCPSession* FListener = nullptr;
    vxtest::TempDir FFiles;
    std::mutex FLock;
    std::set<TvxTCPSession*> FAccepted;                      // guarded by FLock
    std::vector<std::string> FBodies;                        // guarded by FLock
    std::set<String> FRemoteHosts;                           // guarded by FLock
    std::vector<std::pair<uint16_t, std::string>> FCommands; // guarded by FLock
    // Atomic because the tests poll them without taking FLock.
    std::atomic<int> FConnects{0}, FDisconnects{0};
};

// Includes the empty line, so the body starts at the size of the result. Without an empty line
// npos + 4 wraps round to 3 and the result is the first three characters.
std::string HeaderOf(const std::string& response) {
    return response.substr(0, response.find("\r\n\r\n") + 4);
}

} // namespace

TEST_F(ListenTest, CurlGetsRobotsAnd404) {
    VX_REQUIRE_PROGRAM("curl");
    StartListening();
    // The mixed case checks that the path is matched without regard to case.
    std::string r = Curl({Url("/Robots.TXT")});
    std::string h = HeaderOf(r);
    EXPECT_EQ(h.substr(0, 17), "HTTP/1.1 200 OK\r\n") << r;
    EXPECT_NE(h.find("Content-Type: text/plain\r\n"), std::string::npos) << h;
    // The two lines of the body have 15 and 13 bytes with their line breaks, 28 together.
    EXPECT_NE(h.find("Content-Length: 28\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Cache-Control: no-cache, no-store, must-revalidate, private\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Date: "), std::string::npos);
    EXPECT_EQ(r.substr(h.size()), "User-agent: *\r\nDisallow: /\r\n");
    r = Curl({Url("/missing.html")});
    h = HeaderOf(r);
    EXPECT_EQ(h.substr(0, 24), "HTTP/1.1 404 Not Found\r\n") << r;
    EXPECT_NE(h.find("Content-Length: 0\r\n"), std::string::npos) << h;
    // Header and response have the same size, so no body follows.
    EXPECT_EQ(r.size(), h.size());
    std::lock_guard<std::mutex> g(FLock);
    // The set has one entry for both requests: the handler gets the bare address, without the
    // client's changing port.
    EXPECT_EQ(FRemoteHosts, (std::set<String>{u"127.0.0.1"}));
}

TEST_F(ListenTest, CurlGetsFilesChunkedAndRevalidatesWithETag) {
    VX_REQUIRE_PROGRAM("curl");
    // Larger than one chunk of 32767 bytes, so the body needs two.
    WriteFile("movie.ts", 40000);
    StartListening();
    std::string r = Curl({"--raw", Url("/movie.ts")});
    std::string h = HeaderOf(r);
    EXPECT_NE(h.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Content-Type: video/MP2T\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Cache-Control: public, max-age=600\r\n"), std::string::npos) << h;
    // 7FFF is 32767, the size of the first chunk.
    EXPECT_EQ(r.substr(h.size(), 6), "7FFF\r\n");
    // The offset skips the 6 bytes of the size line and the chunk itself. The remaining 40000 -
    // 32767 = 7233 bytes are 1C41 in hexadecimal.
    EXPECT_EQ(r.substr(h.size() + 6 + 32767, 8), "\r\n1C41\r\n");
    // The 8 bytes are the line break after the first chunk and the second size line; the last 7
    // are the line break after the second chunk and the closing "0\r\n\r\n".
    EXPECT_EQ(r.size(), h.size() + 6 + 32767 + 8 + 7233 + 7);
    // Decoded by curl, the body is the file.
    r = Curl({Url("/movie.ts")});
    std::string file(40000, ' ');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = char('a' + i % 26);
    EXPECT_EQ(r.substr(HeaderOf(r).size()), file);
    const size_t tagAt = h.find("ETag: \"");
    ASSERT_NE(tagAt, std::string::npos) << h;
    // "ETag: " has 6 characters, so the text starts at the opening quote. The quotes stay, as
    // If-None-Match must send the tag back with them.
    const std::string tag = h.substr(tagAt + 6, h.find("\r\n", tagAt) - tagAt - 6);
    EXPECT_EQ(tag.size(), 34u); // 32 hexadecimal digits in quotes
    r = Curl({"-H", "If-None-Match: " + tag, Url("/movie.ts")});
    h = HeaderOf(r);
    EXPECT_EQ(h.substr(0, 27), "HTTP/1.1 304 Not Modified\r\n") << r;
    EXPECT_NE(h.find("ETag: " + tag + "\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Cache-Control: public, max-age=600\r\n"), std::string::npos) << h;
    EXPECT_EQ(h.find("Transfer-Encoding"), std::string::npos);
    // A 304 ends with its header; a body here would be taken for the start of the next response on
    // a kept connection.
    EXPECT_EQ(r.size(), h.size());
    // HTTP/1.0: no Date, never chunked, and the server ends the connection.
    r = Curl({"--http1.0", Url("/movie.ts")});
    h = HeaderOf(r);
    EXPECT_EQ(h.substr(0, 17), "HTTP/1.0 200 OK\r\n") << r;
    EXPECT_EQ(h.find("Date: "), std::string::npos) << h;
    // Without chunks the length has to be announced up front.
    EXPECT_NE(h.find("Content-Length: 40000\r\n"), std::string::npos) << h;
    EXPECT_EQ(r.substr(h.size()), file);
}

TEST_F(ListenTest, CurlPostReachesTheHandler) {
    VX_REQUIRE_PROGRAM("curl");
    String method, uri, version; // guarded by FLock
    // Added beside the fixture's OnHTTPRequestEx. The check of FBodies below shows that the
    // fixture's handler ran for the same request. The lambda refers to locals of this test, so no
    // request may arrive after the test body ends.
    FListener->OnHTTPRequest = [&](TObject*, const String&, const TBytes& lContent, const String& lMethod,
                                   const String& lURI, const String& lVersion, const String&, bool, TBytes& lResponse) {
        {
            std::lock_guard<std::mutex> g(FLock);
            method = lMethod;
            uri = lURI;
            version = lVersion;
        }
        lResponse = THTTPResponseHelper::CreateHTTPResponse(200, lVersion, lContent, u"text/plain", u"");
    };
    StartListening();
    const std::string r = Curl({"--data-binary", "hello body", Url("/api/x?a=1")});
    EXPECT_EQ(r.substr(HeaderOf(r).size()), "hello body");
    std::lock_guard<std::mutex> g(FLock);
    EXPECT_EQ(method, u"POST");
    // The target reaches the handler with its query string.
    EXPECT_EQ(uri, u"/api/x?a=1");
    // The version comes without the "HTTP/" prefix, the form that CreateHTTPResponse was given
    // above.
    EXPECT_EQ(version, u"1.1");
    EXPECT_EQ(FBodies, std::vector<std::string>{"hello body"});
}

TEST_F(ListenTest, ConnectionRules) {
    StartListening();
    {
        // HTTP/1.1 stays open: two pipelined requests are answered in order, and a later one too.
        TPeer p(FPort);
        ASSERT_TRUE(p.Send("GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\nGET /none HTTP/1.1\r\nHost: x\r\n\r\n"));
        // The trailing space matches the status line, where the version is followed by the code,
        // so each answer counts once.
        ASSERT_TRUE(p.ReadUntil([&] { return Occurrences(p.Received, "HTTP/1.1 ") == 2; })) << p.Received;
        EXPECT_LT(p.Received.find("HTTP/1.1 200"), p.Received.find("HTTP/1.1 404"));
        ASSERT_TRUE(p.Send("GET /robots.txt HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(p.ReadUntil([&] { return Occurrences(p.Received, "HTTP/1.1 ") == 3; })) << p.Received;
        EXPECT_FALSE(p.Closed);
    }
    // Two ways to a closing connection: HTTP/1.0 without keep-alive, and HTTP/1.1 with an explicit
    // Connection: close.
    for (const char* request :
         {"GET /robots.txt HTTP/1.0\r\n\r\n", "GET /robots.txt HTTP/1.1\r\nConnection: close\r\n\r\n"}) {
        TPeer p(FPort);
        ASSERT_TRUE(p.Send(request));
        EXPECT_TRUE(p.ReadUntilClosed()) << request;
        EXPECT_EQ(Occurrences(p.Received, " 200 OK\r\n"), 1u) << p.Received;
        // The last 13 bytes are the end of robots.txt, so the whole body was sent before the
        // connection closed.
        EXPECT_EQ(p.Received.substr(p.Received.size() - 13), "Disallow: /\r\n");
    }
    {
        // The body arrives in a later read: the request is answered once it is complete.
        TPeer p(FPort);
        ASSERT_TRUE(p.Send("POST /robots.txt HTTP/1.1\r\nContent-Length: 10\r\n\r\n01234"));
        // This is the fourth connection after one above and two in the loop, so a count of 4 means
        // it was accepted before the rest of the body goes out.
        ASSERT_TRUE(RunUntil([&] { return FConnects >= 4; }, 10000));
        ASSERT_TRUE(p.Send("56789"));
        ASSERT_TRUE(p.ReadUntil([&] { return p.Received.find("Disallow") != std::string::npos; })) << p.Received;
        std::lock_guard<std::mutex> g(FLock);
        // The earlier requests left their empty bodies in the list, so the last entry is the one
        // to check: both halves, joined.
        EXPECT_EQ(FBodies.back(), "0123456789");
    }
    // The two connections of the loop were closed by the server. More may be counted, as the other
    // peers go away too.
    EXPECT_TRUE(RunUntil([&] { return FDisconnects >= 2; }, 10000));
}

TEST_F(ListenTest, BadRequestsGet400AndAClosedConnection) {
    StartListening();
    // The padding alone is as long as the limit, so the request line and the field name put the
    // header beyond it.
    const std::string longHeader = "GET / HTTP/1.1\r\nX-Long: " + std::string(THTTPRequestReader::cMaxHeaderBytes, 'a');
    const struct {
        const char* Name;
        std::string Request;
        // Good requests ahead of the bad one on the same connection: with 1, the robots.txt
        // request must get its 200 before the 400 follows.
        size_t AnswersBefore;
    } cases[] = {
        {"header without end beyond the limit", longHeader, 0},
        {"complete header beyond the limit", longHeader + "\r\n\r\n", 0},
        {"negative Content-Length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 0},
        {"huge Content-Length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\nabc", 0},
        {"body over the limit",
         "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(THTTPRequestReader::cMaxBodyBytes + 1) + "\r\n\r\n", 0},
        {"Content-Length not a number", "POST / HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n", 0},
        {"two Content-Lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 0},
        {"request line without target", "GET HTTP/1.1\r\n\r\n", 0},
        {"garbage after a request", "GET /robots.txt HTTP/1.1\r\n\r\n\x01\x02 garbage\r\n\r\n", 1},
        {"header not UTF-8 after a request", "GET /robots.txt HTTP/1.1\r\n\r\nGET /\xff HTTP/1.1\r\n\r\n", 1},
        {"target that is no URI", "GET http://[x/ HTTP/1.1\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPeer p(FPort);
        ASSERT_TRUE(p.Send(c.Request));
        // Waits for the close, not for the 400, so a server that answers but keeps the connection
        // open fails here.
        ASSERT_TRUE(p.ReadUntilClosed());
        EXPECT_EQ(Occurrences(p.Received, "HTTP/1.1 200 OK"), c.AnswersBefore) << p.Received;
        EXPECT_EQ(Occurrences(p.Received, "HTTP/1.1 400 Bad Request\r\n"), 1u) << p.Received;
        EXPECT_NE(p.Received.find("Connection: close\r\n"), std::string::npos);
    }
}

TEST_F(ListenTest, FramedPeerGetsASessionOfTheConferenceProtocol) {
    StartListening();
    auto* client = new TvxTCPSession(tcpData);
    std::atomic<int> replies{0};
    client->OnTCPSynchronizedDispatch = [&](TObject*, const TBytes& lData, uint16_t lCommand) {
        if (lCommand == 1501 && Str(lData) == "pong") ++replies;
    };
    client->Connect(u"127.0.0.1", FPort);
    // Connect returns before the connection stands, so the test polls for it.
    ASSERT_TRUE(RunUntil([&] { return client->GetConnected(); }, 10000));
    client->OutData(Bytes("ping"), 1500);
    ASSERT_TRUE(RunUntil(
        [&] {
            std::lock_guard<std::mutex> g(FLock);
            return !FCommands.empty();
        },
        10000));
    TvxTCPSession* accepted;
    {
        std::lock_guard<std::mutex> g(FLock);
        // The first data decided for the framed protocol, and the frame came through with its
        // command and data intact.
        EXPECT_EQ(FCommands[0], std::make_pair(uint16_t(1500), std::string("ping")));
        ASSERT_EQ(FAccepted.size(), 1u);
        accepted = *FAccepted.begin();
    }
    // The accepted socket shares the listener's port; the client's own port is a different one.
    EXPECT_EQ(accepted->GetLocalPort(), FPort);
    accepted->OutData(Bytes("pong"), 1501); // the accepted session has its writer now
    EXPECT_TRUE(RunUntil([&] { return replies == 1; }, 10000));
    // The fixture does not know this session, so the test closes it itself.
    client->Close();
}

TEST_F(ListenTest, ListeningClearedAndPortInUse) {
    StartListening();
    std::atomic<int> errors{0}, lastError{0};
    auto* second = new TvxTCPSession(tcpData);
    second->OnTCPError = [&](TObject*, int32_t e) {
        lastError = e;
        ++errors;
    };
    EXPECT_EQ(second->Listen(u"127.0.0.1", FPort), WSAEADDRINUSE);
    // Checked without waiting: the event has to be raised before Listen returns.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(lastError, WSAEADDRINUSE);
    EXPECT_FALSE(second->GetListening());
    second->Close();
    {
        TPeer p(FPort); // served while listening
        ASSERT_TRUE(p.Send("GET /robots.txt HTTP/1.0\r\n\r\n"));
        EXPECT_TRUE(p.ReadUntilClosed());
        EXPECT_NE(p.Received.find("200 OK"), std::string::npos);
    }
    FListener->SetListening(false);
    // The pending accept takes this one and closes it at once, unanswered.
    TPeer late(FPort);
    // The result is ignored, because the listener may have closed the connection before the bytes
    // went out.
    late.Send("GET /robots.txt HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(late.ReadUntilClosed());
    EXPECT_EQ(late.Received, "");
    // The one connect is the peer served before; the late one was closed without reaching
    // OnTCPConnect.
    EXPECT_EQ(FConnects, 1);
}

// The TLS listener: accepted sessions inherit the certificate and run the server handshake before the
// first data.
TEST_F(ListenTest, CurlOverTLSWithTheListenersCertificate) {
    VX_REQUIRE_PROGRAM("curl");
    VX_REQUIRE_PROGRAM("openssl");
    vxtest::TempDir pki;
    // A failed assertion leaves this lambda, not the test, so the later steps still run and report
    // their own errors.
    const auto run = [&](std::vector<std::string> argv) {
        std::string out;
        ASSERT_EQ(vxtest::RunCommand(argv, &out), 0) << out;
    };
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", pki.File("ca.key"), "-out",
         pki.File("ca.crt"), "-days", "2", "-subj", "/CN=Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", pki.File("server.key"), "-out",
         pki.File("server.csr"), "-subj", "/CN=localhost"});
    {
        std::ofstream ext(pki.File("server.ext"));
        ext << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
               "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
    }
    run({"openssl", "x509", "-req", "-in", pki.File("server.csr"), "-CA", pki.File("ca.crt"), "-CAkey",
         pki.File("ca.key"), "-CAcreateserial", "-out", pki.File("server.crt"), "-days", "2", "-extfile",
         pki.File("server.ext")});
    // Certificate, key and SSL are set before listening, so that the first accepted session
    // already inherits them.
    FListener->SetCertificate(Bytes(vxtest::ReadFileBytes(pki.File("server.crt"))));
    FListener->SetPrivateKey(Bytes(vxtest::ReadFileBytes(pki.File("server.key"))));
    FListener->SetSSL(true);
    StartListening();
    // curl is given the test's own CA and no -k, so its exit code of 0 also proves that the chain
    // and the name were accepted.
    const std::string r =
        Curl({"--cacert", pki.File("ca.crt"), "https://127.0.0.1:" + std::to_string(FPort) + "/robots.txt"});
    EXPECT_EQ(r.substr(0, 17), "HTTP/1.1 200 OK\r\n") << r;
    EXPECT_EQ(r.substr(HeaderOf(r).size()), "User-agent: *\r\nDisallow: /\r\n");
}

// With Synchronization the handlers run on the main thread, which the test pumps.
TEST_F(ListenTest, SynchronisedHandlersRunOnTheMainThread) {
    std::atomic<int> onMain{0}, elsewhere{0};
    FListener->SetSynchronization(true);
    FListener->OnHTTPRequest = [&](TObject*, const String&, const TBytes&, const String&, const String&,
                                   const String& lVersion, const String&, bool, TBytes& lResponse) {
        // Counts by thread instead of asserting here; the test compares both counters after the
        // answer has arrived.
        ++(IsMainThread() ? onMain : elsewhere);
        lResponse = THTTPResponseHelper::CreateHTTPResponse(204, lVersion, TStringDynArray{});
    };
    StartListening();
    TPeer p(FPort);
    ASSERT_TRUE(p.Send("GET /x HTTP/1.1\r\n\r\n"));
    // The handler needs the main thread, so the test waits by pumping it. A blocking read at this
    // point would keep the handler from running and time out.
    ASSERT_TRUE(RunUntil([&] { return p.Socket.CanRead(0); }, 10000));
    // The answer has begun to arrive, so the handler is done and a blocking read is fine.
    ASSERT_TRUE(p.ReadUntil([&] { return p.Received.find("\r\n\r\n") != std::string::npos; }));
    EXPECT_EQ(p.Received.substr(0, 25), "HTTP/1.1 204 No Content\r\n");
    EXPECT_EQ(onMain, 1);
    EXPECT_EQ(elsewhere, 0);
}
