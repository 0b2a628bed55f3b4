// The contact-list program as a user starts it, on a private X display with a window manager, against the
// local presence server: Alice signs in through the sign-in window typed with xdotool and gets the main
// window; a second program of hers ends at once without a window; Bob's program in a profile of its own
// shows online in Alice's contact model, as her program tells the conference client over its pipe.
// Screenshots go to the artefacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "client/logic/pipes/Shared.XMLSession.h"
#include "common/vxCommon.h"
#include "common/vxCommonPipes.h"
#include "common/vxXmlClasses.h"
#include "contacts/program/LQ.ProgramTestSupport.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

using namespace lqtest;

namespace {

std::vector<std::string> VisibleWindowsNamed(const std::string& lPattern) {
    return vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--name", lPattern}));
}

// The conference client's side of its pipe, in the runtime folder of the test: what the contact-list
// program answers to its requests.
struct TConferenceClientPipe {
    std::unique_ptr<TvxPipeServer> Server{TvxPipeServer::CreateUnowned()};
    std::vector<std::unique_ptr<TvxXmlDocument>> Received;
    uintptr_t Client = 0;
    TConferenceClientPipe() {
        Server->SetPipeName(cHXPipeName);
        Server->SetServerID(cHXPipeServerID);
        Server->OnPipeMessage = [this](TObject*, uintptr_t lPipe, TStream& s) {
            Client = lPipe;
            const TBytes bytes = s.ReadAllBytes();
            Raw.assign(bytes.begin(), bytes.end());
            auto d = std::make_unique<TvxXmlDocument>();
            d->LoadFromXml(bytes);
            Received.push_back(std::move(d));
        };
        Server->SetActive(true);
    }
    // The server goes first: stopping, it hands on what is still queued to the handler, which fills the members.
    ~TConferenceClientPipe() { Server.reset(); }
    String LastName() const {
        return Received.empty() ? String() : Received.back()->GetRoot()->GetAttributeAsString(u"name");
    }
    bool Connect() {
        Server->BroadcastAlive();
        return RunUntil([&] { return !Received.empty(); }, cWaitMs) && LastName() == u"LQConnected";
    }
    std::string Raw; // the last message as it came
    // The state of the contact of that display name in the program's answer; empty when it lists none.
    std::string ContactState(const std::string& lName) {
        const size_t before = Received.size();
        const std::string ask = "<command name=\"GetTobrelContacts\"/>";
        if (!Server->Write(Client, ask.data(), int32_t(ask.size()))) return {};
        if (!RunUntil([&] { return Received.size() > before; }, 30000)) return {};
        for (const TvxXmlElement* p : *Received.back()->GetRoot())
            if (p->AttributeAsStringDef(u"name", u"") == u"Contact" &&
                p->AttributeAsStringDef(u"DisplayName", u"") == UTF8Decode(lName))
                return UTF8Encode(p->AttributeAsStringDef(u"State", u""));
        return {};
    }
};

class LqProgram : public ::testing::Test, protected TProgramHome {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(X.Start("1280x800x24") && X.StartWindowManager()) << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok && Server.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
        // Strangers see no one until a request between them is approved.
        Server.AddAccount({"alice@local", "alice", "Alice",
                           Strangers ? std::vector<std::string>{} : std::vector<std::string>{"bob@local"}, false});
        Server.AddAccount({"bob@local", "bob", "Bob",
                           Strangers ? std::vector<std::string>{} : std::vector<std::string>{"alice@local"}, false});
        ASSERT_GT(Server.StartTLS(), 0);
        Base = "https://127.0.0.1:" + std::to_string(Server.TLSPort()) + "/aps/";
        WriteServerSetting(Dir.File("data"), Base);
    }
    void TearDown() override { Server.Stop(); }
    // As the run script starts it, in the test's profile (or the one given, through env).
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lLog, const std::vector<std::string>& lArgs,
               const TProfile* lProfile = nullptr) {
        if (lProfile) return lProcess.Start(lProfile->Command(lArgs), Dir.File(lLog + ".log"));
        std::vector<std::string> argv{VX_LQ_PROGRAM};
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        return lProcess.Start(argv, Dir.File(lLog + ".log"));
    }
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }

    vxtest::ScopedEnv Data{"XDG_DATA_HOME", Dir.File("data")};
    TvxPresenceServer Server;
    std::string Base;
    bool Strangers = false;
};

