/*
 * Converts the memo's QTextDocument to a flat list of runs and back. Reading walks the document's
 * blocks and fragments and yields text, break and picture runs. Writing replays such runs through
 * a text cursor, and printing does both, rebuilding the content in a second document sized to the
 * page. One pair of format converters serves both directions, with an unset Qt property standing
 * for an empty or zero field. The whole-content setters merge a format that holds just their own
 * properties, so the other attributes of the text survive.
 */
#include "platform/fmx/FMX.RichMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

#include "platform/fmx/FMX.Printer.h"
#include "platform/fmx/FMX.QtInterop.h"
#include "platform/fmx/FMX.TextEditorCore.h"

namespace {

// Pictures live in the document's resources under names of this scheme only, so the document never looks
// for a file or a network address of that name.
constexpr const char* cPictureScheme = "vxpicture:";

// Packs the channels as 0xAARRGGBB, so opaque red becomes 0xFFFF0000. Fully transparent black
// becomes 0, which a run format reads as "the memo's own".
TAlphaColor FromQColor(const QColor& c) {
    return TAlphaColor((uint32_t(c.alpha()) << 24) | (uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8) |
                       uint32_t(c.blue()));
}

// Family, size and colours are read only where the document sets them, so the memo's defaults are
// not frozen into the runs. Of several font families the first is kept.
TRichTextFormat FormatOf(const QTextCharFormat& f) {
    TRichTextFormat r;
    if (f.hasProperty(QTextFormat::FontFamilies)) {
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty()) r.Family = FromQString(families.first());
    }
    if (f.hasProperty(QTextFormat::FontPointSize)) r.Size = float(f.fontPointSize());
    if (f.hasProperty(QTextFormat::ForegroundBrush)) r.Color = FromQColor(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush)) r.Background = FromQColor(f.background().color());
    // The run format knows just bold or not: a DemiBold weight reads as plain, and a Black one
    // would be written back as Bold.
    if (f.fontWeight() >= QFont::Bold) r.Style.Include(fsBold);
    if (f.fontItalic()) r.Style.Include(fsItalic);
    if (f.fontUnderline()) r.Style.Include(fsUnderline);
    if (f.fontStrikeOut()) r.Style.Include(fsStrikeOut);
    if (f.isAnchor()) r.Href = FromQString(f.anchorHref());
    return r;
}

// The inverse of FormatOf. It sets a property only for a field that says something, so merging the
// result over a base format leaves the rest of the base alone; a run without fsBold does not
// switch a bold base off.
QTextCharFormat ToQFormat(const TRichTextFormat& r) {
    QTextCharFormat f;
    if (!r.Family.empty()) f.setFontFamilies({ToQString(r.Family)});
    if (r.Size > 0) f.setFontPointSize(r.Size);
    if (r.Color != 0) f.setForeground(ToQColor(r.Color));
    if (r.Background != 0) f.setBackground(ToQColor(r.Background));
    if (r.Style.Contains(fsBold)) f.setFontWeight(QFont::Bold);
    if (r.Style.Contains(fsItalic)) f.setFontItalic(true);
    if (r.Style.Contains(fsUnderline)) f.setFontUnderline(true);
    if (r.Style.Contains(fsStrikeOut)) f.setFontStrikeOut(true);
    if (!r.Href.empty()) {
        // FormatOf asks isAnchor before it reads the address, so the flag and the address have to
        // be set together.
        f.setAnchor(true);
        f.setAnchorHref(ToQString(r.Href));
    }
    return f;
}

} // namespace

TRichMemo::TRichMemo(TComponent* AOwner) : TCustomMemo(AOwner) {
    SetWordWrap(true);
}

TRichMemo::~TRichMemo() = default;

