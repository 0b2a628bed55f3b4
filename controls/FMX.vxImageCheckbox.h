// A check box that shows one picture when checked and another when not; space does not toggle it.
#pragma once

#include "controls/FMX.vxControls.h"

class TvxImageCheckbox : public TvxCheckBox {
  public:
    explicit TvxImageCheckbox(TComponent* AOwner = nullptr);

    TFixedMultiResBitmap& GetSelectedBitmaps() { return FSelectedBitmaps; }
    TFixedMultiResBitmap& GetNotSelectedBitmaps() { return FNotSelectedBitmaps; }
    void SetSelectedBitmaps(const TFixedMultiResBitmap* v);
    void SetNotSelectedBitmaps(const TFixedMultiResBitmap* v);
    // None takes the style's alignment.
    TAlignLayout GetImageAlign() const { return FImageAlign; }
    void SetImageAlign(TAlignLayout v);
    int GetImagePaddingLeftTop() const { return FImagePaddingLeftTop; }
    void SetImagePaddingLeftTop(int v);
    int GetImagePaddingRightBottom() const { return FImagePaddingRightBottom; }
    void SetImagePaddingRightBottom(int v);
    TImage* GetImage() const { return FImage; }
    // Puts the picture of the checked state into the style image.
    void UpdateImage();

    void StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    void SetText(const String& v) override;

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    virtual float DisplayScale() const;

  private:
    void UpdateImageLayout();
    TImage* FImage = nullptr;
    TFixedMultiResBitmap FSelectedBitmaps;
    TFixedMultiResBitmap FNotSelectedBitmaps;
    TAlignLayout FImageAlign = TAlignLayout::None;
    int FImagePaddingLeftTop = 4;
    int FImagePaddingRightBottom = 4;
};
