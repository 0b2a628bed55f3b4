// Words: the pieces of a box's text (or its one image) that line layout places, each with its rectangle, and
// the line boxes that hold the words of one line of a block.
#pragma once

#include <memory>
#include <utility>

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

class TvxSelectionHandler;

class TvxCssRect {
  public:
    explicit TvxCssRect(TvxCssBox* AOwnerBox) : FOwnerBox(AOwnerBox) {}
    virtual ~TvxCssRect() = default;
    TvxCssRect(const TvxCssRect&) = delete;
    TvxCssRect& operator=(const TvxCssRect&) = delete;

    TvxCssBox* GetOwnerBox() const { return FOwnerBox; }
    const TRectF& GetRect() const { return FRect; }
    void SetRect(const TRectF& AValue) { FRect = AValue; }
    // Left and Top move the rectangle keeping its size; Width and Height move the right or bottom edge;
    // Right and Bottom set that edge alone.
    float GetLeft() const { return FRect.Left; }
    void SetLeft(float AValue);
    float GetTop() const { return FRect.Top; }
    void SetTop(float AValue);
    float GetWidth() const { return FRect.Width(); }
    void SetWidth(float AValue) { FRect.Right = FRect.Left + AValue; }
    float GetHeight() const { return FRect.Height(); }
    void SetHeight(float AValue) { FRect.Bottom = FRect.Top + AValue; }
    float GetRight() const { return FRect.Right; }
    void SetRight(float AValue) { FRect.Right = AValue; }
    float GetBottom() const { return FRect.Bottom; }
    void SetBottom(float AValue) { FRect.Bottom = AValue; }
    // The owner's word spacing after a word followed by a space (an image counts it once more); 0 otherwise.
    float GetActualWordSpacing() const;
    float GetFullWidth() const { return GetWidth() + GetActualWordSpacing(); }
    // A sixth of the line spacing of the owner's font.
    float GetCharWidthEstimate() const;
    bool GetSelected() const { return FSelection != nullptr; }
    TvxSelectionHandler* GetSelection() const { return FSelection; }
    void SetSelection(TvxSelectionHandler* AValue) { FSelection = AValue; }
    // Where the selection starts and ends inside the word: a character index and the pixels from the word's
    // left edge, for the first and the last selected word of a selection made by dragging; -1 otherwise.
    int GetSelectedStartIndex() const;
    int GetSelectedEndIndex() const;
    float GetSelectedStartOffset() const;
    float GetSelectedEndOffset() const;

    virtual bool GetHasSpaceAfter() const { return false; }
    virtual bool GetHasSpaceBefore() const { return false; }
    virtual IvxHtmlImagePtr GetImage() const { return nullptr; }
    virtual void SetImage(IvxHtmlImagePtr) {}
    virtual bool GetIsImage() const { return false; }
    virtual bool GetIsSpaces() const { return true; }
    virtual bool GetIsLineBreak() const { return false; }
    virtual const String& GetText() const;

  private:
    TvxCssBox* FOwnerBox;
    TRectF FRect;
    TvxSelectionHandler* FSelection = nullptr;
};

class TvxCssRectWord : public TvxCssRect {
  public:
    TvxCssRectWord(TvxCssBox* AOwner, String AText, bool AHasSpaceBefore, bool AHasSpaceAfter)
        : TvxCssRect(AOwner), FText(std::move(AText)), FHasSpaceBefore(AHasSpaceBefore),
          FHasSpaceAfter(AHasSpaceAfter) {}
    bool GetHasSpaceBefore() const override { return FHasSpaceBefore; }
    bool GetHasSpaceAfter() const override { return FHasSpaceAfter; }
    bool GetIsLineBreak() const override { return FText == u"\n"; }
    bool GetIsSpaces() const override;
    const String& GetText() const override { return FText; }

  private:
    String FText;
    bool FHasSpaceBefore, FHasSpaceAfter;
};

class TvxCssRectImage : public TvxCssRect {
  public:
    using TvxCssRect::TvxCssRect;
    bool GetIsImage() const override { return true; }
    IvxHtmlImagePtr GetImage() const override { return FImage; }
    void SetImage(IvxHtmlImagePtr AValue) override { FImage = std::move(AValue); }
    // The part of the bitmap to show; empty means all of it.
    const TRectF& GetImageRectangle() const { return FImageRectangle; }
    void SetImageRectangle(const TRectF& AValue) { FImageRectangle = AValue; }

  private:
    IvxHtmlImagePtr FImage;
    TRectF FImageRectangle;
};

// The words of one line of a block and the rectangle of every inline box on it.
class TvxCssLineBox {
  public:
    // The new line box is appended to the owner's line boxes, which own it.
    static TvxCssLineBox* Create(TvxCssBox& AOwnerBox);
    TvxSimpleList<IvxCssRect>& GetWords() { return FWords; }
    TvxCssBox* GetOwnerBox() const { return FOwnerBox; }
    TvxSimpleDictionary<TvxWeakBox, TRectF>& GetRectangles() { return FRects; }
    const TvxSimpleList<TvxWeakBox>& GetRelatedBoxes() const { return FRelatedBoxes; }
    // The largest height and the largest bottom among the rectangles; 0 without any.
    float GetLineHeight() const;
    float GetLineBottom() const;
    // Appends the word unless the line holds it, and records its owner box once.
    void AddWord(const IvxCssRect& AWord);
    bool IsLastSelectedWord(const IvxCssRect& AWord) const;

  private:
    explicit TvxCssLineBox(TvxCssBox& AOwnerBox) : FOwnerBox(&AOwnerBox) {}
    TvxSimpleList<IvxCssRect> FWords;
    TvxCssBox* FOwnerBox;
    TvxSimpleDictionary<TvxWeakBox, TRectF> FRects;
    TvxSimpleList<TvxWeakBox> FRelatedBoxes;
};

// The size of an image box's word from its width, height and max-width and the image (if any).
void MeasureImage(TvxCssRectImage& AWord);
