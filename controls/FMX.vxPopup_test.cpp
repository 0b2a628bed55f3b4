// The pop-up with placement: its window's size and place, closing rules, the detail control and the
// frame shape.
#include "controls/FMX.vxPopup.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

using namespace FmxVxPopup;

namespace {

// The form stands at screen (100, 100), and the target's box runs from (20, 30) to (70, 50), so
// the tests expect it at screen (120, 130), 50 by 20. The pop-up's own place (5, 7) is what
// closing has to bring back.
struct VxPopup : ::testing::Test {
    TForm Form;
    TControl* Target = nullptr;
    TvxPopup* Popup = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetPosition(TFormPosition::Designed);
        Form.SetBounds(100, 100, 400, 300);
        Form.Show();
        Target = new fmxtest::TBox(&Form, u"Target", {20, 30, 70, 50});
        Popup = new TvxPopup(&Form);
        Popup->SetParent(&Form);
        Popup->SetPosition({5, 7});
    }
};

// The content is 190 by 250, so with 10 pixels on either side the window must be 210 by 270. While
// open, the control's parent is the pop-up window instead of the form.
TEST_F(VxPopup, AFramedPopupOpensTenPixelsLargerOnEverySideAndPointsItsContentAtTheTarget) {
    Popup->ShowPopup(Target, TPlacement::Bottom);
    TCustomForm* f = Popup->GetPopupForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetWidth(), 210);
    EXPECT_EQ(f->GetHeight(), 270);
    EXPECT_EQ(Popup->GetParent(), f);
    EXPECT_EQ(Popup->GetBoundsRect(), TRectF(10, 10, 200, 260)) << "content starts 10 pixels in";
    // Below the target, at screen (100 + 20, 100 + 50), less the margins.
    EXPECT_EQ(f->GetLeft(), 110);
    EXPECT_EQ(f->GetTop(), 140);
    EXPECT_TRUE(f->GetSkipTaskbar());
    EXPECT_EQ(f->GetFormStyle(), TFormStyle::Popup);
    // The window follows its target.
    Target->SetPosition({40, 30});
    // The target moved from x 20 to 40, so the window must go from 110 to 130. The test waits for
    // it because the window need not follow within the SetPosition call.
    ASSERT_TRUE(RunUntil([&] { return f->GetLeft() == 130; }, 5000));
}

TEST_F(VxPopup, PlacementsRelativeToTheTargetTheRectangleTheScreenAndTheControlItself) {
    Popup->SetSize(100, 60);
    // Transparent means no frame margin: the window is exactly 100 by 60 and the origins below
    // need no 10 pixels taken off.
    Popup->SetTransparent(true);
    struct TCase {
        TPlacement Placement;
        bool WithTarget;
        TRectF Rectangle;
        TPoint Origin;
    };
    // Offsets are added in every row but Absolute, which takes the rectangle's corner as it is. A
    // non-empty rectangle counts from the target's corner and replaces its bounds: x = 120 + 10 +
    // 3 = 133, y = 130 + 15 + 4 = 149. Without a target, BottomCenter does no centring.
    const TCase cases[] = {
        // target at screen (120, 130), 50 x 20; offsets 3 and 4
        {TPlacement::Bottom, true, {}, {123, 154}},
        {TPlacement::Top, true, {}, {123, 130 - 60 - 4}},
        {TPlacement::Right, true, {}, {120 + 50 + 3, 134}},
        {TPlacement::Left, true, {}, {120 - 100 - 3, 134}},
        {TPlacement::Center, true, {}, {120 - 25 + 3, 130 - 20 + 4}},
        {TPlacement::BottomCenter, true, {}, {120 + 25 + 3 - 50, 154}},
        {TPlacement::Bottom, true, {10, 5, 30, 15}, {120 + 10 + 3, 130 + 15 + 4}},
        {TPlacement::Absolute, true, {300, 200, 0, 0}, {300, 200}},
        // without a target: from the control's own origin (form at 100,100 + 5,7)
        {TPlacement::BottomCenter, false, {}, {105 + 3, 107 + 4}},
    };
    // One pop-up serves all the rows, so each row also depends on the previous close having
    // restored parent and bounds.
    for (const TCase& c : cases) {
        Popup->SetPlacementTarget(c.WithTarget ? Target : nullptr);
        Popup->SetPlacement(c.Placement);
        Popup->SetPlacementRectangle(c.Rectangle);
        Popup->SetHorizontalOffset(3);
        Popup->SetVerticalOffset(4);
        Popup->Popup();
        ASSERT_TRUE(Popup->GetIsOpen());
        TCustomForm* f = Popup->GetPopupForm();
        EXPECT_EQ(f->GetWidth(), 100) << "transparent: the control's size";
        EXPECT_EQ((TPoint{f->GetLeft(), f->GetTop()}), c.Origin) << int(c.Placement);
        Popup->SetIsOpen(false);
        EXPECT_EQ(Popup->GetParent(), &Form);
        EXPECT_EQ(Popup->GetBoundsRect(), TRectF(5, 7, 105, 67)) << "back where it was";
    }
}

