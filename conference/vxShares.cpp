/*
 * Keeps the shares of a conference by DN and turns their packets, pages, pointers, annotations and
 * sound into pictures and frames for the application. A live packet is decoded into the share's
 * one picture; each view then marks the changed rectangle and asks its paint thread to notify, and
 * the drawing is done when the application asks for the changed area or the picture. Locks are
 * taken from the outside in: FSharesLock, FResamplesLock, then FLiveDecoderLock or a view's
 * FPaintLock. Deleted shares and views are destroyed after the list locks are released, since that
 * waits for paint threads.
 */
#include "conference/vxShares.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/vxLog.h"
#include "conference/vxShareCursors.h"
#include "platform/fmx/FMX.PixelCanvas.h"
#include "platform/pdf/Pdf.h"
#include "share/codec/vxBitmapCodec.h"

namespace {

// A picture side or size beyond these comes from a damaged or hostile announcement: nothing is allocated for it.
constexpr int32_t cMaxPictureSide = 16384;
// Checked besides the sides: at four bytes a pixel it holds a picture to 160 MB, while two sides
// of 16384 would take over 1 GB.
constexpr int64_t cMaxPicturePixels = 40000000; // above 7680 x 4320
constexpr int32_t cDefaultPaintFrameRate = 30;

// The arguments are 64-bit so that neither a difference of extreme coordinates nor the product
// overflows. Both limits must hold: 16384 x 2441 passes with 39993344 pixels, 16384 x 2442 fails
// although each side fits.
bool PictureSizeFits(int64_t lWidth, int64_t lHeight) {
    return lWidth > 0 && lHeight > 0 && lWidth <= cMaxPictureSide && lHeight <= cMaxPictureSide &&
           lWidth * lHeight <= cMaxPicturePixels;
}

// Four zeros stand for "none": no boundary in FBoundaryRect or with a packet, no changed area from
// the decoder. A rectangle merely without area, such as (5, 5, 5, 5), is not meant.
bool AllZero(const TRect& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

// Round half to even, as the picture arithmetic of the presenter's side does.
int32_t RoundEven(double v) {
    return int32_t(std::nearbyint(v));
}

int32_t Trunc(double v) {
    return int32_t(std::trunc(v));
}

} // namespace

// Rows follow each other without gaps and start as zeros: 1920 x 1080 gets 7680 bytes a line and
// 8294400 in all. No limit is checked here, so callers ask PictureSizeFits first.
TRawBitmap TRawBitmap::Make(int32_t lWidth, int32_t lHeight) {
    TRawBitmap b;
    b.FBitCount = 32;
    b.FWidth = lWidth;
    b.FHeight = lHeight;
    b.FBytesPerLine = 4 * lWidth;
    b.FRawData.assign(size_t(4) * size_t(lWidth) * size_t(lHeight), 0);
    return b;
}

// The category decides how a share is drawn: ctPdf by its pages, ctLive by the packet decoder. A
// type not listed gets ctNone, whose views mark no content and draw none.
TCategory CategoryOfShareType(TShareType lShareType) {
    switch (lShareType) {
    case shDocument:
    case shWhiteboard:
        return TCategory::ctPdf;
    case shDesktop:
    case shApplication:
    case shWebBrowser:
    case shRegion:
    case shPresentation:
        return TCategory::ctLive;
    default:
        return TCategory::ctNone;
    }
}

// Keeps a single rectangle around everything added, so changes far apart include the area between
// them: (0, 0, 10, 10) and (90, 90, 100, 100) become (0, 0, 100, 100).
void TDirtyRect::Add(const TRect& lRect) {
    // A rectangle without area adds nothing (an empty pointer outline must not turn "nothing" into (0, 0, 0, 0)).
    if (lRect.Right <= lRect.Left || lRect.Bottom <= lRect.Top) return;
    R.Left = std::min(R.Left, lRect.Left);
    R.Top = std::min(R.Top, lRect.Top);
    R.Right = std::max(R.Right, lRect.Right);
    R.Bottom = std::max(R.Bottom, lRect.Bottom);
}

// Reading empties it, so a change is handed out once; whoever takes it has to draw it, report it
// or store it again.
TRect TDirtyRect::Take() {
    const TRect r = R;
    R = cEmpty;
    return r;
}

// ---------------------------------------------------------------- the paint thread of a view

// Turns any number of paint requests into at most one notification per interval. It waits on an event
// instead of polling: a request wakes it, and it sleeps out the rest of the interval before it notifies.
class TPaint : public TThread {
  public:
    explicit TPaint(const String& lDN) : FDN(lDN) {}
    ~TPaint() override {
        // This must happen here and not in the base class: the thread still uses FWake, FPaintLock
        // and the handler, which are gone once this destructor has ended.
        Terminate();
        if (Started()) WaitFor(); // serves the notification it may be waiting to deliver, which then does nothing
    }
    // Ten requests within one interval still lead to one notification. The flag is set before the
    // event, so the thread finds the request when it wakes.
    void Paint() {
        {
            TLockGuard g(FPaintLock);
            FOnPaintPending = true;
        }
        FWake.SetEvent();
    }
    // The lower bound keeps the division in Execute from a zero rate.
    void SetPaintFrameRate(int32_t v) { FPaintFrameRate = std::max(v, 1); }
    // The wake-up matters when a request came before the handler: Execute left it pending, and
    // this makes it look again without waiting for another change.
    void SetOnPaint(const TPaintEvent& v) {
        {
            TLockGuard g(FPaintLock);
            FOnPaint = v;
        }
        FWake.SetEvent();
    }

  protected:
    // One round waits for a wake-up, sleeps out the interval since the last round, then takes and
    // delivers the request. At 30 frames a second the interval is 1000 / 30 = 33 ms: a request 10
    // ms after the last round waits 23 ms more, one after 50 ms goes out at once.
    void Execute() override {
        Guarded(this, u"Execute", [&] {
            NameThreadForDebugging(u"TPaint Thread: " + FDN);
            using TClock = std::chrono::steady_clock;
            TClock::time_point last{}; // the first request counts as a full interval after the last one
            while (!Terminated()) {
                FWake.WaitFor(INFINITE);
                if (Terminated()) break;
                const auto interval = std::chrono::milliseconds(1000 / FPaintFrameRate.load());
                // New requests also end the wait early, so the remaining time is worked out anew
                // each time. It is rounded up: rounded down, a rest of 0.4 ms would wait 0 ms and
                // spin.
                for (auto now = TClock::now(); now - last < interval && !Terminated(); now = TClock::now())
                    FWake.WaitFor(
                        uint32_t(std::chrono::ceil<std::chrono::milliseconds>(interval - (now - last)).count()));
                if (Terminated()) break;
                TPaintEvent handler;
                bool pending = false;
                {
                    TLockGuard g(FPaintLock);
                    handler = FOnPaint;
                    // Without a handler the request stays pending for the one set later.
                    if (handler) std::swap(pending, FOnPaintPending);
                }
                // The handler was copied and FPaintLock is free by now, so the handler may ask for
                // another paint or replace itself without a deadlock.
                if (pending)
                    Synchronize([this, handler] {
                        // The view may be ending while the notification waited; its handler must
                        // not be called any more.
                        if (Terminated()) return;
                        Guarded(this, u"OnPaintSync", [&] { handler(this, FDN); });
                    });
                // Taken after the handler returned, so a slow handler is still followed by a full
                // interval.
                last = TClock::now();
            }
        });
    }
    // Without this the thread would stay in its endless wait, and the destructor with it.
    void TerminatedSet() override { FWake.SetEvent(); }

  private:
    const String FDN;
    TCriticalSection FPaintLock;
    TPaintEvent FOnPaint VX_GUARDED_BY(FPaintLock);
    bool FOnPaintPending VX_GUARDED_BY(FPaintLock) = false;
    std::atomic<int32_t> FPaintFrameRate{cDefaultPaintFrameRate};
    TEvent FWake{false, false};
};

// ---------------------------------------------------------------- one view of a share

// Runs under the record's FResamplesLock; the live picture is read under FLiveDecoderLock.
class TResample : public TObject {
  public:
    // A view begins in the share's own size, white and without a handler; paint requests stay
    // pending in its thread until SetOnPaint. The pointer starts enabled only for live shares.
    explicit TResample(TConferenceShare& lShare)
        : FShare(lShare), FPointerEnabled(lShare.FCategory == TCategory::ctLive) {
        FPaint = std::make_unique<TPaint>(lShare.FDN);
        FPaint->SetPaintFrameRate(lShare.FPaintFrameRate);
        FPaint->Start();
        // Sized at once (one to one), so a view shows its share before the application chose a fit.
        Resize();
    }
    // The paint thread is moved out under the lock but destroyed after it: its destructor waits
    // for a handler that may be running, and that handler may call Paint, which needs FPaintLock.
    ~TResample() override {
        FResampleBitmap.reset();
        std::unique_ptr<TPaint> paint;
        {
            TLockGuard g(FPaintLock);
            paint = std::move(FPaint);
        }
    }

    void Paint() {
        Guarded(this, u"Paint", [&] {
            TLockGuard g(FPaintLock);
            // An inactive share asks for no paint; what is marked as changed stays marked for a
            // later request.
            if (FPaint && FShare.FActive) FPaint->Paint();
        });
    }
    void SetPaintFrameRate(int32_t v) {
        TLockGuard g(FPaintLock);
        if (FPaint) FPaint->SetPaintFrameRate(v);
    }
    void SetOnPaint(const TPaintEvent& v) {
        TLockGuard g(FPaintLock);
        if (FPaint) FPaint->SetOnPaint(v);
    }

