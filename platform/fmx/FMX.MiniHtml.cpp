/*
 * Keeps a marked-up text in a Qt text document, which does the parsing, layout, measuring, drawing
 * and hit-testing. Setting the text rebuilds the document. Colours are then merged into its
 * character formats, so a change of colour or hovered anchor needs no new parse. The address found
 * by hit-testing can be handed back as the hovered anchor, since both are compared as href
 * strings.
 */
#include "platform/fmx/FMX.MiniHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/fmx/FMX.QtInterop.h"

struct TMiniHtml::TImpl {
    QTextDocument Doc;
    TAlphaColor Text = TAlphaColors::Black;
    TAlphaColor Anchor = 0xFF0000FF;
    TAlphaColor Hover = 0xFF808080;
    QString HoverAnchor;
};

TMiniHtml::TMiniHtml() : FImpl(std::make_unique<TImpl>()) {
    // Without a margin, the measured size, drawing origin and hit-test points all start at the
    // text itself.
    FImpl->Doc.setDocumentMargin(0);
}

TMiniHtml::~TMiniHtml() = default;

void TMiniHtml::SetText(const String& AHtml, const TFont& AFont, bool AWordWrap, float AWidth) {
    QTextDocument& d = FImpl->Doc;
    d.setDefaultFont(ToQFont(AFont));
    // The text's own line breaks and runs of spaces count, as in a plain text.
    const QString wrap = AWordWrap ? QStringLiteral("pre-wrap") : QStringLiteral("pre");
    d.setHtml(QStringLiteral("<div style=\"white-space:%1\">").arg(wrap) + ToQString(AHtml) + QStringLiteral("</div>"));
    // -1 means no width limit: wrapping with a width of 0 gives -1, with 200 gives 200.
    d.setTextWidth(AWordWrap && AWidth > 0 ? qreal(AWidth) : -1);
    // setHtml replaced the content and its formats, so the stored colours must be merged in again.
    Recolor();
}

void TMiniHtml::SetColors(TAlphaColor AText, TAlphaColor AAnchor, TAlphaColor AHoverAnchor) {
    if (AText == FImpl->Text && AAnchor == FImpl->Anchor && AHoverAnchor == FImpl->Hover) return;
    FImpl->Text = AText;
    FImpl->Anchor = AAnchor;
    FImpl->Hover = AHoverAnchor;
    Recolor();
}

void TMiniHtml::SetHoverAnchor(const String& AAnchor) {
    const QString a = ToQString(AAnchor);
    if (a == FImpl->HoverAnchor) return;
    FImpl->HoverAnchor = a;
    Recolor();
}

// The text colour goes over the whole document first, anchors included; the second pass then
// recolours the anchors. Merging changes only the foreground, so bold or the href survive.
void TMiniHtml::Recolor() {
    QTextDocument& d = FImpl->Doc;
    QTextCursor all(&d);
    all.select(QTextCursor::Document);
    QTextCharFormat text;
    text.setForeground(ToQColor(FImpl->Text));
    all.mergeCharFormat(text);
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextFragment fragment = f.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
            // The empty check keeps an anchor without an href from matching "no hover". Fragments
            // sharing one href light up together.
            const bool hover =
                !FImpl->HoverAnchor.isEmpty() && fragment.charFormat().anchorHref() == FImpl->HoverAnchor;
            QTextCursor c(&d);
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat anchor;
            anchor.setForeground(ToQColor(hover ? FImpl->Hover : FImpl->Anchor));
            c.mergeCharFormat(anchor);
        }
}

TSizeF TMiniHtml::GetSize() const {
    const QSizeF s = FImpl->Doc.documentLayout()->documentSize();
    return {float(s.width()), float(s.height())};
}

void TMiniHtml::Draw(TCanvas& ACanvas, const TPointF& ATopLeft, float AOpacity) const {
    QPainter* p = CanvasPainter(ACanvas);
    if (!p) return;
    p->save();
    p->translate(qreal(ATopLeft.X), qreal(ATopLeft.Y));
    // Replaces the painter's current opacity instead of multiplying it; restore brings the old one
    // back.
    p->setOpacity(qreal(AOpacity));
    QAbstractTextDocumentLayout::PaintContext context;
    FImpl->Doc.documentLayout()->draw(p, context);
    p->restore();
}

bool TMiniHtml::AnchorAt(const TPointF& APoint, String& AAnchor) const {
    const QString a = FImpl->Doc.documentLayout()->anchorAt(QPointF(qreal(APoint.X), qreal(APoint.Y)));
    // Written on a miss too, so the caller's string becomes empty.
    AAnchor = FromQString(a);
    return !a.isEmpty();
}
