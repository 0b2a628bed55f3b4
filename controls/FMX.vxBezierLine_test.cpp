// The Bézier arrow line: its geometry, its provider's life beside the lines, the painted curve, and the
// rotated paint box's rectangle.
#include "controls/FMX.vxBezierLine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controls/FMX.vxExtCtrls.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

TEST(BezierLine, ArrowAngleIsKeptWithinOneTurnEitherWay) {
    const struct {
        float In, Out;
    } cases[] = {
        {400, 40}, {-400, -40}, {360, 360}, {-360, -360}, {60, 60}, {1000, 280}, {1e9f, std::fmod(1e9f, 360.f)}};
    for (const auto& c : cases) {
        TvxBezierLine line;
        line.SetArrowAngle(c.In);
        EXPECT_FLOAT_EQ(line.GetArrowAngle(), c.Out) << c.In;
    }
    // Through a provider the provider keeps the brought-in value.
    TvxBezierLinePropertyProvider provider;
    TvxBezierLine line;
    line.SetPropertyProvider(&provider);
    line.SetArrowAngle(-400);
    EXPECT_FLOAT_EQ(provider.GetArrowAngle(), -40);
}

TEST(BezierLine, CurveLeavesAndArrivesAtItsAngles) {
    // 275 leaves the top-left corner downwards; 95 arrives at the bottom-right corner from above.
    const TBezierCurve c = BezierLineCurve(200, 100, TBezierLineDir::Negative, 275, 95);
    EXPECT_EQ(c.S, (TPointF{0, 0}));
    EXPECT_EQ(c.E, (TPointF{200, 100}));
    EXPECT_GT(c.C1.Y, c.S.Y + 100);
    EXPECT_NEAR(c.C1.X, c.S.X, 10);
    EXPECT_LT(c.C2.Y, c.E.Y - 100);
    EXPECT_NEAR(c.C2.X, c.E.X, 10);
    // Positive runs from the bottom-left to the top-right; angle 0 leaves to the right.
    const TBezierCurve p = BezierLineCurve(200, 100, TBezierLineDir::Positive, 0, 180);
    EXPECT_EQ(p.S, (TPointF{0, 100}));
    EXPECT_EQ(p.E, (TPointF{200, 0}));
    EXPECT_NEAR(p.C1.Y, 100, 1e-3);
    EXPECT_GT(p.C1.X, 100);
    // Width 0: a straight segment.
    const TBezierCurve s = BezierLineCurve(0, 80, TBezierLineDir::Positive, 45, 135);
    EXPECT_EQ(s.C1, s.S);
    EXPECT_EQ(s.C2, s.E);
}

TEST(BezierLine, ArrowHeadTipLiesJustBeyondTheEndOnItsTangent) {
    // Arriving from the left (end angle 180): the tip is right of the end by twice the stroke.
    const TBezierCurve c = BezierLineCurve(200, 100, TBezierLineDir::Negative, 0, 180);
    const auto head = BezierArrowHead(c, 20, 60, 2);
    EXPECT_NEAR(head[1].X, 200 + 2 * 2 * std::cos(30 * 3.14159265f / 180), 1e-3);
    EXPECT_NEAR(head[1].Y, 100, 1e-3);
    EXPECT_NEAR(head[0].X, head[2].X, 1e-3);
    EXPECT_NEAR(std::fabs(head[0].Y - head[2].Y), 2 * 20 * std::sin(30 * 3.14159265f / 180), 1e-3);
    EXPECT_LT(head[0].X, 200);
    // A vertical end tangent (and a straight segment upwards) points the head up, not at nothing.
    const TBezierCurve up = BezierLineCurve(0, 80, TBezierLineDir::Positive, 0, 0);
    const auto v = BezierArrowHead(up, 20, 60, 1);
    for (const TPointF& p : v) {
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
    }
    EXPECT_LT(v[1].Y, 0);
    EXPECT_NEAR(v[1].X, 0, 1e-3);
}

