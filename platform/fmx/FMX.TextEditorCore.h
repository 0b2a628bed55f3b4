// Private to platform/fmx: the editing core behind TCustomTextEditor, a QTextDocument with its cursor,
// and a second document of bullets that a masked editor lays out and draws instead.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "platform/fmx/FMX.QtInterop.h"

// Holds the real text in Doc and draws from whichever document Shown picks. The cursor belongs to
// Doc, yet CaretRect and ApplyPreedit use its position in the shown document, so code that edits
// Doc must keep Mask matching it character for character and block for block. Text being composed
// lives in the block's layout, not in the document, so Length, Text and Range leave it out. Doc
// must stay declared before Cursor, which is built from it.
struct TTextEditorCore {
    static constexpr char16_t cMaskChar = u'\u2022';
    QTextDocument Doc;
    QTextDocument Mask;
    QTextCursor Cursor{&Doc};
    bool Masked = false;
    bool MultiLine = false;
    bool WordWrap = false;
    float LayoutWidth = -1;
    String Preedit;
    int PreeditCursor = 0;

    TTextEditorCore() {
        for (QTextDocument* d : {&Doc, &Mask}) {
            d->setDocumentMargin(0);
            // Undo history is kept for the real text alone.
            d->setUndoRedoEnabled(d == &Doc);
        }
    }
    QTextDocument& Shown() { return Masked ? Mask : Doc; }
    // Qt counts the final block's end as a character, so an empty document gives 0.
    int Length() const { return Doc.characterCount() - 1; }
    // With a two-character break, blocks "ab" and "cd" give 6 characters while Length gives 5, so
    // offsets into this string are not cursor positions.
    String Text(const String& ABreak) const {
        String out;
        for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next()) {
            if (b != Doc.begin()) out += ABreak;
            out += FromQString(b.text());
        }
        return out;
    }
    String Range(int AFrom, int ATo) const {
        // A separate cursor leaves the editor's own caret and selection alone.
        QTextCursor c(const_cast<QTextDocument*>(&Doc));
        c.setPosition(AFrom);
        c.setPosition(ATo, QTextCursor::KeepAnchor);
        String s = FromQString(c.selectedText());
        // Qt returns block breaks as U+2029; swapping one character for one keeps offsets intact.
        for (Char& ch : s)
            if (ch == u'\u2029') ch = u'\n';
        return s;
    }
    void SetWrap(bool AWrap, float AWidth) {
        QTextOption o = Doc.defaultTextOption();
        o.setWrapMode(AWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        for (QTextDocument* d : {&Doc, &Mask}) {
            d->setDefaultTextOption(o);
            // A width of -1 tells Qt to use no fixed width.
            d->setTextWidth(AWrap ? qreal(AWidth) : -1);
        }
    }
    // The caret's position inside the laid-out block, with the composing text counted in.
    QRectF CaretRect(float AWidth) {
        QTextDocument& d = Shown();
        const int pos = Cursor.position();
        const QTextBlock block = d.findBlock(pos);
        const QRectF br = d.documentLayout()->blockBoundingRect(block);
        QTextLayout* layout = block.layout();
        int rel = pos - block.position();
        // The layout counts composing text as part of the line: caret 5 in a block starting at 3
        // gives 2, and a composing caret of 1 makes it 3.
        if (!Preedit.empty()) rel += PreeditCursor;
        if (!layout || layout->lineCount() == 0) {
            const QFontMetricsF fm(d.defaultFont());
            return QRectF(br.left(), br.top(), AWidth, fm.height());
        }
        QTextLine line = layout->lineForTextPosition(rel);
        if (!line.isValid()) line = layout->lineAt(layout->lineCount() - 1);
        const qreal x = line.cursorToX(rel);
        return QRectF(br.left() + x, br.top() + line.y(), AWidth, line.height());
    }
    // Touches just the caret's block, so clear the composing text before moving the caret to
    // another block.
    void ApplyPreedit() {
        QTextDocument& d = Shown();
        const QTextBlock block = d.findBlock(Cursor.position());
        if (QTextLayout* layout = block.layout()) {
            if (Preedit.empty())
                layout->setPreeditArea(-1, QString());
            else if (Masked) // what is being composed into a secret is a secret too
                layout->setPreeditArea(Cursor.position() - block.position(),
                                       QString(qsizetype(Preedit.size()), QChar(cMaskChar)));
            else
                layout->setPreeditArea(Cursor.position() - block.position(), ToQString(Preedit));
            QList<QTextLayout::FormatRange> formats;
            if (!Preedit.empty()) {
                QTextLayout::FormatRange r;
                r.start = Cursor.position() - block.position();
                r.length = int(Preedit.size());
                r.format.setFontUnderline(true);
                formats.append(r);
            }
            // An empty list removes the earlier underline.
            layout->setFormats(formats);
        }
        // Changing the layout does not notify the document, so the block is marked for a new
        // layout and repaint.
        d.markContentsDirty(block.position(), block.length());
    }
};
