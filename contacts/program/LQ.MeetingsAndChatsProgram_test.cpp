// The contact-list program's meetings and chats pages as a user reaches them, on a private X display with a
// window manager, against the local presence server (and the local meeting server): Alice joins a meeting by
// its ID and password from the meetings page and the conference client enters it; Alice starts a chat with
// Bob from the chats page, Bob's program asks him, and their lines go both ways. Screenshots go to the
// artefacts folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/vxCommon.h"
#include "common/vxXmlClasses.h"
#include "contacts/program/LQ.ProgramTestSupport.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Registry.h"
#include "testing/RegistryHiveScope.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"
#include "testing/presence_server/vxPresenceServer.h"

using namespace lqtest;

namespace {

// The main window's side menu: its page buttons are 72 high below the own picture, under the menu bar.
constexpr int cPageButtonX = 49, cFirstPageButtonY = 24 + 4 + 70 + 36, cPageButtonStep = 72;

// The page beside the side menu starts here.
constexpr int cPageLeft = 99, cPageTop = 24;
// The meetings page's meeting ID box and its "Join Now" button (below the own room's heading, meeting ID
// and buttons).
constexpr int cMeetingIDY = cPageTop + 285, cJoinNowY = cPageTop + 375;
// "Enter My Meeting Room", below the own room's heading, its meeting ID and its description.
constexpr int cEnterMyRoomY = cPageTop + 153;
// A chat window as the account's settings size it by default (700 x 400, the member list 159 wide, the tool
// bar and the edit 90 high at the bottom), in client coordinates: the member rows, 40 high; the second speech
// bubble (the other's, at the left below the own first line); Save and Print; the edit.
constexpr int cMemberRowX = 60, cFirstMemberRowY = 20, cMemberRowStep = 40;
constexpr int cSecondBubbleX = 210, cSecondBubbleY = 112;
constexpr int cSaveX = 321, cPrintX = 385, cToolY = 324;
constexpr int cEditX = 400, cEditY = 370;
// The chats page's first row: its title's line (below the page's header and title, right of the chat's picture),
// and a point of the list below that row.
constexpr int cChatRowX = cPageLeft + 100, cFirstChatRowY = cPageTop + 44 + 28 + 19, cBelowFirstChatRowY = 220;

// Waits until the window stays where it is for a moment: a window the manager places after it maps takes
// clicks aimed at its first place elsewhere.
bool WaitForPlacement(const std::string& lWindow) {
    std::string last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string now = Tool("xdotool", {"getwindowgeometry", "--shell", lWindow});
        if (!now.empty() && now == last) return true;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
}

void ClickAt(const std::string& lWindow, int lX, int lY) {
    Tool("xdotool", {"mousemove", "--sync", "--window", lWindow, std::to_string(lX), std::to_string(lY)});
    Tool("xdotool", {"click", "1"});
}

// The processes whose parent is lParent.
std::vector<pid_t> ChildrenOf(pid_t lParent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = vxtest::ReadFileBytes(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == lParent)
            children.push_back(pid_t(std::atoi(name.c_str())));
    }
    return children;
}

