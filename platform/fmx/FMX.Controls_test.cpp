// The tree without a display: Align with float margins and padding, update brackets, hit testing,
// hover, capture, focus, ownership, weak references and deferred release.
#include "platform/fmx/FMX.Controls.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

using fmxtest::Name;
using fmxtest::TBox;

namespace {

// Compares the four edges separately, so a failure names the edge that moved. The checks are
// EXPECT ones, so one bad edge doesn't hide the others, and the tolerance absorbs float rounding
// such as the 1.67 scale of the Fit rows. Failures are reported inside this helper, so what is the
// clue to the case that failed.
void ExpectRect(const TRectF& actual, const TRectF& expected, const std::string& what) {
    EXPECT_NEAR(actual.Left, expected.Left, 1e-3) << what;
    EXPECT_NEAR(actual.Top, expected.Top, 1e-3) << what;
    EXPECT_NEAR(actual.Right, expected.Right, 1e-3) << what;
    EXPECT_NEAR(actual.Bottom, expected.Bottom, 1e-3) << what;
}

// One row of the table: the child starts at (30, 40) with Size, gets Align, and must end at
// Expect. The starting position matters for None, Horizontal and Vertical, which keep part of it:
// Horizontal stretches to 12-187 but stays at 40-60 vertically.
struct TAlignCase {
    const char* Name;
    TAlignLayout Align;
    TSizeF Size;   // of the child before the layout; it sits at (30, 40)
    TRectF Expect; // in a 200 x 100 parent with padding (10.5, 5.25, 10, 5) and child margins (1.5, 2, 3, 4.25)
};

// The client area is (10.5, 5.25)-(190, 95); less the margins, (12, 7.25)-(187, 90.75): 175 x 83.5.
const TAlignCase cAlignCases[] = {
    {"None", TAlignLayout::None, {50, 20}, {30, 40, 80, 60}},
    {"Top", TAlignLayout::Top, {50, 20}, {12, 7.25, 187, 27.25}},
    {"MostTop", TAlignLayout::MostTop, {50, 20}, {12, 7.25, 187, 27.25}},
    {"Bottom", TAlignLayout::Bottom, {50, 20}, {12, 70.75, 187, 90.75}},
    {"MostBottom", TAlignLayout::MostBottom, {50, 20}, {12, 70.75, 187, 90.75}},
    {"Left", TAlignLayout::Left, {50, 20}, {12, 7.25, 62, 90.75}},
    {"MostLeft", TAlignLayout::MostLeft, {50, 20}, {12, 7.25, 62, 90.75}},
    {"Right", TAlignLayout::Right, {50, 20}, {137, 7.25, 187, 90.75}},
    {"MostRight", TAlignLayout::MostRight, {50, 20}, {137, 7.25, 187, 90.75}},
    {"Client", TAlignLayout::Client, {50, 20}, {12, 7.25, 187, 90.75}},
    {"Contents", TAlignLayout::Contents, {50, 20}, {1.5, 2, 197, 95.75}},
    {"Center", TAlignLayout::Center, {50, 20}, {74.5, 39, 124.5, 59}},
    {"VertCenter", TAlignLayout::VertCenter, {50, 20}, {12, 39, 187, 59}},
    {"HorzCenter", TAlignLayout::HorzCenter, {50, 20}, {74.5, 7.25, 124.5, 90.75}},
    {"Horizontal", TAlignLayout::Horizontal, {50, 20}, {12, 40, 187, 60}},
    {"Vertical", TAlignLayout::Vertical, {50, 20}, {30, 7.25, 80, 90.75}},
    // 20 x 50 scaled by min(175 / 20, 83.5 / 50) = 1.67: 33.4 x 83.5.
    {"Fit", TAlignLayout::Fit, {20, 50}, {82.8, 7.25, 116.2, 90.75}},
    {"FitLeft", TAlignLayout::FitLeft, {20, 50}, {12, 7.25, 45.4, 90.75}},
    {"FitRight", TAlignLayout::FitRight, {20, 50}, {153.6, 7.25, 187, 90.75}},
};

// A fresh parent per row keeps one layout from affecting the next, as an aligned child keeps its
// new bounds. Padding and margins are fractional so that rounding to whole units would show up.
TEST(FmxAlign, EachAlignWithFloatMarginsAndPadding) {
    for (const auto& c : cAlignCases) {
        TControl parent;
        parent.SetSize(200, 100);
        parent.GetPadding().SetRect({10.5f, 5.25f, 10, 5});
        auto* child = new TBox(&parent, u"child", {30, 40, 30 + c.Size.Width, 40 + c.Size.Height});
        child->GetMargins().SetRect({1.5f, 2, 3, 4.25f});
        // Set last, when sizes, padding and margins are in place. No update bracket is open, so
        // the bounds can be checked straight after this call.
        child->SetAlign(c.Align);
        // Center, for example: (175 - 50) / 2 = 62.5 from 12 gives 74.5, and (83.5 - 20) / 2 =
        // 31.75 from 7.25 gives 39. Contents leaves out the padding but still applies the margins:
        // 200 - 3 = 197 on the right and 100 - 4.25 = 95.75 at the bottom.
        ExpectRect(child->GetBoundsRect(), c.Expect, c.Name);
    }
}

// Margins whose left side is not below their right (or top not below bottom) still count.
TEST(FmxAlign, EqualAndShrinkingSideMarginsAreKept) {
    // The first rectangle has equal opposite sides; the second has a right side smaller than its
    // left. A layout that took such a rectangle for an empty one would drop the margins. Expected
    // are (8, 3)-(192, 27) and (8, 2)-(196, 28).
    for (const TRectF& m : {TRectF{8, 3, 8, 3}, TRectF{8, 2, 4, 2}}) {
        TControl parent;
        parent.SetSize(200, 30);
        auto* child = new TBox(&parent, u"child", {0, 0, 50, 50});
        child->GetMargins().SetRect(m);
        child->SetAlign(TAlignLayout::Client);
        ExpectRect(child->GetBoundsRect(), {m.Left, m.Top, 200 - m.Right, 30 - m.Bottom}, "client");
    }
}

// Creation order differs from layout order on purpose: left is created before top, yet MostTop
// must be served first. Among plain sides the child order decides.
TEST(FmxAlign, MostSidesTakeTheEdgeBeforePlainSidesAndInvisibleOnesTakeNone) {
    TControl parent;
    parent.SetSize(200, 100);
    auto* left = new TBox(&parent, u"left", {0, 0, 30, 10});
    auto* top = new TBox(&parent, u"top", {0, 0, 10, 10});
    auto* hidden = new TBox(&parent, u"hidden", {0, 0, 40, 40});
    auto* client = new TBox(&parent, u"client", {0, 0, 10, 10});
    // The bracket holds back the layout until every align and the hidden state are set. Laying out
    // in between could already stretch a child before its final align is known.
    parent.BeginUpdate();
    left->SetAlign(TAlignLayout::Left);
    top->SetAlign(TAlignLayout::MostTop);
    hidden->SetAlign(TAlignLayout::Left);
    hidden->SetVisible(false);
    client->SetAlign(TAlignLayout::Client);
    parent.EndUpdate();
    // MostTop keeps its height of 10 over the full width, which leaves y 10-100 for Left. The
    // hidden Left child would have taken x 30-70, so Client starting at 30 shows that it took
    // nothing.
    ExpectRect(top->GetBoundsRect(), {0, 0, 200, 10}, "MostTop spans the width");
    ExpectRect(left->GetBoundsRect(), {0, 10, 30, 100}, "Left below it");
    ExpectRect(client->GetBoundsRect(), {30, 10, 200, 100}, "Client takes the rest");

    // Outside the bracket, so this change lays the parent out at once. Left now gets the full
    // height and Top only the width from 30 on.
    top->SetAlign(TAlignLayout::Top); // a plain side now comes after the earlier Left
    ExpectRect(left->GetBoundsRect(), {0, 0, 30, 100}, "Left first");
    ExpectRect(top->GetBoundsRect(), {30, 0, 200, 10}, "Top beside it");

    // Showing a control also triggers a layout. Its own width of 40 survived being hidden, so it
    // takes x 30-70 and pushes the left edge of Client from 30 to 70.
    hidden->SetVisible(true); // takes its room back
    ExpectRect(hidden->GetBoundsRect(), {30, 10, 70, 100}, "shown again, after Top in child order");
    ExpectRect(client->GetBoundsRect(), {70, 10, 200, 100}, "Client shrinks");
}

// Three levels with a different padding on each, so a wrong offset can be traced to its level: a
// is inset by 10, b ignores the 5 of a, and c is inset by the 7 of b.
TEST(FmxAlign, NestedContentsAndClientFollowTheRoot) {
    TControl root;
    root.SetSize(300, 200);
    root.GetPadding().SetRect({10, 10, 10, 10});
    auto* a = new TBox(&root, u"a", {0, 0, 1, 1});
    a->GetPadding().SetRect({5, 5, 5, 5});
    a->SetAlign(TAlignLayout::Client);
    auto* b = new TBox(a, u"b", {0, 0, 1, 1});
    b->GetPadding().SetRect({7, 7, 7, 7});
    b->SetAlign(TAlignLayout::Contents); // ignores a's padding
    auto* c = new TBox(b, u"c", {0, 0, 1, 1});
    c->SetAlign(TAlignLayout::Client);
    ExpectRect(a->GetBoundsRect(), {10, 10, 290, 190}, "a");
    ExpectRect(b->GetBoundsRect(), {0, 0, 280, 180}, "b");
    ExpectRect(c->GetBoundsRect(), {7, 7, 273, 173}, "c");
    // Only the root is resized; the new size has to pass through a and b to reach c. a becomes 380
    // x 280, b fills it, and c ends at 380 - 7 = 373 and 280 - 7 = 273.
    root.SetSize(400, 300);
    ExpectRect(b->GetBoundsRect(), {0, 0, 380, 280}, "b after resize");
    ExpectRect(c->GetBoundsRect(), {7, 7, 373, 273}, "c after resize");
    // Absolute coordinates add up the positions of the ancestors: 10 from a, 0 from b and 7 from c
    // give 17, and 10 + 373 = 383.
    ExpectRect(c->GetAbsoluteRect(), {17, 17, 383, 283}, "c in absolute coordinates");
}

// Margins with equal opposite sides form a rectangle of no area; they still keep the child in.
TEST(FmxAlign, ClientMarginsWithEqualSidesStillCount) {
    TControl root;
    root.SetSize(100, 20);
    auto* text = new TBox(&root, u"text", {0, 0, 1, 1});
    // Left equals right and top equals bottom, so width and height of this rectangle are both zero
    // although 8 is wanted on two sides.
    text->GetMargins().SetRect({8, 0, 8, 0});
    text->SetAlign(TAlignLayout::Client);
    ExpectRect(text->GetBoundsRect(), {8, 0, 92, 20}, "text");
}

TEST(FmxAlign, ScaleFollowsTheParentsResize) {
    TControl parent;
    parent.SetSize(200, 100);
    auto* c = new TBox(&parent, u"c", {10, 10, 60, 30});
    // Set while the parent is 200 x 100, the size the later resize is measured against. Going to
    // 400 x 200 doubles position and size alike: (10, 10)-(60, 30) becomes (20, 20)-(120, 60).
    c->SetAlign(TAlignLayout::Scale);
    parent.SetSize(400, 200);
    ExpectRect(c->GetBoundsRect(), {20, 20, 120, 60}, "doubled");
}

TEST(FmxAlign, RealignWaitsForTheOutermostEndUpdate) {
    TBox parent(nullptr, u"parent", {0, 0, 200, 100});
    // Taken as a baseline because setting up the parent may already have counted some layouts; the
    // checks below look at the difference.
    const int before = parent.FRealigns;
    parent.BeginUpdate();
    parent.BeginUpdate();
    // From here on the children, aligns, padding and size all change inside two open brackets.
    // Each would otherwise call for a layout of its own.
    auto* t = new TBox(&parent, u"t", {0, 0, 10, 20});
    t->SetAlign(TAlignLayout::Top);
    auto* c = new TBox(&parent, u"c", {0, 0, 10, 10});
    c->SetAlign(TAlignLayout::Client);
    parent.GetPadding().SetLeft(5);
    parent.SetSize(300, 100);
    // Closes the inner bracket only. The count must not move and c must still have the bounds it
    // was created with.
    parent.EndUpdate();
    EXPECT_EQ(parent.FRealigns, before);
    ExpectRect(c->GetBoundsRect(), {0, 0, 10, 10}, "not laid out yet");
    parent.EndUpdate();
    // Exactly one layout covers all the changes above. It uses the final values: left padding 5
    // and width 300, with Top taking 20 of the height before Client.
    EXPECT_EQ(parent.FRealigns, before + 1);
    ExpectRect(t->GetBoundsRect(), {5, 0, 300, 20}, "top");
    ExpectRect(c->GetBoundsRect(), {5, 20, 300, 100}, "client");
}

// ---------------------------------------------------------------- hit testing and routing

class FmxInput : public ::testing::Test {
  protected:
    // The back box fills the form, so any point inside the form hits something, and "back" in a
    // test means that the controls above it were passed over.
    FmxInput() {
        form.SetBounds(0, 0, 200, 200);
        back = new TBox(&form, u"back", {0, 0, 200, 200});
    }
    // A null result, for a point outside everything, reads as "(none)" once it goes through Name.
    TControl* At(float x, float y) { return form.ObjectAtPoint({x, y}); }
    TForm form;
    TBox* back;
};

TEST_F(FmxInput, HitTestSkipsInvisibleDisabledTransparentAndClippedControls) {
    (new TBox(&form, u"invisible", {10, 10, 50, 50}))->SetVisible(false);
    auto* disabled = new TBox(&form, u"disabled", {60, 10, 100, 50});
    new TBox(disabled, u"disabledChild", {0, 0, 20, 20});
    // Disabling removes the whole subtree from hit testing: (65, 15) lies in disabledChild but
    // must give "back".
    disabled->SetEnabled(false);
    auto* noHit = new TBox(&form, u"noHit", {110, 10, 150, 50});
    // Unlike disabling, this takes out only the control itself. (140, 40) falls through to "back",
    // while (115, 15) still finds the child.
    noHit->SetHitTest(false);
    new TBox(noHit, u"noHitChild", {0, 0, 20, 20});
    auto* clip = new TBox(&form, u"clip", {10, 60, 60, 110});
    clip->SetClipChildren(true);
    new TBox(clip, u"clipChild", {30, 30, 80, 80}); // absolute (40, 90)-(90, 140)
    new TBox(&form, u"under", {110, 110, 150, 150});
    // Overlaps "under" in (130, 130)-(150, 150). Created later, it lies on top, so (140, 140)
    // gives "over".
    auto* over = new TBox(&form, u"over", {130, 130, 170, 170});
    const struct {
        float X, Y;
        const char* Expect;
    } cases[] = {
        {20, 20, "back"},   {70, 40, "back"},      {65, 15, "back"},     {115, 15, "noHitChild"},
        {140, 40, "back"},  {45, 95, "clipChild"}, {80, 100, "back"},    {120, 120, "under"},
        {140, 140, "over"}, {199, 199, "back"},    {200, 100, "(none)"}, {-1, 5, "(none)"},
    };
    // The right edge doesn't belong to a control: x = 199 is still inside the 200 wide form, x =
    // 200 is not. (80, 100) lies in clipChild but beyond the clip edge at x = 60, so it gives
    // "back".
    for (const auto& c : cases)
        EXPECT_EQ(Name(At(c.X, c.Y)), c.Expect) << c.X << "," << c.Y;
    clip->SetClipChildren(false);
    EXPECT_EQ(Name(At(80, 100)), "clipChild") << "shown outside an unclipped parent";
    over->SendToBack(); // now under "back" itself
    EXPECT_EQ(Name(At(140, 140)), "under");
}

TEST_F(FmxInput, HitTestFollowsRotationAndScale) {
    auto* bar = new TBox(&form, u"bar", {50, 90, 150, 110}); // centre (100, 100)
    EXPECT_EQ(Name(At(60, 100)), "bar");
    // Rotation is about the centre. The 100 x 20 bar turns into one that covers x 90-110 and y
    // 50-150, so (60, 100) drops out and (100, 60) comes in.
    bar->SetRotationAngle(90);
    EXPECT_EQ(Name(At(60, 100)), "back");
    EXPECT_EQ(Name(At(100, 60)), "bar");
    // The point is 40 above the centre. Turned back by 90 degrees it is 40 left of it, and with
    // the centre at local (50, 10) that gives (10, 10).
    const TPointF local = bar->AbsoluteToLocal({100, 60});
    EXPECT_NEAR(local.X, 10, 1e-3);
    EXPECT_NEAR(local.Y, 10, 1e-3);
    bar->SetRotationAngle(0);
    // Scaling, unlike rotation, starts from the top left corner: half of 100 from x = 50 covers
    // 50-100. Scaled about the centre the bar would cover 75-125, and 101 would still hit it.
    bar->GetScale().SetPoint({0.5f, 1});
    EXPECT_EQ(Name(At(99, 100)), "bar");
    EXPECT_EQ(Name(At(101, 100)), "back");
}

TEST_F(FmxInput, EnterLeavePairsAndCaptureKeepsThePressedControl) {
    std::vector<std::string> log;
    auto* left = new TBox(back, u"L", {0, 0, 100, 100});
    auto* right = new TBox(back, u"R", {100, 0, 200, 100});
    for (TControl* c : {static_cast<TControl*>(left), static_cast<TControl*>(right)}) {
        c->OnMouseEnter = [&](TObject* s) { log.push_back("enter " + Name(s)); };
        c->OnMouseLeave = [&](TObject* s) { log.push_back("leave " + Name(s)); };
        // X arrives in the control's own coordinates. The log keeps it, so that form x = 150 reads
        // as 50 for R, which starts at 100, but as 150 for L.
        c->OnMouseMove = [&](TObject* s, TShiftState, float X, float) {
            log.push_back("move " + Name(s) + " " + std::to_string(int(X)));
        };
        c->OnMouseUp = [&](TObject* s, TMouseButton, TShiftState, float X, float) {
            log.push_back("up " + Name(s) + " " + std::to_string(int(X)));
        };
        c->OnClick = [&](TObject* s) { log.push_back("click " + Name(s)); };
    }
    // Only L captures the mouse when pressed; R shows further down that a plain click works
    // without it.
    left->SetAutoCapture(true);

    form.MouseMove({}, 50, 50);
    form.MouseMove({}, 150, 50);
    // Leaving the form must also end the hover of the control last under the mouse, or R would
    // never get its leave.
    form.MouseLeave();
    EXPECT_EQ(log, (std::vector<std::string>{"enter L", "move L 50", "leave L", "enter R", "move R 50", "leave R"}));
    EXPECT_FALSE(left->GetIsMouseOver());
    EXPECT_FALSE(right->GetIsMouseOver());

    log.clear();
    form.MouseMove({}, 50, 50);
    form.MouseDown(mbLeft, {ssLeft}, 50, 50);
    EXPECT_TRUE(left->GetPressed());
    form.MouseMove({ssLeft}, 150, 50); // still L's, in L's coordinates
    form.MouseUp(mbLeft, {}, 150, 50); // released outside: no click
    // During the capture R gets neither enter nor move. The hover is worked out again after the
    // release, which is why "leave L" and "enter R" follow "up L 150".
    EXPECT_EQ(log, (std::vector<std::string>{"enter L", "move L 50", "move L 150", "up L 150", "leave L", "enter R"}));
    EXPECT_FALSE(left->GetPressed());

    log.clear();
    form.MouseDown(mbLeft, {ssLeft}, 150, 50);
    form.MouseUp(mbLeft, {}, 150, 50);
    // No enter here, because the earlier release already gave R the hover. The up event comes
    // before the click.
    EXPECT_EQ(log, (std::vector<std::string>{"up R 50", "click R"}));
}

TEST_F(FmxInput, AControlMovedUnderAStillMouseGetsTheHover) {
    std::vector<std::string> log;
    auto* box = new TBox(back, u"box", {0, 0, 100, 100});
    for (TControl* c : {static_cast<TControl*>(box), static_cast<TControl*>(back)}) {
        c->OnMouseEnter = [&](TObject* s) { log.push_back("enter " + Name(s)); };
        c->OnMouseLeave = [&](TObject* s) { log.push_back("leave " + Name(s)); };
    }
    // Needed before the moves below, as the hover check is meant for a form that counts as shown.
    form.Show(); // no display here: shown only in the tree's eyes
    form.MouseMove({}, 50, 50);
    box->SetPosition({120, 0});
    box->SetPosition({150, 0}); // one check for the whole burst
    // The check after a move waits in the message queue, so it has to be pumped before the box
    // moves back. Otherwise the box would be under the mouse again when the check runs, and no
    // change would be seen.
    ProcessMessages();
    box->SetPosition({0, 0});
    ProcessMessages();
    // Only the topmost control has the hover: back, though the parent of box, is entered when box
    // moves away and left when it returns.
    EXPECT_EQ(log, (std::vector<std::string>{"enter box", "leave box", "enter back", "leave back", "enter box"}));
}

TEST_F(FmxInput, DoubleClickRunsDblClickInsteadOfASecondClick) {
    int clicks = 0, doubles = 0;
    back->OnClick = [&](TObject*) { ++clicks; };
    back->OnDblClick = [&](TObject*) { ++doubles; };
    form.MouseDown(mbLeft, {ssLeft}, 10, 10);
    form.MouseUp(mbLeft, {}, 10, 10);
    // ssDouble marks this press as the second of a pair. Its release must not add a click, so the
    // counts end at one each.
    form.MouseDown(mbLeft, {ssLeft, ssDouble}, 10, 10);
    form.MouseUp(mbLeft, {}, 10, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 1);
}

TEST_F(FmxInput, WheelBubblesUntilHandled) {
    auto* inner = new TBox(back, u"inner", {0, 0, 50, 50});
    std::vector<std::string> log;
    // Leaves the handled flag alone, which lets the event go on to the parent.
    inner->OnMouseWheel = [&](TObject* s, TShiftState, int d, bool&) { log.push_back(Name(s)); };
    back->OnMouseWheel = [&](TObject* s, TShiftState, int d, bool& handled) {
        log.push_back(Name(s) + " " + std::to_string(d));
        handled = true;
    };
    // MouseWheel takes no position, so this move is what makes inner the target.
    form.MouseMove({}, 10, 10);
    bool handled = false;
    form.MouseWheel({}, -120, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "back -120"}));
}

