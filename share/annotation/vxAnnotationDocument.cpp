/*
 * Keeps annotations in memory: pages of shapes, the compressed pictures that image shapes share,
 * and their stream form. The document owns pages and resources, and a page owns its shapes; list
 * order is stacking order, so the last shape is drawn on top and hit first. Shapes hold client
 * units, and the readers and writers made by the document carry its scale to and from virtual
 * units, so Initialize has to set the size before streams are used. Resources are saved and loaded
 * before the pages, because an image shape refers to its picture by id. Bounds are computed on
 * demand and kept until geometry or style changes.
 */
#include "share/annotation/vxAnnotationDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/vxLog.h"
#include "platform/fmx/FMX.PixelCanvas.h"
#include "platform/rtl/Classes.h"
#include "share/codec/vxBitmapCodec.h"

namespace {

// Resource ids of this process: the first is 1.
std::atomic<int32_t> GResourceCounter{0};
// 16,777,216. A loaded id from here on does not move the counter, which leaves ample room for the
// ids still to come before an int32_t is used up.
constexpr int32_t cMaxMovedResourceID = 1 << 24;

// Used on both sides: a new picture is shrunk to fit, and a stored one beyond this size is refused
// when decompressed. Raising the limits lets this client make pictures that clients with the
// present limits refuse to show.
constexpr int cMaxResourceWidth = 1024;
constexpr int cMaxResourceHeight = 768;

// Orders the corners, since a negative scale factor swaps them: (10, 0) and (4, 6) become left 4,
// top 0, right 10, bottom 6.
TRectF Normalized(const TPointF& a, const TPointF& b) {
    return TRectF(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}

} // namespace

// Truncates the position and rounds the size on its own, so the size does not change while a
// rectangle is moved. A width of 10.4 gives 10 at any position; rounding both edges would give 10
// for 0..10.4 but 11 for 0.3..10.7.
TRectF SnapRectToPixels(const TRectF& lRect) {
    const float left = std::trunc(lRect.Left), top = std::trunc(lRect.Top);
    return TRectF(left, top, left + std::round(lRect.Width()), top + std::round(lRect.Height()));
}

// The anchor stays where it is and the distance to it is scaled: with the anchor at 10 and a
// factor of 2, a point at 30 goes to 50.
TPointF ScalePointAbout(const TPointF& lPoint, const TPointF& lAnchor, float lXScale, float lYScale) {
    return TPointF(lAnchor.X + (lPoint.X - lAnchor.X) * lXScale, lAnchor.Y + (lPoint.Y - lAnchor.Y) * lYScale);
}

TRectF ScaleRectAbout(const TRectF& lRect, const TPointF& lAnchor, float lXScale, float lYScale) {
    return Normalized(ScalePointAbout(lRect.TopLeft(), lAnchor, lXScale, lYScale),
                      ScalePointAbout(lRect.BottomRight(), lAnchor, lXScale, lYScale));
}

// ---------------------------------------------------------------- resources

TvxAnnotationResource::TvxAnnotationResource(TvxAnnotationDocument* lOwner, int lQuality,
                                             const TvxAnnotationBitmapResource& lBitmap, int32_t lResourceID,
                                             int32_t lUserID)
    : FOwner(lOwner), FUserID(lUserID), FResourceID(lResourceID) {
    // Throws before anything is stored. AddSharedResource puts the object into the list after
    // construction has succeeded, so a refused picture leaves the document's list as it was.
    if (!lBitmap.Bitmap || lBitmap.Bitmap->Width() <= 0 || lBitmap.Bitmap->Height() <= 0)
        throw EInvalidOperation(u"An annotation image needs a picture");
    std::shared_ptr<TvxBitmap> source = lBitmap.Bitmap;
    int w = source->Width(), h = source->Height();
    // One factor for both directions keeps the proportions: 2048 x 768 gives min(0.5, 1) and
    // becomes 1024 x 384. The lower bound of 1 serves very flat pictures: 5000 x 2 has a factor of
    // 0.2048, and its height would otherwise be cut to 0.
    if (w > cMaxResourceWidth || h > cMaxResourceHeight) {
        const double f = std::min(double(cMaxResourceWidth) / w, double(cMaxResourceHeight) / h);
        const int nw = std::max(1, int(w * f)), nh = std::max(1, int(h * f));
        // A negative height asks for rows stored from the top, so the bottomUp test further down
        // finds the resized copy already in the right order.
        auto resized = std::make_shared<TvxBitmap>(nw, -nh);
        resized->StretchBlt(0, 0, nw, nh, source.get(), 0, 0, w, h);
        source = resized;
        w = nw;
        h = nh;
    }
    FBitmapWidth = w;
    FBitmapHeight = h;
    FHasAlpha = lBitmap.HasAlpha;
    TBitmapData data;
    if (!source->Map(TMapAccess::Read, data)) throw EInvalidOperation(u"An annotation image needs a picture");
    // One contiguous block of rows from the top, whatever the picture's own row order.
    std::vector<uint8_t> block(size_t(w) * h * 4);
    // A positive header height means the last row is stored first: with h = 3, rows 0, 1, 2 of the
    // block come from stored rows 2, 1, 0. Copying row by row is also needed because Pitch may be
    // larger than w * 4.
    const bool bottomUp = source->HeaderHeight() > 0;
    for (int y = 0; y < h; ++y)
        std::memcpy(block.data() + size_t(y) * w * 4, data.Data + size_t(bottomUp ? h - 1 - y : y) * data.Pitch,
                    size_t(w) * 4);
    // The block is a copy of its own, so the picture can be released before the encoding starts.
    source->Unmap(data);
    TvxBitmapEncoder encoder(false);
    encoder.InitEncoder(w, h, 32);
    encoder.SetQuality(lQuality);
    const int n = encoder.Encode(block.data(), true, w * 4);
    // Must be copied out before EncodeAlpha runs, as its result is fetched through the same
    // GetOutput.
    FCompressedBitmap.assign(encoder.GetOutput(), encoder.GetOutput() + n);
    FCompressedBitmap.resize(FCompressedBitmap.size() + 512, 0); // the decoder reads ahead of the last code
    // Alpha is a separate stream, made from the same block. An opaque picture stores none;
    // DecompressToBitmap fills in full opacity instead.
    if (FHasAlpha) {
        const int a = encoder.EncodeAlpha(block.data(), w * 4);
        FCompressedAlpha.assign(encoder.GetOutput(), encoder.GetOutput() + a);
    }
}

TvxAnnotationResource::TvxAnnotationResource(TvxAnnotationDocument* lOwner, TvxAnnotationReader& lReader)
    : FOwner(lOwner) {
    // Mirrors Save field by field; the alpha flag comes before the pictures because it decides
    // whether a second array follows. The size is taken over as read and checked in
    // DecompressToBitmap, so a resource with an impossible size can be held and raises its error
    // when it is drawn.
    FUserID = lReader.ReadInt();
    FResourceID = lReader.ReadInt();
    FBitmapWidth = lReader.ReadInt();
    FBitmapHeight = lReader.ReadInt();
    FHasAlpha = lReader.ReadBool();
    FCompressedBitmap = lReader.ReadByteArray();
    if (FHasAlpha) FCompressedAlpha = lReader.ReadByteArray();
}

void TvxAnnotationResource::Save(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(FUserID);
    lWriter.WriteInt(FResourceID);
    lWriter.WriteInt(FBitmapWidth);
    lWriter.WriteInt(FBitmapHeight);
    lWriter.WriteBool(FHasAlpha);
    lWriter.WriteBytes(FCompressedBitmap);
    if (FHasAlpha) lWriter.WriteBytes(FCompressedAlpha);
}

TvxAnnotationBitmapResource TvxAnnotationResource::DecompressToBitmap() const {
    // Every resource this client makes fits 1024 x 768; a larger size is a damaged or hostile stream.
    if (FBitmapWidth <= 0 || FBitmapHeight <= 0 || FBitmapWidth > cMaxResourceWidth ||
        FBitmapHeight > cMaxResourceHeight)
        throw EInvalidOperation(u"Invalid annotation image size");
    // Top-down again, the row order in which the constructor encoded the block.
    auto bitmap = std::make_shared<TvxBitmap>(FBitmapWidth, -FBitmapHeight);
    TBitmapData data;
    if (!bitmap->Map(TMapAccess::Write, data)) throw EInvalidOperation(u"Invalid annotation image size");
    TvxBitmapDecoder decoder(false);
    // The decoder counts its row step in pixels, not bytes: Pitch / 4 at four bytes per pixel.
    decoder.InitDecoder(FBitmapWidth, FBitmapHeight, data.Pitch / 4);
    auto* pixels = reinterpret_cast<uint32_t*>(data.Data);
    decoder.Decode(FCompressedBitmap.data(), int(FCompressedBitmap.size()), pixels);
    // Without an alpha stream the top byte of each pixel is set to 255, for example 0x00112233 to
    // 0xFF112233; left at 0, the picture would be transparent for code that honours alpha.
    if (FHasAlpha)
        decoder.DecodeAlpha(FCompressedAlpha.data(), int(FCompressedAlpha.size()), pixels);
    else
        for (int i = 0; i < FBitmapWidth * FBitmapHeight; ++i)
            pixels[i] |= 0xFF000000u;
    bitmap->Unmap(data);
    return {bitmap, FHasAlpha};
}

// ---------------------------------------------------------------- shapes

TvxAnnotationShape::TvxAnnotationShape(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                                       const IvxAnnotationTextFont* lFont) {
    // Each style is copied into an object of the shape's own, so later changes to the caller's
    // style do not reach it. A null argument leaves that style unset, which the drawing and saving
    // code has to allow for.
    if (lPen) {
        FLineStyle = NewAnnotationPen();
        FLineStyle->Assign(*lPen);
    }
    if (lBrush) {
        FFillStyle = NewAnnotationBrush();
        FFillStyle->Assign(*lBrush);
    }
    if (lFont) {
        FTextFontStyle = NewAnnotationTextFont();
        FTextFontStyle->Assign(*lFont);
    }
}

// The type goes first, because the reader must know which class to create before it can read
// anything else. The rest of the record depends on that class: its capabilities decide on pen and
// brush, its SaveBody on the remainder.
void TvxAnnotationShape::Save(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(ShapeType());
    lWriter.WriteInt(FUserID);
    lWriter.WriteInt(FShapeID);
    const TvxAnnotationCaps caps = Caps();
    // A supported but unset style is written as a default one. Leaving it out would shift the
    // fields behind it, as the record has no mark for a missing style.
    if (caps.Contains(acSupportsOutline)) lWriter.WritePen(FLineStyle ? *FLineStyle : *NewAnnotationPen());
    if (caps.Contains(acSupportsFill)) lWriter.WriteBrush(FFillStyle ? *FFillStyle : *NewAnnotationBrush());
    SaveBody(lWriter);
}

// A negative width means the bounds are not computed yet. Known bounds move along with the shape
// instead of being dropped, so dragging does not compute them anew at every step. Derived classes
// call this and then shift their own geometry by the same offset.
void TvxAnnotationShape::Move(float lDX, float lDY) {
    if (FBounds.Width() >= 0) FBounds = FBounds.Offset(lDX, lDY);
    if (FTightBounds.Width() >= 0) FTightBounds = FTightBounds.Offset(lDX, lDY);
}

// The base part of scaling: bounds are dropped and the pen grows with the shape. The anchor has no
// name because a pen has no position; derived classes call this first and then scale their
// geometry about it. A pen of width 0 is left alone.
void TvxAnnotationShape::Scale(const TPointF&, float lXScale, float lYScale) {
    InvalidateBounds();
    if (Caps().Contains(acSupportsOutline) && FLineStyle && FLineStyle->GetWidth() > 0)
        FLineStyle->Scale(lXScale, lYScale);
}

// Answers a copy, so a caller cannot change the pen behind the shape's back and leave outdated
// bounds; changes go through SetLineStyle. Null means the shape has no outline by its capabilities
// or no pen was set. Brush and font follow the same rule.
PvxAnnotationPen TvxAnnotationShape::GetLineStyle() const {
    if (!Caps().Contains(acSupportsOutline) || !FLineStyle) return nullptr;
    PvxAnnotationPen copy = NewAnnotationPen();
    copy->Assign(*FLineStyle);
    return copy;
}

PvxAnnotationBrush TvxAnnotationShape::GetFillStyle() const {
    if (!Caps().Contains(acSupportsFill) || !FFillStyle) return nullptr;
    PvxAnnotationBrush copy = NewAnnotationBrush();
    copy->Assign(*FFillStyle);
    return copy;
}

PvxAnnotationTextFont TvxAnnotationShape::GetTextFontStyle() const {
    if (!Caps().Contains(acSupportsText) || !FTextFontStyle) return nullptr;
    PvxAnnotationTextFont copy = NewAnnotationTextFont();
    copy->Assign(*FTextFontStyle);
    return copy;
}

// The pen width is part of the bounds, so they have to be computed again.
void TvxAnnotationShape::SetLineStyle(const IvxAnnotationPen& lPen) {
    if (!FLineStyle) FLineStyle = NewAnnotationPen();
    FLineStyle->Assign(lPen);
    InvalidateBounds();
}

// Leaves the bounds alone, unlike the pen and font setters: a fill stays inside the outline and
// changes no extent.
void TvxAnnotationShape::SetFillStyle(const IvxAnnotationBrush& lBrush) {
    if (!FFillStyle) FFillStyle = NewAnnotationBrush();
    FFillStyle->Assign(lBrush);
}

void TvxAnnotationShape::SetTextFontStyle(const IvxAnnotationTextFont& lFont) {
    if (!FTextFontStyle) FTextFontStyle = NewAnnotationTextFont();
    FTextFontStyle->Assign(lFont);
    InvalidateBounds();
}

// Null means leave this style as it is, and a style the shape does not support is skipped. A
// caller can thus pass the same three arguments to a mixed selection, where a line takes the pen
// and ignores the font.
void TvxAnnotationShape::UpdateProperties(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                                          const IvxAnnotationTextFont* lFont) {
    const TvxAnnotationCaps caps = Caps();
    if (lPen && caps.Contains(acSupportsOutline)) SetLineStyle(*lPen);
    if (lBrush && caps.Contains(acSupportsFill)) SetFillStyle(*lBrush);
    if (lFont && caps.Contains(acSupportsText)) SetTextFontStyle(*lFont);
    InvalidateBounds();
}

// The order belongs to the page's list, so a shape that was not added to a page yet has nothing to
// change.
void TvxAnnotationShape::Reorder(TvxAnnotationReorderMode lMode) {
    if (FOwner) FOwner->Reorder(this, lMode);
}

// Computed when first needed and then kept. Code that changes geometry must shift the kept value
// or call InvalidateBounds; otherwise the old rectangle is answered here and the page's Invalidate
// skips a shape that lies in the area to repaint.
TRectF TvxAnnotationShape::GetBounds() {
    if (FBounds.Width() < 0) FBounds = CalculateBounds();
    return FBounds;
}

TRectF TvxAnnotationShape::GetTightBounds() {
    if (FTightBounds.Width() < 0) FTightBounds = CalculateTightBounds();
    return FTightBounds;
}

// Freehand

TvxAnnotationFreehand::TvxAnnotationFreehand(const IvxAnnotationPen& lPen, const std::vector<TPointF>& lBezierCurves)
    : TvxAnnotationShape(&lPen, nullptr, nullptr), FPath(lBezierCurves) {}

void TvxAnnotationFreehand::MoveTo(const TPointF& lPoint) {
    FPath.MoveTo(lPoint);
    InvalidateBounds();
}

void TvxAnnotationFreehand::LineTo(const TPointF& lPoint) {
    FPath.LineTo(lPoint);
    InvalidateBounds();
}

void TvxAnnotationFreehand::SetBezierCurves(const std::vector<TPointF>& lPoints) {
    FPath.SetBezierCurves(lPoints);
    InvalidateBounds();
}

void TvxAnnotationFreehand::Draw(TvxAnnotationCanvas& lCanvas) {
    lCanvas.DrawPath(PenColor(), PenWidth(), FPath.Data());
}

// Tests the stroke and not an enclosed area: a point in the middle of a hand-drawn loop does not
// hit it.
bool TvxAnnotationFreehand::Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) {
    return lCanvas.PointOnPath(lPoint, FPath.Data(), PenWidth());
}

