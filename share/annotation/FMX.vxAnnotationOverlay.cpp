/*
 * Keeps a borderless window over a target rectangle and decides, from the annotator's mode, which
 * of its pixels are shown and take clicks. Open starts the editor and a timer that polls the
 * target; editor changes arrive through OnChanged and lead, at once or after a short delay, to
 * UpdateShape. In pass-through modes the drawing is rendered off screen and its inked pixels
 * become the window's shape; in the other modes the window is whole and, without a compositor,
 * PaintBackdrop fills it. FOpen gates these callbacks, and FLastPassThrough holds the kind of mode
 * last applied, which both the reshaping and the painting read.
 */
#include "share/annotation/FMX.vxAnnotationOverlay.h"

#include <algorithm>
#include <chrono>

#include "common/vxBitmap.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Capture.h"
#include "platform/screen/Composition.h"
#include "platform/screen/WindowShape.h"
#include "platform/screen/Windows.h"
#include "share/annotation/FMX.vxAnnotationWindow.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// Changes come in bursts (every mouse move of a stroke): the shape follows once they settle.
constexpr uint32_t cReshapeMs = 30;
// The windows beneath repaint what the overlay stopped covering only after a while: a picture of the screen
// taken sooner shows the overlay's old content or nothing.
constexpr uint64_t cScreenSettleMs = 500;

// A steady clock, so that setting the system time cannot disturb the comparison with
// cScreenSettleMs.
uint64_t NowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The rows of pixels that hold any ink, as rectangles (runs of equal rows merged).
std::vector<TRect> InkedRuns(TvxBitmap& lSurface) {
    // Empty when nothing is drawn and also when the surface cannot be mapped; as an input shape
    // that lets every click through.
    std::vector<TRect> rects;
    TBitmapData d;
    if (!lSurface.Map(TMapAccess::Read, d)) return rects;
    // The rectangles still open, those whose last row is the one just above y. With columns 2 to 4
    // inked in rows 0 and 1 and 2 to 5 in row 2, row 1 takes over Top 0, and row 2 finds no equal
    // run, so the result is {2,0,5,2} and {2,2,6,3}.
    std::vector<TRect> previous;
    for (int y = 0; y < d.Height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(d.Data + size_t(y) * d.Pitch);
        std::vector<TRect> runs;
        for (int x = 0; x < d.Width;) {
            // The top byte of a pixel is its alpha: even the faintest antialiased edge counts as
            // ink.
            if (!(row[x] >> 24)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < d.Width && (row[x] >> 24))
                ++x;
            runs.push_back({start, y, x, y + 1});
        }
        // A run equal to one of the row above extends it downwards.
        for (TRect& r : runs) {
            const auto same = std::find_if(previous.begin(), previous.end(), [&](const TRect& p) {
                return p.Left == r.Left && p.Right == r.Right && p.Bottom == y;
            });
            if (same != previous.end()) {
                r.Top = same->Top;
                previous.erase(same);
            }
        }
        // What is left in previous was not continued by this row and is finished.
        rects.insert(rects.end(), previous.begin(), previous.end());
        previous = std::move(runs);
    }
    rects.insert(rects.end(), previous.begin(), previous.end());
    lSurface.Unmap(d);
    // Rows are stored bottom-up.
    if (lSurface.HeaderHeight() > 0)
        for (TRect& r : rects)
            r = TRect{r.Left, d.Height - r.Bottom, r.Right, d.Height - r.Top};
    return rects;
}

} // namespace

