// Canvas, bitmaps, paths and text layouts on QPainter, QImage, QPainterPath and QTextLayout.
#include "platform/fmx/FMX.Graphics.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPen>
#include <QRadialGradient>
#include <QRegion>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/fmx/FMX.QtInterop.h"

// ---------------------------------------------------------------- fonts

namespace {
// The name lives in a function-local static, built on first use, so static initialisers in other
// files can ask for it before this file's own globals are ready.
String& DefaultFamilyRef() {
    static String family = u"Segoe UI";
    return family;
}
// Besides being the default for new text, this is what ToQFont falls back on when a font's size is
// NaN or infinite.
float gDefaultSize = 12;
// Far beyond any screen, and well inside the integer pixel size Qt takes.
constexpr float cLargestFontSize = 10000;
} // namespace

const String& TFont::DefaultFamily() {
    return DefaultFamilyRef();
}
float TFont::DefaultSize() {
    return gDefaultSize;
}
void TFont::SetDefault(const String& lFamily, float lSize) {
    DefaultFamilyRef() = lFamily;
    gDefaultSize = lSize;
}

// Whole sizes from 1 up go in as pixels, so 12 becomes pixel size 12. Qt's pixel size is an
// integer, so 10.5 goes in as 10.5 * 72 / 96 = 7.875 points, which is the same height only on a
// device of 96 dots per inch. Zero and negative sizes end up at 0.1 point, since Qt rejects a size
// that isn't positive.
QFont ToQFont(const TFont& f) {
    QFont q(ToQString(f.Family));
    // A size that came from outside may be anything; it must not overflow the conversion below.
    const float size = std::isfinite(f.Size) ? std::min(f.Size, cLargestFontSize) : gDefaultSize;
    // Sizes are pixels at 96 per inch; fractional sizes go through points on that basis.
    if (size == std::floor(size) && size >= 1)
        q.setPixelSize(int(size));
    else
        q.setPointSizeF(std::max(0.1, double(size) * 72.0 / 96.0));
    q.setBold(f.Style.Contains(fsBold));
    q.setItalic(f.Style.Contains(fsItalic));
    q.setUnderline(f.Style.Contains(fsUnderline));
    q.setStrikeOut(f.Style.Contains(fsStrikeOut));
    // Unhinted outlines keep layout the same at every scene scale.
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

// ---------------------------------------------------------------- paths

void TPathData::MoveTo(const TPointF& P) {
    FPoints.push_back({TPathPointKind::MoveTo, P});
}
void TPathData::LineTo(const TPointF& P) {
    FPoints.push_back({TPathPointKind::LineTo, P});
}
// A curve takes three entries in a row, all of kind CurveTo: two control points, then the end.
// ToQPainterPath reads them back in threes, so nothing may be put between them.
void TPathData::CurveTo(const TPointF& C1, const TPointF& C2, const TPointF& EndPoint) {
    FPoints.push_back({TPathPointKind::CurveTo, C1});
    FPoints.push_back({TPathPointKind::CurveTo, C2});
    FPoints.push_back({TPathPointKind::CurveTo, EndPoint});
}
// The closing entry repeats the last point, so GetBounds can go over all entries alike without the
// box growing. In an empty path there is no last point and a default one is stored.
void TPathData::ClosePath() {
    FPoints.push_back({TPathPointKind::Close, FPoints.empty() ? TPointF{} : FPoints.back().Point});
}

// Either radius at zero or below gives the plain four-sided outline. Otherwise Qt builds the
// rounded outline and its elements are copied over, so that both cases end up as ordinary path
// points.
void TPathData::AddRectangle(const TRectF& R, float XRadius, float YRadius) {
    if (XRadius <= 0 || YRadius <= 0) {
        MoveTo(R.TopLeft());
        LineTo({R.Right, R.Top});
        LineTo(R.BottomRight());
        LineTo({R.Left, R.Bottom});
        ClosePath();
        return;
    }
    QPainterPath q;
    q.addRoundedRect(ToQRectF(R), XRadius, YRadius);
    for (int i = 0; i < q.elementCount(); ++i) {
        // Qt marks the first point of a curve and the two after it with different element types.
        // The last branch below takes both types, which keeps the groups of three that
        // ToQPainterPath expects.
        const auto e = q.elementAt(i);
        const TPointF p{float(e.x), float(e.y)};
        if (e.isMoveTo())
            MoveTo(p);
        else if (e.isLineTo())
            LineTo(p);
        else
            FPoints.push_back({TPathPointKind::CurveTo, p});
    }
    ClosePath();
}

// Starts at the rightmost point and goes through the bottom, left and top. For a 100 x 100 box at
// the origin the first arc runs from (100, 50) to (50, 100) with control points (100, 77.6) and
// (77.6, 100), as 50 * 0.5522847 is about 27.6.
void TPathData::AddEllipse(const TRectF& R) {
    // Four cubic quarter arcs; k places the control points on the tangents.
    const float k = 0.5522847f;
    const TPointF c = R.CenterPoint();
    const float rx = R.Width() / 2, ry = R.Height() / 2;
    MoveTo({c.X + rx, c.Y});
    CurveTo({c.X + rx, c.Y + ry * k}, {c.X + rx * k, c.Y + ry}, {c.X, c.Y + ry});
    CurveTo({c.X - rx * k, c.Y + ry}, {c.X - rx, c.Y + ry * k}, {c.X - rx, c.Y});
    CurveTo({c.X - rx, c.Y - ry * k}, {c.X - rx * k, c.Y - ry}, {c.X, c.Y - ry});
    CurveTo({c.X + rx * k, c.Y - ry}, {c.X + rx, c.Y - ry * k}, {c.X + rx, c.Y});
    ClosePath();
}

// Control points count too, so the box may be larger than the curve drawn but never cuts into it.
// FillPath and DrawPath use it as the area over which a gradient or bitmap brush is laid.
TRectF TPathData::GetBounds() const {
    if (FPoints.empty()) return {};
    TRectF b{FPoints[0].Point.X, FPoints[0].Point.Y, FPoints[0].Point.X, FPoints[0].Point.Y};
    for (const auto& p : FPoints) {
        b.Left = std::min(b.Left, p.Point.X);
        b.Top = std::min(b.Top, p.Point.Y);
        b.Right = std::max(b.Right, p.Point.X);
        b.Bottom = std::max(b.Bottom, p.Point.Y);
    }
    return b;
}

// Moves control points and closing entries along with the rest, so curves keep their shape and
// GetBounds stays in step.
void TPathData::Translate(float dx, float dy) {
    for (auto& p : FPoints)
        p.Point = p.Point + TPointF{dx, dy};
}

// Scales about the origin, not about the path's own corner, so a path away from the origin also
// moves. A negative factor mirrors it.
void TPathData::Scale(float sx, float sy) {
    for (auto& p : FPoints)
        p.Point = {p.Point.X * sx, p.Point.Y * sy};
}

QPainterPath ToQPainterPath(const TPathData& d) {
    QPainterPath q;
    for (int i = 0; i < d.Count(); ++i) {
        const TPathPoint& p = d.Points(i);
        switch (p.Kind) {
        case TPathPointKind::MoveTo:
            q.moveTo(p.Point.X, p.Point.Y);
            break;
        case TPathPointKind::LineTo:
            q.lineTo(p.Point.X, p.Point.Y);
            break;
        case TPathPointKind::CurveTo:
            // A curve needs its two following points. With 4 entries a curve starting at index 1
            // passes, as 1 + 2 < 4; a group cut short at the end of the path is left out instead
            // of being read past the end.
            if (i + 2 < d.Count()) {
                const TPointF c2 = d.Points(i + 1).Point, e = d.Points(i + 2).Point;
                q.cubicTo(p.Point.X, p.Point.Y, c2.X, c2.Y, e.X, e.Y);
                // Skips the second control point and the end point; the loop's own step then moves
                // on to the next entry.
                i += 2;
            }
            break;
        case TPathPointKind::Close:
            q.closeSubpath();
            break;
        }
    }
    return q;
}

// ---------------------------------------------------------------- bitmaps

namespace {
// 96 per inch, so that text sized in pixels and in points agree on bitmaps.
constexpr int cDotsPerMeter96 = 3780;

// Negative sides count as zero, and a zero side gives a null image, which IsEmpty reports and
// BeginScene refuses.
QImage NewImage(int w, int h) {
    QImage img(std::max(w, 0), std::max(h, 0), QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre * 0.0254 is about 96 per inch. ToQFont counts on this density when it
    // turns a fractional pixel size into points.
    img.setDotsPerMeterX(cDotsPerMeter96);
    img.setDotsPerMeterY(cDotsPerMeter96);
    // QImage leaves new pixels uninitialised, so without this fill a fresh bitmap would show
    // whatever was in memory.
    img.fill(Qt::transparent);
    return img;
}
} // namespace

QImage& BitmapImage(TBitmap& b) {
    return b.Impl().Image;
}
const QImage& BitmapImage(const TBitmap& b) {
    return b.Impl().Image;
}

// A bitmap made this way has a null image: it is empty until SetSize, an assignment or a load
// gives it pixels.
TBitmap::TBitmap() : FImpl(std::make_unique<TImpl>()) {}
TBitmap::TBitmap(int AWidth, int AHeight) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Image = NewImage(AWidth, AHeight);
}
// The canvas is not copied, since it points back to the bitmap it was made for; the copy makes its
// own at the first call of Canvas. QImage shares its pixels until one side writes, so the copy
// itself is cheap.
TBitmap::TBitmap(const TBitmap& o)
    : TObject(o), FImpl(std::make_unique<TImpl>(*o.FImpl)), FBitmapScale(o.FBitmapScale) {}
// Takes over pixels and scale only. This bitmap keeps its own canvas object, so a reference
// obtained from Canvas stays good across an assignment.
TBitmap& TBitmap::operator=(const TBitmap& o) {
    if (this != &o) {
        if (FCanvas && FCanvas->IsInScene()) FCanvas->EndScene();
        FImpl->Image = o.FImpl->Image;
        FBitmapScale = o.FBitmapScale;
    }
    return *this;
}
TBitmap::~TBitmap() {
    FCanvas.reset(); // ends a scene still open before the image goes
}

int TBitmap::GetWidth() const {
    return FImpl->Image.width();
}
int TBitmap::GetHeight() const {
    return FImpl->Image.height();
}
// Both a null image and one without area count as empty. Drawing, saving and bitmap brushes test
// this before they touch the pixels or divide by a side.
bool TBitmap::IsEmpty() const {
    return FImpl->Image.isNull() || FImpl->Image.width() == 0 || FImpl->Image.height() == 0;
}

// Asking for the present size keeps the pixels. Any other size gives a new transparent image, and
// nothing of the old content is carried over.
void TBitmap::SetSize(int AWidth, int AHeight) {
    if (AWidth == GetWidth() && AHeight == GetHeight() && !FImpl->Image.isNull()) return;
    if (FCanvas && FCanvas->IsInScene()) FCanvas->EndScene();
    FImpl->Image = NewImage(AWidth, AHeight);
}

// Inside a scene the colour goes through the canvas, so its clip limits what is cleared; outside a
// scene the whole image is filled.
void TBitmap::Clear(TAlphaColor AColor) {
    if (FCanvas && FCanvas->IsInScene()) {
        FCanvas->Clear(AColor);
        return;
    }
    FImpl->Image.fill(ToQColor(AColor));
}

// Coordinates outside the image give the null colour instead of an error, so callers may probe
// past the edges.
TAlphaColor TBitmap::GetPixel(int X, int Y) const {
    const QImage& img = FImpl->Image;
    if (X < 0 || Y < 0 || X >= img.width() || Y >= img.height()) return TAlphaColors::Null;
    const QColor c = img.pixelColor(X, Y); // un-premultiplied
    return MakeColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), uint8_t(c.alpha()));
}

