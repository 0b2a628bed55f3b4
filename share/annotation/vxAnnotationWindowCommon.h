// What the overlay editor needs that no window does: the selection list and the geometry of its gestures
// (Shift-snapped lines, square boxes, the offsets of repeated pastes, strokes as cubic curves).
#pragma once

#include <cstdint>
#include <vector>

#include "share/annotation/vxAnnotationDocument.h"

class TvxSelectedAnnotationList {
  public:
    // None is ignored; the shape is marked selected.
    void Add(TvxAnnotationShape* lShape);
    void Remove(TvxAnnotationShape* lShape);
    void Clear();
    TvxAnnotationShape* GetAnnotation(int lIndex) const { return FItems.at(size_t(lIndex)); }
    int Count() const { return int(FItems.size()); }
    bool Contains(const TvxAnnotationShape* lShape) const;
    // The union of the selected shapes' bounds.
    TRectF Bounds() const;

  private:
    std::vector<TvxAnnotationShape*> FItems; // not owned
};

// The end of a line drawn with Shift: horizontal when |dx/dy| >= 2 (or dy is 0), vertical when it is 0.5 or
// less, otherwise at 45 degrees with the smaller of the two distances.
TPointF SnapLineEnd(const TPointF& lStart, const TPointF& lEnd);
// The rectangle of a box or ellipse drag: with Shift a square on the side of the drag, with Alt about the
// start point as its centre.
TRectF DragRect(const TPointF& lStart, const TPointF& lCurrent, bool lSquare, bool lFromCentre);
// Whether a released line is long enough to keep: the truncated squared length is 9 or more.
bool LineIsKept(const TPointF& lStart, const TPointF& lStop);
// The factor that shrinks the paste offset towards the document's far edge: (1 - edge / size) / 2 + 0.5,
// within 0.5 and 1.
float PasteEdgeFactor(float lFarEdge, float lDocumentSize);
// Bounds offset for the lIndex-th paste in a row (0: in place), kept inside the document.
TRectF PasteBounds(const TRectF& lBounds, int lIndex, const TSizeF& lDocument);
// A stroke as the first point followed by (control, control, end) triples. Without smoothing each segment is a
// straight cubic; with it the points are fitted with cubic curves within the tolerance (squared distances).
std::vector<TPointF> StrokeToBezier(const std::vector<TPointF>& lPoints, bool lSmooth, float lTolerance = 20);