    // Changes are kept in different coordinates. FInvalidateRect holds view pixels for the
    // application to repaint, FLiveInvalidateRect pixels of the live picture still to be brought
    // over, and FDocumentInvalidateRect view pixels that make the page be drawn again.
    void Invalidate(const TRect& r) { FInvalidateRect.Add(r); }
    void Invalidate() { Invalidate(Rect(0, 0, FResampleWidth, FResampleHeight)); }
    TRect GetInvalidateRect() { return FInvalidateRect.Take(); }
    // The view shows nothing outside the boundary, so that part is cut off. A change wholly
    // outside ends up without area, and Add ignores it.
    void InvalidateLiveBitmap(TRect r) {
        if (FShare.IsBoundary()) {
            const TRect& b = FShare.FBoundaryRect;
            r = Rect(std::max(r.Left, b.Left), std::max(r.Top, b.Top), std::min(r.Right, b.Right),
                     std::min(r.Bottom, b.Bottom));
        }
        FLiveInvalidateRect.Add(r);
    }
    void InvalidateLiveBitmap() { InvalidateLiveBitmap(Rect(0, 0, FShare.FWidth, FShare.FHeight)); }
    void InvalidateDoc(const TRect& r) { FDocumentInvalidateRect.Add(r); }
    void InvalidateDoc() { InvalidateDoc(Rect(0, 0, FResampleWidth, FResampleHeight)); }
    void InvalidateContent() {
        if (FShare.FCategory == TCategory::ctLive)
            InvalidateLiveBitmap();
        else if (FShare.FCategory == TCategory::ctPdf || FShare.FCategory == TCategory::ctMeta)
            InvalidateDoc();
    }

    // The size of what the view shows: the boundary where there is one, else the whole share. Zoom
    // factors refer to it.
    void SourceSize(int32_t& w, int32_t& h) const {
        if (FShare.IsBoundary()) {
            w = FShare.FBoundaryRect.Width();
            h = FShare.FBoundaryRect.Height();
        } else {
            w = FShare.FWidth;
            h = FShare.FHeight;
        }
    }
    // Only a zoom of 100 takes the plain copy in DrawFrom. Every other fit is stretched, even when
    // its size happens to equal the source.
    bool Scaled() const { return FFit != FitToZoom || FFitZoom != 100; }
    // View pixels per source pixel, each axis by itself, since a fit may distort: 1600 x 1200
    // shown at 800 x 300 gives 0.5 and 0.25. A source without size gives 0.
    void Zoom(float& sx, float& sy) const {
        int32_t w = 0, h = 0;
        SourceSize(w, h);
        sx = w > 0 ? float(FResampleWidth) / float(w) : 0.0f;
        sy = h > 0 ? float(FResampleHeight) / float(h) : 0.0f;
    }

    // Works out the view's size from the fit and leaves the picture to TakeSize. A share or
    // boundary without area changes nothing, which also keeps the divisions below from zero.
    void Resize() {
        Guarded(this, u"Resize", [&] {
            const int32_t W0 = FShare.FWidth, H0 = FShare.FHeight;
            if (W0 <= 0 || H0 <= 0) return;
            int32_t w = 0, h = 0;
            if (FShare.IsBoundary()) {
                const int32_t bw = FShare.FBoundaryRect.Width(), bh = FShare.FBoundaryRect.Height();
                if (bw <= 0 || bh <= 0) return;
                switch (FFit) {
                case FitToZoom:
                    if (FFitZoom == 100) {
                        w = bw;
                        h = bh;
                    } else {
                        w = Trunc(FFitZoom * 0.01 * bw);
                        h = Trunc(FFitZoom * 0.01 * bh);
                    }
                    break;
                case FitInView:
                    if (FKeepAspectRatio) {
                        w = FFitWidth;
                        // Width first, then height: 1920 x 1080 in a box of 800 x 300 gives 800 x
                        // 450, too high, so the height becomes 300 and the width 1920 * 300 / 1080
                        // = 533. The products are 64-bit, as a large side times a large box
                        // overflows 32 bits.
                        h = int32_t(int64_t(bh) * FFitWidth / bw);
                        if (h > FFitHeight) {
                            h = FFitHeight;
                            w = std::min(int32_t(int64_t(bw) * FFitHeight / bh), FFitWidth);
                        }
                    } else {
                        w = FFitWidth;
                        h = FFitHeight;
                    }
                    break;
                case FitToWidth:
                    w = FFitWidth;
                    h = Trunc(w * (double(bh) / bw));
                    break;
                case FitToHeight:
                    h = FFitHeight;
                    w = Trunc(h * (double(bw) / bh));
                    break;
                }
            } else {
                switch (FFit) {
                case FitToZoom:
                    w = Trunc(W0 * FFitZoom * 0.01);
                    h = Trunc(H0 * FFitZoom * 0.01);
                    break;
                case FitInView:
                    // Without a boundary FKeepAspectRatio is not asked: a whiteboard fills the
                    // box, other types keep their proportions.
                    if (FShare.FShareType == shWhiteboard) {
                        w = FFitWidth;
                        h = FFitHeight;
                    } else {
                        w = FFitWidth;
                        h = Trunc((double(H0) / W0) * w);
                        if (h > FFitHeight) {
                            // The width gives back what the surplus height stands for: 1920 x 1080
                            // in 800 x 300 first gives 800 x 450, then 800 - 266 = 534 by 300. The
                            // boundary case above gives 533 for the same numbers.
                            w = w - Trunc((double(W0) / H0) * (h - FFitHeight));
                            h = FFitHeight;
                        }
                    }
                    break;
                case FitToWidth:
                    w = FFitWidth;
                    h = Trunc((double(H0) / W0) * w);
                    break;
                case FitToHeight:
                    h = FFitHeight;
                    w = Trunc((double(W0) / H0) * h);
                    break;
                }
            }
            TakeSize(w, h);
        });
    }
    // An unchanged size keeps the picture and what is drawn in it. Otherwise the old picture goes
    // before the new one is made, so the two never take memory together, and the new one stays
    // white except where content is marked and drawn.
    void TakeSize(int32_t w, int32_t h) {
        if (w == FResampleWidth && h == FResampleHeight) return;
        FResampleBitmap.reset();
        FResampleWidth = FResampleHeight = 0;
        if (!PictureSizeFits(w, h)) return; // a fit box the application got wrong leaves the view without picture
        // The negative height makes the bitmap top-down, so row 0 is the top one, as the row copy
        // in DrawFrom expects.
        FResampleBitmap = std::make_unique<TvxBitmap>(w, -h);
        FResampleWidth = w;
        FResampleHeight = h;
        TBitmapData d;
        if (FResampleBitmap->Map(TMapAccess::Write, d)) {
            std::memset(d.Data, 255, size_t(d.Pitch) * size_t(d.Height));
            FResampleBitmap->Unmap(d);
        }
    }
    // All four fit setters end here. Resize alone would leave a new picture white, so the whole
    // content is marked too.
    void Refit() {
        Resize();
        InvalidateContent();
        Paint();
    }
    void SetFitToZoom(int32_t z) {
        FFit = FitToZoom;
        FFitZoom = z;
        Refit();
    }
    void SetFitInView(int32_t w, int32_t h, bool keep) {
        FFit = FitInView;
        FFitWidth = w;
        FFitHeight = h;
        FKeepAspectRatio = keep;
        Refit();
    }
    void SetFitToWidth(int32_t w) {
        FFit = FitToWidth;
        FFitWidth = w;
        Refit();
    }
    void SetFitToHeight(int32_t h) {
        FFit = FitToHeight;
        FFitHeight = h;
        Refit();
    }
    void SetRotate(int32_t, int32_t lAngle) {
        if (lAngle != 90 && lAngle != 180 && lAngle != 270) return;
        InvalidateContent();
        Paint();
    }
    // Runs after the share stored a new boundary. The annotator belongs to the share and works in
    // the size shown, so each view passes it the same size.
    void UpdateBoundaryRect() {
        Guarded(this, u"UpdateBoundaryRect", [&] {
            Resize();
            if (FShare.FCategory == TCategory::ctLive) {
                InvalidateLiveBitmap();
                int32_t w = 0, h = 0;
                SourceSize(w, h);
                if (FShare.FAnnotator) FShare.FAnnotator->ResizeDocument(w, h);
            } else if (FShare.FCategory == TCategory::ctPdf || FShare.FCategory == TCategory::ctMeta) {
                InvalidateDoc();
            }
            Paint();
        });
    }

    // The part of the view's picture on the screen (empty: all of it). A stretched live picture is brought up to
    // date only there; what changed elsewhere waits in FLiveStale until the view moves over it or someone asks
    // for the whole picture.
    void SetVisibleRect(const TRect& v) {
        if (v == FVisibleRect) return;
        // What waited for a view that told nothing (already reported as changed) is stretched whole once it
        // starts to tell.
        if (FVisibleRect.IsEmpty()) CatchUp(false);
        FVisibleRect = v;
        if (FLiveStale.Empty()) return;
        // Both rectangles hold picture coordinates, so the waiting part goes back unchanged; the
        // next Update splits it again into what is visible now and what waits on.
        FLiveInvalidateRect.Add(FLiveStale.Take());
        Paint();
    }
    // Brings the parts outside the visible rectangle up to date too, for those who read the whole picture
    // (lReport: and reports them as changed).
    void CatchUp(bool lReport = true) {
        if (FLiveStale.Empty() || FShare.FCategory != TCategory::ctLive) return;
        // Lifts the limit in DrawFrom for this one pass, so nothing goes back into FLiveStale.
        // Left on, it would have later changes stretched outside the visible part too.
        FWholePicture = true;
        TRect r;
        if (StretchStale(r) && lReport) Invalidate(r);
        FWholePicture = false;
    }
    // A view that does not tell which part it shows has its changes stretched as it draws them: only the part
    // of the picture it draws now (lArea) is brought up to date. Its changes were reported when they came.
    void CatchUpForDrawing(const TRect& lArea) {
        if (FLiveStale.Empty() || FShare.FCategory != TCategory::ctLive || !FVisibleRect.IsEmpty()) return;
        // Stands in for the visible rectangle during this pass. A change reaching beyond lArea
        // goes back into FLiveStale whole and is stretched again for the next area drawn.
        FDrawingRect = lArea;
        TRect r;
        StretchStale(r);
        FDrawingRect = TRect{};
    }
    // Stretches what waits, under the pointer and with the annotations as a change brought by Update gets them.
    bool StretchStale(TRect& r) {
        FLiveInvalidateRect.Add(FLiveStale.Take());
        if (FPointerEnabled) FPointerCursor.Hide(FResampleBitmap.get());
        // Annotations go over freshly stretched pixels, so a change that was put off gets none
        // yet. While the annotator is in edit mode they are left out as well.
        const bool drawn = DrawLiveBitmap(r) && !FLiveDeferred;
        if (drawn && FShare.FAnnotator && !FShare.FAnnotator->GetEditMode()) DrawAnnotations(r);
        if (FPointerEnabled)
            FPointerCursor.Show(FResampleBitmap.get(), GetPointerWorldToPoint(), FShare.FPointerCurrentCursor,
                                FShare.FPointerCurrentDown);
        return drawn;
    }

