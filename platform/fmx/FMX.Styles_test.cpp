// Style files, lookups and the default style.
#include "platform/fmx/FMX.Styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// Fixture that puts the animations on a clock the tests move by hand, so a colour halfway through
// a transition can be probed without waiting. A test changes state (mouse, checked flag), calls
// Advance, then reads pixels from a fresh screenshot.
struct FmxStyles : ::testing::Test {
    // Fake time in the unit of an animation's Duration: with Duration=1, Advance(0.5) lands
    // halfway. The start value itself doesn't matter, since the tests depend on differences.
    double Now = 1000;
    void SetUp() override {
        fmxtest::InitGui();
        // The lambda captures the fixture and reads Now when called, so a later Advance is seen
        // without installing the clock again.
        SetAnimationClock([this] { return Now; });
    }
    // Both the application's style and the animation clock outlive a single test. A style left
    // behind would change the next test's look, and the clock's lambda would point at a destroyed
    // fixture.
    void TearDown() override {
        TStyleManager::ResetStyle();
        SetAnimationClock(nullptr);
    }
    // Moves the clock first and then runs one animation step, so the animations see the whole jump
    // at once. A step longer than the Duration therefore lands on the end value instead of passing
    // through the ones between.
    void Advance(double s) {
        Now += s;
        TAnimation::ProcessAnimations();
    }
};

// The header has to be the first line, so the raw string starts right after the bracket. The
// background spans the whole control, with the marker over its left 10 units. The colours are
// opaque and far apart, which lets the tests compare pixels exactly. The alias stands last because
// it can name just a style above it.
const char* const cBoxStyle = R"(vxstyle 1
# a panel look for the tests
TLayout BoxStyle
  TRectangle background Align=Contents Fill.Color=#FF2040C0 Stroke.Kind=None
    TColorAnimation Duration=1 PropertyName=Fill.Color StartValue=#FF2040C0 StopValue=#FFC04020 Trigger="IsMouseOver=true" TriggerInverse="IsMouseOver=false"
  TRectangle marker Align=Left Width=10 Fill.Color=#FF00FF00 Stroke.Kind=None
  TText text Align=Client Text="a b" Color=#FFFFFFFF
alias OtherBoxStyle BoxStyle
)";

// Takes a new screenshot per call, so it shows the form as it is now. The point is given in form
// units and scaled to a pixel: (30, 5) at scale 2 reads pixel (60, 10). Probing many points this
// way is costly; take one screenshot and keep it instead.
TAlphaColor Pixel(TForm& form, float scale, int x, int y) {
    return form.MakeScreenshot(scale)->GetPixel(int(float(x) * scale), int(float(y) * scale));
}

