// The controller's start and end: one instance per user, the settings files and a damaged one, the version
// check handing the update to a stand-in loader, the close question and the problem report, against the
// local presence server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/Shared.DataFolder.h"
#include "common/vxCommon.h"
#include "common/vxCommonZLib.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.TestSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.Commands.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "loader/setup/Setup.Archive.h"
#include "platform/crash/CrashReporter.h"
#include "platform/rtl/Threads.h"
#include "platform/win/FileLock.h"
#include "platform/win/Registry.h"
#include "platform/win/UserFolder.h"
#include "testing/CodeSigningPki.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/RegistryHiveScope.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresencePeer.h"

namespace {

// The dialogs: lqtest::TRecordingDialogs, which notes what was asked and answers as the test sets.
struct TViews : IViewMain, IViewLogin, lqtest::TRecordingDialogs {
    // IViewMain
    int Closed = 0, Quit = 0, LoginForms = 0;
    // The two arguments of each call in order: whether to tell the server and whether to quit. The
    // close tests expect the pair true, true.
    std::vector<std::pair<bool, bool>> Disconnects;
    void ShowConnected(bool) override {}
    void ShowReConnecting(bool) override {}
    void Disconnect(bool lTellAPS, bool lQuitApp) override { Disconnects.emplace_back(lTellAPS, lQuitApp); }
    void BringToFrontOrHide() override {}
    bool IsKeyDown(uint16_t) override { return false; }
    // Does real work, unlike most calls of this view: queued messages are handled when the
    // controller asks for it.
    void ExecuteProcessMessages() override { ProcessMessages(); }
    void InitializeMeetingInformation() override {}
    std::vector<String> Messages;
    void ShowMessageDialog(const String& lTitle, const String& lText, const String&) override {
        Messages.push_back(lTitle + u": " + lText);
    }
    // Counted only. Nothing closes, so a test can go on after an update was handed over.
    void Close() override { ++Closed; }
    void QuitApplication() override { ++Quit; }
    void ShowLoginForm() override { ++LoginForms; }
    // IViewLogin
    std::vector<String> Errors;
    bool GetShowConnecting() override { return false; }
    void SetShowConnecting(bool) override {}
    void ShowError(const String& lText, bool) override { Errors.push_back(lText); }
    void HideError() override {}
    TPresenceState GetLoginStatus() override { return csOnline; }
};

// A program that writes each of its arguments on a line of lRecord.
void WriteRecorder(const std::string& lPath, const std::string& lRecord) {
    // The folder is made first, because opening a file for writing does not create the folders
    // above it.
    std::filesystem::create_directories(std::filesystem::path(lPath).parent_path());
    {
        // The inner block closes the stream before the script is used. Until then its text may
        // still sit in the buffer, and Linux refuses to run a file that is open for writing. The
        // script appends, so a second start would add lines instead of hiding the first.
        std::ofstream script(lPath);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << lRecord << "'\n";
    }
    ::chmod(lPath.c_str(), 0755);
}

// Counts line ends, so a last line that is still being written is left out.
size_t Lines(const std::string& lText) {
    return size_t(std::count(lText.begin(), lText.end(), '\n'));
}

TEST(InstanceLock, OneInstancePerUserAndAnEndedOneBlocksNothing) {
    std::unique_ptr<TFileLock> first = TakeLQInstanceLock();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::exists(PrivateUserFolder() + "/VXLQMTX"));
    // The second attempt comes from the same process and still fails, so the test needs no second
    // program. The empty pointer is what tells the caller.
    EXPECT_FALSE(TakeLQInstanceLock());
    first.reset();
    // The file stays; the lock went with its holder.
    EXPECT_TRUE(std::filesystem::exists(PrivateUserFolder() + "/VXLQMTX"));
    // The temporary object takes the lock and gives it up at the end of this statement, leaving
    // nothing held for later tests.
    EXPECT_TRUE(TakeLQInstanceLock());
}

