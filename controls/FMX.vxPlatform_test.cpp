// The platform object: cursors, shortcut texts and full screen in the offscreen layer; monitors, work
// areas and the display rules on a real X server with two monitors.
#include "controls/FMX.vxPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "controls/FMX.vxPlatform.Linux.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

void InitGui() {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
}

// The platform object for one test; the layer's own cursor service comes back at the end.
class PlatformFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        InitGui();
        TvxPlatformLinux::SetResourceFolder(UTF8Decode(FDir.Path()) + u"/");
        for (auto [name, size] : {std::pair{"hand", 16}, {"pen", 24}}) {
            TBitmap b(size, size);
            ASSERT_TRUE(b.SaveToFile(UTF8Decode(FDir.File(std::string(name) + ".png"))));
        }
    }
    void TearDown() override {
        FreeVxPlatform();
        TvxPlatformLinux::SetResourceFolder({});
    }
    vxtest::TempDir FDir;
};

using Platform = PlatformFixture;

TEST_F(Platform, CursorsAreNumberedFromOneAndOnlyKnownNumbersChangeTheCursor) {
    TvxPlatform& p = vxPlatform();
    EXPECT_EQ(p.CreateCursor(u"hand"), 1);
    EXPECT_EQ(p.CreateCursor(u"pen", TPointF(3, 4)), 2);
    EXPECT_EQ(p.CreateCursor(u"missing"), 3); // the number is used up all the same
    EXPECT_EQ(p.CreateCursor(u"hand"), 4);

    TForm form(nullptr);
    form.SetBounds(10, 10, 200, 100);
    form.Show();
    ASSERT_NE(form.GetHandle(), nullptr);
    TCursorTargetScope target(&form);
    struct {
        TCursor Set;
        bool Custom;
        TCursor Standard;
        int Width;
    } const cases[] = {
        {1, true, 0, 16},
        {crNone, true, 0, 16}, // "no cursor" keeps the one shown
        {3, true, 0, 16},      // a number without a cursor keeps it too
        {crIBeam, false, crIBeam, 0},
        {2, true, 0, 24},
        {99, true, 0, 24},
        {crDefault, false, crArrow, 0},
        {crHandPoint, false, crHandPoint, 0},
    };
    for (const auto& c : cases) {
        p.SetCursor(c.Set);
        const TNativeCursor shown = FmxDesktop::WindowCursor(form);
        EXPECT_EQ(shown.Custom, c.Custom) << "cursor " << c.Set;
        if (c.Custom)
            EXPECT_EQ(shown.Width, c.Width) << "cursor " << c.Set;
        else
            EXPECT_EQ(shown.Standard, c.Standard) << "cursor " << c.Set;
    }
    form.Hide();
}

TEST_F(Platform, AControlsCursorReachesTheWindowThroughThePlatform) {
    TvxPlatform& p = vxPlatform();
    const TCursor hand = p.CreateCursor(u"hand");
    TForm form(nullptr);
    form.SetBounds(10, 10, 200, 100);
    auto* box = new TControl(&form);
    box->SetParent(&form);
    box->SetBoundsRect(TRectF(0, 0, 100, 100));
    box->SetCursor(hand);
    form.Show();
    form.MouseMove({}, 50, 50);
    EXPECT_EQ(p.GetCursor(), hand);
    EXPECT_TRUE(FmxDesktop::WindowCursor(form).Custom);
    form.MouseMove({}, 150, 50); // off the box: the form's default, the arrow
    EXPECT_EQ(p.GetCursor(), crArrow);
    EXPECT_FALSE(FmxDesktop::WindowCursor(form).Custom);
    form.Hide();
}

