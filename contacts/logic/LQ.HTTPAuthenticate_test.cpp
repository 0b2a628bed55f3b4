// The Windows-login page's two forms against the local presence server's page (its schemes and answers set
// by the test), and the controller's dedicated-server start with the page's verdicts.
#include "contacts/logic/LQ.HTTPAuthenticate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

// Server is a reference into Peer, so Peer has to stay declared before it. The CA file is a
// setting outside the fixture: SetUp points it at the test's own authority for the HTTPS calls and
// TearDown empties it for the tests that follow.
struct WindowsLoginTest : ::testing::Test {
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    void SetUp() override {
        ASSERT_TRUE(Peer.Start());
        SetHttpCAFile(UTF8Decode(vxtest::TestPki().File("ca.crt")));
    }
    void TearDown() override { SetHttpCAFile(u""); }
    String Page(const std::string& lPath = "/sts/wauth.api") const {
        return UTF8Decode("https://localhost:" + std::to_string(Server.TLSPort()) + lPath);
    }
    // Gives copies of the logged requests for the login page, so other traffic to the same server
    // does not change the counts. The log is read anew at each call, and ClearRequests starts a
    // new count.
    std::vector<TvxPresenceServer::TLoggedRequest> PageRequests() const {
        std::vector<TvxPresenceServer::TLoggedRequest> out;
        for (const auto& r : Server.Requests())
            if (r.Command == "wauth") out.push_back(r);
        return out;
    }
};

TEST(WindowsLogin, TheFirstOfferedSchemeByPreference) {
    // The value 31 sets the five lowest bits at once, and Negotiate must win there. Basic alone
    // gives 0, the same as no offer.
    const struct {
        uint32_t Offered, Chosen;
    } cCases[] = {{cAuthSchemeBasic, 0},
                  {cAuthSchemeBasic | cAuthSchemeDigest, cAuthSchemeDigest},
                  {cAuthSchemeDigest | cAuthSchemePassport, cAuthSchemePassport},
                  {cAuthSchemeDigest | cAuthSchemeNTLM, cAuthSchemeNTLM},
                  {31, cAuthSchemeNegotiate},
                  {0, 0}};
    for (const auto& c : cCases)
        EXPECT_EQ(SelectAuthScheme(c.Offered), c.Chosen) << c.Offered;
    // Header names are compared without regard to case, so the lower-case line counts, while the
    // Negotiate in X-Other must not. The status line has no colon and is passed over.
    EXPECT_EQ(OfferedAuthSchemes(u"HTTP/1.1 401 Unauthorized\r\nwww-authenticate: Basic realm=\"x\"\r\n"
                                 u"WWW-Authenticate: NTLM\r\nX-Other: Negotiate\r\n"),
              cAuthSchemeBasic | cAuthSchemeNTLM);
    // Both query forms give up before asking the server when this name is empty, so the tests
    // below depend on it.
    EXPECT_FALSE(GetWindowsUserName().empty());
}

TEST_F(WindowsLoginTest, TheAnswersAttributesAreReadAndThePageIsAskedWhateverThePath) {
    // With no schemes set the page answers 200 to the first request, without a challenge.
    Server.WindowsLogin().Schemes.clear();
    TWindowsLoginAnswer answer;
    ASSERT_TRUE(QueryWindowsLoginWithCredentials(u"ada", u"secret", Page("/other/path?x=1"), answer));
    EXPECT_EQ(answer.StatusCode, 200);
    EXPECT_EQ(answer.ValidationResult, 0);
    EXPECT_EQ(answer.SAMLToken, u"token-1");
    EXPECT_EQ(answer.DeploymentID, StringToGUID(u"{0A1B2C3D-0000-4000-8000-000000000001}"));
    EXPECT_EQ(answer.DirectoryServer, u"dc.example");
    EXPECT_EQ(answer.AuthorizationGroup, u"Quorvane Users");
    ASSERT_EQ(PageRequests().size(), 1u);
    // The given path "/other/path" and its query were replaced; host and port alone were taken
    // from the address.
    EXPECT_EQ(PageRequests()[0].Path, "/sts/wauth.api");
    EXPECT_EQ(PageRequests()[0].RootAttributes[0].second, ""); // nothing offered, nothing sent

    // A root without attributes: accepted with nothing in it.
    Server.WindowsLogin().Attributes.clear();
    // The same answer object still holds "token-1" from the query before. Its empty token below
    // therefore also shows that a query clears the answer first.
    ASSERT_TRUE(QueryWindowsLogin(Page(), answer));
    EXPECT_EQ(answer.ValidationResult, 0);
    EXPECT_TRUE(answer.SAMLToken.empty());
    // Plain HTTP is never asked: the answer's token signs the user in.
    Server.ClearRequests();
    EXPECT_FALSE(QueryWindowsLogin(
        UTF8Decode("http://127.0.0.1:" + std::to_string(Server.PlainPort()) + "/sts/wauth.api"), answer));
    // The empty log shows that the address was turned down before a request went out, not after a
    // refusal by the server.
    EXPECT_TRUE(PageRequests().empty());
}

