// Private to platform/fmx: the Qt side of bitmaps, canvases and fonts. Only the layer's own .cpp files
// include this header.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include "platform/fmx/FMX.Graphics.h"

struct TBitmap::TImpl {
    QImage Image;
};

inline QString ToQString(const String& s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}
inline String FromQString(const QString& s) {
    return String(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}
inline QColor ToQColor(TAlphaColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c));
}
inline QRectF ToQRectF(const TRectF& r) {
    return QRectF(r.Left, r.Top, r.Width(), r.Height());
}
inline TRectF FromQRectF(const QRectF& r) {
    return TRectF(float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
}
inline QTransform ToQTransform(const TMatrix& m) {
    return QTransform(m.m11, m.m12, m.m21, m.m22, m.m31, m.m32);
}

QFont ToQFont(const TFont& f);
QPainterPath ToQPainterPath(const TPathData& p);
QImage& BitmapImage(TBitmap& b);
const QImage& BitmapImage(const TBitmap& b);
// The painter a canvas draws with while it is in a scene (null otherwise).
QPainter* CanvasPainter(TCanvas& c);

// The Qt cursor shape for a cursor number of the tree.
Qt::CursorShape QtCursorShape(TCursor c);

// Points Qt at the icon themes once per process: the desktop's theme, Adwaita as the fall-back.
void EnsureIconTheme();
