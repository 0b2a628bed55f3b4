// The basic controls driven by synthesised input on an offscreen form, with the default style.
#include "platform/fmx/FMX.StdCtrls.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Drives a real form through synthesised mouse and key events and checks the resulting control
// state and screenshot pixels. The control tests share the fixture's form: a test adds controls,
// paints once so that their style parts exist, then sends input in form coordinates and reads the
// controls back. The later tests work without the fixture, on layouts, pictures and effects they
// build themselves. Expected numbers follow from the bounds given at creation, so changing a
// rectangle means recomputing the clicks and values below it.
struct FmxControls : ::testing::Test {
    TForm Form;
    // Later figures rest on this size: the splitter's upper limit starts from 400, and the size
    // grip test expects 440 by 320 after pulling 40 right and 20 down.
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 400, 300);
    }
    // The form owns the control even when another control is its parent, so tests delete nothing.
    // R is relative to the parent: a button at y 10 in a panel at y 100 is clicked from y 110 on.
    template <class T> T* Add(const TRectF& R, TFmxObject* AParent = nullptr) {
        auto* c = new T(&Form);
        c->SetBoundsRect(R);
        c->SetParent(AParent ? AParent : &Form);
        return c;
    }
    // Styles are applied before the first paint.
    void Paint() { Form.MakeScreenshot(1); }
    // The pointer is moved there first, as a real mouse would be. The shift state holds ssLeft at
    // the press and is empty again at the release.
    void Click(float X, float Y) {
        Form.MouseMove({}, X, Y);
        Form.MouseDown(mbLeft, {ssLeft}, X, Y);
        Form.MouseUp(mbLeft, {}, X, Y);
    }
    // Two moves with the button held, halfway and at the end, let a control see a drag in progress
    // before the release. The end point may lie outside the control or the form, which the tests
    // use to check clamping.
    void Drag(float X0, float Y0, float X1, float Y1) {
        Form.MouseMove({}, X0, Y0);
        Form.MouseDown(mbLeft, {ssLeft}, X0, Y0);
        Form.MouseMove({ssLeft}, (X0 + X1) / 2, (Y0 + Y1) / 2);
        Form.MouseMove({ssLeft}, X1, Y1);
        Form.MouseUp(mbLeft, {}, X1, Y1);
    }
    // KeyDown is handed local variables, so callers can pass constants. There is no target
    // argument: the key reaches whichever control an earlier click or SetFocus left focused.
    void Key(Word AKey, Char AChar = 0) {
        Word k = AKey;
        Char c = AChar;
        Form.KeyDown(k, c, {});
    }
};

TEST_F(FmxControls, ButtonsClickOnReleaseOverThemAndByKey) {
    auto* b = Add<TButton>({10, 10, 110, 40});
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    Paint();
    Click(50, 20);
    EXPECT_EQ(clicks, 1);
    Drag(50, 20, 300, 200); // released elsewhere
    // The press at (50, 20) hits the button, but the release at (300, 200) is outside it, so the
    // count stays 1. The press still gives the focus that the two keys below need.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->GetIsFocused());
    Key(vkReturn);
    Key(vkSpace, u' ');
    // One click by mouse, one by Return and one by Space.
    EXPECT_EQ(clicks, 3);
    // A click hands the button's ModalResult on to its form.
    b->ModalResult = mrOk;
    Click(50, 20);
    EXPECT_EQ(Form.GetModalResult(), mrOk);

    // Speed buttons of one group stay pressed one at a time.
    auto* s1 = Add<TSpeedButton>({10, 50, 60, 80});
    auto* s2 = Add<TSpeedButton>({70, 50, 120, 80});
    auto* other = Add<TSpeedButton>({130, 50, 180, 80});
    // The other button gets no group name. StaysPressed alone makes it keep its state, so it can
    // be down together with one of the pair.
    s1->GroupName = s2->GroupName = u"view";
    other->StaysPressed = true;
    Paint();
    Click(30, 60);
    EXPECT_TRUE(s1->GetIsPressed());
    Click(150, 60);
    Click(90, 60);
    EXPECT_FALSE(s1->GetIsPressed());
    EXPECT_TRUE(s2->GetIsPressed());
    EXPECT_TRUE(other->GetIsPressed()) << "another group keeps its state";
    EXPECT_FALSE(s1->GetIsFocused()) << "speed buttons take no focus";
}

