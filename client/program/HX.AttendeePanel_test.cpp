// The attendee panel of a host's window on a private X display, driven by xdotool as the host drives it:
// two conference clients run as programs beside it, one joining as host and one waiting in the waiting
// room; the panel shows both, and admitting the waiting one from its row's menu lets her in; her attendee
// row's menu then makes her a presenter.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Common.PopupMenus.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.AttendeeRow.h"
#include "client/views/HX.Frame.Attendees.h"
#include "client/views/HX.Frame.PopupVideoSettings.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by its fixed name at start-up; a leak whose stack matches
    // the pattern is then left out of its report.
    return "leak:libdbus-1.so\n";
}

using namespace hxtest;

namespace {

// Built on first use and shared by the tests of this program. Its 1280 x 800 screen has room for
// the 1200 x 760 window the tests place at the origin.
TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x800x24"};
    return display;
}

// Top-level tree items in order, so comparing the result with a list checks the groups' number,
// order and counts at once.
std::vector<String> GroupTexts(TFrameAttendees& lPanel) {
    std::vector<String> texts;
    for (int i = 0; i < lPanel.TreeViewAttendee->GetCount(); ++i)
        texts.push_back(lPanel.TreeViewAttendee->GetItem(i)->GetText());
    return texts;
}

// Runs the server and Ada's window inside the test, while the other attendees are separate
// processes. Results can therefore be checked from two sides: what the server holds and what Ada's
// panel shows.
class AttendeePanelProgram : public ::testing::Test {
  protected:
    // A fatal failure in here makes googletest skip the test body, so the tests can rely on the
    // display being up.
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
    }
    // Each program with its own settings; lRuntime, when given, is its own runtime folder, so that its
    // single-instance lock is its own.
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lName, const std::string& lLink,
               const std::string& lRuntime = {}) {
        // A child process inherits the environment as it is when started, so these settings need
        // to hold only until Start returns.
        vxtest::ScopedEnv home{"HOME", Dir.File(lName)};
        vxtest::ScopedEnv data{"XDG_DATA_HOME", Dir.File(lName + "/data")};
        vxtest::ScopedEnv config{"XDG_CONFIG_HOME", Dir.File(lName + "/config")};
        // Held by a pointer because the setting is optional yet must outlive the if statement, up
        // to the start below.
        std::unique_ptr<vxtest::ScopedEnv> runtime;
        if (!lRuntime.empty()) runtime = std::make_unique<vxtest::ScopedEnv>("XDG_RUNTIME_DIR", lRuntime);
        std::filesystem::create_directories(Dir.File(lName));
        // The log lies beside the program's home folder, not in it, and Log reads it back by the
        // same name.
        return lProcess.Start({VX_HX_PROGRAM, lLink}, Dir.File(lName + ".log"));
    }
    // Meant for failure messages: the other programs' output is the only view into why one did not
    // join.
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }
    // The side menu's button opens the attendee panel once the window is up where the test sees it.
    static void OpenAttendeePanel(TFormMain& lAda) {
        // Waits for the final width, activates the window and clicks until the panel is wide. An
        // ASSERT that fails in here ends just this helper, so a caller has to check the panel for
        // itself.
        TFrameAttendees& panel = *lAda.GetFrameAttendees();
        // The width of 1200 is the one the tests set through SetBounds; a click aimed before the
        // window has taken that size could miss the button.
        ASSERT_TRUE(
            RunUntil([&] { return lAda.GetWidth() == 1200 && lAda.ButtonSideMenu->ParentedVisible(); }, cWaitMs));
        lAda.Realign();
        // With --sync xdotool returns once the window is active, so the click that follows does
        // not go to another window.
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(*lAda.ButtonSideMenu)});
        // The width is looked at before each click, so an open panel is not clicked again. Ten
        // tries of up to three seconds bound the wait to about half a minute.
        for (int attempt = 0; attempt < 10 && panel.GetWidth() < 200; ++attempt) {
            ClickControl(*lAda.ButtonSideMenu);
            RunUntil([&] { return panel.GetWidth() > 200; }, 3000);
        }
    }
    // Asks the server who is in the meeting, by display name; it does not depend on what Ada's
    // panel has drawn.
    bool HasEntered(const String& lCN) {
        for (const auto& p : Server.Meetings().Entered(u"m1"))
            if (p.CN == lCN) return true;
        return false;
    }
    // Looks through the participants rather than the entered ones, as someone in the waiting room
    // has not entered yet.
    bool IsWaiting(const String& lCN) {
        for (const auto& p : Server.Meetings().Participants(u"m1"))
            if (p.CN == lCN && p.State == TvxMeetingState::psWaiting) return true;
        return false;
    }

    // Members are built in this order and destroyed in reverse: the font and certificate settings
    // are in place before Meeting is built and outlast it, and Server refers into Meeting, so it
    // has to come after it.
    vxtest::TempDir Dir;
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
    vxtest::TMeetingWindow Meeting;
    TvxMeetingServer& Server = Meeting.Server;
};

