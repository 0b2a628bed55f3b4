#include "net/vxProxyFromUrl.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/vxTestScopes.h"
#include "net/vxHTTP.h"
#include "net/vxPacParser.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

TEST(PacAnswers, FirstEntryDecides) {
    const struct {
        const char16_t* Answer;
        bool Usable;
        TProxyTypes Type;
        const char16_t* Host;
        int32_t Port;
    } cases[] = {
        {u"DIRECT", true, ptNone, u"", 0},
        {u"PROXY p1", true, ptTunnel, u"p1", 80},
        {u"PROXY p1:8080; DIRECT", true, ptTunnel, u"p1", 8080},
        {u"proxy  p1:8080", true, ptTunnel, u"p1", 8080},
        {u"SOCKS s1", true, ptSOCKS4, u"s1", 1080},
        {u"SOCKS5 s2:1085", true, ptSOCKS5, u"s2", 1085},
        {u"DIRECT; PROXY p1:8080", true, ptNone, u"", 0},
        {u" ;PROXY p1:8080", false, ptNone, u"", 0},
        {u"HTTPS h:443", false, ptNone, u"h", 443}, // an unknown keyword: the host is read, the kind is none
        {u"", false, ptNone, u"", 0},
    };
    for (const auto& c : cases) {
        TProxyFromUrl p;
        EXPECT_EQ(ProxyFromPacAnswer(c.Answer, p), c.Usable) << UTF8Encode(c.Answer);
        EXPECT_EQ(p.FProxyType, c.Type) << UTF8Encode(c.Answer);
        EXPECT_EQ(p.FProxyAddress, c.Host) << UTF8Encode(c.Answer);
        EXPECT_EQ(p.FProxyPort, c.Port) << UTF8Encode(c.Answer);
    }
}

// Scripts served by a local web server whose request log tells how often each was fetched; the process's
// HTTP client has a fixed proxy that does not exist, which a script fetch must not use.
class ProxyFromUrl : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProxyFromUrlCache();
        Write("a.pac", "function FindProxyForURL(u, h) { return h == 'direct.test' ? 'DIRECT' : 'PROXY a-proxy:81'; }");
        Write("b.pac", "function FindProxyForURL(u, h) { return 'SOCKS5 b-socks:1085; DIRECT'; }");
        Write("broken.pac", "function FindProxyForURL(u, h) {");
        GlobalHTTP().SetProxyType(ptTunnel);
        GlobalHTTP().SetProxyAddress(u"127.0.0.1");
        GlobalHTTP().SetProxyPort(1); // nothing listens there
    }
    void TearDown() override {
        GlobalHTTP().SetProxyType(ptNone);
        GlobalHTTP().SetProxyAddress({});
        GlobalHTTP().SetProxyPort(0);
        ResetProxyFromUrlCache();
        TvxPacParser::FreeDLL();
    }
    void Write(const std::string& lName, const std::string& lText) { std::ofstream(FDir.File(lName)) << lText; }
    bool StartServer() {
        FPort = vxtest::FreePort();
        return FServer.Start({vxtest::FindProgram("python3"), "-u", "-m", "http.server", "--bind", "127.0.0.1",
                              "--directory", FDir.Path(), std::to_string(FPort)},
                             FDir.File("server.log")) &&
               vxtest::WaitPort(FPort);
    }
    String Url(const char* lName) const {
        return UTF8Decode("http://127.0.0.1:" + std::to_string(FPort) + "/" + lName);
    }
    int Fetches(const std::string& lName) const {
        const std::string log = vxtest::ReadFileBytes(FDir.File("server.log"));
        const std::string request = "\"GET /" + lName + " ";
        int n = 0;
        for (size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1))
            ++n;
        return n;
    }
    bool FetchedTimes(const std::string& lName, int lTimes) {
        return RunUntil([&] { return Fetches(lName) >= lTimes; }, 20000) && Fetches(lName) == lTimes;
    }
    vxtest::TempDir FDir;
    vxtest::ChildProcess FServer;
    int FPort = 0;
};

TEST_F(ProxyFromUrl, ScriptFromAFile) {
    TProxyFromUrl p;
    ASSERT_TRUE(GetProxyFromUrl(u"file://" + FDir.UPath() + u"a.pac", u"http://x.test/", p));
    EXPECT_EQ(p.FProxyType, ptTunnel);
    EXPECT_EQ(p.FProxyAddress, u"a-proxy");
    EXPECT_EQ(p.FProxyPort, 81);
    ASSERT_TRUE(GetProxyFromUrl(u" file://" + FDir.UPath() + u"a.pac ", u"https://direct.test/x", p));
    EXPECT_EQ(p.FProxyType, ptNone);
    EXPECT_FALSE(GetProxyFromUrl(u"file://" + FDir.UPath() + u"broken.pac", u"http://x.test/", p));
    EXPECT_FALSE(GetProxyFromUrl(u"", u"http://x.test/", p));
}