// Clips every fragment to the range from..to, both counted in document positions, where a block
// boundary takes one position. For "ab" and "cd" in two blocks (starting at 0 and 3), the
// selection 1..4 gives "b", a break and "c".
std::vector<TRichRun> TRichMemo::GetRuns(bool lSelectionOnly) const {
    const QTextDocument& doc = Core().Doc;
    int from = 0, to = Core().Length();
    if (lSelectionOnly) {
        from = Core().Cursor.selectionStart();
        to = Core().Cursor.selectionEnd();
    }
    std::vector<TRichRun> runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.position() > to) break;
        // The break belongs to the start of the later block. A selection that begins exactly there
        // gets no leading break, while one that ends there (0..3 in "ab", "cd") still gets its
        // break after "ab".
        if (b != doc.begin() && b.position() > from) runs.push_back({TRichRun::rkBreak, {}, {}, nullptr});
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int fs = std::max(frag.position(), from), fe = std::min(frag.position() + frag.length(), to);
            if (fe <= fs) continue;
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat()) {
                const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
                auto picture = std::make_shared<TBitmap>();
                BitmapImage(*picture) = res.value<QImage>().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                // Equal pictures side by side form one fragment with one character each. Each
                // character becomes its own run, and these runs share one bitmap.
                for (int i = fs; i < fe; ++i)
                    runs.push_back({TRichRun::rkPicture, {}, FormatOf(f), picture});
                continue;
            }
            // Positions and string indexes both count UTF-16 units, so the offset into the
            // fragment is a plain difference: a fragment at 10 clipped from 12 starts at index 2.
            String text = FromQString(frag.text()).substr(size_t(fs - frag.position()), size_t(fe - fs));
            runs.push_back({TRichRun::rkText, text, FormatOf(f), nullptr});
        }
    }
    return runs;
}

namespace {

// The cursor must belong to lDoc, because pictures are stored as resources of lDoc and found there
// by name. Text starts from lBase for every run, so no run inherits the format of the one before
// it.
void InsertAt(QTextDocument& lDoc, QTextCursor& c, const std::vector<TRichRun>& lRuns, const QTextCharFormat& lBase) {
    for (const TRichRun& r : lRuns) {
        switch (r.Kind) {
        case TRichRun::rkBreak:
            c.insertBlock();
            break;
        case TRichRun::rkText: {
            QTextCharFormat f = lBase;
            f.merge(ToQFormat(r.Format));
            c.insertText(ToQString(r.Text), f);
            break;
        }
        case TRichRun::rkPicture: {
            if (!r.Picture || r.Picture->IsEmpty()) break;
            // The counter is shared by all memos and print documents, so each inserted picture
            // gets a fresh name and does not replace the resource of another.
            static int counter = 0;
            const QString name = QString::fromLatin1(cPictureScheme) + QString::number(++counter);
            lDoc.addResource(QTextDocument::ImageResource, QUrl(name), BitmapImage(*r.Picture));
            QTextImageFormat img;
            img.setName(name);
            img.setWidth(r.Picture->GetWidth());
            img.setHeight(r.Picture->GetHeight());
            c.insertImage(img);
            break;
        }
        }
    }
}

} // namespace

// Works with a cursor of its own, so the user's selection is not replaced, and does not look at
// read-only: this is the program's way in, InsertRuns the user's.
void TRichMemo::AppendRuns(const std::vector<TRichRun>& lRuns) {
    QTextCursor c(&Core().Doc);
    c.movePosition(QTextCursor::End);
    InsertAt(Core().Doc, c, lRuns, QTextCharFormat());
    TextChanged(false);
    Repaint();
}

void TRichMemo::InsertRuns(const std::vector<TRichRun>& lRuns) {
    if (GetReadOnly()) return;
    QTextCursor& c = Core().Cursor;
    // The edit block makes the removal and the insertion a single undo step.
    c.beginEditBlock();
    c.removeSelectedText();
    InsertAt(Core().Doc, c, lRuns, QTextCharFormat());
    c.endEditBlock();
    TextChanged(true);
    ScrollToCaret();
    Repaint();
}

namespace {
// Merging touches just the properties that lSet puts into the empty format; everything else in the
// text stays as it was.
template <class F> void MergeAll(QTextDocument& lDoc, F&& lSet) {
    QTextCursor c(&lDoc);
    c.select(QTextCursor::Document);
    QTextCharFormat f;
    lSet(f);
    c.mergeCharFormat(f);
}
} // namespace

void TRichMemo::SetFamilyOfAll(const String& lFamily) {
    MergeAll(Core().Doc, [&](QTextCharFormat& f) { f.setFontFamilies({ToQString(lFamily)}); });
    Repaint();
}
void TRichMemo::SetSizeOfAll(float lSize) {
    MergeAll(Core().Doc, [&](QTextCharFormat& f) { f.setFontPointSize(lSize); });
    Repaint();
}
void TRichMemo::SetColorOfAll(TAlphaColor lColor) {
    MergeAll(Core().Doc, [&](QTextCharFormat& f) { f.setForeground(ToQColor(lColor)); });
    Repaint();
}
void TRichMemo::SetBackgroundOfAll(TAlphaColor lColor) {
    MergeAll(Core().Doc, [&](QTextCharFormat& f) { f.setBackground(ToQColor(lColor)); });
    Repaint();
}
// All four properties are set, also to normal or false, so a style missing from lStyle is switched
// off: passing fsBold alone also ends italics and underlines.
void TRichMemo::SetStyleOfAll(TFontStyles lStyle) {
    MergeAll(Core().Doc, [&](QTextCharFormat& f) {
        f.setFontWeight(lStyle.Contains(fsBold) ? QFont::Bold : QFont::Normal);
        f.setFontItalic(lStyle.Contains(fsItalic));
        f.setFontUnderline(lStyle.Contains(fsUnderline));
        f.setFontStrikeOut(lStyle.Contains(fsStrikeOut));
    });
    Repaint();
}

