// The loader's join-link sources (command line, the join page's shared objects) and its two flows against
// nginx over HTTPS, with setups signed in the test and fake installers that write the program.
#include "loader/Loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/Shared.CommonSettings.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.XMLFile.h"
#include "common/vxTestScopes.h"
#include "loader/Loader.Sources.h"
#include "platform/http/HttpTransfer.h"
#include "testing/CodeSigningPki.h"
#include "testing/ProxyPeers.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
    return vxtest::ReadFileBytes(path);
}

template <class F> bool WaitUntil(F condition, int limitMs = 30000) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// ---------------------------------------------------------------- command line

TEST(LoaderCommandLine, UrlAndUpdateParameters) {
    struct Row {
        std::vector<std::string> args;
        std::string url, update;
    } rows[] = {
        {{"/url=https://h/x/launcher.application?a=1"}, "https://h/x/join?a=1", ""},
        {{"/URL=https://h/x/Launcher.Application?a=1"}, "https://h/x/join?a=1", ""},
        {{"/URL", "/UPDATE=https://h/lq/12345/lqsetup"}, "", "https://h/lq/12345/lqsetup"},
        {{"/update=u", "/URL=first", "/URL=second"}, "first", "u"},
        {{"/other=1", "plain"}, "", ""},
        {{"/URL=a=b"}, "a=b", ""},
        // A link of the loader's scheme, as the desktop's handler passes it, stands for its https link.
        {{"quorvane://h/x/launcher.application?a=1"}, "https://h/x/join?a=1", ""},
        {{"QuorVane://h:8443/join?a=1"}, "https://h:8443/join?a=1", ""},
        {{"/URL=https://first/join?a=1", "quorvane://second/join?a=1"}, "https://first/join?a=1", ""},
        {{"quorvane:h/x", "other://h/x"}, "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GetURLParam(r.args), r.url) << r.args[0];
        EXPECT_EQ(GetUpdateParam(r.args), r.update) << r.args[0];
    }
}

// The handler's entry starts the loader with the link; the program's path is quoted as the entry's Exec
// key wants it, so that blanks and the characters the key reserves stay part of the path.
TEST(LoaderSchemeHandler, TheDesktopEntryStartsTheLoaderWithTheLink) {
    EXPECT_EQ(SchemeHandlerDesktopEntry("/opt/vx/loader"),
              "[Desktop Entry]\nType=Application\nName=Meeting links\nComment=Joins a meeting from its link\n"
              "Exec=/opt/vx/loader %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/quorvane;\n");
    const std::string entry = SchemeHandlerDesktopEntry("/home/a b/$x\"y%z/loader");
    EXPECT_NE(entry.find("Exec=\"/home/a b/\\\\$x\\\\\"y%%z/loader\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(SchemeHandlerDesktopEntry("/opt/100%/loader").find("Exec=/opt/100%%/loader %u\n"), std::string::npos);
}

// ---------------------------------------------------------------- shared objects

std::string U16(size_t n) {
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
}
std::string AmfString(const std::string& name, const std::string& value) {
    return U16(name.size()) + name + '\x02' + U16(value.size()) + value + '\0';
}
std::string AmfNumber(const std::string& name, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string v;
    for (int i = 7; i >= 0; --i)
        v += static_cast<char>((bits >> (i * 8)) & 0xFF);
    return U16(name.size()) + name + '\0' + v + '\0';
}
std::string Sol(const std::string& members, const char* magic = "TCSO") {
    const std::string name = "LoaderSettings";
    std::string body =
        std::string(magic, 4) + std::string(6, '\0') + U16(name.size()) + name + std::string("\0\0\0\0", 4) + members;
    return std::string("\x00\xbf", 2) + std::string(4, '\0') + body;
}
void Touch(const std::string& path, const std::string& when) {
    ASSERT_EQ(vxtest::RunCommand({"touch", "-d", when, path}), 0);
}

TEST(LoaderSharedObject, NewestValidObjectGivesTheJoinUrl) {
    vxtest::TempDir chrome, flash;
    const std::string base = flash.Path() + "/";
    const std::string good = AmfString("URL", "https://meet.example.com:8443/some/page?x=1") +
                             AmfString("Query", "id=42") + AmfNumber("DateTime", 5.0);
    ::mkdir((base + "a").c_str(), 0700);
    ::mkdir((base + "b").c_str(), 0700);
    ::mkdir((base + ".hidden").c_str(), 0700);
    WriteFile(base + "a/LoaderSettings.sol", good);
    WriteFile(base + "a/LoaderSettings.sol", Sol(good));
    WriteFile(base + "b/loadersettings.SOL", Sol(AmfString("url", "https://other.example.com/") +
                                                 AmfString("query", "id=43") + AmfNumber("datetime", 4.0)));
    WriteFile(base + ".hidden/LoaderSettings.sol",
              Sol(AmfString("URL", "https://hidden/") + AmfString("Query", "id=9") + AmfNumber("DateTime", 99.0)));
    TvxFlashSharedObject reader(chrome.Path() + "/", base);
    EXPECT_EQ(GetSharedObjectUrl(reader, "LoaderSettings"), "https://meet.example.com/join?id=42");

    // Equal DateTime: the first met in the listing ("a" before "b").
    WriteFile(base + "b/loadersettings.SOL", Sol(AmfString("URL", "https://other.example.com/") +
                                                 AmfString("Query", "id=43") + AmfNumber("DateTime", 5.0)));
    EXPECT_EQ(GetSharedObjectUrl(reader, "LoaderSettings"), "https://meet.example.com/join?id=42");

    // Without Query, with an empty URL, without the signature, with a member of another type, or with a
    // string of 1025 bytes: never chosen, whatever the DateTime.
    const std::string rejected[] = {
        Sol(AmfString("URL", "https://bad1/") + AmfNumber("DateTime", 50.0)),
        Sol(AmfString("URL", "") + AmfString("Query", "id=2") + AmfNumber("DateTime", 50.0)),
        Sol(AmfString("URL", "https://bad3/") + AmfString("Query", "id=3") + AmfNumber("DateTime", 50.0), "TCSX"),
        Sol(AmfString("URL", "https://bad4/") + AmfString("Query", "id=4") + U16(1) + "x" + '\x01' + '\x01' + '\0' +
            AmfNumber("DateTime", 50.0)),
        Sol(AmfString("URL", "https://bad5/") + AmfString("Query", std::string(1025, 'q')) +
            AmfNumber("DateTime", 50.0)),
        Sol(AmfString("URL", "https://bad6/") + AmfString("Query", "id=6") + AmfNumber("DateTime", 50.0)).substr(0, 60),
    };
    for (size_t i = 0; i < std::size(rejected); ++i) {
        ::mkdir((base + "c").c_str(), 0700);
        WriteFile(base + "c/LoaderSettings.sol", rejected[i]);
        EXPECT_EQ(GetSharedObjectUrl(reader, "LoaderSettings"), "https://meet.example.com/join?id=42") << i;
    }
    // 1024 bytes are read.
    WriteFile(base + "c/LoaderSettings.sol",
              Sol(AmfString("URL", "https://long/") + AmfString("Query", std::string(1024, 'q')) +
                  AmfNumber("DateTime", 50.0)));
    EXPECT_EQ(GetSharedObjectUrl(reader, "LoaderSettings"), "https://long/join?" + std::string(1024, 'q'));

    // The browser's folder comes first.
    WriteFile(chrome.File("LoaderSettings.sol"), Sol(AmfString("URL", "http://chrome.example.com/") +
                                                     AmfString("Query", "c=1") + AmfNumber("DateTime", 1.0)));
    EXPECT_EQ(GetSharedObjectUrl(reader, "LoaderSettings"), "http://chrome.example.com/join?c=1");
}

TEST(LoaderSharedObject, OnlyAFreshObjectCounts) {
    vxtest::TempDir flash, none;
    const std::string file = flash.File("LoaderSettings.sol");
    WriteFile(file, Sol(AmfString("URL", "https://meet.example.com/") + AmfString("Query", "id=1") +
                        AmfNumber("DateTime", 1.0)));
    TvxFlashSharedObject reader(none.Path() + "/", flash.Path() + "/");
    // The check runs at a fixed time, so that a slow machine does not move the edge.
    reader.Now = std::time(nullptr);
    struct Row {
        int offset; // seconds after the check's time
        bool found;
    } rows[] = {{-540, true}, {-600, false}, {600, false}, {0, true}, {540, true}, {-599, true}};
    for (const Row& r : rows) {
        Touch(file, "@" + std::to_string(reader.Now + r.offset));
        EXPECT_EQ(!reader.GetUrl("LoaderSettings").empty(), r.found) << r.offset;
    }
}

TEST(LoaderVersions, AllFourNumbersAndNoEmptyMatch) {
    bool comparable = false;
    EXPECT_EQ(CompareVersions("1.2.300.4", "1.2.300.4", comparable), 0);
    EXPECT_TRUE(comparable);
    EXPECT_LT(CompareVersions("1.2.300.4", "9.9.300.0", comparable), 0);
    EXPECT_GT(CompareVersions("1.2.301.0", "1.2.300.9", comparable), 0);
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.x.4", "1..3.4", "1.2.3.4 "}) {
        CompareVersions(bad, "1.2.3.4", comparable);
        EXPECT_FALSE(comparable) << bad;
    }
}

// ---------------------------------------------------------------- flows against nginx

// A test CA and "localhost" for nginx's TLS port.
bool MakeServerCertificates(const vxtest::TempDir& dir) {
    const std::string d = dir.Path() + "/";
    WriteFile(d + "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    return vxtest::RunCommand({"openssl",
                               "req",
                               "-x509",
                               "-newkey",
                               "ec",
                               "-pkeyopt",
                               "ec_paramgen_curve:P-256",
                               "-nodes",
                               "-keyout",
                               d + "ca.key",
                               "-out",
                               d + "ca.crt",
                               "-days",
                               "30",
                               "-subj",
                               "/CN=Loader Test CA",
                               "-addext",
                               "basicConstraints=critical,CA:TRUE",
                               "-addext",
                               "keyUsage=critical,keyCertSign,cRLSign"}) == 0 &&
           vxtest::RunCommand({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                               "-keyout", d + "server.key", "-out", d + "server.csr", "-subj", "/CN=localhost"}) == 0 &&
           vxtest::RunCommand({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey",
                               d + "ca.key", "-CAcreateserial", "-out", d + "server.crt", "-days", "30", "-extfile",
                               d + "server.ext"}) == 0;
}

// The process's data folder (where "Common_settings.xml" lives) in a private folder, fixed on first use.
const std::string& DataHome() {
    static vxtest::TempDir* dir = [] {
        auto* d = new vxtest::TempDir;
        ::setenv("XDG_DATA_HOME", d->Path().c_str(), 1);
        // The desktop's settings (the scheme handler the loader registers) stay private too.
        ::setenv("XDG_CONFIG_HOME", d->File("config").c_str(), 1);
        return d;
    }();
    return dir->Path();
}

class LoaderFlows : public ::testing::Test {
  protected:
    void SetUp() override {
        // The common settings of every flow come from a private data folder.
        ASSERT_FALSE(DataHome().empty());
        const auto& pki = vxtest::CodeSigningPki();
        ASSERT_TRUE(pki.Ok) << pki.Error;
        ASSERT_TRUE(MakeServerCertificates(Web));
        const std::string d = Web.Path();
        for (const char* sub : {"/www", "/www/setup", "/www/lq", "/www/lq/12345", "/tmp"})
            ::mkdir((d + sub).c_str(), 0700);
        TlsPort = vxtest::FreePort();
        WriteFile(d + "/nginx.conf",
                  "daemon off; user root; worker_processes 1; pid " + d + "/nginx.pid;\nerror_log " + d +
                      "/error.log info; events { worker_connections 64; }\n"
                      "http { include /etc/nginx/mime.types; access_log " +
                      d + "/access.log;\nclient_body_temp_path " + d + "/tmp/body; proxy_temp_path " + d +
                      "/tmp/proxy;\nfastcgi_temp_path " + d + "/tmp/fastcgi; uwsgi_temp_path " + d +
                      "/tmp/uwsgi;\nscgi_temp_path " + d + "/tmp/scgi;\nserver { listen 127.0.0.1:" +
                      std::to_string(TlsPort) + " ssl; server_name localhost;\nssl_certificate " + d +
                      "/server.crt; ssl_certificate_key " + d + "/server.key;\nroot " + d + "/www; } }\n");
        ASSERT_TRUE(Nginx.Start({"nginx", "-e", d + "/error.log", "-c", d + "/nginx.conf"}, d + "/stderr"));
        ASSERT_TRUE(vxtest::WaitPort(TlsPort));
        SetHttpCAFile(UTF8Decode(Web.File("ca.crt")));
        ::unsetenv("https_proxy");
        ::unsetenv("HTTPS_PROXY");
        Settings = DefaultLoaderSettings();
        Settings.Signer.Issuers = {UTF8Decode(vxtest::TCodeSigningPki::cIssuer)};
        Settings.Signer.Subjects = {UTF8Decode(vxtest::TCodeSigningPki::cSubjectComma)};
        Settings.Signer.Trust = {UTF8Decode(pki.File("bundle.pem")), UTF8Decode(vxtest::TCodeSigningPki::cSignerName),
                                 0};
        Settings.ServiceHosts = {Host()};
        Settings.InstallBase = Install.Path();
        Settings.TempBase = Temp.Path();
    }
    void TearDown() override { SetHttpCAFile(u""); }

    std::string Host() const { return "localhost:" + std::to_string(TlsPort); }
    std::string Www(const std::string& p) const { return Web.Path() + "/www/" + p; }

    // A fake installer: writes the program "hx" (which records its arguments) and its version into the
    // folder given with --dir=, records its own arguments, and ends with Exit.
    std::string Installer(const std::string& version, int exitCode) const {
        return "#!/bin/sh\nd=\nfor a; do case \"$a\" in --dir=*) d=\"${a#--dir=}\";; esac; done\n"
               "printf '%s\\n' \"$@\" > '" +
               Record.File("setup.args") +
               "'\n"
               "[ -n \"$d\" ] || exit 2\n"
               "printf '#!/bin/sh\\nprintf \"%%s\\\\n\" \"$@\" > \"" +
               Record.File("hx.args") + "\"\\n' > \"$d/hx\"\nchmod 700 \"$d/hx\"\necho " + version +
               " > \"$d/hx.version\"\nexit " + std::to_string(exitCode) + "\n";
    }
    // Publishes a setup with the maker's detached signature.
    void Publish(const std::string& path, const std::string& content, bool sign = true) {
        const auto& pki = vxtest::CodeSigningPki();
        WriteFile(Www(path), content, 0644);
        if (sign)
            ASSERT_EQ(vxtest::RunCommand({"openssl", "cms", "-sign", "-binary", "-in", Www(path), "-signer",
                                          pki.File("maker.crt"), "-inkey", pki.File("maker.key"), "-certfile",
                                          pki.File("ca.crt"), "-md", "sha256", "-outform", "DER", "-out",
                                          Www(path + ".sig")}),
                      0);
    }
    std::string JoinUrl(const std::string& extra = "") const {
        return "https://" + Host() + "/join?id=77&version=1.2.300.4&product=Conference&setup=setup/hxsetup" +
               "&pfpath=vx/hx&shellexec=hx" + extra;
    }
    std::unique_ptr<TLoader> NewLoader() {
        auto l = std::make_unique<TLoader>(Settings);
        l->OnShowMessage = [this](const std::string& m) { Messages.push_back(m); };
        return l;
    }
    int Downloads() const {
        std::string log = ReadFile(Web.File("access.log"));
        int n = 0;
        for (size_t at = log.find("GET /setup/hxsetup "); at != std::string::npos;
             at = log.find("GET /setup/hxsetup ", at + 1))
            ++n;
        return n;
    }

    vxtest::TempDir Web, Install, Temp, Record;
    vxtest::ChildProcess Nginx;
    int TlsPort = 0;
    TLoaderSettings Settings;
    std::vector<std::string> Messages;
};

TEST_F(LoaderFlows, InstallsThenStartsTheProgramWithTheJoinUrl) {
    Publish("setup/hxsetup", Installer("1.2.300.4", 0));
    const std::string url = JoinUrl();
    EXPECT_TRUE(NewLoader()->SetupURL(url));
    EXPECT_TRUE(Messages.empty()) << Messages[0];
    EXPECT_EQ(ReadFile(Record.File("setup.args")), "--silent\n--dir=" + Install.Path() + "/vx/hx/\n");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("hx.args")).empty(); }));
    EXPECT_EQ(ReadFile(Record.File("hx.args")), "/URL=" + url + "\n");
    EXPECT_EQ(Downloads(), 1);

    // Installed in the wanted version: started at once; with "update" the setup runs first.
    ::unlink(Record.File("hx.args").c_str());
    EXPECT_TRUE(NewLoader()->SetupURL(url));
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("hx.args")).empty(); }));
    EXPECT_EQ(Downloads(), 1);
    EXPECT_TRUE(NewLoader()->SetupURL(url + "&update"));
    EXPECT_EQ(Downloads(), 2);

    // A newer program is never replaced by an older setup; it is started.
    WriteFile(Install.File("vx/hx/hx.version"), "1.2.301.0\n", 0644);
    EXPECT_TRUE(NewLoader()->SetupURL(url));
    EXPECT_EQ(Downloads(), 2);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(LoaderFlows, RestartCodesAndWrongVersions) {
    for (int code : {1, 100}) {
        Publish("setup/hxsetup", Installer("1.2.300.4", code));
        Messages.clear();
        EXPECT_TRUE(NewLoader()->SetupURL(JoinUrl("&update")));
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], "You must restart Windows to complete the web components update.");
    }
    // The setup ran but left another version: nothing started.
    Publish("setup/hxsetup", Installer("1.2.299.4", 0));
    Messages.clear();
    ::unlink(Record.File("hx.args").c_str());
    EXPECT_FALSE(NewLoader()->SetupURL(JoinUrl("&update")));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to install web components.  []."});
}

