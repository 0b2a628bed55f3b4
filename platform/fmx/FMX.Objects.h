// The primitives that styles are made of and forms place directly: shapes, text, images with
// multi-resolution bitmaps, layouts and the paint box.
#pragma once

#include <vector>

#include "platform/fmx/FMX.Controls.h"

enum TSide : uint8_t { sdTop, sdLeft, sdBottom, sdRight };
using TSides = TSet<TSide>;
inline const TSides AllSides{sdTop, sdLeft, sdBottom, sdRight};

// A control drawn from a fill and a stroke.
class TShape : public TControl {
  public:
    explicit TShape(TComponent* AOwner = nullptr);
    const TBrush& GetFill() const { return FFill; }
    void SetFill(const TBrush& v);
    const TStrokeBrush& GetStroke() const { return FStroke; }
    void SetStroke(const TStrokeBrush& v);
    // Shorthands the styles and animations use.
    void SetFillColor(TAlphaColor c);
    void SetStrokeColor(TAlphaColor c);
    void SetStrokeThickness(float v);

  protected:
    // The local rectangle less half the stroke, so the stroke stays inside the bounds.
    TRectF GetShapeRect() const;
    void PrepareCanvas();

  private:
    TBrush FFill;
    TStrokeBrush FStroke;
};

class TRectangle : public TShape {
  public:
    using TShape::TShape;
    float XRadius = 0;
    float YRadius = 0;
    TCorners Corners = AllCorners;
    // The sides the stroke draws.
    TSides Sides = AllSides;

  protected:
    void Paint() override;
};

// A rectangle whose ends are half circles.
class TRoundRect : public TShape {
  public:
    using TShape::TShape;
    TCorners Corners = AllCorners;

  protected:
    void Paint() override;
};

class TEllipse : public TShape {
  public:
    using TShape::TShape;

  protected:
    void Paint() override;
};

// The largest circle centred in the bounds.
class TCircle : public TShape {
  public:
    using TShape::TShape;

  protected:
    void Paint() override;
};

enum class TLineType : uint8_t { Diagonal, Top, Left, Bottom, Right };

class TLine : public TShape {
  public:
    using TShape::TShape;
    TLineType LineType = TLineType::Diagonal;

  protected:
    void Paint() override;
};

enum class TPathWrapMode : uint8_t { Original, Fit, Stretch, Tile };

// Parses SVG path data (M, L, H, V, C, S, Q, Z, absolute and relative); false on a malformed text.
bool ParseSvgPath(const String& AData, TPathData& APath);

class TPath : public TShape {
  public:
    using TShape::TShape;
    TPathData& GetData() { return FData; }
    // SVG path text; a malformed text leaves the path empty.
    void SetDataText(const String& v);
    TPathWrapMode WrapMode = TPathWrapMode::Stretch;

  protected:
    void Paint() override;

  private:
    TPathData FData;
};

// A rectangle with a pointed callout on one side (balloons, chat bubbles, hints).
enum class TCalloutPosition : uint8_t { Top, Left, Bottom, Right };

class TCalloutRectangle : public TRectangle {
  public:
    using TRectangle::TRectangle;
    TCalloutPosition CalloutPosition = TCalloutPosition::Top;
    float CalloutWidth = 23;
    float CalloutLength = 11;
    // From the start of the side; 0 centres the callout, a negative value counts from the end.
    float CalloutOffset = 0;
    TPathData BuildPath() const;

  protected:
    void Paint() override;
};

class TText : public TControl {
  public:
    explicit TText(TComponent* AOwner = nullptr);
    const String& GetText() const { return FText; }
    void SetText(const String& v);
    TFont& GetFont() { return FFont; }
    void SetFont(const TFont& v);
    TAlphaColor GetColor() const { return FColor; }
    void SetColor(TAlphaColor v);
    TTextAlign HorzTextAlign = TTextAlign::Center;
    TTextAlign VertTextAlign = TTextAlign::Center;
    bool WordWrap = false;
    TTextTrimming Trimming = TTextTrimming::None;
    // Grows or shrinks to the text.
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    // The size the text needs (within the width when wrapping).
    TSizeF TextSize() const;

  protected:
    void Paint() override;

  private:
    void AdjustSize();
    String FText;
    TFont FFont;
    TAlphaColor FColor = TAlphaColors::Black;
    bool FAutoSize = false;
};

// Pictures of one image for several display scales; painting picks the one for the canvas's scale.
// An object, so views can remember which one they assigned last (in a TagObject).
class TFixedMultiResBitmap : public TObject {
  public:
    // Replaces the picture of that scale.
    void Add(float AScale, const TBitmap& ABitmap);
    void Clear() { FItems.clear(); }
    bool IsEmpty() const { return FItems.empty(); }
    int Count() const { return int(FItems.size()); }
    // The picture added first; null when empty.
    const TBitmap* First() const { return FItems.empty() ? nullptr : &FItems.front().Bitmap; }
    // The smallest picture at or above the scale, else the largest; null when empty.
    const TBitmap* ItemByScale(float AScale) const;
    // The scale of the picture ItemByScale picks; 0 when it picks none.
    float ScaleOfItemByScale(float AScale) const;
    // The item of exactly that scale, empty or not; null when there is none.
    TBitmap* ItemOfScale(float AScale);

  private:
    struct TItem {
        float Scale;
        TBitmap Bitmap;
    };
    std::vector<TItem> FItems;
};

enum class TImageWrapMode : uint8_t { Original, Fit, Stretch, Tile, Center, Place };

class TImage : public TControl {
  public:
    explicit TImage(TComponent* AOwner = nullptr);
    // The single picture (used when MultiResBitmap is empty and by the bitmap animations).
    TBitmap& GetBitmap() { return FBitmap; }
    TFixedMultiResBitmap& GetMultiResBitmap() { return FMultiResBitmap; }
    TImageWrapMode WrapMode = TImageWrapMode::Fit;
    // The picture painted at a scale.
    const TBitmap* BitmapForScale(float AScale) const;

  protected:
    void Paint() override;

  private:
    TBitmap FBitmap;
    TFixedMultiResBitmap FMultiResBitmap;
};

// A control that only holds and lays out others.
class TLayout : public TControl {
  public:
    explicit TLayout(TComponent* AOwner = nullptr);
};

enum class TFlowJustify : uint8_t { Left, Center, Right, Justify };

// Places its children in rows from left to right, wrapping at its width; a child with the tag string
// "break" (or any TFlowLayoutBreak) starts a new row.
class TFlowLayout : public TLayout {
  public:
    using TLayout::TLayout;
    float HorizontalGap = 0;
    float VerticalGap = 0;
    TFlowJustify Justify = TFlowJustify::Left;
    TFlowJustify JustifyLastLine = TFlowJustify::Left;
    // The height the rows take at the current width.
    float GetContentHeight() const { return FContentHeight; }

  protected:
    void DoRealign() override;

  private:
    float FContentHeight = 0;
};

class TFlowLayoutBreak : public TControl {
  public:
    using TControl::TControl;
};

// A control painted only by its OnPaint handler.
class TPaintBox : public TControl {
  public:
    using TControl::TControl;
};
