// The look of annotation shapes: reference-counted pens, brushes and text fonts whose width, colour and
// opacity can be locked against the tool bar, and the path of strokes, ellipses and lines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/rtl/FontStyles.h"
#include "platform/rtl/TSet.h"

// The tool the editing window is in. The annotator remembers the last mode while the window is
// closed; for amPointer it also restores the pointer ID, and it substitutes amView when view mode
// is forced.
enum TvxAnnotationMode : uint8_t {
    amSelect,
    amPen,
    amHighlighter,
    amBox,
    amEllipse,
    amLine,
    amImage,
    amText,
    amPointer,
    amView
};
// Colour and opacity lock separately although both live in one TAlphaColor, so code that honours
// the locks has to treat the alpha byte apart from the other three.
enum TvxAnnotationPenLock : uint8_t { plWidth, plColor, plOpacity };
using TvxAnnotationPenLocks = TSet<TvxAnnotationPenLock>;
// The style is independent of the colour. The annotator's shape fill, for example, starts as
// bsClear with colour 0.
enum TvxAnnotationBrushStyle : uint8_t { bsNone, bsClear, bsSolid };
enum TvxAnnotationBrushLock : uint8_t { blStyle, blColor, blOpacity };
using TvxAnnotationBrushLocks = TSet<TvxAnnotationBrushLock>;

// What Assign accepts: any style; it checks the class of its source.
class IvxAnnotationStyle {
  public:
    virtual ~IvxAnnotationStyle() = default;
};

// Pens are passed around as PvxAnnotationPen, so everyone holding the same pointer sees a change
// made through it. To take over another pen's look without sharing it, use Assign, as the
// annotator does when its window closes.
class IvxAnnotationPen : public IvxAnnotationStyle {
  public:
    virtual void SetWidth(float lValue) = 0;
    virtual float GetWidth() const = 0;
    virtual void SetColor(TAlphaColor lValue) = 0;
    virtual TAlphaColor GetColor() const = 0;
    virtual void SetLocks(TvxAnnotationPenLocks lValue) = 0;
    virtual TvxAnnotationPenLocks GetLocks() const = 0;
    virtual void Scale(float lXScale, float lYScale) = 0;
    virtual void Assign(const IvxAnnotationStyle& lSource) = 0;
};
using PvxAnnotationPen = std::shared_ptr<IvxAnnotationPen>;

class IvxAnnotationBrush : public IvxAnnotationStyle {
  public:
    virtual void SetStyle(TvxAnnotationBrushStyle lValue) = 0;
    virtual TvxAnnotationBrushStyle GetStyle() const = 0;
    virtual void SetColor(TAlphaColor lValue) = 0;
    virtual TAlphaColor GetColor() const = 0;
    virtual void SetLocks(TvxAnnotationBrushLocks lValue) = 0;
    virtual TvxAnnotationBrushLocks GetLocks() const = 0;
    virtual void Assign(const IvxAnnotationStyle& lSource) = 0;
};
using PvxAnnotationBrush = std::shared_ptr<IvxAnnotationBrush>;

// A plain value: copying it gives an independent font. Name starts empty, so a caller that needs a
// particular family has to set it.
struct TvxAnnotationTextFont {
    float Size = 12;
    TFontStyles Styles;
    String Name;
    TAlphaColor Color = TAlphaColors::Black;
    // Compares the four fields one by one, Size as an exact float, so 12 and 12.001 count as
    // different fonts.
    bool operator==(const TvxAnnotationTextFont&) const = default;
};

class IvxAnnotationTextFont : public IvxAnnotationStyle {
  public:
    virtual void SetSize(float lValue) = 0;
    virtual float GetSize() const = 0;
    virtual void SetStyles(TFontStyles lValue) = 0;
    virtual TFontStyles GetStyles() const = 0;
    virtual void SetName(const String& lValue) = 0;
    virtual String GetName() const = 0;
    virtual void SetColor(TAlphaColor lValue) = 0;
    virtual TAlphaColor GetColor() const = 0;
    virtual void Assign(const IvxAnnotationStyle& lSource) = 0;
};
using PvxAnnotationTextFont = std::shared_ptr<IvxAnnotationTextFont>;

class TvxAnnotationPen final : public IvxAnnotationPen {
  public:
    TvxAnnotationPen(TAlphaColor lColor, float lWidth);
    void SetWidth(float lValue) override;
    float GetWidth() const override { return FWidth; }
    void SetColor(TAlphaColor lValue) override;
    TAlphaColor GetColor() const override { return FColor; }
    // Replaces the whole set. To add one lock, read GetLocks, include the new member and write the
    // result back.
    void SetLocks(TvxAnnotationPenLocks lValue) override { FLocks = lValue; }
    TvxAnnotationPenLocks GetLocks() const override { return FLocks; }
    void Scale(float lXScale, float lYScale) override;
    void Assign(const IvxAnnotationStyle& lSource) override;