TEST_F(WindowsLoginTest, ABasicOnlyServerFailsWithoutThePasswordEverBeingSent) {
    TWindowsLoginAnswer answer;
    // The first request carries no credentials. Its 401 offers Basic alone, the selection gives 0,
    // and the query ends there, so one request is logged with nothing in its authorization.
    EXPECT_FALSE(QueryWindowsLoginWithCredentials(u"ada", u"secret", Page(), answer));
    EXPECT_EQ(answer.StatusCode, 401);
    ASSERT_EQ(PageRequests().size(), 1u); // stopped after the first 401
    EXPECT_EQ(PageRequests()[0].RootAttributes[0].second, "");
    // The integrated form tries once more and fails at the second 401 in a row.
    Server.ClearRequests();
    // This form does not look at the offered schemes. The first 401 is remembered and the second
    // equals it, which makes two requests.
    EXPECT_FALSE(QueryWindowsLogin(Page(), answer));
    EXPECT_EQ(answer.StatusCode, 401);
    EXPECT_EQ(PageRequests().size(), 2u);
    // Searching backwards from position 0 tests for a prefix: npos means that the value does not
    // begin with "Basic".
    for (const auto& r : PageRequests())
        EXPECT_EQ(r.RootAttributes[0].second.rfind("Basic", 0), std::string::npos);
}

// Stands in for the main window and records dialogs and quit requests instead of showing them.
// Messages are still processed, so work queued for the main thread can go on while the controller
// waits.
struct TDialogs : IViewMain {
    std::vector<String> Messages;
    int Quit = 0;
    void ShowConnected(bool) override {}
    void ShowReConnecting(bool) override {}
    void Disconnect(bool, bool) override {}
    void BringToFrontOrHide() override {}
    bool IsKeyDown(uint16_t) override { return false; }
    void ExecuteProcessMessages() override { ProcessMessages(); }
    void InitializeMeetingInformation() override {}
    void ShowMessageDialog(const String& lTitle, const String& lText, const String& lButton) override {
        // Title, text and button are joined into one string, as in "Error: Login failed... [OK]",
        // so that a single comparison covers all three.
        Messages.push_back(lTitle + u": " + lText + u" [" + lButton + u"]");
    }
    void Close() override {}
    void QuitApplication() override { ++Quit; }
    void ShowLoginForm() override {}
};