    // Copies (or stretches) the changed part of the live picture into the view.
    bool DrawLiveBitmap(TRect& r) {
        return Guarded(this, u"DrawLiveBitmap", false, [&] { return DrawLive(r); });
    }
    bool DrawLive(TRect& r) {
        {
            FLiveDeferred = false;
            if (FLiveInvalidateRect.Empty()) return false;
            // Taken before the view's picture is checked: without one the mark is dropped, and
            // Refit marks the whole content again when a new fit is chosen.
            TRect a = FLiveInvalidateRect.Take();
            if (!FResampleBitmap) return false;
            return FShare.WithLivePicture([&](const TRawBitmap& pic) { return DrawFrom(pic, a, r); });
        }
    }
    // Under the share's FLiveDecoderLock, so no packet is decoded into the picture while it is read.
    bool DrawFrom(const TRawBitmap& pic, TRect a, TRect& r) {
        {
            if (!pic.Present()) return false;
            // An area marked before the picture shrank may reach beyond it, and the copy below
            // addresses the pixel bytes directly.
            a.Right = std::min(a.Right, pic.FWidth);
            a.Bottom = std::min(a.Bottom, pic.FHeight);
            a.Left = std::max(a.Left, 0);
            a.Top = std::max(a.Top, 0);
            if (a.IsEmpty()) return false;
            const bool boundary = FShare.IsBoundary();
            const TRect& b = FShare.FBoundaryRect;
            if (Scaled()) {
                // At half size, 1920 x 1080 shown at 960 x 540, a change of (100, 100, 200, 200)
                // grows to (99, 99, 201, 201). Left and top go from 49.5 to 50 and 102 pixels
                // become 51, so r is (50, 50, 101, 101).
                a = Rect(std::max(a.Left - 1, 0), std::max(a.Top - 1, 0), std::min(a.Right + 1, pic.FWidth),
                         std::min(a.Bottom + 1, pic.FHeight));
                r = a;
                if (boundary) r = Rect(r.Left - b.Left, r.Top - b.Top, r.Right - b.Left, r.Bottom - b.Top);
                float sx = 0, sy = 0;
                Zoom(sx, sy);
                r.Left = RoundEven(r.Left * double(sx));
                r.Top = RoundEven(r.Top * double(sy));
                r.Right = r.Left + RoundEven(a.Width() * double(sx));
                r.Bottom = r.Top + RoundEven(a.Height() * double(sy));
                // Outside the visible part the change waits. Where the view did not tell what it shows, all of
                // it waits for the view to draw it (r is reported as changed, not stretched).
                TRect shown = r;
                if (!FWholePicture) {
                    const TRect& limit = !FVisibleRect.IsEmpty() ? FVisibleRect : FDrawingRect;
                    // True although nothing was stretched, so Update reports r; the application's
                    // drawing then comes back through CatchUpForDrawing. FLiveDeferred tells the
                    // callers to leave the annotations off until then.
                    if (limit.IsEmpty()) {
                        FLiveStale.Add(a);
                        FLiveDeferred = true;
                        return true;
                    }
                    shown = Rect(std::max(r.Left, limit.Left), std::max(r.Top, limit.Top),
                                 std::min(r.Right, limit.Right), std::min(r.Bottom, limit.Bottom));
                    // A partly visible change waits as a whole: its visible part is stretched now
                    // and once more later.
                    if (!(shown == r)) FLiveStale.Add(a);
                    if (shown.IsEmpty()) return false;
                }
                // shown goes along as a separate limit while source and target keep their full
                // rectangles, so the scale and place of the pixels do not depend on what is
                // visible.
                if (a.Width() >= 2 && a.Height() >= 2 && pic.FWidth >= 2 && r.Width() > 0 && r.Height() > 0)
                    FResampleBitmap->StretchBlt(r.Left, r.Top, r.Width(), r.Height(), pic.FRawData, pic.FWidth,
                                                pic.FHeight, a.Left, a.Top, a.Width(), a.Height(), &shown);
                r = shown;
                return true;
            }
            r = a;
            if (boundary) r = Rect(r.Left - b.Left, r.Top - b.Top, r.Right - b.Left, r.Bottom - b.Top);
            // Only what lies inside the view is copied: the picture may be larger than the boundary it shows.
            const int32_t dx = std::max(0, -r.Left), dy = std::max(0, -r.Top);
            const int32_t cols = std::min(r.Right, FResampleWidth) - (r.Left + dx);
            const int32_t rows = std::min(r.Bottom, FResampleHeight) - (r.Top + dy);
            TBitmapData d;
            if (cols > 0 && rows > 0 && FResampleBitmap->Map(TMapAccess::ReadWrite, d)) {
                for (int32_t y = 0; y < rows; ++y)
                    std::memcpy(d.Data + size_t(r.Top + dy + y) * d.Pitch + size_t(r.Left + dx) * 4,
                                pic.FRawData.data() + size_t(a.Top + dy + y) * pic.FBytesPerLine +
                                    size_t(a.Left + dx) * 4,
                                size_t(cols) * 4);
                FResampleBitmap->Unmap(d);
            }
            return true;
        }
    }
    // The current page, fitted to the view's width, over white.
    bool DrawPdf(TRect& r) {
        return Guarded(this, u"DrawPdf", false, [&] {
            if (FDocumentInvalidateRect.Empty()) return false;
            // The area only tells that something changed: the page is drawn whole, which is why
            // Update puts the annotations over the whole view again.
            r = FDocumentInvalidateRect.Take();
            return FResampleBitmap && FShare.DrawPdf(*FResampleBitmap);
        });
    }
    void DrawAnnotations(const TRect& r) {
        Guarded(this, u"DrawAnnotations", [&] {
            if (!FShare.FAnnotator || !FResampleBitmap) return;
            float sx = 0, sy = 0;
            Zoom(sx, sy);
            FShare.FAnnotator->Draw(*FResampleBitmap, sx, sy, r);
        });
    }

    // The order follows what lies over what: marquee and pointer are taken off first, content and
    // annotations are drawn, then pointer and marquee come back. The marquee's old and new place
    // are both marked, so the application repaints where it left and where it arrived.
    void Update() {
        Guarded(this, u"Update", [&] {
            if (FMarqueeEnabled && FMarqueeShowing) {
                FMarqueeShowing = false;
                Invalidate(FMarqueeRect);
            }
            if (FPointerEnabled) {
                FPointerCursor.Hide(FResampleBitmap.get());
                Invalidate(FPointerCursor.GetBoundaryRect());
            }
            TRect r;
            if (FShare.FCategory == TCategory::ctLive && DrawLiveBitmap(r)) {
                if (!FLiveDeferred && FShare.FAnnotator && !FShare.FAnnotator->GetEditMode()) DrawAnnotations(r);
                Invalidate(r);
            } else if (FShare.FCategory == TCategory::ctPdf && DrawPdf(r)) {
                DrawAnnotations(Rect(0, 0, FResampleWidth, FResampleHeight));
                Invalidate(r);
            }
            const TPoint p = GetPointerWorldToPoint();
            if (FPointerEnabled) {
                FPointerCursor.Show(FResampleBitmap.get(), p, FShare.FPointerCurrentCursor, FShare.FPointerCurrentDown);
                Invalidate(FPointerCursor.GetBoundaryRect());
            }
            const TRect m = GetMarqueeWorldToRect();
            if (FMarqueeEnabled) {
                FMarqueeRect = m;
                FMarqueeShowing = true;
                Invalidate(FMarqueeRect);
            }
        });
    }

