// Selection of whole words with the mouse, the selected text and HTML, and copying them to the clipboard.
#pragma once

#include <vector>

#include "controls/html/FMX.vxHtmlViewer.Container.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

class TvxSelectionHandler {
  public:
    TvxSelectionHandler(TvxCssBox* ARoot, TvxHtmlContainer* AContainer);
    ~TvxSelectionHandler();
    TvxSelectionHandler(const TvxSelectionHandler&) = delete;
    TvxSelectionHandler& operator=(const TvxSelectionHandler&) = delete;

    // Document points. AInControl: the press lies on the document.
    void HandleMouseDown(const TPointF& APoint, bool AInControl, TMouseButton AButton);
    void HandleMouseMove(const TPointF& APoint, bool ALeftDown);
    // True when the release ended a drag selection (it is then no click).
    bool HandleMouseUp(TMouseButton AButton);
    void SelectWord(const TPointF& APoint);
    void SelectAll();
    void ClearSelection();

    String GetSelectedText() const;
    String GetSelectedHtml() const;
    // Both the text and the HTML clipboard data; nothing when no text is selected.
    void CopySelectedHtml() const;

    // The words of the tree in document order: a box's words, then its children's.
    std::vector<IvxCssRect> DocumentWords() const;
    // The word under the point; nil when none.
    IvxCssRect FindWordAt(const TPointF& APoint) const;

  private:
    // The last word that starts before the point in reading order; nil when none does.
    IvxCssRect WordAtOrBefore(const TPointF& APoint) const;
    void SelectRange(const IvxCssRect& A, const IvxCssRect& B);

    TvxCssBox* FRoot;
    TvxHtmlContainer* FContainer;
    TPointF FStartPoint;
    IvxCssRect FStartWord;
    bool FPressed = false;
    bool FPressOnSelected = false;
    bool FInSelection = false;
};

// The HTML clipboard data: the header with its four byte offsets, then the UTF-8 HTML.
TBytes HtmlClipboardData(const String& AHtml);
