/*
 * Draws an annotator's pointer as an animated sprite with a fading name label, either in a form of
 * its own or in a paint box inside a parent control. The constructor renders the frames into one
 * sheet, and PaintFrame later copies a single cell of it. Move stores the location and leads to
 * Place, which positions the surface and asks for a repaint; the timer leads to Step, which picks
 * the frame and starts the fade. The label's alpha is shared: Move and Step set its direction,
 * PaintFrame advances it.
 */
#include "share/annotation/FMX.vxAnnotationPointer.h"

#include <chrono>
#include <cmath>

#include "platform/fmx/FMX.PixelCanvas.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Composition.h"
#include "platform/screen/WindowShape.h"
#include "platform/screen/Windows.h"
#include "share/annotation/FMX.vxAnnotationWindow.h"

namespace {

struct TSpriteRow {
    int32_t Id;
    TvxPointerSpriteSettings Settings;
};
// The program's sheets: frame size, frames, columns, hot spot, interval, scale.
const TSpriteRow cSprites[] = {
    {1, {50, 50, 18, 6, 25, 25, 20, 1}}, {4, {40, 40, 30, 6, 9, 3, 40, 1}}, {5, {60, 60, 24, 6, 29, 24, 40, 1}},
    {6, {56, 56, 1, 1, 8, 2, 40, 2}},    {7, {56, 56, 1, 1, 7, 2, 40, 2}},  {8, {56, 56, 1, 1, 12, 2, 40, 2}},
};
constexpr float cLabelWidth = 200, cLabelHeight = 20;
constexpr float cLabelFontSize = 11;
constexpr uint32_t cFadeMs = 2000;

uint64_t SystemTicks() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Scales the points before moving them by lOffset, so shapes are written in shown pixels. The tip
// {8, 2} at scale 2 lands on sheet pixel (16, 4) and, shown at half size, is back at (8, 2).
TPathData Polygon(std::initializer_list<TPointF> lPoints, float lScale, TPointF lOffset = {}) {
    TPathData p;
    bool first = true;
    for (const TPointF& q : lPoints) {
        const TPointF s(lOffset.X + q.X * lScale, lOffset.Y + q.Y * lScale);
        if (first)
            p.MoveTo(s);
        else
            p.LineTo(s);
        first = false;
    }
    p.ClosePath();
    return p;
}

// The frames of one sheet, drawn here: the arrow, triangle and hand are still; the others pulse.
void DrawFrame(TCanvas& c, int32_t lId, int32_t lFrame, int32_t lFrames, const TRectF& r, float s) {
    c.Stroke.Kind = TBrushKind::Solid;
    c.Stroke.Thickness = s;
    c.Stroke.Color = 0xFF000000;
    c.Fill.Kind = TBrushKind::Solid;
    switch (lId) {
    case 6: // arrow, tip at (8, 2)
        c.Fill.Color = 0xFFFFFFFF;
        c.FillPath(Polygon({{8, 2}, {8, 22}, {13, 17}, {17, 26}, {20, 25}, {16, 16}, {23, 16}}, s, r.TopLeft()), 1);
        c.DrawPath(Polygon({{8, 2}, {8, 22}, {13, 17}, {17, 26}, {20, 25}, {16, 16}, {23, 16}}, s, r.TopLeft()), 1);
        break;
    case 7: // triangle, tip at (7, 2)
        c.Fill.Color = 0xFFFF3030;
        c.FillPath(Polygon({{7, 2}, {24, 12}, {12, 17}}, s, r.TopLeft()), 1);
        c.DrawPath(Polygon({{7, 2}, {24, 12}, {12, 17}}, s, r.TopLeft()), 1);
        break;
    case 8: // hand with its finger up, tip at (12, 2)
        c.Fill.Color = 0xFFFFE0B0;
        c.FillPath(
            Polygon({{10, 2}, {14, 2}, {14, 12}, {22, 13}, {22, 25}, {6, 25}, {6, 14}, {10, 14}}, s, r.TopLeft()), 1);
        c.DrawPath(
            Polygon({{10, 2}, {14, 2}, {14, 12}, {22, 13}, {22, 25}, {6, 25}, {6, 14}, {10, 14}}, s, r.TopLeft()), 1);
        break;
    default: { // a ring that grows and shrinks about the hot spot
        const float phase = lFrames > 1 ? float(lFrame) / float(lFrames) : 0;
        // The factor stays between 0.05 and 0.45 of the width, so the circle never leaves its
        // cell: at most 22.5 pixels in a frame 50 wide.
        const float radius = (0.25f + 0.2f * std::sin(phase * 6.2831853f)) * r.Width();
        const TPointF centre = r.CenterPoint();
        c.Fill.Color = 0xA0FF2020;
        c.FillEllipse(TRectF(centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius), 1);
        break;
    }
    }
}

std::unique_ptr<TBitmap> MakeSheet(int32_t lId, const TvxPointerSpriteSettings& lS) {
    // Rounds up so that a partly filled last row gets its space: 30 frames in 6 columns need 35 /
    // 6 = 5 rows, 31 would need 6.
    const int rows = (lS.FrameCount + lS.ColCount - 1) / std::max(lS.ColCount, 1);
    auto sheet = std::make_unique<TBitmap>(lS.FrameWidth * lS.ColCount, lS.FrameHeight * std::max(rows, 1));
    TCanvas& c = sheet->Canvas();
    if (!c.BeginScene()) return sheet;
    c.Clear(0);
    for (int i = 0; i < lS.FrameCount; ++i) {
        const float x = float(i % lS.ColCount * lS.FrameWidth), y = float(i / lS.ColCount * lS.FrameHeight);
        DrawFrame(c, lId, i, lS.FrameCount, TRectF(x, y, x + float(lS.FrameWidth), y + float(lS.FrameHeight)),
                  float(lS.Scale));
    }
    c.EndScene();
    return sheet;
}

} // namespace

