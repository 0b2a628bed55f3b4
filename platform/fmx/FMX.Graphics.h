// Drawing: brushes, strokes, fonts, paths, bitmaps, the canvas and text layouts. Painted with Qt inside
// the .cpp files; nothing of Qt shows here.
#pragma once

#include <memory>
#include <vector>

#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/FontStyles.h"

class TCanvas;

// ---------------------------------------------------------------- fonts

// Size in device-independent pixels (96 per inch), as the class library's fonts.
struct TFont {
    String Family = DefaultFamily();
    float Size = DefaultSize();
    TFontStyles Style;
    bool operator==(const TFont&) const = default;

    // What the system font service answers for controls without a font of their own.
    static const String& DefaultFamily();
    static float DefaultSize();
    static void SetDefault(const String& lFamily, float lSize);
};

// ---------------------------------------------------------------- brushes

class TBitmap;

enum class TBrushKind : uint8_t { None, Solid, Gradient, Bitmap, Resource };
enum class TGradientStyle : uint8_t { Linear, Radial };
enum class TWrapMode : uint8_t { Tile, TileOriginal, TileStretch };
enum class TStrokeCap : uint8_t { Flat, Round };
enum class TStrokeJoin : uint8_t { Miter, Round, Bevel };
enum class TStrokeDash : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Custom };

struct TGradientPoint {
    TAlphaColor Color = TAlphaColors::Black;
    float Offset = 0; // 0..1 along the gradient
};

struct TGradient {
    TGradientStyle Style = TGradientStyle::Linear;
    std::vector<TGradientPoint> Points{{TAlphaColors::Black, 0}, {TAlphaColors::White, 1}};
    // Linear: from StartPosition to StopPosition, relative to the filled rectangle (0..1). Radial: centred.
    TPointF StartPosition{0, 0};
    TPointF StopPosition{0, 1};
};

struct TBrush {
    TBrushKind Kind = TBrushKind::Solid;
    TAlphaColor Color = TAlphaColors::White;
    TGradient Gradient;
    std::shared_ptr<const TBitmap> Bitmap;
    TWrapMode WrapMode = TWrapMode::Tile;

    TBrush() = default;
    TBrush(TBrushKind lKind, TAlphaColor lColor) : Kind(lKind), Color(lColor) {}
};

struct TStrokeBrush : TBrush {
    float Thickness = 1;
    TStrokeCap Cap = TStrokeCap::Flat;
    TStrokeJoin Join = TStrokeJoin::Miter;
    TStrokeDash Dash = TStrokeDash::Solid;
    std::vector<float> CustomDash; // lengths in units of Thickness, as for Custom
    float DashOffset = 0;

    TStrokeBrush() { Color = TAlphaColors::Black; }
    TStrokeBrush(TBrushKind lKind, TAlphaColor lColor) : TBrush(lKind, lColor) {}
};

// ---------------------------------------------------------------- paths

enum class TPathPointKind : uint8_t { MoveTo, LineTo, CurveTo, Close };

struct TPathPoint {
    TPathPointKind Kind;
    TPointF Point;
};

// A figure list; a curve is three CurveTo points (two control points and the end point).
class TPathData {
  public:
    void MoveTo(const TPointF& P);
    void LineTo(const TPointF& P);
    void CurveTo(const TPointF& C1, const TPointF& C2, const TPointF& EndPoint);
    void ClosePath();
    void AddRectangle(const TRectF& R, float XRadius = 0, float YRadius = 0);
    void AddEllipse(const TRectF& R);
    void Clear() { FPoints.clear(); }
    bool IsEmpty() const { return FPoints.empty(); }
    int Count() const { return int(FPoints.size()); }
    const TPathPoint& Points(int Index) const { return FPoints.at(size_t(Index)); }
    // Bounds of all points (control points included).
    TRectF GetBounds() const;
    void Translate(float dx, float dy);
    void Scale(float sx, float sy);

  private:
    std::vector<TPathPoint> FPoints;
};

// ---------------------------------------------------------------- bitmaps

// An ARGB image; BitmapScale says how many pixels make one device-independent pixel.
class TBitmap : public TObject {
  public:
    TBitmap();
    TBitmap(int AWidth, int AHeight);
    TBitmap(const TBitmap& o);
    TBitmap& operator=(const TBitmap& o);
    ~TBitmap() override;

    int GetWidth() const;
    int GetHeight() const;
    bool IsEmpty() const;
    void SetSize(int AWidth, int AHeight);
    float GetBitmapScale() const { return FBitmapScale; }
    void SetBitmapScale(float v) { FBitmapScale = v; }
    void Assign(const TBitmap& o) { *this = o; }
    void Clear(TAlphaColor AColor);
    // Straight (not premultiplied) colour of one pixel; Null outside the bitmap.
    TAlphaColor GetPixel(int X, int Y) const;
    void SetPixel(int X, int Y, TAlphaColor AColor);

    // Painting on the bitmap: Canvas().BeginScene() ... EndScene().
    TCanvas& Canvas();

    bool LoadFromFile(const String& AFileName);
    bool SaveToFile(const String& AFileName) const; // the format follows the extension (png, jpg, bmp)
    bool LoadFromStream(TStream& AStream);
    bool SaveToStream(TStream& AStream) const; // PNG

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

  private:
    std::unique_ptr<TImpl> FImpl;
    std::unique_ptr<TCanvas> FCanvas;
    float FBitmapScale = 1;
};

// ---------------------------------------------------------------- text

enum class TTextAlign : uint8_t { Center, Leading, Trailing };
enum class TTextTrimming : uint8_t { None, Character, Word };
enum TFillTextFlag : uint8_t { ftRightToLeft };
using TFillTextFlags = TSet<TFillTextFlag>;

