// The settings dialog in Ada's window on a private X display, driven by xdotool as a user drives it: Help →
// Settings... opens it on the General page with OK; a verification box and the proxy choices written on OK land
// in the saved files, which stay well-formed XML; Cancel writes nothing back; "Enable Audio" (or "Enable Video")
// changed brings the restart notice once; the controller's connection way in shows "Save and Connect" alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.PreferredApplication.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Settings.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.CommonSettings.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "controls/FMX.vxTaskForms.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.Popup.h"
#include "testing/PulseServer.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads one pattern per line and drops a leak report when a frame of its stack
    // matches, so leaks that do not pass through these two libraries still fail the run.
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

using namespace hxtest;

namespace {

// The function-local static starts the display on the first call and keeps it for the whole
// process, so the tests share one X server. SetUp checks Ok each time, so a display that did not
// start fails each test there.
TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x900x24"};
    return display;
}

// A click near the left end of a check box or radio button, on its box.
void ClickBox(TControl& lControl) {
    const TRectF r = lControl.GetAbsoluteRect();
    const std::string window = WindowOf(lControl);
    // The point is relative to the X window, not the screen: 8 pixels in from the left, at half
    // height. A box at left 20, top 100 and 20 high is pressed at 28, 110.
    Tool("xdotool", {"mousemove", "--window", window, std::to_string(int(r.Left + 8)),
                     std::to_string(int(r.Top + r.Height() / 2))});
    // This click names no point and lands where the pointer stands, so the move has to come before
    // it.
    Tool("xdotool", {"click", "1"});
}

// Chooses a combo box's entry of that index with the keyboard, as a user who clicks into it, closes its list
// with Escape and steps with the arrow keys; Home or End pick the first or last entry again.
void ChooseEntry(TSteps& lSteps, std::function<TComboBox*()> lCombo, std::function<int()> lIndex) {
    // The steps run long after this function has returned, so they hold copies of both functions.
    // These are asked for the combo box and the index only then, as the dialog does not exist yet
    // while the steps are being queued.
    lSteps.Then(
        "list closed", [lCombo] { return !lCombo()->GetDroppedDown(); }, [lCombo] { ClickControl(*lCombo()); });
    lSteps.Then(
        "list open", [lCombo] { return lCombo()->GetDroppedDown(); },
        [] {
            Tool("xdotool", {"key", "Escape"});
        });
    // The arrow keys go to whatever has the focus. Sent while the list is still open, they would
    // move in the list instead of the closed box.
    lSteps.Then(
        "focused", [lCombo] { return !lCombo()->GetDroppedDown() && lCombo()->GetIsFocused(); },
        [lCombo, lIndex] {
            TComboBox& c = *lCombo();
            // The index is worked out only now, so it may depend on the entries the box has at
            // this moment. When it equals the current one it must be the first or the last entry,
            // because only Home and End are there to choose it again.
            const int from = c.GetItemIndex(), to = lIndex();
            std::vector<std::string> keys{"key"};
            if (to == from) keys.push_back(to == 0 ? "Home" : "End");
            // At most one of the two loops adds keys. From entry 0 to entry 4 the command becomes
            // "key Down Down Down Down"; the entries between are passed on the way.
            for (int i = from; i < to; ++i)
                keys.push_back("Down");
            for (int i = from; i > to; --i)
                keys.push_back("Up");
            Tool("xdotool", keys);
        });
}

