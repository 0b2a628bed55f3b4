#include "platform/fmx/FMX.FontFacts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include "platform/fmx/FMX.QtInterop.h"

TStringDynArray InstalledFontFamilies() {
    TStringDynArray result;
    // The font service lists its generic aliases among the families; they name no face of their own.
    static const QStringList generic{QStringLiteral("Monospace"), QStringLiteral("Sans Serif"),
                                     QStringLiteral("Serif")};
    for (const QString& family : QFontDatabase::families())
        if (!generic.contains(family, Qt::CaseInsensitive)) result.push_back(FromQString(family));
    return result;
}

bool FontFamilyResolves(const String& AFamily) {
    const QString name = ToQString(AFamily);
    // CSS's generic names are no family of their own; callers substitute them.
    static const QStringList generic{QStringLiteral("monospace"), QStringLiteral("sans-serif"),
                                     QStringLiteral("serif"),     QStringLiteral("sans serif"),
                                     QStringLiteral("cursive"),   QStringLiteral("fantasy"),
                                     QStringLiteral("system-ui")};
    if (name.trimmed().isEmpty() || generic.contains(name, Qt::CaseInsensitive)) return false;
    if (QFontDatabase::hasFamily(name)) return true;
    // A name the font configuration maps onto a face ("Arial" onto Liberation Sans) lands on another face than a
    // name it knows nothing of.
    static const QString fallback = QFontInfo(QFont(QStringLiteral("vx no such font family"))).family();
    return QFontInfo(QFont(name)).family() != fallback;
}

TFontDesignMetrics FontDesignMetrics(const String& AFamily, TFontStyles AStyle) {
    QFont font(ToQString(AFamily));
    font.setBold(AStyle.Contains(fsBold));
    font.setItalic(AStyle.Contains(fsItalic));
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.unitsPerEm() <= 0) return {};
    // Sized to the em square, so the raw font's metrics are the design units.
    QRawFont sized = raw;
    sized.setPixelSize(raw.unitsPerEm());
    TFontDesignMetrics m;
    m.UnitsPerEm = float(raw.unitsPerEm());
    m.LineSpacing = float(sized.ascent() + sized.descent() + sized.leading());
    m.Descent = float(sized.descent());
    return m;
}
