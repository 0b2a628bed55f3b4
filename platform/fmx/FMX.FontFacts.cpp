#include "platform/fmx/FMX.FontFacts.h"

#include <QFont>
#include <QFontDatabase>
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
