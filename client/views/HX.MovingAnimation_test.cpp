// Moving animations on the animation clock, and the floated forms that carry a control and report
// their moves thinned out.
#include "client/views/HX.MovingAnimation.h"

#include <gtest/gtest.h>

#include "client/views/HX.FloatedForm.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Runs animations on a clock set by hand: At(s) puts it at 100 + s and processes the animations
// once, so a test picks the exact moment and waits for nothing.
struct MovingAnimation : ::testing::Test {
    double Now = 100;
    void SetUp() override {
        fmxtest::InitGui();
        SetAnimationClock([this] { return Now; });
    }
    // The clock's lambda holds this fixture, so it is taken out before the fixture goes.
    void TearDown() override { SetAnimationClock(nullptr); }
    void At(double ASeconds) {
        Now = 100 + ASeconds;
        TAnimation::ProcessAnimations();
    }
};

TEST_F(MovingAnimation, AFormHalfwayAndAControlFromWhereItIs) {
    TForm form;
    TvxMovingAnimation* a = TvxMovingAnimation::CreateAnimation(&form);
    EXPECT_NE(dynamic_cast<TvxFormMovingAnimation*>(a), nullptr);
    a->SetStartValue({0, 0, 100, 100});
    a->SetStopValue({100, 50, 300, 250});
    a->Duration = 1;
    a->Start();
    At(0.5);
    EXPECT_EQ(form.GetBounds(), (TRect{50, 25, 200, 175})) << "left 50, top 25, 150 x 150";
    At(1);
    EXPECT_EQ(form.GetBounds(), (TRect{100, 50, 300, 250}));

    fmxtest::TBox box(&form, u"Box", {10, 20, 30, 60});
    TvxMovingAnimation* b = TvxMovingAnimation::CreateAnimation(&box);
    EXPECT_NE(dynamic_cast<TvxControlMovingAnimation*>(b), nullptr);
    EXPECT_EQ(b->GetParent(), &box);
    // No start value is set, so the box's own 10, 20 and 20 x 40 is used. Halfway to 110, 120 and
    // 40 x 80 is 60, 70 and 30 x 60, which makes right 90 and bottom 130.
    b->SetStartFromCurrent(true);
    b->SetStopValue({110, 120, 150, 200});
    b->Duration = 0.2f;
    // The clock goes on before the start, so that 2.1 is 0.1 s into the 0.2 s.
    At(2);
    b->Start();
    At(2.1);
    EXPECT_EQ(box.GetBoundsRect(), (TRectF{60, 70, 90, 130}));
}

TEST_F(MovingAnimation, AnOwnerThatIsNeitherAControlNorAFormIsRefused) {
    TComponent plain(nullptr);
    try {
        TvxMovingAnimation::CreateAnimation(&plain);
        ADD_FAILURE() << "no exception";
    } catch (const EMovingAnimationException& e) {
        EXPECT_EQ(e.Message(), u"Invalid Owner.");
    }
}

TEST(FloatedForm, TakesAControlInAndGivesTheFirstBackForAnother) {
    fmxtest::InitGui();
    TForm home;
    // Out of any parent, so that no layout changes the size it brings.
    fmxtest::TBox first(nullptr, u"First", {0, 0, 320.7f, 240});
    auto* second = new fmxtest::TBox(&home, u"Second", {0, 0, 100, 80});
    for (bool keep : {false, true}) {
        // Both passes share this control, and the pass before may have left it 500 wide, so its
        // align and size are set afresh.
        first.SetAlign(TAlignLayout::Left);
        first.SetSize(320.7f, 240);
        TvxFloatedForm form;
        form.SetKeepOriginalSizeOnReset(keep);
        form.SetControl(&first);
        // The client size is in whole pixels, and 320.7 is cut, not rounded to 321.
        EXPECT_EQ(form.GetClientWidth(), 320);
        EXPECT_EQ(form.GetClientHeight(), 240);
        EXPECT_EQ(first.GetParent(), &form);
        EXPECT_EQ(first.GetAlign(), TAlignLayout::Client);
        // Widening the form stretches the client-aligned control to 500. Without this the two
        // values of keep could hardly be told apart: false leaves 500, true brings 320.7 back.
        form.SetClientWidth(500);
        form.Realign();
        form.SetControl(&first);
        EXPECT_EQ(first.GetParent(), &form) << "the same control changes nothing";

        form.SetControl(second);
        EXPECT_EQ(form.GetControl(), second);
        EXPECT_EQ(first.GetParent(), nullptr) << "the caller gives it its new parent";
        EXPECT_EQ(first.GetAlign(), TAlignLayout::Left);
        EXPECT_EQ(first.GetWidth(), keep ? 320.7f : 500) << "keep " << keep;
        form.ResetControl();
        EXPECT_EQ(form.GetControl(), nullptr);
        // The form goes at the end of the pass, so home takes the control back for the next one.
        second->SetParent(&home);
    }
}

// Moves reach the form as its window reports them.
TEST(FloatedForm, SamplesMovesAndSizesEveryTenPixels) {
    fmxtest::InitGui();
    TvxSamplingFloatedForm form;
    EXPECT_EQ(form.GetSampling(), 10);
    std::vector<TPointF> samples, moves;
    int starts = 0;
    form.SetOnSample([&](TObject*) { samples.push_back({float(form.GetLeft()), float(form.GetTop())}); });
    form.OnMoveStart = [&](TCommonCustomForm*, const TPointF&) { ++starts; };
    form.OnMove = [&](TCommonCustomForm*, const TPointF& p) { moves.push_back(p); };
    form.SetBounds(0, 0, 200, 100);
    // Setting the bounds may have reported a sample of its own; the counts below start from none.
    samples.clear();
    form.WindowMoved(9, 0);
    EXPECT_TRUE(samples.empty()) << "9 pixels from the origin";
    // The distance is the straight line: 6 across and 8 down make the root of 36 + 64, which is
    // 10, and exactly 10 is enough.
    form.WindowMoved(6, 8);
    ASSERT_EQ(samples.size(), 1u) << "10 pixels from the origin";
    form.WindowMoved(15, 8);
    EXPECT_EQ(samples.size(), 1u) << "9 from the last report";
    // Measured from the last report at 6, 8 and not from the last move: 15 is 9 away, 16 is 10.
    form.WindowMoved(16, 8);
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_EQ(starts, 1);
    // Only samples are thinned out: OnMove came for all four moves, also the two that gave no
    // sample.
    EXPECT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves.back().X, 16);

    samples.clear();
    form.WindowResized(209, 100);
    EXPECT_TRUE(samples.empty());
    form.WindowResized(210, 109);
    EXPECT_EQ(samples.size(), 1u) << "the right edge moved 10 from the last report";
}

} // namespace