// How much is drawn in a rectangle of a screenshot: the sum of how far each pixel is from the form's ground.
int Ink(const TBitmap& lShot, const TRect& lArea) {
    // The ground colour is read from the bottom right pixel, so a test using this must leave that
    // corner of the form empty.
    const TAlphaColor ground = lShot.GetPixel(lShot.GetWidth() - 1, lShot.GetHeight() - 1);
    int ink = 0;
    for (int y = lArea.Top; y < lArea.Bottom; ++y)
        for (int x = lArea.Left; x < lArea.Right; ++x) {
            const TAlphaColor c = lShot.GetPixel(x, y);
            // Alpha is ignored. The sum fits an int for the areas used here: 240 by 60 pixels at
            // scale 2, times at most 765 per pixel, is about 11 million.
            ink += std::abs(RedOf(c) - RedOf(ground)) + std::abs(GreenOf(c) - GreenOf(ground)) +
                   std::abs(BlueOf(c) - BlueOf(ground));
        }
    return ink;
}

TEST_F(FmxControls, DisabledControlsAndTheContentOfDisabledParentsArePaintedFaded) {
    auto* enabled = Add<TButton>({10, 10, 110, 40});
    auto* disabled = Add<TButton>({10, 50, 110, 80});
    // The panel is a plain layout, so that only its two check boxes are compared. The check boxes
    // all measure 120 by 30 and the buttons 100 by 30, which makes their ink comparable without
    // dividing by the area.
    auto* panel = Add<TLayout>({150, 10, 300, 80});
    auto* inside = Add<TCheckBox>({0, 0, 120, 30}, panel);
    auto* nested = Add<TCheckBox>({0, 40, 120, 70}, panel);
    auto* beside = Add<TCheckBox>({150, 90, 270, 120});
    // The list type is spelled out because buttons and check boxes have different pointer types.
    // One caption for all keeps the amount of text equal.
    for (TTextControl* c : std::initializer_list<TTextControl*>{enabled, disabled, inside, nested, beside})
        c->SetText(u"Settings");
    disabled->SetEnabled(false);
    panel->SetEnabled(false);
    // This one is disabled itself and sits in a disabled parent, which would fade it twice if the
    // opacities were multiplied at each level.
    nested->SetEnabled(false);
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const auto shot = Form.MakeScreenshot(scale);
        // Turns form units into screenshot pixels. The nested box at (150, 50, 270, 80) becomes
        // (300, 100, 540, 160) at scale 2.
        const auto area = [&](const TControl& c) {
            const TRectF r = c.GetAbsoluteRect();
            return TRect{int(r.Left * scale), int(r.Top * scale), int(r.Right * scale), int(r.Bottom * scale)};
        };
        // Ink shrinks with opacity, so a faded control must stay under 60 percent of its enabled
        // twin.
        EXPECT_LT(Ink(*shot, area(*disabled)), Ink(*shot, area(*enabled)) * 0.6);
        EXPECT_LT(Ink(*shot, area(*inside)), Ink(*shot, area(*beside)) * 0.6);
        // Faded once, not again for each disabled parent.
        EXPECT_NEAR(Ink(*shot, area(*nested)), Ink(*shot, area(*inside)), Ink(*shot, area(*inside)) * 0.05);
    }
    EXPECT_FLOAT_EQ(inside->GetAbsoluteOpacity(), TControl::cDisabledOpacity);
    // The check box was disabled only through its parent, so enabling the panel brings it back to
    // full opacity.
    panel->SetEnabled(true);
    EXPECT_FLOAT_EQ(inside->GetAbsoluteOpacity(), 1);
}

TEST_F(FmxControls, KeyboardFocusIsDrawnOnControlsWhoseStyleDoesNotShowIt) {
    auto* check = Add<TCheckBox>({10, 10, 130, 40});
    auto* button = Add<TButton>({10, 60, 130, 90});
    check->SetText(u"Auto scroll");
    button->SetText(u"OK");
    // Tells the blue of the focus ring from white and greys: white has a blue of 255 but fails on
    // its red of 255.
    const auto isAccent = [](TAlphaColor c) { return BlueOf(c) > 200 && RedOf(c) < 120; };
    Paint();
    // The probe lies one unit below the check box's top edge at y 10. Checking it without focus
    // first shows that the blue found later comes from the ring.
    EXPECT_FALSE(isAccent(Form.MakeScreenshot(1)->GetPixel(60, 11)));
    check->SetFocus();
    ASSERT_TRUE(check->GetIsFocused());
    // At scale 2 the same two places are pixels (120, 22) and (22, 50), so the ring must scale
    // with the form.
    for (const float scale : {1.0f, 2.0f}) {
        const auto shot = Form.MakeScreenshot(scale);
        EXPECT_TRUE(isAccent(shot->GetPixel(int(60 * scale), int(11 * scale)))) << "the ring's top edge";
        EXPECT_TRUE(isAccent(shot->GetPixel(int(11 * scale), int(25 * scale)))) << "its left edge";
    }
    // Tab takes the ring along; the button's style shows focus with a frame of its own.
    Key(vkTab);
    ASSERT_TRUE(button->GetIsFocused());
    EXPECT_FALSE(isAccent(Form.MakeScreenshot(1)->GetPixel(60, 11)));
}

