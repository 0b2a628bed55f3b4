// Picture buttons: one bitmap (TvxImageButton) or a multi-resolution bitmap that stays sharp at every
// display scale (TvxMultiImageButton). Both put the picture into the style's "image" and place it by an
// alignment and two paddings; without an OnClick handler a click opens the DropDownMenu below them.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Menus.h"

class TvxImageButtonBase : public TvxHinted<TCustomButton>, private IFreeNotification {
  public:
    explicit TvxImageButtonBase(TComponent* AOwner);
    ~TvxImageButtonBase() override;

    TAlignLayout GetBitmapAlign() const { return FBitmapAlign; }
    void SetBitmapAlign(TAlignLayout v);
    int GetBitmapPaddingLeftTop() const { return FBitmapPaddingLeftTop; }
    void SetBitmapPaddingLeftTop(int v);
    int GetBitmapPaddingRightBottom() const { return FBitmapPaddingRightBottom; }
    void SetBitmapPaddingRightBottom(int v);
    TPopupMenu* GetDropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(TPopupMenu* v);
    bool GetPopuping() const { return FPopuping; }
    // The style's picture (null before the style is applied).
    TImage* GetImage() const { return FImage; }
    void Click() override;

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void PaintChildren() override;
    // Copies the picture into the style image.
    virtual void CopyPicture() = 0;
    // The image's size for the current picture; false leaves it.
    virtual bool PictureSize(TSizeF& ASize) = 0;
    // The display scale the button is shown at.
    virtual float DisplayScale() const;
    void UpdateImageLayout();

  private:
    void FreeNotification(TObject* AObject) override;
    TImage* FImage = nullptr;
    TAlignLayout FBitmapAlign = TAlignLayout::Left;
    int FBitmapPaddingLeftTop = 4;
    int FBitmapPaddingRightBottom = 4;
    TPopupMenu* FDropDownMenu = nullptr;
    bool FPopuping = false;
};

class TvxImageButton : public TvxFocusExit<TvxImageButtonBase> {
  public:
    explicit TvxImageButton(TComponent* AOwner = nullptr);
    const TBitmap& GetBitmap() const { return FBitmap; }
    // Null is ignored; the layout runs again only when the size changed.
    void SetBitmap(const TBitmap* v);

  protected:
    void CopyPicture() override;
    bool PictureSize(TSizeF& ASize) override;

  private:
    TBitmap FBitmap;
};

class TvxMultiImageButton;

// The pictures of a multi-image button; every change goes to the button's style image.
class TImageButtonMultiResBitmap : public TFixedMultiResBitmap {
  public:
    explicit TImageButtonMultiResBitmap(TvxMultiImageButton& AButton) : FButton(AButton) {}
    void Add(float AScale, const TBitmap& ABitmap) {
        TFixedMultiResBitmap::Add(AScale, ABitmap);
        Update();
    }
    void Clear() {
        TFixedMultiResBitmap::Clear();
        Update();
    }
    void Assign(const TFixedMultiResBitmap& v) {
        static_cast<TFixedMultiResBitmap&>(*this) = v;
        Update();
    }
    TNotifyEvent OnImageChage;

  private:
    void Update();
    TvxMultiImageButton& FButton;
};

class TvxMultiImageButton : public TvxImageButtonBase {
  public:
    explicit TvxMultiImageButton(TComponent* AOwner = nullptr);
    ~TvxMultiImageButton() override;
    TImageButtonMultiResBitmap& GetMultiResBitmap() { return FMultiResBitmap; }
    void SetMultiResBitmap(const TFixedMultiResBitmap* v) {
        if (v) FMultiResBitmap.Assign(*v);
    }
    // The picture of the display scale: the item of exactly that scale, else of each whole scale below
    // it down to 1; null when there is none.
    TBitmap* GetBitmap();
    // Copies into the picture of the current scale when there is one.
    void SetBitmap(const TBitmap* v);
    void DblClick() override;

  protected:
    void CopyPicture() override;
    bool PictureSize(TSizeF& ASize) override;

  private:
    friend class TImageButtonMultiResBitmap;
    void ImageChanged();
    TImageButtonMultiResBitmap FMultiResBitmap;
    bool FDestroying = false;
};

// Assign only when the source differs from the last one given (kept in the target's TagObject).
void AssignImageBitmap(TImage* AImage, TBitmap* ABitmap);
void SetMultiImageButtonBitmap(TvxMultiImageButton* AButton, TBitmap* ABitmap);
void AssignImageMultiResBitmap(TImage* AImage, TFixedMultiResBitmap* ABitmap);
void AssignButtonMultiResBitmap(TvxMultiImageButton* AButton, TFixedMultiResBitmap* ABitmap);