TEST_F(FmxInput, FocusFollowsClicksAndTabOrderAndKeysGoToTheFocusedControl) {
    std::vector<std::string> log;
    TBox* boxes[3];
    // Tab order differs from creation order: b (0), c (1), a (2). Walking in child order would
    // therefore give other results.
    const int tabOrder[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new TBox(back, String(1, char16_t(u'a' + i)), {float(i * 50), 0, float(i * 50 + 40), 40});
        boxes[i]->SetCanFocus(true);
        boxes[i]->SetTabOrder(tabOrder[i]);
        boxes[i]->OnEnter = [&](TObject* s) { log.push_back("enter " + Name(s)); };
        boxes[i]->OnExit = [&](TObject* s) { log.push_back("exit " + Name(s)); };
    }
    auto* d = new TBox(back, u"d", {0, 100, 40, 140});
    d->SetCanFocus(true);
    // d may take the focus but is disabled, so Tab from a is expected to wrap to b and not to stop
    // at d.
    d->SetEnabled(false);

    form.MouseDown(mbLeft, {ssLeft}, 10, 10);
    form.MouseUp(mbLeft, {}, 10, 10);
    EXPECT_EQ(form.GetFocused(), boxes[0]);
    Word key = vkTab;
    Char ch = 0;
    form.KeyDown(key, ch, {}); // a (2) wraps to b (0)
    EXPECT_EQ(form.GetFocused(), boxes[1]);
    // Set again because KeyDown takes the key by reference, and a handled key may come back as 0.
    key = vkTab;
    form.KeyDown(key, ch, {ssShift}); // back to a
    EXPECT_EQ(form.GetFocused(), boxes[0]);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b", "exit b", "enter a"}));

    // The focused control first, then its parent; a handler that takes the key stops it.
    std::vector<std::string> keys;
    boxes[0]->OnKeyDown = [&](TObject* s, Word& k, Char& c, TShiftState) { keys.push_back(Name(s)); };
    back->OnKeyDown = [&](TObject* s, Word& k, Char& c, TShiftState) {
        keys.push_back(Name(s) + " " + std::to_string(k));
        // Clearing both the key and the character marks the key as taken. The form's handler would
        // come next and must then not run, so "form" is missing from the log.
        k = 0;
        c = 0;
    };
    form.OnKeyDown = [&](TObject*, Word&, Char&, TShiftState) { keys.push_back("form"); };
    key = vkA;
    ch = u'a';
    form.KeyDown(key, ch, {});
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "back 65"}));

    // A focused control that is hidden leaves the focus.
    boxes[0]->SetVisible(false);
    EXPECT_EQ(form.GetFocused(), nullptr);
}