// Two panels share one style, spelled in different case, and lie side by side: a covers x 0 to
// 100, b covers 100 to 200. What is done to the parts of one must not show in the other.
TEST_F(FmxStyles, LookupClonesTheStyleAndItsPartsCanBeFoundHiddenAndMoved) {
    auto book = std::make_unique<TStyleBook>();
    ASSERT_TRUE(book->LoadFromText(UTF8Decode(cBoxStyle))) << UTF8Encode(book->GetLastError());
    EXPECT_TRUE(book->Contains(u"boxstyle"));
    EXPECT_TRUE(book->Contains(u"OTHERBOXSTYLE"));
    // The book moves into the manager and is empty here afterwards, so checks on its contents have
    // to come before this.
    TStyleManager::SetStyle(std::move(book));

    TForm form;
    form.SetBounds(0, 0, 200, 100);
    auto* a = new TPanel(&form);
    a->SetStyleLookup(u"BOXSTYLE");
    a->SetBoundsRect({0, 0, 100, 50});
    a->SetParent(&form);
    auto* b = new TPanel(&form);
    b->SetStyleLookup(u"boxstyle");
    b->SetBoundsRect({100, 0, 200, 50});
    b->SetParent(&form);
    // Taken for its effect, not its picture: the style parts are looked up after the form has been
    // painted once.
    form.MakeScreenshot(1);
    // ASSERT rather than EXPECT, because the following lines go on to use the parts and would be
    // meaningless without a style.
    ASSERT_NE(a->GetResourceLink(), nullptr);
    ASSERT_NE(b->GetResourceLink(), nullptr);
    auto* markerA = a->FindStyleResource(u"Marker")->AsControl();
    auto* markerB = b->FindStyleResource(u"marker")->AsControl();
    ASSERT_NE(markerA, nullptr);
    EXPECT_NE(markerA, markerB) << "each control gets its own copy";
    EXPECT_EQ(a->FindStyleResource(u"nothing"), nullptr);

    // Both probes lie in panel a: x=5 is inside the 10-unit marker, while x=30 is past it and y=5
    // stays near the top edge. At scale 2 they read pixels (10, 50) and (60, 10), which shows that
    // the parts scale with the form.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(Pixel(form, scale, 5, 25), 0xFF00FF00u) << "the marker";
        EXPECT_EQ(Pixel(form, scale, 30, 5), 0xFF2040C0u) << "the background";
    }
    // The background is aligned to the contents and so also lies beneath the marker; hiding the
    // marker uncovers it at the same point.
    markerA->SetVisible(false);
    EXPECT_EQ(Pixel(form, 1, 5, 25), 0xFF2040C0u) << "hidden, the background shows";
    // A left margin of 20 pushes the 10-unit marker from 100..110 to 120..130 in form units. So
    // x=105 now shows the background and x=125 the marker.
    markerB->GetMargins().SetRect({20, 0, 0, 0});
    EXPECT_EQ(Pixel(form, 1, 105, 25), 0xFF2040C0u);
    EXPECT_EQ(Pixel(form, 1, 125, 25), 0xFF00FF00u) << "re-margined";
    form.MakeScreenshot(2)->SaveToFile(UTF8Decode(fmxtest::Artefact("style_parts_scale2.png")));

    // The hover trigger of the style changes the look, on the injected clock.
    form.MouseMove({}, 50, 25);
    // Half of the one-second Duration. The blended value isn't pinned down, just that it is
    // neither end colour, so the test doesn't depend on how the colours are interpolated.
    Advance(0.5);
    const TAlphaColor half = Pixel(form, 1, 30, 5);
    EXPECT_NE(half, 0xFF2040C0u);
    EXPECT_NE(half, 0xFFC04020u);
    // Now 1.5 s after the hover began, past the Duration, so the colour has to be exactly the
    // StopValue.
    Advance(1);
    EXPECT_EQ(Pixel(form, 1, 30, 5), 0xFFC04020u);
    EXPECT_EQ(Pixel(form, 1, 130, 5), 0xFF2040C0u) << "the other control is not hovered";
    // One move does two things: it leaves a, whose TriggerInverse runs the colour back, and enters
    // b, whose own copy of the animation starts. Two seconds is enough for both to finish.
    form.MouseMove({}, 150, 25);
    Advance(2);
    EXPECT_EQ(Pixel(form, 1, 30, 5), 0xFF2040C0u);
    EXPECT_EQ(Pixel(form, 1, 130, 5), 0xFFC04020u);
}

