// Every window a host reaches from the main window's menus and tool bar, opened by the mouse on a private
// 1280 x 800 display beside another attendee: each passes the layout check as it shows on the screen (scale 1)
// and drawn at scale 2, its pictures at both scales are kept in the artefacts folder, and Escape closes it, as
// it closes any dialog or pop-up of the desktop.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.Guidance.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Settings.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "conference/vxEngineTestFixture.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.LayoutCheck.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "testing/TestSupport.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

using namespace hxtest;

namespace {

TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x800x24"};
    return display;
}

// The shown forms, menus and other pop-ups left out.
std::set<TCommonCustomForm*> ShownWindows() {
    std::set<TCommonCustomForm*> shown;
    for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
        if (TCommonCustomForm* f = Screen->GetForm(i); f->GetVisible() && f->GetFormStyle() != TFormStyle::Popup)
            shown.insert(f);
    return shown;
}

// The shown forms by class, for a failure's message.
std::string ShownNames() {
    std::string names;
    for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
        if (TCommonCustomForm* f = Screen->GetForm(i); f->GetVisible())
            names += UTF8Encode(f->ClassName()) + " \"" + UTF8Encode(f->GetCaption()) + "\" ";
    return names;
}

// A window fading or sliding in is looked at once it stands still.
bool Animating(const TFmxObject& lObject) {
    if (const auto* a = dynamic_cast<const TAnimation*>(&lObject); a && a->GetRunning() && !a->Loop) return true;
    for (const TFmxObject* child : lObject.GetChildren())
        if (Animating(*child)) return true;
    return false;
}

// The first object of that class below lRoot.
template <class T> T* FindChild(TFmxObject& lRoot) {
    for (TFmxObject* child : lRoot.GetChildren()) {
        if (auto* found = dynamic_cast<T*>(child)) return found;
        if (T* found = FindChild<T>(*child)) return found;
    }
    return nullptr;
}

bool Exists(TCommonCustomForm* lForm) {
    for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
        if (Screen->GetForm(i) == lForm) return true;
    return false;
}