// Pixels outside the image are ignored. The colour is stored premultiplied, which costs precision
// at low alpha: with alpha 1 a channel can hold only 0 or 1, so GetPixel may return a slightly
// different colour.
void TBitmap::SetPixel(int X, int Y, TAlphaColor AColor) {
    QImage& img = FImpl->Image;
    if (X < 0 || Y < 0 || X >= img.width() || Y >= img.height()) return;
    img.setPixelColor(X, Y, ToQColor(AColor));
}

// Made on first use and then kept, so repeated calls return the same object together with its
// brushes, font and scene depth.
TCanvas& TBitmap::Canvas() {
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
    return *FCanvas;
}

// The file is decoded into a local image first, so one that can't be read leaves the bitmap as it
// was. The conversion brings the pixels to the format NewImage uses.
bool TBitmap::LoadFromFile(const String& AFileName) {
    QImage img;
    if (!img.load(ToQString(AFileName))) return false;
    SetSize(0, 0);
    FImpl->Image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

// Qt picks the format from the file name's suffix. An empty bitmap returns false before a file is
// created.
bool TBitmap::SaveToFile(const String& AFileName) const {
    return !IsEmpty() && FImpl->Image.save(ToQString(AFileName));
}

// A picture from outside names its own size: a few bytes may ask for a side far beyond any screen (and beyond what
// PNG can be written at), so the reader refuses such a one before it allocates the pixels.
constexpr int cMaxPictureSide = 16384;

bool TBitmap::LoadFromStream(TStream& AStream) {
    const TBytes bytes = AStream.ReadAllBytes();
    // fromRawData doesn't copy, so bytes must outlive data, the buffer and the reader. Their order
    // of declaration sees to that, as locals are destroyed in reverse.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Asks the decoder for the size without decoding the pixels, so a picture declared as 20000 x
    // 10 is turned away here while 16384 x 16384 still passes. A format that can't tell its size
    // in advance gives -1 x -1, which also passes; that is why the decoded image is measured again
    // below.
    const QSize size = reader.size();
    if (size.width() > cMaxPictureSide || size.height() > cMaxPictureSide) return false;
    QImage img;
    if (!reader.read(&img) || img.width() > cMaxPictureSide || img.height() > cMaxPictureSide) return false;
    SetSize(0, 0);
    FImpl->Image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

// The PNG is built in memory first, so an encoding that fails leaves nothing half written in the
// stream.
bool TBitmap::SaveToStream(TStream& AStream) const {
    if (IsEmpty()) return false;
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    if (!FImpl->Image.save(&buf, "PNG")) return false;
    AStream.WriteBuffer(data.constData(), data.size());
    return true;
}

// ---------------------------------------------------------------- the canvas

namespace {
// The painter's clip in device pixels while it is made of whole-pixel rectangles and regions only, so that a
// picture may be scaled straight into the target's pixels; a clip of any other shape (a path, a rectangle off
// whole pixels or turned) is not known here.
struct TDeviceClip {
    bool Known = true;
    // Tells "no clip" apart from "clipped to nothing": while this is false an empty Region means
    // the whole target, while it is true an empty Region lets no pixel through.
    bool Clipped = false;
    QRegion Region; // while Clipped
};
} // namespace

// Holds what QPainter::save knows nothing of: the matrix without the scene scale, the canvas's own
// brushes and font, and the record of the clip. SaveState and RestoreState keep it in step with
// the painter's own stack.
class TCanvasSaveState {
  public:
    TMatrix Matrix;
    TBrush Fill;
    TStrokeBrush Stroke;
    TFont Font;
    TDeviceClip Clip;
    int Depth = 0;
};

// Serves two kinds of canvas. One on a bitmap makes its painter in BeginScene and owns it until
// the scene ends; one on a foreign painter only borrows it, and both Bitmap and Owned stay null.
struct TCanvas::TImpl {
    QPainter* Painter = nullptr;
    std::unique_ptr<QPainter> Owned; // the bitmap's painter, between BeginScene and EndScene
    TBitmap* Bitmap = nullptr;
    std::vector<std::unique_ptr<TCanvasSaveState>> States;
    // Counts nested scenes. Only the outermost BeginScene makes a painter and only the matching
    // EndScene ends it.
    int SceneDepth = 0;
    TDeviceClip Clip;
};

// Keeps just a pointer, so the bitmap must outlive the canvas. There is no painter until
// BeginScene, and drawing calls before that do nothing.
TCanvas::TCanvas(TBitmap& ABitmap) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Bitmap = &ABitmap;
}

// The caller keeps ownership of the painter and must keep it alive as long as the canvas. The
// depth starts at 1, so the canvas is in a scene at once, and balanced BeginScene and EndScene
// calls leave it there.
TCanvas::TCanvas(void* lQPainter, float lScale) : FImpl(std::make_unique<TImpl>()), FScale(lScale) {
    FImpl->Painter = static_cast<QPainter*>(lQPainter);
    FImpl->SceneDepth = 1;
    // A clip already set on the painter could have any shape, so it is recorded as unknown, and
    // DrawRawBitmap then goes through the painter instead of writing pixels itself.
    FImpl->Clip.Known = !FImpl->Painter->hasClipping();
    // Replaces whatever world transform the painter had with the scene scale alone.
    SetMatrix(TMatrix::Identity());
}

// Gives null outside a scene, so the result has to be tested before use. The painter belongs to
// the scene and must not be kept beyond it.
QPainter* CanvasPainter(TCanvas& c) {
    return c.IsInScene() ? c.Impl().Painter : nullptr;
}

namespace {

std::vector<TCanvasDestroyListener>& CanvasDestroyListeners() {
    static std::vector<TCanvasDestroyListener> listeners;
    return listeners;
}

} // namespace

// A listener added twice is called twice for each canvas; RemoveCanvasDestroyListener takes out
// all equal entries at once.
void AddCanvasDestroyListener(TCanvasDestroyListener AListener) {
    CanvasDestroyListeners().push_back(AListener);
}

void RemoveCanvasDestroyListener(TCanvasDestroyListener AListener) {
    auto& listeners = CanvasDestroyListeners();
    listeners.erase(std::remove(listeners.begin(), listeners.end(), AListener), listeners.end());
}

// Listeners run first, while the canvas still has its state and its painter, so they can drop
// whatever they keep for it. They must not add or remove listeners from inside the call, as that
// would change the list under this loop.
TCanvas::~TCanvas() {
    for (TCanvasDestroyListener listener : CanvasDestroyListeners())
        listener(this);
    if (FImpl->Owned) FImpl->Owned->end();
}

// The result tells whether drawing is possible. A nested call only raises the depth and keeps the
// matrix, clip and saved states of the scene already running.
bool TCanvas::BeginScene() {
    if (FImpl->SceneDepth++ > 0) return true;
    if (!FImpl->Bitmap) return true;
    QImage& img = BitmapImage(*FImpl->Bitmap);
    if (img.isNull() || img.width() == 0 || img.height() == 0) {
        // Takes back the increment above, so after a false result the canvas is not in a scene and
        // no EndScene is due.
        FImpl->SceneDepth = 0;
        return false;
    }
    // The scale is read once per scene, so a change to the bitmap's scale shows from the next
    // scene on. With a scale of 2, the point (10, 10) lands on pixel (20, 20).
    FScale = FImpl->Bitmap->GetBitmapScale();
    FImpl->Owned = std::make_unique<QPainter>(&img);
    FImpl->Owned->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    FImpl->Painter = FImpl->Owned.get();
    // A new painter has no clip, so the record starts again as known and unclipped.
    FImpl->Clip = TDeviceClip();
    SetMatrix(TMatrix::Identity());
    return true;
}

// A surplus call does nothing, and an inner one only lowers the depth.
void TCanvas::EndScene() {
    if (FImpl->SceneDepth == 0 || --FImpl->SceneDepth > 0) return;
    if (FImpl->Owned) {
        FImpl->Owned->end();
        FImpl->Owned.reset();
        FImpl->Painter = nullptr;
    }
    // States never restored go with the scene, so a pointer from SaveState must not be used beyond
    // this point.
    FImpl->States.clear();
}

bool TCanvas::IsInScene() const {
    return FImpl->SceneDepth > 0 && FImpl->Painter;
}

// The scene scale is multiplied in for the painter only. FMatrix keeps the matrix as given, so a
// matrix that is saved and later restored through here is not scaled twice.
void TCanvas::SetMatrix(const TMatrix& M) {
    FMatrix = M;
    if (FImpl->Painter) FImpl->Painter->setTransform(ToQTransform(M * TMatrix::CreateScaling(FScale, FScale)));
}

// The returned pointer is owned by the canvas and serves as a token for RestoreState. It stays
// valid while more states are pushed, since the list holds pointers to the states and not the
// states themselves.
TCanvasSaveState* TCanvas::SaveState() {
    auto s = std::make_unique<TCanvasSaveState>();
    s->Matrix = FMatrix;
    s->Fill = Fill;
    s->Stroke = Stroke;
    s->Font = Font;
    s->Clip = FImpl->Clip;
    s->Depth = int(FImpl->States.size());
    if (FImpl->Painter) FImpl->Painter->save();
    FImpl->States.push_back(std::move(s));
    return FImpl->States.back().get();
}

void TCanvas::RestoreState(TCanvasSaveState* AState) {
    // Restores up to and including AState; states saved after it go too.
    auto& st = FImpl->States;
    // Compares addresses without reading through AState, so null or a state no longer in the list
    // is simply ignored.
    auto it = std::find_if(st.begin(), st.end(), [&](const auto& p) { return p.get() == AState; });
    if (it == st.end()) return;
    Fill = AState->Fill;
    Stroke = AState->Stroke;
    Font = AState->Font;
    // Copied because AState is destroyed by the erase below, before the matrix is set.
    const TMatrix m = AState->Matrix;
    FImpl->Clip = AState->Clip;
    // One painter restore for each state dropped: with three states saved, restoring the second
    // takes two, so the painter's stack and this list stay equally deep.
    const size_t n = size_t(st.end() - it);
    for (size_t i = 0; i < n; ++i)
        if (FImpl->Painter) FImpl->Painter->restore();
    st.erase(it, st.end());
    // The painter already has its old transform back; this call brings FMatrix in line with it.
    SetMatrix(m);
}

namespace {

// Half the side of a square that stands for the unlimited plane where a region is needed. The full
// side, 2 * cFar = 33554432, still fits an int easily.
constexpr int cFar = 1 << 24;

// The device rectangle of lRect when its edges lie on whole device pixels.
bool WholeDeviceRect(const QPainter& p, const QRectF& lRect, QRect& lWhole) {
    // A turned or sheared rectangle covers no upright block of pixels, so only moving and scaling
    // are let through. On false, lWhole is left untouched.
    if (p.worldTransform().type() > QTransform::TxScale) return false;
    const QRectF d = p.worldTransform().mapRect(lRect);
    // The tolerance absorbs float rounding. At scale 1.25 a rectangle from 0 to 4 ends on pixel
    // edge 5 and counts as whole, while one from 0 to 3 ends at 3.75 and doesn't.
    const auto on = [](qreal v) { return std::abs(v - std::round(v)) < 1e-4; };
    if (!on(d.left()) || !on(d.top()) || !on(d.right()) || !on(d.bottom())) return false;
    // A QRect built from two points includes the second one, hence the - 1: device edges 0 and 5
    // cover pixels 0 to 4.
    lWhole = QRect(QPoint(int(std::lround(d.left())), int(std::lround(d.top()))),
                   QPoint(int(std::lround(d.right())) - 1, int(std::lround(d.bottom())) - 1));
    return true;
}

// The clip less the region, given in device pixels.
void ExcludeDeviceRegion(QPainter& p, TDeviceClip& lClip, const QRegion& lHoles) {
    // setClipRegion takes its region through the world transform, so the transform is set aside to
    // have the region read as device pixels, then put back.
    const QTransform t = p.worldTransform();
    p.setWorldTransform(QTransform());
    // Qt's clip operations can intersect but not subtract, so the hole is cut out of a huge square
    // and the painter's clip is intersected with the rest.
    p.setClipRegion(QRegion(-cFar, -cFar, 2 * cFar, 2 * cFar).subtracted(lHoles), Qt::IntersectClip);
    p.setWorldTransform(t);
    // The painter's clip has been narrowed in any case; only the record stops here, since taking
    // away from an unknown shape leaves it unknown.
    if (!lClip.Known) return;
    lClip.Region = (lClip.Clipped ? lClip.Region : QRegion(-cFar, -cFar, 2 * cFar, 2 * cFar)).subtracted(lHoles);
    lClip.Clipped = true;
}

} // namespace

// The painter always gets the exact rectangle. The record follows only while the edges lie on
// whole device pixels; otherwise it becomes unknown and stays so until RestoreState brings back an
// earlier record or a new scene begins.
void TCanvas::IntersectClipRect(const TRectF& ARect) {
    if (!FImpl->Painter) return;
    QPainter& p = *FImpl->Painter;
    p.setClipRect(ToQRectF(ARect), Qt::IntersectClip);
    TDeviceClip& clip = FImpl->Clip;
    QRect whole;
    if (!clip.Known) return;
    if (!WholeDeviceRect(p, ToQRectF(ARect), whole)) {
        clip.Known = false;
        return;
    }
    clip.Region = clip.Clipped ? clip.Region.intersected(whole) : QRegion(whole);
    clip.Clipped = true;
}

// The rectangles are in canvas coordinates and are turned into pixels with the scene scale alone,
// whatever the current matrix is.
void TCanvas::ExcludeCanvasRects(const std::vector<TRectF>& ARects) {
    if (!FImpl->Painter) return;
    QRegion holes;
    for (const TRectF& r : ARects) {
        // The edges are rounded inwards, so a pixel only partly covered can still be painted. At
        // scale 1.25 a span from 1 to 5 becomes 1.25 to 6.25 and excludes pixels 2 to 5. The small
        // tolerance keeps an edge that is whole except for float error from losing a pixel.
        const int left = int(std::ceil(r.Left * FScale - 1e-4f)), top = int(std::ceil(r.Top * FScale - 1e-4f));
        const int right = int(std::floor(r.Right * FScale + 1e-4f));
        const int bottom = int(std::floor(r.Bottom * FScale + 1e-4f));
        if (right > left && bottom > top) holes += QRect(left, top, right - left, bottom - top);
    }
    // All holes are gathered into one region, so the painter's clip changes once and not once per
    // rectangle.
    if (!holes.isEmpty()) ExcludeDeviceRegion(*FImpl->Painter, FImpl->Clip, holes);
}

void TCanvas::ExcludeClipRect(const TRectF& ARect) {
    if (!FImpl->Painter) return;
    QPainter& p = *FImpl->Painter;
    // A hole on whole device pixels takes the same pixels as a region, which clips far faster than a path.
    QRect whole;
    if (WholeDeviceRect(p, ToQRectF(ARect), whole)) {
        // An empty rectangle takes nothing away, so the clip and its record both stay as they are.
        if (!whole.isEmpty()) ExcludeDeviceRegion(p, FImpl->Clip, QRegion(whole));
        return;
    }
    // From here on the hole is cut as a path, a shape the record can't express.
    FImpl->Clip.Known = false;
    QPainterPath all;
    all.addRect(QRectF(-1e6, -1e6, 2e6, 2e6));
    QPainterPath hole;
    hole.addRect(ToQRectF(ARect));
    p.setClipPath(all.subtracted(hole), Qt::IntersectClip);
}

namespace {
// The area is the box of the shape being painted, in the coordinates of the current matrix.
// Gradients and bitmaps are placed relative to it, so the same brush adapts to each shape.
QBrush MakeQBrush(const TBrush& b, const QRectF& area) {
    switch (b.Kind) {
    case TBrushKind::None:
        return Qt::NoBrush;
    case TBrushKind::Solid:
    case TBrushKind::Resource:
        return QBrush(ToQColor(b.Color));
    case TBrushKind::Gradient: {
        // Qt accepts gradient stops from 0 to 1 only, so offsets beyond that are pulled to the
        // nearer end.
        QGradientStops stops;
        for (const auto& gp : b.Gradient.Points)
            stops.append({std::clamp(double(gp.Offset), 0.0, 1.0), ToQColor(gp.Color)});
        if (b.Gradient.Style == TGradientStyle::Radial) {
            // The gradient is a circle and not an ellipse, reaching half the longer side: a 200 x
            // 100 box gets radius 100.
            QRadialGradient g(area.center(), std::max(area.width(), area.height()) / 2);
            g.setStops(stops);
            return QBrush(g);
        }
        // Positions are fractions of the box. In a box at (100, 100) of size 200 x 50, the
        // position (0.5, 1) becomes (200, 150).
        auto at = [&](TPointF p) {
            return QPointF(area.left() + p.X * area.width(), area.top() + p.Y * area.height());
        };
        QLinearGradient g(at(b.Gradient.StartPosition), at(b.Gradient.StopPosition));
        g.setStops(stops);
        return QBrush(g);
    }
    case TBrushKind::Bitmap: {
        if (!b.Bitmap || b.Bitmap->IsEmpty()) return Qt::NoBrush;
        QImage img = BitmapImage(*b.Bitmap);
        QBrush brush(img);
        // The translation comes first so that the scaling added below acts on the picture only and
        // not on the offset; the texture then starts exactly at the area's top left corner.
        QTransform t = QTransform::fromTranslate(area.left(), area.top());
        // TileStretch makes one copy fill the area: a picture 50 pixels wide in an area 200 wide
        // is scaled by 4. In the other modes the bitmap's own scale is divided out, so 64 pixels
        // at scale 2 repeat every 32 units.
        if (b.WrapMode == TWrapMode::TileStretch)
            t.scale(area.width() / img.width(), area.height() / img.height());
        else
            t.scale(1.0 / b.Bitmap->GetBitmapScale(), 1.0 / b.Bitmap->GetBitmapScale());
        brush.setTransform(t);
        return brush;
    }
    }
    return Qt::NoBrush;
}

QPen MakeQPen(const TStrokeBrush& s, const QRectF& area) {
    // Qt draws a pen of width zero as a line one pixel thick, so no thickness has to mean no pen
    // at all.
    if (s.Kind == TBrushKind::None || s.Thickness <= 0) return Qt::NoPen;
    QPen pen(MakeQBrush(s, area), s.Thickness);
    pen.setCapStyle(s.Cap == TStrokeCap::Round ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(s.Join == TStrokeJoin::Round   ? Qt::RoundJoin
                     : s.Join == TStrokeJoin::Bevel ? Qt::BevelJoin
                                                    : Qt::MiterJoin);
    // Dash lengths are alternate strokes and gaps in units of the pen width: at thickness 2, {3,
    // 1} gives strokes of 6 and gaps of 2.
    QVector<qreal> pattern;
    switch (s.Dash) {
    case TStrokeDash::Solid:
        break;
    case TStrokeDash::Dash:
        pattern = {3, 1};
        break;
    case TStrokeDash::Dot:
        pattern = {1, 1};
        break;
    case TStrokeDash::DashDot:
        pattern = {3, 1, 1, 1};
        break;
    case TStrokeDash::DashDotDot:
        pattern = {3, 1, 1, 1, 1, 1};
        break;
    case TStrokeDash::Custom:
        for (float f : s.CustomDash)
            pattern.append(std::max(0.01f, f));
        // Qt wants strokes and gaps in pairs, so an odd list has its last entry doubled: {4, 2, 1}
        // becomes {4, 2, 1, 1}. An empty custom list leaves the line solid.
        if (pattern.size() % 2) pattern.append(pattern.back());
        break;
    }
    if (!pattern.isEmpty()) {
        pen.setDashPattern(pattern);
        pen.setDashOffset(s.DashOffset);
    }
    return pen;
}

// Goes round clockwise from the top edge, drawing an arc where a corner is asked for and running
// straight into the corner where it isn't. Qt counts angles counter-clockwise from three o'clock,
// so each arc sweeps by -90.
QPainterPath RoundedRectPath(const TRectF& r, float rx, float ry, TCorners corners) {
    TPathData d;
    if (rx <= 0 || ry <= 0 || corners.Empty()) {
        d.AddRectangle(r);
        return ToQPainterPath(d);
    }
    // Caps the radii at half a side so that neighbouring arcs can't overlap: a rectangle 20 wide
    // with radius 15 gets 10.
    rx = std::min(rx, r.Width() / 2);
    ry = std::min(ry, r.Height() / 2);
    QPainterPath q;
    const QRectF qr = ToQRectF(r);
    auto corner = [&](TCorner c) { return corners.Contains(c); };
    q.moveTo(qr.left() + (corner(crnTopLeft) ? rx : 0), qr.top());
    if (corner(crnTopRight)) {
        q.lineTo(qr.right() - rx, qr.top());
        q.arcTo(QRectF(qr.right() - 2 * rx, qr.top(), 2 * rx, 2 * ry), 90, -90);
    } else
        q.lineTo(qr.right(), qr.top());
    if (corner(crnBottomRight)) {
        q.lineTo(qr.right(), qr.bottom() - ry);
        q.arcTo(QRectF(qr.right() - 2 * rx, qr.bottom() - 2 * ry, 2 * rx, 2 * ry), 0, -90);
    } else
        q.lineTo(qr.right(), qr.bottom());
    if (corner(crnBottomLeft)) {
        q.lineTo(qr.left() + rx, qr.bottom());
        q.arcTo(QRectF(qr.left(), qr.bottom() - 2 * ry, 2 * rx, 2 * ry), 270, -90);
    } else
        q.lineTo(qr.left(), qr.bottom());
    // No other branch is needed here: with a square top left corner the path began in that corner,
    // and closing it draws the left side.
    if (corner(crnTopLeft)) {
        q.lineTo(qr.left(), qr.top() + ry);
        q.arcTo(QRectF(qr.left(), qr.top(), 2 * rx, 2 * ry), 180, -90);
    }
    q.closeSubpath();
    return q;
}
} // namespace

void TCanvas::Clear(TAlphaColor AColor) {
    if (!FImpl->Painter) return;
    QPainter& p = *FImpl->Painter;
    p.save();
    p.resetTransform();
    // Source-over would leave the old pixels showing under a transparent colour; Source mode
    // writes the colour together with its alpha. The transform is reset so that the rectangle
    // spans the whole device, while the clip still holds.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(QPointF(0, 0), p.device() ? QSizeF(p.device()->width(), p.device()->height()) : QSizeF()),
               ToQColor(AColor));
    p.restore();
}

// Unlike Clear this keeps the transform, so the rectangle is in the coordinates of the current
// matrix.
void TCanvas::ClearRect(const TRectF& ARect, TAlphaColor AColor) {
    if (!FImpl->Painter) return;
    QPainter& p = *FImpl->Painter;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(ToQRectF(ARect), ToQColor(AColor));
    p.restore();
}

void TCanvas::FillRect(const TRectF& ARect, float XRadius, float YRadius, TCorners ACorners, float AOpacity) {
    if (!FImpl->Painter || Fill.Kind == TBrushKind::None) return;
    QPainter& p = *FImpl->Painter;
    // The opacity stays on the painter after the call, so a drawing method has to set its own and
    // can't rely on the value it finds.
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    const QRectF r = ToQRectF(ARect);
    if (XRadius <= 0 || YRadius <= 0)
        p.fillRect(r, MakeQBrush(Fill, r));
    else
        p.fillPath(RoundedRectPath(ARect, XRadius, YRadius, ACorners), MakeQBrush(Fill, r));
}

// The stroke is centred on the outline, so half its thickness lies outside ARect. Stroke needs no
// check here, as MakeQPen returns a pen that draws nothing when there is no line.
void TCanvas::DrawRect(const TRectF& ARect, float XRadius, float YRadius, TCorners ACorners, float AOpacity) {
    if (!FImpl->Painter) return;
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    p.strokePath(RoundedRectPath(ARect, XRadius, YRadius, ACorners), MakeQPen(Stroke, ToQRectF(ARect)));
}

void TCanvas::FillEllipse(const TRectF& ARect, float AOpacity) {
    if (!FImpl->Painter || Fill.Kind == TBrushKind::None) return;
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    QPainterPath q;
    q.addEllipse(ToQRectF(ARect));
    p.fillPath(q, MakeQBrush(Fill, ToQRectF(ARect)));
}

void TCanvas::DrawEllipse(const TRectF& ARect, float AOpacity) {
    if (!FImpl->Painter) return;
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    QPainterPath q;
    q.addEllipse(ToQRectF(ARect));
    p.strokePath(q, MakeQPen(Stroke, ToQRectF(ARect)));
}

void TCanvas::DrawLine(const TPointF& P1, const TPointF& P2, float AOpacity) {
    if (!FImpl->Painter) return;
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    // The box between the points is the brush area. It is normalised because its width or height
    // is negative when P2 lies to the left of or above P1.
    p.setPen(MakeQPen(Stroke, QRectF(QPointF(P1.X, P1.Y), QPointF(P2.X, P2.Y)).normalized()));
    p.drawLine(QPointF(P1.X, P1.Y), QPointF(P2.X, P2.Y));
}

void TCanvas::FillPath(const TPathData& APath, float AOpacity) {
    if (!FImpl->Painter || APath.IsEmpty() || Fill.Kind == TBrushKind::None) return;
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    p.fillPath(ToQPainterPath(APath), MakeQBrush(Fill, ToQRectF(APath.GetBounds())));
}

void TCanvas::DrawPath(const TPathData& APath, float AOpacity) {
    if (!FImpl->Painter || APath.IsEmpty()) return;
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    p.strokePath(ToQPainterPath(APath), MakeQPen(Stroke, ToQRectF(APath.GetBounds())));
}

void TCanvas::DrawBitmap(const TBitmap& ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                         bool HighSpeed) {
    if (!FImpl->Painter || ABitmap.IsEmpty()) return;
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    // High speed takes the nearest source pixel instead of smoothing. The hint is put back to
    // smooth afterwards, the state BeginScene sets for a bitmap's scene.
    p.setRenderHint(QPainter::SmoothPixmapTransform, !HighSpeed);
    p.drawImage(ToQRectF(DstRect), BitmapImage(ABitmap), ToQRectF(SrcRect));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

namespace {

// Blends two opaque pixels, lW (0..256) of the second: red and blue in one word, green in another, each
// channel below 2^16 before the shift.
inline uint32_t Blend(uint32_t lA, uint32_t lB, uint32_t lW) {
    const uint32_t w0 = 256 - lW;
    const uint32_t rb = ((lA & 0xFF00FFu) * w0 + (lB & 0xFF00FFu) * lW) >> 8 & 0xFF00FFu;
    const uint32_t g = ((lA & 0x00FF00u) * w0 + (lB & 0x00FF00u) * lW) >> 8 & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

// Blends two rows of pixels byte by byte, lW (0..256) of the second: the same sums as Blend. Each sum stays
// below 2^16, so with SSE2 eight bytes are blended in one 16-bit lane each.
void BlendRows(const uint32_t* lA, const uint32_t* lB, uint32_t lW, uint32_t* lOut, int lCount) {
    const auto* a = reinterpret_cast<const uint8_t*>(lA);
    const auto* b = reinterpret_cast<const uint8_t*>(lB);
    auto* out = reinterpret_cast<uint8_t*>(lOut);
    const size_t n = size_t(lCount) * 4;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The largest product, 255 * 256 = 65280, fits 16 unsigned bits. So the low half of the
    // multiplication is the whole result, and the logical shift reads it without a sign.
    const __m128i vw = _mm_set1_epi16(int16_t(lW)), vw0 = _mm_set1_epi16(int16_t(256 - lW));
    // Takes whole blocks of 16 bytes, four pixels each. For 7 pixels, 28 bytes, one block is done
    // here and the remaining 12 bytes go through the plain loop, which does everything where SSE2
    // is missing.
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), vw0),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), vw)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), vw0),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), vw)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    const uint32_t w = lW, w0 = 256 - lW;
    for (; i < n; ++i)
        out[i] = uint8_t((a[i] * w0 + b[i] * w) >> 8);
}