TEST_F(WindowsLoginTest, TheDedicatedServersVerdictsAndTheTokenSignIn) {
    vxtest::TempDir dir;
    // Sends the settings files into the temporary folder instead of the user's own. Declared after
    // the folder, it is undone before the folder is removed.
    vxtest::ScopedEnv data{"XDG_DATA_HOME", dir.File("data")};
    Server.WindowsLogin().Schemes.clear();
    const struct {
        const char* Code;
        const char16_t* Text;
    } cRefusals[] = {
        {"1", u"Error: Invalid Credentials. A correct user name and password is required. Please try again. [OK]"},
        {"2", u"Error: Login failed. Check your account details and try again, or contact your system "
              u"administrator. [OK]"},
        {"3", u"Error: Login failed. Check your account details and try again, or contact your system "
              u"administrator. [OK]"},
    };
    // Each code gets a new controller and a new recorder, so the counts start from zero. Codes 2
    // and 3 lead to the same text; code 1 has its own.
    for (const auto& c : cRefusals) {
        Server.WindowsLogin().Attributes = {{"ValidationResultCode", c.Code}};
        TLQLogic logic;
        TDialogs main;
        logic.FViewMain = &main;
        logic.SetCredentials(u"ada", {});
        logic.InitializeSettingsFiles();
        // The refusals below depend on single sign-on being on in fresh settings. Asserted here, a
        // changed default shows up at once and not as a missing dialog.
        ASSERT_TRUE(GetActiveSettingsDao()->GetSingleSignOn());
        logic.GetConnectionInfo().FActiveDirectoryAvailable = true;
        logic.SetConnectionEnvironment(ceLocalInstall);
        logic.SetAccessPointServerAddress(UTF8Decode("localhost:" + std::to_string(Server.TLSPort())));
        // The environment, address and directory flag are set before this call, as it runs the
        // login with them. The checks follow without waiting, so the verdict must have been dealt
        // with by the time it returns.
        logic.SetupDedicatedLogin();
        // Comparing the whole list also rules out a second dialog after the first.
        EXPECT_EQ(main.Messages, std::vector<String>{c.Text}) << c.Code;
        EXPECT_EQ(main.Quit, 1) << c.Code;
        EXPECT_EQ(logic.GetConnectionStatus(), csNone);
    }
    // Code 0 with a token is the accepted case: the controller must keep the token and mark the
    // login as passed through.
    Server.WindowsLogin().Attributes = {{"ValidationResultCode", "0"}, {"SAMLToken", "token-7"}};
    TLQLogic logic;
    TDialogs main;
    logic.FViewMain = &main;
    logic.SetCredentials(u"ada", {});
    logic.InitializeSettingsFiles();
    logic.GetConnectionInfo().FActiveDirectoryAvailable = true;
    logic.SetConnectionEnvironment(ceLocalInstall);
    logic.SetAccessPointServerAddress(UTF8Decode("localhost:" + std::to_string(Server.TLSPort())));
    logic.SetupDedicatedLogin();
    EXPECT_TRUE(logic.GetLoginWasSSOPassThrough());
    EXPECT_EQ(logic.GetSAMLToken(), u"token-7");
    EXPECT_TRUE(logic.GetConnectionInfo().FUseActiveDirectory);
    // The name taken over is that of the signed-in system user, not the "ada" set as credentials
    // above.
    EXPECT_EQ(logic.GetConnectionInfo().FSSOUserName, GetWindowsUserName());
    EXPECT_TRUE(main.Messages.empty());
    // Session, hooks and address outlive the controller, so they are reset by hand. The loop then
    // empties the queue of finished responses, which a later test could otherwise read as its own.
    SetAPSSession(nullptr);
    SetAPSControllerHooks({});
    APSAddress.clear();
    while (GlobalHTTP().GetResponses().Read()) {
    }
}

// A realm of its own (an MIT KDC on loopback) and Apache with mod_auth_gssapi in front of the page, one
// port asking Negotiate and one Basic only. Apache's workers run as nobody, so its files lie in a folder
// of their own that they can read, removed at the end.
class KerberosDeployment {
  public:
    bool Ok = false;
    std::string Why;
    int KdcPort = 0, NegotiatePort = 0, BasicPort = 0;