class HxWindowsLook : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
        InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the shared display: the platform is set to it already
        // The demo meeting's offer: voice, everyone's camera and the settings that switch them on.
        ASSERT_TRUE(Meeting.Serve([this](TvxMeetingState::TMeetingConfig& c) {
            c.Hosts = {Host()};
            c.ConferenceData = DemoConferenceData();
        }));
        if (Host() != u"ada")
            ASSERT_TRUE(Bob.Join(Meeting.Server, Meeting.Server.AddPort(TvxMeetingServer::pmPlain), u"m1"));
        // The configurator and the tips come from the Help menu here, not by themselves on entering.
        GetHXSettings()->GetConfiguratorVerification().SetValue(true);
        THXSettingsDao().SetGuidanceVerification(true);
        ASSERT_TRUE(Meeting.Open(cWaitMs, Host() == u"ada", true));
        TFormMain& f = *Meeting.Main;
        f.SetWindowState(wsMaximized);
        ASSERT_TRUE(RunUntil([&] { return f.GetWidth() == 1280 && f.MenuItemHelp->ParentedVisible(); }, cWaitMs));
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.MenuItemHelp)});
    }
    // Who hosts the meeting: Ada, or Bob who is in it before her.
    virtual String Host() const { return u"ada"; }
    void TearDown() override {
        Bob.Engine.reset();
        EXPECT_TRUE(Meeting.Close(cWaitMs));
    }

    // Opens a window with lOpen's clicks, then checks it, keeps its pictures as lName and closes it again.
    // lInspect, when given, reads the shown window through its views first.
    void Look(TSteps& lSteps, const std::string& lName, const std::function<void(TSteps&)>& lOpen,
              std::function<void(TCommonCustomForm&)> lInspect = {}) {
        lSteps.Then("before " + lName, [this] {
            FBefore = ShownWindows();
            return ActiveMenuView() == nullptr;
        });
        lOpen(lSteps);
        lSteps.Then(
            "the window of " + lName,
            [this] {
                FOpened = nullptr;
                // A notice comes on its own (the meeting changed a privilege): it is not what the clicks opened.
                for (TCommonCustomForm* f : ShownWindows())
                    if (!FBefore.count(f) && !dynamic_cast<TFormBalloonStandard*>(f) && OnScreen(f) && !Animating(*f))
                        FOpened = f;
                return FOpened != nullptr;
            },
            [this, lName, lInspect] {
                TCommonCustomForm& w = *FOpened;
                if (lInspect) lInspect(w);
                FWindow = WindowOf(w);
                Opened.push_back(lName);
                // A pop-up's window reads back black on its own: the screen shows it.
                Screenshot(w.GetTransparency() ? "root" : WindowOf(w), "hx-window-" + lName + "-1x.png");
                Problems += UTF8Encode(LayoutProblemsText(CheckLayout(w)));
                EXPECT_TRUE(RenderFormToPNG(w, 2, std::string(VX_FMX_ARTEFACTS) + "/hx-window-" + lName + "-2x.png"));
                for (const TLayoutProblem& p : CheckLayout(w))
                    Problems += lName + " at scale 2: " + UTF8Encode(LayoutProblemsText({p}));
                // Escape closes it as a user closes a dialog.
                Tool("xdotool", {"windowactivate", "--sync", FWindow});
                Tool("xdotool", {"key", "Escape"});
            });
        // However long a loaded machine takes: a window that keeps its Escape fails this step.
        lSteps.Then("Escape closed " + lName, [this] { return !Exists(FOpened) || !FOpened->GetVisible(); });
        // Gone from the screen too: until then the main window may still be blocked by it.
        lSteps.Then(
            "closed " + lName,
            [this] {
                return (!Exists(FOpened) || !FOpened->GetVisible()) &&
                       Tool("xwininfo", {"-id", FWindow}).find("IsViewable") == std::string::npos;
            },
            [] {});
    }
    void LookFromMenu(TSteps& lSteps, const std::string& lName, std::vector<TMenuItem*> lPath,
                      std::function<void(TCommonCustomForm&)> lInspect = {}) {
        Look(
            lSteps, lName, [lPath](TSteps& s) { ClickMenuPath(s, lPath); }, std::move(lInspect));
    }
    void LookFromButton(TSteps& lSteps, const std::string& lName, TControl* lButton) {
        Look(lSteps, lName, [lButton](TSteps& s) {
            s.Then(
                "click " + UTF8Encode(lButton->GetName()), [lButton] { return lButton->ParentedVisible(); },
                [lButton] { ClickControl(*lButton); });
        });
    }

    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::TMeetingWindow Meeting;
    vxtest::MeetingClient Bob{u"bob"};
    std::vector<std::string> Opened;
    std::string Problems;

  private:
    std::set<TCommonCustomForm*> FBefore;
    TCommonCustomForm* FOpened = nullptr;
    std::string FWindow; // of the opened form, which may be gone before its window
};

