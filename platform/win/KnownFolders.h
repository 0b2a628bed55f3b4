// The user's known folders and locale in their Linux forms: XDG base folders and the locale variables.
#pragma once

#include "platform/rtl/Types.h"

// $XDG_DATA_HOME, else ~/.local/share, with a trailing separator; empty without a home folder.
String GetLocalAppDataFolder();
// $XDG_DOCUMENTS_DIR, else ~/Documents, with a trailing separator; empty without a home folder.
String GetDocumentsFolder();

// The user's locale as the first set of LC_ALL, LC_MESSAGES and LANG names it ("de_AT.UTF-8@euro"):
// the ISO 639 language ("de") and the ISO 3166 country ("AT"), each empty when not given (as for "C").
struct TUserLocale {
    String Language;
    String Country;
};
TUserLocale GetUserLocale();