// Each test with its own data folder.
struct SettingsFilesTest : ::testing::Test {
    // Must stay above Data, whose initial value uses it. Members are built in this order and
    // destroyed in reverse, so the environment variable is put back before the folder goes.
    vxtest::TempDir Dir;
    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    void Write(const String& lFile, const std::string& lText) {
        std::filesystem::create_directories(std::filesystem::path(UTF8Encode(lFile)).parent_path());
        // The stream is a temporary object: it is flushed and closed at the end of the statement,
        // so the bytes are on disk before the next step. Binary mode keeps them exactly as given.
        std::ofstream(UTF8Encode(lFile), std::ios::binary) << lText;
    }
    std::string Read(const String& lFile) { return vxtest::ReadFileBytes(UTF8Encode(lFile)); }
    bool Exists(const String& lFile) { return std::filesystem::exists(UTF8Encode(lFile)); }
};

// Two controllers run one after the other on the same data folder. The first meets the damaged
// files and stores new values; the second shows that those values were saved and are read back.
TEST_F(SettingsFilesTest, ADamagedFileIsKeptBesideAndReplacesAnOlderDamagedOneAndTheDefaultsApply) {
    const String settings = GetLQFileName(cLQSettingsFileSuffix);
    Write(settings, "damaged <settings");
    // The text differs from the damaged file's, so the later comparison can tell whether this
    // older copy was really replaced.
    Write(settings + u"_error", "older damage");
    Write(GetCommonSettingsFileName(), "not xml at all");
    // One exception for each of the two damaged files. The other stores are simply missing in the
    // new folder and are not expected to log anything.
    vxtest::ExpectLoggedExceptions logged(u"LoadXMLFileDocument", 2);
    {
        // Lives only in this block. Its end saves and withdraws the stores, which both the null
        // check and the second controller below depend on.
        TLQLogic logic;
        logic.SetCredentials(u"alice", u"x");
        logic.InitializeSettingsFiles();
        EXPECT_EQ(Read(settings + u"_error"), "damaged <settings");
        EXPECT_EQ(Read(GetCommonSettingsFileName() + u"_error"), "not xml at all");
        ASSERT_TRUE(logic.GetLQSettingsData());
        EXPECT_EQ(GetLQSettingsFiles().Settings, logic.GetLQSettingsData());
        EXPECT_EQ(GetActiveSettingsDao()->GetAppCloseAction(), 0);
        // The data objects read under the signed-in account's DN.
        String dn;
        // The name comes from OnGetDN, which answers with the login set by SetCredentials.
        EXPECT_EQ(logic.GetLQSettingsData()->GetDN(), u"alice");
        GetActiveSettingsDao()->SetAppCloseAction(2);
        // Gives the accounts file its first login, from which InitializeSettingsFiles takes the
        // last user in the second run.
        logic.GetAccountData()->AddUser(0, u"alice", u"");
    }
    EXPECT_EQ(GetLQSettingsFiles().Settings, nullptr);
    // What the program stored comes back, and the first account is the last user.
    TLQLogic again;
    again.SetCredentials(u"alice", u"x");
    again.InitializeSettingsFiles();
    EXPECT_EQ(again.GetLastDN(), u"alice");
    EXPECT_EQ(GetActiveSettingsDao()->GetAppCloseAction(), 2);
    // Reloading reads the file again: a change on disk comes in.
    again.ReloadLQSettings();
    // ReloadLQSettings does not save its copy in memory, so the 2 has to come from the file.
    EXPECT_EQ(GetActiveSettingsDao()->GetAppCloseAction(), 2);
    // The reload makes a new data object. Comparing the pointers shows that the new one was
    // published, not the freed one.
    EXPECT_EQ(GetLQSettingsFiles().Settings, again.GetLQSettingsData());
}

TEST_F(SettingsFilesTest, TheLogFolderIsTheUsersDataFolder) {
    // The log folder belongs to the whole process. It is remembered here and put back before the
    // first expectation, so a failure does not leave later tests logging to this folder.
    const String before = GetLogFolder();
    // Emptied first, so the value read below can only come from InitVariables.
    SetLogFolder(u"");
    TLQLogic logic;
    logic.InitVariables();
    const String folder = GetLogFolder();
    SetLogFolder(before);
    EXPECT_EQ(folder, IncludeTrailingPathDelimiter(GetDataFolder()));
    EXPECT_EQ(folder.back(), u'/');
    EXPECT_NE(folder.find(u"/Quorvane/"), String::npos) << UTF8Encode(folder);
}