TEST_F(LqProgram, AliceSignsInThroughTheSignInWindowAndSeesBobOnlineWhileASecondProgramOfHersEndsAtOnce) {
    // Alice keeps Bob among her favourites, so her program tells the conference client of him.
    {
        TvxXmlDocumentEx doc;
        TXMLFavoriteData favorites(&doc);
        // The program names its files after itself. The folder by its path: the process keeps the data
        // folder of its first test.
        favorites.SetXMLFileName(UTF8Decode(Dir.File("data/Halvern/Quorvane/lq")) + cFavoritesFileSuffix);
        favorites.SetCurrentIndex(u"alice@local");
        favorites.AddFavorite(TextToGuid(UTF8Decode(Server.AccountOid("bob@local"))));
    }
    ASSERT_TRUE(std::filesystem::exists(Dir.File("data/Halvern/Quorvane/lq_favorites.xml")));
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, "alice", {"USERNAME=alice@local"}));
    // The sign-in window opens with the login filled in and the focus in it; the password is the user's.
    const std::string login = WaitForWindow(alice.Pid(), "^Quorvane$");
    ASSERT_FALSE(login.empty()) << Log("alice");
    Screenshot(login, "lq-sign-in.png");
    Tool("xdotool", {"windowactivate", "--sync", login});
    Tool("xdotool", {"key", "--window", login, "Tab"});
    Tool("xdotool", {"type", "--delay", "30", "alice"});
    Tool("xdotool", {"key", "Return"});
    const std::string main = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log("alice");
    EXPECT_TRUE(VisibleWindowsNamed("^Quorvane$").empty()) << "the sign-in window is hidden";
    EXPECT_FALSE(Server.SessionOf("alice@local").empty());
    Screenshot(main, "lq-main.png");

    // A second program of the same user ends at once, without a window.
    const std::vector<std::string> shown = VisibleWindowsNamed("^Quorvane");
    vxtest::ChildProcess second;
    ASSERT_TRUE(Start(second, "second", {"USERNAME=alice@local"}));
    EXPECT_EQ(second.Wait(cWaitMs), 0) << Log("second");
    EXPECT_EQ(VisibleWindowsNamed("^Quorvane"), shown);
    EXPECT_EQ(alice.Wait(0), -1) << "Alice's program still runs";

    // Bob in a profile of his own, signed in from his command line.
    const TProfile bobProfile(Dir.File("bob"), Base);
    TConferenceClientPipe pipe;
    ASSERT_TRUE(pipe.Connect()) << Log("alice");
    EXPECT_NE(pipe.ContactState("Bob"), "0") << "Bob is not online before he signs in";
    vxtest::ChildProcess bob;
    ASSERT_TRUE(Start(bob, "bob", {"USERNAME=bob@local", "PASSWORD=bob"}, &bobProfile));
    ASSERT_FALSE(WaitForWindow(bob.Pid(), "^Quorvane - Bob$").empty()) << Log("bob");
    std::string state;
    EXPECT_TRUE(RunUntil([&] { return (state = pipe.ContactState("Bob")) == "0"; }, 30000))
        << "Bob's state in Alice's model: " << state << "\n"
        << pipe.Raw << "\n"
        << vxtest::ReadFileBytes(Dir.File("data/Halvern/Quorvane/lq.log")) << "\n"
        << vxtest::ReadFileBytes(Dir.File("data/Halvern/Quorvane/lq_favorites.xml")) << "\n"
        << Log("alice");
    bob.Stop();
    alice.Stop();
}

