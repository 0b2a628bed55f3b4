/*
 * Copies the shared part of an X screen into an image in memory and works out which parts of it
 * need a fresh copy. The grabber gathers changed areas in a dirty region, in image coordinates,
 * has the capture object grab the matching screen rectangles, and then paints over windows that
 * must not be shown. The capture object holds the pixels at screen size in a staging buffer and,
 * when scaling, a second buffer at image size. Initialize has to run before anything is captured.
 * The list of windows to hide is shared by all grabbers and guarded by a mutex.
 */
#include "share/capture/vxScreenCapture.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/screen/Capture.h"
#include "platform/screen/Composition.h"

namespace {

// Rectangles that don't meet would give a Left beyond Right or a Top beyond Bottom; those results
// all become a default TRect.
TRect Intersect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? TRect() : r;
}

TRect Offset(const TRect& r, int dx, int dy) {
    return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Integer division rounds toward zero, so negative values need their own branch to round down:
// AlignDown(-5, 16) is -(20 / 16 * 16) = -16. AlignUp relies on this, as AlignUp(5, 16) negates
// that result to 16.
int AlignDown(int v, int a) {
    return v >= 0 ? v / a * a : -((-v + a - 1) / a * a);
}

int AlignUp(int v, int a) {
    return -AlignDown(-v, a);
}

// The windows left out of captured images; any thread may register one.
std::mutex gNonShareLock;
std::vector<uint32_t> gNonShareWindows;

constexpr uint32_t cBlankGrey = 0xFF808080, cBlankPen = 0xFFFFFFFF;
// Bits of a window's cNonCaptureProperty. The second has a listed window painted over whatever
// covers it; the first stops a covering window from keeping its pixels.
constexpr uint32_t cAsksToBeLeftOut = 1, cAsksToBeBlanked = 2;

bool InAny(const std::vector<TRect>& lRects, int x, int y) {
    for (const TRect& r : lRects)
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
    return false;
}

// A grey box crossed in white over lArea of the image, except where lKeep lies.
void PaintBlank(TBitmapData& d, const TRect& lArea, const std::vector<TRect>& lKeep) {
    // Clipping and the kept areas are handled here for each pixel, so the loops below may run past
    // the image.
    const auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < d.Width && y < d.Height && !InAny(lKeep, x, y))
            reinterpret_cast<uint32_t*>(d.Data + size_t(y) * d.Pitch)[x] = c;
    };
    for (int y = lArea.Top; y < lArea.Bottom; ++y)
        for (int x = lArea.Left; x < lArea.Right; ++x)
            put(x, y, cBlankGrey);
    // Right and Bottom are exclusive, so the last column and row lie one before them.
    const int l = lArea.Left, t = lArea.Top, r = lArea.Right - 1, b = lArea.Bottom - 1;
    for (int x = l; x <= r; ++x) {
        put(x, t, cBlankPen);
        put(x, b, cBlankPen);
    }
    for (int y = t; y <= b; ++y) {
        put(l, y, cBlankPen);
        put(r, y, cBlankPen);
    }
    // One step per pixel of the longer side leaves no gaps in the diagonals. For an area of 101 by
    // 51 there are 100 steps, and step 50 is at dx 50, dy 25. An area of one pixel has no steps,
    // and the check avoids dividing by zero.
    const int steps = std::max(r - l, b - t);
    for (int i = 0; i <= steps && steps > 0; ++i) {
        const int dx = (r - l) * i / steps, dy = (b - t) * i / steps;
        put(r - dx, t + dy, cBlankPen); // top right to bottom left
        put(r - dx, b - dy, cBlankPen); // bottom right to top left
    }
}

} // namespace

// ---------------------------------------------------------------- capture

TvxScreenCapture::TvxScreenCapture() : FDisplay(std::make_unique<TXScreenCapture>()) {}

TvxScreenCapture::~TvxScreenCapture() = default;

bool TvxScreenCapture::Ready() const {
    return FDisplay->Status() == xcsReady;
}