    // From picture pixels to view pixels: relative to the boundary's corner first, then scaled.
    // With a boundary of (100, 50, 900, 650) shown at 400 x 300, the point (500, 350) becomes
    // (400, 300) and then (200, 150). A point outside the boundary is not cut and may come out
    // negative.
    TPoint AdjustPoint(TPoint p) const {
        const TRect& b = FShare.FBoundaryRect;
        p.X -= b.Left;
        p.Y -= b.Top;
        if (Scaled() && b.Width() > 0 && b.Height() > 0) {
            p.X = RoundEven(p.X * (double(FResampleWidth) / b.Width()));
            p.Y = RoundEven(p.Y * (double(FResampleHeight) / b.Height()));
        }
        return p;
    }
    // World coordinates cover the whole share. With a boundary they become picture pixels first
    // and are then moved and scaled; without one they map straight to the view's size.
    TPoint GetPointerWorldToPoint() const {
        return Guarded(this, u"GetPointerWorldToPoint", TPoint{}, [&] {
            if (FShare.IsBoundary())
                return AdjustPoint(
                    GetWorldCoordinatesToPoint(FShare.FPointerCurrentWorldPoint, FShare.FWidth, FShare.FHeight));
            return GetWorldCoordinatesToPoint(FShare.FPointerCurrentWorldPoint, FResampleWidth, FResampleHeight);
        });
    }
    TRect GetMarqueeWorldToRect() const {
        return Guarded(this, u"GetMarqueeWorldToRect", TRect{}, [&] {
            if (FShare.IsBoundary()) {
                const TRect w =
                    GetWorldCoordinatesToRect(FShare.FMarqueeCurrentWorldRect, FShare.FWidth, FShare.FHeight);
                const TPoint tl = AdjustPoint(TPoint{w.Left, w.Top}), br = AdjustPoint(TPoint{w.Right, w.Bottom});
                return Rect(tl.X, tl.Y, br.X, br.Y);
            }
            return GetWorldCoordinatesToRect(FShare.FMarqueeCurrentWorldRect, FResampleWidth, FResampleHeight);
        });
    }
    void EnablePointer(bool lEnable) {
        if (!lEnable && FPointerEnabled) {
            FPointerCursor.Hide(FResampleBitmap.get());
            Invalidate(FPointerCursor.GetBoundaryRect());
        }
        FPointerEnabled = lEnable;
        Paint();
    }
    // The old place is marked here because Update marks it only while the marquee is enabled.
    void SetMarquee(bool lEnable) {
        if (!lEnable && FMarqueeShowing) {
            FMarqueeShowing = false;
            Invalidate(FMarqueeRect);
        }
        FMarqueeEnabled = lEnable;
        Paint();
    }
    // The annotator answers in its document's units. Edges are rounded outward so that no touched
    // pixel is left out: at a zoom of 0.5, 10.4 to 20.2 becomes 5.2 to 10.1 and is marked as 5 to
    // 11.
    void AddAnnotationData(const TvxRectF& rF) {
        if (rF.Right - rF.Left <= 0) return;
        TRect r;
        if (FShare.FCategory == TCategory::ctLive) {
            r = Rect(int32_t(std::floor(rF.Left)), int32_t(std::floor(rF.Top)), int32_t(std::ceil(rF.Right)),
                     int32_t(std::ceil(rF.Bottom)));
        } else {
            float sx = 0, sy = 0;
            Zoom(sx, sy);
            r = Rect(int32_t(std::floor(sx * rF.Left)), int32_t(std::floor(sy * rF.Top)),
                     int32_t(std::ceil(sx * rF.Right)), int32_t(std::ceil(sy * rF.Bottom)));
        }
        if (AllZero(r)) return;
        if (FShare.FCategory == TCategory::ctLive) {
            const TRect& b = FShare.FBoundaryRect;
            // The annotator's rectangle counts from the boundary's corner, the live marks from the
            // picture's, so the boundary's offset is added. Scaling follows in DrawFrom.
            InvalidateLiveBitmap(Rect(r.Left + b.Left, r.Top + b.Top, r.Right + b.Left, r.Bottom + b.Top));
        } else if (FShare.FCategory == TCategory::ctPdf || FShare.FCategory == TCategory::ctMeta) {
            InvalidateDoc(r);
        }
        Paint();
    }