struct StartUpTest : ::testing::Test {
    // Must be declared before Server, which is a reference into it.
    vxtest::PresencePeer Peer;
    TvxPresenceServer& Server = Peer.Server;
    vxtest::TempDir Dir;
    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    std::unique_ptr<TLQLogic> Logic;
    // Members are destroyed in reverse order, so the views would go before the controller that
    // points to them. TearDown therefore resets Logic itself while they still exist.
    TViews Views;
    std::string Record;

    void SetUp() override {
        Server.AddAccount({"alice", "wonder", "Alice", {}, true});
        Server.AddAccount({"bob", "builder", "Bob", {}, true});
        ASSERT_TRUE(Peer.Start());
        Logic = std::make_unique<TLQLogic>();
        // Makes this the process's controller, through which ProblemReportHandler finds its way to
        // SendProblemReport.
        SetLQLogic(Logic.get());
        Logic->InitializeSettingsFiles();
        Logic->InitObjects();
        // One object plays all three views, so a test finds everything the controller showed or
        // asked in one place.
        Logic->FViewMain = &Views;
        Logic->FViewLogin = &Views;
        Logic->FViewDialog = &Views;
        // The local environment goes with the test server's address. Tests that need the cloud's
        // behaviour switch over after signing in.
        Logic->SetConnectionEnvironment(ceLocalInstall);
        Logic->SetAccessPointServerAddress(Peer.AccessPoint());
        Logic->SetCredentials(u"alice", u"wonder");
        // The slash at the end is needed: DoUpdate adds "loader" directly to the folder.
        Logic->SetProgramFolder(UTF8Decode(Dir.File("bin/")));
        // Below the 200, 210 and 987 that the tests set as the server's versions, so each of them
        // counts as newer.
        Logic->SetBuildNumber(100);
        Record = Dir.File("argv.txt");
    }
    // Clears what outlives the controller: the session, its hooks, the address, the session ID and
    // the account data are global. The controller goes first, because it may still use them while
    // it ends.
    void TearDown() override {
        Logic.reset();
        SetAPSSession(nullptr);
        SetAPSControllerHooks({});
        APSAddress.clear();
        APSSessionID.clear();
        GetLQAccountData().Clear();
        // Takes out the HTTP responses still waiting, so the next test does not receive the
        // answers to this one's requests.
        while (GlobalHTTP().GetResponses().Read()) {
        }
    }
    // The connection is complete only after messages have been handled, so this waits for the
    // connected state. False means that the time limit ran out.
    bool SignedIn() {
        Logic->DoLogin();
        return RunUntil([&] { return Logic->GetConnected(); }, 30000);
    }
    int Count(const std::string& lCommand) const {
        int n = 0;
        for (const auto& r : Server.Requests())
            n += r.Command == lCommand;
        return n;
    }
};

// The server's layers reach the account entry and the common settings (proxy, language) as well as the
// program's options.
TEST_F(StartUpTest, TheServersProfileReachesTheAccountTheCommonSettingsAndTheOptions) {
    // Set before the sign-in, which is when the client receives it. The first three entries forbid
    // the user's own value; AwaySeconds says nothing about that.
    Server.Service().ClientSettings = "<s><e name=\"ProxyAddress\" allowsoverride=\"false\">proxy.corp</e>"
                                      "<e name=\"Language\" allowsoverride=\"false\">de-DE</e>"
                                      "<e name=\"AutoLogin\" allowsoverride=\"false\">0</e>"
                                      "<e name=\"AwaySeconds\">300</e></s>";
    Logic->GetAccountData()->AddUser(0, u"alice", u"");
    // The user is added to both files, so that an active account exists and the server's values
    // have an entry to land in.
    GetLQSettingsFiles().Settings->AddUser(0, u"alice");
    TXMLAccountInfo* account = GetLQSettingsFiles().Accounts->GetActiveAccount();
    ASSERT_NE(account, nullptr);
    // Starts as true, so finding false after the sign-in can only be the server's doing.
    account->GetAutoLogin().SetValue(true);
    ASSERT_TRUE(SignedIn());
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    EXPECT_EQ(dao->GetProxyAddress(), u"proxy.corp");
    // A locked entry takes the call without complaint, but the next read still gives the server's
    // value.
    dao->SetProxyAddress(u"elsewhere");
    EXPECT_EQ(dao->GetProxyAddress(), u"proxy.corp") << "the server does not let the user change it";
    EXPECT_EQ(dao->GetLanguage(), u"de-DE");
    account = GetLQSettingsFiles().Accounts->GetActiveAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_FALSE(account->GetAutoLogin().GetValue());
    EXPECT_EQ(dao->GetAwaySeconds(), 300);
}

