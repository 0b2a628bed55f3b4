// Documents and whiteboard pages of the share list: a document share's PDF with its current page, thumbnails,
// pages drawn for the application and the export with annotations; and the binding of every share's annotator
// to the engine. Everything here runs under the list's FSharesLock, so one thread at a time uses a document.
#include <cmath>
#include <cstring>

#include "common/vxLog.h"
#include "conference/vxShares.h"
#include "platform/pdf/Pdf.h"

namespace {

// Longest side of a page thumbnail in pixels. GetPageThumbnail derives the other side from the
// page's proportions.
constexpr int32_t cThumbnailSide = 128;
constexpr int32_t cAnnotatorBitmapQuality = 95;
constexpr int32_t cAnnotatorPointerInterval = 65;

// Under the default rounding mode a half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives
// 4.
int32_t RoundEven(double v) {
    return int32_t(std::nearbyint(v));
}

// Fills whole rows including their padding, since it counts Pitch and not Width. Every byte
// becomes 255, so a four-byte pixel gets full alpha as well as white. Pitch must be positive,
// because it is cast to an unsigned size.
void FillWhite(const TBitmapData& d) {
    std::memset(d.Data, 255, size_t(d.Pitch) * size_t(d.Height));
}

// Page space to pixels: the page's own matrix (Y flipped, media box, not turned), then the scale.
TPdfMatrix2D PageToPixels(TPdfPage& lPage, double lScale) {
    TPdfMatrix2D m = TPdfMatrix2D::Identity();
    m.Scale(lScale, lScale);
    return m * lPage.GetDefaultMatrix(true, TPdfBoxType::btMedia, TPdfPageRotation::pr0);
}

// The bitmap must already be mapped, and its background filled if white is wanted, as the callers
// here do with FillWhite. lScale is pixels per page unit and applies to both axes, so the page is
// never distorted.
void RasterizeInto(TPdfRasterizer& lRasterizer, TPdfPage& lPage, const TBitmapData& d, double lScale) {
    lRasterizer.Rasterize(lPage, d.Data, d.Width, d.Height, d.Pitch, 4, false, PageToPixels(lPage, lScale));
}

} // namespace

// ---------------------------------------------------------------- one record

void TConferenceShare::TakeDocument(std::unique_ptr<TPdfDocument> lDocument) {
    // Thumbnails are indexed by the page number, which starts at 1, so slot 0 stays unused: three
    // pages need four slots. This reads lDocument and therefore has to come before the move below.
    FThumbnails.resize(size_t(lDocument->PageCount()) + 1);
    FPdfDocument = std::move(lDocument);
    if (!FPdfRasterizer) FPdfRasterizer = std::make_unique<TPdfRasterizer>(TPdfRasterizerType::rtBuiltIn);
    FActive = true;
    // A document announced without a size takes its first page's (a point a pixel at 100 %): without one its
    // views stay empty whatever fit they ask for.
    if ((FWidth <= 0 || FHeight <= 0) && FPdfDocument->PageCount() > 0) {
        // The fraction is cut off, so a page of 595.28 by 841.89 points gives a share of 595 by
        // 841. A page that comes out at zero on either side leaves the share's size as it was.
        TPdfPage& first = *FPdfDocument->GetPage(1);
        const int32_t w = int32_t(std::trunc(first.GetPageWidth(TPdfBoxType::btMedia)));
        const int32_t h = int32_t(std::trunc(first.GetPageHeight(TPdfBoxType::btMedia)));
        if (w > 0 && h > 0) {
            FWidth = w;
            FHeight = h;
            // An annotator made earlier was given the old size and has to follow. One made later
            // gets FWidth and FHeight in CreateAnnotator.
            if (FAnnotator) FAnnotator->ResizeDocument(w, h);
            RefreshDocumentViews();
        }
    }
    Redraw(0);
}

void TConferenceShare::LoadPdf(const String& lFilename) {
    Guarded(this, u"LoadPdf", [&] {
        // The current page was obtained from the document, so the pointer is cleared before the
        // document goes. The new document is built before TakeDocument runs. If opening fails, the
        // share is left without a document and the drawing methods find FPdfDocument null.
        FPdfPage = nullptr;
        FPdfDocument.reset();
        TakeDocument(std::make_unique<TPdfDocument>(lFilename));
    });
}

// Does the same as LoadPdf for bytes in memory, but without a Guarded of its own: an error in
// opening the PDF leaves this method. AddDocument reaches it through WithShare.
void TConferenceShare::LoadPdfFromBuffer(const TBytes& lData) {
    FPdfPage = nullptr;
    FPdfDocument.reset();
    TakeDocument(std::make_unique<TPdfDocument>(lData));
}