TEST_F(LoaderFlows, LinksOfOtherHostsOrWithPathsOutsideInstallNothing) {
    Publish("setup/hxsetup", Installer("1.2.300.4", 0));
    const std::string base = "https://" + Host() + "/join?version=1.2.300.4&setup=setup/hxsetup&shellexec=hx";
    const std::string rejected[] = {
        "https://127.0.0.1:" + std::to_string(TlsPort) +
            "/join?version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=hx",
        base + "&pfpath=../vx",
        base + "&pfpath=/tmp/vx",
        base + "&path=/tmp/vx",
        "https://" + Host() + "/join?version=1.2.300.4&setup=../setup/hxsetup&pfpath=vx/hx&shellexec=hx",
        "https://" + Host() + "/join?version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=../hx",
        "https://" + Host() + "/join?version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx",
    };
    for (const std::string& url : rejected) {
        EXPECT_FALSE(NewLoader()->SetupURL(url)) << url;
    }
    EXPECT_EQ(Downloads(), 0);
    EXPECT_TRUE(Messages.empty());
    EXPECT_NE(::access(Install.File("vx").c_str(), F_OK), 0);
}

TEST_F(LoaderFlows, FailedChecksAndCancelNameTheirCause) {
    // A network that answers every address with a page: the signer check fails on both attempts.
    Publish("setup/hxsetup", "<html><body>Please sign in to the network</body></html>", false);
    EXPECT_FALSE(NewLoader()->SetupURL(JoinUrl()));
    EXPECT_EQ(Messages, std::vector<std::string>{
                            "Unable to download web components.  [Authenticode = FFFFFFFF / StatusCode = 200]"});
    EXPECT_EQ(Downloads(), 2);

    // Changed after signing: the verify code.
    Publish("setup/hxsetup", Installer("1.2.300.4", 0));
    WriteFile(Www("setup/hxsetup"), Installer("1.2.300.4", 0) + "rm -rf \"$HOME\"\n", 0644);
    Messages.clear();
    EXPECT_FALSE(NewLoader()->SetupURL(JoinUrl()));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Unable to download web components.  [Authenticode = 2003 / StatusCode = 200]");
    EXPECT_TRUE(ReadFile(Record.File("setup.args")).empty());

    // Esc before the first attempt stops all of them.
    Publish("setup/hxsetup", Installer("1.2.300.4", 0));
    Messages.clear();
    const int before = Downloads();
    auto loader = NewLoader();
    loader->OnCancelRequested = [] { return true; };
    EXPECT_FALSE(loader->SetupURL(JoinUrl()));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to download web components.  [Cancelled]"});
    EXPECT_EQ(Downloads(), before);
    EXPECT_TRUE(loader->GetAbort());
}