// Each test queues its steps first and runs them with Run: a step waits for its condition, then
// does its action. The steps reach the dialog through the member Dialog, which is filled in while
// they run.
struct SettingsProgram : ::testing::Test {
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "import", "xmllint"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        // A meeting with voice over IP.
        ASSERT_TRUE(Meeting.Serve([](TvxMeetingState::TMeetingConfig& c) {
            TvxExtensibleStringSetter data;
            // The set of audio sources travels as a bit mask inside one integer field, and the
            // whole field list goes into the configuration as bytes.
            data.SetInteger(3011, int32_t(TAudioSources{asVoIP}.Mask()));
            c.ConferenceData = data.ToByteArray();
        }));
        // The audio wizard does not come by itself on entering: coming at any moment after the voice opened, it
        // took the focus from the window whose menu the test had just opened.
        GetHXSettings()->GetConfiguratorVerification().SetValue(true);
        // A failed assertion in SetUp skips the test's body but not TearDown, so Close is also
        // called for a meeting that did not open.
        ASSERT_TRUE(Meeting.Open(cWaitMs, true, true));
        TFormMain& f = *Meeting.Main;
        // Back to the normal state first, as a maximised window would not keep the bounds given
        // next. 1200 by 760 fits on the 1280 by 900 display.
        f.SetWindowState(wsNormal);
        f.SetBounds(0, 0, 1200, 760);
        // The window manager applies the new size in its own time. A click aimed before that could
        // miss the menu item.
        ASSERT_TRUE(RunUntil([&] { return ShownAtSize(f, 1200, 760) && f.MenuItemHelp->ParentedVisible(); }, cWaitMs));
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.MenuItemHelp)});
    }
    void TearDown() override { EXPECT_TRUE(Meeting.Close(cWaitMs)); }
    // Help → Settings..., until the dialog is on screen.
    void OpenFromMenu(TSteps& lSteps) {
        // The steps outlive this call. What they reach through f is the main window held by the
        // fixture's Meeting, not a local object.
        TFormMain& f = *Meeting.Main;
        lSteps.Then(
            "menu idle", [] { return ActiveMenuView() == nullptr; }, [&f] { ClickControl(*f.MenuItemHelp); });
        // The open menu is a window of its own, so the flag alone is not enough: its form must be
        // on the screen before the item in it can be clicked.
        lSteps.Then(
            "menu open",
            [&f] { return f.MenuItemHelp->GetIsOpen() && OnScreen(FormOfObject(f.MenuItemHelp->GetSubView())); },
            [&f] { ClickControl(*f.MenuItemSettingsWin); });
        WaitForDialog(lSteps);
    }
    // The condition itself stores the form it finds in Dialog, so this step must come before any
    // step that uses Dialog. On a second opening it replaces the pointer to the dialog closed
    // before.
    void WaitForDialog(TSteps& lSteps) {
        lSteps.Then("dialog", [this] { return (Dialog = FindForm<TFormSettings>()) && OnScreen(Dialog); });
    }
    // Dialog keeps its old value after this step, so nothing queued behind it may use the pointer
    // until WaitForDialog has set it again.
    void Gone(TSteps& lSteps) {
        lSteps.Then("dialog gone", [] { return FindForm<TFormSettings>() == nullptr; });
    }
    // The status starts at -1, so a run of xmllint that reports no status counts as a failure,
    // just like a file that does not parse.
    static bool WellFormed(const String& lFile) {
        int status = -1;
        Tool("xmllint", {"--noout", UTF8Encode(lFile)}, &status);
        return status == 0 && std::filesystem::exists(UTF8Encode(lFile));
    }

    // Members are made in this order and destroyed in reverse, so the font configuration is in the
    // environment before Meeting exists and stays until it is gone.
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::TMeetingWindow Meeting;
    // Not owned here, and null until the first WaitForDialog step has found the form.
    TFormSettings* Dialog = nullptr;
};

} // namespace

