// Animations on the injected clock: values along the way, the end event, freeing, triggers, frames.
#include "platform/fmx/FMX.Ani.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The animation clock stands still until the test moves it.
struct TClockFixture : ::testing::Test {
    // In seconds, the unit of Duration and Delay. It is an absolute time, so a run started at
    // another time than 1000 needs that start passed to At.
    double Now = 1000;
    void SetUp() override {
        fmxtest::InitGui();
        // The clock reads Now through the fixture, so TearDown has to take it away before the
        // fixture is gone.
        SetAnimationClock([this] { return Now; });
    }
    void TearDown() override { SetAnimationClock(nullptr); }
    // Sets the time counted from AStart, not from the previous call, and then runs one processing
    // pass. At(0.4) followed by At(1.2) gives passes at 1000.4 and 1001.2.
    void At(double ASeconds, double AStart = 1000) {
        Now = AStart + ASeconds;
        TAnimation::ProcessAnimations();
    }
};

using FmxAnimation = TClockFixture;

// The middle values follow from the curve at half time: quadratic in gives 0.5 * 0.5 = 0.25, so 25
// of 100, and quadratic out mirrors it to 1 - 0.25 = 0.75, so 75.
TEST_F(FmxAnimation, ValuesAtStartMiddleAndEnd) {
    struct TCase {
        const char* Name;
        TInterpolationType Curve;
        TAnimationType Type;
        bool Inverse, AutoReverse;
        float Delay;
        float At0, AtHalf, AtEnd; // of the run's length (twice the duration when auto-reversing)
    } cases[] = {
        {"linear", TInterpolationType::Linear, TAnimationType::In, false, false, 0, 0, 50, 100},
        {"quadratic in", TInterpolationType::Quadratic, TAnimationType::In, false, false, 0, 0, 25, 100},
        {"quadratic out", TInterpolationType::Quadratic, TAnimationType::Out, false, false, 0, 0, 75, 100},
        {"cubic in-out", TInterpolationType::Cubic, TAnimationType::InOut, false, false, 0, 0, 50, 100},
        {"inverse", TInterpolationType::Linear, TAnimationType::In, true, false, 0, 100, 50, 0},
        {"auto-reverse peaks halfway", TInterpolationType::Linear, TAnimationType::In, false, true, 0, 0, 100, 0},
        {"delay holds the start", TInterpolationType::Linear, TAnimationType::In, false, false, 1, 0, 0, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRectangle target;
        auto* a = new TFloatAnimation(nullptr);
        a->PropertyName = u"Position.X";
        a->StartValue = 0;
        a->StopValue = 100;
        a->Duration = 2;
        a->Delay = c.Delay;
        a->Interpolation = c.Curve;
        a->AnimationType = c.Type;
        a->Inverse = c.Inverse;
        a->AutoReverse = c.AutoReverse;
        // The parent is the object whose property is animated, and it frees the animation with
        // itself, so nothing here deletes it.
        a->SetParent(&target);
        // The case before left the clock at its own end. Start must see 1000 again, because At
        // counts from there.
        Now = 1000;
        a->Start();
        // There and back takes twice the duration of 2, so the auto-reversing case is at its peak
        // of 100 after 2 seconds and back at 0 after 4.
        const double run = c.AutoReverse ? 4 : 2;
        At(c.Delay);
        EXPECT_NEAR(target.GetPosition().GetX(), c.At0, 0.01);
        // With a delay the middle sample lies inside the waiting time: the clock goes back from
        // 1001 to 1000.5, where the value must still be the start value. The end is then at 1 + 2
        // = 3 seconds.
        At(c.Delay ? 0.5 : run / 2);
        EXPECT_NEAR(target.GetPosition().GetX(), c.AtHalf, 0.01);
        At(c.Delay + run);
        EXPECT_NEAR(target.GetPosition().GetX(), c.AtEnd, 0.01);
        EXPECT_FALSE(a->GetRunning());
    }
}

TEST_F(FmxAnimation, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Runs over the enumerators by number up to Bounce; a curve added after Bounce is not covered
    // until this limit moves. The trace names the curve's number but not the type.
    for (int k = 0; k <= int(TInterpolationType::Bounce); ++k)
        for (TAnimationType t : {TAnimationType::In, TAnimationType::Out, TAnimationType::InOut}) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(InterpolateCurve(0, TInterpolationType(k), t), 0, 1e-3);
            EXPECT_NEAR(InterpolateCurve(1, TInterpolationType(k), t), 1, 1e-3);
        }
    // Halfway between 0x00 and 0xFF is 127.5, which must round up to 0x80 and not be cut to 0x7F.
    EXPECT_EQ(InterpolateColor(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF808080u);
    // Alpha is interpolated like the other channels: it goes from 0x00 to 0x80 while red, equal at
    // both ends, stays 0xFF.
    EXPECT_EQ(InterpolateColor(0x00FF0000, 0xFFFF0000, 0.5f), 0x80FF0000u);
}

TEST_F(FmxAnimation, AColourAnimationRunsThroughItsColours) {
    TRectangle target;
    auto* a = new TColorAnimation(nullptr);
    a->PropertyName = u"fill.color"; // names are case-insensitive
    a->StartValue = 0xFF000000;
    a->StopValue = 0xFFFFFFFF;
    a->Duration = 1;
    a->SetParent(&target);
    a->Start();
    At(0.5);
    EXPECT_EQ(target.GetFill().Color, 0xFF808080u);
    At(1);
    EXPECT_EQ(target.GetFill().Color, 0xFFFFFFFFu);
}

TEST_F(FmxAnimation, AFinishedAnimationRaisesItsEventOnce) {
    TRectangle target;
    auto* a = new TFloatAnimation(nullptr);
    a->PropertyName = u"Opacity";
    a->StartValue = 0;
    a->StopValue = 1;
    a->Duration = 1;
    a->SetParent(&target);
    int finished = 0;
    a->OnFinish = [&](TObject*) { ++finished; };
    a->Start();
    At(0.4);
    // The first pass beyond the end at 1 second finishes the run. The pass at 5 seconds must find
    // nothing left to finish.
    At(1.2);
    At(5);
    EXPECT_EQ(finished, 1);
    a->Stop(); // not running: nothing more
    EXPECT_EQ(finished, 1);

    // A loop runs on until stopped, and Stop ends it at its end value once.
    a->Loop = true;
    Now = 2000;
    a->Start();
    // With a duration of 1, ten rounds are complete and the eleventh is a quarter done, hence an
    // opacity of 0.25.
    At(10.25, 2000);
    EXPECT_TRUE(a->GetRunning());
    EXPECT_NEAR(target.GetOpacity(), 0.25, 1e-3);
    a->Stop();
    EXPECT_EQ(finished, 2);
    EXPECT_FLOAT_EQ(target.GetOpacity(), 1);
    EXPECT_EQ(TAnimation::RunningCount(), 0);
}

TEST_F(FmxAnimation, AnAnimationFreedWhileRunningStopsCleanly) {
    // On the heap, so that the test can free it while its animation is still running.
    auto* target = new TRectangle;
    auto* a = new TFloatAnimation(nullptr);
    a->PropertyName = u"Opacity";
    a->Duration = 1;
    a->SetParent(target);
    auto* b = new TFloatAnimation(nullptr);
    b->PropertyName = u"Width";
    b->Duration = 1;
    b->SetParent(target);
    a->Start();
    b->Start();
    EXPECT_EQ(TAnimation::RunningCount(), 2);
    // A frame's handler frees the other animation: it is skipped in that frame, never touched again.
    a->OnProcess = [&](TObject*) {
        // The handler runs again on every later frame. Setting b to null makes the repeated delete
        // do nothing instead of freeing the same object twice.
        delete b;
        b = nullptr;
    };
    At(0.5);
    EXPECT_EQ(TAnimation::RunningCount(), 1);
    a->OnProcess = nullptr;
    delete target; // and its animation with it
    EXPECT_EQ(TAnimation::RunningCount(), 0);
    // A pass after everything is freed: an animation still registered as running would be reached
    // here through a dangling pointer.
    At(0.8);
}

TEST_F(FmxAnimation, TriggersRunForwardsAndBackwards) {
    TForm form;
    form.SetBounds(0, 0, 100, 100);
    auto* r = new TRectangle(&form);
    r->SetBoundsRect({0, 0, 50, 50});
    r->SetParent(&form);
    auto* a = new TFloatAnimation(nullptr);
    a->PropertyName = u"Opacity";
    a->StartValue = 1;
    a->StopValue = 0.5f;
    a->Duration = 1;
    a->Trigger = u"IsMouseOver=true";
    a->TriggerInverse = u"IsMouseOver=false";
    a->SetParent(r);
    // The point lies inside the 50 by 50 rectangle, so IsMouseOver turns true and the trigger
    // starts the run; the test never calls Start itself.
    form.MouseMove({}, 10, 10);
    At(0.5);
    EXPECT_NEAR(r->GetOpacity(), 0.75, 1e-3);
    At(1);
    EXPECT_NEAR(r->GetOpacity(), 0.5, 1e-3);
    // The clock moves first, because the trigger starts the inverse run at the time it reads
    // during MouseMove. The point 80, 80 is still on the form but off the rectangle.
    Now = 1010;
    form.MouseMove({}, 80, 80);
    At(0.5, 1010);
    EXPECT_NEAR(r->GetOpacity(), 0.75, 1e-3) << "inverse runs from the stop value back";
    At(1, 1010);
    EXPECT_NEAR(r->GetOpacity(), 1, 1e-3);
}

TEST_F(FmxAnimation, BitmapListShowsTheFramesInOrder) {
    // Four frames in two rows: red, green / blue, white.
    TBitmap strip(20, 20);
    const TAlphaColor colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // The colour index is row * 2 + column: the pixel 15, 3 gets 0 * 2 + 1 = 1, green, and the
    // pixel 5, 15 gets 1 * 2 + 0 = 2, blue.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            strip.SetPixel(x, y, colours[(y / 10) * 2 + x / 10]);
    TImage image;
    auto* a = new TBitmapListAnimation(nullptr);
    a->AnimationBitmap = strip;
    a->AnimationCount = 4;
    // Four frames in two rows make two columns, so each frame is 10 by 10 of the 20 by 20 strip.
    a->AnimationRowCount = 2;
    a->Duration = 1;
    a->SetParent(&image);
    a->Start();
    for (int f = 0; f < 4; ++f) {
        // Each frame lasts a quarter of a second. The samples at 0.1, 0.35, 0.6 and 0.85 lie well
        // inside the frames, where rounding cannot tip them into a neighbour.
        At(0.1 + 0.25 * f);
        EXPECT_EQ(a->GetFrameIndex(), f);
        // The image must hold a single frame and not the whole strip; otherwise the test stops
        // before it reads a pixel.
        ASSERT_EQ(image.GetBitmap().GetWidth(), 10);
        EXPECT_EQ(image.GetBitmap().GetPixel(5, 5), colours[f]) << f;
    }
}

} // namespace