TEST_F(LqProgram, TheSignInWindowsTrayIconBringsItBackAndItsMenuOpensInsideTheScreen) {
    VX_REQUIRE_PROGRAM("trayer");
    // A status area along the bottom edge, at the right, as a desktop's panel holds it.
    vxtest::ChildProcess tray;
    ASSERT_TRUE(tray.Start({vxtest::FindProgram("trayer"), "--edge", "bottom", "--align", "right", "--widthtype",
                            "request", "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true"},
                           Dir.File("trayer.log")));
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, "alice", {"USERNAME=alice@local"}));
    const std::string login = WaitForWindow(alice.Pid(), "^Quorvane$");
    ASSERT_FALSE(login.empty()) << Log("alice");
    // The icon: the program's small window the status area took in.
    std::string icon;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), {login}))
                if (const auto g = Geometry(id); g[2] > 0 && g[2] <= 64 && g[3] <= 64) icon = id;
            return !icon.empty();
        },
        cWaitMs))
        << Log("alice") << vxtest::ReadFileBytes(Dir.File("trayer.log"));
    const auto iconPlace = Geometry(icon);
    EXPECT_GT(iconPlace[1], 700) << "the icon sits in the status area at the bottom";
    Screenshot("root", "lq-tray.png");

    // Minimised, the window comes back with a click on the icon.
    Tool("xdotool", {"windowminimize", "--sync", login});
    ASSERT_TRUE(RunUntil([&] { return VisibleWindowsNamed("^Quorvane$").empty(); }, cWaitMs));
    Tool("xdotool", {"mousemove", "--window", icon, "5", "5", "click", "1"});
    EXPECT_TRUE(RunUntil([&] { return !VisibleWindowsNamed("^Quorvane$").empty(); }, cWaitMs)) << Log("alice");

    // The right button opens the icon's menu at the pointer, moved up into the screen.
    Tool("xdotool", {"mousemove", "--window", icon, "5", "5", "click", "3"});
    const std::vector<std::string> menus = NewWindows(alice.Pid(), {login, icon});
    ASSERT_FALSE(menus.empty()) << Log("alice");
    const auto menu = Geometry(menus.front());
    Screenshot("root", "lq-tray-menu.png");
    EXPECT_GE(menu[0], 0);
    EXPECT_GE(menu[1], 0);
    EXPECT_LE(menu[0] + menu[2], 1280);
    EXPECT_LE(menu[1] + menu[3], 800);
    EXPECT_LT(menu[1], iconPlace[1]) << "opened at the pointer near the bottom, it went up to fit";
    Tool("xdotool", {"key", "Escape"});
    alice.Stop();
    tray.Stop();
}

} // namespace

TEST_F(LqProgram, HelpSettingsOpensTheSettingsDialogWhoseOkStoresTheGeneralAndStateChoicesInAlicesSettingsFile) {
    vxtest::ChildProcess alice;
    ASSERT_TRUE(Start(alice, "alice", {"USERNAME=alice@local", "PASSWORD=alice"}));
    const std::string main = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", main});
    const std::array<int, 4> mainPlace = SettledGeometry(main);
    // Help is the menu bar's last item; "Settings..." the first of its menu, which drops down below it.
    const std::vector<std::string> before = vxtest::WindowIds(
        Tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(alice.Pid()), "--name", ".*"}));
    Tool("xdotool", {"mousemove", "--window", main, "384", "12", "click", "1"});
    std::string menu;
    EXPECT_TRUE(RunUntil(
        [&] {
            for (const std::string& id : NewWindows(alice.Pid(), before)) {
                const std::array<int, 4> g = Geometry(id);
                if (g[0] > mainPlace[0] + 300 && g[0] < mainPlace[0] + 420 && g[1] > mainPlace[1] &&
                    g[1] < mainPlace[1] + 40)
                    menu = id;
            }
            return !menu.empty();
        },
        cWaitMs))
        << "the Help menu opens below its bar item";
    ASSERT_FALSE(menu.empty());
    Screenshot(menu, "lq-help-menu.png");
    Tool("xdotool", {"mousemove", "--window", menu, "30", "12", "click", "1"});
    const std::string settings = WaitForWindow(alice.Pid(), "^Settings$");
    ASSERT_FALSE(settings.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", settings});
    const std::array<int, 4> place = SettledGeometry(settings);
    EXPECT_EQ(place[2], 730);
    EXPECT_EQ(place[3], 650);
    Screenshot(settings, "lq-settings.png");
    // "Minimize to notification area on startup" on the General page, then OK.
    Tool("xdotool", {"mousemove", "--window", settings, "245", "119", "click", "1"});
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(settings, "lq-settings-ticked.png");
    // The "State" entry; on its page "Show me as 'Away'..." and the Online tab's "Show balloon", both ticked
    // by the stored values, are unticked.
    Tool("xdotool", {"mousemove", "--window", settings, "40", "108", "click", "1"});
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(settings, "lq-settings-state.png");
    Tool("xdotool", {"mousemove", "--window", settings, "245", "95", "click", "1"});
    Tool("xdotool", {"mousemove", "--window", settings, "245", "283", "click", "1"});
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(settings, "lq-settings-state-unticked.png");
    const std::string path = Dir.File("data/Halvern/Quorvane/lq_settings.xml");
    const std::vector<std::string> stored = {
        "<option name=\"ShowMainWindowAtStartUp\" value=\"False\"/>",
        "<option name=\"StatusAwayIfInactive\" value=\"False\"/>",
        "<option name=\"StateOnlinePresenceDisplayDuration\" value=\"-1\"/>",
    };
    for (const std::string& option : stored)
        EXPECT_EQ(vxtest::ReadFileBytes(path).find(option), std::string::npos) << option << " before OK";
    Tool("xdotool", {"mousemove", "--window", settings, "555", "625", "click", "1"});
    EXPECT_TRUE(RunUntil([&] { return VisibleWindowsNamed("^Settings$").empty(); }, cWaitMs));
    const std::string file = vxtest::ReadFileBytes(path);
    for (const std::string& option : stored)
        EXPECT_NE(file.find(option), std::string::npos) << option << " after OK in\n" << file;
    alice.Stop();
}

