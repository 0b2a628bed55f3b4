// TLS on sessions: at connect against openssl s_server, at accept for openssl s_client, and switched on
// an open connection after command 109.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <list>
#include <mutex>
#include <thread>

#include "net/vxSocketTCP.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"

namespace {

TBytes Text(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

struct TTLSEvents {
    std::atomic<int> Connects{0}, Disconnects{0}, Errors{0}, LastError{0};
    std::mutex Lock;
    std::vector<std::pair<uint16_t, TBytes>> Seen;
    void Attach(TvxTCPSession& s) {
        s.OnTCPConnect = [this](TObject*) { ++Connects; };
        s.OnTCPDisconnect = [this](TObject*) { ++Disconnects; };
        s.OnTCPError = [this](TObject*, int32_t e) {
            LastError = e;
            ++Errors;
        };
        s.OnTCPDispatch = [this](TObject*, const TBytes& d, uint16_t c, bool& handled) {
            std::lock_guard<std::mutex> g(Lock);
            Seen.emplace_back(c, d);
            handled = true;
        };
    }
    bool Saw(uint16_t lCommand, const TBytes& lData) {
        std::lock_guard<std::mutex> g(Lock);
        for (const auto& [c, d] : Seen)
            if (c == lCommand && d == lData) return true;
        return false;
    }
};

class SessionTLS : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("openssl");
        ASSERT_TRUE(vxtest::TestPki().Ok);
    }
    void TearDown() override {
        for (TvxTCPSession* s : FOpen)
            s->Close();
        FOpen.clear();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 20000));
    }
    // Freed by the clean-up thread after Close in TearDown (unless lOwned is false: the session then
    // hands itself over).
    TvxTCPSession* NewSession(TTLSEvents& lEvents, bool lOwned = true) {
        auto* s = new TvxTCPSession(tcpData);
        lEvents.Attach(*s);
        if (lOwned) FOpen.push_back(s);
        return s;
    }
    static void GiveServerCertificate(TvxTCPSession& s) {
        s.SetCertificate(vxtest::TestPki().Read("server.crt"));
        s.SetPrivateKey(vxtest::TestPki().Read("server.key"));
        s.SetCACertificate(vxtest::TestPki().Read("ca.crt"));
    }
    // Handlers may run until the sessions are freed in TearDown, so what they write lives in the fixture.
    TTLSEvents& NewEvents() { return FEvents.emplace_back(); }
    std::vector<TvxTCPSession*> FOpen;
    std::list<TTLSEvents> FEvents;
};

} // namespace

TEST_F(SessionTLS, ClientShakesHandsWhenItConnects) {
    vxtest::TTLSServer server;
    ASSERT_TRUE(server.Start({}));
    TTLSEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events);
    s->SetCACertificate(vxtest::TestPki().Read("ca.crt"));
    s->SetSSLCipher(54);
    s->SetSSL(true); // unconnected: takes effect at the connect
    EXPECT_EQ(s->GetSSLCipher(), -1) << "nothing negotiated yet, whatever was written";
    s->Connect(u"localhost", std::stoi(server.Port));
    ASSERT_TRUE(RunUntil([&] { return events.Connects == 1 || events.Errors > 0; }, 15000));
    EXPECT_EQ(events.Errors, 0) << events.LastError;
    EXPECT_EQ(s->GetSSLCipher(), 54);
}

TEST_F(SessionTLS, RefusedCertificateIsAConnectError) {
    vxtest::TTLSServer server;
    ASSERT_TRUE(server.Start({}, "self"));
    TTLSEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events);
    s->SetCACertificate(vxtest::TestPki().Read("ca.crt"));
    s->SetSSL(true);
    vxtest::ExpectLoggedExceptions refused(u"The server's certificate was refused", 1);
    s->Connect(u"localhost", std::stoi(server.Port));
    ASSERT_TRUE(RunUntil([&] { return events.Errors == 1; }, 15000));
    EXPECT_EQ(events.LastError, WSAECONNABORTED);
    EXPECT_TRUE(StartsStr(u"The server's certificate was refused: self-signed", s->GetConnectFailure()))
        << UTF8Encode(s->GetConnectFailure());
    EXPECT_EQ(events.Connects, 0) << "a refused server is never reported as connected";
    EXPECT_EQ(s->GetSSLCipher(), -1);
    EXPECT_EQ(s->GetSocket(), -1);
}

namespace {

// The server's side of the start of TLS: command 109 in the clear, the server handshake on the same
// connection, then an answer 201 over TLS to each command 200.
struct TStartTLSServer {
    TTCPBlockSocket Listener;
    std::thread Thread;
    std::atomic<bool> Handshaken{false};
    std::atomic<int> Suite{-2};
    TEvent Stop{true, false};

    explicit TStartTLSServer(const std::string& lCert = "server") : FCert(lCert) {
        Listener.Bind(u"127.0.0.1", u"0");
        Listener.Listen();
        Thread = std::thread([this] { Run(); });
    }
    ~TStartTLSServer() {
        Stop.SetEvent();
        Listener.CloseSocket();
        Thread.join();
    }
    int Port() const { return Listener.GetLocalSinPort(); }