    // The view refers to its share and must not outlive it; the share's destructor ends the views
    // before its own members go.
    TConferenceShare& FShare;
    std::unique_ptr<TvxBitmap> FResampleBitmap;
    int32_t FResampleWidth = 0, FResampleHeight = 0;
    TDirtyRect FInvalidateRect;
    TFit FFit = FitToZoom;
    int32_t FFitWidth = 0, FFitHeight = 0, FFitZoom = 100;
    bool FKeepAspectRatio = false;
    TCriticalSection FPaintLock;
    std::unique_ptr<TPaint> FPaint VX_GUARDED_BY(FPaintLock);
    TDirtyRect FLiveInvalidateRect;
    TDirtyRect FLiveStale; // live picture parts changed outside FVisibleRect, not yet stretched
    TRect FVisibleRect;
    TRect FDrawingRect; // while a view that told no visible part draws: the part it draws
    bool FWholePicture = false;
    bool FLiveDeferred = false; // the last change went to FLiveStale whole, not stretched
    TDirtyRect FDocumentInvalidateRect;
    bool FPointerEnabled;
    TPointerCursor FPointerCursor;
    bool FMarqueeEnabled = false;
    TRect FMarqueeRect;
    bool FMarqueeShowing = false;
};

// ---------------------------------------------------------------- one share

TConferenceShare::TConferenceShare(TConferenceShares* lParent, const String& lDN, const String& lCN,
                                   const String& lDescription, const String& lFilename, const String& lOwner,
                                   TShareType lShareType, int32_t lWidth, int32_t lHeight)
    : FConferenceShares(lParent), FDN(lDN), FCN(lCN), FDescription(lDescription), FOwner(lOwner),
      FShareType(lShareType), FWidth(lWidth), FHeight(lHeight), FFilename(lFilename) {
    // Rate and category come before the view, as TResample reads both in its constructor. A size
    // beyond the limits leaves a live share without decoder and picture: the share exists, but its
    // packets are dropped.
    Guarded(this, u"Create", [&] {
        FPaintFrameRate = lParent ? lParent->GetPaintFrameRate() : cDefaultPaintFrameRate;
        FCategory = CategoryOfShareType(lShareType);
        // A whiteboard is ready at once. A live share becomes active in AddLivePacket, once its
        // decoder reports decoding; until then its views ask for no paint.
        FActive = lShareType == shWhiteboard;
        if (FCategory == TCategory::ctLive) {
            CreateAnnotator();
            if (FAnnotator) FAnnotator->ResizeDocument(lWidth, lHeight);
            if (PictureSizeFits(lWidth, lHeight)) {
                TLockGuard g(FLiveDecoderLock);
                FLiveBitmapDecoder = std::make_unique<TvxBitmapDecoder>(true);
                FLiveBitmapRawData = TRawBitmap::Make(lWidth, lHeight);
                FLiveBitmapDecoder->InitDecoder(lWidth, lHeight, FLiveBitmapRawData.FBytesPerLine / 4);
            }
        }
        TLockGuard g(FResamplesLock);
        FResamples.push_back(std::make_unique<TResample>(*this));
        // View 0 reports to the list's paint handler; views added later have none until
        // SetOnPaint.
        FResamples[0]->SetOnPaint(MakeMethod(this, &TConferenceShare::DoPaint));
    });
}

TConferenceShare::~TConferenceShare() {
    Guarded(this, u"Destroy", [&] {
        {
            TLockGuard g(FLiveDecoderLock);
            FLiveBitmapDecoder.reset();
            FLiveBitmapRawData = TRawBitmap{};
        }
        FAnnotator.reset();
        {
            TLockGuard g(FAudioLock);
            FAudioDecoder.reset();
        }
        // Swapped out so that the views end without FResamplesLock: a handler still running for
        // one of them may call back into the share and would wait for a lock held here.
        std::vector<std::unique_ptr<TResample>> views;
        {
            TLockGuard g(FResamplesLock);
            views.swap(FResamples);
        }
        // Each view's paint thread ends here; none of them holds a lock of ours.
        views.clear();
    });
}

bool TConferenceShare::IsBoundary() const {
    return !AllZero(FBoundaryRect);
}

void TConferenceShare::GetDominantDimensions(int32_t& lWidth, int32_t& lHeight) const {
    lWidth = FWidth;
    lHeight = FHeight;
}

template <class R, class F>
R TConferenceShare::WithResample(const char16_t* lName, int32_t lIndex, R lNeutral, F&& lBody) {
    // Runs lBody under FResamplesLock, so the view can't be deleted meanwhile. An index without a
    // view, negative or too large, yields lNeutral. lBody has to return a value, so callers whose
    // view method returns none add a 0 after a comma.
    return Guarded(this, lName, lNeutral, [&]() -> R {
        TLockGuard g(FResamplesLock);
        if (lIndex < 0 || size_t(lIndex) >= FResamples.size()) return lNeutral;
        return lBody(*FResamples[size_t(lIndex)]);
    });
}

template <class F> void TConferenceShare::ForEachResample(F&& lBody) {
    // One hold of the lock covers all views. Never call it with FLiveDecoderLock held: drawing
    // takes FResamplesLock first and FLiveDecoderLock second, and the other order could deadlock.
    TLockGuard g(FResamplesLock);
    for (auto& v : FResamples)
        lBody(*v);
}

void TConferenceShare::RefreshDocumentViews() {
    ForEachResample([](TResample& v) {
        v.Resize();
        v.InvalidateDoc();
        v.Paint();
    });
}

void TConferenceShare::SetPaintFrameRate(int32_t Value) {
    Guarded(this, u"SetPaintFrameRate", [&] {
        if (Value < 1) return;
        FPaintFrameRate = Value;
        ForEachResample([&](TResample& v) { v.SetPaintFrameRate(Value); });
    });
}

int32_t TConferenceShare::AddResample() {
    return Guarded(this, u"AddResample", -1, [&] {
        TLockGuard g(FResamplesLock);
        FResamples.push_back(std::make_unique<TResample>(*this));
        // The answer is the view's place in the list and shifts when a view before it is deleted.
        return int32_t(FResamples.size()) - 1;
    });
}

void TConferenceShare::DeleteResample(int32_t lIndex) {
    Guarded(this, u"DeleteResample", [&] {
        std::unique_ptr<TResample> view;
        {
            TLockGuard g(FResamplesLock);
            if (lIndex < 0 || size_t(lIndex) >= FResamples.size()) return;
            // Later views move down: of views 0, 1 and 2, deleting 1 turns 2 into 1. The view
            // itself ends after the lock is released, because its destructor waits for the paint
            // thread.
            view = std::move(FResamples[size_t(lIndex)]);
            FResamples.erase(FResamples.begin() + lIndex);
        }
    });
}

int32_t TConferenceShare::ResampleCount() {
    TLockGuard g(FResamplesLock);
    return int32_t(FResamples.size());
}

TvxBitmap* TConferenceShare::GetResampleBitmap(int32_t lIndex) {
    return WithResample(u"GetResampleBitmap", lIndex, static_cast<TvxBitmap*>(nullptr), [](TResample& v) {
        // Does nothing unless something waits in FLiveStale. The form with lProc runs Update first
        // and so brings in all pending changes.
        v.CatchUp();
        return v.FResampleBitmap.get();
    });
}

bool TConferenceShare::DrawResampleBitmap(int32_t lIndex, TCanvas* lCanvas, const TRectF& lR) {
    if (!lCanvas) return false;
    return WithResample(u"DrawResampleBitmap", lIndex, false, [&](TResample& v) {
        TvxBitmap* picture = v.FResampleBitmap.get();
        if (!picture) return false;
        // lR is in view pixels and is widened to whole ones: 10.5 to 20.2 gives left 10 and right
        // 21. Corners left of or above the picture move to 0.
        const int left = std::max(0, int(std::floor(lR.Left))), top = std::max(0, int(std::floor(lR.Top)));
        // Comes before the bitmap is mapped, since it may write into it.
        v.CatchUpForDrawing(Rect(left, top, int(std::ceil(lR.Right)), int(std::ceil(lR.Bottom))));
        TBitmapData data;
        if (!picture->Map(TMapAccess::Read, data)) return false;
        // The part of the rectangle inside the picture, copied top-down (a bitmap with a positive header
        // height keeps its rows bottom-up).
        const int right = std::min(data.Width, int(std::ceil(lR.Right)));
        const int bottom = std::min(data.Height, int(std::ceil(lR.Bottom)));
        const bool bottomUp = picture->HeaderHeight() > 0;
        bool drawn = false;
        if (right > left && bottom > top) {
            const int w = right - left, h = bottom - top;
            std::vector<uint8_t> rows(size_t(w) * 4 * size_t(h));
            for (int y = 0; y < h; ++y) {
                // In a bottom-up bitmap of 100 rows, picture row 10 is stored as row 100 - 1 - 10
                // = 89.
                const int row = bottomUp ? data.Height - 1 - (top + y) : top + y;
                std::memcpy(&rows[size_t(y) * 4 * size_t(w)], data.Data + ptrdiff_t(row) * data.Pitch + left * 4,
                            size_t(w) * 4);
            }
            if (std::unique_ptr<TBitmap> part = CreateBitmapOverPixels(rows.data(), w, h, w * 4, true)) {
                const TRectF whole{float(left), float(top), float(right), float(bottom)};
                lCanvas->DrawBitmap(*part, TRectF(0, 0, float(w), float(h)), whole, 1, true);
                drawn = true;
            }
        }
        picture->Unmap(data);
        return drawn;
    });
}

void TConferenceShare::GetResampleBitmap(int32_t lIndex, const TBitmapProc& lProc) {
    if (!lProc) return;
    WithResample(u"GetResampleBitmap", lIndex, 0, [&](TResample& v) {
        // Update comes first: it may put changes outside the visible part into FLiveStale, and
        // CatchUp then brings them in, so lProc gets the whole picture. lProc runs under
        // FResamplesLock and must not keep the bitmap, which a new fit replaces.
        v.Update();
        v.CatchUp();
        if (v.FResampleBitmap) lProc(*v.FResampleBitmap);
        return 0;
    });
}

int32_t TConferenceShare::GetResampleWidth(int32_t lIndex) {
    return WithResample(u"GetResampleWidth", lIndex, 0, [](TResample& v) { return v.FResampleWidth; });
}

int32_t TConferenceShare::GetResampleHeight(int32_t lIndex) {
    return WithResample(u"GetResampleHeight", lIndex, 0, [](TResample& v) { return v.FResampleHeight; });
}

bool TConferenceShare::GetResampleZoom(int32_t lIndex, float& lZoomX, float& lZoomY) {
    return WithResample(u"GetResampleZoom", lIndex, false, [&](TResample& v) {
        v.Zoom(lZoomX, lZoomY);
        return true;
    });
}

TRect TConferenceShare::GetResampleInvalidateRect(int32_t lIndex) {
    return WithResample(u"GetResampleInvalidateRect", lIndex, TRect{}, [](TResample& v) {
        // Update draws what is pending and gathers the area it touched. Taking that area empties
        // it, so two readers of one view would each miss what the other got.
        v.Update();
        return v.GetInvalidateRect();
    });
}

void TConferenceShare::SetResampleVisibleRect(int32_t lIndex, const TRect& lRect) {
    WithResample(u"SetResampleVisibleRect", lIndex, 0, [&](TResample& v) { return v.SetVisibleRect(lRect), 0; });
}

void TConferenceShare::SetResampleFitToZoom(int32_t lIndex, int32_t lZoom) {
    WithResample(u"SetResampleFitToZoom", lIndex, 0, [&](TResample& v) { return v.SetFitToZoom(lZoom), 0; });
}

void TConferenceShare::SetResampleFitInView(int32_t lIndex, int32_t lWidth, int32_t lHeight, bool lKeepAspectRatio) {
    WithResample(u"SetResampleFitInView", lIndex, 0,
                 [&](TResample& v) { return v.SetFitInView(lWidth, lHeight, lKeepAspectRatio), 0; });
}

void TConferenceShare::SetResampleFitToWidth(int32_t lIndex, int32_t lWidth) {
    WithResample(u"SetResampleFitToWidth", lIndex, 0, [&](TResample& v) { return v.SetFitToWidth(lWidth), 0; });
}

void TConferenceShare::SetResampleFitToHeight(int32_t lIndex, int32_t lHeight) {
    WithResample(u"SetResampleFitToHeight", lIndex, 0, [&](TResample& v) { return v.SetFitToHeight(lHeight), 0; });
}

void TConferenceShare::SetResampleRotate(int32_t lIndex, int32_t lPage, int32_t lAngle) {
    // Pages count from 1 here and from 0 in the annotator: page 3 is cleared as 2. Only a call for
    // view 0 clears, as the annotator is shared by all views.
    WithResample(u"SetResampleRotate", lIndex, 0, [&](TResample& v) { return v.SetRotate(lPage, lAngle), 0; });
    // A turned page starts without annotations.
    if (lIndex == 0 && FAnnotator) Guarded(this, u"SetResampleRotate", [&] { FAnnotator->ClearPage(lPage - 1); });
}

void TConferenceShare::Update(int32_t lIndex) {
    WithResample(u"Update", lIndex, 0, [](TResample& v) { return v.Update(), 0; });
}

void TConferenceShare::Redraw(int32_t lIndex) {
    // Marks the source, so the content is drawn again, and the view's own area, so all of it is
    // reported whatever part gets drawn.
    WithResample(u"Redraw", lIndex, 0, [](TResample& v) {
        v.InvalidateContent();
        v.Invalidate();
        v.Paint();
        return 0;
    });
}

void TConferenceShare::SetOnPaint(int32_t lIndex, const TPaintEvent& lOnPaint) {
    WithResample(u"SetOnPaint", lIndex, 0, [&](TResample& v) { return v.SetOnPaint(lOnPaint), 0; });
}

void TConferenceShare::AddLivePacket(const TBytes& lPacket, const TRect& lBoundaryRect) {
    AddLivePacket(lPacket.data(), int32_t(lPacket.size()), lBoundaryRect);
}

void TConferenceShare::AddLivePacket(const uint8_t* lPacket, int32_t lSize, const TRect& lBoundaryRect) {
    Guarded(this, u"AddLivePacket", [&] {
        // The boundary goes first: it can replace the picture and set the decoder up again, and
        // the packet belongs into the new one. Four zeros mean that the packet brings none and the
        // last one holds.
        if (!AllZero(lBoundaryRect)) UpdateBoundaryRect(lBoundaryRect);
        bool decoding = false;
        TRect changed;
        {
            // Decoding writes into the picture in place, so it needs the lock the views read
            // under. The lock ends before ForEachResample takes FResamplesLock.
            TLockGuard g(FLiveDecoderLock);
            if (!FLiveBitmapRawData.Present() || !FLiveBitmapDecoder) return;
            FLiveBitmapDecoder->Decode(lPacket, lSize, reinterpret_cast<uint32_t*>(FLiveBitmapRawData.FRawData.data()));
            decoding = FLiveBitmapDecoder->GetDecoding();
            changed = FLiveBitmapDecoder->GetInvalidateRect();
        }
        if (!decoding) return;
        // Set before the views are asked to paint, as an inactive share ignores that.
        FActive = true;
        if (AllZero(changed)) return;
        ForEachResample([&](TResample& v) {
            v.InvalidateLiveBitmap(changed);
            v.Paint();
        });
    });
}

void TConferenceShare::UpdateBoundaryRect(const TRect& lRect) {
    // The sides are worked out in 64 bits: a right edge near the largest int32 and a negative left
    // one would overflow before the limit is checked.
    Guarded(this, u"UpdateBoundaryRect", [&] {
        // A boundary no picture can have is dropped whole: the share keeps the one it had.
        if (!PictureSizeFits(int64_t(lRect.Right) - lRect.Left, int64_t(lRect.Bottom) - lRect.Top) || lRect.Left < 0 ||
            lRect.Top < 0)
            return;
        if (FCategory == TCategory::ctLive) {
            TLockGuard g(FLiveDecoderLock);
            if (FLiveBitmapDecoder && FLiveBitmapRawData.Present()) {
                FWidth = lRect.Width();
                FHeight = lRect.Height();
                TRawBitmap& old = FLiveBitmapRawData;
                if (old.FWidth != FWidth || old.FHeight != FHeight) {
                    // Only the common part is kept, the rest is zero. From 800 x 600 to 1024 x
                    // 500, 500 rows of 3200 bytes are copied, one by one because a line grows from
                    // 3200 to 4096 bytes.
                    TRawBitmap grown = TRawBitmap::Make(FWidth, FHeight);
                    const int32_t rows = std::min(old.FHeight, grown.FHeight);
                    const size_t bytes = size_t(std::min(old.FWidth, grown.FWidth)) * 4;
                    for (int32_t y = 0; y < rows; ++y)
                        std::memcpy(grown.FRawData.data() + size_t(y) * grown.FBytesPerLine,
                                    old.FRawData.data() + size_t(y) * old.FBytesPerLine, bytes);
                    FLiveBitmapRawData = std::move(grown);
                }
                FLiveBitmapDecoder->InitDecoder(FWidth, FHeight, 0);
            }
        }
        FBoundaryRect = Rect(std::max(lRect.Left, 0), std::max(lRect.Top, 0), std::min(lRect.Right, FWidth.load()),
                             std::min(lRect.Bottom, FHeight.load()));
        ForEachResample([](TResample& v) { v.UpdateBoundaryRect(); });
    });
}

void TConferenceShare::AssignLiveBitmap(TvxBitmap* lBitmap) {
    Guarded(this, u"AssignLiveBitmap", [&] {
        if (!lBitmap) return;
        TLockGuard g(FLiveDecoderLock);
        // The whole picture is given, also where a boundary shows only part of it. Without a
        // picture lBitmap stays as it is.
        if (FLiveBitmapRawData.Present())
            lBitmap->Assign(FLiveBitmapRawData.FRawData, FLiveBitmapRawData.FWidth, FLiveBitmapRawData.FHeight);
    });
}

void TConferenceShare::EnablePointer(bool lEnable) {
    Guarded(this, u"EnablePointer", [&] { ForEachResample([&](TResample& v) { v.EnablePointer(lEnable); }); });
}

void TConferenceShare::SetPointer(const TPoint& lWorldPoint, std::shared_ptr<TvxCursor> lCursor, bool lMouseDown) {
    Guarded(this, u"SetPointer", [&] {
        // The world point is kept as it came, and each view converts it in Update for the size it
        // has then. Of many moves within one paint interval only the last is used.
        FPointerCurrentWorldPoint = lWorldPoint;
        FPointerCurrentCursor = std::move(lCursor);
        FPointerCurrentDown = lMouseDown;
        ForEachResample([](TResample& v) { v.Paint(); });
    });
}

TPoint TConferenceShare::GetPointerWorldToPoint(int32_t lIndex) {
    return WithResample(u"GetPointerWorldToPoint", lIndex, TPoint{},
                        [](TResample& v) { return v.GetPointerWorldToPoint(); });
}

void TConferenceShare::SetMarquee(const TRect& lWorldRect, bool lEnable) {
    Guarded(this, u"SetMarquee", [&] {
        FMarqueeCurrentWorldRect = lWorldRect;
        ForEachResample([&](TResample& v) { v.SetMarquee(lEnable); });
    });
}

void TConferenceShare::AddAnnotationData(const TBytes& lData) {
    Guarded(this, u"AddAnnotationData", [&] {
        // A document share gets its annotator here with the first annotations; the constructor
        // makes one only for live shares.
        if (!FAnnotator) CreateAnnotator();
        if (!FAnnotator) return;
        const TvxRectF changed = FAnnotator->SetAnnotations(lData);
        // FPage counts from 1, the annotator from 0: page 3 is its page 2. Done after the data is
        // set, so the shown page is active whatever the data did.
        if (FPage > 0 && FAnnotator->GetActivePage() != FPage - 1) FAnnotator->SetActivePage(FPage - 1);
        ForEachResample([&](TResample& v) { v.AddAnnotationData(changed); });
    });
}

void TConferenceShare::AddLiveAudio(const TBytes& lPacket) {
    Guarded(this, u"AddLiveAudio", [&] {
        // Fetched before FAudioLock is taken, because the getter takes the list's FSharesLock, the
        // outer one of the two.
        const TShareAudioDecoderMaker maker = FConferenceShares ? FConferenceShares->GetAudioDecoderMaker() : nullptr;
        TLockGuard g(FAudioLock);
        if (!maker) return; // no sound output chosen
        // An empty packet ends the sound: buffered samples are thrown away, and the next packet
        // starts with a new decoder and waits for cAudioStartSamples again.
        if (lPacket.empty()) {
            FAudioDecoder.reset();
            FAudioBuffer.clear();
            FAudioState = TShareAudioState::sasIdle;
            return;
        }
        if (!FAudioDecoder) {
            FAudioDecoder = Guarded(this, u"InitializeAudio", std::unique_ptr<IvxShareAudioDecoder>{}, maker);
            if (!FAudioDecoder) return;
            FAudioState = TShareAudioState::sasBuffering;
        }
        std::vector<int16_t> samples(cAudioBufferSamples);
        // The count is clamped because it serves as an offset: a negative one adds nothing, and
        // one too large can't reach beyond samples.
        const int32_t n =
            std::clamp(FAudioDecoder->Decode(lPacket, samples.data(), cAudioBufferSamples), 0, cAudioBufferSamples);
        FAudioBuffer.insert(FAudioBuffer.end(), samples.begin(), samples.begin() + n);
        // When the playback falls behind, the oldest sound gives way.
        while (FAudioBuffer.size() > size_t(cAudioBufferSamples))
            FAudioBuffer.pop_front();
        // Playback begins only with a reserve, which can bridge short gaps between packets. Once
        // started it stays so until an empty packet, even if the buffer runs dry.
        if (FAudioState == TShareAudioState::sasBuffering && FAudioBuffer.size() >= size_t(cAudioStartSamples))
            FAudioState = TShareAudioState::sasStarted;
    });
}

void TConferenceShare::GetAudioFrame(int16_t* lFrame) {
    // Silence first: whatever is not overwritten below plays as silence. lFrame needs room for
    // cAudioFrameSamples.
    std::fill(lFrame, lFrame + cAudioFrameSamples, int16_t(0));
    Guarded(this, u"GetAudioFrame", [&] {
        TLockGuard g(FAudioLock);
        if (FAudioState != TShareAudioState::sasStarted) return;
        // When fewer samples are left than a frame holds, these are played and removed, and the
        // rest of the frame stays silent.
        const size_t n = std::min(FAudioBuffer.size(), size_t(cAudioFrameSamples));
        std::copy(FAudioBuffer.begin(), FAudioBuffer.begin() + ptrdiff_t(n), lFrame);
        FAudioBuffer.erase(FAudioBuffer.begin(), FAudioBuffer.begin() + ptrdiff_t(n));
    });
}

TShareAudioState TConferenceShare::GetAudioState() {
    TLockGuard g(FAudioLock);
    return FAudioState;
}

void TConferenceShare::DoPaint(TObject*, const String& lDN) {
    try {
        if (FConferenceShares && FConferenceShares->FOnPaint) FConferenceShares->FOnPaint(lDN);
    } catch (...) {
        // The application's paint handler must not stop the paint thread.
    }
}

// ---------------------------------------------------------------- the list

TConferenceShares::TConferenceShares(TSharePaint lOnPaint, IvxLiveShares* lLiveShares)
    : FOnPaint(std::move(lOnPaint)), FLiveShares(lLiveShares), FCursors(std::make_unique<TvxCursors>()) {}

TConferenceShares::~TConferenceShares() {
    {
        // Waiting packets go first; DeleteAll then ends the shares without this lock.
        TLockGuard g(FSharesLock);
        FLivePackets.clear();
    }
    DeleteAll();
}

bool TConferenceShares::Add(const String& lDN, const String& lCN, const String& lDescription, const String& lFilename,
                            const String& lOwner, TShareType lShareType, int32_t lWidth, int32_t lHeight) {
    const bool added = Guarded(this, u"Add", false, [&] {
        TLockGuard g(FSharesLock);
        // A second share with the same DN is refused, and the first one stays untouched.
        if (FShares.count(lDN)) return false;
        auto share = std::make_unique<TConferenceShare>(this, lDN, lCN, lDescription, lFilename, lOwner, lShareType,
                                                        lWidth, lHeight);
        share->SetPaintFrameRate(FPaintFrameRate);
        FShares.emplace(lDN, std::move(share));
        return true;
    });
    // Packets that arrived before the share are decoded now that it is in the list.
    ProcessDelayedLivePackets(lDN);
    return added;
}

bool TConferenceShares::Delete(const String& lDN) {
    // Declared outside the locked block, so the share ends after FSharesLock is released. Its
    // destructor waits for paint threads whose handlers may call the list; with the lock held,
    // each side could wait for the other.
    std::unique_ptr<TConferenceShare> gone;
    const bool deleted = Guarded(this, u"Delete", false, [&] {
        TLockGuard g(FSharesLock);
        const auto it = FShares.find(lDN);
        if (it == FShares.end()) return false;
        gone = std::move(it->second);
        FShares.erase(it);
        return true;
    });
    gone.reset();
    return deleted;
}

void TConferenceShares::DeleteAll() {
    std::map<String, std::unique_ptr<TConferenceShare>> gone;
    Guarded(this, u"DeleteAll", [&] {
        TLockGuard g(FSharesLock);
        gone.swap(FShares);
    });
    gone.clear();
}

bool TConferenceShares::Exists(const String& lDN) {
    // WithShare answers with the given neutral value when the DN is unknown; the getters below
    // rely on that.
    return WithShare(u"Exists", lDN, false, [](TConferenceShare&) { return true; });
}

std::unique_ptr<TStringList> TConferenceShares::GetDNs() {
    auto list = std::make_unique<TStringList>();
    Guarded(this, u"GetDNs", [&] {
        TLockGuard g(FSharesLock);
        for (const auto& [dn, share] : FShares)
            list->Add(dn);
    });
    return list;
}

String TConferenceShares::GetFirstDN(const String& lExcludeDN) {
    return Guarded(this, u"GetFirstDN", String(), [&] {
        TLockGuard g(FSharesLock);
        // The map is sorted, so the smallest DN comes first, not the share added first. The answer
        // is empty when there is no other share.
        for (const auto& [dn, share] : FShares)
            if (dn != lExcludeDN) return dn;
        return String();
    });
}

String TConferenceShares::GetDN() {
    TLockGuard g(FSharesLock);
    return FDN;
}

void TConferenceShares::SetDN(const String& Value) {
    // The DN is stored under the lock and reported after it, so UpdateActiveShare may call the
    // list. Setting the same DN again reports nothing.
    const bool changed = Guarded(this, u"SetDN", false, [&] {
        TLockGuard g(FSharesLock);
        if (FDN == Value) return false;
        FDN = Value;
        return true;
    });
    IvxLiveShares* const live = FLiveShares;
    if (changed && live) Guarded(this, u"SetDN", [&] { live->UpdateActiveShare(); });
}

String TConferenceShares::GetCN(const String& lDN) {
    return WithShare(u"GetCN", lDN, String(), [](TConferenceShare& s) { return s.GetCN(); });
}

String TConferenceShares::GetDescription(const String& lDN) {
    return WithShare(u"GetDescription", lDN, String(), [](TConferenceShare& s) { return s.GetDescription(); });
}

String TConferenceShares::GetFilename(const String& lDN) {
    return WithShare(u"GetFilename", lDN, String(), [](TConferenceShare& s) { return s.GetFilename(); });
}

String TConferenceShares::GetOwner(const String& lDN) {
    return WithShare(u"GetOwner", lDN, String(), [](TConferenceShare& s) { return s.GetOwner(); });
}

TShareType TConferenceShares::GetType(const String& lDN) {
    // An unknown DN reads as shDocument; Exists tells the difference.
    return WithShare(u"GetType", lDN, shDocument, [](TConferenceShare& s) { return s.GetShareType(); });
}

bool TConferenceShares::GetActive(const String& lDN) {
    return WithShare(u"GetActive", lDN, false, [](TConferenceShare& s) { return s.GetActive(); });
}

int32_t TConferenceShares::GetWidth(const String& lDN) {
    // The boundary's size counts where there is one, as that is what the views show.
    return WithShare(u"GetWidth", lDN, 0,
                     [](TConferenceShare& s) { return s.IsBoundary() ? s.GetBoundaryRect().Width() : s.GetWidth(); });
}

int32_t TConferenceShares::GetHeight(const String& lDN) {
    return WithShare(u"GetHeight", lDN, 0,
                     [](TConferenceShare& s) { return s.IsBoundary() ? s.GetBoundaryRect().Height() : s.GetHeight(); });
}

void TConferenceShares::GetDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight) {
    // Both sides come from one lookup, so the share can't vanish between them. An unknown DN
    // leaves 0 x 0.
    lWidth = lHeight = 0;
    WithShare(u"GetDimensions", lShareDN, [&](TConferenceShare& s) {
        lWidth = s.IsBoundary() ? s.GetBoundaryRect().Width() : s.GetWidth();
        lHeight = s.IsBoundary() ? s.GetBoundaryRect().Height() : s.GetHeight();
    });
}

