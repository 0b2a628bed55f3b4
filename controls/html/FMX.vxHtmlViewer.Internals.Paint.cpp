/*
 * Loads images for the box tree and paints the tree onto a canvas. A box starts at most one loader
 * for its picture and one for its background; the loader asks the host first, then turns to a data
 * URI, a URL or a file, and reports back through LoadComplete. Painting runs from Paint through
 * PaintBox, which clips, draws the box's fragments and words, and then calls Paint on the
 * children. Layout coordinates are kept in document space, and the scroll offset is added only
 * when drawing. Loaders and boxes are used on the main thread; only the download buffer is shared
 * with the request's thread, under its own lock.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Paint.h"

#include <cmath>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxHTTP.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

namespace {

constexpr TvxAlphaColor cPlaceholderFrameColor = 0xFFD3D3D3;

// Halves each colour channel and keeps the alpha, for the shaded sides of inset and outset
// borders. 0xFFD3D3D3 becomes 0xFF696969, since 211 / 2 is 105 in whole numbers.
TvxAlphaColor Darken(TvxAlphaColor AColor) {
    const TvxAlphaColor a = AColor & 0xFF000000u;
    const TvxAlphaColor r = ((AColor >> 16) & 0xFF) / 2, g = ((AColor >> 8) & 0xFF) / 2, b = (AColor & 0xFF) / 2;
    return a | (r << 16) | (g << 8) | b;
}

// The corners must be given in order around the outline, or the shape crosses itself. The canvas's
// fill is replaced and not put back, so a later drawing step has to set its own.
void FillQuad(TCanvas& ACanvas, TvxAlphaColor AColor, TPointF A, TPointF B, TPointF C, TPointF D) {
    TPathData path;
    path.MoveTo(A);
    path.LineTo(B);
    path.LineTo(C);
    path.LineTo(D);
    path.ClosePath();
    ACanvas.Fill = TBrush(TBrushKind::Solid, AColor);
    ACanvas.FillPath(path, 1);
}

void FillSolid(TCanvas& ACanvas, const TRectF& ARect, TvxAlphaColor AColor) {
    ACanvas.Fill = TBrush(TBrushKind::Solid, AColor);
    ACanvas.FillRect(ARect, 1);
}

// The pen is centred on its path, so the rectangle shrinks by half a pixel on each side to keep
// the 1px frame inside it: edges at 0 and 14 put the line at 0.5 and 13.5.
void FrameRect(TCanvas& ACanvas, const TRectF& ARect) {
    ACanvas.Stroke = TStrokeBrush(TBrushKind::Solid, cPlaceholderFrameColor);
    ACanvas.Stroke.Thickness = 1;
    ACanvas.DrawRect(ARect.Inflate(-0.5f, -0.5f), 1);
}

// Returns null for empty, oversized or undecodable data, so a caller needs only one test. A size
// of exactly cMaxHtmlImageBytes is still accepted.
std::unique_ptr<TBitmap> ReadBitmap(const TBytes& ABytes) {
    if (ABytes.empty() || ABytes.size() > cMaxHtmlImageBytes) return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    TBytesStream stream(ABytes);
    // The platform's decoder refuses images whose pixels would need an unreasonable allocation.
    if (!bitmap->LoadFromStream(stream) || bitmap->IsEmpty()) return nullptr;
    return bitmap;
}

// Builds an icon pixel by pixel: a one pixel edge, then either both diagonals (broken) or a filled
// block in the lower part. At 12 by 13 the block covers x 2 to 9 and y 7 to 11. The diagonals meet
// the corners only if the icon is square.
TBitmap DrawIcon(int AWidth, int AHeight, bool ABroken) {
    TBitmap bitmap(AWidth, AHeight);
    bitmap.Clear(0);
    for (int x = 0; x < AWidth; ++x) {
        for (int y = 0; y < AHeight; ++y) {
            const bool edge = x == 0 || y == 0 || x == AWidth - 1 || y == AHeight - 1;
            if (edge)
                bitmap.SetPixel(x, y, 0xFF808080);
            else if (ABroken && (x == y || x == AWidth - 1 - y))
                bitmap.SetPixel(x, y, 0xFFD02020);
            else if (!ABroken && y > AHeight / 2 && x > 1 && x < AWidth - 2)
                bitmap.SetPixel(x, y, 0xFF4080C0);
        }
    }
    return bitmap;
}

} // namespace

// Drawn on first use and kept until the program ends, so the reference can be held.
// TvxCssBoxImage::PaintBox spells out the 14 by 14 size in its source rectangle; change both
// together.
const TBitmap& BrokenImageIcon() {
    static const TBitmap icon = DrawIcon(14, 14, true);
    return icon;
}

// Also built once. Its 12 by 13 size is repeated in the source rectangle in
// TvxCssBoxImage::PaintBox.
const TBitmap& LoadingImageIcon() {
    static const TBitmap icon = DrawIcon(12, 13, false);
    return icon;
}

// Splits the text at the first colon and at the first comma after it. For
// "data:image/png;base64,AAAA" the head is "image/png;base64" and the payload "AAAA". Both an
// image type and the base64 marker are required; anything else gives null. The scheme's name is
// not looked at here.
IvxHtmlImagePtr DecodeDataUri(const String& ASrc) {
    const size_t colon = ASrc.find(u':');
    if (colon == String::npos) return nullptr;
    const String rest = ASrc.substr(colon + 1);
    const size_t comma = rest.find(u',');
    if (comma == String::npos) return nullptr;
    bool image = false, base64 = false;
    const String head = rest.substr(0, comma);
    size_t start = 0;
    // The last piece has no semicolon after it, so its end is the head's size and start then
    // becomes size + 1, which ends the loop. An empty head makes one pass with an empty piece.
    while (start <= head.size()) {
        size_t end = head.find(u';', start);
        if (end == String::npos) end = head.size();
        const String piece = LowerCase(Trim(head.substr(start, end - start)));
        if (piece.starts_with(u"image/")) image = true;
        if (piece == u"base64") base64 = true;
        start = end + 1;
    }
    if (!image || !base64) return nullptr;
    const String text = Trim(rest.substr(comma + 1));
    // Four Base64 characters carry three bytes, so the decoded size is estimated before memory is
    // spent on it: 8 characters give 6. ReadBitmap checks the real size afterwards.
    if (text.size() / 4 * 3 > cMaxHtmlImageBytes) return nullptr;
    TBytes chars;
    chars.reserve(text.size());
    for (char16_t c : text)
        chars.push_back(static_cast<uint8_t>(c));
    auto bitmap = ReadBitmap(DecodeBase64Bytes(chars));
    if (!bitmap) return nullptr;
    return std::make_shared<TvxHtmlImage>(std::move(bitmap));
}

// ---------------------------------------------------------------- image loading

TvxImageLoadHandler::TvxImageLoadHandler(TvxHtmlContainer* AHtmlContainer, TvxImageLoadCompleteEvent AOnLoadComplete)
    : FHtmlContainer(AHtmlContainer), FOnLoadComplete(std::move(AOnLoadComplete)),
      FSelf(std::make_shared<TvxImageLoadHandler*>(this)) {}

// Callbacks that outlive the loader hold only a weak reference to FSelf. Clearing the pointer as
// well covers a callback that has the shared pointer locked at this moment.
TvxImageLoadHandler::~TvxImageLoadHandler() {
    *FSelf = nullptr;
}

// Every way of loading ends here, with success or without. FImage stays null when nothing could be
// loaded, and a loader made without a callback simply keeps the result for its owner to read.
void TvxImageLoadHandler::LoadComplete() {
    if (FOnLoadComplete) FOnLoadComplete(FImage, FImageRectangle);
}

// The host is offered the image first. If it sets handled, the loader does nothing more and waits
// for the host's callback; otherwise the source text decides the way. Completion can happen before
// this call returns, so the owner must be ready for it beforehand.
void TvxImageLoadHandler::LoadImage(const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes) {
    try {
        bool handled = false;
        if (FHtmlContainer) {
            // The host may keep the callback for longer than the loader lives, so it gets a weak
            // reference rather than this.
            std::weak_ptr<TvxImageLoadHandler*> self = FSelf;
            TvxHtmlImageLoadCallback callback([self](const String& APath, IvxHtmlImagePtr AImage, const TRect& ARect) {
                if (auto alive = self.lock(); alive && *alive) (*alive)->HostImageLoaded(APath, AImage, ARect);
            });
            FHtmlContainer->RaiseImageLoad(ASrc, AAttributes, handled, callback);
        }
        if (handled) return;
        if (ASrc.empty())
            LoadComplete();
        else if (StartsText(u"data:image", ASrc))
            LoadFromDataUri(ASrc);
        else
            LoadFromPath(ASrc);
    } catch (const std::exception& e) {
        // A failure is reported and then still completes, so the box stops waiting and can show
        // the broken icon.
        if (FHtmlContainer) FHtmlContainer->ReportError(TvxHtmlErrorType::Image, &e);
        LoadComplete();
    }
}

// The host answers with a ready image, with a path to load instead, or with neither, which
// completes without an image. The rectangle is stored first because it also applies to an image
// that is then loaded from the path.
void TvxImageLoadHandler::HostImageLoaded(const String& APath, IvxHtmlImagePtr AImage, const TRect& AImageRectangle) {
    FImageRectangle = AImageRectangle;
    if (AImage) {
        FImage = std::move(AImage);
        LoadComplete();
    } else if (!APath.empty()) {
        LoadFromPath(APath);
    } else {
        LoadComplete();
    }
}

void TvxImageLoadHandler::LoadFromPath(const String& APath) {
    if (StartsText(u"http://", APath) || StartsText(u"https://", APath))
        LoadFromUrl(APath);
    else
        LoadFromFile(APath);
}

// Starts the request and returns at once; LoadComplete comes later from the main thread's queue.
// The buffer is owned jointly by both request callbacks and the posted step, so it lasts as long
// as any of them, even when the loader is already gone.
void TvxImageLoadHandler::LoadFromUrl(const String& AUrl) {
    // The request runs on its own thread: the answer is read there, capped in size, and decoded on the main
    // thread, where the loader (if it still exists) completes and the host is asked to lay out again.
    struct TBody {
        std::mutex Lock;
        TBytes Data;
        bool TooLarge = false;
    };
    auto body = std::make_shared<TBody>();
    std::weak_ptr<TvxImageLoadHandler*> self = FSelf;
    const THTTPChunkEvent onChunk = [body](TObject*, const TBytes& AData, bool, bool& AInterrupt) {
        std::lock_guard<std::mutex> g(body->Lock);
        // The limit is tested before the chunk is added, so the buffer never grows past it. The
        // flag is needed besides the interrupt: without it the part received so far would be taken
        // for a whole image.
        if (body->Data.size() + AData.size() > cMaxHtmlImageBytes) {
            body->TooLarge = true;
            AInterrupt = true;
            return;
        }
        body->Data.insert(body->Data.end(), AData.begin(), AData.end());
    };
    const THTTPResponseEvent onResponse = [body, self](TObject* ASender) {
        auto* request = dynamic_cast<THTTPRequest*>(ASender);
        // The status is read here, while the request is at hand; the posted step carries only the
        // result. Any status but 200 ends without an image.
        const bool ok = request && request->GetResponse().GetStatusCode() == 200;
        TThreadQueue::Main()->Post([body, self, ok] {
            // The loader is looked up on the main thread, not on the request's thread, so a page
            // replaced during the download just drops the answer.
            auto alive = self.lock();
            if (!alive || !*alive) return;
            TvxImageLoadHandler& loader = **alive;
            TBytes data;
            bool tooLarge = false;
            {
                // Swapping takes the bytes without a copy and keeps the lock short; decoding
                // happens after it is released.
                std::lock_guard<std::mutex> g(body->Lock);
                data.swap(body->Data);
                tooLarge = body->TooLarge;
            }
            if (ok && !tooLarge) {
                if (auto bitmap = ReadBitmap(data)) loader.FImage = std::make_shared<TvxHtmlImage>(std::move(bitmap));
            }
            loader.LoadComplete();
            // The refresh comes after LoadComplete, so that the new layout finds the image already
            // in place.
            if (loader.FHtmlContainer && loader.FHtmlContainer->OnRefresh) loader.FHtmlContainer->OnRefresh(true);
        });
    };
    TvxHTTP& http = FHtmlContainer && FHtmlContainer->HttpClient ? *FHtmlContainer->HttpClient : GlobalHTTP();
    http.Get(AUrl, 60, onResponse, THTTPProgressEvent(), onChunk, {}, {});
}

// Local files are read only if the container allows them. A refused, missing, empty or oversized
// file completes without an image and without an error report. The size is checked before reading,
// so a huge file is not pulled into memory.
void TvxImageLoadHandler::LoadFromFile(const String& AFileName) {
    if (FHtmlContainer && FHtmlContainer->AllowLocalImages && FileExists(AFileName)) {
        TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
        if (stream.GetSize() > 0 && static_cast<size_t>(stream.GetSize()) <= cMaxHtmlImageBytes) {
            if (auto bitmap = ReadBitmap(stream.ReadAllBytes()))
                FImage = std::make_shared<TvxHtmlImage>(std::move(bitmap));
        }
    }
    LoadComplete();
}

// A data URI that can't be decoded is reported with a null exception, because nothing was thrown;
// error handlers have to cope with that.
void TvxImageLoadHandler::LoadFromDataUri(const String& ASrc) {
    FImage = DecodeDataUri(ASrc);
    if (!FImage && FHtmlContainer) FHtmlContainer->ReportError(TvxHtmlErrorType::Image, nullptr);
    LoadComplete();
}

TvxCssBoxImage::~TvxCssBoxImage() = default;

// Can be called on every paint: once the loader exists, later calls return at once. The callback
// may capture this because the box owns the loader, and callbacks to a destroyed loader are
// dropped.
void TvxCssBoxImage::StartImageLoad() {
    // A box outside any document has no one to load for.
    if (FImageLoader || !GetHtmlContainer()) return;
    FImageLoader = std::make_unique<TvxImageLoadHandler>(
        GetHtmlContainer(), [this](IvxHtmlImagePtr AImage, const TRect& ARect) { ImageLoaded(AImage, RectF(ARect)); });
    const TvxSimpleCIStringDictionary attributes =
        GetHtmlTag() ? GetHtmlTag()->GetAttributes() : TvxSimpleCIStringDictionary{};
    // The loader is stored in the field before this call, since loading may finish inside it and
    // call ImageLoaded straight away.
    FImageLoader->LoadImage(GetAttribute(u"src"), attributes);
}

// A box without a background image gets no loader, so a later call looks at the property again.
// With a loader in place, further calls do nothing.
void TvxCssBox::StartBackgroundLoad() {
    if (FBackgroundLoader || !GetHtmlContainer()) return;
    const String src = GetBackgroundImage();
    if (src.empty()) return;
    // Painting reads the loader's image; its arrival needs nothing more.
    FBackgroundLoader = std::make_unique<TvxImageLoadHandler>(GetHtmlContainer(), nullptr);
    const TvxSimpleCIStringDictionary attributes =
        GetHtmlTag() ? GetHtmlTag()->GetAttributes() : TvxSimpleCIStringDictionary{};
    FBackgroundLoader->LoadImage(src, attributes);
}

// ---------------------------------------------------------------- painting

TPointF TvxCssBox::GetScrollOffset() const {
    TvxHtmlContainer* container = GetHtmlContainer();
    return container ? container->GetScrollOffset() : TPointF{0, 0};
}

// Skips a box that is hidden or out of view, and its children with it, as they are painted from
// PaintBox. Exceptions are caught for each box, so one failing box does not keep its siblings from
// being painted.
void TvxCssBox::Paint(TCanvas& ACanvas, const TRectF& AViewport) {
    try {
        if (FDisplay == TvxCssDisplay::None || FVisibility != TvxCssVisibility::Visible) return;
        if (FRectangles.Count() > 0) {
            // The view test uses the containing block's area, not the box's own rectangles, and
            // applies only to boxes that have line rectangles. No scroll offset is added, so
            // AViewport must be in document coordinates.
            const TRectF client = ContainingBlock()->GetClientRectangle();
            const TRectF r(client.Left - 2, client.Top, client.Right + 2, client.Bottom);
            if (!r.IntersectsWith(AViewport)) return;
        }
        PaintBox(ACanvas, AViewport);
    } catch (const std::exception& e) {
        if (TvxHtmlContainer* container = GetHtmlContainer()) container->ReportError(TvxHtmlErrorType::Paint, &e);
    }
}

// Looks outwards from the containing block for hidden overflow. If there is none, nothing is saved
// and the result is null; otherwise the state is saved and the clip is narrowed to the containing
// block's client area. The caller must restore a result that isn't null.
TCanvasSaveState* TvxCssBox::SaveStateAndClip(TCanvas& ACanvas) {
    TvxCssBox* own = ContainingBlock();
    TvxCssBox* block = own;
    while (true) {
        if (block->GetOverflow() == TvxCssOverflow::Hidden) break;
        TvxCssBox* next = block->ContainingBlock();
        // The outermost box is its own containing block, which ends the walk.
        if (next == block) return nullptr;
        block = next;
    }
    TCanvasSaveState* state = ACanvas.SaveState();
    const TPointF offset = GetScrollOffset();
    const TRectF client = own->GetClientRectangle();
    ACanvas.IntersectClipRect(
        TRectF(client.Left - 2, client.Top, client.Right + 2, client.Bottom).Offset(offset.X, offset.Y));
    return state;
}

// Draws from back to front: backgrounds and borders, words, text decoration, then the children.
void TvxCssBox::PaintBox(TCanvas& ACanvas, const TRectF& AViewport) {
    if (FDisplay == TvxCssDisplay::None) return;
    if (FEmptyCells == TvxCssEmptyCells::Hide && IsSpaceOrEmpty()) return;
    TCanvasSaveState* state = SaveStateAndClip(ACanvas);
    const TPointF offset = GetScrollOffset();
    std::vector<TRectF> fragments;
    // An inline box has one rectangle for each line it touches, while other boxes use their
    // bounds. The first fragment gets the left border and the last the right one: a span over two
    // lines is open at the end of line one and at the start of line two.
    if (FRectangles.Count() > 0) {
        for (int i = 0; i < FRectangles.Count(); ++i)
            fragments.push_back(FRectangles.Values(i).Offset(offset.X, offset.Y));
    } else {
        fragments.push_back(GetBounds().Offset(offset.X, offset.Y));
    }
    const size_t n = fragments.size();
    for (size_t i = 0; i < n; ++i) {
        PaintBackground(ACanvas, fragments[i], i == 0);
        PaintBorders(ACanvas, fragments[i], i == n - 1, i == 0);
    }
    PaintWords(ACanvas);
    for (size_t i = 0; i < n; ++i)
        PaintTextDecoration(ACanvas, fragments[i], i == n - 1, i == 0);
    // Absolutely placed children wait for a second pass, so that they cover their siblings in the
    // normal flow.
    for (const auto& child : FBoxes)
        if (child->GetPosition() != TvxCssPosition::Absolute) child->Paint(ACanvas, AViewport);
    for (const auto& child : FBoxes)
        if (child->GetPosition() == TvxCssPosition::Absolute) child->Paint(ACanvas, AViewport);
    if (state) ACanvas.RestoreState(state);
    // The list marker is painted after the clip is lifted, because it stands to the left of the
    // item; its own Paint sets whatever clip it needs.
    if (FListItemBox) FListItemBox->Paint(ACanvas, AViewport);
}

// Edges are rounded outwards so that neighbouring fills leave no gap: 10.4 to 20.2 fills 10 to 21.
// A fully transparent colour is skipped, and the image is drawn on the first fragment only.
void TvxCssBox::PaintBackground(TCanvas& ACanvas, const TRectF& ARect, bool AFirst) {
    if (!(ARect.Width() > 0 && ARect.Height() > 0)) return;
    if ((FActualBackgroundColor >> 24) != 0)
        FillSolid(
            ACanvas,
            TRectF(std::floor(ARect.Left), std::floor(ARect.Top), std::ceil(ARect.Right), std::ceil(ARect.Bottom)),
            FActualBackgroundColor);
    if (AFirst && FBackgroundLoader && FBackgroundLoader->GetImage() && FBackgroundLoader->GetImage()->GetBitmap())
        PaintBackgroundImage(ACanvas, ARect);
}

// Looks for the keywords anywhere in the text, so their order does not matter. In an area from 10
// to 110 with an image 30 wide, "right" gives 80 and "center" gives 45. "left" alone leaves the
// image centred vertically.
TPointF BackgroundImagePosition(const String& AText, const TRectF& ARect, float AWidth, float AHeight) {
    if (AText.empty()) return {std::trunc(ARect.Left), std::trunc(ARect.Top)};
    const String text = LowerCase(AText);
    auto has = [&](const char16_t* AWord) { return text.find(AWord) != String::npos; };
    float x, y;
    if (has(u"left"))
        x = std::trunc(ARect.Left + 0.5f);
    else if (has(u"right"))
        x = std::trunc(ARect.Right) - AWidth;
    else if (has(u"0"))
        x = std::trunc(ARect.Left);
    else
        x = std::trunc((ARect.Width() - AWidth) * 0.5f + ARect.Left + 0.5f);
    if (has(u"top"))
        y = std::trunc(ARect.Top);
    else if (has(u"bottom"))
        y = std::trunc(ARect.Bottom) - AHeight;
    else if (has(u"0"))
        y = std::trunc(ARect.Top);
    else
        y = std::trunc((ARect.Height() - AHeight) * 0.5f + ARect.Top + 0.5f);
    return {x, y};
}

// The caller must have checked that the loader has an image with a bitmap. An empty rectangle from
// the loader stands for the whole image.
void TvxCssBox::PaintBackgroundImage(TCanvas& ACanvas, const TRectF& ARect) {
    const IvxHtmlImagePtr image = FBackgroundLoader->GetImage();
    const TBitmap& bitmap = *image->GetBitmap();
    const TRect part = FBackgroundLoader->GetRectangle();
    const bool whole = part.Width() <= 0 || part.Height() <= 0;
    const float w = whole ? float(bitmap.GetWidth()) : float(part.Width());
    const float h = whole ? float(bitmap.GetHeight()) : float(part.Height());
    const TPointF at = BackgroundImagePosition(GetBackgroundPosition(), ARect, w, h);
    const TRectF src =
        whole ? TRectF(0, 0, w, h) : TRectF(float(part.Left), float(part.Top), part.Left + w, part.Top + h);
    if (FBackgroundRepeat == TvxCssBackgroundRepeat::NoRepeat) {
        ACanvas.DrawBitmap(bitmap, src, TRectF(at.X, at.Y, at.X + w, at.Y + h), 1);
        return;
    }
    // The brush repeats the image (or its part) over the whole area from the area's corner.
    std::shared_ptr<const TBitmap> tile(image, image->GetBitmap());
    // A bitmap brush repeats a whole bitmap, so a part is first copied into a bitmap of its own.
    // For a whole image no copy is made: the tile pointer shares ownership of the image and points
    // at its bitmap.
    if (!whole) {
        auto copy = std::make_shared<TBitmap>(int(w), int(h));
        copy->Clear(0);
        TCanvas& canvas = copy->Canvas();
        canvas.BeginScene();
        canvas.DrawBitmap(bitmap, src, TRectF(0, 0, w, h), 1);
        canvas.EndScene();
        tile = std::move(copy);
    }
    TBrush brush(TBrushKind::Bitmap, 0);
    brush.Bitmap = std::move(tile);
    brush.WrapMode = TWrapMode::Tile;
    ACanvas.Fill = brush;
    ACanvas.FillRect(ARect, 1);
}

// The top and bottom sides are drawn for every fragment, the left side only for the first and the
// right side only for the last.
void TvxCssBox::PaintBorders(TCanvas& ACanvas, const TRectF& ARect, bool ALast, bool AFirst) {
    if (!(ARect.Width() > 0 && ARect.Height() > 0)) return;
    const float L = ARect.Left, T = ARect.Top, Rt = ARect.Right, B = ARect.Bottom;
    const float wT = GetActualBorderTopWidth(), wR = GetActualBorderRightWidth(), wB = GetActualBorderBottomWidth(),
                wL = GetActualBorderLeftWidth();
    enum Side { Top, Left, Bottom, Right };
    auto paintSide = [&](Side side, TvxCssBorderStyle style, float w, TvxAlphaColor color) {
        // The comparisons rely on the order of the enumeration: what can be drawn lies between
        // Hidden and Initial.
        if (style <= TvxCssBorderStyle::Hidden || style >= TvxCssBorderStyle::Initial || !(w > 0)) return;
        if (style == TvxCssBorderStyle::Inset || style == TvxCssBorderStyle::Outset) {
            const bool topLeft = side == Top || side == Left;
            // Inset darkens the top and left sides, outset the bottom and right ones, which gives
            // the sunken or raised look.
            if ((style == TvxCssBorderStyle::Inset) == topLeft) color = Darken(color);
            switch (side) {
            case Top:
                // The sides are four-cornered shapes that meet along slanted corners. Where a
                // fragment has no side border, the inner corner stays at the edge, so the strip
                // runs straight on to the next piece.
                FillQuad(ACanvas, color, {L, T}, {Rt, T}, {ALast ? Rt - wR : Rt, T + wT},
                         {AFirst ? L + wL : L, T + wT});
                break;
            case Right:
                FillQuad(ACanvas, color, {Rt - wR, T + wT}, {Rt, T}, {Rt, B}, {Rt - wR, B - wB});
                break;
            case Bottom:
                FillQuad(ACanvas, color, {AFirst ? L + wL : L, B - wB}, {ALast ? Rt - wR : Rt, B - wB}, {Rt, B},
                         {L, B});
                break;
            case Left:
                FillQuad(ACanvas, color, {L, T}, {L + wL, T + wT}, {L + wL, B - wB}, {L, B});
                break;
            }
            return;
        }
        ACanvas.Stroke = TStrokeBrush(TBrushKind::Solid, color);
        ACanvas.Stroke.Thickness = w;
        ACanvas.Stroke.Dash = style == TvxCssBorderStyle::Dotted   ? TStrokeDash::Dot
                              : style == TvxCssBorderStyle::Dashed ? TStrokeDash::Dash
                                                                   : TStrokeDash::Solid;
        // The pen is centred on its line, so the line moves inwards by half the width: a top
        // border of 3 at 10 is drawn at 11.5 and covers 10 to 13. Styles other than dotted and
        // dashed come out solid here.
        const float h = w / 2;
        switch (side) {
        case Top:
            ACanvas.DrawLine({std::ceil(L + h), T + h}, {Rt - h, T + h}, 1);
            break;
        case Right:
            ACanvas.DrawLine({Rt - h, std::ceil(T + h)}, {Rt - h, std::floor(B - h)}, 1);
            break;
        case Bottom:
            ACanvas.DrawLine({std::ceil(L + h), B - h}, {Rt - h, B - h}, 1);
            break;
        case Left:
            ACanvas.DrawLine({L + h, std::ceil(T + h)}, {L + h, std::floor(B - h)}, 1);
            break;
        }
    };
    paintSide(Top, FBorderTopStyle, wT, FActualBorderTopColor);
    if (AFirst) paintSide(Left, FBorderLeftStyle, wL, FActualBorderLeftColor);
    paintSide(Bottom, FBorderBottomStyle, wB, FActualBorderBottomColor);
    if (ALast) paintSide(Right, FBorderRightStyle, wR, FActualBorderRightColor);
}

void TvxCssBox::PaintWords(TCanvas& ACanvas) {
    if (FBoxWords.Count() == 0) return;
    const TPointF offset = GetScrollOffset();
    TvxHtmlContainer* container = GetHtmlContainer();
    TTextLayout& layout = TvxFontsUtils::GetTextLayout(ACanvas);
    // The layout object is reused from word to word, so every property is set each time. Twice the
    // measured size leaves room for text that renders slightly wider than it was measured.
    auto render = [&](const TRectF& r, const String& text, TvxAlphaColor color) {
        layout.TopLeft = {r.Left, r.Top - 1};
        layout.MaxSize = {2 * r.Width(), 2 * r.Height()};
        layout.Text = text;
        layout.Font = GetActualFont();
        layout.Color = color;
        layout.RenderLayout(ACanvas);
    };
    for (const IvxCssRect& word : FBoxWords) {
        // Image words are drawn by TvxCssBoxImage::PaintBox.
        if (word->GetIsImage()) continue;
        const TRectF r = word->GetRect().Offset(offset.X, offset.Y);
        if (!word->GetSelected()) {
            render(r, word->GetText(), GetActualColor());
            continue;
        }
        // The line gives the height of the selection bar and tells whether the word stands first.
        // The box's own lines are searched first; an inline box without them falls back to the
        // first line that hosts it.
        TvxCssLineBox* line = nullptr;
        for (int i = 0; i < FLineBoxes.Count() && !line; ++i)
            if (FLineBoxes[i]->GetWords().Contains(word)) line = FLineBoxes[i];
        if (!line && FFirstHostingLineBox) line = FFirstHostingLineBox;
        const bool firstOnLine = line && line->GetWords().Count() > 0 && line->GetWords()[0] == word;
        const float startOffset = word->GetSelectedStartOffset(), endOffset = word->GetSelectedEndOffset();
        // Offsets count from the word's left edge, and -1 means that the selection does not start
        // or end inside the word. The bar then also covers the spaces around it: with a width of
        // 30 and a spacing of 4 it runs from -4 to 34, but from 0 for the first word on the line
        // and only to 30 for the last selected word.
        const float s = startOffset > -1 ? startOffset
                        : firstOnLine    ? 0
                                         : (word->GetHasSpaceBefore() ? -GetActualWordSpacing() : 0);
        const float e = endOffset > -1 ? endOffset
                        : word->GetHasSpaceAfter() && !(line && line->IsLastSelectedWord(word))
                            ? word->GetWidth() + GetActualWordSpacing()
                            : word->GetWidth();
        const float height = line ? line->GetLineHeight() : r.Height();
        // The bar is filled before the text is drawn, otherwise it would cover the word.
        FillSolid(ACanvas, TRectF(r.Left + s, r.Top, r.Left + e, r.Top + height),
                  SelectionBackColor(container ? container->GetSelectionBackColor() : 0, false));
        render(r, word->GetText(),
               SelectionForeColor(container ? container->GetSelectionForeColor() : 0, GetActualColor()));
    }
}

// Draws one line for each fragment. Its ends are pulled in by the border and padding only where
// the fragment really has them: at the left of the first and at the right of the last.
void TvxCssBox::PaintTextDecoration(TCanvas& ACanvas, const TRectF& ARect, bool ALast, bool AFirst) {
    if (FTextDecoration == TvxCssTextDecoration::None || FTextDecoration >= TvxCssTextDecoration::Initial) return;
    float y = 0;
    TFont& font = GetActualFont();
    switch (FTextDecoration) {
    case TvxCssTextDecoration::Underline:
        y = std::round(ARect.Top + TvxFontsUtils::GetTextHeight(ACanvas, u" ", font) - TvxFontsUtils::GetDescent(font) +
                       0.5f);
        break;
    case TvxCssTextDecoration::LineThrough:
        y = ARect.Top + ARect.Height() * 0.5f;
        break;
    default:
        y = ARect.Top;
        break;
    }
    y -= GetActualPaddingBottom() + GetActualBorderBottomWidth();
    float x1 = ARect.Left, x2 = ARect.Right;
    if (AFirst) x1 += GetActualBorderLeftWidth() + GetActualPaddingLeft();
    if (ALast) x2 -= GetActualPaddingRight() + GetActualBorderRightWidth();
    // A new stroke brush brings its own thickness, so the canvas's present one is carried over.
    const float thickness = ACanvas.Stroke.Thickness;
    ACanvas.Stroke = TStrokeBrush(TBrushKind::Solid, GetActualColor());
    ACanvas.Stroke.Thickness = thickness;
    // Half a pixel past a whole number centres a thin line on one pixel row: 12.7 becomes 12.5,
    // which a 1px line fills from 12 to 13.
    const float line = std::trunc(y) + 0.5f;
    ACanvas.DrawLine({x1, line}, {x2, line}, 1);
}

// Replaces the general painting for rules: no clip, words or children. Top and bottom are rounded
// first so that thin borders fall on whole pixels.
void TvxCssBoxHr::PaintBox(TCanvas& ACanvas, const TRectF& /*AViewport*/) {
    const TPointF offset = GetScrollOffset();
    TRectF r = GetBounds().Offset(offset.X, offset.Y);
    r.Top = std::round(r.Top);
    r.Bottom = std::round(r.Bottom);
    const float L = r.Left, T = r.Top, Rt = r.Right, B = r.Bottom;
    const float wT = GetActualBorderTopWidth(), wR = GetActualBorderRightWidth(), wB = GetActualBorderBottomWidth(),
                wL = GetActualBorderLeftWidth();
    // A rule of height 2 with 1px borders is all border, so the background shows only in a taller
    // one. At a height of 1 or less only the top side is drawn.
    if (r.Height() > 2 && (GetActualBackgroundColor() >> 24) != 0) FillSolid(ACanvas, r, GetActualBackgroundColor());
    FillQuad(ACanvas, GetActualBorderTopColor(), {L, T}, {Rt, T}, {Rt - wR, T + wT}, {L + wL, T + wT});
    if (r.Height() > 1) {
        FillQuad(ACanvas, GetActualBorderLeftColor(), {L, T}, {L + wL, T + wT}, {L + wL, B - wB}, {L, B});
        FillQuad(ACanvas, GetActualBorderRightColor(), {Rt - wR, T + wT}, {Rt, T}, {Rt, B}, {Rt - wR, B - wB});
        FillQuad(ACanvas, GetActualBorderBottomColor(), {L + wL, B - wB}, {Rt - wR, B - wB}, {Rt, B}, {L, B});
    }
}