TEST_F(FmxControls, CheckBoxesToggleAndRadioGroupsAreExclusive) {
    auto* check = Add<TCheckBox>({10, 10, 110, 30});
    int changes = 0;
    check->OnChange = [&](TObject*) { ++changes; };
    Paint();
    Click(20, 20);
    EXPECT_TRUE(check->GetIsChecked());
    // The mark is a named part of the style whose visibility follows the checked state. It can be
    // found only after Paint has applied the style.
    EXPECT_TRUE(check->FindStyleResource(u"checkmark")->AsControl()->GetVisible());
    // Space reaches the check box because the click before it gave it the focus. Both toggles
    // report a change, hence 2.
    Key(vkSpace, u' ');
    EXPECT_FALSE(check->GetIsChecked());
    EXPECT_FALSE(check->FindStyleResource(u"checkmark")->AsControl()->GetVisible());
    EXPECT_EQ(changes, 2);

    auto* panel = Add<TPanel>({0, 100, 400, 200});
    TRadioButton* a = Add<TRadioButton>({10, 40, 110, 60});
    TRadioButton* b = Add<TRadioButton>({10, 10, 110, 30}, panel); // another parent, same group
    TRadioButton* c = Add<TRadioButton>({200, 40, 300, 60});
    a->GroupName = b->GroupName = u"Codec";
    c->GroupName = u"other";
    // Checked before the clicks on the other group, so that a click there reaching into this group
    // would show.
    c->SetIsChecked(true);
    Paint();
    Click(20, 50);
    EXPECT_TRUE(a->GetIsChecked());
    // The second radio button starts at y 10 in a panel at y 100, so it covers y 110 to 130 on the
    // form.
    Click(20, 120);
    EXPECT_TRUE(b->GetIsChecked());
    EXPECT_FALSE(a->GetIsChecked()) << "the group spans the form";
    EXPECT_TRUE(c->GetIsChecked()) << "another group is untouched";
    Click(20, 120);
    EXPECT_TRUE(b->GetIsChecked()) << "a click never unchecks a radio button";

    // Groups do not reach into another form.
    TForm other;
    auto* d = new TRadioButton(&other);
    // The name differs from the first form's "Codec" only in case, so it is the separate form that
    // is meant to keep the two apart.
    d->GroupName = u"codec";
    d->SetParent(&other);
    d->SetIsChecked(true);
    EXPECT_TRUE(b->GetIsChecked());
}

TEST_F(FmxControls, TrackBarFollowsTheMouseSnapsAndKeys) {
    auto* t = Add<TTrackBar>({0, 0, 216, 20}); // thumb 16 wide: 200 pixels of travel
    t->SetMax(100);
    int changes = 0;
    t->OnChange = [&](TObject*) { ++changes; };
    Paint();
    ASSERT_NE(t->FindStyleResource(u"thumb"), nullptr);
    // With 200 pixels of travel for 0 to 100 and a thumb 16 wide, a press centres the thumb on the
    // pointer: (108 - 8) / 200 * 100 = 50.
    Click(108, 10);
    EXPECT_NEAR(t->GetValue(), 50, 0.01) << "a press on the track jumps there";
    // Grabbed off its centre, the thumb keeps that offset.
    Drag(112, 10, 162, 10);
    // The thumb's centre was at 108 and it was grabbed at 112. Only the movement of 50 pixels
    // counts, adding 25; centring it on the pointer would give 77.
    EXPECT_NEAR(t->GetValue(), 75, 0.01);
    // The pointer ends far beyond the bar. The value stops at Max and the thumb at 200, the end of
    // its travel.
    Drag(162, 10, 400, 10);
    EXPECT_FLOAT_EQ(t->GetValue(), 100);
    EXPECT_NEAR(t->FindStyleResource(u"thumb")->AsControl()->GetPosition().GetX(), 200, 0.01);
    // With a Frequency of 10, values snap to the nearest multiple, 33 to 30, and an arrow key
    // moves by one such step.
    t->Frequency = 10;
    t->SetValue(33);
    EXPECT_FLOAT_EQ(t->GetValue(), 30);
    Key(vkRight);
    EXPECT_FLOAT_EQ(t->GetValue(), 40);
    Key(vkHome);
    EXPECT_FLOAT_EQ(t->GetValue(), 0);
    // At the minimum a further step down leaves the value where it is.
    Key(vkLeft);
    EXPECT_FLOAT_EQ(t->GetValue(), 0);

    // Without Tracking a drag reports its change once, at the release.
    t->Tracking = false;
    // The earlier clicks, drags and keys have been counted as well, so the count starts again
    // here.
    changes = 0;
    // The value is 0, so the thumb is grabbed exactly at its centre, x 8. Drag sends two moves
    // before the release, and neither may report a change.
    Drag(8, 10, 100, 10);
    EXPECT_EQ(changes, 1);
}