void TConferenceShares::GetDominantDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight) {
    lWidth = lHeight = 0;
    WithShare(u"GetDominantDimensions", lShareDN,
              [&](TConferenceShare& s) { s.GetDominantDimensions(lWidth, lHeight); });
}

void TConferenceShares::SetControl(const String& lDN, bool lControl) {
    WithShare(u"SetControl", lDN, [&](TConferenceShare& s) { s.SetControl(lControl); });
}

void TConferenceShares::SetControlDN(const String& lShareDN, const String& lUserDN) {
    WithShare(u"SetControlDN", lShareDN, [&](TConferenceShare& s) { s.SetControlDN(lUserDN); });
}

bool TConferenceShares::GetControl(const String& lDN) {
    return WithShare(u"GetControl", lDN, false, [](TConferenceShare& s) { return s.GetControl(); });
}

String TConferenceShares::GetControlDN(const String& lDN) {
    return WithShare(u"GetControlDN", lDN, String(), [](TConferenceShare& s) { return s.GetControlDN(); });
}

namespace {

bool InControl(const TConferenceShare& s, const String& lUserDN) {
    // Control must be switched on for the share; then both its owner and the user named by
    // SetControlDN have it.
    return s.GetControl() && (s.GetOwner() == lUserDN || s.GetControlDN() == lUserDN);
}

} // namespace