class LqPagesProgram : public ::testing::Test, protected TProgramHome {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        // Wide enough for Bob's main window beside Alice's (see StartChatWithBob).
        ASSERT_TRUE(X.Start("2000x800x24") && X.StartWindowManager()) << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok && Presence.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
        Presence.AddAccount({"alice@local", "alice", "Alice", {"bob@local"}, false});
        Presence.AddAccount({"bob@local", "bob", "Bob", {"alice@local"}, false});
        ASSERT_GT(Presence.StartTLS(), 0);
        Base = "https://127.0.0.1:" + std::to_string(Presence.TLSPort()) + "/aps/";
        WriteServerSetting(Dir.File("data"), Base);
    }
    void TearDown() override {
        for (pid_t child : Clients)
            if (::kill(child, 0) == 0) ::kill(child, SIGKILL);
        Presence.Stop();
    }
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lLog, const std::vector<std::string>& lArgs,
               const std::string& lProfile = {}) {
        if (!lProfile.empty()) return lProcess.Start(TProfile(lProfile, Base).Command(lArgs), Dir.File(lLog + ".log"));
        std::vector<std::string> argv{VX_LQ_PROGRAM};
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        return lProcess.Start(argv, Dir.File(lLog + ".log"));
    }
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }
    // The main window takes the user's name while it still says it is connecting: its side menu comes a moment
    // later, and a click before that is lost. Waits until the Contacts button is drawn.
    bool WaitForPages(const std::string& lMain) {
        return RunUntil([&] { return RegionDrawn(lMain, 4, cFirstPageButtonY - 36, 90, 72, Dir.File("pages.png")); },
                        cWaitMs);
    }
    // Opens a page of the main window by its side-menu button (0: Contacts, 1: Meetings, 2: Chats).
    void OpenPage(const std::string& lMain, int lIndex) {
        ClickAt(lMain, cPageButtonX, cFirstPageButtonY + lIndex * cPageButtonStep);
    }

    // Logs out of lMain by the side menu's Logout button and signs in as lUser (its name as the password) through
    // the sign-in window that comes; answers the new main window, titled with lName, once it stands still.
    std::string SwitchUser(pid_t lPid, const std::string& lMain, const std::string& lUser, const std::string& lName,
                           const std::string& lSignedOutShot = {}) {
        Tool("xdotool", {"windowactivate", "--sync", lMain});
        ClickAt(lMain, cPageButtonX, Geometry(lMain)[3] - 30);
        const std::string login = PollForWindow(lPid, "^Quorvane$");
        if (login.empty()) return {};
        Tool("xdotool", {"windowactivate", "--sync", login});
        WaitForPlacement(login);
        if (!lSignedOutShot.empty()) Screenshot(login, lSignedOutShot);
        // The login ID box, then the password box (below the tool bar, the product's picture and their captions).
        ClickAt(login, 200, 181);
        Tool("xdotool", {"key", "--clearmodifiers", "ctrl+a"});
        Tool("xdotool", {"type", "--delay", "30", lUser + "@local"});
        ClickAt(login, 200, 235);
        Tool("xdotool", {"key", "--clearmodifiers", "ctrl+a"});
        Tool("xdotool", {"type", "--delay", "30", lUser});
        Tool("xdotool", {"key", "Return"});
        const std::string main = WaitForWindow(lPid, "^Quorvane - " + lName + "$");
        if (main.empty()) return {};
        Tool("xdotool", {"windowactivate", "--sync", main});
        WaitForPlacement(main);
        return WaitForPages(main) ? main : std::string();
    }
    // Alice's program, signed in from its command line and writing to the log "lq": her main window once it stands
    // still, activated; empty when it did not come.
    std::string StartAliceSignedIn(vxtest::ChildProcess& lProcess) {
        if (!Start(lProcess, "lq", {"USERNAME=alice@local", "PASSWORD=alice"})) return {};
        const std::string main = WaitForWindow(lProcess.Pid(), "^Quorvane - Alice$");
        if (main.empty()) return {};
        Tool("xdotool", {"windowactivate", "--sync", main});
        WaitForPlacement(main);
        return WaitForPages(main) ? main : std::string();
    }
    // The "Hide Offline Contacts" switch's box at the right of the main window's contact list tab row.
    static std::array<int, 2> HideOfflineSwitch(const std::string& lMain) { return {Geometry(lMain)[2] - 149, 103}; }
    // Whether that box is ticked (filled with the accent colour) in a picture of the window taken now.
    static bool HideOfflineTicked(const std::string& lMain, const std::string& lFile) {
        Tool("import", {"-window", lMain, lFile});
        const std::array<int, 2> at = HideOfflineSwitch(lMain);
        const std::string bluer =
            Tool("convert", {lFile, "-crop", "1x1+" + std::to_string(at[0]) + "+" + std::to_string(at[1]), "-format",
                             "%[fx:p{0,0}.b-p{0,0}.r]", "info:"});
        return std::atof(bluer.c_str()) > 0.3;
    }
    // Whether the settings file holds "Hide Offline Contacts" on in Alice's section.
    bool AliceHidesOfflineContacts() const {
        const std::string settings = vxtest::ReadFileBytes(Dir.File("data") + "/Halvern/Quorvane/lq_settings.xml");
        const size_t alice = settings.find("DN=\"alice@local\"");
        if (alice == std::string::npos) return false;
        const size_t end = settings.find("</account>", alice);
        const size_t hide = settings.find("HideOfflineContacts\" value=\"True\"", alice);
        return hide != std::string::npos && hide < end;
    }
    void StartChatWithBob(struct TChatStart& c);
    // Waits until the program of lLogin has polled lPolls more times (it has then taken every command before).
    bool WaitForPolls(const std::string& lLogin, size_t lPolls) {
        return lqtest::WaitForPolls(Presence, lLogin, lPolls);
    }

    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    TvxPresenceServer Presence;
    std::string Base;
    std::vector<pid_t> Clients; // conference clients the programs started
};

TEST_F(LqPagesProgram, AliceJoinsAMeetingByItsIDAndAPasswordWithAnAmpersandAndTheConferenceClientEntersIt) {
    // The local meeting server holds Bob's room, asking for a password an unescaped URL would cut short.
    TvxMeetingServer meetings;
    const vxtest::TTestPki& pki = vxtest::TestPki();
    ASSERT_TRUE(meetings.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
    TvxMeetingState::TMeetingConfig room;
    room.DN = u"room-bob@local";
    room.CN = u"Bob's meeting room";
    room.Password = u"a&b c";
    meetings.Meetings().AddMeeting(room);
    const int port = meetings.AddPort(TvxMeetingServer::pmTLS);
    ASSERT_GT(port, 0);
    Presence.SetMeetingServer("127.0.0.1:" + std::to_string(port));
    // The conference client as it is registered for the user.
    {
        const vxtest::RegistryHiveScope hives(UTF8Decode(Dir.File("config/halvern/registry.ini")), u"");
        TRegistry user;
        ASSERT_TRUE(user.OpenKey(u"\\Software\\Halvern\\Quorvane\\HX", true));
        user.WriteString(u"Path", UTF8Decode(std::filesystem::path(VX_HX_PROGRAM).parent_path().string() + "/"));
    }

    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, "alice", {"USERNAME=alice@local", "PASSWORD=alice"}));
    const std::string main = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", main});
    // The clicks below are aimed from the window's place: once the window manager has done placing it, or a
    // late move would take the meeting ID box from under the pointer and her typing with it.
    SettledGeometry(main);
    ASSERT_TRUE(WaitForPages(main));
    OpenPage(main, 1);
    // The meeting ID box, then the password box by Tab, then "Join Now".
    ClickAt(main, cPageLeft + 80, cMeetingIDY);
    Tool("xdotool", {"type", "--delay", "30", "room-bob@local"});
    Tool("xdotool", {"key", "Tab"});
    Tool("xdotool", {"type", "--delay", "30", "a&b c"});
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(main, "lq-meetings-page.png");
    ClickAt(main, cPageLeft + 80, cJoinNowY);

    // The conference client starts with the join URL and enters the meeting with the password.
    ASSERT_TRUE(RunUntil([&] { return meetings.Meetings().Entered(u"room-bob@local").size() == 1; }, cWaitMs))
        << Log("alice") << vxtest::ReadFileBytes(Dir.File("data/Halvern/Quorvane/lq.log"));
    Clients = ChildrenOf(alice.Pid());
    ASSERT_EQ(Clients.size(), 1u);
    EXPECT_NE(vxtest::ReadFileBytes("/proc/" + std::to_string(Clients[0]) + "/cmdline").find("dn=room-bob%40local"),
              std::string::npos);
    const std::string client = WaitForWindow(Clients[0], ".+");
    EXPECT_FALSE(client.empty()) << "the conference client's main window";
    if (!client.empty()) Screenshot(client, "lq-meetings-hx.png");
    alice.Stop();
}