TEST_F(HxWindowsLook, EveryWindowOfTheMenusAndToolBarPassesTheLayoutCheckAtBothScales) {
    // Somebody whose role can change.
    ASSERT_TRUE(Bob.Join(Meeting.Server, Meeting.Server.AddPort(TvxMeetingServer::pmPlain), u"m1"));
    TFormMain& f = *Meeting.Main;
    ASSERT_TRUE(RunUntil([&] { return f.MenuItemMakePresenter->GetEnabled(); }, cWaitMs));
    // The settings offer the meeting's voice and video pages.
    std::vector<std::string> pages;
    // And the meeting information names the meeting's web host in its link.
    std::string meetingUrl;
    const auto inspect = [&pages, &meetingUrl](TCommonCustomForm& w) {
        if (auto* settings = dynamic_cast<TFormSettings*>(&w))
            for (const TSettingsTabKind k : {stkGeneral, stkAudio, stkVideo, stkConnection})
                if (TvxColoredListBoxItem* item = settings->PageItem(k); item && item->ParentedVisible())
                    pages.push_back(UTF8Encode(item->GetText()));
        if (auto* info = FindChild<TFrameMeetingInformation>(w))
            meetingUrl = UTF8Encode(info->LabelMeetingURL->GetText());
    };
    const struct {
        const char* Name;
        std::vector<TMenuItem*> Path;
    } menus[] = {
        {"meeting-mode", {f.MenuItemMeeting, f.MenuItemMode}},
        {"invite-mail", {f.MenuItemMeeting, f.MenuItemInvite, f.MenuItemQuorvaneMail}},
        {"change-role", {f.MenuItemMeeting, f.MenuItemMake, f.MenuItemMakePresenter}},
        {"record", {f.MenuItemMeeting, f.MenuItemRecord}},
        {"meeting-information", {f.MenuItemMeeting, f.MenuItemMeetingInformation}},
        {"handouts-cloud", {f.MenuItemShare, f.MenuItemFilesHandouts, f.MenuItemFilesHandoutsCloud}},
        {"configurator", {f.MenuItemHelp, f.MenuItemConfigurator}},
        {"settings", {f.MenuItemHelp, f.MenuItemSettingsWin}},
        {"about", {f.MenuItemHelp, f.MenuItemAboutQuorvaneWin}},
        {"bandwidth-monitor", {f.MenuItemHelp, f.MenuItemBandwidthMonitor}},
        {"network-diagnostics", {f.MenuItemHelp, f.MenuItemNetworkDiagnostics}},
        {"leave", {f.MenuItemMeeting, f.MenuItemLeave}},
        // Last: its window, closed while it still lists the windows, can stay on the screen of a display
        // without a compositor for a while, and a click meant for the next menu goes nowhere.
        {"share-application", {f.MenuItemShare, f.MenuItemApplication}},
    };
    // Online Contacts and Room System wait for a contact-list program and a room system, Audio Device Settings
    // for a sound server (their own tests bring them).
    TSteps steps(cWaitMs / 4);
    // The tips over the window, closed by their button.
    ClickMenuPath(steps, {f.MenuItemHelp, f.MenuItemHelpTips});
    steps.Then(
        "the tips", [] { return TFormGuidance::Current() && OnScreen(TFormGuidance::Current()); },
        [this] {
            TFormGuidance& tips = *TFormGuidance::Current();
            Screenshot(WindowOf(tips), "hx-window-tips-1x.png");
            Problems += UTF8Encode(LayoutProblemsText(CheckLayout(tips)));
            ClickControl(*tips.FrameGuidance->ButtonClose);
        });
    steps.Then("tips closed", [] { return !TFormGuidance::IsShown(); });
    LookFromButton(steps, "new-chat", f.ButtonNewChat);
    for (const auto& m : menus) {
        // Each row is offered to a host in this meeting.
        bool offered = true;
        for (TMenuItem* item : m.Path)
            offered = offered && item->GetVisible() && item->GetEnabled();
        EXPECT_TRUE(offered) << m.Name;
        if (offered) LookFromMenu(steps, m.Name, m.Path, inspect);
    }
    const bool done = steps.Run();
    if (!done) Screenshot("hx-window-failed.png");
    ASSERT_TRUE(done) << steps.Failure() << "\nopened: " << Opened.size() << "\nshown: " << ShownNames();
    EXPECT_EQ(Opened.size(), std::size(menus) + 1 - ::testing::Test::HasNonfatalFailure());
    EXPECT_EQ(Problems, "");
    EXPECT_EQ(pages, (std::vector<std::string>{"General", "Audio", "Video", "Connection"}));
    EXPECT_EQ(meetingUrl, "https://127.0.0.1/join?dn=m1");
}

// The side menu collapsed over the open chat panel: below its buttons the strip shows its own background only, with
// none of the chat panel's icons painted over it.
TEST_F(HxWindowsLook, TheCollapsedSideMenuShowsNoneOfTheChatPanel) {
    TFormMain& f = *Meeting.Main;
    const auto balloons = [] { return ShownNames().find("TFormBalloon") != std::string::npos; };
    // The colours in the strip below its last button, in a picture of the window.
    const auto stripColours = [&] {
        const TRectF strip = f.LayoutSideMenuButtons->GetAbsoluteRect();
        const TRectF last = f.ButtonViewFiles->GetAbsoluteRect();
        const int top = int(last.Bottom) + 2, height = int(strip.Bottom) - top - 2;
        Screenshot(WindowOf(f), "hx-side-menu-collapsed.png");
        return Tool("convert", {std::string(VX_FMX_ARTEFACTS) + "/hx-side-menu-collapsed.png", "-crop",
                                std::to_string(int(strip.Width()) - 2) + "x" + std::to_string(height) + "+" +
                                    std::to_string(int(strip.Left) + 1) + "+" + std::to_string(top),
                                "+repage", "-format", "%k", "info:"});
    };
    TSteps steps(cWaitMs / 4);
    steps.Then(
        "Chat", [&] { return f.ButtonViewChat->ParentedVisible() && !f.ButtonSideMenu->GetIsChecked() && !balloons(); },
        [&] { ClickControl(*f.ButtonViewChat); });
    steps.Then(
        "the chat panel",
        [&] {
            return f.ButtonSideMenu->GetIsChecked() && f.LayoutSideMenu->GetWidth() >= 230 &&
                   f.ButtonSideMenu->GetHitTest();
        },
        [&] { ClickControl(*f.ButtonSideMenu); });
    std::string colours;
    steps.Then("collapsed, the strip plain", [&] {
        if (f.ButtonSideMenu->GetIsChecked() || f.LayoutSideMenu->GetWidth() > 0 || !f.GetUpdateRect().IsEmpty())
            return false;
        colours = stripColours();
        return colours == "1";
    });
    ASSERT_TRUE(steps.Run()) << steps.Failure() << " colours: " << colours;
}

