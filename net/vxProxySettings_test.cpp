#include "net/vxProxySettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/vxTestScopes.h"
#include "testing/TestSupport.h"

namespace {

struct TProxies {
    String Http;
    int32_t HttpPort;
    String Ssl;
    int32_t SslPort;
    String Socks4;
    int32_t Socks4Port;
    String Socks5;
    int32_t Socks5Port;
};

void ExpectProxies(TProxySettings& s, const TProxies& e, const std::string& lCase) {
    EXPECT_EQ(UTF8Encode(s.GetHTTPAddress()), UTF8Encode(e.Http)) << lCase;
    EXPECT_EQ(s.GetHTTPPort(), e.HttpPort) << lCase;
    EXPECT_EQ(UTF8Encode(s.GetSSLAddress()), UTF8Encode(e.Ssl)) << lCase;
    EXPECT_EQ(s.GetSSLPort(), e.SslPort) << lCase;
    EXPECT_EQ(UTF8Encode(s.GetSocks4Address()), UTF8Encode(e.Socks4)) << lCase;
    EXPECT_EQ(s.GetSocks4Port(), e.Socks4Port) << lCase;
    EXPECT_EQ(UTF8Encode(s.GetSocks5Address()), UTF8Encode(e.Socks5)) << lCase;
    EXPECT_EQ(s.GetSocks5Port(), e.Socks5Port) << lCase;
}

// WPAD answers as a fixed server would.
class TWpadProxySettings : public TProxySettings {
  public:
    String DetectAutoProxyUrl() override { return u"http://wpad.corp.test/wpad.dat"; }
};

// A home of the test's own, no proxy variables, GSettings in a key file below the home.
class ProxySettings : public ::testing::Test {
  protected:
    ProxySettings()
        : FEnv{{"HOME", FHome.Path().c_str()},
               {"XDG_CONFIG_HOME", nullptr},
               {"XDG_CURRENT_DESKTOP", nullptr},
               {"GSETTINGS_BACKEND", "keyfile"},
               {"DBUS_SESSION_BUS_ADDRESS", nullptr}} {
        for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                              "ALL_PROXY", "NO_PROXY"})
            FEnv.Set(v, nullptr);
    }
    void Write(const std::string& lPath, const std::string& lText) {
        const std::filesystem::path path = FHome.File(lPath);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << lText;
    }
    void FirefoxIsDefault() {
        Write(".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=firefox.desktop\n");
    }
    void FirefoxPrefs(const std::string& lPrefs) {
        Write(".mozilla/firefox/profiles.ini", "[Profile0]\nName=old\nIsRelative=1\nPath=old.default\n\n"
                                               "[Install4F96D1932A9F858E]\nDefault=k2x9.default-release\nLocked=1\n");
        Write(".mozilla/firefox/old.default/prefs.js", "user_pref(\"network.proxy.type\", 1);\n"
                                                       "user_pref(\"network.proxy.http\", \"stale\");\n");
        Write(".mozilla/firefox/k2x9.default-release/prefs.js", lPrefs);
    }
    void Gsettings(const std::vector<std::string>& lArguments) {
        std::vector<std::string> argv = {vxtest::FindProgram("gsettings"), "set"};
        argv.insert(argv.end(), lArguments.begin(), lArguments.end());
        ASSERT_EQ(vxtest::RunCommand(argv), 0);
    }
    vxtest::TempDir FHome;
    vxtest::EnvScope FEnv;
};

TEST_F(ProxySettings, ProxyListExamples) {
    const struct {
        const char16_t* List;
        TProxies Expected;
    } cases[] = {
        {u"http=proxy1:8080;https=proxy2:8443", {u"proxy1", 8080, u"proxy2", 8443, u"", 0, u"", 0}},
        {u"proxy1:3128", {u"proxy1", 3128, u"proxy1", 3128, u"proxy1", 3128, u"proxy1", 3128}},
        {u"proxy1", {u"proxy1", 80, u"proxy1", 80, u"proxy1", 80, u"proxy1", 80}},
        {u"socks=s1:1081", {u"", 0, u"", 0, u"s1", 1081, u"s1", 1081}},
        {u"socks5=s5", {u"", 0, u"", 0, u"", 0, u"s5", 1080}},
        {u"https=p2", {u"", 0, u"p2", 443, u"", 0, u"", 0}},
        {u"HTTP=p:1;socks=s:2", {u"p", 1, u"", 0, u"s", 2, u"s", 2}},
        {u"ftp=f:21", {u"", 0, u"", 0, u"", 0, u"", 0}},
        {u"socks=s:9;p0:7", {u"p0", 7, u"p0", 7, u"s", 9, u"s", 9}},
        {u"http=http://user:secret@p:3128/", {u"p", 3128, u"", 0, u"", 0, u"", 0}},
    };
    for (const auto& c : cases) {
        TProxySettings s;
        s.ParseProxyList(c.List);
        ExpectProxies(s, c.Expected, UTF8Encode(c.List));
    }
}