// The demo as scripts/run-lq.sh sets it up: the meeting server holds "demo" and both users' rooms, each opened
// by its first participant as its host; the presence server knows "demo", seeds Alice and Bob as each other's
// contacts and names that meeting server. Alice enters her own room from the meetings page, Bob joins it by its
// ID from his, and both conference clients are in the same meeting.
TEST_F(LqPagesProgram, AliceEntersHerRoomAndBobJoinsItByItsIDAsTheDemoSetsThemUp) {
    TvxMeetingServer meetings;
    const vxtest::TTestPki& pki = vxtest::TestPki();
    ASSERT_TRUE(meetings.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
    for (const char16_t* dn : {u"demo", u"room-alice@local", u"room-bob@local"}) {
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = meeting.CN = dn;
        meeting.FirstHost = true;
        meetings.Meetings().AddMeeting(meeting);
    }
    const int port = meetings.AddPort(TvxMeetingServer::pmTLS);
    ASSERT_GT(port, 0);
    Presence.SetMeetingServer("127.0.0.1:" + std::to_string(port));
    Presence.AddMeeting("demo");
    Presence.LinkAccounts("alice@local", "bob@local");

    vxtest::ChildProcess alice, bob;
    ASSERT_TRUE(Start(alice, "alice", {"USERNAME=alice@local", "PASSWORD=alice"}));
    ASSERT_TRUE(Start(bob, "bob", {"USERNAME=bob@local", "PASSWORD=bob"}, Dir.File("bob")));
    const std::string aliceMain = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(aliceMain.empty()) << Log("alice");
    const std::string bobMain = WaitForWindow(bob.Pid(), "^Quorvane - Bob$");
    ASSERT_FALSE(bobMain.empty()) << Log("bob");
    Tool("xdotool", {"windowmove", "--sync", bobMain, "1450", "40"});

    // Alice: Meetings, "Enter My Meeting Room" (below the room's heading, its meeting ID and its description).
    // The clicks are aimed from each window's place, once the window manager has done placing it.
    Tool("xdotool", {"windowactivate", "--sync", aliceMain});
    SettledGeometry(aliceMain);
    ASSERT_TRUE(WaitForPages(aliceMain));
    OpenPage(aliceMain, 1);
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(aliceMain, "lq-demo-alice-meetings.png");
    ClickAt(aliceMain, cPageLeft + 60, cEnterMyRoomY);
    ASSERT_TRUE(RunUntil([&] { return meetings.Meetings().Entered(u"room-alice@local").size() == 1; }, cWaitMs))
        << Log("alice") << vxtest::ReadFileBytes(Dir.File("data/Halvern/Quorvane/lq.log"));
    for (pid_t child : ChildrenOf(alice.Pid()))
        Clients.push_back(child);

    // Bob: Meetings, Alice's room's ID, "Join Now".
    Tool("xdotool", {"windowactivate", "--sync", bobMain});
    SettledGeometry(bobMain);
    ASSERT_TRUE(WaitForPages(bobMain));
    OpenPage(bobMain, 1);
    ClickAt(bobMain, cPageLeft + 80, cMeetingIDY);
    Tool("xdotool", {"type", "--delay", "30", "room-alice@local"});
    Tool("xdotool", {"sleep", "0.3"});
    ClickAt(bobMain, cPageLeft + 80, cJoinNowY);
    ASSERT_TRUE(RunUntil([&] { return meetings.Meetings().Entered(u"room-alice@local").size() == 2; }, cWaitMs))
        << Log("bob") << vxtest::ReadFileBytes(Dir.File("bob/data/Halvern/Quorvane/lq.log"));
    for (pid_t child : ChildrenOf(bob.Pid()))
        Clients.push_back(child);
    std::vector<String> names;
    for (const auto& participant : meetings.Meetings().Entered(u"room-alice@local"))
        names.push_back(participant.CN);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<String>{u"Alice", u"Bob"}));
    const std::string bobClient = Clients.empty() ? std::string() : WaitForWindow(Clients.back(), ".+");
    if (!bobClient.empty()) Screenshot(bobClient, "lq-demo-bob-in-alices-room.png");
    bob.Stop();
    alice.Stop();
}

