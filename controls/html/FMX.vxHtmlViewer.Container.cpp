/*
 * Holds one HTML document as a tree of boxes and connects it to its host: it lays the tree out,
 * paints it and turns mouse and key input into selection, copying and link clicks. SetHtml comes
 * first, then PerformLayout, whose FActualSize later decides whether a point lies on the document.
 * Tree and selection handler are made and dropped together, and without them input is ignored.
 */
#include "controls/html/FMX.vxHtmlViewer.Container.h"

#include <cmath>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Layout.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"

// Anything the handler throws ends here, so reporting can be done inside a catch block. AException
// is valid only during the call.
void TvxHtmlContainer::ReportError(TvxHtmlErrorType AErrorType, const std::exception* AException) {
    if (!OnError) return;
    try {
        OnError(AErrorType, AException);
    } catch (...) { // NOLINT(bugprone-empty-catch): a failing error handler has nowhere to report to
    }
}

// Without a handler the answer keeps ASrc as the source to load.
TvxStylesheetAnswer TvxHtmlContainer::RaiseStylesheetLoad(const String& ASrc,
                                                          const TvxSimpleCIStringDictionary& AAttributes) {
    TvxStylesheetAnswer answer;
    answer.UseSrc = ASrc;
    if (!OnStylesheetLoad) return answer;
    try {
        OnStylesheetLoad(ASrc, AAttributes, answer);
    } catch (const std::exception& e) {
        ReportError(TvxHtmlErrorType::CssParsing, &e);
        // An empty answer also drops whatever the handler had filled in before it failed.
        return {};
    }
    return answer;
}

TvxHtmlContainer::TvxHtmlContainer() = default;
TvxHtmlContainer::~TvxHtmlContainer() {
    // The selection handler holds a plain pointer into the tree, so it must go first; SetHtml
    // keeps the same order.
    FSelectionHandler.reset();
    FRoot.reset();
}

// Empty source leaves no document at all. A null ABaseCssData selects the default styles.
void TvxHtmlContainer::SetHtml(const String& AHtmlSource, IvxCssDataPtr ABaseCssData) {
    FSelectionHandler.reset();
    FRoot.reset();
    if (AHtmlSource.empty()) return;
    FCssData = ABaseCssData ? std::move(ABaseCssData) : GetDefaultCssData();
    FRoot = BuildDocumentTree(AHtmlSource, this, FCssData);
    FSelectionHandler = std::make_unique<TvxSelectionHandler>(FRoot.get(), this);
}

void TvxHtmlContainer::PerformLayout(TCanvas* ACanvas) {
    if (!FRoot || !ACanvas) return;
    FActualSize = {0, 0};
    FRoot->SetSize({FMaxSize.Width > 0 ? FMaxSize.Width : cHtmlNaturalLayoutWidth, 0});
    FRoot->SetLocation(FLocation);
    FRoot->PerformLayout(*ACanvas);
    // Without a maximum width the first pass only measures, at cHtmlNaturalLayoutWidth. The second
    // lays out at the measured width, rounded up so that it is never too narrow: 212.3 becomes
    // 213. FActualSize is cleared so the first pass does not count.
    if (FMaxSize.Width <= 0.1f) {
        FRoot->SetSize({std::ceil(FActualSize.Width), 0});
        FActualSize = {0, 0};
        FRoot->PerformLayout(*ACanvas);
    }
}

void TvxHtmlContainer::PerformPaint(TCanvas& ACanvas, const TRectF& AViewport) {
    if (FRoot) FRoot->Paint(ACanvas, AViewport);
}

Nullable<TRectF> TvxHtmlContainer::GetElementRectangle(const String& AElementId) {
    TvxCssBox* box = FRoot ? TvxCssBox::FindBoxById(FRoot.get(), AElementId) : nullptr;
    if (!box) return {};
    // A box with rectangles of its own answers with the first one, not with its whole bounds.
    if (box->GetRectangles().Count() > 0) return box->GetRectangles().Values(0);
    return box->GetBounds();
}

void TvxHtmlContainer::RaiseImageLoad(const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes,
                                      bool& AHandled, const TvxHtmlImageLoadCallback& ACallback) {
    if (!OnImageLoad) return;
    try {
        OnImageLoad(ASrc, AAttributes, AHandled, ACallback);
    } catch (const std::exception& e) {
        ReportError(TvxHtmlErrorType::Image, &e);
        return;
    }
    // Using the callback counts as handling, even if the handler left AHandled alone.
    if (ACallback.GetHandled()) AHandled = true;
}

