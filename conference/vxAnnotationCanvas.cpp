// The annotation canvas paints with the control layer's canvas straight into the target picture's pixels.
#include <algorithm>
#include <cmath>

#include "conference/vxShares.h"
#include "platform/fmx/FMX.PixelCanvas.h"

TvxAnnotationCanvas::TvxAnnotationCanvas(TvxBitmap& lTarget) : FTarget(&lTarget) {}

// EndScene unmaps the target's pixels, so the target must still exist when a canvas with an open
// scene is destroyed.
TvxAnnotationCanvas::~TvxAnnotationCanvas() {
    if (GetInScene()) EndScene();
}

// The old scene has to end before the pointer changes, because EndScene unmaps through FTarget and
// would otherwise reach the new bitmap. The bitmap is not owned and must outlive its use here.
void TvxAnnotationCanvas::SetTarget(TvxBitmap& lTarget) {
    if (GetInScene()) EndScene();
    FTarget = &lTarget;
}

// Maps the target's pixels and opens a canvas on a surface laid over them, so drawing lands in the
// target without a copy back. The drawing methods do nothing while FCanvas is null.
void TvxAnnotationCanvas::BeginScene(const TRect& lClip) {
    if (GetInScene()) EndScene();
    FClip = lClip;
    if (!FTarget->Map(TMapAccess::ReadWrite, FPixels)) return;
    FSurface = CreateBitmapOverPixels(FPixels.Data, FPixels.Width, FPixels.Height, FPixels.Pitch, !FTransparentTarget);
    if (!FSurface) return;
    FCanvas = &FSurface->Canvas();
    if (!FCanvas->BeginScene()) {
        FCanvas = nullptr;
        FSurface.reset();
        return;
    }
    // A positive height marks rows stored from the bottom up, so everything drawn has to be
    // mirrored vertically.
    FFlipped = FTarget->HeaderHeight() > 0;
    FCanvasState = FCanvas->SaveState();
    // lClip is in target pixels, so it is applied under the identity matrix. ApplyMatrix brings in
    // the drawing matrix only afterwards; the other way round the clip would be scaled and moved
    // with it.
    FCanvas->SetMatrix(TMatrix::Identity());
    const TRectF clip(float(lClip.Left), float(lClip.Top), float(lClip.Right), float(lClip.Bottom));
    if (FFlipped) {
        const float h = float(FPixels.Height);
        // Top and bottom change places in the mirror: at a height of 100, a clip from 10 to 30
        // becomes 70 to 90.
        FCanvas->IntersectClipRect(TRectF(clip.Left, h - clip.Bottom, clip.Right, h - clip.Top));
    } else {
        FCanvas->IntersectClipRect(clip);
    }
    ApplyMatrix();
}

// Undoes BeginScene in reverse order. The surface lies over the mapped pixels, so it must be gone
// before they are unmapped.
void TvxAnnotationCanvas::EndScene() {
    if (!FCanvas) return;
    FCanvas->RestoreState(FCanvasState);
    FCanvasState = nullptr;
    FCanvas->EndScene();
    FCanvas = nullptr;
    FSurface.reset();
    FTarget->Unmap(FPixels);
}

void TvxAnnotationCanvas::ApplyMatrix() {
    if (!FCanvas) return;
    // The factors work from left to right: first FMatrix, then the mirror, then the shift back
    // into the picture. At a height of 100, y = 10 becomes -10 and then 90.
    if (FFlipped)
        FCanvas->SetMatrix(FMatrix * TMatrix::CreateScaling(1, -1) *
                           TMatrix::CreateTranslation(0, float(FPixels.Height)));
    else
        FCanvas->SetMatrix(FMatrix);
}

// Replaces the scale and leaves the translation alone. With an FImageScale of 2, a scale of 3 is
// stored as 1.5.
void TvxAnnotationCanvas::SetScale(float lScaleX, float lScaleY) {
    FMatrix.m11 = lScaleX / FImageScale;
    FMatrix.m22 = lScaleY / FImageScale;
    ApplyMatrix();
}

// Adds to the present translation instead of replacing it, so repeated calls accumulate. The shift
// is in units after scaling.
void TvxAnnotationCanvas::SetTranslate(float lX, float lY) {
    FMatrix.m31 += lX;
    FMatrix.m32 += lY;
    ApplyMatrix();
}

void TvxAnnotationCanvas::ConcatScale(float lX, float lY) {
    FMatrix = TMatrix::CreateScaling(lX / FImageScale, lY / FImageScale) * FMatrix;
    ApplyMatrix();
}

// The shift goes in front of FMatrix and is therefore scaled by it: at a scale of 2, an lX of 5
// moves the drawing by 10, where SetTranslate would move it by 5.
void TvxAnnotationCanvas::ConcatTranslate(float lX, float lY) {
    FMatrix = TMatrix::CreateTranslation(lX, lY) * FMatrix;
    ApplyMatrix();
}

// Uses FCanvas without a check, so callers must have tested it first.
void TvxAnnotationCanvas::Stroke(TAlphaColor lColor, float lWidth) {
    TStrokeBrush& s = FCanvas->Stroke;
    s.Kind = TBrushKind::Solid;
    s.Color = lColor;
    s.Thickness = lWidth;
    s.Cap = TStrokeCap::Round;
    s.Join = TStrokeJoin::Round;
    s.Dash = TStrokeDash::Solid;
}

