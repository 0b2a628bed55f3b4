// The box tree: every element, text run and anonymous block of a document is one box holding its specified
// CSS values as text and computing its used values on first read.
#pragma once

#include <memory>
#include <vector>

#include "controls/html/FMX.vxHtmlViewer.Internals.CssValues.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Html.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"
#include "platform/fmx/FMX.Graphics.h"

class TvxCssBox;
class TvxCssLineBox;
class TvxCssRect;
class TvxCssRectImage;
class TvxHtmlContainer;
class TvxImageLoadHandler;
using IvxCssRect = std::shared_ptr<TvxCssRect>;

// A loaded image as the viewer passes it around: the bitmap it holds, freed with it.
class IvxHtmlImage {
  public:
    virtual ~IvxHtmlImage() = default;
    virtual TBitmap* GetBitmap() const = 0;
};
using IvxHtmlImagePtr = std::shared_ptr<IvxHtmlImage>;

class TvxHtmlImage : public IvxHtmlImage {
  public:
    explicit TvxHtmlImage(std::unique_ptr<TBitmap> ABitmap) : FBitmap(std::move(ABitmap)) {}
    TBitmap* GetBitmap() const override { return FBitmap.get(); }

  private:
    std::unique_ptr<TBitmap> FBitmap;
};

// A reference to a box that reads nil once the box is destroyed; compares by the box it was made from.
class TvxWeakBox {
  public:
    TvxWeakBox() = default;
    explicit TvxWeakBox(TvxCssBox* ABox);
    TvxCssBox* Get() const { return FAnchor.expired() ? nullptr : FBox; }
    bool operator==(const TvxWeakBox& o) const { return FBox == o.FBox; }

  private:
    TvxCssBox* FBox = nullptr;
    std::weak_ptr<void> FAnchor;
};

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

struct TvxCssProperty {
    TvxCssPropertyName Name;
    String Value;
};

// Enumerated CSS values: a field, a getter and a setter each.
#define VX_BOX_ENUMS(X)                                                                                                \
    X(TvxCssBackgroundRepeat, BackgroundRepeat)                                                                        \
    X(TvxCssBorderStyle, BorderTopStyle)                                                                               \
    X(TvxCssBorderStyle, BorderRightStyle)                                                                             \
    X(TvxCssBorderStyle, BorderBottomStyle)                                                                            \
    X(TvxCssBorderStyle, BorderLeftStyle)                                                                              \
    X(TvxCssBorderCollapse, BorderCollapse)                                                                            \
    X(TvxCssDirection, Direction)                                                                                      \
    X(TvxCssDisplay, Display)                                                                                          \
    X(TvxCssEmptyCells, EmptyCells)                                                                                    \
    X(TvxCssFontStyle, FontStyle)                                                                                      \
    X(TvxCssFontWeight, FontWeight)                                                                                    \
    X(TvxCssListStyleType, ListStyleType)                                                                              \
    X(TvxCssOverflow, Overflow)                                                                                        \
    X(TvxCssPosition, Position)                                                                                        \
    X(TvxCssTextAlign, TextAlign)                                                                                      \
    X(TvxCssTextDecoration, TextDecoration)                                                                            \
    X(TvxCssVerticalAlign, VerticalAlign)                                                                              \
    X(TvxCssVisibility, Visibility)                                                                                    \
    X(TvxCssWordBreak, WordBreak)                                                                                      \
    X(TvxCssWhiteSpace, WhiteSpace)

// String properties whose setters only store the text.
#define VX_BOX_PLAIN_STRINGS(X)                                                                                        \
    X(BackgroundPosition)                                                                                              \
    X(BorderSpacing)                                                                                                   \
    X(FontFamily)                                                                                                      \
    X(Height)                                                                                                          \
    X(MarginBottom)                                                                                                    \
    X(MarginLeft)                                                                                                      \
    X(MarginRight)                                                                                                     \
    X(MarginTop)                                                                                                       \
    X(MaxWidth)                                                                                                        \
    X(Width)

// String properties whose setters also make their used value computable again.
#define VX_BOX_RESET_STRINGS(X)                                                                                        \
    X(BorderTopWidth)                                                                                                  \
    X(BorderRightWidth)                                                                                                \
    X(BorderBottomWidth)                                                                                               \
    X(BorderLeftWidth)                                                                                                 \
    X(PaddingTop)                                                                                                      \
    X(PaddingRight)                                                                                                    \
    X(PaddingBottom)                                                                                                   \
    X(PaddingLeft)