// Feeds one book a row of broken texts. It starts out with good styles, so after each refusal the
// test can also check that the earlier ones are still there.
TEST_F(FmxStyles, BadStyleFilesAreRefusedWithTheLine) {
    struct TCase {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"TLayout a\n", "not a style file"},
        {"vxstyle 1\nTNoSuchThing a\n", "line 2: unknown class"},
        {"vxstyle 1\nTLayout\n", "line 2: a style at the top needs a name"},
        {"vxstyle 1\nTLayout a\n  TRectangle Fill.Color=#12\n", "line 3: no such value of Fill.Color"},
        {"vxstyle 1\nTLayout a\n  TRectangle Colour=#FF000000\n", "line 3: no property or value Colour"},
        {"vxstyle 1\nTLayout a\n  TText Text=\"open\n", "line 3: unclosed quote"},
        {"vxstyle 1\nTLayout a\n  TRectangle Align=Sideways\n", "line 3: no such value of Align"},
        {"vxstyle 1\nalias b a\n", "line 2: alias of an unknown style"},
        {"vxstyle 1\nTLayout a\n  TImage Bitmap=../secret.png\n", "line 3: cannot read the picture"},
        {"vxstyle 1\nTLayout a\n  TPath Data=\"M0,0 L5\"\n", "line 3: no such value of Data"},
        {"vxstyle 1\nTLayout a x\n", "line 2: a name comes right after the class"},
    };
    TStyleBook book;
    ASSERT_TRUE(book.LoadFromText(UTF8Decode(cBoxStyle)));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_FALSE(book.LoadFromText(UTF8Decode(c.Text)));
        // A substring search, so the message may say more than the fragment; the full message is
        // printed when it doesn't match.
        EXPECT_NE(UTF8Encode(book.GetLastError()).find(c.Error), std::string::npos) << UTF8Encode(book.GetLastError());
        // None of the broken texts defines BoxStyle, so finding it proves that the old styles were
        // kept and not partly replaced.
        EXPECT_TRUE(book.Contains(u"BoxStyle")) << "the styles stay as they were";
    }
    // Builds a chain of objects, each indented two spaces more than the one above: i=1 gives 2
    // spaces and i=39 gives 78. With the named style at the top that makes 40 levels, which must
    // exceed the nesting limit.
    std::string deep = "vxstyle 1\nTLayout a\n";
    for (int i = 1; i < 40; ++i)
        deep += std::string(size_t(i) * 2, ' ') + "TLayout\n";
    EXPECT_FALSE(book.LoadFromText(UTF8Decode(deep)));
    EXPECT_NE(UTF8Encode(book.GetLastError()).find("nested too deeply"), std::string::npos);

    // A file that cannot be read leaves the application's style as it was.
    EXPECT_FALSE(TStyleManager::SetStyleFromFile(u"/nonexistent/QuorvaneStyleWin8.fsf"));
    // Compares addresses, not contents: with no style set, the active style is the default book
    // itself. This relies on TearDown having reset the style after the test before.
    EXPECT_EQ(&TStyleManager::ActiveStyle(), &TStyleManager::DefaultStyle());
}

// Follows a picture from a style file to the screen, then checks the two ways styles combine: the
// fallback to the default style on lookup, and an explicit Merge.
TEST_F(FmxStyles, AStyleFileReadsPicturesBesideItAndMerges) {
    vxtest::TempDir dir;
    TBitmap red(4, 4);
    red.Clear(0xFFFF0000);
    ASSERT_TRUE(red.SaveToFile(UTF8Decode(dir.Path() + "/red.png")));
    const std::string file = dir.Path() + "/QuorvaneStyleWin8.fsf";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the next line loads it.
    std::ofstream(file) << "vxstyle 1\nTLayout buttonstyle\n  TImage glyph Align=Client Bitmap=red.png\n";
    // Must come before the picture is removed. The button painted later then proves that the
    // pixels came from memory and not from a second read.
    ASSERT_TRUE(TStyleManager::SetStyleFromFile(UTF8Decode(file)));
    std::filesystem::remove(dir.Path() + "/red.png"); // read once, with the file
    TForm form;
    form.SetBounds(0, 0, 40, 40);
    auto* b = new TButton(&form);
    b->SetBoundsRect({0, 0, 40, 40});
    b->SetParent(&form);
    // The style file defines just a button style, so a check box has to get its parts from the
    // built-in default.
    auto* check = new TCheckBox(&form);
    check->SetParent(&form);
    form.MakeScreenshot(1);
    EXPECT_EQ(Pixel(form, 1, 20, 20), 0xFFFF0000u) << "the file's button style with its picture";
    EXPECT_NE(check->FindStyleResource(u"checkmark"), nullptr) << "what the file lacks comes from the default";

    TStyleBook merged;
    ASSERT_TRUE(merged.LoadFromText(UTF8Decode(cBoxStyle)));
    // Merge replaces styles of the same name, and the loaded file has no boxstyle; finding both
    // names afterwards shows that the book's own styles survive beside the added ones.
    merged.Merge(TStyleManager::ActiveStyle());
    EXPECT_TRUE(merged.Contains(u"buttonstyle"));
    EXPECT_TRUE(merged.Contains(u"boxstyle"));
    // The caller takes over the copy that CreateStyleObject returns, hence the unique_ptr. No form
    // or parent is needed to search the copy for its parts.
    std::unique_ptr<TControl> s(merged.CreateStyleObject(u"buttonstyle"));
    EXPECT_NE(s->FindStyleResource(u"glyph"), nullptr);
}