// Searches depth first with its own stack and returns the first clickable box in document order
// with a rectangle under the point, or null.
TvxCssBox* TvxHtmlContainer::FindLinkAt(const TPointF& APoint) const {
    if (!FRoot) return nullptr;
    std::vector<TvxCssBox*> pending{FRoot.get()};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        if (box->IsClickable()) {
            for (int i = 0; i < box->GetRectangles().Count(); ++i)
                if (box->GetRectangles().Values(i).Contains(APoint)) return box;
        }
        // Pushed last to first, so the first child is popped next.
        for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
            pending.push_back(box->GetBoxes()[i]);
    }
    return nullptr;
}

void TvxHtmlContainer::ClickLink(TvxCssBox* ALink) {
    if (!ALink) return;
    const String link = ALink->GetHrefLink();
    if (OnLinkClicked) {
        bool handled = false;
        // Taken before the handler runs: it may call SetHtml, which frees the box, so ALink must
        // not be used afterwards.
        const TvxSimpleCIStringDictionary attributes =
            ALink->GetHtmlTag() ? ALink->GetHtmlTag()->GetAttributes() : TvxSimpleCIStringDictionary{};
        try {
            OnLinkClicked(link, attributes, handled);
        } catch (...) {
            // The wrapper lets Guarded tell a failing link handler from other errors and pass it
            // on to the caller.
            throw EvxHtmlLinkClickedException(std::current_exception());
        }
        if (handled) return;
    }
    // "#top" scrolls to the element with the id "top"; a bare "#" does nothing.
    if (link.size() > 1 && link[0] == u'#' && OnScrollChange) {
        const Nullable<TRectF> rect = GetElementRectangle(link.substr(1));
        if (rect.HasValue()) {
            const TRectF r = rect.Value();
            OnScrollChange(TPoint{int(std::nearbyint(r.Left)), int(std::nearbyint(r.Top))});
        }
    }
}

// Common frame of the input handlers: errors are reported as KeyboardMouse, except those of a link
// handler, which are thrown on.
template <typename F> void TvxHtmlContainer::Guarded(F AWork) {
    if (!FRoot || !FSelectionHandler) return;
    try {
        AWork();
    } catch (const EvxHtmlLinkClickedException&) {
        throw;
    } catch (const std::exception& e) {
        ReportError(TvxHtmlErrorType::KeyboardMouse, &e);
    }
}

// The edges count as inside.
bool TvxHtmlContainer::ContainsPoint(const TPointF& APoint) const {
    return APoint.X >= FLocation.X && APoint.X <= FLocation.X + FActualSize.Width && APoint.Y >= FLocation.Y &&
           APoint.Y <= FLocation.Y + FActualSize.Height;
}

void TvxHtmlContainer::HandleMouseDown(const TPointF& APoint, TMouseButton AButton) {
    Guarded([&] { FSelectionHandler->HandleMouseDown(APoint, ContainsPoint(APoint), AButton); });
}

void TvxHtmlContainer::HandleMouseMove(const TPointF& APoint, bool ALeftDown) {
    Guarded([&] {
        if (ContainsPoint(APoint)) FSelectionHandler->HandleMouseMove(APoint, ALeftDown);
    });
}

void TvxHtmlContainer::HandleMouseDoubleClick(const TPointF& APoint) {
    Guarded([&] {
        if (!ContainsPoint(APoint)) return;
        FSelectionHandler->HandleMouseDown(APoint, true, TMouseButton::mbLeft, true);
        FSelectionHandler->SelectWord(APoint);
    });
}

void TvxHtmlContainer::HandleMouseUp(const TPointF& APoint, TMouseButton AButton) {
    Guarded([&] {
        // The selection handler must see the release of every button, so its call stands first; if
        // it returns true, no link is followed.
        if (FSelectionHandler->HandleMouseUp(AButton) || AButton != TMouseButton::mbLeft) return;
        ClickLink(FindLinkAt(APoint));
    });
}

void TvxHtmlContainer::HandleKeyDown(Word AKey, TShiftState AShift) {
    Guarded([&] {
        // Either modifier will do, so the shortcuts for A and C work with Ctrl and with Command.
        if (!AShift.Contains(ssCtrl) && !AShift.Contains(ssCommand)) return;
        if (AKey == 65)
            FSelectionHandler->SelectAll();
        else if (AKey == 67)
            FSelectionHandler->CopySelectedHtml();
    });
}

String TvxHtmlContainer::GetSelectedText() const {
    return FSelectionHandler ? FSelectionHandler->GetSelectedText() : String();
}

String TvxHtmlContainer::GetSelectedHtml() const {
    return FSelectionHandler ? FSelectionHandler->GetSelectedHtml() : String();
}
