// The box tree: every element, text run and anonymous block of a document is one box holding its specified
// CSS values as text and computing its used values on first read.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "controls/html/FMX.vxHtmlViewer.Internals.CssValues.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"
#include "platform/fmx/FMX.Graphics.h"

// An element of the parsed document: its name and attributes (names compare ignoring case).
class IvxHtmlTag {
  public:
    virtual ~IvxHtmlTag() = default;
    virtual String GetName() const = 0;
    virtual bool TryGetAttribute(const String& AName, String& AValue) const = 0;
};

class TvxCssRect;
using IvxCssRect = std::shared_ptr<TvxCssRect>;

enum class TvxCssPropertyName {
    BackgroundImage,
    BackgroundPosition,
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderSpacing,
    FontFamily,
    FontSize,
    Height,
    MarginBottom,
    MarginLeft,
    MarginRight,
    MarginTop,
    LineHeight,
    PaddingLeft,
    PaddingBottom,
    PaddingRight,
    PaddingTop,
    TextIndent,
    Width,
    MaxWidth,
    WordSpacing
};

class TvxCssBox {
  public:
    TvxCssBox(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag);
    virtual ~TvxCssBox() = default;
    TvxCssBox(const TvxCssBox&) = delete;
    TvxCssBox& operator=(const TvxCssBox&) = delete;

    // An image box for "img", a rule for "hr" (names compared exactly), else a plain box.
    static TvxCssBox* CreateBox(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* AParentBox);

    TvxCssBox* ParentBox() const { return FParentBox; }
    const TvxSimpleObjectList<TvxCssBox>& Boxes() const { return FBoxes; }
    IvxHtmlTag* HtmlTag() const { return FHtmlTag.get(); }
    String GetAttribute(const String& AName, const String& ADefault = {}) const;

    String GetPropertyValue(TvxCssPropertyName AName) const;
    void SetPropertyValue(TvxCssPropertyName AName, const String& AValue);
    void SetFontSize(const String& AValue);
    void SetMargin(TvxCssPropertyName ASide, const String& AValue) { SetPropertyValue(ASide, AValue); }
    void SetPadding(TvxCssPropertyName ASide, const String& AValue);

    TvxCssDisplay Display = TvxCssDisplay::Inline;
    TvxCssWhiteSpace WhiteSpace = TvxCssWhiteSpace::Normal;
    TvxCssWordBreak WordBreak = TvxCssWordBreak::Normal;
    TvxCssBorderStyle BorderTopStyle = TvxCssBorderStyle::None;
    TvxCssBorderStyle BorderBottomStyle = TvxCssBorderStyle::None;
    TvxCssFontStyle FontStyle = TvxCssFontStyle::Normal;
    TvxCssFontWeight FontWeight = TvxCssFontWeight::Normal;
    TvxAlphaColor ActualColor() const { return FActualColor; }
    TvxAlphaColor ActualBackgroundColor() const { return FActualBackgroundColor; }
    TvxAlphaColor ActualBorderTopColor() const { return FActualBorderTopColor; }

    TSizeF Size;
    float ActualPadding(TvxCssPropertyName ASide);
    float ActualMargin(TvxCssPropertyName ASide);
    // 0 for a side without a border style; thin 1, medium (or unset) 2, thick 4, else the length.
    float ActualBorderWidth(TvxCssPropertyName AWidth, TvxCssBorderStyle AStyle);
    // The nearest block or list-item ancestor, else the top-most one; a parentless box is its own.
    TvxCssBox* ContainingBlock();

    const TvxSubString& Text() const { return FText; }
    void SetText(const TvxSubString& AText);
    TvxSimpleList<IvxCssRect>& Words() { return FBoxWords; }
    // Cuts the text into words as the white-space and word-break values say.
    void ParseToWords();
    // Measures the words once per text; an image box sizes its image word on every call.
    virtual void MeasureWords(TCanvas& ACanvas);
    float ActualWordSpacing(TCanvas& ACanvas);
    TFont& ActualFont();
    // The line spacing of the box's font in pixels.
    float GetEmHeight();

    virtual bool GetIsClickable() const;
    virtual bool IsImageBox() const { return false; }
    virtual bool IsHrBox() const { return false; }
    int GetListItemNumber() const;

  private:
    struct TProperty {
        TvxCssPropertyName Name;
        String Value;
    };
    std::vector<TProperty> FProperties;
    std::map<TvxCssPropertyName, float> FUsed; // computed used values; absent means not computed
    TvxAlphaColor FActualColor = 0xFF000000, FActualBorderTopColor = 0xFF000000, FActualBackgroundColor = 0;
    TFont* FActualFont = nullptr;
    TvxCssBox* FParentBox = nullptr;
    std::shared_ptr<IvxHtmlTag> FHtmlTag;
    TvxSimpleObjectList<TvxCssBox> FBoxes;
    TvxSubString FText;
    TvxSimpleList<IvxCssRect> FBoxWords;
    float FActualWordSpacing = -1; // below 0 until computed

  protected:
    bool FWordsSizeMeasured = false;
};

class TvxCssBoxImage : public TvxCssBox {
  public:
    TvxCssBoxImage(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag);
    bool IsImageBox() const override { return true; }
    void MeasureWords(TCanvas& ACanvas) override;
    // The loaded bitmap (nil when none came) and the part of it to show (empty: all of it).
    void ImageLoaded(std::shared_ptr<TBitmap> AImage, const TRectF& AImageRectangle);
};

class TvxCssBoxHr : public TvxCssBox {
  public:
    TvxCssBoxHr(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag) : TvxCssBox(AParentBox, std::move(ATag)) {
        Display = TvxCssDisplay::Block;
    }
    bool IsHrBox() const override { return true; }
};
