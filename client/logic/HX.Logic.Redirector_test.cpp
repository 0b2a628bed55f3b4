// The join redirector against nginx on one loopback port that speaks TLS and answers plain requests too
// (nginx's 497, a plain request on a TLS port, is turned into a redirect), with certificates of the test CA.
#include "client/logic/HX.Logic.Redirector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "net/vxHTTP.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"

namespace {

void WriteFile(const std::string& lPath, const std::string& lText) {
    std::ofstream(lPath) << lText;
}

String U(const std::string& lText) {
    return UTF8Decode(lText);
}

// A certificate of the test CA for a name that is not the one the client asks for.
bool MakeWrongHostCertificate(const vxtest::TempDir& lDir) {
    const vxtest::TTestPki& pki = vxtest::TestPki();
    WriteFile(lDir.File("wrong.ext"), "subjectAltName=DNS:wrong.example\nbasicConstraints=CA:FALSE\n"
                                      "extendedKeyUsage=serverAuth\n");
    return vxtest::RunCommand({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", lDir.File("wrong.key"),
                               "-out", lDir.File("wrong.csr"), "-subj", "/CN=wrong.example"}) == 0 &&
           vxtest::RunCommand({"openssl", "x509", "-req", "-in", lDir.File("wrong.csr"), "-CA", pki.File("ca.crt"),
                               "-CAkey", pki.File("ca.key"), "-CAcreateserial", "-out", lDir.File("wrong.crt"), "-days",
                               "2", "-extfile", lDir.File("wrong.ext")}) == 0;
}

struct TRedirectorServer {
    vxtest::TempDir Dir;
    vxtest::ChildProcess Process;
    int Port = 0;

    // lCertificate: the base name of a certificate and key pair (a full path without extension).
    bool Start(const std::string& lCertificate) {
        const std::string d = Dir.Path();
        mkdir((d + "/tmp").c_str(), 0700);
        Port = vxtest::FreePort();
        const std::string conf =
            "daemon off; user root; worker_processes 1; pid " + d + "/nginx.pid;\nerror_log " + d +
            "/error.log info; events { worker_connections 16; }\nhttp { access_log " + d + "/access.log;\n" +
            "client_body_temp_path " + d + "/tmp/body; proxy_temp_path " + d + "/tmp/proxy; fastcgi_temp_path " + d +
            "/tmp/fastcgi; uwsgi_temp_path " + d + "/tmp/uwsgi; scgi_temp_path " + d + "/tmp/scgi;\n" +
            "server { listen 127.0.0.1:" + std::to_string(Port) + " ssl; server_name localhost;\n" +
            "ssl_certificate " + lCertificate + ".crt; ssl_certificate_key " + lCertificate + ".key;\n" +
            "error_page 497 http://plain.example/join?dn=plain;\n"
            "location = /join { if ($arg_dn = \"a%20b%2Fc\") { return 302 https://conf1.example:4443/join?dn=m1; }"
            " return 404; }\n"
            "} }\n";
        WriteFile(d + "/nginx.conf", conf);
        return Process.Start({"nginx", "-e", d + "/error.log", "-c", d + "/nginx.conf"}, d + "/stderr") &&
               vxtest::WaitPort(Port);
    }
    int Requests() const {
        const std::string log = vxtest::ReadFileBytes(Dir.File("access.log"));
        return int(std::count(log.begin(), log.end(), '\n'));
    }
};

class JoinRedirector : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("nginx");
        VX_REQUIRE_PROGRAM("openssl");
        ASSERT_TRUE(vxtest::TestPki().Ok);
    }
    void TearDown() override { SetHttpCAFile(u""); }
};

TEST_F(JoinRedirector, HttpsFirstAndPlainHttpOnlyAfterAnAnswerThatIsNoRedirect) {
    const struct {
        const char16_t* MeetingId;
        const char16_t* Location;
        int Requests; // https, and plain http when it followed
    } cases[] = {
        {u"a b/c", u"https://conf1.example:4443/join?dn=m1", 1},
        {u"unknown", u"http://plain.example/join?dn=plain", 2},
    };
    for (const auto& c : cases) {
        TRedirectorServer server;
        ASSERT_TRUE(server.Start(vxtest::TestPki().File("server")));
        SetHttpCAFile(U(vxtest::TestPki().File("ca.crt")));
        TvxHTTP http;
        TJoinRedirector redirector(http);
        redirector.SetHost(U("localhost:" + std::to_string(server.Port)));
        EXPECT_EQ(redirector.Join(c.MeetingId), c.Location) << UTF8Encode(c.MeetingId);
        EXPECT_EQ(redirector.GetLastStatusCode(), 302);
        EXPECT_EQ(redirector.GetLastErrorCode(), 0);
        // nginx writes a request's log line after its answer: a late plain request would have been answered
        // (and its location taken) before Join returned, so the location above already tells it apart.
        EXPECT_TRUE(RunUntil([&] { return server.Requests() >= c.Requests; }, 10000));
        EXPECT_EQ(server.Requests(), c.Requests) << UTF8Encode(c.MeetingId);
    }
}

TEST_F(JoinRedirector, NoPlainHttpAfterACertificateFailure) {
    vxtest::TempDir certs;
    ASSERT_TRUE(MakeWrongHostCertificate(certs));
    const struct {
        std::string Certificate;
        bool TrustCA;
        int32_t ErrorCode;
    } cases[] = {
        {certs.File("wrong"), true, 12175},               // the name does not match (curl tells no more than a failure)
        {vxtest::TestPki().File("server"), false, 12045}, // an unknown authority
    };
    for (const auto& c : cases) {
        TRedirectorServer server;
        ASSERT_TRUE(server.Start(c.Certificate));
        SetHttpCAFile(c.TrustCA ? U(vxtest::TestPki().File("ca.crt")) : String());
        TvxHTTP http;
        TJoinRedirector redirector(http);
        redirector.SetHost(U("localhost:" + std::to_string(server.Port)));
        // a plain request would be answered with a location
        EXPECT_EQ(redirector.Join(u"a b/c"), u"") << c.ErrorCode;
        EXPECT_EQ(redirector.GetLastStatusCode(), 0);
        EXPECT_EQ(redirector.GetLastErrorCode(), c.ErrorCode);
        EXPECT_FALSE(redirector.GetLastErrorMsg().empty());
        EXPECT_EQ(server.Requests(), 0);
    }
}

TEST_F(JoinRedirector, UnreachableHttpsIsAskedAgainInPlainAndReportsTheFailure) {
    TvxHTTP http;
    TJoinRedirector redirector(http);
    redirector.SetHost(U("127.0.0.1:" + std::to_string(vxtest::FreePort())));
    EXPECT_EQ(redirector.Join(u"m1"), u"");
    EXPECT_EQ(redirector.GetLastErrorCode(), 12029);
    EXPECT_EQ(redirector.GetLastErrorMsg(), u"ERROR_WINHTTP_CANNOT_CONNECT");
    TJoinRedirector none(http);
    EXPECT_EQ(none.Join(u"m1"), u""); // no redirector configured: nothing is asked
    redirector.SetHost(u"join.service.example:8443");
    EXPECT_EQ(redirector.GetMarker(), u"join.");
}

} // namespace