TEST_F(FmxControls, ScrollBarsAndScrollBoxesScroll) {
    auto* bar = Add<TScrollBar>({0, 0, 10, 100});
    bar->SetOrientation(TOrientation::Vertical);
    bar->SetMax(1000);
    bar->SetViewportSize(100);
    Paint();
    // In proportion the thumb would be 100 * 100 / 1000 = 10 long; it is raised to 16.
    EXPECT_NEAR(bar->GetThumbRect().Height(), 16, 0.01) << "never below the grabbable length";
    // The press lies below the thumb, so the value grows by one ViewportSize, from 0 to 100.
    Click(5, 90);
    EXPECT_FLOAT_EQ(bar->GetValue(), 100) << "a press on the track pages";
    // The thumb has moved with the value, so its place is asked for again. The pointer goes well
    // past the bar's end, and the value stops at Max less ViewportSize, 1000 - 100.
    Drag(5, bar->GetThumbRect().Top + 2, 5, 200);
    EXPECT_FLOAT_EQ(bar->GetValue(), 900) << "the end keeps the viewport inside";

    auto* box = Add<TScrollBox>({100, 0, 300, 100});
    auto* item = Add<TButton>({0, 0, 150, 400}, box);
    EXPECT_EQ(item->GetParent(), box->GetContent()) << "children go into the content";
    Paint();
    EXPECT_EQ(box->GetContentBounds(), TRectF(0, 0, 150, 400));
    // The item is 400 high in a box of 100 but only 150 wide in a box of 200, so just the vertical
    // bar is needed.
    EXPECT_TRUE(box->GetVScrollBar()->GetVisible());
    EXPECT_FALSE(box->GetHScrollBar()->GetVisible());
    bool handled = false;
    // The wheel event carries no position; it goes to what lies under the pointer, so the pointer
    // is moved over the box first. A delta of -120 is one notch towards the user and scrolls down.
    Form.MouseMove({}, 150, 50);
    Form.MouseWheel({}, -120, handled);
    EXPECT_FLOAT_EQ(box->GetViewportPosition().Y, 48);
    // Hit testing has to take the scroll offset into account: the item now starts 48 above the
    // box's top and still covers this point.
    EXPECT_EQ(box->FindTarget(box->LocalToAbsolute({10, 10})), item);
    box->SetViewportPosition({0, 1e6f});
    // The furthest position is the content height less the viewport, 400 - 100.
    EXPECT_FLOAT_EQ(box->GetViewportPosition().Y, 300) << "clamped to the content";
    EXPECT_FLOAT_EQ(item->LocalToAbsolute({0, 0}).Y, -300);
    EXPECT_FLOAT_EQ(box->GetVScrollBar()->GetValue(), 300);

    // A vertical box keeps its content as wide as the viewport; aligned rows fill it.
    auto* vbox = Add<TVertScrollBox>({0, 150, 200, 250});
    // Five rows of 40 make 200, twice the box's height. Each row starts 10 wide and takes its real
    // width from the Top alignment.
    for (int i = 0; i < 5; ++i) {
        auto* row = Add<TPanel>({0, 0, 10, 40}, vbox);
        row->SetAlign(TAlignLayout::Top);
    }
    Paint();
    EXPECT_FLOAT_EQ(vbox->GetContentBounds().Bottom, 200);
    // Content exactly as wide as the viewport leaves nothing to scroll sideways, so the horizontal
    // bar stays hidden.
    EXPECT_FLOAT_EQ(vbox->GetContent()->GetWidth(), vbox->GetViewportSize().Width);
    EXPECT_FALSE(vbox->GetHScrollBar()->GetVisible());
}

