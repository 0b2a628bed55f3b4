// The main window's recording and monitor choice on a private X display of two side-by-side monitors
// (RandR monitors on one Xvfb screen), driven by xdotool as a user drives them: the recording dialog's
// monitor button, the Share menu's desktop share (the main window minimised while its monitor is shared),
// the monitors of a computer to control, the notice that another participant records, the live-share
// frame's menu and sub-menus, and the printing of a share's picture into a PDF file from that menu as the user
// prints it; the Share menu's design applications of an AutoCAD meeting; a local recording with the
// meeting's sound on a private sound server.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.PreferredApplication.h"
#include "client/logic/HX.Share.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.DesignAppsSelector.h"
#include "client/views/HX.Form.LiveShareFrame.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Recording.h"
#include "client/views/HX.Form.SelectMonitor.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxBitmap.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.Printer.h"
#include "platform/rtl/Threads.h"
#include "testing/PulseServer.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgio-2.0.so\n";
}

using namespace hxtest;

namespace {

// A click of the mouse at a point of a control with Ctrl held.
void CtrlClick(TControl& lControl, const TPointF* lAt) {
    PointAt(lControl, lAt);
    Tool("xdotool", {"keydown", "ctrl"});
    Tool("xdotool", {"click", "1"});
    Tool("xdotool", {"keyup", "ctrl"});
}

// A click on a monitor's picture in the selector, each time at another point of it: two clicks at one
// point in quick succession would be a double click, which closes the dialog.
void ClickMonitor(TvxMonitorSelector& lSelector, int lIndex, bool lCtrl = false) {
    static int clicks = 0;
    const TRect& t = lSelector.GetMonitor(lIndex).GetThumbRect();
    const float dx = float(t.Width()) / 4 * float(clicks++ % 3 - 1);
    const TPointF at{float(t.Left + t.Right) / 2 + dx, float(t.Top + t.Bottom) / 2};
    if (lCtrl)
        CtrlClick(lSelector, &at);
    else
        ClickControl(lSelector, &at);
}

// The monitors chosen in the open monitor dialog, which lDialog is set to; none while there is no dialog.
std::vector<int32_t> Chosen(TFormSelectMonitor*& lDialog) {
    lDialog = FindForm<TFormSelectMonitor>();
    return lDialog ? lDialog->GetSelectedMonitors() : std::vector<int32_t>{};
}

// The application's main form, as the program body makes it, while the scope lasts.
struct TMainFormScope {
    explicit TMainFormScope(TCommonCustomForm& lForm) { Application->SetMainForm(&lForm); }
    ~TMainFormScope() { Application->SetMainForm(nullptr); }
    TMainFormScope(const TMainFormScope&) = delete;
    TMainFormScope& operator=(const TMainFormScope&) = delete;
};

// One display for the whole program, two 1920 x 1080 monitors side by side: the toolkit connects to it
// once and stays to the process's end.
struct TTwoMonitorDisplay {
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    bool Ok = Start();
    bool Start() {
        if (!X.Start("3840x1080x24")) return false;
        const std::string xrandr = vxtest::FindProgram("xrandr");
        return vxtest::RunCommand({xrandr, "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"}, nullptr,
                                  20000) == 0 &&
               vxtest::RunCommand({xrandr, "--setmonitor", "RIGHT", "1920/508x1080/286+1920+0", "none"}, nullptr,
                                  20000) == 0 &&
               X.StartWindowManager();
    }
};

TTwoMonitorDisplay& SharedDisplay() {
    static TTwoMonitorDisplay display;
    return display;
}

struct RecordingProgram : ::testing::Test {
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "xrandr", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
        InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the display started above
        ASSERT_EQ(vxPlatform().GetMonitorCount(), 2);
    }
    // With lActive the window is also the active one (a window that opens first, as voice's may, keeps it).
    bool Open(vxtest::TMeetingWindow& lMeeting, bool lActive = true) {
        if (!lMeeting.Open(cWaitMs, true, true)) return false;
        TFormMain& f = *lMeeting.Main;
        f.SetWindowState(wsNormal);
        f.SetBounds(0, 0, 1200, 760);
        if (!RunUntil([&] { return ShownAtSize(f, 1200, 760) && f.ButtonSideMenu->ParentedVisible(); }, cWaitMs))
            return false;
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.ButtonSideMenu)});
        return !lActive || RunUntil([&] { return f.GetActive(); }, cWaitMs);
    }
    void Choose(TSteps& lSteps, TMenuItem& lMenu, TMenuItem& lItem) {
        lSteps.Then(
            "menu idle", [] { return ActiveMenuView() == nullptr; }, [&lMenu] { ClickControl(lMenu); });
        lSteps.Then(
            "menu open", [&lMenu] { return lMenu.GetIsOpen() && OnScreen(FormOfObject(lMenu.GetSubView())); },
            [&lItem] { ClickControl(lItem); });
    }
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
};

// What a monitor dialog showed when it opened.
struct TMonitorDialogSeen {
    String Caption, Ok;
    bool Instruction = false, EntireDesktopBox = false;
    int Height = 0;
    std::vector<TRect> Thumbs;
    std::vector<int32_t> Selected;
};

TMonitorDialogSeen Read(TFormSelectMonitor& d) {
    TMonitorDialogSeen s;
    s.Caption = d.GetCaption();
    s.Ok = d.Footer->ButtonOK->GetText();
    s.Instruction = d.LabelInstruction->GetVisible();
    s.EntireDesktopBox = d.Footer->CheckBoxDoNotShow->GetVisible();
    s.Height = d.GetClientHeight();
    for (int i = 0; i < d.GetSelector().GetMonitorCount(); ++i)
        s.Thumbs.push_back(d.GetSelector().GetMonitor(i).GetThumbRect());
    s.Selected = d.GetSelectedMonitors();
    return s;
}

// The dialog shows both monitors side by side at the same height, the right one starting where the left ends.
void ExpectSideBySide(const TMonitorDialogSeen& s) {
    ASSERT_EQ(s.Thumbs.size(), 2u);
    EXPECT_FALSE(s.Thumbs[0].IsEmpty());
    EXPECT_EQ(s.Thumbs[0].Right, s.Thumbs[1].Left);
    EXPECT_EQ(s.Thumbs[0].Top, s.Thumbs[1].Top);
    EXPECT_EQ(s.Thumbs[0].Width(), s.Thumbs[1].Width());
    EXPECT_NEAR(double(s.Thumbs[0].Width()) / s.Thumbs[0].Height(), 1920.0 / 1080, 0.02);
}

} // namespace