TEST_F(Platform, NumericPadShortcutTexts) {
    TvxPlatform& p = vxPlatform();
    EXPECT_EQ(p.ShortCutToText(scCtrl | (vkNumpad0 + 5)), u"Ctrl+Num 5");
    EXPECT_EQ(p.ShortCutToText(vkNumpad0), u"Num 0");
    EXPECT_EQ(p.ShortCutToText(scShift | scAlt | vkNumpad9), u"Shift+Alt+Num 9");
    EXPECT_EQ(p.ShortCutToText(scCtrl | vkDivide), u"Num /"); // no modifier word
    EXPECT_EQ(p.ShortCutToText(scShift | scCtrl | 'A'), u"Shift+Ctrl+A");
    EXPECT_EQ(p.ShortCutToText(vkF1 + 4), u"F5");

    EXPECT_EQ(p.TextToShortCut(u"[Ext] Ctrl+Num 5"), scCtrl | (vkNumpad0 + 5));
    EXPECT_EQ(p.TextToShortCut(u"Shift+Num 0"), scShift | vkNumpad0);
    EXPECT_EQ(p.TextToShortCut(u"Ctrl+Alt+K"), scCtrl | scAlt | 'K');
    EXPECT_EQ(p.TextToShortCut(u"Num /"), vkSlash); // only a digit turns into a numeric-pad key
    EXPECT_EQ(p.TextToShortCut(u"nonsense"), 0);
    for (TShortCut s : {TShortCut(scCtrl | (vkNumpad0 + 7)), TShortCut(scAlt | 'Z'), TShortCut(vkF1 + 11)})
        EXPECT_EQ(p.TextToShortCut(p.ShortCutToText(s)), s) << s;
}