// How many pixels of a part of two pictures differ (ImageMagick's count); -1 when it cannot tell.
long RegionDiffers(const std::string& lFirst, const std::string& lSecond, const std::array<int, 4>& lRegion) {
    const std::string crop = std::to_string(lRegion[2]) + "x" + std::to_string(lRegion[3]) + "+" +
                             std::to_string(lRegion[0]) + "+" + std::to_string(lRegion[1]);
    std::vector<std::string> parts;
    for (const std::string& file : {lFirst, lSecond}) {
        parts.push_back(file + ".part.png");
        Tool("convert", {file, "-crop", crop, "+repage", parts.back()});
    }
    const std::string out = Tool("compare", {"-metric", "AE", parts[0], parts[1], "null:"});
    return out.empty() || !std::isdigit(static_cast<unsigned char>(out[0])) ? -1 : std::atol(out.c_str());
}

TEST_F(LqPagesProgram, AliceSignsOutAndBobSignsInToTheSameProgramAndSeesNoneOfHerNotificationsOrTypedMeeting) {
    VX_REQUIRE_PROGRAM("compare");
    Presence.AddAccount({"carol@local", "carol", "Carol", {}, false});
    vxtest::ChildProcess lq;
    ASSERT_TRUE(Start(lq, "lq", {"USERNAME=alice@local", "PASSWORD=alice"}));
    const std::string alice = WaitForWindow(lq.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(alice.empty()) << Log("lq");
    Tool("xdotool", {"windowactivate", "--sync", alice});
    WaitForPlacement(alice);
    const auto shot = [&](const std::string& lWindow, const std::string& lName) {
        Tool("xdotool", {"sleep", "0.5"});
        const std::string file = Dir.File(lName);
        Tool("import", {"-window", lWindow, file});
        Screenshot(lWindow, lName);
        return file;
    };
    // The Notifications button (the fifth, below a gap) and the meetings page's ID and password boxes.
    const std::array<int, 4> cNotifications{4, cFirstPageButtonY + 4 * cPageButtonStep + 9 - 36, 90, 72};
    const std::array<int, 4> cMeetingBoxes{cPageLeft + 10, cMeetingIDY - 20, 360, 90};
    // The notifications page (its empty list and its header).
    const std::array<int, 4> cNotificationsPage{cPageLeft + 1, cPageTop, 400, 400};
    const int cNotificationsY = cNotifications[1] + 36;
    ASSERT_TRUE(WaitForPages(alice));
    const std::string noBadge = shot(alice, "lq-switch-alice.png");
    ClickAt(alice, cPageButtonX, cNotificationsY);
    const std::string noNotifications = shot(alice, "lq-switch-alice-notifications.png");
    OpenPage(alice, 1);
    const std::string emptyBoxes = shot(alice, "lq-switch-alice-meetings.png");

    // Carol asks Alice to add her: the request pops up (moved aside, off the window) and the Notifications
    // button gets its badge.
    const std::vector<std::string> before = VisibleWindows(lq.Pid());
    Presence.QueueCommand("alice@local",
                          TvxPresenceServer::CommandElement("subscribe", Presence.AccountOid("carol@local"),
                                                            {{"cn", "Carol"}, {"intro", "hello Alice"}}));
    for (const std::string& popup : NewWindows(lq.Pid(), before))
        Tool("xdotool", {"windowmove", "--sync", popup, "1300", "300"});
    std::string badge;
    EXPECT_TRUE(RunUntil(
        [&] {
            badge = shot(alice, "lq-switch-alice-badge.png");
            return RegionDiffers(noBadge, badge, cNotifications) > 0;
        },
        cWaitMs))
        << Log("lq");
    // Alice types a meeting ID and its password.
    Tool("xdotool", {"windowactivate", "--sync", alice});
    ClickAt(alice, cPageLeft + 80, cMeetingIDY);
    Tool("xdotool", {"type", "--delay", "30", "room-carol@local"});
    Tool("xdotool", {"key", "Tab"});
    Tool("xdotool", {"type", "--delay", "30", "secret"});
    const std::string typed = shot(alice, "lq-switch-alice-typed.png");
    EXPECT_GT(RegionDiffers(emptyBoxes, typed, cMeetingBoxes), 0);

    // Logout at the side menu's foot; Bob signs in through the same program's sign-in window.
    const std::string bob = SwitchUser(lq.Pid(), alice, "bob", "Bob", "lq-switch-signed-out.png");
    ASSERT_FALSE(bob.empty()) << Log("lq");
    // Bob's window opens where Alice's was: no badge of hers, and on the meetings page none of her typing.
    const std::string bobs = shot(bob, "lq-switch-bob.png");
    EXPECT_EQ(RegionDiffers(noBadge, bobs, cNotifications), 0) << "Alice's notification stays hers";
    OpenPage(bob, 1);
    const std::string bobsMeetings = shot(bob, "lq-switch-bob-meetings.png");
    EXPECT_EQ(RegionDiffers(emptyBoxes, bobsMeetings, cMeetingBoxes), 0) << "Alice's meeting ID and password";
    ClickAt(bob, cPageButtonX, cNotificationsY);
    const std::string bobsNotifications = shot(bob, "lq-switch-bob-notifications.png");
    EXPECT_EQ(RegionDiffers(noNotifications, bobsNotifications, cNotificationsPage), 0) << "Carol's request to Alice";
    lq.Stop();
}

// "Hide Offline Contacts" is each account's own: a new account starts with it off, Alice's tick stays hers when
// Bob signs in to the same program, and comes back when she signs in again.
TEST_F(LqPagesProgram, EachAccountKeepsItsOwnHideOfflineContactsSwitch) {
    Presence.LinkAccounts("alice@local", "bob@local");
    vxtest::ChildProcess lq;
    std::string main = StartAliceSignedIn(lq);
    ASSERT_FALSE(main.empty()) << Log("lq");
    // The second row's picture (the other account, offline: the only program runs one account at a time).
    const std::array<int, 4> cSecondRowPicture{148, 223, 30, 30};
    int shots = 0;
    // Whether the switch is ticked and whether the offline contact is listed, once the window shows what it is
    // expected to.
    const auto shows = [&](bool lTicked, const std::string& lName) {
        bool ticked = !lTicked, listed = lTicked;
        RunUntil(
            [&] {
                const std::string file = Dir.File("hide-offline-" + std::to_string(++shots) + ".png");
                ticked = HideOfflineTicked(main, file);
                listed = RegionDrawn(main, cSecondRowPicture[0], cSecondRowPicture[1], cSecondRowPicture[2],
                                     cSecondRowPicture[3], file + ".row.png");
                return ticked == lTicked && listed == !lTicked;
            },
            20000);
        Screenshot(main, "lq-hide-offline-" + lName + (lTicked ? "-on.png" : "-off.png"));
        EXPECT_EQ(ticked, lTicked) << lName;
        EXPECT_EQ(listed, !lTicked) << lName << "'s offline contact";
    };
    shows(false, "alice");
    ClickAt(main, HideOfflineSwitch(main)[0], HideOfflineSwitch(main)[1]);
    shows(true, "alice");

    main = SwitchUser(lq.Pid(), main, "bob", "Bob");
    ASSERT_FALSE(main.empty()) << Log("lq");
    shows(false, "bob");

    main = SwitchUser(lq.Pid(), main, "alice", "Alice");
    ASSERT_FALSE(main.empty()) << Log("lq");
    shows(true, "alice");
    lq.Stop();
    // Each account's choice is in the settings file, in its own section.
    EXPECT_TRUE(AliceHidesOfflineContacts());
}

// Asked to end as the desktop asks (SIGTERM), the program ends as its exit command ends it: signed out, so that
// Alice's contacts see her go, and with the choice she made meanwhile saved.
TEST_F(LqPagesProgram, AskedToEndByTheDesktopTheProgramSignsOutAndKeepsWhatTheUserChose) {
    vxtest::ChildProcess lq;
    const std::string main = StartAliceSignedIn(lq);
    ASSERT_FALSE(main.empty()) << Log("lq");
    ASSERT_TRUE(RunUntil([&] { return Presence.PresenceState("alice@local") == "online"; }, cWaitMs));
    ClickAt(main, HideOfflineSwitch(main)[0], HideOfflineSwitch(main)[1]);
    ASSERT_TRUE(RunUntil([&] { return HideOfflineTicked(main, Dir.File("end-ticked.png")); }, 20000));
    ASSERT_EQ(::kill(lq.Pid(), SIGTERM), 0);
    int status = -1;
    EXPECT_TRUE(RunUntil(
        [&] {
            status = lq.Wait(0);
            return status != -1;
        },
        cWaitMs));
    EXPECT_EQ(status, 0) << "128 + the signal when the signal ended it\n" << Log("lq");
    EXPECT_EQ(Presence.PresenceState("alice@local"), "offline");
    EXPECT_TRUE(AliceHidesOfflineContacts());
}

// Alice and Bob signed in, Alice's chat with Bob started from her chats page with her first line, and Bob's
// invitation window.
struct TChatStart {
    vxtest::ChildProcess Alice, Bob;
    std::string BobProfile, AliceMain, BobMain, AliceChat, Invitation;
};

void LqPagesProgram::StartChatWithBob(TChatStart& c) {
    // Bob is Alice's favourite, so her picker offers him; Bob's program asks before he joins a chat.
    {
        TvxXmlDocumentEx doc;
        TXMLFavoriteData favorites(&doc);
        // The test's own data folder (the process keeps the first test's data folder as its own).
        favorites.SetXMLFileName(UTF8Decode(Dir.File("data/Halvern/Quorvane/lq")) + cFavoritesFileSuffix);
        favorites.SetCurrentIndex(u"alice@local");
        favorites.AddFavorite(TextToGuid(UTF8Decode(Presence.AccountOid("bob@local"))));
    }
    const std::string bobProfile = c.BobProfile = Dir.File("bob");
    {
        std::filesystem::create_directories(bobProfile + "/data/Halvern/Quorvane");
        TvxXmlDocumentEx doc;
        TXMLLQSettingsData settings(&doc);
        settings.SetXMLFileName(UTF8Decode(bobProfile + "/data/Halvern/Quorvane/lq_settings.xml"));
        settings.AddUser(0, u"bob@local");
        settings.GetActiveSettings()->GetStateOnlineChatBalloonDisplayDuration().SetValue(-1);
    }
    vxtest::ChildProcess &alice = c.Alice, &bob = c.Bob;
    ASSERT_TRUE(Start(alice, "alice", {"USERNAME=alice@local", "PASSWORD=alice"}));
    ASSERT_TRUE(Start(bob, "bob", {"USERNAME=bob@local", "PASSWORD=bob"}, bobProfile));
    const std::string& aliceMain = c.AliceMain = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(aliceMain.empty()) << Log("alice");
    const std::string& bobMain = c.BobMain = WaitForWindow(bob.Pid(), "^Quorvane - Bob$");
    ASSERT_FALSE(bobMain.empty()) << Log("bob");
    // Bob's main window opens where Alice's is and may come to the front late; beside hers, no click on her
    // windows can reach it.
    Tool("xdotool", {"windowmove", "--sync", bobMain, "1450", "40"});

    // Once Bob has set his presence (and Alice's program has polled since), Alice: Chats, New Chat, Bob in the
    // picker, OK.
    ASSERT_TRUE(RunUntil(
        [&] { return Presence.PresenceState("bob@local") == "online" && !Presence.PresenceCN("bob@local").empty(); },
        cWaitMs));
    // Alice's program learns it with a poll of hers after it: the third poll from now is sent once the
    // second one's answer was taken.
    ASSERT_TRUE(WaitForPolls("alice@local", 3));
    Tool("xdotool", {"windowactivate", "--sync", aliceMain});
    ASSERT_TRUE(WaitForPages(aliceMain));
    OpenPage(aliceMain, 2);
    ClickAt(aliceMain, cPageLeft + 60, cPageTop + 22);
    const std::string picker = WaitForWindow(alice.Pid(), "^Select Contacts$");
    if (picker.empty()) Screenshot("root", "lq-chat-no-picker.png");
    ASSERT_FALSE(picker.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", picker});
    ASSERT_TRUE(WaitForPlacement(picker));
    // The Favorites tab, until its list shows Bob's row: a click that comes before the window takes input is
    // lost, and she clicks again. Then Bob's box, until OK is enabled.
    int tab = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (tab++ % 30 == 0) ClickAt(picker, 303, 100);
            return RegionDrawn(picker, 60, 155, 140, 40, Dir.File("lq-chat-picker-rows.png"));
        },
        cWaitMs));
    const std::string unticked = Dir.File("lq-chat-picker-unticked.png");
    Tool("import", {"-window", picker, unticked});
    ClickAt(picker, 43, 176); // Bob's box
    const std::array<int, 4> cOK{206, 520, 100, 25};
    ASSERT_TRUE(RunUntil(
        [&] {
            const std::string now = Dir.File("lq-chat-picker-ticked.png");
            Tool("import", {"-window", picker, now});
            return RegionDiffers(unticked, now, cOK) > 0;
        },
        cWaitMs))
        << "OK stays disabled";
    Screenshot(picker, "lq-chat-picker.png");
    ClickAt(picker, 255, 532); // OK

    // Alice's chat window names Bob once he is a member; she writes the first line.
    const std::string& aliceChat = c.AliceChat = WaitForWindow(alice.Pid(), "^Bob$");
    if (aliceChat.empty()) Screenshot("root", "lq-chat-no-window.png");
    ASSERT_FALSE(aliceChat.empty()) << Log("alice");
    // Writing opens once both members' rows are there, which may take a poll more than the caption: keys typed
    // before go nowhere. The second row drawn in the member list shows it, as the user sees it.
    ASSERT_TRUE(RunUntil(
        [&] {
            return RegionDrawn(aliceChat, 4, cFirstMemberRowY + cMemberRowStep - 16, 150, 32,
                               Dir.File("lq-chat-rows.png"));
        },
        cWaitMs))
        << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", aliceChat});
    ClickAt(aliceChat, cEditX, cEditY);
    Tool("xdotool", {"type", "--delay", "30", "hello bob"});
    Tool("xdotool", {"key", "Return"});

    // Bob is asked; he types a reply and accepts.
    const std::string& invitation = c.Invitation = WaitForWindow(bob.Pid(), "^Request From:$", 30000);
    if (invitation.empty()) {
        Screenshot("root", "lq-chat-no-invitation.png");
        Tool("xdotool", {"windowactivate", "--sync", bobMain});
        OpenPage(bobMain, 2);
        Tool("xdotool", {"sleep", "1"});
        Screenshot(bobMain, "lq-chat-bob-page.png");
        std::string names;
        for (const std::string& id : VisibleWindows(bob.Pid()))
            names += Tool("xdotool", {"getwindowname", id});
        for (const auto& r : Presence.Requests())
            names += r.Command + " ";
        FAIL() << names << vxtest::ReadFileBytes(bobProfile + "/data/Halvern/Quorvane/lq.log") << Log("bob");
    }
}

