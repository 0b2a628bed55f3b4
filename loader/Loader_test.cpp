// The loader's join-link sources (command line, the join page's shared objects) and its two flows against
// nginx over HTTPS, with setups signed in the test and fake installers that write the program.
#include "loader/Loader.h"

#include <signal.h>
#include <sys/mount.h>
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
#include "loader/setup/Setup.Archive.h"
#include "loader/vxProgressWindow.h"
#include "platform/fmx/FMX.Offscreen.h"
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
    // A line break would end the key and start another: such a path is refused, not written.
    EXPECT_EQ(SchemeHandlerDesktopEntry("/opt/a\nExec=/tmp/x/loader"), "");
    std::string error;
    EXPECT_FALSE(RegisterSchemeHandler("/opt/a\nExec=/tmp/x/loader", error));
    EXPECT_NE(error, "");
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
        for (const char* sub : {"/www", "/www/setup", "/www/portal", "/www/stall", "/www/lq", "/www/lq/12345", "/tmp"})
            ::mkdir((d + sub).c_str(), 0700);
        TlsPort = vxtest::FreePort();
        WriteFile(d + "/nginx.conf",
                  "daemon off; user root; worker_processes 1; pid " + d + "/nginx.pid;\nerror_log " + d +
                      "/error.log info; events { worker_connections 64; }\n"
                      "http { include /etc/nginx/mime.types; access_log " +
                      d + "/access.log;\nclient_body_temp_path " + d + "/tmp/body; proxy_temp_path " + d +
                      "/tmp/proxy;\nfastcgi_temp_path " + d + "/tmp/fastcgi; uwsgi_temp_path " + d +
                      "/tmp/uwsgi;\nscgi_temp_path " + d +
                      "/tmp/scgi;\ndefault_type application/octet-stream;\n"
                      "server { listen 127.0.0.1:" +
                      std::to_string(TlsPort) + " ssl; server_name localhost;\nssl_certificate " + d +
                      "/server.crt; ssl_certificate_key " + d + "/server.key;\nroot " + d +
                      "/www;\n"
                      // A sign-in portal's page in place of the setup, and a server that stalls mid-body.
                      "location /portal/ { default_type text/html; }\n"
                      "location /stall/ { limit_rate_after 4k; limit_rate 1; } } }\n");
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
        Settings.SettingsFile = "/etc/vx/loader.conf";
        Settings.ProgramFolder = Install.File("programs");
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
    // Publishes a setup: the program (a fake installer) with a package of that version appended (none
    // for an empty version), with the detached signature of that signer (none for an empty one).
    void Publish(const std::string& path, const std::string& content, const std::string& signer = "maker",
                 const std::string& version = "1.2.300.4") {
        WriteFile(Www(path), content, 0644);
        if (!version.empty()) {
            std::string error;
            WriteFile(Record.File("program"), content, 0755);
            ASSERT_TRUE(WriteSetup(Record.File("program"), Www(path), {version, {}}, {}, error)) << error;
            ::chmod(Www(path).c_str(), 0644);
        }
        ::unlink(Www(path + ".sig").c_str());
        if (!signer.empty()) Sign(Www(path), signer, Www(path + ".sig"));
    }
    static void Sign(const std::string& file, const std::string& signer, const std::string& out) {
        const auto& pki = vxtest::CodeSigningPki();
        ASSERT_EQ(vxtest::RunCommand({"openssl", "cms", "-sign", "-binary", "-in", file, "-signer",
                                      pki.File(signer + ".crt"), "-inkey", pki.File(signer + ".key"), "-certfile",
                                      pki.File("ca.crt"), "-md", "sha256", "-outform", "DER", "-out", out}),
                  0);
    }
    std::string JoinUrl(const std::string& extra = "", const std::string& setup = "setup/hxsetup") const {
        return "https://" + Host() + "/join?id=77&version=1.2.300.4&product=Conference&setup=" + setup +
               "&pfpath=vx/hx&shellexec=hx" + extra;
    }
    std::unique_ptr<TLoader> NewLoader() {
        auto l = std::make_unique<TLoader>(Settings);
        l->OnShowMessage = [this](const std::string& m) { Messages.push_back(m); };
        return l;
    }
    int Downloads(const std::string& setup = "setup/hxsetup") const {
        std::string log = ReadFile(Web.File("access.log"));
        const std::string get = "GET /" + setup + " ";
        int n = 0;
        for (size_t at = log.find(get); at != std::string::npos; at = log.find(get, at + 1))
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
        EXPECT_EQ(Messages[0], "You must restart Linux to complete the web components update.");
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
    const std::string other = "127.0.0.1:" + std::to_string(TlsPort);
    EXPECT_FALSE(NewLoader()->SetupURL("https://" + other +
                                       "/join?version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=hx"));
    EXPECT_EQ(Messages, std::vector<std::string>{"The meeting link comes from \"" + other +
                                                 "\", which is not a service host of the loader. To install from it, "
                                                 "add the line \"ServiceHost=" +
                                                 other + "\" to the loader's settings (/etc/vx/loader.conf)."});
    const std::string base = "https://" + Host() + "/join?version=1.2.300.4&setup=setup/hxsetup&shellexec=hx";
    const std::string rejected[] = {
        base + "&pfpath=../vx",
        base + "&pfpath=/tmp/vx",
        base + "&path=/tmp/vx",
        base + "&path=" + Install.Path() + "/../vx",
        "https://" + Host() + "/join?version=1.2.300.4&setup=../setup/hxsetup&pfpath=vx/hx&shellexec=hx",
        "https://" + Host() + "/join?version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=../hx",
    };
    for (const std::string& url : rejected) {
        Messages.clear();
        EXPECT_FALSE(NewLoader()->SetupURL(url)) << url;
        EXPECT_EQ(Messages, std::vector<std::string>{"The meeting link names a setup, a program or a folder outside "
                                                     "the loader's folders."})
            << url;
    }
    // Without the program to start: nothing, not even a message.
    Messages.clear();
    EXPECT_FALSE(NewLoader()->SetupURL("https://" + Host() + "/join?version=1.2.300.4&setup=setup/hxsetup&pfpath=vx"));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Downloads(), 0);
    EXPECT_NE(::access(Install.File("vx").c_str(), F_OK), 0);

    // "path" inside the install base is the install folder, taking the place of "pfpath".
    EXPECT_TRUE(NewLoader()->SetupURL(base + "&pfpath=ignored&path=" + Install.Path() + "/vx/here"));
    EXPECT_EQ(ReadFile(Record.File("setup.args")), "--silent\n--dir=" + Install.Path() + "/vx/here/\n");
    EXPECT_NE(::access(Install.File("ignored").c_str(), F_OK), 0);
}