TEST_F(FmxControls, SplitterDragResizesItsNeighbourWithinLimits) {
    auto* left = Add<TPanel>({0, 0, 100, 300});
    left->SetAlign(TAlignLayout::Left);
    // Both controls are aligned to the left; starting at x 100 puts the splitter to the right of
    // the panel it is to resize.
    auto* split = Add<TSplitter>({100, 0, 105, 300});
    split->SetAlign(TAlignLayout::Left);
    auto* rest = Add<TPanel>({0, 0, 10, 10});
    rest->SetAlign(TAlignLayout::Client);
    Paint();
    EXPECT_EQ(split->GetControlToResize(), left);
    EXPECT_FLOAT_EQ(split->GetPosition().GetX(), 100);
    // The splitter is grabbed 2 inside its left edge and moved 50 to the right, so the panel grows
    // from 100 to 150. The vertical part of the movement has no effect.
    Drag(102, 50, 152, 80);
    EXPECT_FLOAT_EQ(left->GetWidth(), 150);
    EXPECT_FLOAT_EQ(split->GetPosition().GetX(), 150) << "the splitter follows its neighbour";
    EXPECT_FLOAT_EQ(rest->GetPosition().GetX(), 155);
    Drag(152, 50, -100, 50);
    EXPECT_FLOAT_EQ(left->GetWidth(), split->MinSize);
    // The splitter now spans MinSize to MinSize + 5, and the press at x 22 has to land on it.
    // Another default for MinSize would need another starting point here.
    Drag(22, 50, 1000, 50);
    EXPECT_FLOAT_EQ(left->GetWidth(), 400 - 5 - split->MinSize) << "room stays for the rest";

    // A bottom splitter grows its neighbour upwards.
    left->SetWidth(100);
    auto* bottom = Add<TPanel>({0, 0, 10, 50});
    bottom->SetAlign(TAlignLayout::Bottom);
    auto* hsplit = Add<TSplitter>({0, 0, 10, 5});
    hsplit->SetAlign(TAlignLayout::Bottom);
    hsplit->SetHeight(5); // it was stretched while aligned to the left
    Paint();
    // The splitter's place results from the layout, so it is read after Paint: 300 - 50 - 5 = 245,
    // and the grab is at 247.
    const float y = hsplit->GetAbsoluteRect().Top + 2;
    // For a bottom-aligned neighbour the sign turns round: 30 upwards makes it 50 + 30 = 80 high.
    Drag(300, y, 300, y - 30);
    EXPECT_FLOAT_EQ(bottom->GetHeight(), 80);
}

TEST_F(FmxControls, ExpanderProgressLabelAndSizeGrip) {
    auto* e = Add<TExpander>({0, 0, 200, 150});
    auto* inner = Add<TButton>({0, 0, 10, 30}, e);
    inner->SetAlign(TAlignLayout::Top);
    int changes = 0;
    e->OnExpandedChanged = [&](TObject*) { ++changes; };
    Paint();
    EXPECT_FLOAT_EQ(inner->GetPosition().GetY(), e->HeaderHeight) << "content lies below the header";
    Click(10, 10);
    EXPECT_FALSE(e->GetIsExpanded());
    EXPECT_FLOAT_EQ(e->GetHeight(), e->HeaderHeight);
    // While expanded this point lay on the content. The collapsed expander must no longer claim
    // it, or it would keep clicks from what lies beneath.
    EXPECT_EQ(e->FindTarget(e->LocalToAbsolute({50, 40})), nullptr) << "collapsed content takes no clicks";
    Click(10, 10);
    // The height from before collapsing is remembered and restored.
    EXPECT_FLOAT_EQ(e->GetHeight(), 150);
    Click(10, 100); // below the header: no toggle
    // Only the two header clicks count; the one at y 100 changes nothing.
    EXPECT_EQ(changes, 2);
    e->GetButton()->SetEnabled(false);
    Click(10, 10);
    EXPECT_TRUE(e->GetIsExpanded()) << "a disabled button does not expand or collapse";

    auto* p = Add<TProgressBar>({0, 200, 200, 210});
    p->SetValue(25);
    Paint();
    // A value of 25 in the default range up to 100 fills a quarter of the 200 wide bar.
    EXPECT_FLOAT_EQ(p->FindStyleResource(u"indicator")->AsControl()->GetWidth(), 50);
    p->SetValue(500);
    EXPECT_FLOAT_EQ(p->GetValue(), 100);

    auto* label = Add<TLabel>({0, 220, 10, 230});
    label->SetAutoSize(true);
    label->SetText(u"A longer caption");
    // The label was created 10 wide and grows when the text is set, without a paint. The limits
    // are wide because the exact width depends on the font.
    EXPECT_GT(label->GetWidth(), 60);
    EXPECT_LT(label->GetWidth(), 200);
    EXPECT_EQ(label->FindTarget(label->LocalToAbsolute({2, 2})), nullptr) << "labels take no mouse";

    auto* grip = Add<TSizeGrip>({384, 284, 400, 300});
    Paint();
    // The grip is pulled 40 to the right and 20 down, and the form grows by the same amounts.
    Drag(390, 290, 430, 310);
    EXPECT_EQ(Form.GetWidth(), 440);
    EXPECT_EQ(Form.GetHeight(), 320);
    (void)grip;
}

