// The editing core on QTextDocument and QTextCursor, and the one-line edit. The document holds the real
// text; a masked editor lays out and draws a second document of bullets of the same length, so every
// position maps one to one and the secret never reaches the painter, the input method or the clipboard.
#include "platform/fmx/FMX.Edit.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethod>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.QtInterop.h"
#include "platform/fmx/FMX.TextEditorCore.h"

namespace {

// Lines a page key moves in a memo when the content's height is unknown.
constexpr int cMinPageLines = 1;

// True for the first half of a surrogate pair. CutTo asks this of the last unit it would keep,
// because the second half would then lie just past the cut.
bool IsHighSurrogate(Char c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Line breaks of any system become the document's one break.
String NormalizeBreaks(const String& s) {
    String out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone \r and a \r\n pair both give one \n, so "a\r\nb" becomes "a\nb", while "\r\r\n"
        // gives two breaks. Skipping the \n after its \r keeps a pair from counting twice.
        if (s[i] == u'\r') {
            out += u'\n';
            if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// At most n code units, never half a surrogate pair.
String CutTo(const String& s, size_t n) {
    if (s.size() <= n) return s;
    // The result can be one unit shorter than n: "a" followed by a surrogate pair, cut to 2, gives
    // "a". The test for n > 0 keeps a limit of 0 from reading before the string.
    if (n > 0 && IsHighSurrogate(s[n - 1])) --n;
    return s.substr(0, n);
}

} // namespace

// ---------------------------------------------------------------- input method notifications

void NotifyTextInputChanged() {
    // The cast gives null when there is no application object or it is a plain QCoreApplication.
    // No input method can be asked for then, so the call does nothing.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void ResetTextInput() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::inputMethod()->reset();
}

// ---------------------------------------------------------------- TCustomTextEditor

TCustomTextEditor::TCustomTextEditor(TComponent* AOwner, bool AMultiLine)
    : TStyledControl(AOwner), FCore(std::make_unique<TTextEditorCore>()), FMultiLine(AMultiLine) {
    // The core needs the line mode before anything is laid out. Both documents get the same font,
    // since either may be the shown one once masking is switched.
    FCore->MultiLine = AMultiLine;
    FCore->SetWrap(false, -1);
    SetCanFocus(true);
    SetAutoCapture(true);
    SetCursor(crIBeam);
    FCore->Doc.setDefaultFont(ToQFont(FFont));
    FCore->Mask.setDefaultFont(ToQFont(FFont));
}

// Defined here because the header only forward-declares TTextEditorCore, and unique_ptr needs the
// complete type to delete it.
TCustomTextEditor::~TCustomTextEditor() = default;

String TCustomTextEditor::GetText() const {
    // A memo joins its lines with sLineBreak; a one-line edit passes an empty break, since
    // PrepareInsert lets none into its text. Code that compares with normalized text or counts
    // positions reads the core with "\n" instead.
    return FCore->Text(FMultiLine ? sLineBreak : String());
}

// Setting the text that is already there returns early, so caret, selection and undo history stay.
// Otherwise setPlainText drops the history, a new cursor goes to the end, and TextChanged runs
// before Change, so OnChangeTracking comes before OnChange. Change(false) skips OnValidate, which
// also keeps a validated text from being validated again.
void TCustomTextEditor::SetText(const String& v) {
    String t = PrepareInsert(v, false);
    if (FMaxLength > 0) t = CutTo(t, size_t(FMaxLength));
    // The comparison uses "\n" because PrepareInsert has brought t to that form; GetText would
    // return a memo's breaks as sLineBreak.
    if (t == FCore->Text(u"\n")) return;
    FCore->Preedit.clear();
    FCore->Doc.setPlainText(ToQString(t));
    FCore->Cursor = QTextCursor(&FCore->Doc);
    FCore->Cursor.movePosition(QTextCursor::End);
    TextChanged(false);
    Change(false);
}

void TCustomTextEditor::SetReadOnly(bool v) {
    if (FReadOnly == v) return;
    FReadOnly = v;
    // InputMethodEnabled depends on FReadOnly, so the input method has to ask again.
    NotifyTextInputChanged();
}

void TCustomTextEditor::SetMaxLength(int v) {
    // A negative limit counts as 0, which means none. A text that is too long loses its tail
    // through a separate cursor, so the editor's own caret is adjusted by the document: "hello"
    // with a limit of 3 has positions 3 to 5 removed. OnChange is not raised here; it waits for
    // the next Change.
    FMaxLength = std::max(0, v);
    if (FMaxLength > 0 && FCore->Length() > FMaxLength) {
        const String t = CutTo(FCore->Text(u"\n"), size_t(FMaxLength));
        QTextCursor c(&FCore->Doc);
        c.setPosition(int(t.size()));
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        TextChanged(false);
    }
}

int TCustomTextEditor::GetSelStart() const {
    return FCore->Cursor.selectionStart();
}

void TCustomTextEditor::SetSelStart(int v) {
    // Setting the position without KeepAnchor also drops the selection, so SetSelStart has to come
    // before SetSelLength.
    FCore->Cursor.setPosition(std::clamp(v, 0, FCore->Length()));
    ScrollToCaret();
}

int TCustomTextEditor::GetSelLength() const {
    return FCore->Cursor.selectionEnd() - FCore->Cursor.selectionStart();
}

void TCustomTextEditor::SetSelLength(int v) {
    const int start = FCore->Cursor.selectionStart();
    // Collapsing on the start first puts the anchor there and the caret at the far end, whichever
    // way the selection was made. In "hello" with start 1, a length of 10 is cut to the text's end
    // and selects 4 units.
    FCore->Cursor.setPosition(start);
    FCore->Cursor.setPosition(std::clamp(start + std::max(0, v), 0, FCore->Length()), QTextCursor::KeepAnchor);
    ScrollToCaret();
}

String TCustomTextEditor::GetSelText() const {
    return FCore->Range(FCore->Cursor.selectionStart(), FCore->Cursor.selectionEnd());
}

void TCustomTextEditor::SetSelText(const String& v) {
    String t = PrepareInsert(v, false);
    // The room is the limit less what remains once the selection is gone. With none left t becomes
    // empty, and insertText still removes the selection.
    if (FMaxLength > 0) t = CutTo(t, size_t(std::max(0, FMaxLength - (FCore->Length() - GetSelLength()))));
    FCore->Cursor.insertText(ToQString(t));
    TextChanged(false);
}

void TCustomTextEditor::SelectAll() {
    FCore->Cursor.movePosition(QTextCursor::Start);
    FCore->Cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    ScrollToCaret();
}

void TCustomTextEditor::DeleteSelection() {
    if (FReadOnly || !FCore->Cursor.hasSelection()) return;
    FCore->Cursor.removeSelectedText();
    TextChanged(true);
}

void TCustomTextEditor::ResetSelection() {
    // The anchor moves to the caret, which itself stays put, so a repaint is enough and no
    // scrolling is needed.
    FCore->Cursor.clearSelection();
    Repaint();
}

void TCustomTextEditor::GoToTextBegin() {
    FCore->Cursor.movePosition(QTextCursor::Start);
    ScrollToCaret();
}

void TCustomTextEditor::GoToTextEnd() {
    FCore->Cursor.movePosition(QTextCursor::End);
    ScrollToCaret();
}

void TCustomTextEditor::CopyToClipboard() {
    if (MasksText() || !FCore->Cursor.hasSelection()) return;
    String t = GetSelText();
    // The document's single "\n" becomes sLineBreak on the way out; NormalizeBreaks turns it back
    // when the text is pasted.
    if (FMultiLine) {
        String crlf;
        for (Char c : t)
            crlf += c == u'\n' ? sLineBreak : String(1, c);
        t = crlf;
    }
    if (auto clip = ClipboardService()) clip->SetText(t);
}

void TCustomTextEditor::CutToClipboard() {
    // Masking has to be tested here too: CopyToClipboard would quietly copy nothing, and
    // DeleteSelection would still delete the text.
    if (FReadOnly || MasksText()) return;
    CopyToClipboard();
    DeleteSelection();
}

void TCustomTextEditor::PasteFromClipboard() {
    if (FReadOnly) return;
    auto clip = ClipboardService();
    if (!clip || !clip->HasText()) return;
    // Going through UserInsert applies the filter and MaxLength to pasted text, and a one-line
    // edit keeps what stands before the first break.
    UserInsert(clip->GetText());
}

bool TCustomTextEditor::CanUndo() const {
    return FCore->Doc.isUndoAvailable();
}

bool TCustomTextEditor::CanRedo() const {
    return FCore->Doc.isRedoAvailable();
}

void TCustomTextEditor::Undo() {
    if (FReadOnly || !CanUndo()) return;
    // Handing over the cursor lets the document place the caret where the undone edit took place.
    FCore->Doc.undo(&FCore->Cursor);
    TextChanged(true);
}

void TCustomTextEditor::Redo() {
    if (FReadOnly || !CanRedo()) return;
    FCore->Doc.redo(&FCore->Cursor);
    TextChanged(true);
}

bool TCustomTextEditor::IsComposing() const {
    return !FCore->Preedit.empty();
}

void TCustomTextEditor::SetFont(const TFont& v) {
    FFont = v;
    // From here on ApplyStyle leaves the font alone, so loading a style again does not replace the
    // program's choice.
    FFontSet = true;
    FCore->Doc.setDefaultFont(ToQFont(FFont));
    FCore->Mask.setDefaultFont(ToQFont(FFont));
    ScrollToCaret();
}

void TCustomTextEditor::SetFontColor(TAlphaColor v) {
    FFontColor = v;
    FFontColorSet = true;
    Repaint();
}

void TCustomTextEditor::SetCaret(const TCaret& v) {
    FCaret = v;
    Repaint();
}

void TCustomTextEditor::SetSelectionColor(TAlphaColor v) {
    FSelectionColor = v;
    Repaint();
}

// The order matters: breaks are normalized first, so the search for "\n" finds any kind, and the
// filter comes last. With the filter "0123456789", "1a2\r\nb3" typed or pasted gives "12" in a
// one-line edit and "12\n3" in a memo, because the filter lets breaks pass.
String TCustomTextEditor::PrepareInsert(const String& AText, bool AUser) const {
    String t = NormalizeBreaks(AText);
    if (!FMultiLine) {
        // A one-line editor keeps what stands before the first break, as the system's edits paste.
        const size_t br = t.find(u'\n');
        if (br != String::npos) t.resize(br);
    }
    if (AUser && !FFilterChar.empty()) {
        String kept;
        for (Char c : t)
            if (c == u'\n' || FFilterChar.find(c) != String::npos) kept += c;
        t = kept;
    }
    return t;
}

bool TCustomTextEditor::UserInsert(const String& AText) {
    if (FReadOnly) return false;
    String t = PrepareInsert(AText, true);
    if (FMaxLength > 0) {
        // With a limit of 5 and "bc" selected in "abcd", two units remain and three may come in. A
        // text already at the limit without a selection gives 0.
        const int room = FMaxLength - (FCore->Length() - GetSelLength());
        t = CutTo(t, size_t(std::max(0, room)));
    }
    // Empty input with a selection goes on and deletes the selection. Input that the filter or the
    // limit reduced to nothing is refused by the next test, so a rejected key does not wipe the
    // selected text.
    if (t.empty() && !FCore->Cursor.hasSelection()) return false;
    if (t.empty() && !AText.empty()) return false; // nothing of it fits: the selection stays
    FCore->Cursor.insertText(ToQString(t));
    TextChanged(true);
    return true;
}

void TCustomTextEditor::Change(bool AValidate) {
    String t = GetText();
    // FTextAtChange holds the text OnChange last saw, so calling Change on Return and again on
    // leaving the control raises the event once for one edit.
    if (t == FTextAtChange) return;
    if (AValidate && OnValidate) {
        String v = t;
        OnValidate(this, v);
        if (v != t) {
            SetText(v); // runs Change for the validated text
            return;
        }
    }
    // Stored before the handler runs, so a Change that the handler sets off finds the same text
    // and stops instead of recursing.
    FTextAtChange = t;
    DoChange();
}

void TCustomTextEditor::DoChange() {
    if (OnChange) OnChange(this);
}

void TCustomTextEditor::SyncShown() {
    FCore->Masked = MasksText();
    if (FCore->Masked) {
        const int n = FCore->Length();
        // characterCount includes the document's closing paragraph separator, so four characters
        // count as 5. Comparing lengths is enough because bullets look alike: replacing one
        // character by another leaves the mask as it is.
        if (FCore->Mask.characterCount() - 1 != n)
            FCore->Mask.setPlainText(QString(n, QChar(TTextEditorCore::cMaskChar)));
    } else if (!FCore->Mask.isEmpty()) {
        FCore->Mask.clear();
    }
}

// The mask is synced first, because ScrollToCaret measures the shown document and would otherwise
// work with the old length. Events follow only if the text differs from FTextTracked, so a call
// made just to refresh, as in SetPassword, raises none.
void TCustomTextEditor::TextChanged(bool AByUser) {
    SyncShown();
    ScrollToCaret();
    UpdatePrompt();
    if (GetIsFocused()) NotifyTextInputChanged();
    const String t = GetText();
    if (t == FTextTracked) return;
    FTextTracked = t;
    // An OnChangeTracking handler may free the editor. The weak reference is tested before
    // OnTyping is read, since that is a member of this object.
    TWeak<TControl> self(this);
    if (OnChangeTracking) OnChangeTracking(this);
    if (AByUser && self && OnTyping) OnTyping(this);
}

void TCustomTextEditor::SyncLayout() const {
    const bool wrap = FMultiLine && FCore->WordWrap;
    // A width of -1 means no wrapping. A wrapped width is at least 1, so an empty content
    // rectangle cannot be mistaken for it. SetWrap runs just when the width differs from the one
    // last laid out.
    const float w = wrap ? std::max(1.f, GetContentRect().Width()) : -1;
    if (FCore->LayoutWidth != w) {
        FCore->LayoutWidth = w;
        FCore->SetWrap(wrap, w);
    }
}

TRectF TCustomTextEditor::GetContentRect() const {
    if (FContentObject) {
        // The style's content object may sit several levels deep, so its corner is taken through
        // absolute coordinates rather than from its own position.
        const TPointF tl = AbsoluteToLocal(FContentObject->LocalToAbsolute({0, 0}));
        return {tl.X, tl.Y, tl.X + FContentObject->GetWidth(), tl.Y + FContentObject->GetHeight()};
    }
    return GetLocalRect();
}

// Where the document's (0, 0) lies in local coordinates.
TPointF TCustomTextEditor::TextOrigin() const {
    // The document has to be laid out for the present width before its size is asked for below.
    SyncLayout();
    const TRectF c = GetContentRect();
    TPointF o{c.Left - FScroll.X, c.Top - FScroll.Y};
    if (!FMultiLine) {
        QTextDocument& d = FCore->Shown();
        const QSizeF size = d.documentLayout()->documentSize();
        o.Y = c.Top + (c.Height() - float(size.height())) / 2;
        // Room for the caret is set aside so that it still shows behind the last character. With a
        // content of 100, text of 60 and a caret of 1, the spare width is 39: centred text starts
        // at 19.5, trailing text at 39. Text too wide to fit leaves spare at or below 0 and
        // follows FScroll instead.
        const float spare = c.Width() - float(size.width()) - FCaret.Width;
        if (spare > 0 && FTextAlign != TTextAlign::Leading)
            o.X = c.Left + (FTextAlign == TTextAlign::Center ? spare / 2 : spare);
    }
    return o;
}

TRectF TCustomTextEditor::GetCaretRect() const {
    const TPointF o = TextOrigin();
    const QRectF r = FCore->CaretRect(FCaret.Width);
    return {o.X + float(r.left()), o.Y + float(r.top()), o.X + float(r.right()), o.Y + float(r.bottom())};
}

int TCustomTextEditor::PositionAtPoint(float X, float Y) const {
    const TPointF o = TextOrigin();
    QTextDocument& d = FCore->Shown();
    const QSizeF size = d.documentLayout()->documentSize();
    // Points above or below the text are moved to its first or last row of pixels, so a drag
    // outside the content still finds a position on the nearest line.
    const qreal y = std::clamp(qreal(Y - o.Y), 0.0, std::max(0.0, size.height() - 1));
    const int p = d.documentLayout()->hitTest(QPointF(X - o.X, y), Qt::FuzzyHit);
    return p < 0 ? FCore->Length() : std::clamp(p, 0, FCore->Length());
}

void TCustomTextEditor::ScrollToCaret() {
    KeepCaretShown();
    Repaint();
}

void TCustomTextEditor::KeepCaretShown() {
    const TRectF c = GetContentRect();
    // AfterPaint compares this with the current content width and fits the scroll again when the
    // two differ.
    FScrolledWidth = c.Width();
    const TRectF r = GetCaretRect();
    TPointF s = FScroll;
    const QSizeF size = FCore->Shown().documentLayout()->documentSize();
    // Caret rectangle in text coordinates.
    const float x = r.Left - c.Left + FScroll.X, y = r.Top - c.Top + FScroll.Y;
    // With a content width of 100, a scroll of 0 and a caret of width 1 at 130, the scroll becomes
    // 31, which puts the caret at the right edge. The test for the left edge comes second, so that
    // edge wins when the content is narrower than the caret.
    if (x + r.Width() > s.X + c.Width()) s.X = x + r.Width() - c.Width();
    if (x < s.X) s.X = x;
    // The upper bound pulls the view back after a deletion, so no empty space stays at the right
    // while text is hidden at the left.
    s.X = std::max(0.f, std::min(s.X, std::max(0.f, float(size.width()) + FCaret.Width - c.Width())));
    if (FMultiLine && FCore->WordWrap) s.X = 0; // wrapped lines never run out sideways
    if (FMultiLine) {
        if (y + r.Height() > s.Y + c.Height()) s.Y = y + r.Height() - c.Height();
        if (y < s.Y) s.Y = y;
        s.Y = std::max(0.f, std::min(s.Y, std::max(0.f, float(size.height()) - c.Height())));
    } else {
        s.Y = 0;
    }
    FScroll = s;
}

bool TCustomTextEditor::ScrollBy(float dx, float dy) {
    SyncLayout();
    const TRectF c = GetContentRect();
    const QSizeF size = FCore->Shown().documentLayout()->documentSize();
    // Each maximum is at least 0, as clamp needs ordered bounds. The caret does not move, so it
    // may leave the view until the next ScrollToCaret.
    const float maxX =
        FMultiLine && FCore->WordWrap ? 0.f : std::max(0.f, float(size.width()) + FCaret.Width - c.Width());
    const float maxY = FMultiLine ? std::max(0.f, float(size.height()) - c.Height()) : 0.f;
    const TPointF s{std::clamp(FScroll.X + dx, 0.f, maxX), std::clamp(FScroll.Y + dy, 0.f, maxY)};
    if (s == FScroll) return false;
    FScroll = s;
    Repaint();
    return true;
}

void TCustomTextEditor::MoveCaret(int AOperation, bool AExtend, int ACount) {
    auto op = QTextCursor::MoveOperation(AOperation);
    // Word boundaries would tell the secret's shape: a masked editor jumps to the ends.
    if (MasksText()) {
        if (op == QTextCursor::WordLeft || op == QTextCursor::PreviousWord) op = QTextCursor::Start;
        if (op == QTextCursor::WordRight || op == QTextCursor::NextWord) op = QTextCursor::End;
    }
    // Up, Down and the line ends depend on where the lines wrap, so the layout must be current
    // before the cursor moves.
    SyncLayout();
    FCore->Cursor.movePosition(op, AExtend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor, ACount);
    ScrollToCaret();
    if (GetIsFocused()) NotifyTextInputChanged();
}

bool TCustomTextEditor::HandleKey(Word Key, TShiftState Shift) {
    const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
    if (Shift.Contains(ssAlt)) return false;
    QTextCursor& cur = FCore->Cursor;
    // Left or Right without Shift or Ctrl first collapses a selection to the side of the arrow and
    // moves no further. With 1 to 4 selected, Left goes to 1 and Right to 4.
    auto collapseOr = [&](bool toStart, int op) {
        if (!shift && !ctrl && cur.hasSelection()) {
            cur.setPosition(toStart ? cur.selectionStart() : cur.selectionEnd());
            ScrollToCaret();
        } else {
            MoveCaret(op, shift);
        }
    };
    // A content height of 100 with a caret 16 high gives 6 whole lines. A content lower than one
    // line still moves by cMinPageLines.
    auto pageLines = [&] {
        const float line = std::max(1.f, GetCaretRect().Height());
        return std::max(cMinPageLines, int(GetContentRect().Height() / line));
    };
    switch (Key) {
    case vkLeft:
        collapseOr(true, ctrl ? QTextCursor::WordLeft : QTextCursor::Left);
        return true;
    case vkRight:
        collapseOr(false, ctrl ? QTextCursor::WordRight : QTextCursor::Right);
        return true;
    case vkHome:
        MoveCaret(ctrl || !FMultiLine ? QTextCursor::Start : QTextCursor::StartOfLine, shift);
        return true;
    case vkEnd:
        MoveCaret(ctrl || !FMultiLine ? QTextCursor::End : QTextCursor::EndOfLine, shift);
        return true;
    case vkUp:
    case vkDown:
    case vkPrior:
    case vkNext:
        // A one-line edit has nowhere to move vertically, so these keys stay unhandled and are
        // passed on.
        if (!FMultiLine) return false;
        MoveCaret(Key == vkUp || Key == vkPrior ? QTextCursor::Up : QTextCursor::Down, shift,
                  Key == vkPrior || Key == vkNext ? pageLines() : 1);
        return true;
    case vkBack:
    case vkDelete:
        if (Key == vkDelete && shift && !ctrl) {
            CutToClipboard();
            return true;
        }
        // A read-only editor still claims the key, so it does not set off something else.
        if (FReadOnly) return true;
        // Without a selection, the stretch to delete is selected first and then removed like any
        // other selection. At the text's edge the cursor cannot move, nothing gets selected, and
        // TextChanged is not called.
        if (!cur.hasSelection()) {
            const bool back = Key == vkBack;
            QTextCursor::MoveOperation op = back ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter;
            if (ctrl)
                op = MasksText() ? (back ? QTextCursor::Start : QTextCursor::End)
                                 : (back ? QTextCursor::PreviousWord : QTextCursor::NextWord);
            // Ctrl+Delete removes up to the end of the word. When the caret already stands there
            // nothing is selected, and the step below reaches to the next word. In "one two" from
            // position 0, the first press leaves " two" and the second "two".
            if (ctrl && !back && !MasksText()) op = QTextCursor::EndOfWord;
            cur.movePosition(op, QTextCursor::KeepAnchor);
            if (ctrl && !back && !MasksText() && !cur.hasSelection())
                cur.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        }
        if (cur.hasSelection()) {
            cur.removeSelectedText();
            TextChanged(true);
        }
        return true;
    case vkInsert:
        if (ctrl && !shift)
            CopyToClipboard();
        else if (shift && !ctrl)
            PasteFromClipboard();
        else
            return false;
        return true;
    case vkReturn:
        if (!FMultiLine) return false;
        if (!FReadOnly) UserInsert(u"\n");
        return true;
    default:
        break;
    }
    // The letters below are shortcuts with Ctrl alone; their codes follow vkA in alphabetical
    // order, so 'C' - 'A' adds 2.
    if (!ctrl) return false;
    switch (Key) {
    case vkA:
        SelectAll();
        return true;
    case vkA + ('C' - 'A'):
        CopyToClipboard();
        return true;
    case vkA + ('X' - 'A'):
        CutToClipboard();
        return true;
    case vkA + ('V' - 'A'):
        PasteFromClipboard();
        return true;
    case vkA + ('Z' - 'A'):
        if (shift)
            Redo();
        else
            Undo();
        return true;
    case vkA + ('Y' - 'A'):
        Redo();
        return true;
    default:
        return false;
    }
}

void TCustomTextEditor::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // The inherited handler goes first and may clear both Key and KeyChar, which ends the handling
    // here.
    TStyledControl::KeyDown(Key, KeyChar, Shift);
    if (Key == 0 && KeyChar == 0) return;
    const bool ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
    // The stored half is taken and cleared at each key that gets this far, so it can join just the
    // key right after it. A second half arriving alone is dropped.
    const Char high = std::exchange(FHighSurrogate, Char(0));
    // Ctrl or Alt alone make shortcuts; both together type (AltGr on some keyboards).
    if (KeyChar >= 0x20 && ctrl == alt) {
        // A read-only editor leaves Key and KeyChar as they are, so others can still use the key.
        if (!FReadOnly) {
            // A character beyond 16 bits comes as its two surrogates: it is inserted whole, or not at all.
            if (KeyChar >= 0xD800 && KeyChar <= 0xDBFF)
                FHighSurrogate = KeyChar;
            else if (KeyChar >= 0xDC00 && KeyChar <= 0xDFFF) {
                // Inserting both halves in one call lets CutTo judge the pair as a whole: with
                // room for a single unit, neither half goes in.
                if (high != 0) UserInsert(String{high, KeyChar});
            } else
                UserInsert(String(1, KeyChar));
            Key = 0;
            KeyChar = 0;
        }
        return;
    }
    if (Key != 0 && HandleKey(Key, Shift)) {
        Key = 0;
        KeyChar = 0;
    }
}

void TCustomTextEditor::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    // The second press of a double click is skipped, because setting the position would collapse
    // the word that DblClick selects.
    if (Button != mbLeft || Shift.Contains(ssDouble)) return;
    FCore->Cursor.setPosition(PositionAtPoint(X, Y),
                              Shift.Contains(ssShift) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    FSelecting = true;
    ScrollToCaret();
    if (GetIsFocused()) NotifyTextInputChanged();
}

void TCustomTextEditor::MouseMove(TShiftState Shift, float X, float Y) {
    TStyledControl::MouseMove(Shift, X, Y);
    if (!FSelecting) return;
    const int p = PositionAtPoint(X, Y);
    if (p == FCore->Cursor.position()) return;
    // The anchor stays where MouseDown left it, so dragging back past that point turns the
    // selection round.
    FCore->Cursor.setPosition(p, QTextCursor::KeepAnchor);
    ScrollToCaret();
}

void TCustomTextEditor::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (Button == mbLeft) FSelecting = false;
    TStyledControl::MouseUp(Button, Shift, X, Y);
}

void TCustomTextEditor::DblClick() {
    TStyledControl::DblClick();
    if (MasksText()) {
        SelectAll();
        return;
    }
    FCore->Cursor.select(QTextCursor::WordUnderCursor);
    ScrollToCaret();
}

void TCustomTextEditor::ApplyStyle() {
    // A style may lack any of these parts, and each cast then gives null: without content the
    // whole control is used, and without a prompt UpdatePrompt returns at once.
    FContentObject = dynamic_cast<TControl*>(FindStyleResource(u"content"));
    FPromptObject = dynamic_cast<TText*>(FindStyleResource(u"prompt"));
    if (auto* text = dynamic_cast<TText*>(FindStyleResource(u"text"))) {
        if (!FFontSet) {
            FFont = text->GetFont();
            FCore->Doc.setDefaultFont(ToQFont(FFont));
            FCore->Mask.setDefaultFont(ToQFont(FFont));
        }
        if (!FFontColorSet) FFontColor = text->GetColor();
    }
    // SyncLayout computes either -1 or a width of at least 1, so -2 matches neither and forces a
    // new layout.
    FCore->LayoutWidth = -2; // laid out again for the content's width
    UpdatePrompt();
}

void TCustomTextEditor::FreeStyle() {
    // These pointers lead into the style's objects and must not outlive them. Until the next
    // ApplyStyle, GetContentRect falls back to the whole control.
    FContentObject = nullptr;
    FPromptObject = nullptr;
}

void TCustomTextEditor::Resize() {
    TStyledControl::Resize();
    ScrollToCaret();
}

void TCustomTextEditor::DoEnter() {
    TStyledControl::DoEnter();
    NotifyTextInputChanged();
}

void TCustomTextEditor::DoExit() {
    // Composing text that was not committed is dropped rather than added to the text. Change
    // follows, so OnValidate and OnChange run before the inherited DoExit.
    if (!FCore->Preedit.empty()) {
        FCore->Preedit.clear();
        FCore->ApplyPreedit();
    }
    ResetTextInput();
    FSelecting = false;
    Change();
    TStyledControl::DoExit();
}

void TCustomTextEditor::AfterPaint() {
    TCanvas* canvas = GetCanvas();
    QPainter* p = canvas ? CanvasPainter(*canvas) : nullptr;
    if (!p) return;
    SyncLayout();
    const TRectF content = GetContentRect();
    // The style lays its content out after the edit was resized: the caret is kept in the width it got.
    if (content.Width() != FScrolledWidth) KeepCaretShown();
    const TPointF o = TextOrigin();
    const bool focused = GetIsFocused();
    p->save();
    p->setOpacity(GetAbsoluteOpacity());
    p->setClipRect(ToQRectF(content), Qt::IntersectClip);
    p->translate(o.X, o.Y);
    QTextDocument& d = FCore->Shown();
    QAbstractTextDocumentLayout::PaintContext ctx;
    // A cursor position of -1 keeps the layout from drawing a caret of its own; the caret is
    // painted further down, in its own width and colour.
    ctx.cursorPosition = -1;
    ctx.palette.setColor(QPalette::Text, ToQColor(FFontColor));
    // The painter has been moved to the text's origin, so the clip is given in document
    // coordinates.
    ctx.clip = QRectF(content.Left - o.X, content.Top - o.Y, content.Width(), content.Height());
    if (focused && FCore->Cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        // A cursor belongs to one document, so the selection is rebuilt on the shown one from the
        // same anchor and position. Otherwise masked text would have no highlight.
        sel.cursor = QTextCursor(&d);
        sel.cursor.setPosition(FCore->Cursor.anchor());
        sel.cursor.setPosition(FCore->Cursor.position(), QTextCursor::KeepAnchor);
        sel.format.setBackground(ToQColor(FSelectionColor));
        ctx.selections.append(sel);
    }
    d.documentLayout()->draw(p, ctx);
    if (focused) {
        // On whole device pixels, so a thin caret is not smeared over two.
        QRectF r = FCore->CaretRect(FCaret.Width);
        const float scale = canvas->GetScale();
        // The rounding is done in device pixels and the shift brought back to local units: at a
        // scale of 2, an absolute 10.3 is 20.6 pixels, rounds to 21 and moves the caret by 0.2.
        // The width below is at least one device pixel, so a thin caret does not vanish at a small
        // scale.
        const float abs = LocalToAbsolute({o.X + float(r.left()), 0}).X * scale;
        r.translate((std::round(abs) - abs) / scale, 0);
        r.setWidth(std::max(qreal(FCaret.Width), 1.0 / scale));
        p->fillRect(r, ToQColor(FCaret.Color != 0 ? FCaret.Color : FFontColor));
    }
    p->restore();
}

// ---- ITextInput

bool TCustomTextEditor::InputMethodEnabled() const {
    return !FReadOnly && GetAbsoluteEnabled();
}

String TCustomTextEditor::InputMethodSurroundingText() const {
    if (MasksText()) return {};
    return FromQString(FCore->Cursor.block().text());
}

int TCustomTextEditor::InputMethodCursor() const {
    // The offset counts from the start of the caret's paragraph, to match
    // InputMethodSurroundingText. In "ab\ncde" the second paragraph starts at 3, so a caret at 5
    // is reported as 2.
    return MasksText() ? 0 : FCore->Cursor.position() - FCore->Cursor.block().position();
}

int TCustomTextEditor::InputMethodAnchor() const {
    if (MasksText()) return 0;
    const int a = FCore->Cursor.anchor() - FCore->Cursor.block().position();
    // The anchor may lie in another paragraph and is then moved to the nearer end of this one. The
    // block's length includes its separator, hence the 1 taken off.
    return std::clamp(a, 0, FCore->Cursor.block().length() - 1);
}

String TCustomTextEditor::InputMethodSelection() const {
    return MasksText() ? String() : GetSelText();
}

TRectF TCustomTextEditor::InputMethodCaretRect() const {
    const TRectF r = GetCaretRect();
    // Input method windows are placed outside the control, so both corners are turned into
    // absolute coordinates.
    const TPointF a = LocalToAbsolute({r.Left, r.Top}), b = LocalToAbsolute({r.Right, r.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

// The commit comes first and the new composing text after it, so the preedit is placed at the
// caret the commit left behind.
void TCustomTextEditor::InputMethodEvent(const String& lCommit, int lReplaceStart, int lReplaceLength,
                                         const String& lPreedit, int lPreeditCursor) {
    TWeak<TControl> self(this);
    if (!FReadOnly && (!lCommit.empty() || lReplaceLength > 0)) {
        if (lReplaceLength > 0) {
            // The range to replace is counted from the caret: at 5, a start of -2 and a length of
            // 2 select 3 to 5, and the commit then takes their place. Both ends are kept within
            // the text.
            const int from = std::clamp(FCore->Cursor.position() + lReplaceStart, 0, FCore->Length());
            FCore->Cursor.setPosition(from);
            FCore->Cursor.setPosition(std::min(from + lReplaceLength, FCore->Length()), QTextCursor::KeepAnchor);
        }
        if (!UserInsert(lCommit) && lCommit.empty()) DeleteSelection();
    }
    // UserInsert raises events whose handlers may free the editor, so no member may be touched
    // before this test.
    if (!self) return;
    FCore->Preedit = FReadOnly ? String() : lPreedit;
    FCore->PreeditCursor = std::clamp(lPreeditCursor, 0, int(FCore->Preedit.size()));
    FCore->ApplyPreedit();
    // Composing text hides the prompt although the document is still empty, so the prompt must be
    // updated without any change of the text.
    UpdatePrompt();
    ScrollToCaret();
}

// ---------------------------------------------------------------- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TCustomTextEditor(AOwner, false) {
    SetSize(100, 22);
}

int TCustomEdit::GetCaretPosition() const {
    // This is the moving end of the selection, which differs from GetSelStart when the selection
    // was made forwards.
    return Core().Cursor.position();
}

void TCustomEdit::SetCaretPosition(int v) {
    SetSelStart(v);
}

void TCustomEdit::SetPassword(bool v) {
    if (FPassword == v) return;
    FPassword = v;
    // The text stays the same, but TextChanged builds or clears the bullets and measures the
    // scroll again. The input method is told as well, since what it may see has changed.
    TextChanged(false);
    NotifyTextInputChanged();
}

void TCustomEdit::SetTextPrompt(const String& v) {
    FTextPrompt = v;
    UpdatePrompt();
}

void TCustomEdit::SetTextAlign(TTextAlign v) {
    FTextAlign = v;
    ScrollToCaret();
}

void TCustomEdit::UpdatePrompt() {
    if (!FPromptObject) return;
    FPromptObject->SetText(FTextPrompt);
    FPromptObject->HorzTextAlign = FTextAlign;
    FPromptObject->SetVisible(!FTextPrompt.empty() && Core().Length() == 0 && !IsComposing());
}

// Return settles the edit before the focus moves, so leaving the control finds nothing new to
// report. The OnChange handler may free the edit, so self is tested before KillFocusByReturn is
// read.
bool TCustomEdit::HandleKey(Word Key, TShiftState Shift) {
    if (Key == vkReturn && !Shift.Contains(ssAlt)) {
        TWeak<TControl> self(this);
        Change();
        if (self && KillFocusByReturn) ResetFocus();
        return false; // forms still see Return (default buttons, handlers)
    }
    return TCustomTextEditor::HandleKey(Key, Shift);
}
