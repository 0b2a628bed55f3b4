// The document container: it owns the box tree of one HTML text, lays it out and paints it, and is where
// errors are reported, linked style sheets and images are asked for, and the selection colours a document's
// style sheet gives are kept.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "controls/html/FMX.vxHtmlViewer.Internals.CssValues.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"
#include "platform/fmx/FMX.Types.h"

class IvxCssData;
using IvxCssDataPtr = std::shared_ptr<IvxCssData>;
class TvxCssBox;
class TvxHTTP;
class TvxSelectionHandler;
class IvxHtmlImage;
using IvxHtmlImagePtr = std::shared_ptr<IvxHtmlImage>;

enum class TvxHtmlErrorType { General, CssParsing, HtmlParsing, Image, Paint, Layout, KeyboardMouse, ContextMenu };

// A host's answers to a style-sheet request: a text wins over a style data object; a changed source is not
// loaded by the viewer.
struct TvxStylesheetAnswer {
    String UseSrc;
    String UseStyleSheet;
    IvxCssDataPtr UseData;
};

// How a host answers an image request, during the request or later: the receiver takes a path to load
// instead, or an image (and the part of it to show; an empty rectangle means all of it), or neither.
class TvxHtmlImageLoadCallback {
  public:
    using TvxHtmlImageLoadEventInternal =
        std::function<void(const String& APath, IvxHtmlImagePtr AImage, const TRect& AImageRectangle)>;
    explicit TvxHtmlImageLoadCallback(TvxHtmlImageLoadEventInternal AOnImageLoad)
        : FOnImageLoad(std::move(AOnImageLoad)) {}
    void Callback() const { Answer({}, nullptr, {}); }
    void Callback(const String& APath) const { Answer(APath, nullptr, {}); }
    void Callback(const String& APath, const TRect& ARect) const { Answer(APath, nullptr, ARect); }
    void Callback(IvxHtmlImagePtr AImage) const { Answer({}, std::move(AImage), {}); }
    void Callback(IvxHtmlImagePtr AImage, const TRect& ARect) const { Answer({}, std::move(AImage), ARect); }
    bool GetHandled() const { return *FHandled; }

  private:
    void Answer(const String& APath, IvxHtmlImagePtr AImage, const TRect& ARect) const {
        *FHandled = true;
        if (FOnImageLoad) FOnImageLoad(APath, std::move(AImage), ARect);
    }
    // Shared by the copies a host keeps to answer later.
    std::shared_ptr<bool> FHandled = std::make_shared<bool>(false);
    TvxHtmlImageLoadEventInternal FOnImageLoad;
};

// A host's link handler raised; the handler's exception is kept as the inner exception.
class EvxHtmlLinkClickedException : public Exception {
  public:
    explicit EvxHtmlLinkClickedException(std::exception_ptr AInner)
        : Exception(u"Error in link clicked intercept"), FInnerException(std::move(AInner)) {}
    const std::exception_ptr& GetInnerException() const { return FInnerException; }

  private:
    std::exception_ptr FInnerException;
};

class TvxHtmlContainer {
  public:
    using TvxHtmlErrorEvent = std::function<void(TvxHtmlErrorType AErrorType, const std::exception* AException)>;
    using TvxHtmlStylesheetLoadEvent = std::function<void(
        const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes, TvxStylesheetAnswer& AAnswer)>;

    using TvxHtmlImageLoadEvent = std::function<void(const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes,
                                                     bool& AHandled, const TvxHtmlImageLoadCallback& ACallback)>;
    using TvxHtmlRefreshEvent = std::function<void(bool ALayout)>;
    using TvxHtmlLinkClickedEvent =
        std::function<void(const String& ALink, const TvxSimpleCIStringDictionary& AAttributes, bool& AHandled)>;
    using TvxHtmlScrollEvent = std::function<void(const TPoint& ALocation)>;

    TvxHtmlContainer();
    virtual ~TvxHtmlContainer();
    TvxHtmlContainer(const TvxHtmlContainer&) = delete;
    TvxHtmlContainer& operator=(const TvxHtmlContainer&) = delete;