// Colours kept as colours and read back as CSS text.
#define VX_BOX_COLORS(X)                                                                                               \
    X(Color, FActualColor)                                                                                             \
    X(BackgroundColor, FActualBackgroundColor)                                                                         \
    X(BorderTopColor, FActualBorderTopColor)                                                                           \
    X(BorderRightColor, FActualBorderRightColor)                                                                       \
    X(BorderBottomColor, FActualBorderBottomColor)                                                                     \
    X(BorderLeftColor, FActualBorderLeftColor)

class TvxCssBox {
  public:
    // Appends itself to the parent's children when there is a parent: the parent then owns it.
    TvxCssBox(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag);
    virtual ~TvxCssBox();
    TvxCssBox(const TvxCssBox&) = delete;
    TvxCssBox& operator=(const TvxCssBox&) = delete;

    // An image box for "img", a rule box for "hr" (names compared exactly), else a plain box.
    static TvxCssBox* CreateBox(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* AParentBox);
    // A parentless block; the caller owns it.
    static std::unique_ptr<TvxCssBox> CreateBlock();
    // A child that takes over this box's inherited values, placed in front of ABefore when given.
    TvxCssBox* CreateChildBox(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* ABefore = nullptr);
    TvxCssBox* CreateChildBlock(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* ABefore = nullptr);

    // Tree.
    TvxCssBox* GetParentBox() const { return FParentBox; }
    // nil: the box leaves its parent and is destroyed. Otherwise it moves, without being freed, to the end of
    // AValue's children and takes its container; a parentless box handed over this way becomes owned by AValue.
    void SetParentBox(TvxCssBox* AValue);
    // Moves the box to the index ABefore holds among the parent's children; raises when ABefore is not one.
    void SetBeforeBox(TvxCssBox* ABefore);
    const TvxSimpleObjectList<TvxCssBox>& GetBoxes() const { return FBoxes; }
    TvxHtmlContainer* GetHtmlContainer() const;
    void SetHtmlContainer(TvxHtmlContainer* AValue) { FHtmlContainer = AValue; }
    IvxHtmlTag* GetHtmlTag() const { return FHtmlTag.get(); }
    const std::shared_ptr<IvxHtmlTag>& GetHtmlTagRef() const { return FHtmlTag; }
    TvxCssBox* ContainingBlock();
    const TvxSubString& GetText() const { return FText; }
    void SetText(const TvxSubString& AValue);
    String GetAttribute(const String& AName, const String& ADefault = {}) const;
    // The first box in document order whose element's id equals AId ignoring case; nil for an empty id.
    static TvxCssBox* FindBoxById(TvxCssBox* ABox, const String& AId);
    // From AStart upwards the first box of element ATagName: its parent, else ADefault.
    static TvxCssBox* FindTagParent(TvxCssBox* ADefault, const String& ATagName, TvxCssBox* AStart);
    // Takes over the parent's (or ASource's) inherited values; with AAll every value.
    void InheritFrom(TvxCssBox* ASource = nullptr, bool AAll = false);
    // Between these the cascade applies the box's own rules. A later rule may still change the font, so the
    // line height, text indent and word spacing given in ems are turned into pixels at the end, in the font
    // the rules leave.
    void BeginOwnRules() { FApplyingOwnRules = true; }
    void EndOwnRules();

    // Stored string properties.
    String GetPropertyValue(TvxCssPropertyName AName) const;
    // The stored text itself; nil when the property holds none.
    const String* FindPropertyValue(TvxCssPropertyName AName) const;
    void SetPropertyValue(TvxCssPropertyName AName, const String& AValue);
    const std::vector<TvxCssProperty>& GetProperties() const { return FProperties; }

#define VX_DECLARE_ENUM(Type, Name)                                                                                    \
    Type Get##Name() const {                                                                                           \
        return F##Name;                                                                                                \
    }                                                                                                                  \
    void Set##Name(Type AValue) {                                                                                      \
        F##Name = AValue;                                                                                              \
    }
    VX_BOX_ENUMS(VX_DECLARE_ENUM)
#undef VX_DECLARE_ENUM
#define VX_DECLARE_STRING(Name)                                                                                        \
    String Get##Name() const {                                                                                         \
        return GetPropertyValue(TvxCssPropertyName::Name);                                                             \
    }                                                                                                                  \
    void Set##Name(const String& AValue);
    VX_BOX_PLAIN_STRINGS(VX_DECLARE_STRING)
    VX_BOX_RESET_STRINGS(VX_DECLARE_STRING)
    VX_DECLARE_STRING(BackgroundImage)
    VX_DECLARE_STRING(FontSize)
    VX_DECLARE_STRING(LineHeight)
    VX_DECLARE_STRING(TextIndent)
    VX_DECLARE_STRING(WordSpacing)