// ---------------------------------------------------------------- ownership and lifetime

TEST(FmxLifetime, OwnerAndParentFreeTheirObjectsOnce) {
    auto* owner = new TFmxObject;
    auto* parent = new TControl;
    auto* ownedElsewhere = new TControl(owner); // owned by owner, child of parent
    ownedElsewhere->SetParent(parent);
    auto* ownedHere = new TFmxObject(owner);
    auto* childOnly = new TControl;
    childOnly->SetParent(parent);
    // The weak references turn false when their object dies, which lets the test ask about freed
    // objects without touching their memory.
    TWeak<TControl> w1(ownedElsewhere), w3(childOnly);
    TWeak<TFmxObject> w2(ownedHere);
    delete parent; // frees both children, the owned one leaves its owner's list
    EXPECT_FALSE(w1);
    EXPECT_FALSE(w3);
    EXPECT_TRUE(w2);
    // Only ownedHere is left. Had ownedElsewhere stayed in the list, deleting the owner would free
    // it a second time.
    EXPECT_EQ(owner->GetComponentCount(), 1);
    delete owner;
    EXPECT_FALSE(w2);
}

TEST(FmxLifetime, FreeNotificationsReachEveryListenerOnce) {
    struct TListener : IFreeNotification {
        int Count = 0;
        void FreeNotification(TObject*) override { ++Count; }
    } a, b;
    auto* o = new TFmxObject;
    o->AddFreeNotify(&a);
    o->AddFreeNotify(&a); // registered once
    o->AddFreeNotify(&b);
    o->RemoveFreeNotify(&b);
    TWeak<TFmxObject> copy1(o);
    // The copy has to be told of the deletion on its own account. If only copy1 were registered,
    // copy2 would keep pointing at the freed object.
    TWeak<TFmxObject> copy2 = copy1;
    delete o;
    EXPECT_EQ(a.Count, 1);
    EXPECT_EQ(b.Count, 0);
    EXPECT_FALSE(copy1);
    EXPECT_FALSE(copy2);
}