void TvxAnnotationFreehand::Move(float lDX, float lDY) {
    TvxAnnotationShape::Move(lDX, lDY);
    FPath.Translate(lDX, lDY);
}

// Scaling all points, control points included, gives exactly the scaled curve, because a Bezier
// curve follows its control points under such a transformation. The path is then rebuilt from the
// new points.
void TvxAnnotationFreehand::Scale(const TPointF& lAnchor, float lXScale, float lYScale) {
    TvxAnnotationShape::Scale(lAnchor, lXScale, lYScale);
    std::vector<TPointF> points = FPath.GetPoints();
    for (TPointF& p : points)
        p = ScalePointAbout(p, lAnchor, lXScale, lYScale);
    FPath.SetBezierCurves(points);
}

// Writes distances instead of positions, as neighbouring points of a stroke lie close together.
// The first one is measured from (0, 0): x values 100, 103, 101 are written as 100, 3, -2.
void TvxAnnotationFreehand::SaveBody(TvxAnnotationWriter& lWriter) const {
    const std::vector<TPointF> points = FPath.GetPoints();
    lWriter.WriteInt(int32_t(points.size()));
    TPointF previous;
    for (const TPointF& p : points) {
        lWriter.WritePointDistance(p, previous);
        previous = p;
    }
}