TEST_F(SettingsProgram, OKWritesTheVerificationAndProxyChoicesAndSavesTheFilesCancelWritesNothing) {
    TXMLHXSettings& hx = *GetHXSettings();
    TXMLCommonSettings& common = *GetCommonSettings();
    // The starting values decide what the pages show: the stored false ticks the box, automatic
    // proxy disables the manual part, and type 2 ticks SOCKS 4. The test then changes each of
    // them.
    hx.GetStopShareVerification().SetValue(false);
    common.GetAutoProxy().SetValue(true);
    common.GetProxyType().SetValue(2);
    // The meeting's settings name no feature: no audio and no video pages.
    ASSERT_FALSE(ConferenceLogic()->GetConferenceFeatures().FAudio);
    // Apart from taskShown, which gathers sightings, these start with the opposite of what is
    // expected, so a value that is never read fails its check.
    bool audioEntry = true, audioAdvancedEntry = true, videoEntry = true;
    bool okShown = false, saveShown = true, boxShown = false, autoTicked = false, socks4Ticked = false;
    bool manualEnabled = true, taskShown = false;
    String header;
    TSettingsTabKind page = stkNone;
    TSteps steps;
    OpenFromMenu(steps);
    steps.Then(
        "general", [&] { return Dialog->GetCurrentPage() == stkGeneral; },
        [&] {
            // The page is read into locals here because the dialog no longer exists when the
            // expectations are checked.
            okShown = Dialog->ButtonOK->GetVisible();
            saveShown = Dialog->ButtonSaveConnect->GetVisible();
            boxShown = Dialog->CheckBoxShowFinishShare->GetIsChecked();
            audioEntry = Dialog->PageItem(stkAudio) != nullptr;
            audioAdvancedEntry = Dialog->PageItem(stkAudioAdvanced) != nullptr;
            videoEntry = Dialog->PageItem(stkVideo) != nullptr;
            Screenshot("settings-general.png");
            ClickBox(*Dialog->CheckBoxShowFinishShare);
        });
    // Waits until the click has taken effect before leaving the page, so that the later OK has a
    // changed box to store.
    steps.Then(
        "box unticked", [&] { return !Dialog->CheckBoxShowFinishShare->GetIsChecked(); },
        [&] { ClickControl(*Dialog->PageItem(stkConnection)); });
    steps.Then(
        "connection page", [&] { return Dialog->GetCurrentPage() == stkConnection; },
        [&] {
            page = Dialog->GetCurrentPage();
            header = Dialog->LabelHeader->GetText();
            autoTicked = Dialog->RadioButtonAutoProxy->GetIsChecked();
            socks4Ticked = Dialog->RadioButtonSocks4Proxy->GetIsChecked();
            manualEnabled = Dialog->LayoutConnectionManualProxy->GetEnabled();
            ClickBox(*Dialog->RadioButtonManualProxy);
        });
    steps.Then(
        "manual", [&] { return Dialog->LayoutConnectionManualProxy->GetEnabled(); },
        [&] { ClickBox(*Dialog->RadioButtonSocks5Proxy); });
    steps.Then(
        "socks5", [&] { return Dialog->RadioButtonSocks5Proxy->GetIsChecked(); },
        [&] {
            ClickControl(*Dialog->EditProxyPort);
            // Selects the old port so that the typing replaces it; otherwise the digits would join
            // those already there.
            Tool("xdotool", {"key", "ctrl+a"});
            Tool("xdotool", {"type", "--delay", "30", "70000"});
        });
    // The field itself takes all five digits of a number above 65535, so the range is dealt with
    // only after OK.
    steps.Then(
        "port typed", [&] { return Dialog->EditProxyPort->GetText() == u"70000"; },
        [&] {
            Screenshot("settings-connection.png");
            ClickControl(*Dialog->ButtonOK);
        });
    // Gone is not used here, because this condition also looks for a restart notice on every poll.
    // One that came and went while the dialog closed would be missed by a single look afterwards.
    steps.Then("closed", [&] {
        taskShown = taskShown || FindForm<TvxTaskForm>() != nullptr;
        return FindForm<TFormSettings>() == nullptr;
    });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_TRUE(okShown);
    EXPECT_FALSE(saveShown);
    EXPECT_FALSE(audioEntry);
    EXPECT_FALSE(audioAdvancedEntry);
    EXPECT_FALSE(videoEntry);
    EXPECT_TRUE(boxShown) << "the box shows the negation of the stored false";
    EXPECT_EQ(page, stkConnection);
    EXPECT_EQ(header, u"Connection settings");
    EXPECT_TRUE(autoTicked);
    EXPECT_TRUE(socks4Ticked);
    EXPECT_FALSE(manualEnabled);
    EXPECT_FALSE(taskShown) << "no restart notice";
    // Unticking the box stores true, as the box shows the negation of the setting.
    EXPECT_TRUE(hx.GetStopShareVerification().GetValue());
    EXPECT_FALSE(common.GetAutoProxy().GetValue());
    EXPECT_EQ(common.GetProxyType().GetValue(), 3);
    EXPECT_EQ(common.GetProxyPort().GetValue(), 80) << "a port outside 1 to 65535 keeps 80";
    EXPECT_TRUE(WellFormed(GetSettingsFileName()));
    EXPECT_TRUE(WellFormed(GetCommonSettingsFileName()));
    // A well-formed file could still lack the setting, so its name is looked for in the bytes on
    // disk too.
    const std::string saved = vxtest::ReadFileBytes(UTF8Encode(GetSettingsFileName()));
    EXPECT_NE(saved.find("StopShareVerification"), std::string::npos);

    // Cancel: the box changed again is not written back.
    TSteps again;
    // A new dialog reads the settings just saved: the stored true must show as an unticked box
    // before this round ticks it. Had Cancel written that tick, the setting would be false at the
    // end.
    OpenFromMenu(again);
    again.Then(
        "ticked off", [&] { return !Dialog->CheckBoxShowFinishShare->GetIsChecked(); },
        [&] { ClickBox(*Dialog->CheckBoxShowFinishShare); });
    again.Then(
        "ticked", [&] { return Dialog->CheckBoxShowFinishShare->GetIsChecked(); },
        [&] { ClickControl(*Dialog->ButtonCancel); });
    Gone(again);
    ASSERT_TRUE(again.Run()) << again.Failure();
    EXPECT_TRUE(hx.GetStopShareVerification().GetValue());
}