// The part of a control that can paint: its rectangle cut by every ancestor that clips its children.
TRectF PaintedRect(const TControl& lControl) {
    TRectF r = lControl.GetAbsoluteRect();
    for (const TControl* p = lControl.GetParentControl(); p; p = p->GetParentControl())
        if (p->GetClipChildren()) r = TRectF::Intersect(r, p->GetAbsoluteRect());
    return r;
}

// The controls under lRoot that paint below lBottom, by name.
std::vector<std::string> PaintedBelow(const TFmxObject& lRoot, float lBottom) {
    std::vector<std::string> below;
    for (const TFmxObject* o : lRoot.GetChildren()) {
        const TControl* c = dynamic_cast<const TControl*>(o);
        if (!c || !c->GetVisible()) continue;
        if (const TRectF r = PaintedRect(*c); r.Height() > 0 && r.Width() > 0 && r.Bottom > lBottom + 0.5f)
            below.push_back(UTF8Encode(c->GetName().empty() ? c->ClassName() : c->GetName()));
        for (const std::string& name : PaintedBelow(*c, lBottom))
            below.push_back(name);
    }
    return below;
}

// Made as small as the window allows, the content paints nothing over the footer, the side menu's buttons keep
// their size one below the other in their column, the window passes the layout check, and the
// column's scroll bar, dragged down, brings the last button into view, where a click opens its panel.
TEST_F(HxWindowsLook, AtTheLeastSizeTheSideMenuButtonsScrollInTheirColumn) {
    TFormMain& f = *Meeting.Main;
    f.SetWindowState(wsNormal);
    ASSERT_TRUE(RunUntil([&] { return f.GetWindowState() == wsNormal && f.GetHeight() < 800; }, cWaitMs));
    const std::string window = WindowOf(*f.MenuItemHelp);
    Tool("xdotool", {"windowsize", window, "600", "100"});
    ASSERT_TRUE(RunUntil([&] { return f.GetHeight() == 145 && f.GetUpdateRect().IsEmpty(); }, cWaitMs))
        << f.GetWidth() << " x " << f.GetHeight();
    EXPECT_EQ(f.GetWidth(), 1000);
    Screenshot(window, "hx-least-size.png");
    EXPECT_EQ(UTF8Encode(LayoutProblemsText(CheckLayout(f))), "");
    EXPECT_EQ(PaintedBelow(*f.LayoutMainContent, f.PanelFooter->GetAbsoluteRect().Top), std::vector<std::string>{});
    const std::vector<TControl*> buttons{f.ButtonViewAttendees, f.ButtonViewChat, f.ButtonViewFiles};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->GetHeight(), 56) << UTF8Encode(buttons[i]->GetName());
        if (i > 0) EXPECT_GE(buttons[i]->GetAbsoluteRect().Top, buttons[i - 1]->GetAbsoluteRect().Bottom);
    }
    // Scrolled to its end, the column shows the last button's lower edge.
    const auto atTheEnd = [&] {
        return PaintedRect(*f.ButtonViewFiles).Bottom + 0.5f >= f.ButtonViewFiles->GetAbsoluteRect().Bottom;
    };
    EXPECT_FALSE(atTheEnd());
    TSteps steps(cWaitMs / 4);
    // The scroll bar's thumb dragged down to the end of its track.
    TScrollBar& bar = *f.ScrollBoxSideMenuButtons->GetVScrollBar();
    steps.Then(
        "the thumb", [&] { return bar.ParentedVisible(); },
        [&] {
            const TPointF thumb{bar.GetWidth() / 2, 3}, below{bar.GetWidth() / 2, bar.GetHeight() + 20};
            PointAt(bar, &thumb);
            Tool("xdotool", {"mousedown", "1"});
            PointAt(bar, &below);
            Tool("xdotool", {"mouseup", "1"});
        });
    steps.Then("Handouts in view", atTheEnd, [&] {
        Screenshot(window, "hx-least-size-scrolled.png");
        // On the part in view.
        const TRectF shown = PaintedRect(*f.ButtonViewFiles), r = f.ButtonViewFiles->GetAbsoluteRect();
        const TPointF at{shown.Left - r.Left + shown.Width() / 2, shown.Top - r.Top + shown.Height() / 2};
        ClickControl(*f.ButtonViewFiles, &at);
    });
    steps.Then("the handouts panel", [&] {
        return f.GetSideMenuActiveType() == smtFile && f.ButtonViewFiles->GetIsChecked() &&
               f.ButtonSideMenu->GetIsChecked();
    });
    const bool done = steps.Run();
    if (!done) Screenshot(window, "hx-least-size-failed.png");
    ASSERT_TRUE(done) << steps.Failure() << ": the last button at " << f.ButtonViewFiles->GetAbsoluteRect().Top
                      << " to " << f.ButtonViewFiles->GetAbsoluteRect().Bottom << ", shown to "
                      << PaintedRect(*f.ButtonViewFiles).Bottom;
}

