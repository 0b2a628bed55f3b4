/*
 * Switches annotators between modes, imports images and works out what the style lists and the
 * editor's menu show. The logic object keeps no state of its own; callers pass in the annotator
 * and the callbacks. Entering an edit mode runs in a fixed order: EditModeChanging reports the
 * start, the annotator changes mode, then EditModeChanged tells the caller and reports the end.
 * ImportImage goes through the same path once it has a file. StrokeWidthChoices and
 * StrokeWidthIndex belong together, as the index is computed from the layout of the list.
 */
#include "share/annotation/FMX.vxAnnotationToolLogic.h"

#include <cmath>
#include <cstdlib>

#include "common/vxLog.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/rtl/SysUtils.h"
#include "share/annotation/FMX.vxAnnotationWindow.h"

TAnnotationToolLogic& TAnnotationToolLogic::Instance() {
    static TAnnotationToolLogic* logic = new TAnnotationToolLogic(); // lives to the end of the process
    return *logic;
}

TAnnotationToolLogic& AnnotationToolLogic() {
    return TAnnotationToolLogic::Instance();
}

// Has to run before the mode is set, since GetEditMode must still give the old state:
// ataSetEditMode goes out only if the annotator was not yet editing. A null annotator gets the
// start event alone.
void TAnnotationToolLogic::EditModeChanging(TvxAnnotator* lAnnotator, const TAnnotationToolbarActionEvent& lAction,
                                            TObject* lSender) {
    if (!lAction) return;
    lAction(lSender, ataStartAnnotateMode);
    if (lAnnotator && !lAnnotator->GetEditMode()) lAction(lSender, ataSetEditMode);
}

// The caller's own callback runs first, so whoever handles ataSetAnnotateMode finds its update
// done. Either callback may be empty.
void TAnnotationToolLogic::EditModeChanged(const TAnnotationToolbarActionEvent& lAction, TObject* lSender,
                                           const std::function<void()>& lModeChanged) {
    if (lModeChanged) lModeChanged();
    if (lAction) lAction(lSender, ataSetAnnotateMode);
}

void TAnnotationToolLogic::EnterEditMode(TvxAnnotator* lAnnotator, TvxAnnotationMode lMode,
                                         const TAnnotationToolbarActionEvent& lAction, TObject* lSender,
                                         const std::function<void()>& lModeChanged) {
    if (!lAnnotator) return;
    EditModeChanging(lAnnotator, lAction, lSender);
    lAnnotator->SetAnnotationMode(lMode);
    EditModeChanged(lAction, lSender, lModeChanged);
}

// Unlike EnterEditMode, this reports nothing to the tool bar.
void TAnnotationToolLogic::EnterViewMode(TvxAnnotator* lAnnotator) {
    if (lAnnotator) lAnnotator->SetAnnotationMode(amView);
}

void TAnnotationToolLogic::ImportImage(TvxAnnotator* lAnnotator, const TAnnotationToolbarActionEvent& lAction,
                                       const TAnnotationToolbarErrorEvent& lError, TObject* lSender,
                                       const std::function<void()>& lModeChanged,
                                       const std::function<String()>& lChooseFile) {
    if (!lAnnotator) return;
    if (lAction) lAction(lSender, ataStartFileChoise);
    const String file = lChooseFile ? lChooseFile() : String();
    // Sent before the result is looked at, so the end event follows the start event after a
    // cancelled choice too. A missing lChooseFile counts as cancelled.
    if (lAction) lAction(lSender, ataEndFileChoice);
    if (file.empty()) return;
    if (!FileExists(file)) {
        if (lError) lError(lSender, cAnnotationImageMissing, file);
        return;
    }
    // Reached only with an existing file, so a cancelled or failed import leaves the mode as it
    // was.
    EnterEditMode(lAnnotator, amImage, lAction, lSender, lModeChanged);
    lAnnotator->PasteImage(file);
}

bool TAnnotationToolLogic::IsUsingStrokeStyle(TvxAnnotator*, TvxAnnotationMode lMode) {
    return lMode == amPen || lMode == amHighlighter || lMode == amBox || lMode == amEllipse || lMode == amLine;
}

bool TAnnotationToolLogic::IsUsingFillStyle(TvxAnnotator*, TvxAnnotationMode lMode) {
    return lMode == amBox || lMode == amEllipse;
}

