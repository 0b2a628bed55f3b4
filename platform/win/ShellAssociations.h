// File associations from the desktop's MIME data in place of the registry's: the shared-mime-info globs
// name the type of an extension, the XDG mimeapps lists (and the desktop's mimeinfo caches) its default
// application, whose desktop entry gives the command.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

// "pdf" (without the dot, any letter case) gives "application/pdf"; empty when no glob names it.
String MimeTypeOfExtension(const String& lExtension);
// The desktop entry id ("org.gnome.Evince.desktop") of the type's default application whose entry exists;
// empty when there is none.
String DefaultApplicationOfMimeType(const String& lMimeType);
// The path of an installed desktop entry, or empty.
String FindDesktopEntry(const String& lDesktopId);
// The entry's Exec command as its list of arguments, field codes such as %f and %U left in place.
std::vector<String> DesktopEntryCommand(const String& lDesktopId);
// Splits an Exec value by the desktop entry rules (blanks separate, double quotes group, backslash escapes).
std::vector<String> SplitDesktopExec(const String& lExec);