// Follows Eve from the waiting room to the presenter role by real clicks. A click's effect is
// awaited before the next one is made, because the window, the server and the two programs run at
// their own pace.
TEST_F(AttendeePanelProgram, TheHostSeesBothAttendeesAndAdmitsTheWaitingOneFromHerRowsMenu) {
    // Ada and Bob are hosts and enter directly; with the waiting room on, Eve, who is no host, is
    // held there until admitted.
    ASSERT_TRUE(Meeting.Serve([](TvxMeetingState::TMeetingConfig& c) {
        c.Hosts = {u"ada", u"bob"};
        c.WaitingRoom = true;
    }));
    auto link = [&](const std::string& lUser, const std::string& lName) { return Meeting.Link(lUser, lName); };

    // Ada's window is the test's own, so the test can see where her controls are.
    InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the display started above: the platform is set to it
    ASSERT_TRUE(Meeting.Open(cWaitMs, false, true));
    TFormMain* ada = Meeting.Main.get();
    ada->SetWindowState(wsNormal);
    // OpenAttendeePanel waits for exactly this width, so the two numbers must be changed together.
    ada->SetBounds(0, 0, 1200, 760);
    TFrameAttendees& panel = *ada->GetFrameAttendees();

    vxtest::ChildProcess bob, eve;
    ASSERT_TRUE(Start(bob, "bob", link("bob", "Bob")));
    // Bob's and Eve's programs run at the same time; a runtime folder of her own keeps Eve's from
    // finding Bob's instance lock.
    vxtest::TempDir eveRuntime;
    ASSERT_TRUE(Start(eve, "eve", link("eve", "Eve"), eveRuntime.Path()));
    // Settles the server's side first, so that a later failure in the panel is not confused with a
    // program that never joined.
    ASSERT_TRUE(Server.WaitFor([&] { return HasEntered(u"Bob") && IsWaiting(u"Eve"); }, cWaitMs))
        << Log("bob") << Log("eve");

    OpenAttendeePanel(*ada);
    ASSERT_GT(panel.GetWidth(), 200) << "the side menu opened";
    // Eve is not in a group yet: the two hosts are Ada and Bob, and she shows up only through the
    // waiting tab.
    ASSERT_TRUE(RunUntil(
        [&] {
            return panel.TabItemWaitingList->GetVisible() && GroupTexts(panel) == std::vector<String>{u"Hosts (2)"};
        },
        cWaitMs))
        << "both hosts and the waiting tab";
    Screenshot("attendee-panel-program-hosts.png");
    // A notice balloon of the window may lie over the tab for its few seconds: the click is tried again.
    for (int attempt = 0; attempt < 20 && panel.TabControlAttendees->GetActiveTab() != panel.TabItemWaitingList;
         ++attempt) {
        ClickControl(*panel.TabItemWaitingList);
        RunUntil([&] { return panel.TabControlAttendees->GetActiveTab() == panel.TabItemWaitingList; }, 2000);
    }
    ASSERT_EQ(panel.TabControlAttendees->GetActiveTab(), panel.TabItemWaitingList);
    // The steps depend on their order: each condition describes the screen that the action before
    // it brings about, and its own action then uses what the condition found ready.
    TSteps steps(cWaitMs / 4);
    steps.Then(
        "Eve's row on the open tab",
        [&] {
            // Looked up by the user name "eve", while the label shows the display name "Eve". The
            // row is fetched anew at each look, as it may not exist yet.
            TFrameWaitingRoomRow* row = panel.GetWaitingRow(u"eve");
            return panel.TabControlAttendees->GetActiveTab() == panel.TabItemWaitingList && row &&
                   row->ButtonMore->ParentedVisible() && row->LabelUserCN->GetText() == u"Eve";
        },
        [&] {
            Screenshot("attendee-panel-program-waiting.png");
            ClickControl(*panel.GetWaitingRow(u"eve")->ButtonMore);
        });
    steps.Then(
        "the waiting row's menu",
        [&] {
            // An empty update rectangle means the menu's window has nothing left to paint, so the
            // screenshot shows the finished menu.
            TCommonCustomForm* menu = FormOfObject(panel.MenuItemAdmit);
            return panel.PopupMenuWaitingRoomForUser->GetIsOpen() && menu && menu->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("attendee-panel-program-menu.png");
            ClickControl(*panel.MenuItemAdmit);
        });
    // The server is asked before the panel, which tells a failed admission from a panel that did
    // not follow it.
    steps.Then(
        "Eve in the meeting", [&] { return HasEntered(u"Eve"); }, [] {});
    // Nobody waits any more, so the waiting tab goes away, and Eve forms a participants group
    // beside the unchanged hosts.
    steps.Then(
        "Eve in Ada's panel",
        [&] {
            // Painted, so the picture shows it.
            return panel.GetAttendeeRow(u"eve") != nullptr && !panel.TabItemWaitingList->GetVisible() &&
                   FormOfObject(&panel)->GetUpdateRect().IsEmpty() &&
                   GroupTexts(panel) == std::vector<String>{u"Hosts (2)", u"Participants (1)"};
        },
        [&] { Screenshot("attendee-panel-program-admitted.png"); });
    ASSERT_TRUE(RunUntil([&] { return steps.Done(); }, cWaitMs * 2));
    // The message gathers the panel's and the logic's state at the moment of failure. The test for
    // an empty list is needed because back() on an empty vector is undefined.
    EXPECT_EQ(steps.Failure(), "") << "panel " << panel.GetWidth() << " wide, waiting "
                                   << panel.ListBoxWaitingList->GetCount() << ", waiting list "
                                   << ConferenceLogic()->UseWaitingList() << ", host "
                                   << AttendeeLogic()->IsMyUserLevelHost() << ", groups "
                                   << (GroupTexts(panel).empty() ? "" : UTF8Encode(GroupTexts(panel).back()));
    // Two hosts and one participant.
    EXPECT_EQ(panel.TabItemAttendees->GetText(), u"Attendees (3)");

    // Eve's program told the meeting about her computer: for Ada she is no telephone caller, so her row's
    // menu, opened where the pointer is, offers the chat, her role and her expulsion. A notice balloon may
    // lie over the row for its few seconds: the right click is tried again.
    TCommonPopupMenus& menus = *panel.CommonPopupMenus;
    // Set by menuShown and read later by the step's action, which needs the window's place on the
    // screen.
    TCommonCustomForm* menu = nullptr;
    // The open flag alone is not enough for a click: the menu's window must also exist, be painted
    // and lie on the screen.
    const auto menuShown = [&] {
        menu = FormOfObject(menus.Item(u"MenuItemMake"));
        return menus.PopupMenuAttendee->GetIsOpen() && menu && menu->GetUpdateRect().IsEmpty() && OnScreen(menu);
    };
    TFrameAttendeeRow& row = *panel.GetAttendeeRow(u"eve");
    TPointF pointer;
    TRect shown;
    // Starts at the clock's epoch, long enough ago that the first look normally clicks at once.
    std::chrono::steady_clock::time_point clicked;
    // A second series, as it starts from Eve's attendee row, which exists only after the first one
    // has succeeded.
    TSteps role(cWaitMs / 4);
    role.Then(
        "Eve's row menu",
        [&] {
            if (menuShown()) return true;
            // This condition also acts: it is asked again and again, and right-clicks at most once
            // in two seconds, which gives a menu time to open before another click could disturb
            // it.
            if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(2)) {
                clicked = std::chrono::steady_clock::now();
                Tool("xdotool", {"windowactivate", "--sync", WindowOf(panel)});
                // The pointer has to rest on the name first, because xdotool clicks wherever it
                // is; button 3 is the right one.
                PointAt(*row.LabelUserCN);
                Tool("xdotool", {"click", "3"});
            }
            return false;
        },
        [&] {
            Screenshot("attendee-panel-program-row-menu.png");
            // PointAt aims at the name label, so its centre in screen coordinates serves as the
            // pointer's place for the comparison at the end.
            pointer =
                row.LabelUserCN->LocalToScreen({row.LabelUserCN->GetWidth() / 2, row.LabelUserCN->GetHeight() / 2});
            // Measured while the menu is open; after the choice its window may be gone.
            shown = ScreenRect(*menu);
            for (const char16_t* item : {u"MenuItemChat", u"MenuItemMake", u"MenuItemExpel"})
                EXPECT_TRUE(menus.Item(item)->GetVisible()) << UTF8Encode(item);
            // This item has a sub-menu, so the click opens it and does not yet change the role.
            ClickControl(*menus.Item(u"MenuItemMake"));
        });
    role.Then(
        "its menu", [&] { return menus.Item(u"MenuItemMake")->GetIsOpen(); },
        [&] { ClickControl(*menus.Item(u"MenuItemMakePresenter")); });
    // Passes on the server's record of Eve's level, so the menu's choice must have reached the
    // meeting and not just Ada's window.
    role.Then("Eve a presenter", [&] {
        for (const auto& p : Server.Meetings().Entered(u"m1"))
            if (p.CN == u"Eve") return p.Level == ulPresenter;
        return false;
    });
    ASSERT_TRUE(RunUntil([&] { return role.Done(); }, cWaitMs));
    EXPECT_EQ(role.Failure(), "");
    // A few pixels of tolerance allow for rounding and for the menu's border.
    EXPECT_LE(std::abs(shown.Left - int(pointer.X)), 4) << "the menu opens at the pointer";
    EXPECT_LE(std::abs(shown.Top - int(pointer.Y)), 4);

    // Ada's window leaves the meeting before the other two programs are stopped.
    EXPECT_TRUE(Meeting.Close(cWaitMs));
    bob.Stop();
    eve.Stop();
}