String TvxScreenCapture::ErrorText() const {
    switch (FDisplay->Status()) {
    case xcsReady:
        return String();
    case xcsNoDisplay:
        return u"Unable to share the screen. There is no X display to capture.";
    case xcsNoShm:
        return u"Unable to share the screen. The X display does not offer shared-memory images (MIT-SHM).";
    }
    return String();
}

void TvxScreenCapture::SetScreenBounds(const TRect& lCaptureRect, const TSize& lImageSize) {
    if (lCaptureRect == FScreenBounds) return;
    const bool resized = lCaptureRect.Width() != FScreenBounds.Width() ||
                         lCaptureRect.Height() != FScreenBounds.Height() || !(lImageSize == FImageSize);
    FScreenBounds = lCaptureRect;
    FImageSize = lImageSize;
    // A share that moved without changing size keeps its buffers and the pixels in them.
    if (!resized) return;
    FStaging = nullptr;
    FStagingMemory.clear();
    FTarget.clear();
    // Zero means there is no image. The size is set again only after every buffer has been
    // obtained, so a failed allocation leaves it at zero and CaptureRect, MapBitmap and ToBitmap
    // can tell.
    FBitmapDataSize = 0;
    if (lCaptureRect.IsEmpty() || lImageSize.cx <= 0 || lImageSize.cy <= 0) return;
    try {
        const size_t bytes = size_t(lCaptureRect.Width()) * lCaptureRect.Height() * 4;
        // Without a shared buffer the staging pixels live in FStagingMemory. Either way FStaging
        // points at rows of four bytes per pixel, so 1920 by 1080 takes 8294400 bytes.
        if ((FStaging = FDisplay->SharedBuffer(bytes))) {
            std::memset(FStaging, 0, bytes);
        } else {
            FStagingMemory.assign(bytes, 0);
            FStaging = FStagingMemory.data();
        }
        if (Scaled()) FTarget.assign(size_t(lImageSize.cx) * lImageSize.cy * 4, 0);
        FBitmapDataSize = lImageSize.cx * lImageSize.cy * 4;
    } catch (const std::bad_alloc&) {
        FStaging = nullptr;
        FStagingMemory.clear();
        FTarget.clear();
    }
}

void TvxScreenCapture::Capture(const TRect& lSubRect) {
    // The clipping keeps CaptureRect from computing offsets outside the staging buffer.
    const TRect r = Intersect(lSubRect, FScreenBounds);
    if (!r.IsEmpty()) CaptureRect(r);
}

void TvxScreenCapture::CaptureRect(const TRect& R) {
    if (FScreenBounds.IsEmpty() || FBitmapDataSize == 0) return;
    // The staging buffer starts at the share's corner: with the share's Left at 100, screen column
    // 150 is column 50 here.
    const TRect dest = Offset(R, -FScreenBounds.Left, -FScreenBounds.Top);
    const TRect source = Intersect(R, FDisplay->RootBounds());
    const int pitch = FScreenBounds.Width() * 4;
    // Parts off the screen are black rather than whatever an earlier frame left there.
    if (!(source == R)) {
        for (int y = dest.Top; y < dest.Bottom; ++y)
            std::memset(FStaging + size_t(y) * pitch + size_t(dest.Left) * 4, 0, size_t(dest.Width()) * 4);
    }
    if (!source.IsEmpty()) {
        // When part of R is off the screen, source starts further in than R. The write position
        // moves by the same amount, so the pixels keep their place.
        uint8_t* at =
            FStaging + size_t(source.Top - FScreenBounds.Top) * pitch + size_t(source.Left - FScreenBounds.Left) * 4;
        FDisplay->Grab(source, at, pitch);
    }
    if (Scaled()) ScaleIntoTarget(dest);
}

