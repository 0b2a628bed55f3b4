// The TLS plug-in against openssl s_server and s_client, with a test CA made here: versions and suites
// per cipher level, certificate checks, the handshake time-out, partial reads and the shared store.
#include "platform/tls/ssl_sbb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"

namespace {

using vxtest::TTLSServer;

const vxtest::TTestPki& Pki() {
    return vxtest::TestPki();
}

// A client block socket with the plug-in, connected to 127.0.0.1:port and given the test CA.
struct TClient {
    // Declared before Ssl because members are initialised in declaration order and Ssl is taken
    // from this socket.
    TTCPBlockSocket Socket;
    // A borrowed view of the socket's plug-in, never deleted here. The cast gives null for a
    // socket created before InstallSSLSBB ran, and the constructor body uses the pointer
    // unchecked.
    TSSLSBB* Ssl;
    TClient(const std::string& lPort, TCipherLevel lLevel, const char16_t* lHost = u"localhost")
        : Ssl(dynamic_cast<TSSLSBB*>(Socket.GetSSL())) {
        // Only the TCP connection is made here. The TLS handshake waits for SSLDoConnect, so a
        // test can still change the plug-in's settings in between.
        Socket.Connect(u"127.0.0.1", UTF8Decode(lPort));
        Ssl->CertCA = Pki().Read("ca.crt");
        // The name the certificate is checked against is separate from the address connected to,
        // so a case can expect a wrong host while still reaching the local server.
        Ssl->SNIHost = lHost;
        Ssl->SetCipherLevel(lLevel);
    }
};

class TLSPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("openssl");
        // Has to run before a test body creates its first socket: only sockets created afterwards
        // carry the plug-in that the tests cast to.
        InstallSSLSBB();
        ASSERT_TRUE(Pki().Ok);
    }
};

const char* LevelName(TCipherLevel l) {
    // Indexed by the enumerator's value, so the order must follow TCipherLevel: clFIPS140 is 2 and
    // picks the third entry. A new level needs an entry here too, or the lookup runs past the end.
    static const char* names[] = {"clDefault", "clNoWeak", "clFIPS140", "clIntercallSIP"};
    return names[l];
}

} // namespace

