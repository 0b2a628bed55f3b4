/*
 * Wraps a caller's pixel memory in a bitmap without copying it, and answers whether a point hits a
 * path's fill or its stroke by converting the path to Qt's form.
 */
#include "platform/fmx/FMX.PixelCanvas.h"

#include <QPainterPathStroker>
#include <algorithm>

#include "platform/fmx/FMX.QtInterop.h"

std::unique_ptr<TBitmap> CreateBitmapOverPixels(uint8_t* lBits, int lWidth, int lHeight, int lPitch, bool lOpaque) {
    // A row needs four bytes a pixel, so a width of 100 requires a pitch of at least 400.
    if (!lBits || lWidth <= 0 || lHeight <= 0 || lPitch < lWidth * 4) return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    BitmapImage(*bitmap) =
        QImage(lBits, lWidth, lHeight, lPitch, lOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    return bitmap;
}

bool PathFillContainsPoint(const TPathData& lPath, const TPointF& lPoint) {
    if (lPath.IsEmpty()) return false;
    QPainterPath path = ToQPainterPath(lPath);
    path.setFillRule(Qt::WindingFill);
    return path.contains(QPointF(lPoint.X, lPoint.Y));
}

bool PathStrokeCoversPoint(const TPathData& lPath, const TPointF& lPoint, float lWidth) {
    if (lPath.IsEmpty()) return false;
    QPainterPathStroker stroker;
    // Lines thinner than one unit are tested as one unit wide, so hairlines can still be hit.
    stroker.setWidth(std::max(lWidth, 1.0f));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath outline = stroker.createStroke(ToQPainterPath(lPath));
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(QPointF(lPoint.X, lPoint.Y));
}