// The system's monitors in platform order: the first is the primary one. A remembered recording monitor
// within the count is chosen whatever the primary flag; one beyond it leaves the primary one chosen.
TEST_F(RecordingProgram, TheDefaultRecordingMonitorOverridesThePrimaryOneOnlyWithinTheCount) {
    const struct {
        int32_t Default;
        std::vector<int32_t> Selected;
    } cases[] = {{1, {1}}, {0, {0}}, {5, {0}}, {TFormSelectMonitor::cNotForRecording, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Default);
        TvxMonitorSelector selector(nullptr, c.Default, TBytes());
        ASSERT_EQ(selector.GetMonitorCount(), 2);
        EXPECT_EQ(selector.GetMonitor(1).GetBounds(), Rect(1920, 0, 3840, 1080));
        EXPECT_EQ(selector.GetSelectedMonitors(), c.Selected);
    }
}

// The recording dialog's monitor button opens the pictures at the remembered second monitor; a click on
// the first and Select put it into the dialog's list.
TEST_F(RecordingProgram, TheRecordDialogsMonitorButtonChoosesTheMonitorByItsPicture) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(u"FeatureRecord", true);
    GetHXSettings()->GetRecordMonitor().SetValue(1);
    f.UpdateControls();
    ASSERT_TRUE(f.ButtonRecord->ParentedVisible());

    TFormRecord* record = nullptr;
    TFormSelectMonitor* dialog = nullptr;
    TMonitorDialogSeen seen;
    int32_t afterClick = -2;
    TSteps steps;
    steps.Then(
        "idle", [] { return true; }, [&] { ClickControl(*f.ButtonRecord); });
    steps.Then(
        "the recording dialog", [&] { return (record = f.GetFormRecord()) && OnScreen(record); },
        [&] {
            EXPECT_EQ(record->ComboBoxMonitor->GetItemIndex(), 1);
            EXPECT_EQ(record->ComboBoxMonitor->GetSelected()->GetText(), u"Secondary Monitor (#2)");
            Screenshot("record-dialog-two-monitors.png");
            ClickControl(*record->ButtonSelectMonitor);
        });
    steps.Then(
        "the monitor pictures", [&] { return (dialog = FindForm<TFormSelectMonitor>()) && OnScreen(dialog); },
        [&] {
            seen = Read(*dialog);
            Screenshot("select-monitor-record.png");
            ClickMonitor(dialog->GetSelector(), 0);
        });
    steps.Then(
        "the first chosen", [&] { return Chosen(dialog) == std::vector<int32_t>{0}; },
        [&] {
            afterClick = dialog->GetSelectedMonitor();
            ClickControl(*dialog->Footer->ButtonOK);
        });
    steps.Then("closed", [&] { return FindForm<TFormSelectMonitor>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(seen.Caption, u"Select monitor to record");
    EXPECT_EQ(seen.Ok, u"Select");
    EXPECT_TRUE(seen.Instruction);
    EXPECT_FALSE(seen.EntireDesktopBox);
    EXPECT_EQ(seen.Selected, std::vector<int32_t>{1}) << "the list's monitor, not the primary one";
    ExpectSideBySide(seen);
    EXPECT_EQ(afterClick, 0);
    EXPECT_EQ(record->ComboBoxMonitor->GetItemIndex(), 0);
    EXPECT_EQ(record->ComboBoxMonitor->GetSelected()->GetText(), u"Primary Monitor (#1)");
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// Share > Desktop... asks which monitor: the one clicked is shared, at its bounds.
TEST_F(RecordingProgram, SharingTheDesktopSharesTheMonitorClicked) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    TFormSelectMonitor* dialog = nullptr;
    TMonitorDialogSeen seen;
    TSteps steps;
    Choose(steps, *f.MenuItemShare, *f.MenuItemDesktop);
    steps.Then(
        "the monitor pictures", [&] { return (dialog = FindForm<TFormSelectMonitor>()) && OnScreen(dialog); },
        [&] {
            seen = Read(*dialog);
            Screenshot("select-monitor-share.png");
            ClickMonitor(dialog->GetSelector(), 1);
        });
    steps.Then(
        "the second chosen", [&] { return Chosen(dialog) == std::vector<int32_t>{1}; },
        [&] { ClickControl(*dialog->Footer->ButtonOK); });
    steps.Then("closed", [&] { return FindForm<TFormSelectMonitor>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(seen.Caption, u"Select monitor to share");
    EXPECT_EQ(seen.Ok, u"Share");
    EXPECT_TRUE(seen.Instruction);
    EXPECT_TRUE(seen.EntireDesktopBox);
    EXPECT_EQ(seen.Height, 450);
    EXPECT_EQ(seen.Selected, std::vector<int32_t>{0}) << "the primary monitor at first";
    ExpectSideBySide(seen);
    String dn;
    ASSERT_TRUE(RunUntil([&] { return !(dn = ShareLogic()->GetShares()->GetDesktopShareDN()).empty(); }, cWaitMs));
    EXPECT_EQ(meeting.Engine().GetShareLiveMonitorNum(dn), 1);
    EXPECT_EQ(meeting.Engine().GetShareLiveBoundaryRect(dn), Rect(1920, 0, 3840, 1080));
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// The main window as the window manager keeps it: minimised (hidden) or not, and mapped.
bool WindowHidden(const std::string& lWindow) {
    return Tool("xprop", {"-id", lWindow, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

// A desktop share of the monitor that holds the main window minimises it; closing the share from its frame
// (the close button, then "Stop Sharing" in the question, whose "Don't ask this again" is ticked) gives the
// window back. A share of the other monitor leaves the window as it is, and its close asks no more.
TEST_F(RecordingProgram, ADesktopShareOfTheMainWindowsMonitorMinimisesItUntilTheShareIsClosed) {
    VX_REQUIRE_PROGRAM("xprop");
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    GetHXSettings()->GetStopShareVerification().SetValue(false);
    const std::string main = WindowOf(*f.ButtonSideMenu);
    ASSERT_FALSE(WindowHidden(main));
    const std::string place = ScreenPlace(f); // of the main window before any share
    ASSERT_FALSE(place.empty());
    const struct {
        const char* Name;
        int Monitor;
        bool Minimised, Asks;
    } rounds[] = {{"the window's monitor", 0, true, true}, {"the other monitor", 1, false, false}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.Name);
        TFormSelectMonitor* dialog = nullptr;
        TFormLiveShareFrame* frame = nullptr;
        TvxTaskForm* ask = nullptr;
        TWindowState during = wsNormal;
        bool hiddenDuring = false, asked = false;
        String question;
        TSteps steps;
        Choose(steps, *f.MenuItemShare, *f.MenuItemDesktop);
        steps.Then(
            "the monitor pictures", [&] { return (dialog = FindForm<TFormSelectMonitor>()) && OnScreen(dialog); },
            [&] { ClickMonitor(dialog->GetSelector(), round.Monitor); });
        steps.Then(
            "the monitor chosen", [&] { return Chosen(dialog) == std::vector<int32_t>{round.Monitor}; },
            [&] { ClickControl(*dialog->Footer->ButtonOK); });
        steps.Then(
            "the share's frame",
            [&] {
                frame = FindForm<TFormLiveShareFrame>();
                return frame && OnScreenAtItsSize(frame) && frame->RectangleSmallHeader->ParentedVisible() &&
                       (!round.Minimised || WindowHidden(main));
            },
            [&] {
                during = f.GetWindowState();
                hiddenDuring = WindowHidden(main);
                Screenshot(round.Minimised ? "desktop-share-minimised.png" : "desktop-share-other-monitor.png");
                const TRectF r = frame->RectangleSmallHeader->GetAbsoluteRect();
                Tool("xdotool", {"mousemove", "--window", WindowOf(*frame->RectangleSmallHeader),
                                 std::to_string(int(r.Left + 20)), std::to_string(int(r.Top + r.Height() / 2))});
            });
        steps.Then(
            "the frame's large header",
            [&] {
                return frame->GetIsLargeSize() && frame->ButtonClose->ParentedVisible() && OnScreenAtItsSize(frame);
            },
            [&] { ClickControl(*frame->ButtonClose); });
        if (round.Asks)
            steps.Then(
                "the question", [&] { return (ask = FindForm<TvxTaskForm>()) && OnScreen(ask); },
                [&] {
                    question = ask->GetTaskPanel().GetContent().GetInstruction();
                    Screenshot("desktop-share-stop-question.png");
                    ClickControl(*ask->GetTaskPanel().GetCustomButtons()[0].GetControl());
                });
        steps.Then("closed", [&] {
            asked = asked || (!round.Asks && FindForm<TvxTaskForm>() != nullptr);
            return FindForm<TvxTaskForm>() == nullptr && FindForm<TFormLiveShareFrame>() == nullptr &&
                   ShareLogic()->GetShares()->GetDesktopShareDN().empty();
        });
        ASSERT_TRUE(steps.Run()) << steps.Failure();
        EXPECT_EQ(during, round.Minimised ? wsMinimized : wsNormal);
        EXPECT_EQ(hiddenDuring, round.Minimised);
        EXPECT_EQ(question, round.Asks ? u"Stop Sharing" : u"");
        EXPECT_FALSE(asked);
        EXPECT_TRUE(GetHXSettings()->GetStopShareVerification().GetValue()) << "asked no more";
        // Back as it was, mapped and not hidden.
        EXPECT_TRUE(
            RunUntil([&] { return f.GetWindowState() == wsNormal && !WindowHidden(main) && OnScreen(&f); }, cWaitMs));
        EXPECT_EQ(f.GetWidth(), 1200);
        Screenshot(round.Minimised ? "desktop-share-restored.png" : "desktop-share-other-ended.png");
        Tool("xdotool", {"windowactivate", "--sync", main});
        ASSERT_TRUE(RunUntil([&] { return f.GetActive(); }, cWaitMs));
        // The window manager brings a minimised window back in an animation from the bottom of the monitor:
        // the next round's click on its menu waits until it stands where it stood.
        ASSERT_TRUE(RunUntil([&] { return ScreenPlace(f) == place; }, cWaitMs)) << place << " / " << ScreenPlace(f);
    }
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// The frame's settings menu by the pointer: "Give Control" opens a sub-menu with Bob, a participant on a
// desktop system, and his item gives him control (the frame then offers "Stop Control"); "Share Quality"
// opens its sub-menu, whose "High quality" item sets the share's quality to 100 and is checked the next
// time; "Low quality" then sets 20.
TEST_F(RecordingProgram, TheFramesSubMenusGiveControlAndSetTheQualityTheirItemsSay) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    TvxConference& engine = meeting.Engine();
    const String bob = u"cn=bob";
    {
        TvxSystemInformation windows;
        windows.OperatingSystem().OperatingSystemType = osWindows;
        const TBytes system = CompressBytes(windows.SaveToXml(false));
        meeting.SendParticipant(bob, u"Bob", ulParticipant, TUserKinds{ukWeb},
                                [&](TvxExtensibleStringSetter& w) { w.SetByteArray(1400, system); });
    }
    ASSERT_TRUE(RunUntil([&] { return engine.GetUserTerminalType(bob) == uttPC; }, cWaitMs));
    TFormSelectMonitor* dialog = nullptr;
    TFormLiveShareFrame* frame = nullptr;
    TSteps steps;
    Choose(steps, *f.MenuItemShare, *f.MenuItemDesktop);
    steps.Then(
        "the monitor pictures", [&] { return (dialog = FindForm<TFormSelectMonitor>()) && OnScreen(dialog); },
        [&] { ClickMonitor(dialog->GetSelector(), 1); });
    steps.Then(
        "the second chosen", [&] { return Chosen(dialog) == std::vector<int32_t>{1}; },
        [&] { ClickControl(*dialog->Footer->ButtonOK); });
    steps.Then("the share's frame", [&] {
        frame = FindForm<TFormLiveShareFrame>();
        return frame && OnScreenAtItsSize(frame) && frame->RectangleSmallHeader->ParentedVisible();
    });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(engine.GetShareLiveQuality(), 50);
    // Each round opens a sub-menu and chooses an item in it; Give Control's item is Bob's, made as it opens.
    const struct {
        TvxMenuItem* SubMenu;
        std::function<TMenuItem*()> Item;
        int32_t Quality; // after the choice
        const char* Screenshot;
    } choices[] = {{frame->MenuItemGiveControl,
                    [&]() -> TMenuItem* {
                        return frame->MenuItemGiveControl->GetItemsCount() == 1 ? frame->MenuItemGiveControl->GetItem(0)
                                                                                : nullptr;
                    },
                    50, "live-share-frame-give-control.png"},
                   {frame->MenuItemShareQuality, [&] { return frame->MenuItemHighQuality; }, 100,
                    "live-share-frame-quality-menu.png"},
                   {frame->MenuItemShareQuality, [&] { return frame->MenuItemLowQuality; }, 20,
                    "live-share-frame-quality-high.png"}};
    String offered;
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.Screenshot);
        bool balanced = false, high = false;
        TMenuItem* item = nullptr;
        TSteps menu;
        menu.Then(
            "the frame's small tab", [&] { return ActiveMenuView() == nullptr && OnScreenAtItsSize(frame); },
            [&] {
                const TRectF r = frame->RectangleSmallHeader->GetAbsoluteRect();
                Tool("xdotool", {"mousemove", "--window", WindowOf(*frame->RectangleSmallHeader),
                                 std::to_string(int(r.Left + 20)), std::to_string(int(r.Top + r.Height() / 2))});
            });
        menu.Then(
            "the frame's large header",
            [&] {
                return frame->GetIsLargeSize() && frame->ButtonLiveShareSetting->ParentedVisible() &&
                       OnScreenAtItsSize(frame);
            },
            [&] { ClickControl(*frame->ButtonLiveShareSetting); });
        menu.Then(
            "the settings menu",
            [&] {
                return frame->PopupMenuLiveShareSetting->GetIsOpen() &&
                       OnScreen(FormOfObject(frame->MenuItemShareQuality));
            },
            [&] { ClickControl(*choice.SubMenu); });
        menu.Then(
            "the sub-menu",
            [&] { return choice.SubMenu->GetIsOpen() && (item = choice.Item()) && OnScreen(FormOfObject(item)); },
            [&] {
                balanced = frame->MenuItemBalanced->GetIsChecked();
                high = frame->MenuItemHighQuality->GetIsChecked();
                if (choice.SubMenu == frame->MenuItemGiveControl) offered = item->GetText();
                Screenshot(choice.Screenshot);
                ClickControl(*item);
            });
        menu.Then("chosen",
                  [&] { return ActiveMenuView() == nullptr && engine.GetShareLiveQuality() == choice.Quality; });
        ASSERT_TRUE(menu.Run()) << menu.Failure();
        EXPECT_EQ(balanced, choice.Quality != 20) << "checked before the choice";
        EXPECT_EQ(high, choice.Quality == 20);
    }
    EXPECT_EQ(offered, u"Bob");
    EXPECT_TRUE(SameText(frame->GetControlDN(), bob));
    EXPECT_TRUE(frame->ButtonStopControl->GetVisible());
    ShareLogic()->StopShare(ShareLogic()->GetShares()->GetDesktopShareDN(), false, csaNone);
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// This computer's monitor configuration, as a controlling participant receives it, comes back with both
// monitors, their bounds and pictures close to the screen's. In the dialog Ctrl+click toggles one monitor
// and leaves the others, a plain click chooses only the one clicked, and the entire-desktop box gives -1.
TEST_F(RecordingProgram, TheMonitorsOfAComputerToControlArePickedWithCtrlOrAsTheEntireDesktop) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    TBytes config;
    BuildMonitorConfig(config);
    ASSERT_FALSE(config.empty());
    {
        TvxMonitorSelector system(nullptr, TFormSelectMonitor::cNotForRecording, TBytes());
        TvxMonitorSelector remote(nullptr, TFormSelectMonitor::cNotForRecording, config);
        ASSERT_EQ(remote.GetMonitorCount(), 2);
        EXPECT_EQ(remote.GetDesktopRect(), Rect(0, 0, 3840, 1080));
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(remote.GetMonitor(i).GetBounds(), system.GetMonitor(i).GetBounds());
            EXPECT_EQ(remote.GetMonitor(i).GetThumbSize(), (TSize{192, 108}));
            TBitmapData a, b;
            ASSERT_TRUE(remote.GetMonitor(i).GetThumbnail()->Map(TMapAccess::Read, a));
            ASSERT_TRUE(system.GetMonitor(i).GetThumbnail()->Map(TMapAccess::Read, b));
            double diff = 0;
            for (int y = 0; y < 108; ++y)
                for (int x = 0; x < 192 * 4; ++x)
                    if (x % 4 != 3) diff += std::abs(int(a.Data[y * a.Pitch + x]) - int(b.Data[y * b.Pitch + x]));
            EXPECT_LT(diff / (108 * 192 * 3), 12) << "the picture survives the codec at quality 50";
        }
        EXPECT_EQ(remote.GetSelectedMonitors(), std::vector<int32_t>{0}) << "the primary one";
    }

    const struct {
        const char* Name;
        bool EntireDesktop;
        std::vector<int32_t> Chosen;
    } rounds[] = {{"monitors", false, {1}}, {"entire desktop", true, {-1}}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.Name);
        TFormSelectMonitor* dialog = nullptr;
        TMonitorDialogSeen seen;
        std::vector<std::vector<int32_t>> picked;
        std::vector<int32_t> chosen;
        bool answered = false, ok = false;
        TSteps steps;
        steps.Then(
            "asked", [] { return true; },
            [&] {
                TThread::ForceQueue(nullptr, [&] {
                    ok = f.SelectMonitors(config, chosen);
                    answered = true;
                });
            });
        steps.Then(
            "the monitor pictures", [&] { return (dialog = FindForm<TFormSelectMonitor>()) && OnScreen(dialog); },
            [&] {
                seen = Read(*dialog);
                ClickMonitor(dialog->GetSelector(), 1, true);
            });
        steps.Then(
            "both", [&] { return Chosen(dialog).size() == 2; },
            [&] {
                picked.push_back(dialog->GetSelectedMonitors());
                ClickMonitor(dialog->GetSelector(), 0, true);
            });
        steps.Then(
            "the second alone", [&] { return Chosen(dialog).size() == 1; },
            [&] {
                picked.push_back(dialog->GetSelectedMonitors());
                ClickMonitor(dialog->GetSelector(), 0, true);
            });
        steps.Then(
            "both again", [&] { return Chosen(dialog).size() == 2; },
            [&] {
                Screenshot("select-monitor-remote.png");
                ClickMonitor(dialog->GetSelector(), 1);
            });
        steps.Then(
            "one by a plain click", [&] { return Chosen(dialog).size() == 1; },
            [&] {
                picked.push_back(dialog->GetSelectedMonitors());
                ClickControl(round.EntireDesktop ? static_cast<TControl&>(*dialog->Footer->CheckBoxDoNotShow)
                                                 : static_cast<TControl&>(*dialog->Footer->ButtonOK));
            });
        if (round.EntireDesktop)
            steps.Then(
                "ticked", [&] { return Chosen(dialog).size() == 1 && dialog->GetSelector().GetEntireDesktop(); },
                [&] {
                    Screenshot("select-monitor-remote-entire.png");
                    ClickControl(*dialog->Footer->ButtonOK);
                });
        steps.Then("answered", [&] { return answered; });
        ASSERT_TRUE(steps.Run()) << steps.Failure();
        EXPECT_EQ(seen.Caption, u"Select monitor you want to control");
        EXPECT_EQ(seen.Ok, u"Remote Control");
        EXPECT_TRUE(seen.EntireDesktopBox);
        ExpectSideBySide(seen);
        EXPECT_EQ(picked, (std::vector<std::vector<int32_t>>{{0, 1}, {1}, {1}}));
        EXPECT_TRUE(ok);
        EXPECT_EQ(chosen, round.Chosen);
    }
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// Another participant starts recording: the footer shows the mark and the active window a balloon at it
// with the participant's name; the mark goes when the recording ends.
TEST_F(RecordingProgram, AnotherParticipantsRecordingShowsTheMarkAndABalloon) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    meeting.SendParticipant(u"cn=bob", u"Bob", ulParticipant, TUserKinds{ukWeb});
    ASSERT_TRUE(RunUntil([&] { return AttendeeLogic()->GetCN(u"cn=bob") == u"Bob"; }, cWaitMs));
    EXPECT_FALSE(f.LayoutRecordOthers->GetVisible());
    meeting.Send(3000, [](TvxExtensibleStringSetter& w) { w.SetUnicodeString(1000, u"cn=bob"); });
    TFormBalloonStandard* balloon = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            balloon = nullptr;
            for (int i = 0; i < Screen->GetFormCount(); ++i)
                if (auto* b = dynamic_cast<TFormBalloonStandard*>(Screen->GetForm(i)); b && b->GetVisible())
                    if (b->GetFrame()->GetLabelHeader().GetText() == u"Recording") balloon = b;
            // Shown once it has faded in.
            return balloon && OnScreen(balloon) && balloon->GetFrame()->GetAbsoluteOpacity() >= 1;
        },
        cWaitMs));
    EXPECT_TRUE(f.LayoutRecordOthers->ParentedVisible());
    EXPECT_GT(f.ImageRecordOthers->GetWidth(), 0);
    EXPECT_GT(f.ImageRecordOthers->GetBitmap().GetWidth(), 0) << "the mark's picture";
    // The mark stands beside the record button, not under it.
    EXPECT_LE(f.ImageRecordOthers->GetAbsoluteRect().Right, f.ButtonRecord->GetAbsoluteRect().Left);
    EXPECT_EQ(balloon->GetFrame()->GetLabelMessage().GetText(), u"Bob is recording this meeting.");
    // It stands at the mark, above or below it.
    const TRectF mark = f.ImageRecordOthers->GetAbsoluteRect();
    const TPointF top = f.ClientToScreen({mark.Left + mark.Width() / 2, mark.Top});
    const TPointF bottom = f.ClientToScreen({mark.Left + mark.Width() / 2, mark.Bottom});
    const float left = float(balloon->GetLeft()), right = left + float(balloon->GetWidth());
    const float upper = float(balloon->GetTop()), lower = upper + float(balloon->GetHeight());
    EXPECT_TRUE(top.X >= left - 40 && top.X <= right + 40) << top.X << " " << left << ".." << right;
    EXPECT_TRUE(std::abs(lower - top.Y) < 40 || std::abs(upper - bottom.Y) < 40)
        << upper << ".." << lower << " mark " << top.Y << ".." << bottom.Y;
    Screenshot("recording-by-others.png");
    meeting.Send(3001, [](TvxExtensibleStringSetter& w) { w.SetUnicodeString(1000, u"cn=bob"); });
    EXPECT_TRUE(RunUntil([&] { return !f.LayoutRecordOthers->GetVisible(); }, cWaitMs));
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