// Each case gets a fresh s_server limited to certain versions or suites and a fresh client at one
// level, so no state carries over. The suite index that results shows which of the server's offers
// the level let through.
TEST_F(TLSPlugin, ClientVersionsAndSuitesPerLevel) {
    struct TCase {
        std::vector<std::string> Server;
        TCipherLevel Level;
        int Suite; // -1: the handshake must fail
    };
    // OpenSSL 3 speaks TLS 1.0 and 1.1 only at security level 0. Without lowering it on the
    // server, these cases would fail there and say nothing about the client's level.
    const std::vector<std::string> tls10 = {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"};
    const std::vector<std::string> tls11 = {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"};
    const std::vector<std::string> rsaCbc = {"-tls1_2", "-cipher", "AES128-SHA"};
    const std::vector<std::string> chacha12 = {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"};
    // TLS 1.3 suites have their own option; the -cipher list has no effect on them.
    const std::vector<std::string> chacha13 = {"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"};
    // The accepted versions are not one continuous range. At clNoWeak a TLS 1.0 server gives suite
    // 29 and a TLS 1.2 one gives 12, yet TLS 1.1 between them must fail. A change that sets just a
    // lowest and a highest version would break the tls11 rows.
    const TCase cases[] = {
        {{}, clDefault, 54},
        {{"-tls1_2"}, clDefault, 47},
        {rsaCbc, clDefault, -1},
        {rsaCbc, clNoWeak, 12},
        {rsaCbc, clFIPS140, 12},
        {tls10, clDefault, -1},
        {tls10, clIntercallSIP, 29},
        {tls10, clNoWeak, 29},
        {tls11, clDefault, -1},
        {tls11, clNoWeak, -1},
        {tls11, clFIPS140, -1},
        {tls11, clIntercallSIP, -1},
        {{"-tls1_3"}, clIntercallSIP, -1},
        {{"-tls1_3"}, clFIPS140, 54},
        {chacha12, clDefault, 49},
        {chacha12, clFIPS140, -1},
        {chacha13, clDefault, 55},
        {chacha13, clFIPS140, -1},
    };
    for (const TCase& c : cases) {
        std::string args;
        for (const auto& a : c.Server)
            args += a + " ";
        SCOPED_TRACE(args + LevelName(c.Level));
        TTLSServer server;
        ASSERT_TRUE(server.Start(c.Server));
        TClient client(server.Port, c.Level);
        ASSERT_EQ(client.Socket.GetLastError(), 0);
        EXPECT_EQ(client.Ssl->GetCipherSuite(), -1);
        const bool ok = client.Socket.SSLDoConnect();
        EXPECT_EQ(ok, c.Suite >= 0) << UTF8Encode(client.Socket.GetLastErrorDesc());
        // Checked for refused handshakes as well: there the expected -1 means that no suite may be
        // reported after a failure.
        EXPECT_EQ(client.Ssl->GetCipherSuite(), c.Suite);
        if (!ok) {
            EXPECT_NE(client.Socket.GetLastError(), 0);
        }
    }
}

// The server knows one suite, AES128-SHA, which has index 12. Offering 12 alone succeeds, while 13
// or 3 alone leaves nothing in common. If the client still sent the level's whole list, the last
// two cases would connect.
TEST_F(TLSPlugin, PreferredCipherIsOfferedAlone) {
    struct TCase {
        int Preferred;
        bool Ok;
    };
    for (const TCase& c : {TCase{12, true}, TCase{13, false}, TCase{3, false}}) {
        SCOPED_TRACE(c.Preferred);
        TTLSServer server;
        ASSERT_TRUE(server.Start({"-tls1_2", "-cipher", "AES128-SHA"}));
        // clNoWeak is needed because clDefault refuses this suite, as the rsaCbc rows of the test
        // above show.
        TClient client(server.Port, clNoWeak);
        client.Ssl->SetPreferredCipher(c.Preferred);
        EXPECT_EQ(client.Socket.SSLDoConnect(), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(client.Ssl->GetCipherSuite(), c.Preferred);
        }
    }
    EXPECT_EQ(SuiteName(12), u"TLS_RSA_WITH_AES_128_CBC_SHA");
}

TEST_F(TLSPlugin, CertificateMustChainAndNameTheHost) {
    struct TCase {
        const char* Cert;
        const char16_t* Host;
        const char* Refusal; // empty: accepted
    };
    const TCase cases[] = {
        {"server", u"localhost", ""},
        {"server", u"127.0.0.1", ""},
        {"self", u"localhost", "certificate was refused: self.signed certificate"},
        {"expired", u"localhost", "certificate was refused: certificate has expired"},
        {"server", u"meet.example.com", "certificate was refused: [Hh]ostname mismatch"},
        {"server", u"127.0.0.2", "certificate was refused: IP address mismatch"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Cert) + " " + UTF8Encode(c.Host));
        TTLSServer server;
        ASSERT_TRUE(server.Start({}, c.Cert));
        TClient client(server.Port, clDefault, c.Host);
        const bool ok = client.Socket.SSLDoConnect();
        const std::string why = UTF8Encode(client.Socket.GetLastErrorDesc());
        // An empty pattern would match any text, so accepted cases must leave the loop before the
        // regex check.
        if (!*c.Refusal) {
            EXPECT_TRUE(ok) << why;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(std::regex_search(why, std::regex(c.Refusal))) << why;
        // A refused certificate differs from a time-out in both code and effect: this one aborts
        // and closes the connection, whereas a silent peer gives WSAETIMEDOUT and leaves the
        // socket open.
        EXPECT_EQ(client.Socket.GetLastError(), WSAECONNABORTED);
        EXPECT_LT(client.Socket.GetSocket(), 0) << "a refused handshake closes the connection";
    }
}

// The levels that still speak TLS 1.0 lower OpenSSL's checks for it alone: over TLS 1.2 and 1.3 a weak key
// or a SHA-1 signed chain is refused as at the default level.
TEST_F(TLSPlugin, WeakCertificatesAreRefusedOverModernVersions) {
    struct TCase {
        const char* Cert;
        std::vector<std::string> Server;
        TCipherLevel Level;
        const char* Refusal; // empty: accepted
    };
    // Level 0 lets s_server load the weak key and the SHA-1 chain at all, so that the refusal
    // comes from the client. The level set in the -cipher string also holds for TLS 1.3, even
    // though the suites named there do not.
    const std::vector<std::string> tls10 = {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"};
    const std::vector<std::string> tls12 = {"-tls1_2", "-cipher", "DEFAULT:@SECLEVEL=0"};
    const std::vector<std::string> tls13 = {"-tls1_3", "-cipher", "DEFAULT:@SECLEVEL=0"};
    // The "server" row is the control: the same options with a good certificate succeed, so the
    // refusals above it come from the certificate. The last two rows show the same bad
    // certificates passing over TLS 1.0.
    const TCase cases[] = {
        {"weak", tls12, clDefault, "key too weak"},
        {"weak", tls12, clNoWeak, "key too weak"},
        {"weak", tls13, clNoWeak, "key too weak"},
        {"weak", tls12, clFIPS140, "key too weak"},
        {"sha1", tls12, clNoWeak, "digest algorithm too weak"},
        {"sha1", tls13, clFIPS140, "digest algorithm too weak"},
        {"server", tls12, clNoWeak, ""},
        {"weak", tls10, clNoWeak, ""},
        {"sha1", tls10, clIntercallSIP, ""},
    };
    for (const TCase& c : cases) {
        // Reads the first server option, so every case needs at least one.
        SCOPED_TRACE(std::string(c.Cert) + " " + c.Server[0] + " " + LevelName(c.Level));
        TTLSServer server;
        ASSERT_TRUE(server.Start(c.Server, c.Cert));
        TClient client(server.Port, c.Level);
        const bool ok = client.Socket.SSLDoConnect();
        const std::string why = UTF8Encode(client.Socket.GetLastErrorDesc());
        if (!*c.Refusal) {
            EXPECT_TRUE(ok) << why;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(std::regex_search(why, std::regex(c.Refusal))) << why;
    }
}

TEST_F(TLSPlugin, SilentPeerTimesOutAndLeavesTheSocketOpen) {
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    // The connection completes from the listen queue, so the client can connect before this same
    // thread calls Accept.
    TClient client(std::to_string(listener.GetLocalSinPort()), clDefault);
    ASSERT_TRUE(listener.CanRead(5000));
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Socket.SSLDoConnect());
    // HandshakeTimeout is left at its 10000 ms; the bound allows 100 ms of timer slack and still
    // catches a handshake that gives up early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9900));
    EXPECT_EQ(client.Socket.GetLastError(), WSAETIMEDOUT);
    EXPECT_NE(UTF8Encode(client.Socket.GetLastErrorDesc()).find("timed out"), std::string::npos);
    EXPECT_GE(client.Socket.GetSocket(), 0);
    // The accepted handle is taken over only after the handshake has given up. Until then it must
    // stay open and silent, since a closing peer could end the wait before the time-out.
    TTCPBlockSocket peer;
    peer.SetSocket(accepted);
}

TEST_F(TLSPlugin, PartialReadsKeepTheRest) {
    TTLSServer server;
    ASSERT_TRUE(server.Start({}));
    TClient client(server.Port, clDefault);
    ASSERT_TRUE(client.Socket.SSLDoConnect());
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(client.Socket.SendBuffer(request.data(), int(request.size())), int(request.size()));
    std::string answer;
    bool keptRest = false;
    // The loop normally ends when a read returns nothing more; the count only stops a stream that
    // never ends, after at most 700000 bytes.
    for (int i = 0; i < 100000; ++i) {
        char piece[7];
        const int n = client.Socket.RecvBuffer(piece, sizeof piece);
        if (n <= 0) break;
        ASSERT_LE(n, 7);
        // A full 7-byte piece with bytes still waiting proves that the rest of a decrypted record
        // was kept for the next read, not dropped.
        if (n == 7 && client.Ssl->WaitingData() > 0) keptRest = true;
        answer.append(piece, size_t(n));
    }
    EXPECT_TRUE(keptRest);
    // Searching backwards from position 0 tests the prefix only, so bytes lost or repeated at the
    // start show up here.
    EXPECT_EQ(answer.rfind("HTTP/1.0 200 ok", 0), 0u) << answer.substr(0, 100);
    EXPECT_NE(answer.find("</HTML>"), std::string::npos) << "the whole page, to its end";
}

namespace {

// Our server side on one accepted connection, with s_client as the peer.
struct TServerRun {
    bool Ok = false;
    // Starts at -2 to tell a server thread that never reached its handshake from one whose
    // handshake failed, which gives -1. Refusal cases expect exactly -1, so a client that never
    // connected cannot pass for a refusal.
    int Suite = -2;
    std::string ClientOutput;
};

// The listener is ready before s_client starts, and one thread serves a single connection while
// this one runs the client to its end. The result combines what the server side saw with what
// s_client printed.
TServerRun RunServer(TCipherLevel lLevel, const std::vector<std::string>& lClientArgs,
                     const std::string& lCert = "server") {
    TServerRun r;
    TTCPBlockSocket listener;
    listener.Bind(u"127.0.0.1", u"0");
    listener.Listen();
    std::thread server([&] {
        // Gives up when no client arrives, so that the join below cannot wait forever.
        if (!listener.CanRead(10000)) return;
        TTCPBlockSocket conn;
        conn.SetSocket(listener.Accept());
        auto* ssl = dynamic_cast<TSSLSBB*>(conn.GetSSL());
        ssl->Certificate = Pki().Read(lCert + ".crt");
        ssl->PrivateKey = Pki().Read(lCert + ".key");
        ssl->CertCA = Pki().Read("ca.crt");
        ssl->SetCipherLevel(lLevel);
        // The server handshake is started directly through Open, because Accept returns true
        // without shaking hands.
        r.Ok = ssl->Open(true);
        r.Suite = ssl->GetCipherSuite();
        if (r.Ok) {
            const std::string hello = "hello from the server\n";
            conn.SendBuffer(hello.data(), int(hello.size()));
        }
    });
    // With -ign_eof s_client does not quit when its own input ends, so it stays to print the
    // server's greeting. With -verify_return_error a bad certificate or host name breaks the
    // handshake instead of only being reported.
    std::vector<std::string> argv = {"openssl",
                                     "s_client",
                                     "-connect",
                                     "127.0.0.1:" + std::to_string(listener.GetLocalSinPort()),
                                     "-CAfile",
                                     Pki().File("ca.crt"),
                                     "-verify_return_error",
                                     "-verify_hostname",
                                     "localhost",
                                     "-ign_eof"};
    argv.insert(argv.end(), lClientArgs.begin(), lClientArgs.end());
    // The exit status is not looked at, since many cases expect a failure; callers judge by the
    // returned fields.
    vxtest::RunCommand(argv, &r.ClientOutput, 30000);
    // The thread writes into r and uses the listener by reference, so it must have ended before r
    // is read or either goes out of scope.
    server.join();
    return r;
}

} // namespace

TEST_F(TLSPlugin, ServerVersionsAndSuitesPerLevel) {
    struct TCase {
        TCipherLevel Level;
        std::vector<std::string> Client;
        const char* Seen; // what s_client reports (a pattern); empty: the handshake must fail
    };
    const std::vector<std::string> tls10 = {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"};
    const std::vector<std::string> tls11 = {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"};
    const std::vector<std::string> rsaCbc = {"-tls1_2", "-cipher", "AES128-SHA"};
    // "[^]*" matches across line breaks, which a dot would not, and so ties the suite to the
    // protocol line printed further down. The closing newline matters: without it "TLSv1" would
    // also match "TLSv1.2".
    const TCase cases[] = {
        {clDefault, {}, "New, TLSv1.3, Cipher is TLS_AES_256_GCM_SHA384"},
        {clDefault, {"-tls1_2"}, "New, TLSv1.2, Cipher is ECDHE-RSA-AES256-GCM-SHA384"},
        {clDefault, {"-tls1_2", "-cipher", "DHE-RSA-AES256-GCM-SHA384"}, "Cipher is DHE-RSA-AES256-GCM-SHA384"},
        {clDefault, rsaCbc, ""},
        {clDefault, tls10, ""},
        {clNoWeak, rsaCbc, "Cipher is AES128-SHA[^]*Protocol  : TLSv1.2\n"},
        {clNoWeak, tls10, "Cipher is AES256-SHA[^]*Protocol  : TLSv1\n"},
        {clNoWeak, tls11, ""},
        {clFIPS140, {"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"}, ""},
        {clFIPS140, {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, ""},
        {clFIPS140, {"-tls1_2"}, "New, TLSv1.2, Cipher is ECDHE-RSA-AES256-GCM-SHA384"},
        {clIntercallSIP, tls10, "Cipher is AES256-SHA[^]*Protocol  : TLSv1\n"},
        {clIntercallSIP, tls11, ""},
        {clIntercallSIP, {"-tls1_2"}, ""},
    };
    for (const TCase& c : cases) {
        std::string args;
        for (const auto& a : c.Client)
            args += a + " ";
        SCOPED_TRACE(args + LevelName(c.Level));
        const TServerRun r = RunServer(c.Level, c.Client);
        EXPECT_EQ(r.Ok, *c.Seen != 0) << r.ClientOutput;
        if (*c.Seen) {
            EXPECT_TRUE(std::regex_search(r.ClientOutput, std::regex(c.Seen))) << r.ClientOutput;
            EXPECT_NE(r.ClientOutput.find("Verification: OK"), std::string::npos) << r.ClientOutput;
            EXPECT_NE(r.ClientOutput.find("hello from the server"), std::string::npos) << r.ClientOutput;
            // The exact suite is already checked by name in the client's output, so any valid
            // index will do.
            EXPECT_GE(r.Suite, 0);
        } else {
            EXPECT_EQ(r.Suite, -1);
        }
    }
}

// Two server runs in one process use different certificates. The second client must see the second
// subject, which fails if the shared store keeps serving the first certificate.
TEST_F(TLSPlugin, SharedStoreTakesANewCertificate) {
    const TServerRun first = RunServer(clDefault, {});
    ASSERT_TRUE(first.Ok) << first.ClientOutput;
    EXPECT_NE(first.ClientOutput.find("subject=CN = localhost"), std::string::npos) << first.ClientOutput;
    const TServerRun second = RunServer(clDefault, {}, "other");
    ASSERT_TRUE(second.Ok) << second.ClientOutput;
    EXPECT_NE(second.ClientOutput.find("subject=CN = other"), std::string::npos) << second.ClientOutput;
}

TEST_F(TLSPlugin, AcceptAloneNeverShakesHands) {
    TTCPBlockSocket s;
    auto* ssl = dynamic_cast<TSSLSBB*>(s.GetSSL());
    ASSERT_NE(ssl, nullptr);
    EXPECT_TRUE(s.SSLAcceptConnection());
    EXPECT_FALSE(ssl->SSLEnabled);
    EXPECT_EQ(ssl->GetCipherSuite(), -1);
    EXPECT_EQ(ssl->LibName(), u"ssl_sbb");
    // A client handshake on a socket that was never connected has to return false.
    EXPECT_FALSE(ssl->Open(false)) << "no connection";
}

TEST_F(TLSPlugin, ClientCertificateOfferedWhenAskedAndThenCleared) {
    vxtest::TempDir dir;
    const std::string pfx = dir.File("client.p12");
    ASSERT_EQ(vxtest::RunCommand({"openssl", "pkcs12", "-export", "-in", Pki().File("self.crt"), "-inkey",
                                  Pki().File("self.key"), "-out", pfx, "-passout", "pass:s3cret"}),
              0);
    for (const bool offer : {false, true}) {
        SCOPED_TRACE(offer ? "with a client certificate" : "without");
        TTLSServer server;
        // The capital -Verify makes the client certificate mandatory. The self-signed certificate
        // serves as its own CA here. TLS 1.2 is forced because a TLS 1.3 client finishes its
        // handshake before it hears that the server refused it, so the case without a certificate
        // could look successful.
        ASSERT_TRUE(server.Start({"-tls1_2", "-Verify", "1", "-CAfile", Pki().File("self.crt")}));
        TClient client(server.Port, clDefault);
        if (offer) {
            const std::string bytes = vxtest::ReadFileBytes(pfx);
            client.Ssl->ClientCertificatePFX.assign(bytes.begin(), bytes.end());
            client.Ssl->ClientCertificatePassword = u"s3cret";
        }
        EXPECT_EQ(client.Socket.SSLDoConnect(), offer) << UTF8Encode(client.Socket.GetLastErrorDesc());
        // Certificate and password must be gone after a handshake that used them, so a later one
        // on the same object has to be given them again.
        EXPECT_TRUE(client.Ssl->ClientCertificatePFX.empty());
        EXPECT_TRUE(client.Ssl->ClientCertificatePassword.empty());
    }
}