TEST_F(ProxyFromUrl, OneScriptCachedByItsUrlAndFetchedDirectly) {
    VX_REQUIRE_PROGRAM("python3");
    ASSERT_TRUE(StartServer());
    TProxyFromUrl p;
    ASSERT_TRUE(GetProxyFromUrl(Url("a.pac"), u"http://x.test/", p));
    EXPECT_EQ(p.FProxyAddress, u"a-proxy");
    ASSERT_TRUE(GetProxyFromUrl(Url("a.pac"), u"http://y.test/", p));
    EXPECT_TRUE(FetchedTimes("a.pac", 1));
    // A bare name is fetched over http.
    const String bare = Url("b.pac").substr(7);
    ASSERT_TRUE(GetProxyFromUrl(bare, u"http://x.test/", p));
    EXPECT_EQ(p.FProxyType, ptSOCKS5);
    EXPECT_EQ(p.FProxyAddress, u"b-socks");
    EXPECT_EQ(p.FProxyPort, 1085);
    EXPECT_TRUE(FetchedTimes("b.pac", 1));
    // The cache holds one script: going back fetches the first again.
    ASSERT_TRUE(GetProxyFromUrl(Url("a.pac"), u"http://x.test/", p));
    EXPECT_TRUE(FetchedTimes("a.pac", 2));
    // A failed fetch keeps the cached script but answers nothing for the other URL.
    EXPECT_FALSE(GetProxyFromUrl(Url("missing.pac"), u"http://x.test/", p));
    ASSERT_TRUE(GetProxyFromUrl(Url("a.pac"), u"http://x.test/", p));
    EXPECT_TRUE(FetchedTimes("a.pac", 2));
}

} // namespace

namespace {

// The browser's settings of a home of the test's own: the proxy variables stand for them.
class AutoProxy : public ::testing::Test {
  protected:
    AutoProxy()
        : FEnv{{"HOME", FHome.Path().c_str()},
               {"XDG_CONFIG_HOME", nullptr},
               {"XDG_CURRENT_DESKTOP", nullptr},
               {"GSETTINGS_BACKEND", "keyfile"},
               {"DBUS_SESSION_BUS_ADDRESS", nullptr},
               {"http_proxy", nullptr},
               {"https_proxy", nullptr},
               {"all_proxy", nullptr},
               {"HTTP_PROXY", nullptr},
               {"HTTPS_PROXY", nullptr},
               {"ALL_PROXY", nullptr}} {}
    void TearDown() override {
        ResetProxyFromUrlCache();
        TvxPacParser::FreeDLL();
    }
    vxtest::TempDir FHome;
    vxtest::EnvScope FEnv;
};

TEST_F(AutoProxy, BrowserProxiesByScheme) {
    FEnv.Set("http_proxy", "http://p1:8080");
    FEnv.Set("https_proxy", "http://p2:8443");
    TvxHTTP http;
    http.SetAutoProxy(true);
    ASSERT_NE(http.GetProxySettings(), nullptr);
    EXPECT_EQ(http.GetProxyType(), ptTunnel);
    TProxyTypes type{};
    String host;
    int32_t port = 0;
    ASSERT_TRUE(http.ChooseProxy(u"https://service.test/x", type, host, port));
    EXPECT_EQ(host, u"p2");
    EXPECT_EQ(port, 8443);
    ASSERT_TRUE(http.ChooseProxy(u"http://service.test/x", type, host, port));
    EXPECT_EQ(type, ptTunnel);
    EXPECT_EQ(host, u"p1");
    EXPECT_EQ(port, 8080);
    http.SetAutoProxy(false);
    EXPECT_FALSE(http.ChooseProxy(u"http://service.test/x", type, host, port));
}

TEST_F(AutoProxy, SocksOnlyBrowserProxy) {
    FEnv.Set("all_proxy", "socks5://s5:1085");
    TvxHTTP http;
    http.SetAutoProxy(true);
    EXPECT_EQ(http.GetProxyType(), ptSOCKS5);
    EXPECT_EQ(http.GetProxyAddress(), u"s5");
    EXPECT_EQ(http.GetProxyPort(), 1085);
    EXPECT_EQ(http.GetProxyAddressSSL(), u"");
}

TEST_F(AutoProxy, PacAnswerOverridesTheFixedProxy) {
    std::ofstream(FHome.File("a.pac"))
        << "function FindProxyForURL(u, h) { return h == 'direct.test' ? 'DIRECT' : 'PROXY a-proxy:81'; }";
    TvxHTTP http;
    http.SetProxyType(ptTunnel);
    http.SetProxyAddress(u"fixed");
    http.SetProxyPort(3128);
    http.SetProxyAutoConfigUrl(u"file://" + FHome.UPath() + u"a.pac");
    TProxyTypes type{};
    String host;
    int32_t port = 0;
    EXPECT_FALSE(http.ChooseProxy(u"http://direct.test/", type, host, port));
    EXPECT_EQ(type, ptNone);
    ASSERT_TRUE(http.ChooseProxy(u"http://other.test/", type, host, port));
    EXPECT_EQ(host, u"a-proxy");
    EXPECT_EQ(port, 81);
    http.SetProxyAutoConfigUrl(u"file://" + FHome.UPath() + u"missing.pac");
    ASSERT_TRUE(http.ChooseProxy(u"http://other.test/", type, host, port));
    EXPECT_EQ(host, u"fixed");
}

} // namespace