    // Builds the realm step by step, and each step needs the one before: configuration, database
    // and principals, KDC, the user's ticket, then Apache. A failure does not throw; it returns
    // with Ok still false and, in most cases, the reason in Why.
    KerberosDeployment() {
        for (const char* program : {"krb5kdc", "kdb5_util", "kadmin.local", "kinit", "apache2"})
            if (vxtest::FindProgram(program).empty()) {
                // The word "missing" at the start matters: the test looks for it to tell an
                // uninstalled program from a failed start.
                Why = std::string("missing test peer: ") + program;
                return;
            }
        const std::string modules = "/usr/lib/apache2/modules/";
        if (!std::filesystem::exists(modules + "mod_auth_gssapi.so")) {
            Why = "missing test peer: libapache2-mod-auth-gssapi";
            return;
        }
        // An array and not a constant, because mkdtemp writes the final name over the X
        // characters. The folder is created for its owner alone, hence the wider mode set
        // afterwards for Apache's workers.
        char folder[] = "/tmp/vx-kerberos-XXXXXX";
        if (!::mkdtemp(folder)) return;
        // Stored after the folder exists, so the destructor has nothing to remove when creating it
        // failed.
        FDir = folder;
        ::chmod(folder, 0755);
        KdcPort = vxtest::FreePort();
        NegotiatePort = vxtest::FreePort();
        BasicPort = vxtest::FreePort();
        // Lookups through DNS are off and the KDC is named by address, so the realm works without
        // a network. Turning off name canonicalization keeps the service name at HTTP/localhost,
        // the principal made below. The preference limit of 1 makes clients try TCP first.
        Write("krb5.conf", "[libdefaults]\n default_realm = VX.TEST\n dns_lookup_kdc = false\n"
                           " dns_lookup_realm = false\n rdns = false\n dns_canonicalize_hostname = false\n"
                           " udp_preference_limit = 1\n[realms]\n VX.TEST = {\n  kdc = 127.0.0.1:" +
                               std::to_string(KdcPort) + "\n }\n[domain_realm]\n localhost = VX.TEST\n");
        Write("kdc.conf", "[kdcdefaults]\n kdc_ports = " + std::to_string(KdcPort) +
                              "\n kdc_tcp_ports = " + std::to_string(KdcPort) +
                              "\n[realms]\n VX.TEST = {\n"
                              "  database_name = " +
                              File("principal") + "\n  key_stash_file = " + File("stash") +
                              "\n }\n[logging]\n kdc = FILE:" + File("kdc.log") + "\n");
        // Set before the first Kerberos program runs, since child processes inherit these
        // variables. The test's own process needs them as well: its HTTP client finds the ticket
        // through KRB5CCNAME.
        FConfig.emplace("KRB5_CONFIG", File("krb5.conf"));
        FProfile.emplace("KRB5_KDC_PROFILE", File("kdc.conf"));
        FCache.emplace("KRB5CCNAME", "FILE:" + File("ccache"));
        // Takes the arguments by value because it replaces the program name with the full path.
        // The output of a failed command is added to Why.
        const auto run = [&](std::vector<std::string> lArgs) {
            lArgs[0] = vxtest::FindProgram(lArgs[0]);
            std::string out;
            const int status = vxtest::RunCommand(lArgs, &out);
            if (status != 0) Why += lArgs[0] + ": " + out;
            return status == 0;
        };
        // The chain stops at the first failure. The -s option stores the master key so that the
        // KDC can start without a prompt; the service gets a random key, which ktadd then writes
        // to the keytab Apache reads.
        if (!run({"kdb5_util", "-r", "VX.TEST", "create", "-s", "-P", "master-password"}) ||
            !run({"kadmin.local", "-r", "VX.TEST", "-q", "addprinc -pw user-password " + User()}) ||
            !run({"kadmin.local", "-r", "VX.TEST", "-q", "addprinc -randkey HTTP/localhost"}) ||
            !run({"kadmin.local", "-r", "VX.TEST", "-q", "ktadd -k " + File("http.keytab") + " HTTP/localhost"}))
            return;
        ::chmod(File("http.keytab").c_str(), 0644);
        // With -n the KDC stays in the foreground, so the child process held here is the KDC
        // itself and can be stopped. Its port must answer before kinit asks for a ticket.
        if (!FKdc.Start({vxtest::FindProgram("krb5kdc"), "-n", "-r", "VX.TEST"}, File("kdc.out")) ||
            !vxtest::WaitPort(KdcPort)) {
            Why = "the KDC did not start: " + vxtest::ReadFileBytes(File("kdc.out"));
            return;
        }
        Write("password", "user-password\n");
        std::string out;
        // The shell is there for the input redirection: kinit reads the password from the file
        // instead of a terminal. The ticket lands in the cache named by KRB5CCNAME.
        if (vxtest::RunCommand(
                {"/bin/sh", "-c", "'" + vxtest::FindProgram("kinit") + "' " + User() + " < '" + File("password") + "'"},
                &out) != 0) {
            Why = "kinit: " + out;
            return;
        }
        std::filesystem::copy_file(vxtest::TestPki().File("server.crt"), File("server.crt"));
        std::filesystem::copy_file(vxtest::TestPki().File("server.key"), File("server.key"));
        ::chmod(File("server.key").c_str(), 0644);
        std::filesystem::create_directories(File("www/sts"));
        // The page is a plain file, the same for whoever gets in, so receiving its token shows
        // that Apache granted access. Who was let in has to be read from the access log.
        Write("www/sts/wauth.api", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<WindowsLogin "
                                   "ValidationResultCode=\"0\" SAMLToken=\"kerberos-token\" "
                                   "DirectoryServer=\"kdc.vx.test\"/>\n");
        ::chmod(File("www").c_str(), 0755);
        ::chmod(File("www/sts").c_str(), 0755);
        ::chmod(File("www/sts/wauth.api").c_str(), 0644);
        Write("users", "alice:$apr1$Q1f0pA1v$1UeGz3x1lK3m5t0B1w8Y0/\n");
        // Both ports share the certificate and the document folder and differ in their
        // authentication lines alone. "Require valid-user" is what makes a request without a login
        // end in 401.
        const auto host = [&](int lPort, const std::string& lAuth) {
            return "<VirtualHost 127.0.0.1:" + std::to_string(lPort) + ">\n SSLEngine on\n SSLCertificateFile " +
                   File("server.crt") + "\n SSLCertificateKeyFile " + File("server.key") + "\n DocumentRoot " +
                   File("www") + "\n <Location /sts>\n" + lAuth +
                   "  Require valid-user\n </Location>\n"
                   "</VirtualHost>\n";
        };
        // The access log format is part of the test: user, final status, path and port, with "-"
        // for a missing user. The searches further down are built from exactly this order.
        std::string conf = "ServerRoot " + FDir +
                           "\nServerName localhost\nListen 127.0.0.1:" + std::to_string(NegotiatePort) +
                           "\nListen 127.0.0.1:" + std::to_string(BasicPort) + "\nPidFile " + File("httpd.pid") +
                           "\nDefaultRuntimeDir " + FDir + "\nErrorLog " + File("error.log") +
                           "\nLogLevel info\nCustomLog " + File("access.log") + " \"%u %>s %U %p\"\n";
        // Apache can change its user only when started as root; otherwise it goes on as the user
        // running the test.
        if (::geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
        // The entry "ssl", for example, becomes "LoadModule ssl_module
        // /usr/lib/apache2/modules/mod_ssl.so".
        for (const char* m : {"mpm_prefork", "authn_core", "authz_core", "authz_user", "auth_gssapi", "auth_basic",
                              "authn_file", "ssl"})
            conf += std::string("LoadModule ") + m + "_module " + modules + "mod_" + m + ".so\n";
        // The service key comes from the keytab written above, and the mechanism is limited to
        // Kerberos.
        conf += host(NegotiatePort, "  AuthType GSSAPI\n  AuthName \"deployment\"\n  GssapiCredStore keytab:" +
                                        File("http.keytab") + "\n  GssapiAllowedMech krb5\n");
        conf += host(BasicPort, "  AuthType Basic\n  AuthName \"deployment\"\n  AuthUserFile " + File("users") + "\n");
        Write("httpd.conf", conf);
        // Its workers cannot write the test's private temporary folder, where the replay cache would go.
        FReplayCache.emplace("KRB5RCACHETYPE", "none");
        // With -X Apache runs as one process in the foreground, so stopping the child ends the
        // server. Both ports must answer before the deployment counts as ready.
        if (!FApache.Start({vxtest::FindProgram("apache2"), "-X", "-f", File("httpd.conf")}, File("apache.out")) ||
            !vxtest::WaitPort(NegotiatePort) || !vxtest::WaitPort(BasicPort)) {
            // Errors in the configuration appear on the console and later ones in the error log,
            // so both go into the reason.
            Why = "Apache did not start: " + vxtest::ReadFileBytes(File("apache.out")) +
                  vxtest::ReadFileBytes(File("error.log"));
            return;
        }
        Ok = true;
    }
    // The servers stop first because they still use the folder and its logs. The variables are
    // then restored in the reverse order of their setting, and the folder goes last. This also
    // runs after a constructor that returned early, when some members are still empty.
    ~KerberosDeployment() {
        FApache.Stop();
        FKdc.Stop();
        FReplayCache.reset();
        FCache.reset();
        FProfile.reset();
        FConfig.reset();
        if (!FDir.empty()) std::filesystem::remove_all(FDir);
    }
    std::string File(const std::string& lName) const { return FDir + "/" + lName; }
    // The principal of the user the test runs as: the integrated form signs on as that user.
    static std::string User() { return UTF8Encode(GetWindowsUserName()); }
    // Read anew from disk at each call, so a repeated call sees lines that Apache has written in
    // the meantime.
    std::string Log() const {
        return vxtest::ReadFileBytes(File("access.log")) + vxtest::ReadFileBytes(File("error.log"));
    }

  private:
    void Write(const std::string& lName, const std::string& lText) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next program opens the file.
        std::ofstream(File(lName), std::ios::binary) << lText;
    }
    std::string FDir;
    // Optional, because each variable is set at its own point in the constructor and must be
    // restored at a chosen point in the destructor.
    std::optional<vxtest::ScopedEnv> FConfig, FProfile, FCache, FReplayCache;
    vxtest::ChildProcess FKdc, FApache;
};