void TvxAnnotationFreehand::LoadBody(TvxAnnotationReader& lReader) {
    const int32_t n = lReader.ReadInt();
    // Nothing is reserved from the count, so memory grows with the points really read. A negative
    // count reads none and gives an empty path.
    std::vector<TPointF> points;
    TPointF previous;
    for (int32_t i = 0; i < n; ++i) { // every point costs at least two bytes: a false count ends in EReadError
        previous = lReader.ReadPointDistance(previous);
        points.push_back(previous);
    }
    FPath.SetBezierCurves(points);
}

// Box and ellipse

void TvxAnnotationRectShape::SetRect(const TRectF& lRect) {
    // An unchanged rectangle keeps its bounds. Otherwise SetRect, like Move and Scale, ends in
    // ShapeChanged after FRect is set, since the ellipse keeps a path built from the rectangle and
    // would go on testing hits against the old one.
    if (lRect == FRect) return;
    FRect = lRect;
    InvalidateBounds();
    ShapeChanged();
}

// Half of the outline lies outside the rectangle, and half a unit is added as a margin. A pen of 3
// gives m = 2, so 10..20 becomes 8..22.
TRectF TvxAnnotationRectShape::CalculateBounds() {
    const float m = (PenWidth() + 1) / 2;
    return FRect.Inflate(m, m);
}

// Keeps the fill out from under the inner half of the outline, where it would show through a
// translucent pen. With a pen of 4, 10..30 is filled from 12 to 28. A pen whose alpha is 0 hides
// nothing, so the whole rectangle is filled.
TRectF TvxAnnotationRectShape::FillRectOf() const {
    if (!(PenColor() & 0xFF000000)) return FRect;
    const float m = PenWidth() / 2;
    return FRect.Inflate(-m, -m);
}

void TvxAnnotationRectShape::Move(float lDX, float lDY) {
    TvxAnnotationShape::Move(lDX, lDY);
    FRect = FRect.Offset(lDX, lDY);
    ShapeChanged();
}

