// The main window's small windows on a private X display, driven by xdotool as a user drives them: the
// proxy credentials prompt against a real squid with Basic authentication and a keyring on a private
// session bus, the terms of service before a meeting, the guidance overlay and the About window with the
// legal notices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.h"
#include "client/program/HX.LinkSteps.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Factory.Views.h"
#include "client/views/HX.Form.Guidance.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.TermsOfService.h"
#include "client/views/HX.Form.UserNamePassword.h"
#include "client/views/HX.Form.WaitingRoom.h"
#include "client/views/shared/Shared.Form.About.h"
#include "client/views/shared/Shared.Form.LegalNotices.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.CommonSettings.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "controls/FMX.vxClipboard.h"
#include "controls/FMX.vxMenus.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/ProxyPeers.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServices.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end; so does GLib's for the keyring.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libsecret-1.so\nleak:libgobject-2.0.so\n";
}

using namespace hxtest;

namespace {

TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x900x24"};
    return display;
}

void TypeText(const std::string& lText) {
    Tool("xdotool", {"type", "--delay", "30", lText});
}

// The tips stand over the maximised window's client area, on the X server as in their own layout. They follow
// the window by a timer: shown while it still leaves full screen, they are laid out for the full screen until
// its new place comes, and a click aimed by that layout lands beside its button once they have moved (or
// before the X server has moved them).
bool TipsCoverTheWindow(TFormGuidance* lTips, TFormMain& lMain) {
    if (!OnScreen(lTips) || lMain.GetWindowState() != wsMaximized) return false;
    const TPointF origin = lMain.ClientToScreen({0, 0});
    const TRect main{int(origin.X), int(origin.Y), int(origin.X) + lMain.GetClientWidth(),
                     int(origin.Y) + lMain.GetClientHeight()};
    const TRect tips{lTips->GetLeft(), lTips->GetTop(), lTips->GetLeft() + lTips->GetClientWidth(),
                     lTips->GetTop() + lTips->GetClientHeight()};
    return tips == main && ScreenRect(lMain) == main && ScreenRect(*lTips) == tips;
}

struct SmallWindowsProgram : ::testing::Test {
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
        InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the display started above
    }
    // Opens the window; true once the meeting is open. lSteps run meanwhile (the prompts before it opens).
    bool Open(vxtest::TMeetingWindow& lMeeting, bool lHost = true) {
        if (!lMeeting.Open(cWaitMs, lHost, true)) return false;
        TFormMain& f = *lMeeting.Main;
        f.SetWindowState(wsNormal);
        f.SetBounds(0, 0, 1200, 760);
        return RunUntil([&] { return ShownAtSize(f, 1200, 760) && f.ButtonSideMenu->ParentedVisible(); }, cWaitMs);
    }
    // Opens a menu of the bar and clicks one of its items.
    void Choose(TSteps& lSteps, TMenuItem& lMenu, TMenuItem& lItem) {
        lSteps.Then(
            "menu idle", [] { return ActiveMenuView() == nullptr; }, [&lMenu] { ClickControl(lMenu); });
        lSteps.Then(
            "menu open", [&lMenu] { return lMenu.GetIsOpen() && OnScreen(FormOfObject(lMenu.GetSubView())); },
            [&lItem] { ClickControl(lItem); });
    }
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
};

// ---------------------------------------------------------------- proxy credentials

// A session bus of the test's own with an unlocked keyring on it, as a desktop session has.
struct TPrivateKeyring {
    vxtest::TempDir Dir;
    vxtest::ChildProcess Bus, Keyring;
    std::string Address;
    bool Start() {
        for (const char* p : {"dbus-daemon", "gnome-keyring-daemon", "gdbus"})
            if (vxtest::FindProgram(p).empty()) return false;
        mkdir(Dir.File("home").c_str(), 0700);
        mkdir(Dir.File("run").c_str(), 0700);
        if (!Bus.Start({vxtest::FindProgram("dbus-daemon"), "--session", "--nofork", "--print-address=1"},
                       Dir.File("bus")))
            return false;
        if (!RunUntil([&] { return vxtest::ReadFileBytes(Dir.File("bus")).find('\n') != std::string::npos; }, 20000))
            return false;
        const std::string bus = vxtest::ReadFileBytes(Dir.File("bus"));
        Address = bus.substr(0, bus.find('\n'));
        const std::vector<std::string> env = {"env", "DBUS_SESSION_BUS_ADDRESS=" + Address, "HOME=" + Dir.File("home"),
                                              "XDG_RUNTIME_DIR=" + Dir.File("run")};
        std::vector<std::string> keyring = env;
        keyring.insert(keyring.end(), {"sh", "-c",
                                       "printf test-pass | exec gnome-keyring-daemon --foreground --unlock "
                                       "--components=secrets"});
        if (!Keyring.Start(keyring, Dir.File("keyring.log"))) return false;
        std::vector<std::string> ask = env;
        ask.insert(ask.end(),
                   {"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m",
                    "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"});
        return RunUntil(
            [&] {
                std::string out;
                return vxtest::RunCommand(ask, &out, 5000) == 0 && out.find("true") != std::string::npos;
            },
            20000);
    }
};

