// The Help menu's diagnostics windows in Ada's window on a private X display, driven by xdotool as a user
// would: Network Diagnostics opens the network tools, whose hidden "Information" page opens only for the
// ten keys typed with Ctrl; Bandwidth Monitor opens the monitor, whose Close hides it.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.NetworkTools.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.Bandwidth.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.NetworkTools.h"
#include "client/views/testing/MeetingWindow.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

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

// Opens the Help menu and clicks one of its rows. The menu runs a loop of its own inside the click, so the
// steps run from a timer of the main loop: each waits for its condition, then acts.
bool ClickHelpRow(TFormMain& lForm, TMenuItem& lRow) {
    struct TStep {
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    const auto idle = [] { return ActiveMenuView() == nullptr; };
    std::vector<TStep> steps = {
        {idle, [&] { RaiseAndClick(*lForm.MenuItemHelp); }},
        {[&] { return lForm.MenuItemHelp->GetIsOpen() && lRow.ParentedVisible(); }, [&] { RaiseAndClick(lRow); }},
        {idle, {}},
    };
    size_t at = 0;
    bool busy = false;
    TTimer timer;
    timer.SetInterval(30);
    timer.OnTimer = [&](TObject*) {
        if (busy || at == steps.size()) return;
        busy = true;
        if (steps[at].Ready()) {
            if (steps[at].Act) steps[at].Act();
            ++at;
        }
        busy = false;
    };
    const bool done = RunUntil([&] { return at == steps.size(); }, cWaitMs);
    if (!done)
        if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
    return done;
}

template <class T> T* OwnedForm(TComponent* lOwner = Application) {
    for (int i = 0; i < lOwner->GetComponentCount(); ++i)
        if (auto* f = dynamic_cast<T*>(lOwner->GetComponent(i))) return f;
    return nullptr;
}

TEST(DiagnosticsProgram, TheHelpMenuOpensTheNetworkToolsAndTheBandwidthMonitor) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
        VX_REQUIRE_PROGRAM(program);
    ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
    vxtest::ScopedEnv fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    ASSERT_TRUE(meeting.Open(cWaitMs, true, true));
    TFormMain* form = meeting.Main.get();
    form->SetWindowState(wsNormal);
    form->SetBounds(0, 0, 1200, 760);
    ASSERT_TRUE(
        RunUntil([&] { return ShownAtSize(*form, 1200, 760) && form->MenuItemHelp->ParentedVisible(); }, cWaitMs));
    form->Realign();

    ASSERT_TRUE(ClickHelpRow(*form, *form->MenuItemNetworkDiagnostics));
    TFormNetworkTools* tools = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (tools = OwnedForm<TFormNetworkTools>()) && tools->GetVisible(); }, cWaitMs));
    ASSERT_FALSE(vxtest::WaitForWindowId({"--onlyvisible", "--name", "^Network Tools$"}, cWaitMs).empty());
    const std::string window = WindowOf(tools->GetTabs());
    Tool("xdotool", {"windowactivate", "--sync", window});
    // With Alt the sequence is nothing; with Ctrl it opens the page.
    const std::vector<std::string> keys = {"F9", "F10", "F9", "F10", "Home", "End", "Home", "End", "k", "l"};
    std::vector<std::string> alt{"key", "--window", window}, ctrl{"key", "--window", window};
    for (const std::string& k : keys) {
        alt.push_back("alt+" + k);
        ctrl.push_back("ctrl+" + k);
    }
    Tool("xdotool", alt);
    EXPECT_FALSE(RunUntil([&] { return tools->GetInformationTab().GetVisible(); }, 1000));
    Tool("xdotool", ctrl);
    ASSERT_TRUE(RunUntil([&] { return tools->GetInformationTab().GetVisible(); }, cWaitMs));
    EXPECT_EQ(tools->GetTabs().GetActiveTab(), &tools->GetInformationTab());
    RunUntil([] { return false; }, 300); // painted before the picture
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", window, std::string(VX_FMX_ARTEFACTS) + "/network-tools-information.png"});
    tools->Close();
    ASSERT_TRUE(RunUntil([&] { return !tools->GetVisible(); }, cWaitMs));

    ASSERT_TRUE(ClickHelpRow(*form, *form->MenuItemBandwidthMonitor));
    TFormBandwidth* monitor = nullptr;
    ASSERT_TRUE(
        RunUntil([&] { return (monitor = OwnedForm<TFormBandwidth>(form)) && monitor->GetVisible(); }, cWaitMs));
    ASSERT_FALSE(vxtest::WaitForWindowId({"--onlyvisible", "--name", "^Bandwidth Monitor$"}, cWaitMs).empty());
    RunUntil([] { return false; }, 500);
    Tool("import",
         {"-window", WindowOf(monitor->GetScope()), std::string(VX_FMX_ARTEFACTS) + "/bandwidth-monitor.png"});
    RaiseAndClick(monitor->GetCloseButton());
    EXPECT_TRUE(RunUntil([&] { return !monitor->GetVisible(); }, cWaitMs));

    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// A host asks Ada's program for a latency test: the network tools open with a notice of what the report