namespace {

// A picture of one colour.
std::unique_ptr<TvxBitmap> Filled(int lWidth, int lHeight, uint32_t lColour) {
    auto b = std::make_unique<TvxBitmap>(lWidth, lHeight);
    TBitmapData d;
    if (lWidth > 0 && b->Map(TMapAccess::Write, d)) {
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                reinterpret_cast<uint32_t*>(d.Data + ptrdiff_t(y) * d.Pitch)[x] = lColour;
        b->Unmap(d);
    }
    return b;
}

// The extent of the red pixels of a page rendered to a PPM file, and the page's size in pixels.
struct TRedExtent {
    int PageWidth = 0, PageHeight = 0, Left = -1, Top = -1, Right = -1, Bottom = -1;
};

TRedExtent RedExtent(const std::string& lPpm) {
    TRedExtent e;
    std::ifstream in(lPpm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> e.PageWidth >> e.PageHeight >> maxValue;
    in.get();
    std::vector<unsigned char> px(size_t(e.PageWidth) * size_t(e.PageHeight) * 3);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    for (int y = 0; y < e.PageHeight; ++y)
        for (int x = 0; x < e.PageWidth; ++x) {
            const unsigned char* p = &px[(size_t(y) * size_t(e.PageWidth) + size_t(x)) * 3];
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
                if (e.Left < 0 || x < e.Left) e.Left = x;
                if (e.Top < 0) e.Top = y;
                e.Right = std::max(e.Right, x + 1);
                e.Bottom = y + 1;
            }
        }
    return e;
}

} // namespace