// The style names the program's windows look up beside the classes of this layer.
const char* const cWindowStyleNames[] = {"aniindicatorstyle",
                                         "arcdialstyle",
                                         "backgroundlqstyle",
                                         "backgroundstyle",
                                         "balloonstyle",
                                         "bitmaptrackbarstyle",
                                         "ButtonDeleteStyle",
                                         "buttonexecutestyle",
                                         "buttonhorizontaltextselectedstyle",
                                         "ButtonImageNewMessageFromTemplateStyle",
                                         "ButtonImageNewMessageStyle",
                                         "ButtonLinkStyle",
                                         "ButtonMenuBarItemstyle",
                                         "buttonstyle",
                                         "ButtonWithFrameStyle",
                                         "CalloutPanelChatMemberStyle",
                                         "CalloutPanelChatSelfStyle",
                                         "calloutpanelmrvstyle",
                                         "calloutpanelnotifystyle",
                                         "calloutpanelstyle",
                                         "checkboxstyle",
                                         "ClosableTabItemWithCloseButtonStyle",
                                         "comboboxstyle",
                                         "combopopupstyle",
                                         "dialogpanelstyle",
                                         "editstyle",
                                         "editstyletexthint",
                                         "ExLargeLabelStyle",
                                         "expanderstyle",
                                         "gridstyle",
                                         "groupboxstyle",
                                         "HxAttendeeTabStyle",
                                         "HxVideoTabStyle",
                                         "ImageButtonContactsTabStyle",
                                         "ImageButtonHorizontalTextStyle",
                                         "imagebuttonstyle",
                                         "ImageButtonVerticalTextStyle",
                                         "ImageButtonWithFrameStyle",
                                         "ImageButtonWithoutBackgroundStyle",
                                         "imagebuttonwithoutbackgroundwithtextstyle",
                                         "ImageButtonWithoutTextStyle",
                                         "imagecontrolstyle",
                                         "labelhintstyle",
                                         "labelstyle",
                                         "LabelStyleTitle",
                                         "LargeLabelStyle",
                                         "listboxitemstyle",
                                         "listboxstyle",
                                         "ListBoxStyleWithoutSelection",
                                         "memostyle",
                                         "memowithframespacestyle",
                                         "menubarstyle",
                                         "menuitemmrvstyle",
                                         "panellightgraystyle",
                                         "PanelLightGrayWithBottomStyle",
                                         "PanelMeetingJoinStyle",
                                         "panelmeetnowtitlestyle",
                                         "panelstyle",
                                         "PanelVideoTabBackgroundStyle",
                                         "PanelWhiteStyle",
                                         "PanelWhiteWithBottomStyle",
                                         "pathlabelstyle",
                                         "popupformheaderstyle",
                                         "ProgressBarSimpleStyle",
                                         "progressbarstyle",
                                         "radiobuttonstyle",
                                         "scrollbarstyle",
                                         "sizegripstyle",
                                         "smallscrollbarstyle",
                                         "speedbuttonstyle",
                                         "SplitterGrayWithoutFrameStyle",
                                         "splitterstyle",
                                         "statusbarstyle",
                                         "tabcontrolstyle",
                                         "TabControlVideoAreaStyle",
                                         "TMSFMXCircularGaugestyle",
                                         "TMSFMXGridstyle",
                                         "toolbarstyle",
                                         "trackbarstyle",
                                         "treeviewitemstyle",
                                         "treeviewstyle",
                                         "urllabelstyle",
                                         "vxclosabletabitemstyle",
                                         "vxColoredListBoxItemHXSettingStyle",
                                         "vxcoloredlistboxitemstyle",
                                         "vxcoloredlistboxstyle",
                                         "vxcoloredtreeviewitemparentstyle",
                                         "vxcoloredtreeviewitemstyle",
                                         "vxcoloredtreeviewstyle",
                                         "vxcoloredtreeviewwithoutsplitteritemstyle",
                                         "vximagecheckboxselectionstyle",
                                         "vximagecheckboxstyle",
                                         "vxpanelhintstyle",
                                         "vxtabcontrolsliderbuttonsharenextstyle",
                                         "vxtabcontrolsliderbuttonshareprevstyle",
                                         "vxtabcontrolsliderbuttonstyle",
                                         "vxtabcontrolsliderbuttonvideonextstyle",
                                         "vxtabcontrolsliderbuttonvideoprevstyle",
                                         "vxtrackbarindicatorstyle"};

