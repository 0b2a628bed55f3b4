// The conference client as a program, on a private X display with a window manager: one instance per user,
// a join link that enters a meeting of the local server, a chat line typed into the program that reaches a
// main window of the test's own, and two programs that show each other's camera. Screenshots go to the
// artefacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Share.h"
#include "client/model/HX.MainWindow.Media.h"
#include "client/program/HX.LinkSteps.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Form.CloudStorage.h"
#include "client/views/HX.Form.CommonSelectMember.h"
#include "client/views/HX.Form.Configurator.h"
#include "client/views/HX.Form.Guidance.h"
#include "client/views/HX.Form.LiveShareFrame.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.MyAudioSettings.h"
#include "client/views/HX.Form.Password.h"
#include "client/views/HX.Form.SelectMonitor.h"
#include "client/views/HX.Frame.Chat.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.PopupNewChat.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxEngineTestFixture.h"
#include "controls/FMX.vxClipboard.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "controls/Shared.Frame.ChatMessageListItem.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.Popup.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

using namespace hxtest;

namespace {

TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x800x24"};
    return display;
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
// The main window in the local server's meeting ("Weekly") by default, by the caption it takes once it has
// joined: until then it is named after the program, and so is the window that waits for the connection
// above it, which goes away once the meeting answers. Without a join link the program asks for a meeting
// first.
// xdotool's own waiting (search --sync) gives up at the first window that goes away while it looks at the
// screen's windows (an X error, no id), and programs that start make and drop windows: each search here looks
// once, and one that found nothing or met such an error is followed by another until the time is up.
// lPid 0: a window of any process.
std::string WaitForWindow(pid_t lPid, const std::string& lName = " - Weekly$") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cWaitMs);
    while (true) {
        // The pattern comes last: xdotool takes what follows it as the next command.
        std::vector<std::string> search{"search", "--onlyvisible", "--all"};
        if (lPid > 0) search.insert(search.end(), {"--pid", std::to_string(lPid)});
        search.insert(search.end(), {"--name", lName});
        const std::vector<std::string> ids = vxtest::WindowIds(Tool("xdotool", search));
        if (!ids.empty()) return ids.front();
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The names of a process's windows, mapped or not, for a failure's message.
std::string WindowNames(pid_t lPid) {
    std::string names;
    for (const std::string& id :
         vxtest::WindowIds(Tool("xdotool", {"search", "--all", "--pid", std::to_string(lPid), "--name", ""})))
        names += id + " \"" + Tool("xdotool", {"getwindowname", id}) + "\" ";
    return names;
}

std::vector<std::string> VisibleWindowsNamed(const std::string& lPattern) {
    return vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--name", lPattern}));
}

// The local meeting server with one meeting under TLS, as the client speaks it on every port but 80.
struct TLocalMeeting {
    TvxMeetingServer Server;
    int Port = 0;
    // lConferenceData: further conference-data keys the meeting sends on entry.
    // lPassword: the meeting's password (none asked when empty).
    explicit TLocalMeeting(std::vector<String> lHosts = {}, TBytes lConferenceData = {}, String lPassword = {}) {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        if (!pki.Ok || !Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")))
            return;
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = std::move(lHosts);
        meeting.ConferenceData = std::move(lConferenceData);
        meeting.Password = std::move(lPassword);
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
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
    }
    // The programs' own settings, fonts and trusted meeting server; the display's runtime folder (and with
    // it the single-instance lock) is shared by every program the test starts.
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lName, const std::vector<std::string>& lArgs) {
        std::vector<std::string> argv{VX_HX_PROGRAM};
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        return lProcess.Start(argv, Dir.File(lName + ".log"));
    }
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }
    // The program with a settings, runtime folder (its own single-instance lock) and camera of its own: a clip
    // of one colour.
    bool StartWithCamera(vxtest::ChildProcess& lProcess, const std::string& lName, uint32_t lColour,
                         const std::string& lLink) {
        const std::string clip = Dir.File(lName + ".mkv");
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%06X", unsigned(lColour));
        if (vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                std::string("color=c=") + colour + ":size=640x480:rate=15", "-t", "2", "-c:v", "ffv1",
                                clip}) != 0)
            return false;
        const std::string home = Dir.File(lName);
        std::filesystem::create_directories(home + "/runtime");
        std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
        vxtest::ScopedEnv h{"HOME", home};
        vxtest::ScopedEnv d{"XDG_DATA_HOME", home + "/data"};
        vxtest::ScopedEnv c{"XDG_CONFIG_HOME", home + "/config"};
        vxtest::ScopedEnv r{"XDG_RUNTIME_DIR", home + "/runtime"};
        vxtest::ScopedEnv camera{"VX_VIDEO_CAPTURE_FILE", clip};
        return Start(lProcess, lName, {lLink});
    }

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
    {
        // Ada asked not to be asked before leaving (the question is another test's).
        vxtest::DataFolderScope adaData{Dir.File("data")};
        GetHXSettings()->GetEndMeetingVerification().SetValue(true);
        Settings().Save();
        // Saved under this test program's name: the settings file of the program's.
        std::filesystem::copy_file(UTF8Encode(GetSettingsFileName()), UTF8Encode(GetDataFolder()) + "hx_settings.xml",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    vxtest::ChildProcess hx;
    ASSERT_TRUE(Start(hx, "hx", {meeting.Link("ada", "Ada")}));
    const std::string window = WaitForWindow(hx.Pid());
    ASSERT_FALSE(window.empty()) << Log("hx");
    EXPECT_TRUE(meeting.Server.WaitFor([&] { return meeting.HasEntered(u"Ada"); }, cWaitMs)) << Log("hx");
    Screenshot(window, "hx-joined.png");
    // Closed by the window manager, her window closes without a question and the program ends.
    Tool("xdotool", {"windowactivate", "--sync", window});
    Tool("xdotool", {"key", "--window", window, "alt+F4"});
    EXPECT_EQ(hx.Wait(cWaitMs), 0) << Log("hx");
    EXPECT_TRUE(meeting.Server.WaitFor([&] { return !meeting.HasEntered(u"Ada"); }, cWaitMs));
}

// The program's log in its data folder, whatever the folder's name below XDG_DATA_HOME.
// The running program makes and removes files there, so a walk may meet an entry that is gone: that walk
// finds nothing and the caller asks again.
std::string ProgramLogUnder(const std::string& lFolder) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(lFolder, error), end;
    for (; !error && it != end; it.increment(error))
        if (it->path().filename() == "hx.log") return vxtest::ReadFileBytes(it->path().string());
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

// The X window id and geometry of a window ("Position: 10,20 (screen: 0)" / "Geometry: 300x122").
struct TWindowGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
std::optional<TWindowGeometry> WindowGeometry(const std::string& lWindow) {
    const std::string out = Tool("xdotool", {"getwindowgeometry", "--shell", lWindow});
    TWindowGeometry g;
    int found = 0;
    for (const std::string& line : Lines(out)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.X = value, ++found;
        if (key == "Y") g.Y = value, ++found;
        if (key == "WIDTH") g.Width = value, ++found;
        if (key == "HEIGHT") g.Height = value, ++found;
    }
    if (found != 4) return std::nullopt;
    return g;
}

// The visible windows of a process other than the one given: its pop-ups.
std::vector<std::string> OtherWindowsOf(pid_t lPid, const std::string& lMain) {
    std::vector<std::string> others;
    for (const std::string& id :
         vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(lPid)})))
        if (id != lMain) others.push_back(id);
    return others;
}

// A click at a point of a window's client area.
void ClickAt(const std::string& lWindow, const TPointF& lAt) {
    Tool("xdotool", {"windowactivate", "--sync", lWindow});
    Tool("xdotool", {"mousemove", "--window", lWindow, std::to_string(int(lAt.X)), std::to_string(int(lAt.Y))});
    Tool("xdotool", {"click", "1"});
}

// A control's centre in its form's client area.
TPointF FormCentre(TControl& lControl) {
    const TRectF r = lControl.GetAbsoluteRect();
    return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
}