    void Run() {
        if (!Listener.CanRead(10000)) return;
        TTCPBlockSocket conn;
        conn.SetSocket(Listener.Accept());
        auto* ssl = dynamic_cast<TSSLSBB*>(conn.GetSSL());
        ssl->Certificate = vxtest::TestPki().Read(FCert + ".crt");
        ssl->PrivateKey = vxtest::TestPki().Read(FCert + ".key");
        ssl->SetCipherLevel(clDefault);
        TTCPFrameWriter writer;
        writer.OnWrite = [&](const uint8_t* d, size_t n) { return int64_t(conn.SendBuffer(d, int(n))); };
        writer.SendCommand(109, Text("start tls"), false);
        writer.Flush();
        Handshaken = ssl->Open(true);
        Suite = ssl->GetCipherSuite();
        if (!Handshaken) return;
        TTCPFrameReader reader;
        bool done = false;
        reader.OnCommand = [&](uint16_t c, TBytes&& d) {
            if (c != 200) return;
            writer.SendCommand(201, d, false);
            writer.Flush();
            done = true;
        };
        for (int i = 0; i < 1000 && !done; ++i) {
            if (!conn.CanRead(10000) && ssl->WaitingData() == 0) break;
            const int n = conn.RecvBuffer(reader.ReceiveBuffer(), int(reader.ReceiveRoom()));
            if (n <= 0) break;
            reader.Received(size_t(n));
        }
        Stop.WaitFor(20000); // the connection stays up until the test has read the answer
    }
    const std::string FCert;
};

// A client session that starts TLS from its handler of 109, as the conference engine does.
void StartTLSOn109(TvxTCPSession* c, TTLSEvents& events) {
    c->SetCACertificate(vxtest::TestPki().Read("ca.crt"));
    c->OnTCPDispatch = [&events, c](TObject*, const TBytes& d, uint16_t cmd, bool& handled) {
        if (cmd == 109) c->StartTLS();
        std::lock_guard<std::mutex> g(events.Lock);
        events.Seen.emplace_back(cmd, d);
        handled = true;
    };
}

} // namespace

TEST_F(SessionTLS, StartTLSAfterCommand109) {
    InstallSSLSBB();
    TStartTLSServer server;
    TTLSEvents& events = NewEvents();
    TvxTCPSession* c = NewSession(events);
    StartTLSOn109(c, events);
    c->Connect(u"127.0.0.1", server.Port());
    // The cipher is known inside the switch, a moment before the reader goes back to blocking reads.
    ASSERT_TRUE(
        RunUntil([&] { return server.Handshaken && c->GetSSLCipher() >= 0 && c->GetReceiveWithoutTimeout(); }, 20000))
        << "blocking reads again after the switch";
    EXPECT_TRUE(c->GetSSL());
    EXPECT_EQ(c->GetSSLCipher(), server.Suite);
    EXPECT_FALSE(c->GetReaderSuspend());
    c->OutData(Text("over tls"), 200);
    ASSERT_TRUE(RunUntil([&] { return events.Saw(201, Text("over tls")); }, 10000));
    EXPECT_EQ(events.Disconnects, 0);
}

TEST_F(SessionTLS, AcceptedSessionServesOpensslClient) {
    InstallSSLSBB();
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    std::string output;
    std::thread client([&] {
        vxtest::RunCommand(
            {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(listener.GetLocalSinPort()), "-CAfile",
             vxtest::TestPki().File("ca.crt"), "-verify_return_error", "-verify_hostname", "localhost", "-ign_eof"},
            &output, 30000);
    });
    TTLSEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events);
    GiveServerCertificate(*s);
    s->SetSSL(true);
    ASSERT_TRUE(listener.CanRead(10000));
    s->StartAccepted(listener.Accept());
    EXPECT_TRUE(RunUntil([&] { return events.Connects == 1; }, 15000));
    EXPECT_EQ(s->GetSSLCipher(), 54);
    s->Close(); // s_client sees the end of the stream and exits
    FOpen.clear();
    client.join();
    EXPECT_NE(output.find("Verification: OK"), std::string::npos) << output;
    EXPECT_NE(output.find("New, TLSv1.3, Cipher is TLS_AES_256_GCM_SHA384"), std::string::npos) << output;
}

TEST_F(SessionTLS, AcceptedSessionWhoseHandshakeFailsIsFreedUnannounced) {
    InstallSSLSBB();
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    std::thread client([&] {
        vxtest::RunCommand({"openssl", "s_client", "-connect",
                            "127.0.0.1:" + std::to_string(listener.GetLocalSinPort()), "-tls1", "-cipher",
                            "DEFAULT:@SECLEVEL=0"},
                           nullptr, 30000);
    });
    TTLSEvents& events = NewEvents();
    TvxTCPSession* s = NewSession(events, false);
    GiveServerCertificate(*s);
    s->SetCipherLevel(clDefault); // no TLS 1.0 here
    s->SetSSL(true);
    ASSERT_TRUE(listener.CanRead(10000));
    s->StartAccepted(listener.Accept());
    EXPECT_TRUE(RunUntil([&] { return TvxTCPSession::SessionThreadCount() == 0; }, 20000));
    EXPECT_EQ(events.Connects, 0);
    client.join();
}

