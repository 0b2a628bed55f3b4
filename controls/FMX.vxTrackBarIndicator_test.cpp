// The volume slider: its value texts, the indicator up to the thumb and the value hint on the thumb.
#include "controls/FMX.vxTrackBarIndicator.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

namespace {

// A 200 by 12 track in volume mode with a thumb 9 long. The closing screenshot renders the form
// once, so the style's parts exist before a test asks for them.
struct VxTrackBarIndicator : ::testing::Test {
    TForm Form;
    TvxTrackBarIndicator* Track = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 120);
        Track = new TvxTrackBarIndicator(&Form);
        Track->SetBounds(20, 60, 200, 12);
        Track->SetParent(&Form);
        Track->SetMax(65535);
        Track->ShowValueType = TTrackBarShowValueType::tbAudioVolume;
        Track->SetThumbLength(9);
        Form.MakeScreenshot(1);
    }
};

TEST_F(VxTrackBarIndicator, ValueTextsByKind) {
    struct Case {
        TTrackBarShowValueType kind;
        float value;
        const char16_t* text;
    };
    // 32767 gives 3276700 / 65535, just under 50, and is cut to 49. The pair 655 and 656 stands on
    // either side of the step from 0 to 1.
    const Case cases[] = {
        {TTrackBarShowValueType::tbAudioVolume, 65535, u"100"}, {TTrackBarShowValueType::tbAudioVolume, 32767, u"49"},
        {TTrackBarShowValueType::tbAudioVolume, 0, u"0"},       {TTrackBarShowValueType::tbAudioVolume, 655, u"0"},
        {TTrackBarShowValueType::tbAudioVolume, 656, u"1"},     {TTrackBarShowValueType::tbDefault, 12, u"12"},
        {TTrackBarShowValueType::tbDefault, 40000, u"40000"},
    };
    for (const Case& c : cases) {
        Track->ShowValueType = c.kind;
        Track->SetValue(c.value);
        // ValueText computes afresh, but the hint's text is renewed in a realign, so the form is
        // rendered first.
        Form.MakeScreenshot(1);
        EXPECT_EQ(Track->ValueText(), String(c.text)) << c.value;
        ASSERT_NE(Track->GetTrackValue(), nullptr);
        EXPECT_EQ(Track->GetTrackValue()->GetText(), String(c.text)) << "the hint follows the value";
    }
}

TEST_F(VxTrackBarIndicator, TheIndicatorEndsAtTheThumbsCentreAndTheValueShowsOnIt) {
    Track->SetValue(32767);
    Form.MakeScreenshot(1);
    ASSERT_NE(Track->GetIndicator(), nullptr);
    const TRectF thumb = Track->GetThumbRect();
    EXPECT_FLOAT_EQ(thumb.Width(), 9);
    // 4.5 is half the thumb's length of 9.
    EXPECT_NEAR(Track->GetIndicator()->GetWidth(), thumb.Left + 4.5f, 0.01f);

    TvxHint* value = Track->GetTrackValue();
    // Without a delay the first mouse move is enough to show the hint.
    value->SetDelay(0);
    const TRectF abs = Track->GetAbsoluteRect();
    // A point inside the thumb, halfway down the 12 high track.
    Form.MouseMove({}, abs.Left + thumb.Left + 4, abs.Top + 6);
    ASSERT_TRUE(value->GetShown());
    EXPECT_EQ(value->GetHintMessageLabel()->GetText(), u"49");
    const TRectF panel = value->GetPanel()->GetBoundsRect();
    EXPECT_NEAR(panel.Left + panel.Width() / 2, abs.Left + thumb.Left + 4.5f, 0.5f) << "centred on the thumb";
    EXPECT_LE(panel.Bottom, abs.Top) << "above the track";
    EXPECT_TRUE(RenderFormToPNG(Form, 2, fmxtest::Artefact("vx-trackbar-value.png")));

    // Dragging re-shows it with the new value.
    Form.MouseDown(mbLeft, {ssLeft}, abs.Left + thumb.Left + 4, abs.Top + 6);
    // Dragging to the last pixel takes the value to its maximum, 65535.
    Form.MouseMove({ssLeft}, abs.Right - 1, abs.Top + 6);
    Form.MouseUp(mbLeft, {}, abs.Right - 1, abs.Top + 6);
    // A move with no button held, after which the hint must still be shown and read 65535 * 100 /
    // 65535 = 100.
    Form.MouseMove({}, abs.Right - 2, abs.Top + 6);
    EXPECT_EQ(Track->GetValue(), 65535);
    ASSERT_TRUE(value->GetShown());
    EXPECT_EQ(value->GetHintMessageLabel()->GetText(), u"100");
    // The track covers 20 to 220 across and 60 to 72 down, so this point is outside it and the
    // hint has to go.
    Form.MouseMove({}, 290, 10);
    EXPECT_FALSE(value->GetShown());
}

} // namespace