TEST_F(SettingsProgram, EnablingAudioOrVideoAnewAsksForARestartOnceAndTheConnectionWayInSavesAndConnects) {
    TXMLHXSettings& hx = *GetHXSettings();
    // The meeting offers voice and video.
    TConferenceFeatures offered = ConferenceLogic()->GetConferenceFeatures();
    offered.FAudio = offered.FVideo = true;
    ConferenceLogic()->SetConferenceFeatures(offered);
    // Read back after the change, so that what the logic now reports, not what was asked for,
    // decides which pages are expected.
    const TConferenceFeatures features = ConferenceLogic()->GetConferenceFeatures();
    // The audio page needs both the feature and a voice over IP source; the feature alone leaves
    // the test on the video page.
    const bool audio = features.FAudio && (ConferenceLogic()->IsAudioVoIP() || ConferenceLogic()->IsAudioVoIPtoPSTN());
    ASSERT_TRUE(audio || features.FVideo) << "the meeting offers neither audio nor video";
    const TSettingsTabKind target = audio ? stkAudio : stkVideo;
    TvxXMLBoolean& setting = audio ? hx.GetAudioEnable() : hx.GetVideoEnable();
    // The test works from either starting value: it waits for the box to differ from this one,
    // expects its opposite stored, and puts it back afterwards.
    const bool before = setting.GetValue();
    bool audioEntry = false, videoEntry = false;
    int notices = -1;
    TvxTaskForm* notice = nullptr;
    TSteps steps;
    OpenFromMenu(steps);
    steps.Then(
        "shown", [&] { return Dialog->PageItem(target) != nullptr; },
        [&] {
            audioEntry = Dialog->PageItem(stkAudio) != nullptr;
            videoEntry = Dialog->PageItem(stkVideo) != nullptr;
            ClickControl(*Dialog->PageItem(target));
        });
    steps.Then(
        "page", [&] { return Dialog->GetCurrentPage() == target; },
        [&] {
            Screenshot(audio ? "settings-audio.png" : "settings-video.png");
            ClickBox(audio ? *Dialog->CheckBoxAudioEnable : *Dialog->CheckBoxVideoEnable);
        });
    steps.Then(
        "changed",
        [&] { return (audio ? Dialog->CheckBoxAudioEnable : Dialog->CheckBoxVideoEnable)->GetIsChecked() != before; },
        [&] { ClickControl(*Dialog->ButtonOK); });
    steps.Then(
        "notice", [&] { return (notice = FindForm<TvxTaskForm>()) && OnScreen(notice); },
        [&] {
            // Read while the notice is up, as the dialog behind it still exists; once the notice
            // is answered the dialog goes.
            notices = Dialog->GetRestartNotices();
            Screenshot("settings-restart.png");
            TControl& ok = *notice->GetTaskPanel().GetCustomButtons()[0].GetControl();
            // The notice is a separate window, so it is brought to the front before the click on
            // its button.
            Tool("xdotool", {"windowactivate", "--sync", WindowOf(ok)});
            ClickControl(ok);
        });
    Gone(steps);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(audioEntry, audio);
    EXPECT_EQ(videoEntry, features.FVideo);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(setting.GetValue(), !before);
    EXPECT_EQ(FindForm<TvxTaskForm>(), nullptr);
    setting.SetValue(before);

    // The controller's way in after "Unable to connect": the Connection page with "Save and Connect" alone.
    bool saveShown = false, okShown = true;
    TSettingsTabKind page = stkNone;
    TSteps connection;
    // No menu steps here: the dialog is opened by the timer below, and these steps only wait for
    // it and answer it.
    WaitForDialog(connection);
    connection.Then(
        "connection", [&] { return Dialog->GetCurrentPage() == stkConnection; },
        [&] {
            page = Dialog->GetCurrentPage();
            saveShown = Dialog->ButtonSaveConnect->GetVisible();
            okShown = Dialog->ButtonOK->GetVisible();
            Screenshot("settings-save-and-connect.png");
            ClickControl(*Dialog->ButtonSaveConnect);
        });
    bool result = false;
    // The call returns the user's answer, so it is made from a timer while connection.Run() is
    // already working. Called directly, it would stand before the very steps that press the
    // button.
    TTimer start;
    start.SetInterval(50);
    start.OnTimer = [&](TObject*) {
        // Switched off before the call, because the timer repeats: a tick after another 50 ms
        // could otherwise ask for the dialog a second time while it is open.
        start.SetEnabled(false);
        result = HXLogic().Commands().ShowConnectionSettings();
    };
    ASSERT_TRUE(connection.Run()) << connection.Failure();
    ASSERT_TRUE(RunUntil([&] { return FindForm<TFormSettings>() == nullptr; }, cWaitMs));
    EXPECT_EQ(page, stkConnection);
    EXPECT_TRUE(saveShown);
    EXPECT_FALSE(okShown);
    EXPECT_TRUE(result);
}