TEST_F(ProxySettings, FirefoxProfileDecides) {
    FirefoxIsDefault();
    FEnv.Set("http_proxy", "http://environment:3128"); // the system's setting, read only when Firefox has none
    const std::string manual = "user_pref(\"network.proxy.http\", \"p\");\n"
                               "user_pref(\"network.proxy.http_port\", 8080);\n"
                               "user_pref(\"network.proxy.socks\", \"s\");\n"
                               "user_pref(\"network.proxy.socks_port\", 1080);\n";
    const struct {
        const char* Name;
        std::string Prefs;
        bool Detected;
        TProxies Proxies;
        const char16_t* PacUrl;
    } cases[] = {
        {"type 1, SOCKS 5",
         "user_pref(\"network.proxy.type\", 1);\n" + manual + "user_pref(\"network.proxy.socks_version\", 5);\n",
         true,
         {u"p", 8080, u"", 0, u"", 0, u"s", 1080},
         u""},
        {"type 1, SOCKS 4",
         "user_pref(\"network.proxy.type\", 1);\n" + manual + "user_pref(\"network.proxy.socks_version\", 4);\n",
         true,
         {u"p", 8080, u"", 0, u"s", 1080, u"", 0},
         u""},
        {"type 2",
         "user_pref(\"network.proxy.type\", 2);\n"
         "user_pref(\"network.proxy.autoconfig_url\", \"http://pac.test/proxy.pac\");\n",
         true,
         {u"", 0, u"", 0, u"", 0, u"", 0},
         u"http://pac.test/proxy.pac"},
        {"type 4",
         "user_pref(\"network.proxy.type\", 4);\n",
         true,
         {u"", 0, u"", 0, u"", 0, u"", 0},
         u"http://wpad.corp.test/wpad.dat"},
        {"type 5",
         "user_pref(\"network.proxy.type\", 5);\n" + manual,
         true,
         {u"environment", 3128, u"", 0, u"", 0, u"", 0},
         u""},
        {"type 0 with remembered proxies",
         "user_pref(\"network.proxy.type\", 0);\n" + manual,
         true,
         {u"", 0, u"", 0, u"", 0, u"", 0},
         u""},
        {"no type", manual, true, {u"environment", 3128, u"", 0, u"", 0, u"", 0}, u""},
    };
    for (const auto& c : cases) {
        FirefoxPrefs(c.Prefs);
        TWpadProxySettings s;
        ASSERT_EQ(s.GetDefaultBrowser(), wbFirefox);
        EXPECT_EQ(s.GetProxyDetected(), c.Detected) << c.Name;
        ExpectProxies(s, c.Proxies, c.Name);
        EXPECT_EQ(UTF8Encode(s.GetAutoConfigUrl()), UTF8Encode(c.PacUrl)) << c.Name;
        EXPECT_EQ(s.GetAutoConfigUrlDetected(), *c.PacUrl != 0) << c.Name;
    }
}

TEST_F(ProxySettings, FirefoxProfileWithoutProfilesIni) {
    Write(".mozilla/firefox/abc.default/prefs.js", "user_pref(\"network.proxy.type\", 1);\n");
    EXPECT_EQ(TProxySettings::FindFirefoxProfile(FHome.UPath() + u".mozilla/firefox"),
              FHome.UPath() + u".mozilla/firefox/abc.default/");
    Write(".mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=a.other\n\n"
                                           "[Profile1]\nIsRelative=0\nPath=/elsewhere/b\nDefault=1\n");
    EXPECT_EQ(TProxySettings::FindFirefoxProfile(FHome.UPath() + u".mozilla/firefox"), u"/elsewhere/b/");
}

TEST_F(ProxySettings, PreferenceValues) {
    const String prefs = u"user_pref(\"network.proxy.http_port\", 8080);\n"
                         u"user_pref(\"network.proxy.http\", \"p.test\");\n"
                         u"user_pref(\"broken\", 1\n";
    EXPECT_EQ(TProxySettings::GetPrefValue(u"\"network.proxy.http\"", prefs), u"p.test");
    EXPECT_EQ(TProxySettings::GetPrefValue(u"\"network.proxy.http_port\"", prefs), u"8080");
    EXPECT_EQ(TProxySettings::GetPrefValue(u"\"network.proxy.ssl\"", prefs), u"");
    EXPECT_EQ(TProxySettings::GetPrefValue(u"\"broken\"", prefs), u"");
}