TEST_F(LqPagesProgram, AliceStartsAChatWithBobWhoAcceptsItsInvitationAndTheirLinesGoBothWays) {
    TChatStart c;
    StartChatWithBob(c);
    if (HasFatalFailure()) return;
    vxtest::ChildProcess &alice = c.Alice, &bob = c.Bob;
    const std::string &aliceChat = c.AliceChat, &invitation = c.Invitation;
    Tool("xdotool", {"windowactivate", "--sync", invitation});
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(invitation, "lq-chat-invitation.png");
    ClickAt(invitation, 200, 165);
    Tool("xdotool", {"type", "--delay", "30", "hi alice"});
    ClickAt(invitation, 263, 206);
    const std::string bobChat = WaitForWindow(bob.Pid(), "^Alice$");
    ASSERT_FALSE(bobChat.empty()) << Log("bob");
    ASSERT_TRUE(WaitForPolls("bob@local", 2));
    Tool("xdotool", {"windowmove", "--sync", bobChat, "1290", "300"}); // off Alice's chat window
    Tool("xdotool", {"windowactivate", "--sync", bobChat});
    ClickAt(bobChat, cEditX, cEditY);
    Tool("xdotool", {"type", "--delay", "30", "how are you"});
    Tool("xdotool", {"key", "Return"});

    // Each line went to the server once, in order, from its writer.
    const auto lines = [&] {
        std::vector<std::string> sent;
        for (const auto& r : Presence.Requests())
            if (r.Command == "setchatmessage")
                for (const auto& [name, value] : r.Params)
                    if (name == "text") sent.push_back(value);
        return sent;
    };
    const std::vector<std::string> expected{"hello bob", "hi alice", "how are you"};
    EXPECT_TRUE(RunUntil([&] { return lines().size() >= 3; }, cWaitMs));
    EXPECT_EQ(lines(), expected);
    Tool("xdotool", {"sleep", "3"});
    Screenshot(bobChat, "lq-chat-bob.png");
    Tool("xdotool", {"windowactivate", "--sync", aliceChat});
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(aliceChat, "lq-chat-alice.png");

    // On Alice's chats page a click below the row leaves no row selected; a right click on the row selects it,
    // so that the menu's "Delete" asks about it.
    Tool("xdotool", {"windowactivate", "--sync", c.AliceMain});
    ClickAt(c.AliceMain, cChatRowX, cBelowFirstChatRowY);
    const auto rightClickOnRow = [&] {
        Tool("xdotool", {"mousemove", "--sync", "--window", c.AliceMain, std::to_string(cChatRowX),
                         std::to_string(cFirstChatRowY)});
        Tool("xdotool", {"click", "3"});
    };
    ASSERT_FALSE(OpenMenu(alice.Pid(), rightClickOnRow).empty()) << Log("alice");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-chats-row-menu.png");
    const std::vector<std::string> beforeQuestion = VisibleWindows(alice.Pid());
    Tool("xdotool", {"key", "Down", "Down", "Return"}); // "Delete"
    std::string question;
    EXPECT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), beforeQuestion))
                if (Tool("xdotool", {"getwindowname", id}) == "Confirm\n") question = id;
            return !question.empty();
        },
        cWaitMs))
        << "no question about deleting the right-clicked chat";
    if (!question.empty()) Screenshot("root", "lq-chats-delete-question.png");
    alice.Stop();
    bob.Stop();
}