int32_t TConferenceShare::GetPageCount() {
    return FPdfDocument ? FPdfDocument->PageCount() : 0;
}

void TConferenceShare::SetDocumentCurrentPage(int32_t lPage, int32_t lStep) {
    Guarded(this, u"SetDocumentCurrentPage", [&] {
        // The page is stored without a range check, as the document may not be loaded yet. DrawPdf
        // checks it against the page count before use.
        FPage = lPage;
        FStep = lStep;
        // Pages count from 1 here and from 0 in the annotator, so page 3 of the share is page 2
        // there.
        if (FAnnotator) FAnnotator->SetActivePage(lPage - 1);
        RefreshDocumentViews();
    });
}

// Draws the current page over the target. False means that the bitmap could not be mapped; with no
// document, or a page number out of range, the target is simply left white and the result is still
// true.
bool TConferenceShare::DrawPdf(TvxBitmap& lTarget) {
    TBitmapData d;
    if (!lTarget.Map(TMapAccess::ReadWrite, d)) return false;
    FillWhite(d);
    const int32_t page = FPage;
    if (FPdfDocument && FPdfRasterizer && page >= 1 && page <= FPdfDocument->PageCount()) {
        FPdfPage = FPdfDocument->GetPage(page);
        const double pw = FPdfPage->GetPageWidth(TPdfBoxType::btMedia);
        // The scale comes from the width alone: a page 595 wide on a bitmap of 1190 pixels is
        // drawn at 2. The target's height plays no part, so the caller should size it in the
        // page's proportions.
        if (pw > 0) RasterizeInto(*FPdfRasterizer, *FPdfPage, d, d.Width / pw);
    }
    lTarget.Unmap(d);
    return true;
}

// Returns the cached thumbnail of a page, drawing it on first request. The bitmap stays owned by
// FThumbnails, so the caller must not delete it. On a null result both sizes are 0.
TvxBitmap* TConferenceShare::GetPageThumbnail(int32_t lPage, int32_t& lWidth, int32_t& lHeight) {
    lWidth = lHeight = 0;
    return Guarded(this, u"GetPageThumbnail", static_cast<TvxBitmap*>(nullptr), [&]() -> TvxBitmap* {
        if (!FPdfDocument || !FPdfRasterizer || lPage < 1 || lPage > FPdfDocument->PageCount() ||
            size_t(lPage) >= FThumbnails.size())
            return nullptr;
        if (TvxBitmap* cached = FThumbnails[size_t(lPage)].get()) {
            lWidth = cached->Width();
            lHeight = cached->Height();
            return cached;
        }
        TPdfPage& page = *FPdfDocument->GetPage(lPage);
        const double pw = page.GetPageWidth(TPdfBoxType::btMedia), ph = page.GetPageHeight(TPdfBoxType::btMedia);
        // A page without area keeps this empty bitmap, which is cached like any other, so the
        // result is not null in that case.
        auto thumbnail = std::make_unique<TvxBitmap>();
        if (pw > 0 && ph > 0) {
            // The longer side becomes 128 and the other is cut to whole pixels. A page of 595 by
            // 842 has s = 128 / 842, about 0.152, which gives 90 by 128; turned to 842 by 595 it
            // gives 128 by 90.
            const double s = pw > ph ? cThumbnailSide / pw : cThumbnailSide / ph;
            const int32_t w = pw > ph ? cThumbnailSide : int32_t(std::trunc(s * pw));
            const int32_t h = pw > ph ? int32_t(std::trunc(s * ph)) : cThumbnailSide;
            thumbnail = std::make_unique<TvxBitmap>(w, -h);
            TBitmapData d;
            if (thumbnail->Map(TMapAccess::ReadWrite, d)) {
                FillWhite(d);
                RasterizeInto(*FPdfRasterizer, page, d, s);
                thumbnail->Unmap(d);
            }
        }
        lWidth = thumbnail->Width();
        lHeight = thumbnail->Height();
        FThumbnails[size_t(lPage)] = std::move(thumbnail);
        // The local pointer is empty after the move, so the result is taken from the slot.
        return FThumbnails[size_t(lPage)].get();
    });
}