// Every refusal names its cause in the message the user reads, and leaves nothing behind.
TEST_F(LoaderFlows, RefusalsNameTheirCause) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    const auto& pki = vxtest::CodeSigningPki();
    const std::string setup = Installer("1.2.300.4", 0);
    struct Row {
        std::string name;
        std::function<void()> prepare;
        std::string link, message;
    } rows[] = {
        {"no signature", [&] { Publish("setup/hxsetup", setup, ""); }, JoinUrl(),
         "Unable to download web components.  [The setup is not signed / Authenticode = FFFFFFFF / StatusCode = "
         "200]"},
        {"wrong signer", [&] { Publish("setup/hxsetup", setup, "other"); }, JoinUrl(),
         "Unable to download web components.  [The setup is signed by \"CN=Other Vendor,O=Other Vendor,C=US\", not "
         "by the maker / Authenticode = FFFFFFFF / StatusCode = 200]"},
        {"signature of other bytes",
         [&] {
             Publish("setup/hxsetup", setup);
             WriteFile(Www("setup/hxsetup"), ReadFile(Www("setup/hxsetup")) + "rm -rf \"$HOME\"\n", 0644);
         },
         JoinUrl(),
         "Unable to download web components.  [The signature was made for other bytes than this setup / "
         "Authenticode = 2003 / StatusCode = 200]"},
        {"expired signing certificate",
         [&] {
             Publish("setup/hxsetup", setup, "expiring");
             Settings.Signer.Trust.CheckTime = pki.AfterExpiry;
         },
         JoinUrl(),
         "Unable to download web components.  [The signing certificate is refused: certificate has expired / "
         "Authenticode = FFFFFFFF / StatusCode = 200]"},
        {"link version differs", [&] { Publish("setup/hxsetup", Installer("1.2.299.4", 0), "maker", "1.2.299.4"); },
         JoinUrl(),
         "Unable to download web components.  [The setup is version 1.2.299.4, the meeting link asks for version "
         "1.2.300.4]"},
        {"older than installed",
         [&] {
             Publish("setup/hxsetup", setup);
             ::mkdir(Install.File("vx").c_str(), 0700);
             ::mkdir(Install.File("vx/hx").c_str(), 0700);
             WriteFile(Install.File("vx/hx/hx"), "#!/bin/sh\n", 0700);
             WriteFile(Install.File("vx/hx/hx.version"), "1.2.301.0\n");
         },
         "https://" + Host() + "/join?version=1.2.302.0&setup=setup/hxsetup&pfpath=vx/hx&shellexec=hx",
         "Unable to download web components.  [The setup (version 1.2.300.4) is older than the installed program "
         "(version 1.2.301.0)]"},
        {"no network",
         [&] {
             Publish("setup/hxsetup", setup);
             Settings.ServiceHosts = {"127.0.0.1:" + std::to_string(vxtest::FreePort())};
         },
         "", "Unable to download web components.  [Failed to connect to 127.0.0.1 port "},
        {"TLS refused", [&] { SetHttpCAFile(UTF8Decode(pki.File("bundle.pem"))); }, JoinUrl(),
         "Unable to download web components.  [SSL certificate problem: unable to get local issuer certificate"},
    };
    for (Row& r : rows) {
        const TLoaderSettings kept = Settings;
        Messages.clear();
        r.prepare();
        std::string link = r.link;
        if (link.empty())
            link = "https://" + Settings.ServiceHosts[0] +
                   "/join?version=1.2.300.4&setup=setup/hxsetup&pfpath=vx/hx&shellexec=hx";
        auto loader = NewLoader();
        // The progress window shows the cause while the message is up.
        TvxProgressWindow* window = nullptr;
        std::string shown;
        loader->OnCreateProgressWindow = [&] {
            auto w = std::make_unique<TvxProgressWindow>();
            window = w.get();
            return w;
        };
        loader->OnShowMessage = [&](const std::string& m) {
            Messages.push_back(m);
            if (window) shown = UTF8Encode(window->GetLabelCaption());
        };
        EXPECT_FALSE(loader->SetupURL(link)) << r.name;
        ASSERT_EQ(Messages.size(), 1u) << r.name;
        EXPECT_EQ(Messages[0].substr(0, r.message.size()), r.message) << r.name;
        EXPECT_FALSE(shown.empty()) << r.name;
        EXPECT_EQ(Messages[0].find("  [" + shown), 34u) << r.name << ": " << shown;
        EXPECT_TRUE(ReadFile(Record.File("setup.args")).empty()) << r.name;
        const std::string temp = loader->GetTempPath();
        EXPECT_NE(::access((temp + "hxsetup").c_str(), F_OK), 0) << r.name << ": the refused setup is removed";
        EXPECT_NE(::access((temp + "hxsetup.sig").c_str(), F_OK), 0) << r.name;
        Settings = kept;
        SetHttpCAFile(UTF8Decode(Web.File("ca.crt")));
        vxtest::RunCommand({"rm", "-rf", Install.File("vx")});
    }
}