#undef VX_DECLARE_STRING
#define VX_DECLARE_COLOR(Name, Field)                                                                                  \
    String Get##Name() const {                                                                                         \
        return ColorToCssText(Field);                                                                                  \
    }                                                                                                                  \
    void Set##Name(const String& AValue) {                                                                             \
        Field = CssColorFromText(AValue);                                                                              \
    }
    VX_BOX_COLORS(VX_DECLARE_COLOR)
#undef VX_DECLARE_COLOR
    // The four border styles, and, when given, the four widths and the four colours.
    void SetBorders(TvxCssBorderStyle AStyle, const String& AWidth = {}, const String& AColor = {});

    // Geometry of the border box in document coordinates.
    TPointF GetLocation() const {
        return FLocation;
    }
    void SetLocation(const TPointF& AValue) {
        FLocation = AValue;
    }
    TSizeF GetSize() const {
        return FSize;
    }
    void SetSize(const TSizeF& AValue) {
        FSize = AValue;
    }
    TRectF GetBounds() const {
        return TRectF(FLocation, FSize.Width, FSize.Height);
    }
    float GetActualRight() const {
        return FLocation.X + FSize.Width;
    }
    void SetActualRight(float AValue) {
        FSize.Width = AValue - FLocation.X;
    }
    float GetActualBottom() const {
        return FLocation.Y + FSize.Height;
    }
    void SetActualBottom(float AValue) {
        FSize.Height = AValue - FLocation.Y;
    }
    float GetAvailableWidth();
    float GetClientLeft();
    float GetClientTop();
    float GetClientRight();
    float GetClientBottom();
    TRectF GetClientRectangle();

    // Used values, computed on first read.
    float GetActualHeight();
    float GetActualWidth();
    float GetActualPaddingTop();
    float GetActualPaddingLeft();
    float GetActualPaddingBottom();
    float GetActualPaddingRight();
    float GetActualMarginTop();
    float GetActualMarginLeft();
    float GetActualMarginBottom();
    float GetActualMarginRight();
    float GetCollapsedMarginTop() const;
    void SetCollapsedMarginTop(float AValue);
    float GetActualBorderTopWidth();
    float GetActualBorderLeftWidth();
    float GetActualBorderBottomWidth();
    float GetActualBorderRightWidth();
    TvxAlphaColor GetActualBorderTopColor() const {
        return FActualBorderTopColor;
    }
    TvxAlphaColor GetActualBorderLeftColor() const {
        return FActualBorderLeftColor;
    }
    TvxAlphaColor GetActualBorderBottomColor() const {
        return FActualBorderBottomColor;
    }
    TvxAlphaColor GetActualBorderRightColor() const {
        return FActualBorderRightColor;
    }
    TvxAlphaColor GetActualColor();
    TvxAlphaColor GetActualBackgroundColor() const {
        return FActualBackgroundColor;
    }
    // The width of a space in the box's font plus its word spacing: 0 until ComputeWordSpacing ran.
    float GetActualWordSpacing() const;
    bool IsWordSpacingComputed() const;
    void ComputeWordSpacing(TCanvas& ACanvas);
    float GetActualLineHeight();
    float GetActualTextIndent();
    float GetActualBorderSpacingHorizontal();
    float GetActualBorderSpacingVertical();
    // Shared with the font cache, never freed by the box.
    TFont& GetActualFont();
    TFont& GetActualParentFont();
    // The line spacing of the box's font in pixels.
    float GetEmHeight();

    // Words and line boxes.
    TvxSimpleList<IvxCssRect>& GetWords() {
        return FBoxWords;
    }
    const TvxSimpleList<IvxCssRect>& GetWords() const {
        return FBoxWords;
    }
    // Cuts the text into words as the white-space and word-break values say.
    void ParseToWords();
    // Measures the words once per text; an image box sizes its image word on every call.
    virtual void MeasureWords(TCanvas& ACanvas);
    bool GetWordsSizeMeasured() const {
        return FWordsSizeMeasured;
    }
    TvxSimpleObjectList<TvxCssLineBox>& GetLineBoxes() {
        return FLineBoxes;
    }
    TvxSimpleDictionary<TvxCssLineBox*, TRectF>& GetRectangles() {
        return FRectangles;
    }
    void ClearRectangles() {
        FRectangles.Clear();
    }
    TvxCssLineBox* GetFirstHostingLineBox() const {
        return FFirstHostingLineBox;
    }
    void SetFirstHostingLineBox(TvxCssLineBox* AValue) {
        FFirstHostingLineBox = AValue;
    }
    TvxCssLineBox* GetLastHostingLineBox() const {
        return FLastHostingLineBox;
    }
    void SetLastHostingLineBox(TvxCssLineBox* AValue) {
        FLastHostingLineBox = AValue;
    }
    TvxCssBox* GetListItemBox() const {
        return FListItemBox.get();
    }
    void SetListItemBox(std::unique_ptr<TvxCssBox> AValue) {
        FListItemBox = std::move(AValue);
    }

    // Predicates and links.
    virtual bool GetIsClickable() const;
    virtual String GetHrefLink() const;
    bool IsClickable() const {
        return GetIsClickable();
    }
    bool IsBrElement() const {
        return FIsBrElement;
    }
    bool IsInline() const {
        return (FDisplay == TvxCssDisplay::Inline || FDisplay == TvxCssDisplay::InlineBlock) && !FIsBrElement;
    }
    bool IsBlock() const {
        return FDisplay == TvxCssDisplay::Block;
    }
    bool IsImage() const;
    bool IsSpaceOrEmpty() const;
    // The number of a list item: its parent is the list.
    int GetListItemNumber() const;

    // Layout: blocks stack, inline content flows into line boxes. An exception ends the box's PerformLayout
    // and is reported to the container.
    void PerformLayout(TCanvas& ACanvas);
    virtual void LayoutBox(TCanvas& ACanvas);
    void PlaceListMarker(TCanvas& ACanvas);
    TvxCssBox* GetPreviousSibling() const;
    TvxCssBox* GetPreviousFlowBox() const;
    bool HasOnlyInlineChildren() const;
    bool NeedsLeadingSpace() const;
    float ComputeTopMargin(TvxCssBox* APrevious);
    float GetContentBottom();
    float GetContentRight();
    // The widest word of the box, else of its subtree in document order, with the borders and paddings of the
    // boxes from its owner up to this one.
    float GetWidestWordExtent();
    float GetUnboundedMargins();
    // Frees the children whose flag (one per child, in order) is set, in one pass.
    void DeleteChildren(const std::vector<bool>& ADelete);

    // Painting, with document coordinates moved by the container's scroll offset. An exception is reported
    // as Paint and ends the painting of this box's subtree only.
    void Paint(TCanvas& ACanvas, const TRectF& AViewport);
    virtual void PaintBox(TCanvas& ACanvas, const TRectF& AViewport);
    TPointF GetScrollOffset() const;
    // Saves the canvas state and clips to the nearest containing block that hides its overflow; nil when
    // none does.
    TCanvasSaveState* SaveStateAndClip(TCanvas& ACanvas);
    void PaintBackground(TCanvas& ACanvas, const TRectF& ARect, bool AFirst);
    void PaintBackgroundImage(TCanvas& ACanvas, const TRectF& ARect);
    // The loader of the background image; nil before the first measuring or without a background image.
    TvxImageLoadHandler* GetBackgroundLoader() const {
        return FBackgroundLoader.get();
    }
    void PaintBorders(TCanvas& ACanvas, const TRectF& ARect, bool ALast, bool AFirst);
    void PaintWords(TCanvas& ACanvas);
    void PaintTextDecoration(TCanvas& ACanvas, const TRectF& ARect, bool ALast, bool AFirst);

  protected:
    // Starts loading the background image the first time, once the box belongs to a container.
    void StartBackgroundLoad();
    bool FWordsSizeMeasured = false;

  private:
    enum TUsed {
        uHeight,
        uWidth,
        uPaddingTop,
        uPaddingBottom,
        uPaddingRight,
        uPaddingLeft,
        uMarginTop,
        uCollapsedMarginTop,
        uMarginBottom,
        uMarginRight,
        uMarginLeft,
        uBorderTopWidth,
        uBorderLeftWidth,
        uBorderBottomWidth,
        uBorderRightWidth,
        uLineHeight,
        uWordSpacing,
        uTextIndent,
        uBorderSpacingHorizontal,
        uBorderSpacingVertical,
        uEmHeight,
        uCount
    };
    // With AChildrenLaidOut the children have just been laid out one after the other, and those that walked
    // their whole subtree doing so left its widest word behind.
    float WidestWordExtent(bool AChildrenLaidOut);
    float Padding(TUsed AUsed, TvxCssPropertyName AName);
    float Margin(TUsed AUsed, TvxCssPropertyName AName);
    float BorderWidth(TUsed AUsed, TvxCssPropertyName AName, TvxCssBorderStyle AStyle);
    float BorderSpacing(int AIndex);
    void ResetUsed(TUsed AUsed);
    // Which em lengths wait for the end of the box's own rules.
    enum TEmWaiting : uint8_t { ewLineHeight = 1, ewTextIndent = 2, ewWordSpacing = 4 };
    String NormalizeEmLength(const String& AValue, TEmWaiting AWaiting);
    void ResolveFont();