void TvxAnnotationRectShape::Scale(const TPointF& lAnchor, float lXScale, float lYScale) {
    TvxAnnotationShape::Scale(lAnchor, lXScale, lYScale);
    FRect = ScaleRectAbout(FRect, lAnchor, lXScale, lYScale);
    ShapeChanged();
}

void TvxAnnotationRectShape::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteRect(FRect);
}

void TvxAnnotationRectShape::LoadBody(TvxAnnotationReader& lReader) {
    FRect = lReader.ReadRect();
}

// The fill comes first, so that the outline lies on top of it.
void TvxAnnotationBox::Draw(TvxAnnotationCanvas& lCanvas) {
    if (FFillStyle && FFillStyle->GetStyle() != bsClear) lCanvas.FillRect(FFillStyle->GetColor(), FillRectOf());
    if (PenWidth() > 0) lCanvas.DrawRect(PenColor(), PenWidth(), FRect);
}

// A filled box is hit anywhere within its bounds, an unfilled one just on its outline. With a pen
// of 3 and a rectangle of 10..30 the bounds are 8..32 and the inner area is 11..29, so a point at
// mid-height hits at x = 9 but not at x = 20, and shapes lying inside the box stay selectable.
bool TvxAnnotationBox::Contains(TvxAnnotationCanvas&, const TPointF& lPoint) {
    const TRectF bounds = GetBounds();
    if (!bounds.Contains(lPoint)) return false;
    if (FFillStyle && FFillStyle->GetStyle() != bsClear) return true;
    const float w = PenWidth();
    return !bounds.Inflate(-w, -w).Contains(lPoint);
}

// Built when a hit test first needs it; Draw does without it, so an ellipse that is just shown
// never pays for a path.
const TvxAnnotationPath& TvxAnnotationEllipse::Path() {
    if (!FPath) {
        FPath = std::make_unique<TvxAnnotationPath>();
        FPath->AddEllipse(FRect);
    }
    return *FPath;
}

void TvxAnnotationEllipse::Draw(TvxAnnotationCanvas& lCanvas) {
    if (FFillStyle && FFillStyle->GetStyle() != bsClear) lCanvas.FillEllipse(FFillStyle->GetColor(), FillRectOf());
    if (PenWidth() > 0) lCanvas.DrawEllipse(PenColor(), PenWidth(), FRect);
}

// A filled ellipse is hit inside or on its stroke. The second test is needed for it too, as the
// outer half of the outline lies beyond the path.
bool TvxAnnotationEllipse::Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) {
    if (FFillStyle && FFillStyle->GetStyle() != bsClear && lCanvas.PointInPath(lPoint, Path().Data())) return true;
    return lCanvas.PointOnPath(lPoint, Path().Data(), PenWidth());
}

// Line

const TvxAnnotationPath& TvxAnnotationLine::Path() {
    if (!FPath) {
        FPath = std::make_unique<TvxAnnotationPath>();
        FPath->AddLine(FStart, FStop);
    }
    return *FPath;
}

// Path and bounds both derive from the end points, so each is dropped; a path left standing would
// keep the line selectable at its old place.
void TvxAnnotationLine::SetStart(const TPointF& lPoint) {
    if (lPoint == FStart) return;
    FStart = lPoint;
    FPath.reset();
    InvalidateBounds();
}

void TvxAnnotationLine::SetStop(const TPointF& lPoint) {
    if (lPoint == FStop) return;
    FStop = lPoint;
    FPath.reset();
    InvalidateBounds();
}

void TvxAnnotationLine::Draw(TvxAnnotationCanvas& lCanvas) {
    lCanvas.DrawLine(PenColor(), PenWidth(), FStart, FStop);
}

bool TvxAnnotationLine::Contains(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) {
    return lCanvas.PointOnPath(lPoint, Path().Data(), PenWidth());
}

// A path already built is shifted rather than dropped. It has to move by the same offset as the
// end points, because Path does not rebuild it while it exists.
void TvxAnnotationLine::Move(float lDX, float lDY) {
    TvxAnnotationShape::Move(lDX, lDY);
    FStart = FStart + TPointF(lDX, lDY);
    FStop = FStop + TPointF(lDX, lDY);
    if (FPath) FPath->Translate(lDX, lDY);
}

// Unlike a move, scaling drops the path; the next hit test builds it from the new end points.
void TvxAnnotationLine::Scale(const TPointF& lAnchor, float lXScale, float lYScale) {
    TvxAnnotationShape::Scale(lAnchor, lXScale, lYScale);
    FStart = ScalePointAbout(FStart, lAnchor, lXScale, lYScale);
    FStop = ScalePointAbout(FStop, lAnchor, lXScale, lYScale);
    FPath.reset();
}

void TvxAnnotationLine::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WritePoint(FStart);
    lWriter.WritePoint(FStop);
}

void TvxAnnotationLine::LoadBody(TvxAnnotationReader& lReader) {
    FStart = lReader.ReadPoint();
    FStop = lReader.ReadPoint();
}

// Text

TvxAnnotationText::TvxAnnotationText(const TRectF& lRect, const IvxAnnotationTextFont& lFont, const String& lText)
    : TvxAnnotationShape(nullptr, nullptr, &lFont), FText(lText), FRect(lRect) {
    FLineStyle = NewAnnotationPen(0, 0);
}

TvxAnnotationText::TvxAnnotationText() : TvxAnnotationShape(nullptr, nullptr, nullptr) {}

// Without a font nothing is drawn. A text made by the default constructor is in that state until
// LoadBody or one of the font setters gives it a font.
void TvxAnnotationText::Draw(TvxAnnotationCanvas& lCanvas) {
    if (FTextFontStyle) lCanvas.DrawText(FText, ToFont(*FTextFontStyle), FTextFontStyle->GetColor(), FRect);
}

void TvxAnnotationText::Move(float lDX, float lDY) {
    TvxAnnotationShape::Move(lDX, lDY);
    FRect = FRect.Offset(lDX, lDY);
}

void TvxAnnotationText::Scale(const TPointF& lAnchor, float lXScale, float lYScale) {
    TvxAnnotationShape::Scale(lAnchor, lXScale, lYScale);
    FRect = ScaleRectAbout(FRect, lAnchor, lXScale, lYScale);
    // Holds the factors of the latest scaling, not their product: after scaling by 2 and then by
    // 3, FScaleX is 3 although the rectangle has grown sixfold.
    FScaleX = lXScale;
    FScaleY = lYScale;
}

void TvxAnnotationText::SetRect(const TRectF& lRect) {
    if (lRect == FRect) return;
    FRect = lRect;
    InvalidateBounds();
}

void TvxAnnotationText::SetText(const String& lText) {
    if (lText == FText) return;
    FText = lText;
    InvalidateBounds();
}