// Ada runs the program; Bob is a main window of the test's own on the same screen, joined as host as Ada
// is, so that his window shows where Ada's controls are. Ada clicks Chat in the tool bar, chooses all
// attendees in the pop-up, clicks into the chat box that opened and types a line with Return: it arrives
// once in Bob's chat panel.
TEST_F(HxProgram, AChatAdaStartsFromTheToolBarCarriesTheLineSheTypesOnceToTheOtherWindowsPanel) {
    // Both are hosts: the meeting grants its hosts chat.
    TLocalMeeting meeting({u"ada", u"bob"});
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
    ASSERT_TRUE(RunUntil([&] { return bob->ButtonNewChat->GetVisible() && bob->ButtonNewChat->GetEnabled(); }, cWaitMs))
        << "a host may start a chat";

    // Both windows are maximised on one screen: Bob's controls are where Ada's are.
    auto geometry = [&] { return Tool("xdotool", {"getwindowgeometry", window}); };
    const std::string size = std::to_string(bob->GetWidth()) + "x" + std::to_string(bob->GetHeight());
    ASSERT_TRUE(RunUntil([&] { return geometry().find(size) != std::string::npos; }, cWaitMs))
        << geometry() << " against " << size;
    bob->Realign();
    const TPointF chatButton = FormCentre(*bob->ButtonNewChat);
    // Where "All Attendees" sits in the new-chat pop-up: one made as the Chat button makes it, at Bob's
    // button, and closed again.
    auto* bobBalloon = new TFormBalloonFrame(bob.get());
    auto* bobPopup = new TFramePopupNewChat(bobBalloon);
    bobBalloon->Show(bob->ButtonNewChat, bobPopup, true);
    ASSERT_TRUE(RunUntil([&] { return bobPopup->ButtonAllUsers->ParentedVisible(); }, cWaitMs));
    const TPointF allUsers = FormCentre(*bobPopup->ButtonAllUsers);
    const int popupWidth = bobBalloon->GetWidth(), popupHeight = bobBalloon->GetHeight();
    bobBalloon->Hide();
    bobBalloon->Release();
    // Bob's window, on the same screen, must not take Ada's clicks or keys.
    bob->Hide();

    // Ada's tool bar shows Chat once her client has its privileges: until then the click meets nothing.
    // Her pop-up is the window of her program with the size of Bob's (her notices have windows too).
    std::optional<TWindowGeometry> popup;
    std::string popupWindow;
    for (int attempt = 0; attempt < 20 && !popup; ++attempt) {
        ClickAt(window, chatButton);
        RunUntil(
            [&] {
                for (const std::string& other : OtherWindowsOf(hx.Pid(), window)) {
                    const std::optional<TWindowGeometry> g = WindowGeometry(other);
                    if (g && std::abs(g->Width - popupWidth) <= 2 && std::abs(g->Height - popupHeight) <= 2) {
                        popupWindow = other;
                        popup = g;
                    }
                }
                return popup.has_value();
            },
            3000);
    }
    ASSERT_TRUE(popup) << Log("hx");
    Screenshot("root", "hx-chat-new-chat-popup.png");
    // The pop-up's buttons show once it has faded in.
    for (int attempt = 0; attempt < 10 && bob->GetFrameChats()->GetChatCount() == 0; ++attempt) {
        ClickAt(popupWindow, allUsers);
        RunUntil([&] { return bob->GetFrameChats()->GetChatCount() > 0; }, 3000);
    }
    ASSERT_TRUE(RunUntil([&] { return bob->GetFrameChats()->GetChatCount() == 1; }, cWaitMs)) << Log("hx");
    TFrameChat& chat = *bob->GetFrameChats()->GetChat(0);
    EXPECT_TRUE(AnsiSameText(ChatLogic()->GetOwner(chat.GetChatDN()), u"ada")) << "Ada started the chat";

    // Ada's panel opened on her new chat as Bob's did on his; Bob's window, maximised again for a moment,
    // shows where her chat box is.
    bob->Show();
    ASSERT_TRUE(RunUntil(
        [&] {
            return geometry().find(std::to_string(bob->GetWidth()) + "x" + std::to_string(bob->GetHeight())) !=
                       std::string::npos &&
                   bob->GetWidth() > 1200;
        },
        cWaitMs))
        << geometry();
    bob->Realign();
    ASSERT_EQ(bob->GetSideMenuActiveType(), smtChat);
    // The panel takes its width with the next layout pass.
    ASSERT_TRUE(RunUntil([&] { return bob->GetSideMenuWidth() > 0; }, cWaitMs)) << bob->GetSideMenuWidth();
    const TPointF box = FormCentre(*chat.ChatEdit);
    bob->Hide();
    for (int attempt = 0; attempt < 10 && chat.GetMessageCount() == 0; ++attempt) {
        Tool("xdotool", {"windowactivate", "--sync", window});
        // Raised is not enough: the keyboard goes where the input focus is.
        Tool("xdotool", {"windowfocus", "--sync", window});
        Tool("xdotool",
             {"mousemove", "--window", window, std::to_string(int(box.X)), std::to_string(int(box.Y)), "click", "1"});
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

// Steps that run from the main loop one after another, also while a menu loop runs inside a click: each
// waits for its condition (a limited time), then acts. A step that waited too long ends the script and
// closes any menu.
class TInputScript {
  public:
    TInputScript() {
        FTimer.SetInterval(30);
        FTimer.OnTimer = [this](TObject*) { Tick(); };
    }
    void Then(std::string lWhat, std::function<bool()> lReady, std::function<void()> lAct = {}) {
        FSteps.push_back({std::move(lWhat), std::move(lReady), std::move(lAct)});
    }
    bool Done() const { return FFailed || FAt == FSteps.size(); }
    // The step that waited in vain (empty when none did).
    const std::string& Failure() const { return FFailure; }

  private:
    struct TStep {
        std::string What;
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    void Tick() {
        if (FBusy || Done()) return;
        FBusy = true;
        const auto now = std::chrono::steady_clock::now();
        if (!FWaiting) {
            FWaiting = true;
            FSince = now;
        }
        TStep& step = FSteps[FAt];
        if (step.Ready()) {
            if (step.Act) step.Act();
            ++FAt;
            FWaiting = false;
        } else if (now - FSince > std::chrono::milliseconds(cWaitMs / 4)) {
            FFailed = true;
            FFailure = step.What;
            if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
        }
        FBusy = false;
    }
    std::vector<TStep> FSteps;
    size_t FAt = 0;
    bool FFailed = false, FBusy = false, FWaiting = false;
    std::string FFailure;
    std::chrono::steady_clock::time_point FSince;
    TTimer FTimer;
};

// The title of the desktop's web browser's window in the menu test.
const char* const cBrowserTitle = "Start Page - Browser";

// A menu row of the window by its component name.
TMenuItem* MenuItemNamed(TFormMain& lForm, const String& lName) {
    for (int i = 0; i < lForm.GetComponentCount(); ++i)
        if (lForm.GetComponent(i)->GetName() == lName) return dynamic_cast<TMenuItem*>(lForm.GetComponent(i));
    return nullptr;
}

// What is wrong with an open menu as it shows: rows outside its window, texts cut by their room.
std::vector<std::string> MenuFaults(TMenuItem& lOpen) {
    std::vector<std::string> faults;
    TMenuView* view = lOpen.GetSubView();
    TCommonCustomForm* window = view ? FormOfObject(view) : nullptr;
    if (!window) return {UTF8Encode(lOpen.GetText()) + ": no open menu"};
    const TRectF shown(0, 0, float(window->GetWidth()), float(window->GetHeight()));
    for (int i = 0; i < lOpen.GetItemsCount(); ++i) {
        TMenuItem* item = lOpen.GetItem(i);
        if (!item->GetVisible()) continue;
        const TRectF r = item->GetAbsoluteRect();
        const std::string name = UTF8Encode(lOpen.GetText()) + " > " + UTF8Encode(item->GetText());
        if (r.Left < shown.Left || r.Top < shown.Top || r.Right > shown.Right + 0.5f || r.Bottom > shown.Bottom + 0.5f)
            faults.push_back(name + ": outside the menu's window");
        if (item->IsSeparator()) continue;
        if (TText* text = item->GetTextObject()) {
            TTextLayout layout;
            layout.Font = text->GetFont();
            layout.Text = item->GetText();
            if (layout.TextWidth() > text->GetWidth() + 0.5f)
                faults.push_back(name + ": text " + std::to_string(layout.TextWidth()) + " wide in " +
                                 std::to_string(text->GetWidth()));
        }
    }
    return faults;
}

// A host's window of the test's own on the shared screen. Every title of its menu bar is clicked, and in
// each menu every row: a sub-menu's row opens it, an enabled command's row runs the command (a row without a
// command is a fault). Each row runs its own command, and the effect shows in the window, on the desktop or in
// the meeting (a window or question opens, the layout or video style changes, the window fills the screen, the
// meeting locks, the link is on the clipboard, the desktop's opener, mail program or file dialog is reached, a
// share or a chat starts, the meeting server tells everyone a choice that the row's tick then shows, Ada's video
// pauses or stops, her tile floats into a window of its own and docks back) before it is undone for the next row.
// Each menu shows all its rows inside its window, with room for their texts; a screenshot of each is kept. After
// Escape a click on the title opens the menu again; a click into another program's window closes it.
TEST_F(HxProgram, EveryRowOfEveryMenuIsReachedByTheMouseAndShowsWhole) {
    VX_REQUIRE_PROGRAM("xmessage");
    VX_REQUIRE_PROGRAM("xwininfo");
    VX_REQUIRE_PROGRAM("ffmpeg");
    // The meeting's invitation, for a message of the user's mail program.
    TMessageTemplate invitation;
    invitation.SetConferenceMessageType(cmtInvite);
    invitation.SetSubject(u"Join the weekly meeting");
    invitation.SetMessage(u"The weekly meeting starts now.");
    TvxExtensibleStringSetter data;
    data.SetGUID(3080, TGUID()); // the message block: no join message
    data.SetByteArray(3085, invitation.ToData());
    // The frame rate and the highest one the meeting offers, as the service sends them.
    data.SetInteger(3023, 15);
    data.SetInteger(3032, 60);
    data.SetInteger(3020, vtEveryone); // the meeting allows video
    data.SetInteger(3070, loStyle1);   // the layout: the camera waits for it
    TLocalMeeting meeting({u"ada"}, data.ToByteArray());
    ASSERT_GT(meeting.Port, 0);
    InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the shared display: the platform is set to it already
    // A camera, so that the meeting does not bring the video settings up by itself in the middle of a row; its
    // picture is Ada's tile, which the video rows act on.
    const std::string clip = Dir.File("ada.mkv");
    ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "color=c=0x30A0D0:size=320x240:rate=15", "-t", "2", "-c:v", "ffv1", clip}),
              0);
    vxtest::ScopedEnv camera{"VX_VIDEO_CAPTURE_FILE", clip};
    vxtest::TempDir adaHome;
    vxtest::DataFolderScope adaData{adaHome.Path()};
    vxtest::ProgramArgumentsScope arguments{{"hx", meeting.Link("ada", "Ada")}};
    auto form = std::make_unique<TFormMain>(nullptr);
    // The configurator does not come by itself once the camera opens (it follows a row further down).
    GetHXSettings()->GetConfiguratorVerification().SetValue(true);
    form->Show();
    ASSERT_TRUE(RunUntil(
        [&] {
            return HasHXLogic() && HXLogic().GetConferenceHasOpened() && AttendeeLogic()->IsMyUserLevelHost() &&
                   form->ButtonNewChat->GetVisible();
        },
        cWaitMs));
    // Beside another program's window: a message box at the right of the screen.
    form->SetWindowState(wsNormal);
    form->SetBounds(0, 0, 1100, 760);
    vxtest::ChildProcess other;
    ASSERT_TRUE(other.Start(
        {vxtest::FindProgram("xmessage"), "-title", "another program", "-geometry", "+1120+300", "another program"}));
    // It names no process on its window: found by its title.
    ASSERT_FALSE(WaitForWindow(0, "^another program$").empty());
    const std::string window = WindowOf(*form->MainMenu);
    ASSERT_FALSE(window.empty());
    Tool("xdotool", {"windowactivate", "--sync", window});
    ASSERT_TRUE(RunUntil([&] { return form->GetActive() && form->GetWidth() == 1100; }, cWaitMs));
    form->Realign();
    // Her video plays as a docked tile (turning it on from the menu is another test's).
    const String myDN = AttendeeLogic()->GetMyDN();
    // Once her camera is open (its state known, stopped).
    ASSERT_TRUE(RunUntil([] { return VideoLogic()->IsMyVideoStateStop(); }, cWaitMs));
    VideoLogic()->PlayMyVideo();
    const auto tileDocked = [&form, myDN] {
        return VideoLogic()->IsMyVideoStatePlay() && form->GetFrameVideo()->GetView(myDN) &&
               !form->GetFrameVideo()->GetFloatingForm(myDN) && VideoLogic()->IsFloatAllEnabled();
    };
    ASSERT_TRUE(RunUntil([&] { return tileDocked() && form->MenuItemFloatAll->GetEnabled(); }, cWaitMs))
        << "playing " << VideoLogic()->IsMyVideoStatePlay() << ", a tile "
        << (form->GetFrameVideo()->GetView(myDN) != nullptr) << ", docked " << VideoLogic()->IsFloatAllEnabled()
        << ", Float All enabled " << form->MenuItemFloatAll->GetEnabled() << ", video control "
        << VideoLogic()->IsMyVideoControlEnabled() << ", available " << VideoLogic()->IsMyVideoAvailable();
    // Closing the own audio choice leads on to the configurator as for a new user.
    GetHXSettings()->GetConfiguratorVerification().SetValue(false);

    // The bar's visible titles stand side by side in their order, without gaps.
    std::vector<TMenuItem*> titles;
    for (int i = 0; i < form->MainMenu->GetItemsCount(); ++i)
        if (auto* t = dynamic_cast<TMenuItem*>(form->MainMenu->GetItem(i)); t && t->GetVisible()) titles.push_back(t);
    std::vector<String> names;
    for (TMenuItem* t : titles)
        names.push_back(t->GetText());
    // Video shows as the meeting has video.
    EXPECT_EQ(names, (std::vector<String>{u"Meeting", u"Layout", u"Share ", u"Video", u"Audio", u"Help"}));
    for (size_t i = 1; i < titles.size(); ++i)
        EXPECT_FLOAT_EQ(titles[i]->GetPosition().GetX(),
                        titles[i - 1]->GetPosition().GetX() + titles[i - 1]->GetWidth())
            << UTF8Encode(titles[i]->GetText());

    // The effect a user sees of each row that has one here, and how it is undone for the next row.
    TFakeOpener opener;
    // The desktop's mail program, beside its opener: it notes what it was asked to write.
    const std::string mailer = opener.Dir.File("bin/xdg-email"), mails = opener.Dir.File("mails");
    std::ofstream(mailer) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << mails << "'\necho >> '" << mails << "'\n";
    std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
    // The desktop's web browser: a program of the test's own with one window.
    const std::string browser = Dir.File("bin/vxbrowser");
    std::filesystem::create_directories(Dir.File("bin"));
    std::ofstream(browser) << "#!/bin/sh\nexec '" << VX_WINDOW_PROBE << "' '" << cBrowserTitle << "/VxProbe/-1/0'\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(adaHome.File("applications"));
    std::ofstream(adaHome.File("applications/vxbrowser.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << browser << " %u\n";
    std::filesystem::create_directories(Dir.File("config"));
    std::ofstream(Dir.File("config/mimeapps.list")) << "[Default Applications]\ntext/html=vxbrowser.desktop\n";
    // A share starts without the options question and stops without asking.
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    GetHXSettings()->GetStopShareVerification().SetValue(false);
    int connection = -1; // Ada's data session at the meeting server
    for (const auto& c : meeting.Server.Connections())
        if (!c.Closed && c.SessionType == 0 && c.CN == u"Ada") connection = c.Id;
    ASSERT_GE(connection, 0);
    std::map<uint16_t, int> sentBefore{{1406, 0}, {1407, 0}, {1420, 0}, {1422, 0}, {1424, 0}};
    int chatsBefore = 0;
    std::vector<String> sharesBefore;
    bool tickedBefore = false;
    int shots = 0; // pictures of what the rows opened
    const TRect mainPlace = ScreenRect(*form);
    TRect lastPlace;
    SetClipboardText(u"");
    VideoLogic()->ChangeVideoStyle(vsConversation, String()); // so that each style row changes it
    TFormMain& f = *form;
    std::set<TCommonCustomForm*> before; // the windows shown when the row's menu opened
    std::string waiting;                 // what an effect's row still waits for
    size_t openedBefore = 0;             // what the desktop's opener had been given by then
    int tabsBefore = 0;
    const bool followingBefore = f.MenuItemFollowMyLayout->GetIsChecked();
    const auto shownForms = [] {
        std::set<TCommonCustomForm*> shown;
        for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
            if (Screen->GetForm(i)->GetVisible()) shown.insert(Screen->GetForm(i));
        return shown;
    };
    struct TEffect {
        std::function<bool()> Seen;
        std::function<void()> Undo;
        std::function<bool()> Undone;
    };
    // A window of the program's own opened (the meeting's notices come and go by themselves); every window the row
    // brought is closed again (a dialog may bring helpers of its own).
    const auto newForms = [&] {
        std::vector<TCommonCustomForm*> made;
        for (TCommonCustomForm* w : shownForms())
            if (!before.count(w) && !dynamic_cast<TFormBalloonStandard*>(w)) made.push_back(w);
        return made;
    };
    std::vector<std::string> openedWindows;
    const auto closeNewForms = [&] {
        for (TCommonCustomForm* w : newForms()) {
            openedWindows.push_back(WindowOf(*w));
            if (w->IsModal())
                w->SetModalResult(mrCancel);
            else if (OnScreen(w))
                w->Close();
        }
    };
    const TEffect opensWindow{
        // Once the menus have gone and what the row brought is on the screen.
        [&] {
            const std::vector<TCommonCustomForm*> made = newForms();
            return ActiveMenuView() == nullptr && !made.empty() &&
                   std::all_of(made.begin(), made.end(), [](TCommonCustomForm* w) { return OnScreen(w); });
        },
        [&] {
            openedWindows.clear();
            closeNewForms();
        },
        // Gone from the screen too: a click meant for the next menu would go to them. A window that the closing
        // brought (the audio choice leads on to the configurator) is closed in its turn.
        [&] {
            waiting.clear();
            for (TCommonCustomForm* w : newForms())
                waiting += "still shown " + UTF8Encode(w->GetCaption()) + (w->IsModal() ? " (modal)" : "") + "; ";
            if (!newForms().empty() && !ActiveMenuView()) closeNewForms();
            return newForms().empty() &&
                   std::none_of(openedWindows.begin(), openedWindows.end(), [](const std::string& w) {
                       return Tool("xwininfo", {"-id", w}).find("IsViewable") != std::string::npos;
                   });
        }};
    // The layouts also open or close the side menu: the next row finds the window as it was.
    const TScreenLayout initialLayout = LayoutManager()->GetLayout();
    const bool initialSideMenu = f.ButtonSideMenu->GetIsChecked();
    const auto layout = [&f, initialLayout, initialSideMenu](TScreenLayout lLayout) {
        return TEffect{[lLayout] { return LayoutManager()->GetLayout() == lLayout; },
                       [&f, initialLayout, initialSideMenu] {
                           LayoutManager()->SetLayout(initialLayout);
                           f.ButtonSideMenu->SetIsChecked(initialSideMenu);
                       },
                       [&f, initialLayout, initialSideMenu] {
                           return LayoutManager()->GetLayout() == initialLayout &&
                                  f.ButtonSideMenu->GetIsChecked() == initialSideMenu;
                       }};
    };
    const auto style = [](TVideoStyle lStyle) {
        return TEffect{[lStyle] { return VideoLogic()->GetStyle() == lStyle; }, {}, {}};
    };
    const TEffect desktopOpens{[&] { return opener.Opened().size() > openedBefore; }, {}, {}};
    // A window of that kind shows, and is closed again.
    const auto closes = [](std::function<TCommonCustomForm*()> lShown) {
        return TEffect{[lShown] { return ActiveMenuView() == nullptr && OnScreen(lShown()); },
                       [lShown] {
                           TCommonCustomForm* w = lShown();
                           if (w->IsModal())
                               w->SetModalResult(mrCancel);
                           else
                               w->Close();
                       },
                       [lShown] { return lShown() == nullptr; }};
    };
    // A question whose cancelling answer is clicked: the meeting goes on with Ada in it.
    const auto asks = [&](const String& lInstruction, const String& lCancel) {
        return TEffect{[&, lInstruction] {
                           auto* ask = FindForm<TvxTaskForm>();
                           return ActiveMenuView() == nullptr && ask && OnScreen(ask) &&
                                  ask->GetTaskPanel().GetContent().GetInstruction() == lInstruction;
                       },
                       [&, lCancel] {
                           Screenshot("root", "hx-menu-question-" + std::to_string(++shots) + ".png");
                           TvxTaskCustomButtons& buttons = FindForm<TvxTaskForm>()->GetTaskPanel().GetCustomButtons();
                           for (int i = 0; i < buttons.Count(); ++i)
                               if (buttons[i].GetCaption() == lCancel && buttons[i].GetControl())
                                   ClickControl(*buttons[i].GetControl());
                       },
                       [&] {
                           return !FindForm<TvxTaskForm>() && HXLogic().GetConferenceHasOpened() &&
                                  meeting.HasEntered(u"Ada");
                       }};
    };
    // The file dialog of the desktop, left with Escape.
    const auto fileDialog = [](const std::string& lTitle) {
        return TEffect{[lTitle] { return ActiveMenuView() == nullptr && !XWindow(lTitle).empty(); },
                       [lTitle] {
                           Tool("xdotool", {"windowactivate", "--sync", XWindow(lTitle)});
                           Tool("xdotool", {"key", "Escape"});
                       },
                       [lTitle] { return XWindow(lTitle).empty(); }};
    };
    // A live share of Ada's of that kind, its frame on the screen; stopped again, the main window back. lWindow: a
    // window the share started, closed with it.
    const auto liveShare = [&](TShareType lType, const std::string& lWindow = {}) {
        const auto started = [&, lType] {
            for (const String& dn : ShareLogic()->GetShares()->GetDNs())
                if (std::find(sharesBefore.begin(), sharesBefore.end(), dn) == sharesBefore.end() &&
                    ShareLogic()->GetType(dn) == lType)
                    return dn;
            return String();
        };
        return TEffect{[&, started] {
                           auto* frame = FindForm<TFormLiveShareFrame>();
                           waiting = "shares " + std::to_string(ShareLogic()->GetShares()->GetDNs().size()) +
                                     ", started " + UTF8Encode(started()) + (frame ? ", a frame" : "") +
                                     (frame && OnScreen(frame) ? " on the screen" : "");
                           for (TCommonCustomForm* w : newForms())
                               waiting += "; " + UTF8Encode(w->GetCaption());
                           return !started().empty() && frame && OnScreen(frame);
                       },
                       [&, started, lWindow] {
                           Screenshot("root", "hx-menu-share-" + std::to_string(++shots) + ".png");
                           ShareLogic()->StopShare(started(), false, csaNone);
                           if (!lWindow.empty()) Tool("xdotool", {"windowkill", XWindow(lWindow)});
                       },
                       [&, started, lWindow] {
                           // The browser's window may not have been found for the kill while the share let go of it.
                           if (!lWindow.empty())
                               if (const std::string w = XWindow(lWindow); !w.empty())
                                   Tool("xdotool", {"windowkill", w});
                           // Back where it stood, and staying there: a click aimed at the window while the window
                           // manager still places it lands elsewhere.
                           const TRect place = ScreenRect(f);
                           const bool settled = place == lastPlace && place == mainPlace;
                           lastPlace = place;
                           waiting =
                               std::string("undone: ") + (started().empty() ? "" : "the share on; ") +
                               (ShownForm<TFormLiveShareFrame>() ? "its frame shown; " : "") +
                               (f.GetWindowState() == wsMinimized ? "minimised; " : "") +
                               (HasKeyboard(&f)
                                    ? ""
                                    : "no keyboard (" + Tool("xdotool", {"getactivewindow", "getwindowname"}) + "); ") +
                               (settled ? "" : "not in place; ") +
                               (lWindow.empty() || XWindow(lWindow).empty() ? "" : "the window still there");
                           return started().empty() && !ShownForm<TFormLiveShareFrame>() &&
                                  f.GetWindowState() != wsMinimized && HasKeyboard(&f) && settled &&
                                  (lWindow.empty() || XWindow(lWindow).empty());
                       }};
    };
    // A choice of the meeting's (a tick of a group or a check box) sent to the meeting server, which tells everyone,
    // the row's tick then showing it; lUndo sets it back for the next rows.
    const auto meetingChoice = [&](TMenuItem* lRow, uint16_t lCommand, std::function<void()> lUndo = {}) {
        const bool radio = lRow->GetRadioItem();
        return TEffect{[&, lRow, lCommand, radio] {
                           waiting = "sent " + std::to_string(meeting.Server.Received(connection, lCommand)) +
                                     " after " + std::to_string(sentBefore[lCommand]) + ", ticked " +
                                     std::to_string(lRow->GetIsChecked()) + ", the menu " +
                                     (ActiveMenuView() ? "open" : "closed");
                           return meeting.Server.Received(connection, lCommand) > sentBefore[lCommand] &&
                                  (radio ? lRow->GetIsChecked() : lRow->GetIsChecked() != tickedBefore);
                       },
                       lUndo,
                       {}};
    };
    // Ada's own video paused or stopped, and playing again for the next row.
    const auto myVideo = [&tileDocked](std::function<bool()> lState) {
        return TEffect{[lState] { return ActiveMenuView() == nullptr && lState(); },
                       [] { VideoLogic()->PlayMyVideo(); }, tileDocked};
    };
    std::string floatedWindow; // the window Float All gave Ada's tile
    std::map<TMenuItem*, TEffect> effects = {
        {f.MenuItemQuorvaneMail, opensWindow},
        {f.MenuItemRoomSystem, opensWindow},
        {f.MenuItemRecord, opensWindow},
        {f.MenuItemMeetingInformation, opensWindow},
        {f.MenuItemApplication, opensWindow},
        {f.MenuItemShareCustomApp, opensWindow},
        {f.MenuItemOpenFilesListCloud, opensWindow},
        {f.MenuItemFilesHandoutsCloud, opensWindow},
        {f.MenuItemConfigurator, opensWindow},
        {f.MenuItemSettingsWin, opensWindow},
        {f.MenuItemAboutQuorvaneWin, opensWindow},
        {f.MenuItemBandwidthMonitor, opensWindow},
        {f.MenuItemNetworkDiagnostics, opensWindow},
        {f.MenuItemLayout1, layout(loStyle1)},
        {f.MenuItemLayout2, layout(loStyle2)},
        {f.MenuItemLayout3, layout(loStyle3)},
        {f.MenuItemLayoutClassic, layout(loClassic)},
        {f.MenuItemLayoutShareOnly, layout(loShare)},
        {f.MenuItemLayoutVideoOnly, layout(loVideo)},
        {f.MenuItemBestFit, style(vsBestFit)},
        {f.MenuItemTabs, style(vsTabs)},
        {f.MenuItemConversation, style(vsConversation)},
        {f.MenuItemOpenSideMenu, {[&] { return f.ButtonSideMenu->GetIsChecked(); }, {}, {}}},
        {f.MenuItemFollowMyLayout,
         // Following the own layout disables applying it: the next row finds it as it was.
         {[&] { return f.MenuItemFollowMyLayout->GetIsChecked() != followingBefore; },
          [&] {
              f.MenuItemFollowMyLayout->SetIsChecked(followingBefore);
              f.MenuItemFollowMyLayout->OnClick(f.MenuItemFollowMyLayout);
          },
          [&] { return f.MenuItemFollowMyLayout->GetIsChecked() == followingBefore; }}},
        {f.MenuItemLock,
         {[] { return ConferenceLogic()->IsConferenceLocked(); }, [] { ConferenceLogic()->UnlockConference(); },
          [] { return !ConferenceLogic()->IsConferenceLocked(); }}},
        {f.MenuItemCopyLink, {[] { return vxFMXClipboard().GetText().find(u"dn=m1") != String::npos; }, {}, {}}},
        {f.MenuItemOnlineManual, desktopOpens},
        {f.MenuItemTroubleshooting, desktopOpens},
        {f.MenuItemWhiteBoard, {[&] { return f.TabControlSliderShare->GetTabCount() > tabsBefore; }, {}, {}}},
        {f.MenuItemMode, opensWindow},
        // A new message of the meeting's invitation in the mail program.
        {f.MenuItemEmail,
         {[&] {
              return vxtest::ReadFileBytes(mails).find("--utf8|--subject|Join the weekly meeting|--body|The weekly "
                                                       "meeting starts now.|") != std::string::npos;
          },
          [&] { std::filesystem::remove(mails); },
          {}}},
        {f.MenuItemCall, opensWindow},
        {f.MenuItemLeave, asks(u"Leave or End Meeting", u"Cancel")},
        {f.MenuItemEndMeeting, asks(u"End Meeting", u"Cancel")},
        {f.MenuItemApplyMyLayout,
         {[&] {
              return meeting.Server.Received(connection, 1406) > sentBefore[1406] ||
                     meeting.Server.Received(connection, 1407) > sentBefore[1407];
          },
          {},
          {}}},
        {f.MenuItemFullScreen,
         {[&] { return LayoutManager()->IsFullScreen() && ScreenRect(f).Width() == 1280; },
          [] { LayoutManager()->ExitFullScreen(); },
          [&] {
              const TRect r = ScreenRect(f);
              return !LayoutManager()->IsFullScreen() && r.Width() > 0 && r.Width() < 1280;
          }}},
        // The screen to share is asked for first; its OK starts the share.
        {f.MenuItemDesktop,
         {[] { return OnScreen(ShownForm<TFormSelectMonitor>()); },
          [] { ClickControl(*ShownForm<TFormSelectMonitor>()->Footer->ButtonOK); },
          {}}},
        {f.MenuItemRegion, liveShare(shRegion)},
        {f.MenuItemWebBrowser, liveShare(shWebBrowser, cBrowserTitle)},
        {MenuItemNamed(f, u"MenuItemOpenFilesListLocal"), fileDialog("Select Files")},
        {f.MenuItemFilesHandoutsLocal, fileDialog("Select Files")},
        {f.MenuItemNewChatAllUsers, {[&] { return f.GetFrameChats()->GetChatCount() > chatsBefore; }, {}, {}}},
        {f.MenuItemVideoSelfControl, meetingChoice(f.MenuItemVideoSelfControl, 1422,
                                                   [&] { VideoLogic()->SetConferenceSelfControl(tickedBefore); })},
        {f.MenuItemAudioSelfControl, meetingChoice(f.MenuItemAudioSelfControl, 1420,
                                                   [&] { AudioLogic()->SetConferenceSelfControl(tickedBefore); })},
        {f.MenuItemVideoDeviceSettings, opensWindow},
        {f.MenuItemVideoPause, myVideo([] { return VideoLogic()->IsMyVideoStatePause(); })},
        {f.MenuItemVideoStop, myVideo([] { return VideoLogic()->IsMyVideoStateStop(); })},
        {f.MenuItemVideoPauseAll, myVideo([] { return VideoLogic()->IsMyVideoStatePause(); })},
        {f.MenuItemVideoStopAll, myVideo([] { return VideoLogic()->IsMyVideoStateStop(); })},
        // The tile leaves the video area for a window of its own on the screen; Dock All, the next row, brings it
        // back.
        {f.MenuItemFloatAll,
         {[&] {
              TCommonCustomForm* window = f.GetFrameVideo()->GetFloatingForm(myDN);
              return ActiveMenuView() == nullptr && window && OnScreen(window) && !VideoLogic()->IsFloatAllEnabled() &&
                     f.MenuItemDockAll->GetEnabled();
          },
          [&] {
              floatedWindow = WindowOf(*f.GetFrameVideo()->GetFloatingForm(myDN));
              Screenshot("root", "hx-menu-float-all.png");
          },
          {}}},
        {f.MenuItemDockAll,
         {[&] {
              return tileDocked() && !floatedWindow.empty() &&
                     Tool("xwininfo", {"-id", floatedWindow}).find("IsViewable") == std::string::npos;
          },
          {},
          {}}},
        {f.MenuItemMyAudioSetting, closes([] { return ShownForm<TFormMyAudioSettings>(); })},
        {f.MenuItemHelpTips, opensWindow},
        {f.MenuItemCheckForUpdates, opensWindow},
    };
    // What follows a row's effect, each in its turn: closing the own audio choice leads on to the configurator's
    // audio page, and closing that, shown by itself, to the tips.
    const std::map<TMenuItem*, std::vector<TEffect>> followUps = {
        {f.MenuItemDesktop, {liveShare(shDesktop)}},
        {f.MenuItemMyAudioSetting,
         {closes([] { return ShownForm<TFormConfigurator>(); }), closes([] { return ShownForm<TFormGuidance>(); })}}};
    // Who may use audio and video, and the highest frame rate: each row ticked once the meeting has it; the type
    // is set back to the meeting's first one, as "Off For Everyone" would leave the devices' rows disabled.
    const auto typeRows = [&](const auto& lNames, uint16_t lCommand, std::function<void(int)> lSet) {
        int initial = -1;
        for (size_t i = 0; i < lNames.size(); ++i)
            if (MenuItemNamed(f, lNames[i])->GetIsChecked()) initial = int(i);
        for (const char16_t* name : lNames)
            effects[MenuItemNamed(f, name)] = meetingChoice(MenuItemNamed(f, name), lCommand, [lSet, initial] {
                if (initial >= 0) lSet(initial);
            });
    };
    typeRows(cVideoTypeItems, 1422, [](int lType) { VideoLogic()->SetConferenceVideoType(TVideoType(lType)); });
    typeRows(cAudioTypeItems, 1420, [](int lType) { AudioLogic()->SetConferenceAudioType(TAudioType(lType)); });
    for (const int32_t rate : cFrameRates)
        effects[MenuItemNamed(f, FrameRateItemName(rate))] =
            meetingChoice(MenuItemNamed(f, FrameRateItemName(rate)), 1424);
    // Ada's entry of the picture-in-picture and composition menus: that style with her as the main video.
    for (const auto& [menu, kind] :
         {std::pair{f.MenuItemPictureInPicture, vsPIP}, {f.MenuItemComposition, vsComposition}}) {
        ASSERT_EQ(menu->GetItemsCount(), 1) << UTF8Encode(menu->GetText());
        effects[menu->GetItem(0)] =
            TEffect{[kind = kind, myDN] {
                        TVideos* videos = VideoLogic()->GetVideos();
                        return videos && videos->GetStyle() == kind && SameText(videos->GetMainVideoUserDN(), myDN);
                    },
                    {},
                    {}};
    }

    std::vector<std::vector<TMenuItem*>> rows; // title, sub-menu rows, the row
    std::vector<std::string> withoutHandler, withoutEffect;
    std::function<void(std::vector<TMenuItem*>)> collect = [&](std::vector<TMenuItem*> lPath) {
        TMenuItem* item = lPath.back();
        for (int i = 0; i < item->GetItemsCount(); ++i) {
            TMenuItem* sub = item->GetItem(i);
            if (!sub->GetVisible() || sub->IsSeparator()) continue;
            std::vector<TMenuItem*> path = lPath;
            path.push_back(sub);
            rows.push_back(path);
            if (sub->HasSubItems()) {
                collect(path);
            } else if (!sub->OnClick) {
                // Shown to the user and doing nothing when chosen.
                if (sub->GetEnabled()) withoutHandler.push_back(MenuPath(path));
                rows.pop_back();
            } else if (!effects.count(sub)) {
                // A row new to the table is a fault of the test: what it does must be read.
                if (sub->GetEnabled()) withoutEffect.push_back(MenuPath(path));
                rows.pop_back();
            }
        }
    };
    for (TMenuItem* t : titles)
        collect({t});
    // Dock All, above Float All in its menu, has nothing to dock until Float All has run: it is chosen after it.
    const auto rowOf = [&rows](TMenuItem* lRow) {
        return std::find_if(rows.begin(), rows.end(), [lRow](const auto& p) { return p.back() == lRow; });
    };
    ASSERT_TRUE(rowOf(form->MenuItemDockAll) != rows.end() && rowOf(form->MenuItemFloatAll) != rows.end());
    EXPECT_FALSE(form->MenuItemDockAll->GetEnabled()) << "nothing floats yet";
    const std::vector<TMenuItem*> dockAll = *rowOf(form->MenuItemDockAll);
    rows.erase(rowOf(form->MenuItemDockAll));
    rows.insert(rowOf(form->MenuItemFloatAll) + 1, dockAll);
    ASSERT_GT(rows.size(), 40u);
    EXPECT_EQ(withoutHandler, std::vector<std::string>{});
    EXPECT_EQ(withoutEffect, std::vector<std::string>{});

    std::vector<std::string> faults, effectsExpected, effectsSeen;
    std::set<TMenuItem*> checked;
    vxtest::TSteps script(cWaitMs / 4);
    const auto idle = [] { return ActiveMenuView() == nullptr; };
    // A menu is looked at once, when its window shows.
    const auto Check = [&](TMenuItem& lMenu) {
        if (!checked.insert(&lMenu).second) return;
        const std::vector<std::string> f = MenuFaults(lMenu);
        faults.insert(faults.end(), f.begin(), f.end());
        Screenshot("root", "hx-menu-" + std::to_string(checked.size()) + ".png");
    };
    const auto Shown = MenuShown;
    // When a menu along a row's path was last clicked: one that does not show some seconds later is opened again.
    std::chrono::steady_clock::time_point reopened = std::chrono::steady_clock::now();
    for (const std::vector<TMenuItem*>& path : rows) {
        TMenuItem* row = path.back();
        const bool command = !row->HasSubItems();
        // Shown (checked with its menu), but does nothing; Dock All is enabled by the row before it.
        if (command && !row->GetEnabled() && row != form->MenuItemDockAll) continue;
        const std::string name = MenuPath(path);
        script.Then("open " + MenuPath({path.front()}), idle, [&, t = path.front(), row] {
            before = shownForms();
            openedBefore = opener.Opened().size();
            tabsBefore = f.TabControlSliderShare->GetTabCount();
            chatsBefore = f.GetFrameChats()->GetChatCount();
            sharesBefore = ShareLogic()->GetShares()->GetDNs();
            tickedBefore = row->GetIsChecked();
            for (auto& [command, count] : sentBefore)
                count = meeting.Server.Received(connection, command);
            reopened = std::chrono::steady_clock::now();
            ClickControl(*t);
        });
        for (size_t i = 1; i < path.size(); ++i) {
            TMenuItem* menu = path[i - 1];
            script.Then(
                "click " + MenuPath({path.begin(), path.begin() + long(i) + 1}),
                [&, menu, i, path] {
                    if (Shown(*menu)) return true;
                    // A notice of the meeting that comes up as the menu opens closes it: the menus are opened
                    // again along the path, each one after the other.
                    const auto now = std::chrono::steady_clock::now();
                    if (now - reopened < std::chrono::seconds(3)) return false;
                    size_t open = 0; // how many menus along the path show
                    while (open < i && Shown(*path[open]))
                        ++open;
                    reopened = now;
                    ClickControl(*path[open]);
                    return false;
                },
                [&, menu, item = path[i]] {
                    Check(*menu);
                    reopened = std::chrono::steady_clock::now();
                    ClickControl(*item);
                });
        }
        if (const auto e = effects.find(row); command && e != effects.end()) {
            const TEffect& effect = e->second;
            effectsExpected.push_back(name);
            const auto follow = followUps.find(row);
            const std::vector<TEffect> none;
            const std::vector<TEffect>& nexts = follow != followUps.end() ? follow->second : none;
            script.Then("the effect of " + name, effect.Seen, [&effect, &effectsSeen, name, last = nexts.empty()] {
                if (last) effectsSeen.push_back(name);
                if (effect.Undo) effect.Undo();
            });
            if (effect.Undone) script.Then("undone " + name, effect.Undone);
            for (size_t i = 0; i < nexts.size(); ++i) {
                const TEffect& next = nexts[i];
                const bool last = i + 1 == nexts.size();
                script.Then("then the effect of " + name, next.Seen, [&next, &effectsSeen, name, last] {
                    if (last) effectsSeen.push_back(name);
                    if (next.Undo) next.Undo();
                });
                if (next.Undone) script.Then("then undone " + name, next.Undone);
            }
            script.Then("idle after " + name, [&, row] {
                // A row disabled when it was clicked leaves its menu open.
                waiting =
                    idle() ? "" : std::string("a menu open") + (row->GetEnabled() ? "; " : ", the row disabled; ");
                for (TCommonCustomForm* w : shownForms())
                    if (w->IsModal()) {
                        waiting += "modal " + UTF8Encode(w->GetCaption()) + "; ";
                        // One that the row's windows led on to (the configurator closing brings the tips) is
                        // closed in its turn.
                        if (!before.count(w)) w->SetModalResult(mrCancel);
                    }
                return waiting.empty();
            });
        } else if (!command) {
            TMenuItem* menu = row;
            script.Then(
                "menu of " + name, [&, menu] { return Shown(*menu); },
                [&, menu] {
                    Check(*menu);
                    Tool("xdotool", {"key", "Escape"});
                });
            // Escape closes the sub-menu, then the menu; the bar's loop stays until a click elsewhere.
            script.Then(
                "close " + name, [menu] { return !menu->GetIsOpen(); },
                [] {
                    if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
                });
        }
    }
    // After Escape the next click on the title opens its menu again.
    TMenuItem* meetingMenu = form->MenuItemMeeting;
    script.Then("open Meeting", idle, [&] { ClickControl(*meetingMenu); });
    script.Then(
        "Escape", [&] { return meetingMenu->GetIsOpen(); },
        [] {
            Tool("xdotool", {"key", "Escape"});
        });
    script.Then(
        "Meeting again", [&] { return !meetingMenu->GetIsOpen(); }, [&] { ClickControl(*meetingMenu); });
    // A click into another program's window closes the menu.
    script.Then(
        "the other program", [&] { return meetingMenu->GetIsOpen(); },
        [&] {
            Screenshot("root", "hx-menu-after-escape.png");
            Tool("xdotool", {"mousemove", "1180", "320", "click", "1"});
        });
    script.Then("menus closed", idle);
    ASSERT_TRUE(RunUntil([&] { return script.Done(); }, cWaitMs * 6));
    EXPECT_EQ(script.Failure(), "") << waiting;
    EXPECT_EQ(effectsSeen, effectsExpected);
    EXPECT_GE(effectsSeen.size(), 73u) << "the rows with an effect are offered here";
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_GE(checked.size(), titles.size());

    form.reset();
    other.Stop();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// The main window of the test's own in the local meeting, maximised on the shared screen, once its menus
// show; lHost: Ada enters as the meeting's host.
std::unique_ptr<TFormMain> OpenMainWindow(TLocalMeeting& lMeeting, bool lHost) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the shared display: the platform is set to it already
    auto form = std::make_unique<TFormMain>(nullptr);
    form->Show();
    if (!RunUntil(
            [&] {
                return HasHXLogic() && HXLogic().GetConferenceHasOpened() &&
                       AttendeeLogic()->IsMyUserLevelHost() == lHost && form->MenuItemMeeting->GetVisible() &&
                       lMeeting.HasEntered(u"Ada");
            },
            cWaitMs))
        return nullptr;
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*form->MainMenu)});
    RunUntil([&] { return form->GetWidth() > 1200; }, cWaitMs);
    form->Realign();
    return form;
}