TEST(FmxLifetime, ReleaseFreesFromTheMainLoopAndAnEarlierFreeCancelsIt) {
    auto* a = new TControl;
    TWeak<TControl> wa(a);
    a->Release();
    // A repeated release must still lead to a single free.
    a->Release();
    EXPECT_TRUE(wa) << "not inside the current call";
    EXPECT_TRUE(RunUntil([&] { return !wa; }, 5000));

    auto* b = new TControl;
    b->Release();
    // The release is still queued when the object dies, so its destruction has to withdraw the
    // queued entry. There is no value to check afterwards; the test passes if pumping the messages
    // does no harm.
    delete b;          // the pending release must not free it again
    ProcessMessages(); // AddressSanitizer sees a second free
    SUCCEED();
}

TEST(FmxLifetime, ReparentingMovesTheSubtreeAndItsScene) {
    TForm f1, f2;
    auto* panel = new TBox(&f1, u"panel", {0, 0, 50, 50});
    auto* inner = new TBox(panel, u"inner", {0, 0, 10, 10});
    inner->SetCanFocus(true);
    inner->SetFocus();
    EXPECT_EQ(f1.GetFocused(), inner);
    EXPECT_EQ(inner->GetScene(), static_cast<IScene*>(&f1));
    // Moves the parent of the focused control, not the control itself, so both the scene change
    // and the loss of focus have to reach down the subtree.
    panel->SetParent(&f2);
    EXPECT_EQ(inner->GetScene(), static_cast<IScene*>(&f2));
    EXPECT_EQ(f1.GetFocused(), nullptr) << "the old form forgets a control that left it";
    // panel is the parent of inner; accepting it as a child would close a loop in the tree.
    EXPECT_THROW(inner->AddObject(panel), EInvalidOperation);
}

} // namespace