// A Qt cursor reports the format of the character before it, hence the step of one: position 0
// asks at 1 and gets the first character. The const_cast is there because QTextCursor takes a
// non-const document; nothing is changed.
TRichTextFormat TRichMemo::FormatAt(int lPos) const {
    QTextCursor c(const_cast<QTextDocument*>(&Core().Doc));
    c.setPosition(std::clamp(lPos + 1, 0, Core().Length()));
    return FormatOf(c.charFormat());
}

// Clears just the link properties, so a colour or underline that the linked text carries stays.
void TRichMemo::RemoveLink(int lFrom, int lTo) {
    QTextCursor c(&Core().Doc);
    c.setPosition(std::clamp(lFrom, 0, Core().Length()));
    c.setPosition(std::clamp(lTo, 0, Core().Length()), QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setAnchor(false);
    f.setAnchorHref(QString());
    c.mergeCharFormat(f);
    Repaint();
}

void TRichMemo::ClearContent() {
    SetText(u"");
    // An empty document still has one block with a character format, which would shape the next
    // text typed, so both formats are reset.
    QTextCursor c(&Core().Doc);
    c.select(QTextCursor::Document);
    c.setCharFormat(QTextCharFormat());
    c.setBlockCharFormat(QTextCharFormat());
    Repaint();
}

// Builds the full list of runs on each call, converting the pictures too, so it is not cheap on a
// large content.
int TRichMemo::PictureCount() const {
    int n = 0;
    for (const TRichRun& r : GetRuns(false))
        n += r.Kind == TRichRun::rkPicture;
    return n;
}

namespace {
constexpr int cPrintDpi = 1200;
constexpr float cPrintMargin = 48; // half an inch, in canvas units
} // namespace

bool TRichMemo::PrintContent(const String& lTitle) const {
    TPrinter& printer = Printer();
    printer.SetDPI(cPrintDpi);
    printer.Title = lTitle;
    if (!printer.BeginDoc()) return false;
    QPainter* painter = CanvasPainter(*printer.GetCanvas());
    // A document of its own, so the page width never re-lays out the editor on screen.
    QTextDocument doc;
    // Runs without a family or size of their own fall back to the document's font, so the print
    // copy needs the editor's.
    doc.setDefaultFont(Core().Doc.defaultFont());
    doc.setDocumentMargin(0);
    QTextCursor c(&doc);
    InsertAt(doc, c, GetRuns(false), QTextCharFormat());
    // A page 816 units wide leaves 720 between the margins. The lower bound of 1 keeps the size
    // positive, as Qt does not paginate to a page without a height.
    const QSizeF page(std::max(1.0f, float(printer.GetPageWidth()) - 2 * cPrintMargin),
                      std::max(1.0f, float(printer.GetPageHeight()) - 2 * cPrintMargin));
    doc.setPageSize(page);
    const int pages = doc.pageCount();
    // The layout counts in 1/96 inch, as the canvas does; the painter draws at the printer's resolution.
    const qreal scale = qreal(painter->device()->logicalDpiX()) / 96.0;
    for (int i = 0; i < pages; ++i) {
        if (i > 0) printer.NewPage();
        painter->save();
        painter->resetTransform();
        painter->scale(scale, scale);
        // Moves page i up to the top margin: with a page height of 960, the second page starts at
        // 48 - 960 = -912, so the document's y of 960 lands at 48.
        painter->translate(cPrintMargin, cPrintMargin - i * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * page.height(), page.width(), page.height());
        // Text without a colour of its own is drawn in the palette's text colour, which is light
        // under a dark desktop theme.
        context.palette.setColor(QPalette::Text, Qt::black);
        // Without the clip, lines of the neighbouring pages would print into the margins.
        painter->setClipRect(context.clip);
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }
    printer.EndDoc();
    return true;
}