TEST_F(ProxySettings, GnomeSettings) {
    VX_REQUIRE_PROGRAM("gsettings");
    Gsettings({"org.gnome.system.proxy", "mode", "manual"});
    Gsettings({"org.gnome.system.proxy.http", "host", "p1"});
    Gsettings({"org.gnome.system.proxy.http", "port", "8080"});
    Gsettings({"org.gnome.system.proxy.https", "host", "p2"});
    Gsettings({"org.gnome.system.proxy.https", "port", "8443"});
    Gsettings({"org.gnome.system.proxy.socks", "host", "s"});
    Gsettings({"org.gnome.system.proxy.socks", "port", "1081"});
    {
        TProxySettings s;
        EXPECT_TRUE(s.GetProxyDetected());
        ExpectProxies(s, {u"p1", 8080, u"p2", 8443, u"s", 1081, u"s", 1081}, "manual");
        EXPECT_FALSE(s.GetAutoConfigUrlDetected());
        // Discovery ran once: later changes need a new object.
        Gsettings({"org.gnome.system.proxy", "mode", "none"});
        EXPECT_TRUE(s.GetProxyDetected());
    }
    {
        TProxySettings s;
        EXPECT_FALSE(s.GetProxyDetected());
        EXPECT_EQ(s.GetHTTPAddress(), u"");
    }
    Gsettings({"org.gnome.system.proxy", "mode", "auto"});
    {
        TWpadProxySettings s;
        EXPECT_EQ(s.GetAutoConfigUrl(), u"http://wpad.corp.test/wpad.dat");
    }
    Gsettings({"org.gnome.system.proxy", "autoconfig-url", "http://pac.test/gnome.pac"});
    {
        TWpadProxySettings s;
        EXPECT_TRUE(s.GetAutoConfigUrlDetected());
        EXPECT_EQ(s.GetAutoConfigUrl(), u"http://pac.test/gnome.pac");
        EXPECT_FALSE(s.GetProxyDetected());
    }
    // The proxy variables come before the desktop's settings.
    FEnv.Set("https_proxy", "http://env-ssl:3129");
    {
        TProxySettings s;
        EXPECT_TRUE(s.GetProxyDetected());
        ExpectProxies(s, {u"", 0, u"env-ssl", 3129, u"", 0, u"", 0}, "environment");
        EXPECT_FALSE(s.GetAutoConfigUrlDetected());
    }
}

TEST_F(ProxySettings, KdeSettings) {
    FEnv.Set("XDG_CURRENT_DESKTOP", "KDE");
    Write(".config/kioslaverc", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://k1 3128\n"
                                "httpsProxy=http://k2:3129\nsocksProxy=\n");
    {
        TProxySettings s;
        EXPECT_TRUE(s.GetProxyDetected());
        ExpectProxies(s, {u"k1", 3128, u"k2", 3129, u"", 0, u"", 0}, "KDE manual");
    }
    Write(".config/kioslaverc", "[Proxy Settings]\nProxyType=2\nProxy Config Script=http://pac.test/kde.pac\n");
    {
        TProxySettings s;
        EXPECT_FALSE(s.GetProxyDetected());
        EXPECT_EQ(s.GetAutoConfigUrl(), u"http://pac.test/kde.pac");
    }
}

TEST(ProxyWpad, CandidatesStopAtTheRegisteredDomain) {
    EXPECT_EQ(TProxySettings::WpadCandidates(u"pc.corp.example.com"),
              (TStringDynArray{u"wpad.corp.example.com", u"wpad.example.com"}));
    EXPECT_EQ(TProxySettings::WpadCandidates(u"pc.example.com."), TStringDynArray{u"wpad.example.com"});
    EXPECT_TRUE(TProxySettings::WpadCandidates(u"pc").empty());
    EXPECT_TRUE(TProxySettings::WpadCandidates(u"pc.com").empty());
}

} // namespace

TEST(ProxyBypass, ListsOfTheEnvironmentAndTheDesktops) {
    struct TCase {
        const char16_t* List;
        const char16_t* Host;
        bool Bypassed;
    } const cases[] = {
        {u"localhost,127.0.0.1,.corp.test", u"intranet.corp.test", true},
        {u"localhost,127.0.0.1,.corp.test", u"corp.test", true},
        {u"localhost,127.0.0.1,.corp.test", u"notcorp.test", false},
        {u"corp.test", u"a.b.CORP.test", true},
        {u"corp.test:8080", u"corp.test", true},
        {u"10.0.0.0/8, 192.168.1.5", u"10.20.30.40", true},
        {u"10.0.0.0/8, 192.168.1.5", u"11.0.0.1", false},
        {u"10.0.0.0/8, 192.168.1.5", u"192.168.1.5", true},
        {u"10.0.0.0/8", u"10.example.test", false},
        {u"['localhost', '127.0.0.0/8', '::1', '*.example.test']", u"127.1.2.3", true},
        {u"['localhost', '127.0.0.0/8', '::1', '*.example.test']", u"[::1]", true},
        {u"['localhost', '127.0.0.0/8', '::1', '*.example.test']", u"www.example.test", true},
        {u"['localhost', '127.0.0.0/8', '::1', '*.example.test']", u"example.test", false},
        {u"fd00::/8", u"fd12::1", true},
        {u"fd00::/8", u"fe80::1", false},
        {u"<local>", u"intranet", true},
        {u"<local>", u"intranet.corp", false},
        {u"*", u"anything.test", true},
        {u"", u"localhost", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TProxySettings::IsBypassed(c.List, c.Host), c.Bypassed)
            << UTF8Encode(c.List) << " / " << UTF8Encode(c.Host);
}
