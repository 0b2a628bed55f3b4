// The Windows-login page's two forms against the local presence server's page (its schemes and answers set
// by the test), and the controller's dedicated-server start with the page's verdicts.
#include "contacts/logic/LQ.HTTPAuthenticate.h"

#include <gtest/gtest.h>

#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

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
    std::vector<TvxPresenceServer::TLoggedRequest> PageRequests() const {
        std::vector<TvxPresenceServer::TLoggedRequest> out;
        for (const auto& r : Server.Requests())
            if (r.Command == "wauth") out.push_back(r);
        return out;
    }
};

TEST(WindowsLogin, TheFirstOfferedSchemeByPreference) {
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
    EXPECT_EQ(OfferedAuthSchemes(u"HTTP/1.1 401 Unauthorized\r\nwww-authenticate: Basic realm=\"x\"\r\n"
                                 u"WWW-Authenticate: NTLM\r\nX-Other: Negotiate\r\n"),
              cAuthSchemeBasic | cAuthSchemeNTLM);
    EXPECT_FALSE(GetWindowsUserName().empty());
}

TEST_F(WindowsLoginTest, TheAnswersAttributesAreReadAndThePageIsAskedWhateverThePath) {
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
    EXPECT_EQ(PageRequests()[0].Path, "/sts/wauth.api");
    EXPECT_EQ(PageRequests()[0].RootAttributes[0].second, ""); // nothing offered, nothing sent

    // A root without attributes: accepted with nothing in it.
    Server.WindowsLogin().Attributes.clear();
    ASSERT_TRUE(QueryWindowsLogin(Page(), answer));
    EXPECT_EQ(answer.ValidationResult, 0);
    EXPECT_TRUE(answer.SAMLToken.empty());
    // Plain HTTP is never asked: the answer's token signs the user in.
    Server.ClearRequests();
    EXPECT_FALSE(QueryWindowsLogin(
        UTF8Decode("http://127.0.0.1:" + std::to_string(Server.PlainPort()) + "/sts/wauth.api"), answer));
    EXPECT_TRUE(PageRequests().empty());
}

TEST_F(WindowsLoginTest, ABasicOnlyServerFailsWithoutThePasswordEverBeingSent) {
    TWindowsLoginAnswer answer;
    EXPECT_FALSE(QueryWindowsLoginWithCredentials(u"ada", u"secret", Page(), answer));
    EXPECT_EQ(answer.StatusCode, 401);
    ASSERT_EQ(PageRequests().size(), 1u); // stopped after the first 401
    EXPECT_EQ(PageRequests()[0].RootAttributes[0].second, "");
    // The integrated form tries once more and fails at the second 401 in a row.
    Server.ClearRequests();
    EXPECT_FALSE(QueryWindowsLogin(Page(), answer));
    EXPECT_EQ(answer.StatusCode, 401);
    EXPECT_EQ(PageRequests().size(), 2u);
    for (const auto& r : PageRequests())
        EXPECT_EQ(r.RootAttributes[0].second.rfind("Basic", 0), std::string::npos);
}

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
        Messages.push_back(lTitle + u": " + lText + u" [" + lButton + u"]");
    }
    void Close() override {}
    void QuitApplication() override { ++Quit; }
    void ShowLoginForm() override {}
};

TEST_F(WindowsLoginTest, TheDedicatedServersVerdictsAndTheTokenSignIn) {
    vxtest::TempDir dir;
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
    for (const auto& c : cRefusals) {
        Server.WindowsLogin().Attributes = {{"ValidationResultCode", c.Code}};
        TLQLogic logic;
        TDialogs main;
        logic.FViewMain = &main;
        logic.SetCredentials(u"ada", {});
        logic.InitializeSettingsFiles();
        ASSERT_TRUE(GetActiveSettingsDao()->GetSingleSignOn());
        logic.GetConnectionInfo().FActiveDirectoryAvailable = true;
        logic.SetConnectionEnvironment(ceLocalInstall);
        logic.SetAccessPointServerAddress(UTF8Decode("localhost:" + std::to_string(Server.TLSPort())));
        logic.SetupDedicatedLogin();
        EXPECT_EQ(main.Messages, std::vector<String>{c.Text}) << c.Code;
        EXPECT_EQ(main.Quit, 1) << c.Code;
        EXPECT_EQ(logic.GetConnectionStatus(), csNone);
    }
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
    EXPECT_EQ(logic.GetConnectionInfo().FSSOUserName, GetWindowsUserName());
    EXPECT_TRUE(main.Messages.empty());
    SetAPSSession(nullptr);
    SetAPSControllerHooks({});
    APSAddress.clear();
    while (GlobalHTTP().GetResponses().Read()) {
    }
}

} // namespace