// Nearest pixel: the encoder's change detection then sees only the pixels that changed on the screen.
void TvxScreenCapture::ScaleIntoTarget(const TRect& lDest) {
    const float sx = float(FImageSize.cx) / float(FScreenBounds.Width());
    const float sy = float(FImageSize.cy) / float(FScreenBounds.Height());
    const int left = int(float(lDest.Left) * sx), top = int(float(lDest.Top) * sy);
    // With a share 200 wide and an image 100 wide, a change at column 20 that is 40 wide gives
    // left 10 and right 10 + 20 + 1 = 31; column 10 then reads source column 20. The extra pixel
    // makes up for the truncation of the width, and the minimum holds it inside the image.
    const int right = std::min(FImageSize.cx, left + int(sx * float(lDest.Width())) + 1);
    const int bottom = std::min(FImageSize.cy, top + int(sy * float(lDest.Height())) + 1);
    const int sourceWidth = FScreenBounds.Width(), sourceHeight = FScreenBounds.Height();
    const auto* source = reinterpret_cast<const uint32_t*>(FStaging);
    auto* target = reinterpret_cast<uint32_t*>(FTarget.data());
    for (int y = top; y < bottom; ++y) {
        // Float division can land just past the last row, so the index is clamped; the columns are
        // treated the same way.
        const int syy = std::min(sourceHeight - 1, int(float(y) / sy));
        for (int x = left; x < right; ++x)
            target[size_t(y) * FImageSize.cx + x] =
                source[size_t(syy) * sourceWidth + std::min(sourceWidth - 1, int(float(x) / sx))];
    }
}

// Hands out the live buffer, not a copy, so writing through it changes the captured image; the
// blanking depends on that. It returns true even with no image, so callers have to check Data for
// null.
bool TvxScreenCapture::MapBitmap(TMapAccess, TBitmapData& lData) {
    lData.Width = FImageSize.cx;
    lData.Height = FImageSize.cy;
    lData.Pitch = FImageSize.cx * 4;
    lData.Data = FBitmapDataSize == 0 ? nullptr : Scaled() ? FTarget.data() : FStaging;
    return true;
}

void TvxScreenCapture::ToBitmap(TvxBitmap& lBitmap) {
    TBitmapData source;
    if (FBitmapDataSize == 0 || !MapBitmap(TMapAccess::Read, source) || !source.Data) return;
    if (lBitmap.Width() == source.Width && lBitmap.Height() == source.Height) {
        TBitmapData target;
        if (!lBitmap.Map(TMapAccess::Write, target)) return;
        // The two pitches may differ, so the rows are copied one by one.
        for (int y = 0; y < source.Height; ++y)
            std::memcpy(target.Data + size_t(y) * target.Pitch, source.Data + size_t(y) * source.Pitch,
                        size_t(source.Width) * 4);
        lBitmap.Unmap(target);
        return;
    }
    TBitmapData target;
    if (lBitmap.Width() <= 0 || lBitmap.Height() <= 0 || !lBitmap.Map(TMapAccess::Write, target)) return;
    for (int y = 0; y < target.Height; ++y) {
        // Nearest row by integer arithmetic: from 1080 source rows to 540 target rows, row 10
        // reads row 20. Unlike the copy above, this path also sets the alpha byte to opaque.
        const auto* row =
            reinterpret_cast<const uint32_t*>(source.Data + size_t(y * source.Height / target.Height) * source.Pitch);
        auto* out = reinterpret_cast<uint32_t*>(target.Data + size_t(y) * target.Pitch);
        for (int x = 0; x < target.Width; ++x)
            out[x] = row[x * source.Width / target.Width] | 0xFF000000u;
    }
    lBitmap.Unmap(target);
}

// ---------------------------------------------------------------- grabber

TvxScreenGrabber::TvxScreenGrabber() : FCapture(std::make_unique<TvxScreenCapture>()) {
    // Without damage reports from the display, sampling is the only way left to find changes;
    // SetChangeDetection applies the same rule.
    if (!FCapture->Display().HasDamage()) FChangeDetection = TvxChangeDetection::Sampling;
    const int bpp = FCapture->Display().BitsPerPixel();
    FBitsPerPixel = bpp == 16 || bpp == 24 ? bpp : 32;
    // Read once here. When it is true, CaptureDirtyArea always captures the whole share and the
    // sample grids are not used.
    FComposited = IsCompositingManagerRunning();
}

TvxScreenGrabber::~TvxScreenGrabber() = default;

void TvxScreenGrabber::SetChangeDetection(TvxChangeDetection v) {
    FChangeDetection = FCapture->Display().HasDamage() ? v : TvxChangeDetection::Sampling;
}