// Ada as a participant, with Bob hosting the meeting.
class HxParticipantLook : public HxWindowsLook {
  protected:
    String Host() const override { return u"bob"; }
};

// Ada raises her hand from the tool bar's pop-up: the tool bar's Raise Hand stays pressed while her hand is up,
// and comes up again once the host lowers it. The notice is answered by a click on its OK, and the click after it
// (the tool bar's Raise Hand again) reaches its button.
TEST_F(HxParticipantLook, RaiseHandStaysPressedWhileTheOwnHandIsUp) {
    TFormMain& f = *Meeting.Main;
    const auto popupButton = [&]() -> TControl* {
        TFramePopupRaiseHand* popup = f.GetFrameRaiseHand();
        return popup && popup->ButtonRaiseHand->ParentedVisible() && OnScreen(FormOfObject(popup))
                   ? popup->ButtonRaiseHand
                   : nullptr;
    };
    const auto raised = [&] { return AttendeeLogic()->IsMyHandRaised(); };
    EXPECT_FALSE(f.ButtonRaiseHand->GetIsPressed());
    TSteps steps(cWaitMs / 4);
    TvxTaskForm* notice = nullptr;
    std::string noticeWindow;
    for (int round = 0; round < 2; ++round) {
        steps.Then(
            "Raise Hand", [&] { return f.ButtonRaiseHand->ParentedVisible() && !popupButton(); },
            [&] { ClickControl(*f.ButtonRaiseHand); });
        steps.Then(
            "the pop-up", [&] { return popupButton() != nullptr; }, [&] { ClickControl(*popupButton()); });
        steps.Then(
            "the notice", [&] { return OnScreen(notice = ShownForm<TvxTaskForm>()); },
            [&] {
                noticeWindow = WindowOf(*notice);
                ClickControl(*notice->GetTaskPanel().GetButtonArea().GetControl(tbOK));
            });
        steps.Then(
            "raised and pressed",
            [&] {
                return !ShownForm<TvxTaskForm>() && raised() && f.ButtonRaiseHand->GetIsPressed() &&
                       Tool("xwininfo", {"-id", noticeWindow}).find("IsViewable") == std::string::npos;
            },
            [&, round] {
                if (round == 0) Screenshot(WindowOf(f), "hx-raise-hand-pressed.png");
                if (round == 1) Bob.Engine->DownUserHand(u"ada");
            });
    }
    steps.Then("lowered and up again", [&] { return !raised() && !f.ButtonRaiseHand->GetIsPressed(); });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
}

} // namespace