TEST_F(FmxControls, AniIndicatorSpinsOnlyWhileEnabled) {
    double now = 0;
    // Replaces the clock of all animations by a variable, so the test decides how much time has
    // passed.
    SetAnimationClock([&] { return now; });
    auto* a = Add<TAniIndicator>({0, 0, 32, 32});
    Paint();
    EXPECT_EQ(TAnimation::RunningCount(), 0) << "still until enabled";
    a->SetEnabled(true);
    TControl* ind = a->FindStyleResource(u"indicator")->AsControl();
    // A quarter of a second gives a quarter turn, so the indicator turns once a second.
    now = 0.25;
    TAnimation::ProcessAnimations();
    EXPECT_NEAR(ind->GetRotationAngle(), 90, 0.01);
    a->SetEnabled(false);
    const int running = TAnimation::RunningCount();
    EXPECT_EQ(running, 0);
    // The clock refers to the local variable, so it has to be taken out before the test returns.
    // The checks above are EXPECTs, which carry on after a failure and still reach this line.
    SetAnimationClock(nullptr);
}

// ---------------------------------------------------------------- primitives

TEST(FmxObjects, SvgPathsParse) {
    // Points counts what the path data holds: closing the path adds one, so M, L, L, Z make 4, and
    // a Q takes as many as a C. A refused text must leave the path empty even if its first
    // commands were fine.
    struct TCase {
        const char* Data;
        bool Ok;
        int Points;
        TRectF Bounds;
    } cases[] = {
        {"M0,0 L10,0 L10,10 Z", true, 4, {0, 0, 10, 10}},
        {"m1 1 h4 v4 h-4 z", true, 5, {1, 1, 5, 5}},
        {"M0,0 10,5 20,0", true, 3, {0, 0, 20, 5}}, // further pairs after M are lines
        {"M0,0 C0,10 10,10 10,0", true, 4, {0, 0, 10, 10}},
        {"M0,0 Q5,10 10,0", true, 4, {0, 0, 10, 10}},
        {"M1e1,0 L0,0", true, 2, {0, 0, 10, 0}},
        {"L5,5", true, 1, {5, 5, 5, 5}},
        {"M0,0 L5", false, 0, {}},
        {"M0,0 X5,5", false, 0, {}},
        {"5,5", false, 0, {}},
        {"M0,0 Lnan,1", false, 0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Data);
        TPathData p;
        EXPECT_EQ(ParseSvgPath(UTF8Decode(c.Data), p), c.Ok);
        EXPECT_EQ(p.Count(), c.Points);
        // A single point has no extent worth comparing, and a refused path has no bounds.
        if (c.Ok && c.Points > 1) {
            const TRectF b = p.GetBounds();
            EXPECT_NEAR(b.Left, c.Bounds.Left, 0.01);
            EXPECT_NEAR(b.Right, c.Bounds.Right, 0.01);
            EXPECT_NEAR(b.Top, c.Bounds.Top, 0.01);
        }
    }
}