TEST_F(Platform, FullScreenIsAppliedAndReportedOncePerChange) {
    TvxPlatform& p = vxPlatform();
    TForm form(nullptr);
    std::vector<bool> changes;
    p.OnFullScreenChanging = [&](TCommonCustomForm* f, bool on) {
        EXPECT_EQ(f, &form);
        EXPECT_EQ(f->GetFullScreen(), on); // raised after the form changed
        changes.push_back(on);
    };
    p.SetFullScreen(nullptr, true);
    EXPECT_FALSE(p.IsFullScreen(&form));
    p.SetFullScreen(&form, true);
    p.SetFullScreen(&form, true);
    EXPECT_TRUE(p.IsFullScreen(&form));
    p.SetFullScreen(&form, false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(form.GetFullScreen());
    p.OnFullScreenChanging = nullptr;
}

// A freed form's state goes with it: a new form made at the same address is not full screen, and a form
// that outlives the platform object is freed without telling it.
TEST_F(Platform, AFreedFormsFullScreenStateGoesWithIt) {
    TvxPlatform& p = vxPlatform();
    void* place = ::operator new(sizeof(TForm));
    TForm* first = new (place) TForm(nullptr);
    p.SetFullScreen(first, true);
    ASSERT_TRUE(p.IsFullScreen(first));
    first->~TForm();
    TForm* second = new (place) TForm(nullptr);
    EXPECT_FALSE(p.IsFullScreen(second));
    p.SetFullScreen(second, true);
    FreeVxPlatform();
    second->~TForm();
    ::operator delete(place);
}

TEST_F(Platform, ParentFormsAndNeutralAnswersWithoutWindows) {
    TvxPlatform& p = vxPlatform();
    TForm form(nullptr);
    auto* outer = new TControl(&form);
    outer->SetParent(&form);
    auto* inner = new TControl(&form);
    inner->SetParent(outer);
    TControl orphan(nullptr);
    EXPECT_EQ(TvxPlatform::GetParentForm(inner), &form);
    EXPECT_EQ(TvxPlatform::GetParentForm(&form), &form);
    EXPECT_EQ(TvxPlatform::GetParentForm(&orphan), nullptr);
    EXPECT_EQ(TvxPlatform::GetParentForm(nullptr), nullptr);
    // No main form: nothing to minimise or restore.
    EXPECT_FALSE(p.IsMinimizedApp());
    p.MinimizeApp();
    p.RestoreApp();
    EXPECT_GT(p.GetPixelsPerInch(), 0);
    EXPECT_EQ(p.GetIcon32().GetWidth(), 32); // no icon file: an empty 32 x 32 picture
}

// ---------------------------------------------------------------- two monitors under Xvfb

int RunTool(const std::vector<std::string>& argv) {
    std::string out;
    const int rc = vxtest::RunCommand(argv, &out, 20000);
    EXPECT_EQ(rc, 0) << argv[0] << " " << argv[1] << ": " << out;
    return rc;
}

bool HasLine(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST(PlatformMonitors, EdgeAndMajorityRulesWorkAreasAndResetOnTwoMonitors) {
    for (const char* program : {"Xvfb", "xrandr", "xprop", "xmessage", "xwininfo"})
        VX_REQUIRE_PROGRAM(program);
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("4000x1080x24")) << x.Log();
    const std::string xrandr = vxtest::FindProgram("xrandr");
    ASSERT_EQ(RunTool({xrandr, "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"}), 0);
    ASSERT_EQ(RunTool({xrandr, "--setmonitor", "RIGHT", "1920/508x1080/286+1920+0", "none"}), 0);

    // What a window manager publishes, written by the test so that no manager's timing enters: a work
    // area without the 40 rows of a bottom panel, and the panel window in the stacking list.
    vxtest::ChildProcess panel;
    ASSERT_TRUE(
        panel.Start({vxtest::FindProgram("xmessage"), "-name", "vxpanel", "-geometry", "200x40+0+1040", "panel"},
                    dir.File("panel.log")));
    std::string info;
    const std::regex idRe("Window id: (0x[0-9a-f]+)");
    std::smatch id;
    ASSERT_TRUE(RunUntil(
        [&] {
            return vxtest::RunCommand({vxtest::FindProgram("xwininfo"), "-name", "vxpanel"}, &info, 5000) == 0 &&
                   info.find("IsViewable") != std::string::npos && std::regex_search(info, id, idRe);
        },
        20000))
        << info << vxtest::ReadFileBytes(dir.File("panel.log"));
    const std::string xprop = vxtest::FindProgram("xprop");
    ASSERT_EQ(RunTool({xprop, "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0,0,3840,1040"}), 0);
    ASSERT_EQ(RunTool({xprop, "-root", "-f", "_NET_CLIENT_LIST_STACKING", "32c", "-set", "_NET_CLIENT_LIST_STACKING",
                       id[1].str()}),
              0);

    vxtest::ChildProcess probe;
    const std::string out = dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_CONTROLS_MONITOR_PROBE, dir.Path()}, out));
    auto reached = [&](const char* phase) {
        return RunUntil([&] { return HasLine(vxtest::ReadFileBytes(out), phase) || probe.Wait(0) != -1; }, 60000) &&
               HasLine(vxtest::ReadFileBytes(out), phase);
    };
    ASSERT_TRUE(reached("phase1")) << vxtest::ReadFileBytes(out);
    std::string text = vxtest::ReadFileBytes(out);
    for (const char* line : {
             "count 2", "monitor 0 0,0,1920,1080 work 0,0,1920,1040 primary 1",
             "monitor 1 1920,0,3840,1080 work 1920,0,3840,1040 primary 0",
             "desktop 0,0,3840,1080 workarea 0,0,1920,1040", "point 0,0 0", "point 1919,500 0",
             "point 1920,500 1", // the right edge of the left monitor belongs to the right one
             "point 3839,1079 1", "point 3840,10 -1",
             "form 1820,100,2020,200 0", // half on each: the one enumerated first
             "form 1900,100,2100,200 1",
             "form 5000,5000,5100,5100 0", // off every monitor: the primary one
             "form nil 0", "index error List index out of bounds (2)",
             "slash 191",                      // '/' on the server's US layout: the unshifted slash key
             "window vxpanel Xmessage 200x40", // through the system helpers
         })
        EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;

    ASSERT_EQ(RunTool({xrandr, "--delmonitor", "RIGHT"}), 0);
    std::ofstream(dir.File("go1")).put('\n');
    ASSERT_TRUE(reached("phase2")) << vxtest::ReadFileBytes(out);
    text = vxtest::ReadFileBytes(out);
    EXPECT_TRUE(HasLine(text, "cached 2")) << text; // not seen before ResetMonitor
    EXPECT_TRUE(HasLine(text, "reset 1")) << text;

    // Back with a gap of 80 pixels between the two.
    ASSERT_EQ(RunTool({xrandr, "--setmonitor", "RIGHT", "1920/508x1080/286+2000+0", "none"}), 0);
    std::ofstream(dir.File("go2")).put('\n');
    ASSERT_TRUE(reached("phase3")) << vxtest::ReadFileBytes(out);
    text = vxtest::ReadFileBytes(out);
    for (const char* line : {"display 100,100 0", "display 1950,500 0", "display 1960,500 0" /* a tie */,
                             "display 1970,500 1", "display 2500,100 1", "display error List index out of bounds (2)"})
        EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
    EXPECT_EQ(probe.Wait(20000), 0) << text;
}

} // namespace
