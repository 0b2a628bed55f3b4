// Picture buttons: the image layout, the picture for the display scale, the drop-down rule and the
// states drawn by the default style.
#include "controls/FMX.vxMultiImageButton.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// A button shown at a chosen display scale.
class TScaledButton : public TvxMultiImageButton {
  public:
    using TvxMultiImageButton::TvxMultiImageButton;
    // Writing this does not run the layout; Relayout has to follow when the image's size matters.
    float Scale = 1;
    void Relayout() { UpdateImageLayout(); }

  protected:
    float DisplayScale() const override { return Scale; }
};

TBitmap Solid(int W, int H, TAlphaColor C) {
    TBitmap b(W, H);
    b.Clear(C);
    return b;
}

// Runs the animations on a clock the test moves by hand, so the drawn states do not depend on real
// time.
struct VxImageButtons : ::testing::Test {
    TForm Form;
    double Now = 1000;
    void SetUp() override {
        fmxtest::InitGui();
        // The lambda refers to the fixture, so TearDown removes it before the fixture is
        // destroyed.
        SetAnimationClock([this] { return Now; });
        Form.SetBounds(0, 0, 300, 100);
        Form.GetFill() = TBrush(TBrushKind::Solid, TAlphaColors::White);
    }
    void TearDown() override { SetAnimationClock(nullptr); }
    // The clock moves first, so the animations are processed for the new time.
    void Advance(double s) {
        Now += s;
        TAnimation::ProcessAnimations();
    }
    template <class T> T* Add(const TRectF& R) {
        auto* c = new T(&Form);
        c->SetBoundsRect(R);
        c->SetParent(&Form);
        return c;
    }
    // Draws the form afresh on each call. At scale 1 the pixel coordinates are those of the form.
    TAlphaColor Pixel(int x, int y) { return Form.MakeScreenshot(1)->GetPixel(x, y); }
};

TEST_F(VxImageButtons, AlignmentAndPaddingsPlaceTheImage) {
    auto* b = Add<TvxImageButton>({10, 10, 110, 60});
    const TBitmap pic = Solid(16, 12, TAlphaColors::Red);
    // Set while there is no style image yet; the screenshot below applies the style, which then
    // copies the picture in.
    b->SetBitmap(&pic);
    b->SetBitmap(nullptr); // ignored
    Form.MakeScreenshot(1);
    ASSERT_NE(b->GetImage(), nullptr);
    EXPECT_EQ(b->GetImage()->GetMargins().GetRect(), TRectF(4, 0, 4, 0)) << "Left by default";
    EXPECT_FLOAT_EQ(b->GetImage()->GetWidth(), 16);
    b->SetBitmapAlign(TAlignLayout::Top);
    b->SetBitmapPaddingLeftTop(4);
    b->SetBitmapPaddingRightBottom(6);
    // With Top the same two paddings go above and below the picture instead of left and right of
    // it.
    EXPECT_EQ(b->GetImage()->GetMargins().GetRect(), TRectF(0, 4, 0, 6));
    EXPECT_EQ(b->GetImage()->GetAlign(), TAlignLayout::Top);
    EXPECT_FLOAT_EQ(b->GetImage()->GetHeight(), 12);
}

TEST_F(VxImageButtons, TheImageIsSizedFromTheItemThatBestFitsTheScale) {
    auto* b = Add<TScaledButton>({10, 10, 110, 60});
    b->GetMultiResBitmap().Add(1, Solid(20, 20, TAlphaColors::Red));
    // An odd size, so that halving it shows the truncation.
    b->GetMultiResBitmap().Add(2, Solid(49, 49, TAlphaColors::Blue));
    Form.MakeScreenshot(1);
    ASSERT_NE(b->GetImage(), nullptr);
    struct Case {
        float scale, size;
    };
    // 1.5 and 3 have no item of their own and both use the one for scale 2: 49 / 2 = 24.5, cut to
    // 24.
    for (const Case c : {Case{1, 20}, Case{1.5f, 24}, Case{2, 24}, Case{3, 24}}) {
        b->Scale = c.scale;
        // The scale was only written to a field, so the layout has to be run by hand.
        b->Relayout();
        EXPECT_FLOAT_EQ(b->GetImage()->GetWidth(), c.size) << c.scale << ": 49 / 2 truncated";
    }
}