TEST_F(StartUpTest, AServerMinimumAboveTheOwnBuildSignsOutAndAsksForTheRequiredUpdate) {
    WriteRecorder(Dir.File("bin/loader"), Record);
    Server.Service().MinVersion = "200";
    Server.Service().CurrentVersion = "210";
    Server.Service().UpdateMode = lqAutoUpdate;
    Views.Yes = true;
    // SignedIn is not used here, because this sign-in does not end connected. The flag and the
    // disconnect request are checked without a wait: both have happened by the time DoLogin
    // returns.
    Logic->DoLogin();
    EXPECT_TRUE(Logic->GetDisconnectForUpgrade());
    EXPECT_EQ(Count("disconnect"), 1);
    // The idle monitor asks once the program is signed out, and a yes hands the update to the loader.
    ASSERT_TRUE(RunUntil([&] { return !vxtest::ReadFileBytes(Record).empty(); }, 30000));
    // Exactly one question, although timers keep running: ShowUpdateDialog switches them off while
    // it asks.
    ASSERT_EQ(Views.Asked.size(), 1u);
    EXPECT_EQ(Views.Asked[0], u"Quorvane update is required | You must upgrade Quorvane in order to login.\n"
                              u"If you cancel this upgrade, you will not be able to login.");
    // The whole file is compared, so this also shows that the loader was started once and with one
    // argument. The address is the local server's and carries no version.
    EXPECT_EQ(vxtest::ReadFileBytes(Record), "/UPDATE=" + UTF8Encode(Peer.Base()) + "u/lqsetup.exe\n");
    EXPECT_TRUE(Logic->FFormMainOKToClose);
    EXPECT_EQ(Views.Closed, 1);
    // Cleared again by now, so the required update is not asked for a second time.
    EXPECT_FALSE(Logic->GetDisconnectForUpgrade());
    EXPECT_FALSE(Logic->GetConnected());
}

