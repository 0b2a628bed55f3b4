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
