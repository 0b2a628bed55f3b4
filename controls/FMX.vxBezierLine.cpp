// The Bézier arrow line: its geometry as pure functions, its provider and its painting.
#include "controls/FMX.vxBezierLine.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float cDegree = std::numbers::pi_v<float> / 180;

// Screen y grows downwards, so the sine is subtracted and angle 90 points up: from (0, 100),
// distance 50 at 90 degrees gives (0, 50).
TPointF Along(const TPointF& lFrom, float lDistance, float lAngle) {
    const float a = BezierNormalizeAngle(lAngle) * cDegree;
    return {lFrom.X + lDistance * std::cos(a), lFrom.Y - lDistance * std::sin(a)};
}

} // namespace

float BezierNormalizeAngle(float lAngle) {
    // NaN and the infinities become 0; fmod of an infinity is NaN, which would otherwise spread
    // into every point worked out from the angle.
    if (!std::isfinite(lAngle)) return 0;
    // The same result as stepping by 360, without a long loop for a huge angle.
    if (std::fabs(lAngle) > 720) lAngle = std::fmod(lAngle, 360.f) + (lAngle > 0 ? 360.f : -360.f);
    // The bounds themselves stay as they are: 360 remains 360 and does not become 0, while 400
    // becomes 40. That is why the shortcut above adds a turn back after fmod: 1080 gives 0 + 360 =
    // 360, just as stepping would, and 1000 gives 280 + 360 = 640, which one step brings to 280.
    while (lAngle > 360)
        lAngle -= 360;
    while (lAngle < -360)
        lAngle += 360;
    return lAngle;
}

TBezierCurve BezierLineCurve(float W, float H, TBezierLineDir lDir, float lStartAngle, float lEndAngle) {
    TBezierCurve c;
    if (lDir == TBezierLineDir::Positive) {
        c.S = {0, H};
        c.E = {W, 0};
    } else {
        c.S = {0, 0};
        c.E = {W, H};
    }
    // Both angles are ignored here. BezierArrowHead recognises this case by C2 lying exactly on E
    // and takes its direction from S instead.
    if (W == 0) {
        c.C1 = c.S;
        c.C2 = c.E;
        return c;
    }
    // Each control point lies half the diagonal away from its end, so the curve keeps its form as
    // the box scales. A 200 x 100 box has d = 223.6 and control points 111.8 away. The end angle
    // is the direction from E back to C2: 180 puts C2 left of the end, and the curve arrives
    // moving right.
    const float d = std::hypot(c.E.X - c.S.X, c.E.Y - c.S.Y);
    c.C1 = Along(c.S, d / 2, lStartAngle);
    c.C2 = Along(c.E, d / 2, lEndAngle);
    return c;
}

std::array<TPointF, 3> BezierArrowHead(const TBezierCurve& lCurve, float lArrowLength, float lArrowAngle,
                                       float lThickness) {
    const float L = lArrowLength;
    // The arrow angle is the full opening between the two sides, so each side leans half of it
    // from the tangent: 60 gives 30 degrees.
    const float h = BezierNormalizeAngle(lArrowAngle) / 2 * cDegree;
    const TPointF& E = lCurve.E;
    // The end tangent comes from the second control point; where it lies on the end (a straight segment),
    // from the start. A vertical tangent points straight up or down, where no arctangent can be taken.
    TPointF from = lCurve.C2;
    if (from.X == E.X && from.Y == E.Y) from = lCurve.S;
    // The arctangent covers only the right half-plane, so g carries the left or right sense: -1
    // mirrors the head for a curve arriving leftwards. On a vertical tangent g is 1 and the sign
    // of theta alone tells up from down. If start and end coincide as well, the head points down.
    const float g = E.X >= from.X ? 1.f : -1.f;
    float theta;
    if (E.X == from.X)
        theta = E.Y >= from.Y ? std::numbers::pi_v<float> / 2 : -std::numbers::pi_v<float> / 2;
    else
        theta = std::atan((E.Y - from.Y) / (E.X - from.X));
    const float cs = std::cos(theta), sn = std::sin(theta);
    // The head is first laid out along the x axis, with its back corners at x = 0 and its tip at
    // distance (L + 2 * lThickness) * cos(h), then turned by theta and moved by shift. The shift
    // sets the back L * cos(h) behind the end. With L = 20, angle 60 and thickness 2, the back is
    // 17.32 behind the end, the tip 20.78 from the back, and so 3.46 beyond the end.
    const TPointF local[3] = {{0, L * std::sin(h)}, {(L + 2 * lThickness) * g * std::cos(h), 0}, {0, -L * std::sin(h)}};
    const TPointF shift{E.X - g * L * std::cos(h) * cs, E.Y - g * L * std::cos(h) * sn};
    std::array<TPointF, 3> head;
    for (size_t i = 0; i < 3; ++i)
        head[i] = {local[i].X * cs - local[i].Y * sn + shift.X, local[i].X * sn + local[i].Y * cs + shift.Y};
    return head;
}

// ---------------------------------------------------------------- provider

TvxBezierLinePropertyProvider::TvxBezierLinePropertyProvider(TComponent* AOwner) : TvxCustomPropertyProvider(AOwner) {
    FStroke = TStrokeBrush(TBrushKind::Solid, TAlphaColor(0xFF000000));
    // The cast gives null for no owner as well as for an owner that is not a shape, and the black
    // brush then stays.
    if (const auto* shape = dynamic_cast<const TShape*>(AOwner)) FStroke = shape->GetStroke();
}