bool TAnnotationToolLogic::IsUsingFontStyle(TvxAnnotator* lAnnotator, TvxAnnotationMode lMode) {
    // Text being edited counts whatever lMode says.
    return lMode == amText || (lAnnotator && lAnnotator->IsTextEditingMode());
}

void TAnnotationToolLogic::SelectionStyles(const TvxSelectedAnnotationList& lSelection, PvxAnnotationPen& lStroke,
                                           PvxAnnotationBrush& lFill, PvxAnnotationTextFont& lFont) {
    lStroke = nullptr;
    lFill = nullptr;
    lFont = nullptr;
    // Kept as a fallback while the loop looks for another width: strokes of 20, 5 and 3 give the
    // 5, while 20 and 20 give the first.
    PvxAnnotationPen firstOfWidth20;
    for (int i = 0; i < lSelection.Count(); ++i) {
        TvxAnnotationShape* s = lSelection.GetAnnotation(i);
        if (!s->TextFontStyle() && s->LineStyle() && !lStroke) {
            if (s->LineStyle()->GetWidth() != 20)
                lStroke = s->GetLineStyle();
            else if (!firstOfWidth20)
                firstOfWidth20 = s->GetLineStyle();
        }
        if (!lFill && s->FillStyle()) lFill = s->GetFillStyle();
        if (!lFont && s->TextFontStyle()) lFont = s->GetTextFontStyle();
    }
    if (!lStroke) lStroke = firstOfWidth20;
}

// The order is a contract with StrokeWidthIndex: 0 comes first if present, 20 last. Every mode but
// pen, highlighter and line gets the 0, so a box of width 5 has 16 entries, 0 to 15.
std::vector<int32_t> StrokeWidthChoices(TvxAnnotationMode lMode, float lCurrentWidth) {
    std::vector<int32_t> choices;
    if (lMode != amPen && lMode != amHighlighter && lMode != amLine) choices.push_back(0);
    for (int32_t w = 1; w <= 15; ++w)
        choices.push_back(w);
    if (lMode == amHighlighter || std::lround(lCurrentWidth) == 20) choices.push_back(20);
    return choices;
}

int StrokeWidthIndex(const std::vector<int32_t>& lChoices, float lWidth) {
    const int32_t w = int32_t(std::lround(lWidth));
    if (w == 20 && !lChoices.empty() && lChoices.back() == 20) return int(lChoices.size()) - 1;
    // With a leading 0 the index equals the width, without it the index is one less: width 5 is
    // entry 5 for a box and 4 for a pen. Widths above 15 that are not listed select the 15, and a
    // 0 that is not offered selects the first entry.
    const bool hasNone = !lChoices.empty() && lChoices.front() == 0;
    const int32_t capped = std::min(w, 15);
    return std::max(0, hasNone ? capped : capped - 1);
}

int FontSizeIndex(float lSize) {
    const int32_t s = int32_t(std::lround(lSize));
    int best = 0;
    for (int i = 0; i < int(std::size(cAnnotationFontSizes)); ++i) {
        if (cAnnotationFontSizes[i] == s) return i;
        // The strict comparison keeps the earlier entry on a tie, which is the smaller size as the
        // list ascends: 17 selects 16, at index 6.
        if (std::abs(cAnnotationFontSizes[i] - s) < std::abs(cAnnotationFontSizes[best] - s)) best = i;
    }
    return best;
}

String StrokeWidthText(int32_t lWidth, bool lDefaultEntry) {
    if (lDefaultEntry) return u"Default(20)";
    if (lWidth == 0) return u"None";
    return IntToStr(lWidth) + (lWidth == 1 ? u" Point" : u" Points");
}

TAnnotationOperationsState AnnotationOperationsState(TvxAnnotator& lAnnotator) {
    TAnnotationOperationsState s;
    s.Selection = lAnnotator.HasSelection();
    // The clipboard's text is fetched last, and only if neither annotation data nor a picture is
    // there.
    s.Paste =
        SysClipboardHasFormat(cAnnotationClipboardFormat) || SysClipboardHasImage() || !SysClipboardGetText().empty();
    s.DeleteAll = lAnnotator.HasAnnotations();
    s.Undo = lAnnotator.CanUndo();
    s.Redo = lAnnotator.CanRedo();
    s.UndoText = s.Undo ? Format(u"Undo \"%s\"", {lAnnotator.GetUndoText()}) : String(u"Cannot undo");
    s.RedoText = s.Redo ? Format(u"Redo \"%s\"", {lAnnotator.GetRedoText()}) : String(u"Cannot redo");
    return s;
}