// The provider's values reach the lines attached to it; freeing either side leaves no reference behind
// (AddressSanitizer sees a use after free otherwise).
TEST(BezierLine, ProviderServesItsLinesAndLetsGoInEitherOrder) {
    fmxtest::InitGui();
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* provider = new TvxBezierLinePropertyProvider(&form);
    EXPECT_EQ(provider->GetStroke().Color, TAlphaColor(0xFF000000));
    auto* a = new TvxBezierLine(&form);
    auto* b = new TvxBezierLine(&form);
    for (TvxBezierLine* l : {a, b}) {
        l->SetParent(&form);
        l->SetBounds(10, 10, 100, 80);
    }
    a->SetArrowType(TArrowType::Fill);
    a->SetPropertyProvider(provider);
    b->SetPropertyProvider(provider);
    EXPECT_EQ(provider->GetCount(), 2);
    EXPECT_EQ(a->GetArrowType(), TArrowType::Line) << "the provider's values win";
    provider->SetStartAngle(275);
    provider->SetDir(TBezierLineDir::Negative);
    EXPECT_FLOAT_EQ(b->GetStartAngle(), 275);
    EXPECT_EQ(b->GetDir(), TBezierLineDir::Negative);
    // A change of the provider asks every line to repaint.
    b->SetBounds(150, 100, 100, 80);
    form.WindowPainted();
    provider->SetArrowType(TArrowType::None);
    const TRectF dirty = form.GetUpdateRect();
    EXPECT_TRUE(dirty.Contains({20, 20}) && dirty.Contains({240, 170})) << dirty.Left << " " << dirty.Bottom;
    // Setting a value on an attached line writes it into the provider.
    a->SetArrowLength(33);
    EXPECT_FLOAT_EQ(provider->GetArrowLength(), 33);

    // Detaching keeps the values copied when the line was attached.
    a->SetPropertyProvider(nullptr);
    EXPECT_EQ(provider->GetCount(), 1);
    EXPECT_FLOAT_EQ(a->GetStartAngle(), 0) << "copied at attachment, before the change";
    EXPECT_EQ(a->GetArrowType(), TArrowType::Line);

    // A freed line leaves its provider's list; a freed provider detaches its lines.
    a->SetPropertyProvider(provider);
    delete a;
    EXPECT_EQ(provider->GetCount(), 1);
    delete provider;
    EXPECT_EQ(b->GetPropertyProvider(), nullptr);
    EXPECT_FLOAT_EQ(b->GetStartAngle(), 0) << "its own value again";
    b->SetStartAngle(10);
    form.MakeScreenshot(1);
}

// Pixels of the stroke's colour in a column band of a screenshot.
int DarkIn(const TBitmap& lShot, int lX0, int lX1, int lY0, int lY1) {
    int n = 0;
    for (int y = lY0; y < lY1; ++y)
        for (int x = lX0; x < lX1; ++x)
            n += (lShot.GetPixel(x, y) & 0xFF) < 100;
    return n;
}

TEST(BezierLine, PaintsTheCurveWithItsHeadAndAStraightLineAtWidthZero) {
    fmxtest::InitGui();
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* line = new TvxBezierLine(&form);
    line->SetParent(&form);
    line->SetBounds(40, 40, 0, 120);
    line->SetStrokeThickness(2);
    auto shot = form.MakeScreenshot(1);
    EXPECT_GT(DarkIn(*shot, 36, 45, 45, 160), 100) << "a straight stroke down the left edge";
    EXPECT_EQ(DarkIn(*shot, 60, 300, 0, 200), 0) << "nothing off the segment";
    EXPECT_GT(DarkIn(*shot, 25, 56, 30, 45), 5) << "the head at the top end";

    line->SetBounds(40, 40, 200, 120);
    line->SetDir(TBezierLineDir::Negative);
    line->SetStartAngle(275);
    line->SetEndAngle(95);
    shot = form.MakeScreenshot(1);
    EXPECT_TRUE(RenderFormToPNG(form, 1, fmxtest::Artefact("vx-bezier-line.png")));
    EXPECT_GT(DarkIn(*shot, 36, 50, 45, 100), 10) << "leaves the top-left corner downwards";
    EXPECT_GT(DarkIn(*shot, 230, 250, 100, 158), 10) << "arrives at the bottom-right corner from above";
    EXPECT_EQ(DarkIn(*shot, 200, 260, 42, 60), 0) << "no bulge towards the top-right";
}

TEST(PaintBox, QuarterTurnsAboutTheCornerReportTheTurnedSize) {
    TvxPaintBox box;
    box.SetSize(100, 40);
    box.GetRotationCenter().SetPoint({0, 0});
    box.SetModifyParentedRectForRotation(true);
    const struct {
        float Angle, X, Y;
        TRectF Rect;
    } cases[] = {
        {0, 0, 0, {0, 0, 100, 40}},     {90, 40, 0, {0, 0, 40, 100}},    {180, 100, 40, {0, 0, 100, 40}},
        {270, 0, 100, {0, 0, 40, 100}}, {89.6f, 40, 0, {0, 0, 40, 100}}, {-90, 0, 100, {0, 0, 40, 100}},
    };
    for (const auto& c : cases) {
        box.SetRotationAngle(c.Angle);
        box.SetPosition({c.X, c.Y});
        EXPECT_EQ(box.GetParentedRect(), c.Rect) << c.Angle;
    }
    // Elsewhere, and without the flag, the turned bounds as the parent sees them.
    box.SetRotationAngle(90);
    box.SetPosition({50, 0});
    const TRectF moved = box.GetParentedRect();
    EXPECT_NEAR(moved.Left, 10, 1e-3);
    EXPECT_NEAR(moved.Right, 50, 1e-3);
    box.SetModifyParentedRectForRotation(false);
    box.SetPosition({40, 0});
    const TRectF plain = box.GetParentedRect();
    EXPECT_NEAR(plain.Left, 0, 1e-3);
    EXPECT_NEAR(plain.Bottom, 100, 1e-3);
}

} // namespace