// An id without a row gets a single frame of 32 by 32 with the hot spot at (0, 0). DrawFrame's
// default case then gives it a still circle of radius 0.25 * 32 = 8.
TvxPointerSpriteSettings PointerSpriteSettings(int32_t lPointerID) {
    for (const TSpriteRow& row : cSprites)
        if (row.Id == lPointerID) return row.Settings;
    return {};
}

bool HasPointerSprite(int32_t lPointerID) {
    for (const TSpriteRow& row : cSprites)
        if (row.Id == lPointerID) return true;
    return false;
}

// The part common to both kinds of pointer: sheet, sizes and timer, but no surface. Until a form
// or a paint box is added, Step returns at once and nothing is shown.
TvxAnnotationPointerSprite::TvxAnnotationPointerSprite(int32_t lAnnotatorID, int32_t lPointerID,
                                                       const String& lAnnotatorName, bool lHideOnAppMinimize,
                                                       bool lKeepOnTop)
    : Ticks(SystemTicks), FAnnotatorID(lAnnotatorID), FPointerID(lPointerID), FAnnotatorName(lAnnotatorName),
      FHideOnAppMinimize(lHideOnAppMinimize), FKeepOnTop(lKeepOnTop) {
    FSettings = PointerSpriteSettings(lPointerID);
    FFilmStrip = MakeSheet(lPointerID, FSettings);
    FFrameCount = std::max(FSettings.FrameCount, 1);
    FColCount = std::max(FSettings.ColCount, 1);
    FInterval = FSettings.Interval;
    // The sign of the interval becomes the playing direction, its size the frame time. Zero turns
    // into 10 milliseconds, which keeps the later divisions by FInterval defined.
    FFrameDelta = FInterval < 0 ? -1 : 1;
    FInterval = FInterval == 0 ? 10 : std::abs(FInterval);
    // Turns sheet pixels into shown ones: 56 by 56 at scale 2 becomes 28 by 28. The hot spot is
    // already in shown pixels and stays unscaled.
    const float scale = float(std::max(FSettings.Scale, 1));
    FFrameSize = TSize{int32_t(std::lround(float(FSettings.FrameWidth) / scale)),
                       int32_t(std::lround(float(FSettings.FrameHeight) / scale))};
    FHotSpot = {FSettings.HotSpotX, FSettings.HotSpotY};
    // The fade delay counted in frames: 2000 / 40 = 50 at an interval of 40 milliseconds.
    FFadeAfter = int32_t(cFadeMs) / FInterval;
    FLayerSize = FFrameSize;
    FHasLabel = !FAnnotatorName.empty();
    if (FHasLabel) {
        // A one-pixel bitmap lends its canvas for measuring, as no surface exists yet. If no scene
        // starts, the label keeps the box of 200 by 20.
        TBitmap probe(1, 1);
        TCanvas& c = probe.Canvas();
        c.Font.Family = u"Tahoma";
        c.Font.Size = cLabelFontSize;
        TRectF box(0, 0, cLabelWidth, cLabelHeight);
        if (c.BeginScene()) {
            c.MeasureText(box, FAnnotatorName, false, {}, TTextAlign::Leading, TTextAlign::Leading);
            c.EndScene();
        }
        const float w = std::ceil(box.Width()), h = box.Height();
        // The label sits right of the frame and widens the layer, whose height stays that of the
        // frame. Text 14 high beside a frame of 28 starts at (28 - 14) / 2 = 7.
        FLayerSize.cx += int32_t(w);
        const float top = std::max(0.0f, (float(FFrameSize.Height()) - h) / 2);
        FTextRect = TRectF(float(FFrameSize.Width()), top, float(FFrameSize.Width()) + w, top + h);
    }
    if (FFrameCount > 1 || FHasLabel) {
        FTimer = std::make_unique<TTimer>();
        FTimer->SetInterval(uint32_t(FInterval));
        FTimer->OnTimer = MakeMethod(this, &TvxAnnotationPointerSprite::TimerTick);
    }
}