// Every edge moves outward, so no changed pixel is lost. The result can reach beyond the image,
// which is why ToImage clips afterwards.
TRect TvxScreenGrabber::AlignToMacroblocks(const TRect& R) {
    return TRect{AlignDown(R.Left, cMacroblock), AlignDown(R.Top, cMacroblock), AlignUp(R.Right, cMacroblock),
                 AlignUp(R.Bottom, cMacroblock)};
}

TvxScreenGrabberInitializeResult TvxScreenGrabber::Initialize(const TRect& lCaptureRect, const TSize& lImageSize) {
    if (lCaptureRect == FShareRect && lImageSize == FShareSize) return irSizeUnchanged;
    const bool resized = lCaptureRect.Width() != FShareRect.Width() || lCaptureRect.Height() != FShareRect.Height();
    FCapture->SetScreenBounds(lCaptureRect, lImageSize);
    FShareRect = lCaptureRect;
    FShareSize = lImageSize;
    TvxScreenGrabberInitializeResult result = irSizeUnchanged;
    if (resized) {
        try {
            FScanline.assign(size_t(std::max(0, lCaptureRect.Width())), 0);
            // Rounded up, so a partial cell at the right or bottom edge has room for its sample
            // too.
            FGridSize = TSize{(lCaptureRect.Width() + cCellSize - 1) / cCellSize,
                              (lCaptureRect.Height() + cCellSize - 1) / cCellSize};
            for (auto& grid : FGrids)
                grid.assign(size_t(std::max(0, FGridSize.cx)) * std::max(0, FGridSize.cy), 0);
        } catch (const std::bad_alloc&) {
            return irAllocationError;
        }
        // SetScreenBounds does not throw when memory runs out but leaves the data size at zero, so
        // that is tested here. A share of zero width is reported as an allocation error as well.
        result = FScanline.empty() || FCapture->GetBitmapDataSize() == 0 ? irAllocationError : irSizeChanged;
    }
    // Needed after a mere move too: the old samples were taken at another place on the screen and
    // would show up as changes.
    if (result != irAllocationError && !FComposited) TakeBaseline();
    return result;
}

// Reads one row of the share into FScanline, with lY counted from the share's top. Pixels off the
// screen stay 0: if the share begins 100 pixels left of the screen, entries 0 to 99 are 0 and the
// grab starts at entry 100.
bool TvxScreenGrabber::SampleRow(int lY) {
    const TRect row{FShareRect.Left, FShareRect.Top + lY, FShareRect.Right, FShareRect.Top + lY + 1};
    const TRect onScreen = Intersect(row, FCapture->Display().RootBounds());
    std::fill(FScanline.begin(), FScanline.end(), 0);
    if (onScreen.IsEmpty()) return true;
    return FCapture->Display().Grab(onScreen, reinterpret_cast<uint8_t*>(FScanline.data() + (onScreen.Left - row.Left)),
                                    int(FScanline.size() * 4));
}

// Fills the grids of all phases, so the first detection in each phase compares with real pixels
// instead of zeros. Phase i samples one point per cell, 4 * i pixels in from the cell's left and
// top.
void TvxScreenGrabber::TakeBaseline() {
    const int height = std::min(FShareRect.Height(), FShareSize.cy);
    const int width = std::min(FShareRect.Width(), FShareSize.cx);
    for (int i = 0; i < cPhases; ++i)
        for (int r = 0; cCellSize * r + 4 * i < height; ++r) {
            SampleRow(cCellSize * r + 4 * i);
            for (int c = 0; cCellSize * c + 4 * i < width; ++c)
                FGrids[i][size_t(r) * FGridSize.cx + c] = FScanline[size_t(cCellSize * c + 4 * i)];
        }
    FGridIndex = 0;
}

// Share-relative, aligned, in image pixels: the encoder's clip rectangles.
TRect TvxScreenGrabber::ToImage(const TRect& lShareRelative) const {
    TRect r = lShareRelative;
    if (FShareSize.cx != FShareRect.Width() || FShareSize.cy != FShareRect.Height()) {
        const double sx = double(FShareSize.cx) / FShareRect.Width(), sy = double(FShareSize.cy) / FShareRect.Height();
        // The near edges round down and the far ones up, so partly touched pixels count. At half
        // size, columns 101 to 103 become 50.5 and 51.5, giving 50 to 52.
        r = TRect{int(r.Left * sx), int(r.Top * sy), int(r.Right * sx + 0.999), int(r.Bottom * sy + 0.999)};
    }
    r = AlignToMacroblocks(r);
    return Intersect(r, TRect{0, 0, FShareSize.cx, FShareSize.cy});
}