bool TConferenceShares::InControlOfUser(const String& lUserDN) {
    return !GetControlDNsOfUser(lUserDN).empty();
}

bool TConferenceShares::InControlOfUserAndShare(const String& lUserDN, const String& lShareDN) {
    return WithShare(u"InControlOfUserAndShare", lShareDN, false,
                     [&](TConferenceShare& s) { return InControl(s, lUserDN); });
}

std::vector<String> TConferenceShares::GetControlDNsOfUser(const String& lUserDN) {
    return Guarded(this, u"GetControlDNsOfUser", std::vector<String>{}, [&] {
        std::vector<String> dns;
        TLockGuard g(FSharesLock);
        for (const auto& [dn, share] : FShares)
            if (InControl(*share, lUserDN)) dns.push_back(dn);
        return dns;
    });
}

void TConferenceShares::SetPaintFrameRate(int32_t Value) {
    Guarded(this, u"SetPaintFrameRate", [&] {
        // A rate below 1 is ignored. The value is kept for shares added later and passed to each
        // view of the present ones.
        if (Value < 1) return;
        TLockGuard g(FSharesLock);
        FPaintFrameRate = Value;
        for (auto& [dn, share] : FShares)
            share->SetPaintFrameRate(Value);
    });
}

void TConferenceShares::InvalidateAnnotationMode() {
    IvxLiveShares* const live = FLiveShares;
    if (live) Guarded(this, u"InvalidateAnnotationMode", [&] { live->InvalidateAnnotationMode(); });
}

void TConferenceShares::ValidateAnnotationMode() {
    IvxLiveShares* const live = FLiveShares;
    if (live) Guarded(this, u"ValidateAnnotationMode", [&] { live->ValidateAnnotationMode(); });
}

void TConferenceShares::SetAnnotatorMaker(TShareAnnotatorMaker lMaker) {
    TLockGuard g(FSharesLock);
    FAnnotatorMaker = std::move(lMaker);
}

TShareAnnotatorMaker TConferenceShares::GetAnnotatorMaker() {
    TLockGuard g(FSharesLock);
    return FAnnotatorMaker;
}

void TConferenceShares::AddLivePacket(const String& lDN, const TBytes& lPacket, const TRect& lBoundaryRect) {
    AddLivePacket(lDN, lPacket.data(), int32_t(lPacket.size()), lBoundaryRect);
}

void TConferenceShares::AddLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize,
                                      const TRect& lBoundaryRect) {
    // An unknown DN drops the packet; AddDelayedLivePacket keeps it instead.
    WithShare(u"AddLivePacket", lDN, [&](TConferenceShare& s) { s.AddLivePacket(lPacket, lSize, lBoundaryRect); });
}

void TConferenceShares::AddDelayedLivePacket(const String& lDN, const TBytes& lPacket, const TRect& lBoundaryRect) {
    Guarded(this, u"AddDelayedLivePacket", [&] {
        TLockGuard g(FSharesLock);
        // The share may have arrived meanwhile: then the packet goes to it, so none is left behind in the queue.
        const auto it = FShares.find(lDN);
        if (it != FShares.end())
            it->second->AddLivePacket(lPacket, lBoundaryRect);
        else
            FLivePackets[lDN].push_back(TLivePacket{lPacket, lBoundaryRect});
    });
}

void TConferenceShares::AddDelayedLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize,
                                             const TRect& lBoundaryRect) {
    // The bytes are copied, so lPacket has to be valid only during the call. A size of 0 or less
    // gives an empty packet without touching the pointer.
    AddDelayedLivePacket(lDN, lSize > 0 ? TBytes(lPacket, lPacket + lSize) : TBytes{}, lBoundaryRect);
}

void TConferenceShares::ProcessDelayedLivePackets(const String& lDN) {
    Guarded(this, u"ProcessDelayedLivePackets", [&] {
        TLockGuard g(FSharesLock);
        const auto share = FShares.find(lDN);
        const auto queued = FLivePackets.find(lDN);
        if (share == FShares.end() || queued == FLivePackets.end()) return;
        // Moved out and erased before decoding, so each packet is used once, in the order of
        // arrival. The lock is held throughout, so a packet from AddDelayedLivePacket can't slip
        // in between.
        const std::vector<TLivePacket> packets = std::move(queued->second);
        FLivePackets.erase(queued);
        for (const TLivePacket& p : packets)
            share->second->AddLivePacket(p.FPacket, p.FBoundaryRect);
    });
}

void TConferenceShares::AssignLiveBitmap(const String& lDN, TvxBitmap* lDestBitmap) {
    WithShare(u"AssignLiveBitmap", lDN, [&](TConferenceShare& s) { s.AssignLiveBitmap(lDestBitmap); });
}