TvxAnnotationPointerSprite::TvxAnnotationPointerSprite(int32_t lAnnotatorID, int32_t lPointerID,
                                                       const String& lAnnotatorName, bool lHideOnAppMinimize,
                                                       bool lKeepOnTop, TFmxObject* lOwnerLayer)
    : TvxAnnotationPointerSprite(lAnnotatorID, lPointerID, lAnnotatorName, lHideOnAppMinimize, lKeepOnTop) {
    FComposited = IsCompositingManagerRunning();
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBorderStyle(TFormBorderStyle::None);
    FForm->SetFormStyle(TFormStyle::StayOnTop);
    FForm->SetBorderIcons({});
    FForm->SetSkipTaskbar(true);
    FForm->SetShowActivated(false);
    FForm->SetTransparency(true);
    FForm->SetCaption(u"Annotation pointer");
    // Shaped before the window is mapped: a window manager reads the shape when it takes the window on and
    // misses a change made while it does, which would leave its frame taking the clicks.
    FForm->OnShow = [this](TObject*) { ShapeForm(); };
    FForm->SetBounds(0, 0, FLayerSize.Width(), FLayerSize.Height());
    auto* box = new TPaintBox(FForm.get());
    box->SetParent(FForm.get());
    box->SetAlign(TAlignLayout::Client);
    box->SetHitTest(false);
    box->OnPaint = [this](TObject*, TCanvas* lCanvas, const TRectF&) {
        PaintFrame(*lCanvas);
        // Painted, the window is mapped: in a frame by now if a window manager frames it.
        ShapeInputInFrame();
    };
    (void)lOwnerLayer; // the pointer windows stay above every window of the program
}