#if defined(VX_LOADER_PROGRAM) && defined(VX_SETUP_STUB) && defined(VX_SETUP_HOST)
// "Check for Updates" with a newer build on the server: the loader beside the program takes the update
// from the service host of its settings, checks its signer and version, and the setup replaces the program.
TEST_F(StartUpTest, AnUpdateThroughTheLoaderReplacesTheProgramFromTheSetupHost) {
    for (const char* tool : {"openssl", "osslsigncode", "x86_64-w64-mingw32-gcc", "i686-w64-mingw32-gcc"})
        VX_REQUIRE_PROGRAM(tool);
    const vxtest::TCodeSigningPki& pki = vxtest::CodeSigningPki();
    ASSERT_TRUE(pki.Ok) << pki.Error;
    vxtest::TempDir site, temp;
    const std::string bin = Dir.File("bin");
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(VX_LOADER_PROGRAM, bin + "/loader");
    // The old program and its version file. The setup is expected to replace both, which is how
    // the test sees that the update went through.
    std::ofstream(bin + "/lq") << "#!/bin/sh\necho old\n";
    std::ofstream(bin + "/lq.version") << "1.0.0.1\n";

    vxtest::ChildProcess host;
    // Port 0 lets the system choose a free one, so parallel runs do not collide. The real number
    // has to be read from the host's log.
    ASSERT_TRUE(host.Start({VX_SETUP_HOST, "--port", "0", "--root", site.Path(), "--certificate",
                            vxtest::TestPki().File("server.crt"), "--key", vxtest::TestPki().File("server.key")},
                           temp.File("host.log")));
    std::string port;
    ASSERT_TRUE(RunUntil(
        [&] {
            const std::string log = vxtest::ReadFileBytes(temp.File("host.log"));
            const size_t at = log.find("listening on 127.0.0.1:");
            // The text searched for is 23 characters long. If it starts at 0 and the line ends at
            // position 27, the port is the 27 - 0 - 23 = 4 characters in between.
            if (at != std::string::npos) port = log.substr(at + 23, log.find('\n', at) - at - 23);
            return !port.empty();
        },
        30000));
    // The folder has to match the address DoUpdate builds for version 987, with the number filled
    // up to five digits.
    const std::string setup = site.File("setup/lq/00987/lqsetup.exe");
    std::filesystem::create_directories(site.File("setup/lq/00987"));
    std::string error;
    ASSERT_TRUE(WriteSetup(VX_SETUP_STUB, setup, {"1.0.0.987", {"lq"}},
                           {{'f', 0755, "lq", "#!/bin/sh\necho new\n", {}}}, error))
        << error;
    // The signature is a separate file beside the setup, with ".sig" added to its name. It is made
    // last, since it must cover the finished setup.
    ASSERT_EQ(vxtest::RunCommand({"openssl", "cms", "-sign", "-binary", "-in", setup, "-signer", pki.File("maker.crt"),
                                  "-inkey", pki.File("maker.key"), "-certfile", pki.File("ca.crt"), "-md", "sha256",
                                  "-outform", "DER", "-out", setup + ".sig"}),
              0);
    // LQUpdateHost reads the ServiceHost line of this same file, so the address in the loader's
    // argument names a host that the loader accepts.
    std::ofstream(bin + "/loader.conf") << "ServiceHost=127.0.0.1:" << port
                                        << "\nTrustBundle=" << pki.File("bundle.pem")
                                        << "\nSignerName=" << vxtest::TCodeSigningPki::cSignerName
                                        << "\nIssuer=" << vxtest::TCodeSigningPki::cIssuer
                                        << "\nSubject=" << vxtest::TCodeSigningPki::cSubjectComma
                                        << "\nCAFile=" << vxtest::TestPki().File("ca.crt") << "\n";
    // Started programs inherit the environment, so the loader needs no screen and keeps its
    // temporary files in the test's folder.
    vxtest::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    vxtest::ScopedEnv tmp{"TMPDIR", temp.Path()};

    Server.Service().CurrentVersion = "987";
    Server.Service().UpdateMode = lqManualUpdate;
    ASSERT_TRUE(SignedIn());
    // Switched only after the sign-in, which had to go to the test server. From here on the
    // setting decides where the update comes from.
    Logic->SetConnectionEnvironment(ceTobrelCloud);
    Views.Yes = true;
    Logic->DoCheckForUpdates();
    EXPECT_EQ(Views.Closed, 1);
    // The loader and the setup run as separate processes, so the version file is polled. The limit
    // is longer than elsewhere because a download, the checks and the setup must fit into it.
    ASSERT_TRUE(RunUntil([&] { return vxtest::ReadFileBytes(bin + "/lq.version") == "1.0.0.987\n"; }, 120000))
        << vxtest::ReadFileBytes(temp.File("host.log"));
    EXPECT_EQ(vxtest::ReadFileBytes(bin + "/lq"), "#!/bin/sh\necho new\n");
    // The host answered the request for the signature, so the loader did fetch it and not just the
    // setup.
    EXPECT_NE(vxtest::ReadFileBytes(temp.File("host.log")).find("GET /setup/lq/00987/lqsetup.exe.sig 200"),
              std::string::npos);
}
#endif

