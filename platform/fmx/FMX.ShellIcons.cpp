/*
 * Turns a file type into a picture by asking the icon theme for names from the most specific to
 * the most general. The two icon functions differ in how they find the MIME type, by name alone or
 * from the existing entry, and then share one renderer. The type description comes from the same
 * MIME database.
 */
#include "platform/fmx/FMX.ShellIcons.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>

#include "platform/fmx/FMX.QtInterop.h"

namespace {

// A folder whose theme icons are missing fails instead of getting the generic file picture. lIcon
// is written in the last step only, so a failure leaves it unchanged.
bool Render(const QMimeType& lType, bool lFolder, TShellIconSize lSize, TBitmap& lIcon) {
    EnsureIconTheme();
    QIcon icon;
    if (lFolder) icon = QIcon::fromTheme(QStringLiteral("folder"));
    if (icon.isNull() && lType.isValid()) icon = QIcon::fromTheme(lType.iconName());
    if (icon.isNull() && lType.isValid()) icon = QIcon::fromTheme(lType.genericIconName());
    if (icon.isNull() && !lFolder) icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull()) return false;
    const int side = lSize == TShellIconSize::Small ? 16 : 32;
    const QImage picture = icon.pixmap(side, side).toImage();
    if (picture.isNull()) return false;
    BitmapImage(lIcon) = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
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

String ShellTypeName(const String& lPath) {
    // An entry that does not exist is still described, by its extension.
    const QFileInfo info(ToQString(lPath));
    const QMimeDatabase types;
    const QMimeType type =
        info.exists() ? types.mimeTypeForFile(info) : types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // The shell's type names are at most 80 characters.
    return type.comment().left(80).toStdU16String();
}
