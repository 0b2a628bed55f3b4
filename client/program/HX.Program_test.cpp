// The conference client as a program, on a private X display with a window manager: one instance per user,
// a join link that enters a meeting of the local server, and a chat line typed into the program that
// reaches a main window of the test's own. Screenshots go to the artefacts folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr int cWaitMs = 120000; // a sanitised build starts slowly on a loaded machine

// One display for the whole test program: the toolkit connects to it once and cannot move to another.
struct TSharedDisplay {
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    bool Ok = false;
    std::string Log;
    TSharedDisplay() {
        Ok = X.Start("1280x800x24") && X.StartWindowManager();
        if (!Ok) Log = X.Log();
    }
};

TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display;
    return display;
}

std::string Tool(const std::string& lName, std::vector<std::string> lArgs, int* lStatus = nullptr,
                 int lTimeoutMs = 30000) {
    lArgs.insert(lArgs.begin(), vxtest::FindProgram(lName));
    std::string output;
    const int status = vxtest::RunCommand(lArgs, &output, lTimeoutMs);
    if (lStatus) *lStatus = status;
    return output;
}

std::vector<std::string> Lines(const std::string& lText) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < lText.size()) {
        const size_t end = lText.find('\n', at);
        const std::string line = lText.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// The first visible window of a process, waiting for it; empty when none came.
std::string WaitForWindow(pid_t lPid) {
    const std::vector<std::string> ids =
        Lines(Tool("xdotool", {"search", "--sync", "--onlyvisible", "--pid", std::to_string(lPid)}, nullptr, cWaitMs));
    return ids.empty() ? std::string() : ids.front();
}

std::vector<std::string> VisibleWindowsNamed(const std::string& lPattern) {
    return Lines(Tool("xdotool", {"search", "--onlyvisible", "--name", lPattern}));
}

void Screenshot(const std::string& lWindow, const std::string& lFile) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", lWindow, std::string(VX_FMX_ARTEFACTS) + "/" + lFile});
}

class HxProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().Log;
    }
    // The programs' own settings, fonts and trusted meeting server; the display's runtime folder (and with
    // it the single-instance lock) is shared by every program the test starts.
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lName, const std::vector<std::string>& lArgs) {
        std::vector<std::string> argv{VX_HX_PROGRAM};
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        return lProcess.Start(argv, Dir.File(lName + ".log"));
    }
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }

    vxtest::TempDir Dir;
    vxtest::ScopedEnv Home{"HOME", Dir.Path()};
    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    vxtest::ScopedEnv Config{"XDG_CONFIG_HOME", Dir.File("config")};
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
};

TEST_F(HxProgram, ASecondInstanceEndsAtOnceWithoutAWindowAndOneThatWasKilledBlocksNothing) {
    vxtest::ChildProcess first;
    ASSERT_TRUE(Start(first, "first", {"/URL"}));
    const std::string window = WaitForWindow(first.Pid());
    ASSERT_FALSE(window.empty()) << Log("first");
    const std::vector<std::string> shown = VisibleWindowsNamed("^Quorvane");
    ASSERT_FALSE(shown.empty());

    vxtest::ChildProcess second;
    ASSERT_TRUE(Start(second, "second", {"/URL"}));
    EXPECT_EQ(second.Wait(cWaitMs), 0) << Log("second");
    EXPECT_EQ(VisibleWindowsNamed("^Quorvane"), shown);
    EXPECT_EQ(first.Wait(0), -1) << "the first instance still runs";
    Screenshot("root", "hx-one-instance.png");

    // Ended without closing (a crash): its lock file stays behind and blocks nobody.
    first.Stop();
    vxtest::ChildProcess third;
    ASSERT_TRUE(Start(third, "third", {"/URL"}));
    EXPECT_FALSE(WaitForWindow(third.Pid()).empty()) << Log("third");
    third.Stop();
}

TEST_F(HxProgram, AJoinLinkOfTheLocalServerEntersItsMeetingAndShowsTheWindow) {
    const vxtest::TTestPki& pki = vxtest::TestPki();
    ASSERT_TRUE(pki.Ok);
    TvxMeetingServer server;
    ASSERT_TRUE(server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
    TvxMeetingState::TMeetingConfig meeting;
    meeting.DN = u"m1";
    meeting.CN = u"Weekly";
    server.Meetings().AddMeeting(meeting);
    const int port = server.AddPort(TvxMeetingServer::pmTLS);
    ASSERT_GT(port, 0);

    vxtest::ChildProcess hx;
    ASSERT_TRUE(Start(hx, "hx", {"/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&usercn=Ada"}));
    const std::string window = WaitForWindow(hx.Pid());
    ASSERT_FALSE(window.empty()) << Log("hx");
    auto entered = [&] {
        for (const auto& p : server.Meetings().Entered(u"m1"))
            if (p.CN == u"Ada") return true;
        return false;
    };
    EXPECT_TRUE(server.WaitFor(entered, cWaitMs)) << Log("hx");
    Screenshot(window, "hx-joined.png");
    hx.Stop();
}

} // namespace
