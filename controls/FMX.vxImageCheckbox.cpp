/*
 * Keeps the style's "image" element in step with the check state. ApplyStyle finds the element and
 * stores it in FImage, UpdateImage picks its pictures, and UpdateImageLayout aligns and sizes it.
 * While no style is loaded FImage is null and the setters only store their values, which
 * ApplyStyle puts to use later.
 */
#include "controls/FMX.vxImageCheckbox.h"

#include "controls/FMX.vxPictureLayout.h"
#include "controls/FMX.vxPictures.h"

TvxImageCheckbox::TvxImageCheckbox(TComponent* AOwner) : TvxCheckBox(AOwner) {
    SetStyleLookup(u"vximagecheckboxstyle");
    SetSize(130, 80);
    // The control's own font colour is used rather than the style's.
    SetFontColor(GetFontColor());
}

void TvxImageCheckbox::SetSelectedBitmaps(const TFixedMultiResBitmap* v) {
    // Null leaves the present pictures in place; an empty set is what removes them.
    if (!v) return;
    FSelectedBitmaps = *v;
    UpdateImage();
}

void TvxImageCheckbox::SetNotSelectedBitmaps(const TFixedMultiResBitmap* v) {
    if (!v) return;
    FNotSelectedBitmaps = *v;
    UpdateImage();
}

void TvxImageCheckbox::SetImageAlign(TAlignLayout v) {
    if (v == FImageAlign) return;
    FImageAlign = v;
    UpdateImageLayout();
}

void TvxImageCheckbox::SetImagePaddingLeftTop(int v) {
    if (v == FImagePaddingLeftTop) return;
    FImagePaddingLeftTop = v;
    UpdateImageLayout();
}

void TvxImageCheckbox::SetImagePaddingRightBottom(int v) {
    if (v == FImagePaddingRightBottom) return;
    FImagePaddingRightBottom = v;
    UpdateImageLayout();
}

float TvxImageCheckbox::DisplayScale() const {
    return GetScene() ? GetScene()->GetSceneScale() : 1;
}

namespace {

// Without pictures of its own a toggle shows a check box, ticked in the accent colour while checked, so its
// state reads by shape as well as by the caption's colour.
const TFixedMultiResBitmap& DefaultPictures(bool lChecked) {
    // Runs once per picture set, on the first call, and the results are shared by all check boxes.
    // A scale that cannot be drawn is left out of the set.
    static const auto make = [](const char16_t* lIcon, TAlphaColor lTint) {
        TFixedMultiResBitmap pictures;
        for (const float scale : {1.0f, 2.0f}) {
            TBitmap picture;
            if (DrawPicture({lIcon, lIcon, nullptr, lTint}, 16, 16, scale, picture)) pictures.Add(scale, picture);
        }
        return pictures;
    };
    static const TFixedMultiResBitmap checked = make(u"checkbox-checked-symbolic", 0xFF2F6FEB),
                                      unchecked = make(u"checkbox-symbolic", 0xFF656D76);
    return lChecked ? checked : unchecked;
}

} // namespace

void TvxImageCheckbox::UpdateImage() {
    if (!FImage) return;
    // One set of its own is enough to turn the default pictures off for both states.
    const bool own = !FSelectedBitmaps.IsEmpty() || !FNotSelectedBitmaps.IsEmpty();
    const bool checked = GetIsChecked();
    FImage->GetMultiResBitmap() = own ? (checked ? FSelectedBitmaps : FNotSelectedBitmaps) : DefaultPictures(checked);
    FImage->Repaint();
}

void TvxImageCheckbox::UpdateImageLayout() {
    if (!FImage) return;
    AlignPicture(*FImage, FImageAlign, FImagePaddingLeftTop, FImagePaddingRightBottom);
    // The alignment above needs no scene, but the size depends on the scene's scale.
    if (!GetScene()) return;
    const float scale = DisplayScale();
    const TFixedMultiResBitmap& pics = FImage->GetMultiResBitmap();
    const TBitmap* b = pics.ItemByScale(scale);
    const float itemScale = pics.ScaleOfItemByScale(scale);
    // Converts bitmap pixels to layout units: a bitmap 40 pixels wide made for scale 2 becomes 20
    // units wide.
    if (b && itemScale > 0) FImage->SetSize(float(b->GetWidth()) / itemScale, float(b->GetHeight()) / itemScale);
}

void TvxImageCheckbox::ApplyStyle() {
    TvxCheckBox::ApplyStyle();
    FImage = dynamic_cast<TImage*>(FindStyleResource(u"image"));
    if (!FImage) return;
    // The pictures go in before the layout, which measures them.
    UpdateImage();
    // After this the alignment is no longer None, so a style loaded later does not change it.
    if (FImageAlign == TAlignLayout::None) FImageAlign = FImage->GetAlign();
    UpdateImageLayout();
}

void TvxImageCheckbox::FreeStyle() {
    // Dropped before the base class frees the style, so FImage never points at a freed element.
    FImage = nullptr;
    TvxCheckBox::FreeStyle();
}

void TvxImageCheckbox::StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) {
    TvxCheckBox::StartTriggerAnimation(AInstance, AProperty);
    // The checked state's trigger is where the picture is swapped, whether or not the text
    // changes.
    if (AProperty == u"IsChecked") UpdateImage();
}

void TvxImageCheckbox::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // Space can arrive as a key code, a character or both, and each is cleared before the base
    // class could toggle on it. Another key code that comes with a space character is passed on.
    if (KeyChar == u' ' || Key == vkSpace) {
        KeyChar = 0;
        if (Key == vkSpace) Key = 0;
    }
    TvxCheckBox::KeyDown(Key, KeyChar, Shift);
}

void TvxImageCheckbox::SetText(const String& v) {
    TvxCheckBox::SetText(v);
    // The animation's end colour belongs to the checked state and its start colour to the
    // unchecked one. Without a loaded style or such an animation the colour stays as it is.
    if (auto* a = dynamic_cast<TColorAnimation*>(FindStyleResource(u"fontcoloranimation")))
        SetFontColor(GetIsChecked() ? a->StopValue : a->StartValue);
}