// The first paint also starts the load if nothing has done so yet. After that the box shows one of
// three things: the picture, the loading icon while the load is running, or the broken icon once
// it has ended without a bitmap.
void TvxCssBoxImage::PaintBox(TCanvas& ACanvas, const TRectF& /*AViewport*/) {
    StartImageLoad();
    const TPointF offset = GetScrollOffset();
    const TRectF r = (GetRectangles().Count() > 0 ? GetRectangles().Values(0) : GetBounds()).Offset(offset.X, offset.Y);
    TCanvasSaveState* state = SaveStateAndClip(ACanvas);
    PaintBackground(ACanvas, r, true);
    PaintBorders(ACanvas, r, true, true);
    TvxCssRectImage& word = *FImageWord;
    TRectF d = word.GetRect().Offset(offset.X, offset.Y);
    // The word's height includes border and padding, so both are taken off: with a height of 50, a
    // border of 1 and a padding of 4, the picture starts 5 lower and is 40 high.
    d.Top += GetActualBorderTopWidth() + GetActualPaddingTop();
    d.Bottom = d.Top + word.GetHeight() - GetActualBorderTopWidth() - GetActualBorderBottomWidth() -
               GetActualPaddingTop() - GetActualPaddingBottom();
    const float h = d.Height(), w = d.Width();
    // The corner is moved to whole pixels while width and height are kept, so the picture does not
    // change size as it scrolls.
    d.Left = std::floor(d.Left);
    d.Top = std::floor(d.Top);
    d.Right = d.Left + w;
    d.Bottom = d.Top + h;
    IvxHtmlImagePtr image = word.GetImage();
    if (image && image->GetBitmap()) {
        const TBitmap& bitmap = *image->GetBitmap();
        const TRectF dst(std::round(d.Left), std::round(d.Top), std::round(d.Right), std::round(d.Bottom));
        const TRectF& part = word.GetImageRectangle();
        // An empty part means the whole bitmap; the source is stretched to fit the box.
        const TRectF src = part.IsEmpty() ? TRectF(0, 0, float(bitmap.GetWidth()), float(bitmap.GetHeight())) : part;
        ACanvas.DrawBitmap(bitmap, src, dst, 1);
        // Unlike the bar behind text, the selection colour goes on top of the picture, and is
        // requested with the flag set to true.
        if (word.GetSelected()) {
            TvxCssLineBox* line = GetFirstHostingLineBox();
            const TRectF wr = word.GetRect().Offset(offset.X, offset.Y);
            TvxHtmlContainer* container = GetHtmlContainer();
            FillSolid(ACanvas,
                      TRectF(wr.Left, wr.Top, wr.Right + 2, wr.Top + (line ? line->GetLineHeight() : wr.Height())),
                      SelectionBackColor(container ? container->GetSelectionBackColor() : 0, true));
        }
    } else if (!GetImageLoadingComplete()) {
        FrameRect(ACanvas, TRectF(d.Left + 3, d.Top + 3, d.Left + 17, d.Top + 16));
        const TBitmap& icon = LoadingImageIcon();
        ACanvas.DrawBitmap(icon, TRectF(0, 0, 12, 13), TRectF(d.Left + 5, d.Top + 5, d.Left + 17, d.Top + 18), 1);
        // The loading icon is drawn whatever the size, but the frame around the whole area needs
        // more than 19 pixels both ways. The broken icon is left out altogether in a smaller box.
        if (d.Width() > 19 && d.Height() > 19) FrameRect(ACanvas, d);
    } else if (d.Width() > 19 && d.Height() > 19) {
        FrameRect(ACanvas, TRectF(d.Left + 2, d.Top + 2, d.Left + 17, d.Top + 17));
        const TBitmap& icon = BrokenImageIcon();
        ACanvas.DrawBitmap(icon, TRectF(0, 0, 14, 14), TRectF(d.Left + 3, d.Top + 3, d.Left + 17, d.Top + 17), 1);
    }
    if (state) ACanvas.RestoreState(state);
}
