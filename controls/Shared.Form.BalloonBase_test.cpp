// Balloons: the callout form's flip and clamp at the work area's edges, its re-use and auto-hide; the
// balloon that searches a side round its target; the corner pop-ups that stack.
#include "controls/Shared.Form.BalloonBase.h"

#include <gtest/gtest.h>

#include "controls/FMX.vxBalloon.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/FMX.vxPopupForm.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

// Takes the monitor that holds screen point (1, 1). Without one the result is an empty rectangle,
// whose width of 0 makes the check in SetUp stop the test.
TRect WorkArea() {
    TvxMonitor* m = vxPlatform().GetMonitor(TPoint{1, 1});
    return m ? m->GetWorkAreaRect() : TRect{};
}

// A form with one anchor control, placed so that the anchor lies where the test wants it on screen.
struct VxBalloon : ::testing::Test {
    TForm Host;
    TControl* Anchor = nullptr;
    TRect Work;
    void SetUp() override {
        fmxtest::InitGui();
        Work = WorkArea();
        // The expected positions need room to the right. For example, a balloon 110 wide, centred
        // 370 from the left edge, ends at 425; in a narrower area clamping would change the
        // numbers.
        ASSERT_GT(Work.Width(), 500) << "the offscreen display has a work area";
        // A mode such as screen centre would place the form itself when shown and override the
        // bounds set next.
        Host.SetPosition(TFormPosition::Designed);
        Host.SetBounds(Work.Left, Work.Top, 200, 100);
        Host.Show();
        Anchor = new fmxtest::TBox(&Host, u"Anchor", {0, 0, 40, 20});
    }
    // Moves the window, not the control. Anchor sits at the client area's origin, so the tests
    // count X and Y as its top left corner on screen and X + 20 as its middle.
    void PutAnchorAt(int X, int Y) { Host.SetBounds(X, Y, 200, 100); }
    TControl* Frame(float W, float H) {
        auto* f = new TLayout(nullptr);
        f->SetSize(W, H);
        return f;
    }
};

TEST_F(VxBalloon, ATopCalloutFlipsAboveNearTheBottomAndIsPushedInFromTheLeftEdge) {
    auto* balloon = new TFormBalloonFrame(&Host, TCalloutPosition::Top, false);
    balloon->SetGetFocus(false);
    // Room below: the balloon hangs below the anchor's middle, its arrow on top.
    PutAnchorAt(Work.Left + 300, Work.Top + 100);
    balloon->Show(Anchor, Frame(150, 60), true);
    EXPECT_EQ(balloon->GetCalloutPosition(), TCalloutPosition::Top);
    // The form is larger than its content by 10 in each direction, and by 11 more in height for
    // the arrow: 150 by 60 becomes 160 by 81.
    const int width = 150 + 10, height = 60 + 11 + 10;
    EXPECT_EQ(balloon->GetWidth(), width);
    EXPECT_EQ(balloon->GetHeight(), height);
    EXPECT_EQ(balloon->GetLeft(), Work.Left + 300 + 20 - width / 2);
    EXPECT_EQ(balloon->GetTop(), Work.Top + 100 + 20 - 5);
    EXPECT_EQ(balloon->GetCalloutRectanglePopup().GetCalloutOffset(), 0) << "centred";

    // Near the bottom of the work area it opens above the anchor, its arrow at its bottom.
    PutAnchorAt(Work.Left + 300, Work.Bottom - 40);
    balloon->TryResize();
    EXPECT_EQ(balloon->GetCalloutPosition(), TCalloutPosition::Bottom);
    // The form now ends 5 below the anchor's upper edge, so it runs from 116 to 35 above the work
    // area's bottom. Opened downwards it would start 25 above the bottom and pass it by 56.
    EXPECT_EQ(balloon->GetTop(), Work.Bottom - 40 - height + 5);
    EXPECT_LE(balloon->GetTop() + height, Work.Bottom);

    // At the left edge: pushed to the edge, the arrow moved left so that it still points at the anchor.
    // Showing again starts from the callout position it was made with.
    PutAnchorAt(Work.Left, Work.Top + 100);
    balloon->Show(Anchor, balloon->GetBalloonContent(), true);
    EXPECT_EQ(balloon->GetCalloutPosition(), TCalloutPosition::Top);
    // Centred on the anchor, the form would start at 20 - 80 = -60. It is held at -5, half of its
    // 10 extra pixels past the edge.
    EXPECT_EQ(balloon->GetLeft(), Work.Left - 5);
    const float offset = balloon->GetCalloutRectanglePopup().GetCalloutOffset();
    // This comes to 80 - 60 - 11.5 = 8.5, against 80 - 11.5 = 68.5 for a centred arrow. The
    // unclamped left of -60 enters here, not the clamped -5.
    EXPECT_EQ(offset, width / 2.f + float(Work.Left + 20 - width / 2 - Work.Left) - 11.5f);
    EXPECT_LT(offset, width / 2.f - 11.5f) << "left of the centre";
    balloon->Release();
}