void TvxAnnotationCanvas::ClearRect(const TRectF& lRect, TAlphaColor lColor) {
    if (FCanvas) FCanvas->ClearRect(lRect, lColor);
}

void TvxAnnotationCanvas::DrawLine(TAlphaColor lColor, float lWidth, const TPointF& lP1, const TPointF& lP2) {
    if (!FCanvas) return;
    Stroke(lColor, lWidth);
    FCanvas->DrawLine(lP1, lP2, 1);
}

void TvxAnnotationCanvas::DrawRect(TAlphaColor lColor, float lWidth, const TRectF& lRect) {
    if (!FCanvas) return;
    Stroke(lColor, lWidth);
    FCanvas->DrawRect(lRect, 1);
}

void TvxAnnotationCanvas::DrawEllipse(TAlphaColor lColor, float lWidth, const TRectF& lRect) {
    if (!FCanvas) return;
    Stroke(lColor, lWidth);
    FCanvas->DrawEllipse(lRect, 1);
}

void TvxAnnotationCanvas::DrawPath(TAlphaColor lColor, float lWidth, const TPathData& lPath) {
    if (!FCanvas) return;
    Stroke(lColor, lWidth);
    FCanvas->DrawPath(lPath, 1);
}

void TvxAnnotationCanvas::FillRect(TAlphaColor lColor, const TRectF& lRect) {
    if (!FCanvas) return;
    FCanvas->Fill = TBrush(TBrushKind::Solid, lColor);
    FCanvas->FillRect(lRect, 1);
}

void TvxAnnotationCanvas::FillEllipse(TAlphaColor lColor, const TRectF& lRect) {
    if (!FCanvas) return;
    FCanvas->Fill = TBrush(TBrushKind::Solid, lColor);
    FCanvas->FillEllipse(lRect, 1);
}

void TvxAnnotationCanvas::DrawBitmap(const TBitmap& lBitmap, const TRectF& lSrcRect, const TRectF& lDstRect) {
    if (FCanvas) FCanvas->DrawBitmap(lBitmap, lSrcRect, lDstRect, 1);
}

// The canvas is a parameter so that direct drawing and the printer's picture share the same font,
// brush and alignment.
void TvxAnnotationCanvas::FillText(TCanvas& lCanvas, const String& lText, const TFont& lFont, TAlphaColor lColor,
                                   const TRectF& lRect) {
    lCanvas.Font = lFont;
    lCanvas.Fill = TBrush(TBrushKind::Solid, lColor);
    lCanvas.FillText(lRect, lText, true, 1, {}, TTextAlign::Leading, TTextAlign::Leading);
}

void TvxAnnotationCanvas::DrawText(const String& lText, const TFont& lFont, TAlphaColor lColor, const TRectF& lRect) {
    if (!FCanvas) return;
    if (!FPrinterMode) {
        FillText(*FCanvas, lText, lFont, lColor, lRect);
        return;
    }
    // A printer gets the text as a picture of the size it takes on the page, halved when that is very large.
    const float w = lRect.Width() * FMatrix.m11;
    const float h = lRect.Height() * FMatrix.m22;
    // A text area of 2000 by 1000 exceeds the limit, so its picture is made 1000 by 500 and
    // stretched back when it is drawn.
    const float factor = w * h >= 1000000.0f ? 2.0f : 1.0f;
    const int bw = int(w / factor), bh = int(h / factor);
    // An area that comes to less than one whole pixel in either direction draws nothing.
    if (bw <= 0 || bh <= 0) return;
    TBitmap picture(bw, bh);
    TCanvas& pc = picture.Canvas();
    if (pc.BeginScene()) {
        // The picture holds only the text, so its rectangle starts at 0, 0 and the page position
        // is left to the DrawBitmap below.
        pc.SetMatrix(TMatrix::CreateScaling(FMatrix.m11 / factor, FMatrix.m22 / factor));
        FillText(pc, lText, lFont, lColor, TRectF(0, 0, lRect.Width(), lRect.Height()));
        pc.EndScene();
    }
    TCanvasSaveState* state = FCanvas->SaveState();
    // The destination rectangle is already multiplied by the scale, so FMatrix must not be in
    // force here or it would count twice. RestoreState brings it back.
    FCanvas->SetMatrix(FFlipped ? TMatrix::CreateScaling(1, -1) * TMatrix::CreateTranslation(0, float(FPixels.Height))
                                : TMatrix::Identity());
    FCanvas->DrawBitmap(picture, TRectF(0, 0, float(bw), float(bh)),
                        TRectF(lRect.Left * FMatrix.m11, lRect.Top * FMatrix.m22, lRect.Right * FMatrix.m11,
                               lRect.Bottom * FMatrix.m22),
                        1);
    FCanvas->RestoreState(state);
}

// Point and path must be in the same coordinates. FMatrix plays no part, and no scene has to be
// open.
bool TvxAnnotationCanvas::PointInPath(const TPointF& lPoint, const TPathData& lPath) const {
    return PathFillContainsPoint(lPath, lPoint);
}

bool TvxAnnotationCanvas::PointOnPath(const TPointF& lPoint, const TPathData& lPath, float lWidth) const {
    return PathStrokeCoversPoint(lPath, lPoint, lWidth);
}