// The engine reaches the meeting server only through squid, which wants alice's Basic credentials. With
// no password stored the prompt comes once; what the user types opens the meeting. Ticked, the password
// goes to the keyring and the settings file keeps only a marker; a stored user without a password starts
// unticked, and confirming without the tick keeps the stored values.
TEST_F(SmallWindowsProgram, TheProxyPromptComesOnceAndItsAnswerOpensTheMeetingThroughSquid) {
    VX_REQUIRE_PROGRAM("squid");
    // One for the program: the desktop library keeps its first bus connection to the process's end.
    static TPrivateKeyring keyring;
    static const bool started = keyring.Start();
    ASSERT_TRUE(started) << vxtest::ReadFileBytes(keyring.Dir.File("keyring.log"));
    vxtest::SquidPeer squid(vxtest::SquidPeer::Basic);
    ASSERT_TRUE(squid.Start());

    const struct {
        const char* Name;
        String StoredUser;
        bool Tick;
    } rounds[] = {{"nothing stored, remembered", u"", true}, {"user stored, not remembered", u"alice", false}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.Name);
        vxtest::TMeetingWindow meeting;
        meeting.Data.Env().Set("DBUS_SESSION_BUS_ADDRESS", keyring.Address.c_str());
        ASSERT_TRUE(meeting.Serve());
        TXMLCommonSettings* common = GetCommonSettings();
        ASSERT_NE(common, nullptr);
        common->GetAutoProxy().SetValue(false);
        common->GetProxyType().SetValue(1); // an HTTP tunnel
        common->GetProxyAddress().SetValue(u"127.0.0.1");
        common->GetProxyPort().SetValue(squid.Port());
        common->GetProxyUser().SetValue(round.StoredUser);
        Settings().Save();

        std::set<TFormUserNamePassword*> prompts;
        TTimer watch;
        watch.SetInterval(20);
        watch.OnTimer = [&](TObject*) {
            if (auto* p = FindForm<TFormUserNamePassword>(); p && p->GetVisible()) prompts.insert(p);
        };
        String startUser;
        bool startTicked = true;
        TSteps steps;
        TFormUserNamePassword* prompt = nullptr;
        steps.Then(
            "the prompt", [&] { return (prompt = FindForm<TFormUserNamePassword>()) && OnScreen(prompt); },
            [&] {
                startUser = prompt->EditUserName->GetText();
                startTicked = prompt->CheckBoxVerification->GetIsChecked();
                Tool("xdotool", {"windowactivate", "--sync", WindowOf(*prompt->EditUserName)});
                if (startUser.empty()) {
                    ClickControl(*prompt->EditUserName);
                    TypeText("alice");
                }
                ClickControl(*prompt->EditPassword);
                TypeText("s3cret");
            });
        steps.Then(
            "typed", [&] { return prompt->EditPassword->GetText() == u"s3cret"; },
            [&] {
                if (round.Tick) ClickControl(*prompt->CheckBoxVerification);
            });
        steps.Then(
            "ticked as asked", [&] { return prompt->CheckBoxVerification->GetIsChecked() == round.Tick; },
            [&] {
                Screenshot(std::string("proxy-prompt-") + (round.Tick ? "remember" : "stored-user") + ".png");
                ClickControl(*prompt->ButtonOK);
            });
        ASSERT_TRUE(Open(meeting)) << steps.Failure();
        EXPECT_TRUE(steps.Done());
        EXPECT_EQ(steps.Failure(), "");
        EXPECT_EQ(prompts.size(), 1u) << "asked once";
        EXPECT_EQ(startUser, round.StoredUser);
        EXPECT_FALSE(startTicked) << "no password was stored";
        ASSERT_TRUE(meeting.Close(cWaitMs));
        // squid logs a tunnel once it has closed.
        EXPECT_TRUE(squid.Logged("TCP_TUNNEL/200", cWaitMs)) << squid.AccessLog();

        const std::string file = UTF8Encode(GetCommonSettingsFileName());
        const std::string written = vxtest::ReadFileBytes(file);
        EXPECT_EQ(written.find("s3cret"), std::string::npos) << "never in the clear";
        EXPECT_FALSE(FileExists(GetDataFolder() + cProtectedValuesFileName)) << "the keyring took it";
        FreeSettings();
        common = GetCommonSettings();
        if (round.Tick) {
            EXPECT_NE(written.find(UTF8Encode(cProtectedInSecretService)), std::string::npos) << written;
            EXPECT_EQ(common->GetProxyUser().GetValue(), u"alice");
            EXPECT_EQ(common->GetProxyPassword().GetValue(), u"s3cret") << "read back from the keyring";
        } else {
            EXPECT_EQ(common->GetProxyUser().GetValue(), u"alice");
            EXPECT_EQ(common->GetProxyPassword().GetValue(), u"") << "left as it was";
        }
    }
}