// A balloon beside a control near the top of its window stays below the window's client top, so it never
// covers the title bar, and its arrow moves up to keep pointing at the control.
TEST_F(VxBalloon, ASideCalloutNearTheTopOfItsWindowStartsAtTheClientAreaNotOverTheTitleBar) {
    // The picture spans client Y 20 to 60, so its middle is at 40. A balloon at least 200 high and
    // centred there would start 60 or more above the client area.
    auto* picture = new fmxtest::TBox(&Host, u"Picture", {0, 20, 40, 60});
    auto* balloon = new TFormBalloonFrame(&Host, TCalloutPosition::Left, false);
    balloon->SetGetFocus(false);
    PutAnchorAt(Work.Left + 100, Work.Top + 150);
    balloon->Show(picture, Frame(150, 200), true);
    EXPECT_EQ(balloon->GetCalloutPosition(), TCalloutPosition::Left);
    const int clientTop = int(Host.ClientToScreen({0, 0}).Y);
    const int height = balloon->GetHeight();
    // Guards the test itself: if the centred balloon fitted, the two checks after this one would
    // pass without any clamping.
    ASSERT_LT(clientTop + 40 - height / 2, clientTop) << "centred on the picture it would start above the client area";
    EXPECT_GE(balloon->GetTop(), clientTop);
    EXPECT_LT(balloon->GetCalloutRectanglePopup().GetCalloutOffset(), height / 2.f - 11.5f)
        << "the arrow above the centre";
    balloon->Release();
}

TEST_F(VxBalloon, ASecondShowStartsAtTheOldAnchorAndTryResizeMovesItToTheNewOne) {
    // This control's middle is at 170 and Anchor's at 20, hence the move by 150 at the end. Both
    // calls pass the same frame, so the width does not change the result.
    auto* other = new fmxtest::TBox(&Host, u"Other", {150, 60, 190, 80});
    PutAnchorAt(Work.Left + 200, Work.Top + 100);
    auto* balloon = new TFormBalloonFrame(&Host, TCalloutPosition::Top, false);
    balloon->SetGetFocus(false);
    TControl* frame = Frame(100, 40);
    balloon->Show(Anchor, frame, true);
    const int firstLeft = balloon->GetLeft();
    balloon->Show(other, frame, false);
    EXPECT_EQ(balloon->GetAnchor(), other);
    EXPECT_EQ(balloon->GetLeft(), firstLeft) << "placed by the previous anchor";
    balloon->TryResize();
    EXPECT_EQ(balloon->GetLeft(), firstLeft + 150);
    balloon->Release();
}

TEST_F(VxBalloon, AnAutoHidingBalloonClosesWithoutEverTakingTheFocus) {
    PutAnchorAt(Work.Left + 200, Work.Top + 100);
    auto* balloon = new TFormBalloonStandard(&Host);
    balloon->SetGetFocus(false);
    balloon->SetAutoHideMilliSecond(50);
    bool closed = false;
    balloon->OnBalloonClose = [&] { closed = true; };
    balloon->Show(Anchor, nullptr, u"Hand raised", u"Alice raised her hand", true);
    EXPECT_TRUE(balloon->GetVisible());
    EXPECT_FALSE(balloon->GetActive());
    EXPECT_TRUE(balloon->GetSkipTaskbar());
    EXPECT_EQ(UTF8Encode(balloon->GetFrame()->GetLabelHeader().GetText()), "Hand raised");
    EXPECT_FALSE(balloon->GetFrame()->GetImageIcon().GetVisible());
    ASSERT_TRUE(RunUntil([&] { return closed; }, 20000));
    EXPECT_FALSE(balloon->GetActive());
    // It frees itself once closed.
    TWeak<TCommonCustomForm> weak(balloon);
    // The weak reference was taken while the form still existed, and it empties when the form is
    // destroyed. Waiting for that also keeps the captured flag alive for as long as the form holds
    // the callback.
    ASSERT_TRUE(RunUntil([&] { return !weak; }, 5000));
}