// Fits a whole page into the caller's bitmap and returns the pixels it takes up, so that the
// caller can leave out the white rest. An empty size means that nothing was drawn.
TSize TConferenceShare::RasterizePage(int32_t lPage, TvxBitmap& lBitmap) {
    return Guarded(this, u"RasterizePage", TSize{}, [&] {
        if (!FPdfDocument || !FPdfRasterizer || lPage < 1 || lPage > FPdfDocument->PageCount() ||
            lBitmap.Width() <= 0 || lBitmap.Height() <= 0)
            return TSize{};
        TBitmapData d;
        if (!lBitmap.Map(TMapAccess::ReadWrite, d)) return TSize{};
        TSize taken{};
        TPdfPage& page = *FPdfDocument->GetPage(lPage);
        const double pw = page.GetPageWidth(TPdfBoxType::btMedia), ph = page.GetPageHeight(TPdfBoxType::btMedia);
        if (pw > 0 && ph > 0) {
            // The smaller ratio keeps both sides inside. A page of 595 by 842 on a 400 by 400
            // bitmap gets min(0.672, 0.475), and the size returned is 283 by 400.
            const double s = std::min(d.Width / pw, d.Height / ph);
            FillWhite(d);
            RasterizeInto(*FPdfRasterizer, page, d, s);
            taken = TSize{RoundEven(pw * s), RoundEven(ph * s)};
        }
        lBitmap.Unmap(d);
        return taken;
    });
}

// Exports the document with each page turned into a picture that has the annotations drawn in, so
// text in the saved file is no longer text.
void TConferenceShare::SavePdf(const String& lFilename) {
    Guarded(this, u"SavePdf", [&] {
        if (!FPdfDocument || !FPdfRasterizer) return;
        TPdfWriter writer;
        // The pages are overwritten below, so the work is done on a clone and the document on
        // display keeps its content.
        const std::unique_ptr<TPdfDocument> copy = FPdfDocument->CloneDocument();
        for (int n = 1; n <= copy->PageCount(); ++n) {
            TPdfPage& page = *copy->GetPage(n);
            // The picture has one pixel per page unit, matching the scale of 1 passed to
            // RasterizeInto.
            const int32_t w = RoundEven(page.GetPageWidth(TPdfBoxType::btMedia));
            const int32_t h = RoundEven(page.GetPageHeight(TPdfBoxType::btMedia));
            TvxBitmap picture(w, -h);
            TBitmapData d;
            if (!picture.Map(TMapAccess::ReadWrite, d)) continue; // a page without area keeps its content
            FillWhite(d);
            RasterizeInto(*FPdfRasterizer, page, d, 1);
            // The canvas draws on the bitmap itself, so the mapping is closed first and opened
            // again for reading once the scene has ended.
            picture.Unmap(d);
            if (FAnnotator) {
                TvxAnnotationCanvas canvas(picture);
                canvas.BeginScene(Rect(0, 0, w, h));
                // Brings annotation coordinates from the page's pixel width to the picture's one
                // pixel per unit. If the pixel width were twice the page width, the scale would be
                // 0.5.
                const float scale = float(page.GetPageWidth() / page.GetPagePixelWidth());
                canvas.SetScale(scale, scale);
                FAnnotator->Print(n - 1, canvas);
                canvas.EndScene();
            }
            // If the bitmap cannot be read back, the copy keeps this page as it was, without
            // annotations.
            if (!picture.Map(TMapAccess::Read, d)) continue;
            writer.WriteBitmapToPage(*copy, page, d.Data, d.Width, d.Height, d.Pitch);
            picture.Unmap(d);
        }
        copy->Save(lFilename, TPdfSaveOptions{TPdfSaveOption::soRemoveUnused, TPdfSaveOption::soLinearized});
    });
}

