// The memo over the shared editing core.
#include "platform/fmx/FMX.Memo.h"

#include <algorithm>

#include "platform/fmx/FMX.TextEditorCore.h"

namespace {
// Pixels scrolled per wheel notch (120 units), as the scroll boxes.
constexpr float cWheelStep = 48;
} // namespace

// ---------------------------------------------------------------- TMemoLines

int TMemoLines::GetCount() const {
    return FMemo.LineCount();
}

String TMemoLines::Get(int index) const {
    if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
    return FMemo.Line(index);
}

void TMemoLines::Put(int index, const String& s) {
    if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
    // Only the line's own text is replaced and its break stays, so the lines after it keep their
    // place. Breaks inside s make further lines.
    const int from = FMemo.LineStart(index);
    FMemo.ReplaceRange(from, from + int(FMemo.Line(index).size()), s);
}

void TMemoLines::Insert(int index, const String& s) {
    const int n = GetCount();
    if (index < 0 || index > n) throw EListError(Format(u"List index out of bounds (%d)", {index}));
    if (n == 0) {
        FMemo.ReplaceRange(0, 0, s);
    } else if (index == n) {
        const int end = FMemo.Core().Length();
        // The last line has no break after it, so an appended line brings its break in front:
        // "one" becomes "one\ntwo".
        FMemo.ReplaceRange(end, end, u"\n" + s);
    } else {
        const int at = FMemo.LineStart(index);
        FMemo.ReplaceRange(at, at, s + u"\n");
    }
}

void TMemoLines::Delete(int index) {
    const int n = GetCount();
    if (index < 0 || index >= n) throw EListError(Format(u"List index out of bounds (%d)", {index}));
    if (n == 1) {
        FMemo.ReplaceRange(0, FMemo.Core().Length(), {});
    } else if (index < n - 1) {
        // Up to the next line's start, so the line goes together with the break that ends it.
        FMemo.ReplaceRange(FMemo.LineStart(index), FMemo.LineStart(index + 1), {});
    } else {
        FMemo.ReplaceRange(FMemo.LineStart(index) - 1, FMemo.Core().Length(), {});
    }
}

void TMemoLines::Clear() {
    FMemo.SetText({});
}

String TMemoLines::GetTextStr() const {
    return TStrings::GetTextStr();
}

void TMemoLines::SetTextStr(const String& text) {
    // The list's text ends every line with a break; the memo's text has none after the last line.
    String t = text;
    // The pair is tested first because it is one break. Only one break comes off: "a\n\n" keeps
    // its empty second line.
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, u"\r\n") == 0)
        t.resize(t.size() - 2);
    else if (!t.empty() && (t.back() == u'\n' || t.back() == u'\r'))
        t.pop_back();
    FMemo.SetText(t);
}

// ---------------------------------------------------------------- TCustomMemo

TCustomMemo::TCustomMemo(TComponent* AOwner)
    : TCustomTextEditor(AOwner, true), FLines(std::make_unique<TMemoLines>(*this)) {
    SetSize(200, 100);
}

TCustomMemo::~TCustomMemo() = default;

bool TCustomMemo::GetWordWrap() const {
    return Core().WordWrap;
}

void TCustomMemo::SetWordWrap(bool v) {
    if (Core().WordWrap == v) return;
    Core().WordWrap = v;
    Core().LayoutWidth = -2;
    ScrollToCaret();
}

TCaretPosition TCustomMemo::TextPosToPos(int APos) const {
    const QTextBlock b = Core().Doc.findBlock(std::clamp(APos, 0, Core().Length()));
    return {b.blockNumber(), std::clamp(APos, 0, Core().Length()) - b.position()};
}

int TCustomMemo::PosToTextPos(const TCaretPosition& APos) const {
    const int line = std::clamp(APos.Line, 0, Core().Doc.blockCount() - 1);
    const QTextBlock b = Core().Doc.findBlockByNumber(line);
    // A block's length counts its break, so less one is the place after the last character. Too
    // large a Pos stops there instead of running into the next line.
    return b.position() + std::clamp(APos.Pos, 0, b.length() - 1);
}

TCaretPosition TCustomMemo::GetCaretPosition() const {
    return TextPosToPos(Core().Cursor.position());
}

void TCustomMemo::SetCaretPosition(const TCaretPosition& v) {
    SetSelStart(PosToTextPos(v));
}

void TCustomMemo::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TCustomTextEditor::MouseWheel(Shift, WheelDelta, Handled);
    if (Handled) return;
    const float step = -float(WheelDelta) / 120 * cWheelStep;
    // A positive delta scrolls up: 120 gives a step of -48. ScrollBy's result becomes Handled, so
    // at an end the wheel is left for the parents.
    Handled = Shift.Contains(ssShift) ? ScrollBy(step, 0) : ScrollBy(0, step);
}

int TCustomMemo::LineCount() const {
    // A Qt document has one block even when empty. Counting that as no lines lets the first Insert
    // put in its text without a break.
    return Core().Doc.isEmpty() ? 0 : Core().Doc.blockCount();
}

String TCustomMemo::Line(int AIndex) const {
    return FromQString(Core().Doc.findBlockByNumber(AIndex).text());
}

int TCustomMemo::LineStart(int AIndex) const {
    return Core().Doc.findBlockByNumber(AIndex).position();
}

void TCustomMemo::ReplaceRange(int AFrom, int ATo, const String& AText) {
    QTextCursor c(&Core().Doc);
    c.setPosition(std::clamp(AFrom, 0, Core().Length()));
    c.setPosition(std::clamp(ATo, 0, Core().Length()), QTextCursor::KeepAnchor);
    String t;
    // Breaks are brought to a single \n, so that each counts one position: the \r of a \r\n is
    // dropped and a lone \r is turned into \n.
    for (size_t i = 0; i < AText.size(); ++i)
        if (AText[i] != u'\r')
            t += AText[i];
        else if (i + 1 >= AText.size() || AText[i + 1] != u'\n')
            t += u'\n';
    // The cursor has from..to selected, so the insertion replaces that range; an empty text just
    // deletes it.
    c.insertText(ToQString(t));
    TextChanged(false);
}