// The chat lines each program sent to the server, in order.
std::vector<std::string> ChatLines(const TvxPresenceServer& lPresence) {
    std::vector<std::string> sent;
    for (const auto& r : lPresence.Requests())
        if (r.Command == "setchatmessage")
            for (const auto& [name, value] : r.Params)
                if (name == "text") sent.push_back(value);
    return sent;
}

TEST_F(LqPagesProgram, BobAcceptsWithoutAReplyAndNudgesAliceWhoCopiesSavesAndPrintsTheChat) {
    VX_REQUIRE_PROGRAM("xclip");
    TChatStart c;
    StartChatWithBob(c);
    if (HasFatalFailure()) return;
    vxtest::ChildProcess &alice = c.Alice, &bob = c.Bob;
    // Bob accepts with the reply box untouched: he joins and says nothing.
    Tool("xdotool", {"windowactivate", "--sync", c.Invitation});
    ClickAt(c.Invitation, 263, 206);
    const std::string bobChat = WaitForWindow(bob.Pid(), "^Alice$");
    ASSERT_FALSE(bobChat.empty()) << Log("bob");
    ASSERT_TRUE(WaitForPolls("bob@local", 2));                         // both member rows there
    Tool("xdotool", {"windowmove", "--sync", bobChat, "1290", "300"}); // off Alice's chat window
    EXPECT_EQ(ChatLines(Presence), std::vector<std::string>{"hello bob"}) << "no reply from Bob";

    // Bob selects both member rows (his own is left out of a nudge) and nudges from the member menu.
    Tool("xdotool", {"windowactivate", "--sync", bobChat});
    ClickAt(bobChat, cMemberRowX, cFirstMemberRowY);
    Tool("xdotool", {"mousemove", "--sync", "--window", bobChat, std::to_string(cMemberRowX),
                     std::to_string(cFirstMemberRowY + cMemberRowStep)});
    Tool("xdotool", {"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    // The menu opens on the release and takes the keys that follow: "Nudge", the first item.
    ASSERT_FALSE(OpenMenu(bob.Pid(), [] { Tool("xdotool", {"click", "3"}); }).empty()) << Log("bob");
    // A pop-up window reads back black on its own: the screen shows it, once painted.
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-chat-member-menu.png");
    Tool("xdotool", {"key", "Down", "Return"});
    ASSERT_TRUE(RunUntil([&] { return ChatLines(Presence).size() >= 2; }, cWaitMs)) << Log("bob");
    EXPECT_EQ(ChatLines(Presence), (std::vector<std::string>{"hello bob", "!Z!"}));

    // Alice's window shows the nudge as its second line; she copies it from the bubble's menu.
    ASSERT_TRUE(WaitForPolls("alice@local", 2));
    Tool("xdotool", {"windowactivate", "--sync", c.AliceChat});
    Screenshot(c.AliceChat, "lq-chat-nudged.png");
    ClickAt(c.AliceChat, cSecondBubbleX, cSecondBubbleY);
    ASSERT_FALSE(OpenMenu(alice.Pid(), [] { Tool("xdotool", {"click", "3"}); }).empty()) << Log("alice");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-chat-copy-menu.png");
    Tool("xdotool", {"key", "Down", "Return"}); // "Copy"
    EXPECT_TRUE(RunUntil(
        [&] {
            return Tool("xclip", {"-o", "-selection", "clipboard"}) == "Nudged you";
        },
        10000))
        << Tool("xclip", {"-o", "-selection", "clipboard"});

    // Save: the file dialog, a name typed and Enter; the file holds both lines.
    const std::string saved = Dir.File("alice-chat.txt");
    ClickAt(c.AliceChat, cSaveX, cToolY);
    const std::string saveDialog = WaitForWindow(alice.Pid(), "^Save As$", 30000);
    if (saveDialog.empty()) Screenshot("root", "lq-chat-no-save-dialog.png");
    ASSERT_FALSE(saveDialog.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", saveDialog});
    Tool("xdotool", {"type", "--delay", "20", saved});
    Tool("xdotool", {"key", "Return"});
    // The file shows up when it is opened, before its lines are written.
    std::string file;
    EXPECT_TRUE(RunUntil(
        [&] {
            file = std::filesystem::exists(saved) ? vxtest::ReadFileBytes(saved) : std::string();
            return file.find("Nudged you") != std::string::npos;
        },
        30000))
        << file;
    EXPECT_LT(file.find("hello bob"), file.find("Nudged you")) << file;

    // Print: the print dialog's PDF file (no printer on this machine), confirmed with Enter.
    VX_REQUIRE_PROGRAM("pdftotext");
    ClickAt(c.AliceChat, cPrintX, cToolY);
    const std::string printDialog = WaitForWindow(alice.Pid(), "^Print$", 30000);
    ASSERT_FALSE(printDialog.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", printDialog});
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(printDialog, "lq-chat-print-dialog.png");
    Tool("xdotool", {"key", "Return"});
    const auto printed = [&] {
        for (const auto& e : std::filesystem::recursive_directory_iterator(Dir.Path()))
            if (e.path().extension() == ".pdf") return e.path().string();
        return std::string();
    };
    // Read once the document is whole: a PDF being written does not convert, or loses its last page.
    std::string text;
    ASSERT_TRUE(RunUntil(
        [&] {
            text.clear();
            return !printed().empty() &&
                   vxtest::RunCommand({vxtest::FindProgram("pdftotext"), printed(), "-"}, &text) == 0 &&
                   text.find("Nudged you") != std::string::npos;
        },
        30000))
        << text;
    const size_t participants = text.find("Participants"), first = text.find("hello bob"),
                 nudge = text.find("Nudged you");
    EXPECT_TRUE(participants != std::string::npos && participants < first && first < nudge) << text;
    alice.Stop();
    bob.Stop();
}

// A decline says so, with what Bob typed when he typed something.
struct TDecline {
    const char* Typed; // empty: the reply box untouched
    const char* Sent;
};

void PrintTo(const TDecline& lDecline, std::ostream* lOut) {
    *lOut << '"' << lDecline.Typed << '"';
}

class LqPagesDecline : public LqPagesProgram, public ::testing::WithParamInterface<TDecline> {};

TEST_P(LqPagesDecline, BobDeclinesAndAlicesChatEndsOnce) {
    TChatStart c;
    StartChatWithBob(c);
    if (HasFatalFailure()) return;
    Tool("xdotool", {"windowactivate", "--sync", c.Invitation});
    if (*GetParam().Typed) {
        ClickAt(c.Invitation, 200, 165);
        Tool("xdotool", {"type", "--delay", "30", GetParam().Typed});
    }
    ClickAt(c.Invitation, 361, 206); // Decline
    const auto declines = [&] {
        std::vector<std::string> sent;
        for (const auto& r : Presence.Requests())
            if (r.Command == "setchatmessage")
                for (const auto& [name, value] : r.Params)
                    if (name == "text" && value != "hello bob") sent.push_back(value);
        return sent;
    };
    EXPECT_TRUE(RunUntil([&] { return !declines().empty(); }, cWaitMs));
    EXPECT_EQ(declines(), std::vector<std::string>{GetParam().Sent});
    // Bob left the chat: Alice's window goes and says so once.
    EXPECT_TRUE(RunUntil(
        [&] {
            return vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--name", "^Bob$"})).empty();
        },
        cWaitMs))
        << "Alice's chat window is hidden";
    // The information dialog "Chat Ended", once; answered, nothing more comes.
    const auto informations = [&] {
        return vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--name", "^Information$"}));
    };
    EXPECT_TRUE(RunUntil([&] { return informations().size() == 1; }, cWaitMs));
    Tool("xdotool", {"sleep", "1"});
    Screenshot("root", "lq-chat-ended.png");
    ASSERT_EQ(informations().size(), 1u);
    Tool("xdotool", {"windowactivate", "--sync", informations().front()});
    Tool("xdotool", {"key", "Return"});
    EXPECT_TRUE(RunUntil([&] { return informations().empty(); }, cWaitMs));
    Tool("xdotool", {"sleep", "2"});
    EXPECT_TRUE(informations().empty()) << "said once";
    EXPECT_TRUE(WaitForWindow(c.Bob.Pid(), "^Alice$", 2000).empty()) << "a declined chat's window never shows";
    c.Alice.Stop();
    c.Bob.Stop();
}

INSTANTIATE_TEST_SUITE_P(Replies, LqPagesDecline,
                         ::testing::Values(TDecline{"busy", "[Declined chat] busy"}, TDecline{"", "[Declined chat] "}),
                         [](const auto& lInfo) { return std::string(*lInfo.param.Typed ? "WithAReply" : "Plain"); });

} // namespace