// ---------------------------------------------------------------- terms of service

TBytes TermsPayload(const String& lContent, const String& lVersion) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(8100, lContent);
    w.SetUnicodeString(8101, lVersion);
    return w.ToByteArray();
}

// The white-label block of the open answer.
TBytes WhiteLabel(const String& lTOS, const String& lPrivacy) {
    TvxExtensibleStringSetter w;
    w.SetBoolean(3221, true);
    w.SetBoolean(3220, true);
    w.SetUnicodeString(3226, lTOS);
    w.SetUnicodeString(3227, lPrivacy);
    return w.ToByteArray();
}

// The service's terms come before the meeting: its own text (every character kept, line breaks uniform)
// unless a white-labelled meeting names addresses, each shown as a link only when given. Accepting opens
// the meeting and remembers the version; declining closes the window.
TEST_F(SmallWindowsProgram, TermsOfServiceShowTheTextOrTheGivenLinksAndDecideTheEntry) {
    TFakeOpener opener;
    const String content = u"Nutzungsbedingungen \u2013 gr\u00fc\u00dfe, \u03a9\u043f \U0001F600\r\nSecond line\rThird";
    const struct {
        const char* Name;
        TBytes Open;
        bool TextShown, TOSLink, PPLink, Accept;
    } cases[] = {
        {"plain", {}, true, false, false, false},
        {"white label without addresses", WhiteLabel(u"", u""), true, false, false, true},
        {"white label with only a privacy address", WhiteLabel(u"", u"https://brand.example/privacy"), false, false,
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        vxtest::TMeetingWindow meeting;
        meeting.Server.Services().SetTermsOfService(TermsPayload(content, u"v7"));
        ASSERT_TRUE(meeting.Serve([&](TvxMeetingState::TMeetingConfig& m) { m.OpenData = c.Open; }));
        TFormTermsOfService* terms = nullptr;
        bool textShown = false, tos = true, pp = false;
        String text;
        TSteps steps;
        steps.Then(
            "the terms", [&] { return (terms = FindForm<TFormTermsOfService>()) && OnScreen(terms); },
            [&] {
                textShown = terms->TextTerms->GetVisible();
                text = terms->TextTerms->GetText();
                tos = terms->LabelTOSLink->GetVisible();
                pp = terms->LabelPPLink->GetVisible();
                Screenshot(std::string("terms-") + c.Name + ".png");
                if (pp) ClickControl(*terms->LabelPPLink);
            });
        if (c.PPLink) steps.Then("the privacy page opened", [&] { return !opener.Opened().empty(); });
        steps.Then(
            "answer", [] { return true; }, [&] { ClickControl(c.Accept ? *terms->ButtonOK : *terms->ButtonCancel); });
        meeting.Arguments =
            std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{"hx", meeting.Link("ada", "Ada")});
        meeting.Main = std::make_unique<TFormMain>(nullptr);
        meeting.Main->Show();
        ASSERT_TRUE(steps.Run()) << steps.Failure();
        EXPECT_EQ(textShown, c.TextShown);
        EXPECT_EQ(tos, c.TOSLink);
        EXPECT_EQ(pp, c.PPLink);
        if (c.TextShown)
            EXPECT_EQ(
                text,
                String(u"Nutzungsbedingungen \u2013 gr\u00fc\u00dfe, \u03a9\u043f \U0001F600\nSecond line\nThird"));
        if (c.PPLink) EXPECT_EQ(opener.Opened(), "https://brand.example/privacy\n");
        if (c.Accept) {
            EXPECT_TRUE(RunUntil([] { return HasHXLogic() && HXLogic().GetConferenceHasOpened(); }, cWaitMs));
            EXPECT_EQ(GetHXSettings()->GetAgreedToTerms().GetValue(), u"v7");
        } else {
            // Declined: the window closes and the meeting is not entered.
            EXPECT_TRUE(RunUntil([&] { return meeting.Main->IsClosing() || !meeting.Main->GetVisible(); }, cWaitMs));
            EXPECT_FALSE(HasHXLogic() && HXLogic().GetConferenceHasOpened());
        }
        EXPECT_TRUE(meeting.Close(cWaitMs));
    }
}