// Each setter stores first and notifies after, so clients that read back during the update see the
// new value. An equal value notifies too.
void TvxBezierLinePropertyProvider::SetDir(TBezierLineDir v) {
    FDir = v;
    UpdateClients();
}
void TvxBezierLinePropertyProvider::SetStartAngle(float v) {
    FStartAngle = v;
    UpdateClients();
}
void TvxBezierLinePropertyProvider::SetEndAngle(float v) {
    FEndAngle = v;
    UpdateClients();
}
// The angle is stored as given; TvxBezierLine::SetArrowAngle normalizes before it calls this, and
// BezierArrowHead normalizes again when drawing.
void TvxBezierLinePropertyProvider::SetArrowAngle(float v) {
    FArrowAngle = v;
    UpdateClients();
}
void TvxBezierLinePropertyProvider::SetArrowLength(float v) {
    FArrowLength = v;
    UpdateClients();
}
void TvxBezierLinePropertyProvider::SetArrowType(TArrowType v) {
    FArrowType = v;
    UpdateClients();
}

// ---------------------------------------------------------------- line

TvxBezierLine::TvxBezierLine(TComponent* AOwner)
    : TShape(AOwner),
      FProviderClient(std::make_unique<TvxPropertyProviderClient<TvxBezierLinePropertyProvider>>(this)) {}

TvxBezierLine::~TvxBezierLine() = default;

TvxBezierLinePropertyProvider* TvxBezierLine::GetPropertyProvider() const {
    return FProviderClient->GetProvider();
}

void TvxBezierLine::SetPropertyProvider(TvxBezierLinePropertyProvider* Value) {
    // Setting the same provider again must not refresh the copies below, which hold the values
    // from the moment of attachment.
    if (Value == GetPropertyProvider()) return;
    FProviderClient->SetProvider(Value);
    // With null the fields stay as they were and come into force again. The direction is not
    // copied, so a detached line returns to its own FDir.
    if (const TvxBezierLinePropertyProvider* p = GetPropertyProvider()) {
        FStartAngle = p->GetStartAngle();
        FEndAngle = p->GetEndAngle();
        FArrowAngle = p->GetArrowAngle();
        FArrowLength = p->GetArrowLength();
        FArrowType = p->GetArrowType();
    }
    Changed();
}

// Defines a getter and setter that choose between provider and own field at each call. While a
// provider is attached the setter leaves the field alone, so the change reaches the other attached
// lines but is not kept on detaching. A new property needs an F-prefixed field here and a matching
// pair in the provider. ArrowAngle is written out because its setter normalizes.
#define VX_PROVIDED(Type, Name)                                                                                        \
    Type TvxBezierLine::Get##Name() const {                                                                            \
        const TvxBezierLinePropertyProvider* p = GetPropertyProvider();                                                \
        return p ? p->Get##Name() : F##Name;                                                                           \
    }                                                                                                                  \
    void TvxBezierLine::Set##Name(Type v) {                                                                            \
        if (TvxBezierLinePropertyProvider* p = GetPropertyProvider())                                                  \
            p->Set##Name(v);                                                                                           \
        else                                                                                                           \
            F##Name = v;                                                                                               \
        Changed();                                                                                                     \
    }
VX_PROVIDED(TBezierLineDir, Dir)
VX_PROVIDED(float, StartAngle)
VX_PROVIDED(float, EndAngle)
VX_PROVIDED(float, ArrowLength)
VX_PROVIDED(TArrowType, ArrowType)
#undef VX_PROVIDED

float TvxBezierLine::GetArrowAngle() const {
    const TvxBezierLinePropertyProvider* p = GetPropertyProvider();
    return p ? p->GetArrowAngle() : FArrowAngle;
}

void TvxBezierLine::SetArrowAngle(float v) {
    // Normalizing before the choice gives provider and field the same range: -400 is stored as -40
    // in either.
    v = BezierNormalizeAngle(v);
    if (TvxBezierLinePropertyProvider* p = GetPropertyProvider())
        p->SetArrowAngle(v);
    else
        FArrowAngle = v;
    Changed();
}

const TStrokeBrush& TvxBezierLine::GetDrawStroke() const {
    const TvxBezierLinePropertyProvider* p = GetPropertyProvider();
    return p ? p->GetStroke() : GetStroke();
}

void TvxBezierLine::Changed() {
    Repaint();
}

void TvxBezierLine::Paint() {
    // A paint that starts while this one is running returns at once.
    if (FPainting) return;
    FPainting = true;
    // Clears the flag on every way out, including the early return for a line without an arrow and
    // an exception; a flag left set would stop all later painting.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FPainting};
    TCanvas& c = *GetCanvas();
    const TStrokeBrush& stroke = GetDrawStroke();
    const float o = GetAbsoluteOpacity();
    // The geometry is worked out anew for each paint, so a change of size or value needs only a
    // repaint.
    const TBezierCurve curve = BezierLineCurve(GetWidth(), GetHeight(), GetDir(), GetStartAngle(), GetEndAngle());
    c.Stroke = stroke;
    // A filled head takes the colour of the line.
    c.Fill = TBrush(TBrushKind::Solid, stroke.Color);
    TPathData path;
    path.MoveTo(curve.S);
    path.CurveTo(curve.C1, curve.C2, curve.E);
    c.DrawPath(path, o);
    const TArrowType type = GetArrowType();
    if (type == TArrowType::None) return;
    const std::array<TPointF, 3> head = BezierArrowHead(curve, GetArrowLength(), GetArrowAngle(), stroke.Thickness);
    TPathData arrow;
    arrow.MoveTo(head[0]);
    arrow.LineTo(head[1]);
    arrow.LineTo(head[2]);
    // The points run back corner, tip, back corner, so the open path draws a V without a line
    // across its back.
    if (type == TArrowType::Line) {
        c.DrawPath(arrow, o);
    } else {
        arrow.ClosePath();
        c.FillPath(arrow, 1);
    }
}
