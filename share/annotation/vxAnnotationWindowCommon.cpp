/*
 * Keeps the editor's selection and turns raw gesture points into finished geometry. The selection
 * list borrows its shapes and switches each one's selected flag in step with its membership. The
 * drag, snap and paste functions are pure calculations on their arguments. StrokeToBezier hands a
 * smoothed stroke to FitCubic in runs; FitCubic gives each point a curve parameter, solves for the
 * handle lengths, measures the worst squared error, then accepts the curve, refines the parameters
 * or splits at the worst point. Accepted pieces are appended to one shared output, so they must be
 * produced from start to end.
 */
#include "share/annotation/vxAnnotationWindowCommon.h"

#include <algorithm>
#include <cmath>

// Adding a shape twice has no effect, so a single Remove takes it out completely.
void TvxSelectedAnnotationList::Add(TvxAnnotationShape* lShape) {
    if (!lShape || Contains(lShape)) return;
    FItems.push_back(lShape);
    lShape->SetSelected(true);
}

// A shape that isn't listed keeps its flag untouched. The flag is cleared through the pointer, so
// a shape has to leave the list before it is destroyed.
void TvxSelectedAnnotationList::Remove(TvxAnnotationShape* lShape) {
    const auto it = std::find(FItems.begin(), FItems.end(), lShape);
    if (it == FItems.end()) return;
    lShape->SetSelected(false);
    FItems.erase(it);
}

void TvxSelectedAnnotationList::Clear() {
    for (TvxAnnotationShape* s : FItems)
        s->SetSelected(false);
    FItems.clear();
}

bool TvxSelectedAnnotationList::Contains(const TvxAnnotationShape* lShape) const {
    return std::find(FItems.begin(), FItems.end(), lShape) != FItems.end();
}

TRectF TvxSelectedAnnotationList::Bounds() const {
    TRectF r;
    // Keeps the empty start rectangle out of the union, which could otherwise stretch the result
    // to the origin. With nothing selected that empty rectangle is returned.
    bool first = true;
    for (TvxAnnotationShape* s : FItems) {
        r = first ? s->GetBounds() : TRectF::Union(r, s->GetBounds());
        first = false;
    }
    return r;
}

TPointF SnapLineEnd(const TPointF& lStart, const TPointF& lEnd) {
    const float dx = lEnd.X - lStart.X, dy = lEnd.Y - lStart.Y;
    // Testing dy first avoids dividing by zero, also for a line of no length. From (0, 0), an end
    // at (10, 4) has ratio 2.5 and becomes (10, 0).
    if (dy == 0 || std::fabs(dx / dy) >= 2) return TPointF(lEnd.X, lStart.Y);
    if (std::fabs(dx / dy) <= 0.5f) return TPointF(lStart.X, lEnd.Y);
    // From (0, 0) to (10, -7) the ratio is about 1.4, so d is 7 and the end becomes (7, -7);
    // copysign keeps the quadrant of the drag.
    const float d = std::min(std::fabs(dx), std::fabs(dy));
    return TPointF(lStart.X + std::copysign(d, dx), lStart.Y + std::copysign(d, dy));
}