  private:
    TAlphaColor FColor;
    TvxAnnotationPenLocks FLocks;
    // GetWidth reports FWidth alone, so the two per-axis widths can't be read through the
    // interface.
    float FWidth, FXWidth, FYWidth;
};

class TvxAnnotationBrush final : public IvxAnnotationBrush {
  public:
    // Explicit, so that a bare colour number isn't silently converted to a brush. Only the colour
    // is given here; a particular style needs a SetStyle call afterwards.
    explicit TvxAnnotationBrush(TAlphaColor lColor);
    void SetStyle(TvxAnnotationBrushStyle lValue) override;
    TvxAnnotationBrushStyle GetStyle() const override { return FStyle; }
    void SetColor(TAlphaColor lValue) override;
    TAlphaColor GetColor() const override { return FColor; }
    void SetLocks(TvxAnnotationBrushLocks lValue) override { FLocks = lValue; }
    TvxAnnotationBrushLocks GetLocks() const override { return FLocks; }
    void Assign(const IvxAnnotationStyle& lSource) override;

  private:
    TvxAnnotationBrushStyle FStyle;
    TAlphaColor FColor;
    TvxAnnotationBrushLocks FLocks;
};

// Gives the plain font struct the style interface, so it can be shared by pointer and passed to
// Assign. Unlike pens and brushes it has no locks: the setters write straight into the struct.
class TvxAnnotationTextFontWrapper final : public IvxAnnotationTextFont {
  public:
    // Copies the font, so later changes to the caller's struct don't reach the wrapper.
    explicit TvxAnnotationTextFontWrapper(const TvxAnnotationTextFont& lFont = {}) : FTextFont(lFont) {}
    void SetSize(float lValue) override { FTextFont.Size = lValue; }
    float GetSize() const override { return FTextFont.Size; }
    void SetStyles(TFontStyles lValue) override { FTextFont.Styles = lValue; }
    TFontStyles GetStyles() const override { return FTextFont.Styles; }
    void SetName(const String& lValue) override { FTextFont.Name = lValue; }
    String GetName() const override { return FTextFont.Name; }
    void SetColor(TAlphaColor lValue) override { FTextFont.Color = lValue; }
    TAlphaColor GetColor() const override { return FTextFont.Color; }
    void Assign(const IvxAnnotationStyle& lSource) override;
    // Refers to the live font: it follows later setter calls and is valid only while the wrapper
    // exists. Copy it to keep a snapshot.
    const TvxAnnotationTextFont& TextFont() const { return FTextFont; }

  private:
    TvxAnnotationTextFont FTextFont;
};

// The default colour 0 has zero alpha and is therefore fully transparent. Colours are alpha first:
// 0x80FFFF00 is yellow at 128/255 opacity.
PvxAnnotationPen NewAnnotationPen(TAlphaColor lColor = 0, float lWidth = 0);
PvxAnnotationBrush NewAnnotationBrush(TAlphaColor lColor = 0);
PvxAnnotationTextFont NewAnnotationTextFont(const TvxAnnotationTextFont& lFont = {});
// The control layer's font of a text font (family, size, styles).
TFont ToFont(const IvxAnnotationTextFont& lFont);

// The path of freehand strokes, ellipses and lines.
class TvxAnnotationPath {
  public:
    TvxAnnotationPath() = default;
    // The start point, then three points per cubic curve; fewer than 4 points give an empty path.
    explicit TvxAnnotationPath(const std::vector<TPointF>& lBezierCurves) { SetBezierCurves(lBezierCurves); }
    void MoveTo(const TPointF& lPoint) { FPath.MoveTo(lPoint); }
    void LineTo(const TPointF& lPoint) { FPath.LineTo(lPoint); }
    void AddLine(const TPointF& lP1, const TPointF& lP2);
    void AddEllipse(const TRectF& lRect) { FPath.AddEllipse(lRect); }
    // Takes the layout StrokeToBezier produces, 1 + 3n points for n curves, so two curves need 7
    // points.
    void SetBezierCurves(const std::vector<TPointF>& lPoints);
    std::vector<TPointF> GetPoints() const;
    // Moves the stored path itself, so calls add up: two shifts of (5, 0) move it by 10.
    void Translate(float lDX, float lDY) { FPath.Translate(lDX, lDY); }
    // Inflated on every side by the pen's width when a pen is given.
    TRectF GetBounds(const IvxAnnotationPen* lPen = nullptr) const;
    // Refers to the path in place; the reference must not outlive this object.
    const TPathData& Data() const { return FPath; }
    bool IsEmpty() const { return FPath.IsEmpty(); }

  private:
    TPathData FPath;
};
