// The document container as the parser, the cascade and layout see it: where errors are reported, where a
// linked style sheet is asked for, the selection colours a document's style sheet gives and the size its
// layout needs.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "controls/html/FMX.vxHtmlViewer.Internals.CssValues.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"

class IvxCssData;
using IvxCssDataPtr = std::shared_ptr<IvxCssData>;

enum class TvxHtmlErrorType { General, CssParsing, HtmlParsing, Image, Paint, Layout, KeyboardMouse, ContextMenu };

// A host's answers to a style-sheet request: a text wins over a style data object; a changed source is not
// loaded by the viewer.
struct TvxStylesheetAnswer {
    String UseSrc;
    String UseStyleSheet;
    IvxCssDataPtr UseData;
};

class TvxHtmlContainer {
  public:
    using TvxHtmlErrorEvent = std::function<void(TvxHtmlErrorType AErrorType, const std::exception* AException)>;
    using TvxHtmlStylesheetLoadEvent = std::function<void(
        const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes, TvxStylesheetAnswer& AAnswer)>;

    virtual ~TvxHtmlContainer() = default;

    // Raises OnError; a failing handler is dropped.
    void ReportError(TvxHtmlErrorType AErrorType, const std::exception* AException);
    // Raises OnStylesheetLoad when assigned; a failing handler is reported as CssParsing and answers nothing.
    TvxStylesheetAnswer RaiseStylesheetLoad(const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes);
    // Hover rules match but never apply.
    void NoteHoverMatch() {}

    TSizeF GetActualSize() const { return FActualSize; }
    void SetActualSize(const TSizeF& AValue) { FActualSize = AValue; }
    TvxAlphaColor GetSelectionForeColor() const { return FSelectionForeColor; }
    void SetSelectionForeColor(TvxAlphaColor AValue) { FSelectionForeColor = AValue; }
    TvxAlphaColor GetSelectionBackColor() const { return FSelectionBackColor; }
    void SetSelectionBackColor(TvxAlphaColor AValue) { FSelectionBackColor = AValue; }

    TvxHtmlErrorEvent OnError;
    TvxHtmlStylesheetLoadEvent OnStylesheetLoad;

  private:
    TSizeF FActualSize;
    TvxAlphaColor FSelectionForeColor = 0;
    TvxAlphaColor FSelectionBackColor = 0;
};