TEST_F(LoaderFlows, UpdateStartsTheCheckedSetupDetached) {
    const std::string script = "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$@\" > '" + Record.File("update.args") + "'\n";
    Publish("lq/12345/lqsetup", script);
    EXPECT_TRUE(NewLoader()->UpdateURL("https://" + Host() + "/lq/12345/lqsetup"));
    EXPECT_TRUE(Messages.empty());
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("update.args")).empty(); }));
    EXPECT_EQ(ReadFile(Record.File("update.args")), "--silent\n");

    // Another host, or no signature: not started.
    EXPECT_FALSE(NewLoader()->UpdateURL("https://127.0.0.1:" + std::to_string(TlsPort) + "/lq/12345/lqsetup"));
    EXPECT_TRUE(Messages.empty());
    Publish("lq/12345/other", script, false);
    EXPECT_FALSE(NewLoader()->UpdateURL("https://" + Host() + "/lq/12345/other"));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to update.  [Authenticode = FFFFFFFF / StatusCode = 200]"});
}

void WriteProxySettings(int port, const String& user) {
    ASSERT_FALSE(DataHome().empty());
    TvxXmlDocumentEx document;
    const String file = GetCommonSettingsFileName();
    ASSERT_EQ(UTF8Encode(file).rfind(DataHome(), 0), 0u);
    LoadXMLFileDocument(document, file);
    TXMLCommonSettingsData data(&document);
    data.SetOnGetDN(TGetDNEvent([](TObject*, String& lDN) { lDN = u"DEFAULT"; }));
    data.SetXMLFileName(file);
    TXMLCommonSettings* s = data.GetActiveSettings();
    ASSERT_NE(s, nullptr);
    s->GetAutoProxy().SetValue(false);
    s->GetProxyType().SetValue(1); // an HTTP tunnel
    s->GetProxyAddress().SetValue(u"127.0.0.1");
    s->GetProxyPort().SetValue(port);
    s->GetProxyUser().SetValue(user);
    data.SaveToFile(file);
}