TEST_F(VxImageButtons, TheBitmapOfTheScaleFallsBackToWholeScalesBelow) {
    auto* b = Add<TScaledButton>({10, 10, 110, 60});
    b->Scale = 2;
    // The loop tries 2 and 1 and finds neither.
    EXPECT_EQ(b->GetBitmap(), nullptr) << "no items";
    b->GetMultiResBitmap().Add(1, Solid(20, 20, TAlphaColors::Red));
    ASSERT_NE(b->GetBitmap(), nullptr);
    EXPECT_EQ(b->GetBitmap()->GetWidth(), 20);
    b->GetMultiResBitmap().Add(2, Solid(40, 40, TAlphaColors::Red));
    EXPECT_EQ(b->GetBitmap()->GetWidth(), 40);
    b->Scale = 1.5f;
    EXPECT_EQ(b->GetBitmap()->GetWidth(), 20) << "1.5 has no item: 1";

    // Setting the bitmap writes the item of the current scale and reaches the style image.
    Form.MakeScreenshot(1);
    // Back to a scale with an item of its own, so the write goes to the item for 1 and the one for
    // 2 stays as it was.
    b->Scale = 1;
    const TBitmap green = Solid(20, 20, TAlphaColors::Lime);
    b->SetBitmap(&green);
    EXPECT_EQ(b->GetMultiResBitmap().ItemOfScale(1)->GetPixel(5, 5), TAlphaColors::Lime);
    // The style image holds its own copy, so this shows that the change was passed on.
    EXPECT_EQ(b->GetImage()->GetMultiResBitmap().ItemByScale(1)->GetPixel(5, 5), TAlphaColors::Lime);
}

TEST_F(VxImageButtons, AnOnClickHandlerWinsOverTheDropDownMenu) {
    auto* b = Add<TvxImageButton>({10, 10, 110, 60});
    auto* menu = new TPopupMenu(&Form);
    b->SetDropDownMenu(menu);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    // Click returns after the handler, before it gets to the menu; the call would otherwise open
    // the menu and could wait in it.
    b->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->GetPopuping());
    // The button is still alive and registered with the menu, so the deletion reaches its
    // FreeNotification.
    delete menu;
    EXPECT_EQ(b->GetDropDownMenu(), nullptr) << "a freed menu is forgotten";
}

TEST_F(VxImageButtons, AssigningTheSameSourceAgainDoesNothing) {
    auto* image = Add<TImage>({0, 0, 20, 20});
    TBitmap red = Solid(8, 8, TAlphaColors::Red);
    AssignImageBitmap(image, &red);
    EXPECT_EQ(image->GetBitmap().GetPixel(1, 1), TAlphaColors::Red);
    // Changes the target behind the function's back: a second copy would turn the pixel red again,
    // so blue proves that it was skipped.
    image->GetBitmap().Clear(TAlphaColors::Blue);
    AssignImageBitmap(image, &red);
    EXPECT_EQ(image->GetBitmap().GetPixel(1, 1), TAlphaColors::Blue) << "assigned once";
    TBitmap other = Solid(8, 8, TAlphaColors::Lime);
    AssignImageBitmap(image, &other);
    EXPECT_EQ(image->GetBitmap().GetPixel(1, 1), TAlphaColors::Lime);

    // The same for the multi-resolution sources of an image and of a button.
    TFixedMultiResBitmap pictures;
    pictures.Add(1, red);
    // The image's TagObject still holds the last bitmap given above; the new source differs from
    // it and is copied.
    AssignImageMultiResBitmap(image, &pictures);
    ASSERT_EQ(image->GetMultiResBitmap().Count(), 1);
    // The same trick as with the blue pixel: a repeated copy would fill the set again.
    image->GetMultiResBitmap().Clear();
    AssignImageMultiResBitmap(image, &pictures);
    EXPECT_TRUE(image->GetMultiResBitmap().IsEmpty()) << "assigned once";

    auto* b = Add<TvxMultiImageButton>({30, 0, 80, 40});
    int changes = 0;
    // Set before the first assignment, which reports one change; the second returns before it
    // reaches the button's pictures.
    b->GetMultiResBitmap().OnImageChage = [&](TObject*) { ++changes; };
    AssignButtonMultiResBitmap(b, &pictures);
    AssignButtonMultiResBitmap(b, &pictures);
    EXPECT_EQ(b->GetMultiResBitmap().Count(), 1);
    EXPECT_EQ(changes, 1) << "assigned once";
}