// Goes back from image to screen coordinates. The rounding is outward again, so the result may be
// larger than the area first reported; Capture clips it to the share.
TRect TvxScreenGrabber::ScreenRectOfImage(const TRect& lImageRect) const {
    TRect r = lImageRect;
    if (FShareSize.cx != FShareRect.Width() || FShareSize.cy != FShareRect.Height()) {
        const double sx = double(FShareRect.Width()) / FShareSize.cx, sy = double(FShareRect.Height()) / FShareSize.cy;
        r = TRect{int(r.Left * sx), int(r.Top * sy), int(r.Right * sx + 0.999), int(r.Bottom * sy + 0.999)};
    }
    return Offset(r, FShareRect.Left, FShareRect.Top);
}

void TvxScreenGrabber::AddWindowRect(const TRect& lScreenRect) {
    const TRect r = Intersect(lScreenRect, FShareRect);
    // Clipped to the share before scaling, because the dirty region holds aligned image
    // coordinates relative to the share's corner.
    if (!r.IsEmpty()) FDirtyRegion.Add(ToImage(Offset(r, -FShareRect.Left, -FShareRect.Top)));
}

// Tests the points of a single phase per call, so a small change may go unseen until the phase
// that hits it comes round. A differing sample makes the whole window at that point dirty, not
// just the pixel.
void TvxScreenGrabber::DetectBySampling() {
    const int p = FGridIndex;
    const int height = std::min(FShareRect.Height(), FShareSize.cy);
    const int width = std::min(FShareRect.Width(), FShareSize.cx);
    std::vector<TXStackedWindow> stack;
    bool stackRead = false;
    for (int r = 0; cCellSize * r + 4 * p < height; ++r) {
        const int y = cCellSize * r + 4 * p;
        SampleRow(y);
        for (int c = 0; cCellSize * c + 4 * p < width; ++c) {
            const int x = cCellSize * c + 4 * p;
            uint32_t& sample = FGrids[p][size_t(r) * FGridSize.cx + c];
            if (FScanline[size_t(x)] == sample) continue;
            // Stored at once, so the same change is not reported again when this phase returns.
            sample = FScanline[size_t(x)];
            // The window list is fetched only once a sample differs, and once per call, so a still
            // screen costs no such request.
            if (!stackRead) {
                stack = FCapture->Display().StackedWindows();
                stackRead = true;
            }
            // The pixel's window; where none covers it the root's own picture (the desktop) changed.
            const int sx = FShareRect.Left + x, sy = FShareRect.Top + y;
            uint32_t window = 0;
            TRect rect = FCapture->Display().RootBounds();
            // The first match wins, as the front of the list is the top of the stack.
            for (const TXStackedWindow& w : stack)
                if (sx >= w.Rect.Left && sx < w.Rect.Right && sy >= w.Rect.Top && sy < w.Rect.Bottom) {
                    window = w.Window;
                    rect = w.Rect;
                    break;
                }
            // A window is added once per call however many of its samples changed. The desktop
            // goes by the number 0 in the same list.
            if (std::find(FWindows.begin(), FWindows.end(), window) != FWindows.end()) continue;
            if (Intersect(rect, FShareRect).IsEmpty() || FWindows.size() >= size_t(cMaxWindows)) continue;
            FWindows.push_back(window);
            AddWindowRect(rect);
        }
    }
    FGridIndex = NextPhase(p);
}

void TvxScreenGrabber::DetectByDamage() {
    FCapture->Display().TakeDamage(FDamage);
    for (const TRect& r : FDamage)
        AddWindowRect(r);
}