// Every lookup name written in the sources (SetStyleLookup(u"...")), tests aside.
std::set<std::string> LookupsInTheSources() {
    std::set<std::string> names;
    const char* root = std::getenv("VX_SOURCE_DIR");
    // Without the variable the scan yields nothing, and the test falls back on the table above and
    // the classes' default names.
    if (!root) return names;
    // A plain search: a regular expression over ten megabytes of sources takes a minute under the sanitizers.
    const std::string call = "SetStyleLookup(u\"";
    // An explicit iterator instead of a range-for, because skipping a folder needs
    // disable_recursion_pending on the iterator itself, before it is advanced.
    for (auto e = std::filesystem::recursive_directory_iterator(root); e != std::filesystem::end(e); ++e) {
        const std::string name = e->path().filename().string();
        // Build trees (tens of thousands of files) and the repository's own folders hold no sources.
        if (e->is_directory()) {
            if (name == "build" || name.starts_with(".")) e.disable_recursion_pending();
            continue;
        }
        // Tests look up names of their own, such as BOXSTYLE in this very file, which the default
        // style has no duty to define.
        if (!e->is_regular_file() || name.find("_test.") != std::string::npos) continue;
        if (e->path().extension() != ".cpp" && e->path().extension() != ".h") continue;
        const std::string text = vxtest::ReadFileBytes(e->path().string());
        // For SetStyleLookup(u"editstyle") the name starts 17 characters after the match and ends
        // at the next quote, 9 characters on, where the quote and bracket must follow. Empty names
        // and literals that go on as a longer expression are passed over, since their final name
        // can't be read from the text.
        for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
            const size_t from = at + call.size(), to = text.find('"', from);
            // As written in a call: a name of its own, closed by the quote and the bracket.
            if (to == std::string::npos || to == from || text.compare(to, 2, "\")") != 0) continue;
            names.insert(text.substr(from, to - from));
        }
    }
    return names;
}