TEST(FmxObjects, ImagesPickThePictureForTheScale) {
    fmxtest::InitGui();
    TBitmap one(10, 10), two(20, 20);
    // Each picture has one solid colour, so a single pixel tells which was chosen: red stands for
    // scale 1, blue for scale 2.
    one.Clear(0xFFFF0000);
    two.Clear(0xFF0000FF);
    TFixedMultiResBitmap m;
    EXPECT_EQ(m.ItemByScale(1), nullptr);
    // The larger picture is added first, which shows that the choice goes by scale and not by the
    // order of adding.
    m.Add(2, two);
    EXPECT_EQ(m.ItemByScale(1)->GetPixel(0, 0), 0xFF0000FFu) << "only a larger one: it serves";
    m.Add(1, one);
    EXPECT_EQ(m.ItemByScale(1)->GetPixel(0, 0), 0xFFFF0000u);
    // Between two scales the next larger picture is taken, to be shrunk and not enlarged.
    EXPECT_EQ(m.ItemByScale(1.5f)->GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(m.ItemByScale(3)->GetPixel(0, 0), 0xFF0000FFu) << "beyond the largest: the largest";

    TForm form;
    form.SetBounds(0, 0, 30, 30);
    auto* image = new TImage(&form);
    image->SetBoundsRect({5, 5, 15, 15});
    image->WrapMode = TImageWrapMode::Stretch;
    image->GetMultiResBitmap() = m;
    image->SetParent(&form);
    EXPECT_EQ(form.MakeScreenshot(1)->GetPixel(10, 10), 0xFFFF0000u);
    // Pixel (20, 20) at scale 2 is the same place on the form as (10, 10) at scale 1, yet it must
    // now come from the blue picture.
    EXPECT_EQ(form.MakeScreenshot(2)->GetPixel(20, 20), 0xFF0000FFu);
}

TEST(FmxObjects, FlowLayoutWrapsAndJustifiesRows) {
    TLayout parent;
    auto* flow = new TFlowLayout(nullptr);
    flow->SetParent(&parent);
    flow->HorizontalGap = 10;
    flow->VerticalGap = 5;
    flow->SetSize(100, 100);
    std::vector<TControl*> items;
    for (int i = 0; i < 4; ++i) {
        auto* c = new TControl(nullptr);
        // The heights are 20, 25, 30 and 35. Two items and a gap need 90 of the 100 available; a
        // third would need 140, so each row holds two.
        c->SetSize(40, 20 + float(i) * 5);
        c->SetParent(flow);
        items.push_back(c);
    }
    flow->Realign();
    EXPECT_EQ(items[0]->GetBoundsRect(), TRectF(0, 0, 40, 20));
    EXPECT_EQ(items[1]->GetBoundsRect(), TRectF(50, 0, 90, 25));
    EXPECT_EQ(items[2]->GetBoundsRect(), TRectF(0, 30, 40, 60)) << "the row is as high as its tallest";
    // The first row is 25 high, the gap is 5 and the second row is 35 high.
    EXPECT_FLOAT_EQ(flow->GetContentHeight(), 65);
    flow->Justify = flow->JustifyLastLine = TFlowJustify::Right;
    flow->Realign();
    // The row takes 90 of 100, so aligning it to the right moves it by the 10 left over.
    EXPECT_FLOAT_EQ(items[0]->GetPosition().GetX(), 10);
    // The marked item ends the first row after the first item, which is 20 high; with the gap of 5
    // the next row starts at 25.
    items[1]->SetTagString(u"break");
    flow->Realign();
    EXPECT_FLOAT_EQ(items[2]->GetPosition().GetY(), 25) << "a break starts a row and takes none";
}

TEST(FmxObjects, CalloutShadowAndColourKeyPaint) {
    fmxtest::InitGui();
    TForm form;
    form.SetBounds(0, 0, 120, 80);
    form.GetFill() = TBrush(TBrushKind::Solid, TAlphaColors::White);
    auto* callout = new TCalloutRectangle(&form);
    callout->SetBoundsRect({10, 10, 60, 60});
    callout->SetFillColor(0xFF2040C0);
    // Without a stroke the fill reaches the edges, so the pixels below can be compared exactly.
    callout->SetStroke(TStrokeBrush(TBrushKind::None, 0));
    callout->CalloutPosition = TCalloutPosition::Left;
    callout->CalloutWidth = 20;
    // The tip takes the left 10 of the rectangle, x 10 to 20, and is centred at y 35; the body
    // starts at x 20.
    callout->CalloutLength = 10;
    callout->SetParent(&form);
    auto* shadowed = new TRectangle(&form);
    shadowed->SetBoundsRect({70, 10, 100, 40});
    shadowed->SetFillColor(0xFF2040C0);
    shadowed->SetStroke(TStrokeBrush(TBrushKind::None, 0));
    shadowed->SetParent(&form);
    auto* shadow = new TShadowEffect(nullptr);
    // The shadow falls straight down by 6 with a hard edge. The shape ends at y 40, so the shadow
    // shows from 40 to 46: y 43 is in it and y 50 is clear.
    shadow->Distance = 6;
    shadow->Direction = 90;
    shadow->Softness = 0;
    shadow->Opacity = 1;
    shadow->SetParent(shadowed);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto shot = form.MakeScreenshot(scale);
        // Takes form coordinates, so the same checks serve both scales.
        auto at = [&](int x, int y) { return shot->GetPixel(int(float(x) * scale), int(float(y) * scale)); };
        EXPECT_EQ(at(12, 35), 0xFF2040C0u) << "the callout's tip";
        EXPECT_EQ(at(12, 15), 0xFFFFFFFFu) << "beside the tip";
        EXPECT_EQ(at(40, 35), 0xFF2040C0u) << "the body";
        EXPECT_EQ(at(85, 25), 0xFF2040C0u) << "the shape over its shadow";
        EXPECT_EQ(at(85, 43), 0xFF000000u) << "the shadow below it";
        EXPECT_EQ(at(85, 50), 0xFFFFFFFFu);
        shot->SaveToFile(UTF8Decode(fmxtest::Artefact("effects_scale" + std::to_string(int(scale)) + ".png")));
    }
    shadow->SetEnabled(false);
    EXPECT_EQ(form.MakeScreenshot(1)->GetPixel(85, 43), 0xFFFFFFFFu);

    // An effect works on its parent. The key colour is the callout's own fill, so clearing it lets
    // the white form show through.
    auto* key = new TColorKeyEffect(nullptr);
    key->ColorKey = 0xFF2040C0;
    key->Tolerance = 0.05f;
    key->SetParent(callout);
    EXPECT_EQ(form.MakeScreenshot(1)->GetPixel(40, 35), 0xFFFFFFFFu) << "the keyed colour is cleared";
}

