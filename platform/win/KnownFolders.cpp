// Known folders from the XDG variables, and the user's locale from the locale variables.
#include "platform/win/KnownFolders.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace {
// A relative path counts as not set: `/data` becomes `/data/`, while `data` and an empty value
// both become empty.
String Absolute(const String& lPath) {
    return !lPath.empty() && lPath[0] == u'/' ? IncludeTrailingPathDelimiter(lPath) : String();
}

// Without a usable HOME the answer is empty, rather than a path that would resolve against the
// current folder.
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
    return GetUserDirectory(u"DOCUMENTS", u"Documents");
}

// Creating a file in a folder takes search permission (X_OK) as well as write permission.
bool DirectoryIsWritable(const String& lFolder) {
    return DirectoryExists(lFolder) && ::access(UTF8Encode(lFolder).c_str(), W_OK | X_OK) == 0;
}

String GetHomeFolder() {
    return Absolute(GetEnvironmentVariable(u"HOME"));
}

String GetConfigFolder() {
    const String xdg = Absolute(GetEnvironmentVariable(u"XDG_CONFIG_HOME"));
    return xdg.empty() ? HomeSubfolder(u".config") : xdg;
}

String GetSharedDataFolder() {
    const String dirs = GetEnvironmentVariable(u"XDG_DATA_DIRS");
    // `/opt/share:/usr/share` gives `/opt/share/`. Without a colon, find answers npos and substr
    // takes the whole value. When the first entry is empty or relative, the later ones are not
    // tried and the default is used.
    const String first = Absolute(dirs.substr(0, dirs.find(u':')));
    return first.empty() ? String(u"/usr/local/share/") : first;
}

String GetUserDirectory(const String& lKey, const String& lFallback) {
    const String variable = u"XDG_" + lKey + u"_DIR";
    const String xdg = Absolute(GetEnvironmentVariable(variable));
    if (!xdg.empty()) return xdg;
    const String home = GetHomeFolder();
    if (home.empty()) return {};
    // Lines of the form XDG_DESKTOP_DIR="$HOME/Desktop", written by xdg-user-dirs.
    const String config = GetConfigFolder();
    std::ifstream in(UTF8Encode(config + u"user-dirs.dirs"));
    const std::string prefix = UTF8Encode(variable) + "=\"";
    std::string line;
    while (!config.empty() && std::getline(in, line)) {
        // The prefix ends with the opening quote, so the line must be at least one character
        // longer; otherwise a lone opening quote would pass as the closing one too. Comment lines
        // fail the prefix test.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        String value = UTF8Decode(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        // The value brings its own separator after `$HOME`, so the one on the home folder is
        // dropped first: `/home/u/` and `$HOME/Desktop` give `/home/u/Desktop`.
        if (StartsStr(u"$HOME", value)) value = ExcludeTrailingPathDelimiter(home) + value.substr(5);
        const String folder = Absolute(value);
        // A value that is still relative does not end the search; a later line for the same key
        // may supply the folder.
        if (!folder.empty()) return folder;
    }
    return HomeSubfolder(lFallback);
}

TUserLocale GetUserLocale() {
    String name;
    for (const char16_t* variable : {u"LC_ALL", u"LC_MESSAGES", u"LANG"}) {
        name = GetEnvironmentVariable(variable);
        if (!name.empty()) break;
    }
    // Drops the character set and the modifier, so `de_AT.UTF-8@euro` becomes `de_AT` before it is
    // split at the underscore.
    const size_t end = name.find_first_of(u".@");
    if (end != String::npos) name.resize(end);
    TUserLocale locale;
    if (name == u"C" || name == u"POSIX") return locale;
    const size_t sep = name.find(u'_');
    locale.Language = LowerCase(name.substr(0, sep));
    // For a name without an underscore, such as `de`, the whole name went to the language and the
    // country stays empty.
    if (sep != String::npos) locale.Country = UpperCase(name.substr(sep + 1));
    return locale;
}