namespace {

// Records when a style is applied and freed. The log holds the name of the part found, so it also
// shows that the lookup works by the time ApplyStyle runs.
class TStyledBox : public TStyledControl {
  public:
    using TStyledControl::TStyledControl;
    std::vector<std::string> Log;

  protected:
    // Asks for "TEXT" while the part is called "text": style names are matched without regard to
    // case.
    void ApplyStyle() override { Log.push_back("apply " + Name(FindStyleResource(u"TEXT"))); }
    void FreeStyle() override { Log.push_back("free"); }
};

TEST(FmxStyle, TheStyleIsAppliedBeforeTheFirstPaintAndAgainWhenTheLookupChanges) {
    fmxtest::InitGui();
    std::vector<std::string> asked;
    // The provider is set on the class, not on one control, and captures the local asked list. It
    // has to be reset at the end of the test so that no later control calls into a dead list.
    TStyledControl::SetStyleProvider([&](TStyledControl&, const String& lookup) -> TControl* {
        asked.push_back(UTF8Encode(lookup));
        auto* root = new TControl;
        root->SetStyleName(u"background");
        auto* text = new TControl(root);
        text->SetName(u"textpart");
        text->SetStyleName(u"text");
        text->SetParent(root);
        return root;
    });
    TForm form;
    form.SetBounds(0, 0, 100, 100);
    auto* box = new TStyledBox(&form);
    box->SetParent(&form);
    EXPECT_TRUE(asked.empty()) << "nothing before the first paint";
    // Painting into an image stands in for the first paint and is what makes the box ask for its
    // style.
    form.MakeScreenshot(1);
    // The default lookup is the class name without its leading T, plus "style": TStyledBox gives
    // "StyledBoxstyle".
    EXPECT_EQ(asked, (std::vector<std::string>{"StyledBoxstyle"})) << "the class name gives the default";
    EXPECT_EQ(box->Log, (std::vector<std::string>{"apply textpart"}));
    ASSERT_NE(box->GetResourceLink(), nullptr);
    EXPECT_EQ(box->GetResourceLink()->GetAlign(), TAlignLayout::Contents);
    EXPECT_EQ(box->FindTarget({50, 50}), nullptr) << "the style takes no mouse";
    box->SetStyleLookup(u"otherstyle");
    form.MakeScreenshot(1);
    EXPECT_EQ(asked.back(), "otherstyle");
    // The old style is freed before the new one is applied, so the two never overlap.
    EXPECT_EQ(box->Log, (std::vector<std::string>{"apply textpart", "free", "apply textpart"}));
    TStyledControl::SetStyleProvider(nullptr);
}

} // namespace