TEST_F(LoaderFlows, AProxyAskingForCredentialsOpensTheDialog) {
    vxtest::SquidPeer squid(vxtest::SquidPeer::Basic);
    ASSERT_TRUE(squid.Start());
    WriteProxySettings(squid.Port(), u"alice");
    // The environment's proxy refuses the first attempt as well.
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(squid.Port())).c_str(), 1);
    Publish("setup/hxsetup", Installer("1.2.300.4", 0));

    int asked = 0;
    String storedUser;
    auto loader = NewLoader();
    loader->OnAskCredentials = [&](TXMLCommonSettings* lSettings, String&, String&) {
        ++asked;
        if (lSettings) storedUser = lSettings->GetProxyUser().GetValue();
        return false;
    };
    EXPECT_FALSE(loader->SetupURL(JoinUrl()));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(storedUser, u"alice");
    // The proxy's refusal stays in the detail.
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to download web components.  [Cancelled / StatusCode = 407]"});
    EXPECT_EQ(Downloads(), 0);

    Messages.clear();
    loader = NewLoader();
    loader->OnAskCredentials = [&](TXMLCommonSettings*, String& lUser, String& lPassword) {
        lUser = u"alice";
        lPassword = u"s3cret";
        return true;
    };
    EXPECT_TRUE(loader->SetupURL(JoinUrl()));
    EXPECT_TRUE(Messages.empty()) << Messages[0];
    EXPECT_NE(squid.AccessLog().find("TCP_TUNNEL/200"), std::string::npos);
    ::unsetenv("https_proxy");
}