// One text laid out in a box: alignment, word wrap and trimming with an ellipsis; measured with the
// same layout that draws it.
class TTextLayout {
  public:
    TTextLayout();
    ~TTextLayout();
    TTextLayout(const TTextLayout&) = delete;
    TTextLayout& operator=(const TTextLayout&) = delete;

    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();

    String Text;
    TFont Font;
    TAlphaColor Color = TAlphaColors::Black;
    float Opacity = 1;
    TPointF TopLeft;
    // The box to lay out in; a side of 0 or less is unbounded.
    TSizeF MaxSize{1e6f, 1e6f};
    bool WordWrap = false;
    TTextAlign HorizontalAlign = TTextAlign::Leading;
    TTextAlign VerticalAlign = TTextAlign::Leading;
    TTextTrimming Trimming = TTextTrimming::None;
    bool RightToLeft = false;

    // The rectangle the laid-out text covers, relative to the box's top left plus TopLeft.
    TRectF TextRect();
    float TextWidth() { return TextRect().Width(); }
    float TextHeight() { return TextRect().Height(); }
    // Index of the character at a point of the box (-1 outside the text).
    int PositionAtPoint(const TPointF& P);
    void RenderLayout(TCanvas& ACanvas);

    struct TImpl;

  private:
    std::unique_ptr<TImpl> FImpl;
    int FUpdating = 0;
};

// ---------------------------------------------------------------- the canvas

enum TCorner : uint8_t { crnTopLeft, crnTopRight, crnBottomLeft, crnBottomRight };
using TCorners = TSet<TCorner>;
inline const TCorners AllCorners{crnTopLeft, crnTopRight, crnBottomLeft, crnBottomRight};

class TCanvasSaveState;

// Told of every canvas being destroyed, so that what is kept per canvas can be dropped with it (main thread).
using TCanvasDestroyListener = void (*)(const TCanvas*);
void AddCanvasDestroyListener(TCanvasDestroyListener AListener);
void RemoveCanvasDestroyListener(TCanvasDestroyListener AListener);

// Draws in device-independent pixels through a matrix; the scene scale maps them to device pixels.
// Opacity is given per call, as the controls pass their absolute opacity.
class TCanvas : public TObject {
  public:
    // A canvas over a bitmap; drawing is allowed between BeginScene and EndScene.
    explicit TCanvas(TBitmap& ABitmap);
    // A canvas over a painter that someone else began (a window's paint event); opaque to callers.
    TCanvas(void* lQPainter, float lScale);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    bool BeginScene();
    void EndScene();
    bool IsInScene() const;
    float GetScale() const { return FScale; }

    TBrush Fill;
    TStrokeBrush Stroke;
    TFont Font;

    // The matrix from local to scene coordinates (the scene scale is applied on top of it).
    const TMatrix& GetMatrix() const { return FMatrix; }
    void SetMatrix(const TMatrix& M);
    void MultiplyMatrix(const TMatrix& M) { SetMatrix(M * FMatrix); }

    // Saved: matrix, clip, fill, stroke and font.
    TCanvasSaveState* SaveState();
    void RestoreState(TCanvasSaveState* AState);
    void IntersectClipRect(const TRectF& ARect);
    void ExcludeClipRect(const TRectF& ARect);
    // Leaves out of the clip the whole device pixels inside the rectangles, given in the canvas's coordinates
    // without its matrix (as the matrix a form paints with places its controls); a pixel covered only in part
    // stays.
    void ExcludeCanvasRects(const std::vector<TRectF>& ARects);

    void Clear(TAlphaColor AColor);
    void ClearRect(const TRectF& ARect, TAlphaColor AColor);
    void FillRect(const TRectF& ARect, float XRadius, float YRadius, TCorners ACorners, float AOpacity);
    void FillRect(const TRectF& ARect, float AOpacity) { FillRect(ARect, 0, 0, AllCorners, AOpacity); }
    void DrawRect(const TRectF& ARect, float XRadius, float YRadius, TCorners ACorners, float AOpacity);
    void DrawRect(const TRectF& ARect, float AOpacity) { DrawRect(ARect, 0, 0, AllCorners, AOpacity); }
    void FillEllipse(const TRectF& ARect, float AOpacity);
    void DrawEllipse(const TRectF& ARect, float AOpacity);
    void DrawLine(const TPointF& P1, const TPointF& P2, float AOpacity);
    void FillPath(const TPathData& APath, float AOpacity);
    void DrawPath(const TPathData& APath, float AOpacity);
    void DrawBitmap(const TBitmap& ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                    bool HighSpeed = false);
    // The same for opaque 32-bit pixels (bytes B, G, R, unused; rows top-down) that the caller holds
    // steady during the call: drawn in place, without a copy (video frames).
    void DrawRawBitmap(const uint8_t* ABits, int AWidth, int AHeight, int APitch, const TRectF& SrcRect,
                       const TRectF& DstRect, float AOpacity, bool HighSpeed = false);

    void FillText(const TRectF& ARect, const String& AText, bool WordWrap, float AOpacity, TFillTextFlags Flags,
                  TTextAlign ATextAlign, TTextAlign AVTextAlign = TTextAlign::Center);
    // Where FillText would put the text.
    void MeasureText(TRectF& ARect, const String& AText, bool WordWrap, TFillTextFlags Flags, TTextAlign ATextAlign,
                     TTextAlign AVTextAlign);
    float TextWidth(const String& AText);
    float TextHeight(const String& AText);

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

  private:
    std::unique_ptr<TImpl> FImpl;
    TMatrix FMatrix;
    float FScale = 1;
};
