/*
 * Shows a picture, a caption and an optional drop-down menu on a button. The base class finds the
 * style's image, places it and handles clicks, while its subclasses supply the picture through
 * CopyPicture and its size through PictureSize. Pictures can be set before there is a style:
 * ApplyStyle later copies them in and runs the layout. Later changes go straight to the image,
 * which is null whenever no style is applied. The free functions at the end skip repeated
 * assignments by remembering the last source.
 */
#include "controls/FMX.vxMultiImageButton.h"

#include <cmath>

#include "controls/FMX.vxPictureLayout.h"

// ---------------------------------------------------------------- the common part

TvxImageButtonBase::TvxImageButtonBase(TComponent* AOwner) : TvxHinted(AOwner) {
    SetStyleLookup(u"imagebuttonstyle");
}

TvxImageButtonBase::~TvxImageButtonBase() {
    // Takes the button off the menu's notification list, so a menu that outlives the button does
    // not call into freed memory.
    SetDropDownMenu(nullptr);
}

// Runs while the menu is being destroyed, so the pointer is only dropped and nothing more is asked
// of the menu.
void TvxImageButtonBase::FreeNotification(TObject* AObject) {
    if (AObject == FDropDownMenu) FDropDownMenu = nullptr;
}

void TvxImageButtonBase::SetDropDownMenu(TPopupMenu* v) {
    // Leaving early for the same menu keeps the button from being registered twice.
    if (v == FDropDownMenu) return;
    if (FDropDownMenu) FDropDownMenu->RemoveFreeNotify(this);
    FDropDownMenu = v;
    if (FDropDownMenu) FDropDownMenu->AddFreeNotify(this);
}

void TvxImageButtonBase::SetBitmapAlign(TAlignLayout v) {
    if (v == FBitmapAlign) return;
    FBitmapAlign = v;
    UpdateImageLayout();
}

void TvxImageButtonBase::SetBitmapPaddingLeftTop(int v) {
    if (v == FBitmapPaddingLeftTop) return;
    FBitmapPaddingLeftTop = v;
    UpdateImageLayout();
}

void TvxImageButtonBase::SetBitmapPaddingRightBottom(int v) {
    if (v == FBitmapPaddingRightBottom) return;
    FBitmapPaddingRightBottom = v;
    UpdateImageLayout();
}

float TvxImageButtonBase::DisplayScale() const {
    return GetScene() ? GetScene()->GetSceneScale() : 1;
}

// Does nothing without a style image. When PictureSize returns false, the image keeps its size and
// only its alignment and margins change.
void TvxImageButtonBase::UpdateImageLayout() {
    if (!FImage) return;
    AlignPicture(*FImage, FBitmapAlign, FBitmapPaddingLeftTop, FBitmapPaddingRightBottom);
    TSizeF size;
    if (PictureSize(size)) FImage->SetSize(size.Width, size.Height);
}

// The base call comes first because it creates the style objects searched here. A style without an
// "image", or with one of another type, leaves FImage null, and the button works without a
// picture.
void TvxImageButtonBase::ApplyStyle() {
    TvxHinted::ApplyStyle();
    FImage = dynamic_cast<TImage*>(FindStyleResource(u"image"));
    if (FImage) CopyPicture();
    UpdateImageLayout();
}

void TvxImageButtonBase::FreeStyle() {
    // Cleared before the base class frees the style objects, so that no pointer to a freed image
    // is left.
    FImage = nullptr;
    TvxHinted::FreeStyle();
}

void TvxImageButtonBase::PaintChildren() {
    // The caption and the picture grey out with the button.
    const bool enabled = GetEnabled();
    for (TFmxObject* o : GetChildren())
        if (TControl* c = o->AsControl()) c->SetEnabled(enabled);
    // The layer fades what is disabled, style parts with their control.
    if (FImage) FImage->SetEnabled(enabled);
    if (TText* text = GetTextObject()) text->SetEnabled(enabled);
    TvxHinted::PaintChildren();
}

// The base call runs OnClick; the menu opens only when there is no such handler. Popup can wait
// until the menu closes, and GetPopuping is true for that time. The flag is also reset when Popup
// throws, or the button would report an open menu from then on.
void TvxImageButtonBase::Click() {
    TvxHinted::Click();
    if (OnClick || !FDropDownMenu) return;
    // The button's bottom left corner in screen coordinates, so the menu hangs below it.
    const TPointF at = LocalToScreen({0, GetHeight()});
    FPopuping = true;
    try {
        FDropDownMenu->Popup(at.X, at.Y);
    } catch (...) {
        FPopuping = false;
        throw;
    }
    FPopuping = false;
}

// ---------------------------------------------------------------- one bitmap

TvxImageButton::TvxImageButton(TComponent* AOwner) : TvxFocusExit(AOwner) {}

void TvxImageButton::SetBitmap(const TBitmap* v) {
    if (!v) return;
    // Compared before Assign, after which both sizes would be equal.
    const bool resized = v->GetWidth() != FBitmap.GetWidth() || v->GetHeight() != FBitmap.GetHeight();
    FBitmap.Assign(*v);
    CopyPicture();
    if (resized) UpdateImageLayout();
}