// Bilinear scaling of the source rectangle of opaque 32-bit pixels to lFullWidth x lFullHeight, of which the
// lOutWidth x lOutHeight pixels at lOut (rows lOutPitch pixels apart) receive the part from (lOffsetX,
// lOffsetY), on the calling thread (Qt's smooth scaling of large images
// hands rows to its thread pool, which costs more than it gains for many small video tiles). For each output
// row the two source rows it lies between are first blended into one, over the source columns the output
// reaches only, then that row is scaled across.
void ScaleBilinear(const uint8_t* lBits, int lWidth, int lHeight, int lPitch, const QRectF& lSource, int lFullWidth,
                   int lFullHeight, int lOffsetX, int lOffsetY, uint32_t* lOut, ptrdiff_t lOutPitch, int lOutWidth,
                   int lOutHeight) {
    const int ow = lOutWidth, oh = lOutHeight;
    const auto outRow = [&](int lY) { return lOut + ptrdiff_t(lY) * lOutPitch; };
    if (ow <= 0 || oh <= 0) return;
    // The step comes from the size of the full picture, not of the part asked for, so pieces
    // scaled separately for different clip rectangles fit together without a seam.
    const double sx = lSource.width() / lFullWidth, sy = lSource.height() / lFullHeight;
    // Per output column: the left source column and the right one's weight (0..256).
    std::vector<int> x0(static_cast<size_t>(ow));
    std::vector<uint32_t> wx(static_cast<size_t>(ow));
    // A source one pixel wide or high has no neighbour to blend with; the offset of 0 makes both
    // neighbours the same pixel, and the weight is then 0.
    const int right = lWidth < 2 ? 0 : 1, below = lHeight < 2 ? 0 : 1;
    for (int x = 0; x < ow; ++x) {
        // Maps pixel centre to pixel centre. Enlarging 100 columns to 200, output 0 falls on -0.25
        // and is held at 0, and output 1 falls on 0.25: source column 0 with weight 64 for column
        // 1. The limits are those of the bitmap, so pixels next to the edge of lSource may take
        // part.
        const double fx = std::clamp(lSource.left() + (lOffsetX + x + 0.5) * sx - 0.5, 0.0, double(lWidth - 1));
        // The left column stops one short of the last, so the pair stays inside the row. At the
        // far edge of 100 columns, position 99 becomes column 98 with weight 256, which is all of
        // column 99.
        const int ix = std::min(int(fx), lWidth - 1 - right);
        x0[size_t(x)] = ix;
        wx[size_t(x)] = right ? uint32_t(std::lround((fx - ix) * 256)) : 0;
    }
    // The columns grow from left to right, so the output reaches the source columns first..last.
    const int first = x0.front(), last = x0.back() + right;
    std::vector<uint32_t> blended(static_cast<size_t>(last - first + 1));
    // No real row is -1, so the first output row is always computed and the copy below never looks
    // above row 0.
    int previousRow = -1;
    uint32_t previousWeight = 0;
    for (int y = 0; y < oh; ++y) {
        const double fy = std::clamp(lSource.top() + (lOffsetY + y + 0.5) * sy - 0.5, 0.0, double(lHeight - 1));
        const int iy = std::min(int(fy), lHeight - 1 - below);
        const uint32_t wy = below ? uint32_t(std::lround((fy - iy) * 256)) : 0;
        // Enlarged, output rows repeat: the same rows at the same weight give the row above again.
        if (iy == previousRow && wy == previousWeight) {
            std::memcpy(outRow(y), outRow(y - 1), size_t(ow) * 4);
            continue;
        }
        previousRow = iy;
        previousWeight = wy;
        // The pointer starts at column first, and so does the blended row; the column lookups
        // below therefore subtract first. lPitch counts bytes, unlike lOutPitch, which counts
        // pixels.
        const auto* top = reinterpret_cast<const uint32_t*>(lBits + ptrdiff_t(iy) * lPitch) + first;
        const uint32_t* row = top;
        // At weight 0 the upper row is the result as it stands, so it is read straight from the
        // source.
        if (wy != 0) {
            const auto* bottom = reinterpret_cast<const uint32_t*>(lBits + ptrdiff_t(iy + below) * lPitch) + first;
            BlendRows(top, bottom, wy, blended.data(), last - first + 1);
            row = blended.data();
        }
        uint32_t* out = outRow(y);
        int x = 0;
#if defined(__SSE2__)
        // Each load reads two neighbouring source pixels, so a source one column wide has to take
        // the plain loop below.
        if (right) {
            // Blend's sums on 16-bit lanes, four output pixels at a time: each pair of source pixels is one
            // 8-byte load, and a + b weights of 256 keep every sum below 2^16.
            const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
            const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
            // Works out two output pixels from lX on, as eight 16-bit lanes. Each pixel's own
            // weight fills its four lanes.
            const auto two = [&](int lX) {
                const __m128i p0 = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[size_t(lX)] - first)), zero);
                const __m128i p1 = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[size_t(lX) + 1] - first)), zero);
                const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(wx[size_t(lX)])),
                                                     _mm_set1_epi16(int16_t(wx[size_t(lX) + 1])));
                // Regroups the two pairs so that a holds both left pixels and b both right ones,
                // to match the lanes of the weights.
                const __m128i a = _mm_unpacklo_epi64(p0, p1), b = _mm_unpackhi_epi64(p0, p1);
                return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(full, w)), _mm_mullo_epi16(b, w)),
                                      8);
            };
            for (; x + 4 <= ow; x += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                                 _mm_or_si128(_mm_packus_epi16(two(x), two(x + 2)), alpha));
        }