TEST_F(VxBalloon, TheStandardBalloonsCloseButtonClosesAndFreesIt) {
    PutAnchorAt(Work.Left + 200, Work.Top + 100);
    auto* balloon = new TFormBalloonStandard(&Host);
    balloon->SetGetFocus(false);
    int closed = 0;
    balloon->OnBalloonClose = [&] { ++closed; };
    balloon->Show(Anchor, nullptr, u"New file", u"report.pdf", true);
    ASSERT_TRUE(balloon->GetFrame()->GetButtonClose().GetVisible());
    // Click does its work before it returns: the callback has run and the form is hidden without
    // any waiting. Only the freeing comes later, so the form can still be asked for its
    // visibility.
    balloon->GetFrame()->GetButtonClose().Click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(balloon->GetVisible());
    TWeak<TCommonCustomForm> weak(balloon);
    ASSERT_TRUE(RunUntil([&] { return !weak; }, 5000));
}

// Translated texts longer than their designed space: the header widens the standard balloon, a
// (wrapped) message makes it taller; with IsNoNeedResize it keeps its design; shorter texts again give
// the design back on the next TryResize.
TEST_F(VxBalloon, ALongTranslationGrowsTheStandardBalloonUnlessItNeedsNoResize) {
    const String shortHeader = u"Hand raised", shortMessage = u"Alice raised her hand";
    const String longHeader = u"Ein Teilnehmer hat die Hand gehoben und möchte sprechen";
    const String longMessage = u"Alice Wonderland hat die Hand gehoben und möchte etwas zur Tagesordnung sagen, "
                               u"sobald der aktuelle Punkt abgeschlossen ist.";
    // The designed frame is 235 wide, which gives a form of 245. The designed height checked below
    // is 82 + 11 + 10 = 103.
    const int designedWidth = 235 + 10;
    struct TCase {
        const char* What;
        const String& Header;
        const String& Message;
        bool NoResize;
        bool Wider, Taller;
    };
    const TCase cases[] = {
        {"short texts", shortHeader, shortMessage, false, false, false},
        {"long header", longHeader, shortMessage, false, true, false},
        {"long message", shortHeader, longMessage, false, false, true},
        {"long header, no resize", longHeader, shortMessage, true, false, false},
        {"long message, no resize", shortHeader, longMessage, true, false, false},
    };
    PutAnchorAt(Work.Left + 300, Work.Top + 100);
    // Filled by the first case and compared with by the later ones, so the short texts must stay
    // first in the table.
    int shortHeight = 0;
    for (const TCase& c : cases) {
        auto* balloon = new TFormBalloonStandard(&Host);
        balloon->SetGetFocus(false);
        balloon->SetIsNoNeedResize(c.NoResize);
        balloon->Show(Anchor, nullptr, c.Header, c.Message, true);
        TFrameBalloonStandard& frame = *balloon->GetFrame();
        balloon->MakeScreenshot(1);
        if (!shortHeight) shortHeight = balloon->GetHeight();
        if (c.Wider)
            EXPECT_GT(balloon->GetWidth(), designedWidth) << c.What;
        else
            EXPECT_EQ(balloon->GetWidth(), designedWidth) << c.What;
        if (c.Taller)
            EXPECT_GT(balloon->GetHeight(), shortHeight) << c.What;
        else if (c.NoResize)
            EXPECT_EQ(balloon->GetHeight(), 82 + 11 + 10) << c.What << ": as designed";
        else
            EXPECT_EQ(balloon->GetHeight(), shortHeight) << c.What;
        EXPECT_EQ(balloon->GetWidth(), int(frame.GetWidth()) + 10) << c.What;
        // Placed by its new size: still centred on the anchor.
        EXPECT_EQ(balloon->GetLeft(), Work.Left + 300 + 20 - balloon->GetWidth() / 2) << c.What;
        if (!c.NoResize) {
            // Every text fits its space, and the close button stays inside the header.
            TText& header = *frame.GetLabelHeader().GetTextObject();
            TText& message = *frame.GetLabelMessage().GetTextObject();
            EXPECT_GE(header.GetWidth() + 0.5f, header.TextSize().Width) << c.What;
            EXPECT_GE(message.GetHeight() + 0.5f, message.TextSize().Height) << c.What;
            const TControl& close = frame.GetButtonClose();
            // The button, the header text and the frame each have local coordinates of their own,
            // so their edges are compared as absolute ones.
            EXPECT_LE(close.LocalToAbsolute({close.GetWidth(), 0}).X,
                      frame.LocalToAbsolute({frame.GetWidth(), 0}).X + 0.5f)
                << c.What;
            EXPECT_GE(close.LocalToAbsolute({0, 0}).X, header.LocalToAbsolute({header.GetWidth(), 0}).X - 0.5f)
                << c.What;
        }
        if (c.Wider) {
            // Faded in, the content fills the balloon; the designed texts again give the design back, and
            // the long one the same width as before.
            ASSERT_TRUE(RunUntil([&] { return frame.GetVisible(); }, 5000));
            // Goes from long to short and back to long. Fitting that started from the current size
            // instead of the design could leave the form too wide or let it grow with each round.
            const int wide = balloon->GetWidth();
            frame.SetHeader(nullptr, shortHeader, true, {});
            balloon->TryResize();
            EXPECT_EQ(balloon->GetWidth(), designedWidth) << c.What;
            EXPECT_EQ(balloon->GetHeight(), shortHeight) << c.What;
            EXPECT_EQ(balloon->GetLeft(), Work.Left + 300 + 20 - designedWidth / 2) << c.What;
            frame.SetHeader(nullptr, c.Header, true, {});
            balloon->TryResize();
            EXPECT_EQ(balloon->GetWidth(), wide) << c.What;
        }
        balloon->Release();
    }
}

