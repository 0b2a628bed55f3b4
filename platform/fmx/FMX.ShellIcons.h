// The icons the desktop shows for files and folders: the type from the desktop's MIME data, the picture from
// its icon theme.
#pragma once

#include "platform/fmx/FMX.Graphics.h"

enum class TShellIconSize { Small, Large }; // 16 and 32 pixels

// The icon of a file of this name, by its name alone (the file need not exist); a name of no known type gets
// the generic file icon. False (and the bitmap unchanged) when the theme has no picture for it.
bool ShellIconForName(const String& lFileName, TShellIconSize lSize, TBitmap& lIcon);
// The icon of an existing file or folder, its type from its content; false when the path does not exist.
bool ShellIconForPath(const String& lPath, TShellIconSize lSize, TBitmap& lIcon);
// An application's icon as a desktop entry names it: a name of the icon theme or an absolute path of a picture;
// the theme's generic program icon where that gives none. False when the theme has no picture at all.
bool ShellIconForApplication(const String& lName, TShellIconSize lSize, TBitmap& lIcon);
// The desktop's description of the type of a file or folder ("PDF document", "folder"), from the MIME
// database (by content for an existing entry, by name otherwise); any thread.
String ShellTypeName(const String& lPath);