#endif
        // Finishes the one to three pixels left over, or the whole row where the wide loop didn't
        // run.
        for (; x < ow; ++x) {
            const int ix = x0[size_t(x)] - first;
            out[x] = Blend(row[ix], row[ix + right], wx[size_t(x)]);
        }
    }
}

// The picture the painter draws into, when opaque pixels may be written to it directly with the same result
// as drawing them: 32-bit pixels of its own, a clip known in its pixels, full opacity, plain source-over.
QImage* DirectTarget(QPainter& p, const TDeviceClip& lClip) {
    if (!lClip.Known || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return nullptr;
    QPaintEngine* engine = p.paintEngine();
    // Only the raster engine keeps its pixels in memory that can be written here. If the device
    // transform differs from the world transform, positions worked out from the latter would not
    // be the target's pixels.
    if (!engine || engine->type() != QPaintEngine::Raster || p.deviceTransform() != p.worldTransform()) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // For an opaque pixel these three formats hold the same 32-bit word, so the scaler's output
    // can be stored in each unchanged.
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32 && f != QImage::Format_ARGB32)
        return nullptr;
    // Shared pixels would be written for every holder.
    return image->isDetached() ? image : nullptr;
}

} // namespace

// Takes one of three ways: scaling straight into the target's pixels, scaling into a buffer that
// the painter then draws one to one, or leaving the whole job to Qt. The pixels are read as
// opaque; their fourth byte is ignored.
void TCanvas::DrawRawBitmap(const uint8_t* ABits, int AWidth, int AHeight, int APitch, const TRectF& SrcRect,
                            const TRectF& DstRect, float AOpacity, bool HighSpeed) {
    if (!FImpl->Painter || !ABits || AWidth <= 0 || AHeight <= 0) return;
    // Wraps the caller's pixels without copying them, so ABits has to stay valid during the call.
    // APitch is the distance between rows in bytes.
    const QImage image(ABits, AWidth, AHeight, APitch, QImage::Format_RGB32);
    QPainter& p = *FImpl->Painter;
    p.setOpacity(std::clamp(AOpacity, 0.f, 1.f));
    const QTransform t = p.worldTransform();
    const QRectF source = ToQRectF(SrcRect) & QRectF(0, 0, AWidth, AHeight);
    if (!HighSpeed && t.type() <= QTransform::TxScale && !source.isEmpty()) {
        // Smooth scaling into device pixels here, then drawn one to one.
        const QRectF device = t.mapRect(ToQRectF(DstRect));
        // Rounds the edges and takes the size as their difference, so tiles that share an edge
        // neither gap nor overlap: 0 to 33.4 and 33.4 to 66.8 become 0 to 33 and 33 to 67.
        const int left = int(std::lround(device.left())), top = int(std::lround(device.top()));
        const int w = int(std::lround(device.right())) - left, h = int(std::lround(device.bottom())) - top;
        if (w <= 0 || h <= 0) return;
        // Scaling is needed only if the size changes or the source starts between pixels. A
        // picture at its own size falls through to the plain drawImage at the end.
        if (w != int(source.width()) || h != int(source.height()) || source.left() != std::floor(source.left()) ||
            source.top() != std::floor(source.top())) {
            // Only the part the clip and the device let through is scaled.
            if (QImage* target = DirectTarget(p, FImpl->Clip)) {
                // Straight into the target's pixels, each piece of the clip on its own: opaque pixels drawn
                // over at full opacity are the scaled pixels themselves.
                QRegion area(QRect(left, top, w, h) & target->rect());
                if (FImpl->Clip.Clipped) area &= FImpl->Clip.Region;
                // Qt may restrict the engine further by a system clip that is not part of the
                // painter's own; an empty one means there is no such limit.
                if (const QRegion system = p.paintEngine()->systemClip(); !system.isEmpty()) area &= system;
                const ptrdiff_t pitch = target->bytesPerLine() / 4;
                auto* pixels = reinterpret_cast<uint32_t*>(target->bits());
                // The offsets say where this piece lies within the scaled picture: with the
                // picture at 100 and a piece starting at 150, scaling begins at output column 50.
                // An empty area draws nothing.
                for (const QRect& r : area)
                    ScaleBilinear(ABits, AWidth, AHeight, APitch, source, w, h, r.left() - left, r.top() - top,
                                  pixels + ptrdiff_t(r.top()) * pitch + r.left(), pitch, r.width(), r.height());
                return;
            }
            QRect visible(left, top, w, h);
            // The clip's bounding box is in the coordinates of the current matrix, so it is mapped
            // to the device and widened to whole pixels. It may be larger than the clip itself;
            // the painter still applies the exact clip when drawing.
            if (p.hasClipping()) visible &= t.mapRect(p.clipBoundingRect()).toAlignedRect();
            if (const QPaintDevice* d = p.device()) visible &= QRect(0, 0, d->width(), d->height());
            if (visible.isEmpty()) return;
            // The pixels go to a buffer kept for the next picture: a video area scales many frames a second.
            thread_local std::vector<uint32_t> buffer;
            // A smaller picture keeps the memory already reserved. Each thread has its own buffer,
            // so canvases on different threads don't write into each other's pixels.
            buffer.resize(size_t(visible.width()) * size_t(visible.height()));
            QImage scaled(reinterpret_cast<uchar*>(buffer.data()), visible.width(), visible.height(),
                          visible.width() * 4, QImage::Format_RGB32);
            ScaleBilinear(ABits, AWidth, AHeight, APitch, source, w, h, visible.left() - left, visible.top() - top,
                          buffer.data(), visible.width(), visible.width(), visible.height());
            p.save();
            // The buffer is already in device pixels, so the matrix must not act on it again.
            // Opacity and clip stay in force.
            p.resetTransform();
            p.drawImage(visible.topLeft(), scaled);
            p.restore();
            return;
        }
    }
    // Reached for high speed, for a turned or sheared matrix, for a source without area, and for a
    // picture that needs no scaling.
    p.setRenderHint(QPainter::SmoothPixmapTransform, !HighSpeed);
    p.drawImage(ToQRectF(DstRect), image, ToQRectF(SrcRect));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---------------------------------------------------------------- text

namespace {
// The layout still contains the lines that didn't fit the height. The bottom of Rect is what
// separates them from the visible ones, and DrawLaidOut stops there.
struct TLaidOut {
    std::unique_ptr<QTextLayout> Layout;
    QRectF Rect; // of the visible lines, in box coordinates
};

// Lays the text out in a box of the given width and height (<= 0: unbounded); lines that do not fit the
// height are dropped, and with trimming the last shown line ends in an ellipsis.
TLaidOut LayOut(const String& text, const TFont& font, float maxW, float maxH, bool wordWrap, TTextAlign halign,
                TTextAlign valign, TTextTrimming trimming, bool rtl) {
    TLaidOut r;
    const QFont qf = ToQFont(font);
    const QFontMetricsF fm(qf);
    // A limit of a million or more counts as none, which is how TextWidth and TextHeight ask for
    // the natural size.
    const bool boundedW = maxW > 0 && maxW < 1e6f;
    const bool boundedH = maxH > 0 && maxH < 1e6f;
    QString s = ToQString(text);
    // The pair has to go first; otherwise its two characters would each become a line break.
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);

    auto build = [&](const QString& str) {
        auto layout = std::make_unique<QTextLayout>(str, qf);
        QTextOption opt;
        opt.setWrapMode(wordWrap && boundedW ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        opt.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        layout->setTextOption(opt);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        qreal y = 0;
        while (true) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            if (boundedW && wordWrap) line.setLineWidth(maxW);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        return layout;
    };
    r.Layout = build(s);

    // Lines that fit the height; at least one.
    int shown = r.Layout->lineCount();
    if (boundedH)
        while (shown > 1 && r.Layout->lineAt(shown - 1).rect().bottom() > maxH + 0.01)
            --shown;
    const bool cut = shown < r.Layout->lineCount();
    bool overflowsWidth = false;
    for (int i = 0; i < shown; ++i)
        overflowsWidth |= boundedW && r.Layout->lineAt(i).naturalTextWidth() > maxW + 0.01;
    if (trimming != TTextTrimming::None && boundedW && (cut || overflowsWidth)) {
        // Rebuild: the lines before the last shown stay, the last one is elided to the width.
        QString head;
        // The kept lines are joined with hard breaks where they were wrapped, so the rebuilt
        // layout breaks in the same places. A line that already ends in a separator doesn't get a
        // second one.
        for (int i = 0; i + 1 < shown; ++i) {
            const QTextLine l = r.Layout->lineAt(i);
            head += s.mid(l.textStart(), l.textLength());
            if (!head.endsWith(QChar::LineSeparator)) head += QChar::LineSeparator;
        }
        const QTextLine last = r.Layout->lineAt(shown - 1);
        // Takes the text from the start of the last shown line onwards, including what the height
        // cut off. Breaks become spaces, so it runs on as a single line for elidedText to cut at
        // the width.
        QString tail = s.mid(last.textStart());
        const int sep = tail.indexOf(QChar::LineSeparator);
        if (sep >= 0 && !cut) tail.truncate(sep);
        tail.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString elided = fm.elidedText(tail, Qt::ElideRight, maxW, Qt::TextSingleLine);
        QString tailShown = elided;
        // Turns "hello wor…" into "hello…". The last character is the ellipsis itself and is taken
        // off first; a text without an earlier space keeps the cut between characters.
        if (trimming == TTextTrimming::Word && elided != tail && elided.size() > 1) {
            // Cut back to the last word boundary before the ellipsis.
            QString body = elided.left(elided.size() - 1);
            const int sp = body.lastIndexOf(QLatin1Char(' '));
            if (sp > 0) tailShown = body.left(sp) + QChar(0x2026);
        }
        // Keep the other lines of a wrapped text as they were; the rebuilt last line does not wrap.
        r.Layout = build(head + tailShown);
        // The rebuilt text may come out with a different number of lines, so the height is checked
        // again.
        shown = r.Layout->lineCount();
        if (boundedH)
            while (shown > 1 && r.Layout->lineAt(shown - 1).rect().bottom() > maxH + 0.01)
                --shown;
    }

    qreal textW = 0, textH = 0;
    for (int i = 0; i < shown; ++i) {
        textW = std::max(textW, r.Layout->lineAt(i).naturalTextWidth());
        textH = r.Layout->lineAt(i).rect().bottom();
    }
    if (shown == 0) textH = fm.height();
    // Without a limit the box is as large as the text: vertical alignment then changes nothing,
    // and shorter lines align against the widest one.
    const qreal boxW = boundedW ? maxW : textW;
    const qreal boxH = boundedH ? maxH : textH;
    qreal dy = 0;
    // In a box 40 high, text 16 high moves down by 12 when centred and by 24 when trailing. Text
    // taller than the box gives a negative offset and sticks out at the top.
    if (valign == TTextAlign::Center) dy = (boxH - textH) / 2;
    if (valign == TTextAlign::Trailing) dy = boxH - textH;
    TTextAlign h = halign;
    // Leading means the side where reading starts, so for right-to-left text the two ends change
    // places; centred text is unaffected.
    if (rtl && h != TTextAlign::Center) h = h == TTextAlign::Leading ? TTextAlign::Trailing : TTextAlign::Leading;
    qreal left = 1e9, right = -1e9;
    // Lines that don't fit are moved as well, which keeps them below the visible ones so that
    // DrawLaidOut can stop at the first of them. Only the visible lines count for the rectangle.
    for (int i = 0; i < r.Layout->lineCount(); ++i) {
        QTextLine line = r.Layout->lineAt(i);
        const qreal w = line.naturalTextWidth();
        qreal x = 0;
        if (h == TTextAlign::Center) x = (boxW - w) / 2;
        if (h == TTextAlign::Trailing) x = boxW - w;
        line.setPosition(QPointF(x, line.position().y() + dy));
        if (i < shown) {
            left = std::min(left, x);
            right = std::max(right, x + w);
        }
    }
    if (shown == 0) left = right = 0;
    r.Rect = QRectF(QPointF(left, dy), QPointF(right, dy + textH));
    return r;
}

// Line positions and Rect both include the alignment offset, so origin is simply the corner of the
// text box. The pen and opacity set here stay on the painter.
void DrawLaidOut(QPainter& p, const TLaidOut& lo, const QPointF& origin, const QColor& color, qreal opacity) {
    p.setOpacity(std::clamp(opacity, 0.0, 1.0));
    p.setPen(color);
    for (int i = 0; i < lo.Layout->lineCount(); ++i) {
        const QTextLine line = lo.Layout->lineAt(i);
        // Lines run from top to bottom, so nothing after the first one past the visible rectangle
        // can be visible. The tolerance matches the one used when lines are fitted.
        if (line.rect().bottom() > lo.Rect.bottom() + 0.01) break;
        line.draw(&p, origin);
    }
}
} // namespace

// Keeps the last layout along with the inputs it was made from. Colour, opacity and TopLeft are
// not among them, as they are applied when drawing, so moving or recolouring a text costs no new
// layout.
struct TTextLayout::TImpl {
    TLaidOut Cached;
    bool Valid = false;
    String Text;
    TFont Font;
    TSizeF MaxSize;
    bool WordWrap = false;
    TTextAlign H = TTextAlign::Leading, V = TTextAlign::Leading;
    TTextTrimming Trim = TTextTrimming::None;
    bool Rtl = false;
};

TTextLayout::TTextLayout() : FImpl(std::make_unique<TImpl>()) {}
TTextLayout::~TTextLayout() = default;

// An extra call leaves the count at zero. No layout is made here; that waits until a result is
// asked for.
void TTextLayout::EndUpdate() {
    if (FUpdating > 0) --FUpdating;
}

namespace {
// Compares each input that LayOut takes with the copy from last time, so changes to the properties
// need no notification. A new input of LayOut has to be added to the comparison and to the copies
// below, or stale layouts would be reused.
void EnsureLayout(TTextLayout& t, TTextLayout::TImpl& i) {
    const bool same = i.Valid && i.Text == t.Text && i.Font == t.Font && i.MaxSize == t.MaxSize &&
                      i.WordWrap == t.WordWrap && i.H == t.HorizontalAlign && i.V == t.VerticalAlign &&
                      i.Trim == t.Trimming && i.Rtl == t.RightToLeft;
    if (same) return;
    i.Cached = LayOut(t.Text, t.Font, t.MaxSize.Width, t.MaxSize.Height, t.WordWrap, t.HorizontalAlign, t.VerticalAlign,
                      t.Trimming, t.RightToLeft);
    i.Text = t.Text;
    i.Font = t.Font;
    i.MaxSize = t.MaxSize;
    i.WordWrap = t.WordWrap;
    i.H = t.HorizontalAlign;
    i.V = t.VerticalAlign;
    i.Trim = t.Trimming;
    i.Rtl = t.RightToLeft;
    i.Valid = true;
}
} // namespace

// The cached rectangle is relative to the text box; adding TopLeft here lets the cache survive a
// move.
TRectF TTextLayout::TextRect() {
    EnsureLayout(*this, *FImpl);
    return FromQRectF(FImpl->Cached.Rect).Offset(TopLeft.X, TopLeft.Y);
}

// Gives -1 for a point above or below the lines, or beside the natural width of its own line.
// Otherwise the result is the character under the point, not the nearest gap between two.
int TTextLayout::PositionAtPoint(const TPointF& P) {
    EnsureLayout(*this, *FImpl);
    const QPointF local(P.X - TopLeft.X, P.Y - TopLeft.Y);
    QTextLayout& l = *FImpl->Cached.Layout;
    for (int i = 0; i < l.lineCount(); ++i) {
        const QTextLine line = l.lineAt(i);
        if (local.y() >= line.y() && local.y() < line.y() + line.height()) {
            if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth()) return -1;
            return line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        }
    }
    return -1;
}