void TConferenceShares::EnablePointer(const String& lDN, bool lEnable) {
    WithShare(u"EnablePointer", lDN, [&](TConferenceShare& s) { s.EnablePointer(lEnable); });
}

void TConferenceShares::SetPointer(const String& lDN, const TPoint& lWorldPoint, int32_t lCursorHash, bool lMouseDown,
                                   const TBytes& lCursorImage, const TPoint& lCursorHotSpot) {
    WithShare(u"SetPointer", lDN, [&](TConferenceShare& s) {
        // A message without an image refers to a stored shape by its hash. If the store doesn't
        // have it, the whole message is ignored and the pointer keeps its last place and shape. An
        // image for a known hash is not read again.
        std::shared_ptr<TvxCursor> shape = lCursorImage.empty()
                                               ? FCursors->GetCursor(lCursorHash)
                                               : FCursors->AddCursor(lCursorHash, lCursorImage, lCursorHotSpot);
        if (shape) s.SetPointer(lWorldPoint, std::move(shape), lMouseDown);
    });
}

bool TConferenceShares::GetPointerDown(const String& lDN) {
    return WithShare(u"GetPointerDown", lDN, false, [](TConferenceShare& s) { return s.GetPointerDown(); });
}

TPoint TConferenceShares::GetPointerHotSpot(const String& lDN) {
    return WithShare(u"GetPointerHotSpot", lDN, TPoint{}, [](TConferenceShare& s) {
        return s.GetPointerCursor() ? s.GetPointerCursor()->GetHotSpot() : TPoint{};
    });
}

TvxBitmap* TConferenceShares::GetPointerImage(const String& lDN) {
    return WithShare(u"GetPointerImage", lDN, static_cast<TvxBitmap*>(nullptr), [](TConferenceShare& s) {
        return s.GetPointerCursor() ? s.GetPointerCursor()->GetBitmap() : nullptr;
    });
}

// The answer is in pixels of view 0.
TPoint TConferenceShares::GetPointerWorldToPoint(const String& lDN) {
    return WithShare(u"GetPointerWorldToPoint", lDN, TPoint{},
                     [](TConferenceShare& s) { return s.GetPointerWorldToPoint(0); });
}

void TConferenceShares::SetMarquee(const String& lDN, const TRect& lWorldRect, bool lEnable) {
    WithShare(u"SetMarquee", lDN, [&](TConferenceShare& s) { s.SetMarquee(lWorldRect, lEnable); });
}

void TConferenceShares::AddLiveAudio(const String& lDN, const TBytes& lPacket) {
    WithShare(u"AddLiveAudio", lDN, [&](TConferenceShare& s) { s.AddLiveAudio(lPacket); });
}

void TConferenceShares::GetLiveAudioFrame(const String& lDN, int16_t* lFrame) {
    // Filled here as well, since for an unknown share the inner method is never reached and the
    // caller still gets silence.
    std::fill(lFrame, lFrame + TConferenceShare::cAudioFrameSamples, int16_t(0));
    WithShare(u"GetAudioFrame", lDN, [&](TConferenceShare& s) { s.GetAudioFrame(lFrame); });
}

void TConferenceShares::SetAudioDecoderMaker(TShareAudioDecoderMaker lMaker) {
    // Asked for with each sound packet, but a share that already has a decoder keeps it until its
    // sound ends.
    TLockGuard g(FSharesLock);
    FAudioDecoderMaker = std::move(lMaker);
}

TShareAudioDecoderMaker TConferenceShares::GetAudioDecoderMaker() {
    TLockGuard g(FSharesLock);
    return FAudioDecoderMaker;
}

TvxBitmap* TConferenceShares::GetResampleBitmap(const String& lDN, int32_t lResampleIndex) {
    return WithShare(u"GetResampleBitmap", lDN, static_cast<TvxBitmap*>(nullptr),
                     [&](TConferenceShare& s) { return s.GetResampleBitmap(lResampleIndex); });
}

bool TConferenceShares::DrawResampleBitmap(const String& lDN, int32_t lResampleIndex, TCanvas* lCanvas,
                                           const TRectF& lR) {
    return WithShare(u"DrawResampleBitmap", lDN, false,
                     [&](TConferenceShare& s) { return s.DrawResampleBitmap(lResampleIndex, lCanvas, lR); });
}

void TConferenceShares::GetResampleBitmap(const String& lDN, int32_t lResampleIndex, const TBitmapProc& lProc) {
    WithShare(u"GetResampleBitmap", lDN, [&](TConferenceShare& s) { s.GetResampleBitmap(lResampleIndex, lProc); });
}

int32_t TConferenceShares::GetResampleWidth(const String& lDN, int32_t lResampleIndex) {
    return WithShare(u"GetResampleWidth", lDN, 0,
                     [&](TConferenceShare& s) { return s.GetResampleWidth(lResampleIndex); });
}

int32_t TConferenceShares::GetResampleHeight(const String& lDN, int32_t lResampleIndex) {
    return WithShare(u"GetResampleHeight", lDN, 0,
                     [&](TConferenceShare& s) { return s.GetResampleHeight(lResampleIndex); });
}

void TConferenceShares::GetResampleDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight) {
    lWidth = lHeight = 0;
    WithShare(u"GetResampleDimensions", lShareDN, [&](TConferenceShare& s) {
        lWidth = s.GetResampleWidth(0);
        lHeight = s.GetResampleHeight(0);
    });
}

TRect TConferenceShares::GetResampleInvalidateRect(const String& lDN, int32_t lResampleIndex) {
    return WithShare(u"GetResampleInvalidateRect", lDN, TRect{},
                     [&](TConferenceShare& s) { return s.GetResampleInvalidateRect(lResampleIndex); });
}

void TConferenceShares::SetResampleVisibleRect(const String& lDN, int32_t lResampleIndex, const TRect& lRect) {
    WithShare(u"SetResampleVisibleRect", lDN,
              [&](TConferenceShare& s) { s.SetResampleVisibleRect(lResampleIndex, lRect); });
}

void TConferenceShares::SetResampleFitToZoom(const String& lDN, int32_t lZoom) {
    // Works on view 0, like the other calls here that take no view index.
    WithShare(u"SetResampleFitToZoom", lDN, [&](TConferenceShare& s) { s.SetResampleFitToZoom(0, lZoom); });
}

void TConferenceShares::SetResampleFitInView(const String& lDN, int32_t lResampleIndex, int32_t lWidth, int32_t lHeight,
                                             bool lKeepAspectRatio) {
    WithShare(u"SetResampleFitInView", lDN,
              [&](TConferenceShare& s) { s.SetResampleFitInView(lResampleIndex, lWidth, lHeight, lKeepAspectRatio); });
}

void TConferenceShares::SetResampleFitToWidth(const String& lDN, int32_t lWidth) {
    WithShare(u"SetResampleFitToWidth", lDN, [&](TConferenceShare& s) { s.SetResampleFitToWidth(0, lWidth); });
}

void TConferenceShares::SetResampleFitToHeight(const String& lDN, int32_t lHeight) {
    WithShare(u"SetResampleFitToHeight", lDN, [&](TConferenceShare& s) { s.SetResampleFitToHeight(0, lHeight); });
}

bool TConferenceShares::GetResampleZoom(const String& lDN, float& lZoomX, float& lZoomY) {
    return WithShare(u"GetResampleZoom", lDN, false,
                     [&](TConferenceShare& s) { return s.GetResampleZoom(0, lZoomX, lZoomY); });
}

void TConferenceShares::SetResampleRedraw(const String& lDN) {
    WithShare(u"SetResampleRedraw", lDN, [](TConferenceShare& s) { s.Redraw(0); });
}

void TConferenceShares::SetResampleRotate(const String& lShareDN, int32_t lPage, int32_t lAngle) {
    WithShare(u"SetResampleRotate", lShareDN, [&](TConferenceShare& s) { s.SetResampleRotate(0, lPage, lAngle); });
}

void TConferenceShares::SetResampleOnPaint(const String& lDN, int32_t lResampleIndex, const TPaintEvent& lOnPaint) {
    WithShare(u"SetResampleOnPaint", lDN, [&](TConferenceShare& s) { s.SetOnPaint(lResampleIndex, lOnPaint); });
}

int32_t TConferenceShares::AddResample(const String& lDN) {
    // -1 stands for an unknown share as well as for a view that could not be made.
    return WithShare(u"AddResample", lDN, -1, [](TConferenceShare& s) { return s.AddResample(); });
}

void TConferenceShares::DeleteResample(const String& lDN, int32_t lResampleIndex) {
    WithShare(u"DeleteResample", lDN, [&](TConferenceShare& s) { s.DeleteResample(lResampleIndex); });
}

void TConferenceShares::SetResamplesOnPaint(int32_t lResampleIndex, const TPaintEvent& lOnPaint) {
    Guarded(this, u"SetResamplesOnPaint", [&] {
        TLockGuard g(FSharesLock);
        // Shares without a view of this index are skipped, and shares added later don't get the
        // handler.
        for (auto& [dn, share] : FShares)
            share->SetOnPaint(lResampleIndex, lOnPaint);
    });
}

void TConferenceShares::SetResamplesFitInView(int32_t lResampleIndex, int32_t lWidth, int32_t lHeight) {
    Guarded(this, u"SetResamplesFitInView", [&] {
        TLockGuard g(FSharesLock);
        // false lets a share with a boundary fill the box: 1920 x 1080 in 800 x 600 becomes
        // exactly 800 x 600, not 800 x 450. Without a boundary the flag has no effect.
        for (auto& [dn, share] : FShares)
            share->SetResampleFitInView(lResampleIndex, lWidth, lHeight, false);
    });
}