TEST_F(StartUpTest, ANewerBuildIsOfferedAndTheLoaderGetsTheCloudsSetupAddress) {
    WriteRecorder(Dir.File("bin/loader"), Record);
    Server.Service().CurrentVersion = "987";
    Server.Service().UpdateMode = lqManualUpdate;
    ASSERT_TRUE(SignedIn());
    EXPECT_EQ(Views.Closed, 0); // a manual update does not start by itself
    // The sign-in went to the test server; now the update address is the cloud's. Nothing is
    // downloaded from there, because the loader is only the recording script.
    Logic->SetConnectionEnvironment(ceTobrelCloud);
    Views.Yes = false;
    Logic->DoCheckForUpdates();
    EXPECT_EQ(Views.Asked.back(), u"An update to Quorvane is available | Do you want to update Quorvane?");
    // After a no the program stays open, and the same command can ask again.
    EXPECT_EQ(Views.Closed, 0);
    Views.Yes = true;
    Logic->DoCheckForUpdates();
    // The script runs in its own process, so its record may appear only after DoCheckForUpdates
    // has returned.
    ASSERT_TRUE(RunUntil([&] { return !vxtest::ReadFileBytes(Record).empty(); }, 30000));
    // Version 987 appears as 00987 in the path. The folder has no loader.conf, so the host is the
    // built-in one.
    EXPECT_EQ(vxtest::ReadFileBytes(Record),
              "/UPDATE=http://" + UTF8Encode(String(cLQUpdateHost)) + "/setup/lq/00987/lqsetup.exe\n");
    EXPECT_EQ(Views.Closed, 1);
    // Up to date: said so, nothing started.
    Logic->SetBuildNumber(987);
    // The accepted update above left the flag true. It is reset so that the last expectation of
    // this test means something.
    Logic->FFormMainOKToClose = false;
    Logic->DoCheckForUpdates();
    EXPECT_EQ(Views.Asked.back(), u"info: Your software is up to date! | There is no update available at this time.");
    // Without the loader: an error, and the program stays.
    Logic->SetBuildNumber(100);
    // IsExecutable now finds no file, so DoUpdate stops before it sets the close flag.
    std::filesystem::remove(Dir.File("bin/loader"));
    Logic->DoCheckForUpdates();
    EXPECT_EQ(Views.Asked.back(),
              u"error: Update loader not found | The automatic updater is missing. Quorvane cannot be updated.");
    EXPECT_FALSE(Logic->FFormMainOKToClose);
}

TEST_F(StartUpTest, DecliningTheOfferedUpdateStopsTheChecksForThisRun) {
    // Views.Yes is not set in this test: the recorder's initial answer has to be no.
    Server.Service().CurrentVersion = "987";
    ASSERT_TRUE(SignedIn());
    Logic->SetConnectionEnvironment(ceTobrelCloud);
    GetActiveSettingsDao()->SetProgramUpdate(0); // ask about every update
    // Makes sure that the timer runs beforehand, or finding it off at the end would prove nothing.
    ASSERT_TRUE(Logic->GetTimerUpdate().GetEnabled());
    // The update timer's check: the next poll asks for the versions, and the answer brings the question.
    Logic->GetTimerUpdate().OnTimer(&Logic->GetTimerUpdate());
    ASSERT_TRUE(RunUntil([&] { return !Views.Asked.empty(); }, 30000));
    EXPECT_EQ(Views.Asked[0], u"An update to Quorvane is available | Do you want to update Quorvane?");
    // ShowUpdateDialog restores the timers before it returns, so the timer is off here because of
    // the refusal, not because of the question.
    EXPECT_FALSE(Logic->GetTimerUpdate().GetEnabled());
    EXPECT_EQ(Views.Closed, 0);
}