// Works on a text without a font too, by creating a default one first. An unchanged name returns
// early and spares the bounds a new computation; size and styles are handled alike.
void TvxAnnotationText::SetFontName(const String& lValue) {
    if (!FTextFontStyle) FTextFontStyle = NewAnnotationTextFont();
    if (FTextFontStyle->GetName() == lValue) return;
    FTextFontStyle->SetName(lValue);
    InvalidateBounds();
}

void TvxAnnotationText::SetFontSize(float lValue) {
    if (!FTextFontStyle) FTextFontStyle = NewAnnotationTextFont();
    if (FTextFontStyle->GetSize() == lValue) return;
    FTextFontStyle->SetSize(lValue);
    InvalidateBounds();
}

void TvxAnnotationText::SetFontStyles(TFontStyles lValue) {
    if (!FTextFontStyle) FTextFontStyle = NewAnnotationTextFont();
    if (FTextFontStyle->GetStyles() == lValue) return;
    FTextFontStyle->SetStyles(lValue);
    InvalidateBounds();
}

// Colour does not alter the extent of the text, so the bounds stay valid.
void TvxAnnotationText::SetFontColor(TAlphaColor lValue) {
    if (!FTextFontStyle) FTextFontStyle = NewAnnotationTextFont();
    FTextFontStyle->SetColor(lValue);
}

// The font is written here because the common part of the record covers pen and brush alone. A
// missing font is replaced by a default one, since LoadBody expects a font between text and
// rectangle.
void TvxAnnotationText::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteUnicodeString(FText);
    lWriter.WriteFont(FTextFontStyle ? *FTextFontStyle : *NewAnnotationTextFont());
    lWriter.WriteRect(FRect);
}

void TvxAnnotationText::LoadBody(TvxAnnotationReader& lReader) {
    FText = lReader.ReadUnicodeString();
    FTextFontStyle = lReader.ReadFont();
    FRect = lReader.ReadRect();
}

// Image

TvxAnnotationImage::TvxAnnotationImage(TvxAnnotationResource* lResource, const TRectF& lRect)
    : TvxAnnotationShape(nullptr, nullptr, nullptr), FDstRect(lRect) {
    SetResource(lResource);
}

TvxAnnotationImage::~TvxAnnotationImage() {
    if (FResource) FResource->Release();
}

// The document owns the picture, and the count records that this shape uses it. FDimensions takes
// the pixel size, which Draw needs as the source rectangle; with null it keeps its last value, and
// Draw returns before using it.
void TvxAnnotationImage::SetResource(TvxAnnotationResource* lResource) {
    if (FResource) FResource->Release();
    FResource = lResource;
    if (FResource) {
        FResource->AddRef();
        FDimensions = TSizeF{float(FResource->BitmapWidth()), float(FResource->BitmapHeight())};
    }
}

// Decompresses the picture for each drawing and keeps no decoded copy. The drawing bitmap is laid
// over the mapped pixels, so they have to stay mapped until DrawBitmap is done. Errors raised by a
// damaged picture end in the page's DrawShape.
void TvxAnnotationImage::Draw(TvxAnnotationCanvas& lCanvas) {
    if (!FResource) return;
    const TvxAnnotationBitmapResource picture = FResource->DecompressToBitmap();
    TBitmapData data;
    if (!picture.Bitmap->Map(TMapAccess::Read, data)) return;
    const std::unique_ptr<TBitmap> bitmap =
        CreateBitmapOverPixels(data.Data, data.Width, data.Height, data.Pitch, !picture.HasAlpha);
    if (bitmap) lCanvas.DrawBitmap(*bitmap, TRectF(0, 0, FDimensions.Width, FDimensions.Height), FDstRect);
    picture.Bitmap->Unmap(data);
}

void TvxAnnotationImage::Move(float lDX, float lDY) {
    TvxAnnotationShape::Move(lDX, lDY);
    FDstRect = FDstRect.Offset(lDX, lDY);
}

void TvxAnnotationImage::Scale(const TPointF& lAnchor, float lXScale, float lYScale) {
    TvxAnnotationShape::Scale(lAnchor, lXScale, lYScale);
    FDstRect = ScaleRectAbout(FDstRect, lAnchor, lXScale, lYScale);
}

// A normal stream holds the picture's id, as the document sends its resources separately. The
// clipboard may be pasted into a document that lacks the picture, so there the whole resource
// follows, and an image without one is refused because LoadBody would look for it.
void TvxAnnotationImage::SaveBody(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteResource(FResource);
    lWriter.WriteRect(FDstRect);
    if (lWriter.UseClipboard()) {
        if (FResource)
            FResource->Save(lWriter);
        else
            throw EWriteError(u"An annotation image without its picture cannot be copied");
    }
}

void TvxAnnotationImage::LoadBody(TvxAnnotationReader& lReader) {
    // A stream that has ended must stop the loading, so EReadError goes on to the caller. Another
    // failure to get the picture is logged and leaves the shape without one; reading then
    // continues with the rectangle and the shapes that follow.
    try {
        SetResource(lReader.ReadResource());
    } catch (const EReadError&) {
        throw;
    } catch (const std::exception& e) {
        LogClassMethodException(&typeid(TvxAnnotationImage), e, u"TvxAnnotationImage.Load");
    }
    FDstRect = lReader.ReadRect();
    if (lReader.UseClipboard() && lReader.Document()) {
        // Read even when the document already holds the picture, because the stream has to advance
        // past it. The copy is freed at the end of the block if it is not needed.
        auto embedded = std::make_unique<TvxAnnotationResource>(lReader.Document(), lReader);
        if (!FResource) {
            // Ownership passes to the document before the shape refers to the picture. The
            // released pointer stays valid, as the document holds each resource in an allocation
            // of its own.
            TvxAnnotationResource* added = embedded.release();
            lReader.Document()->AddSharedResource(added);
            SetResource(added);
            FDirty = true;
        }
    }
}

// ---------------------------------------------------------------- pages

TvxAnnotationPage::~TvxAnnotationPage() {
    Clear();
}

// Takes ownership of the shape and puts it on top; null is ignored. An unset user id becomes the
// document's own, so shapes drawn here and shapes received keep different (user id, shape id)
// pairs.
void TvxAnnotationPage::Add(TvxAnnotationShape* lShape) {
    if (!lShape) return;
    lShape->FOwner = this;
    if (lShape->FUserID < 0) lShape->FUserID = FDocument ? FDocument->UserID() : 0;
    // A negative id means none was given yet. A shape that brings an id lifts the counter: with
    // the counter at 4, adding shape 9 sets it to 9, and the next new shape gets 10 instead of
    // repeating a loaded id.
    if (lShape->FShapeID < 0)
        lShape->FShapeID = ++FCurrentShapeID;
    else
        FCurrentShapeID = std::max(FCurrentShapeID, lShape->FShapeID);
    FItems.push_back(lShape);
}