TFormAnnotationOverlay::TFormAnnotationOverlay(TvxAnnotator& lAnnotator, TTargetRect lTarget)
    : TForm(nullptr), FAnnotator(lAnnotator), FTarget(std::move(lTarget)) {
    SetCaption(u"Annotation");
    SetBorderStyle(TFormBorderStyle::None);
    SetFormStyle(TFormStyle::StayOnTop);
    SetBorderIcons({});
    SetSkipTaskbar(true);
    SetShowActivated(false);
    SetTransparency(true);
    GetFill().Kind = TBrushKind::None;
    PaintBoxOverlay = new TPaintBox(this);
    PaintBoxOverlay->SetName(u"PaintBoxOverlay");
    PaintBoxOverlay->SetParent(this);
    PaintBoxOverlay->SetAlign(TAlignLayout::Client);
    PaintBoxOverlay->OnPaint = MakeMethod(this, &TFormAnnotationOverlay::PaintBackdrop);
    FFollowTimer = std::make_unique<TTimer>();
    FFollowTimer->SetInterval(cFollowMs);
    // Both timers stay off until there is something to do: Open starts this one, a change of the
    // drawing the other.
    FFollowTimer->SetEnabled(false);
    FFollowTimer->OnTimer = [this](TObject*) { FollowTarget(); };
    FShapeTimer = std::make_unique<TTimer>();
    FShapeTimer->SetInterval(cReshapeMs);
    FShapeTimer->SetEnabled(false);
    FShapeTimer->OnTimer = [this](TObject*) {
        // Switched off first, which makes each start of the timer good for one reshape.
        FShapeTimer->SetEnabled(false);
        UpdateShape();
    };
}

TFormAnnotationOverlay::~TFormAnnotationOverlay() {
    // The timers go before the editor is hidden, since their handlers use this object and the
    // annotator.
    FKeeper.reset();
    FFollowTimer.reset();
    FShapeTimer.reset();
    if (FOpen) FAnnotator.Hide();
}

bool TFormAnnotationOverlay::PassesInputThrough(uint8_t lMode) {
    // Any other mode counts as a drawing mode and takes every click.
    return lMode == amSelect || lMode == amView;
}

void TFormAnnotationOverlay::Open(bool lForceViewMode) {
    FComposited = IsCompositingManagerRunning();
    const TRect r = FTarget ? FTarget() : TRect{};
    // An empty target still gives a window of 1 x 1; the first FollowTarget then hides it.
    SetBounds(r.Left, r.Top, std::max(r.Width(), 1), std::max(r.Height(), 1));
    FAnnotator.Show(PaintBoxOverlay, lForceViewMode);
    if (TvxAnnotationWindow* w = FAnnotator.Window()) w->OnChanged = [this](TObject*) { EditorChanged(); };
    FOpen = true;
    FLastPassThrough = true;
    // Taken before the overlay covers the target.
    if (!FComposited && !OnPaintBackdrop && !PassesInputThrough(FAnnotator.GetAnnotationMode())) GrabBackdrop();
    Show();
    // UpdateShape returns without a native handle and UpdateKeeper drops the keeper, so both come
    // after Show.
    UpdateShape();
    UpdateKeeper();
    FFollowTimer->SetEnabled(true);
}

void TFormAnnotationOverlay::KeepAbove(uint32_t lWindow) {
    FKeepAbove = lWindow;
    UpdateKeeper();
}

void TFormAnnotationOverlay::UpdateKeeper() {
    const uint32_t id = FOpen && GetHandle() ? uint32_t(GetHandle()->NativeId()) : 0;
    if (!id || !FKeepAbove) {
        FKeeper.reset();
        return;
    }
    // A keeper is bound to one pair of windows and is replaced only when either of them changes.
    if (!FKeeper || FKeeper->Window() != id || FKeeper->Other() != FKeepAbove)
        FKeeper = std::make_unique<TXKeepAbove>(id, FKeepAbove);
}

void TFormAnnotationOverlay::CloseOverlay() {
    if (!FOpen) return;
    // Cleared before the teardown, so that a change or tick arriving meanwhile returns early; a
    // second call does nothing.
    FOpen = false;
    FFollowTimer->SetEnabled(false);
    FShapeTimer->SetEnabled(false);
    if (TvxAnnotationWindow* w = FAnnotator.Window()) w->OnChanged = nullptr;
    FAnnotator.Hide();
    FKeeper.reset();
    Hide();
}

void TFormAnnotationOverlay::FollowTarget() {
    if (!FOpen || !FTarget) return;
    const TRect r = FTarget();
    if (r.Width() <= 0 || r.Height() <= 0) {
        // Only hidden, not closed: the timer runs on and shows the overlay again once the target
        // has a size.
        if (GetVisible()) Hide();
        return;
    }
    if (!(r == GetBounds())) {
        SetBounds(r.Left, r.Top, r.Width(), r.Height());
        // The shape was computed for the old size, so it is made anew with the bounds.
        UpdateShape();
    }
    if (!GetVisible()) Show();
}