void TTextLayout::RenderLayout(TCanvas& ACanvas) {
    if (!ACanvas.IsInScene() || Text.empty()) return;
    EnsureLayout(*this, *FImpl);
    // IsInScene has already made sure that there is a painter, so it is used here without another
    // test.
    QPainter& p = *ACanvas.Impl().Painter;
    DrawLaidOut(p, FImpl->Cached, QPointF(TopLeft.X, TopLeft.Y), ToQColor(Color), Opacity);
}

// Lays the text out anew on each call, whereas TTextLayout keeps its result; text drawn repeatedly
// is cheaper there. Lines that don't fit the height are left out, without an ellipsis.
void TCanvas::FillText(const TRectF& ARect, const String& AText, bool WordWrap, float AOpacity, TFillTextFlags Flags,
                       TTextAlign ATextAlign, TTextAlign AVTextAlign) {
    if (!FImpl->Painter || AText.empty()) return;
    const TLaidOut lo = LayOut(AText, Font, ARect.Width(), ARect.Height(), WordWrap, ATextAlign, AVTextAlign,
                               TTextTrimming::None, Flags.Contains(ftRightToLeft));
    // Text is drawn in one colour: a gradient or bitmap fill contributes only its Color, and no
    // fill gives the null colour.
    const TAlphaColor color = Fill.Kind == TBrushKind::None ? TAlphaColors::Null : Fill.Color;
    DrawLaidOut(*FImpl->Painter, lo, QPointF(ARect.Left, ARect.Top), ToQColor(color), AOpacity);
}