// Collects the dirty areas, grabs each one and returns them in image coordinates. The returned
// pointer is to a member array, which the next capture overwrites.
void TvxScreenGrabber::CaptureDirtyArea(const TRect*& lDirtyRects, int& lCount) {
    if (FComposited) {
        CaptureEntireArea(lDirtyRects);
        lCount = 1;
        return;
    }
    FDirtyRegion.Clear();
    FWindows.clear();
    if (FChangeDetection == TvxChangeDetection::Damage)
        DetectByDamage();
    else
        DetectBySampling();
    // Once every cPhases calls the active window and the one under the pointer are added even if
    // no change was seen in them, which picks up changes the detection missed.
    if (++FFrameCounter == cPhases) {
        FFrameCounter = 0;
        TXScreenCapture& d = FCapture->Display();
        TRect rect;
        if (FCaptureForegroundWindow && d.WindowRect(d.ActiveWindow(), rect)) AddWindowRect(rect);
        int px, py;
        bool left, middle, right;
        if (FCaptureCursorWindow && d.QueryPointer(px, py, left, middle, right))
            for (const TXStackedWindow& w : d.StackedWindows())
                if (px >= w.Rect.Left && px < w.Rect.Right && py >= w.Rect.Top && py < w.Rect.Bottom) {
                    AddWindowRect(w.Rect);
                    break;
                }
    }
    AddCaret();
    const TRect* rects;
    int count;
    // Everything to be added must be in the region by now, the caret included, because GetRects
    // alters the rectangles.
    FDirtyRegion.GetRects(rects, count);
    lCount = 0;
    FCapture->SetCaptureLayeredWindows(FCaptureLayeredWindows && !FAnnotationMode);
    for (int i = 0; i < count; ++i) {
        if (rects[i].Left == TvxDirtyRegion::cMarked || rects[i].IsEmpty()) continue;
        // Marked entries are skipped and the rest closed up, so lCount can be smaller than the
        // region's count.
        FDirtyRects[lCount++] = rects[i];
        FCapture->Capture(ScreenRectOfImage(rects[i]));
    }
    lDirtyRects = FDirtyRects;
    // Has to follow the grabs, which bring back the real pixels of any hidden window they touch.
    BlankOutNonShareWindows();
}

void TvxScreenGrabber::CaptureEntireArea(const TRect*& lRect) {
    // The whole share is captured anyway, so pending damage is fetched and dropped; otherwise the
    // next dirty capture would report it again.
    if (FChangeDetection == TvxChangeDetection::Damage) FCapture->Display().TakeDamage(FDamage);
    FCapture->SetCaptureLayeredWindows(FCaptureLayeredWindows && !FAnnotationMode);
    FCapture->Capture();
    FDirtyRects[0] = TRect{0, 0, FShareSize.cx, FShareSize.cy};
    lRect = FDirtyRects;
    BlankOutNonShareWindows();
}

// A blinking caret changes too few pixels for the grid to see: its rectangle is captured on every frame, and
// where it was as well when it moved. A caret at (0,0) is none.
void TvxScreenGrabber::AddCaret() {
    if (!FCaptureCaret) return;
    TPoint pos;
    if (!FCaretSource || !FCaretSource(pos)) pos = TPoint{0, 0};
    // FCaretPos is left alone here, so when a caret later appears elsewhere, the place where it
    // was last seen is still captured again.
    if (pos.X == 0 && pos.Y == 0) return;
    const auto caretRect = [](const TPoint& p) { return TRect{p.X, p.Y, p.X + cCaretWidth, p.Y + cCaretHeight}; };
    if (!(pos == FCaretPos) && !(FCaretPos.X == 0 && FCaretPos.Y == 0)) AddWindowRect(caretRect(FCaretPos));
    FCaretPos = pos;
    AddWindowRect(caretRect(pos));
}

void TvxScreenGrabber::RegisterNonShareWindow(uint32_t lWindow) {
    std::lock_guard<std::mutex> g(gNonShareLock);
    // Zero is ignored and a window is listed once, so a single unregister is enough however often
    // it was registered.
    if (lWindow && std::find(gNonShareWindows.begin(), gNonShareWindows.end(), lWindow) == gNonShareWindows.end())
        gNonShareWindows.push_back(lWindow);
}

