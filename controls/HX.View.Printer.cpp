/*
 * Looks up desktop icons by name or by path and hands the caller a new bitmap. The public
 * functions differ in which of the two lookups they use, the icon size and how much of the path
 * they pass on. The bitmap is filled in place, and ownership passes on only when the lookup
 * succeeds.
 */
#include "controls/HX.View.Printer.h"

#include "common/vxLog.h"
#include "platform/fmx/FMX.ShellIcons.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::unique_ptr<TBitmap> ByName(const String& lName, TShellIconSize lSize) {
    auto icon = std::make_unique<TBitmap>();
    return ShellIconForName(lName, lSize, *icon) ? std::move(icon) : nullptr;
}

std::unique_ptr<TBitmap> ByPath(const String& lPath, TShellIconSize lSize) {
    auto icon = std::make_unique<TBitmap>();
    return ShellIconForPath(lPath, lSize, *icon) ? std::move(icon) : nullptr;
}

} // namespace

std::unique_ptr<TBitmap> GetFileIconSmall(const String& lPath) {
    return ByName(lPath, TShellIconSize::Small);
}

std::unique_ptr<TBitmap> GetFileIconLarge(const String& lPath) {
    return ByName(lPath, TShellIconSize::Large);
}

std::unique_ptr<TBitmap> GetFileNameIconSmall(const String& lPath) {
    return ByName(ExtractFileName(lPath), TShellIconSize::Small);
}

std::unique_ptr<TBitmap> GetPathIconSmall(const String& lPath) {
    return ByPath(lPath, TShellIconSize::Small);
}

std::unique_ptr<TBitmap> GetPathIconLarge(const String& lPath) {
    return ByPath(lPath, TShellIconSize::Large);
}

std::unique_ptr<TBitmap> GetFolderIconLarge() {
    // The first folder that exists decides: when it has no icon the result is null, and the log
    // folder is not tried.
    for (const String& folder : {GetTempFolder(), GetLogFolder()})
        if (!folder.empty() && DirectoryExists(folder)) return GetPathIconSmall(folder);
    return nullptr;
}