// Removes and frees a shape. One that is not on this page is left untouched, so a wrong page does
// not free it.
void TvxAnnotationPage::Delete(TvxAnnotationShape* lShape) {
    const int i = IndexOf(lShape);
    if (i < 0) return;
    FItems.erase(FItems.begin() + i);
    delete lShape;
}

// Takes the shape out without freeing it: from here on the caller is responsible for it, as a
// deletion that can be undone must be.
void TvxAnnotationPage::Extract(TvxAnnotationShape* lShape) {
    const int i = IndexOf(lShape);
    if (i < 0) return;
    FItems.erase(FItems.begin() + i);
}

void TvxAnnotationPage::Clear() {
    std::vector<TvxAnnotationShape*> items;
    // The list is emptied before the first shape is freed, so whatever looks at the page during
    // the deletions finds it empty and not full of dangling pointers.
    items.swap(FItems);
    for (TvxAnnotationShape* s : items)
        delete s;
}

int TvxAnnotationPage::IndexOf(const TvxAnnotationShape* lShape) const {
    const auto it = std::find(FItems.begin(), FItems.end(), lShape);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// Both ids are needed, since each participant numbers shapes independently and two of them may
// both have a shape 1. Null tells the caller that the shape is not on this page.
TvxAnnotationShape* TvxAnnotationPage::Get(int32_t lUserID, int32_t lShapeID) const {
    for (TvxAnnotationShape* s : FItems)
        if (s->UserID() == lUserID && s->ShapeID() == lShapeID) return s;
    return nullptr;
}

TvxAnnotationShape* TvxAnnotationPage::Find(TvxAnnotationCanvas& lCanvas, const TPointF& lPoint) const {
    // Runs from the end of the list, the reverse of drawing, so of several overlapping shapes the
    // topmost is answered.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->Contains(lCanvas, lPoint)) return *it;
    return nullptr;
}

void TvxAnnotationPage::Reorder(TvxAnnotationShape* lShape, TvxAnnotationReorderMode lMode) {
    const int i = IndexOf(lShape);
    if (i < 0) return;
    // Targets are positions in the list after the shape has been taken out, which is why the front
    // is the last index and not the count. Moving B to the front in A B C D gives A C D, then an
    // insertion at 3: A C D B. One step beyond either end is held at that end.
    const int last = Count() - 1;
    int target = i;
    switch (lMode) {
    case rmToBack:
        target = 0;
        break;
    case rmToFront:
        target = last;
        break;
    case rmBackOne:
        target = std::max(i - 1, 0);
        break;
    case rmForwardOne:
        target = std::min(i + 1, last);
        break;
    }
    if (target == i) return;
    FItems.erase(FItems.begin() + i);
    FItems.insert(FItems.begin() + target, lShape);
}

bool TvxAnnotationPage::IsActive() const {
    return FDocument && FDocument->ActivePage() == this;
}

void TvxAnnotationPage::DrawShape(TvxAnnotationShape& lShape, TvxAnnotationCanvas& lCanvas) {
    // One broken shape must not keep the others from being drawn.
    try {
        lShape.Draw(lCanvas);
    } catch (const std::exception&) {
    }
}

// Pages other than the active one draw nothing, so a change on a hidden page cannot appear over
// the visible one.
void TvxAnnotationPage::Draw(TvxAnnotationCanvas& lCanvas, bool lDrawInvisible) {
    if (!IsActive()) return;
    for (TvxAnnotationShape* s : FItems)
        if (s->Visible() || lDrawInvisible) DrawShape(*s, lCanvas);
}

// No test for the active page, so any page can be printed, and shapes switched to invisible are
// left out without an option to include them.
void TvxAnnotationPage::Print(TvxAnnotationCanvas& lCanvas) {
    for (TvxAnnotationShape* s : FItems)
        if (s->Visible()) DrawShape(*s, lCanvas);
}

void TvxAnnotationPage::Invalidate(TvxAnnotationCanvas& lCanvas, const TRectF& lDocRect, bool lNeedClear,
                                   TvxAnnotationShape* lAdditionalShape, bool lDrawInvisible) {
    if (!IsActive()) return;
    // Widened by one unit on each side to catch edges drawn just beyond the given area, then cut
    // at the origin: 0.5..10 becomes -0.5..11 and finally 0..11.
    TRectF area = lDocRect.Inflate(1, 1);
    area.Left = std::max(area.Left, 0.0f);
    area.Top = std::max(area.Top, 0.0f);
    // Clearing wipes every shape in the area, not just the changed one, so all that touch it are
    // drawn again, in list order to keep the stacking. The additional shape is one the list need
    // not contain; it comes last and so lies on top.
    if (lNeedClear) lCanvas.ClearRect(area, TAlphaColors::Null);
    for (TvxAnnotationShape* s : FItems)
        if ((s->Visible() || lDrawInvisible) && s->GetBounds().IntersectsWith(area)) DrawShape(*s, lCanvas);
    if (lAdditionalShape && (lAdditionalShape->Visible() || lDrawInvisible) &&
        lAdditionalShape->GetBounds().IntersectsWith(area))
        DrawShape(*lAdditionalShape, lCanvas);
}

TRectF TvxAnnotationPage::GetTranspalentBoundsRect() const {
    TRectF result;
    for (TvxAnnotationShape* s : FItems) {
        if (!s->Visible()) continue;
        const IvxAnnotationPen* pen = s->LineStyle();
        const IvxAnnotationBrush* brush = s->FillStyle();
        const IvxAnnotationTextFont* font = s->TextFontStyle();
        // One see-through part is enough: an alpha below 255 in a pen that has a width, a solid
        // brush or the font. A pen of width 0 does not count, as it draws nothing.
        const bool translucent = (pen && pen->GetWidth() > 0 && AlphaOf(pen->GetColor()) < 255) ||
                                 (brush && brush->GetStyle() == bsSolid && AlphaOf(brush->GetColor()) < 255) ||
                                 (font && AlphaOf(font->GetColor()) < 255);
        if (translucent) result = TRectF::Union(result, s->GetBounds());
    }
    return result;
}

// Shapes are written from back to front. Loading appends them in the same order, which restores
// the stacking without a field for it.
void TvxAnnotationPage::Save(TvxAnnotationWriter& lWriter) const {
    lWriter.WriteInt(FPageIndex);
    lWriter.WriteInt(Count());
    for (TvxAnnotationShape* s : FItems)
        s->Save(lWriter);
}

// ---------------------------------------------------------------- document

TvxAnnotationDocument::TvxAnnotationDocument(int32_t lUserID, TGetUserCNEvent lOnGetUserCN, int lBitmapQuality)
    : FUserID(lUserID), FBitmapQuality(lBitmapQuality), FOnGetUserCN(std::move(lOnGetUserCN)) {
    FSize = TSizeF{cAnnotationVirtualSize, cAnnotationVirtualSize};
    Clear();
}

TvxAnnotationDocument::~TvxAnnotationDocument() {
    FreePages();
}

// The handler runs while the pages still exist and may look at them. The active page is reset
// before the pages are freed, so it does not dangle, and Clear and Load must create a page
// afterwards. Resources stay, which is why a later Load can meet some it already holds.
void TvxAnnotationDocument::FreePages() {
    if (OnDeleteAnnotationPage)
        for (auto& p : FPages)
            OnDeleteAnnotationPage(this, p.get());
    FActivePage = nullptr;
    FPages.clear();
}

// A size below 2 counts as 1, so the divisions further down cannot meet a zero.
void TvxAnnotationDocument::Initialize(float lWidth, float lHeight) {
    const float w = lWidth < 2 ? 1 : lWidth;
    const float h = lHeight < 2 ? 1 : lHeight;
    // Shapes present before the real size is known are adapted once: going from a width of 1000 to
    // 500 gives sx = 0.5 and moves x = 100 to 50. The flag prevents a second adaptation; later
    // calls change the size and the factors but not the shapes. A size of zero or less does not
    // use up this one chance.
    if (lWidth > 0 && lHeight > 0 && (w != FSize.Width || h != FSize.Height) && !FScaledInitially) {
        const float sx = w / FSize.Width, sy = h / FSize.Height;
        for (auto& page : FPages)
            for (int i = 0; i < page->Count(); ++i)
                page->GetItem(i)->Scale(TPointF(0, 0), sx, sy);
        FScaledInitially = true;
    }
    FSize = TSizeF{w, h};
    FVirtualToClientScaleX = w / cAnnotationVirtualSize;
    FVirtualToClientScaleY = h / cAnnotationVirtualSize;
    // The single factors are plain averages and not inverses of each other: with 0.5 across and 2
    // down this one is 1.25, and the opposite direction, from 2 and 0.5, is 1.25 as well. Exact
    // conversion has to use the separate X and Y factors.
    FVirtualToClientScale = (FVirtualToClientScaleX + FVirtualToClientScaleY) / 2;
    FClientToVirtualScaleX = cAnnotationVirtualSize / w;
    FClientToVirtualScaleY = cAnnotationVirtualSize / h;
    FClientToVirtualScale = (FClientToVirtualScaleX + FClientToVirtualScaleY) / 2;
}

// Leaves one empty, active page, so the document has a page to draw on right from its constructor.
void TvxAnnotationDocument::Clear() {
    FreePages();
    PagesNeeded(1);
    FActivePage = FPages.front().get();
}

// -1 clears all pages. The pages themselves remain, and so do pointers to them, but numbering
// restarts, so an id seen before can come up again for a new shape.
void TvxAnnotationDocument::ClearPage(int32_t lPage) {
    for (auto& p : FPages)
        if (lPage == -1 || p->PageIndex() == lPage) {
            p->Clear();
            p->ResetShapeIDs();
        }
}

// Adds pages and removes none: with 2 pages a count of 5 appends the indexes 2, 3 and 4, while a
// count of 1 does nothing. Each index equals the position in the list, which GetPage relies on.
void TvxAnnotationDocument::PagesNeeded(int32_t lCount) {
    while (PageCount() < lCount)
        FPages.push_back(std::make_unique<TvxAnnotationPage>(this, PageCount()));
}

// Creates the pages up to the index, so activating page 4 in a document with one page adds four.
// Callers with an index from outside must limit it first. A negative index keeps the active page.
void TvxAnnotationDocument::SetActivePageIndex(int32_t lIndex) {
    if (lIndex < 0) return;
    PagesNeeded(lIndex + 1);
    FActivePage = FPages[size_t(lIndex)].get();
}

int32_t TvxAnnotationDocument::GetActivePageIndex() const {
    for (size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i].get() == FActivePage) return int32_t(i);
    return -1;
}

