#include "platform/fmx/FMX.ThemeIcons.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSvgRenderer>

#include "platform/fmx/FMX.QtInterop.h"

void EnsureIconTheme() {
    static const bool once = [] {
        QStringList paths = QIcon::themeSearchPaths();
        paths << QDir::homePath() + QStringLiteral("/.local/share/icons")
              << QDir::homePath() + QStringLiteral("/.icons");
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        const QString dirs =
            dataDirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : QString::fromLocal8Bit(dataDirs);
        for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
            paths << dir + QStringLiteral("/icons");
        // The themes are read once for the whole process: the system's folders stay in the list even when
        // the data folders of the moment (a child's environment, a caller's own folders) leave them out.
        paths << QStringLiteral("/usr/local/share/icons") << QStringLiteral("/usr/share/icons");
        paths.removeDuplicates();
        QIcon::setThemeSearchPaths(paths);
        const auto present = [&](const QString& theme) {
            return std::any_of(paths.begin(), paths.end(), [&](const QString& p) {
                return QFileInfo::exists(p + u'/' + theme + QStringLiteral("/index.theme"));
            });
        };
        // Without a desktop session (no platform theme) Qt knows no theme to use: the desktop's default then.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            for (const char* theme : {"Adwaita", "breeze", "gnome"})
                if (present(QLatin1String(theme))) {
                    QIcon::setThemeName(QLatin1String(theme));
                    break;
                }
        // Adwaita is installed with the programs, so a desktop theme without one of our names still has it.
        const QString adwaita = QStringLiteral("Adwaita");
        QIcon::setFallbackThemeName(QIcon::themeName() != adwaita && present(adwaita) ? adwaita
                                                                                      : QStringLiteral("hicolor"));
        return true;
    }();
    (void)once;
}

namespace {

QImage NewPicture(int lWidth, int lHeight, float lScale) {
    QImage picture(std::max(1, int(float(lWidth) * lScale + 0.5f)), std::max(1, int(float(lHeight) * lScale + 0.5f)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    return picture;
}

// The largest rectangle of the source's proportions centred in the picture.
QRectF Fitted(const QSizeF& lSource, const QImage& lPicture) {
    const QSizeF s = lSource.isEmpty() ? QSizeF(lPicture.size()) : lSource.scaled(lPicture.size(), Qt::KeepAspectRatio);
    return QRectF((lPicture.width() - s.width()) / 2, (lPicture.height() - s.height()) / 2, s.width(), s.height());
}

void Finish(QImage& lImage, float lScale, TAlphaColor lTint, TBitmap& lPicture) {
    if (lTint != 0) {
        QPainter p(&lImage);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(lImage.rect(), ToQColor(lTint));
    }
    BitmapImage(lPicture) = std::move(lImage);
    lPicture.SetBitmapScale(lScale);
}

} // namespace

bool ThemeIconPicture(const String& lName, int lWidth, int lHeight, float lScale, TAlphaColor lTint,
                      TBitmap& lPicture) {
    EnsureIconTheme();
    const QString name = ToQString(lName);
    if (!QIcon::hasThemeIcon(name)) return false;
    const QIcon icon = QIcon::fromTheme(name);
    QImage picture = NewPicture(lWidth, lHeight, lScale);
    const int side = std::min(picture.width(), picture.height());
    // The theme's picture of the side asked for; a theme with bitmaps only may give a smaller one.
    const QImage drawn = icon.pixmap(QSize(side, side), 1.0).toImage();
    if (drawn.isNull()) return false;
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(Fitted(QSizeF(drawn.size()), picture), drawn);
    }
    Finish(picture, lScale, lTint, lPicture);
    return true;
}

bool SvgPicture(const std::string& lSvg, int lWidth, int lHeight, float lScale, TAlphaColor lTint, TBitmap& lPicture) {
    QSvgRenderer renderer(QByteArray::fromRawData(lSvg.data(), qsizetype(lSvg.size())));
    if (!renderer.isValid()) return false;
    QImage picture = NewPicture(lWidth, lHeight, lScale);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, Fitted(renderer.viewBoxF().size(), picture));
    }
    Finish(picture, lScale, lTint, lPicture);
    return true;
}