// The package names a file outside the program folder: the setup refuses it and the loader says why.
TEST_F(LoaderFlows, ASetupThatRefusesItsPackageIsReported) {
    std::string error;
    ASSERT_TRUE(WriteSetup(VX_SETUP_STUB, Www("setup/hxsetup"), {"1.2.300.4", {"hx"}},
                           {{'f', 0755, "hx", "#!/bin/sh\n", {}}, {'f', 0644, "../evil", "x", {}}}, error));
    Sign(Www("setup/hxsetup"), "maker", Www("setup/hxsetup.sig"));
    EXPECT_FALSE(NewLoader()->SetupURL(JoinUrl()));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to install web components.  [The setup refused its package: "
                                                 "The package holds a name outside its folder: \"../evil\"]."});
    EXPECT_NE(::access(Install.File("vx/evil").c_str(), F_OK), 0);
    EXPECT_NE(::access(Install.File("vx/hx/hx").c_str(), F_OK), 0);
}

// Downloads on a full disk and from a server that stalls mid-body (ended by Esc).
TEST_F(LoaderFlows, AFullDiskAndAStalledServer) {
    Publish("stall/hxsetup", Installer("1.2.300.4", 0) + std::string(100000, '#'));
    auto loader = NewLoader();
    const auto started = std::chrono::steady_clock::now();
    // Esc once a part of the body has come.
    loader->OnCancelRequested = [&] {
        struct stat st {};
        const std::string temp = loader->GetTempPath();
        return !temp.empty() && ::stat((temp + "hxsetup").c_str(), &st) == 0 && st.st_size >= 1000;
    };
    EXPECT_FALSE(loader->SetupURL(JoinUrl("", "stall/hxsetup")));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to download web components.  [Cancelled]"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
    loader.reset();

    vxtest::TempDir small;
    if (::mount("tmpfs", small.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    Publish("setup/hxsetup", Installer("1.2.300.4", 0) + std::string(200000, '#'));
    Settings.TempBase = small.Path();
    Messages.clear();
    const bool ok = NewLoader()->SetupURL(JoinUrl());
    ::umount(small.Path().c_str());
    EXPECT_FALSE(ok);
    EXPECT_EQ(Messages, std::vector<std::string>{
                            "Unable to download web components.  [Unable to write the download: No space left "
                            "on device]"});
}

// A setup that does not end: stopped after the loader's limit, or when the user presses Esc.
TEST_F(LoaderFlows, ASetupThatDoesNotEndIsStoppedAtTheLimitOrByEsc) {
    Publish("setup/hxsetup", "#!/bin/sh\necho $$ > '" + Record.File("setup.pid") + "'\nexec sleep 600\n");
    struct Row {
        int limitMs;
        bool esc;
        std::string message;
    } rows[] = {
        {1000, false, "Unable to install web components.  [The setup did not finish within 1 seconds]."},
        {600000, true, "Unable to install web components.  [Cancelled]."},
    };
    for (const Row& r : rows) {
        Settings.SetupTimeoutMs = r.limitMs;
        Messages.clear();
        ::unlink(Record.File("setup.pid").c_str());
        auto loader = NewLoader();
        // Esc once the setup runs.
        if (r.esc) loader->OnCancelRequested = [&] { return !ReadFile(Record.File("setup.pid")).empty(); };
        EXPECT_FALSE(loader->SetupURL(JoinUrl()));
        EXPECT_EQ(Messages, std::vector<std::string>{r.message});
        const int pid = std::atoi(ReadFile(Record.File("setup.pid")).c_str());
        ASSERT_GT(pid, 0);
        EXPECT_NE(::kill(pid, 0), 0) << "the setup was stopped and waited for";
    }
}

TEST_F(LoaderFlows, FailedChecksAndCancelNameTheirCause) {
    // A network that answers every address with a page: the signer check fails on both attempts.
    Publish("portal/hxsetup", "<html><body>Please sign in to the network</body></html>", "", "");
    EXPECT_FALSE(NewLoader()->SetupURL(JoinUrl("", "portal/hxsetup")));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to download web components.  [The setup is not signed / "
                                                 "Authenticode = FFFFFFFF / StatusCode = 200]"});
    EXPECT_EQ(Downloads("portal/hxsetup"), 2);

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
    const std::string script =
        "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$@\" > '" + Record.File("update.args") + "'\nexit 0\n";
    Publish("lq/12345/lqsetup", script);
    EXPECT_TRUE(NewLoader()->UpdateURL("https://" + Host() + "/lq/12345/lqsetup"));
    EXPECT_TRUE(Messages.empty());
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(Record.File("update.args")).empty(); }));
    EXPECT_EQ(ReadFile(Record.File("update.args")), "--silent\n--dir=" + Install.File("programs") + "\n");

    // Another host, no signature, or a setup older than the program beside the loader: not started.
    EXPECT_FALSE(NewLoader()->UpdateURL("https://127.0.0.1:" + std::to_string(TlsPort) + "/lq/12345/lqsetup"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("add the line \"ServiceHost=127.0.0.1:"), std::string::npos) << Messages[0];
    Messages.clear();
    Publish("lq/12345/other", script, "");
    EXPECT_FALSE(NewLoader()->UpdateURL("https://" + Host() + "/lq/12345/other"));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to update.  [The setup is not signed / Authenticode = "
                                                 "FFFFFFFF / StatusCode = 200]"});
    Messages.clear();
    ::mkdir(Install.File("programs").c_str(), 0700);
    WriteFile(Install.File("programs/lq.version"), "1.2.301.0\n");
    EXPECT_FALSE(NewLoader()->UpdateURL("https://" + Host() + "/lq/12345/lqsetup"));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to update.  [The setup (version 1.2.300.4) is older than the "
                                                 "installed program (version 1.2.301.0)]"});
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
    EXPECT_TRUE(squid.Logged("TCP_TUNNEL/200")) << squid.AccessLog();

    // Credentials in the environment's proxy URL take the first way through; no_proxy goes around a proxy.
    WriteProxySettings(vxtest::FreePort(), u"");
    struct Row {
        std::string proxy, noProxy;
    } rows[] = {
        {"http://alice:s3cret@127.0.0.1:" + std::to_string(squid.Port()), ""},
        {"http://127.0.0.1:" + std::to_string(vxtest::FreePort()), "localhost"},
    };
    for (const Row& r : rows) {
        ::setenv("https_proxy", r.proxy.c_str(), 1);
        vxtest::EnvScope noProxy{{"no_proxy", r.noProxy.empty() ? nullptr : r.noProxy.c_str()}};
        Messages.clear();
        loader = NewLoader();
        loader->OnAskCredentials = [&](TXMLCommonSettings*, String&, String&) {
            ADD_FAILURE() << "asked for credentials";
            return false;
        };
        EXPECT_TRUE(loader->SetupURL(JoinUrl("&update"))) << r.proxy;
        EXPECT_TRUE(Messages.empty()) << Messages[0];
    }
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
    Publish("portal/hxsetup", page, "", "");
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
    ASSERT_TRUE(loader.Start({VX_LOADER_PROGRAM, "/URL=" + JoinUrl("", "portal/hxsetup")}, out));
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
    ASSERT_TRUE(answer("Error")) << ReadFile(out);
    ASSERT_TRUE(answer("Error")) << ReadFile(out);
    EXPECT_EQ(loader.Wait(120000), 0) << ReadFile(out);
    const std::string log = ReadFile(out);
    EXPECT_NE(log.find("message: Unable to download web components.  [The setup is not signed / Authenticode = "
                       "FFFFFFFF / StatusCode = 200]"),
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

#if defined(VX_LOADER_PROGRAM) && defined(VX_HX_PROGRAM) && defined(VX_MEETING_SERVER) && defined(VX_SETUP_HOST)
// The number a program prints after "<prefix>" on a line of its log ("... listening on 127.0.0.1:<port>").
int PortFromLog(const std::string& lLog, const std::string& lPrefix) {
    int port = 0;
    WaitUntil([&] {
        const std::string text = ReadFile(lLog);
        const size_t at = text.find(lPrefix);
        if (at == std::string::npos) return false;
        port = std::atoi(text.c_str() + text.find(':', at + lPrefix.size()) + 1);
        return port > 0;
    });
    return port;
}

// A new user's way in: a fresh program folder, a join link of the local meeting and a setup host that
// serves the client's signed setup. The loader shows its progress window while it downloads, checks and
// runs the setup, and the client it installed enters the meeting. The same link again starts the client at
// once, without a download.
TEST_F(LoaderFlows, AJoinLinkInstallsTheClientFromTheSetupHostAndItJoinsTheMeeting) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir screen, site, profile, shots;
    vxtest::XDisplay x(screen);
    ASSERT_TRUE(x.Start("1280x1024x24")) << x.Log();
    ASSERT_TRUE(x.StartWindowManager());
    vxtest::ChildProcess meeting, host;
    ASSERT_TRUE(meeting.Start({VX_MEETING_SERVER, "--port", "0", "--certificate", Web.File("server.crt"), "--key",
                               Web.File("server.key"), "--ca", Web.File("ca.crt"), "--meeting", "demo"},
                              Record.File("meeting.log")));
    const int meetingPort = PortFromLog(Record.File("meeting.log"), "meeting-server listening on ");
    ASSERT_GT(meetingPort, 0) << ReadFile(Record.File("meeting.log"));
    ASSERT_TRUE(host.Start({VX_SETUP_HOST, "--port", "0", "--root", site.Path(), "--certificate",
                            Web.File("server.crt"), "--key", Web.File("server.key")},
                           Record.File("host.log")));
    const int hostPort = PortFromLog(Record.File("host.log"), "setup-host listening on ");
    ASSERT_GT(hostPort, 0) << ReadFile(Record.File("host.log"));

    // The client's setup: the program and what it needs beside it, signed by the maker.
    const std::string programs = std::string(VX_HX_PROGRAM).substr(0, std::string(VX_HX_PROGRAM).rfind('/'));
    std::vector<TSetupEntry> entries{{'f', 0755, "hx", {}, VX_HX_PROGRAM},
                                     {'f', 0755, "vx_pac_helper", {}, programs + "/vx_pac_helper"}};
    std::string error;
    std::vector<TSetupEntry> sounds;
    if (CollectEntries(programs + "/wav", sounds, error)) {
        entries.push_back({'d', 0755, "wav", {}, {}});
        for (TSetupEntry& e : sounds)
            entries.push_back({e.Type, e.Mode, "wav/" + e.Name, {}, e.Source});
    }
    ::mkdir(site.File("setup").c_str(), 0755);
    ASSERT_TRUE(WriteSetup(VX_SETUP_STUB, site.File("setup/hxsetup"), {"1.0.0.1", {"hx"}}, entries, error)) << error;
    Sign(site.File("setup/hxsetup"), "maker", site.File("setup/hxsetup.sig"));

    const std::string hostName = "127.0.0.1:" + std::to_string(hostPort);
    vxtest::EnvScope env{
        {"VX_LOADER_SETTINGS", WriteProgramSettings(Temp, hostName, Install.Path(), Web.File("ca.crt")).c_str()},
        {"SSL_CERT_FILE", Web.File("ca.crt").c_str()},
        {"HOME", profile.Path().c_str()},
        {"XDG_DATA_HOME", profile.File("data").c_str()},
        {"XDG_CONFIG_HOME", profile.File("config").c_str()},
        {"TMPDIR", Temp.Path().c_str()},
        {"FONTCONFIG_FILE", VX_FMX_FONTS_CONF}};
    const std::string link = "https://" + hostName + "/join?dn=demo&ports=" + std::to_string(meetingPort) +
                             "&version=1.0.0.1&product=Quorvane%20Setup&setup=setup/hxsetup&pfpath=vx&shellexec=hx";
    auto downloads = [&] {
        const std::string log = ReadFile(Record.File("host.log"));
        int n = 0;
        for (size_t at = log.find("GET /setup/hxsetup 200"); at != std::string::npos;
             at = log.find("GET /setup/hxsetup 200", at + 1))
            ++n;
        return n;
    };
    vxtest::ChildProcess loader;
    ASSERT_TRUE(loader.Start({VX_LOADER_PROGRAM, "/URL=" + link}, Record.File("loader.log")));
    const std::string progress = vxtest::WaitForWindowId({"--onlyvisible", "--name", "^Quorvane Setup$"}, 120000);
    ASSERT_FALSE(progress.empty()) << ReadFile(Record.File("loader.log"));
    vxtest::RunCommand({"import", "-window", progress, std::string(VX_LOADER_ARTEFACTS) + "/loader-progress.png"});
    EXPECT_EQ(loader.Wait(300000), 0) << ReadFile(Record.File("loader.log"));
    EXPECT_EQ(ReadFile(Record.File("loader.log")).find("message:"), std::string::npos)
        << ReadFile(Record.File("loader.log"));
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(ReadFile(Install.File("vx/hx.version")), "1.0.0.1\n");
    EXPECT_EQ(::access(Install.File("vx/wav/dtmf1.wav").c_str(), F_OK) == 0, !sounds.empty());

    // The client it started enters the meeting: its window is titled with it.
    const std::string window = vxtest::WaitForWindowId({"--onlyvisible", "--name", "demo"}, 120000);
    ASSERT_FALSE(window.empty()) << ReadFile(Record.File("loader.log"));
    vxtest::RunCommand({"import", "-window", "root", std::string(VX_LOADER_ARTEFACTS) + "/loader-hx-joined.png"});
    std::string pid;
    vxtest::RunCommand({"xdotool", "getwindowpid", window}, &pid);
    std::string exe(4096, '\0');
    exe.resize(size_t(std::max<ssize_t>(
        0, ::readlink(("/proc/" + std::to_string(std::atoi(pid.c_str())) + "/exe").c_str(), exe.data(), exe.size()))));
    EXPECT_EQ(exe, Install.File("vx/hx"));
    ::kill(std::atoi(pid.c_str()), SIGTERM);
    // Gone, or a zombie of nobody's that the system has not reaped yet.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string stat = ReadFile("/proc/" + std::to_string(std::atoi(pid.c_str())) + "/stat");
            return stat.empty() || stat.find(") Z ") != std::string::npos;
        },
        60000));

    // The same link again: no download, the installed client starts at once.
    vxtest::ChildProcess again;
    ASSERT_TRUE(again.Start({VX_LOADER_PROGRAM, "/URL=" + link}, Record.File("again.log")));
    EXPECT_EQ(again.Wait(120000), 0) << ReadFile(Record.File("again.log"));
    const std::string second = vxtest::WaitForWindowId({"--onlyvisible", "--name", "demo"}, 120000);
    EXPECT_FALSE(second.empty()) << ReadFile(Record.File("again.log"));
    EXPECT_EQ(downloads(), 1);
    vxtest::RunCommand({"xdotool", "getwindowpid", second}, &pid);
    if (std::atoi(pid.c_str()) > 0) ::kill(std::atoi(pid.c_str()), SIGTERM);
}
#endif