    // Frees the current document; a non-empty source becomes the new one, styled from ABaseCssData or else
    // the default style sheet.
    void SetHtml(const String& AHtmlSource, IvxCssDataPtr ABaseCssData = nullptr);
    // At the width limit, or at the natural width when there is none.
    void PerformLayout(TCanvas* ACanvas);
    // The viewport is in document coordinates.
    void PerformPaint(TCanvas& ACanvas, const TRectF& AViewport);
    // The first line rectangle (else the bounds) of the element with that id, compared ignoring case.
    Nullable<TRectF> GetElementRectangle(const String& AElementId);
    // Raises OnImageLoad when assigned; AHandled is set when the host answered through the callback. A
    // failing handler is reported as Image.
    void RaiseImageLoad(const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes, bool& AHandled,
                        const TvxHtmlImageLoadCallback& ACallback);

    // The link box whose rectangles hold the document point; nil when none does.
    TvxCssBox* FindLinkAt(const TPointF& APoint) const;
    // The host's handler first; else a "#id" link scrolls to that element. No other link opens anything.
    // A raising handler surfaces as EvxHtmlLinkClickedException.
    void ClickLink(TvxCssBox* ALink);
    // Mouse and keys, with document points; every failure but a link handler's is reported as KeyboardMouse.
    // A release of the left button that ended no drag selection clicks the link under it.
    void HandleMouseDown(const TPointF& APoint, TMouseButton AButton);
    void HandleMouseMove(const TPointF& APoint, bool ALeftDown);
    void HandleMouseUp(const TPointF& APoint, TMouseButton AButton);
    void HandleMouseDoubleClick(const TPointF& APoint);
    // Ctrl (or Command) + A selects everything, + C copies the selection as text and HTML.
    void HandleKeyDown(Word AKey, TShiftState AShift);
    // True when the point lies on the laid-out document.
    bool ContainsPoint(const TPointF& APoint) const;
    String GetSelectedText() const;
    String GetSelectedHtml() const;
    TvxSelectionHandler* GetSelectionHandler() const { return FSelectionHandler.get(); }
    bool GetIsSelectionEnabled() const { return FIsSelectionEnabled; }
    void SetIsSelectionEnabled(bool AValue) { FIsSelectionEnabled = AValue; }

    TvxCssBox* GetRoot() const { return FRoot.get(); }
    const IvxCssDataPtr& GetCssData() const { return FCssData; }
    TPointF GetScrollOffset() const { return FScrollOffset; }
    void SetScrollOffset(const TPointF& AValue) { FScrollOffset = AValue; }
    TPointF GetLocation() const { return FLocation; }
    void SetLocation(const TPointF& AValue) { FLocation = AValue; }
    TSizeF GetMaxSize() const { return FMaxSize; }
    void SetMaxSize(const TSizeF& AValue) { FMaxSize = AValue; }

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
    TvxHtmlImageLoadEvent OnImageLoad;
    TvxHtmlRefreshEvent OnRefresh;
    TvxHtmlLinkClickedEvent OnLinkClicked;
    TvxHtmlScrollEvent OnScrollChange;
    // Images from local files are read only when the host allows them: a document from outside must not
    // make the viewer read the user's files.
    bool AllowLocalImages = false;
    // The client that fetches images from the web; nil: the process-wide one.
    TvxHTTP* HttpClient = nullptr;

  private:
    template <typename F> void Guarded(F AWork);
    std::unique_ptr<TvxCssBox> FRoot;
    std::unique_ptr<TvxSelectionHandler> FSelectionHandler;
    bool FIsSelectionEnabled = true;
    IvxCssDataPtr FCssData;
    TPointF FLocation;
    TSizeF FMaxSize;
    TPointF FScrollOffset;
    TSizeF FActualSize;
    TvxAlphaColor FSelectionForeColor = 0;
    TvxAlphaColor FSelectionBackColor = 0;
};