TEST_F(SessionTLS, StartTLSWithARefusedCertificateDisconnects) {
    InstallSSLSBB();
    TStartTLSServer server("self");
    TTLSEvents& events = NewEvents();
    TvxTCPSession* c = NewSession(events);
    StartTLSOn109(c, events);
    vxtest::ExpectLoggedExceptions refused(u"The server's certificate was refused", 1);
    c->Connect(u"127.0.0.1", server.Port());
    ASSERT_TRUE(RunUntil([&] { return events.Disconnects == 1; }, 20000));
    EXPECT_FALSE(server.Handshaken);
    EXPECT_EQ(c->GetSSLCipher(), -1);
}

// Both sides flood each other over TLS: each reader keeps reading while its writer pushes against a full
// connection, so the reports still arrive both ways and a priority command still gets through.
TEST_F(SessionTLS, TwoWayFloodOverTLSKeepsBothDirectionsMoving) {
    InstallSSLSBB();
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    TTLSEvents& clientEvents = NewEvents();
    TTLSEvents& serverEvents = NewEvents();
    TvxTCPSession* c = NewSession(clientEvents);
    TvxTCPSession* s = NewSession(serverEvents);
    c->SetCACertificate(vxtest::TestPki().Read("ca.crt"));
    c->SetSSL(true);
    GiveServerCertificate(*s);
    s->SetSSL(true);
    c->Connect(u"localhost", listener.GetLocalSinPort());
    ASSERT_TRUE(listener.CanRead(10000));
    s->StartAccepted(listener.Accept());
    ASSERT_TRUE(RunUntil([&] { return clientEvents.Connects == 1 && serverEvents.Connects == 1; }, 15000));
    EXPECT_EQ(c->GetSSLCipher(), s->GetSSLCipher());
    // An accepted session gets its writer once the peer's first data shows the framed protocol.
    c->OutData(Text("hello"), 200);
    ASSERT_TRUE(RunUntil([&] { return serverEvents.Saw(200, Text("hello")); }, 15000));
    // A long command, whose middle chunks are written from the command's own bytes.
    TBytes longCommand(100000);
    for (size_t i = 0; i < longCommand.size(); ++i)
        longCommand[i] = uint8_t(i * 7 + i / 251);
    c->OutData(longCommand, 201);
    ASSERT_TRUE(RunUntil([&] { return serverEvents.Saw(201, longCommand); }, 15000));
    // A short command that goes out from this thread, encrypted as the writer's are.
    c->OutDataNow(Text("now"), 202);
    ASSERT_TRUE(RunUntil([&] { return serverEvents.Saw(202, Text("now")); }, 15000));
    c->AddPriority(150);
    c->SetTest(true);
    s->SetTest(true);
    ASSERT_TRUE(
        RunUntil([&] { return c->GetRemoteTestBitsPerSecond() > 0 && s->GetRemoteTestBitsPerSecond() > 0; }, 20000));
    c->OutData(Text("keep alive"), 150);
    EXPECT_TRUE(RunUntil([&] { return serverEvents.Saw(150, Text("keep alive")); }, 20000));
    // The same while the writer floods: it waits for the writer, and goes between the filler's chunks.
    c->OutDataNow(Text("keep alive now"), 150);
    EXPECT_TRUE(RunUntil([&] { return serverEvents.Saw(150, Text("keep alive now")); }, 20000));
    c->SetTest(false);
    s->SetTest(false);
    EXPECT_EQ(clientEvents.Disconnects + serverEvents.Disconnects, 0);
}

namespace {

// The test certificates are made once a day for every test program of the build tree: each test runs in a
// process of its own, and making the keys cost more processor time than most of them.
TEST(TestCertificates, AreMadeOncePerDayForEveryTestProgram) {
    const vxtest::TTestPki& pki = vxtest::TestPki();
    ASSERT_TRUE(pki.Ok);
    const std::string ca = pki.File("ca.crt");
    struct stat before {};
    ASSERT_EQ(::stat(ca.c_str(), &before), 0);
    // Another test program's process, run now, finds the set already made.
    std::string output;
    ASSERT_EQ(vxtest::RunCommand({"/proc/self/exe", "--gtest_filter=SessionTLS.ClientShakesHandsWhenItConnects"},
                                 &output, 120000),
              0)
        << output;
    ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    struct stat after {};
    ASSERT_EQ(::stat(ca.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The set's folder is named for the day it was made, so that a set past its certificates' time is
    // never used.
    char day[16];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(day, sizeof day, "%Y%m%d", &utc);
    EXPECT_NE(ca.find(std::string("/") + day + "/ca.crt"), std::string::npos) << ca;
}

} // namespace