TEST(WindowsLoginWithKerberos, TheIntegratedFormSignsOnWithTheUsersTicketAndBasicIsNeverAnswered) {
    KerberosDeployment realm;
    if (!realm.Ok) {
        // Under CI a missing program is a failure, so that the test cannot silently drop out
        // there. Other causes, and a developer's machine without the programs, lead to a skip.
        if (vxtest::UnderCI() && realm.Why.rfind("missing", 0) == 0) FAIL() << realm.Why;
        GTEST_SKIP() << "no Kerberos deployment: " << realm.Why;
    }
    SetHttpCAFile(UTF8Decode(vxtest::TestPki().File("ca.crt")));
    const auto page = [](int lPort) {
        return UTF8Decode("https://localhost:" + std::to_string(lPort) + "/sts/wauth.api");
    };
    TWindowsLoginAnswer answer;
    // No login is passed in: the ticket fetched by kinit is the sole proof of identity, and it
    // belongs to the user the test runs as.
    EXPECT_TRUE(QueryWindowsLogin(page(realm.NegotiatePort), answer)) << realm.Log();
    EXPECT_EQ(answer.StatusCode, 200);
    EXPECT_EQ(answer.SAMLToken, u"kerberos-token");
    EXPECT_EQ(answer.DirectoryServer, u"kdc.vx.test");
    // Apache took the user's ticket.
    EXPECT_TRUE(RunUntil(
        [&] {
            return realm.Log().find(KerberosDeployment::User() + "@VX.TEST 200 /sts/wauth.api " +
                                    std::to_string(realm.NegotiatePort)) != std::string::npos;
        },
        10000))
        << realm.Log();
    // The credential form offers Negotiate too; a server that asks Basic only gets nothing.
    EXPECT_FALSE(QueryWindowsLoginWithCredentials(u"alice", u"user-password", page(realm.BasicPort), answer));
    EXPECT_EQ(answer.StatusCode, 401);
    // The leading "-" stands for a request without an accepted user.
    const std::string refused = "- 401 /sts/wauth.api " + std::to_string(realm.BasicPort);
    // Counts the matching lines, moving on by one character after each hit.
    const auto count = [&](const std::string& lLine) {
        size_t n = 0;
        for (size_t at = realm.Log().find(lLine); at != std::string::npos; at = realm.Log().find(lLine, at + 1))
            ++n;
        return n;
    };
    // Exactly one refusal shows that the credential form did not try again after the Basic
    // challenge.
    EXPECT_TRUE(RunUntil([&] { return count(refused) == 1; }, 10000)) << realm.Log(); // after the first 401
    EXPECT_FALSE(QueryWindowsLogin(page(realm.BasicPort), answer));
    EXPECT_EQ(answer.StatusCode, 401);
    // There is no fixture here to empty the CA file. The checks since it was set do not end the
    // test on failure, so this line is still reached.
    SetHttpCAFile(u"");
}

} // namespace
