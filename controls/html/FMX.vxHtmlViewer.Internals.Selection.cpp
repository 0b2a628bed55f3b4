/*
 * Turns mouse positions into a run of marked words in the box tree, and turns the marked words
 * back into plain text, HTML and clipboard bytes. A press records a point, moves find the word and
 * character under the pointer and re-mark the range, and the release reports whether that was a
 * drag. The handler holds the two end words with their character hits, while the words hold the
 * mark and ask the handler how much of them is selected. Ranges depend on document order, so the
 * start and end swap roles when a drag runs backwards.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "platform/fmx/FMX.SystemClipboard.h"

namespace {

const String cCrLf = u"\r\n";

bool EndsWithLineFeed(const String& AText) {
    return !AText.empty() && AText.back() == u'\n';
}

// Lower case, so callers can compare with literals; an anonymous box gives an empty string and
// matches no tag.
String TagName(const TvxCssBox& ABox) {
    return ABox.GetHtmlTag() ? LowerCase(ABox.GetHtmlTag()->GetName()) : String();
}

// The word as text: with the spaces around it, or, with ASelectedPart, only the part a drag selected.
String WordText(const TvxCssBox& ABox, const IvxCssRect& AWord, bool ASelectedPart) {
    // A negative index means the word is not that end of the selection, so a word strictly inside
    // the range falls through and is taken whole. With both ends in "hello", start 1 and end 3
    // give "el".
    if (ASelectedPart) {
        const int start = AWord->GetSelectedStartIndex(), end = AWord->GetSelectedEndIndex();
        const String text = AWord->GetText();
        // Keeps an index within the text, since substr throws when its start lies past the end.
        auto clamp = [&](int AIndex) { return std::min(size_t(std::max(AIndex, 0)), text.size()); };
        if (start >= 0 && end >= 0)
            return start < end ? text.substr(clamp(start), clamp(end) - clamp(start)) : String();
        if (start >= 0) return text.substr(clamp(start)) + (AWord->GetHasSpaceAfter() ? u" " : u"");
        if (end >= 0) return text.substr(0, clamp(end));
    }
    String text;
    // The first word of a box takes its leading space from the box, because whether one is needed
    // depends on more than the word itself.
    const bool first = ABox.GetWords().Count() > 0 && ABox.GetWords()[0] == AWord;
    if (first ? ABox.NeedsLeadingSpace() : AWord->GetHasSpaceBefore()) text += u' ';
    text += AWord->GetText();
    if (AWord->GetHasSpaceAfter()) text += u' ';
    return text;
}

// Appends the selected text of the box's subtree; answers the length up to the end of the last selected word.
size_t AppendSelectedText(TvxCssBox& ABox, String& AText) {
    size_t length = 0;
    for (const IvxCssRect& word : ABox.GetWords()) {
        if (!word->GetSelected()) continue;
        AText += WordText(ABox, word, true);
        length = AText.size();
    }
    // A leaf of pure white space adds one space whether selected or not, which keeps neighbours
    // such as "x" and "y" in two inline elements apart. Any such space beyond the last selected
    // word is cut off later by the returned length.
    if (ABox.GetBoxes().Count() == 0 && !ABox.GetText().IsEmpty()) {
        const String text = ABox.GetText().CutSubstring();
        if (Trim(text).empty()) AText += u' ';
    }
    if (ABox.GetVisibility() != TvxCssVisibility::Hidden && ABox.GetDisplay() != TvxCssDisplay::None) {
        for (int i = 0; i < ABox.GetBoxes().Count(); ++i)
            length = std::max(length, AppendSelectedText(*ABox.GetBoxes()[i], AText));
    }
    // While nothing has been written, boxes add no line breaks or rules, so blocks ahead of the
    // selection do not leave empty lines.
    if (AText.empty()) return length;
    const String tag = TagName(ABox);
    if (tag == u"hr") {
        if (AText.size() > 1 && !EndsWithLineFeed(AText)) AText += cCrLf;
        AText += String(80, u'-') + cCrLf;
    } else if (ABox.GetDisplay() == TvxCssDisplay::Block || ABox.GetDisplay() == TvxCssDisplay::ListItem) {
        // A break that follows text already ending in a line feed adds nothing, otherwise the line
        // would be ended twice.
        if (!(ABox.IsBrElement() && AText.size() > 1 && EndsWithLineFeed(AText))) AText += cCrLf;
    }
    // A paragraph is followed by an empty line: the trailing line feeds are counted across spaces
    // and carriage returns, and one more is added if there are fewer than two. For a block
    // paragraph "a", the block rule gives "a\r\n" with one feed, and this makes it "a\r\n\r\n".
    if (tag == u"p") {
        int feeds = 0;
        for (size_t i = AText.size(); i > 0 && (AText[i - 1] == u'\n' || AText[i - 1] == u'\r' || AText[i - 1] == u' ');
             --i)
            feeds += AText[i - 1] == u'\n';
        if (feeds < 2) AText += cCrLf;
    }
    return length;
}

// Whether the subtree holds a selected word; collects the tags to write (elements up to the last selected
// word).
bool CollectTags(TvxCssBox& ABox, std::set<TvxCssBox*>& AResult, std::vector<TvxCssBox*>& APending) {
    // APending holds elements passed since the last selected word. They join the result when
    // another selected word turns up and are left out otherwise: with x and y selected in
    // "<b>x</b><br><i>y</i>" the br is written, with x alone it is not.
    bool any = false;
    for (const IvxCssRect& word : ABox.GetWords())
        any = any || word->GetSelected();
    if (any) {
        if (ABox.GetHtmlTag()) AResult.insert(&ABox);
        AResult.insert(APending.begin(), APending.end());
        APending.clear();
    }
    for (int i = 0; i < ABox.GetBoxes().Count(); ++i) {
        if (CollectTags(*ABox.GetBoxes()[i], AResult, APending)) {
            any = true;
            // An ancestor of a selected word must be in the set, because the writer skips the
            // whole subtree of an element that is not.
            if (ABox.GetHtmlTag()) AResult.insert(&ABox);
        }
    }
    // Elements met before the first selected word are not queued, so the output starts with the
    // selection.
    if (ABox.GetHtmlTag() && !AResult.empty() && !AResult.count(&ABox)) APending.push_back(&ABox);
    return any;
}

// With ATags null the whole subtree is written with full words; otherwise just the listed elements
// and the selected parts. AIndent is passed by value, so deeper indentation does not leak to
// siblings.
void WriteBoxHtml(String& AOut, TvxCssBox& ABox, String AIndent, const std::set<TvxCssBox*>* ATags) {
    IvxHtmlTag* tag = ABox.GetHtmlTag();
    if (tag && ATags && !ATags->count(&ABox)) return;
    const bool open = tag && !tag->IsVoidElement();
    if (tag) {
        AOut += AIndent + u"<" + tag->GetName();
        const TvxSimpleCIStringDictionary attributes = tag->GetAttributes();
        for (int i = 0; i < attributes.Count(); ++i)
            AOut += u" " + attributes.Keys(i) + u"=\"" + attributes.Values(i) + u"\"";
        AOut += String(tag->IsVoidElement() ? u"/" : u"") + u">" + cCrLf;
        if (open) AIndent += u"  ";
    }
    if (ABox.GetWords().Count() > 0) {
        String words;
        for (const IvxCssRect& word : ABox.GetWords())
            if (!ATags || word->GetSelected()) words += HtmlEncode(WordText(ABox, word, ATags != nullptr));
        if (!words.empty()) AOut += AIndent + words + cCrLf;
    }
    for (int i = 0; i < ABox.GetBoxes().Count(); ++i)
        WriteBoxHtml(AOut, *ABox.GetBoxes()[i], AIndent, ATags);
    if (open) {
        AIndent.resize(AIndent.size() >= 2 ? AIndent.size() - 2 : 0);
        AOut += AIndent + u"</" + tag->GetName() + u">";
    }
}

} // namespace

// Puts a header of byte offsets before the HTML. The header is made with zeros first and patched
// in place, because the offsets count the header itself; each field stays eight digits wide, so
// patching moves nothing.
TBytes HtmlClipboardData(const String& AHtml) {
    const std::string header = "Version:0.9\r\nStartHTML:00000000\r\nEndHTML:00000000\r\n"
                               "StartFragment:00000000\r\nEndFragment:00000000\r\n";
    // The offsets are searched after the conversion to UTF-8, since they count bytes and not
    // characters.
    std::string d = header + UTF8Encode(AHtml);
    auto put = [&](const char* AName, size_t AValue) {
        // A marker that was not found leaves its field at zeros. The header is 97 bytes long, so
        // HTML that begins with "<html" gets StartHTML 00000097.
        if (AValue == std::string::npos || AValue <= 10) return;
        const size_t at = d.find(AName) + std::char_traits<char>::length(AName);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08zu", AValue);
        d.replace(at, 8, digits, 8);
    };
    const size_t html = d.find("<html"), body = d.find("<body"), bodyEnd = d.find("</body>");
    size_t fragment = std::string::npos;
    if (body != std::string::npos) {
        // The fragment begins after the ">" of the body tag, so attributes on that tag stay
        // outside it.
        const size_t gt = d.find('>', body);
        if (gt != std::string::npos) fragment = gt + 1;
    }
    put("StartHTML:", html);
    put("EndHTML:", d.size());
    put("StartFragment:", fragment);
    put("EndFragment:", bodyEnd);
    return TBytes(d.begin(), d.end());
}

TvxSelectionHandler::TvxSelectionHandler(TvxCssBox* ARoot, TvxHtmlContainer* AContainer)
    : FRoot(ARoot), FContainer(AContainer) {}

TvxSelectionHandler::~TvxSelectionHandler() = default;

// Walks the tree with its own stack instead of recursion. A box's own words come before those of
// its children, and this order is what defines a range for SelectRange.
std::vector<IvxCssRect> TvxSelectionHandler::DocumentWords() const {
    std::vector<IvxCssRect> out;
    if (!FRoot) return out;
    std::vector<TvxCssBox*> pending{FRoot};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        for (const IvxCssRect& w : box->GetWords())
            out.push_back(w);
        // Pushed last to first, so that the first child is popped next.
        for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
            pending.push_back(box->GetBoxes()[i]);
    }
    return out;
}

IvxCssRect TvxSelectionHandler::FindWordAt(const TPointF& APoint) const {
    for (const IvxCssRect& w : DocumentWords())
        if (w->GetRect().Contains(APoint)) return w;
    return nullptr;
}

namespace {

// The last line box whose rectangles start at or above the point, in document order.
TvxCssLineBox* FindLineBoxAt(TvxCssBox* ARoot, const TPointF& APoint) {
    TvxCssLineBox* result = nullptr;
    std::vector<TvxCssBox*> pending{ARoot};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        auto& lines = box->GetLineBoxes();
        // Table cells stand side by side, so a later cell could win on height alone; a td
        // therefore counts only when the point is inside its bounds.
        const bool cell = box->GetHtmlTag() && SameText(box->GetHtmlTag()->GetName(), u"td");
        if (lines.Count() > 0 && (!cell || box->GetBounds().Contains(APoint))) {
            bool done = false;
            for (int i = 0; i < lines.Count() && !done; ++i) {
                auto& rects = lines[i]->GetRectangles();
                for (int j = 0; j < rects.Count(); ++j) {
                    // Ends the search in this box but not the walk: a later box with a line
                    // starting above the point still replaces the result.
                    if (rects.Values(j).Top > APoint.Y) {
                        done = true;
                        break;
                    }
                    result = lines[i];
                }
            }
        }
        for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
            pending.push_back(box->GetBoxes()[i]);
    }
    return result;
}

// The word of the line under the point, each word widened on the right by its box's word spacing.
IvxCssRect FindWordOnLine(TvxCssLineBox& ALine, const TPointF& APoint) {
    for (const IvxCssRect& w : ALine.GetWords()) {
        TRectF r = w->GetRect();
        r.Right += w->GetOwnerBox()->GetActualWordSpacing();
        if (r.Contains(APoint)) return w;
    }
    return nullptr;
}

// The line box holding the word: that of the first block up from its box that has line boxes.
TvxCssLineBox* GetLineBoxOfWord(const TvxCssRect& AWord) {
    for (TvxCssBox* box = AWord.GetOwnerBox(); box; box = box->GetParentBox()) {
        auto& lines = box->GetLineBoxes();
        if (lines.Count() == 0) continue;
        for (int i = 0; i < lines.Count(); ++i)
            for (const IvxCssRect& w : lines[i]->GetWords())
                if (w.get() == &AWord) return lines[i];
        // The word is in none of this block's lines, so the first line stands in for it.
        return lines[0];
    }
    return nullptr;
}

} // namespace

// Snaps a drag point to a word: a direct hit first, then the last word when the point is below the
// line or right of its end, and the first word when it is left of the start. A gap between two
// words gives null, which makes ExtendSelection keep the previous end.
IvxCssRect TvxSelectionHandler::WordForDrag(const TPointF& APoint) const {
    TvxCssLineBox* line = FRoot ? FindLineBoxAt(FRoot, APoint) : nullptr;
    if (!line) return nullptr;
    if (IvxCssRect w = FindWordOnLine(*line, APoint)) return w;
    auto& words = line->GetWords();
    if (words.Count() == 0) return nullptr;
    if (APoint.Y > line->GetLineBottom()) return words[words.Count() - 1];
    if (APoint.X >= words[0]->GetLeft()) {
        const IvxCssRect& last = words[words.Count() - 1];
        return APoint.X > last->GetRight() ? last : nullptr;
    }
    return words[0];
}

// A one-pixel bitmap made on first use and kept, as its canvas serves to measure text and not to
// draw.
TCanvas& TvxSelectionHandler::MeasureCanvas() {
    if (!FMeasure) FMeasure = std::make_unique<TBitmap>(1, 1);
    return FMeasure->Canvas();
}

// Answers how many characters lie before the point and how wide they are. Left of the word that is
// zero; past its text or below its line it is the whole word.
TvxSelectionHandler::THit TvxSelectionHandler::HitTestCharacter(const TvxCssRect& AWord, bool AIsStart,
                                                                const TPointF& APoint) {
    const String text = AWord.GetText();
    if (text.empty()) return {};
    TvxCssBox& owner = *AWord.GetOwnerBox();
    const float dx = APoint.X - AWord.GetLeft();
    TvxCssLineBox* line = GetLineBoxOfWord(AWord);
    const float bottom = line ? line->GetLineBottom() : AWord.GetBottom();
    if (dx <= AWord.GetWidth() - owner.GetActualWordSpacing() && APoint.Y <= bottom) {
        if (dx <= 0) return {0, 0};
        // The end reaches a quarter of the line spacing past the pointer, so a character half under it counts.
        const float width = AIsStart ? dx : dx + 1.5f * AWord.GetCharWidthEstimate();
        TSize size;
        int count = 0;
        TvxFontsUtils::FitText(MeasureCanvas(), text, owner.GetActualFont(), size, count, width);
        return {count, float(size.cx)};
    }
    return {int(text.size()), AWord.GetWidth()};
}

// Filters out the jitter of a click. After a press at (100, 50), a pointer at (101, 54) starts
// nothing, while (102, 50) does if it reaches another character. Both ends and their hits must be
// set before the call; without offsets whole words are selected, so no distance is needed.
bool TvxSelectionHandler::IsSelectionStarted(const TPointF& APoint, bool AWithOffsets) const {
    if (!AWithOffsets) return true;
    if (std::abs(APoint.X - FSelectionStartPoint.X) <= 1 && std::abs(APoint.Y - FSelectionStartPoint.Y) < 5)
        return false;
    return !(FSelectionStart == FSelectionEnd && FStartHit.Index == FEndHit.Index);
}

// Both end words must be set. Within one word the character indexes decide, on one line the left
// edges, and across lines the end must lie wholly above the start to count as backward.
void TvxSelectionHandler::UpdateDirection() {
    if (FSelectionStart == FSelectionEnd) {
        FBackwardSelection = FEndHit.Index < FStartHit.Index;
        return;
    }
    TvxCssLineBox* startLine = GetLineBoxOfWord(*FSelectionStart);
    if (startLine && startLine == GetLineBoxOfWord(*FSelectionEnd)) {
        FBackwardSelection = FSelectionEnd->GetLeft() < FSelectionStart->GetLeft();
        return;
    }
    FBackwardSelection = FSelectionEnd->GetBottom() <= FSelectionStart->GetTop();
}

void TvxSelectionHandler::ExtendSelection(const TPointF& APoint, bool AWithOffsets) {
    // The start is fixed once per drag; later moves shift just the end.
    if (!FSelectionStart) {
        // The selection starts where the button went down.
        const IvxCssRect start = WordForDrag(FPressPoint);
        if (!start) return;
        FSelectionStartPoint = FPressPoint;
        FSelectionStart = start;
        if (AWithOffsets) FStartHit = HitTestCharacter(*start, true, FPressPoint);
    }
    const IvxCssRect end = WordForDrag(APoint);
    if (!end) return;
    FSelectionEnd = end;
    if (AWithOffsets) FEndHit = HitTestCharacter(*end, false, APoint);
    // The range is marked afresh on each move, so words the pointer has moved back over lose their
    // mark.
    UnmarkAll();
    if (IsSelectionStarted(APoint, AWithOffsets)) {
        UpdateDirection();
        if (FBackwardSelection)
            SelectRange(FSelectionEnd, FSelectionStart);
        else
            SelectRange(FSelectionStart, FSelectionEnd);
    } else {
        // Dropping the end tells HandleMouseMove that nothing is selected yet; the start stays, so
        // the drag can still grow.
        FSelectionEnd.reset();
    }
}

void TvxSelectionHandler::UnmarkAll() {
    for (const IvxCssRect& w : DocumentWords())
        w->SetSelection(nullptr);
}

void TvxSelectionHandler::ClearSelection() {
    UnmarkAll();
    FSelectionStart.reset();
    FSelectionEnd.reset();
    FStartHit = {};
    FEndHit = {};
    FBackwardSelection = false;
    FSelectionStartPoint = {0, 0};
    FInSelection = false;
}

// Sets no end words, so the index and offset queries answer -1 and each word counts as fully
// selected. The clearing has to come first, or the ends of an older selection would cut their
// words.
void TvxSelectionHandler::SelectAll() {
    if (!FContainer || !FContainer->GetIsSelectionEnabled()) return;
    ClearSelection();
    for (const IvxCssRect& w : DocumentWords())
        w->SetSelection(this);
}

void TvxSelectionHandler::SelectWord(const TPointF& APoint) {
    if (!FContainer || !FContainer->GetIsSelectionEnabled()) return;
    if (IvxCssRect w = FindWordAt(APoint)) {
        w->SetSelection(this);
        FSelectionStart = w;
        FSelectionEnd = w;
        FSelectionStartPoint = APoint;
    }
}

// A must not come after B in document order, which is why callers swap the ends of a backward
// drag; if B is not met, marking runs to the last word.
void TvxSelectionHandler::SelectRange(const IvxCssRect& A, const IvxCssRect& B) {
    bool inside = false;
    for (const IvxCssRect& w : DocumentWords()) {
        if (!inside && w != A) continue;
        inside = true;
        w->SetSelection(this);
        if (w == B) return;
    }
}

// In a backward drag the word under the pointer comes first in the document, so its hit is the
// start. Dragging in "hello" from index 4 back to 1 gives start 1 and end 4, "ell". For a word
// that is not the boundary the answer is -1.
int TvxSelectionHandler::SelectedStartIndex(const TvxCssRect& AWord) const {
    const IvxCssRect& first = FBackwardSelection ? FSelectionEnd : FSelectionStart;
    if (first.get() != &AWord) return -1;
    return FBackwardSelection ? FEndHit.Index : FStartHit.Index;
}

int TvxSelectionHandler::SelectedEndIndex(const TvxCssRect& AWord) const {
    const IvxCssRect& last = FBackwardSelection ? FSelectionStart : FSelectionEnd;
    if (last.get() != &AWord) return -1;
    return FBackwardSelection ? FStartHit.Index : FEndHit.Index;
}

// Same choice of ends as for the indexes, but measured as a distance from the word's left edge.
float TvxSelectionHandler::SelectedStartOffset(const TvxCssRect& AWord) const {
    const IvxCssRect& first = FBackwardSelection ? FSelectionEnd : FSelectionStart;
    if (first.get() != &AWord) return -1;
    return FBackwardSelection ? FEndHit.Offset : FStartHit.Offset;
}

float TvxSelectionHandler::SelectedEndOffset(const TvxCssRect& AWord) const {
    const IvxCssRect& last = FBackwardSelection ? FSelectionStart : FSelectionEnd;
    if (last.get() != &AWord) return -1;
    return FBackwardSelection ? FStartHit.Offset : FEndHit.Offset;
}

// A marked word asks the handler that marked it; an unmarked one answers -1, the same as a word
// inside the range.
int TvxCssRect::GetSelectedStartIndex() const {
    return FSelection ? FSelection->SelectedStartIndex(*this) : -1;
}

int TvxCssRect::GetSelectedEndIndex() const {
    return FSelection ? FSelection->SelectedEndIndex(*this) : -1;
}

float TvxCssRect::GetSelectedStartOffset() const {
    return FSelection ? FSelection->SelectedStartOffset(*this) : -1;
}

float TvxCssRect::GetSelectedEndOffset() const {
    return FSelection ? FSelection->SelectedEndOffset(*this) : -1;
}

// True over text that is not selected, including the unselected parts of a boundary word. With the
// word's left edge at 100 and a start offset of 12, x = 105 answers true and x = 120 false, unless
// the selection also ends before 120.
bool TvxSelectionHandler::IsTextAt(const TPointF& APoint) const {
    if (!FContainer || !FContainer->GetIsSelectionEnabled()) return false;
    const IvxCssRect w = FindWordAt(APoint);
    if (!w || w->GetIsImage()) return false;
    if (!w->GetSelected()) return true;
    const float start = w->GetSelectedStartOffset(), end = w->GetSelectedEndOffset();
    return (start >= 0 && APoint.X < w->GetLeft() + start) || (end >= 0 && APoint.X > w->GetLeft() + end);
}

void TvxSelectionHandler::HandleMouseDown(const TPointF& APoint, bool AInControl, TMouseButton AButton, bool ADouble) {
    if (!AInControl) {
        ClearSelection();
        return;
    }
    FPressTime = std::chrono::steady_clock::now();
    FIsDoubleClickSelect = ADouble;
    if (AButton != TMouseButton::mbLeft || !FContainer || !FContainer->GetIsSelectionEnabled()) return;
    FPressed = true;
    FInSelection = false;
    const IvxCssRect under = FindWordAt(APoint);
    // A press on selected text keeps the selection for now; HandleMouseUp clears it if no drag
    // came of it.
    FPressOnSelected = under && under->GetSelected();
    if (FPressOnSelected) return;
    ClearSelection();
    // The start word is not looked up here but on the first move, from this point.
    FPressPoint = APoint;
}

void TvxSelectionHandler::HandleMouseMove(const TPointF& APoint, bool ALeftDown) {
    if (!ALeftDown || !FPressed || FPressOnSelected || !FContainer || !FContainer->GetIsSelectionEnabled()) return;
    // After a double click the drag extends by whole words, hence without character offsets.
    ExtendSelection(APoint, !FIsDoubleClickSelect);
    FInSelection = FSelectionStart && FSelectionEnd &&
                   !(FSelectionStart == FSelectionEnd && FStartHit.Index == FEndHit.Index && !FIsDoubleClickSelect);
}

bool TvxSelectionHandler::HandleMouseUp(TMouseButton AButton) {
    // Read before the flags are reset below, because the result depends on it.
    const bool drag = FInSelection;
    if (FPressed && !drag && AButton == TMouseButton::mbLeft && FPressOnSelected) ClearSelection();
    FPressed = false;
    FPressOnSelected = false;
    FInSelection = false;
    // True for a drag, or when more than a second has passed since the press: a release after 1200
    // ms answers true even if the pointer never moved.
    return drag || std::chrono::steady_clock::now() - FPressTime > std::chrono::milliseconds(1000);
}

String TvxSelectionHandler::GetSelectedText() const {
    if (!FRoot) return {};
    String text;
    const size_t length = AppendSelectedText(*FRoot, text);
    // Cuts what boxes after the last selected word appended, such as line breaks or the dashes of
    // a rule, then trims the ends.
    return Trim(text.substr(0, length));
}

String TvxSelectionHandler::GetSelectedHtml() const {
    if (!FRoot) return {};
    std::set<TvxCssBox*> tags;
    std::vector<TvxCssBox*> pending;
    // Whatever is left in pending followed the last selected word and is dropped.
    CollectTags(*FRoot, tags, pending);
    String out;
    WriteBoxHtml(out, *FRoot, {}, &tags);
    return out;
}

void TvxSelectionHandler::CopySelectedHtml() const {
    const String text = GetSelectedText();
    // With nothing selected the clipboard keeps its present content.
    if (text.empty()) return;
    const String html = GetSelectedHtml();
    SysClipboardSetText(text);
    if (!html.empty()) SysClipboardAddData(u"text/html", HtmlClipboardData(html));
}
