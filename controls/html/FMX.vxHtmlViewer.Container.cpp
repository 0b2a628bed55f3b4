#include "controls/html/FMX.vxHtmlViewer.Container.h"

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
