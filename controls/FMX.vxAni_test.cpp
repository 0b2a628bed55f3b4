// The bounds animation on a stopped clock: where the control is along the way, whose bounds it takes.
#include "controls/FMX.vxAni.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Styles.h"

namespace {

// Replaces the animation clock with Now, so that time moves only when a test says so. TearDown
// takes the clock away again, because its lambda refers to this fixture.
struct VxBoundsAnimation : ::testing::Test {
    double Now = 500;
    void SetUp() override {
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        SetAnimationClock([this] { return Now; });
    }
    void TearDown() override { SetAnimationClock(nullptr); }
    // ASeconds counts from the start value of 500, not from the previous call: At(1) followed by
    // At(2.5) advances the clock by 1.5 seconds.
    void At(double ASeconds) {
        Now = 500 + ASeconds;
        TAnimation::ProcessAnimations();
    }
};

TEST_F(VxBoundsAnimation, MovesAndResizesItsParentAlongTheCurveAndEndsAtTheStopBounds) {
    TLayout parent;
    TRectangle panel;
    panel.SetParent(&parent);
    panel.SetBounds(10, 20, 100, 50);
    auto* a = new TvxControlBoundsAnimation(nullptr);
    EXPECT_FLOAT_EQ(0.2f, a->Duration);
    a->SetParent(&panel);
    a->Duration = 2;
    a->SetStartFromCurrent(true);
    a->SetStopBounds(TRect{110, 220, 410, 270}); // 300 × 50
    a->Start();
    EXPECT_EQ(&panel, a->GetControl());
    EXPECT_EQ((TvxControlBounds{10, 20, 100, 50}), a->GetStartBounds());

    At(1);
    // Halfway through the 2 seconds each value is midway: left 10 to 110 gives 60, top 20 to 220
    // gives 120, width 100 to 300 gives 200, and height stays 50. The right and bottom edges are
    // therefore 260 and 170.
    EXPECT_EQ((TRectF{60, 120, 260, 170}), panel.GetBoundsRect());
    At(2.5);
    EXPECT_FALSE(a->GetRunning());
    EXPECT_EQ((TRectF{110, 220, 410, 270}), panel.GetBoundsRect());
}

TEST_F(VxBoundsAnimation, StartsFromTheGivenBoundsUnlessToldToStartFromCurrent) {
    TRectangle panel;
    panel.SetBounds(5, 5, 10, 10);
    auto* a = new TvxControlBoundsAnimation(nullptr);
    a->SetParent(&panel);
    a->Duration = 1;
    a->SetStartBounds(0.f, 0.f, 40.f, 40.f);
    a->SetStopBounds(TRectF{100, 0, 140, 40});
    a->Start();
    // No frame has been processed through At yet: Start itself has moved the panel from its own
    // bounds to the given start bounds.
    EXPECT_EQ((TRectF{0, 0, 40, 40}), panel.GetBoundsRect());
    At(0.5);
    EXPECT_EQ((TRectF{50, 0, 90, 40}), panel.GetBoundsRect());
}

TEST_F(VxBoundsAnimation, AnimatesAnotherControlAndForgetsItWhenItIsFreed) {
    TLayout host;
    auto other = std::make_unique<TRectangle>();
    auto* a = new TvxControlBoundsAnimation(nullptr);
    a->SetParent(&host);
    a->SetControl(other.get());
    a->Duration = 1;
    // No start bounds are given, so they stay at their zero defaults and half the time gives half
    // of 20 in width and height.
    a->SetStopBounds(TRectF{0, 0, 20, 20});
    a->Start();
    At(0.5);
    EXPECT_EQ((TRectF{0, 0, 10, 10}), other->GetBoundsRect());
    other.reset();
    EXPECT_EQ(nullptr, a->GetControl());
    At(0.75); // no control left to move
    EXPECT_TRUE(a->GetRunning());
}

TEST_F(VxBoundsAnimation, UnderSomethingThatIsNoControlItRefusesToStart) {
    TStyleBook book;
    auto* a = new TvxControlBoundsAnimation(nullptr);
    a->SetParent(&book);
    // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
            try {
                a->Start();
            } catch (const EInvalidOperation& e) {
                EXPECT_EQ(u"A TvxControlBoundsAnimation can only be used on controls", e.Message());
                throw;
            }
        },
        EInvalidOperation);
    EXPECT_FALSE(a->GetRunning());
    // The lower-case name shows that the class is registered and that its lookup ignores case.
    std::unique_ptr<TFmxObject> byName(CreateFmxObject(u"tvxcontrolboundsanimation"));
    EXPECT_NE(nullptr, dynamic_cast<TvxControlBoundsAnimation*>(byName.get()));
}

} // namespace
