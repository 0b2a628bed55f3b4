// The picture check box: the picture follows the checked state and space does not toggle it.
#include "controls/FMX.vxImageCheckbox.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

namespace {

TEST(VxImageCheckbox, AClickTogglesAndSwapsThePictureButSpaceDoesNot) {
    fmxtest::InitGui();
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    auto* box = new TvxImageCheckbox(&form);
    EXPECT_FLOAT_EQ(box->GetWidth(), 130);
    EXPECT_FLOAT_EQ(box->GetHeight(), 80);
    box->SetPosition({10, 10});
    box->SetParent(&form);
    box->SetCanFocus(true);
    // Two plain colours let a single pixel tell which picture is shown.
    TBitmap on(20, 20), off(20, 20);
    on.Clear(TAlphaColors::Lime);
    off.Clear(TAlphaColors::Red);
    TFixedMultiResBitmap selected, notSelected;
    selected.Add(1, on);
    notSelected.Add(1, off);
    box->SetSelectedBitmaps(&selected);
    box->SetNotSelectedBitmaps(&notSelected);
    // The image element is known only after ApplyStyle has run, so the form is rendered before
    // GetImage is used.
    form.MakeScreenshot(1);
    ASSERT_NE(box->GetImage(), nullptr);
    EXPECT_EQ(box->GetImageAlign(), TAlignLayout::Left) << "taken from the style";
    // The bitmap is 20 pixels wide at scale 1, so the layout gives 20 / 1 = 20 units.
    EXPECT_FLOAT_EQ(box->GetImage()->GetWidth(), 20);
    auto shown = [&] { return box->GetImage()->GetMultiResBitmap().ItemByScale(1)->GetPixel(2, 2); };
    EXPECT_EQ(shown(), TAlphaColors::Red);

    // The form hands keys to the focused control, so without focus the space check would prove
    // nothing.
    box->SetFocus();
    Word key = vkSpace;
    Char ch = u' ';
    form.KeyDown(key, ch, {});
    EXPECT_FALSE(box->GetIsChecked()) << "space leaves it";

    // The point (60, 50) lies inside the box, which spans 10 to 140 across and 10 to 90 down.
    form.MouseMove({}, 60, 50);
    form.MouseDown(mbLeft, {ssLeft}, 60, 50);
    form.MouseUp(mbLeft, {}, 60, 50);
    EXPECT_TRUE(box->GetIsChecked());
    EXPECT_EQ(shown(), TAlphaColors::Lime);
    EXPECT_TRUE(RenderFormToPNG(form, 1, fmxtest::Artefact("vx-imagecheckbox-checked.png")));
}

} // namespace
