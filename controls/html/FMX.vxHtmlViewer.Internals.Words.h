// Words: the pieces of a box's text (or its one image) that line layout places, each with its rectangle.
#pragma once

#include <memory>

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

class TvxCssRect {
  public:
    explicit TvxCssRect(TvxCssBox* AOwnerBox) : FOwnerBox(AOwnerBox) {}
    virtual ~TvxCssRect() = default;
    TvxCssBox* OwnerBox() const { return FOwnerBox; }
    TRectF Rect;
    float Width() const { return Rect.Width(); }
    float Height() const { return Rect.Height(); }
    void SetWidth(float AWidth) { Rect.Right = Rect.Left + AWidth; }
    void SetHeight(float AHeight) { Rect.Bottom = Rect.Top + AHeight; }
    virtual bool HasSpaceBefore() const { return false; }
    virtual bool HasSpaceAfter() const { return false; }
    virtual bool IsImage() const { return false; }
    virtual bool IsSpaces() const { return true; }
    virtual bool IsLineBreak() const { return false; }
    virtual String Text() const { return {}; }

  private:
    TvxCssBox* FOwnerBox;
};

class TvxCssRectWord : public TvxCssRect {
  public:
    TvxCssRectWord(TvxCssBox* AOwner, const String& AText, bool AHasSpaceBefore, bool AHasSpaceAfter)
        : TvxCssRect(AOwner), FText(AText), FHasSpaceBefore(AHasSpaceBefore), FHasSpaceAfter(AHasSpaceAfter) {}
    bool HasSpaceBefore() const override { return FHasSpaceBefore; }
    bool HasSpaceAfter() const override { return FHasSpaceAfter; }
    bool IsLineBreak() const override { return FText == u"\n"; }
    bool IsSpaces() const override { return Trim(FText).empty(); }
    String Text() const override { return FText; }

  private:
    String FText;
    bool FHasSpaceBefore, FHasSpaceAfter;
};

class TvxCssRectImage : public TvxCssRect {
  public:
    using TvxCssRect::TvxCssRect;
    bool IsImage() const override { return true; }
    std::shared_ptr<TBitmap> Image;
    TRectF ImageRectangle; // empty: the whole bitmap
};

// The size of an image box's word from its width, height and max-width and the image (if any).
void MeasureImage(TvxCssRectImage& AWord);