#define VX_ENUM_FIELD(Type, Name) Type F##Name = Type(0);
    VX_BOX_ENUMS(VX_ENUM_FIELD)
#undef VX_ENUM_FIELD
    // Whether the element is a "br", asked on every inline test; the element never changes.
    bool FIsBrElement = false;
    bool FApplyingOwnRules = false;
    uint8_t FEmWaiting = 0;
    // Set by the box's own layout when it found the widest word of its whole subtree (FSubtreeWidest, nil for
    // none); cleared by the parent before it lays the box out.
    bool FSubtreeWidestKnown = false;
    const TvxCssRect* FSubtreeWidest = nullptr;
    std::vector<TvxCssProperty> FProperties;
    TPointF FLocation;
    TSizeF FSize;
    TvxAlphaColor FActualColor = 0xFF000000;
    float FUsed[uCount];
    TvxAlphaColor FActualBorderTopColor = 0xFF000000, FActualBorderLeftColor = 0xFF000000,
                  FActualBorderBottomColor = 0xFF000000, FActualBorderRightColor = 0xFF000000;
    TvxAlphaColor FActualBackgroundColor = 0;
    TFont* FActualFont = nullptr;
    TvxCssBox* FParentBox = nullptr;
    TvxHtmlContainer* FHtmlContainer = nullptr;
    std::shared_ptr<IvxHtmlTag> FHtmlTag;
    TvxSimpleList<IvxCssRect> FBoxWords;
    TvxSimpleObjectList<TvxCssBox> FBoxes;
    TvxSimpleObjectList<TvxCssLineBox> FLineBoxes;
    TvxSimpleDictionary<TvxCssLineBox*, TRectF> FRectangles;
    TvxSubString FText;
    std::unique_ptr<TvxCssBox> FListItemBox;
    std::unique_ptr<TvxImageLoadHandler> FBackgroundLoader;
    TvxCssLineBox* FFirstHostingLineBox = nullptr;
    TvxCssLineBox* FLastHostingLineBox = nullptr;
    // Weak references to the box watch this anchor, made when the first of them is.
    std::shared_ptr<char> FAnchor;
    friend class TvxWeakBox;
};

