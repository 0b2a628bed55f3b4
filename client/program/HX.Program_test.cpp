// The conference client as a program, on a private X display with a window manager: one instance per user,
// a join link that enters a meeting of the local server, and a chat line typed into the program that
// reaches a main window of the test's own. Screenshots go to the artefacts folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Chat.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/Shared.Frame.ChatMessageListItem.h"
#include "common/vxTestScopes.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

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

// The main window of a process, waiting for it; empty when none came. Matched by its caption too: a hint or
// a pop-up of the program may be up as well.
// The main window by default; without a join link the program asks for a meeting first.
std::string WaitForWindow(pid_t lPid, const std::string& lName = "^Quorvane$") {
    const std::vector<std::string> ids = Lines(
        Tool("xdotool", {"search", "--sync", "--onlyvisible", "--all", "--pid", std::to_string(lPid), "--name", lName},
             nullptr, cWaitMs));
    return ids.empty() ? std::string() : ids.front();
}

std::vector<std::string> VisibleWindowsNamed(const std::string& lPattern) {
    return Lines(Tool("xdotool", {"search", "--onlyvisible", "--name", lPattern}));
}

void Screenshot(const std::string& lWindow, const std::string& lFile) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", lWindow, std::string(VX_FMX_ARTEFACTS) + "/" + lFile});
}

// The local meeting server with one meeting under TLS, as the client speaks it on every port but 80.
struct TLocalMeeting {
    TvxMeetingServer Server;
    int Port = 0;
    explicit TLocalMeeting(std::vector<String> lHosts = {}) {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        if (!pki.Ok || !Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")))
            return;
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = std::move(lHosts);
        Server.Meetings().AddMeeting(meeting);
        Port = Server.AddPort(TvxMeetingServer::pmTLS);
    }
    std::string Link(const std::string& lUserID, const std::string& lName) const {
        return "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(Port) + "&userid=" + lUserID +
               "&usercn=" + lName;
    }
    bool HasEntered(const String& lCN) {
        for (const auto& p : Server.Meetings().Entered(u"m1"))
            if (p.CN == lCN) return true;
        return false;
    }
};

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
    // Started without a link, the program shows its join window; a second one would show either.
    const std::string cAnyWindow = "^(Quorvane|Join Meeting)$";
    vxtest::ChildProcess first;
    ASSERT_TRUE(Start(first, "first", {"/URL"}));
    const std::string window = WaitForWindow(first.Pid(), cAnyWindow);
    ASSERT_FALSE(window.empty()) << Log("first");
    const std::vector<std::string> shown = VisibleWindowsNamed(cAnyWindow);
    ASSERT_FALSE(shown.empty());

    vxtest::ChildProcess second;
    ASSERT_TRUE(Start(second, "second", {"/URL"}));
    EXPECT_EQ(second.Wait(cWaitMs), 0) << Log("second");
    EXPECT_EQ(VisibleWindowsNamed(cAnyWindow), shown);
    EXPECT_EQ(first.Wait(0), -1) << "the first instance still runs";
    Screenshot("root", "hx-one-instance.png");

    // Ended without closing (a crash): its lock file stays behind and blocks nobody.
    first.Stop();
    vxtest::ChildProcess third;
    ASSERT_TRUE(Start(third, "third", {"/URL"}));
    EXPECT_FALSE(WaitForWindow(third.Pid(), cAnyWindow).empty()) << Log("third");
    third.Stop();
}

TEST_F(HxProgram, AJoinLinkOfTheLocalServerEntersItsMeetingAndShowsTheWindow) {
    TLocalMeeting meeting;
    ASSERT_GT(meeting.Port, 0);
    vxtest::ChildProcess hx;
    ASSERT_TRUE(Start(hx, "hx", {meeting.Link("ada", "Ada")}));
    const std::string window = WaitForWindow(hx.Pid());
    ASSERT_FALSE(window.empty()) << Log("hx");
    EXPECT_TRUE(meeting.Server.WaitFor([&] { return meeting.HasEntered(u"Ada"); }, cWaitMs)) << Log("hx");
    Screenshot(window, "hx-joined.png");
    // Closed by the window manager, a participant's window closes without a question and the program ends.
    Tool("xdotool", {"windowactivate", "--sync", window});
    Tool("xdotool", {"key", "--window", window, "alt+F4"});
    EXPECT_EQ(hx.Wait(cWaitMs), 0) << Log("hx");
    EXPECT_TRUE(meeting.Server.WaitFor([&] { return !meeting.HasEntered(u"Ada"); }, cWaitMs));
}

// The program's log in its data folder, whatever the folder's name below XDG_DATA_HOME.
std::string ProgramLogUnder(const std::string& lFolder) {
    std::error_code error;
    for (const auto& e : std::filesystem::recursive_directory_iterator(lFolder, error))
        if (e.path().filename() == "hx.log") return vxtest::ReadFileBytes(e.path().string());
    return {};
}