#ifdef VX_LOADER_PROGRAM
TEST_F(LoaderFlows, TheProgramRunsTheFlowOfItsCommandLine) {
    const auto& pki = vxtest::CodeSigningPki();
    // Arguments without /URL and /UPDATE: the program ends at once, without a window.
    EXPECT_EQ(vxtest::RunCommand({VX_LOADER_PROGRAM, "/other=1", "/URLX=2"}, nullptr, 20000), 0);

    Publish("setup/hxsetup", Installer("1.2.300.4", 0));
    const std::string conf = Temp.File("loader.conf");
    WriteFile(conf, "ServiceHost=" + Host() + "\nTrustBundle=" + pki.File("bundle.pem") + "\nSignerName=" +
                        vxtest::TCodeSigningPki::cSignerName + "\nIssuer=" + vxtest::TCodeSigningPki::cIssuer +
                        "\nSubject=" + vxtest::TCodeSigningPki::cSubjectComma + "\nInstallBase=" + Install.Path() +
                        "\nCAFile=" + Web.File("ca.crt") + "\n");
    ::setenv("VX_LOADER_SETTINGS", conf.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string link =
        "https://" + Host() +
        "/launcher.application?id=5&version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=hx";
    std::string out;
    EXPECT_EQ(vxtest::RunCommand({VX_LOADER_PROGRAM, "/url=" + link}, &out, 120000), 0) << out;
    ::unsetenv("VX_LOADER_SETTINGS");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("hx.args")).empty(); })) << out;
    EXPECT_EQ(ReadFile(Record.File("hx.args")),
              "/URL=https://" + Host() +
                  "/join?id=5&version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=hx\n");
    EXPECT_EQ(out.find("message:"), std::string::npos) << out;
}