// Eve's program has a clip as its camera. Ada, the host, starts Eve's video from her row's menu (Video
// Settings, Play), floats Eve's tile from the menu and docks it again.
TEST_F(AttendeePanelProgram, TheHostPlaysFloatsAndDocksAnAttendeesVideoFromHerRowsMenu) {
    // Needed by this test alone, so it is asked for here and not in SetUp.
    VX_REQUIRE_PROGRAM("ffmpeg");
    // Ada is the only host named, and no waiting room is asked for: the test expects Eve to enter
    // without being admitted.
    ASSERT_TRUE(Meeting.Serve([](TvxMeetingState::TMeetingConfig& c) {
        c.Hosts = {u"ada"};
        TvxExtensibleStringSetter data;
        data.SetInteger(3020, vtEveryone);
        data.SetInteger(3070, loStyle1);
        c.ConferenceData = data.ToByteArray();
    }));
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    ASSERT_TRUE(Meeting.Open(cWaitMs, false, true));
    TFormMain* ada = Meeting.Main.get();
    ada->SetWindowState(wsNormal);
    ada->SetBounds(0, 0, 1200, 760);
    TFrameAttendees& panel = *ada->GetFrameAttendees();

    const std::string clip = Dir.File("eve.mkv");
    // One plain colour at 15 frames a second for two seconds, 30 frames in all, stored without
    // loss. The file must be complete before Eve's program starts, as it is her camera.
    ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "color=c=0xD030B0:size=320x240:rate=15", "-t", "2", "-c:v", "ffv1", clip}),
              0);
    vxtest::ChildProcess eve;
    {
        // The inner block ends the setting once Eve's program has started, so it does not stay in
        // the test's own environment.
        vxtest::ScopedEnv camera{"VX_VIDEO_CAPTURE_FILE", clip};
        ASSERT_TRUE(Start(eve, "eve", Meeting.Link("eve", "Eve")));
    }
    // Gives vsUnknown while Eve is not in the meeting, so waiting for another state also waits for
    // her to enter.
    const auto eveVideo = [&] {
        for (const auto& p : Server.Meetings().Entered(u"m1"))
            if (p.CN == u"Eve") return p.VideoState;
        return vsUnknown;
    };
    // Stopped is the needed starting point: the later change to playing can then be put down to
    // the click on Play.
    ASSERT_TRUE(Server.WaitFor([&] { return eveVideo() == vsStopped; }, cWaitMs)) << Log("eve");

    OpenAttendeePanel(*ada);
    // The server may know Eve before Ada's panel has made her row, and the menu is opened on that
    // row.
    ASSERT_TRUE(RunUntil([&] { return panel.GetAttendeeRow(u"eve") != nullptr; }, cWaitMs));

    TCommonPopupMenus& menus = *panel.CommonPopupMenus;
    // Takes the item to look for because the same menu is opened three times for different
    // choices.
    const auto shown = [&](const char16_t* lItem) {
        TCommonCustomForm* menu = FormOfObject(menus.Item(lItem));
        return menus.PopupMenuAttendee->GetIsOpen() && menu && menu->GetUpdateRect().IsEmpty() && OnScreen(menu);
    };
    // A notice balloon may lie over the row for its few seconds: the right click is tried again.
    std::chrono::steady_clock::time_point clicked;
    // Builds a condition for one item. The item is captured by value, since the parameter is gone
    // when the condition runs; the menus and the time of the last click are shared by reference.
    const auto openRowMenu = [&](const char16_t* lItem) {
        return [&, lItem] {
            if (shown(lItem)) return true;
            if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(2)) {
                clicked = std::chrono::steady_clock::now();
                Tool("xdotool", {"windowactivate", "--sync", WindowOf(panel)});
                // The row is looked up for each click rather than kept, so a row rebuilt in
                // between is no problem.
                PointAt(*panel.GetAttendeeRow(u"eve")->LabelUserCN);
                Tool("xdotool", {"click", "3"});
            }
            return false;
        };
    };
    // Filled in by the condition of the Video Settings step: its action clicks the button, and the
    // final message prints the state last seen.
    TvxButton* play = nullptr;
    std::string state;
    TSteps steps(cWaitMs / 4);
    steps.Then("Eve's row menu", openRowMenu(u"MenuItemVideoSettings"),
               [&] { ClickControl(*menus.Item(u"MenuItemVideoSettings")); });
    steps.Then(
        "Video Settings",
        [&] {
            TFramePopupVideoSettings* frame = nullptr;
            // Searches depth first and stops at the first match. It is a std::function because a
            // lambda held in auto could not call itself by name here.
            std::function<void(TFmxObject&)> find = [&](TFmxObject& o) {
                for (int i = 0; !frame && i < o.GetChildrenCount(); ++i) {
                    frame = dynamic_cast<TFramePopupVideoSettings*>(o.GetChild(i));
                    if (!frame) find(*o.GetChild(i));
                }
            };
            // The open sub-menu shows the frame in its own window.
            for (int i = 0; !frame && Screen && i < Screen->GetFormCount(); ++i)
                find(*Screen->GetForm(i));
            play = frame ? frame->ButtonPlay : nullptr;
            // Recorded at each look, so a step that runs out of time tells which of the conditions
            // was still open.
            state = !frame ? "no frame"
                           : std::string("play visible ") + std::to_string(play->ParentedVisible()) + " enabled " +
                                 std::to_string(play->GetEnabled()) + " sub-menu open " +
                                 std::to_string(menus.Item(u"MenuItemVideoSettings")->GetIsOpen());
            return play && play->ParentedVisible() && play->GetEnabled() &&
                   FormOfObject(play)->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("attendee-panel-program-video-settings.png");
            ClickControl(*play);
        });
    // Playing is read from the server. The menu that is still open is then closed, so that the
    // next right click meets the row and not an old menu.
    steps.Then(
        "Eve's video plays", [&] { return eveVideo() == vsPlaying; },
        [] {
            if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
        });
    // The same condition as for the first menu, now waiting for the float item.
    steps.Then("her tile's menu", openRowMenu(u"MenuItemVideoFloat"), [&] {
        Screenshot("attendee-panel-program-video-menu.png");
        ClickControl(*menus.Item(u"MenuItemVideoFloat"));
    });
    // The dock choice being enabled is taken as the sign that the tile floats; docking it must
    // turn that off again.
    steps.Then("Eve's tile floats", [&] { return VideoLogic()->IsVideoDockEnable(u"eve"); });
    steps.Then("the menu again", openRowMenu(u"MenuItemVideoDock"),
               [&] { ClickControl(*menus.Item(u"MenuItemVideoDock")); });
    steps.Then("Eve's tile docked", [&] { return !VideoLogic()->IsVideoDockEnable(u"eve"); });
    // Allows more time than the first wait of the test, as several menus have to open and the
    // video has to start.
    ASSERT_TRUE(RunUntil([&] { return steps.Done(); }, cWaitMs * 2));
    EXPECT_EQ(steps.Failure(), "") << state;

    EXPECT_TRUE(Meeting.Close(cWaitMs));
    eve.Stop();
}

} // namespace
