// The join redirector against nginx on one loopback port that speaks TLS and answers plain requests too
// (nginx's 497, a plain request on a TLS port, is turned into a redirect), with certificates of the test CA.
#include "client/logic/HX.Logic.Redirector.h"

#include <gtest/gtest.h>

#include "client/logic/testing/RedirectorServer.h"
#include "net/vxHTTP.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"

namespace {

String U(const std::string& lText) {
    return UTF8Decode(lText);
}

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
        vxtest::TRedirectorServer server;
        ASSERT_TRUE(server.Start(vxtest::TestPki().File("server"), "https://conf1.example:4443/join?dn=m1"));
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
    ASSERT_TRUE(vxtest::MakeWrongHostCertificate(certs));
    const struct {
        std::string Certificate;
        bool TrustCA;
        int32_t ErrorCode;
    } cases[] = {
        {certs.File("wrong"), true, 12175},               // the name does not match (curl tells no more than a failure)
        {vxtest::TestPki().File("server"), false, 12045}, // an unknown authority
    };
    for (const auto& c : cases) {
        vxtest::TRedirectorServer server;
        ASSERT_TRUE(server.Start(c.Certificate, "https://conf1.example:4443/join?dn=m1"));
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