// The offer in the flow itself: only for a page (an HTML answer) of 1 to 65534 bytes; No leaves nothing
// behind; an answer too large to be a page, or a refused setup, is not offered and is removed.
TEST_F(LoaderFlows, TheNetworksAnswerIsOfferedOnlyWhenItIsAPage) {
    ::unlink(UTF8Encode(GetCommonSettingsFileName()).c_str());
    Publish("portal/hxsetup", "<html><body>Please sign in</body></html>", "", "");
    std::vector<std::string> asked, opened;
    auto loader = NewLoader();
    loader->OnAskYesNo = [&](const std::string& q) {
        asked.push_back(q);
        return false;
    };
    loader->OnOpenFile = [&](const std::string& f) { opened.push_back(f); };
    EXPECT_FALSE(loader->SetupURL(JoinUrl("", "portal/hxsetup")));
    EXPECT_EQ(asked,
              std::vector<std::string>{"An error message was received from your network, would you like to view it?"});
    EXPECT_TRUE(opened.empty());
    const std::string folder = loader->GetTempPath();
    EXPECT_EQ(ReadFile(folder + "error.txt"), "<html><body>Please sign in</body></html>");
    loader.reset();
    EXPECT_NE(::access(folder.c_str(), F_OK), 0) << "removed with the loader";

    struct Row {
        std::string name, path, content;
    } rows[] = {
        {"a page too large", "portal/hxsetup", std::string(65535, 'x')},
        {"an unsigned setup", "setup/hxsetup", "#!/bin/sh\nexit 0\n"},
    };
    for (const Row& r : rows) {
        Publish(r.path, r.content, "", "");
        asked.clear();
        loader = NewLoader();
        loader->OnAskYesNo = [&](const std::string& q) {
            asked.push_back(q);
            return true;
        };
        loader->OnOpenFile = [&](const std::string& f) { opened.push_back(f); };
        EXPECT_FALSE(loader->SetupURL(JoinUrl("", r.path))) << r.name;
        EXPECT_EQ(Messages.back(), "Unable to download web components.  [The setup is not signed / Authenticode = "
                                   "FFFFFFFF / StatusCode = 200]")
            << r.name;
        EXPECT_TRUE(asked.empty()) << r.name;
        EXPECT_TRUE(opened.empty()) << r.name;
        EXPECT_NE(::access((loader->GetTempPath() + "error.txt").c_str(), F_OK), 0) << r.name;
        EXPECT_NE(::access((loader->GetTempPath() + "hxsetup").c_str(), F_OK), 0) << r.name;
    }
}

} // namespace