TEST_F(StartUpTest, TheCloseQuestionAndItsRememberedChoice) {
    ASSERT_TRUE(SignedIn());
    int minimised = 0;
    const auto minimise = [&] { ++minimised; };
    // Answer and Tick go into the dialog; the other fields are what must come out. The first row
    // ticks the box and cancels, and 0 must remain stored. The last row ticks it with the first
    // button, and 1 must be stored.
    const struct {
        TCloseAnswer Answer;
        bool Tick;
        bool OkToClose;
        int Minimised, Disconnects, Stored;
    } cCases[] = {
        {TCloseAnswer::Cancel, true, false, 0, 0, 0},      {TCloseAnswer::Closed, false, true, 0, 1, 0},
        {TCloseAnswer::FirstButton, false, true, 0, 1, 0}, {TCloseAnswer::SecondButton, false, false, 1, 0, 0},
        {TCloseAnswer::FirstButton, true, true, 0, 1, 1},
    };
    for (const auto& c : cCases) {
        // Each row starts from the same state, since a row may leave the flag set, and a stored 1
        // or 2 would keep the next question away.
        GetActiveSettingsDao()->SetAppCloseAction(0);
        Logic->FFormMainOKToClose = false;
        minimised = 0;
        Views.Disconnects.clear();
        Views.CloseAnswer = c.Answer;
        Views.Tick = c.Tick;
        Logic->DoCloseAction(minimise);
        EXPECT_EQ(Logic->FFormMainOKToClose, c.OkToClose) << int(c.Answer);
        EXPECT_EQ(minimised, c.Minimised) << int(c.Answer);
        EXPECT_EQ(int(Views.Disconnects.size()), c.Disconnects) << int(c.Answer);
        // Guarded by the expected count, because rows without a sign-out leave the list empty.
        if (c.Disconnects) EXPECT_EQ(Views.Disconnects[0], std::make_pair(true, true));
        EXPECT_EQ(GetActiveSettingsDao()->GetAppCloseAction(), c.Stored) << int(c.Answer);
    }
    // The user is signed in, so the first button reads "Log out and exit"; without a connection it
    // would be "Exit".
    EXPECT_EQ(Views.Asked.back(), u"Close Quorvane | You can log out and exit Quorvane, or minimize Quorvane to the "
                                  u"system tray.\nWhich Setting do you prefer? | Log out and exit | Minimize to tray | "
                                  u"Don't ask this again");
    // "Minimize to tray" with the box ticked stores 2: the next close minimises without a question.
    GetActiveSettingsDao()->SetAppCloseAction(0);
    Logic->FFormMainOKToClose = false;
    Views.CloseAnswer = TCloseAnswer::SecondButton;
    Views.Tick = true;
    minimised = 0;
    Logic->DoCloseAction(minimise);
    EXPECT_EQ(GetActiveSettingsDao()->GetAppCloseAction(), 2);
    // The number of questions so far. If it stays the same, the stored choice was followed without
    // asking.
    const size_t asked = Views.Asked.size();
    Logic->DoCloseAction(minimise);
    // One call from the button and one from the stored choice.
    EXPECT_EQ(minimised, 2);
    EXPECT_EQ(Views.Asked.size(), asked);
    EXPECT_FALSE(Logic->FFormMainOKToClose);
    GetActiveSettingsDao()->SetAppCloseAction(1);
    Logic->DoCloseAction(minimise);
    // The stored 1 sets the flag without a question, unlike the stored 2, which left it false.
    EXPECT_TRUE(Logic->FFormMainOKToClose);
    EXPECT_EQ(Views.Asked.size(), asked);
}

TEST_F(StartUpTest, AProblemReportLeavesOnlyAfterTheUserAgreed) {
    ASSERT_TRUE(SignedIn());
    // The own record, as the controller reads it once the polls are quiet.
    ASSERT_EQ(GetAPSSession()->GetAccount({}, GetLQAccountData()), cAPSResultOk);
    vxtest::TempDir reports;
    // Report files go into the temporary folder. The path is cleared again right after the second
    // report, before the checks that could end the test early.
    SetCrashReportOutputPath(UTF8Decode(reports.Path()));
    Views.Yes = false;
    // The error reaches SendProblemReport through the handler that InitializeSettingsFiles
    // registered in SetUp.
    StandardEurekaError(u"first trouble");
    ASSERT_EQ(Views.Asked.size(), 1u);
    // The first 23 characters are the dialog's title with the space after it, so the longer
    // explanation can change without breaking the test.
    EXPECT_EQ(Views.Asked[0].substr(0, 23), u"Send a problem report? ");
    EXPECT_EQ(Count("SetProblem"), 0);
    Views.Yes = true;
    StandardEurekaError(u"second trouble");
    SetCrashReportOutputPath(u"");
    ASSERT_EQ(Count("SetProblem"), 1);
    TvxPresenceServer::TLoggedRequest sent;
    for (const auto& r : Server.Requests())
        if (r.Command == "SetProblem") sent = r;
    // A map gives the parameters by name. Asking it for a missing name yields an empty string, so
    // an absent parameter fails its comparison instead of stopping the test.
    std::map<std::string, std::string> p(sent.Params.begin(), sent.Params.end());
    EXPECT_EQ(p["Step"], "8000");
    EXPECT_EQ(p["Failed"], "LQ");
    EXPECT_EQ(p["CN"], "Alice");
    EXPECT_EQ(p["UserID"], Server.AccountOid("alice"));
    EXPECT_EQ(p["Details"], "second trouble");
    EXPECT_FALSE(p["IP"].empty());
    EXPECT_FALSE(p["SysInfo"].empty());
    // The server's log holds the values decoded from their Base64.
    const TBytes log = DecompressBytes(TBytes(p["ExceptionLog"].begin(), p["ExceptionLog"].end()));
    // The log holds the whole report text, so only a part of it is looked for; Details above is
    // the bare message.
    EXPECT_NE(std::string(log.begin(), log.end()).find("general error: second trouble"), std::string::npos);
    EXPECT_TRUE(Server.ShapeFaults().empty());
}