// Works on plain rectangles, with no window. The balloon overlaps a control by 10 and gets 11 more
// on the arrow's axis: right of {100, 300, 140, 320} its left is 140 - 10 = 130, its right 130 +
// 200 + 11 = 341 and its top 300 - 10 = 290.
TEST(VxBalloonPlacement, TheFirstSideWithRoomWinsAndTheArrowPointsBack) {
    const TRect W{0, 0, 1000, 800};
    const TSize size{200, 100};
    struct TCase {
        const char* What;
        TRect R;
        bool AtPoint;
        TvxBalloonPosition Preferred;
        // Holds side and direction in one number, as the rows show: 7 is right and downwards, 6
        // right and upwards, 0 below and to the right, 1 below and to the left.
        int State;
        TRect Bounds;
        TCalloutPosition Callout;
        float Offset;
    };
    // A balloon that would pass the edge is lined up with the target's other end. In the second
    // row 740 + 100 = 840 exceeds 800, so the balloon ends at 770 + 10 = 780, starts at 680, and
    // the arrow's offset becomes 100 - 33 = 67. A point is not overlapped: its balloon starts at
    // the point's own 300.
    const TCase cases[] = {
        {"right of it",
         {100, 300, 140, 320},
         false,
         bpRightOfControl,
         7,
         {130, 290, 341, 390},
         TCalloutPosition::Left,
         10},
        {"right, near the bottom",
         {100, 750, 140, 770},
         false,
         bpRightOfControl,
         6,
         {130, 680, 341, 780},
         TCalloutPosition::Left,
         100 - 33},
        {"below when preferred",
         {100, 300, 140, 320},
         false,
         bpBelowControl,
         0,
         {90, 310, 290, 421},
         TCalloutPosition::Top,
         10},
        {"below a point at the right edge",
         {900, 300, 900, 300},
         true,
         bpBelowControl,
         1,
         {721, 300, 921, 411},
         TCalloutPosition::Top,
         200 - 33},
        {"above when preferred",
         {100, 300, 140, 320},
         false,
         bpAboveControl,
         5,
         {90, 199, 290, 310},
         TCalloutPosition::Bottom,
         10},
        {"left when preferred",
         {950, 300, 990, 320},
         false,
         bpLeftOfControl,
         2,
         {749, 290, 960, 390},
         TCalloutPosition::Right,
         10},
        {"no room right: below",
         {950, 300, 990, 320},
         false,
         bpRightOfControl,
         1,
         {800, 310, 1000, 421},
         TCalloutPosition::Top,
         200 - 33},
    };
    for (const TCase& c : cases) {
        // In the last row the right side would need 980 + 211 = 1191 of 1000, so the choice falls
        // on below. There 940 + 200 = 1140 is too far as well, so the balloon extends leftwards
        // and ends at 990 + 10 = 1000.
        const TvxBalloonPlacement p = CalcBalloonPlacement(c.R, W, size, true, c.AtPoint, true, c.Preferred);
        EXPECT_EQ(p.State, c.State) << c.What;
        EXPECT_EQ(p.Bounds, c.Bounds) << c.What;
        EXPECT_EQ(p.Callout, c.Callout) << c.What;
        EXPECT_EQ(p.CalloutOffset, c.Offset) << c.What;
    }
    // Neither target nor point: no arrow, in the work area's bottom-right corner.
    const TvxBalloonPlacement corner =
        CalcBalloonPlacement({1000, 800, 1000, 800}, W, size, false, false, false, bpRightOfControl);
    // Without an arrow the 11 extra pixels are left out: the plain 200 by 100 ends exactly at 1000
    // and 800.
    EXPECT_FALSE(corner.Pointer);
    EXPECT_EQ(corner.Bounds, (TRect{800, 700, 1000, 800}));
}