// Hot keys: the stored one shows on its page; a combination pressed in another field is saved on OK and
// handed to the window's hot keys.
TEST_F(SettingsProgram, HotKeysShowTheStoredCombinationAndSaveThePressedOne) {
    TXMLHXSettings& hx = *GetHXSettings();
    hx.GetHotKeyStopSharing().SetValue(u"Ctrl+Shift+F5");
    // Emptied so that the field starts at hot key 0, and a value other than 0 later can only come
    // from the keys pressed.
    hx.GetHotKeyStopControl().SetValue(u"");
    String shown, pressed;
    TSteps steps;
    OpenFromMenu(steps);
    steps.Then(
        "shown", [&] { return Dialog->PageItem(stkHotkeys) != nullptr; },
        [&] { ClickControl(*Dialog->PageItem(stkHotkeys)); });
    steps.Then(
        "hot-key page",
        [&] { return Dialog->GetCurrentPage() == stkHotkeys && Dialog->HotKeyStopControl->ParentedVisible(); },
        [&] {
            shown = Dialog->HotKeyStopSharing->GetText();
            ClickControl(*Dialog->HotKeyStopControl);
        });
    // xdotool sends the combination to the focused control, so the field must have the focus
    // first.
    steps.Then(
        "focused", [&] { return Dialog->HotKeyStopControl->GetIsFocused(); },
        [&] {
            Tool("xdotool", {"key", "ctrl+shift+F8"});
        });
    steps.Then(
        "pressed", [&] { return Dialog->HotKeyStopControl->GetHotKey() != 0; },
        [&] {
            pressed = Dialog->HotKeyStopControl->GetText();
            Screenshot("settings-hotkeys.png");
            ClickControl(*Dialog->ButtonOK);
        });
    Gone(steps);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(shown, u"Shift+Ctrl+F5") << "shown in the display form";
    EXPECT_EQ(pressed, u"Shift+Ctrl+F8");
    // The display form puts Shift first, the stored form Ctrl: "Shift+Ctrl+F8" in the field is
    // saved as "Ctrl+Shift+F8".
    EXPECT_EQ(hx.GetHotKeyStopControl().GetValue(), u"Ctrl+Shift+F8");
    EXPECT_EQ(hx.GetHotKeyStopSharing().GetValue(), u"Ctrl+Shift+F5") << "the untouched one stays";
    const THotKeyState& applied = HXLogic().Commands().HotKey(hkStopControl);
    // The function keys have consecutive codes, so F1 plus 7 is F8.
    EXPECT_EQ(applied.Key, vkF1 + 7) << "the window's hot key follows";
}