// Each turn of the loop ends in exactly one close, by Escape in the first and by SetIsOpen(false)
// in the second, hence the count of 2 after it.
TEST_F(VxPopup, EscapeAndTheWindowsCloseEndItUnlessItStaysOpen) {
    int closed = 0;
    Popup->OnClosePopup = [&](TObject*) { ++closed; };
    for (const bool staysOpen : {false, true}) {
        Popup->SetStaysOpen(staysOpen);
        Popup->Popup();
        Word key = vkEscape;
        Char ch = 0;
        Popup->GetPopupForm()->KeyDown(key, ch, {});
        EXPECT_EQ(Popup->GetIsOpen(), staysOpen);
        if (staysOpen) {
            // With StaysOpen set, ClosePopup is refused and the window stays visible, while
            // SetIsOpen(false) still ends the pop-up.
            Popup->ClosePopup();
            EXPECT_TRUE(Popup->GetIsOpen());
            EXPECT_TRUE(Popup->GetPopupForm()->GetVisible());
            Popup->SetIsOpen(false);
        }
        EXPECT_FALSE(Popup->GetIsOpen());
        EXPECT_FALSE(Popup->GetVisible());
    }
    EXPECT_EQ(closed, 2);
    // A window whose close is asked for ends a pop-up that does not stay open.
    Popup->SetStaysOpen(false);
    Popup->Popup();
    Popup->ClosePopup();
    EXPECT_FALSE(Popup->GetIsOpen());
    EXPECT_EQ(closed, 3);
}

TEST_F(VxPopup, TheDetailControlVisitsTheFrameAndComesBackHidden) {
    auto* detail = new fmxtest::TBox(&Form, u"Detail", {0, 200, 80, 240});
    Popup->SetDetailControl(detail);
    // Handing the control over hides it at once, before the first opening.
    EXPECT_FALSE(detail->GetVisible());
    Popup->Popup();
    TFmxObject* container = Popup->FindStyleResource(u"popupcontainer");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(detail->GetParent(), container);
    EXPECT_TRUE(detail->GetVisible());
    Popup->SetIsOpen(false);
    EXPECT_EQ(detail->GetParent(), &Form);
    EXPECT_FALSE(detail->GetVisible());
    // An alignment used inside the frame must not come back to the form, where it would let the
    // layout move the control.
    EXPECT_EQ(detail->GetAlign(), TAlignLayout::None);
    // A freed target is forgotten, not followed.
    Popup->ShowPopup(Target, TPlacement::Bottom);
    delete Target;
    EXPECT_EQ(Popup->GetPlacementTarget(), nullptr);
    // Placing an open pop-up whose target is gone has to cope with the null target.
    Popup->ApplyPlacement();
    Popup->SetIsOpen(false);
}

// The padding leaves an inside from (10, 20) to (90, 90). Pixel (5, 50) lies in the left band,
// (50, 15) in the 20 pixel top band and (50, 50) in the hole.
TEST(VxPopupShape, TheFramePaintsItsBorderAndLeavesTheInsideClear) {
    fmxtest::InitGui();
    TForm form;
    form.SetBounds(0, 0, 100, 100);
    form.GetFill().Kind = TBrushKind::None;
    auto* shape = new TvxPopupShape(&form);
    shape->SetBounds(0, 0, 100, 100);
    shape->SetFillColor(TAlphaColors::Red);
    TStrokeBrush none;
    none.Kind = TBrushKind::None;
    // Without a stroke, red can only come from the fill.
    shape->SetStroke(none);
    shape->GetPadding().SetRect({10, 20, 10, 10});
    shape->SetParent(&form);
    const std::unique_ptr<TBitmap> shot = form.MakeScreenshot(1);
    EXPECT_EQ(shot->GetPixel(5, 50), TAlphaColors::Red);
    EXPECT_EQ(shot->GetPixel(50, 15), TAlphaColors::Red);
    EXPECT_NE(shot->GetPixel(50, 50), TAlphaColors::Red) << "the content area stays clear";
    // Padding larger than the shape leaves an empty inside, not a negative one.
    shape->GetPadding().SetRect({60, 60, 60, 60});
    const TRectF inner = shape->GetPath().GetBounds();
    // Paddings of 60 and 60 exceed the 100 available. The path's bounds must still be the outline
    // alone, with nothing of the inside reaching beyond it.
    EXPECT_EQ(inner, TRectF(0, 0, 100, 100));
}

} // namespace