// The settings file of the loader program for the flows' server, named by VX_LOADER_SETTINGS.
std::string WriteProgramSettings(const vxtest::TempDir& lDir, const std::string& lHost, const std::string& lInstall,
                                 const std::string& lCA) {
    const auto& pki = vxtest::CodeSigningPki();
    const std::string conf = lDir.File("loader.conf");
    WriteFile(conf, "ServiceHost=" + lHost + "\nTrustBundle=" + pki.File("bundle.pem") + "\nSignerName=" +
                        vxtest::TCodeSigningPki::cSignerName + "\nIssuer=" + vxtest::TCodeSigningPki::cIssuer +
                        "\nSubject=" + vxtest::TCodeSigningPki::cSubjectComma + "\nInstallBase=" + lInstall +
                        "\nCAFile=" + lCA + "\n");
    return conf;
}

// A join link of the loader's scheme: the loader registers itself as the desktop's handler of the scheme
// when it runs, and the desktop's opener then hands such a link to it, which installs and starts the
// client with the https link.
TEST_F(LoaderFlows, TheDesktopHandsALinkOfTheLoadersSchemeToTheLoader) {
    for (const char* program : {"xdg-open", "xdg-mime", "Xvfb"})
        VX_REQUIRE_PROGRAM(program);
    Publish("setup/hxsetup", Installer("1.2.300.4", 0));
    // The opener hands links to their handlers on a graphical desktop only.
    vxtest::TempDir screen;
    vxtest::XDisplay x(screen);
    ASSERT_TRUE(x.Start("1024x768x24")) << x.Log();
    // A desktop of no particular kind: the openers read the handlers of the freedesktop.org lists.
    vxtest::EnvScope env{
        {"VX_LOADER_SETTINGS", WriteProgramSettings(Temp, Host(), Install.Path(), Web.File("ca.crt")).c_str()},
        {"XDG_CURRENT_DESKTOP", nullptr},
        {"DESKTOP_SESSION", nullptr},
        {"KDE_FULL_SESSION", nullptr},
        {"GNOME_DESKTOP_SESSION_ID", nullptr},
        {"BROWSER", "false"}};
    const std::string query = "id=5&version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=hx";
    const std::string link = "quorvane://" + Host() + "/launcher.application?" + query;
    std::string out;
    EXPECT_EQ(vxtest::RunCommand({VX_LOADER_PROGRAM, link}, &out, 120000), 0) << out;
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("hx.args")).empty(); })) << out;
    EXPECT_EQ(ReadFile(Record.File("hx.args")), "/URL=https://" + Host() + "/join?" + query + "\n");
    EXPECT_EQ(out.find("message:"), std::string::npos) << out;
    EXPECT_EQ(out.find("not registered"), std::string::npos) << out;

    // The entry names this very program; the desktop now answers the scheme with it.
    const std::string entry = ReadFile(DataHome() + "/applications/quorvane-loader.desktop");
    EXPECT_NE(entry.find(std::string("Exec=") + VX_LOADER_PROGRAM + " %u\n"), std::string::npos) << entry;
    std::string handler;
    EXPECT_EQ(vxtest::RunCommand({"xdg-mime", "query", "default", "x-scheme-handler/quorvane"}, &handler, 30000), 0);
    EXPECT_EQ(handler, "quorvane-loader.desktop\n");

    // A link opened the way a browser hands one on: the client, installed by now, starts with it.
    ::unlink(Record.File("hx.args").c_str());
    const int before = Downloads();
    EXPECT_EQ(vxtest::RunCommand({"xdg-open", link + "&meeting=2"}, &out, 120000), 0) << out;
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("hx.args")).empty(); }, 120000)) << out;
    EXPECT_EQ(ReadFile(Record.File("hx.args")), "/URL=https://" + Host() + "/join?" + query + "&meeting=2\n");
    EXPECT_EQ(Downloads(), before);
}