std::unique_ptr<TvxAnnotationPointerSprite>
TvxAnnotationPointerSprite::CreateLocalPointer(int32_t lAnnotatorID, int32_t lPointerID, const String& lAnnotatorName,
                                               bool lHideOnAppMinimize, bool lKeepOnTop, TControl* lParent) {
    std::unique_ptr<TvxAnnotationPointerSprite> p(
        new TvxAnnotationPointerSprite(lAnnotatorID, lPointerID, lAnnotatorName, lHideOnAppMinimize, lKeepOnTop));
    if (lParent) {
        p->FParent = lParent;
        p->FPaintBox = new TPaintBox(lParent);
        p->FPaintBox->SetParent(lParent);
        p->FPaintBox->SetHitTest(false);
        p->FPaintBox->SetVisible(false);
        p->FPaintBox->SetBounds(0, 0, float(p->FLayerSize.Width()), float(p->FLayerSize.Height()));
        // The paint handler holds a plain pointer to the sprite. The destructor therefore deletes
        // the box while the parent lives; a parent that goes first takes the box with it.
        TvxAnnotationPointerSprite* self = p.get();
        p->FPaintBox->OnPaint = [self](TObject*, TCanvas* lCanvas, const TRectF&) { self->PaintFrame(*lCanvas); };
    }
    return p;
}

// The order matters: the keeper works with the form's window and goes before it, and the timer
// stops before the surfaces its ticks repaint.
TvxAnnotationPointerSprite::~TvxAnnotationPointerSprite() {
    FKeeper.reset();
    FTimer.reset();
    FForm.reset();
    // A parent that is gone has already deleted the box and left FPaintBox dangling, so the weak
    // FParent is asked first.
    if (FParent.Get() && FPaintBox) delete FPaintBox;
}

// The first move also shows the pointer. Place has no effect inside that Show, as there is no
// location yet, so the call at the end does the positioning. A pointer hidden after it was placed
// takes the new point but stays hidden.
void TvxAnnotationPointerSprite::Move(int32_t lX, int32_t lY) {
    if (!Placed()) Show();
    if (lX != FLocation.X || lY != FLocation.Y) {
        FLocation = {lX, lY};
        FStillFrames = 0;
        // Fades the label back in by the interval in seconds at each paint: 40 milliseconds give
        // 0.04, so 25 paints from 0 to 1.
        if (FTextAlpha < 1) FTextAlphaDelta = float(FInterval) / 1000;
    }
    Place();
}

void TvxAnnotationPointerSprite::MoveToVirtual(const TvxAnnotationWindow& lWindow, float lX, float lY) {
    const TPoint p = lWindow.VirtualToScreen(lX, lY);
    Move(p.X, p.Y);
}

void TvxAnnotationPointerSprite::Place() {
    if (!FVisible || !Placed()) return;
    if (FForm) {
        // The hot spot, not the corner, belongs on the location: sprite 6 at (100, 100) has its
        // corner at (92, 98).
        FForm->SetBounds(FLocation.X - FHotSpot.X, FLocation.Y - FHotSpot.Y, FLayerSize.Width(), FLayerSize.Height());
        Repaint();
        ShapeInputInFrame();
    } else if (FPaintBox && FParent.Get()) {
        const TPointF local = FParent.Get()->ScreenToLocal(TPointF(float(FLocation.X), float(FLocation.Y)));
        FPaintBox->SetBounds(local.X - float(FHotSpot.X), local.Y - float(FHotSpot.Y), float(FLayerSize.Width()),
                             float(FLayerSize.Height()));
        Repaint();
    }
}

void TvxAnnotationPointerSprite::Repaint() {
    if (FForm)
        FForm->Invalidate();
    else if (FPaintBox && FParent.Get())
        FPaintBox->Repaint();
}

void TvxAnnotationPointerSprite::Show() {
    FVisible = true;
    if (FForm) {
        // Shown again, the window may come in a new frame.
        FFrameChecks = 0;
        FForm->Show();
        // Comes after the form is shown, because the keeper needs the id of its native window.
        UpdateKeeper();
    } else if (FPaintBox && FParent.Get()) {
        FPaintBox->SetVisible(true);
    }
    Place();
}

void TvxAnnotationPointerSprite::Hide() {
    FVisible = false;
    UpdateKeeper();
    if (FForm)
        FForm->Hide();
    else if (FPaintBox && FParent.Get())
        FPaintBox->SetVisible(false);
}

// Clears the placed mark, so the next Move acts like a first one and calls Show, even at the same
// point. A visible pointer keeps its location.
void TvxAnnotationPointerSprite::ShowAtNextMove() {
    if (!FVisible) FLocation.X = cNotPlaced;
}