// A 1600 x 900 share picture printed to a portrait PDF page: the print dialog is confirmed with Enter, the
// orientation question answered No, and the picture fills the page's width at the top, keeping its shape.
// A picture without width prints nothing and asks nothing.
TEST_F(RecordingProgram, ALandscapePictureOnAPortraitPrinterAsksAndPrintsAtThePageWidth) {
    for (const char* program : {"pdfinfo", "pdftoppm"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    vxtest::TempDir out;
    TPrinter& printer = Printer();
    printer.SetOrientation(TPrinterOrientation::poPortrait);

    const std::string empty = out.File("empty.pdf");
    printer.SetOutputFileName(UTF8Decode(empty));
    TvxBitmap none;
    static_cast<IViewPrinter&>(f).PrintBitmap(u"Nothing", &none); // returns at once: no dialog to answer
    EXPECT_FALSE(std::filesystem::exists(empty));

    const std::string pdf = out.File("share.pdf");
    printer.SetOutputFileName(UTF8Decode(pdf));
    std::unique_ptr<TvxBitmap> picture = Filled(1600, 900, 0xFFFF0000);
    bool printed = false;
    String question;
    TSteps steps;
    steps.Then(
        "asked to print", [] { return true; },
        [&] {
            TThread::ForceQueue(nullptr, [&] {
                static_cast<IViewPrinter&>(f).PrintBitmap(u"Weekly board", picture.get());
                printed = true;
            });
        });
    std::string window;
    steps.Then(
        "the print dialog", [&] { return !(window = XWindow("Print")).empty(); },
        [&] {
            Screenshot("print-dialog.png");
            Tool("xdotool", {"windowactivate", "--sync", window});
            Tool("xdotool", {"key", "--window", window, "Return"});
        });
    TvxTaskForm* ask = nullptr;
    steps.Then(
        "the orientation question", [&] { return (ask = FindForm<TvxTaskForm>()) && OnScreen(ask); },
        [&] {
            question = ask->GetTaskPanel().GetContent().GetInstruction();
            Screenshot("print-orientation.png");
            ClickControl(*ask->GetTaskPanel().GetButtonArea().GetControl(tbNo));
        });
    steps.Then("printed", [&] { return printed; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(question, u"Paper orientation");
    EXPECT_EQ(printer.GetOrientation(), TPrinterOrientation::poPortrait);
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const std::string info = Tool("pdfinfo", {pdf});
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("Weekly board"), std::string::npos) << info;
    int pw = 0, ph = 0;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %d x %d", &pw, &ph), 2) << info;
    EXPECT_LT(pw, ph) << "a portrait page";
    Tool("pdftoppm", {"-r", "36", "-singlefile", pdf, out.File("page")});
    const TRedExtent red = RedExtent(out.File("page.ppm"));
    ASSERT_GT(red.Right, 0) << "the picture is on the page";
    const int width = red.Right - red.Left, height = red.Bottom - red.Top;
    // The page's printable width (within its margins), the picture's shape, and the top left margin.
    EXPECT_GT(width, red.PageWidth * 8 / 10);
    EXPECT_LE(red.Left, red.PageWidth - red.Right + 1);
    EXPECT_NEAR(double(height) / width, 900.0 / 1600, 0.02);
    EXPECT_LT(red.Top, red.PageHeight / 10);
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// The user prints the own desktop share: the frame's settings menu offers "Print" with the meeting's print
// feature; the print dialog is confirmed, the orientation question (over the main window) answered Yes, and the PDF
// holds the monitor's picture on one landscape page, titled after the share.
TEST_F(RecordingProgram, TheLiveShareFramesPrintItemPrintsTheSharedMonitor) {
    for (const char* program : {"pdfinfo", "pdfimages"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    TConferenceFeatures offered = ConferenceLogic()->GetConferenceFeatures();
    offered.FPrintShare = true;
    ConferenceLogic()->SetConferenceFeatures(offered);
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    vxtest::TempDir out;
    const std::string pdf = out.File("printed.pdf");
    TPrinter& printer = Printer();
    printer.SetOrientation(TPrinterOrientation::poPortrait);
    printer.SetOutputFileName(UTF8Decode(pdf));

    TFormSelectMonitor* dialog = nullptr;
    TFormLiveShareFrame* frame = nullptr;
    TvxTaskForm* ask = nullptr;
    bool printShown = false;
    String question, dn;
    TRect askPlace, mainPlace;
    std::string window;
    TSteps steps;
    Choose(steps, *f.MenuItemShare, *f.MenuItemDesktop);
    steps.Then(
        "the monitor pictures", [&] { return (dialog = FindForm<TFormSelectMonitor>()) && OnScreen(dialog); },
        [&] { ClickMonitor(dialog->GetSelector(), 1); });
    steps.Then(
        "the second chosen", [&] { return Chosen(dialog) == std::vector<int32_t>{1}; },
        [&] { ClickControl(*dialog->Footer->ButtonOK); });
    // The frame shows its small tab; the pointer over it brings the large header with the buttons.
    steps.Then(
        "the share's frame",
        [&] {
            frame = FindForm<TFormLiveShareFrame>();
            return frame && OnScreenAtItsSize(frame) && frame->GetScheme() == TFormLiveShareFrame::TScheme::Active &&
                   frame->RectangleSmallHeader->ParentedVisible();
        },
        [&] {
            const TRectF r = frame->RectangleSmallHeader->GetAbsoluteRect();
            Tool("xdotool", {"mousemove", "--window", WindowOf(*frame->RectangleSmallHeader),
                             std::to_string(int(r.Left + 20)), std::to_string(int(r.Top + r.Height() / 2))});
        });
    steps.Then(
        "the frame's large header",
        [&] {
            return frame->GetIsLargeSize() && frame->ButtonLiveShareSetting->ParentedVisible() &&
                   OnScreenAtItsSize(frame);
        },
        [&] {
            Tool("xdotool", {"windowactivate", "--sync", WindowOf(*frame->ButtonLiveShareSetting)});
            ClickControl(*frame->ButtonLiveShareSetting);
        });
    steps.Then(
        "the settings menu",
        [&] {
            return frame->PopupMenuLiveShareSetting->GetIsOpen() && frame->MenuItemPrint->ParentedVisible() &&
                   OnScreen(FormOfObject(frame->MenuItemPrint));
        },
        [&] {
            printShown = frame->MenuItemPrint->GetVisible();
            Screenshot("live-share-frame-print-menu.png");
            ClickControl(*frame->MenuItemPrint);
        });
    steps.Then(
        "the print dialog", [&] { return !(window = XWindow("Print")).empty(); },
        [&] {
            Tool("xdotool", {"windowactivate", "--sync", window});
            Tool("xdotool", {"key", "--window", window, "Return"});
        });
    steps.Then(
        "the orientation question", [&] { return (ask = FindForm<TvxTaskForm>()) && OnScreen(ask); },
        [&] {
            question = ask->GetTaskPanel().GetContent().GetInstruction();
            askPlace = ScreenRect(*ask);
            mainPlace = ScreenRect(f);
            Screenshot("live-share-frame-print-orientation.png");
            ClickControl(*ask->GetTaskPanel().GetButtonArea().GetControl(tbYes));
        });
    steps.Then("printed", [&] { return FindForm<TvxTaskForm>() == nullptr && std::filesystem::exists(pdf); });
    {
        const TMainFormScope programs(f); // dialogs centred on the main form stand over this window
        ASSERT_TRUE(steps.Run()) << steps.Failure();
    }
    EXPECT_TRUE(printShown);
    EXPECT_EQ(question, u"Paper orientation");
    // The question stands over the middle of the main window, not at the screen's corner.
    ASSERT_FALSE(askPlace.IsEmpty());
    ASSERT_FALSE(mainPlace.IsEmpty());
    EXPECT_NEAR(askPlace.Left + askPlace.Width() / 2, mainPlace.Left + mainPlace.Width() / 2, 4);
    EXPECT_NEAR(askPlace.Top + askPlace.Height() / 2, mainPlace.Top + mainPlace.Height() / 2, 4);
    EXPECT_EQ(printer.GetOrientation(), TPrinterOrientation::poLandscape) << "Yes turns the printer";
    dn = ShareLogic()->GetShares()->GetDesktopShareDN();
    ASSERT_FALSE(dn.empty());
    // The document is complete once the print job has ended.
    std::string info;
    ASSERT_TRUE(RunUntil([&] { return (info = Tool("pdfinfo", {pdf})).find("Pages:") != std::string::npos; }, cWaitMs));
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    int pw = 0, ph = 0;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %d x %d", &pw, &ph), 2) << info;
    EXPECT_GT(pw, ph) << "a landscape page";
    String title = meeting.Engine().GetShareDescription(dn);
    if (title.empty()) title = meeting.Engine().GetShareCN(dn);
    ASSERT_FALSE(title.empty());
    const size_t titleAt = info.find("Title:");
    ASSERT_NE(titleAt, std::string::npos) << info;
    const std::string shown = info.substr(titleAt + 6, info.find('\n', titleAt) - titleAt - 6);
    EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), UTF8Encode(title)) << info;
    // The monitor's whole picture, 1920 x 1080, is the page's one image.
    const std::string images = Tool("pdfimages", {"-list", pdf});
    int count = 0, width = 0, height = 0;
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);) {
        int page = 0, num = 0, w = 0, h = 0;
        char type[32] = {};
        if (std::sscanf(line.c_str(), "%d %d %31s %d %d", &page, &num, type, &w, &h) == 5 &&
            std::string(type) == "image") {
            ++count;
            width = w;
            height = h;
        }
    }
    EXPECT_EQ(count, 1) << images;
    EXPECT_EQ(width, 1920) << images;
    EXPECT_EQ(height, 1080) << images;
    ShareLogic()->StopShare(dn, false, csaNone);
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

namespace {

// Menu entries in the data folder's "applications" (XDG_DATA_HOME), each starting a program of the test's own
// that notes its process id beside it and becomes an xlogo window.
void InstallApplications(const vxtest::TempDir& lHome, const std::vector<std::pair<std::string, std::string>>& lApps) {
    const std::string folder = lHome.File("applications"), bin = lHome.File("bin");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(bin);
    for (const auto& [name, program] : lApps) {
        const std::string exec = bin + "/" + program;
        std::ofstream(exec) << "#!/bin/sh\necho $$ > '" << exec << ".pid'\nexec '" << vxtest::FindProgram("xlogo")
                            << "' -geometry 300x200+100+100\n";
        std::filesystem::permissions(exec, std::filesystem::perms::owner_all);
        std::ofstream(folder + "/" + name + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    }
}

} // namespace

// In an AutoCAD meeting the Share menu's "AutoCAD®" item: with no AutoCAD installed the error and nothing
// shared; with two the AutoCAD chooser (cancelled, nothing shared); with exactly one it is started and shared
// at once, without a window, and remembered. In other meetings "Custom App" opens the chooser of all
// applications.
TEST_F(RecordingProgram, TheAutoCadItemSharesTheOnlyInstallationAndOtherwiseSaysOrAsks) {
    VX_REQUIRE_PROGRAM("xlogo");
    vxtest::ScopedEnv dataDirs{"XDG_DATA_DIRS", "/nonexistent"};
    FreePreferredApplications();
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    meeting.Engine().GetData().SetVerticalMarket(vmAECM);
    f.UpdateControls();
    ASSERT_TRUE(f.MenuItemShareVertical->GetVisible());
    EXPECT_FALSE(f.MenuItemShareCustomApp->GetVisible());

    // None.
    InstallApplications(meeting.Home, {{"Drafter", "drafter"}});
    TvxTaskForm* error = nullptr;
    String instruction, text;
    TSteps none;
    Choose(none, *f.MenuItemShare, *f.MenuItemShareVertical);
    none.Then(
        "the error", [&] { return (error = FindForm<TvxTaskForm>()) && OnScreen(error); },
        [&] {
            instruction = error->GetTaskPanel().GetContent().GetInstruction();
            text = Trim(error->GetTaskPanel().GetContent().GetText().GetTextStr());
            Screenshot("design-apps-none.png");
            ClickControl(*error->GetTaskPanel().GetCustomButtons()[0].GetControl());
        });
    none.Then("answered", [&] { return FindForm<TvxTaskForm>() == nullptr; });
    ASSERT_TRUE(none.Run()) << none.Failure();
    EXPECT_EQ(instruction, u"Error");
    EXPECT_EQ(text, u"There is no AutoCAD\u00ae application to be shared.");
    EXPECT_EQ(FindForm<TFormDesignAppsSelector>(), nullptr);
    EXPECT_TRUE(ShareLogic()->GetDNs().empty());

    // Two: the chooser of AutoCAD installations.
    InstallApplications(meeting.Home, {{"AutoCAD 2024", "acad.exe"}, {"AutoCAD LT", "acadlt.exe"}});
    TFormDesignAppsSelector* chooser = nullptr;
    String caption;
    int rows = -1;
    TSteps two;
    Choose(two, *f.MenuItemShare, *f.MenuItemShareVertical);
    two.Then(
        "the chooser",
        [&] { return (chooser = FindForm<TFormDesignAppsSelector>()) && OnScreen(chooser) && chooser->GetPopulated(); },
        [&] {
            caption = chooser->GetCaption();
            rows = chooser->ListBoxInstalledApplications->GetCount();
            Screenshot("design-apps-aecm-chooser.png");
            ClickControl(*chooser->ButtonCancel);
        });
    two.Then("cancelled", [&] { return FindForm<TFormDesignAppsSelector>() == nullptr; });
    ASSERT_TRUE(two.Run()) << two.Failure();
    EXPECT_EQ(caption, u"Select the AutoCAD\u00ae application you want to share");
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(ShareLogic()->GetDNs().empty());
    TPreferredApplication remembered;
    EXPECT_FALSE(PreferredApplications().TryGetRegistered(0, remembered, TIconTypes()));

    // One: started and shared at once.
    InstallApplications(meeting.Home, {{"AutoCAD 2024", "acad.exe"}, {"Drafter", "drafter"}});
    bool windowSeen = false;
    TSteps one;
    Choose(one, *f.MenuItemShare, *f.MenuItemShareVertical);
    one.Then("shared", [&] {
        windowSeen = windowSeen || FindForm<TFormDesignAppsSelector>() != nullptr;
        return ShareLogic()->GetDNs().size() == 1u;
    });
    ASSERT_TRUE(one.Run()) << one.Failure();
    EXPECT_FALSE(windowSeen) << "no chooser for the only installation";
    const String dn = ShareLogic()->GetDNs().at(0);
    EXPECT_EQ(meeting.Engine().GetShareCN(dn), u"AutoCAD 2024");
    const std::string acad = meeting.Home.File("bin/acad.exe");
    ASSERT_TRUE(PreferredApplications().TryGetRegistered(0, remembered, TIconTypes()));
    EXPECT_EQ(remembered.FCaption, u"AutoCAD 2024");
    EXPECT_EQ(remembered.FPath, UTF8Decode(acad));
    Screenshot("design-apps-aecm-shared.png");
    ShareLogic()->StopShare(dn, false, csaNone);
    EXPECT_TRUE(RunUntil([&] { return ShareLogic()->GetDNs().empty(); }, cWaitMs));
    std::ifstream pidFile(acad + ".pid");
    int pid = 0;
    if (pidFile >> pid && pid > 0) kill(pid, SIGTERM);

    // Another market: "Custom App" asks among all applications.
    meeting.Engine().GetData().SetVerticalMarket(vmNone);
    f.UpdateControls();
    ASSERT_TRUE(f.MenuItemShareCustomApp->GetVisible());
    TSteps custom;
    Choose(custom, *f.MenuItemShare, *f.MenuItemShareCustomApp);
    custom.Then(
        "the chooser",
        [&] { return (chooser = FindForm<TFormDesignAppsSelector>()) && OnScreen(chooser) && chooser->GetPopulated(); },
        [&] {
            caption = chooser->GetCaption();
            rows = chooser->ListBoxInstalledApplications->GetCount();
            Screenshot("design-apps-custom-chooser.png");
            ClickControl(*chooser->ButtonCancel);
        });
    custom.Then("cancelled", [&] { return FindForm<TFormDesignAppsSelector>() == nullptr; });
    ASSERT_TRUE(custom.Run()) << custom.Failure();
    EXPECT_EQ(caption, u"Select the application you want to set as a customized share button");
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(meeting.Close(cWaitMs));
    FreePreferredApplications();
}

// In a meeting with voice over IP on a private sound server, the user records the primary monitor with sound
// from the footer's recording dialog: the file holds H.264 at the chosen size and rate and AAC sound.
TEST_F(RecordingProgram, ALocalRecordingWithSoundHoldsPicturesAndAacSound) {
    VX_REQUIRE_PULSE();
    VX_REQUIRE_PROGRAM("ffprobe");
    vxtest::PulseServer pulse(std::vector<std::string>{"testsink"},
                              "load-module module-null-sink sink_name=micfeed rate=16000 channels=1 "
                              "sink_properties=device.description=MicFeed\n"
                              "load-module module-remap-source master=micfeed.monitor source_name=testmic "
                              "source_properties=device.description=TestMic\n"
                              "set-default-source testmic\n");
    ASSERT_TRUE(pulse.Ready());
    LoadDoDUDLibrary();
    AudioMixerDeviceManager().Initialize();
    struct TDevicesAgain {
        // The process's device lists are built again once the private server has gone.
        ~TDevicesAgain() { AudioMixerDeviceManager().Initialize(); }
    } again;
    {
        vxtest::TMeetingWindow meeting;
        ASSERT_TRUE(meeting.Serve([](TvxMeetingState::TMeetingConfig& c) {
            TvxExtensibleStringSetter data;
            data.SetInteger(3011, int32_t(TAudioSources{asVoIP}.Mask()));
            c.ConferenceData = data.ToByteArray();
        }));
        for (const auto& d : AudioMixerDeviceManager().GetPlaybackDevices())
            if (d->GetDescription() == u"testsink")
                Settings().GetAudioDeviceData()->SetPlayDeviceId(d->GetIdentifier());
        for (const auto& d : AudioMixerDeviceManager().GetRecordingDevices())
            if (d->GetDescription() == u"TestMic")
                Settings().GetAudioDeviceData()->SetRecordDeviceId(d->GetIdentifier());
        // A user who has checked the devices before: the set-up wizard does not open on entering.
        GetHXSettings()->GetConfiguratorVerification().SetValue(true);
        ASSERT_TRUE(Open(meeting, false));
        TFormMain& f = *meeting.Main;
        ASSERT_TRUE(RunUntil([&] { return !meeting.Engine().GetAudioDestinationDeviceId().empty(); }, cWaitMs))
            << "the engine opened voice";
        ASSERT_TRUE(RunUntil([] { return AudioLogic()->IsMyAudioVoIPAvailable(); }, cWaitMs));
        meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(u"FeatureRecord", true);
        TXMLHXSettings& settings = *GetHXSettings();
        settings.GetRecordTarget().SetValue(0);
        settings.GetRecordOutputResolution().SetValue(0);
        settings.GetRecordOutputFPS().SetValue(10);
        settings.GetRecordIncludeAudio().SetValue(true);
        settings.GetRecordMonitor().SetValue(0);
        settings.GetRecordOutputFolder().SetValue(meeting.Home.UPath());
        f.UpdateControls();
        ASSERT_TRUE(f.ButtonRecord->ParentedVisible());

        TFormRecord* record = nullptr;
        bool audioTicked = false;
        String file;
        TSteps steps;
        steps.Then(
            "idle", [] { return true; }, [&] { ClickControl(*f.ButtonRecord); });
        steps.Then(
            "the recording dialog", [&] { return (record = f.GetFormRecord()) && OnScreen(record); },
            [&] {
                audioTicked =
                    record->CheckBoxIncludeAudio->GetIsChecked() && record->CheckBoxIncludeAudio->GetEnabled();
                file = record->EditLocalOutputFile->GetText();
                ClickControl(*record->ButtonRecord);
            });
        // A loaded machine may paint the seconds one tick late: any time from three seconds on will do.
        steps.Then(
            "recording",
            [&] {
                const String t = f.ButtonRecording->GetText();
                return record->GetRecordingState() == TRecordingState::Started && t.size() == 18 &&
                       t.rfind(u"Recording 00:00:0", 0) == 0 && t.back() >= u'3';
            },
            [&] {
                Screenshot("record-with-sound.png");
                ClickControl(*record->ButtonStop);
            });
        steps.Then("stopped", [&] {
            return record->GetRecordingState() == TRecordingState::Stopped && !meeting.Engine().IsRecorderOpened();
        });
        ASSERT_TRUE(steps.Run()) << steps.Failure();
        EXPECT_TRUE(audioTicked) << "the remembered choice, offered with voice over IP";
        const std::string probe =
            Tool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height,r_frame_rate",
                             "-of", "compact", UTF8Encode(file)});
        EXPECT_NE(probe.find("codec_name=h264|codec_type=video|width=640|height=480|r_frame_rate=10/1"),
                  std::string::npos)
            << probe;
        EXPECT_NE(probe.find("codec_name=aac|codec_type=audio"), std::string::npos) << probe;
        EXPECT_TRUE(meeting.Close(cWaitMs));
    }
}