// ---------------------------------------------------------------- guidance

// A step's arrow as the overlay draws it, in the overlay's coordinates (through the line's own turn): where
// the curve starts and ends, where it comes from into its end, the tip of its head, and whether its middle
// is painted in the line's white.
struct TArrowSeen {
    TPointF Start, End, EndControl, Tip;
    bool MiddlePainted = false;
};

struct TGuidanceSeen {
    std::vector<bool> Shown;
    std::vector<String> Numbers; // empty where the number is hidden
    std::vector<TRectF> Holes, Bubbles;
    std::vector<TRectF> ScreenHoles, ScreenBubbles; // in the overlay's coordinates
    std::vector<TArrowSeen> Arrows;
    float Width = 0;
};

TArrowSeen ReadArrow(TvxBezierLine& lLine, const TBitmap& lShot) {
    const TBezierCurve c = BezierLineCurve(lLine.GetWidth(), lLine.GetHeight(), lLine.GetDir(), lLine.GetStartAngle(),
                                           lLine.GetEndAngle());
    const auto head =
        BezierArrowHead(c, lLine.GetArrowLength(), lLine.GetArrowAngle(), lLine.GetDrawStroke().Thickness);
    TArrowSeen a{lLine.LocalToAbsolute(c.S), lLine.LocalToAbsolute(c.E), lLine.LocalToAbsolute(c.C2),
                 lLine.LocalToAbsolute(head[1])};
    const TPointF mid{(c.S.X + 3 * c.C1.X + 3 * c.C2.X + c.E.X) / 8, (c.S.Y + 3 * c.C1.Y + 3 * c.C2.Y + c.E.Y) / 8};
    const TPointF m = lLine.LocalToAbsolute(mid);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = int(m.X) + dx, y = int(m.Y) + dy;
            if (x < 0 || y < 0 || x >= lShot.GetWidth() || y >= lShot.GetHeight()) continue;
            const TAlphaColor p = lShot.GetPixel(x, y);
            if (((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) > 150) a.MiddlePainted = true;
        }
    return a;
}

// Every shown step's arrow runs from 150 px into the top of its bubble up to the middle of its hole's
// bottom edge, arrives going upwards, and its head points into the hole; its curve is painted.
void ExpectArrowsPointAtTheirButtons(const TGuidanceSeen& s) {
    for (size_t i = 0; i < s.Shown.size(); ++i) {
        if (!s.Shown[i]) continue;
        SCOPED_TRACE(i);
        const TRectF& hole = s.ScreenHoles[i];
        const TRectF& bubble = s.ScreenBubbles[i];
        const TArrowSeen& a = s.Arrows[i];
        EXPECT_NEAR(a.End.X, hole.CenterPoint().X, 1);
        EXPECT_NEAR(a.End.Y, hole.Bottom, 1);
        EXPECT_NEAR(a.Start.X, bubble.Left + 150, 1);
        EXPECT_NEAR(a.Start.Y, bubble.Top, 1);
        EXPECT_GT(a.EndControl.Y, a.End.Y) << "the curve comes up into its end";
        EXPECT_LE(a.Tip.Y, a.End.Y + 0.5f) << "the head points up";
        EXPECT_GE(a.Tip.Y, hole.Top);
        EXPECT_NEAR(a.Tip.X, a.End.X, 1);
        EXPECT_TRUE(a.MiddlePainted);
        // The whole bubble, its text with it, lies inside the window.
        EXPECT_GE(bubble.Left, 0);
        EXPECT_LE(bubble.Right, s.Width);
    }
}

TGuidanceSeen ReadGuidance(TFrameGuidance& g) {
    TGuidanceSeen s;
    TCommonCustomForm* form = FormOfObject(&g);
    const auto shot = form->MakeScreenshot(1);
    s.Width = float(form->GetClientWidth());
    for (int i = 0; i < TFrameGuidance::cSteps; ++i) {
        const size_t n = size_t(i);
        s.Shown.push_back(g.LayoutContentN[n]->GetVisible());
        s.Numbers.push_back(i < 3 && g.LabelNo[n]->GetVisible() ? g.LabelNo[n]->GetText() : String());
        s.Holes.push_back(g.Layouts[n]->GetBoundsRect());
        s.Bubbles.push_back(g.LayoutContentN[n]->GetBoundsRect());
        s.ScreenHoles.push_back(g.Layouts[n]->GetAbsoluteRect());
        s.ScreenBubbles.push_back(g.LayoutContentN[n]->GetAbsoluteRect());
        s.Arrows.push_back(ReadArrow(*g.BezierLine[n], *shot));
    }
    return s;
}

