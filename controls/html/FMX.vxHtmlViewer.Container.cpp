#include "controls/html/FMX.vxHtmlViewer.Container.h"

#include <cmath>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Layout.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"

void TvxHtmlContainer::ReportError(TvxHtmlErrorType AErrorType, const std::exception* AException) {
    if (!OnError) return;
    try {
        OnError(AErrorType, AException);
    } catch (...) { // NOLINT(bugprone-empty-catch): a failing error handler has nowhere to report to
    }
}

TvxStylesheetAnswer TvxHtmlContainer::RaiseStylesheetLoad(const String& ASrc,
                                                          const TvxSimpleCIStringDictionary& AAttributes) {
    TvxStylesheetAnswer answer;
    answer.UseSrc = ASrc;
    if (!OnStylesheetLoad) return answer;
    try {
        OnStylesheetLoad(ASrc, AAttributes, answer);
    } catch (const std::exception& e) {
        ReportError(TvxHtmlErrorType::CssParsing, &e);
        return {};
    }
    return answer;
}

TvxHtmlContainer::TvxHtmlContainer() = default;
TvxHtmlContainer::~TvxHtmlContainer() = default;

void TvxHtmlContainer::SetHtml(const String& AHtmlSource, IvxCssDataPtr ABaseCssData) {
    FRoot.reset();
    if (AHtmlSource.empty()) return;
    FCssData = ABaseCssData ? std::move(ABaseCssData) : GetDefaultCssData();
    FRoot = BuildDocumentTree(AHtmlSource, this, FCssData);
}

void TvxHtmlContainer::PerformLayout(TCanvas* ACanvas) {
    if (!FRoot || !ACanvas) return;
    FActualSize = {0, 0};
    FRoot->SetSize({FMaxSize.Width > 0 ? FMaxSize.Width : cHtmlNaturalLayoutWidth, 0});
    FRoot->SetLocation(FLocation);
    FRoot->PerformLayout(*ACanvas);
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
    if (ACallback.GetHandled()) AHandled = true;
}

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
        const TvxSimpleCIStringDictionary attributes =
            ALink->GetHtmlTag() ? ALink->GetHtmlTag()->GetAttributes() : TvxSimpleCIStringDictionary{};
        try {
            OnLinkClicked(link, attributes, handled);
        } catch (...) {
            throw EvxHtmlLinkClickedException(std::current_exception());
        }
        if (handled) return;
    }
    if (link.size() > 1 && link[0] == u'#' && OnScrollChange) {
        const Nullable<TRectF> rect = GetElementRectangle(link.substr(1));
        if (rect.HasValue()) {
            const TRectF r = rect.Value();
            OnScrollChange(TPoint{int(std::nearbyint(r.Left)), int(std::nearbyint(r.Top))});
        }
    }
}

void TvxHtmlContainer::HandleMouseUp(const TPointF& APoint, TMouseButton AButton) {
    if (!FRoot) return;
    try {
        if (AButton != TMouseButton::mbLeft) return;
        ClickLink(FindLinkAt(APoint));
    } catch (const EvxHtmlLinkClickedException&) {
        throw;
    } catch (const std::exception& e) {
        ReportError(TvxHtmlErrorType::KeyboardMouse, &e);
    }
}