TEST_F(StartUpTest, AUserNameOnTheCommandLineSignsInAndTheOwnMeetingRoomOpensAfterwards) {
    Server.SetMeetingServer("127.0.0.1:4411");
    vxtest::TempDir registry;
    // Points the registry at the temporary folder for the length of this test.
    const vxtest::RegistryHiveScope hives(registry.UPath());
    WriteRecorder(Dir.File("bin/hx/hx"), Record);
    // The program folder is bin/lq/ and the recorder lies in bin/hx/, so the meeting program is
    // looked for in a folder beside the controller's own.
    Logic->SetProgramFolder(UTF8Decode(Dir.File("bin/lq/")));
    // Removes the user from SetUp, so the sign-in can succeed only with what the command line
    // gives.
    Logic->SetCredentials({}, {});
    // One name is in small letters and one in capitals: both are accepted.
    Logic->ProcessCommandLineParams({u"username=alice", u"PASSWORD=wonder", u"enterMyMeeting"});
    Logic->SetupClassicLogin();
    // SetupClassicLogin shows the form before ClassicStart runs, so it appears even when the
    // sign-in starts by itself.
    EXPECT_EQ(Views.LoginForms, 1);
    // Waiting for the record covers the sign-in and the start of the meeting program together.
    ASSERT_TRUE(RunUntil([&] { return !vxtest::ReadFileBytes(Record).empty(); }, 30000));
    const std::string argv = vxtest::ReadFileBytes(Record);
    // Finding the text at position 0 means that the argument starts with it. The user ID behind it
    // is left open, and the failure message prints the whole argument.
    EXPECT_EQ(argv.rfind("/url=https://127.0.0.1:4411/join?dn=room-alice&accountdn=alice&userid=", 0), 0u) << argv;
    // The request has been used up, so a later sign-in does not open the room again.
    EXPECT_EQ(Logic->GetStartUpDlgRequestType(), TDialogType::dtNone);
}

TEST_F(StartUpTest, TheWebPagesOpenSignedInThroughTheirToken) {
    // The desktop's opener, recording what it was given.
    WriteRecorder(Dir.File("opener/xdg-open"), Record);
    vxtest::ScopedEnv path{"PATH", Dir.File("opener") + ":" + std::getenv("PATH")};
    ASSERT_TRUE(SignedIn());
    const std::string server = UTF8Encode(Peer.AccessPoint());
    // Waits until the given number of lines is complete and returns the last one. The final line
    // end is removed first: "a" and "b" on two lines give "b". With a single line there is no
    // other line end, and the text is taken from position 0.
    const auto next = [&](size_t lLines) {
        EXPECT_TRUE(RunUntil([&] { return Lines(vxtest::ReadFileBytes(Record)) >= lLines; }, 20000));
        std::string text = vxtest::ReadFileBytes(Record);
        if (!text.empty()) text.pop_back();
        return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    };
    Logic->ActionOpenMyAccountPage();
    // Only the beginning is compared, because the token that follows is not known to the test.
    EXPECT_EQ(next(1).rfind("https://" + server + "/WATtarget.aspx?t=", 0), 0u);
    Logic->ActionOpenMyConferencesPage();
    const std::string conferences = next(2);
    EXPECT_EQ(conferences.rfind("https://" + server + "/WATtarget.aspx?t=", 0), 0u) << conferences;
    EXPECT_NE(conferences.find("&returnUrl=_user/Meetings.aspx"), std::string::npos);
    Logic->MoveChangePasswordPage();
    // Compared in full: this address carries no token.
    EXPECT_EQ(next(3), "https://" + server + "/pwdchgreq.aspx");
    // With an empty server address the reset page must come from the default cloud host.
    Logic->SetAccessPointServerAddress({});
    Logic->MoveToResetPasswordPage();
    EXPECT_EQ(next(4), "https://" + UTF8Encode(String(cDefaultCloudHost)) + "/pwdchgreq.aspx");
}

} // namespace