// Ada's main window in the local meeting, with a data folder of her own (OpenMainWindow).
struct TAdasWindow {
    TAdasWindow(TLocalMeeting& lMeeting, bool lHost)
        : Arguments{{"hx", lMeeting.Link("ada", "Ada")}}, Form(OpenMainWindow(lMeeting, lHost)) {}
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    vxtest::ProgramArgumentsScope Arguments;
    std::unique_ptr<TFormMain> Form;
};

// Ada, a participant, clicks "Take Role" in the tool bar: the password prompt asks for the host's or
// presenter's password, and what she types goes to the meeting with Return. Meeting > "Take Role" asks the
// same, and Escape leaves it.
TEST_F(HxProgram, TakeRoleAsksForTheRolesPasswordAndSendsItToTheMeeting) {
    TLocalMeeting meeting;
    ASSERT_GT(meeting.Port, 0);
    vxtest::TempDir adaHome;
    vxtest::DataFolderScope adaData{adaHome.Path()};
    vxtest::ProgramArgumentsScope arguments{{"hx", meeting.Link("ada", "Ada")}};
    std::unique_ptr<TFormMain> form = OpenMainWindow(meeting, false);
    ASSERT_TRUE(form);
    int connection = -1;
    for (const auto& c : meeting.Server.Connections())
        if (!c.Closed && c.SessionType == 0 && c.CN == u"Ada") connection = c.Id;
    const auto sent = [&] {
        return meeting.Server.CountLogged(connection, [](const TvxMeetingServer::TLoggedCommand& c) {
            return c.Incoming && c.Command == 1404 &&
                   TvxExtensibleStringGetter(c.Data).GetUnicodeString(3002) == u"s3cret";
        });
    };
    vxtest::TSteps script(cWaitMs / 4);
    script.Then(
        "Take Role", [&] { return form->ButtonTakeHost->ParentedVisible(); },
        [&] { ClickControl(*form->ButtonTakeHost); });
    script.Then(
        "the prompt", [] { return HasKeyboard(ShownForm<TFormPassword>()); },
        [] {
            Screenshot("root", "hx-take-role-password.png");
            Tool("xdotool", {"type", "--delay", "20", "s3cret"});
            Tool("xdotool", {"key", "Return"});
        });
    script.Then("sent", [&] { return ShownForm<TFormPassword>() == nullptr && sent() == 1; });
    ClickMenuPath(script, {form->MenuItemMeeting, form->MenuItemTakeHost});
    script.Then(
        "the prompt again", [] { return HasKeyboard(ShownForm<TFormPassword>()); },
        [] {
            Tool("xdotool", {"key", "Escape"});
        });
    script.Then("closed", [] { return ShownForm<TFormPassword>() == nullptr; });
    ASSERT_TRUE(RunUntil([&] { return script.Done(); }, cWaitMs * 2));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_EQ(sent(), 1) << "Escape sends nothing";
    form.reset();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// The question or message box of the program's on the screen whose instruction or text is lWanted.
TvxTaskForm* TaskFormSaying(const String& lWanted) {
    auto* ask = FindForm<TvxTaskForm>();
    if (!ask || !OnScreen(ask) || ActiveMenuView()) return nullptr;
    TvxTaskContent& content = ask->GetTaskPanel().GetContent();
    return content.GetInstruction() == lWanted || content.GetText().GetText().find(lWanted) != String::npos ? ask
                                                                                                            : nullptr;
}

void ClickTaskButton(TvxTaskForm& lForm, const String& lCaption) {
    TvxTaskCustomButtons& buttons = lForm.GetTaskPanel().GetCustomButtons();
    for (int i = 0; i < buttons.Count(); ++i)
        if (buttons[i].GetCaption() == lCaption && buttons[i].GetControl()) ClickControl(*buttons[i].GetControl());
}

// Ada, a participant, leaves by closing the window from the window manager, by the Leave button and by Meeting >
// "Leave Meeting...": each asks first, as "Show confirmation dialog box when you click the Leave/Close button" is
// ticked, and "Cancel" keeps her in the meeting. Then "Don't ask this again" ticked and "Leave Meeting" take her out
// and untick that setting.
TEST_F(HxProgram, AParticipantsLeaveIsAskedAboutByButtonMenuAndWindowClose) {
    TLocalMeeting meeting;
    ASSERT_GT(meeting.Port, 0);
    TAdasWindow ada(meeting, false);
    ASSERT_TRUE(ada.Form);
    TFormMain& f = *ada.Form;
    ASSERT_FALSE(GetHXSettings()->GetEndMeetingVerification().GetValue()) << "asked by default";
    const std::string window = WindowOf(*f.MainMenu);
    const auto byButton = [&](vxtest::TSteps& lScript) {
        lScript.Then(
            "the Leave button", [&] { return f.ButtonLeaveMeetingRed->ParentedVisible() && !ActiveMenuView(); },
            [&] { ClickControl(*f.ButtonLeaveMeetingRed); });
    };
    // The window manager's close comes first: after a question that a menu row brought, one that the window
    // manager's close brings does not take a click on its buttons (see the notes of this test).
    const std::function<void(vxtest::TSteps&)> ways[] = {
        [&](vxtest::TSteps& lScript) {
            lScript.Then(
                "the window's close", [] { return !ActiveMenuView(); },
                [&] {
                    Tool("xdotool", {"windowactivate", "--sync", window});
                    Tool("xdotool", {"key", "alt+F4"}); // taken by the window manager, as a user's
                });
        },
        byButton,
        [&](vxtest::TSteps& lScript) {
            ClickMenuPath(lScript, {f.MenuItemMeeting, f.MenuItemLeave});
        },
    };
    vxtest::TSteps script(cWaitMs / 4);
    int asked = 0;
    std::string state;
    for (const auto& way : ways) {
        way(script);
        script.Then(
            "the question", [] { return HasKeyboard(TaskFormSaying(u"Leave Meeting")); },
            [&] {
                if (++asked == 1) Screenshot("root", "hx-participant-leave-question.png");
                ClickTaskButton(*TaskFormSaying(u"Leave Meeting"), u"Cancel");
            });
        script.Then("still in the meeting", [&] {
            state = std::string(FindForm<TvxTaskForm>() ? "a question; " : "") + (f.IsClosing() ? "closing; " : "") +
                    (f.GetVisible() ? "" : "hidden; ") + (meeting.HasEntered(u"Ada") ? "" : "left; ") +
                    std::to_string(asked);
            return !FindForm<TvxTaskForm>() && !f.IsClosing() && f.GetVisible() && meeting.HasEntered(u"Ada");
        });
    }
    byButton(script);
    script.Then(
        "the question again", [] { return TaskFormSaying(u"Leave Meeting") != nullptr; },
        [] { ClickControl(*TaskFormSaying(u"Leave Meeting")->GetTaskPanel().GetVerification().GetControl()); });
    script.Then(
        "ticked",
        [] {
            TvxTaskForm* ask = TaskFormSaying(u"Leave Meeting");
            return ask && ask->GetTaskPanel().GetVerification().GetControl()->GetIsChecked();
        },
        [] { ClickTaskButton(*TaskFormSaying(u"Leave Meeting"), u"Leave Meeting"); });
    script.Then("the window closed", [&] { return f.IsClosing() && !FindForm<TvxTaskForm>(); });
    ASSERT_TRUE(RunUntil([&] { return script.Done(); }, cWaitMs * 2));
    EXPECT_EQ(script.Failure(), "") << state;
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(GetHXSettings()->GetEndMeetingVerification().GetValue()) << "not asked again";
    ada.Form.reset();
    EXPECT_TRUE(meeting.Server.WaitFor([&] { return !meeting.HasEntered(u"Ada"); }, cWaitMs));
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// The host ends the meeting: Ada, a participant, is told so over her window, which closes once she clicks OK.
TEST_F(HxProgram, WhenTheHostEndsTheMeetingTheParticipantIsToldBeforeHerWindowCloses) {
    TLocalMeeting meeting({u"host"});
    ASSERT_GT(meeting.Port, 0);
    TAdasWindow ada(meeting, false);
    ASSERT_TRUE(ada.Form);
    TFormMain& f = *ada.Form;
    vxtest::MeetingClient host(u"host");
    ASSERT_TRUE(host.Join(meeting.Server, meeting.Server.AddPort(TvxMeetingServer::pmPlain), u"m1"));
    host.Engine->EndConference();
    const String cEnded = u"The host has ended the meeting.";
    vxtest::TSteps script(cWaitMs / 4);
    script.Then(
        "the message", [&] { return TaskFormSaying(cEnded) != nullptr; },
        [&] {
            Screenshot("root", "hx-host-ended-the-meeting.png");
            EXPECT_TRUE(f.GetVisible() && !f.IsClosing()) << "the window waits for the answer";
            ClickControl(*TaskFormSaying(cEnded)->GetTaskPanel().GetButtonArea().GetControl(tbOK));
        });
    script.Then("the window closed", [&] { return f.IsClosing() && !FindForm<TvxTaskForm>(); });
    ASSERT_TRUE(RunUntil([&] { return script.Done(); }, cWaitMs));
    EXPECT_EQ(script.Failure(), "");
    host.Engine.reset();
    ada.Form.reset();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// A meeting with a password: the prompt asks for it without an error; a wrong one sent with Return brings the prompt
// back saying it was wrong; the right one enters.
TEST_F(HxProgram, AWrongMeetingPasswordBringsThePromptBackSayingSo) {
    TLocalMeeting meeting({}, {}, u"s3cret");
    ASSERT_GT(meeting.Port, 0);
    InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the shared display: the platform is set to it already
    vxtest::TempDir adaHome;
    vxtest::DataFolderScope adaData{adaHome.Path()};
    vxtest::ProgramArgumentsScope arguments{{"hx", meeting.Link("ada", "Ada")}};
    auto form = std::make_unique<TFormMain>(nullptr);
    form->Show();
    const auto prompt = [](bool lRefused) {
        TFormPassword* p = ShownForm<TFormPassword>();
        return HasKeyboard(p) && p->GetLabelContent().GetVisible() == lRefused ? p : nullptr;
    };
    // The keyboard goes where the input focus is: the prompt is raised and focused, as a user's click would.
    const auto typeInto = [](TFormPassword& lPrompt) {
        const std::string w = WindowOf(lPrompt.GetLabelContent());
        Tool("xdotool", {"windowactivate", "--sync", w});
        Tool("xdotool", {"windowfocus", "--sync", w});
    };
    vxtest::TSteps script(cWaitMs / 4);
    String said;
    script.Then(
        "the prompt", [&] { return prompt(false) != nullptr; },
        [&] {
            typeInto(*prompt(false));
            Tool("xdotool", {"type", "--delay", "20", "wrong"});
            Tool("xdotool", {"key", "Return"});
        });
    // The next prompt may follow at once: it is told from the first by its error text.
    script.Then(
        "the prompt again", [&] { return prompt(true) != nullptr; },
        [&] {
            said = prompt(true)->GetLabelContent().GetText();
            Screenshot("root", "hx-wrong-password.png");
            typeInto(*prompt(true));
            Tool("xdotool", {"type", "--delay", "20", "s3cret"});
            Tool("xdotool", {"key", "Return"});
        });
    script.Then("entered", [&] { return ShownForm<TFormPassword>() == nullptr && meeting.HasEntered(u"Ada"); });
    ASSERT_TRUE(RunUntil([&] { return script.Done(); }, cWaitMs * 2));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_EQ(said, u"The password you entered is incorrect. Please try again.");
    form.reset();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// A host's command rows that open a window of their own, each clicked along its menus with Bob in the
// meeting: the window it names shows, and is closed again before the next.
TEST_F(HxProgram, TheHostsRoleConfiguratorAndCloudRowsOpenTheirWindows) {
    TLocalMeeting meeting({u"ada"});
    ASSERT_GT(meeting.Port, 0);
    vxtest::TempDir adaHome;
    vxtest::DataFolderScope adaData{adaHome.Path()};
    vxtest::ProgramArgumentsScope arguments{{"hx", meeting.Link("ada", "Ada")}};
    std::unique_ptr<TFormMain> form = OpenMainWindow(meeting, true);
    ASSERT_TRUE(form);
    TFormMain& f = *form;
    // Somebody whose role can change.
    vxtest::MeetingClient bob(u"bob");
    ASSERT_TRUE(bob.Join(meeting.Server, meeting.Server.AddPort(TvxMeetingServer::pmPlain), u"m1"));
    ASSERT_TRUE(RunUntil([&] { return f.MenuItemMakePresenter->GetEnabled(); }, cWaitMs));
    struct TCase {
        std::vector<TMenuItem*> Path;
        std::function<TCommonCustomForm*()> Window;
    };
    const TCase cases[] = {
        {{f.MenuItemMeeting, f.MenuItemMake, f.MenuItemMakePresenter},
         [] { return ShownForm<TFormCommonSelectMember>(); }},
        {{f.MenuItemMeeting, f.MenuItemMake, f.MenuItemMakeHost}, [] { return ShownForm<TFormCommonSelectMember>(); }},
        {{f.MenuItemHelp, f.MenuItemConfigurator}, [] { return ShownForm<TFormConfigurator>(); }},
        // The storage asks for its sign-in first.
        {{f.MenuItemShare, f.MenuItemFilesHandouts, f.MenuItemFilesHandoutsCloud},
         [] { return ShownForm<TFormInput>(); }},
    };
    std::vector<std::string> opened;
    vxtest::TSteps script(cWaitMs / 4);
    for (const TCase& c : cases) {
        const std::string name = MenuPath(c.Path);
        ClickMenuPath(script, c.Path);
        script.Then(
            "the window of " + name, [&c] { return c.Window() != nullptr && OnScreen(c.Window()); },
            [&opened, &c, name] {
                opened.push_back(name);
                Screenshot("root", "hx-menu-window-" + std::to_string(opened.size()) + ".png");
                TCommonCustomForm* window = c.Window();
                if (window->IsModal())
                    window->SetModalResult(mrCancel);
                else
                    window->Close();
            });
        script.Then("closed " + name, [&c] { return c.Window() == nullptr; });
    }
    ASSERT_TRUE(RunUntil([&] { return script.Done(); }, cWaitMs * 4));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_EQ(opened.size(), std::size(cases));
    bob.Engine.reset();
    form.reset();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// In a meeting without a video tile, the Layout menu opened by the mouse shows the video styles, Float All and
// Dock All disabled: there is nothing for them to arrange.
TEST_F(HxProgram, TheLayoutMenusVideoRowsAreDisabledWithoutATile) {
    TLocalMeeting meeting({u"ada"});
    ASSERT_GT(meeting.Port, 0);
    TAdasWindow ada(meeting, true);
    ASSERT_TRUE(ada.Form);
    TFormMain& f = *ada.Form;
    std::map<std::string, bool> enabled;
    vxtest::TSteps script(cWaitMs / 4);
    script.Then(
        "the Layout menu", [] { return ActiveMenuView() == nullptr; }, [&] { ClickControl(*f.MenuItemLayout); });
    script.Then(
        "shown", [&] { return MenuShown(*f.MenuItemLayout); },
        [&] {
            Screenshot("root", "hx-layout-menu-without-video.png");
            for (TMenuItem* row : std::initializer_list<TMenuItem*>{
                     f.MenuItemBestFit, f.MenuItemTabs, f.MenuItemPictureInPicture, f.MenuItemComposition,
                     f.MenuItemConversation, f.MenuItemDockAll, f.MenuItemFloatAll})
                enabled[UTF8Encode(row->GetText())] = row->GetEnabled();
            enabled["Layout 1"] = f.MenuItemLayout1->GetEnabled();
            Tool("xdotool", {"key", "Escape"});
        });
    script.Then(
        "closed", [&] { return !f.MenuItemLayout->GetIsOpen(); },
        [] {
            if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
        });
    ASSERT_TRUE(RunUntil([&] { return script.Done(); }, cWaitMs));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_EQ(enabled, (std::map<std::string, bool>{{"Best Fit", false},
                                                    {"Tabs", false},
                                                    {"Picture In Picture", false},
                                                    {"Composition", false},
                                                    {"Conversation", false},
                                                    {"Dock All ", false},
                                                    {"Float All ", false},
                                                    {"Layout 1", true}}));
    ada.Form.reset();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// The window manager keeps the main window at least 1000 by 145 pixels, whatever size it is asked for.
TEST_F(HxProgram, TheMainWindowCannotBeMadeSmallerThanItsToolBarNeeds) {
    TLocalMeeting meeting;
    ASSERT_GT(meeting.Port, 0);
    InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the shared display: the platform is set to it already
    vxtest::TempDir adaHome;
    vxtest::DataFolderScope adaData{adaHome.Path()};
    vxtest::ProgramArgumentsScope arguments{{"hx", meeting.Link("ada", "Ada")}};
    auto form = std::make_unique<TFormMain>(nullptr);
    form->Show();
    ASSERT_TRUE(RunUntil([&] { return HasHXLogic() && HXLogic().GetConferenceHasOpened(); }, cWaitMs));
    form->SetWindowState(wsNormal);
    form->SetBounds(0, 0, 1118, 641);
    ASSERT_TRUE(RunUntil([&] { return form->GetWidth() == 1118 && form->GetHeight() == 641; }, cWaitMs));
    const std::string window = WindowOf(*form->MainMenu);
    // Narrower and lower than the least: the height is taken, the width stops at 1000.
    Tool("xdotool", {"windowsize", window, "600", "400"});
    EXPECT_TRUE(RunUntil([&] { return form->GetHeight() == 400; }, cWaitMs)) << form->GetHeight();
    EXPECT_EQ(form->GetWidth(), 1000);
    Tool("xdotool", {"windowsize", window, "1200", "60"});
    EXPECT_TRUE(RunUntil([&] { return form->GetWidth() == 1200; }, cWaitMs)) << form->GetWidth();
    EXPECT_EQ(form->GetHeight(), 145);
    form->Realign();
    RenderFormToPNG(*form, 1, std::string(VX_FMX_ARTEFACTS) + "/hx-least-height.png");

    form.reset();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

// ---------------------------------------------------------------- camera video between two programs

// How many pixels of a screenshot are within lTolerance of lColour in each channel.
int PixelsNear(const TBitmap& lShot, uint32_t lColour, int lTolerance) {
    int count = 0;
    const auto near = [&](uint32_t a, int shift) {
        return std::abs(int((a >> shift) & 0xFF) - int((lColour >> shift) & 0xFF)) <= lTolerance;
    };
    for (int y = 0; y < lShot.GetHeight(); ++y)
        for (int x = 0; x < lShot.GetWidth(); ++x) {
            const uint32_t c = uint32_t(lShot.GetPixel(x, y));
            if (near(c, 16) && near(c, 8) && near(c, 0)) ++count;
        }
    return count;
}

// A window raised and taken as a picture: how many of its pixels are near each colour (none when the picture
// could not be taken).
std::vector<int> WindowPixelsNear(const std::string& lWindow, const std::string& lFile,
                                  const std::vector<uint32_t>& lColours) {
    Tool("xdotool", {"windowactivate", "--sync", lWindow});
    Tool("import", {"-window", lWindow, lFile});
    TBitmap shot;
    std::vector<int> counts(lColours.size(), 0);
    if (!shot.LoadFromFile(UTF8Decode(lFile))) return counts;
    for (size_t i = 0; i < lColours.size(); ++i)
        counts[i] = PixelsNear(shot, lColours[i], 40);
    return counts;
}

// A tile's worth of pixels: a picture that shows this many pixels of a camera's colour shows that camera.
constexpr int cTilePixels = 160 * 120;

// How many pixels of a meeting window show the other attendee's camera and the own one, once both show a tile
// or the wait is over; lWindow is looked for again before each look when lFind is given.
std::array<int, 2> WaitForBothTiles(std::string& lWindow, const std::string& lFile, uint32_t lOther, uint32_t lOwn,
                                    const std::function<void(std::string&)>& lFind = {}) {
    std::array<int, 2> seen{};
    RunUntil(
        [&] {
            if (lFind) lFind(lWindow);
            const std::vector<int> n = WindowPixelsNear(lWindow, lFile, {lOther, lOwn});
            seen = {n[0], n[1]};
            return seen[0] >= cTilePixels && seen[1] >= cTilePixels;
        },
        cWaitMs);
    return seen;
}

// Ada and Bob run the program, each with a file camera of its own colour. The programs open their cameras
// as they enter; a host in the meeting (an engine of the test) asks both videos to play, as a host's "Play
// All" does. Each window then shows the other's picture in a tile of its video area.
TEST_F(HxProgram, TwoProgramsInAMeetingShowEachOthersCameraAsATile) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    // The meeting's video settings and layout, as the service sends them on entry.
    TvxExtensibleStringSetter data;
    data.SetInteger(3020, vtEveryone);
    data.SetBoolean(3027, true); // participants control their own video
    data.SetInteger(3070, loStyle1);
    TLocalMeeting meeting({u"host"}, data.ToByteArray());
    ASSERT_GT(meeting.Port, 0);
    const int plainPort = meeting.Server.AddPort(TvxMeetingServer::pmPlain);
    struct TUser {
        std::string Name;
        String CN;
        uint32_t Colour;
        vxtest::ChildProcess Process;
        std::string Window;
        String DN;
    };
    TUser users[2] = {{"ada", u"Ada", 0x30C040, {}, {}, {}}, {"bob", u"Bob", 0xD030B0, {}, {}, {}}};
    for (TUser& u : users)
        ASSERT_TRUE(StartWithCamera(u.Process, u.Name, u.Colour, meeting.Link(u.Name, UTF8Encode(u.CN))));
    for (TUser& u : users) {
        u.Window = WaitForWindow(u.Process.Pid());
        if (u.Window.empty()) Screenshot("root", "hx-video-no-window-" + u.Name + ".png");
        ASSERT_FALSE(u.Window.empty()) << Log(u.Name) << "\nwindows of the process: " << WindowNames(u.Process.Pid())
                                       << "\nrunning: " << (u.Process.Wait(0) == -1) << "\n"
                                       << ProgramLogUnder(Dir.File(u.Name + "/data"));
        ASSERT_TRUE(meeting.Server.WaitFor([&] { return meeting.HasEntered(u.CN); }, cWaitMs)) << Log(u.Name);
        for (const auto& p : meeting.Server.Meetings().Entered(u"m1"))
            if (p.CN == u.CN) u.DN = p.DN;
    }

    // Each camera is open once its program has told the meeting its state; the host comes in after that and
    // learns the states from the attendees' records.
    const auto cameraOpen = [&](const TUser& u) {
        for (const auto& p : meeting.Server.Meetings().Entered(u"m1"))
            if (p.DN == u.DN) return p.VideoState != vsUnknown;
        return false;
    };
    for (TUser& u : users)
        ASSERT_TRUE(meeting.Server.WaitFor([&] { return cameraOpen(u); }, cWaitMs))
            << ProgramLogUnder(Dir.File(u.Name + "/data"));
    vxtest::MeetingClient host(u"host");
    ASSERT_TRUE(host.Join(meeting.Server, plainPort, u"m1"));
    for (TUser& u : users) {
        ASSERT_TRUE(meeting.Server.WaitFor([&] { return host.Engine->GetUserVideoState(u.DN) != vsUnknown; }, cWaitMs));
        host.Engine->SetUserVideoRequestState(u.DN, vrsPlay);
    }
    for (TUser& u : users)
        ASSERT_TRUE(meeting.Server.WaitFor([&] { return host.Engine->GetUserVideoState(u.DN) == vsPlaying; }, cWaitMs))
            << Log(u.Name);

    // Both windows fill the one screen: each is raised in turn and looked at until it shows the other's
    // picture, and its own beside it (the own tile shows what the own camera sends).
    for (int i = 0; i < 2; ++i) {
        TUser& viewer = users[i];
        const TUser& shown = users[1 - i];
        const std::string file = Dir.File(viewer.Name + "-window.png");
        // The window found first may have been one the program shows before its meeting window (named after the
        // product too) and closed since: the meeting's window is looked for again each time.
        const auto [other, own] =
            WaitForBothTiles(viewer.Window, file, shown.Colour, viewer.Colour, [&](std::string& lWindow) {
                const std::vector<std::string> meetingWindows =
                    vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--all", "--pid",
                                                       std::to_string(viewer.Process.Pid()), "--name", " - Weekly$"}));
                if (!meetingWindows.empty()) lWindow = meetingWindows.front();
            });
        Screenshot(viewer.Window, "hx-video-" + viewer.Name + ".png");
        EXPECT_GE(other, cTilePixels) << viewer.Name << " sees " << shown.Name << "'s picture on " << other
                                      << " pixels";
        EXPECT_GE(own, cTilePixels) << viewer.Name << " sees her own picture on " << own << " pixels";
    }
    for (TUser& u : users)
        u.Process.Stop();
}

// ---------------------------------------------------------------- the demo meeting

// The demo as scripts/run.sh starts it: the meeting server program with its options, the first client
// named by its link, and a second one from the printed command, each with a clip as its camera. Each
// attendee turns their own camera on with Video > "Play My Video" from the keyboard (F10, the arrows and
// Return); each window then shows both pictures. A third attendee (an engine of the test) reads the camera
// states at the meeting.
TEST_F(HxProgram, TheDemoMeetingLetsEachAttendeeTurnTheirCameraOnAndShowsBothTiles) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    const vxtest::TTestPki& pki = vxtest::TestPki();
    ASSERT_TRUE(pki.Ok);
    vxtest::ChildProcess server;
    const std::string serverLog = Dir.File("server.log");
    ASSERT_TRUE(server.Start({VX_MEETING_SERVER_PROGRAM, "--port", "0", "--certificate", pki.File("server.crt"),
                              "--key", pki.File("server.key"), "--ca", pki.File("ca.crt"), "--meeting", "demo"},
                             serverLog));
    int port = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            const std::string log = vxtest::ReadFileBytes(serverLog);
            const std::string cListening = "meeting-server listening on 127.0.0.1:";
            const size_t at = log.find(cListening);
            if (at == std::string::npos || log.find('\n', at) == std::string::npos) return false;
            port = std::atoi(log.c_str() + at + cListening.size());
            return port > 0;
        },
        cWaitMs))
        << vxtest::ReadFileBytes(serverLog);
    const std::string link = "/URL=http://127.0.0.1/join?dn=demo&ports=" + std::to_string(port);

    struct TUser {
        std::string Name;
        String CN;
        uint32_t Colour;
        vxtest::ChildProcess Process;
        std::string Window, Configurator;
        String DN;
    };
    TUser users[2] = {{"ada", u"Ada", 0x30C040, {}, {}, {}, {}}, {"bob", u"Bob", 0xD030B0, {}, {}, {}, {}}};
    for (TUser& u : users) {
        ASSERT_TRUE(StartWithCamera(u.Process, u.Name, u.Colour, link + "&usercn=" + UTF8Encode(u.CN)));
        // The first one in is the host, as in the demo.
        if (&u == &users[0]) ASSERT_FALSE(WaitForWindow(u.Process.Pid(), " - demo$").empty()) << Log(u.Name);
    }
    vxtest::MeetingClient observer(u"observer");
    observer.Engine->Connect(u"127.0.0.1", port, true, false);
    ASSERT_TRUE(RunUntil([&] { return observer.Connected; }, cWaitMs));
    observer.Engine->Open(u"demo");
    ASSERT_TRUE(RunUntil([&] { return observer.Entered; }, cWaitMs));
    const auto dnOf = [&](const String& lCN) {
        const std::unique_ptr<TStringList> dns = observer.Engine->GetUserDNs();
        for (int i = 0; dns && i < dns->GetCount(); ++i)
            if (observer.Engine->GetUserCN(dns->Get(i)) == lCN) return dns->Get(i);
        return String();
    };
    for (TUser& u : users) {
        u.Window = WaitForWindow(u.Process.Pid(), " - demo$");
        ASSERT_FALSE(u.Window.empty()) << Log(u.Name) << WindowNames(u.Process.Pid());
        ASSERT_TRUE(RunUntil([&] { return !(u.DN = dnOf(u.CN)).empty(); }, cWaitMs)) << "named by the link's usercn=";
        // The camera is open (and off) once its state reached the meeting.
        ASSERT_TRUE(RunUntil([&] { return observer.Engine->GetUserVideoState(u.DN) == vsStopped; }, cWaitMs))
            << Log(u.Name);
    }

    for (TUser& u : users) {
        // A new user is shown the configurator as the meeting opens, its preview playing the clip. It leaves
        // the main window usable, and stays open here: closed, it would bring the tips over the window.
        u.Configurator = WaitForWindow(u.Process.Pid(), "^Configurator$");
        ASSERT_FALSE(u.Configurator.empty()) << WindowNames(u.Process.Pid());
        const auto popups = [&] { return OtherWindowsOf(u.Process.Pid(), u.Window).size(); };
        for (int attempt = 0; attempt < 5 && observer.Engine->GetUserVideoState(u.DN) != vsPlaying; ++attempt) {
            Tool("xdotool", {"windowactivate", "--sync", u.Window});
            Tool("xdotool", {"windowfocus", "--sync", u.Window});
            const size_t before = popups();
            // From the bar's first title, Left wraps round past Help and Audio to Video.
            Tool("xdotool", {"key", "F10"});
            Tool("xdotool", {"key", "Left", "Left", "Left", "Return"});
            if (!RunUntil([&] { return popups() > before; }, 5000)) {
                Tool("xdotool", {"key", "Escape", "Escape", "Escape"});
                continue;
            }
            Screenshot("root", "hx-demo-video-menu-" + u.Name + ".png");
            Tool("xdotool", {"key", "Down", "Return"});
            RunUntil([&] { return observer.Engine->GetUserVideoState(u.DN) == vsPlaying; }, 5000);
        }
        EXPECT_EQ(observer.Engine->GetUserVideoState(u.DN), vsPlaying) << u.Name << "'s Play My Video";
    }

    for (int i = 0; i < 2; ++i) {
        TUser& viewer = users[i];
        const TUser& shown = users[1 - i];
        const std::string file = Dir.File(viewer.Name + "-window.png");
        const auto [other, own] = WaitForBothTiles(viewer.Window, file, shown.Colour, viewer.Colour);
        Screenshot(viewer.Window, "hx-demo-" + viewer.Name + ".png");
        EXPECT_GE(other, cTilePixels) << viewer.Name << " sees " << shown.Name << "'s camera on " << other << " pixels";
        EXPECT_GE(own, cTilePixels) << viewer.Name << " sees her own camera on " << own << " pixels";
        // The configurator's preview plays the clip too.
        int preview = 0;
        RunUntil(
            [&] {
                preview = WindowPixelsNear(viewer.Configurator, file, {viewer.Colour})[0];
                return preview >= cTilePixels;
            },
            cWaitMs);
        Screenshot(viewer.Configurator, "hx-demo-configurator-" + viewer.Name + ".png");
        EXPECT_GE(preview, cTilePixels) << viewer.Name << "'s configurator previews her camera on " << preview
                                        << " pixels";
    }
    observer.Engine.reset();
    for (TUser& u : users)
        u.Process.Stop();
    server.Stop();
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

} // namespace
