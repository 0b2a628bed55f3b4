// The frame-effect wrapper on the animation clock: margins for the frame, fades in and out from the
// opacity reached, and the frame painted around the control only.
#include "controls/uControlWrapper.FrameEffectable.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Drives the wrapper with a clock the tests set by hand and reads results from a screenshot of the
// form. The blue tile stands on a white form, so white, blue and the red frame can be told apart
// in one pixel.
struct FrameEffect : fmxtest::TFormTest {
    double Now = 500;
    fmxtest::TBox* Tile = nullptr;
    TFrameEffectableControlWrapper* Wrapper = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        // The clock reads Now through the fixture, so time stands still until At changes it.
        SetAnimationClock([this] { return Now; });
        Form.SetBounds(0, 0, 200, 200);
        Form.GetFill().Color = TAlphaColors::White;
        Tile = new fmxtest::TBox(&Form, u"Tile", {50, 50, 150, 150}, TAlphaColors::Blue);
        Tile->GetMargins().SetRect({1, 1, 1, 1});
        Wrapper = new TFrameEffectableControlWrapper(&Form);
        Wrapper->AssignControl(Tile);
    }
    // The clock function captures this fixture and must not outlive it.
    void TearDown() override { SetAnimationClock(nullptr); }
    // Takes the time since the start, not a step: At(0.15) followed by At(0.30) is 0.15 seconds
    // apart.
    void At(double ASeconds) {
        Now = 500 + ASeconds;
        TAnimation::ProcessAnimations();
    }
    TAlphaColor PixelAt(int X, int Y) {
        auto shot = Form.MakeScreenshot(1);
        return shot->GetPixel(X, Y);
    }
};

TEST_F(FrameEffect, TheFrameWidthGrowsTheMarginsUnlessTheSizeIsKeptAndReleasingRestoresThem) {
    // Each margin of 1 grows by the frame's 3 to 4.
    Wrapper->SetFrameWidth(3);
    EXPECT_EQ(Tile->GetMargins().GetRect(), (TRectF{4, 4, 4, 4}));
    Wrapper->SetKeepOriginalControlSize(true);
    EXPECT_EQ(Tile->GetMargins().GetRect(), (TRectF{1, 1, 1, 1}));
    Wrapper->SetKeepOriginalControlSize(false);
    Wrapper->AssignControl(nullptr);
    EXPECT_EQ(Tile->GetMargins().GetRect(), (TRectF{1, 1, 1, 1}));
    EXPECT_EQ(Tile->GetBoundsRect(), (TRectF{50, 50, 150, 150}));
}

TEST_F(FrameEffect, FadesInAndWhenDisabledHalfwayFadesOutFromTheOpacityReached) {
    Wrapper->SetFrameWidth(3);
    Wrapper->SetFrameColor(TAlphaColors::Red);
    Wrapper->SetFrameEffectDuration(0.3f);
    EXPECT_EQ(Wrapper->GetAlpha(), 0) << "a duration with the effect off starts hidden";
    At(0);
    Wrapper->SetEnableFrameEffect(true);
    // Half of the 0.3 second duration gives half of the full opacity.
    At(0.15);
    EXPECT_NEAR(Wrapper->GetAlpha(), 0.5, 1e-4);
    Wrapper->SetEnableFrameEffect(false);
    ASSERT_NE(Wrapper->GetEffectAnimation(), nullptr);
    EXPECT_EQ(Wrapper->GetEffectAnimation()->GetEffectType(), TFrameEffectAnimation::FeedOut);
    // The fade out began at 0.15 with opacity 0.5 and takes the whole 0.3 seconds, so it is half
    // done here and ends at 0.45.
    At(0.30);
    EXPECT_NEAR(Wrapper->GetAlpha(), 0.25, 1e-4) << "half of the way from 0.5 down";
    EXPECT_NE(PixelAt(51, 100), TAlphaColors::White) << "the frame stays drawn while it fades";
    // Just past the end at 0.45, where the finished animation is also gone.
    At(0.46);
    EXPECT_EQ(Wrapper->GetAlpha(), 0);
    EXPECT_EQ(Wrapper->GetEffectAnimation(), nullptr);
    EXPECT_EQ(PixelAt(51, 100), TAlphaColors::White);
    At(0.5);
    Wrapper->SetEnableFrameEffect(true);
    // The second fade in starts at 0.5 and is over by 0.8.
    At(0.85);
    EXPECT_EQ(Wrapper->GetAlpha(), 1);
}

TEST_F(FrameEffect, WithoutADurationTheFrameShowsAtOnceAroundTheControlOnly) {
    Wrapper->SetFrameWidth(3);
    Wrapper->SetFrameColor(TAlphaColors::Red);
    EXPECT_EQ(PixelAt(51, 100), TAlphaColors::White) << "off";
    Wrapper->SetEnableFrameEffect(true);
    EXPECT_EQ(Wrapper->GetEffectAnimation(), nullptr);
    // The tile sits at 54..146 inside its margins; the frame covers 51..54.
    EXPECT_EQ(PixelAt(52, 100), TAlphaColors::Red);
    EXPECT_EQ(PixelAt(55, 100), TAlphaColors::Blue);
    // The outermost pixel belongs to the tile's original margin of 1, which the frame leaves free.
    EXPECT_EQ(PixelAt(50, 100), TAlphaColors::White);
}

} // namespace