// Tips from the Help menu: a host sees the side menu, invite and share steps numbered 1, 2, 3 and no
// device step; "Do not show this again" is stored as the user leaves it; full screen closes the tips.
TEST_F(SmallWindowsProgram, TheHostsTipsNumberThreeStepsRememberTheAnswerAndCloseForFullScreen) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    ASSERT_TRUE(f.MenuItemHelpTips->GetVisible());
    ASSERT_TRUE(f.ButtonInvite->ParentedVisible() && f.ButtonShare->ParentedVisible()) << "all the host's buttons";
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.ButtonSideMenu)});

    TGuidanceSeen seen;
    bool startChecked = false;
    TSteps steps;
    Choose(steps, *f.MenuItemHelp, *f.MenuItemHelpTips);
    TFormGuidance* g = nullptr;
    steps.Then(
        "the tips",
        [&] { return (g = TFormGuidance::Current()) && g->FrameGuidance->GetVisible() && TipsCoverTheWindow(g, f); },
        [&] {
            g->FrameGuidance->UpdateControls();
            seen = ReadGuidance(*g->FrameGuidance);
            startChecked = g->FrameGuidance->CheckBoxShow->GetIsChecked();
            Screenshot("guidance-host.png");
            ClickControl(*g->FrameGuidance->CheckBoxShow);
        });
    steps.Then(
        "unticked", [&] { return !g->FrameGuidance->CheckBoxShow->GetIsChecked(); },
        [&] { ClickControl(*g->FrameGuidance->ButtonClose); });
    steps.Then("closed", [&] { return TFormGuidance::Current() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(seen.Shown, (std::vector<bool>{true, true, true, false, f.ButtonMyAudioSettings->ParentedVisible()}));
    EXPECT_EQ(seen.Numbers, (std::vector<String>{u"1", u"2", u"3", u"", u""}));
    EXPECT_TRUE(startChecked) << "checked as designed while nothing is stored";
    // Each hole lies over its button.
    const TRectF invite = f.GetGuidanceInviteButtonRect();
    EXPECT_NEAR(seen.Holes[1].Left, invite.Left, 1);
    EXPECT_NEAR(seen.Holes[1].Top, invite.Top, 1);
    ExpectArrowsPointAtTheirButtons(seen);
    const THXSettingsDao& dao = GetSettingsDao();
    EXPECT_TRUE(dao.ExistGuidanceVerification());
    EXPECT_FALSE(dao.GetGuidanceVerification()) << "stored as the user left it";

    // Again from the menu: the box starts as stored; the window goes full screen (as when a followed
    // layout asks for it) and the tips close.
    TSteps again;
    Choose(again, *f.MenuItemHelp, *f.MenuItemHelpTips);
    again.Then(
        "the tips again", [&] { return (g = TFormGuidance::Current()) && OnScreen(g); },
        [&] {
            startChecked = g->FrameGuidance->CheckBoxShow->GetIsChecked();
            LayoutManager()->SetFullScreen(true);
        });
    again.Then("closed by full screen", [&] { return TFormGuidance::Current() == nullptr; });
    ASSERT_TRUE(again.Run()) << again.Failure();
    EXPECT_FALSE(startChecked);
    EXPECT_TRUE(f.IsFullScreenBarVisible() || LayoutManager()->IsFullScreen());
    LayoutManager()->SetFullScreen(false);

    // Shown automatically (as the logic asks once the layout is in) and closed: a second automatic
    // request shows nothing.
    TSteps automatic;
    automatic.Then(
        "auto", [] { return true; }, [&] { TThread::ForceQueue(nullptr, [&] { f.ShowGuidance(true); }); });
    automatic.Then(
        "shown",
        // Shown right after full screen ended: the tips follow the window until it is maximised again.
        [&] { return (g = TFormGuidance::Current()) && TipsCoverTheWindow(g, f); },
        [&] { ClickControl(*g->FrameGuidance->ButtonClose); });
    automatic.Then(
        "closed", [&] { return TFormGuidance::Current() == nullptr; },
        [&] { TThread::ForceQueue(nullptr, [&] { f.ShowGuidance(true); }); });
    ASSERT_TRUE(automatic.Run()) << automatic.Failure();
    EXPECT_FALSE(RunUntil([] { return TFormGuidance::Current() != nullptr; }, 1500)) << "not a second time";
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// A participant's tips: every step whose button shows, none numbered, each bubble at its offset from its
// button (never left of the window) and none over another.
TEST_F(SmallWindowsProgram, AParticipantsTipsShowAllStepsUnnumberedInsideTheWindow) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve([](TvxMeetingState::TMeetingConfig& m) { m.Hosts.clear(); }));
    ASSERT_TRUE(Open(meeting, false));
    TFormMain& f = *meeting.Main;
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.ButtonSideMenu)});
    TGuidanceSeen seen;
    TSteps steps;
    Choose(steps, *f.MenuItemHelp, *f.MenuItemHelpTips);
    TFormGuidance* g = nullptr;
    steps.Then(
        "the tips", [&] { return (g = TFormGuidance::Current()) && TipsCoverTheWindow(g, f); },
        [&] {
            g->FrameGuidance->UpdateControls();
            seen = ReadGuidance(*g->FrameGuidance);
            Screenshot("guidance-participant.png");
            ClickControl(*g->FrameGuidance->ButtonClose);
        });
    steps.Then("closed", [&] { return TFormGuidance::Current() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    const std::vector<TControl*> targets = {f.ButtonSideMenu, f.ButtonNewChat, f.ButtonRaiseHand, f.FlowLayoutMyDevices,
                                            f.ButtonMyAudioSettings};
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(seen.Shown[i], targets[i]->ParentedVisible()) << i;
    EXPECT_EQ(seen.Numbers, (std::vector<String>(5)));
    // Offsets left of the button: (-525, 107), (-274, 243), (-268, 125), (-392, 374) for steps 2 to 5.
    const float offsets[] = {8, -525, -274, -268, -392};
    for (size_t i = 0; i < 5; ++i) {
        if (!seen.Shown[i]) continue;
        EXPECT_NEAR(seen.Bubbles[i].Left, std::max(seen.Holes[i].Left + offsets[i], 0.f), 0.5) << i;
        // No bubble lies on another.
        for (size_t j = 0; j < i; ++j)
            if (seen.Shown[j]) EXPECT_TRUE(TRectF::Intersect(seen.Bubbles[i], seen.Bubbles[j]).IsEmpty()) << i << j;
    }
    ExpectArrowsPointAtTheirButtons(seen);
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// Where a step's parts go: a bubble that would start left of or above the frame starts at its edge; the
// arrow runs from the hole's centre to 150 px into the bubble, turned when the bubble lies to the right.
TEST(GuidanceStep, BubbleStaysInsideTheFrameAndTheArrowTakesItsSide) {
    const struct {
        float X0, Y0;
        TPointF Offset;
        TRectF Bubble, Line;
        bool Positive;
    } cases[] = {
        {300, 10, {-525, 107}, {0, 147, 480, 257}, {150, 40, 320, 147}, true},    // clamped at the left edge
        {600, 10, {-100, 124}, {500, 164, 980, 274}, {620, 40, 650, 164}, false}, // the bubble's anchor right of the
                                                                                  // hole
        {10, 10, {107, 240}, {117, 280, 597, 390}, {30, 40, 267, 280}, false},    // right: the turned arrow
        {10, 40, {8, -100}, {18, 30, 498, 140}, {30, 70, 168, 30}, false}, // raised no higher than the frame allows
    };
    for (const auto& c : cases) {
        const TGuidanceStepPlace p = GuidanceStepPlace(c.X0, c.Y0, 40, 30, c.Offset);
        EXPECT_EQ(p.Hole, (TRectF{c.X0, c.Y0, c.X0 + 40, c.Y0 + 30}));
        EXPECT_EQ(p.Bubble, c.Bubble) << c.X0;
        EXPECT_EQ(p.Line, c.Line) << c.X0;
        EXPECT_EQ(p.PositiveLine, c.Positive) << c.X0;
    }
}

// ---------------------------------------------------------------- the join message

// The meeting's conference data with an HTML join message, as the service sends it on entry.
TBytes JoinMessageData(const String& lHtml) {
    TMessageTemplate message;
    message.SetConferenceMessageType(cmtJoinMessage);
    message.SetIsDefault(true);
    message.SetContentType(ctHTML);
    message.SetMessage(lHtml);
    TvxExtensibleStringSetter w;
    w.SetGUID(3080, TGUID{}); // no chosen message: the default join message shows
    w.SetByteArray(3085, message.ToData());
    return w.ToByteArray();
}

// The welcome page shows an HTML join message formatted; a click on a web or mail link opens it with the
// desktop's opener, and a link of any other scheme opens nothing.
TEST_F(SmallWindowsProgram, TheJoinMessageShowsAsHtmlAndOnlyItsWebAndMailLinksReachTheDesktop) {
    TFakeOpener opener;
    const String cMail = u"MAILTO:host@example.org";
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve([&](TvxMeetingState::TMeetingConfig& m) {
        m.ConferenceData = JoinMessageData(u"<h2>Weekly</h2><p><a href=\"file:///etc/passwd\">Notes</a></p>"
                                           u"<p><a href=\"javascript:alert(1)\">Run</a></p>"
                                           u"<p><a href=\"vx-tool:--help\">Tool</a></p>"
                                           u"<p><a href=\"https://example.org/agenda?a=1&amp;b=2\">Agenda</a></p>"
                                           u"<p><a href=\"" +
                                           cMail + u"\">Write to the host</a></p>");
    }));
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    TvxHtmlViewer& viewer = *f.HtmlViewerJoinMessage;
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.ButtonSideMenu)});
    // A click on the middle of the link to that address (the view stays at the top).
    const auto clickLink = [&](const String& lHref) { EXPECT_TRUE(ClickLink(viewer, lHref)) << UTF8Encode(lHref); };
    TSteps steps;
    steps.Then(
        "the message shown",
        [&] {
            return viewer.ParentedVisible() && !f.MemoJoinMessage->GetVisible() && OnScreen(&f) &&
                   LinkBox(viewer, cMail);
        },
        [&] {
            Screenshot("join-message-html.png");
            for (const char16_t* href : {u"file:///etc/passwd", u"javascript:alert(1)", u"vx-tool:--help"})
                clickLink(href);
            clickLink(u"https://example.org/agenda?a=1&b=2");
        });
    steps.Then(
        "the web link opened", [&] { return !opener.Opened().empty(); }, [&] { clickLink(cMail); });
    steps.Then("the mail link opened", [&] { return opener.Opened().find("MAILTO") != std::string::npos; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(opener.Opened(), "https://example.org/agenda?a=1&b=2\nMAILTO:host@example.org\n");
    EXPECT_EQ(viewer.GetViewportPosition().Y, 0) << "no link of the message is a place in it";
}

// The waiting room's HTML deny message: a click on a web or mail link opens it with the desktop's opener, a link
// of any other scheme opens nothing. The window comes and goes as the logic shows it and lets the user in.
TEST_F(SmallWindowsProgram, TheWaitingRoomsDenyMessageOpensOnlyItsWebAndMailLinksOnTheDesktop) {
    TFakeOpener opener;
    const String cWeb = u"http://example.org/wait", cMail = u"mailto:host@example.org?subject=Waiting";
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    // The meeting's deny message, as its data brings it.
    auto* deny = new TMessageTemplate;
    deny->SetConferenceMessageType(cmtDenyMessage);
    deny->SetIsDefault(true);
    deny->SetContentType(ctHTML);
    deny->SetMessage(u"<p>The host lets you in soon.</p>" + LinksHtml(RefusedLinks()) + LinksHtml({cWeb, cMail}));
    meeting.Engine().GetData().GetMessageTemplates().Add(deny);
    TViewsFactory factory;
    IViewWaitingRoom* view = nullptr;
    bool isNew = false;
    ASSERT_TRUE(factory.GetWaitingRoomView(false, view, isNew));
    auto* room = dynamic_cast<TFormWaitingRoom*>(view);
    ASSERT_NE(room, nullptr);
    TvxHtmlViewer& viewer = room->GetHtmlViewerDenyMessage();
    const auto clickLink = [&](const String& lHref) { EXPECT_TRUE(ClickLink(viewer, lHref)) << UTF8Encode(lHref); };
    TSteps steps;
    steps.Then(
        "the message shown", [&] { return OnScreen(room) && viewer.ParentedVisible() && LinkBox(viewer, cMail); },
        [&] {
            Screenshot("waiting-room-deny-links.png");
            for (const String& href : RefusedLinks())
                clickLink(href);
            clickLink(cWeb);
        });
    steps.Then(
        "the web link opened", [&] { return !opener.Opened().empty(); }, [&] { clickLink(cMail); });
    steps.Then(
        "the mail link opened", [&] { return opener.Opened().find("mailto") != std::string::npos; },
        [&] { room->CloseWaitingRoom(); });
    steps.Then("let in", [&] { return !factory.HasWaitingRoomView(); });
    room->ShowWaitingRoom();
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(opener.Opened(), UTF8Encode(cWeb + u"\n" + cMail + u"\n"));
}

// ---------------------------------------------------------------- About and legal notices

// Help > About shows the product, its version and copyright and the service's address; its legal-notices
// link opens the notices, whose Copy puts their whole text on the clipboard.
TEST_F(SmallWindowsProgram, AboutShowsTheProductAndOpensTheLegalNoticesWhoseTextCopies) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(Open(meeting));
    TFormMain& f = *meeting.Main;
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.ButtonSideMenu)});
    TFormAbout* about = nullptr;
    TFormLegalNotices* notices = nullptr;
    String version, website, copied, memo;
    bool copyright = false;
    TSteps steps;
    Choose(steps, *f.MenuItemHelp, *f.MenuItemAboutQuorvaneWin);
    steps.Then(
        "About", [&] { return (about = FindForm<TFormAbout>()) && OnScreen(about); },
        [&] {
            version = about->LabelVersion->GetText();
            website = about->LabelWebSite->GetText();
            copyright = about->LabelCopyright->GetVisible();
            Screenshot("about.png");
            ClickControl(*about->LabelLegalNotices);
        });
    steps.Then(
        "notices", [&] { return (notices = FindForm<TFormLegalNotices>()) && OnScreen(notices); },
        [&] {
            memo = notices->MemoNotices->GetLines().GetTextStr();
            Screenshot("legal-notices.png");
            ClickControl(*notices->ButtonCopy);
        });
    steps.Then(
        "copied", [&] { return vxFMXClipboard().HasText(); },
        [&] {
            copied = vxFMXClipboard().GetText();
            ClickControl(*notices->ButtonClose);
        });
    steps.Then(
        "notices closed", [&] { return FindForm<TFormLegalNotices>() == nullptr && OnScreen(about); },
        [&] { ClickControl(*about->ButtonClose); });
    steps.Then("About closed", [&] { return FindForm<TFormAbout>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    const String product = HXLogic().GetProductName();
    EXPECT_EQ(version.rfind(product + u" Version ", 0), 0u) << UTF8Encode(version);
    EXPECT_EQ(website, u"https://www.quorvane.com");
    EXPECT_TRUE(copyright);
    EXPECT_NE(memo.find(u"MuPDF"), String::npos);
    EXPECT_NE(memo.find(u"All Rights Reserved."), String::npos);
    EXPECT_EQ(TrimRight(copied), TrimRight(memo));
    EXPECT_TRUE(meeting.Close(cWaitMs));
}

// The About window itself: the home address is cut after 50 characters and opened whole; an empty
// copyright hides its line; a logo is taken only as PNG or JPEG, and the AECM edition shows its own logo.
TEST_F(SmallWindowsProgram, AboutCutsLongAddressesHidesAnEmptyCopyrightAndTakesOnlyPictures) {
    const String fifty = u"https://brand.example/" + String(28, u'a');
    ASSERT_EQ(fifty.size(), 50u);
    const String fiftyOne = fifty + u"b";
    EXPECT_EQ(AboutWebSiteText(fifty), fifty);
    EXPECT_EQ(AboutWebSiteText(fiftyOne), fifty + u"...");

    TFakeOpener opener;
    TForm owner;
    {
        TFormAbout about(&owner, u"Acme", u"", fiftyOne, u"", u"", false);
        EXPECT_EQ(about.GetCaption(), u"Acme");
        EXPECT_FALSE(about.LabelCopyright->GetVisible());
        EXPECT_EQ(about.LabelWebSite->GetText(), fifty + u"...");
        about.Show();
        TSteps steps;
        steps.Then(
            "shown", [&] { return OnScreen(&about); },
            [&] {
                Screenshot("about-white-label.png");
                ClickControl(*about.LabelWebSite);
            });
        steps.Then("opened", [&] { return !opener.Opened().empty(); });
        ASSERT_TRUE(steps.Run()) << steps.Failure();
        EXPECT_EQ(opener.Opened(), UTF8Encode(fiftyOne) + "\n") << "the whole address";
        about.Hide();
    }

    // A 3 x 2 PNG is taken; a GIF (not a format the window takes) leaves the designed logo and is logged.
    TBitmap png(3, 2);
    png.Clear(TAlphaColors::Red);
    TBytesStream stream;
    ASSERT_TRUE(png.SaveToStream(stream));
    const TBytes pngBytes = stream.Bytes();
    const TBytes pngBase64 = Base64EncodeBytes(pngBytes);
    const std::string pngText(pngBase64.begin(), pngBase64.end());
    const String gif = u"R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";
    {
        TFormAbout about(&owner, u"Acme", u"(c) Acme", u"", UTF8Decode(pngText), u"", false);
        EXPECT_TRUE(about.LabelCopyright->GetVisible());
        EXPECT_EQ(about.ImageQVLogo->GetBitmap().GetWidth(), 3);
    }
    {
        vxtest::ExpectLoggedExceptions logged(u"Create", 1);
        TFormAbout about(&owner, u"Acme", u"", u"", u"", gif, false);
        EXPECT_TRUE(about.ImageHalvernLogo->GetBitmap().IsEmpty()) << "the designed logo stays";
    }
    {
        TFormAbout about(&owner, u"Acme", u"", u"", UTF8Decode(pngText), u"", true);
        EXPECT_GT(about.ImageQVLogo->GetBitmap().GetWidth(), 3) << "the AECM logo, whatever was given";
    }
}

} // namespace