// Makes the share's annotator with the list's maker and connects its callbacks to the engine.
// Without a list or a maker FAnnotator stays null, and GetAnnotator tries again at its next call.
void TConferenceShare::CreateAnnotator() {
    Guarded(this, u"CreateAnnotator", [&] {
        const TShareAnnotatorMaker maker = FConferenceShares ? FConferenceShares->GetAnnotatorMaker() : nullptr;
        if (!maker) return;
        const TShareEngineLink& link = FConferenceShares->GetEngineLink();
        TShareAnnotatorParams p;
        p.ShareDN = FDN;
        // Any of the link's functions may be unset, so each gets a default or a check: -1 for the
        // id, smoothing on.
        p.AnnotatorId = link.SelfUID ? link.SelfUID() : -1;
        p.GetUserName = link.SelfName;
        p.FreehandSmoothing = link.FreehandSmoothing ? link.FreehandSmoothing() : true;
        p.BitmapQuality = cAnnotatorBitmapQuality;
        p.PointerUpdateInterval = cAnnotatorPointerInterval;
        // The callbacks hold a bare pointer to this share, so the annotator must not outlive it.
        // They fetch the link at each call and do nothing if its function is unset.
        p.OnSendAnnotations = [this](const TBytes& lData, int32_t) {
            Guarded(this, u"OnSendAnnotations", [&] {
                const TShareEngineLink& l = FConferenceShares->GetEngineLink();
                if (l.SendAnnotations) l.SendAnnotations(FDN, lData, String());
            });
        };
        p.OnActivated = [this] {
            Guarded(this, u"OnActivated", [&] {
                const TShareEngineLink& l = FConferenceShares->GetEngineLink();
                if (l.ShowShare) l.ShowShare(FDN, FPage, FStep);
            });
        };
        std::unique_ptr<IvxShareAnnotator> annotator = maker(p);
        if (!annotator) return;
        // GetPageCount is 0 until a PDF is loaded, yet the annotator is given at least one page.
        if (FCategory == TCategory::ctPdf)
            annotator->NewDocument(std::max(GetPageCount(), 1), FWidth, FHeight);
        else
            annotator->NewDocument(1);
        // Stored last, so an error in the maker or in NewDocument does not leave a half-prepared
        // annotator behind.
        FAnnotator = std::move(annotator);
    });
}

// Creates the annotator on first use. The share keeps ownership, and the result may be null.
IvxShareAnnotator* TConferenceShare::GetAnnotator() {
    return Guarded(this, u"GetAnnotator", static_cast<IvxShareAnnotator*>(nullptr), [&] {
        if (!FAnnotator) CreateAnnotator();
        return FAnnotator.get();
    });
}

// Appends this share's annotations to lOut and sends nothing itself. It goes through GetAnnotator,
// so a share without an annotator may get one here. lUserDN is not used; the list applies it when
// sending.
void TConferenceShare::SendAnnotations(const String& lUserDN, std::vector<std::pair<String, TBytes>>& lOut) {
    Guarded(this, u"SendAnnotations", [&] {
        if (IvxShareAnnotator* a = GetAnnotator()) lOut.emplace_back(FDN, a->GetAnnotations());
    });
}

void TConferenceShare::UpdateAnnotator(float lScaleX, float lScaleY) {
    Guarded(this, u"UpdateAnnotator", [&] {
        // Uses FAnnotator directly, so a change of view does not create an annotator, and one
        // outside edit mode is left alone.
        if (FAnnotator && FAnnotator->GetEditMode()) FAnnotator->ChangeView(lScaleX, lScaleY);
    });
}

void TConferenceShare::DeleteUserFromAnnotator(int32_t lUserID) {
    Guarded(this, u"DeleteUserFromAnnotator", [&] {
        if (FAnnotator) FAnnotator->DeleteUser(lUserID);
    });
}

void TConferenceShare::PrintAnnotations(int32_t lPage, TvxAnnotationCanvas& lTargetCanvas) {
    Guarded(this, u"PrintAnnotations", [&] {
        // lPage goes to the annotator unchanged and so counts from 0, unlike the page numbers of
        // the drawing methods.
        if (IvxShareAnnotator* a = GetAnnotator()) a->Print(lPage, lTargetCanvas);
    });
}

// ---------------------------------------------------------------- the list

void TConferenceShares::AddDocument(const String& lDN, const TBytes& lData) {
    WithShare(u"AddDocument", lDN, [&](TConferenceShare& s) { s.LoadPdfFromBuffer(lData); });
}

// A page or step of 0 is taken as the first; other values pass unchanged.
void TConferenceShares::SetDocumentCurrentPage(const String& lDN, int32_t lPage, int32_t lStep) {
    WithShare(u"SetDocumentCurrentPage", lDN,
              [&](TConferenceShare& s) { s.SetDocumentCurrentPage(lPage == 0 ? 1 : lPage, lStep == 0 ? 1 : lStep); });
}

// Reports page 1 while no positive page has been set, so callers never see 0 or less from a share.
int32_t TConferenceShares::GetDocumentCurrentPage(const String& lDN) {
    return WithShare(u"GetDocumentCurrentPage", lDN, 1,
                     [](TConferenceShare& s) { return s.GetPage() > 0 ? s.GetPage() : 1; });
}

int32_t TConferenceShares::GetDocumentCurrentStep(const String& lDN) {
    return WithShare(u"GetDocumentCurrentStep", lDN, 1,
                     [](TConferenceShare& s) { return s.GetStep() > 0 ? s.GetStep() : 1; });
}