TRectF DragRect(const TPointF& lStart, const TPointF& lCurrent, bool lSquare, bool lFromCentre) {
    float dx = lCurrent.X - lStart.X, dy = lCurrent.Y - lStart.Y;
    if (lSquare) {
        // The longer distance wins. A drag from (0, 0) to (30, -20) gives side 30 and the
        // rectangle (0, -30, 30, 0); about the centre it becomes (-30, -30, 30, 30), twice as
        // wide.
        const float side = std::max(std::fabs(dx), std::fabs(dy));
        dx = std::copysign(side, dx);
        dy = std::copysign(side, dy);
    }
    const TPointF a = lFromCentre ? TPointF(lStart.X - dx, lStart.Y - dy) : lStart;
    const TPointF b(lStart.X + dx, lStart.Y + dy);
    // Sorting the corners keeps Left <= Right and Top <= Bottom whichever way the mouse went.
    return TRectF(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}

bool LineIsKept(const TPointF& lStart, const TPointF& lStop) {
    const float dx = lStop.X - lStart.X, dy = lStop.Y - lStart.Y;
    // Drops clicks that barely moved: (2, 2) gives 8 and is discarded, (3, 0) gives 9 and is kept.
    return int64_t(dx * dx + dy * dy) >= 9;
}

float PasteEdgeFactor(float lFarEdge, float lDocumentSize) {
    if (lDocumentSize <= 0) return 1;
    // In a document 1000 wide, a far edge at 0 gives 1, at 500 gives 0.75 and at 1000 gives 0.5;
    // the clamp covers edges outside the document.
    return std::clamp((1 - lFarEdge / lDocumentSize) / 2 + 0.5f, 0.5f, 1.0f);
}

TRectF PasteBounds(const TRectF& lBounds, int lIndex, const TSizeF& lDocument) {
    TRectF r = lBounds;
    const float step = 10.0f * float(lIndex);
    r = r.Offset(step * PasteEdgeFactor(lBounds.Right, lDocument.Width),
                 step * PasteEdgeFactor(lBounds.Bottom, lDocument.Height));
    // The far edges are corrected before the near ones, so a shape larger than the document ends
    // up aligned to the left and top and overhangs on the right and bottom.
    if (r.Right > lDocument.Width) r = r.Offset(lDocument.Width - r.Right, 0);
    if (r.Left < 0) r = r.Offset(-r.Left, 0);
    if (r.Bottom > lDocument.Height) r = r.Offset(0, lDocument.Height - r.Bottom);
    if (r.Top < 0) r = r.Offset(0, -r.Top);
    return r;
}

// ---------------------------------------------------------------- fitting digitised curves with cubics

namespace {

using TPoints = std::vector<TPointF>;
constexpr int cMaxSplitDepth = 50;
constexpr size_t cMaxFittedRun = 10000;

TPointF Sub(TPointF a, TPointF b) {
    return {a.X - b.X, a.Y - b.Y};
}
TPointF Add(TPointF a, TPointF b) {
    return {a.X + b.X, a.Y + b.Y};
}
TPointF Mul(TPointF a, float s) {
    return {a.X * s, a.Y * s};
}
float Dot(TPointF a, TPointF b) {
    return a.X * b.X + a.Y * b.Y;
}
float Len(TPointF a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector comes back unchanged instead of being divided by zero, so coincident points yield
// a zero tangent.
TPointF Unit(TPointF a) {
    const float l = Len(a);
    return l > 0 ? Mul(a, 1 / l) : a;
}

// Repeated linear interpolation of neighbouring control points. The degree may be at most 3,
// because v holds four points, and c must supply degree + 1 of them.
TPointF Bezier(const TPointF* c, int degree, float t) {
    TPointF v[4];
    std::copy(c, c + degree + 1, v);
    for (int i = 1; i <= degree; ++i)
        for (int j = 0; j <= degree - i; ++j)
            v[j] = Add(Mul(v[j], 1 - t), Mul(v[j + 1], t));
    return v[0];
}

// Gives each point its share of the distance travelled: points at x = 0, 3 and 4 get 0, 0.75 and
// 1.
std::vector<float> ChordLength(const TPoints& d, size_t first, size_t last) {
    std::vector<float> u(last - first + 1);
    for (size_t i = first + 1; i <= last; ++i)
        u[i - first] = u[i - first - 1] + Len(Sub(d[i], d[i - 1]));
    // The divisor is the last element itself, which works because it is divided last. If all
    // points coincide, every parameter is 0.
    for (float& x : u)
        x = u.back() > 0 ? x / u.back() : 0;
    return u;
}

// Least-squares fit with the end points and tangent directions fixed, leaving only the two handle
// lengths unknown. Both tangents point into the curve, so usable lengths are positive.
void GenerateBezier(const TPoints& d, size_t first, size_t last, const std::vector<float>& u, TPointF t1, TPointF t2,
                    TPointF* bez) {
    float c[2][2] = {{0, 0}, {0, 0}}, x[2] = {0, 0};
    for (size_t i = 0; i < u.size(); ++i) {
        const float s = u[i], m = 1 - s;
        const TPointF a1 = Mul(t1, 3 * s * m * m), a2 = Mul(t2, 3 * s * s * m);
        c[0][0] += Dot(a1, a1);
        c[0][1] += Dot(a1, a2);
        c[1][1] += Dot(a2, a2);
        const TPointF tmp =
            Sub(d[first + i], Add(Mul(d[first], m * m * m + 3 * s * m * m), Mul(d[last], 3 * s * s * m + s * s * s)));
        x[0] += Dot(a1, tmp);
        x[1] += Dot(a2, tmp);
    }
    c[1][0] = c[0][1];
    const float det = c[0][0] * c[1][1] - c[1][0] * c[0][1];
    float alpha1 = det == 0 ? 0 : (x[0] * c[1][1] - x[1] * c[0][1]) / det;
    float alpha2 = det == 0 ? 0 : (c[0][0] * x[1] - c[1][0] * x[0]) / det;
    const float chord = Len(Sub(d[last], d[first]));
    // A negative or vanishing length would turn a handle backwards or collapse it, so both fall
    // back to a third of the chord. A zero determinant ends up here too, having set both lengths
    // to 0.
    if (alpha1 < 1e-6f * chord || alpha2 < 1e-6f * chord) alpha1 = alpha2 = chord / 3;
    bez[0] = d[first];
    bez[3] = d[last];
    bez[1] = Add(bez[0], Mul(t1, alpha1));
    bez[2] = Add(bez[3], Mul(t2, alpha2));
}

float MaxError(const TPoints& d, size_t first, size_t last, const TPointF* bez, const std::vector<float>& u,
               size_t& split) {
    float maxDist = 0;
    split = (last - first + 1) / 2 + first;
    for (size_t i = first + 1; i < last; ++i) {
        const TPointF v = Sub(Bezier(bez, 3, u[i - first]), d[i]);
        // With >= even a perfect fit selects an interior point, so FitCubic can read the
        // neighbours on both sides of the split.
        if (Dot(v, v) >= maxDist) {
            maxDist = Dot(v, v);
            split = i;
        }
    }
    return maxDist;
}

// One Newton step towards the parameter where the curve is nearest to p, that is where the offset
// from p is perpendicular to the tangent. q1 and q2 are the control points of the first and second
// derivatives.
float NewtonRoot(const TPointF* q, TPointF p, float u) {
    TPointF q1[3], q2[2];
    for (int i = 0; i < 3; ++i)
        q1[i] = Mul(Sub(q[i + 1], q[i]), 3);
    for (int i = 0; i < 2; ++i)
        q2[i] = Mul(Sub(q1[i + 1], q1[i]), 2);
    const TPointF qu = Bezier(q, 3, u), q1u = Bezier(q1, 2, u), q2u = Bezier(q2, 1, u);
    const float num = Dot(Sub(qu, p), q1u);
    const float den = Dot(q1u, q1u) + Dot(Sub(qu, p), q2u);
    return den == 0 ? u : u - num / den;
}

void FitCubic(const TPoints& d, size_t first, size_t last, TPointF t1, TPointF t2, float error, int depth,
              TPoints& out) {
    if (depth > cMaxSplitDepth) return;
    if (last - first == 1) {
        const float dist = Len(Sub(d[last], d[first])) / 3;
        out.push_back(Add(d[first], Mul(t1, dist)));
        out.push_back(Add(d[last], Mul(t2, dist)));
        out.push_back(d[last]);
        return;
    }
    std::vector<float> u = ChordLength(d, first, last);
    TPointF bez[4];
    GenerateBezier(d, first, last, u, t1, t2, bez);
    size_t split = first;
    float maxError = MaxError(d, first, last, bez, u, split);
    // The error is a squared distance. bez[0] is left out because the preceding piece already
    // ended there.
    if (maxError < error) {
        out.insert(out.end(), bez + 1, bez + 4);
        return;
    }
    // With the default 20, errors from 20 up to 400 are worth up to four rounds of refined
    // parameters; larger ones split at once.
    if (maxError < error * error) {
        for (int i = 0; i < 4; ++i) {
            for (size_t k = first; k <= last; ++k)
                u[k - first] = NewtonRoot(bez, d[k], u[k - first]);
            GenerateBezier(d, first, last, u, t1, t2, bez);
            maxError = MaxError(d, first, last, bez, u, split);
            if (maxError < error) {
                out.insert(out.end(), bez + 1, bez + 4);
                return;
            }
        }
    }
    // Points backwards along the stroke, as the end tangent of the left half must; negated it
    // starts the right half, so the two join without a corner.
    const TPointF centre = Unit(Sub(d[split - 1], d[split + 1]));
    FitCubic(d, first, split, t1, centre, error, depth + 1, out);
    FitCubic(d, split, last, Mul(centre, -1), t2, error, depth + 1, out);
}

} // namespace

std::vector<TPointF> StrokeToBezier(const std::vector<TPointF>& lPoints, bool lSmooth, float lTolerance) {
    std::vector<TPointF> out;
    if (lPoints.size() < 2) return out;
    out.push_back(lPoints[0]);
    if (!lSmooth) {
        // Each control point sits on an end of its segment, which keeps the cubic straight. Three
        // input points give 1 + 2 * 3 = 7 output points.
        for (size_t i = 1; i < lPoints.size(); ++i)
            out.insert(out.end(), {lPoints[i - 1], lPoints[i], lPoints[i]});
        return out;
    }
    // Long strokes are fitted in runs of at most cMaxFittedRun points that share their end points.
    for (size_t first = 0; first + 1 < lPoints.size();) {
        // 15000 points are fitted as 0 to 9999 and then 9999 to 14999; the shared point keeps the
        // stroke connected.
        const size_t last = std::min(first + cMaxFittedRun - 1, lPoints.size() - 1);
        const TPointF t1 = Unit(Sub(lPoints[first + 1], lPoints[first]));
        const TPointF t2 = Unit(Sub(lPoints[last - 1], lPoints[last]));
        FitCubic(lPoints, first, last, t1, t2, lTolerance, 0, out);
        first = last;
    }
    return out;
}