void TFormAnnotationOverlay::EditorChanged() {
    if (!FOpen) return;
    // Leaving a pass-through mode must take the clicks at once; the rest may wait for the burst to end.
    const bool pass = PassesInputThrough(FAnnotator.GetAnnotationMode());
    // A change within a drawing mode needs no reshape, as the window is whole there.
    if (pass != FLastPassThrough)
        UpdateShape();
    else if (pass)
        FShapeTimer->SetEnabled(true);
}

void TFormAnnotationOverlay::GrabBackdrop() {
    const TRect r = FTarget ? FTarget() : GetBounds();
    if (r.Width() <= 0 || r.Height() <= 0) return;
    TXScreenCapture capture;
    if (capture.Status() != xcsReady) return;
    std::vector<uint8_t> pixels(size_t(r.Width()) * size_t(r.Height()) * 4);
    if (!capture.Grab(r, pixels.data(), r.Width() * 4)) return;
    // Every fourth byte is the alpha of a BGRA pixel; set to opaque, it makes the picture cover
    // fully whatever the capture left there.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;
    FBackdrop = std::make_unique<TBitmap>(r.Width(), r.Height());
    SetBitmapPixelsBGRA(*FBackdrop, pixels.data(), r.Width(), r.Height(), r.Width() * 4);
}

void TFormAnnotationOverlay::UpdateShape() {
    if (!FOpen || !GetHandle()) return;
    const uint32_t id = uint32_t(GetHandle()->NativeId());
    const bool pass = PassesInputThrough(FAnnotator.GetAnnotationMode());
    TvxAnnotationWindow* editor = FAnnotator.Window();
    if (!pass) {
        // A picture is reused if the screen showed through too briefly: with pass-through begun at
        // 1000 ms, a switch at 1300 keeps the old one and a switch at 1600 takes a new one.
        if (FLastPassThrough && !FComposited && !OnPaintBackdrop &&
            (!FBackdrop || NowMs() - FPassThroughSince >= cScreenSettleMs))
            GrabBackdrop();
        FLastPassThrough = false;
        // Without a shape of its own the window is whole again, both to the eye and to the mouse.
        XResetWindowShape(id, TXShapeKind::Bounding);
        XResetWindowShape(id, TXShapeKind::Input);
        PaintBoxOverlay->Repaint();
        return;
    }
    // Stamped only on entering pass-through; reshapes within it must not restart the settling
    // time.
    if (!FLastPassThrough) FPassThroughSince = NowMs();
    FLastPassThrough = true;
    std::vector<TRect> inked;
    if (editor) {
        const int w = std::max(GetWidth(), 1), h = std::max(GetHeight(), 1);
        // The surface has the window's size, so its pixel coordinates serve as shape coordinates
        // unchanged.
        if (!FShapeSurface || FShapeSurface->Width() != w || FShapeSurface->Height() != h)
            FShapeSurface = std::make_unique<TvxBitmap>(w, h);
        TvxAnnotationCanvas canvas(*FShapeSurface);
        editor->RenderTo(canvas);
        inked = InkedRuns(*FShapeSurface);
    }
    // With a compositor the bounding shape is left whole, since transparency already shows what
    // lies beneath.
    if (!FComposited) XSetWindowShapeRects(id, TXShapeKind::Bounding, inked);
    XSetWindowShapeRects(id, TXShapeKind::Input, inked);
    PaintBoxOverlay->Repaint();
}

void TFormAnnotationOverlay::PaintBackdrop(TObject*, TCanvas* lCanvas, const TRectF&) {
    if (!lCanvas) return;
    lCanvas->Clear(0);
    // In these cases the screen beneath shows by itself, through transparency or around the
    // bounding shape.
    if (FComposited || FLastPassThrough) return;
    if (OnPaintBackdrop) {
        OnPaintBackdrop(*lCanvas, PaintBoxOverlay->GetLocalRect());
        return;
    }
    if (!FBackdrop) return;
    // Source and destination are the same rectangle, so the picture is drawn unscaled from the
    // top-left corner.
    const TRectF all(0, 0, float(FBackdrop->GetWidth()), float(FBackdrop->GetHeight()));
    lCanvas->DrawBitmap(*FBackdrop, all, all, 1);
}