// A server whose certificate is refused: the program says why at once, not after the minute of waiting, and
// its log in the data folder says so too, without the link's password.
TEST_F(HxProgram, ARefusedCertificateIsToldAtOnceAndLogged) {
    vxtest::TTLSServer server;
    ASSERT_TRUE(server.Start({}, "self"));
    vxtest::ChildProcess hx;
    ASSERT_TRUE(Start(hx, "hx", {"/URL=http://127.0.0.1/join?dn=m1&ports=" + server.Port + "&password=s3cret"}));
    std::string log;
    EXPECT_TRUE(RunUntil(
        [&] {
            log = ProgramLogUnder(Dir.File("data"));
            return log.find("The server's certificate was refused: self-signed certificate") != std::string::npos;
        },
        cWaitMs))
        << log << Log("hx");
    // The error box, over the main window, names the reason.
    EXPECT_FALSE(WaitForWindow(hx.Pid(), "^Error$").empty()) << Log("hx");
    Screenshot("root", "hx-refused-certificate.png");
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    hx.Stop();
}

// Ada runs the program; Bob is a main window of the test's own on the same screen, so his window shows
// where Ada's chat box is. Bob opens a chat to everybody, a line typed into Ada's window arrives once in
// Bob's chat panel.
TEST_F(HxProgram, ALineTypedIntoTheProgramsChatArrivesOnceInTheOtherWindowsPanel) {
    TLocalMeeting meeting({u"bob"});
    ASSERT_GT(meeting.Port, 0);
    vxtest::ChildProcess hx;
    ASSERT_TRUE(Start(hx, "hx", {meeting.Link("ada", "Ada")}));
    const std::string window = WaitForWindow(hx.Pid());
    ASSERT_FALSE(window.empty()) << Log("hx");
    ASSERT_TRUE(meeting.Server.WaitFor([&] { return meeting.HasEntered(u"Ada"); }, cWaitMs)) << Log("hx");

    InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the shared display: the platform is set to it already
    vxtest::TempDir bobHome;
    vxtest::DataFolderScope bobData{bobHome.Path()};
    vxtest::ProgramArgumentsScope arguments{{"hx", meeting.Link("bob", "Bob")}};
    auto bob = std::make_unique<TFormMain>(nullptr);
    bob->Show();
    ASSERT_TRUE(RunUntil([&] { return HXLogic().GetConferenceHasOpened(); }, cWaitMs));
    ASSERT_TRUE(meeting.Server.WaitFor([&] { return meeting.HasEntered(u"Bob"); }, cWaitMs));
    ChatLogic()->StartChatToAllUsers();
    ASSERT_TRUE(RunUntil([&] { return bob->GetFrameChats()->GetChatCount() == 1; }, cWaitMs));
    TFrameChat& chat = *bob->GetFrameChats()->GetChat(0);

    // Both windows are maximised on one screen: Bob's chat box is where Ada's is.
    auto geometry = [&] { return Tool("xdotool", {"getwindowgeometry", window}); };
    const std::string size = std::to_string(bob->GetWidth()) + "x" + std::to_string(bob->GetHeight());
    ASSERT_TRUE(RunUntil([&] { return geometry().find(size) != std::string::npos; }, cWaitMs))
        << geometry() << " against " << size;
    bob->Realign();
    const TRectF box = chat.ChatEdit->GetAbsoluteRect();
    const std::string x = std::to_string(int(box.Left + box.Width() / 2)), y = std::to_string(int(box.Top + 10));
    // Bob's window, on the same screen, must not take Ada's click or keys.
    bob->Hide();
    // Ada's panel opens when her client hears of the chat; until then a click meets no chat box.
    for (int attempt = 0; attempt < 10 && chat.GetMessageCount() == 0; ++attempt) {
        Tool("xdotool", {"windowactivate", "--sync", window});
        // Raised is not enough: the keyboard goes where the input focus is.
        Tool("xdotool", {"windowfocus", "--sync", window});
        Tool("xdotool", {"mousemove", "--window", window, x, y, "click", "1"});
        Tool("xdotool", {"type", "--delay", "20", "hello from Ada"});
        Tool("xdotool", {"key", "Return"});
        RunUntil([&] { return chat.GetMessageCount() > 0; }, 5000);
    }
    Screenshot(window, "hx-chat-sender.png");
    RenderFormToPNG(*bob, 1, std::string(VX_FMX_ARTEFACTS) + "/hx-chat-receiver.png");
    ASSERT_EQ(chat.GetMessageTexts(), std::vector<String>{u"hello from Ada"}) << Log("hx");
    EXPECT_FALSE(chat.GetMessage(0)->GetIsSelfMessage());
    EXPECT_FALSE(RunUntil([&] { return chat.GetMessageCount() > 1; }, 2000)) << "the line came once";

    bob.reset();
    hx.Stop();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

} // namespace