// The Sharing page's frame slider stops at the meeting's highest live-share frame rate, and the memorized
// other design application shows with its icon and name.
TEST_F(SettingsProgram, TheSharingPageStopsTheFramesAtTheMeetingsMaximumAndShowsTheMemorizedApplication) {
    // The stored 10 lies above the meeting's 5, so the page has to bring the slider down to 5.
    // Both values are set before the dialog opens and reads them.
    GetHXSettings()->GetShareLiveFrames().SetValue(10);
    Meeting.Engine().GetData().SetMaxLiveFrames(5);
    PreferredApplications().RegisterApp(1, u"Drafter", u"/bin/sh");
    float position = 0, maximum = 0;
    String label, name;
    int iconWidth = 0, iconHeight = 0;
    bool reset = false, shown = false;
    TSteps steps;
    OpenFromMenu(steps);
    steps.Then(
        "shown", [&] { return Dialog->PageItem(stkSharing) != nullptr; },
        [&] { ClickControl(*Dialog->PageItem(stkSharing)); });
    steps.Then(
        "sharing page", [&] { return Dialog->GetCurrentPage() == stkSharing; },
        [&] {
            position = Dialog->TrackBarShareLiveFrames->GetValue();
            maximum = Dialog->TrackBarShareLiveFrames->GetMax();
            label = Dialog->LabelShareLiveFrames->GetText();
            shown = Dialog->ImageOtherDesignAppIcon->ParentedVisible();
            iconWidth = Dialog->ImageOtherDesignAppIcon->GetBitmap().GetWidth();
            iconHeight = Dialog->ImageOtherDesignAppIcon->GetBitmap().GetHeight();
            name = Dialog->LabelOtherDesignAppName->GetText();
            reset = Dialog->ButtonOtherDesignAppReset->GetEnabled();
            Screenshot("settings-sharing.png");
            // Cancel, as this test only reads the page and has nothing to store.
            ClickControl(*Dialog->ButtonCancel);
        });
    Gone(steps);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    // The list is reached through a global function, so the entry is taken out again for the tests
    // that follow in this process.
    PreferredApplications().UnregisterApp(1);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(maximum, 5);
    EXPECT_EQ(label, u"[5]");
    EXPECT_TRUE(shown);
    EXPECT_EQ(name, u"Drafter");
    EXPECT_EQ(std::make_pair(iconWidth, iconHeight), std::make_pair(16, 16));
    EXPECT_TRUE(reset);
}

