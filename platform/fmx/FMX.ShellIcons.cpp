#include "platform/fmx/FMX.ShellIcons.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>

#include "platform/fmx/FMX.QtInterop.h"

namespace {

// Without a desktop session (no platform theme) Qt knows neither where icon themes live nor which to use: the
// XDG data folders and the desktop's default theme then.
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
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
            for (const char* theme : {"Adwaita", "breeze", "gnome"}) {
                const bool present = std::any_of(paths.begin(), paths.end(), [&](const QString& p) {
                    return QFileInfo::exists(p + u'/' + QLatin1String(theme) + QStringLiteral("/index.theme"));
                });
                if (present) {
                    QIcon::setThemeName(QLatin1String(theme));
                    break;
                }
            }
        }
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
        return true;
    }();
    (void)once;
}

int IconSide(TShellIconSize lSize) {
    return lSize == TShellIconSize::Small ? 16 : 32;
}

bool Paint(const QIcon& lPicture, TShellIconSize lSize, TBitmap& lIcon) {
    const int side = IconSide(lSize);
    const QImage picture = lPicture.pixmap(side, side).toImage();
    if (picture.isNull()) return false;
    BitmapImage(lIcon) = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

bool Render(const QMimeType& lType, bool lFolder, TShellIconSize lSize, TBitmap& lIcon) {
    EnsureIconTheme();
    QIcon icon;
    if (lFolder) icon = QIcon::fromTheme(QStringLiteral("folder"));
    if (icon.isNull() && lType.isValid()) icon = QIcon::fromTheme(lType.iconName());
    if (icon.isNull() && lType.isValid()) icon = QIcon::fromTheme(lType.genericIconName());
    if (icon.isNull() && !lFolder) icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull()) return false;
    return Paint(icon, lSize, lIcon);
}

} // namespace

bool ShellIconForName(const String& lFileName, TShellIconSize lSize, TBitmap& lIcon) {
    const QMimeDatabase types;
    return Render(types.mimeTypeForFile(ToQString(lFileName), QMimeDatabase::MatchExtension), false, lSize, lIcon);
}

bool ShellIconForPath(const String& lPath, TShellIconSize lSize, TBitmap& lIcon) {
    const QFileInfo info(ToQString(lPath));
    if (!info.exists()) return false;
    const QMimeDatabase types;
    return Render(types.mimeTypeForFile(info), info.isDir(), lSize, lIcon);
}

bool ShellIconForApplication(const String& lName, TShellIconSize lSize, TBitmap& lIcon) {
    EnsureIconTheme();
    const QString name = ToQString(lName);
    QIcon icon;
    if (QFileInfo(name).isAbsolute()) {
        if (QFileInfo(name).isFile()) icon = QIcon(name);
    } else if (!name.isEmpty()) {
        icon = QIcon::fromTheme(name);
    }
    if (!icon.isNull() && Paint(icon, lSize, lIcon)) return true;
    icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return !icon.isNull() && Paint(icon, lSize, lIcon);
}

String ShellTypeName(const String& lPath) {
    const QFileInfo info(ToQString(lPath));
    const QMimeDatabase types;
    const QMimeType type =
        info.exists() ? types.mimeTypeForFile(info) : types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // The shell's type names are at most 80 characters.
    return type.comment().left(80).toStdU16String();
}