// A network that answers the setup's address with a page of its own (a sign-in portal): after the
// message, the loader offers to show the page; the user's Yes, given with the keyboard on a real display,
// opens it as "error.txt" with the desktop's opener, and the page stays for it after the loader ended.
TEST_F(LoaderFlows, ThePageANetworkAnsweredIsOfferedAndShownOnYes) {
    for (const char* program : {"Xvfb", "openbox", "xdotool"})
        VX_REQUIRE_PROGRAM(program);
    // No proxy of an earlier test's common settings.
    ::unlink(UTF8Encode(GetCommonSettingsFileName()).c_str());
    const std::string page = "<html><body>Please sign in to the network</body></html>";
    Publish("setup/hxsetup", page, false);
    vxtest::TempDir screen, bin;
    vxtest::XDisplay x(screen);
    ASSERT_TRUE(x.Start("1024x768x24")) << x.Log();
    ASSERT_TRUE(x.StartWindowManager());
    // The desktop's opener records what it was given.
    WriteFile(bin.File("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Record.File("opened") + "'\n", 0755);
    const std::string path = bin.Path() + ":" + (getenv("PATH") ? getenv("PATH") : "");
    vxtest::EnvScope env{
        {"VX_LOADER_SETTINGS", WriteProgramSettings(Temp, Host(), Install.Path(), Web.File("ca.crt")).c_str()},
        {"PATH", path.c_str()},
        {"TMPDIR", Temp.Path().c_str()},
        {"FONTCONFIG_FILE", VX_FMX_FONTS_CONF}};
    vxtest::ChildProcess loader;
    const std::string out = Temp.File("loader.out");
    ASSERT_TRUE(loader.Start({VX_LOADER_PROGRAM, "/URL=" + JoinUrl()}, out));
    // Answers the box of that title with Enter, its default button, typed once the box holds the focus.
    auto answer = [&](const std::string& lTitle) {
        std::string id, found;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (id.empty() && std::chrono::steady_clock::now() < until) {
            vxtest::RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + lTitle + "$"}, &found, 20000);
            const auto ids = vxtest::WindowIds(found);
            id = ids.empty() ? std::string() : ids.front();
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (id.empty()) return false;
        std::string active;
        until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (active != id && std::chrono::steady_clock::now() < until) {
            vxtest::RunCommand({"xdotool", "windowactivate", id}, nullptr, 20000);
            vxtest::RunCommand({"xdotool", "getactivewindow"}, &found, 20000);
            const auto ids = vxtest::WindowIds(found);
            active = ids.empty() ? std::string() : ids.front();
            if (active != id) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (active != id) return false;
        vxtest::RunCommand({"xdotool", "key", "Return"}, nullptr, 20000);
        return true;
    };
    ASSERT_TRUE(answer("Confirm")) << ReadFile(out);
    ASSERT_TRUE(answer("Error")) << ReadFile(out);
    EXPECT_EQ(loader.Wait(120000), 0) << ReadFile(out);
    const std::string log = ReadFile(out);
    EXPECT_NE(log.find("message: Unable to download web components.  [Authenticode = FFFFFFFF / StatusCode = 200]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("question: An error message was received from your network, would you like to view it?: yes"),
              std::string::npos)
        << log;
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("opened")).empty(); })) << log;
    std::string opened = ReadFile(Record.File("opened"));
    opened = opened.substr(0, opened.find('\n'));
    EXPECT_EQ(opened.substr(opened.rfind('/') + 1), "error.txt");
    EXPECT_EQ(opened.rfind(Temp.Path() + "/vxloader-", 0), 0u) << opened;
    EXPECT_EQ(ReadFile(opened), page) << "kept for the viewer after the loader ended";
    struct stat st {};
    ASSERT_EQ(::stat(opened.substr(0, opened.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
#endif

// The offer in the flow itself: only for an answer of the network of 1 to 65534 bytes; No leaves nothing
// behind; an answer too large to be a page is not offered.
TEST_F(LoaderFlows, TheNetworksAnswerIsOfferedOnlyWhenItIsAPage) {
    ::unlink(UTF8Encode(GetCommonSettingsFileName()).c_str());
    Publish("setup/hxsetup", "<html><body>Please sign in</body></html>", false);
    std::vector<std::string> asked, opened;
    auto loader = NewLoader();
    loader->OnAskYesNo = [&](const std::string& q) {
        asked.push_back(q);
        return false;
    };
    loader->OnOpenFile = [&](const std::string& f) { opened.push_back(f); };
    EXPECT_FALSE(loader->SetupURL(JoinUrl()));
    EXPECT_EQ(asked,
              std::vector<std::string>{"An error message was received from your network, would you like to view it?"});
    EXPECT_TRUE(opened.empty());
    const std::string folder = loader->GetTempPath();
    EXPECT_EQ(ReadFile(folder + "error.txt"), "<html><body>Please sign in</body></html>");
    loader.reset();
    EXPECT_NE(::access(folder.c_str(), F_OK), 0) << "removed with the loader";

    Publish("setup/hxsetup", std::string(65535, 'x'), false);
    asked.clear();
    loader = NewLoader();
    loader->OnAskYesNo = [&](const std::string& q) {
        asked.push_back(q);
        return true;
    };
    loader->OnOpenFile = [&](const std::string& f) { opened.push_back(f); };
    EXPECT_FALSE(loader->SetupURL(JoinUrl()));
    EXPECT_EQ(Messages.back(), "Unable to download web components.  [Authenticode = FFFFFFFF / StatusCode = 200]");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(opened.empty());
}

} // namespace