// ARect goes in as the limits and comes out as the rectangle of the visible text, alignment
// included. It needs no scene, as the layout depends on the font and not on the painter. Empty
// text collapses it to its top left corner.
void TCanvas::MeasureText(TRectF& ARect, const String& AText, bool WordWrap, TFillTextFlags Flags,
                          TTextAlign ATextAlign, TTextAlign AVTextAlign) {
    if (AText.empty()) {
        ARect = TRectF(ARect.Left, ARect.Top, ARect.Left, ARect.Top);
        return;
    }
    const TLaidOut lo = LayOut(AText, Font, ARect.Width(), ARect.Height(), WordWrap, ATextAlign, AVTextAlign,
                               TTextTrimming::None, Flags.Contains(ftRightToLeft));
    ARect = FromQRectF(lo.Rect).Offset(ARect.Left, ARect.Top);
}

// The limits of 1e6 count as unbounded, so nothing wraps and the result is the width of the widest
// line.
float TCanvas::TextWidth(const String& AText) {
    TRectF r(0, 0, 1e6f, 1e6f);
    MeasureText(r, AText, false, {}, TTextAlign::Leading, TTextAlign::Leading);
    return r.Width();
}

// Measured with the same unbounded box as TextWidth, so only line breaks in the text itself start
// new lines.
float TCanvas::TextHeight(const String& AText) {
    TRectF r(0, 0, 1e6f, 1e6f);
    MeasureText(r, AText, false, {}, TTextAlign::Leading, TTextAlign::Leading);
    return r.Height();
}
