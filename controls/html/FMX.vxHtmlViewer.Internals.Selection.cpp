#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/fmx/FMX.SystemClipboard.h"

namespace {

const String cCrLf = u"\r\n";

bool EndsWithLineFeed(const String& AText) {
    return !AText.empty() && AText.back() == u'\n';
}

String TagName(const TvxCssBox& ABox) {
    return ABox.GetHtmlTag() ? LowerCase(ABox.GetHtmlTag()->GetName()) : String();
}

String WordText(const TvxCssBox& ABox, const IvxCssRect& AWord) {
    String text;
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
        AText += WordText(ABox, word);
        length = AText.size();
    }
    if (ABox.GetBoxes().Count() == 0 && !ABox.GetText().IsEmpty()) {
        const String text = ABox.GetText().CutSubstring();
        if (Trim(text).empty()) AText += u' ';
    }
    if (ABox.GetVisibility() != TvxCssVisibility::Hidden && ABox.GetDisplay() != TvxCssDisplay::None) {
        for (int i = 0; i < ABox.GetBoxes().Count(); ++i)
            length = std::max(length, AppendSelectedText(*ABox.GetBoxes()[i], AText));
    }
    if (AText.empty()) return length;
    const String tag = TagName(ABox);
    if (tag == u"hr") {
        if (AText.size() > 1 && !EndsWithLineFeed(AText)) AText += cCrLf;
        AText += String(80, u'-') + cCrLf;
    } else if (ABox.GetDisplay() == TvxCssDisplay::Block || ABox.GetDisplay() == TvxCssDisplay::ListItem) {
        if (!(ABox.IsBrElement() && AText.size() > 1 && EndsWithLineFeed(AText))) AText += cCrLf;
    }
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
            if (ABox.GetHtmlTag()) AResult.insert(&ABox);
        }
    }
    if (ABox.GetHtmlTag() && !AResult.empty() && !AResult.count(&ABox)) APending.push_back(&ABox);
    return any;
}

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
            if (!ATags || word->GetSelected()) words += HtmlEncode(WordText(ABox, word));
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

TBytes HtmlClipboardData(const String& AHtml) {
    const std::string header = "Version:0.9\r\nStartHTML:00000000\r\nEndHTML:00000000\r\n"
                               "StartFragment:00000000\r\nEndFragment:00000000\r\n";
    std::string d = header + UTF8Encode(AHtml);
    auto put = [&](const char* AName, size_t AValue) {
        if (AValue == std::string::npos || AValue <= 10) return;
        const size_t at = d.find(AName) + std::char_traits<char>::length(AName);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08zu", AValue);
        d.replace(at, 8, digits, 8);
    };
    const size_t html = d.find("<html"), body = d.find("<body"), bodyEnd = d.find("</body>");
    size_t fragment = std::string::npos;
    if (body != std::string::npos) {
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

std::vector<IvxCssRect> TvxSelectionHandler::DocumentWords() const {
    std::vector<IvxCssRect> out;
    if (!FRoot) return out;
    std::vector<TvxCssBox*> pending{FRoot};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        for (const IvxCssRect& w : box->GetWords())
            out.push_back(w);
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

IvxCssRect TvxSelectionHandler::WordAtOrBefore(const TPointF& APoint) const {
    IvxCssRect found;
    for (const IvxCssRect& w : DocumentWords()) {
        const TRectF& r = w->GetRect();
        if (r.IsEmpty()) continue;
        if (r.Bottom <= APoint.Y || (r.Top <= APoint.Y && r.Left <= APoint.X)) found = w;
    }
    return found;
}

void TvxSelectionHandler::ClearSelection() {
    for (const IvxCssRect& w : DocumentWords())
        w->SetSelection(nullptr);
    FStartWord.reset();
    FStartPoint = {0, 0};
    FInSelection = false;
}

void TvxSelectionHandler::SelectAll() {
    for (const IvxCssRect& w : DocumentWords())
        w->SetSelection(this);
}

void TvxSelectionHandler::SelectWord(const TPointF& APoint) {
    if (IvxCssRect w = FindWordAt(APoint)) {
        w->SetSelection(this);
        FStartWord = w;
        FStartPoint = APoint;
    }
}

void TvxSelectionHandler::SelectRange(const IvxCssRect& A, const IvxCssRect& B) {
    bool inside = false;
    for (const IvxCssRect& w : DocumentWords()) {
        const bool edge = w == A || w == B;
        if (edge && !inside) {
            inside = true;
            w->SetSelection(this);
            if (A == B) inside = false;
            continue;
        }
        if (inside) {
            w->SetSelection(this);
            if (edge) inside = false;
        } else {
            w->SetSelection(nullptr);
        }
    }
}

void TvxSelectionHandler::HandleMouseDown(const TPointF& APoint, bool AInControl, TMouseButton AButton) {
    if (!AInControl) {
        ClearSelection();
        return;
    }
    if (AButton != TMouseButton::mbLeft || !FContainer || !FContainer->GetIsSelectionEnabled()) return;
    FPressed = true;
    FInSelection = false;
    IvxCssRect under = FindWordAt(APoint);
    FPressOnSelected = under && under->GetSelected();
    if (FPressOnSelected) return;
    ClearSelection();
    FStartPoint = APoint;
    FStartWord = WordAtOrBefore(APoint);
}

void TvxSelectionHandler::HandleMouseMove(const TPointF& APoint, bool ALeftDown) {
    if (!ALeftDown || !FPressed || FPressOnSelected || !FContainer || !FContainer->GetIsSelectionEnabled()) return;
    // A small movement is no drag.
    if (std::abs(APoint.X - FStartPoint.X) <= 1 && std::abs(APoint.Y - FStartPoint.Y) < 5) return;
    IvxCssRect end = WordAtOrBefore(APoint);
    IvxCssRect start = FStartWord;
    // Before every word: the selection starts at the first one.
    const std::vector<IvxCssRect> words = DocumentWords();
    if (words.empty()) return;
    if (!start) start = words.front();
    if (!end) end = words.front();
    SelectRange(start, end);
    FInSelection = true;
}

bool TvxSelectionHandler::HandleMouseUp(TMouseButton AButton) {
    const bool drag = FInSelection;
    if (FPressed && !drag && AButton == TMouseButton::mbLeft && FPressOnSelected) ClearSelection();
    FPressed = false;
    FPressOnSelected = false;
    FInSelection = false;
    return drag;
}

String TvxSelectionHandler::GetSelectedText() const {
    if (!FRoot) return {};
    String text;
    const size_t length = AppendSelectedText(*FRoot, text);
    return Trim(text.substr(0, length));
}

String TvxSelectionHandler::GetSelectedHtml() const {
    if (!FRoot) return {};
    std::set<TvxCssBox*> tags;
    std::vector<TvxCssBox*> pending;
    CollectTags(*FRoot, tags, pending);
    String out;
    WriteBoxHtml(out, *FRoot, {}, &tags);
    return out;
}

void TvxSelectionHandler::CopySelectedHtml() const {
    const String text = GetSelectedText();
    if (text.empty()) return;
    const String html = GetSelectedHtml();
    SysClipboardSetText(text);
    if (!html.empty()) SysClipboardAddData(u"text/html", HtmlClipboardData(html));
}