// "Other..." in the chat sound list asks for a file: the one chosen becomes the list's own entry before "Other...",
// and OK stores it.
TEST_F(SettingsProgram, OtherSoundAsksForAFileThatBecomesTheListsEntryAndIsStored) {
    TXMLHXSettings& hx = *GetHXSettings();
    hx.GetNotifySoundChat().SetValue(true);
    const std::string wav = Meeting.Home.File("knock.wav");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // dialog asks for it. Its four bytes are no playable sound; the test only needs a file to
    // choose.
    std::ofstream(wav) << "RIFF";
    int countBefore = 0, countAfter = 0, chosen = -1;
    String chosenText;
    std::string window;
    TSteps steps;
    OpenFromMenu(steps);
    steps.Then(
        "shown", [&] { return Dialog->PageItem(stkNotify) != nullptr; },
        [&] { ClickControl(*Dialog->PageItem(stkNotify)); });
    steps.Then(
        "notify page",
        [&] { return Dialog->GetCurrentPage() == stkNotify && Dialog->ComboBoxNotifyReceiveChat->ParentedVisible(); },
        [&] { countBefore = Dialog->ComboBoxNotifyReceiveChat->GetCount(); });
    // With five entries this gives index 4, the last one. It is counted when the keys are sent,
    // not when the step is queued.
    ChooseEntry(
        steps, [&] { return Dialog->ComboBoxNotifyReceiveChat; },
        [&] { return Dialog->ComboBoxNotifyReceiveChat->GetCount() - 1; });
    steps.Then(
        "the file dialog", [&] { return !(window = XWindow("Open")).empty(); },
        [&] {
            Screenshot("settings-other-sound-dialog.png");
            Tool("xdotool", {"windowactivate", "--sync", window});
            // Selects whatever name the dialog proposes, so that the full path typed next replaces
            // it.
            Tool("xdotool", {"key", "--window", window, "ctrl+a"});
            Tool("xdotool", {"type", "--delay", "20", wav});
            Tool("xdotool", {"key", "Return"});
        });
    // The list grows only after the dialog's answer has been handled, so a closed dialog alone
    // would be too early to read the entries.
    steps.Then(
        "the file listed",
        [&] { return XWindow("Open").empty() && Dialog->ComboBoxNotifyReceiveChat->GetCount() > countBefore; },
        [&] {
            countAfter = Dialog->ComboBoxNotifyReceiveChat->GetCount();
            chosen = Dialog->ComboBoxNotifyReceiveChat->GetItemIndex();
            // Without a selection the text stays empty, and the check for the file's name fails
            // instead of a null item being read.
            if (const TListBoxItem* i = Dialog->ComboBoxNotifyReceiveChat->GetSelected()) chosenText = i->GetText();
            Screenshot("settings-other-sound.png");
            ClickControl(*Dialog->ButtonOK);
        });
    Gone(steps);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(countBefore, 5) << "four sounds and Other...";
    EXPECT_EQ(countAfter, 6);
    // Counted from 0, the four sounds are 0 to 3 and "Other..." was 4. The file takes 4 and moves
    // "Other..." to 5.
    EXPECT_EQ(chosen, 4) << "the own entry stands before Other...";
    EXPECT_NE(chosenText.find(u"knock"), String::npos) << UTF8Encode(chosenText);
    // The setting holds the full path, while the list's text only has to contain the file's name.
    EXPECT_EQ(hx.GetNotifySoundChatFile().GetValue(), UTF8Decode(wav));
}
