// A shape that draws one cubic Bézier curve diagonally across its bounds with an arrow head at its end,
// and the provider that lines drawn alike share: direction, angles, arrow and stroke.
#pragma once

#include <array>
#include <memory>

#include "controls/FMX.vxCustomPropertyProvider.h"
#include "platform/fmx/FMX.Objects.h"

enum class TBezierLineDir : uint8_t { Positive, Negative };
enum class TArrowType : uint8_t { None, Line, Fill };

// Brings an angle in degrees into -360..360.
float BezierNormalizeAngle(float lAngle);

// The curve across a W x H box: start, first control point, second control point, end. Positive runs from
// the bottom-left to the top-right corner, Negative from the top-left to the bottom-right; angle 0 leaves
// to the right, 90 upwards. A box of width 0 gives a straight segment (the control points at the ends).
struct TBezierCurve {
    TPointF S, C1, C2, E;
};
TBezierCurve BezierLineCurve(float W, float H, TBezierLineDir lDir, float lStartAngle, float lEndAngle);
// The arrow head's three points (an open polyline, or a polygon when filled), its tip just beyond the end
// on the curve's end tangent.
std::array<TPointF, 3> BezierArrowHead(const TBezierCurve& lCurve, float lArrowLength, float lArrowAngle,
                                       float lThickness);

class TvxBezierLinePropertyProvider : public TvxCustomPropertyProvider {
  public:
    // The stroke is solid black, or a copy of the owner's stroke when the owner is a shape.
    explicit TvxBezierLinePropertyProvider(TComponent* AOwner = nullptr);

    TBezierLineDir GetDir() const { return FDir; }
    void SetDir(TBezierLineDir v);
    float GetStartAngle() const { return FStartAngle; }
    void SetStartAngle(float v);
    float GetEndAngle() const { return FEndAngle; }
    void SetEndAngle(float v);
    float GetArrowAngle() const { return FArrowAngle; }
    void SetArrowAngle(float v);
    float GetArrowLength() const { return FArrowLength; }
    void SetArrowLength(float v);
    TArrowType GetArrowType() const { return FArrowType; }
    void SetArrowType(TArrowType v);
    const TStrokeBrush& GetStroke() const { return FStroke; }
    // Copies the brush; the clients are not told.
    void SetStroke(const TStrokeBrush& v) { FStroke = v; }

  private:
    float FStartAngle = 0;
    float FEndAngle = 180;
    float FArrowAngle = 60;
    TArrowType FArrowType = TArrowType::Line;
    float FArrowLength = 20;
    TBezierLineDir FDir = TBezierLineDir::Positive;
    TStrokeBrush FStroke;
};

class TvxBezierLine : public TShape {
  public:
    explicit TvxBezierLine(TComponent* AOwner = nullptr);
    ~TvxBezierLine() override;

    // With a provider attached every value below is the provider's, and setting one sets the provider's.
    TvxBezierLinePropertyProvider* GetPropertyProvider() const;
    // Attaching copies the provider's angles, arrow length and arrow type into the line, so that a line
    // detached later keeps them.
    void SetPropertyProvider(TvxBezierLinePropertyProvider* Value);
    TBezierLineDir GetDir() const;
    void SetDir(TBezierLineDir v);
    float GetStartAngle() const;
    void SetStartAngle(float v);
    float GetEndAngle() const;
    void SetEndAngle(float v);
    float GetArrowAngle() const;
    void SetArrowAngle(float v);
    float GetArrowLength() const;
    void SetArrowLength(float v);
    TArrowType GetArrowType() const;
    void SetArrowType(TArrowType v);
    // The stroke the line is drawn with.
    const TStrokeBrush& GetDrawStroke() const;

  protected:
    void Paint() override;

  private:
    void Changed();
    float FArrowAngle = 60;
    float FArrowLength = 20;
    TArrowType FArrowType = TArrowType::Line;
    bool FPainting = false;
    std::unique_ptr<TvxPropertyProviderClient<TvxBezierLinePropertyProvider>> FProviderClient;
    float FEndAngle = 180;
    float FStartAngle = 0;
    TBezierLineDir FDir = TBezierLineDir::Positive;
};