namespace {

class LqProgramStrangers : public LqProgram {
  protected:
    LqProgramStrangers() { Strangers = true; }
};

void Click(const std::string& lWindow, int lX, int lY) {
    Tool("xdotool", {"mousemove", "--window", lWindow, std::to_string(lX), std::to_string(lY), "click", "1"});
}

// The pop-up window that opened below the main window's menu bar since lBefore, waiting for it.
std::string MenuBelowBar(pid_t lPid, const std::vector<std::string>& lBefore, const std::array<int, 4>& lMain) {
    std::string menu;
    RunUntil(
        [&] {
            for (const std::string& id : NewWindows(lPid, lBefore)) {
                const std::array<int, 4> g = Geometry(id);
                if (g[1] > lMain[1] && g[1] < lMain[1] + 40) menu = id;
            }
            return !menu.empty();
        },
        cWaitMs);
    return menu;
}

} // namespace

TEST_F(LqProgramStrangers, AliceFindsBobWithTheWizardAndOnceBobAcceptsEachListsTheOtherWithPresence) {
    // Alice keeps Bob's id among her favourites, so her program tells the conference client of him once her
    // model holds him.
    {
        TvxXmlDocumentEx doc;
        TXMLFavoriteData favorites(&doc);
        favorites.SetXMLFileName(UTF8Decode(Dir.File("data/Halvern/Quorvane/lq")) + cFavoritesFileSuffix);
        favorites.SetCurrentIndex(u"alice@local");
        favorites.AddFavorite(TextToGuid(UTF8Decode(Server.AccountOid("bob@local"))));
    }
    const TProfile bobProfile(Dir.File("bob"), Base);
    {
        // And Bob Alice's, in his profile.
        TvxXmlDocumentEx doc;
        TXMLFavoriteData favorites(&doc);
        favorites.SetXMLFileName(UTF8Decode(bobProfile.Data + "/Halvern/Quorvane/lq") + cFavoritesFileSuffix);
        favorites.SetCurrentIndex(u"bob@local");
        favorites.AddFavorite(TextToGuid(UTF8Decode(Server.AccountOid("alice@local"))));
    }
    for (const std::string& file :
         {Dir.File("data/Halvern/Quorvane/lq_favorites.xml"), bobProfile.Data + "/Halvern/Quorvane/lq_favorites.xml"})
        ASSERT_TRUE(std::filesystem::exists(file)) << file << ": each program's own";
    vxtest::ChildProcess alice, bob;
    ASSERT_TRUE(Start(alice, "alice", {"USERNAME=alice@local", "PASSWORD=alice"}));
    ASSERT_TRUE(Start(bob, "bob", {"USERNAME=bob@local", "PASSWORD=bob"}, &bobProfile));
    const std::string main = WaitForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log("alice");
    const std::string bobMain = WaitForWindow(bob.Pid(), "^Quorvane - Bob$");
    ASSERT_FALSE(bobMain.empty()) << Log("bob");
    // Side by side, as two people would keep them on one screen: a window that comes to the front late (Bob's,
    // once signed in) then never takes a click meant for the other.
    SettledGeometry(bobMain);
    Tool("xdotool", {"windowmove", main, "20", "40"});
    Tool("xdotool", {"windowmove", bobMain, "700", "40"});
    SettledGeometry(bobMain);
    Tool("xdotool", {"windowactivate", "--sync", main});
    const std::array<int, 4> mainPlace = SettledGeometry(main);
    Screenshot(main, "lq-contacts-empty.png");

    // Contacts, the menu bar's second item; "Add Contacts..." its last.
    std::vector<std::string> before = VisibleWindows(alice.Pid());
    Click(main, 110, 12);
    const std::string menu = MenuBelowBar(alice.Pid(), before, mainPlace);
    ASSERT_FALSE(menu.empty()) << "the Contacts menu opens below its bar item";
    const std::array<int, 4> menuPlace = Geometry(menu);
    // A pop-up window reads back black on its own: the screen shows it.
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot("root", "lq-contacts-menu.png");
    Click(menu, 40, menuPlace[3] - 12);
    const std::string wizard = WaitForWindow(alice.Pid(), "^Add Contact$");
    ASSERT_FALSE(wizard.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", wizard});
    SettledGeometry(wizard);
    // The search box has the focus: Bob's address, Return searches.
    Click(wizard, 200, 95);
    Tool("xdotool", {"type", "--delay", "30", "bob@local"});
    Tool("xdotool", {"key", "Return"});
    Tool("xdotool", {"sleep", "1"});
    Screenshot(wizard, "lq-wizard-found.png");
    Click(wizard, 354, 302); // Next
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(wizard, "lq-wizard-message.png");
    Click(wizard, 354, 302); // Next: the request goes out
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(wizard, "lq-wizard-done.png");
    Click(wizard, 447, 302); // OK, alone in the footer
    EXPECT_TRUE(RunUntil([&] { return VisibleWindowsNamed("^Add Contact$").empty(); }, cWaitMs));
    const auto sent = [&](const std::string& lCommand, const std::string& lParam, const std::string& lValue) {
        for (const auto& r : Server.Requests())
            if (r.Command == lCommand)
                for (const auto& [name, value] : r.Params)
                    if (name == lParam && value == lValue) return true;
        return false;
    };
    EXPECT_TRUE(RunUntil([&] { return sent("subscribe", "cn", "Alice"); }, cWaitMs)) << Log("alice");
    TConferenceClientPipe pipe;
    ASSERT_TRUE(pipe.Connect()) << Log("alice");
    EXPECT_EQ(pipe.ContactState("Bob"), "") << "Alice's model holds no Bob before he accepts";

    // The request pops up over Bob's main window: he postpones it (the second of its buttons at the bottom right).
    const std::string popup = WaitForWindow(bob.Pid(), "^Information$");
    ASSERT_FALSE(popup.empty()) << Log("bob");
    const std::array<int, 4> box = SettledGeometry(popup);
    EXPECT_TRUE(RunUntil([&] { return RegionDrawn(popup, 0, 0, box[2], box[3], Dir.File("popup.png")); }, cWaitMs));
    Screenshot(popup, "lq-bob-request-popup.png");
    Tool("xdotool", {"windowactivate", "--sync", popup});
    Click(popup, box[2] - 48, box[3] - 26);
    EXPECT_TRUE(RunUntil([&] { return VisibleWindowsNamed("^Information$").empty(); }, cWaitMs));
    // Bob's notification page lists the request; Accept.
    Tool("xdotool", {"windowactivate", "--sync", bobMain});
    SettledGeometry(bobMain);
    Click(bobMain, 48, 420); // the Notifications page button
    // The request comes with Bob's next poll: its row holds the Accept button.
    EXPECT_TRUE(RunUntil([&] { return RegionDrawn(bobMain, 300, 80, 86, 26, Dir.File("bob-row.png")); }, cWaitMs))
        << Log("bob");
    Screenshot(bobMain, "lq-bob-notifications.png");
    Click(bobMain, 343, 92); // Accept
    EXPECT_TRUE(RunUntil([&] { return sent("confirmsubscription", "accept", "1"); }, cWaitMs)) << Log("bob");
    std::string state;
    EXPECT_TRUE(RunUntil([&] { return (state = pipe.ContactState("Bob")) == "0"; }, cWaitMs))
        << "Bob's state in Alice's model: " << state;
    Screenshot(bobMain, "lq-bob-accepted.png");
    // Bob's program tells his conference client of Alice, online.
    std::unique_ptr<TConferenceClientPipe> bobPipe;
    {
        vxtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", bobProfile.Runtime};
        bobPipe = std::make_unique<TConferenceClientPipe>();
        ASSERT_TRUE(bobPipe->Connect()) << Log("bob");
    }
    EXPECT_TRUE(RunUntil([&] { return (state = bobPipe->ContactState("Alice")) == "0"; }, cWaitMs))
        << "Alice's state in Bob's model: " << state;
    Click(bobMain, 50, 120); // the Contacts page button
    Tool("xdotool", {"sleep", "1"});
    Screenshot(bobMain, "lq-bob-contacts.png");
    Tool("xdotool", {"windowactivate", "--sync", main});
    Tool("xdotool", {"sleep", "1"});
    Screenshot(main, "lq-alice-contacts.png");
    bob.Stop();
    alice.Stop();
}