// The circle transition over a green square with a red target: 0 shows the square, 100 the target, 50 the
// target inside the inscribed circle with the square outside.
TEST(Effects, TheCircleTransitionShowsTheTargetInsideItsCircle) {
    fmxtest::InitGui();
    TForm form;
    form.SetBounds(0, 0, 60, 60);
    form.GetFill() = TBrush(TBrushKind::Solid, TAlphaColors::White);
    auto* square = new TRectangle(&form);
    square->SetBoundsRect({10, 10, 50, 50});
    square->SetFillColor(0xFF20A040);
    square->SetStroke(TStrokeBrush(TBrushKind::None, 0));
    square->SetParent(&form);
    auto* circle = new TCircleTransitionEffect(nullptr);
    TBitmap target(8, 8);
    target.Clear(0xFFD02020);
    circle->SetTarget(target);
    circle->SetCircleSize(1);
    // A narrow edge keeps the blend between the two pictures away from the probed pixels.
    circle->SetFuzzyAmount(0.01f);
    // The centre is relative to the control: (20, 20) in a square starting at (10, 10) is (30, 30)
    // on the form.
    circle->SetCenter({20, 20});
    circle->SetParent(square);
    // At 50 the radius is 20. The point (30, 11) is 19 from the centre and so inside, while the
    // corner probe (11, 11) is about 27 away and still shows the square.
    const struct {
        float Progress;
        TAlphaColor Centre, Corner;
    } cases[] = {{0, 0xFF20A040, 0xFF20A040}, {50, 0xFFD02020, 0xFF20A040}, {100, 0xFFD02020, 0xFFD02020}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Progress);
        circle->SetProgress(c.Progress);
        auto shot = form.MakeScreenshot(1);
        EXPECT_EQ(shot->GetPixel(30, 30), c.Centre);
        EXPECT_EQ(shot->GetPixel(30, 11), c.Centre) << "just inside the circle";
        EXPECT_EQ(shot->GetPixel(11, 11), c.Corner);
        EXPECT_EQ(shot->GetPixel(5, 5), 0xFFFFFFFFu) << "nothing outside the control";
    }
    circle->SetProgress(50);
    // The centre is now (20, 20) on the form, and the probe at (48, 48) is almost 40 away from it.
    circle->SetCenter({10, 10});
    EXPECT_EQ(form.MakeScreenshot(1)->GetPixel(48, 48), 0xFF20A040u) << "the circle about another centre";
}

} // namespace