void TvxImageButton::CopyPicture() {
    if (!GetImage()) return;
    GetImage()->GetBitmap().Assign(FBitmap);
    GetImage()->Repaint();
}

bool TvxImageButton::PictureSize(TSizeF& ASize) {
    // A picture drawn for scale 2 takes the room of half its pixels, as its image draws it.
    const float scale = FBitmap.GetBitmapScale() > 0 ? FBitmap.GetBitmapScale() : 1;
    // For example, 32 pixels at bitmap scale 2 give a width of 16.
    ASize = {float(FBitmap.GetWidth()) / scale, float(FBitmap.GetHeight()) / scale};
    return true;
}

// ---------------------------------------------------------------- multi-resolution

void TImageButtonMultiResBitmap::Update() {
    // The flag is set in the button's destructor, before its members go, so a late change does not
    // reach a half-destroyed button.
    if (FButton.FDestroying) return;
    // The handler runs first; the image is filled from the pictures as they are after it.
    if (OnImageChage) OnImageChage(&FButton);
    FButton.ImageChanged();
}

TvxMultiImageButton::TvxMultiImageButton(TComponent* AOwner) : TvxImageButtonBase(AOwner), FMultiResBitmap(*this) {}

TvxMultiImageButton::~TvxMultiImageButton() {
    FDestroying = true;
}

void TvxMultiImageButton::ImageChanged() {
    CopyPicture();
    UpdateImageLayout();
}

void TvxMultiImageButton::CopyPicture() {
    if (!GetImage()) return;
    GetImage()->GetMultiResBitmap() = FMultiResBitmap;
    GetImage()->Repaint();
}

bool TvxMultiImageButton::PictureSize(TSizeF& ASize) {
    // Without a scene there is no display scale to choose an item by, so the image keeps its size.
    if (!GetScene()) return false;
    const float scale = DisplayScale();
    const TBitmap* b = FMultiResBitmap.ItemByScale(scale);
    const float itemScale = FMultiResBitmap.ScaleOfItemByScale(scale);
    if (!b || itemScale <= 0) return false;
    // Whole units only: a 49 pixel item for scale 2 gives 24, not 24.5.
    ASize = {std::trunc(float(b->GetWidth()) / itemScale), std::trunc(float(b->GetHeight()) / itemScale)};
    return true;
}

// At scale 3 it tries 3, 2 and 1; at 1.5 it tries 1.5 and then 1, since the step down stops at 1.
TBitmap* TvxMultiImageButton::GetBitmap() {
    float scale = GetScene() ? DisplayScale() : 1;
    // Each try lowers the scale by one; the loop is bounded by the starting scale.
    while (scale > 0) {
        if (TBitmap* b = FMultiResBitmap.ItemOfScale(scale)) return b;
        // Needed to end the loop, as std::max would otherwise hold the scale at 1 for good.
        if (scale == 1) return nullptr;
        scale = std::max(1.f, scale - 1);
    }
    return nullptr;
}

void TvxMultiImageButton::SetBitmap(const TBitmap* v) {
    if (!v) return;
    if (TBitmap* b = GetBitmap()) {
        // The item stands for this scale in the set, so the scale is put back whatever the
        // assigned bitmap brings along.
        const float s = b->GetBitmapScale();
        b->Assign(*v);
        b->SetBitmapScale(s);
        // The item was written directly, past the set's own Update, so the style image is
        // refreshed here and OnImageChage is not called.
        ImageChanged();
    }
}

void TvxMultiImageButton::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// ---------------------------------------------------------------- routines for views

void AssignImageBitmap(TImage* AImage, TBitmap* ABitmap) {
    // Compares pointers, not pixels: drawing into the same bitmap and assigning it again changes
    // nothing on screen.
    if (!AImage || AImage->GetTagObject() == ABitmap) return;
    AImage->SetTagObject(ABitmap);
    if (ABitmap)
        AImage->GetBitmap().Assign(*ABitmap);
    else
        AImage->GetBitmap() = TBitmap();
    AImage->Repaint();
}

void SetMultiImageButtonBitmap(TvxMultiImageButton* AButton, TBitmap* ABitmap) {
    if (!AButton || AButton->GetTagObject() == ABitmap) return;
    AButton->SetTagObject(ABitmap);
    // SetBitmap ignores null, so a null source is remembered but the button keeps its picture.
    AButton->SetBitmap(ABitmap);
}

void AssignImageMultiResBitmap(TImage* AImage, TFixedMultiResBitmap* ABitmap) {
    if (!AImage || AImage->GetTagObject() == ABitmap) return;
    AImage->SetTagObject(ABitmap);
    if (ABitmap)
        AImage->GetMultiResBitmap() = *ABitmap;
    else
        AImage->GetMultiResBitmap().Clear();
    AImage->Repaint();
}

void AssignButtonMultiResBitmap(TvxMultiImageButton* AButton, TFixedMultiResBitmap* ABitmap) {
    if (!AButton || AButton->GetTagObject() == ABitmap) return;
    AButton->SetTagObject(ABitmap);
    AButton->SetMultiResBitmap(ABitmap);
}