// Gathers names from three places, the table, the source scan and the defaults of the styled
// classes, and requires the built-in style to hold them all. A new lookup in the sources without a
// default style fails here when VX_SOURCE_DIR is set.
TEST_F(FmxStyles, TheDefaultStyleDefinesEveryNameTheCodeAsksFor) {
    std::set<std::string> names(std::begin(cWindowStyleNames), std::end(cWindowStyleNames));
    const std::set<std::string> inSources = LookupsInTheSources();
    // Guards against a scan that finds nothing, say from a wrong root, and would let the test pass
    // emptily. It asks inSources and not names, because the table already lists this name.
    EXPECT_TRUE(std::getenv("VX_SOURCE_DIR") == nullptr || inSources.count("smallscrollbarstyle"))
        << "the scan finds the layer's own lookups";
    names.insert(inSources.begin(), inSources.end());
    // The default lookups of the layer's styled classes.
    std::vector<std::unique_ptr<TStyledControl>> controls;
    // Created without an owner, so the unique_ptrs delete them. They are never shown; they just
    // tell their default lookup name.
    controls.emplace_back(new TLabel);
    controls.emplace_back(new TPanel);
    controls.emplace_back(new TCalloutPanel);
    controls.emplace_back(new TButton);
    controls.emplace_back(new TSpeedButton);
    controls.emplace_back(new TCheckBox);
    controls.emplace_back(new TRadioButton);
    controls.emplace_back(new TProgressBar);
    controls.emplace_back(new TAniIndicator);
    controls.emplace_back(new TTrackBar);
    controls.emplace_back(new TScrollBar);
    controls.emplace_back(new TSmallScrollBar);
    controls.emplace_back(new TScrollBox);
    controls.emplace_back(new TVertScrollBox);
    controls.emplace_back(new TSplitter);
    controls.emplace_back(new TExpander);
    controls.emplace_back(new TGroupBox);
    controls.emplace_back(new TStatusBar);
    controls.emplace_back(new TToolBar);
    controls.emplace_back(new TSizeGrip);
    for (const auto& c : controls)
        names.insert(UTF8Encode(c->GetDefaultStyleLookupName()));

    // Asks the default book directly, so a style set by the application can't cover up a gap in
    // it.
    const TStyleBook& d = TStyleManager::DefaultStyle();
    for (const std::string& n : names) {
        EXPECT_TRUE(d.Contains(UTF8Decode(n))) << n;
    }
    // And every style of it builds.
    for (const String& n : d.GetStyleNames()) {
        // Contains proves just that a name is known; building the copy proves that the style
        // behind it can be made. Each copy is freed before the next.
        std::unique_ptr<TControl> s(d.CreateStyleObject(n));
        EXPECT_NE(s, nullptr) << UTF8Encode(n);
    }
}

// Drives a button and a check box through their states by mouse and probes one fixed point of
// each. The other controls are there for the saved pictures and must stay clear of the probed
// points.
TEST_F(FmxStyles, TheDefaultButtonAndCheckBoxShowTheirStates) {
    TForm form;
    form.SetBounds(0, 0, 220, 60);
    // A plain opaque ground, so that whatever shows through a control has a known colour.
    form.GetFill() = TBrush(TBrushKind::Solid, TAlphaColors::White);
    auto* button = new TButton(&form);
    button->SetText(u"Join");
    button->SetBoundsRect({10, 10, 110, 40});
    button->SetParent(&form);
    auto* check = new TCheckBox(&form);
    check->SetText(u"Mute");
    check->SetIsChecked(true); // before its style exists: the style starts in the checked look
    check->SetBoundsRect({120, 10, 210, 40});
    check->SetParent(&form);
    // A few more of the default look for the artefacts, below the probed ones.
    form.SetBounds(0, 0, 220, 230);
    // Bounds and parent in one step for the extra controls, always under the form; a control meant
    // for another parent has to be moved afterwards.
    auto place = [&](TControl* c, const TRectF& r) {
        c->SetBoundsRect(r);
        c->SetParent(&form);
    };
    auto* radio = new TRadioButton(&form);
    radio->SetText(u"Speaker");
    radio->SetIsChecked(true);
    place(radio, {10, 50, 110, 70});
    auto* radio2 = new TRadioButton(&form);
    radio2->SetText(u"Headset");
    place(radio2, {120, 50, 210, 70});
    auto* track = new TTrackBar(&form);
    track->SetValue(6);
    place(track, {10, 75, 210, 95});
    auto* progress = new TProgressBar(&form);
    progress->SetValue(40);
    place(progress, {10, 102, 210, 108});
    auto* execute = new TButton(&form);
    execute->SetStyleLookup(u"buttonexecutestyle");
    execute->SetText(u"Start meeting");
    place(execute, {10, 115, 210, 145});
    auto* group = new TGroupBox(&form);
    group->SetText(u"Audio");
    place(group, {10, 150, 210, 220});
    auto* label = new TLabel(&form);
    label->SetText(u"Microphone level");
    place(label, {10, 10, 180, 30});
    // Under the form, this label's rectangle would overlap the button and its probed point (20,
    // 15). It has to move into the group before the first screenshot.
    label->SetParent(group);
    for (float scale : {1.0f, 2.0f})
        form.MakeScreenshot(scale)->SaveToFile(
            UTF8Decode(fmxtest::Artefact("default_style_scale" + std::to_string(int(scale)) + ".png")));
    // Kept from before any mouse input, to compare with once the button has been hovered, pressed
    // and released.
    const TAlphaColor normal = Pixel(form, 1, 20, 15);
    EXPECT_EQ(normal, 0xFFF6F8FAu);
    EXPECT_EQ(Pixel(form, 1, 125, 30), 0xFF2F6FEBu) << "the checked box is filled";

    // The pointer sits on the very point that is probed. Each state change is followed by a full
    // second on the clock, so that a transition has ended before its colour is compared exactly.
    form.MouseMove({}, 20, 15);
    Advance(1);
    EXPECT_EQ(Pixel(form, 1, 20, 15), 0xFFEEF1F4u) << "hovered";
    form.MouseDown(mbLeft, {ssLeft}, 20, 15);
    Advance(1);
    EXPECT_EQ(Pixel(form, 1, 20, 15), 0xFFE1E6EBu) << "pressed";
    form.MouseUp(mbLeft, {}, 20, 15);
    Advance(1);
    // The controls start at x=10 or further right, so x=5 hits none of them and the button loses
    // its hover.
    form.MouseMove({}, 5, 55);
    Advance(1);
    EXPECT_EQ(Pixel(form, 1, 20, 15), normal) << "back to normal";

    form.MouseDown(mbLeft, {ssLeft}, 150, 25);
    form.MouseUp(mbLeft, {}, 150, 25);
    // Checked before the clock moves: the state flips with the click itself, while the look is
    // probed after the next Advance.
    EXPECT_FALSE(check->GetIsChecked());
    Advance(1);
    EXPECT_EQ(Pixel(form, 1, 125, 30), 0xFFFFFFFFu) << "unchecked, the box is empty";
}

