// The user's known folders and locale in their Linux forms: XDG base folders and the locale variables.
#pragma once

#include "platform/rtl/Types.h"

// $XDG_DATA_HOME, else ~/.local/share, with a trailing separator; empty without a home folder.
String GetLocalAppDataFolder();
// $XDG_DOCUMENTS_DIR, else the user-dirs.dirs entry, else ~/Documents, with a trailing separator; empty
// without a home folder.
String GetDocumentsFolder();
// One of the user's XDG folders by its key ("DESKTOP", "DOCUMENTS", "PUBLICSHARE", "MUSIC", "PICTURES",
// "VIDEOS"): $XDG_<key>_DIR, else the entry of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/<lFallback>.
String GetUserDirectory(const String& lKey, const String& lFallback);
// $XDG_CONFIG_HOME, else ~/.config, with a trailing separator.
String GetConfigFolder();
// The first folder of $XDG_DATA_DIRS, else /usr/local/share/: the machine's shared data.
String GetSharedDataFolder();
// The user's home folder with a trailing separator; empty when $HOME is not an absolute path.
String GetHomeFolder();
// Whether the user may make files in the folder: it exists, on a file system that takes writes.
bool DirectoryIsWritable(const String& lFolder);

// The user's locale as the first set of LC_ALL, LC_MESSAGES and LANG names it ("de_AT.UTF-8@euro"):
// the ISO 639 language ("de") and the ISO 3166 country ("AT"), each empty when not given (as for "C").
struct TUserLocale {
    String Language;
    String Country;
};
TUserLocale GetUserLocale();