TEST_F(VxImageButtons, TheStatesAreDrawn) {
    auto* b = Add<TvxMultiImageButton>({10, 10, 110, 70});
    b->SetBitmapAlign(TAlignLayout::Top);
    b->SetText(u"Camera");
    b->GetMultiResBitmap().Add(1, Solid(24, 24, 0xFFD03030));
    // Twice the pixels for scale 2, so the picture takes 24 units at both scales.
    b->GetMultiResBitmap().Add(2, Solid(48, 48, 0xFFD03030));
    Form.MakeScreenshot(1);
    const TRectF img = b->GetImage()->GetAbsoluteRect();
    // The middle of the picture, used to read its colour both enabled and disabled.
    const int ix = int(img.Left + img.Width() / 2), iy = int(img.Top + img.Height() / 2);
    const TAlphaColor picture = Pixel(ix, iy);
    // A point 4 pixels inside the button's left and bottom edges, where the background shows
    // rather than the picture.
    const TAlphaColor normal = Pixel(14, 66);
    EXPECT_NE(picture, normal) << "the picture shows";
    // The PNG files are there to be looked at; the test only checks that they could be written.
    EXPECT_TRUE(RenderFormToPNG(Form, 1, fmxtest::Artefact("vx-imagebutton-normal.png")));
    EXPECT_TRUE(RenderFormToPNG(Form, 2, fmxtest::Artefact("vx-imagebutton-normal-scale2.png")));

    Form.MouseMove({}, 60, 40);
    // Gives the hover animation a full second to run before the colour is read; the press below
    // gets the same.
    Advance(1);
    const TAlphaColor hovered = Pixel(14, 66);
    EXPECT_NE(hovered, normal) << "hovered";
    EXPECT_TRUE(RenderFormToPNG(Form, 1, fmxtest::Artefact("vx-imagebutton-hovered.png")));
    Form.MouseDown(mbLeft, {ssLeft}, 60, 40);
    Advance(1);
    EXPECT_NE(Pixel(14, 66), hovered) << "pressed";
    EXPECT_TRUE(RenderFormToPNG(Form, 1, fmxtest::Artefact("vx-imagebutton-pressed.png")));
    Form.MouseUp(mbLeft, {}, 60, 40);
    // Moves the pointer off the button, so that the disabled picture is not compared while
    // hovered.
    Form.MouseMove({}, 250, 90);
    Advance(1);

    b->SetEnabled(false);
    // The enabled state is handed to the image during painting, so the form has to be drawn before
    // the check.
    Form.MakeScreenshot(1);
    EXPECT_FALSE(b->GetImage()->GetEnabled()) << "the picture greys out with the button";
    EXPECT_NE(Pixel(ix, iy), picture);
    EXPECT_TRUE(RenderFormToPNG(Form, 1, fmxtest::Artefact("vx-imagebutton-disabled.png")));
}

} // namespace
