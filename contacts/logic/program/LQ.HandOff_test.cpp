// The hand-off to the real conference client on a private X display: the contact-list program starts it
// with a join link of the local meeting server, learns of the open meeting over its pipe, raises that
// meeting's window instead of starting a second client, and drops the meeting once the client has ended.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "common/Shared.DataFolder.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.PipeServer.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"
#include "platform/win/Registry.h"
#include "testing/RegistryHiveScope.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr int cWaitMs = 120000; // a sanitised client starts slowly on a loaded machine

std::string Tool(const std::string& lName, std::vector<std::string> lArgs) {
    lArgs.insert(lArgs.begin(), vxtest::FindProgram(lName));
    std::string output;
    vxtest::RunCommand(lArgs, &output, 30000);
    return output;
}

TEST(HandOffToTheConferenceClient, AnOpenMeetingIsRaisedNotStartedTwiceAndDroppedOnceTheClientEnded) {
    for (const char* program : {"Xvfb", "openbox", "xdotool"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("1280x800x24") && x.StartWindowManager()) << x.Log();
    vxtest::ScopedEnv home{"HOME", dir.File("home")};
    vxtest::ScopedEnv data{"XDG_DATA_HOME", dir.File("data")};
    vxtest::ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    vxtest::ScopedEnv fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};

    // The local meeting server with one meeting under TLS.
    TvxMeetingServer server;
    const vxtest::TTestPki& pki = vxtest::TestPki();
    ASSERT_TRUE(pki.Ok && server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
    TvxMeetingState::TMeetingConfig meeting;
    meeting.DN = u"m1";
    meeting.CN = u"Weekly";
    server.Meetings().AddMeeting(meeting);
    const int port = server.AddPort(TvxMeetingServer::pmTLS);
    ASSERT_GT(port, 0);
    const auto entered = [&] { return server.Meetings().Entered(u"m1").size(); };

    {
        // Ada asked not to be asked before leaving (the question is the conference client's own tests').
        vxtest::DataFolderScope adaData{dir.File("data")};
        GetHXSettings()->GetEndMeetingVerification().SetValue(true);
        Settings().Save();
        // Saved under this test program's name: the settings file of the client's.
        std::filesystem::copy_file(UTF8Encode(GetSettingsFileName()), UTF8Encode(GetDataFolder()) + "hx_settings.xml",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The conference client as it is registered.
    const vxtest::RegistryHiveScope hives(UTF8Decode(dir.File("user.ini")), UTF8Decode(dir.File("machine.ini")));
    {
        TRegistry user;
        ASSERT_TRUE(user.OpenKey(u"\\Software\\Halvern\\Quorvane\\HX", true));
        user.WriteString(u"Path", UTF8Decode(std::filesystem::path(VX_HX_PROGRAM).parent_path().string() + "/"));
    }
    uint32_t hxProcess = 0;
    // Whatever happens below, also at a failed assertion, the client does not outlive the test.
    struct TEndClient {
        const uint32_t& Pid;
        ~TEndClient() {
            if (Pid != 0 && ::kill(pid_t(Pid), 0) == 0) {
                ::kill(pid_t(Pid), SIGKILL);
                RunUntil([&] { return ::kill(pid_t(Pid), 0) != 0; }, 10000);
            }
        }
    } const endClient{hxProcess};
    {
        TLQLogic logic;
        logic.InitObjects();
        TLQPipeServer& pipe = *logic.GetPipeServer();
        const String url =
            UTF8Decode("http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada&usercn=Ada");
        ASSERT_EQ(logic.HXProgramPath(), UTF8Decode(VX_HX_PROGRAM));
        ASSERT_TRUE(logic.EnterConference(url));
        // The client enters the meeting and reports it with its main window.
        ASSERT_TRUE(
            RunUntil([&] { return entered() == 1 && pipe.GetRunningConferences().count(u"m1") == 1; }, cWaitMs));
        const int64_t window = pipe.GetRunningConferenceHandle(u"m1");
        ASSERT_GT(window, 0);
        hxProcess = XWindowProcessId(uint32_t(window));
        ASSERT_NE(hxProcess, 0u);

        // Minimised, then entered again: the same window comes back to the front, no second client starts.
        Tool("xdotool", {"windowminimize", "--sync", std::to_string(window)});
        TRect rect;
        ASSERT_TRUE(RunUntil([&] { return !XVisibleWindowRect(uint32_t(window), rect); }, 20000));
        ASSERT_TRUE(logic.EnterConference(url));
        EXPECT_TRUE(RunUntil([&] { return XVisibleWindowRect(uint32_t(window), rect); }, 20000));
        EXPECT_TRUE(RunUntil([&] { return XActiveWindow() == uint32_t(window); }, 20000));
        for (const TXClientWindow& w : XClientWindows())
            if (w.Viewable && w.Caption.find("Weekly") != std::string::npos)
                EXPECT_EQ(w.ProcessId, hxProcess) << "a second client shows the meeting";
        EXPECT_EQ(entered(), 1u);

        // The client ends: its window is gone, so the entry is dropped and the next entry would start it anew.
        Tool("xdotool", {"windowactivate", "--sync", std::to_string(window)});
        Tool("xdotool", {"key", "--window", std::to_string(window), "alt+F4"});
        EXPECT_TRUE(RunUntil([&] { return entered() == 0 && ::kill(pid_t(hxProcess), 0) != 0; }, cWaitMs));
        EXPECT_EQ(pipe.GetRunningConferenceHandle(u"m1"), -1);
        EXPECT_TRUE(pipe.GetRunningConferences().empty());
    }
}

} // namespace