void TvxAnnotationPointerSprite::SetVisible(bool lValue) {
    if (lValue == FVisible) return;
    if (lValue)
        Show();
    else
        Hide();
}

void TvxAnnotationPointerSprite::KeepAbove(uint32_t lWindow) {
    FKeepAbove = lWindow;
    UpdateKeeper();
}

void TvxAnnotationPointerSprite::UpdateKeeper() {
    // Zero stands for no form, a hidden one or one without a native window; in each case the
    // keeper is dropped.
    const uint32_t id = FForm && FVisible && FForm->GetHandle() ? uint32_t(FForm->GetHandle()->NativeId()) : 0;
    if (!id || !FKeepAbove) {
        FKeeper.reset();
        return;
    }
    if (!FKeeper || FKeeper->Window() != id || FKeeper->Other() != FKeepAbove)
        FKeeper = std::make_unique<TXKeepAbove>(id, FKeepAbove);
}

void TvxAnnotationPointerSprite::SetViewRotateAngle(int32_t lAngle) {
    // The box turns the opposite way, 90 giving -90. A pointer with its own form ignores the
    // angle.
    if (FPaintBox && FParent.Get()) FPaintBox->SetRotationAngle(-float(lAngle));
}

// A window manager that frames the window gives its frame the window's input shape when that changes, not
// when it takes the window on (openbox): the frame would take the clicks meant for the window beneath. So the
// input shape is set once more when the window is found in a frame, looked for at its first paints and
// moves after it shows.
void TvxAnnotationPointerSprite::ShapeInputInFrame() {
    constexpr int cChecks = 100;
    // Calls count only while the form is visible and has a window. After 100 of them, or once a
    // new frame has been handled, the search rests until Show resets the counter.
    if (!FForm || !FVisible || !FForm->GetHandle() || FFrameChecks >= cChecks) return;
    ++FFrameChecks;
    const uint32_t id = uint32_t(FForm->GetHandle()->NativeId());
    uint32_t frame = 0;
    if (!XWindowFramed(id, frame) || frame == FShapedFrame) return;
    FShapedFrame = frame;
    FFrameChecks = cChecks;
    XSetWindowShapeRects(id, TXShapeKind::Input, {});
}

// The pointer's window takes no input at all: every click reaches the window beneath. Without compositor it
// shows only the sprite's and the label's pixels.
void TvxAnnotationPointerSprite::ShapeForm() {
    if (!FForm || !FForm->GetHandle()) return;
    const uint32_t id = uint32_t(FForm->GetHandle()->NativeId());
    XSetWindowShapeRects(id, TXShapeKind::Input, {});
    if (FComposited) return;
    TBitmap layer(FLayerSize.Width(), FLayerSize.Height());
    const float alpha = FTextAlpha, delta = FTextAlphaDelta;
    if (!layer.Canvas().BeginScene()) return;
    layer.Canvas().Clear(0);
    PaintFrame(layer.Canvas());
    layer.Canvas().EndScene();
    FTextAlpha = alpha; // painting the shape is no step of the fade
    FTextAlphaDelta = delta;
    std::vector<uint8_t> pixels;
    int pitch = 0;
    if (!BitmapPixelsBGRA(layer, pixels, pitch)) return;
    std::vector<TRect> rects;
    for (int y = 0; y < FLayerSize.Height(); ++y)
        for (int x = 0; x < FLayerSize.Width();) {
            // Byte 3 of a BGRA pixel is its alpha. Each run of pixels with alpha above 0 becomes a
            // rectangle one row high with an exclusive right edge: alphas 0, 255, 255, 0 in row y
            // give {1, y, 3, y + 1}.
            if (!pixels[size_t(y) * size_t(pitch) + size_t(x) * 4 + 3]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < FLayerSize.Width() && pixels[size_t(y) * size_t(pitch) + size_t(x) * 4 + 3])
                ++x;
            rects.push_back({start, y, x, y + 1});
        }
    if (rects != FShape) {
        FShape = rects;
        XSetWindowShapeRects(id, TXShapeKind::Bounding, rects);
    }
}