TEST_F(VxBalloon, TheBalloonFollowsItsAssociateAndRefusesOneOfItsOwnControls) {
    TvxBalloon balloon(&Host);
    EXPECT_THROW(balloon.SetAssociate(&balloon.GetCloseButton()), EInvalidOperation);
    PutAnchorAt(Work.Left + 100, Work.Top + 300);
    balloon.SetAssociate(Anchor);
    balloon.Show();
    EXPECT_TRUE(balloon.GetShowing());
    // State 7 needs room on the right. The form starts at 100 + 40 - 10 = 130 and is 268 wide, so
    // it ends at 398, within the width SetUp demands.
    EXPECT_EQ(balloon.GetPlacementState(), 7);
    EXPECT_EQ(balloon.GetLeft(), Work.Left + 100 + 40 - 10);
    EXPECT_EQ(balloon.GetWidth(), 257 + 11);
    EXPECT_EQ(balloon.GetCalloutPanel().GetCalloutPosition(), TCalloutPosition::Left);
    const int left = balloon.GetLeft(), top = balloon.GetTop();
    PutAnchorAt(Work.Left + 130, Work.Top + 320);
    // The balloon follows some time after SetBounds, hence the wait. The host's move by 30 and 20
    // must carry over unchanged.
    ASSERT_TRUE(RunUntil([&] { return balloon.GetLeft() == left + 30; }, 5000));
    EXPECT_EQ(balloon.GetTop(), top + 20);
    int hidden = 0;
    balloon.OnBalloonHide = [&](TObject*) { ++hidden; };
    balloon.GetCloseButton().Click();
    // The click has already hidden the balloon, so this second request must not raise the event
    // again.
    balloon.Hide();
    EXPECT_FALSE(balloon.GetShowing());
    EXPECT_EQ(hidden, 1) << "once, however often it is asked";
}

TEST(VxPopupForm, PopupsStackFromTheCornerAndTheSeventeenthHidesTheOldest) {
    fmxtest::InitGui();
    const TRect work = vxPlatform().GetWorkAreaRect();
    std::vector<std::unique_ptr<TvxPopupForm>> forms;
    for (int i = 0; i < 17; ++i) {
        forms.push_back(std::make_unique<TvxPopupForm>());
        TvxPopupForm& f = *forms.back();
        f.SetBounds(0, 0, 215, 30);
        f.ShowWithoutFocus();
        f.CalculatePosition();
        EXPECT_EQ(f.GetLeft(), work.Right - 215);
        // Each form is 30 high and overlaps the one below it by 2, so the tops climb in steps of
        // 28: 30, 58, 86 above the work area's bottom.
        const int expected = i == 0 ? work.Bottom - 30 : forms[size_t(i) - 1]->GetTop() + 2 - 30;
        if (i < 16) {
            EXPECT_EQ(f.GetTop(), expected) << i;
        }
    }
    EXPECT_FALSE(forms[0]->GetVisible()) << "the oldest made room";
    for (size_t i = 1; i < forms.size(); ++i)
        EXPECT_TRUE(forms[i]->GetVisible());
    // The hidden form still counts. The list follows the forms' lifetime, not their visibility,
    // and is empty once they are destroyed.
    EXPECT_EQ(TvxPopupForm::OpenPopups().size(), 17u);
    int hides = 0;
    forms[1]->OnPopupHide = [&](TObject*) {
        ++hides;
        EXPECT_TRUE(forms[1]->GetVisible()) << "told before it hides";
    };
    forms[1]->HidePopup();
    EXPECT_EQ(hides, 1);
    forms.clear();
    EXPECT_TRUE(TvxPopupForm::OpenPopups().empty());
}

} // namespace