// The selection colours of a box from those the document's style sheet gave its container (0: none given).
// The background over an image lets at most alpha $B4 through, so the image stays visible.
constexpr TvxAlphaColor cDefaultSelectionBackColor = 0xA93399FF;
TvxAlphaColor SelectionBackColor(TvxAlphaColor AContainerColor, bool AForImage);
TvxAlphaColor SelectionForeColor(TvxAlphaColor AContainerColor, TvxAlphaColor AActualColor);

// An img element: one image word, sized on every layout pass from the box's sizes and the image.
class TvxCssBoxImage : public TvxCssBox {
  public:
    TvxCssBoxImage(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag);
    void MeasureWords(TCanvas& ACanvas) override;
    // The loader's answer: the image (nil when none came) and the part of it to show (empty: all of it).
    // Without an image the box gets the broken-image frame.
    void ImageLoaded(IvxHtmlImagePtr AImage, const TRectF& AImageRectangle);
    IvxHtmlImagePtr GetImage() const;
    TvxCssRectImage& GetImageWord() const { return *FImageWord; }
    bool GetImageLoadingComplete() const { return FImageLoadingComplete; }
    // Starts loading the src image the first time, once the box belongs to a container.
    void StartImageLoad();
    void PaintBox(TCanvas& ACanvas, const TRectF& AViewport) override;
    ~TvxCssBoxImage() override;

  private:
    std::shared_ptr<TvxCssRectImage> FImageWord;
    std::unique_ptr<TvxImageLoadHandler> FImageLoader;
    bool FImageLoadingComplete = false;
};

// An hr element: always a block.
class TvxCssBoxHr : public TvxCssBox {
  public:
    TvxCssBoxHr(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag);
    void LayoutBox(TCanvas& ACanvas) override;
    void PaintBox(TCanvas& ACanvas, const TRectF& AViewport) override;
};