// Relative luminance of a colour, as the WCAG contrast ratio takes it.
double Luminance(TAlphaColor c) {
    // Undoes the sRGB curve for one channel, since luminance adds up in linear light. Byte values
    // up to 10 (10/255 = 0.0392) take the straight part, those from 11 the power curve.
    const auto channel = [](uint8_t v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white 1; a grey of 128 gives about 0.216.
    // Alpha is ignored, so the pixel should be opaque.
    return 0.2126 * channel(RedOf(c)) + 0.7152 * channel(GreenOf(c)) + 0.0722 * channel(BlueOf(c));
}

// A tool tip's text on the tool tip's ground reads at the contrast asked of body text (4.5 : 1).
TEST_F(FmxStyles, AToolTipsTextReadsOnItsGround) {
    TForm form;
    form.SetBounds(0, 0, 200, 40);
    auto* panel = new TPanel(&form);
    panel->SetStyleLookup(u"vxpanelhintstyle");
    panel->SetBoundsRect({0, 0, 200, 40});
    panel->SetParent(&form);
    auto* label = new TLabel(&form);
    label->SetStyleLookup(u"labelhintstyle");
    label->SetText(u"Mute/Unmute my microphone.");
    label->SetBoundsRect({8, 8, 192, 32});
    label->SetParent(panel);
    // One screenshot serves the whole scan; calling Pixel for the 184 by 24 points would paint the
    // form 4416 times.
    const auto shot = form.MakeScreenshot(1);
    // Each starts at the opposite end of the range, so the first pixel replaces both.
    double darkest = 1, brightest = 0;
    // Scans exactly the label's rectangle. The panel sits at the form's origin, so the label's
    // coordinates are the form's too.
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 192; ++x) {
            const double l = Luminance(shot->GetPixel(x, y));
            darkest = std::min(darkest, l);
            brightest = std::max(brightest, l);
        }
    // Smoothed glyph edges fall between the extremes, which stand for text and ground whichever is
    // lighter. Text that was not drawn on a plain ground would give a ratio of 1 and fail; black
    // on white gives 1.05 / 0.05 = 21.
    EXPECT_GE((brightest + 0.05) / (darkest + 0.05), 4.5);
}

} // namespace