// Creates nothing, unlike SetActivePageIndex: an index outside the list answers null.
TvxAnnotationPage* TvxAnnotationDocument::GetPage(int32_t lIndex) const {
    return lIndex >= 0 && lIndex < PageCount() ? FPages[size_t(lIndex)].get() : nullptr;
}

bool TvxAnnotationDocument::HasAnnotations(int32_t lPageNum) const {
    for (int32_t i = 0; i < PageCount(); ++i)
        if ((lPageNum == -1 || lPageNum == i) && !FPages[size_t(i)]->IsEmpty()) return true;
    return false;
}

// Looks at the shapes only if there is a single page; a document with two pages counts as not
// empty even if both have no shapes. HasAnnotations is the one to ask about shapes.
bool TvxAnnotationDocument::IsEmpty() const {
    return FPages.empty() || (FPages.size() == 1 && FPages.front()->IsEmpty());
}

// Resources come first, so that image shapes find their pictures when read back. Pointers come
// last, where Load treats them as optional and accepts a stream that ends after the pages.
TBytes TvxAnnotationDocument::SaveToByteArray(const std::vector<TvxAnnotationPointerData>& lPointers) const {
    const std::unique_ptr<TvxAnnotationWriter> w = CreateWriter();
    w->WriteInt(ResourceCount());
    for (const auto& r : FResources)
        r->Save(*w);
    w->WriteInt(PageCount());
    for (const auto& p : FPages)
        p->Save(*w);
    w->WriteInt(int32_t(lPointers.size()));
    for (const TvxAnnotationPointerData& p : lPointers) {
        w->WriteInt(p.UserID);
        w->WriteInt(p.PointerID);
        w->WriteUnicodeString(p.UserName);
        w->WritePoint(p.Position);
        w->WriteBool(p.Visible);
    }
    return w->ToByteArray();
}

void TvxAnnotationDocument::Save(TStream& lStream, const std::vector<TvxAnnotationPointerData>& lPointers) const {
    lStream.WriteBytes(SaveToByteArray(lPointers));
}

void TvxAnnotationDocument::Save(const String& lFileName,
                                 const std::vector<TvxAnnotationPointerData>& lPointers) const {
    TFileStream f(lFileName, fmCreate);
    Save(f, lPointers);
}

void TvxAnnotationDocument::LoadFromString(const TBytes& lBytes, std::vector<TvxAnnotationPointerData>& lPointers) {
    // An empty buffer changes nothing, neither pages nor pointers; Load, in contrast, discards
    // both before it reads.
    if (lBytes.empty()) return;
    const std::unique_ptr<TvxAnnotationReader> r = CreateReader(lBytes);
    Load(*r, lPointers);
}