void TvxAnnotationPointerSprite::TimerTick(TObject*) {
    Step(Ticks());
}

void TvxAnnotationPointerSprite::Step(uint64_t lTicks) {
    if (!FForm && !FPaintBox) return;
    // The first call only sets the starting point. A count below the last one sets it anew, which
    // keeps the unsigned subtraction from wrapping.
    if (FLastUpdateAnimationParams == 0 || lTicks < FLastUpdateAnimationParams) {
        FLastUpdateAnimationParams = lTicks;
        return;
    }
    const uint64_t elapsed = lTicks - FLastUpdateAnimationParams;
    if (elapsed < uint64_t(FInterval)) return;
    const int32_t n = int32_t(elapsed / uint64_t(FInterval));
    // Advances by whole frames only and so keeps the rest for the next call: 100 milliseconds at
    // an interval of 40 make n = 2 and leave 20.
    FLastUpdateAnimationParams += uint64_t(n) * uint64_t(FInterval);
    FFrameIndex += n * FFrameDelta;
    // Forward play wraps by remainder, so skipped frames count: 17 + 3 of 18 frames gives 20 % 18
    // = 2. An index below 0 goes to the last frame.
    if (FFrameIndex >= FFrameCount) FFrameIndex %= FFrameCount;
    if (FFrameIndex < 0) FFrameIndex = FFrameCount - 1;
    FStillFrames += n;
    // Starts the fade-out once the pointer has been still for FFadeAfter frames. At alpha 0 the
    // test fails, so a vanished label is left alone.
    if (FHasLabel && FStillFrames >= FFadeAfter && FTextAlpha > 0) FTextAlphaDelta = -float(FInterval) / 1000;
    if (!Placed())
        Repaint();
    else
        Place();
    // Another frame or a fading label can cover other pixels, so without a compositor the window's
    // shape has to follow.
    if (FForm && FVisible && (FFrameCount > 1 || FTextAlphaDelta != 0)) ShapeForm();
}

void TvxAnnotationPointerSprite::PaintFrame(TCanvas& lCanvas) {
    const float scale = float(std::max(FSettings.Scale, 1));
    const float fw = float(FFrameSize.Width()) * scale, fh = float(FFrameSize.Height()) * scale;
    const TRectF src(float(FFrameIndex % FColCount) * fw, float(FFrameIndex / FColCount) * fh,
                     float(FFrameIndex % FColCount) * fw + fw, float(FFrameIndex / FColCount) * fh + fh);
    if (FFilmStrip)
        lCanvas.DrawBitmap(*FFilmStrip, src, TRectF(0, 0, float(FFrameSize.Width()), float(FFrameSize.Height())), 1);
    if (!FHasLabel) return;
    // Every paint moves the fade one step, so its speed follows the number of paints. Code that
    // paints for another purpose must save and restore both fields, as ShapeForm does.
    FTextAlpha = std::clamp(FTextAlpha + FTextAlphaDelta, 0.0f, 1.0f);
    if (FTextAlpha == 0 || FTextAlpha == 1) FTextAlphaDelta = 0;
    const auto withAlpha = [](TAlphaColor c, uint32_t a) { return (c & 0x00FFFFFF) | (a << 24); };
    lCanvas.Fill.Kind = TBrushKind::Solid;
    // Replaces the colour's alpha byte: at full strength 128 is the 0x80 of FTextBGColor, and 254
    // below is the 0xFE of FTextFGColor.
    lCanvas.Fill.Color = withAlpha(FTextBGColor, uint32_t(FTextAlpha * 128));
    lCanvas.FillRect(FTextRect, 1);
    lCanvas.Font.Family = u"Tahoma";
    lCanvas.Font.Size = cLabelFontSize;
    lCanvas.Fill.Color = withAlpha(FTextFGColor, uint32_t(FTextAlpha * 254));
    lCanvas.FillText(FTextRect, FAnnotatorName, false, 1, {}, TTextAlign::Leading, TTextAlign::Leading);
}
