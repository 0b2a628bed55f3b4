// Known folders from the XDG variables, and the user's locale from the locale variables.
#include "platform/win/KnownFolders.h"

#include "platform/rtl/SysUtils.h"

namespace {
String Absolute(const String& lPath) {
    return !lPath.empty() && lPath[0] == u'/' ? IncludeTrailingPathDelimiter(lPath) : String();
}

String HomeSubfolder(const String& lSub) {
    const String home = Absolute(GetEnvironmentVariable(u"HOME"));
    return home.empty() ? String() : IncludeTrailingPathDelimiter(home + lSub);
}
} // namespace

String GetLocalAppDataFolder() {
    const String xdg = Absolute(GetEnvironmentVariable(u"XDG_DATA_HOME"));
    return xdg.empty() ? HomeSubfolder(u".local/share") : xdg;
}

String GetDocumentsFolder() {
    const String xdg = Absolute(GetEnvironmentVariable(u"XDG_DOCUMENTS_DIR"));
    return xdg.empty() ? HomeSubfolder(u"Documents") : xdg;
}

TUserLocale GetUserLocale() {
    String name;
    for (const char16_t* variable : {u"LC_ALL", u"LC_MESSAGES", u"LANG"}) {
        name = GetEnvironmentVariable(variable);
        if (!name.empty()) break;
    }
    const size_t end = name.find_first_of(u".@");
    if (end != String::npos) name.resize(end);
    TUserLocale locale;
    if (name == u"C" || name == u"POSIX") return locale;
    const size_t sep = name.find(u'_');
    locale.Language = LowerCase(name.substr(0, sep));
    if (sep != String::npos) locale.Country = UpperCase(name.substr(sep + 1));
    return locale;
}