void TvxAnnotationDocument::Load(const String& lFileName, std::vector<TvxAnnotationPointerData>& lPointers) {
    TFileStream f(lFileName, fmOpenRead | fmShareDenyWrite);
    TvxAnnotationReader r(f, this, FVirtualToClientScaleX, FVirtualToClientScaleY);
    Load(r, lPointers);
}

void TvxAnnotationDocument::Load(TvxAnnotationReader& lReader, std::vector<TvxAnnotationPointerData>& lPointers) {
    FreePages();
    lPointers.clear();
    try {
        const int32_t resources = lReader.ReadInt();
        for (int32_t i = 0; i < resources; ++i) {
            // Read completely even if it turns out to be held already, since the pages start after
            // the last resource. Until it is released to the document the unique_ptr frees it,
            // also when reading fails.
            auto r = std::make_unique<TvxAnnotationResource>(this, lReader);
            // Every key frame lists the resources again: one already held is kept, not held twice.
            if (!FindResource(r->UserID(), r->ResourceID())) AddSharedResource(r.release());
        }
        const int32_t pages = lReader.ReadInt();
        for (int32_t i = 0; i < pages; ++i) {
            lReader.ReadInt(); // the page's index: pages are appended in stream order
            auto page = std::make_unique<TvxAnnotationPage>(this, PageCount());
            TvxAnnotationPage* p = page.get();
            FPages.push_back(std::move(page));
            // FreePages left no active page, so the first page read becomes the active one, before
            // its shapes are added.
            if (!FActivePage) FActivePage = p;
            const int32_t shapes = lReader.ReadInt();
            for (int32_t s = 0; s < shapes; ++s)
                p->Add(lReader.ReadShape());
        }
        if (!lReader.Eof()) {
            const int32_t count = lReader.ReadInt();
            // A count outside 1..100 skips the block without an error. The pointers are collected
            // in a local list and handed over when all are read, so the caller does not get a part
            // of them.
            if (count >= 1 && count <= 100) {
                std::vector<TvxAnnotationPointerData> pointers;
                for (int32_t i = 0; i < count; ++i) {
                    TvxAnnotationPointerData d;
                    d.UserID = lReader.ReadInt();
                    d.PointerID = lReader.ReadInt();
                    d.UserName = lReader.ReadUnicodeString();
                    d.Position = lReader.ReadPoint();
                    d.Visible = lReader.ReadBool();
                    pointers.push_back(d);
                }
                lPointers = std::move(pointers);
            }
        }
    } catch (const EReadError&) {
        // A stream cut short keeps the pages and resources read so far.
        lPointers.clear();
    }
    // Needed when the stream had no pages or ended before the first one: the rest of the program
    // can then still count on an active page.
    if (FPages.empty()) PagesNeeded(1);
    if (!FActivePage) FActivePage = FPages.front().get();
}

// The id comes from a counter shared by all documents of the process, so two documents of the same
// user do not give one id to two pictures. The document stays the owner of the returned pointer,
// which remains valid while the list grows.
TvxAnnotationResource* TvxAnnotationDocument::AddSharedResource(const TvxAnnotationBitmapResource& lBitmap) {
    auto r = std::make_unique<TvxAnnotationResource>(this, FBitmapQuality, lBitmap, ++GResourceCounter, FUserID);
    FResources.push_back(std::move(r));
    return FResources.back().get();
}

// Takes ownership at once, so the resource is freed even if the list cannot grow. Whether the id
// is already present is for the caller to check, as Load does with FindResource.
void TvxAnnotationDocument::AddSharedResource(TvxAnnotationResource* lResource) {
    std::unique_ptr<TvxAnnotationResource> owned(lResource);
    if (!owned) return;
    // A loaded resource of our own moves the counter past it, so a new one never repeats its id; an id no
    // session reaches (another's stream may say anything) leaves it, so our next picture's id can still be
    // written.
    if (owned->UserID() == FUserID && owned->ResourceID() < cMaxMovedResourceID) {
        // Raises the counter and does not lower it: at 3, a loaded id 8 makes it 8, and the next
        // picture gets 9. If another thread changes it meanwhile, the failed exchange puts the new
        // value into seen, and the loop ends once that has reached the id.
        int32_t seen = GResourceCounter.load();
        while (seen < owned->ResourceID() && !GResourceCounter.compare_exchange_weak(seen, owned->ResourceID())) {
        }
    }
    FResources.push_back(std::move(owned));
}

// Frees the resource. Image shapes refer to it by plain pointer, so none may still use it when
// this is called.
void TvxAnnotationDocument::DeleteSharedResource(TvxAnnotationResource* lResource) {
    std::erase_if(FResources, [&](const auto& r) { return r.get() == lResource; });
}

// Both ids have to match, as the resource counter runs separately in each participant's process.
TvxAnnotationResource* TvxAnnotationDocument::FindResource(int32_t lUserID, int32_t lResourceID) const {
    for (const auto& r : FResources)
        if (r->UserID() == lUserID && r->ResourceID() == lResourceID) return r.get();
    return nullptr;
}

// Without a handler the answer is an empty string.
String TvxAnnotationDocument::GetUserCN() {
    String cn;
    if (FOnGetUserCN) FOnGetUserCN(this, cn);
    return cn;
}

void TvxAnnotationDocument::ShapeDeleted(TvxAnnotationShape* lShape) {
    if (OnDeleteAnnotationShape) OnDeleteAnnotationShape(this, lShape);
}

// The reader gets the document in changeable form because reading may add to it: a pasted image
// brings its own picture. It takes the scale valid now, so a reader made before a change of size
// would still convert with the old factors.
std::unique_ptr<TvxAnnotationReader> TvxAnnotationDocument::CreateReader(const TBytes& lBuffer) const {
    return std::make_unique<TvxAnnotationReader>(lBuffer, const_cast<TvxAnnotationDocument*>(this),
                                                 FVirtualToClientScaleX, FVirtualToClientScaleY);
}

std::unique_ptr<TvxAnnotationWriter> TvxAnnotationDocument::CreateWriter() const {
    return std::make_unique<TvxAnnotationWriter>(false, FClientToVirtualScaleX, FClientToVirtualScaleY);
}

// Gives a writer created earlier the present factors, for use after Initialize has changed the
// size; otherwise its virtual units would be computed from the former one.
void TvxAnnotationDocument::UpdateWriter(TvxAnnotationWriter& lWriter) const {
    lWriter.SetScale(FClientToVirtualScaleX, FClientToVirtualScaleY);
}