int32_t TConferenceShares::GetDocumentPages(const String& lDN) {
    return WithShare(u"GetDocumentPages", lDN, 0,
                     [](TConferenceShare& s) { return s.GetCategory() == TCategory::ctPdf ? s.GetPageCount() : 0; });
}

// The page number is ignored: each page of a PDF share counts as one step, and shares of other
// categories have none.
int32_t TConferenceShares::GetDocumentPageSteps(const String& lDN, int32_t) {
    return WithShare(u"GetDocumentPageSteps", lDN, 0,
                     [](TConferenceShare& s) { return s.GetCategory() == TCategory::ctPdf ? 1 : 0; });
}

TvxBitmap* TConferenceShares::GetDocumentPageThumbnail(const String& lDN, int32_t lPage, int32_t& lWidth,
                                                       int32_t& lHeight) {
    // Cleared here as well, because the share's own method is not reached for an inactive share or
    // for page -1.
    lWidth = lHeight = 0;
    return WithShare(u"GetDocumentPageThumbnail", lDN, static_cast<TvxBitmap*>(nullptr),
                     [&](TConferenceShare& s) -> TvxBitmap* {
                         if (lPage == -1 || !s.GetActive()) return nullptr;
                         return s.GetPageThumbnail(lPage, lWidth, lHeight);
                     });
}

TSize TConferenceShares::DocumentRasterizePage(const String& lShareDN, int32_t lPage, TvxBitmap& lBitmap) {
    return WithShare(u"DocumentRasterizePage", lShareDN, TSize{}, [&](TConferenceShare& s) {
        if (lPage == -1 || !s.GetActive()) return TSize{};
        return s.RasterizePage(lPage, lBitmap);
    });
}

void TConferenceShares::SaveDocument(const String& lShareDN, const String& lPdfFilename) {
    WithShare(u"SaveDocument", lShareDN, [&](TConferenceShare& s) {
        if (s.GetActive()) s.SavePdf(lPdfFilename);
    });
}

IvxShareAnnotator* TConferenceShares::GetAnnotator(const String& lDN) {
    return WithShare(u"GetAnnotator", lDN, static_cast<IvxShareAnnotator*>(nullptr),
                     [](TConferenceShare& s) { return s.GetAnnotator(); });
}

// lPageNum counts from 1 and is turned into the annotator's count from 0. The question itself may
// create the annotator.
bool TConferenceShares::GetDocumentHasAnnotations(const String& lDN, int32_t lPageNum) {
    return WithShare(u"GetDocumentHasAnnotations", lDN, false, [&](TConferenceShare& s) {
        IvxShareAnnotator* a = s.GetAnnotator();
        return a && a->HasAnnotations(lPageNum - 1);
    });
}

void TConferenceShares::AddAnnotationData(const String& lDN, const TBytes& lData) {
    WithShare(u"AddAnnotationData", lDN, [&](TConferenceShare& s) { s.AddAnnotationData(lData); });
}

// Sends one user the annotations of the shares in the list. They are gathered as copies under the
// lock, so the second loop no longer touches a share.
void TConferenceShares::SendAnnotations(const String& lUserDN) {
    Guarded(this, u"SendAnnotations", [&] {
        std::vector<std::pair<String, TBytes>> out;
        {
            TLockGuard g(FSharesLock);
            for (auto& [dn, share] : FShares)
                share->SendAnnotations(lUserDN, out);
        }
        // Sent outside the lock: the send queue's lock is never taken under the list's.
        if (!FEngineLink.SendAnnotations) return;
        for (const auto& [dn, data] : out)
            FEngineLink.SendAnnotations(dn, data, lUserDN);
    });
}

void TConferenceShares::DeleteUserFromAnnotator(int32_t lUID) {
    Guarded(this, u"DeleteUserFromAnnotator", [&] {
        TLockGuard g(FSharesLock);
        for (auto& [dn, share] : FShares)
            share->DeleteUserFromAnnotator(lUID);
    });
}

void TConferenceShares::UpdateAnnotator(const String& lDN, float lScaleX, float lScaleY) {
    WithShare(u"UpdateAnnotator", lDN, [&](TConferenceShare& s) { s.UpdateAnnotator(lScaleX, lScaleY); });
}

void TConferenceShares::PrintAnnotations(const String& lShareDN, int32_t lPage, TvxAnnotationCanvas& lTargetCanvas) {
    WithShare(u"PrintAnnotations", lShareDN, [&](TConferenceShare& s) { s.PrintAnnotations(lPage, lTargetCanvas); });
}
