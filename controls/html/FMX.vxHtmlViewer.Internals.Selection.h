// Selection of whole words with the mouse, the selected text and HTML, and copying them to the clipboard.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "controls/html/FMX.vxHtmlViewer.Container.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

class TvxSelectionHandler {
  public:
    TvxSelectionHandler(TvxCssBox* ARoot, TvxHtmlContainer* AContainer);
    ~TvxSelectionHandler();
    TvxSelectionHandler(const TvxSelectionHandler&) = delete;
    TvxSelectionHandler& operator=(const TvxSelectionHandler&) = delete;

    // Document points. AInControl: the press lies on the document. ADouble: the press is the second of a
    // double click, whose drag selects whole words.
    void HandleMouseDown(const TPointF& APoint, bool AInControl, TMouseButton AButton, bool ADouble = false);
    void HandleMouseMove(const TPointF& APoint, bool ALeftDown);
    // True when the release is no click: it ended a drag selection, or the button was held over a second.
    bool HandleMouseUp(TMouseButton AButton);
    void SelectWord(const TPointF& APoint);
    void SelectAll();
    void ClearSelection();
    // Whether the pointer shows the I-beam there: over text outside the selected part.
    bool IsTextAt(const TPointF& APoint) const;

    String GetSelectedText() const;
    String GetSelectedHtml() const;
    // Both the text and the HTML clipboard data; nothing when no text is selected.
    void CopySelectedHtml() const;

    // The words of the tree in document order: a box's words, then its children's.
    std::vector<IvxCssRect> DocumentWords() const;
    // The word under the point; nil when none.
    IvxCssRect FindWordAt(const TPointF& APoint) const;

    // The character positions of the selection's first and last word (see TvxCssRect).
    int SelectedStartIndex(const TvxCssRect& AWord) const;
    int SelectedEndIndex(const TvxCssRect& AWord) const;
    float SelectedStartOffset(const TvxCssRect& AWord) const;
    float SelectedEndOffset(const TvxCssRect& AWord) const;

  private:
    struct THit {
        int Index = -1;
        float Offset = -1;
    };
    // The word a drag to the point reaches: the one on the line there, else the line's first or last.
    IvxCssRect WordForDrag(const TPointF& APoint) const;
    THit HitTestCharacter(const TvxCssRect& AWord, bool AIsStart, const TPointF& APoint);
    void ExtendSelection(const TPointF& APoint, bool AWithOffsets);
    bool IsSelectionStarted(const TPointF& APoint, bool AWithOffsets) const;
    void UpdateDirection();
    void SelectRange(const IvxCssRect& A, const IvxCssRect& B);
    void UnmarkAll();
    TCanvas& MeasureCanvas();

    TvxCssBox* FRoot;
    TvxHtmlContainer* FContainer;
    TPointF FPressPoint;
    TPointF FSelectionStartPoint;
    IvxCssRect FSelectionStart, FSelectionEnd;
    THit FStartHit, FEndHit;
    bool FBackwardSelection = false;
    bool FIsDoubleClickSelect = false;
    bool FPressed = false;
    bool FPressOnSelected = false;
    bool FInSelection = false;
    std::chrono::steady_clock::time_point FPressTime;
    std::unique_ptr<TBitmap> FMeasure;
};

// The HTML clipboard data: the header with its four byte offsets, then the UTF-8 HTML.
TBytes HtmlClipboardData(const String& AHtml);