// will tell the host, the test runs and its report goes to the host; Ada's own Run Test then takes the
// notice down.
TEST(DiagnosticsProgram, AHostsRequestedTestTellsTheUserWhatItsReportSendsAway) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "import"})
        VX_REQUIRE_PROGRAM(program);
    ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
    vxtest::ScopedEnv fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    ASSERT_TRUE(meeting.Open(cWaitMs, false, true));
    TFormMain* form = meeting.Main.get();
    form->SetWindowState(wsNormal);
    form->SetBounds(0, 0, 1200, 760);
    const String bob = u"CN=bob,O=m1";
    meeting.SendParticipant(bob, u"Bob Host", ulHost, TUserKinds{ukWeb});
    ASSERT_TRUE(RunUntil([&] { return meeting.Engine().GetUserCN(bob) == u"Bob Host"; }, cWaitMs));

    meeting.Send(1020, [&](TvxExtensibleStringSetter& w) {
        w.SetInteger(1600, int32_t(TNetworkTool::ntLatency));
        w.SetBoolean(1601, true);
        w.SetUnicodeString(1602, bob);
    });
    // The window this meeting's request opened (an earlier meeting's may still exist, hidden).
    TFormNetworkTools* tools = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (int i = 0; i < Application->GetComponentCount() && !tools; ++i)
                if (auto* f = dynamic_cast<TFormNetworkTools*>(Application->GetComponent(i)); f && f->GetVisible())
                    tools = f;
            return tools != nullptr;
        },
        cWaitMs));
    const String expected = GetRequestNoticeText(TNetworkTool::ntLatency, u"Bob Host");
    EXPECT_EQ(expected, u"Bob Host asked for this test. When it ends, its report goes to Bob Host: your name, the "
                        u"meeting server's address and the response times and lost replies.");
    TvxLabel& notice = tools->GetRequestNotice();
    EXPECT_TRUE(notice.ParentedVisible());
    EXPECT_EQ(notice.GetText(), expected);
    // Below the buttons, inside the window, which grew to hold it.
    EXPECT_GE(notice.GetAbsoluteRect().Top, tools->GetSaveButton().GetAbsoluteRect().Bottom);
    EXPECT_TRUE(RunUntil([&] { return notice.GetAbsoluteRect().Bottom <= float(tools->GetClientHeight()); }, cWaitMs))
        << notice.GetAbsoluteRect().Bottom << " in " << tools->GetClientHeight();
    ASSERT_FALSE(vxtest::WaitForWindowId({"--onlyvisible", "--name", "^Network Tools$"}, cWaitMs).empty());
    const std::string window = WindowOf(tools->GetTabs());
    EXPECT_TRUE(RunUntil(
        [&] {
            return Tool("xwininfo", {"-id", window}).find("Height: 507") != std::string::npos;
        },
        cWaitMs))
        << Tool("xwininfo", {"-id", window});
    RunUntil([] { return false; }, 300); // painted before the picture
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", window, std::string(VX_FMX_ARTEFACTS) + "/network-tools-request.png"});

    // The finished test's report goes to the host who asked.
    ASSERT_TRUE(RunUntil([&] { return !meeting.Sent(1021).empty(); }, cWaitMs));
    const TvxExtensibleStringGetter sent = meeting.Sent(1021).front();
    EXPECT_EQ(sent.GetUnicodeString(1000), bob);
    EXPECT_NE(sent.GetUnicodeString(1603).find(u"Starting Latency Test ..."), String::npos)
        << UTF8Encode(sent.GetUnicodeString(1603));
    ASSERT_TRUE(RunUntil([&] { return tools->Latency().RunTest->GetEnabled(); }, cWaitMs));

    // Ada runs a test of her own: nothing is sent, so no notice.
    RaiseAndClick(*tools->Latency().RunTest);
    ASSERT_TRUE(RunUntil([&] { return !notice.GetVisible() && !tools->Latency().RunTest->GetEnabled(); }, cWaitMs));
    EXPECT_EQ(tools->GetClientHeight(), 463);
    tools->Close();
    ASSERT_TRUE(RunUntil([&] { return !tools->GetVisible(); }, cWaitMs));
    EXPECT_EQ(meeting.Sent(1021).size(), 1u);
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

} // namespace
