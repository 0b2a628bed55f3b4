// The dial turns its style's indicator with its value; the framed picture shows its bitmap.
#include "controls/FMX.vxControls.Ext.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Gives the shared form a fixed size and shows it, because the tests click and read pixels at
// fixed points.
struct VxExtControls : fmxtest::TFormTest {
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 200, 200);
        Form.Show();
    }
};

TEST_F(VxExtControls, TheDialFollowsTheDragAroundItsCentreAndTurnsItsIndicator) {
    auto* dial = new TvxArcDial(&Form);
    dial->SetBounds(10, 10, 40, 40);
    dial->SetParent(&Form);
    dial->Frequency = 1;
    int changes = 0;
    dial->OnChange = [&](TObject*) { ++changes; };
    Paint();
    // The indicator is part of the applied style, so it is looked up after the first paint.
    auto* indicator = dynamic_cast<TControl*>(dial->FindStyleResource(u"indicator"));
    ASSERT_NE(indicator, nullptr) << "arcdialstyle";
    // Counter-clockwise from the top: left of the centre is 90, below 180, right 270.
    const struct { float X, Y, Value; } cases[] = {{30, 12, 0}, {12, 30, 90}, {30, 48, 180}, {48, 30, 270}};
    for (const auto& c : cases) {
        // The dial spans 10 to 50 both ways with its centre at (30, 30); each case clicks 18 units
        // from it, straight up, left, down or right.
        Click(c.X, c.Y);
        EXPECT_FLOAT_EQ(dial->GetValue(), c.Value) << c.X << "," << c.Y;
        // The dial counts counter-clockwise while a control's rotation runs clockwise, hence the
        // minus sign.
        EXPECT_FLOAT_EQ(indicator->GetRotationAngle(), -c.Value);
    }
    EXPECT_EQ(changes, 3) << "the first press gave the value it already had";
}

TEST_F(VxExtControls, TheImageControlShowsItsBitmapAndEveryClassHasItsStyle) {
    auto* control = new TvxImageControl(&Form);
    control->SetBounds(10, 10, 60, 60);
    control->SetParent(&Form);
    TBitmap lime(8, 8);
    lime.Clear(TAlphaColors::Lime);
    control->SetBitmap(lime);
    const auto shot = Form.MakeScreenshot(1);
    // Pixel (40, 40) is the middle of the control, well inside the frame.
    EXPECT_EQ(shot->GetPixel(40, 40), TAlphaColors::Lime);

    auto* label = new TvxPathLabel(&Form);
    label->SetParent(&Form);
    label->SetText(u"/home/user/Documents/minutes.txt");
    Paint();
    EXPECT_EQ(label->GetStyleLookup(), u"pathlabelstyle");
    // A resource link exists only once the named style was found and applied, so a misspelt style
    // name fails here.
    for (TStyledControl* c : std::initializer_list<TStyledControl*>{control, label})
        EXPECT_NE(c->GetResourceLink(), nullptr) << UTF8Encode(c->GetStyleLookup());
}

} // namespace