void TvxScreenGrabber::UnregisterNonShareWindow(uint32_t lWindow) {
    std::lock_guard<std::mutex> g(gNonShareLock);
    gNonShareWindows.erase(std::remove(gNonShareWindows.begin(), gNonShareWindows.end(), lWindow),
                           gNonShareWindows.end());
}

// Returns a copy, so callers can go through it without holding the lock. BlankOutNonShareWindows
// needs this: it unregisters windows inside its loop, and locking the same mutex twice would hang.
std::vector<uint32_t> TvxScreenGrabber::NonShareWindows() {
    std::lock_guard<std::mutex> g(gNonShareLock);
    return gNonShareWindows;
}

// The image pixels that show a rectangle of the screen, clipped to the image.
TRect TvxScreenGrabber::ImageRectOfScreen(const TRect& lScreenRect) const {
    // Scales like ToImage but does not align to macroblocks, so the blanking stays within the
    // window's own pixels, give or take rounding.
    TRect r = Offset(lScreenRect, -FShareRect.Left, -FShareRect.Top);
    if (FShareSize.cx != FShareRect.Width() || FShareSize.cy != FShareRect.Height()) {
        const double sx = double(FShareSize.cx) / FShareRect.Width(), sy = double(FShareSize.cy) / FShareRect.Height();
        r = TRect{int(r.Left * sx), int(r.Top * sy), int(r.Right * sx + 0.999), int(r.Bottom * sy + 0.999)};
    }
    return Intersect(r, TRect{0, 0, FShareSize.cx, FShareSize.cy});
}

// Each listed window on the share is painted over in the captured image. Unless it asks to be blanked
// whatever covers it, the top-most window and the active one keep their pixels where they cover it, and
// blanking follows the share's BlankOutNonShareWindows.
void TvxScreenGrabber::BlankOutNonShareWindows() {
    const std::vector<uint32_t> listed = NonShareWindows();
    TBitmapData d;
    if (listed.empty() || !FCapture->MapBitmap(TMapAccess::Write, d) || !d.Data) return;
    TXScreenCapture& x = FCapture->Display();
    for (size_t i = listed.size(); i-- > 0;) {
        const uint32_t window = listed[i];
        // Windows that were closed without being unregistered leave the list here.
        if (!x.WindowExists(window)) {
            UnregisterNonShareWindow(window);
            continue;
        }
        TRect rect;
        if (x.WindowMinimized(window) || !x.WindowRect(window, rect)) continue;
        const TRect area = ImageRectOfScreen(Intersect(rect, FShareRect));
        if (area.IsEmpty()) continue;
        std::vector<TRect> keep;
        if (!(x.CardinalProperty(window, cNonCaptureProperty) & cAsksToBeBlanked)) {
            if (!FBlankOutNonShareWindows) continue;
            const std::vector<TXStackedWindow> stack = x.StackedWindows();
            const uint32_t top = stack.empty() ? 0 : stack.front().Window, active = x.ActiveWindow();
            // If the active window is also the top one, the second entry becomes 0 and is skipped,
            // so its area is not kept twice.
            for (const uint32_t over : {top, active != top ? active : 0u}) {
                TRect overRect;
                // A window that contains the listed one is not kept either, since keeping its
                // pixels would leave the listed window visible.
                if (!over || over == window || !x.WindowRect(over, overRect) || x.WindowInside(window, over) ||
                    (x.CardinalProperty(over, cNonCaptureProperty) & cAsksToBeLeftOut))
                    continue;
                keep.push_back(ImageRectOfScreen(Intersect(overRect, FShareRect)));
            }
        }
        PaintBlank(d, area, keep);
    }
    FCapture->UnmapBitmap(d);
}

std::unique_ptr<TvxBitmap> TvxScreenGrabber::CloneBitmap() {
    if (FCapture->GetBitmapDataSize() == 0) return nullptr;
    auto bitmap = std::make_unique<TvxBitmap>(FShareSize.cx, FShareSize.cy);
    FCapture->ToBitmap(*bitmap);
    // ToBitmap copies the alpha bytes unchanged when the sizes match, so opacity has to be set
    // separately.
    bitmap->MakeOpaque();
    return bitmap;
}
